// zlib 1.2 API: deflateInit_, deflate, deflateEnd, inflateInit_, inflate, inflateEnd,
// inflateValidate; RFC 1950 for the Adler-32 check.
#include <formats/zlib_stream.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kDeflateLevel = 7;
// EndDeflate runs at most 1 << 20 rounds with this much space each, so it can drain up to 1 GiB of
// pending output.
constexpr uInt kDiscardBytes = 1024;

// The done counts are positions within the buffers, so a count above its length is refused: Bind
// subtracts them unsigned, and 6 done of 5 would give 4294967295 bytes available. A null buffer is
// accepted only with length 0.
bool ArgumentsBad(const void* input, uint32_t inputLength, const uint32_t* inputDone,
                  const void* output, uint32_t outputLength, const uint32_t* outputDone)
{
    if (inputDone == nullptr || outputDone == nullptr)
        return true;
    if (*inputDone > inputLength || *outputDone > outputLength)
        return true;
    return (input == nullptr && inputLength != 0) || (output == nullptr && outputLength != 0);
}

constexpr uint32_t kAdlerBase = 65521;
// The most bytes summed before the sums are reduced: zlib's bound, a multiple of 16.
constexpr size_t kAdlerBlock = 5552;

} // namespace

// Continues from an earlier result, so data may be summed in pieces; a new sum starts from 1. The
// low half a is the sum of the bytes and the high half b the sum of every value a has taken. From
// 1, the single byte 97 gives a = 98 and b = 98, so 0x00620062. Length 0 returns adler unchanged.
uint32_t ZlibAdler32(uint32_t adler, const uint8_t* data, size_t length)
{
    uint32_t a = adler & 0xFFFF;
    uint32_t b = adler >> 16;
#if defined(__SSE2__)
    // Sixteen bytes at a step: their sum by psadbw, and their sums weighted 16 down to 1 (what
    // each byte adds to b within the step) by pmaddwd; b also takes 16 times the steps' running
    // sum of a.
    const __m128i zero = _mm_setzero_si128();
    const __m128i weightsLow = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
    const __m128i weightsHigh = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
    while (length >= 16) {
        // Rounds down to whole steps: 100 bytes give a block of 96 and leave 4 to the byte loop
        // below.
        const size_t block = std::min(length, kAdlerBlock) & ~size_t(15);
        __m128i sums = zero;
        __m128i running = zero;
        __m128i weighted = zero;
        for (size_t i = 0; i < block; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            // Must come before this step's bytes are added to sums: running gathers only what
            // earlier steps had reached, while the bytes of the current step are counted by
            // weighted.
            running = _mm_add_epi32(running, sums);
            sums = _mm_add_epi32(sums, _mm_sad_epu8(v, zero));
            weighted = _mm_add_epi32(
                weighted, _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(v, zero), weightsLow),
                                        _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), weightsHigh)));
        }
        // Adds the four 32-bit lanes: 0x4E swaps the two halves, 0xB1 swaps the neighbours, and
        // after both additions the lowest lane holds the total. Widening to 64 bits keeps the
        // multiplication by 16 from wrapping.
        auto total = [](__m128i v) {
            v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0x4E));
            v = _mm_add_epi32(v, _mm_shuffle_epi32(v, 0xB1));
            return uint64_t(uint32_t(_mm_cvtsi128_si32(v)));
        };
        // Uses a as it was before the block, since that value enters b once per byte; a may be
        // updated only after this line.
        const uint64_t newB = b + uint64_t(block) * a + 16 * total(running) + total(weighted);
        a = uint32_t((a + total(sums)) % kAdlerBase);
        b = uint32_t(newB % kAdlerBase);
        data += block;
        length -= block;
    }
#endif
    // Takes the tail of under 16 bytes after the vector loop, or everything where SSE2 is absent.
    // From halves of at most 65520, a full block of 255s brings b to 5553 * 65520 + 255 * 5552 *
    // 5553 / 2 = 4294690200, just under 2^32, so reducing once per block is enough.
    while (length > 0) {
        const size_t block = std::min(length, kAdlerBlock);
        for (size_t i = 0; i < block; ++i) {
            a += data[i];
            b += a;
        }
        a %= kAdlerBase;
        b %= kAdlerBase;
        data += block;
        length -= block;
    }
    return b << 16 | a;
}

