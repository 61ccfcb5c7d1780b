#pragma once
// What the view tests share: tiny 24-bit frames with one masked layer each, a document holding
// them in a window of its own with a view of a given class, and a command-state recorder.

#include <shell/document_classes.h>

#include <model/frame.h>
#include <model/frame_set.h>
#include <model/layer.h>

#include <afxwin.h>
#include <kinemo_testing_ui.h>
#include <test_dibs.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

namespace view_test {

using PixelFunction = std::function<uint32_t(int64_t x, int64_t y)>;

// 0x00RRGGBB of a DC pixel, as the pictures below write their colours.
inline uint32_t Rgb(COLORREF colour)
{
    return GetRValue(colour) << 16 | GetGValue(colour) << 8 | GetBValue(colour);
}

// Shapes the set: size, 24 bits, background and transparent flag.
inline void ShapeSet(CFrameSet& frames, LONG width, LONG height, COLORREF background,
                     bool transparent)
{
    frames.SetSize(width, height);
    frames.SetBitDepth(24);
    frames.SetBackgroundColour(background);
    frames.SetTransparentFlag(transparent ? 1 : 0);
}

// Appends a frame of one layer covering the whole picture: colour 0x00RRGGBB and coverage per
// pixel (null: opaque).
inline CAnimFrame* AddFrame(CFrameSet& frames, const PixelFunction& colour,
                            const PixelFunction& coverage = nullptr, int delay = 10)
{
    test_dibs::EnsurePalisk();
    LONG width = frames.GetWidth(), height = frames.GetHeight();
    test_dibs::DibSpec image;
    image.width = width;
    image.height = height;
    image.bits = 24;
    image.pixel = colour;
    auto* frame = new CAnimFrame;
    frame->SetOwner(&frames);
    frame->SetDelay(delay);
    auto* layer = new CLayer;
    layer->SetImage(test_dibs::MakeDib(image));
    if (coverage) {
        test_dibs::DibSpec mask;
        mask.width = width;
        mask.height = height;
        mask.bits = 8;
        mask.colours = test_dibs::GreyRamp();
        mask.pixel = coverage;
        layer->SetMask(test_dibs::MakeDib(mask));
    }
    RECT all = {0, 0, width, height};
    layer->SetPosition(all);
    layer->SetBounds(all);
    EXPECT_TRUE(frame->AddLayer(layer));
    EXPECT_EQ(frames.AppendFrame(frame), VE_SUCCESS);
    return frame;
}

// A document with its view in a top-level frame window of its own (no template); fill gives the
// document its frames before the view exists.
template <class View> class ViewHost
{
  public:
    explicit ViewHost(const std::function<void(CFrameSet&)>& fill = nullptr,
                      CRect frameRect = CRect(20, 20, 260, 220))
    {
        document = new CAnimationDoc;
        document->m_bAutoDelete = FALSE;
        if (fill)
            fill(document->FrameSet());
        frame = new CFrameWnd;
        EXPECT_TRUE(frame->Create(nullptr, "View", WS_OVERLAPPEDWINDOW | WS_VISIBLE, frameRect));
        view = new View;
        CRect client;
        frame->GetClientRect(&client);
        document->AddView(view);
        EXPECT_TRUE(view->CreateEx(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, client, frame,
                                   AFX_IDW_PANE_FIRST));
        frame->SetActiveView(view);
        frameWindow = frame->m_hWnd;
        kinemo::testing::PumpUntilIdle();
    }
    ~ViewHost()
    {
        // A frame that closed itself is gone with its window.
        if (::IsWindow(frameWindow))
            frame->DestroyWindow();
        kinemo::testing::PumpUntilIdle();
        delete document;
    }
    ViewHost(const ViewHost&) = delete;
    ViewHost& operator=(const ViewHost&) = delete;

    CFrameSet& Frames() { return document->FrameSet(); }

    CAnimationDoc* document = nullptr;
    CFrameWnd* frame = nullptr;
    HWND frameWindow = nullptr;
    View* view = nullptr;
};

// What an update handler made of an element.
class CStateCmdUI : public CCmdUI
{
  public:
    explicit CStateCmdUI(UINT id) { m_nID = id; }
    void Enable(BOOL bOn = TRUE) override
    {
        enabled = bOn != 0;
        m_bEnableChanged = TRUE;
    }
    void SetCheck(int nCheck = 1) override { checked = nCheck; }
    bool enabled = true;
    int checked = -1;
};

// The state the target's handler gives the command.
inline CStateCmdUI StateOf(CCmdTarget* target, UINT id)
{
    CStateCmdUI state(id);
    state.DoUpdate(target, FALSE);
    return state;
}

} // namespace view_test
