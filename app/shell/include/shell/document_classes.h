#pragma once
// The framework bases of the editor's child frame and its two views, with their run-time classes
// for the templates 210 and 213, and the document of both (animation_doc.h). The views draw the
// document's name until their own drawing arrives.

#include <shell/animation_doc.h>

#include <model/frame_selection.h>
#include <model/frame_set.h>

#include <afxwin.h>

#include <cstdint>

// The view base of both windows: its document's name and frame count in its client area.
class CAnimationViewBase : public CView
{
    DECLARE_DYNAMIC(CAnimationViewBase)
  public:
    CAnimationDoc* GetAnimationDoc() const;
    void OnDraw(CDC* pDC) override;
};

#include <shell/playback_view.h>

// The child frame and the frame strip have their own files.
#include <shell/child_frame.h>
#include <shell/frame_strip_view.h>
