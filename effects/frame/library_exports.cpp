// The two library-wide exports every effect library publishes. This file is compiled into each
// library itself rather than into the frame's archive: the linker would leave out an archive
// member that nothing inside the library calls, and these are called only from outside.
#include <effect_frame/entry_ritual.h>
#include <effect_frame/exports.h>
#include <effect_frame/language_modules.h>

#include <effects/handshake.h>

using namespace effect_frame;

// Makes a language library the library's resource module. Loaded as data, once per path.
EFFECT_EXPORT HMODULE GetFxResHandle(const char* path)
{
    return Guarded<HMODULE>(nullptr, [&]() -> HMODULE {
        if (path == nullptr || *path == '\0')
            return nullptr;
        EffectEntry entry;
        HMODULE module = LanguageModule(path);
        if (module != nullptr)
            AfxSetResourceHandle(module);
        return module;
    });
}

EFFECT_EXPORT int32_t GetVersionID(int32_t* value)
{
    if (value == nullptr)
        return 0;
    *value = effects::VersionReply(*value);
    return effects::VersionCheck(*value);
}
