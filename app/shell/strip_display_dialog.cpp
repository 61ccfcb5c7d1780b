/*
 * Keeps the strip's label and onion settings in the profile and lets a dialog change them.
 * EditStripDisplaySettings drives the path: the dialog loads the stored values when it is built,
 * OnOK checks the fields and takes them over, and they are saved once the dialog has ended with
 * IDOK. The open strips then read the profile again, so the saving has to come before the reload.
 * Cancelling leaves both the profile and the views as they were.
 */
#include <shell/strip_display_dialog.h>

#include <shell/frame_strip_view.h>
#include <shell/main_frame.h>

#include "resources/strip_commands_ids.h"

#include <algorithm>

namespace {

// Runs parallel to kLevelIds and the levels array: index k means the same level in all three.
constexpr const char* kLevelKeys[3] = {"Level1", "Level2", "Level3"};
constexpr int kLevelIds[3] = {IDC_ONION_LEVEL1, IDC_ONION_LEVEL2, IDC_ONION_LEVEL3};

} // namespace

// Without an application object the members keep the values they had. Numbers are forced into
// range, so a stored Count of 0 loads as 1 and a Mode of 9 as 2.
void StripDisplaySettings::Load()
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    showLabels = app->GetProfileInt(kStripSettingsSection, "ShowLabels", 1) != 0;
    const char* s = kOnionSettingsSection;
    // Exactly 1 switches this on, whereas the labels and the wrap accept any non-zero value.
    onionEnabled = app->GetProfileInt(s, "Enabled", 0) == 1;
    onionMode = std::clamp(static_cast<int>(app->GetProfileInt(s, "Mode", 0)), 0, 2);
    onionCount = std::clamp(static_cast<int>(app->GetProfileInt(s, "Count", 1)), 1, 3);
    static const int defaults[3] = {30, 20, 10};
    for (int k = 0; k < 3; ++k)
        levels[k] =
            std::clamp(static_cast<int>(app->GetProfileInt(s, kLevelKeys[k], defaults[k])), 0, 100);
    wrap = app->GetProfileInt(s, "Wrap", 0) != 0;
}

void StripDisplaySettings::Save() const
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    app->WriteProfileInt(kStripSettingsSection, "ShowLabels", showLabels);
    const char* s = kOnionSettingsSection;
    app->WriteProfileInt(s, "Enabled", onionEnabled);
    app->WriteProfileInt(s, "Mode", onionMode);
    app->WriteProfileInt(s, "Count", onionCount);
    for (int k = 0; k < 3; ++k)
        app->WriteProfileInt(s, kLevelKeys[k], levels[k]);
    app->WriteProfileInt(s, "Wrap", wrap);
}

CToolButtonSettingsDlg::CToolButtonSettingsDlg(CWnd* parent)
    : CDialog(IDD_STRIP_DISPLAY_SETTINGS, parent)
{
    m_settings.Load();
}

BOOL CToolButtonSettingsDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CheckDlgButton(IDC_DISPLAY_LABELS, m_settings.showLabels ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_ONION_ENABLED, m_settings.onionEnabled ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_ONION_WRAP, m_settings.wrap ? BST_CHECKED : BST_UNCHECKED);
    if (CWnd* combo = GetDlgItem(IDC_ONION_MODE)) {
        // The index in the list is the stored mode, so the order of these names is fixed and the
        // list must not be sorted.
        for (const char* name : {"Previous frames", "Following frames", "Both sides"})
            combo->SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        combo->SendMessage(CB_SETCURSEL, static_cast<WPARAM>(m_settings.onionMode), 0);
    }
    SetDlgItemInt(IDC_ONION_COUNT, static_cast<UINT>(m_settings.onionCount), FALSE);
    for (int k = 0; k < 3; ++k)
        SetDlgItemInt(kLevelIds[k], static_cast<UINT>(m_settings.levels[k]), FALSE);
    return TRUE;
}

void CToolButtonSettingsDlg::OnOK()
{
    // The fields are read into a copy, so a refused number leaves m_settings untouched while the
    // dialog stays open.
    StripDisplaySettings values = m_settings;
    values.showLabels = IsDlgButtonChecked(IDC_DISPLAY_LABELS) ? 1 : 0;
    values.onionEnabled = IsDlgButtonChecked(IDC_ONION_ENABLED) ? 1 : 0;
    values.wrap = IsDlgButtonChecked(IDC_ONION_WRAP) ? 1 : 0;
    if (CWnd* combo = GetDlgItem(IDC_ONION_MODE)) {
        LRESULT mode = combo->SendMessage(CB_GETCURSEL, 0, 0);
        // Without a selection CB_GETCURSEL gives -1, and the earlier mode is kept.
        if (mode >= 0 && mode <= 2)
            values.onionMode = static_cast<int>(mode);
    }
    struct Field
    {
        int id;
        int* value;
        int lower;
        int upper;
    };
    Field fields[] = {{IDC_ONION_COUNT, &values.onionCount, 1, 3},
                      {IDC_ONION_LEVEL1, &values.levels[0], 0, 100},
                      {IDC_ONION_LEVEL2, &values.levels[1], 0, 100},
                      {IDC_ONION_LEVEL3, &values.levels[2], 0, 100}};
    for (const Field& field : fields) {
        BOOL ok = FALSE;
        UINT number = GetDlgItemInt(field.id, &ok, FALSE);
        // A count of 4 brings "Enter a number from 1 to 3." and puts the focus back on that field.
        // Values too large for an int turn negative in the cast and fail the lower limit.
        if (!ok || static_cast<int>(number) < field.lower ||
            static_cast<int>(number) > field.upper) {
            CString message;
            message.Format("Enter a number from %d to %d.", field.lower, field.upper);
            MessageBox(message, nullptr, MB_OK | MB_ICONEXCLAMATION);
            GetDlgItem(field.id)->SetFocus();
            return;
        }
        *field.value = static_cast<int>(number);
    }
    m_settings = values;
    EndDialog(IDOK);
}

// Walks templates, documents and views, and passes over views of other classes. Each strip loads
// its settings before its layout is computed from them.
void ReloadAllStripSettings()
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    POSITION templates = app->GetFirstDocTemplatePosition();
    while (templates) {
        CDocTemplate* docTemplate = app->GetNextDocTemplate(templates);
        POSITION documents = docTemplate->GetFirstDocPosition();
        while (documents) {
            CDocument* document = docTemplate->GetNextDoc(documents);
            POSITION views = document->GetFirstViewPosition();
            while (views) {
                auto* strip = dynamic_cast<CFrameStripView*>(document->GetNextView(views));
                if (!strip)
                    continue;
                strip->LoadStripSettings();
                strip->LoadOnionSettings();
                strip->UpdateStripLayout();
                strip->Invalidate();
            }
        }
    }
}

void EditStripDisplaySettings(CWnd* parent)
{
    CToolButtonSettingsDlg dialog(parent);
    if (dialog.DoModal() != IDOK)
        return;
    dialog.GetSettings().Save();
    ReloadAllStripSettings();
}

void CMainFrame::OnToolButtonSettings()
{
    EditStripDisplaySettings(this);
}
