// zlib 1.2 API: deflateInit_, deflate, deflateEnd, inflateInit_, inflate, inflateEnd.
#include <formats/zlib_stream.h>

#include <zlib.h>

#include <cstring>

namespace {

constexpr int kDeflateLevel = 7;
constexpr uInt kDiscardBytes = 1024;

bool ArgumentsBad(const void* input, uint32_t inputLength, const uint32_t* inputDone,
                  const void* output, uint32_t outputLength, const uint32_t* outputDone)
{
    if (inputDone == nullptr || outputDone == nullptr)
        return true;
    if (*inputDone > inputLength || *outputDone > outputLength)
        return true;
    return (input == nullptr && inputLength != 0) || (output == nullptr && outputLength != 0);
}

} // namespace

struct CZlibStream::State
{
    z_stream stream;
    bool deflating = false;
    bool inflating = false;
    int lastResult = Z_OK;
    bool ended = false;
    int strategy = Z_DEFAULT_STRATEGY;

    State() { Clear(); }
    void Clear()
    {
        std::memset(&stream, 0, sizeof stream);
        stream.zalloc = Z_NULL;
        stream.zfree = Z_NULL;
        stream.opaque = Z_NULL;
    }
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

CZlibStream::~CZlibStream()
{
    if (m_state->deflating)
        deflateEnd(&m_state->stream);
    if (m_state->inflating)
        inflateEnd(&m_state->stream);
}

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
    s.lastResult = deflateInit2(&s.stream, kDeflateLevel, Z_DEFLATED, MAX_WBITS, 8, s.strategy);
    if (s.lastResult == Z_MEM_ERROR)
        return VE_OUT_OF_MEMORY;
    if (s.lastResult != Z_OK)
        return VE_ZLIB_FAILED;
    s.deflating = true;
    return VE_SUCCESS;
}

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
            if (s.lastResult == Z_BUF_ERROR)
                break;
        }
    } else if (!s.ended) {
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
    return VE_SUCCESS;
}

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
    s.Bind(input, inputLength, *inputDone, output, outputLength, *outputDone);
    const uInt inputStart = s.stream.avail_in;
    const uInt outputStart = s.stream.avail_out;
    VeloqErrorCode result = VE_SUCCESS;
    while (s.stream.avail_in > 0 || s.stream.avail_out > 0) {
        s.lastResult = inflate(&s.stream, Z_NO_FLUSH);
        if (s.lastResult == Z_STREAM_END) {
            s.ended = true;
            break;
        }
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

int CZlibStream::GetLastResult() const
{
    return m_state->lastResult;
}
