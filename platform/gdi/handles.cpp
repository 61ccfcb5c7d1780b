// The handle table, the stock objects and the generic object functions.

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "gdi/gdi_private.h"
#include "gdi/metafile.h"
#include "winbase.h"

namespace kinemo::gdi {

namespace {

// Maps handle values to shared objects for the rest of the GDI and implements the calls that work
// on objects of several types. Creation registers an object and gets a handle, later calls turn
// the handle back into a shared pointer, and deletion removes the entry while existing holders
// keep the object alive. One mutex guards the map and the counter, but not the contents of the
// objects. Stock objects are built together on first use, go through the same table and carry a
// flag that makes deletion leave them alone.
struct Table
{
    std::mutex mutex;
    std::unordered_map<uintptr_t, std::shared_ptr<Object>> objects;
    // The value handed out last; it is advanced before use, so the first handle is 0x1004.
    uint32_t next = 0x1000;
};

// Created on the first call, so it also works when another static initialiser is the first to
// register an object.
Table& table()
{
    static Table* t = new Table; // never destroyed: objects may be released during exit
    return *t;
}

} // namespace

// The table takes a share in the object. A null object yields a null handle and uses up no value.
HGDIOBJ register_object(std::shared_ptr<Object> object)
{
    if (!object)
        return nullptr;
    Table& t = table();
    std::lock_guard lock(t.mutex);
    // Values stay below 2^32 and step by 4; a wrapped counter skips values still in use.
    for (;;) {
        // After 0xFFFFFFFC the 32-bit sum wraps to 0 and is lifted to 0x1000, so a handle is
        // neither null nor a small number.
        t.next += 4;
        if (t.next < 0x1000)
            t.next = 0x1000;
        if (!t.objects.count(t.next))
            break;
    }
    t.objects.emplace(t.next, std::move(object));
    return reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(t.next));
}

// The shared pointer is copied under the lock, so the object outlives a deletion on another thread
// for as long as the caller holds it. Null and unknown handles give null.
std::shared_ptr<Object> lookup(HGDIOBJ handle)
{
    if (!handle)
        return nullptr;
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == t.objects.end() ? nullptr : it->second;
}

bool unregister_object(HGDIOBJ handle)
{
    // Declared before the lock guard and so destroyed after it. A destructor that came back to the
    // table with the mutex held would deadlock.
    std::shared_ptr<Object> keep; // released after the lock
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == t.objects.end())
        return false;
    // Moving the pointer out first means that erase drops an empty one and runs no destructor.
    keep = std::move(it->second);
    t.objects.erase(it);
    return true;
}

// The pointer cast below does no checking of its own, so the type must be tested first; the cases
// listed must be exactly types whose object is a Dc.
std::shared_ptr<Dc> lookup_dc(HDC handle)
{
    std::shared_ptr<Object> object = lookup(handle);
    if (!object)
        return nullptr;
    switch (object->type) {
    case OBJ_DC:
    case OBJ_MEMDC:
    case OBJ_METADC:
    case OBJ_ENHMETADC:
        return std::static_pointer_cast<Dc>(object);
    default:
        return nullptr;
    }
}

