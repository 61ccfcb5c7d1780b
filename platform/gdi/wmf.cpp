// The Windows Metafile Format, as publicly documented ([MS-WMF]): a 9-word header, then records
// of a 32-bit size in words, a 16-bit function number and 16-bit parameters (most of them in
// reverse order of the function's arguments), ending with META_EOF. An optional placeable
// header (key 0x9AC6CDD7, 22 bytes) in front is skipped when reading.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "gdi/dib.h"
#include "gdi/font.h"
#include "gdi/metafile.h"
#include "gdi/shapes.h"

namespace kinemo::gdi {

namespace {

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;

int16_t clamp16(int32_t v)
{
    // Saturates instead of wrapping: 40000 becomes 32767, where a plain cast would give -25536 and
    // throw the shape to the other side.
    return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX));
}

// Appends little-endian 16-bit words to a vector it doesn't own. Each record is bracketed by begin
// and end, one at a time, because a single start position is remembered.
class Writer
{
  public:
    explicit Writer(std::vector<uint8_t>& out) : out_(out) {}
    void begin(uint16_t function)
    {
        // Kept as an offset and not a pointer, since appending may move the vector's storage. The
        // two zero words reserve room for the size, which end fills in.
        start_ = out_.size();
        word(0);
        word(0);
        word(function);
    }
    void word(uint16_t v)
    {
        out_.push_back(static_cast<uint8_t>(v));
        out_.push_back(static_cast<uint8_t>(v >> 8));
    }
    void shorts(std::initializer_list<int32_t> values)
    {
        // Values outside the 16-bit range are clamped, so lengths and flags that use all 16 bits
        // go through word instead.
        for (int32_t v : values)
            word(static_cast<uint16_t>(clamp16(v)));
    }
    void dword(uint32_t v)
    {
        word(static_cast<uint16_t>(v));
        word(static_cast<uint16_t>(v >> 16));
    }
    void bytes(const uint8_t* data, size_t n)
    {
        out_.insert(out_.end(), data, data + n);
        // Records are counted in words, so an odd run of bytes gets one byte of padding. The
        // length that is stored elsewhere stays the unpadded one.
        if (n & 1)
            out_.push_back(0);
    }
    uint32_t end()
    {
        // The size covers the whole record, including its own three header words: a record with
        // one parameter has size 4.
        uint32_t words = static_cast<uint32_t>((out_.size() - start_) / 2);
        for (int i = 0; i < 4; ++i)
            out_[start_ + size_t(i)] = static_cast<uint8_t>(words >> (8 * i));
        return words;
    }

  private:
    std::vector<uint8_t>& out_;
    size_t start_ = 0;
};

// Logical-coordinate points of a Bézier call flattened to a polyline (WMF has no curves).
std::vector<int32_t> flattened(const std::vector<int32_t>& args)
{
    // Takes x, y pairs: a start point, then three points for each curve. Fewer than four points
    // make no curve and give an empty list.
    std::vector<int32_t> out;
    if (args.size() < 8)
        return out;
    PointF p0{double(args[0]), double(args[1])};
    out.insert(out.end(), {args[0], args[1]});
    std::vector<PointF> flat;
    // A trailing group with fewer than three points is ignored. Fourteen values give two curves,
    // read at i = 2 and i = 8.
    for (size_t i = 2; i + 5 < args.size(); i += 6) {
        flat.clear();
        PointF c1{double(args[i]), double(args[i + 1])},
            c2{double(args[i + 2]), double(args[i + 3])};
        PointF p3{double(args[i + 4]), double(args[i + 5])};
        flatten_bezier(p0, c1, c2, p3, flat);
        // Rounded to whole logical units, as the record holds integers.
        for (const PointF& f : flat)
            out.insert(out.end(), {static_cast<int32_t>(std::lround(f.x)),
                                   static_cast<int32_t>(std::lround(f.y))});
        // Each curve starts where the one before it ended, so the joint isn't stored again in the
        // arguments.
        p0 = p3;
    }
    return out;
}

