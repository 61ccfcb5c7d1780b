#pragma once
// The GDI room's private model: the handle table, surfaces, the objects behind the handles and
// the device context. Everything here is in device pixels unless a name says otherwise.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "gdi/gdi_seam.h"
#include "gdi/region.h"
#include "windef.h"
#include "wingdi.h"

namespace kinemo::gdi {

// ---- Surfaces (the struct itself is in gdi_seam.h) -----------------------------------------

// Bytes per row of a DIB (DWORD-aligned) and of a device bitmap (WORD-aligned).
int64_t dib_stride(int64_t width, int bpp);
int64_t ddb_stride(int64_t width, int bpp);

// Allocates a zeroed surface; nullptr if the size is invalid or too large. topDown chooses the
// memory order: DIBs with a positive height are stored bottom row first.
std::shared_ptr<Surface> make_surface(int width, int height, int bpp, bool topDown,
                                      bool dwordAligned);

// Colour conversion. Indexed surfaces answer the nearest colour-table entry (the first of equals).
uint32_t rgb_to_pixel(const Surface& surface, COLORREF rgb);
COLORREF pixel_to_rgb(const Surface& surface, uint32_t value);
COLORREF decode_masked(uint32_t value, const uint32_t masks[3]);
uint32_t encode_masked(COLORREF rgb, const uint32_t masks[3]);
uint32_t nearest_index(const RGBQUAD* colors, size_t count, COLORREF rgb);

// The platform's default 1-bit table (black, white) and the 20 static colours.
const std::vector<RGBQUAD>& monochrome_colors();
const std::vector<PALETTEENTRY>& default_palette_entries();

// ---- Objects -------------------------------------------------------------------------------

struct Object
{
    explicit Object(DWORD kind) : type(kind) {}
    virtual ~Object() = default;
    const DWORD type;
    bool stock = false;
};

struct PenObject : Object
{
    PenObject() : Object(OBJ_PEN) {}
    LOGPEN pen{};
    bool dcPen = false; // DC_PEN: the colour is the DC's pen colour
};

struct BrushObject : Object
{
    BrushObject() : Object(OBJ_BRUSH) {}
    UINT style = BS_SOLID;
    COLORREF color = 0;
    int hatch = 0;
    bool dcBrush = false; // DC_BRUSH: the colour is the DC's brush colour
    // Pattern brushes: a private copy of the pattern. A monochrome device pattern paints its 0
    // pixels in the text colour and its 1 pixels in the background colour.
    std::shared_ptr<Surface> pattern;
    // DIB_PAL_COLORS patterns keep palette indices, resolved against the DC's palette.
    std::vector<WORD> paletteIndices;
    // What GetObject answers in lbHatch for pattern brushes.
    ULONG_PTR patternHandle = 0;
};

struct PaletteObject : Object
{
    PaletteObject() : Object(OBJ_PAL) {}
    std::vector<PALETTEENTRY> entries;
};

struct RegionObject : Object
{
    RegionObject() : Object(OBJ_REGION) {}
    Region region;
};

struct Dc;

struct BitmapObject : Object
{
    BitmapObject() : Object(OBJ_BITMAP) {}
    std::shared_ptr<Surface> surface;
    bool dibSection = false;
    BITMAPINFOHEADER header{}; // DIB sections: the header as created
    DWORD bitfields[3] = {0, 0, 0};
    HANDLE section = nullptr;
    DWORD offset = 0;
    SIZE dimension{0, 0};
    std::atomic<Dc*> selectedInto{nullptr};
};

struct FontFace;
struct FontObject : Object
{
    FontObject() : Object(OBJ_FONT) {}
    LOGFONTA logfont{};
};

// ---- Handle table --------------------------------------------------------------------------

// Handles are small 32-bit values (they fit the 32-bit fields of the system's records).
HGDIOBJ register_object(std::shared_ptr<Object> object);
std::shared_ptr<Object> lookup(HGDIOBJ handle);
bool unregister_object(HGDIOBJ handle);

template <class T> std::shared_ptr<T> lookup_as(HGDIOBJ handle, DWORD type)
{
    std::shared_ptr<Object> object = lookup(handle);
    if (!object || object->type != type)
        return nullptr;
    return std::static_pointer_cast<T>(object);
}

// The stock objects, created on first use.
HGDIOBJ stock_object(int index);

// ---- Device contexts -----------------------------------------------------------------------

enum class DcKind
{
    Memory,
    Screen,
    Window,
    Info,
    Metafile,
    EnhancedMetafile,
    Printer
};

// What GetDeviceCaps answers. A printer device fills its own (the printing seam).
struct DeviceCaps
{
    int technology = DT_RASDISPLAY;
    int width = 1024;
    int height = 768;
    int bitsPerPixel = 24;
    int dpiX = 96;
    int dpiY = 96;
    int physicalWidth = 0; // printers: the page, in device pixels
    int physicalHeight = 0;
    int physicalOffsetX = 0;
    int physicalOffsetY = 0;
};

enum class PathState
{
    None,
    Open,
    Closed
};

struct Path
{
    std::vector<POINT> points; // device coordinates
    std::vector<BYTE> types;   // PT_MOVETO, PT_LINETO, PT_BEZIERTO, | PT_CLOSEFIGURE
    PathState state = PathState::None;
    bool figureOpen = false;
};

// Device coordinates as a played enhanced metafile sees them, mapped onto the target's:
// x' = (x − from.x) · num.cx / den.cx + to.x, likewise y. The identity outside playback.
struct PlaybackTransform
{
    POINT from{0, 0};
    POINT to{0, 0};
    SIZE num{1, 1};
    SIZE den{1, 1};
    bool identity() const
    {
        return num.cx == den.cx && num.cy == den.cy && from.x == to.x && from.y == to.y;
    }
};

struct DcState
{
    HGDIOBJ penHandle = nullptr;
    HGDIOBJ brushHandle = nullptr;
    HGDIOBJ fontHandle = nullptr;
    HGDIOBJ paletteHandle = nullptr;
    HGDIOBJ bitmapHandle = nullptr;
    std::shared_ptr<PenObject> pen;
    std::shared_ptr<BrushObject> brush;
    std::shared_ptr<FontObject> font;
    std::shared_ptr<PaletteObject> palette;
    std::shared_ptr<BitmapObject> bitmap;

