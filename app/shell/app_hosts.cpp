/*
 * Connects the model, controls, effects and dialogs to the one application object. Four host
 * classes answer interface calls, for the most part by forwarding to the CKinemoApp held in g_app,
 * while a few free functions serve as callbacks for image reading, error display, the wait cursor
 * and text entry. InstallAppHosts stores the application and then registers hosts and callbacks;
 * forwarding calls made before that have no object to reach. RemoveAppHosts unregisters them and
 * clears g_app last. The hosts hold no data of their own, so what they share is g_app and the
 * image reader's catalogue.
 */
#include <shell/app_hosts.h>

#include <shell/drawing_archive.h>

#include <shell/file_commands.h>
#include <shell/kinemo_app.h>
#include <shell/main_frame.h>
#include <shell/shell_utilities.h>

#include <common_ui/color_picker_settings.h>
#include <controls/color_picker.h>
#include <dialogs/import_choosers.h>
#include <drawing/text_entry_dlg.h>
#include <drawing/vector_shapes.h>
#include <effecthost/choosers.h>
#include <format_modules/still_image_modules.h>
#include <formats/ani_format.h>
#include <formats/image_file_services.h>
#include <formats/own_animation_format.h>
#include <model/animated_cursor_converter.h>
#include <model/frame_canvas.h>
#include <model/frame_set.h>
#include <model/pattern_tiling.h>
#include <model/vector_object.h>

