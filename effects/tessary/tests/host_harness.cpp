/*
 * Binds the shared test host to a single library: each call passes on the handle from
 * TessaryModule(), so a test gives just an export name or an effect stem.
 */
#include "host_harness.h"

namespace tessary_test {

HMODULE TessaryModule()
{
    return LoadEffectModule(TESSARY_MODULE_PATH);
}

void* Export(const char* name)
{
    return effect_test::Export(TessaryModule(), name);
}

EffectFunction Effect(const std::string& name)
{
    return effect_test::Effect(TessaryModule(), name);
}

EndFunction End(const std::string& name)
{
    return effect_test::End(TessaryModule(), name);
}

AFX_MODULE_STATE* TessaryState()
{
    return ModuleStateOf(TessaryModule());
}

RunResult PlayRun(const std::string& stem, HostRun& run, int32_t stepCount)
{
    return effect_test::PlayRun(TessaryModule(), stem, run, stepCount);
}

} // namespace tessary_test
