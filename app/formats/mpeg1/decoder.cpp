// ISO/IEC 11172-2 video decoding. Damage inside a slice (a bit pattern no table holds, a
// value out of range) ends that slice; decoding goes on at the next slice start code, and the
// macroblocks no slice delivered are copied from the forward reference (grey in an I
// picture). Motion vectors are clamped so that no prediction reads outside its reference.
#include <mpeg1/decoder.h>

#include <mpeg1/bit_reader.h>
#include <mpeg1/idct.h>
#include <mpeg1/stream.h>
#include <mpeg1/vlc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace mpeg1 {

namespace {

constexpr uint8_t kPictureStart = 0x00;
// Slice codes carry the macroblock row: DecodeSlice subtracts this value, so code 0x03 starts in
// row 2.
constexpr uint8_t kFirstSlice = 0x01;
constexpr uint8_t kLastSlice = 0xAF;
constexpr uint8_t kSequenceHeader = 0xB3;
constexpr uint8_t kExtensionStart = 0xB5;
constexpr uint8_t kSequenceEnd = 0xB7;
constexpr uint8_t kGroupStart = 0xB8;

// The values are those of the 3-bit field in the picture header; FinishPicture also uses them as
// an index to find the type letter.
enum PictureType
{
    kTypeI = 1,
    kTypeP = 2,
    kTypeB = 3,
    kTypeD = 4,
};

// Maps the order in which coefficients arrive to their place in the row-by-row 8 by 8 block: index
// 2 gives 8, the start of the second row.
constexpr uint8_t kZigZag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// Already in row-by-row order, so ParseSequence copies it straight, while matrices from the stream
// go through kZigZag.
constexpr uint8_t kDefaultIntra[64] = {
    8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37, 19, 22, 26, 27, 29, 34,
    34, 38, 22, 22, 26, 27, 29, 34, 37, 40, 22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32,
    35, 40, 48, 58, 26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83,
};

// A picture's planes, padded to whole macroblocks.
struct Frame
{
    std::vector<uint8_t> y, cb, cr;
    void Fill(uint8_t value)
    {
        std::fill(y.begin(), y.end(), value);
        std::fill(cb.begin(), cb.end(), value);
        std::fill(cr.begin(), cr.end(), value);
    }
};

// Thrown by the bit-level functions and caught in DecodeSlice, so it ends one slice and does not
// leave the decoder.
struct DecodeError
{
};

int Sign(int value)
{
    return (value > 0) - (value < 0);
}

// Mismatch control of 11172-2: even reconstructed values move one step towards zero.
int Reconstructed(int value)
{
    if ((value & 1) == 0 && value != 0)
        value -= Sign(value);
    // The limit comes after the step towards zero: 24 becomes 23, -24 becomes -23, and 4000
    // becomes 3999 and then 2047. The result fits the int16_t block.
    return std::clamp(value, -2048, 2047);
}

uint8_t ClampPixel(int value)
{
    return uint8_t(std::clamp(value, 0, 255));
}

} // namespace

// Code 3 gives 25 and code 4 about 29.97. Code 0 gives 0; codes 9 to 15 and those outside the
// table give -1.
double PictureRate(int code)
{
    static const double kRates[16] = {0,
                                      24000.0 / 1001,
                                      24,
                                      25,
                                      30000.0 / 1001,
                                      30,
                                      50,
                                      60000.0 / 1001,
                                      60,
                                      -1,
                                      -1,
                                      -1,
                                      -1,
                                      -1,
                                      -1,
                                      -1};
    return code >= 0 && code < 16 ? kRates[code] : -1;
}

// Holds what must last between units. Sequence fields last until the next sequence header, picture
// fields are set by StartPicture, and slice fields start afresh in DecodeSlice. CountPictures and
// Decode share this state and reset what they need, so either may run first.
struct CMpeg1Decoder::State
{
    State(const VlcTables& t, DecoderLimits l) : tables(t), limits(l) {}

    // Held by reference: the tables must outlive the decoder.
    const VlcTables& tables;
    DecoderLimits limits;
    SequenceInfo info;

    // Sequence.
    bool haveSequence = false;
    // width and height are the visible size; the macroblock counts round it up, and the strides
    // and planes follow the counts.
    int width = 0, height = 0, mbWidth = 0, mbHeight = 0;
    int lumaStride = 0, chromaStride = 0;
    uint8_t intraQ[64] = {};
    uint8_t nonIntraQ[64] = {};

    // References and the B picture: indices into frames.
    Frame frames[3];
    // The two swap between 0 and 1 as references arrive; frame 2 is kept for B pictures, so
    // decoding one does not disturb its references.
    int older = 0, newer = 1;
    // newerDelivered is false while a finished reference waits for its turn in display order. It
    // starts true because nothing is waiting.
    bool olderValid = false, newerValid = false, newerDelivered = true;
    char newerType = 0;

    // The picture being decoded.
    bool inPicture = false;
    bool skipPicture = false;
    int pictureType = 0;
    Frame* current = nullptr;
    const Frame* forward = nullptr;
    const Frame* backward = nullptr;
    bool fullPelForward = false, fullPelBackward = false;
    int forwardCode = 1, backwardCode = 1;
    // One byte per macroblock, 1 once it is decoded or skipped by a slice; FinishPicture conceals
    // those still 0.
    std::vector<uint8_t> done;

