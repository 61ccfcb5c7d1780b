// Device contexts: creation, the screen, saved states, capabilities and the attributes.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gdi/dib.h"
#include "gdi/gdi_private.h"
#include "gdi/gdi_seam.h"
#include "gdi/metafile.h"
#include "gdi/printing.h"
#include "winbase.h"

namespace kinemo::gdi {

// Creates, configures, saves and destroys device contexts, and keeps the one screen they can
// share. The screen's size, depth, palette and surface sit in a single object guarded by a mutex
// and configured on first use. A DC is built, given its caps and perhaps a surface, then
// registered, and later calls find it by handle. effective_clip caches where drawing may land, so
// a change of surface, origin, visible region or clip must be followed by invalidate_clip.
// Attribute setters write to dc->state, which SaveDC copies and RestoreDC puts back, and many also
// tell an attached recorder.
Dc::Dc(DcKind dcKind)
    : Object(dcKind == DcKind::Memory             ? OBJ_MEMDC
             : dcKind == DcKind::Metafile         ? OBJ_METADC
             : dcKind == DcKind::EnhancedMetafile ? OBJ_ENHMETADC
                                                  : OBJ_DC),
      kind(dcKind)
{
    // Pen, brush, font and palette are each held twice, as the handle and as the object it
    // resolves to, and the two must be changed together. The bitmap stays unset here;
    // CreateCompatibleDC fills it in for memory DCs.
    state.penHandle = stock_object(BLACK_PEN);
    state.brushHandle = stock_object(WHITE_BRUSH);
    state.fontHandle = stock_object(SYSTEM_FONT);
    state.paletteHandle = stock_object(DEFAULT_PALETTE);
    state.pen = lookup_as<PenObject>(state.penHandle, OBJ_PEN);
    state.brush = lookup_as<BrushObject>(state.brushHandle, OBJ_BRUSH);
    state.font = lookup_as<FontObject>(state.fontHandle, OBJ_FONT);
    state.palette = lookup_as<PaletteObject>(state.paletteHandle, OBJ_PAL);
}

Dc::~Dc()
{
    // Frees the bitmap for selection into another DC. After DeleteDC the pointer is already empty
    // and nothing happens here.
    if (state.bitmap)
        state.bitmap->selectedInto.store(nullptr);
}

// Intersects the surface area with the visible region and the clip region, in surface coordinates,
// and keeps the result until invalidate_clip. The reference returned is to that cached member, so
// a later recalculation changes what it shows. Without a surface the result is empty.
const Region& Dc::effective_clip()
{
    if (clipValid_)
        return effectiveClip_;
    effectiveClip_ = Region();
    if (surface) {
        Region area = Region::from_rect(0, 0, surface->width, surface->height);
        if (visible) {
            // Both regions are stored relative to the origin and offset works in place, so a copy
            // is shifted and the stored one stays reusable. With origin (100, 50), a clip of {0,
            // 0, 10, 10} covers {100, 50, 110, 60} on the surface.
            Region v = *visible;
            v.offset(origin.x, origin.y);
            area = Region::combine(area, v, Region::Op::And);
        }
        if (state.clip) {
            Region c = *state.clip;
            c.offset(origin.x, origin.y);
            area = Region::combine(area, c, Region::Op::And);
        }
        effectiveClip_ = std::move(area);
    }
    clipValid_ = true;
    return effectiveClip_;
}

// ---- The screen ------------------------------------------------------------------------------

namespace {

// State shared by all screen DCs. The mutex must be held while the other members are read or
// written; configured tells whether the format has been settled.
struct Screen
{
    std::mutex mutex;
    DeviceCaps caps;
    bool configured = false;
    std::shared_ptr<Surface> surface;
    std::vector<RGBQUAD> systemPalette; // palette devices only
};

Screen& screen()
{
    // Allocated once and not deleted, so it can still be used while other static objects are being
    // destroyed at exit.
    static Screen* s = new Screen;
    return *s;
}

std::vector<RGBQUAD> initial_system_palette(int bits)
{
    std::vector<RGBQUAD> colors;
    const auto& statics = default_palette_entries();
    auto quad = [](const PALETTEENTRY& e) { return RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0}; };
    if (bits == 1)
        return monochrome_colors();
    if (bits == 4) {
        // The sixteen colours of a 4-bit device: the static colours without the four extras.
        for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 12, 13, 14, 15, 16, 17, 18, 19})
            colors.push_back(quad(statics[static_cast<size_t>(i)]));
        return colors;
    }
    // The static colours go to both ends of the table: entries 0 to 9 take the first ten and 246
    // to 255 the last ten, so static colour 10 lands at 246 and 19 at 255. The 236 entries between
    // start black and are the ones realize_on_screen fills. Depths above 8 bits get this table
    // too.
    colors.assign(256, RGBQUAD{0, 0, 0, 0});
    for (int i = 0; i < 10; ++i) {
        colors[static_cast<size_t>(i)] = quad(statics[static_cast<size_t>(i)]);
        colors[static_cast<size_t>(246 + i)] = quad(statics[static_cast<size_t>(10 + i)]);
    }
    return colors;
}