namespace {

// Has no catalogue until InstallAppHosts sets one. The catalogue belongs to the application, so
// RemoveAppHosts must detach it before the application goes away.
CImageFileServices g_imageFiles;

// The model reads pattern images through the format modules of the application's catalogue.
VeloqErrorCode ReadModelImage(const char* path, MemoryHandle* image)
{
    // Turns a thrown error code into a returned one, so the model has a single way to see failure.
    // Other exception types pass through.
    try {
        ImageFileDescription description{};
        return g_imageFiles.ReadImageFile(path, 0, 0, description, image, nullptr);
    } catch (VeloqErrorCode code) {
        return code;
    }
}

// Borrowed from the caller of InstallAppHosts; null before installation and after removal.
CKinemoApp* g_app = nullptr;

// Dereferences without a test, so it may be called only between InstallAppHosts and
// RemoveAppHosts.
CKinemoApp& App()
{
    return *g_app;
}

// Gives the colour controls the application's colours and settings. The main frame is looked up on
// each call and may be null: ColorsChanged then does nothing and GetPaletteBar returns null.
class ControlsHost final : public IControlsHost
{
  public:
    COLORREF GetForegroundColor() const override { return App().GetForeColor(); }
    COLORREF GetBackgroundColor() const override { return App().GetBackColor(); }
    void SetForegroundColor(COLORREF colour) override { App().SetForeColor(colour); }
    void SetBackgroundColor(COLORREF colour) override { App().SetBackColor(colour); }
    void ColorsChanged(int code) override
    {
        if (CMainFrame* frame = App().GetMainFrame())
            frame->ColorsChanged(code);
    }
    int ChooseColorDlg(COLORREF current, COLORREF* chosen, UINT flags) override
    {
        return App().ChooseColorDlg(current, chosen, flags);
    }
    int FillSettingsRecord(ColorPickerSettings* record) override
    {
        return App().FillSettingsRecord(record);
    }
    void LoadCustomColors(COLORREF colours[16]) override { App().ReadCustomColors(colours); }
    void SaveCustomColors(const COLORREF colours[16]) override { App().WriteCustomColors(colours); }
    // No part of the program gives these a meaning on a true-colour screen: they change nothing.
    COLORREF CorrectColor(COLORREF colour) const override { return colour; }
    void PrepareForDisplay(MemoryHandle) override {}
    MemoryHandle ReduceToScreenPalette(MemoryHandle) override { return nullptr; }
    void ApplyPalette(void*, const RGBQUAD*, int) override {}
    int GetScreenDepth() const override { return App().GetScreenDepth(); }
    CColorPaletteBar* GetPaletteBar() override
    {
        CMainFrame* frame = App().GetMainFrame();
        return frame ? frame->GetPaletteBar() : nullptr;
    }
};

// Serves the effects. The profile methods name CWinApp explicitly, so they reach the base class
// versions even if CKinemoApp has functions of the same names.
class EffectHost final : public IEffectHost
{
  public:
    const char* GetProgramFolder() const override { return App().GetProgramFolder(); }
    bool GetMmxFlag() const override { return App().GetMmxFlag() != 0; }
    void GetForegroundColour(BYTE* red, BYTE* green, BYTE* blue) const override
    {
        App().GetForeColor(red, green, blue);
    }
    void GetBackgroundColour(BYTE* red, BYTE* green, BYTE* blue) const override
    {
        App().GetBackColor(red, green, blue);
    }
    const char* GetLanguageEntry(int index) const override { return ResourceDllPath(index); }
    int GetHostOptionSetting() const override { return App().GetHostOptionSetting(); }
    int GetProfileInt(const char* section, const char* entry, int defaultValue) override
    {
        // MFC returns an unsigned value; the cast brings a stored -1 back as -1 instead of
        // 4294967295.
        return static_cast<int>(App().CWinApp::GetProfileInt(section, entry, defaultValue));
    }
    void WriteProfileInt(const char* section, const char* entry, int value) override
    {
        App().CWinApp::WriteProfileInt(section, entry, value);
    }
    CString GetProfileString(const char* section, const char* entry,
                             const char* defaultText) override
    {
        return App().CWinApp::GetProfileString(section, entry, defaultText);
    }
    void WriteProfileString(const char* section, const char* entry, const char* text) override
    {
        App().CWinApp::WriteProfileString(section, entry, text);
    }
    // Loading the same folder again keeps what is loaded, so every call may ask.
    CEffectList* GetEffectList() override
    {
        App().EffectList().Load(App().GetProgramFolder());
        return &App().EffectList();
    }
    // The leading :: is needed: without it the method would call itself without end.
    void ShowErrorCode(VeloqErrorCode code) override { ::ShowErrorCode(code); }
    void FillSettingsRecord(void* record) override
    {
        // The interface passes an untyped pointer, so the caller must supply a
        // ColorPickerSettings; nothing here can check it.
        App().FillSettingsRecord(static_cast<ColorPickerSettings*>(record));
    }
    void BeginWaitCursor() override { App().BeginWaitCursor(); }
    void EndWaitCursor() override { App().EndWaitCursor(); }
};

class ModelApplication final : public IModelApplication
{
  public:
    bool GetMmxSetting() const override { return App().GetMmxFlag() != 0; }
    const char* GetAppName() const override { return AfxGetAppName(); }
};

// Serves the dialogs and tools. Folders come back as CString values here, where EffectHost hands
// out a plain pointer. Colour changes go through the application's Change methods, not the Set
// methods that ControlsHost uses.
class AppServicesImpl final : public IAppServices
{
  public:
    CString GetProgramFolder() const override { return App().GetProgramFolder(); }
    CString GetWorkingFolder() const override { return App().GetWorkingFolder(); }
    bool GetFullPathOfFixedName(const char* name, char* buffer, int size) const override
    {
        return App().AppendToProgramFolder(buffer, name, size);
    }
    CString GetProfileString(const char* section, const char* entry,
                             const char* defaultText) override
    {
        return App().CWinApp::GetProfileString(section, entry, defaultText);
    }
    bool WriteProfileString(const char* section, const char* entry, const char* text) override
    {
        // MFC reports success as BOOL; comparing with FALSE makes any nonzero result true.
        return App().CWinApp::WriteProfileString(section, entry, text) != FALSE;
    }
    int GetProfileInt(const char* section, const char* entry, int defaultValue) override
    {
        return static_cast<int>(App().CWinApp::GetProfileInt(section, entry, defaultValue));
    }
    bool WriteProfileInt(const char* section, const char* entry, int value) override
    {
        return App().CWinApp::WriteProfileInt(section, entry, value) != FALSE;
    }
    COLORREF GetForegroundColor() const override { return App().GetForeColor(); }
    COLORREF GetBackgroundColor() const override { return App().GetBackColor(); }
    void ChangeForegroundColor(COLORREF colour) override { App().ChangeForegroundColor(colour); }
    void ChangeBackgroundColor(COLORREF colour) override { App().ChangeBackgroundColor(colour); }
    int GetScreenDepth() const override { return App().GetScreenDepth(); }
    bool GetMmxFlag() const override { return App().GetMmxFlag() != 0; }
    bool IsUndoEnabled() const override { return App().GetUndoEnabled() != 0; }
    void ShowErrorCode(VeloqErrorCode code) override { ::ShowErrorCode(code); }
    const char* GetAppName() const override { return AfxGetAppName(); }
    HWND GetMainWindow() const override
    {
        // Null while the application has no main window, so callers must be ready for a missing
        // owner.
        return App().m_pMainWnd ? App().m_pMainWnd->m_hWnd : nullptr;
    }
    int PromptForFiles(CStringList* names, UINT titleId, DWORD flags) override
    {
        return App().PromptForFiles(nullptr, names, titleId, flags);
    }
    void FillSettingsRecord(ColorPickerSettings* record) override
    {
        App().FillSettingsRecord(record);
    }
};

// These objects live as long as the program, so registering their addresses passes no ownership
// and removal has nothing to delete.
ControlsHost g_controlsHost;
EffectHost g_effectHost;
ModelApplication g_modelApplication;
AppServicesImpl g_appServices;

// The text argument is ignored; the message depends on the code alone.
void ShowModelErrorCode(VeloqErrorCode code, const char*)
{
    ShowErrorCode(code);
}

// Only the sign of delta counts: 3 begins one wait cursor, -1 ends one, 0 does nothing. Each
// positive call needs a matching negative one. It tests g_app itself instead of using App(), so a
// call outside the installed period is harmless.
void ShowModelWaitCursor(int delta)
{
    if (!g_app)
        return;
    if (delta > 0)
        g_app->BeginWaitCursor();
    else if (delta < 0)
        g_app->EndWaitCursor();
}

} // namespace

