// Cursors and icons by handle: built-in ones are numbered by their id, those of a module's
// resources get a handle of their own, and the display asks for the picture of the latter.

#include <cstring>
#include <map>
#include <mutex>

#include "user/input.h"
#include "user/user_private.h"
#include "winmodule.h"

namespace kinemo::user {

namespace {

constexpr uintptr_t kCursorBase = 0x7000000;
constexpr uintptr_t kIconBase = 0x7800000;
constexpr uintptr_t kFromResources = 0x10000;

struct Loaded
{
    HMODULE module = nullptr;
    HRSRC group = nullptr;
};

struct Table
{
    std::mutex mutex;
    std::map<uintptr_t, uintptr_t> byResource; // group resource -> handle
    std::map<uintptr_t, Loaded> byHandle;
};

Table& table()
{
    static Table* t = new Table; // lives past the static destructors of modules that use it
    return *t;
}

HICON load_image(HINSTANCE instance, LPCSTR name, LPCSTR groupType, uintptr_t base)
{
    if (!instance) {
        if (!IS_INTRESOURCE(name))
            return nullptr;
        return reinterpret_cast<HICON>(base + reinterpret_cast<uintptr_t>(name));
    }
    HRSRC found = FindResourceA(instance, name, groupType);
    if (!found)
        return nullptr;
    Table& t = table();
    std::lock_guard lock(t.mutex);
    uintptr_t key = reinterpret_cast<uintptr_t>(found);
    auto it = t.byResource.find(key);
    if (it == t.byResource.end()) {
        uintptr_t handle = base + kFromResources + t.byResource.size() * 2;
        it = t.byResource.emplace(key, handle).first;
        t.byHandle.emplace(handle, Loaded{instance, found});
    }
    return reinterpret_cast<HICON>(it->second);
}

uint32_t read_u16(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0] | p[1] << 8);
}

uint32_t read_u32(const uint8_t* p)
{
    return read_u16(p) | read_u16(p + 2) << 16;
}

// One resource's bytes, or nothing when the module no longer has it.
bool resource_bytes(HMODULE module, HRSRC resource, const uint8_t** data, uint32_t* size)
{
    HGLOBAL loaded = LoadResource(module, resource);
    *size = loaded ? SizeofResource(module, resource) : 0;
    *data = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
    return *data != nullptr && *size > 0;
}

// A cursor image: its hot spot, then a DIB whose height counts the AND mask below the colour
// bits. Every size is checked against the bytes there are.
bool decode_cursor(const uint8_t* data, uint32_t size, CursorImage* out)
{
    constexpr uint32_t kHeader = 40;
    if (size < 4 + kHeader)
        return false;
    const uint8_t* dib = data + 4;
    const uint32_t dibSize = size - 4;
    const uint32_t headerSize = read_u32(dib);
    const int32_t width = static_cast<int32_t>(read_u32(dib + 4));
    const int32_t doubled = static_cast<int32_t>(read_u32(dib + 8));
    const uint32_t planes = read_u16(dib + 12);
    const uint32_t bits = read_u16(dib + 14);
    const uint32_t compression = read_u32(dib + 16);
    const uint32_t colorsUsed = read_u32(dib + 32);
    if (headerSize < kHeader || headerSize > dibSize || width <= 0 || width > 256 || doubled <= 0 ||
        doubled % 2 != 0 || doubled / 2 > 256 || planes != 1 || compression != 0)
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return false;
    const int height = doubled / 2;
    if (bits <= 8 && colorsUsed > (1u << bits))
        return false;
    const uint32_t tableSize = bits <= 8 ? (colorsUsed ? colorsUsed : 1u << bits) : 0;
    const uint64_t colorStride = ((static_cast<uint64_t>(width) * bits + 31) / 32) * 4;
    const uint64_t maskStride = ((static_cast<uint64_t>(width) + 31) / 32) * 4;
    const uint64_t tableOffset = headerSize;
    const uint64_t colorOffset = tableOffset + tableSize * 4ull;
    const uint64_t maskOffset = colorOffset + colorStride * height;
    if (maskOffset + maskStride * height > dibSize)
        return false;

    out->width = width;
    out->height = height;
    out->hot = POINT{static_cast<LONG>(read_u16(data)), static_cast<LONG>(read_u16(data + 2))};
    if (out->hot.x >= width || out->hot.y >= height)
        return false;
    out->pixels.assign(static_cast<size_t>(width) * height, 0);
    for (int row = 0; row < height; ++row) {
        // Bottom row first in the DIB, top row first in the picture.
        const uint8_t* colors = dib + colorOffset + colorStride * (height - 1 - row);
        const uint8_t* mask = dib + maskOffset + maskStride * (height - 1 - row);
        for (int x = 0; x < width; ++x) {
            uint32_t rgb = 0;
            if (bits <= 8) {
                const uint32_t bitPos = static_cast<uint32_t>(x) * bits;
                const uint32_t index =
                    (colors[bitPos / 8] >> (8 - bits - bitPos % 8)) & ((1u << bits) - 1);
                if (index < tableSize)
                    rgb = read_u32(dib + tableOffset + index * 4) & 0xFFFFFF;
            } else {
                const uint8_t* p = colors + static_cast<size_t>(x) * (bits / 8);
                rgb = static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
            }
            const bool transparent = (mask[x / 8] >> (7 - x % 8)) & 1;
            uint32_t& pixel = out->pixels[static_cast<size_t>(row) * width + x];
            if (!transparent)
                pixel = 0xFF000000u | rgb;
            else if (rgb != 0)
                pixel = 0xFF000000u; // inverts the screen: shown black where inverting is not had
        }
    }
    return true;
}

