// CMemFile: a file in a block of memory that grows in steps.

#include <afxexcept.h>
#include <afxfile.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

// Keeps a file's bytes in one memory block with a capacity, a length and a position. Write and
// SetLength go through GrowFile, which enlarges the block in multiples of m_nGrowBytes.
// m_bAutoDelete says whether the block belongs to the file: it is false after Attach, and turns
// true again once growing has moved the file into a block of its own.
IMPLEMENT_DYNAMIC(CMemFile, CFile)

CMemFile::CMemFile(UINT nGrowBytes) : m_nGrowBytes(nGrowBytes) {}

CMemFile::CMemFile(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes) : m_nGrowBytes(0)
{
    Attach(lpBuffer, nBufferSize, nGrowBytes);
}

CMemFile::~CMemFile()
{
    FreeBlock();
}

void CMemFile::FreeBlock()
{
    if (m_bAutoDelete)
        std::free(m_lpBuffer);
    m_lpBuffer = nullptr;
    m_nBufferSize = 0;
    m_nFileSize = 0;
    m_nPosition = 0;
    m_bAutoDelete = true;
}

void CMemFile::Attach(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes)
{
    FreeBlock();
    m_lpBuffer = lpBuffer;
    m_nBufferSize = lpBuffer ? nBufferSize : 0;
    // A fixed block is the file; a growable one starts empty, as the framework has it.
    m_nFileSize = nGrowBytes == 0 ? m_nBufferSize : 0;
    m_nGrowBytes = nGrowBytes;
    m_bAutoDelete = false;
}

// Hands the block to the caller, who releases it with std::free if the file had allocated it. The
// pointer is cleared first, so FreeBlock frees nothing and only resets the state.
BYTE* CMemFile::Detach()
{
    BYTE* block = m_lpBuffer;
    m_lpBuffer = nullptr;
    m_bAutoDelete = true;
    FreeBlock();
    return block;
}

BOOL CMemFile::Open(LPCSTR, UINT, CFileException*)
{
    AfxThrowNotSupportedException();
}

ULONGLONG CMemFile::GetPosition() const
{
    return m_nPosition;
}

ULONGLONG CMemFile::Seek(LONGLONG lOff, UINT nFrom)
{
    int64_t origin;
    switch (nFrom) {
    case begin:
        origin = 0;
        break;
    case current:
        origin = static_cast<int64_t>(m_nPosition);
        break;
    case end:
        origin = static_cast<int64_t>(m_nFileSize);
        break;
    default:
        CFileException::ThrowOsError(ERROR_INVALID_PARAMETER);
    }
    int64_t target;
    if (__builtin_add_overflow(origin, lOff, &target) || target < 0)
        AfxThrowFileException(CFileException::badSeek, ERROR_NEGATIVE_SEEK);
    // A position past the end is allowed and changes no length: in a 10-byte file, Seek(5, end)
    // gives 15, and a later Write fills bytes 10 to 14 with zeros.
    m_nPosition = static_cast<size_t>(target);
    return m_nPosition;
}

ULONGLONG CMemFile::GetLength() const
{
    return m_nFileSize;
}

void CMemFile::GrowFile(size_t newLength)
{
    if (newLength <= m_nBufferSize)
        return;
    // A step of 0 marks a fixed block, which cannot grow.
    if (m_nGrowBytes == 0)
        AfxThrowMemoryException();
    // Rounds up to whole steps: with 1024 bytes held, steps of 1024 and 2500 wanted, (1476 + 1023)
    // / 1024 is 2, giving 3072.
    size_t steps = (newLength - m_nBufferSize + m_nGrowBytes - 1) / m_nGrowBytes;
    size_t size = m_nBufferSize + steps * m_nGrowBytes;
    if (size < newLength)
        AfxThrowMemoryException();
    BYTE* block;
    if (m_bAutoDelete) {
        block = static_cast<BYTE*>(std::realloc(m_lpBuffer, size));
    } else {
        // An attached block is the caller's: copy it into one of the file's own.
        block = static_cast<BYTE*>(std::malloc(size));
        if (block && m_nFileSize > 0)
            std::memcpy(block, m_lpBuffer, m_nFileSize);
    }
    if (!block)
        AfxThrowMemoryException();
    // The fields change only once the allocation has succeeded, so a throw leaves the file as it
    // was.
    m_lpBuffer = block;
    m_nBufferSize = size;
    m_bAutoDelete = true;
}

void CMemFile::SetLength(ULONGLONG dwNewLen)
{
    if (dwNewLen > SIZE_MAX / 2)
        AfxThrowMemoryException();
    size_t length = static_cast<size_t>(dwNewLen);
    GrowFile(length);
    // Added bytes read as zeros; shrinking keeps the capacity and pulls the position back to the
    // new end.
    if (length > m_nFileSize)
        std::memset(m_lpBuffer + m_nFileSize, 0, length - m_nFileSize);
    m_nFileSize = length;
    if (m_nPosition > length)
        m_nPosition = length;
}

UINT CMemFile::Read(void* lpBuf, UINT nCount)
{
    if (nCount == 0 || m_nPosition >= m_nFileSize)
        return 0;
    if (!lpBuf)
        AfxThrowInvalidArgException();
    size_t count = std::min<size_t>(nCount, m_nFileSize - m_nPosition);
    std::memcpy(lpBuf, m_lpBuffer + m_nPosition, count);
    m_nPosition += count;
    return static_cast<UINT>(count);
}

void CMemFile::Write(const void* lpBuf, UINT nCount)
{
    if (nCount == 0)
        return;
    if (!lpBuf)
        AfxThrowInvalidArgException();
    if (m_nPosition > SIZE_MAX / 2)
        AfxThrowMemoryException();
    size_t endPosition = m_nPosition + nCount;
    // The bytes may come from this file's own block, which growing can move.
    const BYTE* source = static_cast<const BYTE*>(lpBuf);
    uintptr_t start = reinterpret_cast<uintptr_t>(m_lpBuffer);
    uintptr_t from = reinterpret_cast<uintptr_t>(source);
    // Compared as integers, since C++ does not define an order for pointers into unrelated blocks.
    // The offset from start finds the source again after a move.
    bool inside = m_lpBuffer && from >= start && from < start + m_nBufferSize;
    GrowFile(endPosition);
    if (inside)
        source = m_lpBuffer + (from - start);
    // A position past the end leaves a gap, which reads as zeros.
    if (m_nPosition > m_nFileSize)
        std::memset(m_lpBuffer + m_nFileSize, 0, m_nPosition - m_nFileSize);
    std::memmove(m_lpBuffer + m_nPosition, source, nCount);
    m_nPosition = endPosition;
    if (endPosition > m_nFileSize)
        m_nFileSize = endPosition;
}

void CMemFile::Flush() {}

// Drops the contents too; call Detach beforehand to keep them.
void CMemFile::Close()
{
    FreeBlock();
}

void CMemFile::Abort()
{
    FreeBlock();
}
