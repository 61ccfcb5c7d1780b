// The room's own codecs: uncompressed DIB frames in, Microsoft RLE (8 and 4 bits) in, RLE8 out.

#include "vfw/avi_internal.h"
#include "vfw/codecs.h"

#include <algorithm>
#include <cstring>

namespace kinemo::vfw {
namespace {

// Moves pixels between stored DIB or run-length coded frames and a canvas whose row 0 is the
// bottom row. ParseStreamFormat turns raw format bytes into a StreamFormat, from which
// MakeDibDecoder picks a decoder or returns null. The decoders share a handshake: Send notes the
// caller's buffer, and Receive then decodes it into the canvas. InputToBgr24 runs that same path
// in one call and resolves palette indices afterwards, which gives an encoder plain BGR.
// Little-endian reads and rows padded to 32 bits are assumed throughout.
uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Rounds a row up to whole 32-bit words and answers in bytes: 5 pixels of 24 bits are 120 bits, so
// 4 words, so 16 bytes.
size_t StrideOf(uint32_t width, unsigned bits)
{
    return (size_t(width) * bits + 31) / 32 * 4;
}

// A mask's shift and width, for widening its field to 8 bits.
struct Field
{
    uint32_t mask = 0;
    int shift = 0;
    int width = 0;
    uint8_t Take(uint32_t value) const
    {
        // A zero mask leaves width 0, with which the loop below would not advance; such a channel
        // reads as 0.
        if (width == 0)
            return 0;
        const uint32_t v = (value & mask) >> shift;
        // Wide fields keep their top 8 bits: a 10-bit 1023 becomes 1023 >> 2 = 255.
        if (width >= 8)
            return uint8_t(v >> (width - 8));
        // Repeat the bits so that the top value is 255.
        uint32_t out = 0;
        // A 5-bit field takes two rounds: 16 becomes 16 << 5 | 16 = 528, which is 10 bits.
        for (int have = 0; have < 8; have += width)
            out = (out << width) | v;
        // Drops the bits gathered beyond 8. For width 5 that is 2 * 5 - 8 = 2, so 528 >> 2 = 132.
        return uint8_t(out >> (((8 + width - 1) / width) * width - 8));
    }
};
// Walks up to the lowest set bit for the shift, then counts the unbroken ones above it: 0x03E0
// gives shift 5 and width 5.
Field FieldOf(uint32_t mask)
{
    Field field;
    field.mask = mask;
    // Without a set bit the search for the shift would not end.
    if (mask == 0)
        return field;
    while (((mask >> field.shift) & 1) == 0)
        ++field.shift;
    // The bound is tested first, since a mask that reaches bit 31 would otherwise be shifted by
    // 32, which C++ leaves undefined.
    while (field.shift + field.width < 32 && ((mask >> (field.shift + field.width)) & 1) != 0)
        ++field.width;
    return field;
}

// A decoder that makes one picture of each sample, at once.
class SampleDecoder : public Decoder
{
  public:
    void Reset() override
    {
        // Clearing the end mark as well lets the stream be fed again after it has ended.
        m_pending = m_ended = false;
        OnReset();
    }
    // Keeps the pointer and copies nothing, so the buffer must stay valid until Receive. Null
    // marks the end of the stream. A second Send before Receive replaces the first sample.
    bool Send(const uint8_t* data, size_t size) override
    {
        m_data = data;
        m_size = size;
        m_pending = data != nullptr;
        m_ended = data == nullptr;
        return true;
    }
    // Answers 1 for a picture drawn, 0 when a sample is needed, and -1 at the end or when Decode
    // refuses the sample.
    int Receive(Canvas* canvas) override
    {
        if (!m_pending)
            return m_ended ? -1 : 0;
        // Cleared before decoding, so a refused sample is not tried again on the next call.
        m_pending = false;
        return Decode(m_data, m_size, canvas) ? 1 : -1;
    }

  protected:
    virtual void OnReset() {}
    virtual bool Decode(const uint8_t* data, size_t size, Canvas* canvas) = 0;