// Settles the screen format once. The caller must hold s.mutex, which is why this function does
// not lock it: a std::mutex cannot be taken twice by the same thread.
void configure_locked(Screen& s)
{
    if (s.configured)
        return;
    s.configured = true;
    // The value has the form width x height x depth, as in 800x600x8. If a number is missing or
    // out of range, the whole setting is ignored and the default caps stay. After
    // KinemoSetScreenFormat the variable is no longer read, because configured is already true.
    if (const char* env = std::getenv("KINEMO_SCREEN")) {
        int w = 0, h = 0, b = 0;
        if (std::sscanf(env, "%dx%dx%d", &w, &h, &b) == 3 && w > 0 && h > 0 && w <= 16384 &&
            h <= 16384 && (b == 1 || b == 4 || b == 8 || b == 16 || b == 24 || b == 32)) {
            s.caps.width = w;
            s.caps.height = h;
            s.caps.bitsPerPixel = b;
        }
    }
    s.systemPalette = initial_system_palette(s.caps.bitsPerPixel);
}

} // namespace

DeviceCaps screen_caps()
{
    Screen& s = screen();
    std::lock_guard lock(s.mutex);
    configure_locked(s);
    return s.caps;
}

std::shared_ptr<Surface> screen_surface()
{
    Screen& s = screen();
    std::lock_guard lock(s.mutex);
    configure_locked(s);
    // Made on first demand, then shared by later screen DCs until KinemoSetScreenFormat drops it.
    // If creation fails, the pointer stays null and the next call tries again.
    if (!s.surface) {
        // Depths up to 8 keep their own format with a colour table; 16 and 24 bits are drawn on a
        // 32-bit surface, though the caps go on reporting the configured depth.
        int bits = s.caps.bitsPerPixel <= 8 ? s.caps.bitsPerPixel : 32;
        s.surface = make_surface(s.caps.width, s.caps.height, bits, true, true);
        if (s.surface && bits <= 8)
            s.surface->colors = s.systemPalette;
    }
    return s.surface;
}

std::vector<RGBQUAD> system_palette()
{
    Screen& s = screen();
    std::lock_guard lock(s.mutex);
    configure_locked(s);
    return s.systemPalette;
}

// Realising a logical palette on a palette device puts its colours in the free entries of the
// system palette (foreground) and answers how many entries it mapped.
UINT realize_on_screen(const std::vector<PALETTEENTRY>& entries, bool background)
{
    Screen& s = screen();
    std::lock_guard lock(s.mutex);
    configure_locked(s);
    if (s.caps.bitsPerPixel != 8)
        return 0;
    UINT mapped = 0;
    // Entries 10 to 245 are free for logical palettes; the static colours at both ends are not
    // overwritten. Each call starts again at 10, so a new foreground palette replaces the previous
    // one from its first slot.
    size_t slot = 10;
    for (const PALETTEENTRY& e : entries) {
        RGBQUAD q{e.peBlue, e.peGreen, e.peRed, 0};
        bool present = false;
        for (const RGBQUAD& c : s.systemPalette)
            present = present ||
                      (c.rgbRed == q.rgbRed && c.rgbGreen == q.rgbGreen && c.rgbBlue == q.rgbBlue);
        // A colour already in the table needs no slot, and that includes one added earlier in this
        // loop, so duplicates collapse. PC_NOCOLLAPSE asks for a slot of its own regardless.
        if (present && !(e.peFlags & PC_NOCOLLAPSE))
            continue;
        // A background palette may only match existing colours, and once 236 slots are used the
        // remaining entries are not placed.
        if (background || slot >= 246)
            continue;
        s.systemPalette[slot++] = q;
        ++mapped;
    }
    // The surface has its own copy of the colour table, so it must be refreshed for the change to
    // show on the screen.
    if (s.surface && s.surface->bpp == 8)
        s.surface->colors = s.systemPalette;
    return mapped;
}