    COLORREF bkColor = RGB(255, 255, 255);
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF dcBrushColor = RGB(255, 255, 255);
    COLORREF dcPenColor = RGB(0, 0, 0);
    int bkMode = OPAQUE;
    int rop2 = R2_COPYPEN;
    int fillMode = ALTERNATE;
    int stretchMode = BLACKONWHITE;
    int arcDirection = AD_COUNTERCLOCKWISE;
    UINT textAlign = TA_LEFT | TA_TOP;
    int charExtra = 0;
    POINT brushOrigin{0, 0};
    POINT position{0, 0}; // logical

    int mapMode = MM_TEXT;
    POINT windowOrigin{0, 0};
    POINT viewportOrigin{0, 0};
    SIZE windowExtent{1, 1};
    SIZE viewportExtent{1, 1};

    std::optional<Region> clip; // device coordinates; none = no clip region
    Path path;
    PlaybackTransform playback;
};

class Recorder;
struct PrinterJob;

struct Dc : Object
{
    explicit Dc(DcKind dcKind);
    ~Dc() override;
    DcKind kind;
    DcState state;
    std::vector<DcState> saved;
    DeviceCaps caps;
    std::shared_ptr<Surface> surface; // where drawing lands; null for information DCs
    POINT origin{0, 0};               // device (0, 0) on the surface
    std::optional<Region> visible;    // device coordinates; none = the whole surface
    HWND window = nullptr;
    std::unique_ptr<Recorder> recorder;
    std::shared_ptr<PrinterJob> printer; // printer and printer information DCs

    // The pixels drawing may touch, in surface coordinates: surface ∩ visible ∩ clip.
    const Region& effective_clip();
    void invalidate_clip() { clipValid_ = false; }

  private:
    Region effectiveClip_;
    bool clipValid_ = false;
};

std::shared_ptr<Dc> lookup_dc(HDC handle);

// A DC whose drawing reaches pixels (not an information or metafile DC).
inline bool drawable(const Dc& dc)
{
    return dc.surface != nullptr && dc.kind != DcKind::Info;
}

// The screen's format and its shared surface (the headless desktop).
DeviceCaps screen_caps();
std::shared_ptr<Surface> screen_surface();

// The system palette of a palette screen, and realising a logical palette into it.
std::vector<RGBQUAD> system_palette();
UINT realize_on_screen(const std::vector<PALETTEENTRY>& entries, bool background);

// Selects a bitmap into a memory DC; answers the previous bitmap or nullptr.
HGDIOBJ select_bitmap(Dc& dc, HBITMAP bitmap);

// ---- Mapping ---------------------------------------------------------------------------------

POINT lp_to_dp(const DcState& state, POINT p);
POINT dp_to_lp(const DcState& state, POINT p);
PointF lp_to_dp_f(const DcState& state, double x, double y);
// Converts a logical length along x or y to device pixels (absolute value).
int length_to_device_x(const DcState& state, int length);
int length_to_device_y(const DcState& state, int length);
RECT rect_to_device(const DcState& state, const RECT& rect);
RECT rect_to_logical(const DcState& state, const RECT& rect);

// ---- Colours of a DC -------------------------------------------------------------------------

// Resolves PALETTEINDEX and PALETTERGB references against the DC's palette.
COLORREF resolve_color(const Dc& dc, COLORREF color);
uint32_t color_to_pixel(const Dc& dc, COLORREF color);

// ---- Fast paths ------------------------------------------------------------------------------

// Every fast path has a scalar twin; this switch selects the twins (tests compare them).
bool fast_paths_enabled();
void set_fast_paths(bool enabled);

} // namespace kinemo::gdi
