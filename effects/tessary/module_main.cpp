// The library's application object, made as the library loads, its start-up, and the export
// that hands it the host's two colours.
#include <effect_frame/effect_lib_app.h>
#include <effect_frame/entry_ritual.h>
#include <effect_frame/exports.h>
#include <tessary_library.h>

namespace {

CEffectLibApp theApp;

BOOL WINAPI TessaryMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        return effect_frame::Guarded(FALSE, [] { return theApp.InitInstance(); });
    }
    return TRUE;
}

} // namespace

KINEMO_MODULE_ENTRY(TessaryMain);

EFFECT_EXPORT void SetColorSwatches(COLORREF foreground, COLORREF background)
{
    effect_frame::Guarded(false, [&] {
        effect_frame::EffectEntry entry;
        theApp.SetForegroundRgb(GetRValue(foreground), GetGValue(foreground),
                                GetBValue(foreground));
        theApp.SetBackgroundRgb(GetRValue(background), GetGValue(background),
                                GetBValue(background));
        return true;
    });
}