// At most one of deflating and inflating is true, because both Begin methods refuse while either
// is set. They tell which zlib state has to be released. ended and lastResult outlive End, and
// strategy carries over from one stream to the next.
struct CZlibStream::State
{
    z_stream stream;
    bool deflating = false;
    bool inflating = false;
    int lastResult = Z_OK;
    bool ended = false;
    int strategy = Z_DEFAULT_STRATEGY;
    // Inflate's check made here rather than by zlib (which still reads the trailer): the
    // running Adler-32 of the output, the last four bytes consumed (the trailer once the stream
    // has ended), and a failed check, after which zlib would answer only its data error.
    bool ownCheck = false;
    uint32_t check = 1;
    uint8_t lastIn[4] = {};
    bool checkFailed = false;

    State() { Clear(); }
    // Slides a four-byte window over the consumed input, so a trailer split between calls is still
    // whole at the end. Holding 1 2 3 4 and given 5, it keeps 2 3 4 5. A count of 0 changes
    // nothing.
    void KeepLastIn(const Bytef* in, size_t count)
    {
        if (count >= 4) {
            std::memcpy(lastIn, in + count - 4, 4);
        } else if (count > 0) {
            // The two ranges overlap whenever count is below 4, hence memmove.
            std::memmove(lastIn, lastIn + count, 4 - count);
            std::memcpy(lastIn + 4 - count, in, count);
        }
    }
    // Null allocators make zlib use its own, and they have to be set before an init call. Only the
    // stream is reset here; the Begin methods reset the other fields they need.
    void Clear()
    {
        std::memset(&stream, 0, sizeof stream);
        stream.zalloc = Z_NULL;
        stream.zfree = Z_NULL;
        stream.opaque = Z_NULL;
    }
    // Lengths describe the whole buffers and the done counts say where to go on: 5000 with 100
    // done gives 4900 bytes starting at offset 100. As this runs on each call, zlib keeps no
    // caller pointer that matters later, and buffers may move in between.
    void Bind(const void* input, uint32_t inputLength, uint32_t inputDone, void* output,
              uint32_t outputLength, uint32_t outputDone)
    {
        stream.next_in = const_cast<Bytef*>(static_cast<const Bytef*>(input)) + inputDone;
        stream.avail_in = inputLength - inputDone;
        stream.next_out = static_cast<Bytef*>(output) + outputDone;
        stream.avail_out = outputLength - outputDone;
        if (input == nullptr)
            stream.next_in = Z_NULL;
        if (output == nullptr)
            stream.next_out = Z_NULL;
    }
};

CZlibStream::CZlibStream() : m_state(std::make_unique<State>()) {}

// Releases whatever was left open. Unlike EndDeflate it does not finish the stream first, and the
// result is dropped.
CZlibStream::~CZlibStream()
{
    if (m_state->deflating)
        deflateEnd(&m_state->stream);
    if (m_state->inflating)
        inflateEnd(&m_state->stream);
}

// Only stores the value, so a stream already open keeps its strategy. A value zlib does not accept
// shows up later, as a failure of BeginDeflate.
void CZlibStream::SetStrategy(int strategy)
{
    m_state->strategy = strategy;
}

VeloqErrorCode CZlibStream::BeginDeflate()
{
    State& s = *m_state;
    if (s.deflating || s.inflating)
        return VE_ZLIB_FAILED;
    s.Clear();
    s.ended = false;
    // Positive window bits select the zlib format, with its header and Adler-32 trailer. If this
    // fails, deflating stays false, so nothing will try to release the stream.
    s.lastResult = deflateInit2(&s.stream, kDeflateLevel, Z_DEFLATED, MAX_WBITS, 8, s.strategy);
    if (s.lastResult == Z_MEM_ERROR)
        return VE_OUT_OF_MEMORY;
    if (s.lastResult != Z_OK)
        return VE_ZLIB_FAILED;
    s.deflating = true;
    return VE_SUCCESS;
}