    // Slice and macroblock state.
    int quant = 1;
    // Predictors are held at 8 times the pixel value, so 1024 stands for mid-grey 128.
    int dcPredictor[3] = {1024, 1024, 1024};
    // The predictors stay in the units of the stream; the vectors below are in half-pels, after
    // the doubling for full-pel pictures.
    int pmvForward[2] = {0, 0};
    int pmvBackward[2] = {0, 0};
    // The type flags of the macroblock decoded last, which a skipped macroblock in a B picture
    // repeats.
    int lastFlags = 0;
    int mvForward[2] = {0, 0};
    int mvBackward[2] = {0, 0};
    // Scratch space for one block: the block functions clear and fill it, then PutBlock transforms
    // it in place.
    alignas(16) int16_t block[64];

    int delivered = 0;
    // Points at the argument of Decode, so it is of use only while that call runs.
    const PictureSink* sink = nullptr;
    bool stopped = false;

    VeloqErrorCode ParseSequence(const StartCodeUnit& unit, bool counting);
    VeloqErrorCode StartPicture(const StartCodeUnit& unit);
    VeloqErrorCode FinishPicture(bool streamEnded);
    VeloqErrorCode Deliver(const Frame& frame, char type);
    void DecodeSlice(const StartCodeUnit& unit);
    void DecodeMacroblock(BitReader& bits, int address);
    void SkippedMacroblock(int address);
    int MotionComponent(BitReader& bits, int fCode, int* predictor);
    void Predict(int address, bool useForward, const int* mvF, bool useBackward, const int* mvB);
    void IntraBlock(BitReader& bits, int component, bool dcOnly);
    void NonIntraBlock(BitReader& bits);
    void PutBlock(int address, int index, bool add);
    void Conceal(int address);
};

namespace {

// The bits of a VLC table at the reader, or a DecodeError.
const VlcEntry& Read(BitReader& bits, const VlcTable& table)
{
    // Looks ahead by the table's full index width but consumes only the length of the code found;
    // length 0 marks a pattern without a code.
    const VlcEntry& entry = table.Look(bits.Peek(table.IndexBits()));
    if (entry.length == 0)
        throw DecodeError{};
    bits.Skip(entry.length);
    return entry;
}

// The next run and level of a block (the escape's 6-bit run and 8- or 16-bit level
// included); false at the end of the block.
bool RunLevel(BitReader& bits, const VlcTable& table, int* run, int* level)
{
    const VlcEntry& entry = Read(bits, table);
    if (entry.a == kDctEndOfBlock)
        return false;
    if (entry.a == kDctEscape) {
        *run = int(bits.Get(6));
        // Values 1 to 127 stand for themselves and 129 to 255 for value - 256, so 200 is -56. 0
        // and 128 announce a second byte for larger levels: 0, 200 gives 200, and 128, 56 gives 56
        // - 256 = -200.
        int value = int(bits.Get(8));
        if (value == 0)
            value = int(bits.Get(8));
        else if (value == 128)
            value = int(bits.Get(8)) - 256;
        else if (value > 128)
            value -= 256;
        *level = value;
    } else {
        *run = entry.a;
        *level = bits.GetBit() ? -entry.b : entry.b;
    }
    return true;
}

// Copies a size x size block of reference into out with half-pel interpolation (the
// standard's rounding: (a + b + 1) / 2 and (a + b + c + d + 2) / 4), or averages it into out.
void PredictBlock(const uint8_t* reference, ptrdiff_t stride, int x, int y, int mvx, int mvy,
                  int size, uint8_t* out, ptrdiff_t outStride, bool average)
{
    // The shift rounds down and the low bit is the half: -3 gives -2 plus a half, which is -1.5.
    // Dividing by 2 would give -1 and shift the block.
    const int ix = x + (mvx >> 1);
    const int iy = y + (mvy >> 1);
    const bool hx = (mvx & 1) != 0;
    const bool hy = (mvy & 1) != 0;
    const uint8_t* source = reference + iy * stride + ix;
    for (int row = 0; row < size; ++row) {
        // The row below and the column to the right are read only for a half-pel vector;
        // ClampVector keeps them inside the plane.
        const uint8_t* a = source + row * stride;
        const uint8_t* c = a + stride;
        uint8_t* o = out + row * outStride;
        for (int col = 0; col < size; ++col) {
            int value;
            if (hx && hy)
                value = (a[col] + a[col + 1] + c[col] + c[col + 1] + 2) >> 2;
            else if (hx)
                value = (a[col] + a[col + 1] + 1) >> 1;
            else if (hy)
                value = (a[col] + c[col] + 1) >> 1;
            else
                value = a[col];
            // Averaging mixes the second prediction with the first one already in out, so the
            // caller must have written that before.
            o[col] = average ? uint8_t((o[col] + value + 1) >> 1) : uint8_t(value);
        }
    }
}

// A half-pel vector kept so that a size-wide block at position plus the vector (and its
// interpolation neighbour) lies inside extent.
int ClampVector(int mv, int position, int size, int extent)
{
    // For position 16, size 16 and extent 64 the range is -32 to 64. 64 puts the block at 48 to
    // 63; 63 puts it at 47.5 and reads 47 to 63, still inside.
    const int low = -2 * position;
    const int high = 2 * (extent - size - position);
    return std::clamp(mv, low, std::max(low, high));
}

} // namespace