namespace {

HGDIOBJ make_stock_pen(int style, COLORREF color, bool dcPen = false)
{
    auto pen = std::make_shared<PenObject>();
    // Width 0 as a logical pen means one device pixel whatever the mapping.
    pen->pen = LOGPEN{static_cast<UINT>(style), POINT{0, 0}, color};
    // Makes DeleteObject report success without removing the pen.
    pen->stock = true;
    pen->dcPen = dcPen;
    return register_object(pen);
}

HGDIOBJ make_stock_brush(UINT style, COLORREF color, bool dcBrush = false)
{
    auto brush = std::make_shared<BrushObject>();
    brush->style = style;
    brush->color = color;
    brush->stock = true;
    brush->dcBrush = dcBrush;
    return register_object(brush);
}

// A positive height asks for a cell height and a negative one for a character height, as in
// LOGFONT.
HGDIOBJ make_stock_font(int height, int weight, BYTE pitchAndFamily, const char* face,
                        BYTE charset = ANSI_CHARSET)
{
    auto font = std::make_shared<FontObject>();
    font->logfont.lfHeight = height;
    font->logfont.lfWeight = weight;
    font->logfont.lfCharSet = charset;
    font->logfont.lfPitchAndFamily = pitchAndFamily;
    // Copies at most LF_FACESIZE - 1 characters, keeping the last place for the terminator.
    std::strncpy(font->logfont.lfFaceName, face, LF_FACESIZE - 1);
    font->stock = true;
    return register_object(font);
}

HGDIOBJ make_stock_palette()
{
    auto palette = std::make_shared<PaletteObject>();
    palette->entries = default_palette_entries();
    palette->stock = true;
    return register_object(palette);
}

// The constructor fills the whole set at once. It registers objects, which takes the table's
// mutex, so the first use must not happen with that mutex held.
struct Stock
{
    // Indexed by the platform's stock constants, 0 to 19. Index 9 is not assigned and stays null.
    HGDIOBJ objects[20] = {};
    // Kept outside the array because it has no stock constant; stock_object gives it for index -1.
    HGDIOBJ defaultBitmap = nullptr;
    Stock()
    {
        objects[WHITE_BRUSH] = make_stock_brush(BS_SOLID, RGB(255, 255, 255));
        objects[LTGRAY_BRUSH] = make_stock_brush(BS_SOLID, RGB(192, 192, 192));
        objects[GRAY_BRUSH] = make_stock_brush(BS_SOLID, RGB(128, 128, 128));
        objects[DKGRAY_BRUSH] = make_stock_brush(BS_SOLID, RGB(64, 64, 64));
        objects[BLACK_BRUSH] = make_stock_brush(BS_SOLID, RGB(0, 0, 0));
        objects[NULL_BRUSH] = make_stock_brush(BS_NULL, 0);
        objects[WHITE_PEN] = make_stock_pen(PS_SOLID, RGB(255, 255, 255));
        objects[BLACK_PEN] = make_stock_pen(PS_SOLID, RGB(0, 0, 0));
        objects[NULL_PEN] = make_stock_pen(PS_NULL, 0);
        objects[OEM_FIXED_FONT] =
            make_stock_font(12, FW_NORMAL, FIXED_PITCH | FF_MODERN, "Terminal", OEM_CHARSET);
        objects[ANSI_FIXED_FONT] =
            make_stock_font(12, FW_NORMAL, FIXED_PITCH | FF_MODERN, "Courier");
        objects[ANSI_VAR_FONT] =
            make_stock_font(12, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, "MS Sans Serif");
        objects[SYSTEM_FONT] = make_stock_font(16, FW_BOLD, VARIABLE_PITCH | FF_SWISS, "System");
        objects[DEVICE_DEFAULT_FONT] =
            make_stock_font(16, FW_BOLD, VARIABLE_PITCH | FF_SWISS, "System");
        objects[DEFAULT_PALETTE] = make_stock_palette();
        objects[SYSTEM_FIXED_FONT] =
            make_stock_font(16, FW_NORMAL, FIXED_PITCH | FF_MODERN, "Fixedsys");
        objects[DEFAULT_GUI_FONT] =
            make_stock_font(-11, FW_NORMAL, VARIABLE_PITCH | FF_SWISS, "MS Shell Dlg");
        objects[DC_BRUSH] = make_stock_brush(BS_SOLID, RGB(255, 255, 255), true);
        objects[DC_PEN] = make_stock_pen(PS_SOLID, RGB(0, 0, 0), true);

        auto bitmap = std::make_shared<BitmapObject>();
        bitmap->surface = make_surface(1, 1, 1, true, false);
        // Makes blits convert through the DC's text and background colours, not through a colour
        // table.
        bitmap->surface->monochrome_device = true;
        bitmap->stock = true;
        defaultBitmap = register_object(bitmap);
    }
};

Stock& stock()
{
    static Stock* s = new Stock;
    return *s;
}

} // namespace