  private:
    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
    bool m_pending = false;
    bool m_ended = false;
};

class DibDecoder final : public SampleDecoder
{
  public:
    explicit DibDecoder(const StreamFormat& format) : m_format(format)
    {
        const BITMAPINFOHEADER& h = format.header;
        // Indexed depths are spread to one byte a pixel; the deeper ones become 3-byte BGR.
        m_bits = h.biBitCount <= 8 ? 8 : 24;
        // Red, green, blue. These are the 5-5-5 masks used for 16 bits when the format brings none
        // of its own.
        uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
        if (h.biBitCount == 32)
            masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
        if (h.biCompression == BI_BITFIELDS && format.extra.size() >= 12)
            for (int i = 0; i < 3; ++i)
                masks[i] = Le32(&format.extra[size_t(i) * 4]);
        for (int i = 0; i < 3; ++i)
            m_fields[i] = FieldOf(masks[i]);
        // Taken from the stored depth, not from m_bits: 4-bit rows are packed two pixels to a byte
        // although the canvas holds one.
        m_stride = StrideOf(format.width, h.biBitCount);
        m_image = m_stride * format.height;
        // What stands before the pixels when a sample is a whole DIB: 40 + 256 * 4 = 1064 bytes
        // for a full 8-bit palette.
        m_packedHeader =
            40 + size_t(format.colours) * 4 + (h.biCompression == BI_BITFIELDS ? 12 : 0);
    }
    int Bits() const override { return m_bits; }

  protected:
    bool Decode(const uint8_t* data, size_t size, Canvas* canvas) override
    {
        // A sample of a whole packed DIB (header equal to the stream's) holds its pixels last.
        if (size == m_packedHeader + m_image && size >= 40 &&
            std::memcmp(data, &m_format.header, 40) == 0) {
            data += m_packedHeader;
            size -= m_packedHeader;
        }
        // A longer sample passes and its surplus is ignored; a shorter one would be read past its
        // end.
        if (size < m_image)
            return false;
        const uint32_t w = m_format.width;
        const uint32_t h = m_format.height;
        const unsigned bits = m_format.header.biBitCount;
        const size_t outStride = canvas->Stride();
        for (uint32_t y = 0; y < h; ++y) {
            // The canvas is bottom-up, so a top-down source is read from its last row: with h = 3,
            // canvas row 0 takes source row 2.
            const uint8_t* in = data + size_t(m_format.topDown ? h - 1 - y : y) * m_stride;
            uint8_t* out = canvas->pixels.data() + size_t(y) * outStride;
            switch (bits) {
            case 1:
            case 2:
            case 4:
                for (uint32_t x = 0; x < w; ++x) {
                    const size_t bit = size_t(x) * bits;
                    // The leftmost pixel sits in the high bits. At 4 bits, x = 3 starts at bit 12,
                    // so it is byte 1 with shift 0, the low half.
                    const unsigned shift = 8 - bits - unsigned(bit % 8);
                    out[x] = uint8_t((in[bit / 8] >> shift) & ((1u << bits) - 1));
                }
                break;
            case 8:
                std::memcpy(out, in, w);
                break;
            case 16:
                for (uint32_t x = 0; x < w; ++x) {
                    const uint32_t v = uint32_t(in[x * 2]) | uint32_t(in[x * 2 + 1]) << 8;
                    // The fields are held red first and the canvas is blue first, hence the
                    // reversed indices.
                    out[x * 3] = m_fields[2].Take(v);
                    out[x * 3 + 1] = m_fields[1].Take(v);
                    out[x * 3 + 2] = m_fields[0].Take(v);
                }
                break;
            case 24:
                std::memcpy(out, in, size_t(w) * 3);
                break;
            case 32:
                for (uint32_t x = 0; x < w; ++x) {
                    const uint32_t v = Le32(in + size_t(x) * 4);
                    out[x * 3] = m_fields[2].Take(v);
                    out[x * 3 + 1] = m_fields[1].Take(v);
                    out[x * 3 + 2] = m_fields[0].Take(v);
                }
                break;
            default:
                return false;
            }
        }
        return true;
    }

