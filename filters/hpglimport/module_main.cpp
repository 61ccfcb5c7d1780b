// The library's exports and its entry point.

#include "hpgl_filter.h"

#include <windows.h>

#include <cstdint>

extern "C" {

// Exports the plug-in's entries under unmangled C names, so that a host can look them up by name.
// The information, preference and import entries cast their untyped handles to Windows types and
// pass on the answer of the matching hpgl function. The module's entry point hands its instance to
// hpgl::SetInstance at load, before an export can be called.
__attribute__((visibility("default"))) uint32_t
KinemoFilterInfo(int32_t version, const char* iniPath, void** preferenceHandle, uint32_t flags)
{
    return hpgl::FilterInfo(version, iniPath, reinterpret_cast<HGLOBAL*>(preferenceHandle), flags);
}

__attribute__((visibility("default"))) uint32_t
KinemoFilterPreferences(int32_t value8, int32_t value4, void* preferenceHandle, int32_t one)
{
    return hpgl::FilterPreferences(value8, value4, static_cast<HGLOBAL>(preferenceHandle), one);
}

__attribute__((visibility("default"))) uint32_t
KinemoFilterImport(void* referenceDc, void* fileSpec, void* pictureInfo, void* preferenceHandle)
{
    return hpgl::FilterImport(static_cast<HDC>(referenceDc), fileSpec, pictureInfo,
                              static_cast<HGLOBAL>(preferenceHandle));
}

__attribute__((visibility("default"))) uint32_t KinemoFilterImportPicture(void* referenceDc,
                                                                          void* fileSpec,
                                                                          void* pictureInfo,
                                                                          void* preferenceHandle)
{
    // Both import names share one path, so a host gets the same answer from either.
    return KinemoFilterImport(referenceDc, fileSpec, pictureInfo, preferenceHandle);
}

// Two entries the bridge does not call: a close that has nothing to do, and a readiness test.
__attribute__((visibility("default"))) uint32_t KinemoFilterClose(void*, void*, void*, void*)
{
    return 0;
}

__attribute__((visibility("default"))) uint32_t KinemoFilterReady(void*)
{
    return 1;
}
}

namespace {

BOOL WINAPI HpglMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    // Thread notifications and detach pass through here too and must leave the stored instance
    // alone.
    if (reason == DLL_PROCESS_ATTACH)
        hpgl::SetInstance(instance);
    return TRUE;
}

} // namespace

KINEMO_MODULE_ENTRY(HpglMain);
