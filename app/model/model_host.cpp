/*
 * Keeps two process-wide hooks, an application object and an error display, each with a built-in
 * fallback while none is installed. The setters swap the pointer atomically and return the
 * previous one, so a caller can restore it. ShowModelError passes the code and the current
 * application's name to the current display.
 */
#include <model/model_host.h>

#include <winbase.h>

#include <atomic>
#include <cstdio>

namespace {

class CStandInApplication final : public IModelApplication
{
  public:
    // The scalar paths are always right; the shell turns the fast ones on.
    bool GetMmxSetting() const override { return false; }
    const char* GetAppName() const override { return "Kinemo"; }
};

const CStandInApplication& StandIn()
{
    static const CStandInApplication standIn;
    return standIn;
}

void DebugOutputDisplay(VeloqErrorCode code, const char* caption)
{
    char line[160];
    std::snprintf(line, sizeof line, "%s: error %d\n", caption ? caption : "",
                  static_cast<int>(code));
    OutputDebugStringA(line);
}

// Read by the effect-preview worker too, so both are atomic.
std::atomic<IModelApplication*> g_application{nullptr};
std::atomic<ModelErrorDisplay> g_display{nullptr};

} // namespace

IModelApplication* SetModelApplication(IModelApplication* application)
{
    return g_application.exchange(application);
}

const IModelApplication& GetModelApplication()
{
    // Loaded once, so a swap on another thread cannot turn it null between the test and the
    // dereference.
    const IModelApplication* application = g_application.load();
    return application ? *application : StandIn();
}

ModelErrorDisplay SetModelErrorDisplay(ModelErrorDisplay display)
{
    return g_display.exchange(display);
}

void ShowModelError(VeloqErrorCode code)
{
    ModelErrorDisplay display = g_display.load();
    (display ? display : DebugOutputDisplay)(code, GetModelApplication().GetAppName());
}
