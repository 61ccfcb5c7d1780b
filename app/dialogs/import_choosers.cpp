/*
 * Registers one callback that asks the user which frames to import and copies the answers into the
 * caller's ImportOptions. It picks a dialog by source and runs it modally; the options are written
 * only after OK, so a cancel returns false and leaves them untouched.
 */
#include <dialogs/import_choosers.h>

#include <dialogs/frame_range_dialog.h>
#include <dialogs/video_range_dialog.h>

#include "resources/dialogs_ids.h"

#include <formats/import_options.h>

#include <afxwin.h>

namespace {

bool ChooseFlc(int frameCount, const char* path, ImportOptions* options)
{
    CFrameRangeDlg dialog(AfxGetMainWnd());
    dialog.m_nFrameCount = frameCount;
    dialog.m_strPath = path ? path : "";
    // An import, not an export: its own caption, and the check box merges frames.
    dialog.m_strCaption.LoadString(IDS_FLC_IMPORT_CAPTION);
    dialog.m_strOptionText.LoadString(IDS_FLC_IMPORT_MERGE);
    dialog.m_nOption = 1;
    if (dialog.DoModal() != IDOK)
        return false;
    options->first = dialog.m_nFirst;
    options->last = dialog.m_nLast;
    options->step = dialog.m_nStep;
    options->merge = dialog.m_nOption != 0;
    return true;
}

bool ChooseVideo(int frameCount, const char* path, ImportOptions* options)
{
    CVideoRangeDlg dialog(AfxGetMainWnd());
    dialog.m_nFrameCount = frameCount;
    dialog.m_strPath = path ? path : "";
    // Preset to the whole video at every frame: a count of 250 gives 1 to 250, step 1.
    dialog.m_nFirst = 1;
    dialog.m_nLast = frameCount;
    dialog.m_nStep = 1;
    if (dialog.DoModal() != IDOK)
        return false;
    options->first = dialog.m_nFirst;
    options->last = dialog.m_nLast;
    options->step = dialog.m_nStep;
    options->merge = dialog.m_nOption != 0;
    return true;
}

} // namespace

void InstallImportChoosers()
{
    // The lambda captures nothing, so it stays valid after this function returns.
    SetImportOptionsChooser(
        [](ImportSource source, int frameCount, const char* path, ImportOptions* options) {
            // Any source other than Flc, including one added later, gets the video dialog.
            return source == ImportSource::Flc ? ChooseFlc(frameCount, path, options)
                                               : ChooseVideo(frameCount, path, options);
        });
}
