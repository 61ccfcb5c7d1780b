#pragma once
// A small wrapper over zlib's deflate and inflate (RFC 1950 zlib format over RFC 1951 deflate)
// that answers VeloqErrorCode values. Deflate and Inflate work on the unused part of the buffers
// they are given: input + *inputDone up to inputLength, output + *outputDone up to outputLength,
// and advance both counters by what zlib consumed and produced.

#include <veloq_error.h>

#include <cstddef>
#include <cstdint>
#include <memory>

// The Adler-32 check (RFC 1950) of data carried on from adler (1 for none yet): zlib's adler32.
uint32_t ZlibAdler32(uint32_t adler, const uint8_t* data, size_t length);

class CZlibStream
{
  public:
    CZlibStream();
    virtual ~CZlibStream();
    CZlibStream(const CZlibStream&) = delete;
    CZlibStream& operator=(const CZlibStream&) = delete;

    // Level 7; VE_OUT_OF_MEMORY out of memory, VE_ZLIB_FAILED any other failure (also when already
    // deflating).
    virtual VeloqErrorCode BeginDeflate();
    // zlib's strategy for the deflates begun after it (Z_DEFAULT_STRATEGY until set).
    void SetStrategy(int strategy);
    // With input left, compresses without flushing until the input is used up or the output
    // full; with no input left, finishes the stream until the output is full or the end is
    // written. VE_INVALID_PARAMETER when not begun or for a null buffer with space;
    // VE_FILE_NOT_ACCESSIBLE with neither input nor output space left; VE_ZLIB_FAILED for a zlib
    // failure.
    virtual VeloqErrorCode Deflate(const void* input, uint32_t inputLength, uint32_t* inputDone,
                                   void* output, uint32_t outputLength, uint32_t* outputDone);
    // Finishes into a discarded buffer until zlib reports the end, then releases deflate;
    // VE_ZLIB_FAILED when not begun, when the end does not come or the release fails.
    virtual VeloqErrorCode EndDeflate();
    virtual VeloqErrorCode BeginInflate();
    // Inflates while input or output space is left and neither the end nor an error came:
    // VE_ZLIB_STALLED when zlib stalls for want of input or output, VE_OUT_OF_MEMORY out of memory,
    // VE_ZLIB_FAILED corrupt data (a wrong check too, after which every call fails). The stream
    // end sets IsEnded and answers VE_SUCCESS.
    virtual VeloqErrorCode Inflate(const void* input, uint32_t inputLength, uint32_t* inputDone,
                                   void* output, uint32_t outputLength, uint32_t* outputDone);
    // Releases inflate; VE_ZLIB_FAILED when not begun or on failure.
    virtual VeloqErrorCode EndInflate();
    virtual bool IsEnded() const;

    bool IsDeflating() const;
    bool IsInflating() const;
    // The last result zlib gave.
    int GetLastResult() const;

  private:
    struct State;
    std::unique_ptr<State> m_state;
};
