// The FLIC chunk encodings as Autodesk published them (the FLC file format description of
// Animator Pro): colour packets, byte run lines, line-compressed and word-oriented deltas.
#include <formats/flc_codec.h>

#include <algorithm>
#include <cstring>

namespace flc {

namespace {

// Reads little-endian fields inside one chunk's data; a read past its end fails.
class Reader
{
  public:
    // Borrows the chunk's bytes without copying them, so the buffer must outlive the reader. m_at
    // never passes m_size, which lets the methods below compute m_size - m_at without wrapping. A
    // failed read leaves the position where it was.
    Reader(const uint8_t* data, uint32_t size) : m_data(data), m_size(size) {}
    bool Byte(uint8_t* value)
    {
        if (m_at >= m_size)
            return false;
        *value = m_data[m_at++];
        return true;
    }
    // Needs two bytes: with one left it fails and does not consume it. The bytes 2C 01 read as
    // 300.
    bool Word(uint16_t* value)
    {
        if (m_size - m_at < 2)
            return false;
        *value = uint16_t(m_data[m_at] | m_data[m_at + 1] << 8);
        m_at += 2;
        return true;
    }
    // Returns a pointer into the chunk itself and steps over count bytes, so a packet's data is
    // bounds-checked once and then copied straight from the source.
    const uint8_t* Take(uint32_t count)
    {
        // Comparing count with what remains, instead of m_at + count with m_size, keeps a very
        // large count from wrapping round and passing the test.
        if (m_size - m_at < count)
            return nullptr;
        const uint8_t* start = m_data + m_at;
        m_at += count;
        return start;
    }

