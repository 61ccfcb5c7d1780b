// The Enhanced Metafile Format, as publicly documented ([MS-EMF]): records of a 32-bit type
// and a 32-bit size (a multiple of 4) with 32-bit fields, beginning with EMR_HEADER and ending
// with EMR_EOF. Object indices start at 1; stock objects are 0x80000000 | number. Calls with
// no record of their own travel in a GDI comment tagged "KNMO", which other readers skip.

#include <algorithm>
#include <climits>
#include <cstring>

#include "gdi/dib.h"
#include "gdi/font.h"
#include "gdi/metafile.h"

namespace kinemo::gdi {

namespace {

// Turns a list of recorded GDI calls into an enhanced metafile in memory, and such a file back
// into calls. write_emf walks the calls in order and appends records through Writer, whose begin
// and end bracket one record at a time, then patches the totals into the header. read_emf checks
// the header, steps through the file by record size and hands the records to parse, which reads
// them through Fields and appends calls. The two directions share the record numbers and the byte
// layouts, so a layout changed on one side must change on the other.
enum EmfRecord : uint32_t
{
    EMR_HEADER = 1,
    EMR_POLYBEZIER = 2,
    EMR_POLYGON = 3,
    EMR_POLYLINE = 4,
    EMR_POLYPOLYGON = 8,
    EMR_SETWINDOWEXTEX = 9,
    EMR_SETWINDOWORGEX = 10,
    EMR_SETVIEWPORTEXTEX = 11,
    EMR_SETVIEWPORTORGEX = 12,
    EMR_SETBRUSHORGEX = 13,
    EMR_EOF = 14,
    EMR_SETPIXELV = 15,
    EMR_SETMAPMODE = 17,
    EMR_SETBKMODE = 18,
    EMR_SETPOLYFILLMODE = 19,
    EMR_SETROP2 = 20,
    EMR_SETSTRETCHBLTMODE = 21,
    EMR_SETTEXTALIGN = 22,
    EMR_SETTEXTCOLOR = 24,
    EMR_SETBKCOLOR = 25,
    EMR_OFFSETCLIPRGN = 26,
    EMR_MOVETOEX = 27,
    EMR_EXCLUDECLIPRECT = 29,
    EMR_INTERSECTCLIPRECT = 30,
    EMR_SCALEVIEWPORTEXTEX = 31,
    EMR_SCALEWINDOWEXTEX = 32,
    EMR_SAVEDC = 33,
    EMR_RESTOREDC = 34,
    EMR_SELECTOBJECT = 37,
    EMR_CREATEPEN = 38,
    EMR_CREATEBRUSHINDIRECT = 39,
    EMR_DELETEOBJECT = 40,
    EMR_ELLIPSE = 42,
    EMR_RECTANGLE = 43,
    EMR_ROUNDRECT = 44,
    EMR_ARC = 45,
    EMR_CHORD = 46,
    EMR_PIE = 47,
    EMR_SELECTPALETTE = 48,
    EMR_CREATEPALETTE = 49,
    EMR_REALIZEPALETTE = 52,
    EMR_LINETO = 54,
    EMR_SETARCDIRECTION = 57,
    EMR_BEGINPATH = 59,
    EMR_ENDPATH = 60,
    EMR_CLOSEFIGURE = 61,
    EMR_FILLPATH = 62,
    EMR_STROKEANDFILLPATH = 63,
    EMR_STROKEPATH = 64,
    EMR_FLATTENPATH = 65,
    EMR_SELECTCLIPPATH = 67,
    EMR_ABORTPATH = 68,
    EMR_GDICOMMENT = 70,
    EMR_EXTSELECTCLIPRGN = 75,
    EMR_BITBLT = 76,
    EMR_STRETCHDIBITS = 81,
    EMR_EXTCREATEFONTINDIRECTW = 82,
    EMR_EXTTEXTOUTA = 83,
    EMR_CREATEMONOBRUSH = 93,
    EMR_CREATEDIBPATTERNBRUSHPT = 94,
};

// The high bit that marks an object index as a stock object. slot_of turns such indices into
// negative slots, which keeps them apart from created objects.
constexpr uint32_t kStock = 0x80000000u;
// Four bytes with no terminating zero, so they are copied and compared by length. private_call
// writes them and the EMR_GDICOMMENT case of parse looks for them.
constexpr char kTag[4] = {'K', 'N', 'M', 'O'};

// Appends little-endian records to a vector it refers to but does not own, so the vector must
// outlive it. One record is open at a time: begin notes its start, the field methods append, and
// end closes it. Records cannot nest, because a second begin would overwrite start_.
class Writer
{
  public:
    explicit Writer(std::vector<uint8_t>& out) : out_(out) {}
    void begin(uint32_t type)
    {
        start_ = out_.size();
        u32(type);
        // Holds the place of the size, which is unknown until the fields are written; end fills it
        // in.
        u32(0);
    }
    void u32(uint32_t v)
    {
        // Lowest byte first whatever the host: 0x00010000 goes out as 00 00 01 00.
        for (int i = 0; i < 4; ++i)
            out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void u16(uint16_t v)
    {
        out_.push_back(static_cast<uint8_t>(v));
        out_.push_back(static_cast<uint8_t>(v >> 8));
    }
    void bytes(const uint8_t* p, size_t n) { out_.insert(out_.end(), p, p + n); }
    // Aligns the length of the whole vector, which also aligns the open record, because end leaves
    // the vector at a multiple of 4 and the next record starts there.
    void pad()
    {
        while (out_.size() % 4)
            out_.push_back(0);
    }
    // Left, top, right, bottom with right and bottom less than left and top: an empty rectangle.
    // It fills the bounds fields of drawing records, which parse steps over without reading.
    void empty_bounds()
    {
        i32(0);
        i32(0);
        i32(-1);
        i32(-1);
    }
    size_t offset() const { return out_.size() - start_; }
    void end()
    {
        pad();
        // Taken after the padding, so the size includes it and a reader that adds it to the
        // record's start lands on the next record. Thirty bytes written become a size of 32.
        uint32_t size = static_cast<uint32_t>(out_.size() - start_);
        // Copies the number in host byte order, so it agrees with u32 on a little-endian host. The
        // same holds for the totals patched in write_emf and for Fields::i32.
        std::memcpy(out_.data() + start_ + 4, &size, 4);
        ++records_;
    }
    uint32_t records() const { return records_; }

  private:
    std::vector<uint8_t>& out_;
    size_t start_ = 0;
    // Counts finished records, the header and the end record included, as the header's nRecords
    // needs.
    uint32_t records_ = 0;
};

// The bytes of a recorded packed DIB's header and colour table (all of it when unreadable).
uint32_t header_bytes(const Call& c)
{
    DibFormat format;
    if (!parse_dib(c.data.data(), c.data.size(), DIB_RGB_COLORS, nullptr, format))
        return static_cast<uint32_t>(c.data.size());
    // The cap at the data size matters to callers, which subtract this result from c.data.size();
    // a larger value would wrap around. When the DIB cannot be parsed the whole of it counts as
    // header and the bits get length 0.
    return static_cast<uint32_t>(std::min(format.headerBytes, c.data.size()));
}

// Recorder slots k are object indices k + 1.
uint32_t handle_index(int32_t slot)
{
    return static_cast<uint32_t>(slot) + 1;
}

// Wraps a call in a comment record: tag, 16-bit function, argument count, arguments, data length,
// data. The function is 2 bytes wide, so the fields after it are not aligned to 4.
void private_call(Writer& w, const Call& c)
{
    w.begin(EMR_GDICOMMENT);
    // Counts the payload without the padding that end adds. One argument and no data give 4 + 2 +
    // 4 + 4 + 4 = 18; with the 12 bytes before it the record is 30 bytes, padded to 32. With
    // neither arguments nor data it is 14, the least that parse accepts.
    uint32_t size = 4 + 2 + 4 + 4 * uint32_t(c.args.size()) + 4 + uint32_t(c.data.size());
    w.u32(size);
    w.bytes(reinterpret_cast<const uint8_t*>(kTag), 4);
    w.u16(c.function);
    w.u32(static_cast<uint32_t>(c.args.size()));
    for (int32_t v : c.args)
        w.i32(v);
    w.u32(static_cast<uint32_t>(c.data.size()));
    w.bytes(c.data.data(), c.data.size());
    w.end();
}

// Writes x, y pairs as 32-bit points after the bounds and a point count. Three points make 8 + 16
// + 4 + 24 = 52 bytes. An odd value at the end is left out of both the count and the points.
void point_list(Writer& w, uint32_t type, const std::vector<int32_t>& xy)
{
    w.begin(type);
    w.empty_bounds();
    w.u32(static_cast<uint32_t>(xy.size() / 2));
    for (size_t i = 0; i + 1 < xy.size(); i += 2) {
        w.i32(xy[i]);
        w.i32(xy[i + 1]);
    }
    w.end();
}

// Writes a stretch of a packed DIB; x, y, cx, cy are the destination and xs, ys, cxs, cys the
// source. In the record the destination's size stands apart from its position, after the raster
// operation, and parse puts the two together again.
void dib_record(Writer& w, const Call& c, int32_t x, int32_t y, int32_t cx, int32_t cy, int32_t xs,
                int32_t ys, int32_t cxs, int32_t cys, uint32_t usage, uint32_t rop)
{
    // The packed DIB splits into its header with colour table, and its bits.
    uint32_t headerSize = header_bytes(c);
    w.begin(EMR_STRETCHDIBITS);
    w.empty_bounds();
    w.i32(x);
    w.i32(y);
    w.i32(xs);
    w.i32(ys);
    w.i32(cxs);
    w.i32(cys);
    // The fixed part is 80 bytes: 8 for type and size, 16 of bounds, 24 of positions and source
    // size, 16 of offsets and lengths, 8 for usage and operation, 8 of destination size. The
    // header starts right there and the bits follow it, so a header of 1064 bytes puts the bits at
    // 1144. A field added here moves both offsets.
    w.u32(80);
    w.u32(headerSize);
    w.u32(80 + headerSize);
    w.u32(static_cast<uint32_t>(c.data.size() - headerSize));
    w.u32(usage);
    w.u32(rop);
    w.i32(cx);
    w.i32(cy);
    w.bytes(c.data.data(), c.data.size());
    w.end();
}

} // namespace

// Builds the whole file: header, one pass over the calls, end record, then the header's totals.
// Object slots are taken from the calls themselves; objects is used just for the handle count in
// the header.
std::vector<uint8_t> write_emf(const std::vector<Call>& calls, int objects, const RECT& bounds,
                               const RECT& frame, SIZE devicePixels, SIZE deviceMicrometers,
                               const std::string& description)
{
    std::vector<uint8_t> out;
    Writer w(out);
    // The header, completed at the end.
    w.begin(EMR_HEADER);
    for (LONG v : {bounds.left, bounds.top, bounds.right, bounds.bottom, frame.left, frame.top,
                   frame.right, frame.bottom})
        w.i32(v);
    w.u32(ENHMETA_SIGNATURE);
    w.u32(0x10000);
    // This and the next field stay zero until the records are written. They lie at offsets 48 and
    // 52, where the end of this function patches them.
    w.u32(0); // nBytes
    w.u32(0); // nRecords
    // One more than the number of objects, because index 0 is reserved and created objects start
    // at 1. The field has 16 bits, hence the cap.
    w.u16(static_cast<uint16_t>(std::min(objects + 1, 0xFFFF)));
    w.u16(0);
    std::vector<uint16_t> text;
    for (unsigned char ch : description)
        text.push_back(ch); // the description is kept as Latin-1 units
    // Two zero units end the description, as the format's list of strings requires. They are part
    // of the length written below: a description of 2 characters counts as 4 units.
    if (!text.empty())
        text.insert(text.end(), {0, 0});
    w.u32(static_cast<uint32_t>(text.size()));
    // The text is written straight after the fixed fields, so those must add up to exactly
    // sizeof(ENHMETAHEADER). An empty description gets offset 0 and length 0.
    w.u32(text.empty() ? 0 : sizeof(ENHMETAHEADER));
    w.u32(0);
    w.i32(devicePixels.cx);
    w.i32(devicePixels.cy);
    // Whole millimetres, cut off rather than rounded: 340900 micrometres give 340. The exact
    // micrometres follow at the end of the header.
    w.i32(deviceMicrometers.cx / 1000);
    w.i32(deviceMicrometers.cy / 1000);
    // Pixel format size, pixel format offset and OpenGL flag, none of which are used here. They
    // must still be written to keep the micrometre fields in place.
    w.u32(0);
    w.u32(0);
    w.u32(0);
    w.i32(deviceMicrometers.cx);
    w.i32(deviceMicrometers.cy);
    for (uint16_t unit : text)
        w.u16(unit);
    w.end();

    // Each call passes through two switches. The first writes records that need no more than the
    // arguments, the second those that need a new object's slot, the data bytes or a look at the
    // calls that follow. A function without a case in either leaves no record, and one that wrote
    // in both would appear twice in the file.
    for (size_t k = 0; k < calls.size(); ++k) {
        const Call& c = calls[k];
        const auto& a = c.args;
        // Missing arguments read as 0, so a short call still yields a record with its full set of
        // fields.
        auto arg = [&](size_t i) { return i < a.size() ? a[i] : 0; };
        // A record made of nothing but 32-bit values after its type and size. An empty list gives
        // the 8-byte records of calls such as META_SAVEDC.
        auto simple = [&](uint32_t type, std::initializer_list<int32_t> values) {
            w.begin(type);
            for (int32_t v : values)
                w.i32(v);
            w.end();
        };
        switch (c.function) {
        case META_SETBKCOLOR:
            simple(EMR_SETBKCOLOR, {arg(0)});
            break;
        case META_SETTEXTCOLOR:
            simple(EMR_SETTEXTCOLOR, {arg(0)});
            break;
        case META_SETBKMODE:
            simple(EMR_SETBKMODE, {arg(0)});
            break;
        case META_SETMAPMODE:
            simple(EMR_SETMAPMODE, {arg(0)});
            break;
        case META_SETROP2:
            simple(EMR_SETROP2, {arg(0)});
            break;
        case META_SETPOLYFILLMODE:
            simple(EMR_SETPOLYFILLMODE, {arg(0)});
            break;
        case META_SETSTRETCHBLTMODE:
            simple(EMR_SETSTRETCHBLTMODE, {arg(0)});
            break;
        case META_SETTEXTALIGN:
            simple(EMR_SETTEXTALIGN, {arg(0)});
            break;
        case META_SETWINDOWORG:
            simple(EMR_SETWINDOWORGEX, {arg(0), arg(1)});
            break;
        case META_SETWINDOWEXT:
            simple(EMR_SETWINDOWEXTEX, {arg(0), arg(1)});
            break;
        case META_SETVIEWPORTORG:
            simple(EMR_SETVIEWPORTORGEX, {arg(0), arg(1)});
            break;
        case META_SETVIEWPORTEXT:
            simple(EMR_SETVIEWPORTEXTEX, {arg(0), arg(1)});
            break;
        case META_SCALEWINDOWEXT:
            simple(EMR_SCALEWINDOWEXTEX, {arg(0), arg(1), arg(2), arg(3)});
            break;
        case META_SCALEVIEWPORTEXT:
            simple(EMR_SCALEVIEWPORTEXTEX, {arg(0), arg(1), arg(2), arg(3)});
            break;
        case META_MOVETO:
            simple(EMR_MOVETOEX, {arg(0), arg(1)});
            break;
        case META_LINETO:
            simple(EMR_LINETO, {arg(0), arg(1)});
            break;
        case META_EXCLUDECLIPRECT:
            simple(EMR_EXCLUDECLIPRECT, {arg(0), arg(1), arg(2), arg(3)});
            break;
        case META_INTERSECTCLIPRECT:
            simple(EMR_INTERSECTCLIPRECT, {arg(0), arg(1), arg(2), arg(3)});
            break;
        case META_OFFSETCLIPRGN:
            simple(EMR_OFFSETCLIPRGN, {arg(0), arg(1)});
            break;
        case META_ELLIPSE:
            simple(EMR_ELLIPSE, {arg(0), arg(1), arg(2), arg(3)});
            break;
        case META_RECTANGLE:
            simple(EMR_RECTANGLE, {arg(0), arg(1), arg(2), arg(3)});
            break;
        case META_ROUNDRECT:
            simple(EMR_ROUNDRECT, {arg(0), arg(1), arg(2), arg(3), arg(4), arg(5)});
            break;
        case META_ARC:
        case META_CHORD:
        case META_PIE:
            simple(c.function == META_ARC     ? EMR_ARC
                   : c.function == META_CHORD ? EMR_CHORD
                                              : EMR_PIE,
                   {arg(0), arg(1), arg(2), arg(3), arg(4), arg(5), arg(6), arg(7)});
            break;
        case META_SETPIXEL:
            simple(EMR_SETPIXELV, {arg(0), arg(1), arg(2)});
            break;
        case META_SAVEDC:
            simple(EMR_SAVEDC, {});
            break;
        case META_RESTOREDC:
            simple(EMR_RESTOREDC, {arg(0)});
            break;
        case META_REALIZEPALETTE:
            simple(EMR_REALIZEPALETTE, {});
            break;
        case META_POLYGON:
            point_list(w, EMR_POLYGON, a);
            break;
        case META_POLYLINE:
            point_list(w, EMR_POLYLINE, a);
            break;
        case EMR_ONLY_POLYBEZIER:
            point_list(w, EMR_POLYBEZIER, a);
            break;
        case EMR_ONLY_POLYBEZIERTO:
            // From the current position, which the args begin with; the end becomes current.
            point_list(w, EMR_POLYBEZIER, a);
            // PolyBezier neither uses nor moves the current position, so a move to the last point
            // makes up for it. Arguments 0,0 10,0 20,10 30,10 become a curve of four points and a
            // move to 30,10. Read back, this is two calls instead of one.
            if (a.size() >= 2)
                simple(EMR_MOVETOEX, {a[a.size() - 2], a[a.size() - 1]});
            break;
        case META_POLYPOLYGON: {
            int32_t polygons = arg(0);
            // The arguments are the polygon count, then one point count per polygon, then the
            // coordinates. Two polygons of 3 and 4 points have 1 + 2 + 14 = 17 arguments, and (17
            // - 1 - 2) / 2 = 7 points.
            size_t points = (a.size() - 1 - size_t(std::max(polygons, 0))) / 2;
            w.begin(EMR_POLYPOLYGON);
            w.empty_bounds();
            w.u32(static_cast<uint32_t>(polygons));
            w.u32(static_cast<uint32_t>(points));
            for (int32_t i = 0; i < polygons; ++i)
                w.i32(arg(1 + size_t(i)));
            for (size_t i = 1 + size_t(polygons); i < a.size(); ++i)
                w.i32(a[i]);
            w.end();
            break;
        }
        case META_SELECTOBJECT:
            simple(EMR_SELECTOBJECT, {int32_t(handle_index(arg(0)))});
            break;
        case META_DELETEOBJECT:
            simple(EMR_DELETEOBJECT, {int32_t(handle_index(arg(0)))});
            break;
        case META_SELECTPALETTE:
            simple(EMR_SELECTPALETTE, {int32_t(handle_index(arg(0)))});
            break;
        case META_CREATEPENINDIRECT:
            break; // written with its slot below
        default:
            break;
        }
        // Creation records name the slot the recorder gave them: the next SELECTOBJECT's.
        auto slot_of_next_select = [&]() -> int32_t {
            for (size_t j = k + 1; j < calls.size(); ++j)
                if (calls[j].function == META_SELECTOBJECT ||
                    calls[j].function == META_SELECTPALETTE)
                    return calls[j].args.empty() ? 0 : calls[j].args[0];
            return 0;
        };
        switch (c.function) {
        case META_CREATEPENINDIRECT:
            simple(EMR_CREATEPEN,
                   {int32_t(handle_index(slot_of_next_select())), arg(0), arg(1), arg(2), arg(3)});
            break;
        case META_CREATEBRUSHINDIRECT:
            simple(EMR_CREATEBRUSHINDIRECT,
                   {int32_t(handle_index(slot_of_next_select())), arg(0), arg(1), arg(2)});
            break;
        case META_DIBCREATEPATTERNBRUSH: {
            uint32_t headerSize = header_bytes(c);
            // A nonzero third argument marks a monochrome pattern brush. The two record types
            // share one layout, so the choice changes nothing below, and parse turns the type back
            // into that argument.
            w.begin(arg(2) ? EMR_CREATEMONOBRUSH : EMR_CREATEDIBPATTERNBRUSHPT);
            w.u32(handle_index(slot_of_next_select()));
            w.u32(static_cast<uint32_t>(arg(1)));
            // The fixed part is 32 bytes: type, size, handle, usage and two pairs of offset and
            // length. The packed DIB follows in one piece, its bits directly behind its header.
            w.u32(32);
            w.u32(headerSize);
            w.u32(32 + headerSize);
            w.u32(static_cast<uint32_t>(c.data.size() - headerSize));
            w.bytes(c.data.data(), c.data.size());
            w.end();
            break;
        }
        case META_CREATEFONTINDIRECT: {
            w.begin(EMR_EXTCREATEFONTINDIRECTW);
            w.u32(handle_index(slot_of_next_select()));
            // Five 32-bit values, then eight single bytes, then 32 UTF-16 units: 20 + 8 + 64 = 92
            // bytes, the size of a LOGFONTW. parse demands the same 92 bytes.
            for (size_t i = 0; i < 5; ++i)
                w.i32(arg(i));
            // Byte-sized fields go straight into the vector that the writer is filling, so they
            // land inside the open record in the right order.
            for (size_t i = 5; i < 13; ++i)
                out.push_back(static_cast<uint8_t>(arg(i)));
            // The face name as UTF-16 units of its bytes (faces are ASCII names).
            for (size_t i = 0; i < 32; ++i)
                w.u16(i < c.data.size() && i < 31 ? c.data[i] : 0);
            w.end();
            break;
        }
        case META_CREATEPALETTE: {
            w.begin(EMR_CREATEPALETTE);
            w.u32(handle_index(slot_of_next_select()));
            w.u16(0x300);
            // The count comes from the data, at 4 bytes an entry, and not from the arguments. The
            // next line drops a partial entry at the end, so count and bytes agree.
            w.u16(static_cast<uint16_t>(c.data.size() / 4));
            w.bytes(c.data.data(), c.data.size() / 4 * 4);
            w.end();
            break;
        }
        case META_CREATEREGION: {
            // With the selection and deletion that follow it: one clip-region record.
            w.begin(EMR_EXTSELECTCLIPRGN);
            size_t rects = a.size() / 4;
            // Size of the region data: a 32-byte header and 16 bytes for each rectangle, so two
            // rectangles give 64. The next field is the mode, and the region header begins after
            // it by stating its own size, 32.
            w.u32(static_cast<uint32_t>(32 + 16 * rects));
            w.u32(RGN_COPY);
            w.u32(32);
            w.u32(RDH_RECTANGLES);
            w.u32(static_cast<uint32_t>(rects));
            w.u32(static_cast<uint32_t>(16 * rects));
            w.empty_bounds();
            for (int32_t v : a)
                w.i32(v);
            w.end();
            // The record above has already selected the region. Writing the selection as well
            // would add a record that means no clip region and undo the clipping.
            if (k + 1 < calls.size() && calls[k + 1].function == META_SELECTCLIPREGION)
                ++k;
            // The region got no handle in the file, so a deletion would name an index that no
            // creation record set up. Just the functions of the two calls are compared, not their
            // slots, so this relies on the recorder placing them directly after the creation.
            if (k + 1 < calls.size() && calls[k + 1].function == META_DELETEOBJECT)
                ++k;
            break;
        }
        case META_SELECTCLIPREGION:
            // Only "no clip region" comes alone.
            w.begin(EMR_EXTSELECTCLIPRGN);
            // Zero bytes of region data with RGN_COPY takes the clip region away. parse treats the
            // zero length as a case of its own, since no region header follows.
            w.u32(0);
            w.u32(RGN_COPY);
            w.end();
            break;
        case META_TEXTOUT:
        case META_EXTTEXTOUT: {
            bool ext = c.function == META_EXTTEXTOUT;
            uint32_t options = ext ? static_cast<uint32_t>(arg(2)) : 0;
            // Arguments are x, y, options, a rectangle flag, the rectangle's four sides, then the
            // character advances from index 8 on. META_TEXTOUT has none of these after y, so
            // options, rectangle and advances are zero. The flag is not written; parse derives it
            // from the options.
            size_t dxCount = ext && a.size() > 8 ? a.size() - 8 : 0;
            // The fixed part is 76 bytes, and the string follows it. The advances come after the
            // padded string: 5 bytes of text take up 8, so the advances start at 76 + 8 = 84.
            uint32_t offString = 76;
            uint32_t stringBytes = static_cast<uint32_t>((c.data.size() + 3) / 4 * 4);
            w.begin(EMR_EXTTEXTOUTA);
            w.empty_bounds();
            w.u32(1);      // GM_COMPATIBLE
            w.u32(0);      // exScale
            w.u32(0);      // eyScale
            w.i32(arg(0)); // reference point
            w.i32(arg(1));
            w.u32(static_cast<uint32_t>(c.data.size()));
            w.u32(offString);
            w.u32(options);
            w.i32(ext ? arg(4) : 0);
            w.i32(ext ? arg(5) : 0);
            w.i32(ext ? arg(6) : 0);
            w.i32(ext ? arg(7) : 0);
            // Offset 0 stands for no advances, and parse tests for it before it reads them.
            w.u32(dxCount ? offString + stringBytes : 0);
            w.bytes(c.data.data(), c.data.size());
            // Moves the output to the offset just announced for the advances; without it they
            // would start right behind an uneven string.
            w.pad();
            for (size_t i = 0; i < dxCount; ++i)
                w.i32(a[8 + i]);
            w.end();
            break;
        }
        // A pattern fill is a BitBlt record without a source bitmap. parse recognises it by the
        // zero bitmap header length.
        case META_PATBLT: {
            w.begin(EMR_BITBLT);
            w.empty_bounds();
            w.i32(arg(0));
            w.i32(arg(1));
            w.i32(arg(2));
            w.i32(arg(3));
            w.u32(static_cast<uint32_t>(arg(4)));
            w.i32(0);
            w.i32(0);
            for (uint32_t f : {0x3F800000u, 0u, 0u, 0x3F800000u, 0u, 0u}) // identity transform
                w.u32(f);
            // Background colour, usage, and the offsets and lengths of header and bits, zero
            // because there is no source. They bring the record to 100 bytes, which parse checks
            // for.
            for (int i = 0; i < 6; ++i)
                w.u32(0);
            w.end();
            break;
        }
        case META_DIBSTRETCHBLT:
            // This call carries no colour usage, so RGB is filled in and the raster operation is
            // argument 8. META_STRETCHDIB has its usage at 8 and the operation at 9. As both
            // become the same record, both are read back as META_STRETCHDIB.
            dib_record(w, c, arg(0), arg(1), arg(2), arg(3), arg(4), arg(5), arg(6), arg(7),
                       DIB_RGB_COLORS, static_cast<uint32_t>(arg(8)));
            break;
        case META_STRETCHDIB:
            dib_record(w, c, arg(0), arg(1), arg(2), arg(3), arg(4), arg(5), arg(6), arg(7),
                       static_cast<uint32_t>(arg(8)), static_cast<uint32_t>(arg(9)));
            break;
        case EMR_ONLY_BEGINPATH:
            simple(EMR_BEGINPATH, {});
            break;
        case EMR_ONLY_ENDPATH:
            simple(EMR_ENDPATH, {});
            break;
        case EMR_ONLY_CLOSEFIGURE:
            simple(EMR_CLOSEFIGURE, {});
            break;
        case EMR_ONLY_ABORTPATH:
            simple(EMR_ABORTPATH, {});
            break;
        case EMR_ONLY_FLATTENPATH:
            simple(EMR_FLATTENPATH, {});
            break;
        case EMR_ONLY_FILLPATH:
            // The four values are the empty bounds that the format requires in this record and the
            // two below. parse reads no arguments from them.
            simple(EMR_FILLPATH, {0, 0, -1, -1});
            break;
        case EMR_ONLY_STROKEPATH:
            simple(EMR_STROKEPATH, {0, 0, -1, -1});
            break;
        case EMR_ONLY_STROKEANDFILLPATH:
            simple(EMR_STROKEANDFILLPATH, {0, 0, -1, -1});
            break;
        case EMR_ONLY_SELECTCLIPPATH:
            simple(EMR_SELECTCLIPPATH, {arg(0)});
            break;
        case EMR_ONLY_SETBRUSHORG:
            simple(EMR_SETBRUSHORGEX, {arg(0), arg(1)});
            break;
        case EMR_ONLY_SETARCDIRECTION:
            simple(EMR_SETARCDIRECTION, {arg(0)});
            break;
        case META_SETTEXTCHAREXTRA:
        case META_OFFSETWINDOWORG:
        case META_OFFSETVIEWPORTORG:
            private_call(w, c);
            break;
        default:
            break;
        }
    }
    w.begin(EMR_EOF);
    w.u32(0);
    // No palette entries, the offset where they would start, and the record's size once more as
    // its last field: 8 + 12 = 20 bytes. The repeated size lets a reader find this record from the
    // end of the file.
    w.u32(16);
    w.u32(20);
    w.end();
    // Taken after the end record is closed, since both totals include it.
    uint32_t total = static_cast<uint32_t>(out.size()), records = w.records();
    std::memcpy(out.data() + 48, &total, 4);
    std::memcpy(out.data() + 52, &records, 4);
    return out;
}

namespace {

// A view of bytes it does not own, with offsets counted from its start. The accessors do no range
// checks, so a caller must ask has first for the bytes it is about to read.
class Fields
{
  public:
    Fields(const uint8_t* p, size_t size) : p_(p), size_(size) {}
    // Compares with the bytes left instead of adding offset and n, so large values from the file
    // cannot wrap. With a size of 100, 8 bytes at offset 96 fail because 4 are left.
    bool has(size_t offset, size_t n) const { return offset <= size_ && n <= size_ - offset; }
    int32_t i32(size_t offset) const
    {
        uint32_t v;
        // A copy rather than a cast pointer, because values need not be aligned: the arguments of
        // a private comment begin 22 bytes into their record.
        std::memcpy(&v, p_ + offset, 4);
        return static_cast<int32_t>(v);
    }
    uint32_t u32(size_t offset) const { return static_cast<uint32_t>(i32(offset)); }
    uint16_t u16(size_t offset) const
    {
        return static_cast<uint16_t>(p_[offset] | (p_[offset + 1] << 8));
    }
    const uint8_t* at(size_t offset) const { return p_ + offset; }
    size_t size() const { return size_; }

