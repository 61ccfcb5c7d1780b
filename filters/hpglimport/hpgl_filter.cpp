// The three entries: the preference block's life, the file's opening and the picture record.

#include "hpgl_filter.h"

#include "hpgl_dialogs.h"
#include "hpgl_interpreter.h"

#include <formats/graphics_filter.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace hpgl {

namespace {

// Answers a host's three calls: FilterInfo allocates and fills the preference block,
// FilterPreferences shows the paper dialog, and FilterImport runs the named file through the
// interpreter and fills in the picture record. The block handle ties the calls together, and the
// first two also leave it in g_preferences. FilterImport reads its settings from the block it is
// given, so FilterInfo has to have filled that block first.
HINSTANCE g_instance = nullptr;
HGLOBAL g_preferences = nullptr;
COLORREF g_pens[kPens] = {};

// Unlocks a locked block on every way out.
class BlockLock
{
  public:
    explicit BlockLock(HGLOBAL handle) : m_handle(handle)
    {
        m_bytes = static_cast<uint8_t*>(GlobalLock(handle));
    }
    ~BlockLock()
    {
        if (m_bytes)
            GlobalUnlock(m_handle);
    }
    BlockLock(const BlockLock&) = delete;
    BlockLock& operator=(const BlockLock&) = delete;
    uint8_t* Bytes() const { return m_bytes; }

  private:
    HGLOBAL m_handle;
    uint8_t* m_bytes = nullptr;
};

} // namespace

void SetInstance(HINSTANCE instance)
{
    g_instance = instance;
    SetStringInstance(instance);
}

HINSTANCE Instance()
{
    return g_instance;
}

HGLOBAL PreferenceHandle()
{
    return g_preferences;
}

COLORREF* GlobalPens()
{
    return g_pens;
}

uint32_t FilterInfo(int32_t, const char*, HGLOBAL* preferenceHandle, uint32_t)
{
    if (!preferenceHandle)
        return graphics_filter::kRefused;
    // A handle the host passes in is reused, but its contents are still reset below.
    if (!*preferenceHandle) {
        *preferenceHandle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, block::kSize);
        if (!*preferenceHandle)
            return graphics_filter::kOutOfMemory;
    }
    BlockLock lock(*preferenceHandle);
    if (!lock.Bytes() || GlobalSize(*preferenceHandle) < block::kSize)
        return graphics_filter::kOutOfMemory;
    InitialiseBlock(lock.Bytes());
    std::memcpy(g_pens, lock.Bytes() + block::kPenColours, sizeof g_pens);
    g_preferences = *preferenceHandle;
    return graphics_filter::kKindA;
}

uint32_t FilterPreferences(int32_t, int32_t, HGLOBAL preferenceHandle, int32_t)
{
    g_preferences = preferenceHandle;
    RunPaperDialog(nullptr);
    // Cancel keeps the block as it was, and the import goes on with it.
    return 0;
}

uint32_t FilterImport(HDC referenceDc, void* fileSpec, void* pictureInfo, HGLOBAL preferenceHandle)
{
    using namespace graphics_filter;
    if (!pictureInfo)
        return kRefused;
    uint8_t* picture = static_cast<uint8_t*>(pictureInfo);
    if (!preferenceHandle || !fileSpec) {
        WriteI32(picture, 0, 0);
        return kRefused;
    }
    // SetMapMode returns the previous mode, or 0 on failure, so 0 means there is nothing to put
    // back on the ways out.
    const int oldMode = referenceDc ? SetMapMode(referenceDc, MM_ANISOTROPIC) : 0;
    // One byte longer than the field and zeroed, so a path that fills the whole field still ends
    // in a null.
    char path[kFileSpecASize - kFileSpecAPath + 1] = {};
    std::memcpy(path, static_cast<const uint8_t*>(fileSpec) + kFileSpecAPath,
                kFileSpecASize - kFileSpecAPath);
    BlockLock lock(preferenceHandle);
    uint8_t* prefs = lock.Bytes();
    if (!prefs || GlobalSize(preferenceHandle) < block::kSize) {
        if (oldMode)
            SetMapMode(referenceDc, oldMode);
        WriteI32(picture, 0, 0);
        return kRefused;
    }
    // The flag refuses a single import: it is cleared here, and the next call goes through.
    if (ReadI32(prefs, block::kRefuseOnce)) {
        WriteI32(prefs, block::kRefuseOnce, 0);
        if (oldMode)
            SetMapMode(referenceDc, oldMode);
        WriteI32(picture, 0, 0);
        return kRefused;
    }
    uint32_t result = kCannotOpen;
    RECT box{};
    WriteI32(picture, 0, 0);
    FILE* file = path[0] ? std::fopen(path, "rb") : nullptr;
    if (file) {
        long length = -1;
        if (std::fseek(file, 0, SEEK_END) == 0)
            length = std::ftell(file);
        std::rewind(file);
        // A failed seek or tell leaves length at -1, which is stored as 0.
        WriteI32(prefs, block::kInputLength, int32_t(std::clamp<long>(length, 0, INT32_MAX)));
        FileSource source(file);
        RunResult run = RunImport(source, prefs);
        result = run.code;
        box = run.box;
        // The record holds the handle in 32 bits; GDI handles have no more significant bits than
        // that.
        WriteI32(picture, 0, static_cast<int32_t>(reinterpret_cast<uintptr_t>(run.metafile)));
    }
    auto widen = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    // The frame is the sorted box with 25 units added on each side: left 100 and right 300 become
    // 75 and 325. Without a drawing the box is zero and the frame runs from -25 to 25.
    WriteI32(picture, 4, widen(int64_t(std::min(box.left, box.right)) - 25));
    WriteI32(picture, 8, widen(int64_t(std::min(box.top, box.bottom)) - 25));
    WriteI32(picture, 12, widen(int64_t(std::max(box.left, box.right)) + 25));
    WriteI32(picture, 16, widen(int64_t(std::max(box.top, box.bottom)) + 25));
    WriteI16(picture, 20, ReadI16(prefs, block::kUnitsPerInch));
    if (oldMode)
        SetMapMode(referenceDc, oldMode);
    if (file)
        std::fclose(file);
    return result;
}

} // namespace hpgl