  private:
    StreamFormat m_format;
    int m_bits = 24;
    Field m_fields[3];
    size_t m_stride = 0;
    size_t m_image = 0;
    size_t m_packedHeader = 40;
};

// Microsoft RLE onto the 8-bit canvas, which keeps the previous frame where a delta skips.
class RleDecoder final : public SampleDecoder
{
  public:
    explicit RleDecoder(const StreamFormat& format) : m_four(format.header.biCompression == BI_RLE4)
    {
    }
    int Bits() const override { return 8; }

  protected:
    // The canvas is not at hand here, so clearing it waits for the next Decode.
    void OnReset() override { m_reset = true; }
    bool Decode(const uint8_t* data, size_t size, Canvas* canvas) override
    {
        if (m_reset) {
            std::fill(canvas->pixels.begin(), canvas->pixels.end(), 0);
            m_reset = false;
        }
        // Damaged data does not fail the sample: what was painted before the damage stays on the
        // canvas.
        Paint(data, size, canvas);
        return true;
    }

  private:
    void Put(Canvas* canvas, uint32_t x, uint32_t y, uint8_t value) const
    {
        // Runs may pass the right edge and a delta may jump outside the picture; such pixels are
        // dropped here.
        if (x < canvas->width && y < canvas->height)
            canvas->pixels[size_t(y) * canvas->Stride() + x] = value;
    }
    void Paint(const uint8_t* data, size_t size, Canvas* canvas) const
    {
        const uint8_t* p = data;
        const uint8_t* end = data + size;
        uint32_t x = 0;
        uint32_t y = 0; // from the bottom row
        // x is not wrapped at the right edge: a new row starts at an end-of-line code, and a delta
        // can move up as well.
        while (end - p >= 2 && y < canvas->height) {
            const uint8_t count = p[0];
            const uint8_t value = p[1];
            p += 2;
            if (count > 0) {
                // In RLE4 the two halves of the value alternate, high first: count 5 with 0x12
                // paints 1, 2, 1, 2, 1.
                for (uint32_t i = 0; i < count; ++i, ++x)
                    Put(canvas, x, y,
                        m_four ? uint8_t(i % 2 == 0 ? value >> 4 : value & 0x0F) : value);
                continue;
            }
            if (value == 0) { // end of line
                x = 0;
                ++y;
            } else if (value == 1) { // end of bitmap
                return;
            } else if (value == 2) { // delta
                if (end - p < 2)
                    return;
                // The skipped pixels are left alone, which is how an earlier picture shows
                // through.
                x += p[0];
                y += p[1];
                p += 2;
            } else { // absolute run, padded to a word
                // RLE4 packs two pixels to a byte: 5 pixels take 3 bytes, and a pad byte then
                // makes 4.
                const size_t bytes = m_four ? (size_t(value) + 1) / 2 : value;
                // A run cut off by the end of the data is left out whole.
                if (size_t(end - p) < bytes)
                    return;
                for (uint32_t i = 0; i < value; ++i, ++x) {
                    const uint8_t v =
                        m_four ? uint8_t(i % 2 == 0 ? p[i / 2] >> 4 : p[i / 2] & 0x0F) : p[i];
                    Put(canvas, x, y, v);
                }
                p += bytes + (bytes & 1);
            }
        }
    }

