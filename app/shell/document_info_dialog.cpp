/*
 * Shows the properties of an open animation in sixteen text fields. FillDocumentInfo turns the
 * frame set's values into texts first; the dialog moves them to its controls when it is
 * initialised, so filling has to come before showing.
 */
#include <shell/document_info_dialog.h>

#include <shell/file_info_dialog.h>

#include "resources/file_commands_ids.h"

#include <formats/catalogue_services.h>
#include <model/frame_set.h>

CDocumentInfoDlg::CDocumentInfoDlg(CWnd* parent) : CDialog(IDD_DOCUMENT_INFO, parent) {}

void CDocumentInfoDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // Control and text are paired by index alone, so the order of kControls must match the one
    // used in FillDocumentInfo.
    for (int i = 0; i < 16; ++i)
        DDX_Text(pDX, kControls[i], m_texts[i]);
}

BOOL CDocumentInfoDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(m_strCaption);
    return TRUE;
}

void FillDocumentInfo(CDocumentInfoDlg* dialog, const CString& path, CFilterCatalogue* catalogue,
                      int type, const CFrameSet& frames)
{
    FileInfoTexts parts;
    SplitInfoPath(path, &parts);
    // Zeroed, so that the type field is simply empty without a catalogue.
    char typeName[513] = {};
    if (catalogue)
        DescribeFileType(catalogue, typeName, type, 0);
    auto number = [](long long value) {
        CString text;
        text.Format("%lld", value);
        return text;
    };
    CString* t = dialog->m_texts;
    t[0] = parts.fileName;
    t[1] = CompactPathText(parts.text[0], 60);
    t[2] = typeName;
    t[3] = number(frames.GetWidth());
    t[4] = number(frames.GetHeight());
    t[5] = number(frames.GetFrameCount());
    t[6] = number(frames.GetBitDepth());
    int colours = frames.GetColorCount();
    // A negative count stands for no usable number and appears as a dash.
    t[7] = colours < 0 ? CString("-") : number(colours);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f s", frames.GetTotalDuration());
    t[8] = seconds;
    // A loop count of 0 means repeating without end.
    t[9] = frames.GetLoopCount() == 0 ? CString("endless") : number(frames.GetLoopCount());
    COLORREF background = frames.GetBackgroundColour();
    t[10].Format("%d, %d, %d", GetRValue(background), GetGValue(background), GetBValue(background));
    t[11] = frames.GetTransparentFlag() ? "yes" : "no";
    t[12] = number(frames.GetLayersPerFrame());
    t[13] = frames.GetInfoText1();
    t[14] = frames.GetInfoText2();
    t[15] = frames.GetInfoText3();
    dialog->m_strCaption = parts.fileName;
}
