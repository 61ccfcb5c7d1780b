// The library's application object, made as the library loads, its start-up, and the export
// that hands it the host's two colours.
#include "effect_lib_app.h"
#include "entry_ritual.h"
#include "exports.h"

namespace {

CEffectLibApp theApp;

BOOL WINAPI TessaryMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        return tessary::Guarded(FALSE, [] { return theApp.InitInstance(); });
    }
    return TRUE;
}

} // namespace

KINEMO_MODULE_ENTRY(TessaryMain);

TESSARY_EXPORT void SetColorSwatches(COLORREF foreground, COLORREF background)
{
    tessary::Guarded(false, [&] {
        tessary::EffectEntry entry;
        theApp.SetForegroundRgb(GetRValue(foreground), GetGValue(foreground),
                                GetBValue(foreground));
        theApp.SetBackgroundRgb(GetRValue(background), GetGValue(background),
                                GetBValue(background));
        return true;
    });
}
