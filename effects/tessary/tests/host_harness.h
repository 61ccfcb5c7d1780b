#pragma once
// The frame's test host (effect_host_harness.h) bound to the built Tessary: the same names
// without the module argument.

#include <effect_host_harness.h>

namespace tessary_test {

using namespace effect_test;

// The built library, loaded once for the whole test run.
HMODULE TessaryModule();
void* Export(const char* name);
EffectFunction Effect(const std::string& name);
EndFunction End(const std::string& name);
// The library's own module state (its resource handle is what the entry ritual sets).
AFX_MODULE_STATE* TessaryState();
// Plays a whole run of the effect with the given stem.
RunResult PlayRun(const std::string& stem, HostRun& run, int32_t stepCount);

} // namespace tessary_test