namespace {

std::shared_ptr<Dc> make_screen_dc(DcKind kind)
{
    auto dc = std::make_shared<Dc>(kind);
    // screen_caps and screen_surface each lock the screen themselves, so no lock may be held here.
    // An Info DC gets the caps but no surface, so it answers queries and its effective clip is
    // empty.
    dc->caps = screen_caps();
    if (kind != DcKind::Info)
        dc->surface = screen_surface();
    return dc;
}

WindowDcProvider& provider()
{
    // Holds the callbacks behind GetDC, GetWindowDC and ReleaseDC for real windows. Until
    // set_window_dc_provider is called they are unset, which is why callers test them first.
    static WindowDcProvider p;
    return p;
}

} // namespace

HGDIOBJ select_bitmap(Dc& dc, HBITMAP handle)
{
    auto bitmap = lookup_as<BitmapObject>(handle, OBJ_BITMAP);
    if (!bitmap)
        return nullptr;
    // Selecting the current bitmap again must succeed here; the exchange below would refuse it, as
    // the bitmap is already marked with this DC.
    if (bitmap == dc.state.bitmap)
        return handle;
    // A bitmap is selected into one DC at a time; the shared 1 × 1 default of memory DCs is
    // everybody's.
    Dc* expected = nullptr;
    // Claims the bitmap atomically: the exchange succeeds only if no DC holds it, so of two
    // threads selecting the same bitmap one gets null. The claim comes before the old bitmap is
    // released, so a refusal leaves the DC as it was.
    if (!bitmap->stock && !bitmap->selectedInto.compare_exchange_strong(expected, &dc))
        return nullptr;
    HGDIOBJ previous = dc.state.bitmapHandle;
    if (dc.state.bitmap && !dc.state.bitmap->stock)
        dc.state.bitmap->selectedInto.store(nullptr);
    dc.state.bitmap = bitmap;
    dc.state.bitmapHandle = handle;
    // Drawing goes to the bitmap's surface, and its size may differ, so the cached clip has to be
    // recalculated.
    dc.surface = bitmap->surface;
    dc.invalidate_clip();
    return previous;
}

void set_window_dc_provider(const WindowDcProvider& p)
{
    provider() = p;
}

std::shared_ptr<Surface> make_window_surface(int width, int height)
{
    return make_surface(width, height, 32, true, true);
}

std::shared_ptr<Surface> wrap_surface(uint8_t* bits, int width, int height, ptrdiff_t stride)
{
    // The stride is compared by size because it may be negative for rows stored upwards; bits must
    // then point to the top row. A width of 100 needs at least 400 bytes either way, and the
    // 64-bit product cannot overflow for large widths.
    if (!bits || width <= 0 || height <= 0 || std::abs(stride) < int64_t(width) * 4)
        return nullptr;
    auto surface = std::make_shared<Surface>();
    surface->width = width;
    surface->height = height;
    surface->bpp = 32;
    // The pixels are used in place and not copied, so drawing changes the caller's memory, which
    // must outlive the surface.
    surface->top = bits;
    surface->stride = stride;
    surface->buffer = bits;
    return surface;
}

SurfaceRows surface_rows(const Surface& surface)
{
    return SurfaceRows{surface.width, surface.height, surface.bpp, surface.top, surface.stride};
}

bool dib_sizes(const void* info, size_t available, size_t* headerBytes, int64_t* imageBytes)
{
    DibFormat format;
    // The two outputs are written only on success and must not be null.
    if (!info || !parse_dib(info, available, DIB_RGB_COLORS, nullptr, format))
        return false;
    *headerBytes = format.headerBytes;
    *imageBytes = format.imageBytes;
    return true;
}