// Parses the header into locals first, so a damaged one leaves the values in use untouched. When
// counting, it stops before the matrices and frames, so that pass needs no picture memory.
VeloqErrorCode CMpeg1Decoder::State::ParseSequence(const StartCodeUnit& unit, bool counting)
{
    BitReader bits(unit.payload.data(), unit.payload.size());
    SequenceInfo next;
    next.width = int(bits.Get(12));
    next.height = int(bits.Get(12));
    next.aspectCode = int(bits.Get(4));
    next.rateCode = int(bits.Get(4));
    next.picturesPerSecond = PictureRate(next.rateCode);
    next.bitRate = bits.Get(18);
    bits.Skip(1); // marker
    next.vbvBufferSize = int(bits.Get(10));
    next.constrained = bits.GetBit();
    uint8_t loadedIntra[64], loadedNonIntra[64];
    // Starts from the defaults each time: a later header that carries no matrices brings these
    // back instead of keeping the earlier ones.
    std::memcpy(loadedIntra, kDefaultIntra, 64);
    std::fill(loadedNonIntra, loadedNonIntra + 64, uint8_t(16));
    if (bits.GetBit()) {
        for (int i = 0; i < 64; ++i)
            loadedIntra[kZigZag[i]] = uint8_t(bits.Get(8));
    }
    if (bits.GetBit()) {
        for (int i = 0; i < 64; ++i)
            loadedNonIntra[kZigZag[i]] = uint8_t(bits.Get(8));
    }
    // One check after the last field covers the reads before it.
    if (bits.Overrun())
        return VE_FILE_CORRUPTED;
    if (next.width == 0 || next.height == 0)
        return VE_FILE_CORRUPTED;
    if (uint64_t(next.width) * uint64_t(next.height) > limits.maxPixels)
        return VE_OUT_OF_MEMORY;
    // Info() keeps describing the first header of a run, even if the size changes later.
    if (!haveSequence)
        info = next;
    if (counting) {
        haveSequence = true;
        return VE_SUCCESS;
    }
    std::memcpy(intraQ, loadedIntra, 64);
    std::memcpy(nonIntraQ, loadedNonIntra, 64);
    // A repeated header of the same size keeps the references, so prediction goes on across it;
    // only the matrices were renewed.
    if (haveSequence && next.width == width && next.height == height)
        return VE_SUCCESS;
    // A new size: what is held is shown, then the references start again.
    if (haveSequence && newerValid && !newerDelivered) {
        const VeloqErrorCode code = Deliver(frames[newer], newerType);
        if (code != VE_SUCCESS)
            return code;
    }
    width = next.width;
    height = next.height;
    // Rounds up to whole macroblocks: a width of 350 gives 365 / 16 = 22 and a luma stride of 352.
    // Blocks at the edges can then be written without a special case.
    mbWidth = (width + 15) / 16;
    mbHeight = (height + 15) / 16;
    lumaStride = mbWidth * 16;
    chromaStride = mbWidth * 8;
    try {
        for (Frame& frame : frames) {
            // 128 is mid-grey, which is what a P picture without an earlier reference predicts
            // from.
            frame.y.assign(size_t(lumaStride) * size_t(mbHeight) * 16, 128);
            frame.cb.assign(size_t(chromaStride) * size_t(mbHeight) * 8, 128);
            frame.cr.assign(size_t(chromaStride) * size_t(mbHeight) * 8, 128);
        }
        done.assign(size_t(mbWidth) * size_t(mbHeight), 0);
    } catch (const std::bad_alloc&) {
        return VE_OUT_OF_MEMORY;
    }
    olderValid = newerValid = false;
    newerDelivered = true;
    haveSequence = true;
    return VE_SUCCESS;
}

// Hands one picture to the sink. The views point into the decoder's own planes, which later
// pictures overwrite, so a sink must copy what it wants to keep.
VeloqErrorCode CMpeg1Decoder::State::Deliver(const Frame& frame, char type)
{
    // After a stop request the remaining calls succeed without showing anything.
    if (stopped)
        return VE_SUCCESS;
    // Exactly maxFrames pictures pass; the next one fails.
    if (uint32_t(delivered) >= limits.maxFrames)
        return VE_OUT_OF_MEMORY;
    DecodedPicture picture;
    picture.number = ++delivered;
    picture.type = type;
    picture.y = PlaneView{frame.y.data(), lumaStride, width, height};
    // 4:2:0 chroma has half the size, rounded up so that an odd last column or row keeps a sample:
    // 351 gives 176.
    picture.cb = PlaneView{frame.cb.data(), chromaStride, (width + 1) / 2, (height + 1) / 2};
    picture.cr = PlaneView{frame.cr.data(), chromaStride, (width + 1) / 2, (height + 1) / 2};
    bool stop = false;
    const VeloqErrorCode code = (*sink)(picture, &stop);
    // A stop is not an error: the sink's own code is returned, and Decode sees the flag and ends.
    if (stop)
        stopped = true;
    return code;
}

