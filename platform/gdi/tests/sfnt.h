/*
 * Loads a whole font file into memory, indexes its table directory by tag, and answers every query
 * by computing an absolute byte offset and decoding it on demand. The constructor must find its
 * required tables before the getters mean anything, so callers check ok() first. Metric getters
 * read fixed fields, while advance(), glyph() and contours() walk variable-length tables, with
 * glyph() supplying the index the other two take. The free function scaled() then turns font units
 * into the pixel values to compare with.
 */
#pragma once
// A small reader of TrueType font files for the tests: the tables the metrics and outlines are
// derived from (head, hhea, OS/2, post, hmtx, cmap format 4, loca, glyf), read big-endian
// straight from the file, independent of the font engine under test.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace gdi_test {

class Sfnt
{
  public:
    explicit Sfnt(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), {});
        if (bytes_.size() < 12)
            return;
        // The header is 12 bytes with the table count at byte 4. Each 16-byte record after it
        // holds the tag at 0 and the table's file offset at 8; the record for table 2 starts at 12
        // + 32 = 44.
        int tables = u16(4);
        for (int i = 0; i < tables; ++i) {
            size_t at = 12 + 16 * size_t(i);
            std::string tag(bytes_.begin() + long(at), bytes_.begin() + long(at) + 4);
            tables_[tag] = u32(at + 8);
        }
        ok_ = tables_.count("head") && tables_.count("hhea") && tables_.count("OS/2") &&
              tables_.count("hmtx") && tables_.count("cmap") && tables_.count("post");
    }
    bool ok() const { return ok_; }

    // Offsets are relative to the table start. Fields that may go below zero are read with s16, so
    // a stored 0xFF38 comes back as -200 rather than 65336.
    int units_per_em() const { return u16(table("head") + 18); }
    int hhea_ascender() const { return s16(table("hhea") + 4); }
    int hhea_descender() const { return s16(table("hhea") + 6); }
    int hhea_line_gap() const { return s16(table("hhea") + 8); }
    int advance_width_max() const { return u16(table("hhea") + 10); }
    int number_of_h_metrics() const { return u16(table("hhea") + 34); }
    int x_avg_char_width() const { return s16(table("OS/2") + 2); }
    int weight_class() const { return u16(table("OS/2") + 4); }
    int strikeout_size() const { return s16(table("OS/2") + 26); }
    int strikeout_position() const { return s16(table("OS/2") + 28); }
    int win_ascent() const { return u16(table("OS/2") + 74); }
    int win_descent() const { return u16(table("OS/2") + 76); }
    int underline_position() const { return s16(table("post") + 8); }
    int underline_thickness() const { return s16(table("post") + 10); }

    int advance(int glyph) const
    {
        // Only the first n glyphs have a 4-byte record of their own; later ones share the last
        // advance. With n = 3, glyph 7 reads record 2, at hmtx + 8.
        int n = number_of_h_metrics();
        size_t at = table("hmtx") + 4 * size_t(glyph < n ? glyph : n - 1);
        return u16(at);
    }

    // The glyph of a character through the Unicode (3, 1) format 4 subtable.
    int glyph(uint32_t c) const
    {
        size_t cmap = table("cmap");
        int count = u16(cmap + 2);
        for (int i = 0; i < count; ++i) {
            size_t record = cmap + 4 + 8 * size_t(i);
            if (u16(record) != 3 || u16(record + 2) != 1)
                continue;
            size_t sub = cmap + u32(record + 4);
            if (u16(sub) != 4)
                continue;
            // The header stores twice the segment count. The four parallel arrays follow one
            // another, with a 2-byte pad between the end codes and the start codes, hence the
            // extra + 2.
            int segments = u16(sub + 6) / 2;
            size_t ends = sub + 14, starts = ends + 2 * size_t(segments) + 2;
            size_t deltas = starts + 2 * size_t(segments), offsets = deltas + 2 * size_t(segments);
            for (int s = 0; s < segments; ++s) {
                uint32_t end = u16(ends + 2 * size_t(s)), start = u16(starts + 2 * size_t(s));
                if (c < start || c > end)
                    continue;
                int delta = s16(deltas + 2 * size_t(s));
                int offset = u16(offsets + 2 * size_t(s));
                // Without an offset the glyph is the character plus delta modulo 65536: 0x41 with
                // delta -29 gives 65 - 29 = 36.
                if (offset == 0)
                    return int((c + uint32_t(delta)) & 0xFFFF);
                // The offset counts from its own slot in the array, not from the table start. With
                // an offset of 4 and c three past the segment start, the glyph is read 4 + 6 = 10
                // bytes after that slot.
                size_t at = offsets + 2 * size_t(s) + size_t(offset) + 2 * (c - start);
                int g = u16(at);
                // A stored 0 means no glyph and must stay 0, so delta is applied to nonzero
                // entries only.
                return g ? int((uint32_t(g) + uint32_t(delta)) & 0xFFFF) : 0;
            }
        }
        // Characters above 0xFFFF also end here, since no 16-bit end code reaches them.
        return 0;
    }

    struct Point
    {
        int x, y;
        bool on;
    };
    // The contours of a simple glyph in font units.
    std::vector<std::vector<Point>> contours(int glyph) const
    {
        std::vector<std::vector<Point>> out;
        // Short loca entries hold half the byte offset and are doubled; long ones hold it
        // directly. The next glyph's entry marks the end, so equal offsets mean an empty outline,
        // such as a space.
        bool longOffsets = s16(table("head") + 50) == 1;
        size_t loca = table("loca"), glyf = table("glyf");
        size_t start =
            longOffsets ? u32(loca + 4 * size_t(glyph)) : 2 * size_t(u16(loca + 2 * size_t(glyph)));
        size_t end = longOffsets ? u32(loca + 4 * size_t(glyph) + 4)
                                 : 2 * size_t(u16(loca + 2 * size_t(glyph) + 2));
        if (end <= start)
            return out;
        size_t at = glyf + start;
        int n = s16(at);
        if (n < 0)
            return out; // composite glyphs are not needed
        std::vector<int> ends;
        for (int i = 0; i < n; ++i)
            ends.push_back(u16(at + 10 + 2 * size_t(i)));
        // The glyph header takes 10 bytes, then come the contour end indices, the instruction
        // length and the instructions. The flags start right after, so p must skip all of these
        // exactly.
        size_t p = at + 10 + 2 * size_t(n);
        p += 2 + u16(p); // instructions
        int points = ends.empty() ? 0 : ends.back() + 1;
        std::vector<uint8_t> flags;
        while (int(flags.size()) < points) {
            uint8_t f = bytes_[p++];
            flags.push_back(f);
            // Bit 8 says the next byte counts further copies of this flag: flag 9 followed by 3
            // describes four points.
            if (f & 8)
                for (int r = bytes_[p++]; r > 0; --r)
                    flags.push_back(f);
        }
        std::vector<int> xs, ys;
        int v = 0;
        // Coordinates are deltas from the previous point. Bit 2 marks a one-byte magnitude whose
        // sign is bit 16; without bit 2, a set bit 16 means unchanged and a clear one means a
        // signed 16-bit delta. All x deltas precede the y deltas, so p carries over into the next
        // loop.
        for (uint8_t f : flags) {
            if (f & 2)
                v += (f & 16) ? bytes_[p++] : -bytes_[p++];
            else if (!(f & 16)) {
                v += s16(p);
                p += 2;
            }
            xs.push_back(v);
        }
        v = 0;
        for (uint8_t f : flags) {
            if (f & 4)
                v += (f & 32) ? bytes_[p++] : -bytes_[p++];
            else if (!(f & 32)) {
                v += s16(p);
                p += 2;
            }
            ys.push_back(v);
        }
        int first = 0;
        // End indices are inclusive: ends of 3 and 7 give points 0 to 3 and 4 to 7.
        for (int e : ends) {
            std::vector<Point> c;
            for (int i = first; i <= e; ++i)
                c.push_back(Point{xs[size_t(i)], ys[size_t(i)], (flags[size_t(i)] & 1) != 0});
            out.push_back(c);
            first = e + 1;
        }
        return out;
    }

  private:
    size_t table(const char* tag) const
    {
        auto it = tables_.find(tag);
        return it == tables_.end() ? 0 : it->second;
    }
    uint32_t u32(size_t at) const
    {
        // The casts come before the shifts because a byte promoted to int could be shifted into
        // the sign bit.
        return uint32_t(bytes_[at]) << 24 | uint32_t(bytes_[at + 1]) << 16 |
               uint32_t(bytes_[at + 2]) << 8 | bytes_[at + 3];
    }
    int u16(size_t at) const { return bytes_[at] << 8 | bytes_[at + 1]; }
    int s16(size_t at) const { return int16_t(u16(at)); }

    std::vector<uint8_t> bytes_;
    std::map<std::string, size_t> tables_;
    bool ok_ = false;
};

// Font units to pixels at a size, rounded to the nearest pixel (halves up).
inline long scaled(long units, long ppem, long upem)
{
    // Adding half the divisor and flooring rounds halves up, and doubling both sides keeps that
    // half an integer. Division truncates toward zero, so a negative inexact quotient is lowered
    // by one: -7 units at ppem 1, upem 4 give -10 / 8, which becomes -2, while -1.5 gives -1.
    // Needs a positive upem.
    long numerator = 2 * units * ppem + upem, denominator = 2 * upem;
    long q = numerator / denominator;
    return (numerator % denominator != 0 && numerator < 0) ? q - 1 : q;
}

} // namespace gdi_test