  private:
    const uint8_t* p_;
    size_t size_;
};

// Reverses handle_index for created objects, so index 3 is slot 2. Stock objects become negative:
// 0x80000005 gives -5 - 1 = -6. Index 0 gives -1, and the creation cases refuse negative slots.
int32_t slot_of(uint32_t index)
{
    if (index & kStock)
        return -static_cast<int32_t>(index & 0x7FFFFFFF) - 1;
    return static_cast<int32_t>(index) - 1;
}

// One record into calls; false only when the record cannot be what its type says.
bool parse(uint32_t type, const Fields& f, std::vector<Call>& calls)
{
    // Reads count values from offset 8, just after the type and size, once the record is known to
    // hold them.
    auto ints = [&](size_t count, std::vector<int32_t>& out) {
        if (!f.has(8, 4 * count))
            return false;
        for (size_t i = 0; i < count; ++i)
            out.push_back(f.i32(8 + 4 * i));
        return true;
    };
    // Appends the call only after its arguments were read, so a record that is too short adds
    // nothing.
    auto simple = [&](uint16_t function, size_t count) {
        Call c{function, {}, {}, -1};
        if (!ints(count, c.args))
            return false;
        calls.push_back(std::move(c));
        return true;
    };
    switch (type) {
    case EMR_SETBKCOLOR:
        return simple(META_SETBKCOLOR, 1);
    case EMR_SETTEXTCOLOR:
        return simple(META_SETTEXTCOLOR, 1);
    case EMR_SETBKMODE:
        return simple(META_SETBKMODE, 1);
    case EMR_SETMAPMODE:
        return simple(META_SETMAPMODE, 1);
    case EMR_SETROP2:
        return simple(META_SETROP2, 1);
    case EMR_SETPOLYFILLMODE:
        return simple(META_SETPOLYFILLMODE, 1);
    case EMR_SETSTRETCHBLTMODE:
        return simple(META_SETSTRETCHBLTMODE, 1);
    case EMR_SETTEXTALIGN:
        return simple(META_SETTEXTALIGN, 1);
    case EMR_SETWINDOWORGEX:
        return simple(META_SETWINDOWORG, 2);
    case EMR_SETWINDOWEXTEX:
        return simple(META_SETWINDOWEXT, 2);
    case EMR_SETVIEWPORTORGEX:
        return simple(META_SETVIEWPORTORG, 2);
    case EMR_SETVIEWPORTEXTEX:
        return simple(META_SETVIEWPORTEXT, 2);
    case EMR_SCALEWINDOWEXTEX:
        return simple(META_SCALEWINDOWEXT, 4);
    case EMR_SCALEVIEWPORTEXTEX:
        return simple(META_SCALEVIEWPORTEXT, 4);
    case EMR_MOVETOEX:
        return simple(META_MOVETO, 2);
    case EMR_LINETO:
        return simple(META_LINETO, 2);
    case EMR_EXCLUDECLIPRECT:
        return simple(META_EXCLUDECLIPRECT, 4);
    case EMR_INTERSECTCLIPRECT:
        return simple(META_INTERSECTCLIPRECT, 4);
    case EMR_OFFSETCLIPRGN:
        return simple(META_OFFSETCLIPRGN, 2);
    case EMR_ELLIPSE:
        return simple(META_ELLIPSE, 4);
    case EMR_RECTANGLE:
        return simple(META_RECTANGLE, 4);
    case EMR_ROUNDRECT:
        return simple(META_ROUNDRECT, 6);
    case EMR_ARC:
        return simple(META_ARC, 8);
    case EMR_CHORD:
        return simple(META_CHORD, 8);
    case EMR_PIE:
        return simple(META_PIE, 8);
    case EMR_SETPIXELV:
        return simple(META_SETPIXEL, 3);
    case EMR_SAVEDC:
        return simple(META_SAVEDC, 0);
    case EMR_RESTOREDC:
        return simple(META_RESTOREDC, 1);
    case EMR_REALIZEPALETTE:
        return simple(META_REALIZEPALETTE, 0);
    case EMR_BEGINPATH:
        return simple(EMR_ONLY_BEGINPATH, 0);
    case EMR_ENDPATH:
        return simple(EMR_ONLY_ENDPATH, 0);
    case EMR_CLOSEFIGURE:
        return simple(EMR_ONLY_CLOSEFIGURE, 0);
    case EMR_ABORTPATH:
        return simple(EMR_ONLY_ABORTPATH, 0);
    case EMR_FLATTENPATH:
        return simple(EMR_ONLY_FLATTENPATH, 0);
    case EMR_FILLPATH:
        return simple(EMR_ONLY_FILLPATH, 0);
    case EMR_STROKEPATH:
        return simple(EMR_ONLY_STROKEPATH, 0);
    case EMR_STROKEANDFILLPATH:
        return simple(EMR_ONLY_STROKEANDFILLPATH, 0);
    case EMR_SELECTCLIPPATH:
        return simple(EMR_ONLY_SELECTCLIPPATH, 1);
    case EMR_SETBRUSHORGEX:
        return simple(EMR_ONLY_SETBRUSHORG, 2);
    case EMR_SETARCDIRECTION:
        return simple(EMR_ONLY_SETARCDIRECTION, 1);
    case EMR_POLYGON:
    case EMR_POLYLINE:
    case EMR_POLYBEZIER: {
        // The count lies at 24, after type, size and bounds, and the points start at 28. Passing
        // this check also makes the subtraction of 28 below unable to wrap.
        if (!f.has(24, 4))
            return false;
        uint32_t count = f.u32(24);
        // Bounds the count by the room in the record, at 8 bytes a point, before the loop
        // multiplies it. A record of 52 bytes holds (52 - 28) / 8 = 3 points.
        if (count > (f.size() - 28) / 8)
            return false;
        Call c{type == EMR_POLYGON    ? uint16_t(META_POLYGON)
               : type == EMR_POLYLINE ? uint16_t(META_POLYLINE)
                                      : uint16_t(EMR_ONLY_POLYBEZIER),
               {},
               {},
               -1};
        for (uint32_t i = 0; i < 2 * count; ++i)
            c.args.push_back(f.i32(28 + 4 * size_t(i)));
        calls.push_back(std::move(c));
        return true;
    }
    case EMR_POLYPOLYGON: {
        if (!f.has(24, 8))
            return false;
        uint32_t polygons = f.u32(24), points = f.u32(28);
        // The order of the two tests matters: the second subtracts the polygon counts' bytes from
        // the record size, which cannot wrap once the first has shown that they fit.
        if (polygons > (f.size() - 32) / 4 || points > (f.size() - 32 - 4 * size_t(polygons)) / 8)
            return false;
        Call c{META_POLYPOLYGON, {static_cast<int32_t>(polygons)}, {}, -1};
        // 64 bits wide, so that a sum of many large counts cannot wrap round to the right number.
        // Negative counts add nothing to it. The sum must equal the stated points, since that
        // number decides how many coordinates are read.
        uint64_t total = 0;
        for (uint32_t i = 0; i < polygons; ++i) {
            int32_t n = f.i32(32 + 4 * size_t(i));
            c.args.push_back(n);
            total += static_cast<uint32_t>(std::max(n, 0));
        }
        if (total != points)
            return false;
        for (uint32_t i = 0; i < 2 * points; ++i)
            c.args.push_back(f.i32(32 + 4 * size_t(polygons) + 4 * size_t(i)));
        calls.push_back(std::move(c));
        return true;
    }
    case EMR_SELECTOBJECT:
    case EMR_DELETEOBJECT:
    case EMR_SELECTPALETTE: {
        if (!f.has(8, 4))
            return false;
        uint16_t function = type == EMR_SELECTOBJECT   ? uint16_t(META_SELECTOBJECT)
                            : type == EMR_DELETEOBJECT ? uint16_t(META_DELETEOBJECT)
                                                       : uint16_t(META_SELECTPALETTE);
        // A negative slot is accepted here, unlike in the creation cases, because a stock object
        // can be selected without having been created.
        calls.push_back(Call{function, {slot_of(f.u32(8))}, {}, -1});
        return true;
    }
    case EMR_CREATEPEN: {
        if (!f.has(8, 20))
            return false;
        Call c{META_CREATEPENINDIRECT,
               {f.i32(12), f.i32(16), f.i32(20), f.i32(24)},
               {},
               slot_of(f.u32(8))};
        // A creation must name an index from 1 up; a stock index or index 0 makes the record
        // invalid and ends the reading.
        if (c.slot < 0)
            return false;
        calls.push_back(std::move(c));
        return true;
    }
    case EMR_CREATEBRUSHINDIRECT: {
        if (!f.has(8, 16))
            return false;
        Call c{META_CREATEBRUSHINDIRECT, {f.i32(12), f.i32(16), f.i32(20)}, {}, slot_of(f.u32(8))};
        if (c.slot < 0)
            return false;
        calls.push_back(std::move(c));
        return true;
    }
    case EMR_CREATEMONOBRUSH:
    case EMR_CREATEDIBPATTERNBRUSHPT: {
        if (!f.has(8, 24))
            return false;
        uint32_t offBmi = f.u32(16), cbBmi = f.u32(20), offBits = f.u32(24), cbBits = f.u32(28);
        // Offsets count from the start of the record, and both ranges must lie within it. Header
        // and bits may stand apart in the file, so they are checked and copied separately.
        if (!f.has(offBmi, cbBmi) || !f.has(offBits, cbBits))
            return false;
        Call c{META_DIBCREATEPATTERNBRUSH,
               {BS_DIBPATTERNPT, f.i32(12), type == EMR_CREATEMONOBRUSH ? 1 : 0},
               {},
               slot_of(f.u32(8))};
        if (c.slot < 0)
            return false;
        // Header and bits as one packed DIB.
        c.data.assign(f.at(offBmi), f.at(offBmi) + cbBmi);
        c.data.insert(c.data.end(), f.at(offBits), f.at(offBits) + cbBits);
        calls.push_back(std::move(c));
        return true;
    }
    case EMR_EXTCREATEFONTINDIRECTW: {
        if (!f.has(12, 92))
            return false;
        Call c{META_CREATEFONTINDIRECT, {}, {}, slot_of(f.u32(8))};
        if (c.slot < 0)
            return false;
        for (size_t i = 0; i < 5; ++i)
            c.args.push_back(f.i32(12 + 4 * i));
        for (size_t i = 0; i < 8; ++i)
            c.args.push_back(*f.at(32 + i));
        for (size_t i = 0; i < 32; ++i) {
            uint16_t unit = f.u16(40 + 2 * i);
            // Narrows the UTF-16 face name to bytes, with a question mark for units of 0x100 and
            // above. The last byte is then forced to zero, so a name filling all 32 units is cut
            // to 31.
            c.data.push_back(unit < 0x100 ? static_cast<uint8_t>(unit) : '?');
        }
        c.data[31] = 0;
        calls.push_back(std::move(c));
        return true;
    }
    case EMR_CREATEPALETTE: {
        if (!f.has(12, 4))
            return false;
        // Version at 12, count at 14, entries from 16, 4 bytes each. The count has 16 bits, so the
        // length computed from it stays small.
        uint32_t count = f.u16(14);
        if (!f.has(16, 4 * size_t(count)))
            return false;
        Call c{META_CREATEPALETTE, {0x300, static_cast<int32_t>(count)}, {}, slot_of(f.u32(8))};
        if (c.slot < 0)
            return false;
        c.data.assign(f.at(16), f.at(16) + 4 * size_t(count));
        calls.push_back(std::move(c));
        return true;
    }
    case EMR_EXTSELECTCLIPRGN: {
        if (!f.has(8, 8))
            return false;
        uint32_t bytes = f.u32(8);
        // No region data means no clip region, passed on as a call without rectangles.
        if (bytes == 0) {
            calls.push_back(Call{EMR_ONLY_CLIPRECTS, {}, {}, -1});
            return true;
        }
        if (!f.has(16, bytes) || bytes < 32)
            return false;
        // Region data starts at 16. The count is the third field of its 32-byte header, hence 16 +
        // 8, and the rectangles follow that header at 16 + 32 = 48.
        uint32_t count = f.u32(16 + 8);
        if (count > (bytes - 32) / 16)
            return false;
        Call c{EMR_ONLY_CLIPRECTS, {}, {}, -1};
        for (uint32_t i = 0; i < 4 * count; ++i)
            c.args.push_back(f.i32(48 + 4 * size_t(i)));
        calls.push_back(std::move(c));
        return true;
    }
    case EMR_EXTTEXTOUTA: {
        if (!f.has(36, 40))
            return false;
        int32_t x = f.i32(36), y = f.i32(40);
        uint32_t chars = f.u32(44), offString = f.u32(48), options = f.u32(52);
        uint32_t offDx = f.u32(72);
        if (!f.has(offString, chars))
            return false;
        // The rectangle has a meaning when the text is opaque or clipped. Its four values are
        // passed on in either case, which keeps the advances at argument 8.
        bool hasRect = options & (ETO_OPAQUE | ETO_CLIPPED);
        Call c{META_EXTTEXTOUT,
               {x, y, static_cast<int32_t>(options), hasRect ? 1 : 0, f.i32(56), f.i32(60),
                f.i32(64), f.i32(68)},
               std::vector<uint8_t>(f.at(offString), f.at(offString) + chars),
               -1};
        if (offDx) {
            // The number of advances is not stored, so it is worked out from the text. Glyph
            // indices take two bytes each, so 10 bytes need 5 advances; other text needs one for
            // each decoded unit, which need not be one for each byte.
            size_t count =
                (options & ETO_GLYPH_INDEX)
                    ? chars / 2
                    : decode_text(reinterpret_cast<const char*>(c.data.data()), chars).size();
            if (!f.has(offDx, 4 * count))
                return false;
            for (size_t i = 0; i < count; ++i)
                c.args.push_back(f.i32(offDx + 4 * i));
        }
        calls.push_back(std::move(c));
        return true;
    }
    case EMR_BITBLT: {
        if (!f.has(24, 76))
            return false;
        uint32_t cbBmi = f.u32(88);
        if (cbBmi != 0)
            return true; // blits with a source are written as EMR_STRETCHDIBITS here
        calls.push_back(
            Call{META_PATBLT, {f.i32(24), f.i32(28), f.i32(32), f.i32(36), f.i32(40)}, {}, -1});
        return true;
    }
    case EMR_STRETCHDIBITS: {
        if (!f.has(24, 56))
            return false;
        uint32_t offBmi = f.u32(48), cbBmi = f.u32(52), offBits = f.u32(56), cbBits = f.u32(60);
        // Twelve bytes is the size of the smallest DIB header, BITMAPCOREHEADER, so a shorter one
        // cannot describe a bitmap.
        if (!f.has(offBmi, cbBmi) || !f.has(offBits, cbBits) || cbBmi < 12)
            return false;
        Call c{META_STRETCHDIB,
               {f.i32(24), f.i32(28), f.i32(72), f.i32(76), f.i32(32), f.i32(36), f.i32(40),
                f.i32(44), f.i32(64), f.i32(68)},
               {},
               -1};
        c.data.assign(f.at(offBmi), f.at(offBmi) + cbBmi);
        if (cbBits)
            c.data.insert(c.data.end(), f.at(offBits), f.at(offBits) + cbBits);
        calls.push_back(std::move(c));
        return true;
    }
    case EMR_GDICOMMENT: {
        if (!f.has(8, 4))
            return false;
        uint32_t bytes = f.u32(8);
        if (!f.has(12, bytes))
            return false;
        if (bytes < 14 || std::memcmp(f.at(12), kTag, 4) != 0)
            return true; // someone else's comment
        // Offsets are now relative to the tag: function at 4, argument count at 6, arguments from
        // 10, then the data length and data.
        Fields inner(f.at(12), bytes);
        uint16_t function = inner.u16(4);
        uint32_t count = inner.u32(6);
        // The 14 bytes are the parts present in a comment without arguments or data, so what
        // remains bounds the arguments. The earlier test for 14 keeps this subtraction from
        // wrapping.
        if (count > (bytes - 14) / 4)
            return false;
        Call c{function, {}, {}, -1};
        for (uint32_t i = 0; i < count; ++i)
            c.args.push_back(inner.i32(10 + 4 * size_t(i)));
        size_t dataAt = 10 + 4 * size_t(count);
        if (!inner.has(dataAt, 4))
            return false;
        uint32_t dataBytes = inner.u32(dataAt);
        if (!inner.has(dataAt + 4, dataBytes))
            return false;
        c.data.assign(inner.at(dataAt + 4), inner.at(dataAt + 4) + dataBytes);
        // Only the calls written this way come back this way.
        if (function == META_SETTEXTCHAREXTRA || function == META_OFFSETWINDOWORG ||
            function == META_OFFSETVIEWPORTORG)
            calls.push_back(std::move(c));
        // A tagged comment with another function is passed over without an error. Its arguments
        // have not been through the checks that a record of that kind would get.
        return true;
    }
    default:
        return true; // records this player does not draw are skipped
    }
}

} // namespace

// Succeeds when it reaches the end record with the records before it accepted. On failure calls
// may hold those read so far, so a caller should use the list only after true. The objects result
// is the header's handle count, which in files from write_emf includes the reserved index 0.
bool read_emf(const uint8_t* bytes, size_t size, std::vector<Call>& calls, int& objects,
              ENHMETAHEADER& header)
{
    calls.clear();
    objects = 0;
    // 88 bytes is the size of the header's original form, without the later pixel format and
    // micrometre fields. It covers the fields read directly below.
    if (!bytes || size < 88)
        return false;
    Fields f(bytes, size);
    uint32_t headerSize = f.u32(4);
    if (f.u32(0) != EMR_HEADER || headerSize < 88 || headerSize > size || headerSize % 4 ||
        f.u32(40) != ENHMETA_SIGNATURE)
        return false;
    header = ENHMETAHEADER{};
    // Copies no more than the file's header or the struct holds. With a short header the later
    // fields keep the zeros set just before; in a longer one the rest, such as the description, is
    // ignored.
    std::memcpy(&header, bytes, std::min<size_t>(headerSize, sizeof(header)));
    if (header.nBytes > size || header.nBytes < headerSize)
        return false;
    // From here on the file ends where its header says, so bytes after that are not read as
    // records.
    size = header.nBytes;
    objects = header.nHandles;
    size_t at = headerSize;
    while (at + 8 <= size) {
        uint32_t type = f.u32(at), recordSize = f.u32(at + 4);
        // A size of at least 8 makes the loop move forward on each pass, and the last test keeps
        // the record inside the file. The end record must pass this too before it counts.
        if (recordSize < 8 || recordSize % 4 || recordSize > size - at)
            return false;
        if (type == EMR_EOF)
            return true;
        // Limits parse to this one record, so an offset inside it cannot reach into its
        // neighbours.
        Fields record(bytes + at, recordSize);
        if (!parse(type, record, calls))
            return false;
        at += recordSize;
    }
    return false; // no end record
}

} // namespace kinemo::gdi
