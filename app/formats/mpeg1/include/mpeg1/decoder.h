#pragma once
// The project's MPEG-1 video decoder (ISO/IEC 11172-2) over either stream form of
// ISO/IEC 11172-1: sequence, group-of-pictures, picture, slice, macroblock and block layers,
// half-pel motion compensation, pictures delivered in display order as 4:2:0 planes, and their
// conversion to 24-bit BGR.

#include <veloq_error.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace mpeg1 {

class ByteSource;
struct VlcTables;

// What a stream may declare at most; the fuzz target lowers them.
struct DecoderLimits
{
    uint64_t maxPixels = uint64_t(1) << 26;
    uint32_t maxFrames = 5000;
    size_t maxUnitBytes = size_t(16) << 20; // one start-code unit (a slice, a header)
};

struct SequenceInfo
{
    int width = 0;
    int height = 0;
    int aspectCode = 0;
    int rateCode = 0;
    double picturesPerSecond = 0; // 0 for the forbidden code, -1 for reserved codes
    uint32_t bitRate = 0;         // units of 400 bit/s
    int vbvBufferSize = 0;
    bool constrained = false;
};

struct PlaneView
{
    const uint8_t* data = nullptr;
    ptrdiff_t stride = 0;
    int width = 0;
    int height = 0;
};

// One picture in display order: its number counted from 1, its coding type ('I', 'P', 'B',
// 'D') and its planes (chroma halved both ways, sited between the luma samples).
struct DecodedPicture
{
    int number = 0;
    char type = 0;
    PlaneView y;
    PlaneView cb;
    PlaneView cr;
};

// Answers VE_SUCCESS to go on; *stop = true ends decoding with VE_SUCCESS; any other code ends
// it with that code.
using PictureSink = std::function<VeloqErrorCode(const DecodedPicture& picture, bool* stop)>;

// The standard's picture rates by code: 0 for 0, the eight rates, -1 for 9 to 15.
double PictureRate(int code);

class CMpeg1Decoder
{
  public:
    explicit CMpeg1Decoder(const VlcTables& tables, DecoderLimits limits = {});
    ~CMpeg1Decoder();
    CMpeg1Decoder(const CMpeg1Decoder&) = delete;
    CMpeg1Decoder& operator=(const CMpeg1Decoder&) = delete;

    // The pictures Decode will deliver, from their start codes (a B picture without two
    // references before it is not delivered). VE_UNKNOWN_FILE_TYPE for MPEG-2,
    // VE_FILE_CORRUPTED without a usable sequence header or picture, VE_OUT_OF_MEMORY past a
    // limit.
    VeloqErrorCode CountPictures(ByteSource* source, int* count);
    // Decodes the stream from its start. VE_SUCCESS at its end or when the sink stops;
    // VE_FILE_READ when it ends inside a picture or a packet (the picture is not delivered);
    // the codes of CountPictures; the sink's code.
    VeloqErrorCode Decode(ByteSource* source, const PictureSink& sink);

    // The first sequence header of the last stream read.
    const SequenceInfo& Info() const;

  private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The picture as 24-bit BGR rows of width x height, the first at bgr, rows stride bytes apart
// (negative for a bottom-up DIB). BT.601 limited-range coefficients; chroma interpolated
// linearly between its samples, which sit centred between the luma samples.
void ConvertToBgr(const DecodedPicture& picture, uint8_t* bgr, ptrdiff_t stride);

} // namespace mpeg1