    bool m_four;
    // Starts true so that the first picture is painted over index 0 even without a Reset.
    bool m_reset = true;
};

// Key frames only: runs of two or more as encoded runs, other bytes as absolute runs of three or
// more (shorter ones as runs of one), every row ended, the bitmap ended.
class Rle8Encoder final : public Encoder
{
  public:
    explicit Rle8Encoder(const StreamFormat& input) : m_input(input) {}
    std::vector<uint8_t> OutputFormat() const override
    {
        BITMAPINFOHEADER header = m_input.header;
        header.biSize = 40;
        header.biCompression = BI_RLE8;
        // A positive height means bottom-up, the order in which Encode writes the rows;
        // MakeDibDecoder refuses top-down RLE.
        header.biHeight = LONG(m_input.height);
        header.biClrUsed = m_input.colours;
        header.biSizeImage = DWORD(StrideOf(m_input.width, 8) * m_input.height);
        std::vector<uint8_t> format(40 + size_t(m_input.colours) * 4);
        std::memcpy(format.data(), &header, 40);
        std::memcpy(format.data() + 40, m_input.palette, size_t(m_input.colours) * 4);
        return format;
    }
    bool Encode(const uint8_t* pixels, size_t size, std::vector<uint8_t>* sample,
                bool* key) override
    {
        const uint32_t w = m_input.width;
        const uint32_t h = m_input.height;
        const size_t stride = StrideOf(w, 8);
        if (size < stride * h)
            return false;
        sample->clear();
        for (uint32_t y = 0; y < h; ++y) {
            const uint8_t* row = pixels + size_t(m_input.topDown ? h - 1 - y : y) * stride;
            EncodeRow(row, w, sample);
            // The last row needs no end-of-line code, as the end-of-bitmap code follows it.
            if (y + 1 < h) {
                sample->push_back(0);
                sample->push_back(0);
            }
        }
        sample->push_back(0);
        sample->push_back(1);
        *key = true;
        return true;
    }

  private:
    // Codes one row without its padding. The row 7 7 7 1 2 3 4 4 becomes 03 07, then 00 03 01 02
    // 03 00, then 02 04.
    static void EncodeRow(const uint8_t* row, uint32_t width, std::vector<uint8_t>* out)
    {
        uint32_t x = 0;
        while (x < width) {
            uint32_t run = 1;
            // The count must fit in one byte, so a longer run is split at 255.
            while (x + run < width && run < 255 && row[x + run] == row[x])
                ++run;
            if (run >= 2) {
                out->push_back(uint8_t(run));
                out->push_back(row[x]);
                x += run;
                continue;
            }
            // Gather bytes up to the next run of two.
            uint32_t literal = 1;
            // Stops before a byte equal to its successor, so that the pair opens the next encoded
            // run.
            while (x + literal < width && literal < 255 &&
                   !(x + literal + 1 < width && row[x + literal] == row[x + literal + 1]))
                ++literal;
            // After a zero byte the values 0, 1 and 2 are escape codes, so an absolute run cannot
            // be shorter than 3.
            if (literal >= 3) {
                out->push_back(0);
                out->push_back(uint8_t(literal));
                out->insert(out->end(), row + x, row + x + literal);
                if (literal & 1)
                    out->push_back(0);
            } else {
                for (uint32_t i = 0; i < literal; ++i) {
                    out->push_back(1);
                    out->push_back(row[x + i]);
                }
            }
            x += literal;
        }
    }

