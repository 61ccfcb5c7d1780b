#pragma once
// A holder of one buffered file stream that is made and ended on request, not with the holder:
// the PNG-family codec's stream, whose life is one run of the codec.

#include <veloq_error.h>

#include <memory>

class CBufferedFileStream;

class CStreamHolder
{
  public:
    CStreamHolder();
    // Ends a stream still held (closing its file).
    virtual ~CStreamHolder();
    CStreamHolder(const CStreamHolder&) = delete;
    CStreamHolder& operator=(const CStreamHolder&) = delete;

    // Makes a new stream, ending one held before; VE_OUT_OF_MEMORY when it cannot be made.
    VeloqErrorCode InitStreamHelper();
    // Ends the stream (closing its file); nothing when none is held.
    void ReleaseStreamHelper();
    // The stream held; null before InitStreamHelper and after ReleaseStreamHelper.
    CBufferedFileStream* Stream() const { return m_stream.get(); }

  private:
    std::unique_ptr<CBufferedFileStream> m_stream;
};