// Reads the picture header and picks the frames to decode into and predict from. A header that
// can't be used returns success with inPicture false, so Decode passes over its slices and goes
// on.
VeloqErrorCode CMpeg1Decoder::State::StartPicture(const StartCodeUnit& unit)
{
    BitReader bits(unit.payload.data(), unit.payload.size());
    bits.Skip(10); // temporal reference: the order follows the coding types
    const int type = int(bits.Get(3));
    bits.Skip(16); // vbv delay
    // Set before the checks, so each early return leaves the picture ignored.
    inPicture = false;
    skipPicture = true;
    if (type < kTypeI || type > kTypeD)
        return VE_SUCCESS;
    if (type == kTypeP || type == kTypeB) {
        fullPelForward = bits.GetBit();
        forwardCode = int(bits.Get(3));
        // MotionComponent shifts and reads by the code less one, so 0 can't be used.
        if (forwardCode == 0)
            return VE_SUCCESS;
    }
    if (type == kTypeB) {
        fullPelBackward = bits.GetBit();
        backwardCode = int(bits.Get(3));
        if (backwardCode == 0)
            return VE_SUCCESS;
    }
    if (bits.Overrun())
        return VE_SUCCESS;
    if (type == kTypeB) {
        // Without two references (an open group at the start) a B picture is not shown.
        if (!olderValid || !newerValid)
            return VE_SUCCESS;
        current = &frames[2];
        forward = &frames[older];
        backward = &frames[newer];
    } else {
        // The reference held back is next in display order.
        if (newerValid && !newerDelivered) {
            // Marked before the call, so that the same picture is not offered again at the end.
            newerDelivered = true;
            const VeloqErrorCode code = Deliver(frames[newer], newerType);
            if (code != VE_SUCCESS || stopped)
                return code;
        }
        // The former newer reference becomes the older one, and the buffer of the former older one
        // is overwritten. newerValid stays false until FinishPicture, so a picture cut off halfway
        // does not become a reference.
        std::swap(older, newer);
        olderValid = newerValid;
        newerValid = false;
        current = &frames[newer];
        forward = &frames[older]; // grey until a reference was decoded
        backward = nullptr;
    }
    pictureType = type;
    std::fill(done.begin(), done.end(), uint8_t(0));
    inPicture = true;
    skipPicture = false;
    return VE_SUCCESS;
}

// Closes the current picture, if there is one. A B picture is shown at once; the others are held,
// because B pictures that follow in the stream come before them in display order. StartPicture or
// the end of Decode releases them.
VeloqErrorCode CMpeg1Decoder::State::FinishPicture(bool streamEnded)
{
    if (!inPicture)
        return VE_SUCCESS;
    inPicture = false;
    // Gaps are concealed when another start code closed the picture, but an incomplete picture at
    // the end of a stream without an end code is dropped.
    const bool complete = std::all_of(done.begin(), done.end(), [](uint8_t d) { return d != 0; });
    if (!complete && streamEnded)
        return VE_FILE_READ; // cut off: not shown, and no reference
    for (int address = 0; address < mbWidth * mbHeight; ++address) {
        if (!done[size_t(address)])
            Conceal(address);
    }
    // StartPicture lets types 1 to 4 through, so the question mark at index 0 is not reached.
    const char type = "?IPBD"[pictureType];
    if (pictureType == kTypeB)
        return Deliver(*current, type);
    newerValid = true;
    newerDelivered = false;
    newerType = type;
    return VE_SUCCESS;
}

void CMpeg1Decoder::State::Conceal(int address)
{
    // Addresses run row by row: with 22 macroblocks per row, address 25 is column 3 of row 1.
    const int mbx = address % mbWidth, mby = address / mbWidth;
    const bool copy = pictureType == kTypeP || pictureType == kTypeB;
    for (int plane = 0; plane < 3; ++plane) {
        const int size = plane == 0 ? 16 : 8;
        const int stride = plane == 0 ? lumaStride : chromaStride;
        std::vector<uint8_t>& to = plane == 0 ? current->y : plane == 1 ? current->cb : current->cr;
        const std::vector<uint8_t>& from = plane == 0   ? forward->y
                                           : plane == 1 ? forward->cb
                                                        : forward->cr;
        for (int row = 0; row < size; ++row) {
            const size_t at = size_t(mby * size + row) * size_t(stride) + size_t(mbx * size);
            if (copy)
                std::memcpy(&to[at], &from[at], size_t(size));
            else
                std::memset(&to[at], 128, size_t(size));
        }
    }
}

// Decodes macroblocks until the data ends or an error is thrown. Each finished one is marked in
// done, so after damage the ones before it stay and the rest is left to FinishPicture.
void CMpeg1Decoder::State::DecodeSlice(const StartCodeUnit& unit)
{
    const int row = unit.code - kFirstSlice;
    // The start code can name a row that the picture does not have.
    if (row >= mbHeight)
        return;
    BitReader bits(unit.payload.data(), unit.payload.size());
    try {
        quant = int(bits.Get(5));
        if (quant == 0)
            return;
        while (bits.GetBit()) {
            bits.Skip(8); // extra information
            if (bits.Overrun())
                return;
        }
        // Predictors start afresh in each slice, so damage in one slice does not carry over into
        // the next.
        dcPredictor[0] = dcPredictor[1] = dcPredictor[2] = 1024;
        pmvForward[0] = pmvForward[1] = pmvBackward[0] = pmvBackward[1] = 0;
        lastFlags = 0;
        // One before the row, because the first increment is at least 1: with 22 per row, row 2
        // starts from 43 and an increment of 1 gives 44, its first column.
        int address = row * mbWidth - 1;
        bool first = true;
        const int count = mbWidth * mbHeight;
        for (;;) {
            int increment = 0;
            for (;;) {
                const VlcEntry& entry = Read(bits, tables.macroblockAddress);
                if (entry.a == kMbStuffing)
                    continue;
                if (entry.a == kMbEscape) {
                    // An escape adds 33 and another code follows: escape and then 5 gives 38. The
                    // limit stops a run of escapes that leads outside the picture.
                    increment += 33;
                    if (increment > count)
                        throw DecodeError{};
                    continue;
                }
                increment += entry.a;
                break;
            }
            if (bits.Overrun())
                throw DecodeError{};
            if (!first && increment > 1) {
                if (pictureType == kTypeI || pictureType == kTypeD || address + increment >= count)
                    throw DecodeError{};
                for (int skipped = address + 1; skipped < address + increment; ++skipped)
                    SkippedMacroblock(skipped);
            }
            address += increment;
            if (address < 0 || address >= count)
                throw DecodeError{};
            first = false;
            // Comes after the skipped ones, because they repeat the flags and vectors that this
            // call replaces.
            DecodeMacroblock(bits, address);
            if (bits.Overrun())
                throw DecodeError{};
            done[size_t(address)] = 1;
            if (bits.AtEnd())
                break;
        }
    } catch (const DecodeError&) {
        // The rest of the slice is left to the concealment.
    }
}