// Copies the request into the dialog, runs it and copies the results back. The request changes
// only when the user confirms; after a cancel it still holds its old values and the result is
// false.
bool RunEffectTextEntry(CWnd* parent, TextEntryRequest* request)
{
    CTextEntryDlg dialog(&request->font,
                         CF_SCREENFONTS | CF_EFFECTS | CF_LIMITSIZE | CF_INITTOLOGFONTSTRUCT,
                         nullptr, parent, request->maxLength);
    // CF_LIMITSIZE above makes the font dialog honour this pair: point sizes from 1 to 500 are
    // accepted.
    dialog.m_cf.nSizeMin = 1;
    dialog.m_cf.nSizeMax = 500;
    dialog.m_strText = request->text;
    // The choosers' codes: 1 centred, 2 right, anything else left.
    dialog.m_nAlignment = request->alignment == 1   ? kAlignCentre
                          : request->alignment == 2 ? kAlignRight
                                                    : kAlignLeft;
    dialog.m_nOption = request->option;
    if (dialog.DoModal() != IDOK)
        return false;
    dialog.GetCurrentFont(&request->font);
    request->text = dialog.m_strText;
    // The reverse of the mapping above, except that left always returns as 0: a request that came
    // in with 7 opens as left and leaves as 0.
    request->alignment = dialog.m_nAlignment == kAlignCentre  ? 1
                         : dialog.m_nAlignment == kAlignRight ? 2
                                                              : 0;
    request->option = dialog.m_nOption;
    return true;
}

// The address is valid at any time, but most of the object's methods need InstallAppHosts to have
// run.
IControlsHost* AppControlsHost()
{
    return &g_controlsHost;
}

IEffectHost* AppEffectHost()
{
    return &g_effectHost;
}

IModelApplication* AppModelApplication()
{
    return &g_modelApplication;
}

IAppServices* AppServices()
{
    return &g_appServices;
}

// Registers everything the other layers call back into. The application must stay alive until
// RemoveAppHosts, because its address and that of its catalogue are kept. A null application
// changes nothing.
void InstallAppHosts(CKinemoApp* app)
{
    if (!app)
        return;
    // Set first, since the hosts registered below reach the application through it.
    g_app = app;
    SetModelApplication(&g_modelApplication);
    SetModelErrorDisplay(ShowModelErrorCode);
    SetModelWaitCursor(ShowModelWaitCursor);
    SetAnimatedCursorFileFactory(NewAniFormat);
    EnsureQuotientTable();
    InstallOwnFileReader();
    InstallStillImageModules();
    // The catalogue goes in before the reader is registered, so the model cannot ask for an image
    // while there is none.
    g_imageFiles.SetCatalogue(&app->Catalogue());
    SetModelImageReader(ReadModelImage);
    InstallDrawingObjects();
    InstallDrawingArchive();
    InstallImportChoosers();
    InstallFileCommands(&app->Catalogue());
    InstallEditorColorControls();
    SetControlsHost(&g_controlsHost);
    SetEffectHost(&g_effectHost);
    SetTextEntryRunner(RunEffectTextEntry);
    SetAppServices(&g_appServices);
}

// Ignores an application other than the installed one, so a second call, or a call for another
// object, does not disturb the current registration.
void RemoveAppHosts(CKinemoApp* app)
{
    if (!app || g_app != app)
        return;
    SetAppServices(nullptr);
    InstallFileCommands(nullptr);
    // The reader is unhooked before its catalogue is taken away, the reverse of the order in
    // InstallAppHosts.
    SetModelImageReader(nullptr);
    g_imageFiles.SetCatalogue(nullptr);
    SetTextEntryRunner(nullptr);
    SetEffectHost(nullptr);
    SetControlsHost(nullptr);
    RemoveDrawingArchive();
    SetVectorObjectFactory(nullptr);
    SetFrameSetFileReader(nullptr);
    SetAnimatedCursorFileFactory(nullptr);
    SetModelWaitCursor(nullptr);
    SetModelErrorDisplay(nullptr);
    SetModelApplication(nullptr);
    // Cleared last: a host called during the steps above can still reach the application.
    g_app = nullptr;
}