// The input still left chooses the mode: with some left the call compresses, with none it finishes
// the stream. A caller must therefore not pass empty input just to fetch output, because nothing
// can be added after that. VE_SUCCESS does not mean all input was taken; the counts and IsEnded
// tell how far it got.
VeloqErrorCode CZlibStream::Deflate(const void* input, uint32_t inputLength, uint32_t* inputDone,
                                    void* output, uint32_t outputLength, uint32_t* outputDone)
{
    State& s = *m_state;
    if (!s.deflating ||
        ArgumentsBad(input, inputLength, inputDone, output, outputLength, outputDone))
        return VE_INVALID_PARAMETER;
    if (*inputDone == inputLength && *outputDone == outputLength)
        return VE_FILE_NOT_ACCESSIBLE;
    s.Bind(input, inputLength, *inputDone, output, outputLength, *outputDone);
    const uInt inputStart = s.stream.avail_in;
    const uInt outputStart = s.stream.avail_out;
    VeloqErrorCode result = VE_SUCCESS;
    if (s.stream.avail_in > 0) {
        while (s.stream.avail_in > 0 && s.stream.avail_out > 0) {
            s.lastResult = deflate(&s.stream, Z_NO_FLUSH);
            if (s.lastResult < 0 && s.lastResult != Z_BUF_ERROR) {
                result = VE_ZLIB_FAILED;
                break;
            }
            // No progress was possible, which zlib does not treat as fatal, so the call still
            // returns success.
            if (s.lastResult == Z_BUF_ERROR)
                break;
        }
    } else if (!s.ended) {
        // Z_OK here means the output filled up before the end, and the next call with no input
        // left resumes. Once the stream has ended, such calls change nothing and succeed.
        while (s.stream.avail_out > 0) {
            s.lastResult = deflate(&s.stream, Z_FINISH);
            if (s.lastResult == Z_STREAM_END) {
                s.ended = true;
                break;
            }
            if (s.lastResult < 0 && s.lastResult != Z_BUF_ERROR) {
                result = VE_ZLIB_FAILED;
                break;
            }
            if (s.lastResult == Z_BUF_ERROR)
                break;
        }
    }
    *inputDone += inputStart - s.stream.avail_in;
    *outputDone += outputStart - s.stream.avail_out;
    return result;
}

// Finishes a stream that has not ended, but the bytes go to a scratch buffer and are lost. A
// caller who wants the complete stream must call Deflate until IsEnded before coming here.
VeloqErrorCode CZlibStream::EndDeflate()
{
    State& s = *m_state;
    if (!s.deflating)
        return VE_ZLIB_FAILED;
    Bytef discard[kDiscardBytes];
    // Each round either produces output or reaches the end; a stream that does neither is
    // broken, and the bound keeps it from spinning.
    for (int round = 0; !s.ended && round < 1 << 20; ++round) {
        s.stream.next_in = Z_NULL;
        s.stream.avail_in = 0;
        s.stream.next_out = discard;
        s.stream.avail_out = kDiscardBytes;
        s.lastResult = deflate(&s.stream, Z_FINISH);
        if (s.lastResult == Z_STREAM_END)
            s.ended = true;
        else if (s.lastResult != Z_OK)
            break;
    }
    // Runs however the loop ended, so the memory is released and the object can begin again even
    // when the result is a failure. Its code is kept out of lastResult, which still shows the last
    // deflate call.
    int released = deflateEnd(&s.stream);
    s.deflating = false;
    if (!s.ended || released != Z_OK)
        return VE_ZLIB_FAILED;
    return VE_SUCCESS;
}

VeloqErrorCode CZlibStream::BeginInflate()
{
    State& s = *m_state;
    if (s.deflating || s.inflating)
        return VE_ZLIB_FAILED;
    s.Clear();
    s.ended = false;
    s.lastResult = inflateInit(&s.stream);
    if (s.lastResult == Z_MEM_ERROR)
        return VE_OUT_OF_MEMORY;
    if (s.lastResult != Z_OK)
        return VE_ZLIB_FAILED;
    s.inflating = true;
    // zlib's own Adler-32 loop costs a quarter of inflating a picture.
    s.ownCheck = inflateValidate(&s.stream, 0) == Z_OK;
    // Needed because one object may inflate several streams in turn. If inflateValidate was
    // refused, ownCheck is false, zlib compares the trailer itself and these fields go unused.
    s.check = 1;
    std::memset(s.lastIn, 0, sizeof s.lastIn);
    s.checkFailed = false;
    return VE_SUCCESS;
}