HGDIOBJ stock_object(int index)
{
    if (index == -1)
        return stock().defaultBitmap;
    if (index < 0 || index >= 20)
        return nullptr;
    return stock().objects[index];
}

} // namespace kinemo::gdi

using namespace kinemo::gdi;

extern "C" {

HGDIOBJ WINAPI GetStockObject(int index)
{
    return stock_object(index);
}

// The type constants stored in the objects are the platform's own, so the value is returned as it
// is.
DWORD WINAPI GetObjectType(HGDIOBJ handle)
{
    std::shared_ptr<Object> object = lookup(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return object->type;
}

// Puts an object into the DC's state. For a pen, brush or font the answer is the handle it
// replaces, which the caller can select again to restore the DC. Types without a case here, such
// as palettes, give null.
HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ handle)
{
    std::shared_ptr<Dc> dc = lookup_dc(hdc);
    std::shared_ptr<Object> object = lookup(handle);
    // Both handles are resolved before the state is touched, so a failure leaves the DC as it was.
    if (!dc || !object)
        return nullptr;
    DcState& s = dc->state;
    HGDIOBJ previous = nullptr;
    switch (object->type) {
    case OBJ_PEN:
        // The DC keeps the pointer and the handle side by side. The pointer keeps a deleted pen
        // usable, and the handle is what this function and GetCurrentObject hand back. Both must
        // change together.
        previous = s.penHandle;
        s.pen = std::static_pointer_cast<PenObject>(object);
        s.penHandle = handle;
        break;
    case OBJ_BRUSH:
        previous = s.brushHandle;
        s.brush = std::static_pointer_cast<BrushObject>(object);
        s.brushHandle = handle;
        break;
    case OBJ_FONT:
        previous = s.fontHandle;
        s.font = std::static_pointer_cast<FontObject>(object);
        s.fontHandle = handle;
        break;
    case OBJ_BITMAP:
        // Bitmaps go into memory DCs alone. This branch and the region branch return directly and
        // so skip the recorder below.
        if (dc->kind != DcKind::Memory)
            return nullptr;
        return select_bitmap(*dc, static_cast<HBITMAP>(handle));
    case OBJ_REGION: {
        int type = SelectClipRgn(hdc, static_cast<HRGN>(handle));
        // For a region the answer is the resulting clip type squeezed into a handle, not a
        // previous object.
        return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(type));
    }
    default:
        return nullptr;
    }
    if (dc->recorder)
        dc->recorder->select(handle, *object);
    return previous;
}

// Stock objects report success and stay. DCs and metafiles are refused, as they have deletion
// calls of their own.
BOOL WINAPI DeleteObject(HGDIOBJ handle)
{
    std::shared_ptr<Object> object = lookup(handle);
    if (!object)
        return FALSE;
    if (object->stock)
        return TRUE;
    switch (object->type) {
    case OBJ_DC:
    case OBJ_MEMDC:
    case OBJ_METADC:
    case OBJ_ENHMETADC:
    case OBJ_METAFILE:
    case OBJ_ENHMETAFILE:
        return FALSE; // DeleteDC, DeleteMetaFile, DeleteEnhMetaFile
    case OBJ_BITMAP:
        // A bitmap still selected into a DC cannot go.
        if (static_cast<BitmapObject&>(*object).selectedInto.load())
            return FALSE;
        break;
    default:
        break;
    }
    // DCs that still hold a deleted pen, brush or font keep using it until it is deselected.
    metafile_object_deleted(handle);
    // Fails if another thread removed the handle after the lookup above.
    return unregister_object(handle) ? TRUE : FALSE;
}