  private:
    const uint8_t* m_data;
    uint32_t m_size;
    uint32_t m_at = 0;
};

// Writes count bytes at x of a row, clipped to the row.
void PutRun(uint8_t* row, uint32_t width, uint64_t x, const uint8_t* bytes, uint32_t count)
{
    // x may lie beyond the row after large skips; returning first keeps width - x from wrapping.
    // With width 320, x 318 and count 10, two bytes are written.
    if (x >= width)
        return;
    std::memcpy(row + x, bytes, size_t(std::min<uint64_t>(count, width - x)));
}

// The counterpart of PutRun for one repeated value, with the same clipping. Callers advance x by
// the full count afterwards, clipped or not.
void FillRun(uint8_t* row, uint32_t width, uint64_t x, uint8_t value, uint32_t count)
{
    if (x >= width)
        return;
    std::memset(row + x, value, size_t(std::min<uint64_t>(count, width - x)));
}

// Applies a list of packets to the palette in place: entries that no packet covers keep their
// earlier colours, which is how a chunk can change part of the table. The palette must hold 768
// bytes.
VeloqErrorCode DecodeColour(Reader& in, bool sixBit, Palette* palette)
{
    uint16_t packets = 0;
    if (!in.Word(&packets))
        return VE_NOT_FLC;
    uint32_t index = 0;
    for (uint16_t p = 0; p < packets; ++p) {
        uint8_t skip = 0;
        uint8_t count = 0;
        if (!in.Byte(&skip) || !in.Byte(&count))
            return VE_NOT_FLC;
        // The skip is relative to where the previous packet ended, so index runs on across
        // packets.
        index += skip;
        const uint32_t entries = count == 0 ? 256 : count;
        const uint8_t* rgb = in.Take(entries * 3);
        if (rgb == nullptr)
            return VE_NOT_FLC;
        // Entries past 255 are dropped, but Take has already consumed their bytes, so the next
        // packet still starts at the right place.
        for (uint32_t e = 0; e < entries && index < 256; ++e, ++index) {
            for (int c = 0; c < 3; ++c) {
                // Six-bit levels are widened by repeating their top bits at the bottom, so the
                // full range is reached: 63 becomes 252 | 3 = 255, and 32 becomes 128 | 2 = 130.
                const uint8_t level = rgb[e * 3 + c];
                (*palette)[index * 3 + c] =
                    sixBit ? uint8_t((level & 63) << 2 | (level & 63) >> 4) : level;
            }
        }
    }
    return VE_SUCCESS;
}

// Rebuilds the whole picture from the top row down. A run that would pass the right edge is
// clipped and does not carry over into the next row.
VeloqErrorCode DecodeByteRun(Reader& in, Image* image)
{
    for (uint32_t y = 0; y < image->height; ++y) {
        uint8_t ignored = 0; // the packet count: old files overflow it, the width ends the line
        if (!in.Byte(&ignored))
            return VE_NOT_FLC;
        uint8_t* row = image->Row(y);
        uint64_t x = 0;
        while (x < image->width) {
            uint8_t code = 0;
            if (!in.Byte(&code))
                return VE_NOT_FLC;
            const int count = int8_t(code);
            // A positive count repeats one value and a negative count copies literal bytes. The
            // two delta decoders below use the signs the other way round.
            if (count >= 0) {
                uint8_t value = 0;
                if (!in.Byte(&value))
                    return VE_NOT_FLC;
                FillRun(row, image->width, x, value, uint32_t(count));
                x += uint32_t(count);
            } else {
                // The count was widened to int before it is negated, so code 0x80 gives 128
                // literal bytes without overflow.
                const uint8_t* literal = in.Take(uint32_t(-count));
                if (literal == nullptr)
                    return VE_NOT_FLC;
                PutRun(row, image->width, x, literal, uint32_t(-count));
                x += uint32_t(-count);
            }
            if (count == 0)
                break; // a zero run makes no progress: the line ends
        }
    }
    return VE_SUCCESS;
}

// Changes the rows of the existing picture from skipLines down; pixels that no packet covers keep
// their value. The image must therefore still hold the frame before this one.
VeloqErrorCode DecodeLineDelta(Reader& in, Image* image)
{
    uint16_t skipLines = 0;
    uint16_t lines = 0;
    if (!in.Word(&skipLines) || !in.Word(&lines))
        return VE_NOT_FLC;
    uint64_t y = skipLines;
    for (uint16_t l = 0; l < lines; ++l, ++y) {
        uint8_t packets = 0;
        if (!in.Byte(&packets))
            return VE_NOT_FLC;
        // Lines below the picture have no row to draw on, but their packets are still parsed, so a
        // truncated chunk is reported there too.
        uint8_t* row = y < image->height ? image->Row(uint32_t(y)) : nullptr;
        uint64_t x = 0;
        for (uint8_t p = 0; p < packets; ++p) {
            uint8_t skip = 0;
            uint8_t code = 0;
            if (!in.Byte(&skip) || !in.Byte(&code))
                return VE_NOT_FLC;
            x += skip;
            const int count = int8_t(code);
            // Here a positive count is literal bytes and a negative one a repeat. A count of zero
            // draws nothing, which lets a packet serve just to carry a skip.
            if (count >= 0) {
                const uint8_t* literal = in.Take(uint32_t(count));
                if (literal == nullptr)
                    return VE_NOT_FLC;
                if (row)
                    PutRun(row, image->width, x, literal, uint32_t(count));
                x += uint32_t(count);
            } else {
                uint8_t value = 0;
                if (!in.Byte(&value))
                    return VE_NOT_FLC;
                if (row)
                    FillRun(row, image->width, x, value, uint32_t(-count));
                x += uint32_t(-count);
            }
        }
    }
    return VE_SUCCESS;
}

// A delta like the line one, but its packets count pairs of bytes and unchanged lines can be
// skipped anywhere, not just at the top. The skip byte before a packet still counts single pixels.
VeloqErrorCode DecodeWordDelta(Reader& in, Image* image)
{
    uint16_t lines = 0;
    if (!in.Word(&lines))
        return VE_NOT_FLC;
    uint64_t y = 0;
    for (uint16_t l = 0; l < lines; ++l) {
        // Opcodes before the line: line skips and the last byte of an odd-width line.
        uint16_t word = 0;
        for (;;) {
            if (!in.Word(&word))
                return VE_NOT_FLC;
            // The top two bits tell the words apart. Both set is a negative line skip: 0xFFFF is
            // -1 and moves down one line, 0xFFFD moves down three.
            if ((word & 0xC000) == 0xC000) {
                y += uint32_t(-int16_t(word));
            } else if ((word & 0xC000) == 0x8000) {
                // The last pixel of an odd-width row cannot be reached by pairs. This opcode does
                // not move y, so it applies to the line whose packets follow.
                if (y < image->height && image->width > 0)
                    image->Row(uint32_t(y))[image->width - 1] = uint8_t(word);
            } else {
                break;
            }
        }
        // The loop above ended on a word that is no opcode, so word now holds this line's packet
        // count. Zero is valid and leaves the line as it is.
        uint8_t* row = y < image->height ? image->Row(uint32_t(y)) : nullptr;
        uint64_t x = 0;
        for (uint16_t p = 0; p < word; ++p) {
            uint8_t skip = 0;
            uint8_t code = 0;
            if (!in.Byte(&skip) || !in.Byte(&code))
                return VE_NOT_FLC;
            x += skip;
            const int count = int8_t(code);
            if (count >= 0) {
                const uint8_t* words = in.Take(uint32_t(count) * 2);
                if (words == nullptr)
                    return VE_NOT_FLC;
                // A last pair may straddle the right edge; PutRun then keeps its first byte.
                if (row)
                    PutRun(row, image->width, x, words, uint32_t(count) * 2);
                x += uint32_t(count) * 2;
            } else {
                const uint8_t* pair = in.Take(2);
                if (pair == nullptr)
                    return VE_NOT_FLC;
                // The pair is stored once and drawn -count times. x advances even without a row,
                // as it does for literal packets.
                for (int r = 0; r < -count; ++r, x += 2)
                    if (row)
                        PutRun(row, image->width, x, pair, 2);
            }
        }
        ++y;
    }
    return VE_SUCCESS;
}

// Appends the low 16 bits, low byte first, and drops the rest.
void PutWord(std::vector<uint8_t>* out, uint32_t value)
{
    out->push_back(uint8_t(value));
    out->push_back(uint8_t(value >> 8));
}

// One line as byte run packets: runs of 3 or more equal bytes (at most 127) are repeated, the
// rest literal (at most 127 a packet).
void EncodeRunLine(const uint8_t* row, uint32_t width, std::vector<uint8_t>* out)
{
    // The packet count is unknown until the line is encoded, so its byte is reserved here. It is
    // kept as an index because the vector may reallocate while it grows.
    const size_t countAt = out->size();
    out->push_back(0);
    uint32_t packets = 0;
    uint32_t x = 0;
    while (x < width) {
        uint32_t run = 1;
        while (x + run < width && run < 127 && row[x + run] == row[x])
            ++run;
        // A run that reaches the end of the line is written as a repeat even when it is one or two
        // bytes long.
        if (run >= 3 || x + run == width) {
            out->push_back(uint8_t(run));
            out->push_back(row[x]);
            x += run;
        } else {
            uint32_t start = x;
            uint32_t length = 0;
            // Collects literal bytes until a run of three begins. The test above has already ruled
            // out such a run at the first byte, so at least one byte is taken and the outer loop
            // makes progress.
            while (x < width && length < 127) {
                uint32_t ahead = 1;
                while (x + ahead < width && ahead < 3 && row[x + ahead] == row[x])
                    ++ahead;
                if (ahead >= 3)
                    break;
                ++x;
                ++length;
            }
            // Negative marks the packet as literal: 5 bytes are announced by 0xFB.
            out->push_back(uint8_t(-int(length)));
            out->insert(out->end(), row + start, row + start + length);
        }
        ++packets;
    }
    (*out)[countAt] = uint8_t(std::min<uint32_t>(packets, 255));
}

} // namespace

// Decodes one sub-chunk into the image or the palette, both of which carry over from frame to
// frame. The image's pixels must already be width * height bytes. On failure, whatever was decoded
// so far stays applied.
VeloqErrorCode DecodeChunk(uint16_t type, const uint8_t* data, uint32_t size, Image* image,
                           Palette* palette)
{
    Reader in(data, size);
    switch (type) {
    case kColour256:
        return DecodeColour(in, false, palette);
    case kColour64:
        return DecodeColour(in, true, palette);
    case kBlack:
        std::fill(image->pixels.begin(), image->pixels.end(), uint8_t(0));
        return VE_SUCCESS;
    case kByteRun:
        return DecodeByteRun(in, image);
    case kCopy:
        // A short chunk leaves the remaining pixels unchanged, and surplus bytes are ignored.
        std::memcpy(image->pixels.data(), data, std::min<size_t>(size, image->pixels.size()));
        return VE_SUCCESS;
    case kLineDelta:
        return DecodeLineDelta(in, image);
    case kWordDelta:
        return DecodeWordDelta(in, image);
    // Unknown chunk types count as success, so the caller steps over them by their size.
    default:
        return VE_SUCCESS;
    }
}

void EncodeByteRun(const Image& image, std::vector<uint8_t>* out)
{
    for (uint32_t y = 0; y < image.height; ++y)
        EncodeRunLine(image.Row(y), image.width, out);
}

// Narrows the delta to the band between the first and last changed rows, then writes packets for
// each row in it. Both images must have the same size.
void EncodeLineDelta(const Image& previous, const Image& image, std::vector<uint8_t>* out)
{
    uint32_t first = 0;
    while (first < image.height &&
           std::memcmp(previous.Row(first), image.Row(first), image.width) == 0)
        ++first;
    uint32_t last = image.height;
    while (last > first &&
           std::memcmp(previous.Row(last - 1), image.Row(last - 1), image.width) == 0)
        --last;
    PutWord(out, first == image.height ? 0 : first);
    PutWord(out, last - first);
    for (uint32_t y = first; y < last; ++y) {
        const uint8_t* was = previous.Row(y);
        const uint8_t* now = image.Row(y);
        const size_t countAt = out->size();
        out->push_back(0);
        uint32_t packets = 0;
        uint32_t x = 0;
        uint32_t from = 0; // where the last packet ended
        while (x < image.width) {
            if (now[x] == was[x]) {
                ++x;
                continue;
            }
            // A packet starts here: its skip byte holds at most 255 unchanged pixels.
            while (x - from > 255) {
                // A gap of 300 unchanged pixels becomes 255, 0 here and then a skip of 45 on the
                // real packet.
                out->push_back(255);
                out->push_back(0); // an empty literal packet carries the skip
                from += 255;
                ++packets;
            }
            out->push_back(uint8_t(x - from));
            uint32_t end = x;
            // Stops at 127, the largest count that stays positive in a signed byte.
            while (end < image.width && end - x < 127 && now[end] != was[end])
                ++end;
            out->push_back(uint8_t(end - x));
            out->insert(out->end(), now + x, now + end);
            ++packets;
            x = from = end;
        }
        (*out)[countAt] = uint8_t(packets);
        // The count byte written just above is wrong in this case, but the line is cut back to
        // countAt and encoded again. A width of 320 then takes three packets of 127, 127 and 66
        // pixels.
        if (packets > 255) {
            // Too many packets for the count byte: the whole line as literal runs instead.
            out->resize(countAt);
            out->push_back(0);
            packets = 0;
            for (uint32_t at = 0; at < image.width; at += 127, ++packets) {
                const uint32_t length = std::min<uint32_t>(127, image.width - at);
                out->push_back(0);
                out->push_back(uint8_t(length));
                out->insert(out->end(), now + at, now + at + length);
            }
            (*out)[countAt] = uint8_t(packets);
        }
    }
}

// Writes a line count, then for each changed line its skips, the last-pixel opcode if needed, a
// packet count and the packets. Unchanged lines at the bottom are left out, since the skip is
// written when a later line has changed.
void EncodeWordDelta(const Image& previous, const Image& image, std::vector<uint8_t>* out)
{
    const size_t linesAt = out->size();
    PutWord(out, 0);
    uint32_t lines = 0;
    uint32_t skipped = 0;
    const uint32_t pairs = image.width / 2;
    const bool odd = image.width % 2 != 0;
    for (uint32_t y = 0; y < image.height; ++y) {
        const uint8_t* was = previous.Row(y);
        const uint8_t* now = image.Row(y);
        if (std::memcmp(was, now, image.width) == 0) {
            ++skipped;
            continue;
        }
        while (skipped > 0) {
            // A part of at most 0x3FFF keeps the top two bits of the negated word set: -16383 is
            // 0xC001. A skip of 20000 lines is written as 16383 and 3617.
            const uint32_t part = std::min<uint32_t>(skipped, 0x3FFF);
            PutWord(out, uint32_t(-int32_t(part)) & 0xFFFF);
            skipped -= part;
        }
        // This must come after the skips, because the decoder applies it to the line it is on at
        // that moment.
        if (odd && was[image.width - 1] != now[image.width - 1])
            PutWord(out, 0x8000u | now[image.width - 1]);
        // Packets are gathered apart because their count goes in front of them. It may be zero
        // when just the odd last pixel changed.
        std::vector<uint8_t> packets;
        uint32_t count = 0;
        uint32_t p = 0;
        uint32_t from = 0;
        while (p < pairs) {
            if (now[2 * p] == was[2 * p] && now[2 * p + 1] == was[2 * p + 1]) {
                ++p;
                continue;
            }
            // Skips are in pixels but have to stay even to land on a pair, hence 254 and not 255.
            // A gap of 200 pairs gives 254, then 146.
            while ((p - from) * 2 > 255) {
                packets.push_back(254);
                packets.push_back(0);
                from += 127;
                ++count;
            }
            packets.push_back(uint8_t((p - from) * 2));
            uint32_t end = p;
            while (end < pairs && end - p < 127 &&
                   (now[2 * end] != was[2 * end] || now[2 * end + 1] != was[2 * end + 1]))
                ++end;
            packets.push_back(uint8_t(end - p));
            packets.insert(packets.end(), now + 2 * p, now + 2 * end);
            ++count;
            p = from = end;
        }
        PutWord(out, count);
        out->insert(out->end(), packets.begin(), packets.end());
        ++lines;
    }
    (*out)[linesAt] = uint8_t(lines);
    (*out)[linesAt + 1] = uint8_t(lines >> 8);
}

// Writes the whole table as a single packet with skip 0.
void EncodeColour256(const Palette& palette, std::vector<uint8_t>* out)
{
    PutWord(out, 1);
    out->push_back(0);
    out->push_back(0); // 256 entries
    out->insert(out->end(), palette.begin(), palette.begin() + 768);
}

void EncodeColour64(const Palette& palette, std::vector<uint8_t>* out)
{
    PutWord(out, 1);
    out->push_back(0);
    out->push_back(0);
    // Dropping the low two bits undoes the widening in DecodeColour: 130 goes back to 32, and 255
    // to 63. Levels not made that way lose precision.
    for (size_t i = 0; i < 768; ++i)
        out->push_back(uint8_t(palette[i] >> 2));
}

} // namespace flc