// Rebuilds a macroblock that the stream left out, from prediction alone. In a P picture it is a
// plain copy that also resets the vector predictor; in a B picture it repeats the previous
// prediction, which must not have been intra.
void CMpeg1Decoder::State::SkippedMacroblock(int address)
{
    dcPredictor[0] = dcPredictor[1] = dcPredictor[2] = 1024;
    if (pictureType == kTypeP) {
        pmvForward[0] = pmvForward[1] = 0;
        const int zero[2] = {0, 0};
        Predict(address, true, zero, false, nullptr);
    } else {
        // B: the macroblock before's direction and vectors.
        if (lastFlags & kMbIntra || !(lastFlags & (kMbForward | kMbBackward)))
            throw DecodeError{};
        Predict(address, (lastFlags & kMbForward) != 0, mvForward, (lastFlags & kMbBackward) != 0,
                mvBackward);
    }
    done[size_t(address)] = 1;
}

// Reads one vector component as a difference from the predictor and stores the result as the next
// predictor. With fCode 3, f is 4; code 5 and remainder 2 give (5 - 1) * 4 + 2 + 1 = 19.
int CMpeg1Decoder::State::MotionComponent(BitReader& bits, int fCode, int* predictor)
{
    const int code = Read(bits, tables.motion).a;
    const int rSize = fCode - 1;
    const int f = 1 << rSize;
    int delta = code;
    if (f != 1 && code != 0) {
        const int r = int(bits.Get(rSize));
        delta = (std::abs(code) - 1) * f + r + 1;
        if (code < 0)
            delta = -delta;
    }
    int value = *predictor + delta;
    // Values wrap within -16 * f to 16 * f - 1. For f = 4 that is -64 to 63, so a predictor of 50
    // plus 19 gives 69, which becomes 69 - 128 = -59.
    if (value > 16 * f - 1)
        value -= 32 * f;
    else if (value < -16 * f)
        value += 32 * f;
    *predictor = value;
    return value;
}

// Reads one macroblock in stream order: type, quantiser, forward vector, backward vector, pattern,
// blocks. The reads can't be rearranged, since the position of each depends on the one before.
void CMpeg1Decoder::State::DecodeMacroblock(BitReader& bits, int address)
{
    const VlcTable* typeTable = pictureType == kTypeI   ? &tables.macroblockTypeI
                                : pictureType == kTypeP ? &tables.macroblockTypeP
                                : pictureType == kTypeB ? &tables.macroblockTypeB
                                                        : &tables.macroblockTypeD;
    const int flags = Read(bits, *typeTable).a;
    if (flags & kMbQuant) {
        const int scale = int(bits.Get(5));
        if (scale == 0)
            throw DecodeError{};
        // Stays in force for the following macroblocks of the slice until another one changes it.
        quant = scale;
    }
    if (flags & kMbForward) {
        mvForward[0] = MotionComponent(bits, forwardCode, &pmvForward[0]);
        mvForward[1] = MotionComponent(bits, forwardCode, &pmvForward[1]);
        // Only the vector is doubled; the predictor keeps the undoubled value for the next
        // difference.
        if (fullPelForward) {
            mvForward[0] *= 2;
            mvForward[1] *= 2;
        }
    }
    if (flags & kMbBackward) {
        mvBackward[0] = MotionComponent(bits, backwardCode, &pmvBackward[0]);
        mvBackward[1] = MotionComponent(bits, backwardCode, &pmvBackward[1]);
        if (fullPelBackward) {
            mvBackward[0] *= 2;
            mvBackward[1] *= 2;
        }
    }
    int pattern = 0;
    if (flags & kMbPattern) {
        pattern = Read(bits, tables.codedBlockPattern).a;
    }
    // Kept for SkippedMacroblock, which checks it in B pictures.
    lastFlags = flags;
    if (flags & kMbIntra) {
        // Intra macroblocks have no vectors, so the next difference counts from zero.
        pmvForward[0] = pmvForward[1] = pmvBackward[0] = pmvBackward[1] = 0;
        for (int index = 0; index < 6; ++index) {
            // Blocks 0 to 3 are luma, 4 and 5 the chroma blocks: index - 3 gives components 1 and
            // 2, each with its own DC predictor.
            IntraBlock(bits, index < 4 ? 0 : index - 3, pictureType == kTypeD);
            PutBlock(address, index, false);
        }
        if (pictureType == kTypeD && !bits.GetBit())
            throw DecodeError{}; // end of macroblock
        return;
    }
    // DC prediction runs only across neighbouring intra macroblocks; others set it back to
    // mid-grey.
    dcPredictor[0] = dcPredictor[1] = dcPredictor[2] = 1024;
    // Without a vector, a P macroblock predicts from the same place, so vector and predictor are
    // both zero.
    if (pictureType == kTypeP && !(flags & kMbForward)) {
        pmvForward[0] = pmvForward[1] = 0;
        mvForward[0] = mvForward[1] = 0;
    }
    const bool useForward = pictureType == kTypeP || (flags & kMbForward) != 0;
    // The prediction must be in the frame before the blocks below, because PutBlock adds the
    // differences to it.
    Predict(address, useForward, mvForward, (flags & kMbBackward) != 0, mvBackward);
    for (int index = 0; index < 6; ++index) {
        // The six pattern bits go from block 0 at 32 down to block 5 at 1; a block whose bit is
        // clear keeps the bare prediction.
        if (pattern & (32 >> index)) {
            NonIntraBlock(bits);
            PutBlock(address, index, true);
        }
    }
}

