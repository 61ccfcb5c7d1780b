/*
 * Represents an effect library as an application object: it works out the library's help path at
 * start and supplies colour pickers with their settings. The settings combine stored profile
 * values, the current screen depth and the two colours held by the base class. LibraryApp is how
 * other code reaches this object, and it answers null when another kind of application is current.
 */
#include <effect_frame/effect_lib_app.h>

#include <common_ui/color_picker_settings.h>
#include <effect_frame/frame_ids.h>

IMPLEMENT_DYNAMIC(CEffectLibApp, CColorEnvironment)

BEGIN_MESSAGE_MAP(CEffectLibApp, CColorEnvironment)
END_MESSAGE_MAP()

namespace {

constexpr DWORD kLibraryPathLength = 513;

} // namespace

BOOL CEffectLibApp::InitInstance()
{
    char path[kLibraryPathLength + 1] = {};
    // Asks for the library's own module, so the help file is looked for beside the library and not
    // beside the host program.
    DWORD length = GetModuleFileNameA(m_hInstance, path, kLibraryPathLength);
    CString folder;
    // A length equal to the given size means a cut path; the folder then stays empty and the help
    // path is only the file name and its suffix.
    if (length > 0 && length < kLibraryPathLength) {
        CString full(path);
        int slash = full.ReverseFind('/');
        int backslash = full.ReverseFind('\\');
        int last = slash > backslash ? slash : backslash;
        folder = full.Left(last + 1);
    }
    CString helpFile;
    helpFile.LoadString(IDS_HELP_FILE);
    m_strHelpPath = folder + helpFile + ">second";
    m_pszHelpFilePath = m_strHelpPath;
    // The framework's own InitInstance answers FALSE (nothing to start); a library that has
    // loaded is ready.
    return TRUE;
}

// Index 2, for example, gives 255, 0, 0 with alpha 255. An index outside 0 to 5 leaves the outputs
// untouched, and null outputs are skipped.
void CEffectLibApp::GetColorByIndex(int index, BYTE* red, BYTE* green, BYTE* blue, BYTE* alpha)
{
    static const BYTE kColours[6][4] = {
        {255, 255, 255, 255}, {0, 0, 0, 255},   {255, 0, 0, 255},
        {0, 255, 0, 255},     {0, 0, 255, 255}, {0, 0, 0, 0},
    };
    if (index < 0 || index >= 6)
        return;
    if (red)
        *red = kColours[index][0];
    if (green)
        *green = kColours[index][1];
    if (blue)
        *blue = kColours[index][2];
    if (alpha)
        *alpha = kColours[index][3];
}

// Returns 1 when the settings were filled and 0 for a null pointer. Profile values that are absent
// read as 0.
int CEffectLibApp::FillColorPickerSettings(ColorPickerSettings* settings)
{
    if (settings == nullptr)
        return 0;
    // The library's own profile, not the host's.
    CWinApp* app = this;
    settings->app = app;
    settings->paletteIsGrey = 0;
    settings->greyscale = 0;
    settings->bitDepth = 24;
    settings->colorMode = static_cast<int>(app->GetProfileInt("ColorPalette", "ColorMode", 0));
    settings->displayMode = static_cast<int>(app->GetProfileInt("ColorPalette", "DisplayMode", 0));
    settings->scales[0] = settings->scales[1] = settings->scales[2] = 1.0;
    // Reads the depth anew and unreduced, so 32 stays 32, whereas the base class keeps 24 for it.
    settings->screenDepth = static_cast<short>(ReadScreenDepth());
    settings->sortOrder = static_cast<int>(app->GetProfileInt("Palette", "SortOrder", 0));
    settings->AdoptPalette(nullptr, 0);
    settings->foreground = GetForegroundColor();
    settings->background = GetBackgroundColor();
    return 1;
}

CEffectLibApp* LibraryApp()
{
    CWinApp* app = AfxGetApp();
    // The class must be confirmed before the cast, so callers have to expect null.
    if (app == nullptr || !app->IsKindOf(RUNTIME_CLASS(CEffectLibApp)))
        return nullptr;
    return static_cast<CEffectLibApp*>(app);
}
