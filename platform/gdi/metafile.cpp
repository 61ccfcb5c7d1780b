// Metafile DCs, metafile objects and playback. Playing parses the stored bytes into calls and
// runs each through the interface on the target DC, with an object table of its own.

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>

#include "gdi/dib.h"
#include "gdi/font.h"
#include "gdi/gdi_private.h"
#include "gdi/metafile.h"
#include "winbase.h"

namespace kinemo::gdi {

namespace {

// Files bigger than this are not metafiles this program reads.
constexpr size_t kMaxMetafileBytes = size_t(256) << 20;

// Raw bytes of a metafile, Windows or enhanced, told apart only by the kind passed in. No parsed
// form is kept, so each playback parses the bytes again.
struct MetafileObject : Object
{
    explicit MetafileObject(DWORD kind) : Object(kind) {}
    std::vector<uint8_t> bytes;
};

// Does no checking of its own. Callers pass bytes that a writer has just built, that a reader has
// just accepted, or that come from an existing metafile object.
HGDIOBJ make_metafile(DWORD kind, std::vector<uint8_t> bytes)
{
    auto object = std::make_shared<MetafileObject>(kind);
    object->bytes = std::move(bytes);
    return register_object(object);
}

// The shared pointer keeps the bytes alive for the length of the caller's work, even if the handle
// is unregistered meanwhile. Callers treat an empty pointer as a bad handle.
std::shared_ptr<MetafileObject> metafile_of(HGDIOBJ handle, DWORD kind)
{
    return lookup_as<MetafileObject>(handle, kind);
}

// Reads a whole file, and fails on a null name, an unopenable file, a size over the limit or a
// short read. An empty file succeeds with no bytes, which leaves the verdict to the parser.
bool read_file(const char* name, std::vector<uint8_t>& out)
{
    if (!name)
        return false;
    // Opening at the end makes tellg answer the file size, so the limit is checked before any
    // memory is taken.
    std::ifstream in(name, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    std::streamoff size = in.tellg();
    if (size < 0 || static_cast<uint64_t>(size) > kMaxMetafileBytes)
        return false;
    out.resize(static_cast<size_t>(size));
    in.seekg(0);
    return static_cast<bool>(in.read(reinterpret_cast<char*>(out.data()), size));
}

bool write_file(const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Runs one call on the DC. Every argument count is checked again here: calls come from files.
class Player
{
  public:
    // The table starts with as many empty slots as the metafile declares, held to 0..65535 because
    // the count comes from the file: -5 gives an empty table. The DC's state is saved here so that
    // the destructor can undo whatever the records change.
    Player(HDC dc, int objects)
        : dc_(dc), table_(static_cast<size_t>(std::clamp(objects, 0, 65535)))
    {
        base_ = SaveDC(dc);
    }
    ~Player()
    {
        // Restoring comes first: it puts the caller's pens, brushes and fonts back, so the table's
        // objects are no longer selected when they are deleted below.
        RestoreDC(dc_, base_);
        for (HGDIOBJ h : table_)
            if (h)
                DeleteObject(h);
    }
    // A copy would restore the same saved state and delete the same objects a second time.
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    void run(const Call& c);

  private:
    // Takes ownership of a newly created object and gives it a slot. With slot_ set it goes
    // exactly there; otherwise it takes the lowest empty slot, growing the table if none is free.
    // A null object takes no slot.
    void place(HGDIOBJ object)
    {
        if (!object)
            return;
        if (slot_ >= 0) {
            // An enhanced metafile names the slot; what was there before goes.
            if (size_t(slot_) >= table_.size())
                table_.resize(size_t(slot_) + 1, nullptr);
            if (table_[size_t(slot_)])
                DeleteObject(table_[size_t(slot_)]);
            table_[size_t(slot_)] = object;
            return;
        }
        // Windows metafiles number objects implicitly: with slots 0 and 2 taken, the next object
        // becomes number 1. Later select and delete records depend on this order.
        auto free = std::find(table_.begin(), table_.end(), nullptr);
        if (free != table_.end()) {
            *free = object;
        } else if (table_.size() < 65536) {
            table_.push_back(object);
        } else {
            // The table is full and nothing else owns the object, so it is freed here.
            DeleteObject(object);
        }
    }
    // Negative indices name stock objects (enhanced metafiles select them by number).
    HGDIOBJ object(int32_t index) const
    {
        // Index -1 is stock object 0 and -20 is stock object 19. Anything lower, or past the end
        // of the table, gives null, as does an empty slot.
        if (index < 0)
            return index >= -20 ? GetStockObject(-index - 1) : nullptr;
        return size_t(index) < table_.size() ? table_[size_t(index)] : nullptr;
    }
    // Reads up to count x,y pairs starting at argument from, stopping at the last complete pair.
    // With five values, from 0 and count 4, it returns two points, so a caller that needs the
    // exact number must compare sizes.
    std::vector<POINT> points(const std::vector<int32_t>& a, size_t from, size_t count) const
    {
        std::vector<POINT> out;
        for (size_t i = 0; i < count && from + 2 * i + 1 < a.size(); ++i)
            out.push_back(POINT{a[from + 2 * i], a[from + 2 * i + 1]});
        return out;
    }
    // A packed DIB in a record's data: checked against the data's length before use.
    const uint8_t* dib(const Call& c, UINT usage, size_t& headerBytes) const
    {
        DibFormat format;
        auto view =
            view_packed_dib(c.data.data(), c.data.size(), usage, lookup_dc(dc_).get(), &format);
        if (!view)
            return nullptr;
        // Set only on success. The caller adds it to the returned pointer to reach the pixels,
        // which follow the header and colour table.
        headerBytes = format.headerBytes;
        return c.data.data();
    }

    HDC dc_;
    // Owned objects by index. Null marks a free slot, both for place and for the destructor.
    std::vector<HGDIOBJ> table_;
    // Slot named by the call being run, refreshed at the start of run; negative means the first
    // free slot.
    int32_t slot_ = -1;
    int base_ = 0;  // the level SaveDC answered for the player's own state
    int depth_ = 0; // states the metafile saved on top of it
};

// Runs one call. Each case that reads fixed arguments checks first that there are enough, so a
// short record is skipped and playback goes on with the next one.
void Player::run(const Call& c)
{
    const auto& a = c.args;
    // Slots from 65536 up are treated as unnamed, which bounds how far place can grow the table
    // for a number read from a file.
    slot_ = c.slot < 65536 ? c.slot : -1;
    // Tests for at least count arguments; surplus ones are ignored.
    auto n = [&](size_t count) { return a.size() >= count; };
    HDC dc = dc_;
    switch (c.function) {
    case META_SETBKCOLOR:
        if (n(1))
            SetBkColor(dc, COLORREF(a[0]));
        break;
    case META_SETTEXTCOLOR:
        if (n(1))
            SetTextColor(dc, COLORREF(a[0]));
        break;
    case META_SETBKMODE:
        if (n(1))
            SetBkMode(dc, a[0]);
        break;
    case META_SETMAPMODE:
        if (n(1))
            SetMapMode(dc, a[0]);
        break;
    case META_SETROP2:
        if (n(1))
            SetROP2(dc, a[0]);
        break;
    case META_SETPOLYFILLMODE:
        if (n(1))
            SetPolyFillMode(dc, a[0]);
        break;
    case META_SETSTRETCHBLTMODE:
        if (n(1))
            SetStretchBltMode(dc, a[0]);
        break;
    case META_SETTEXTCHAREXTRA:
        if (n(1))
            SetTextCharacterExtra(dc, a[0]);
        break;
    case META_SETTEXTALIGN:
        if (n(1))
            SetTextAlign(dc, UINT(a[0]));
        break;
    case META_SETWINDOWORG:
        if (n(2))
            SetWindowOrgEx(dc, a[0], a[1], nullptr);
        break;
    case META_SETWINDOWEXT:
        if (n(2))
            SetWindowExtEx(dc, a[0], a[1], nullptr);
        break;
    case META_SETVIEWPORTORG:
        if (n(2))
            SetViewportOrgEx(dc, a[0], a[1], nullptr);
        break;
    case META_SETVIEWPORTEXT:
        if (n(2))
            SetViewportExtEx(dc, a[0], a[1], nullptr);
        break;
    case META_OFFSETWINDOWORG:
        if (n(2))
            OffsetWindowOrgEx(dc, a[0], a[1], nullptr);
        break;
    case META_OFFSETVIEWPORTORG:
        if (n(2))
            OffsetViewportOrgEx(dc, a[0], a[1], nullptr);
        break;
    case META_SCALEWINDOWEXT:
        if (n(4))
            ScaleWindowExtEx(dc, a[0], a[1], a[2], a[3], nullptr);
        break;
    case META_SCALEVIEWPORTEXT:
        if (n(4))
            ScaleViewportExtEx(dc, a[0], a[1], a[2], a[3], nullptr);
        break;
    case META_LINETO:
        if (n(2))
            LineTo(dc, a[0], a[1]);
        break;
    case META_MOVETO:
        if (n(2))
            MoveToEx(dc, a[0], a[1], nullptr);
        break;
    case META_EXCLUDECLIPRECT:
        if (n(4))
            ExcludeClipRect(dc, a[0], a[1], a[2], a[3]);
        break;
    case META_INTERSECTCLIPRECT:
        if (n(4))
            IntersectClipRect(dc, a[0], a[1], a[2], a[3]);
        break;
    case META_OFFSETCLIPRGN:
        if (n(2))
            OffsetClipRgn(dc, a[0], a[1]);
        break;
    case META_ELLIPSE:
        if (n(4))
            Ellipse(dc, a[0], a[1], a[2], a[3]);
        break;
    case META_RECTANGLE:
        if (n(4))
            Rectangle(dc, a[0], a[1], a[2], a[3]);
        break;
    case META_ROUNDRECT:
        if (n(6))
            RoundRect(dc, a[0], a[1], a[2], a[3], a[4], a[5]);
        break;
    case META_ARC:
        if (n(8))
            Arc(dc, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
        break;
    case META_PIE:
        if (n(8))
            Pie(dc, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
        break;
    case META_CHORD:
        if (n(8))
            Chord(dc, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
        break;
    case META_PATBLT:
        if (n(5))
            PatBlt(dc, a[0], a[1], a[2], a[3], DWORD(a[4]));
        break;
    case META_SETPIXEL:
        if (n(3))
            SetPixel(dc, a[0], a[1], COLORREF(a[2]));
        break;
    case META_SAVEDC:
        SaveDC(dc);
        ++depth_;
        break;
    case META_RESTOREDC:
        // Levels count from the player's own saved state and never go below it.
        if (n(1) && a[0] != 0) {
            // Negative values are relative and positive ones absolute. With depth_ 3, -1 gives
            // target 3, the latest save, and -3 gives target 1, the first. -4 gives 0, which would
            // reach the player's own state and is ignored.
            int target = a[0] < 0 ? depth_ + a[0] + 1 : a[0];
            if (target >= 1 && target <= depth_) {
                // The player's own save is level base_, so the metafile's first save is base_ + 1.
                RestoreDC(dc, base_ + target);
                // Restoring a level discards it and every level above it, so restoring level 2 of
                // 3 leaves one.
                depth_ = target - 1;
            }
        }
        break;
    case META_TEXTOUT:
        if (n(2))
            TextOutA(dc, a[0], a[1], reinterpret_cast<const char*>(c.data.data()),
                     static_cast<int>(c.data.size()));
        break;
    case META_EXTTEXTOUT:
        if (n(8)) {
            RECT r{a[4], a[5], a[6], a[7]};
            // Arguments after the first eight are character advances; there may be none.
            std::vector<INT> dx(a.begin() + 8, a.end());
            // Number of advances the text needs: one per two-byte glyph index, or one per decoded
            // character, since a character may take more than one byte.
            size_t chars =
                (a[2] & ETO_GLYPH_INDEX)
                    ? c.data.size() / 2
                    : decode_text(reinterpret_cast<const char*>(c.data.data()), c.data.size())
                          .size();
            // a[3] only says whether the rectangle counts. An advance array shorter than the text
            // is dropped whole, because ExtTextOutA would read past its end; the text is then
            // spaced by the font.
            ExtTextOutA(dc, a[0], a[1], UINT(a[2]), a[3] ? &r : nullptr,
                        reinterpret_cast<const char*>(c.data.data()), UINT(c.data.size()),
                        dx.size() >= chars && chars > 0 ? dx.data() : nullptr);
        }
        break;
    case META_POLYGON:
    case META_POLYLINE: {
        // Every pair of arguments is a point; an odd value at the end is dropped.
        std::vector<POINT> p = points(a, 0, a.size() / 2);
        if (c.function == META_POLYGON)
            Polygon(dc, p.data(), static_cast<int>(p.size()));
        else
            Polyline(dc, p.data(), static_cast<int>(p.size()));
        break;
    }
    case META_POLYPOLYGON: {
        // The arguments are the polygon count, then one point count per polygon, then the
        // coordinates. n(1) must be tested first, or a.size() - 1 would wrap around on an empty
        // list.
        if (!n(1) || a[0] < 0 || size_t(a[0]) > a.size() - 1)
            break;
        size_t polygons = size_t(a[0]);
        std::vector<INT> counts(a.begin() + 1, a.begin() + 1 + long(polygons));
        size_t total = 0;
        for (INT k : counts)
            total += size_t(std::max(0, k));
        std::vector<POINT> p = points(a, 1 + polygons, total);
        // Draws only if every promised point is present. With a[0] = 2 and counts 3 and 4, the
        // total is 7 and coordinates start at argument 3; twelve coordinates give only six points,
        // so nothing is drawn.
        if (p.size() == total)
            PolyPolygon(dc, p.data(), counts.data(), static_cast<int>(polygons));
        break;
    }
    case EMR_ONLY_POLYBEZIER: {
        std::vector<POINT> p = points(a, 0, a.size() / 2);
        PolyBezier(dc, p.data(), DWORD(p.size()));
        break;
    }
    case EMR_ONLY_POLYBEZIERTO: {
        std::vector<POINT> p = points(a, 0, a.size() / 2);
        // The first point is the starting position rather than a control point, so the pen moves
        // there and only the rest is passed on. The test also guards p[0].
        if (!p.empty()) {
            MoveToEx(dc, p[0].x, p[0].y, nullptr);
            PolyBezierTo(dc, p.data() + 1, DWORD(p.size() - 1));
        }
        break;
    }
    case META_SELECTOBJECT:
        if (n(1))
            SelectObject(dc, object(a[0]));
        break;
    case META_SELECTPALETTE:
        if (n(1))
            SelectPalette(dc, static_cast<HPALETTE>(object(a[0])), FALSE);
        break;
    case META_REALIZEPALETTE:
        RealizePalette(dc);
        break;
    case META_DELETEOBJECT:
        // Stock objects have negative indices and are excluded; only objects owned by the table
        // are deleted.
        if (n(1) && a[0] >= 0 && object(a[0])) {
            DeleteObject(object(a[0]));
            // Clearing the slot lets place reuse it and stops the destructor from deleting the
            // object again.
            table_[size_t(a[0])] = nullptr;
        }
        break;
    case META_SELECTCLIPREGION:
        if (n(1)) {
            // The marker for no region has to be tested before the value is used as a table index.
            if (a[0] == kNoClipRegion)
                SelectClipRgn(dc, nullptr);
            else if (HGDIOBJ r = object(a[0]); r && GetObjectType(r) == OBJ_REGION)
                SelectClipRgn(dc, static_cast<HRGN>(r));
        }
        break;
    case META_CREATEPENINDIRECT:
        if (n(4)) {
            LOGPEN pen{UINT(a[0]), POINT{a[1], a[2]}, COLORREF(a[3])};
            place(CreatePenIndirect(&pen));
        }
        break;
    case META_CREATEBRUSHINDIRECT:
        if (n(3)) {
            LOGBRUSH brush{UINT(a[0]), COLORREF(a[1]), ULONG_PTR(a[2])};
            // For other brush styles the third field is a handle or a pointer, which a number from
            // a file cannot supply. A black brush stands in, so the slot is still filled.
            HBRUSH b = (a[0] == BS_SOLID || a[0] == BS_NULL || a[0] == BS_HATCHED)
                           ? CreateBrushIndirect(&brush)
                           : CreateSolidBrush(0);
            place(b);
        }
        break;
    case META_DIBCREATEPATTERNBRUSH:
        if (n(3)) {
            size_t headerBytes = 0;
            // Any value other than DIB_PAL_COLORS is read as RGB.
            UINT usage = UINT(a[1]) == DIB_PAL_COLORS ? DIB_PAL_COLORS : DIB_RGB_COLORS;
            const uint8_t* packed = dib(c, usage, headerBytes);
            // A bitmap that fails the check still yields a black brush. Without an object here,
            // every later object placed by first free slot would get a number one too low.
            HBRUSH brush = packed ? CreateDIBPatternBrushPt(packed, usage) : CreateSolidBrush(0);
            // A non-zero third argument marks the pattern as monochrome_device. The flag lives on
            // the brush object, so it is set after creation, and not on the black substitute.
            if (packed && a[2]) {
                if (auto object = lookup_as<BrushObject>(brush, OBJ_BRUSH);
                    object && object->pattern)
                    object->pattern->monochrome_device = true;
            }
            place(brush);
        }
        break;
    case META_CREATEFONTINDIRECT:
        if (n(13)) {
            LOGFONTA lf{};
            lf.lfHeight = a[0];
            lf.lfWidth = a[1];
            lf.lfEscapement = a[2];
            lf.lfOrientation = a[3];
            lf.lfWeight = a[4];
            lf.lfItalic = BYTE(a[5]);
            lf.lfUnderline = BYTE(a[6]);
            lf.lfStrikeOut = BYTE(a[7]);
            lf.lfCharSet = BYTE(a[8]);
            lf.lfOutPrecision = BYTE(a[9]);
            lf.lfClipPrecision = BYTE(a[10]);
            lf.lfQuality = BYTE(a[11]);
            lf.lfPitchAndFamily = BYTE(a[12]);
            // The structure was zeroed and at most LF_FACESIZE - 1 bytes are copied, so the face
            // name stays terminated even when the record fills it.
            std::memcpy(lf.lfFaceName, c.data.data(),
                        std::min<size_t>(c.data.size(), LF_FACESIZE - 1));
            place(CreateFontIndirectA(&lf));
        }
        break;
    case META_CREATEPALETTE: {
        // Four bytes per entry, and at most 1024 entries. A partial entry at the end is dropped,
        // so three bytes count as none.
        size_t count = std::min<size_t>(c.data.size() / 4, 1024);
        if (count == 0) {
            place(CreateSolidBrush(0)); // keeps the slots in step
            break;
        }
        // LOGPALETTE already contains one entry, so the buffer has room for one more than is used.
        std::vector<uint8_t> buffer(sizeof(LOGPALETTE) + count * sizeof(PALETTEENTRY));
        auto* lp = reinterpret_cast<LOGPALETTE*>(buffer.data());
        lp->palVersion = 0x300;
        lp->palNumEntries = static_cast<WORD>(count);
        std::memcpy(lp->palPalEntry, c.data.data(), count * 4);
        place(CreatePalette(lp));
        break;
    }
    // Builds the union of the rectangles, four arguments each. With no complete rectangle the
    // region is empty but is still placed, so its slot is taken.
    case META_CREATEREGION: {
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        for (size_t i = 0; i + 3 < a.size(); i += 4) {
            HRGN part = CreateRectRgn(a[i], a[i + 1], a[i + 2], a[i + 3]);
            CombineRgn(region, region, part, RGN_OR);
            // CombineRgn has merged the rectangle into region, so the part is no longer needed.
            DeleteObject(part);
        }
        place(region);
        break;
    }
    case META_DIBSTRETCHBLT:
    case META_STRETCHDIB: {
        // The two records differ in their tail: META_STRETCHDIB has the colour usage at 8 and the
        // raster operation at 9, while META_DIBSTRETCHBLT has the raster operation at 8.
        bool hasUsage = c.function == META_STRETCHDIB;
        if (!n(hasUsage ? 10 : 9))
            break;
        UINT usage = hasUsage && a[8] == DIB_PAL_COLORS ? DIB_PAL_COLORS : DIB_RGB_COLORS;
        DWORD rop = DWORD(a[hasUsage ? 9 : 8]);
        size_t headerBytes = 0;
        const uint8_t* packed = dib(c, usage, headerBytes);
        if (!packed) {
            // No data at all means a blit without a source, which is a pattern fill of the
            // destination. Data that is present but fails the check draws nothing.
            if (c.data.empty())
                PatBlt(dc, a[0], a[1], a[2], a[3], rop);
            break;
        }
        StretchDIBits(dc, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], packed + headerBytes,
                      reinterpret_cast<const BITMAPINFO*>(packed), usage, rop);
        break;
    }
    case EMR_ONLY_CLIPRECTS: {
        // No arguments lifts the clip. This differs from the empty region below, which would hide
        // everything.
        if (a.empty()) {
            SelectClipRgn(dc, nullptr);
            break;
        }
        // Device rectangles of the recording device, through the playback transform.
        auto target = lookup_dc(dc);
        if (!target)
            break;
        const PlaybackTransform& t = target->state.playback;
        // Scales one coordinate by num/den about from and moves it to to, rounding halves away
        // from zero so that both signs behave alike. With from and to 0 and 3/4, 10 gives (30 + 2)
        // / 4 = 8 and -10 gives -8. The clamp keeps the result within int, and den must not be
        // zero; PlayEnhMetaFile keeps it at 1 or more.
        auto map = [&](int64_t v, LONG from, LONG to, LONG num, LONG den) {
            int64_t scaled = (v - from) * num;
            int64_t q = scaled >= 0 ? (scaled + den / 2) / den : -((-scaled + den / 2) / den);
            return static_cast<int>(std::clamp<int64_t>(q + to, INT32_MIN / 2, INT32_MAX / 2));
        };
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        for (size_t i = 0; i + 3 < a.size(); i += 4) {
            HRGN part = CreateRectRgn(map(a[i], t.from.x, t.to.x, t.num.cx, t.den.cx),
                                      map(a[i + 1], t.from.y, t.to.y, t.num.cy, t.den.cy),
                                      map(a[i + 2], t.from.x, t.to.x, t.num.cx, t.den.cx),
                                      map(a[i + 3], t.from.y, t.to.y, t.num.cy, t.den.cy));
            CombineRgn(region, region, part, RGN_OR);
            DeleteObject(part);
        }
        SelectClipRgn(dc, region);
        // Selecting a clip region copies it, so this one is still ours to delete.
        DeleteObject(region);
        break;
    }
    case EMR_ONLY_BEGINPATH:
        BeginPath(dc);
        break;
    case EMR_ONLY_ENDPATH:
        EndPath(dc);
        break;
    case EMR_ONLY_ABORTPATH:
        AbortPath(dc);
        break;
    case EMR_ONLY_CLOSEFIGURE:
        CloseFigure(dc);
        break;
    case EMR_ONLY_FILLPATH:
        FillPath(dc);
        break;
    case EMR_ONLY_STROKEPATH:
        StrokePath(dc);
        break;
    case EMR_ONLY_STROKEANDFILLPATH:
        StrokeAndFillPath(dc);
        break;
    case EMR_ONLY_FLATTENPATH:
        FlattenPath(dc);
        break;
    case EMR_ONLY_SELECTCLIPPATH:
        if (n(1))
            SelectClipPath(dc, a[0]);
        break;
    case EMR_ONLY_SETBRUSHORG:
        if (n(2))
            SetBrushOrgEx(dc, a[0], a[1], nullptr);
        break;
    case EMR_ONLY_SETARCDIRECTION:
        if (n(1))
            SetArcDirection(dc, a[0]);
        break;
    default:
        break;
    }
}

} // namespace

// Plays a parsed list on a DC. The result only says whether the DC exists: a call that fails or is
// skipped does not stop the rest.
bool play_calls(HDC dc, const std::vector<Call>& calls, int objects)
{
    if (!lookup_dc(dc))
        return false;
    // Its destructor restores the DC and frees the objects when this function returns.
    Player player(dc, objects);
    for (const Call& c : calls)
        player.run(c);
    return true;
}

} // namespace kinemo::gdi

using namespace kinemo::gdi;

extern "C" {

// Returns a DC with a recorder attached and the screen's capabilities, since there is no reference
// device to take them from. Recording ends with CloseMetaFile.
HDC WINAPI CreateMetaFileA(LPCSTR fileName)
{
    auto dc = std::make_shared<Dc>(DcKind::Metafile);
    dc->caps = screen_caps();
    dc->recorder = std::make_unique<Recorder>(MetaFormat::Windows);
    // Only remembered here; the file is written by CloseMetaFile.
    if (fileName)
        dc->recorder->fileName = fileName;
    return static_cast<HDC>(register_object(dc));
}

// Turns the recording into bytes, writes them to the file if one was named, and returns a metafile
// holding the same bytes. A handle that is not a recording Windows metafile DC is refused and left
// alone.
HMETAFILE WINAPI CloseMetaFile(HDC handle)
{
    auto dc = lookup_dc(handle);
    if (!dc || dc->kind != DcKind::Metafile || !dc->recorder)
        return nullptr;
    Recorder& r = *dc->recorder;
    std::vector<uint8_t> bytes = write_wmf(r.calls(), r.slots_used(), !r.fileName.empty());
    // The DC is used up even when the file cannot be written, so the recording cannot be closed a
    // second time.
    if (!r.fileName.empty() && !write_file(r.fileName, bytes)) {
        DeleteDC(handle);
        return nullptr;
    }
    DeleteDC(handle);
    return static_cast<HMETAFILE>(make_metafile(OBJ_METAFILE, std::move(bytes)));
}

// Parses the stored bytes afresh and plays them in the DC's current mapping, unlike
// PlayEnhMetaFile, which fits the picture to a rectangle.
BOOL WINAPI PlayMetaFile(HDC dc, HMETAFILE handle)
{
    auto metafile = metafile_of(handle, OBJ_METAFILE);
    if (!metafile)
        return FALSE;
    std::vector<Call> calls;
    int objects = 0;
    if (!read_wmf(metafile->bytes.data(), metafile->bytes.size(), calls, objects))
        return FALSE;
    return play_calls(dc, calls, objects) ? TRUE : FALSE;
}

// The kind check refuses enhanced metafiles, which have their own delete function.
BOOL WINAPI DeleteMetaFile(HMETAFILE handle)
{
    if (!metafile_of(handle, OBJ_METAFILE))
        return FALSE;
    return unregister_object(handle) ? TRUE : FALSE;
}

HMETAFILE WINAPI GetMetaFileA(LPCSTR fileName)
{
    std::vector<uint8_t> bytes;
    std::vector<Call> calls;
    int objects;
    // The parsed calls are thrown away: parsing here only proves that the file can be read, so a
    // bad file fails now and not at playback. A missing file and a malformed one set the same
    // error.
    if (!read_file(fileName, bytes) || !read_wmf(bytes.data(), bytes.size(), calls, objects)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return static_cast<HMETAFILE>(make_metafile(OBJ_METAFILE, std::move(bytes)));
}

HMETAFILE WINAPI CopyMetaFileA(HMETAFILE handle, LPCSTR fileName)
{
    auto metafile = metafile_of(handle, OBJ_METAFILE);
    if (!metafile)
        return nullptr;
    // Works on a copy, so changing the type below does not touch the source metafile.
    std::vector<uint8_t> bytes = metafile->bytes;
    if (fileName) {
        // The returned metafile carries this type as well, not just the file. Indexing needs a
        // non-empty buffer, which holds as long as the reader and writer never let an empty
        // metafile through.
        bytes[0] = 2; // a disk metafile
        if (!write_file(fileName, bytes))
            return nullptr;
    }
    return static_cast<HMETAFILE>(make_metafile(OBJ_METAFILE, std::move(bytes)));
}

// Null data asks for the size. Otherwise the buffer must hold the whole metafile: a smaller one
// gets 0 and no partial copy.
UINT WINAPI GetMetaFileBitsEx(HMETAFILE handle, UINT bytes, LPVOID data)
{
    auto metafile = metafile_of(handle, OBJ_METAFILE);
    if (!metafile)
        return 0;
    if (!data)
        return static_cast<UINT>(metafile->bytes.size());
    if (bytes < metafile->bytes.size())
        return 0;
    std::memcpy(data, metafile->bytes.data(), metafile->bytes.size());
    return static_cast<UINT>(metafile->bytes.size());
}

HMETAFILE WINAPI SetMetaFileBitsEx(UINT bytes, const BYTE* data)
{
    if (!data || bytes > kMaxMetafileBytes)
        return nullptr;
    std::vector<Call> calls;
    int objects;
    // Parsed only as a check; the object keeps its own copy of the caller's bytes.
    if (!read_wmf(data, bytes, calls, objects))
        return nullptr;
    return static_cast<HMETAFILE>(
        make_metafile(OBJ_METAFILE, std::vector<uint8_t>(data, data + bytes)));
}

HDC WINAPI CreateEnhMetaFileA(HDC reference, LPCSTR fileName, const RECT* frame, LPCSTR description)
{
    auto dc = std::make_shared<Dc>(DcKind::EnhancedMetafile);
    dc->caps = screen_caps();
    // A null reference means the screen, but an invalid one is an error. The capabilities matter
    // at closing, when CloseEnhMetaFile converts between pixels and millimetres with them.
    if (reference) {
        auto ref = lookup_dc(reference);
        if (!ref)
            return nullptr;
        dc->caps = ref->caps;
    }
    dc->recorder = std::make_unique<Recorder>(MetaFormat::Enhanced);
    if (fileName)
        dc->recorder->fileName = fileName;
    if (frame)
        dc->recorder->frame = *frame;
    // The description is an application name and a picture name, each ended by a zero.
    if (description) {
        const char* p = description;
        std::string text;
        // Stops after two parts or at the first empty one. "App\0Pic\0\0" is gathered as
        // "App\0Pic\0", and "App\0\0" as "App\0".
        for (int part = 0; part < 2 && *p; ++part) {
            size_t n = std::strlen(p);
            text.append(p, n);
            text.push_back('\0');
            p += n + 1;
        }
        // Drops the final zero, leaving "App\0Pic" with the separator inside the string.
        if (!text.empty())
            text.pop_back();
        dc->recorder->description = text;
    }
    return static_cast<HDC>(register_object(dc));
}

// Works out the device size, frame and bounds from the capabilities stored at creation, then
// writes the bytes and returns them as a metafile. The DC is deleted whether or not the file could
// be written.
HENHMETAFILE WINAPI CloseEnhMetaFile(HDC handle)
{
    auto dc = lookup_dc(handle);
    if (!dc || dc->kind != DcKind::EnhancedMetafile || !dc->recorder)
        return nullptr;
    Recorder& r = *dc->recorder;
    const DeviceCaps& caps = dc->caps;
    SIZE pixels{caps.width, caps.height};
    // An inch is 25400 micrometres, and half the divisor is added to round. 1920 pixels at 96 dpi
    // give 508000, or 508 mm.
    SIZE micrometres{static_cast<LONG>((int64_t(caps.width) * 25400 + caps.dpiX / 2) / caps.dpiX),
                     static_cast<LONG>((int64_t(caps.height) * 25400 + caps.dpiY / 2) / caps.dpiY)};
    // Pixels to hundredths of a millimetre, 2540 to the inch: 96 pixels at 96 dpi give 2540.
    auto to_frame = [](int64_t pixels, int dpi) {
        return static_cast<LONG>((pixels * 2540 + dpi / 2) / dpi);
    };
    auto to_pixels = [](int64_t hundredths, int dpi) {
        return static_cast<LONG>((hundredths * dpi + 1270) / 2540);
    };
    // Without a frame the picture is the reference device's whole area.
    RECT frame = r.frame;
    // An empty or inverted frame counts as none. The edges are inclusive, hence width - 1: for
    // 1920 pixels at 96 dpi the right edge is pixel 1919, or 50774 hundredths.
    if (frame.right <= frame.left || frame.bottom <= frame.top)
        frame =
            RECT{0, 0, to_frame(caps.width - 1, caps.dpiX), to_frame(caps.height - 1, caps.dpiY)};
    // The bounds are the frame converted back to pixels, not the extent of what was drawn.
    RECT bounds{to_pixels(frame.left, caps.dpiX), to_pixels(frame.top, caps.dpiY),
                to_pixels(frame.right, caps.dpiX), to_pixels(frame.bottom, caps.dpiY)};
    std::vector<uint8_t> bytes =
        write_emf(r.calls(), r.slots_used(), bounds, frame, pixels, micrometres, r.description);
    bool ok = r.fileName.empty() || write_file(r.fileName, bytes);
    DeleteDC(handle);
    if (!ok)
        return nullptr;
    return static_cast<HENHMETAFILE>(make_metafile(OBJ_ENHMETAFILE, std::move(bytes)));
}

// Maps the recorded frame onto rect. Both are reduced to device pixels, the scale between them
// becomes the playback transform, and the calls then run inside a saved DC state.
BOOL WINAPI PlayEnhMetaFile(HDC handle, HENHMETAFILE metafileHandle, const RECT* rect)
{
    auto dc = lookup_dc(handle);
    auto metafile = metafile_of(metafileHandle, OBJ_ENHMETAFILE);
    if (!dc || !metafile || !rect)
        return FALSE;
    std::vector<Call> calls;
    int objects = 0;
    ENHMETAHEADER header;
    if (!read_emf(metafile->bytes.data(), metafile->bytes.size(), calls, objects, header))
        return FALSE;
    // The frame (0.01 mm of the recording device) lands on rect (logical units of dc).
    int64_t umX = header.szlMicrometers.cx > 0 ? header.szlMicrometers.cx
                                               : int64_t(header.szlMillimeters.cx) * 1000;
    // The micrometre size is preferred for precision; a header without it falls back to whole
    // millimetres.
    int64_t umY = header.szlMicrometers.cy > 0 ? header.szlMicrometers.cy
                                               : int64_t(header.szlMillimeters.cy) * 1000;
    // These sizes are divisors or scale factors below, so zero or negative values are refused.
    if (umX <= 0 || umY <= 0 || header.szlDevice.cx <= 0 || header.szlDevice.cy <= 0)
        return FALSE;
    // Header fields are any 32-bit values: the product is formed wide and the pixel clamped.
    auto pixel = [](int64_t hundredths, int64_t device, int64_t micrometres) {
        // A hundredth of a millimetre is 10 micrometres. A frame edge of 50774 on a device 1920
        // pixels and 508000 micrometres wide gives 1919.02, so pixel 1919.
        __int128 n = static_cast<__int128>(hundredths) * device * 10;
        __int128 m = micrometres;
        // Doubling both sides rounds halves away from zero without losing half of an odd divisor.
        __int128 v = n >= 0 ? (2 * n + m) / (2 * m) : -((-2 * n + m) / (2 * m));
        return static_cast<int64_t>(std::clamp<__int128>(v, INT32_MIN / 2, INT32_MAX / 2));
    };
    int64_t left = pixel(header.rclFrame.left, header.szlDevice.cx, umX);
    int64_t top = pixel(header.rclFrame.top, header.szlDevice.cy, umY);
    int64_t right = pixel(header.rclFrame.right, header.szlDevice.cx, umX);
    int64_t bottom = pixel(header.rclFrame.bottom, header.szlDevice.cy, umY);
    // Must happen before the mapping is reset below, since rect is in the caller's logical units.
    POINT a = lp_to_dp(dc->state, POINT{rect->left, rect->top});
    POINT b = lp_to_dp(dc->state, POINT{rect->right, rect->bottom});
    PlaybackTransform t;
    t.from = POINT{static_cast<LONG>(left), static_cast<LONG>(top)};
    t.to = a;
    // Edges are inclusive, so pixels 0 to 1919 span 1920. The lower limit of 1 keeps the divisor
    // valid when the frame is inverted.
    t.den = SIZE{static_cast<LONG>(std::clamp<int64_t>(right - left + 1, 1, INT32_MAX)),
                 static_cast<LONG>(std::clamp<int64_t>(bottom - top + 1, 1, INT32_MAX))};
    // May be negative when rect is reversed, which mirrors the picture.
    t.num = SIZE{b.x - a.x, b.y - a.y};
    // An empty destination has nothing to draw and counts as success.
    if (t.num.cx == 0 || t.num.cy == 0)
        return TRUE;
    // The records run in the metafile's own mapping, from MM_TEXT, inside the transform.
    int saved = SaveDC(handle);
    SetMapMode(handle, MM_TEXT);
    SetWindowOrgEx(handle, 0, 0, nullptr);
    SetViewportOrgEx(handle, 0, 0, nullptr);
    // Set after SaveDC and before play_calls, since the clip rectangles and drawing of the records
    // depend on it.
    dc->state.playback = t;
    bool ok = play_calls(handle, calls, objects);
    // Undoes the mapping changes above, and runs even if playback failed.
    RestoreDC(handle, saved);
    return ok ? TRUE : FALSE;
}

BOOL WINAPI DeleteEnhMetaFile(HENHMETAFILE handle)
{
    if (!metafile_of(handle, OBJ_ENHMETAFILE))
        return FALSE;
    return unregister_object(handle) ? TRUE : FALSE;
}

HENHMETAFILE WINAPI SetEnhMetaFileBits(UINT bytes, const BYTE* data)
{
    if (!data || bytes > kMaxMetafileBytes)
        return nullptr;
    std::vector<Call> calls;
    int objects;
    ENHMETAHEADER header;
    if (!read_emf(data, bytes, calls, objects, header))
        return nullptr;
    // Keeps only the length the header declares, so bytes after it are dropped. This needs nBytes
    // to be no larger than bytes, which rests on read_emf.
    return static_cast<HENHMETAFILE>(
        make_metafile(OBJ_ENHMETAFILE, std::vector<uint8_t>(data, data + header.nBytes)));
}

HENHMETAFILE WINAPI GetEnhMetaFileA(LPCSTR fileName)
{
    std::vector<uint8_t> bytes;
    if (!read_file(fileName, bytes)) {
        // Set for every read failure, including a null name or a file over the size limit. A file
        // that reads but does not parse gets no error code from this function.
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    // The narrowing loses nothing, because read_file refuses anything over 256 MiB.
    return SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
}

// The bytes go to the file unchanged; unlike CopyMetaFileA there is no memory or disk type to
// switch. If writing fails, no copy is made.
HENHMETAFILE WINAPI CopyEnhMetaFileA(HENHMETAFILE handle, LPCSTR fileName)
{
    auto metafile = metafile_of(handle, OBJ_ENHMETAFILE);
    if (!metafile)
        return nullptr;
    if (fileName && !write_file(fileName, metafile->bytes))
        return nullptr;
    return static_cast<HENHMETAFILE>(make_metafile(OBJ_ENHMETAFILE, metafile->bytes));
}

// Follows the same rules as GetMetaFileBitsEx: null data asks for the size, and too small a buffer
// gets 0.
UINT WINAPI GetEnhMetaFileBits(HENHMETAFILE handle, UINT bytes, LPBYTE data)
{
    auto metafile = metafile_of(handle, OBJ_ENHMETAFILE);
    if (!metafile)
        return 0;
    if (!data)
        return static_cast<UINT>(metafile->bytes.size());
    if (bytes < metafile->bytes.size())
        return 0;
    std::memcpy(data, metafile->bytes.data(), metafile->bytes.size());
    return static_cast<UINT>(metafile->bytes.size());
}

// Copies as much of the header as the stored metafile has and the caller has room for, and returns
// the number of bytes copied. 88 bytes is the size of the basic header, without the later
// extensions.
UINT WINAPI GetEnhMetaFileHeader(HENHMETAFILE handle, UINT bytes, LPENHMETAHEADER header)
{
    auto metafile = metafile_of(handle, OBJ_ENHMETAFILE);
    if (!metafile || metafile->bytes.size() < 88)
        return 0;
    uint32_t size;
    // The header record's own size follows its four-byte type; memcpy avoids relying on alignment.
    std::memcpy(&size, metafile->bytes.data() + 4, 4);
    // A header record may also hold a description and so be longer than the structure; only the
    // structure's part is reported.
    size = std::min<uint32_t>(size, static_cast<uint32_t>(sizeof(ENHMETAHEADER)));
    if (!header)
        return size;
    UINT n = std::min<UINT>(bytes, size);
    // Clears the caller's structure so that fields the stored header lacks read as zero. With an
    // 88-byte header and room for 108, the last 20 bytes are zero and 88 is returned.
    std::memset(header, 0, std::min<size_t>(bytes, sizeof(ENHMETAHEADER)));
    std::memcpy(header, metafile->bytes.data(), n);
    return n;
}

} // extern "C"