// Writes the prediction for one macroblock into the current frame. The first direction in use
// overwrites and the second is averaged in, so a macroblock with only a backward vector is written
// plainly.
void CMpeg1Decoder::State::Predict(int address, bool useForward, const int* mvF, bool useBackward,
                                   const int* mvB)
{
    const int mbx = address % mbWidth, mby = address / mbWidth;
    const int planeWidth = mbWidth * 16, planeHeight = mbHeight * 16;
    bool average = false;
    for (int direction = 0; direction < 2; ++direction) {
        const bool use = direction == 0 ? useForward : useBackward;
        if (!use)
            continue;
        const Frame* reference = direction == 0 ? forward : backward;
        const int* mv = direction == 0 ? mvF : mvB;
        const int x = mbx * 16, y = mby * 16;
        // Limits are taken from the padded planes, not the visible size, so a vector may point
        // into the padding.
        const int mvx = ClampVector(mv[0], x, 16, planeWidth);
        const int mvy = ClampVector(mv[1], y, 16, planeHeight);
        PredictBlock(reference->y.data(), lumaStride, x, y, mvx, mvy, 16,
                     current->y.data() + y * lumaStride + x, lumaStride, average);
        // Chroma vectors are half the luma ones, truncated towards zero.
        const int cx = mbx * 8, cy = mby * 8;
        // The luma vector is halved after clamping: -3 gives -1. It is clamped again against the
        // chroma plane.
        const int cmvx = ClampVector(mvx / 2, cx, 8, planeWidth / 2);
        const int cmvy = ClampVector(mvy / 2, cy, 8, planeHeight / 2);
        PredictBlock(reference->cb.data(), chromaStride, cx, cy, cmvx, cmvy, 8,
                     current->cb.data() + cy * chromaStride + cx, chromaStride, average);
        PredictBlock(reference->cr.data(), chromaStride, cx, cy, cmvx, cmvy, 8,
                     current->cr.data() + cy * chromaStride + cx, chromaStride, average);
        // Set only after a direction was written, since averaging needs something already in the
        // frame.
        average = true;
    }
}

// Decodes one intra block into block: the DC value as a difference from its component's predictor,
// then run and level pairs up to the end of the block. D pictures stop after the DC value.
void CMpeg1Decoder::State::IntraBlock(BitReader& bits, int component, bool dcOnly)
{
    std::memset(block, 0, sizeof block);
    const int size = Read(bits, component == 0 ? tables.dcSizeLuma : tables.dcSizeChroma).a;
    int difference = 0;
    if (size > 0) {
        difference = int(bits.Get(size));
        // The lower half of the range stands for negative values: with size 3, 5 stays 5, while 2
        // becomes 2 + 1 - 8 = -5.
        if (difference < (1 << (size - 1)))
            difference = difference + 1 - (1 << size);
    }
    // The step is 8, whatever the quantiser: 1024 with a difference of -5 gives 984. Clamping
    // keeps a damaged difference from pushing the predictor out of range.
    const int dc = std::clamp(dcPredictor[component] + difference * 8, 0, 2047);
    dcPredictor[component] = dc;
    block[0] = int16_t(dc);
    if (dcOnly)
        return;
    int i = 0;
    int run, level;
    while (RunLevel(bits, tables.dctNext, &run, &level)) {
        // run counts the zeros before the coefficient. i starts at 0, the DC place, so a first run
        // of 0 lands on 1.
        i += run + 1;
        // Checked before the write: a run from a damaged stream could otherwise index beyond the
        // 64 entries.
        if (i > 63 || bits.Overrun())
            throw DecodeError{};
        const int position = kZigZag[i];
        // Level 3, quantiser 4 and matrix entry 16 give 192 / 8 = 24, which Reconstructed makes
        // 23.
        block[position] = int16_t(Reconstructed(level * quant * intraQ[position] / 8));
    }
}

void CMpeg1Decoder::State::NonIntraBlock(BitReader& bits)
{
    std::memset(block, 0, sizeof block);
    // Starts before the DC place, because here that coefficient is coded as a run and level like
    // the others.
    int i = -1;
    int run, level;
    // The first coefficient has its own table, since a coded block does not begin with an end of
    // block.
    for (bool first = true; RunLevel(bits, first ? tables.dctFirst : tables.dctNext, &run, &level);
         first = false) {
        i += run + 1;
        if (i > 63 || level == 0 || bits.Overrun())
            throw DecodeError{};
        const int position = kZigZag[i];
        // Half a step is added away from zero: level 2, quantiser 4 and entry 16 give 5 * 64 / 16
        // = 20, then 19. Level -2 gives -19.
        block[position] =
            int16_t(Reconstructed((2 * level + Sign(level)) * quant * nonIntraQ[position] / 16));
    }
}