HDC create_surface_dc(std::shared_ptr<Surface> surface, POINT origin, const Region* visible,
                      HWND window)
{
    if (!surface)
        return nullptr;
    auto dc = std::make_shared<Dc>(DcKind::Window);
    // The caps describe the screen, not the surface, so GetDeviceCaps on a window DC reports the
    // screen's size and depth.
    dc->caps = screen_caps();
    dc->surface = std::move(surface);
    dc->origin = origin;
    // The region is copied. With null, only the edges of the surface limit the drawing.
    if (visible)
        dc->visible = *visible;
    dc->window = window;
    return static_cast<HDC>(register_object(dc));
}

bool set_surface_dc_geometry(HDC handle, POINT origin, const Region* visible)
{
    auto dc = lookup_dc(handle);
    if (!dc || dc->kind != DcKind::Window)
        return false;
    // The clip region in state is left alone: it is relative to the origin and so moves along with
    // the window. The cached effective clip is in surface coordinates and goes stale, hence the
    // invalidation below.
    dc->origin = origin;
    if (visible)
        dc->visible = *visible;
    else
        dc->visible.reset();
    dc->invalidate_clip();
    return true;
}

} // namespace kinemo::gdi

using namespace kinemo::gdi;

namespace {

bool is_display(LPCSTR name)
{
    // Only the all-upper and all-lower spellings match; "Display" goes on to the printer path.
    return name && (std::strcmp(name, "DISPLAY") == 0 || std::strcmp(name, "display") == 0);
}

} // namespace

extern "C" {

void WINAPI KinemoSetScreenFormat(int width, int height, int bitsPerPixel)
{
    Screen& s = screen();
    std::lock_guard lock(s.mutex);
    // Set first, so that a later configure_locked does not replace these values with those from
    // the environment.
    s.configured = true;
    // Size and depth are checked apart, and a bad value leaves the old one standing: (0, 0, 8)
    // changes only the depth.
    if (width > 0 && height > 0 && width <= 16384 && height <= 16384) {
        s.caps.width = width;
        s.caps.height = height;
    }
    if (bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8 || bitsPerPixel == 16 ||
        bitsPerPixel == 24 || bitsPerPixel == 32)
        s.caps.bitsPerPixel = bitsPerPixel;
    // Rebuilt for the new depth, which also drops colours realised earlier. Existing DCs hold
    // their own caps and a share of the old surface, so they keep the old format.
    s.systemPalette = initial_system_palette(s.caps.bitsPerPixel);
    s.surface.reset(); // the next screen DC gets a surface of the new format
}

HDC WINAPI CreateCompatibleDC(HDC reference)
{
    DeviceCaps caps = screen_caps();
    // The new DC takes its caps from the reference DC, or from the screen if none is given. An
    // invalid reference fails rather than falling back to the screen.
    if (reference) {
        auto ref = lookup_dc(reference);
        if (!ref)
            return nullptr;
        caps = ref->caps;
    }
    auto dc = std::make_shared<Dc>(DcKind::Memory);
    dc->caps = caps;
    HGDIOBJ defaultBitmap = stock_object(-1);
    dc->state.bitmapHandle = defaultBitmap;
    dc->state.bitmap = lookup_as<BitmapObject>(defaultBitmap, OBJ_BITMAP);
    dc->surface = dc->state.bitmap->surface;
    // The shared default bitmap is never owned by one DC, so it is not marked as selected.
    return static_cast<HDC>(register_object(dc));
}

HDC WINAPI CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR output, const void* initData)
{
    // The device name counts only when driver is null; a driver that is given and is not the
    // display goes to the printer code.
    if (is_display(driver) || (!driver && is_display(device)))
        return static_cast<HDC>(register_object(make_screen_dc(DcKind::Screen)));
    return create_printer_dc(driver, device, initData, false);
}

HDC WINAPI CreateICA(LPCSTR driver, LPCSTR device, LPCSTR output, const void* initData)
{
    if (is_display(driver) || (!driver && is_display(device)))
        return static_cast<HDC>(register_object(make_screen_dc(DcKind::Info)));
    return create_printer_dc(driver, device, initData, true);
}

BOOL WINAPI DeleteDC(HDC handle)
{
    auto dc = lookup_dc(handle);
    if (!dc)
        return FALSE;
    // The mark is cleared now, not in the destructor, because another holder of the DC may keep it
    // alive past this call. The pointer is then dropped, so the destructor cannot clear a mark
    // that meanwhile belongs to another DC.
    if (dc->state.bitmap && !dc->state.bitmap->stock)
        dc->state.bitmap->selectedInto.store(nullptr);
    // Saved states hold bitmaps too and would keep them alive as long as the DC object exists.
    for (DcState& saved : dc->saved)
        saved.bitmap.reset();
    dc->state.bitmap.reset();
    return unregister_object(handle) ? TRUE : FALSE;
}