void write_points(Writer& w, const std::vector<int32_t>& xy)
{
    for (int32_t v : xy)
        w.shorts({v});
}

void write_region(Writer& w, const std::vector<int32_t>& rects)
{
    // Region object: the rectangles grouped into scans of equal top and bottom.
    struct Scan
    {
        int32_t top, bottom;
        std::vector<int32_t> xs;
    };
    // Input is a flat list of left, top, right, bottom. Rectangles of one scan must be adjacent,
    // because each is compared with the last scan alone.
    std::vector<Scan> scans;
    int32_t l = INT32_MAX, t = INT32_MAX, r = INT32_MIN, b = INT32_MIN;
    for (size_t i = 0; i + 3 < rects.size(); i += 4) {
        int32_t x0 = rects[i], y0 = rects[i + 1], x1 = rects[i + 2], y1 = rects[i + 3];
        // {0,0,10,5}, {20,0,30,5}, {0,5,30,9} give two scans: 0 to 5 with xs 0, 10, 20, 30, and 5
        // to 9 with xs 0, 30.
        if (scans.empty() || scans.back().top != y0 || scans.back().bottom != y1)
            scans.push_back(Scan{y0, y1, {}});
        scans.back().xs.insert(scans.back().xs.end(), {x0, x1});
        l = std::min(l, x0);
        t = std::min(t, y0);
        r = std::max(r, x1);
        b = std::max(b, y1);
    }
    // With no rectangles the bounds still hold their extreme starting values, so they are reset to
    // an empty box.
    if (scans.empty())
        l = t = r = b = 0;
    size_t maxScan = 0, scanWords = 0;
    for (const Scan& s : scans) {
        maxScan = std::max(maxScan, s.xs.size() / 2);
        // Four words besides the x values: the count, top, bottom and the count again.
        scanWords += 4 + s.xs.size();
    }
    w.word(0);                                                                   // nextInChain
    w.word(6);                                                                   // ObjectType
    w.dword(0);                                                                  // ObjectCount
    // 22 is the byte size of the eleven fixed words written here. Two scans with four and two x
    // values add 14 words, giving 22 + 28 = 50. The field has 16 bits, so a larger size is capped.
    w.word(static_cast<uint16_t>(std::min<size_t>(0xFFFF, 22 + scanWords * 2))); // RegionSize
    w.word(static_cast<uint16_t>(scans.size()));
    w.word(static_cast<uint16_t>(maxScan));
    w.shorts({l, t, r, b});
    for (const Scan& s : scans) {
        w.word(static_cast<uint16_t>(s.xs.size()));
        w.shorts({s.top, s.bottom});
        write_points(w, s.xs);
        // The count is repeated after the x values; parse_record expects this word and steps over
        // it.
        w.word(static_cast<uint16_t>(s.xs.size()));
    }
}

} // namespace