// Transforms the block in place and writes it to its part of the macroblock: replacing the pixels
// for intra blocks, adding to the prediction for others.
void CMpeg1Decoder::State::PutBlock(int address, int index, bool add)
{
    InverseDct(block);
    const int mbx = address % mbWidth, mby = address / mbWidth;
    uint8_t* out;
    ptrdiff_t stride;
    if (index < 4) {
        stride = lumaStride;
        out =
            current->y.data() + (mby * 16 + (index >> 1) * 8) * stride + mbx * 16 + (index & 1) * 8;
    } else {
        stride = chromaStride;
        out = (index == 4 ? current->cb.data() : current->cr.data()) + (mby * 8) * stride + mbx * 8;
    }
    for (int row = 0; row < 8; ++row) {
        uint8_t* o = out + row * stride;
        const int16_t* in = block + row * 8;
        for (int col = 0; col < 8; ++col)
            o[col] = ClampPixel(add ? o[col] + in[col] : in[col]);
    }
}

CMpeg1Decoder::CMpeg1Decoder(const VlcTables& tables, DecoderLimits limits)
    : m_state(std::make_unique<State>(tables, limits))
{
}

// Defined here, where State is a complete type, because unique_ptr needs that to delete it.
CMpeg1Decoder::~CMpeg1Decoder() = default;

const SequenceInfo& CMpeg1Decoder::Info() const
{
    return m_state->info;
}

// Walks the stream and reads headers only, without decoding slices. B pictures count only after
// two references, in line with StartPicture, which does not show them earlier.
VeloqErrorCode CMpeg1Decoder::CountPictures(ByteSource* source, int* count)
{
    *count = 0;
    State& s = *m_state;
    s.haveSequence = false;
    s.info = SequenceInfo{};
    VideoDemuxer demuxer(source);
    if (demuxer.Kind() == StreamKind::Mpeg2System)
        return VE_UNKNOWN_FILE_TYPE;
    UnitReader units(&demuxer, s.limits.maxUnitBytes);
    StartCodeUnit unit;
    int references = 0;
    int pictures = 0;
    bool afterSequence = false;
    while (units.Next(&unit)) {
        if (unit.code == kSequenceHeader) {
            const VeloqErrorCode code = s.ParseSequence(unit, true);
            if (code != VE_SUCCESS)
                return code;
            afterSequence = true;
            continue;
        }
        // An extension directly after a sequence header marks MPEG-2 video, which is not handled
        // here.
        if (unit.code == kExtensionStart && afterSequence)
            return VE_UNKNOWN_FILE_TYPE;
        afterSequence = false;
        if (unit.code != kPictureStart || !s.haveSequence || unit.payload.size() < 2)
            continue;
        // The 10-bit temporal reference fills the first byte and two bits of the second; the type
        // is the next three bits, so a second byte of 0x10 gives 2, a P picture.
        const int type = unit.payload[1] >> 3 & 7;
        if (type == kTypeB) {
            if (references >= 2)
                ++pictures;
        } else if (type >= kTypeI && type <= kTypeD) {
            ++references;
            ++pictures;
        }
        if (uint32_t(pictures) > s.limits.maxFrames)
            return VE_OUT_OF_MEMORY;
    }
    // Asked again after reading, since the kind may not be settled before units have been taken.
    if (demuxer.Kind() == StreamKind::Mpeg2System)
        return VE_UNKNOWN_FILE_TYPE;
    if (!s.haveSequence || pictures == 0)
        return VE_FILE_CORRUPTED;
    *count = pictures;
    return VE_SUCCESS;
}

// Runs the whole stream: slices go to DecodeSlice, while the next header closes the picture with
// FinishPicture and opens another with StartPicture. Pictures reach the sink in display order. An
// error at the end does not take back those already shown.
VeloqErrorCode CMpeg1Decoder::Decode(ByteSource* source, const PictureSink& sink)
{
    State& s = *m_state;
    // Clearing this makes the first header allocate and grey the frames again, so no pixels of an
    // earlier run remain.
    s.haveSequence = false;
    s.info = SequenceInfo{};
    s.inPicture = s.skipPicture = false;
    s.olderValid = s.newerValid = false;
    s.newerDelivered = true;
    s.delivered = 0;
    s.stopped = false;
    s.sink = &sink;
    VideoDemuxer demuxer(source);
    if (demuxer.Kind() == StreamKind::Mpeg2System)
        return VE_UNKNOWN_FILE_TYPE;
    UnitReader units(&demuxer, s.limits.maxUnitBytes);
    StartCodeUnit unit;
    bool afterSequence = false;
    bool ended = false; // by a sequence end code
    VeloqErrorCode code = VE_SUCCESS;
    while (code == VE_SUCCESS && !s.stopped && units.Next(&unit)) {
        const uint8_t startCode = unit.code;
        if (startCode >= kFirstSlice && startCode <= kLastSlice) {
            // A clipped slice is left out entirely, and its macroblocks are concealed when the
            // picture is closed.
            if (s.inPicture && !unit.clipped)
                s.DecodeSlice(unit);
            continue;
        }
        if (startCode == kExtensionStart && afterSequence)
            return VE_UNKNOWN_FILE_TYPE;
        afterSequence = false;
        if (startCode == kSequenceHeader || startCode == kGroupStart ||
            startCode == kPictureStart || startCode == kSequenceEnd) {
            // Comes before the new header is parsed, because that may change the size, the
            // references or the current frame, all of which the open picture still needs.
            code = s.FinishPicture(false);
            if (code != VE_SUCCESS)
                break;
        }
        ended = startCode == kSequenceEnd;
        if (startCode == kSequenceHeader) {
            code = s.ParseSequence(unit, false);
            afterSequence = code == VE_SUCCESS;
        } else if (startCode == kPictureStart && s.haveSequence) {
            code = s.StartPicture(unit);
        }
    }
    if (code != VE_SUCCESS || s.stopped)
        return code;
    if (demuxer.Kind() == StreamKind::Mpeg2System)
        return VE_UNKNOWN_FILE_TYPE;
    const bool cut = demuxer.Truncated();
    // After an end code the picture is already closed and this does nothing; otherwise an
    // incomplete last picture is dropped and gives VE_FILE_READ.
    code = s.FinishPicture(!ended);
    // This error is kept for later rather than returned, so that a reference still held back is
    // shown first.
    if (code == VE_FILE_READ)
        s.inPicture = false;
    else if (code != VE_SUCCESS)
        return code;
    // No further reference will come to release the one held back, so it is shown here.
    if (s.newerValid && !s.newerDelivered) {
        s.newerDelivered = true;
        const VeloqErrorCode delivered = s.Deliver(s.frames[s.newer], s.newerType);
        if (delivered != VE_SUCCESS)
            return delivered;
    }
    if (s.stopped)
        return VE_SUCCESS;
    if (code == VE_FILE_READ || cut)
        return VE_FILE_READ;
    // A stream that ran to its end without showing a picture counts as damaged.
    if (!s.haveSequence || s.delivered == 0)
        return VE_FILE_CORRUPTED;
    return VE_SUCCESS;
}

} // namespace mpeg1