HDC WINAPI GetDC(HWND window)
{
    // Each call with a null window makes a new DC, to be given back through ReleaseDC.
    if (!window)
        return static_cast<HDC>(register_object(make_screen_dc(DcKind::Screen)));
    return provider().get ? provider().get(window, false) : nullptr;
}

HDC WINAPI GetWindowDC(HWND window)
{
    if (!window)
        return GetDC(nullptr);
    return provider().get ? provider().get(window, true) : nullptr;
}

int WINAPI ReleaseDC(HWND window, HDC handle)
{
    auto dc = lookup_dc(handle);
    if (!dc)
        return 0;
    // Only DCs made by GetDC(nullptr) or for the display are deleted here, with TRUE passed on as
    // 1; the others go back to the provider that made them.
    if (!window && dc->kind == DcKind::Screen)
        return DeleteDC(handle);
    if (provider().release)
        return provider().release(window, handle);
    return 0;
}

BOOL WINAPI GdiFlush(void)
{
    return TRUE;
}

int WINAPI SaveDC(HDC handle)
{
    auto dc = lookup_dc(handle);
    if (!dc)
        return 0;
    if (dc->recorder)
        dc->recorder->record(META_SAVEDC, {});
    // Copies the whole state. Origin, visible region and surface are members of the DC itself, so
    // they are not saved. The depth returned is the number RestoreDC takes, counting from 1.
    dc->saved.push_back(dc->state);
    return static_cast<int>(dc->saved.size());
}

BOOL WINAPI RestoreDC(HDC handle, int level)
{
    auto dc = lookup_dc(handle);
    if (!dc)
        return FALSE;
    int depth = static_cast<int>(dc->saved.size());
    // Negative levels count back from the newest: at depth 3, -1 gives 3 and -3 gives 1. Level 0
    // gives 0 and is refused, as is a number above the depth.
    int target = level < 0 ? depth + level + 1 : level; // the state saved as number target
    if (target < 1 || target > depth)
        return FALSE;
    if (dc->recorder)
        dc->recorder->record(META_RESTOREDC, {level});
    DcState restored = std::move(dc->saved[static_cast<size_t>(target - 1)]);
    // Removes the restored state and those saved after it, so each can be restored only once.
    dc->saved.resize(static_cast<size_t>(target - 1));
    HGDIOBJ bitmap = restored.bitmapHandle;
    auto bitmapObject = restored.bitmap;
    // The bitmap now selected is kept through the swap, so state.bitmap, its mark and the surface
    // still agree while the change back is attempted below.
    restored.bitmapHandle = dc->state.bitmapHandle;
    restored.bitmap = dc->state.bitmap;
    dc->state = std::move(restored);
    if (dc->kind == DcKind::Memory && bitmapObject && bitmapObject != dc->state.bitmap) {
        // The stock bitmap carries no owner mark, so it is put back directly and only the outgoing
        // bitmap is released.
        if (bitmapObject->stock) {
            if (dc->state.bitmap)
                dc->state.bitmap->selectedInto.store(nullptr);
            dc->state.bitmap = bitmapObject;
            dc->state.bitmapHandle = bitmap;
            dc->surface = bitmapObject->surface;
        } else {
            // This can fail if the saved bitmap has been deleted or is selected into another DC;
            // the DC then keeps its present bitmap, while the other attributes are restored.
            select_bitmap(*dc, static_cast<HBITMAP>(bitmap));
        }
    }
    dc->invalidate_clip();
    return TRUE;
}

