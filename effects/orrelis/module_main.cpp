// The library's application object, made as the library loads, and its start-up.
#include <effect_frame/effect_lib_app.h>
#include <effect_frame/exports.h>

namespace {

CEffectLibApp theApp;

BOOL WINAPI OrrelisMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        AFX_MANAGE_STATE(AfxGetStaticModuleState());
        return effect_frame::Guarded(FALSE, [] { return theApp.InitInstance(); });
    }
    return TRUE;
}

} // namespace

KINEMO_MODULE_ENTRY(OrrelisMain);
