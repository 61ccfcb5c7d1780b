// The document's crop commands: the crop dialog, then the frames cut to its rectangle, and the
// crop tool on the strip.

#include <shell/animation_doc.h>

#include <shell/crop_dialog.h>
#include <shell/crop_tracker.h>
#include <shell/frame_strip_view.h>
#include <shell/main_frame.h>

#include <drawing/paint_tool_set.h>

#include <model/frame_set.h>

#include <afxwin.h>

// Opens the dialog on the document's frames, starting from current, which may be null. The chosen
// rectangle is written only after OK.
bool CAnimationDoc::RunCropDialog(const RECT* current, RECT& chosen)
{
    CCropDialog dialog(m_frames.GetWidth(), m_frames.GetHeight(), current);
    dialog.SetFrames(&m_frames);
    if (dialog.DoModal() != IDOK)
        return false;
    chosen = dialog.GetRect();
    return true;
}

VeloqErrorCode CAnimationDoc::CropAnimation()
{
    if (IsDocumentBusy())
        return VE_FUNCTION_BUSY;
    if (m_frames.GetFrameCount() == 0)
        return VE_NO_IMAGE;
    // Prefers the active strip and falls back to another one of the document; with no strip at all
    // the dialog simply starts without a rectangle.
    auto* strip = dynamic_cast<CFrameStripView*>(GetActiveStripView());
    if (strip == nullptr)
        strip = FindFrameStripView();
    const RECT* current = strip != nullptr ? strip->GetSelectionRect() : nullptr;
    RECT chosen = {0, 0, 0, 0};
    {
        // The busy scope covers the modal dialog alone; the block ends it before the crop itself
        // runs.
        CDocumentBusyScope busy(this);
        if (!RunCropDialog(current, chosen))
            return VE_CANCELLED;
    }
    // The whole picture is no crop at all.
    if (chosen.left == 0 && chosen.top == 0 && chosen.right == m_frames.GetWidth() &&
        chosen.bottom == m_frames.GetHeight()) {
        if (strip != nullptr)
            strip->RemoveSelectionRect();
        return VE_SUCCESS;
    }
    return CropDocumentFrames(this, GetCommandSelection(), chosen) ? VE_SUCCESS
                                                                   : VE_OPERATION_FAILED;
}

// Switches the crop tool on, or, when it is already current, back to the tool used before: from
// tool 5 the first call gives crop, the second 5 again.
void CAnimationDoc::ToggleCropTool()
{
    auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    if (frame == nullptr || IsDocumentBusy())
        return;
    // The frame routes the strip's mouse to the manager, the manager to its current tool.
    static int s_previousTool = kToolFrameSelection;
    CToolManager* manager = EnsureCropToolManager();
    if (frame->GetCurrentTool() == kToolCrop) {
        // The manager isn't told about the frame-selection tool, because the strip interprets the
        // mouse itself while that one is current.
        if (manager != nullptr && s_previousTool != kToolFrameSelection)
            manager->SetCurrentTool(s_previousTool);
        frame->SetCurrentTool(s_previousTool);
        return;
    }
    // Leaving the crop tool works without a manager, but entering it doesn't, as nothing would
    // then receive the strip's mouse events.
    if (manager == nullptr)
        return;
    s_previousTool = frame->GetCurrentTool();
    manager->SetCurrentTool(kToolCrop);
    frame->SetCurrentTool(kToolCrop);
}

void CAnimationDoc::OnAnimationCrop()
{
    CropAnimation();
}

void CAnimationDoc::OnToolCrop()
{
    ToggleCropTool();
}

// The check mark follows the main frame's current tool, while enabling also requires an idle
// document with at least one frame.
void CAnimationDoc::OnUpdateToolCrop(CCmdUI* pCmdUI)
{
    auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    pCmdUI->SetCheck(frame != nullptr && frame->GetCurrentTool() == kToolCrop ? 1 : 0);
    pCmdUI->Enable(frame != nullptr && !IsDocumentBusy() && m_frames.GetFrameCount() > 0);
}