int WINAPI GetDeviceCaps(HDC handle, int index)
{
    auto dc = lookup_dc(handle);
    if (!dc)
        return 0;
    const DeviceCaps& c = dc->caps;
    bool palette = c.bitsPerPixel == 8 && c.technology == DT_RASDISPLAY;
    // Pixels to millimetres at 25.4 mm per inch, rounded: 1024 pixels at 96 dpi are 270.93, so
    // 271.
    auto millimetres = [](int pixels, int dpi) {
        return static_cast<int>(std::lround(pixels * 25.4 / dpi));
    };
    switch (index) {
    case DRIVERVERSION:
        return 0x4000;
    case TECHNOLOGY:
        return dc->kind == DcKind::Metafile || dc->kind == DcKind::EnhancedMetafile ? DT_METAFILE
                                                                                    : c.technology;
    case HORZSIZE:
        return millimetres(c.width, c.dpiX);
    case VERTSIZE:
        return millimetres(c.height, c.dpiY);
    case HORZRES:
        return c.width;
    case VERTRES:
        return c.height;
    case DESKTOPHORZRES:
        return c.width;
    case DESKTOPVERTRES:
        return c.height;
    case BITSPIXEL:
        return c.bitsPerPixel;
    case PLANES:
        return 1;
    case NUMBRUSHES:
    case NUMPENS:
        return -1;
    case NUMMARKERS:
    case NUMFONTS:
        return 0;
    case NUMCOLORS:
        // An 8-bit device reports its 20 static colours, not 256, because the rest depend on the
        // palette realised. Depths above 8 report -1.
        return c.bitsPerPixel == 8 ? 20 : c.bitsPerPixel == 4 ? 16 : c.bitsPerPixel == 1 ? 2 : -1;
    case PDEVICESIZE:
        return 0;
    case CURVECAPS:
        return 0xFF;
    case LINECAPS:
        return 0xFE;
    case POLYGONALCAPS:
        return 0xFF;
    case TEXTCAPS:
        return 0x7807;
    case CLIPCAPS:
        return 1;
    case RASTERCAPS:
        return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT |
               RC_STRETCHDIB | (palette ? RC_PALETTE : 0);
    case ASPECTX:
    case ASPECTY:
        return 36;
    // The diagonal of a 36 by 36 pixel: the square root of 2592 is 50.9, rounded to 51.
    case ASPECTXY:
        return 51;
    case LOGPIXELSX:
        return c.dpiX;
    case LOGPIXELSY:
        return c.dpiY;
    case SIZEPALETTE:
        return palette ? 256 : 0;
    case NUMRESERVED:
        // Matches the 20 static entries that realize_on_screen leaves alone, out of the 256
        // reported for SIZEPALETTE.
        return palette ? 20 : 0;
    case COLORRES:
        return palette ? 18 : 24;
    case PHYSICALWIDTH:
        return c.physicalWidth;
    case PHYSICALHEIGHT:
        return c.physicalHeight;
    case PHYSICALOFFSETX:
        return c.physicalOffsetX;
    case PHYSICALOFFSETY:
        return c.physicalOffsetY;
    case SCALINGFACTORX:
    case SCALINGFACTORY:
        return 0;
    case VREFRESH:
        return 60;
    // An unknown index returns 0, as an invalid DC does.
    default:
        return 0;
    }
}

// ---- Attributes ------------------------------------------------------------------------------

#define GDI_SET_ATTRIBUTE(Name, Type, Member, Function, Fail)                                      \
    Type WINAPI Set##Name(HDC handle, Type value)                                                  \
    {                                                                                              \
        auto dc = lookup_dc(handle);                                                               \
        if (!dc)                                                                                   \
            return Fail;                                                                           \
        Type previous = dc->state.Member;                                                          \
        dc->state.Member = value;                                                                  \
        if (dc->recorder && Function != META_EOF)                                                  \
            dc->recorder->record(Function, {static_cast<int32_t>(value)});                         \
        return previous;                                                                           \
    }                                                                                              \
    Type WINAPI Get##Name(HDC handle)                                                              \
    {                                                                                              \
        auto dc = lookup_dc(handle);                                                               \
        return dc ? dc->state.Member : Fail;                                                       \
    }

// Each line defines a setter and a getter. The setter stores the value without checking it and
// returns the old one; the last argument is what both return for an invalid DC. META_EOF marks an
// attribute that is not recorded, as with the two DC colours. TextCharacterExtra fails with
// 0x80000000 because 0 is an ordinary spacing.
GDI_SET_ATTRIBUTE(BkColor, COLORREF, bkColor, META_SETBKCOLOR, CLR_INVALID)
GDI_SET_ATTRIBUTE(TextColor, COLORREF, textColor, META_SETTEXTCOLOR, CLR_INVALID)
GDI_SET_ATTRIBUTE(TextAlign, UINT, textAlign, META_SETTEXTALIGN, GDI_ERROR)
GDI_SET_ATTRIBUTE(TextCharacterExtra, int, charExtra, META_SETTEXTCHAREXTRA,
                  static_cast<int>(0x80000000))