    StreamFormat m_input;
};

} // namespace

// False for a short header or a size outside the limits; by then the format may already be partly
// overwritten.
bool ParseStreamFormat(const std::vector<uint8_t>& bytes, StreamFormat* format)
{
    if (bytes.size() < 40)
        return false;
    BITMAPINFOHEADER& h = format->header;
    std::memcpy(&h, bytes.data(), 40);
    // A header length that the bytes cannot hold is replaced by the basic 40, and tableAt below
    // relies on that.
    if (h.biSize < 40 || h.biSize > bytes.size())
        h.biSize = 40;
    // Widened first, because the lowest 32-bit height has no positive counterpart in 32 bits.
    const int64_t height = h.biHeight;
    format->topDown = height < 0;
    format->width = h.biWidth > 0 ? uint32_t(h.biWidth) : 0;
    format->height = uint32_t(height < 0 ? -height : height);
    if (format->width == 0 || format->height == 0 || format->width > kMaxDimension ||
        format->height > kMaxDimension || uint64_t(format->width) * format->height > kMaxPixels)
        return false;
    format->extra.assign(bytes.begin() + 40, bytes.end());
    // Colours follow the header (and the masks of BI_BITFIELDS); at most 256.
    const size_t tableAt = h.biSize + (h.biCompression == BI_BITFIELDS && h.biSize == 40 ? 12 : 0);
    // Zero stands for a full table at indexed depths: 4 bits give 1 << 4 = 16 colours.
    uint32_t colours = h.biClrUsed;
    if (colours == 0 && h.biBitCount <= 8)
        colours = 1u << h.biBitCount;
    colours = std::min<uint32_t>(colours, 256);
    // Counts the whole entries really present, so a cut-off table lowers the colour count and does
    // not fail the format.
    const size_t available = bytes.size() > tableAt ? (bytes.size() - tableAt) / 4 : 0;
    if (h.biBitCount > 8 && h.biClrUsed == 0)
        colours = 0;
    colours = uint32_t(std::min<size_t>(colours, available));
    format->colours = colours;
    // The smaller offset keeps the source pointer within the bytes when the table would start past
    // their end; nothing is copied then.
    std::memcpy(format->palette, bytes.data() + std::min(tableAt, bytes.size()),
                size_t(colours) * 4);
    return true;
}

std::unique_ptr<Decoder> MakeDibDecoder(const StreamFormat& format)
{
    const BITMAPINFOHEADER& h = format.header;
    switch (h.biCompression) {
    case BI_RGB:
        if (h.biBitCount == 1 || h.biBitCount == 4 || h.biBitCount == 8 || h.biBitCount == 16 ||
            h.biBitCount == 24 || h.biBitCount == 32)
            return std::make_unique<DibDecoder>(format);
        return nullptr;
    case BI_BITFIELDS:
        if (h.biBitCount == 16 || h.biBitCount == 32)
            return std::make_unique<DibDecoder>(format);
        return nullptr;
    case BI_RLE8:
    case BI_RLE4:
        // The run-length painter counts rows from the bottom and has no top-down path.
        if (format.topDown)
            return nullptr;
        return std::make_unique<RleDecoder>(format);
    default:
        // Uncompressed frames under a handler code ("DIB ", "RAW ").
        if ((h.biCompression == mmioFOURCC('D', 'I', 'B', ' ') ||
             h.biCompression == mmioFOURCC('R', 'A', 'W', ' ')) &&
            (h.biBitCount == 8 || h.biBitCount == 24 || h.biBitCount == 32)) {
            // The copy is marked BI_RGB so that later code sees an ordinary uncompressed format.
            StreamFormat plain = format;
            plain.header.biCompression = BI_RGB;
            return std::make_unique<DibDecoder>(plain);
        }
        return nullptr;
    }
}

std::unique_ptr<Encoder> MakeRle8Encoder(const StreamFormat& input)
{
    if (input.header.biCompression != BI_RGB || input.header.biBitCount != 8)
        return nullptr;
    return std::make_unique<Rle8Encoder>(input);
}

// Accepts plain BI_RGB input and leaves out untouched on failure. The result is bottom-up, like
// the canvas it comes from.
bool InputToBgr24(const StreamFormat& input, const uint8_t* pixels, size_t size, Canvas* out)
{
    std::unique_ptr<Decoder> decoder = MakeDibDecoder(input);
    if (!decoder || input.header.biCompression != BI_RGB)
        return false;
    Canvas native;
    native.width = input.width;
    native.height = input.height;
    // The decoder writes at its own depth, so the canvas must be allocated to match before
    // Receive.
    native.bits = decoder->Bits();
    native.Allocate();
    if (!decoder->Send(pixels, size) || decoder->Receive(&native) != 1)
        return false;
    out->width = input.width;
    out->height = input.height;
    out->bits = 24;
    out->Allocate();
    if (native.bits == 24) {
        // A 24-bit picture already has the wanted layout and is moved, not copied.
        out->pixels = std::move(native.pixels);
        return true;
    }
    const size_t inStride = native.Stride();
    const size_t outStride = out->Stride();
    for (uint32_t y = 0; y < input.height; ++y)
        for (uint32_t x = 0; x < input.width; ++x) {
            const uint8_t index = native.pixels[y * inStride + x];
            // Pixels that point past the table turn black; palette entries beyond colours are not
            // filled in by ParseStreamFormat.
            const RGBQUAD q = index < input.colours ? input.palette[index] : RGBQUAD{};
            uint8_t* o = &out->pixels[y * outStride + size_t(x) * 3];
            o[0] = q.rgbBlue;
            o[1] = q.rgbGreen;
            o[2] = q.rgbRed;
        }
    return true;
}

} // namespace kinemo::vfw