// The drag loop's cursors: an arrow with a page under it, and a plus beside it for a copy.
constexpr uintptr_t kDragCopyId = 0x7E00;
constexpr uintptr_t kDragMoveId = 0x7E01;

CursorImage drawn_drag_cursor(bool copy)
{
    constexpr int kSize = 32;
    // 0 transparent, 1 white, 2 black; the shapes are white, outlined in black afterwards. The
    // arrow's tip, the hot spot, sits one pixel in so that its outline fits.
    int shape[kSize][kSize] = {};
    for (int y = 1; y < 18; ++y)
        for (int x = 1; x <= 1 + (y - 1) * 2 / 3; ++x)
            shape[y][x] = 1;
    for (int y = 13; y < 21; ++y)
        for (int x = 4; x < 7; ++x)
            shape[y][x] = 1;
    for (int y = 20; y < 29; ++y)
        for (int x = 8; x < 19; ++x)
            shape[y][x] = 1;
    if (copy)
        for (int y = 19; y < 30; ++y)
            for (int x = 20; x < 31; ++x)
                shape[y][x] = 1;
    int picture[kSize][kSize] = {};
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (shape[y][x])
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (y + dy >= 0 && y + dy < kSize && x + dx >= 0 && x + dx < kSize)
                            picture[y + dy][x + dx] = 2;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (shape[y][x])
                picture[y][x] = 1;
    for (int k = 0; k < 7; ++k) { // the page's lines and the plus, in black
        picture[22 + k / 3 * 2][10 + k % 3 * 3] = 2;
        if (copy) {
            picture[24][22 + k] = 2;
            picture[21 + k][25] = 2;
        }
    }
    CursorImage image;
    image.hot = POINT{1, 1};
    image.width = kSize;
    image.height = kSize;
    image.pixels.resize(kSize * kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            image.pixels[static_cast<size_t>(y) * kSize + x] = picture[y][x] == 0   ? 0
                                                               : picture[y][x] == 1 ? 0xFFFFFFFFu
                                                                                    : 0xFF000000u;
    return image;
}

} // namespace

HCURSOR drag_cursor(DragCursor kind)
{
    return reinterpret_cast<HCURSOR>(kCursorBase +
                                     (kind == DragCursor::copy ? kDragCopyId : kDragMoveId));
}

bool cursor_image(HCURSOR cursor, CursorImage* out)
{
    if (!out)
        return false;
    const uintptr_t value = reinterpret_cast<uintptr_t>(cursor);
    if (value == kCursorBase + kDragCopyId || value == kCursorBase + kDragMoveId) {
        *out = drawn_drag_cursor(value == kCursorBase + kDragCopyId);
        return true;
    }
    Loaded loaded;
    {
        Table& t = table();
        std::lock_guard lock(t.mutex);
        auto it = t.byHandle.find(reinterpret_cast<uintptr_t>(cursor));
        if (it == t.byHandle.end())
            return false;
        loaded = it->second;
    }
    // The group directory: three words, then 14-byte entries; the 32-pixel image is taken when
    // there is one, else the first.
    const uint8_t* group = nullptr;
    uint32_t groupSize = 0;
    if (!resource_bytes(loaded.module, loaded.group, &group, &groupSize) || groupSize < 6 ||
        read_u16(group + 2) != 2)
        return false;
    const uint32_t count = read_u16(group + 4);
    if (count == 0 || 6 + static_cast<uint64_t>(count) * 14 > groupSize)
        return false;
    uint32_t chosen = 0;
    for (uint32_t k = 0; k < count; ++k) {
        if (read_u16(group + 6 + k * 14) == 32) {
            chosen = k;
            break;
        }
    }
    const uint32_t id = read_u16(group + 6 + chosen * 14 + 12);
    HRSRC image = FindResourceA(loaded.module, MAKEINTRESOURCEA(id), RT_CURSOR);
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    if (!image || !resource_bytes(loaded.module, image, &data, &size))
        return false;
    return decode_cursor(data, size, out);
}

} // namespace kinemo::user

using namespace kinemo::user;

HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name)
{
    return load_image(instance, name, RT_GROUP_CURSOR, kCursorBase);
}

HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name)
{
    return load_image(instance, name, RT_GROUP_ICON, kIconBase);
}