GDI_SET_ATTRIBUTE(StretchBltMode, int, stretchMode, META_SETSTRETCHBLTMODE, 0)
GDI_SET_ATTRIBUTE(DCBrushColor, COLORREF, dcBrushColor, META_EOF, CLR_INVALID)
GDI_SET_ATTRIBUTE(DCPenColor, COLORREF, dcPenColor, META_EOF, CLR_INVALID)
#undef GDI_SET_ATTRIBUTE

int WINAPI SetBkMode(HDC handle, int mode)
{
    auto dc = lookup_dc(handle);
    // An invalid mode is refused before anything is stored or recorded, so the DC and the
    // recording stay in step. 0 is free as the failure value, since neither mode is 0.
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE))
        return 0;
    int previous = dc->state.bkMode;
    dc->state.bkMode = mode;
    if (dc->recorder)
        dc->recorder->record(META_SETBKMODE, {mode});
    return previous;
}

int WINAPI GetBkMode(HDC handle)
{
    auto dc = lookup_dc(handle);
    return dc ? dc->state.bkMode : 0;
}

int WINAPI SetROP2(HDC handle, int rop2)
{
    auto dc = lookup_dc(handle);
    // The raster operations are numbered without gaps from R2_BLACK to R2_WHITE, so a range check
    // is enough.
    if (!dc || rop2 < R2_BLACK || rop2 > R2_WHITE)
        return 0;
    int previous = dc->state.rop2;
    dc->state.rop2 = rop2;
    if (dc->recorder)
        dc->recorder->record(META_SETROP2, {rop2});
    return previous;
}

int WINAPI GetROP2(HDC handle)
{
    auto dc = lookup_dc(handle);
    return dc ? dc->state.rop2 : 0;
}

int WINAPI SetPolyFillMode(HDC handle, int mode)
{
    auto dc = lookup_dc(handle);
    if (!dc || (mode != ALTERNATE && mode != WINDING))
        return 0;
    int previous = dc->state.fillMode;
    dc->state.fillMode = mode;
    if (dc->recorder)
        dc->recorder->record(META_SETPOLYFILLMODE, {mode});
    return previous;
}

int WINAPI GetPolyFillMode(HDC handle)
{
    auto dc = lookup_dc(handle);
    return dc ? dc->state.fillMode : 0;
}

int WINAPI SetArcDirection(HDC handle, int direction)
{
    auto dc = lookup_dc(handle);
    if (!dc || (direction != AD_COUNTERCLOCKWISE && direction != AD_CLOCKWISE))
        return 0;
    int previous = dc->state.arcDirection;
    dc->state.arcDirection = direction;
    if (dc->recorder)
        dc->recorder->record(EMR_ONLY_SETARCDIRECTION, {direction});
    return previous;
}

int WINAPI GetArcDirection(HDC handle)
{
    auto dc = lookup_dc(handle);
    return dc ? dc->state.arcDirection : 0;
}

BOOL WINAPI SetBrushOrgEx(HDC handle, int x, int y, LPPOINT previous)
{
    auto dc = lookup_dc(handle);
    if (!dc)
        return FALSE;
    // The old origin is read before it is overwritten; callers who do not need it pass null.
    if (previous)
        *previous = dc->state.brushOrigin;
    dc->state.brushOrigin = POINT{x, y};
    if (dc->recorder)
        dc->recorder->record(EMR_ONLY_SETBRUSHORG, {x, y});
    return TRUE;
}

BOOL WINAPI GetBrushOrgEx(HDC handle, LPPOINT origin)
{
    auto dc = lookup_dc(handle);
    if (!dc || !origin)
        return FALSE;
    *origin = dc->state.brushOrigin;
    return TRUE;
}

BOOL WINAPI GetCurrentPositionEx(HDC handle, LPPOINT point)
{
    auto dc = lookup_dc(handle);
    if (!dc || !point)
        return FALSE;
    *point = dc->state.position;
    return TRUE;
}

} // extern "C"
