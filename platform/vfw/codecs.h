#pragma once
// Frame decoders and encoders behind the get-frame objects and compressed streams: the room's own
// for uncompressed frames and Microsoft RLE, libavcodec's for every other codec.

#include <vfw.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kinemo::vfw {

// A decoded picture: 8-bit indices with a palette, or 24-bit BGR; rows bottom-up, each padded to
// four bytes, as in a DIB.
struct Canvas
{
    uint32_t width = 0;
    uint32_t height = 0;
    int bits = 24;
    uint32_t colours = 0;
    RGBQUAD palette[256]{};
    std::vector<uint8_t> pixels;

    size_t Stride() const { return (size_t(width) * unsigned(bits) + 31) / 32 * 4; }
    void Allocate() { pixels.assign(Stride() * height, 0); }
};

// The format of a stream, checked: its header, the colours it carries and the bytes after them.
struct StreamFormat
{
    BITMAPINFOHEADER header{};
    uint32_t width = 0;
    uint32_t height = 0;
    bool topDown = false;
    uint32_t colours = 0;
    RGBQUAD palette[256]{};
    std::vector<uint8_t> extra; // everything after the 40-byte header
};
// False for a format too short, of no size or past the room's limits.
bool ParseStreamFormat(const std::vector<uint8_t>& bytes, StreamFormat* format);

class Decoder
{
  public:
    virtual ~Decoder() = default;
    // The canvas depth: 8 (with the palette) or 24.
    virtual int Bits() const = 0;
    // Before decoding from a key frame.
    virtual void Reset() = 0;
    // One sample in (null and 0: no more samples). False when the decoder refuses it.
    virtual bool Send(const uint8_t* data, size_t size) = 0;
    // 1: a picture in canvas; 0: more input needed; -1: failure or the end.
    virtual int Receive(Canvas* canvas) = 0;
};

// The room's decoders: BI_RGB 1/4/8/16/24/32, BI_BITFIELDS 16/32, BI_RLE8, BI_RLE4; null for
// other compressions.
std::unique_ptr<Decoder> MakeDibDecoder(const StreamFormat& format);
// libavcodec's decoder for the stream's four-character code (handler or biCompression); null
// when none fits.
std::unique_ptr<Decoder> MakeLavcDecoder(const StreamFormat& format, DWORD handler);

class Encoder
{
  public:
    virtual ~Encoder() = default;
    // The stream format of what it writes (strf), after Open.
    virtual std::vector<uint8_t> OutputFormat() const = 0;
    // One frame of the input format's pixel bytes in, one sample out.
    virtual bool Encode(const uint8_t* pixels, size_t size, std::vector<uint8_t>* sample,
                        bool* key) = 0;
};

// The compressors offered.
struct CompressorEntry
{
    DWORD handler;
    const char* name;
    const char* description;
};
const std::vector<CompressorEntry>& OfferedCompressors();
// Whether the compressor takes this input format (BI_RGB of the depths of its README row).
bool CompressorAccepts(DWORD handler, const BITMAPINFOHEADER& input);
// An encoder for the input format (BITMAPINFOHEADER with its colours), null when refused.
std::unique_ptr<Encoder> MakeEncoder(DWORD handler, const std::vector<uint8_t>& input,
                                     const AVICOMPRESSOPTIONS& options, DWORD rate, DWORD scale);

// Pieces the encoders share.
std::unique_ptr<Encoder> MakeRle8Encoder(const StreamFormat& input);
std::unique_ptr<Encoder> MakeLavcEncoder(DWORD handler, const StreamFormat& input,
                                         const AVICOMPRESSOPTIONS& options, DWORD rate,
                                         DWORD scale);
bool LavcHasEncoder(DWORD handler);
// The input pixels (a frame of the format) as 24-bit BGR rows, bottom-up, padded.
bool InputToBgr24(const StreamFormat& input, const uint8_t* pixels, size_t size, Canvas* out);

} // namespace kinemo::vfw