int WINAPI GetObjectA(HGDIOBJ handle, int size, LPVOID buffer)
{
    std::shared_ptr<Object> object = lookup(handle);
    if (!object || size < 0)
        return 0;
    // Without a buffer the answer is the full size. With one, at most size bytes are copied and
    // counted: a 16-byte LOGPEN asked for with size 10 copies 10 and returns 10.
    auto answer = [&](const void* data, int bytes) {
        if (!buffer)
            return bytes;
        int n = std::min(size, bytes);
        std::memcpy(buffer, data, static_cast<size_t>(n));
        return n;
    };
    switch (object->type) {
    case OBJ_PEN: {
        auto& pen = static_cast<PenObject&>(*object);
        return answer(&pen.pen, sizeof(LOGPEN));
    }
    case OBJ_BRUSH: {
        auto& brush = static_cast<BrushObject&>(*object);
        // The meaning of lbHatch depends on the style: a hatch index, a pattern handle, or 0 for
        // the other styles.
        LOGBRUSH lb{brush.style, brush.color, 0};
        if (brush.style == BS_HATCHED)
            lb.lbHatch = static_cast<ULONG_PTR>(brush.hatch);
        else if (brush.style == BS_PATTERN || brush.style == BS_DIBPATTERN ||
                 brush.style == BS_DIBPATTERNPT)
            lb.lbHatch = brush.patternHandle;
        return answer(&lb, sizeof(LOGBRUSH));
    }
    case OBJ_FONT: {
        auto& font = static_cast<FontObject&>(*object);
        return answer(&font.logfont, sizeof(LOGFONTA));
    }
    case OBJ_PAL: {
        auto& palette = static_cast<PaletteObject&>(*object);
        // A palette reports just its entry count, as one WORD; the entries are not part of the
        // answer.
        WORD count = static_cast<WORD>(palette.entries.size());
        return answer(&count, sizeof(WORD));
    }
    case OBJ_BITMAP: {
        auto& bitmap = static_cast<BitmapObject&>(*object);
        const Surface& surface = *bitmap.surface;
        // DIBSECTION begins with a BITMAP, so one structure serves both answers.
        DIBSECTION ds{};
        ds.dsBm.bmType = 0;
        ds.dsBm.bmWidth = surface.width;
        ds.dsBm.bmHeight = surface.height;
        ds.dsBm.bmWidthBytes =
            static_cast<LONG>(bitmap.dibSection ? dib_stride(surface.width, surface.bpp)
                                                : ddb_stride(surface.width, surface.bpp));
        ds.dsBm.bmPlanes = 1;
        ds.dsBm.bmBitsPixel = static_cast<WORD>(surface.bpp);
        // Pixel memory is exposed for DIB sections; for other bitmaps the pointer is null.
        ds.dsBm.bmBits = bitmap.dibSection ? surface.buffer : nullptr;
        // The long form needs room for all of it. A DIB section queried with a smaller size, 0
        // included, is answered as a plain BITMAP.
        if (bitmap.dibSection && size >= static_cast<int>(sizeof(DIBSECTION))) {
            ds.dsBmih = bitmap.header;
            std::memcpy(ds.dsBitfields, bitmap.bitfields, sizeof(ds.dsBitfields));
            ds.dshSection = bitmap.section;
            ds.dsOffset = bitmap.offset;
            return answer(&ds, sizeof(DIBSECTION));
        }
        return answer(&ds.dsBm, sizeof(BITMAP));
    }
    default:
        return 0;
    }
}

// Returns the handle as it was selected, without checking that it is still in the table.
HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type)
{
    std::shared_ptr<Dc> dc = lookup_dc(hdc);
    if (!dc)
        return nullptr;
    switch (type) {
    case OBJ_PEN:
        return dc->state.penHandle;
    case OBJ_BRUSH:
        return dc->state.brushHandle;
    case OBJ_FONT:
        return dc->state.fontHandle;
    case OBJ_PAL:
        return dc->state.paletteHandle;
    case OBJ_BITMAP:
        return dc->state.bitmapHandle;
    default:
        return nullptr;
    }
}

// Changes nothing; the answer only tells whether the handle is known.
BOOL WINAPI UnrealizeObject(HGDIOBJ handle)
{
    return lookup(handle) ? TRUE : FALSE;
}

} // extern "C"
