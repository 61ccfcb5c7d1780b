// Image lists: equal-sized images kept as 32-bit pixels with a transparency mask, added from
// bitmap strips (split at the image width) and drawn with or without their mask.

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "commctrl.h"
#include "user/user_private.h"

namespace kinemo::user {

namespace {

// Stores lists of equal-sized images and paints them pixel by pixel. A handle is a number looked
// up in one map that gives out shared pointers, so a list in use lives on when another thread
// destroys its handle. Adding reads a whole bitmap strip, cuts it into images and notes for each
// pixel whether it is clear; drawing copies one image out under the lock and paints it afterwards.
// The lookup takes the mutex itself, so it has to come before a caller locks the same mutex to
// work on the list's images.
struct Image
{
    std::vector<uint32_t> pixels; // 0x00RRGGBB, top row first
    std::vector<uint8_t> clear;   // 1 where the mask leaves the background
};

// The size is fixed at creation and holds for each image in the list: pixels and clear both have
// cx * cy entries, row by row.
struct ImageList
{
    int cx = 0;
    int cy = 0;
    UINT flags = 0;
    COLORREF background = CLR_NONE;
    std::vector<Image> images;
};

std::mutex g_mutex;
std::map<uintptr_t, std::shared_ptr<ImageList>> g_lists;
uintptr_t g_next = 0x54000010;

// Limits the side of an image. A strip may be 64 times as wide, 262144 pixels, but no taller than
// one side.
constexpr int kMaxSide = 4096;

// Null for a handle that is not in the map. Must not be called with the mutex held, because it
// locks it.
std::shared_ptr<ImageList> get(HIMAGELIST list)
{
    std::lock_guard lock(g_mutex);
    auto it = g_lists.find(reinterpret_cast<uintptr_t>(list));
    return it == g_lists.end() ? nullptr : it->second;
}

// A bitmap's pixels as 32-bit values, top row first; false for no bitmap.
bool read_bitmap(HBITMAP bitmap, int* width, int* height, std::vector<uint32_t>* pixels)
{
    BITMAP bm{};
    if (!bitmap || !GetObjectA(bitmap, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0 ||
        bm.bmWidth > kMaxSide * 64 || bm.bmHeight > kMaxSide)
        return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = bm.bmWidth;
    info.bmiHeader.biHeight = -bm.bmHeight; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    // GetDIBits writes straight into this buffer, so it is sized first. At 32 bits a row needs no
    // padding, and one entry is one pixel.
    pixels->assign(static_cast<size_t>(bm.bmWidth) * static_cast<size_t>(bm.bmHeight), 0);
    HDC dc = CreateCompatibleDC(nullptr);
    int lines = GetDIBits(dc, bitmap, 0, static_cast<UINT>(bm.bmHeight), pixels->data(), &info,
                          DIB_RGB_COLORS);
    DeleteDC(dc);
    if (lines <= 0)
        return false;
    // Clears the unused top byte, so that pixels can be compared directly with a key from to_pixel
    // or with 0xFFFFFF.
    for (uint32_t& p : *pixels)
        p &= 0x00FFFFFF;
    *width = bm.bmWidth;
    *height = bm.bmHeight;
    return true;
}

// A COLORREF has red in its low byte, a stored pixel has blue there: RGB(255, 0, 0) is 0x0000FF
// and becomes 0xFF0000.
uint32_t to_pixel(COLORREF c)
{
    return (static_cast<uint32_t>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

COLORREF to_color(uint32_t p)
{
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

// Splits a strip into images; the mask comes from a second bitmap (white: clear) or a colour.
int add_strip(HIMAGELIST handle, HBITMAP image, HBITMAP mask, COLORREF maskColor, bool byColor)
{
    auto list = get(handle);
    if (!list)
        return -1;
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    if (!read_bitmap(image, &width, &height, &pixels))
        return -1;
    std::vector<uint32_t> maskPixels;
    int mw = 0, mh = 0;
    // A mask bitmap that cannot be read counts as none, and the images are added with no clear
    // pixels.
    bool haveMask = !byColor && mask && read_bitmap(mask, &mw, &mh, &maskPixels);
    // Locked only after the lookup, which takes the same mutex, and after the slower reading of
    // the bitmaps.
    std::lock_guard lock(g_mutex);
    // Only whole images count: a strip 70 wide in a list of width 16 gives 4 images, and the last
    // 6 columns are dropped.
    int count = width / list->cx;
    if (count <= 0)
        return -1;
    int first = static_cast<int>(list->images.size());
    uint32_t key = to_pixel(maskColor);
    for (int n = 0; n < count; ++n) {
        Image img;
        img.pixels.assign(static_cast<size_t>(list->cx) * list->cy, 0);
        img.clear.assign(img.pixels.size(), 0);
        // Rows missing from a low strip stay black and opaque; rows below the list's height are
        // ignored.
        for (int y = 0; y < list->cy && y < height; ++y) {
            for (int x = 0; x < list->cx; ++x) {
                // For a strip 64 wide, images 16 wide, n = 2, y = 1 and x = 3, from is 64 + 32 + 3
                // = 99 and to is 16 + 3 = 19.
                size_t from = static_cast<size_t>(y) * width + n * list->cx + x;
                size_t to = static_cast<size_t>(y) * list->cx + x;
                img.pixels[to] = pixels[from];
                // The key must match exactly. With a mask bitmap, pixels beyond the mask's edges
                // stay opaque.
                if (byColor)
                    img.clear[to] = pixels[from] == key;
                else if (haveMask && y < mh && n * list->cx + x < mw)
                    img.clear[to] =
                        maskPixels[static_cast<size_t>(y) * mw + n * list->cx + x] == 0xFFFFFF;
            }
        }
        list->images.push_back(std::move(img));
    }
    // The index of the first new image, which is the count before adding; the others follow it in
    // strip order.
    return first;
}

} // namespace

} // namespace kinemo::user

using namespace kinemo::user;

extern "C" {

HIMAGELIST WINAPI ImageList_Create(int cx, int cy, UINT flags, int initial, int grow)
{
    (void)grow;
    // A width of at least 1 is what lets add_strip divide by cx.
    if (cx <= 0 || cy <= 0 || cx > kMaxSide || cy > kMaxSide || initial < 0)
        return nullptr;
    auto list = std::make_shared<ImageList>();
    list->cx = cx;
    list->cy = cy;
    list->flags = flags;
    std::lock_guard lock(g_mutex);
    auto handle = reinterpret_cast<HIMAGELIST>(g_next);
    g_next += 4;
    g_lists[reinterpret_cast<uintptr_t>(handle)] = list;
    return handle;
}

BOOL WINAPI ImageList_Destroy(HIMAGELIST list)
{
    std::lock_guard lock(g_mutex);
    // Only the map's reference goes; a call that has already looked the list up finishes with its
    // own.
    return g_lists.erase(reinterpret_cast<uintptr_t>(list)) != 0;
}

int WINAPI ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask)
{
    return add_strip(list, image, mask, 0, false);
}

int WINAPI ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask)
{
    return add_strip(list, image, nullptr, mask, true);
}

HIMAGELIST WINAPI ImageList_LoadBitmapA(HINSTANCE instance, LPCSTR name, int cx, int grow,
                                        COLORREF mask)
{
    HBITMAP bitmap = LoadBitmapA(instance, name);
    if (!bitmap)
        return nullptr;
    BITMAP bm{};
    GetObjectA(bitmap, sizeof bm, &bm);
    // The bitmap's height becomes the image height, so the strip is one row of images. ILC_MASK is
    // needed with a mask colour, since drawing ignores the clear flags without it.
    HIMAGELIST list =
        ImageList_Create(cx, bm.bmHeight, ILC_COLOR24 | (mask != CLR_NONE ? ILC_MASK : 0), 0, grow);
    if (list) {
        int added = mask != CLR_NONE ? ImageList_AddMasked(list, bitmap, mask)
                                     : ImageList_Add(list, bitmap, nullptr);
        // A bitmap narrower than cx yields no image, and the list just made is then destroyed so
        // that the caller gets null and owns nothing.
        if (added < 0) {
            ImageList_Destroy(list);
            list = nullptr;
        }
    }
    // The list holds its own copy of the pixels, so the bitmap goes on success and on failure
    // alike.
    DeleteObject(bitmap);
    return list;
}

int WINAPI ImageList_GetImageCount(HIMAGELIST handle)
{
    auto list = get(handle);
    if (!list)
        return 0;
    std::lock_guard lock(g_mutex);
    return static_cast<int>(list->images.size());
}

BOOL WINAPI ImageList_SetImageCount(HIMAGELIST handle, UINT count)
{
    auto list = get(handle);
    if (!list || count > 0x10000)
        return FALSE;
    std::lock_guard lock(g_mutex);
    Image blank;
    blank.pixels.assign(static_cast<size_t>(list->cx) * list->cy, 0);
    blank.clear.assign(blank.pixels.size(), 0);
    // Growing appends black, opaque images; shrinking drops images from the end.
    list->images.resize(count, blank);
    return TRUE;
}

BOOL WINAPI ImageList_Remove(HIMAGELIST handle, int index)
{
    auto list = get(handle);
    if (!list)
        return FALSE;
    std::lock_guard lock(g_mutex);
    if (index == -1) {
        list->images.clear();
        return TRUE;
    }
    if (index < 0 || index >= static_cast<int>(list->images.size()))
        return FALSE;
    // Images behind the removed one move down: after removing index 1, the former image 2 is drawn
    // as 1.
    list->images.erase(list->images.begin() + index);
    return TRUE;
}

BOOL WINAPI ImageList_GetIconSize(HIMAGELIST handle, int* cx, int* cy)
{
    auto list = get(handle);
    if (!list)
        return FALSE;
    if (cx)
        *cx = list->cx;
    if (cy)
        *cy = list->cy;
    return TRUE;
}

COLORREF WINAPI ImageList_SetBkColor(HIMAGELIST handle, COLORREF color)
{
    auto list = get(handle);
    if (!list)
        return CLR_NONE;
    std::lock_guard lock(g_mutex);
    COLORREF old = list->background;
    list->background = color;
    return old;
}

COLORREF WINAPI ImageList_GetBkColor(HIMAGELIST handle)
{
    auto list = get(handle);
    return list ? list->background : CLR_NONE;
}

BOOL WINAPI ImageList_Draw(HIMAGELIST handle, int index, HDC dc, int x, int y, UINT style)
{
    auto list = get(handle);
    if (!list || !dc)
        return FALSE;
    Image img;
    COLORREF background;
    bool masked;
    int cx, cy;
    {
        std::lock_guard lock(g_mutex);
        if (index < 0 || index >= static_cast<int>(list->images.size()))
            return FALSE;
        // Copied so that no drawing call runs under the lock and a removal meanwhile cannot take
        // the pixels away.
        img = list->images[static_cast<size_t>(index)];
        background = list->background;
        masked = (list->flags & ILC_MASK) != 0;
        cx = list->cx;
        cy = list->cy;
    }
    // The mask leaves the background where it is clear, unless the list paints its own colour.
    bool transparent = masked && ((style & ILD_TRANSPARENT) || background == CLR_NONE);
    uint32_t blend = to_pixel(GetSysColor(COLOR_HIGHLIGHT));
    bool blended = (style & (ILD_BLEND25 | ILD_BLEND50)) != 0;
    for (int row = 0; row < cy; ++row) {
        for (int col = 0; col < cx; ++col) {
            size_t at = static_cast<size_t>(row) * cx + col;
            // Draws the mask in place of the image: white where clear, black elsewhere, and all
            // black for a list without ILC_MASK.
            if (style & ILD_MASK) {
                SetPixel(dc, x + col, y + row, img.clear[at] && masked ? RGB(255, 255, 255) : 0);
                continue;
            }
            uint32_t p = img.pixels[at];
            if (masked && img.clear[at]) {
                if (transparent)
                    continue;
                p = to_pixel(background);
            }
            // Works on each channel by itself: 200 with a highlight of 100 gives 150. A background
            // colour painted for a clear pixel is blended as well.
            if (blended) {
                // Half-way towards the highlight colour, as a selected image shows.
                p = (((p >> 16 & 0xFF) + (blend >> 16 & 0xFF)) / 2) << 16 |
                    (((p >> 8 & 0xFF) + (blend >> 8 & 0xFF)) / 2) << 8 |
                    ((p & 0xFF) + (blend & 0xFF)) / 2;
            }
            SetPixel(dc, x + col, y + row, to_color(p));
        }
    }
    return TRUE;
}

} // extern "C"