namespace mpeg1 {

// Enlarges the chroma planes to luma size, first down the columns and then along the rows, and
// converts each pixel to BGR. stride is signed: with bgr at the last row, a negative one writes
// the picture bottom-up.
void ConvertToBgr(const DecodedPicture& picture, uint8_t* bgr, ptrdiff_t stride)
{
    const int width = picture.y.width, height = picture.y.height;
    const int chromaWidth = picture.cb.width, chromaHeight = picture.cb.height;
    if (width <= 0 || height <= 0 || chromaWidth <= 0 || chromaHeight <= 0)
        return;
    // Chroma samples sit centred between the luma samples, so a luma sample lies a quarter of
    // the chroma spacing from its nearest chroma sample; a four-tap cubic (Keys, a = -0.6)
    // interpolates at those two phases. Weights in 1/320: even positions take the samples
    // k-2..k+1, odd ones k-1..k+2.
    static constexpr int kEven[4] = {-9, 77, 279, -27};
    // Each set adds up to 320, so the two passes together scale by 320 * 320 = 102400, which the
    // conversion below divides out.
    static constexpr int kOdd[4] = {-27, 279, 77, -9};
    std::vector<int> cbRow(static_cast<size_t>(chromaWidth));
    std::vector<int> crRow(static_cast<size_t>(chromaWidth));
    const auto tap = [](int index, int count) { return std::clamp(index, 0, count - 1); };
    for (int y = 0; y < height; ++y) {
        const int k = y >> 1;
        const int* weights = (y & 1) ? kOdd : kEven;
        const int firstRow = (y & 1) ? k - 1 : k - 2;
        for (int c = 0; c < chromaWidth; ++c) {
            int u = 0, v = 0;
            for (int t = 0; t < 4; ++t) {
                const ptrdiff_t row = tap(firstRow + t, chromaHeight);
                u += weights[t] * picture.cb.data[row * picture.cb.stride + c];
                v += weights[t] * picture.cr.data[row * picture.cr.stride + c];
            }
            // Kept unscaled, so rounding happens once, at the end. The largest sum, 255 * (279 +
            // 77) = 90780, fits an int.
            cbRow[size_t(c)] = u;
            crRow[size_t(c)] = v;
        }
        const uint8_t* luma = picture.y.data + y * picture.y.stride;
        uint8_t* out = bgr + y * stride;
        for (int x = 0; x < width; ++x) {
            const int j = x >> 1;
            const int* w = (x & 1) ? kOdd : kEven;
            const int first = (x & 1) ? j - 1 : j - 2;
            int64_t u = 0, v = 0;
            for (int t = 0; t < 4; ++t) {
                const size_t at = size_t(tap(first + t, chromaWidth));
                u += int64_t(w[t]) * cbRow[at];
                v += int64_t(w[t]) * crRow[at];
            }
            // BT.601, limited range.
            const float cb = float(u) * (1.0f / 102400.0f) - 128.0f;
            const float cr = float(v) * (1.0f / 102400.0f) - 128.0f;
            // Luma 16 becomes 0 and 235 becomes 1.164383 * 219, about 255.
            const float l = 1.164383f * (float(luma[x]) - 16.0f);
            const auto put = [](float value) {
                // Adding a half makes the cast round: 99.6 gives 100. Clamping then catches what
                // the cubic overshoots and colours outside RGB.
                return uint8_t(std::clamp(int(value + 0.5f), 0, 255));
            };
            out[x * 3 + 0] = put(l + 2.017232f * cb);
            out[x * 3 + 1] = put(l - 0.391762f * cb - 0.812968f * cr);
            out[x * 3 + 2] = put(l + 1.596027f * cr);
        }
    }
}

} // namespace mpeg1
