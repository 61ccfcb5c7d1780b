#pragma once
// HpglImport's side of the graphics filter contract: the information, preference and import
// entries over the interpreter, and the globals the dialogs share with them.

#include <windows.h>

#include <cstdint>

namespace hpgl {

uint32_t FilterInfo(int32_t version, const char* iniPath, HGLOBAL* preferenceHandle,
                    uint32_t flags);
uint32_t FilterPreferences(int32_t value8, int32_t value4, HGLOBAL preferenceHandle, int32_t one);
uint32_t FilterImport(HDC referenceDc, void* fileSpec, void* pictureInfo, HGLOBAL preferenceHandle);

// The library's instance (its dialogs and strings), set by the entry point.
void SetInstance(HINSTANCE instance);
HINSTANCE Instance();

// The preference handle FilterInfo last saw and the dialogs' copy of the pen colours.
HGLOBAL PreferenceHandle();
COLORREF* GlobalPens();

} // namespace hpgl