// Runs until the stream ends, both buffers are used up, or zlib can do no more. VE_ZLIB_STALLED
// means one side ran out: the counts are still updated and the caller may go on with more input or
// space. VE_SUCCESS alone does not prove the end, as both sides may have run out together; IsEnded
// does.
VeloqErrorCode CZlibStream::Inflate(const void* input, uint32_t inputLength, uint32_t* inputDone,
                                    void* output, uint32_t outputLength, uint32_t* outputDone)
{
    State& s = *m_state;
    if (!s.inflating ||
        ArgumentsBad(input, inputLength, inputDone, output, outputLength, outputDone))
        return VE_INVALID_PARAMETER;
    if (*inputDone == inputLength && *outputDone == outputLength)
        return VE_FILE_NOT_ACCESSIBLE;
    if (s.ended)
        return VE_SUCCESS;
    // Returns before Bind, so the counts stay put. zlib was told not to compare the trailer and
    // knows nothing of the failure, so it has to be repeated here.
    if (s.checkFailed) {
        s.lastResult = Z_DATA_ERROR;
        return VE_ZLIB_FAILED;
    }
    s.Bind(input, inputLength, *inputDone, output, outputLength, *outputDone);
    const uInt inputStart = s.stream.avail_in;
    const uInt outputStart = s.stream.avail_out;
    VeloqErrorCode result = VE_SUCCESS;
    while (s.stream.avail_in > 0 || s.stream.avail_out > 0) {
        // Taken anew for each inflate call, so that only the bytes of this round enter the sum and
        // the trailer window.
        const Bytef* const in = s.stream.next_in;
        const Bytef* const out = s.stream.next_out;
        s.lastResult = inflate(&s.stream, Z_NO_FLUSH);
        if (s.ownCheck) {
            // Both updates come before the comparison, since a single call can write the last
            // output and read the trailer too.
            s.check = ZlibAdler32(s.check, out, size_t(s.stream.next_out - out));
            s.KeepLastIn(in, size_t(s.stream.next_in - in));
            if (s.lastResult == Z_STREAM_END) {
                // The trailer is stored high byte first: 00 62 00 62 reads as 0x00620062, the
                // check of the single byte 97.
                const uint32_t trailer = uint32_t(s.lastIn[0]) << 24 | uint32_t(s.lastIn[1]) << 16 |
                                         uint32_t(s.lastIn[2]) << 8 | s.lastIn[3];
                // On a mismatch ended stays false, although zlib has reported the end. Leaving by
                // break still adds the bytes moved to the caller's counts.
                if (trailer != s.check) {
                    // zlib's answer to a wrong check, the trailer read.
                    s.lastResult = Z_DATA_ERROR;
                    s.checkFailed = true;
                    result = VE_ZLIB_FAILED;
                    break;
                }
            }
        }
        if (s.lastResult == Z_STREAM_END) {
            s.ended = true;
            break;
        }
        // Going round again is what detects a stall: with the output full and input left, the next
        // inflate moves nothing and returns Z_BUF_ERROR.
        if (s.lastResult == Z_OK)
            continue;
        if (s.lastResult == Z_BUF_ERROR)
            result = VE_ZLIB_STALLED;
        else if (s.lastResult == Z_MEM_ERROR)
            result = VE_OUT_OF_MEMORY;
        else
            result = VE_ZLIB_FAILED; // corrupt data, a preset dictionary, a broken stream
        break;
    }
    *inputDone += inputStart - s.stream.avail_in;
    *outputDone += outputStart - s.stream.avail_out;
    return result;
}

// Does not require the stream to have ended, so a cut or corrupt one also closes with success.
// Completeness has to be read from IsEnded, which keeps its value until the next Begin.
VeloqErrorCode CZlibStream::EndInflate()
{
    State& s = *m_state;
    if (!s.inflating)
        return VE_ZLIB_FAILED;
    s.lastResult = inflateEnd(&s.stream);
    s.inflating = false;
    return s.lastResult == Z_OK ? VE_SUCCESS : VE_ZLIB_FAILED;
}

bool CZlibStream::IsEnded() const
{
    return m_state->ended;
}

bool CZlibStream::IsDeflating() const
{
    return m_state->deflating;
}

bool CZlibStream::IsInflating() const
{
    return m_state->inflating;
}

// Gives the raw zlib code behind the latest answer. Calls refused for their arguments or for the
// wrong state leave it unchanged, and EndInflate replaces it with its own result.
int CZlibStream::GetLastResult() const
{
    return m_state->lastResult;
}