std::vector<uint8_t> write_wmf(const std::vector<Call>& calls, int objects, bool onDisk)
{
    // Leaves room for the 9-word header, which can be filled in only after the records have been
    // written and measured.
    std::vector<uint8_t> out(18, 0);
    Writer w(out);
    // Starts at 3 words, the size of the end record, which is written outside the loop and not
    // compared.
    uint32_t maxRecord = 3;
    for (const Call& c : calls) {
        const auto& a = c.args;
        // Gives 0 for an argument that the call doesn't hold, so a short list still yields a
        // record with its fixed fields.
        auto arg = [&](size_t i) { return i < a.size() ? a[i] : 0; };
        uint16_t function = c.function;
        // The record gets the polyline number, but the switch below still tests c.function, so the
        // curve's arguments are flattened before they are written.
        if (function == EMR_ONLY_POLYBEZIER || function == EMR_ONLY_POLYBEZIERTO)
            function = META_POLYLINE;
        else if (function >= 0xF000)
            continue; // no such record in the format
        w.begin(function);
        switch (c.function) {
        case META_SETBKCOLOR:
        case META_SETTEXTCOLOR:
            // Colours need all 32 bits, so they bypass the clamping in shorts.
            w.dword(static_cast<uint32_t>(arg(0)));
            break;
        case META_SETBKMODE:
        case META_SETMAPMODE:
        case META_SETROP2:
        case META_SETPOLYFILLMODE:
        case META_SETSTRETCHBLTMODE:
        case META_SETTEXTCHAREXTRA:
        case META_SETTEXTALIGN:
        case META_RESTOREDC:
        case META_SELECTOBJECT:
        case META_DELETEOBJECT:
        case META_SELECTPALETTE:
        case META_SELECTCLIPREGION:
            w.shorts({arg(0)});
            break;
        case META_SETWINDOWORG:
        case META_SETWINDOWEXT:
        case META_SETVIEWPORTORG:
        case META_SETVIEWPORTEXT:
        case META_OFFSETWINDOWORG:
        case META_OFFSETVIEWPORTORG:
        case META_LINETO:
        case META_MOVETO:
        case META_OFFSETCLIPRGN:
            // Calls keep their arguments in the function's order, x then y, and the file holds
            // them reversed. parse_record undoes this, so a changed order must be changed in both
            // places.
            w.shorts({arg(1), arg(0)});
            break;
        case META_SCALEWINDOWEXT:
        case META_SCALEVIEWPORTEXT:
            w.shorts({arg(3), arg(2), arg(1), arg(0)});
            break;
        case META_EXCLUDECLIPRECT:
        case META_INTERSECTCLIPRECT:
        case META_ELLIPSE:
        case META_RECTANGLE:
            w.shorts({arg(3), arg(2), arg(1), arg(0)});
            break;
        case META_ROUNDRECT:
            w.shorts({arg(5), arg(4), arg(3), arg(2), arg(1), arg(0)});
            break;
        case META_ARC:
        case META_PIE:
        case META_CHORD:
            w.shorts({arg(7), arg(6), arg(5), arg(4), arg(3), arg(2), arg(1), arg(0)});
            break;
        case META_PATBLT:
            // The raster operation is the last argument but comes first in the record, as a full
            // 32-bit value.
            w.dword(static_cast<uint32_t>(arg(4)));
            w.shorts({arg(3), arg(2), arg(1), arg(0)});
            break;
        case META_SETPIXEL:
            w.dword(static_cast<uint32_t>(arg(2)));
            w.shorts({arg(1), arg(0)});
            break;
        case META_TEXTOUT:
            // The length written is the number of characters' bytes before padding, capped at
            // 32767; the text must be cut to the same limit or the coordinates after it would be
            // misplaced.
            w.word(static_cast<uint16_t>(std::min<size_t>(c.data.size(), 0x7FFF)));
            w.bytes(c.data.data(), std::min<size_t>(c.data.size(), 0x7FFF));
            w.shorts({arg(1), arg(0)});
            break;
        case META_EXTTEXTOUT: {
            size_t length = std::min<size_t>(c.data.size(), 0x7FFF);
            // Arguments are x, y, options, a rectangle flag, the four rectangle sides, then the
            // advances from index 8 on.
            int32_t options = arg(2);
            w.shorts({arg(1), arg(0)});
            w.word(static_cast<uint16_t>(length));
            w.word(static_cast<uint16_t>(options));
            // The rectangle is in the record only when one of these options is set. Reading uses
            // the same test, as nothing else in the record says whether it is there. Its sides are
            // not reversed.
            if (options & (ETO_OPAQUE | ETO_CLIPPED))
                w.shorts({arg(4), arg(5), arg(6), arg(7)});
            w.bytes(c.data.data(), length);
            for (size_t i = 8; i < a.size(); ++i)
                w.shorts({a[i]});
            break;
        }
        case META_SAVEDC:
        case META_REALIZEPALETTE:
            break;
        case META_POLYGON:
        case META_POLYLINE:
        case EMR_ONLY_POLYBEZIER:
        case EMR_ONLY_POLYBEZIERTO: {
            // For both Bézier kinds the first pair of arguments is taken as the start of the
            // curve. Polygons and polylines are copied as they are.
            std::vector<int32_t> xy =
                c.function == META_POLYGON || c.function == META_POLYLINE ? a : flattened(a);
            w.word(static_cast<uint16_t>(std::min<size_t>(xy.size() / 2, 0xFFFF)));
            // Cuts the list to the count just written, which also drops a leftover x without its
            // y.
            xy.resize(std::min<size_t>(xy.size() / 2, 0xFFFF) * 2);
            write_points(w, xy);
            break;
        }
        case META_POLYPOLYGON: {
            // Arguments are the number of polygons, the number of points in each, then all the
            // points. Two triangles are 2, 3, 3 and twelve coordinates, which start at index 3.
            int32_t polygons = arg(0);
            w.word(static_cast<uint16_t>(polygons));
            for (int32_t i = 0; i < polygons; ++i)
                w.word(static_cast<uint16_t>(arg(1 + size_t(i))));
            write_points(w, std::vector<int32_t>(a.begin() + 1 + polygons, a.end()));
            break;
        }
        case META_CREATEPENINDIRECT:
            // The style is written unclamped; the two width values follow as signed words, then
            // the colour.
            w.word(static_cast<uint16_t>(arg(0)));
            w.shorts({arg(1), arg(2)});
            w.dword(static_cast<uint32_t>(arg(3)));
            break;
        case META_CREATEBRUSHINDIRECT:
            w.word(static_cast<uint16_t>(arg(0)));
            w.dword(static_cast<uint32_t>(arg(1)));
            w.word(static_cast<uint16_t>(arg(2)));
            break;
        case META_DIBCREATEPATTERNBRUSH:
            // A monochrome device pattern is a BS_PATTERN brush: drawn in text and back colours.
            w.word(arg(2) ? BS_PATTERN : BS_DIBPATTERNPT);
            // The colour usage is argument 1. Argument 0 isn't written, since the style word above
            // is chosen from argument 2.
            w.word(static_cast<uint16_t>(arg(1)));
            w.bytes(c.data.data(), c.data.size());
            break;
        case META_CREATEFONTINDIRECT: {
            // The five signed words are height, width, escapement, orientation and weight; the
            // eight single-byte settings and the face name follow.
            w.shorts({arg(0), arg(1), arg(2), arg(3), arg(4)});
            uint8_t fields[8];
            for (size_t i = 0; i < 8; ++i)
                fields[i] = static_cast<uint8_t>(arg(5 + i));
            w.bytes(fields, 8);
            uint8_t face[32] = {};
            // Copies at most 32 bytes into a zeroed buffer, and the last byte is then forced to
            // zero, so a long name is cut and still terminated.
            std::memcpy(face, c.data.data(), std::min<size_t>(32, c.data.size()));
            face[31] = 0;
            w.bytes(face, 32);
            break;
        }
        case META_CREATEPALETTE: {
            w.word(0x300);
            // Four bytes an entry; a leftover of fewer than four bytes is not written.
            size_t count = c.data.size() / 4;
            w.word(static_cast<uint16_t>(count));
            for (size_t i = 0; i < count; ++i) {
                const uint8_t* e = c.data.data() + 4 * i;    // red, green, blue, flags
                uint8_t entry[4] = {e[3], e[2], e[1], e[0]}; // values, blue, green, red
                w.bytes(entry, 4);
            }
            break;
        }
        case META_CREATEREGION:
            write_region(w, a);
            break;
        case META_DIBSTRETCHBLT:
            // args: x y w h xs ys ws hs rop
            w.dword(static_cast<uint32_t>(arg(8)));
            w.shorts({arg(7), arg(6), arg(5), arg(4), arg(3), arg(2), arg(1), arg(0)});
            w.bytes(c.data.data(), c.data.size());
            break;
        case META_STRETCHDIB:
            // args: x y w h xs ys ws hs usage rop
            w.dword(static_cast<uint32_t>(arg(9)));
            w.word(static_cast<uint16_t>(arg(8)));
            w.shorts({arg(7), arg(6), arg(5), arg(4), arg(3), arg(2), arg(1), arg(0)});
            w.bytes(c.data.data(), c.data.size());
            break;
        default:
            break;
        }
        // Closing the record fills in its size and returns it, so each record begun in the loop
        // has to reach this line.
        maxRecord = std::max(maxRecord, w.end());
    }
    w.begin(META_EOF);
    w.end();
    // The header.
    uint32_t totalWords = static_cast<uint32_t>(out.size() / 2);
    // Taken after the last append, because growing the vector could move its storage and leave the
    // pointer dangling.
    uint8_t* h = out.data();
    auto put16 = [&](size_t at, uint16_t v) {
        h[at] = static_cast<uint8_t>(v);
        h[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    // Type 2 marks a metafile on disk and type 1 one in memory; read_wmf accepts both.
    put16(0, onDisk ? 2 : 1);
    put16(2, 9);
    put16(4, 0x300);
    // The 32-bit total, in words and with the header counted, is stored low half first.
    put16(6, static_cast<uint16_t>(totalWords));
    put16(8, static_cast<uint16_t>(totalWords >> 16));
    // The field has 16 bits, so a larger object count is capped instead of wrapping to a small
    // number.
    put16(10, static_cast<uint16_t>(std::min(objects, 0xFFFF)));
    put16(12, static_cast<uint16_t>(maxRecord));
    put16(14, static_cast<uint16_t>(maxRecord >> 16));
    put16(16, 0);
    return out;
}

namespace {

// A cursor over the parameters of one record, counted in words. The reading methods do no bounds
// checks, so the caller must ask has first.
class Reader
{
  public:
    Reader(const uint8_t* p, size_t words) : p_(p), words_(words) {}
    bool has(size_t n) const { return at_ + n <= words_; }
    size_t left() const { return words_ - at_; }
    int32_t s16()
    {
        // The cast restores the sign before widening: bytes FF FF give -1, where u16 gives 65535.
        int16_t v = static_cast<int16_t>(p_[2 * at_] | (p_[2 * at_ + 1] << 8));
        ++at_;
        return v;
    }
    uint16_t u16()
    {
        uint16_t v = static_cast<uint16_t>(p_[2 * at_] | (p_[2 * at_ + 1] << 8));
        ++at_;
        return v;
    }
    uint32_t u32()
    {
        // The low word is read in its own statement because the order in which the two operands of
        // | are evaluated is not fixed.
        uint32_t lo = u16();
        return lo | (uint32_t(u16()) << 16);
    }
    std::vector<uint8_t> bytes(size_t n)
    {
        std::vector<uint8_t> out(p_ + 2 * at_, p_ + 2 * at_ + n);
        // Steps over the padding as well: 5 bytes move the cursor by 3 words, matching what
        // Writer::bytes wrote.
        at_ += (n + 1) / 2;
        return out;
    }
    const uint8_t* here() const { return p_ + 2 * at_; }

  private:
    const uint8_t* p_;
    size_t words_;
    size_t at_ = 0;
};

// Parses one record's parameters into a call; false when the record is malformed.
bool parse_record(uint16_t function, Reader r, Call& call)
{
    // Clears what the call held before, so the branches below can append to empty lists.
    call = Call{function, {}, {}};
    auto& a = call.args;
    auto need = [&](size_t words) { return r.has(words); };
    switch (function) {
    case META_SETBKCOLOR:
    case META_SETTEXTCOLOR:
        if (!need(2))
            return false;
        a = {static_cast<int32_t>(r.u32())};
        return true;
    case META_SETBKMODE:
    case META_SETMAPMODE:
    case META_SETROP2:
    case META_SETPOLYFILLMODE:
    case META_SETSTRETCHBLTMODE:
    case META_SETTEXTCHAREXTRA:
    case META_RESTOREDC:
        if (!need(1))
            return false;
        // Signed, because RestoreDC takes negative values to count back from the latest saved
        // state.
        a = {r.s16()};
        return true;
    case META_SETTEXTALIGN:
    case META_SELECTOBJECT:
    case META_DELETEOBJECT:
    case META_SELECTPALETTE:
    case META_SELECTCLIPREGION:
        if (!need(1))
            return false;
        // Unsigned, so an object index of 32768 or more doesn't turn negative.
        a = {r.u16()};
        return true;
    case META_SETWINDOWORG:
    case META_SETWINDOWEXT:
    case META_SETVIEWPORTORG:
    case META_SETVIEWPORTEXT:
    case META_OFFSETWINDOWORG:
    case META_OFFSETVIEWPORTORG:
    case META_LINETO:
    case META_MOVETO:
    case META_OFFSETCLIPRGN: {
        if (!need(2))
            return false;
        // Separate initialisers run from left to right, so y takes the first word and x the
        // second, as the file stores them.
        int32_t y = r.s16(), x = r.s16();
        a = {x, y};
        return true;
    }
    case META_SCALEWINDOWEXT:
    case META_SCALEVIEWPORTEXT:
    case META_EXCLUDECLIPRECT:
    case META_INTERSECTCLIPRECT:
    case META_ELLIPSE:
    case META_RECTANGLE: {
        if (!need(4))
            return false;
        // The words come last argument first. A rectangle stored as 50, 100, 20, 10 is returned as
        // 10, 20, 100, 50.
        int32_t d = r.s16(), c = r.s16(), b = r.s16(), x = r.s16();
        a = {x, b, c, d};
        return true;
    }
    case META_ROUNDRECT: {
        if (!need(6))
            return false;
        int32_t v[6];
        // Filling from the highest index down puts the reversed words back into the function's
        // order.
        for (int i = 5; i >= 0; --i)
            v[i] = r.s16();
        a.assign(v, v + 6);
        return true;
    }
    case META_ARC:
    case META_PIE:
    case META_CHORD: {
        if (!need(8))
            return false;
        int32_t v[8];
        for (int i = 7; i >= 0; --i)
            v[i] = r.s16();
        a.assign(v, v + 8);
        return true;
    }
    case META_PATBLT: {
        if (!need(6))
            return false;
        uint32_t rop = r.u32();
        int32_t h = r.s16(), w = r.s16(), y = r.s16(), x = r.s16();
        a = {x, y, w, h, static_cast<int32_t>(rop)};
        return true;
    }
    case META_SETPIXEL: {
        if (!need(4))
            return false;
        uint32_t color = r.u32();
        int32_t y = r.s16(), x = r.s16();
        a = {x, y, static_cast<int32_t>(color)};
        return true;
    }
    case META_TEXTOUT: {
        if (!need(1))
            return false;
        size_t length = r.u16();
        // The text is padded to whole words and two coordinates follow it: 5 bytes of text need 3
        // + 2 words.
        if (!need((length + 1) / 2 + 2))
            return false;
        call.data = r.bytes(length);
        int32_t y = r.s16(), x = r.s16();
        a = {x, y};
        return true;
    }
    case META_EXTTEXTOUT: {
        if (!need(4))
            return false;
        int32_t y = r.s16(), x = r.s16();
        size_t length = r.u16();
        uint16_t options = r.u16();
        RECT rect{0, 0, 0, 0};
        bool hasRect = options & (ETO_OPAQUE | ETO_CLIPPED);
        if (hasRect) {
            if (!need(4))
                return false;
            rect.left = r.s16();
            rect.top = r.s16();
            rect.right = r.s16();
            rect.bottom = r.s16();
        }
        if (!need((length + 1) / 2))
            return false;
        call.data = r.bytes(length);
        // These eight values are present even without a rectangle, so the advances start at index
        // 8, where write_wmf looks for them.
        a = {x, y, options, hasRect ? 1 : 0, rect.left, rect.top, rect.right, rect.bottom};
        // Optional advances, one per character, when the record holds them.
        size_t chars =
            (options & ETO_GLYPH_INDEX)
                ? length / 2
                : decode_text(reinterpret_cast<const char*>(call.data.data()), length).size();
        // Advances are taken all together or not at all; a record with too few is still accepted,
        // as text with default spacing.
        if (r.left() >= chars && chars > 0)
            for (size_t i = 0; i < chars; ++i)
                a.push_back(r.s16());
        return true;
    }
    case META_SAVEDC:
    case META_REALIZEPALETTE:
        return true;
    case META_POLYGON:
    case META_POLYLINE: {
        if (!need(1))
            return false;
        size_t n = r.u16();
        if (!need(2 * n))
            return false;
        for (size_t i = 0; i < 2 * n; ++i)
            a.push_back(r.s16());
        return true;
    }
    case META_POLYPOLYGON: {
        if (!need(1))
            return false;
        size_t polygons = r.u16();
        if (!need(polygons))
            return false;
        a.push_back(static_cast<int32_t>(polygons));
        size_t total = 0;
        for (size_t i = 0; i < polygons; ++i) {
            // The counts are kept as arguments and also summed, since the points of all polygons
            // follow in one run. The sum is checked against the record before any point is read.
            uint16_t n = r.u16();
            a.push_back(n);
            total += n;
        }
        if (!need(2 * total))
            return false;
        for (size_t i = 0; i < 2 * total; ++i)
            a.push_back(r.s16());
        return true;
    }
    case META_CREATEPENINDIRECT: {
        if (!need(5))
            return false;
        int32_t style = r.u16(), wx = r.s16(), wy = r.s16();
        // A braced list is evaluated from left to right, so the colour is read after the style and
        // widths.
        a = {style, wx, wy, static_cast<int32_t>(r.u32())};
        return true;
    }
    case META_CREATEBRUSHINDIRECT: {
        if (!need(4))
            return false;
        int32_t style = r.u16();
        int32_t color = static_cast<int32_t>(r.u32());
        a = {style, color, r.u16()};
        return true;
    }
    case META_DIBCREATEPATTERNBRUSH: {
        if (!need(2))
            return false;
        int32_t style = r.u16(), usage = r.u16();
        // The style word is reduced to a flag in argument 2, from which write_wmf chooses the
        // style again.
        a = {BS_DIBPATTERNPT, usage, style == BS_PATTERN ? 1 : 0};
        // The bitmap is whatever remains of the record, so its length isn't stored anywhere else.
        call.data = r.bytes(2 * r.left());
        return true;
    }
    case META_CREATEFONTINDIRECT: {
        if (!need(9))
            return false;
        for (int i = 0; i < 5; ++i)
            a.push_back(r.s16());
        std::vector<uint8_t> fields = r.bytes(8);
        for (uint8_t f : fields)
            a.push_back(f);
        // The face name runs to the record's end, at most 32 bytes.
        size_t faceBytes = std::min<size_t>(32, 2 * r.left());
        call.data = r.bytes(faceBytes);
        // Short names are padded with zeros, so the data is 32 bytes long and ends in a zero
        // whatever the record held.
        call.data.resize(32, 0);
        call.data[31] = 0;
        return true;
    }
    case META_CREATEPALETTE: {
        if (!need(2))
            return false;
        r.u16(); // start, 0x300
        size_t count = r.u16();
        if (!need(2 * count))
            return false;
        for (size_t i = 0; i < count; ++i) {
            std::vector<uint8_t> e = r.bytes(4); // values, blue, green, red
            call.data.insert(call.data.end(), {e[3], e[2], e[1], e[0]});
        }
        return true;
    }
    case META_CREATEREGION: {
        // Eleven fixed words come before the scans. Of these only the scan count is kept; the
        // sizes and bounds are read just to move the cursor.
        if (!need(11))
            return false;
        r.u16();
        r.u16();
        r.u32();
        r.u16();
        size_t scans = r.u16();
        r.u16();
        for (int i = 0; i < 4; ++i)
            r.s16();
        for (size_t s = 0; s < scans; ++s) {
            if (!need(3))
                return false;
            size_t count = r.u16();
            int32_t top = r.s16(), bottom = r.s16();
            // The x values come in left and right pairs, so an odd count is malformed. The extra
            // word is the repeated count at the end of the scan.
            if (count % 2 != 0 || !need(count + 1))
                return false;
            for (size_t i = 0; i < count; i += 2) {
                int32_t left = r.s16(), right = r.s16();
                // Rebuilds the flat rectangle list that write_region takes, with the rectangles of
                // a scan side by side.
                a.insert(a.end(), {left, top, right, bottom});
            }
            r.u16();
        }
        return true;
    }
    case META_DIBSTRETCHBLT:
    case META_STRETCHDIB: {
        bool usage = function == META_STRETCHDIB;
        // Two words for the raster operation and eight for the coordinates, plus one for the
        // colour usage in META_STRETCHDIB.
        if (!need(usage ? 11 : 10))
            return false;
        uint32_t rop = r.u32();
        int32_t colorUsage = usage ? r.u16() : DIB_RGB_COLORS;
        int32_t v[8];
        for (int i = 7; i >= 0; --i)
            v[i] = r.s16();
        a.assign(v, v + 8);
        if (usage)
            a.push_back(colorUsage);
        // The operation goes last, at index 8 or, after the usage, at index 9, which is where
        // write_wmf reads it.
        a.push_back(static_cast<int32_t>(rop));
        call.data = r.bytes(2 * r.left());
        return true;
    }
    default:
        return false; // not a record this player knows: skipped
    }
}

} // namespace

bool read_wmf(const uint8_t* bytes, size_t size, std::vector<Call>& calls, int& objects)
{
    // Both outputs are reset first. On failure further down, calls may still hold the records read
    // up to that point.
    calls.clear();
    objects = 0;
    if (!bytes || size < 18)
        return false;
    if (size >= 22 && (bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
                       (uint32_t(bytes[3]) << 24)) == kPlaceableKey) {
        // Dropping this header moves the start, so the offsets below are the same for both kinds
        // of file and the remaining size has to be checked again.
        bytes += 22;
        size -= 22;
        if (size < 18)
            return false;
    }
    auto u16 = [&](size_t at) { return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8)); };
    uint16_t type = u16(0), headerWords = u16(2);
    if ((type != 1 && type != 2) || headerWords != 9)
        return false;
    objects = u16(10);
    // All positions from here on are in words; an odd last byte is ignored.
    size_t words = size / 2;
    size_t at = 9;
    while (at + 3 <= words) {
        const uint8_t* record = bytes + 2 * at;
        uint32_t recordWords =
            record[0] | (record[1] << 8) | (record[2] << 16) | (uint32_t(record[3]) << 24);
        uint16_t function = static_cast<uint16_t>(record[4] | (record[5] << 8));
        // Tested before the size, so the end record is accepted whatever size it states, and bytes
        // after it are not looked at.
        if (function == META_EOF)
            return true;
        // A size below 3 can't cover the record's own header, and 0 would keep the loop on the
        // same record. The upper limit keeps the Reader inside the buffer.
        if (recordWords < 3 || recordWords > words - at)
            return false;
        Call call;
        // A record that can't be parsed is left out and reading goes on, since its size still
        // tells where the next one starts.
        if (parse_record(function, Reader(record + 6, recordWords - 3), call))
            calls.push_back(std::move(call));
        at += recordWords;
    }
    return false; // no end record
}

} // namespace kinemo::gdi
