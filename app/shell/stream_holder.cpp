/*
 * Owns one buffered file stream: starting a new one first closes and frees the former, and a
 * failed allocation is reported as VE_OUT_OF_MEMORY.
 */
#include <shell/stream_holder.h>

#include <formats/buffered_file_stream.h>

#include <new>

CStreamHolder::CStreamHolder() = default;

CStreamHolder::~CStreamHolder()
{
    ReleaseStreamHelper();
}

VeloqErrorCode CStreamHolder::InitStreamHelper()
{
    ReleaseStreamHelper();
    m_stream.reset(new (std::nothrow) CBufferedFileStream);
    return m_stream ? VE_SUCCESS : VE_OUT_OF_MEMORY;
}

void CStreamHolder::ReleaseStreamHelper()
{
    if (m_stream)
        m_stream->Close();
    m_stream.reset();
}
