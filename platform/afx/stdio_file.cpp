// CStdioFile: lines of text over CFile, with a read-ahead buffer that every other call gives
// back first, so that positions stay those the caller sees.

#include <afxexcept.h>
#include <afxfile.h>

#include <cstring>

// The file's real position runs ahead of the caller's by the unread bytes, m_readAhead.size() -
// m_readPos. Line reads go through that buffer byte by byte; Read uses it up before going to the
// file, and calls that move, write or resize drop it first.
IMPLEMENT_DYNAMIC(CStdioFile, CFile)

namespace {
constexpr size_t kReadAhead = 4096;
}

CStdioFile::CStdioFile() = default;

CStdioFile::CStdioFile(LPCSTR lpszFileName, UINT nOpenFlags)
{
    CFileException error;
    if (!Open(lpszFileName, nOpenFlags, &error))
        AfxThrowFileException(error.m_cause, error.m_lOsError, error.m_strFileName);
}

CStdioFile::~CStdioFile() = default;

BOOL CStdioFile::Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    // Bytes left from an earlier file must not be served as part of the new one.
    m_readAhead.clear();
    m_readPos = 0;
    m_bText = !(nOpenFlags & typeBinary);
    // Text mode is handled here through m_bText, so neither flag is passed on to CFile.
    return CFile::Open(lpszFileName, nOpenFlags & ~UINT{typeText | typeBinary}, pError);
}

void CStdioFile::DropReadAhead()
{
    // Counted before the clear: after 10 of 4096 bytes are used, 4086 are unread and the file
    // steps back by 4086.
    size_t unread = m_readAhead.size() - m_readPos;
    m_readAhead.clear();
    m_readPos = 0;
    if (unread > 0)
        CFile::Seek(-static_cast<LONGLONG>(unread), current);
}

bool CStdioFile::FillReadAhead()
{
    m_readAhead.resize(kReadAhead);
    m_readPos = 0;
    UINT read = 0;
    try {
        read = CFile::Read(m_readAhead.data(), static_cast<UINT>(m_readAhead.size()));
    } catch (...) {
        // Otherwise the resized buffer would pass for 4096 unread bytes.
        m_readAhead.clear();
        throw;
    }
    m_readAhead.resize(read);
    return read > 0;
}

int CStdioFile::ReadByte()
{
    if (m_readPos == m_readAhead.size() && !FillReadAhead())
        return -1;
    // Through unsigned char, so that byte 0xFF comes back as 255 and not as the end mark -1.
    return static_cast<unsigned char>(m_readAhead[m_readPos++]);
}

LPSTR CStdioFile::ReadString(LPSTR lpsz, UINT nMax)
{
    if (!lpsz || nMax == 0)
        AfxThrowInvalidArgException();
    UINT length = 0;
    bool any = false;
    while (length + 1 < nMax) {
        int ch = ReadByte();
        if (ch < 0)
            break;
        any = true;
        if (m_bText && ch == '\r') {
            // A carriage return before a line feed is part of the line end.
            int next = ReadByte();
            if (next == '\n') {
                ch = '\n';
            } else if (next >= 0) {
                // Still valid after a refill, since the byte just returned came from this buffer.
                --m_readPos;
            }
        }
        lpsz[length++] = static_cast<char>(ch);
        if (ch == '\n')
            break;
    }
    lpsz[length] = '\0';
    return any ? lpsz : nullptr;
}

BOOL CStdioFile::ReadString(CString& rString)
{
    // Collected apart, so a read that throws leaves rString as it was.
    std::string line;
    bool any = false;
    for (;;) {
        int ch = ReadByte();
        if (ch < 0)
            break;
        any = true;
        if (ch == '\n')
            break;
        line += static_cast<char>(ch);
    }
    if (m_bText && !line.empty() && line.back() == '\r')
        line.pop_back();
    rString = CString(line.data(), static_cast<int>(line.size()));
    return any;
}

void CStdioFile::WriteString(LPCSTR lpsz)
{
    if (!lpsz)
        AfxThrowInvalidArgException();
    Write(lpsz, static_cast<UINT>(std::strlen(lpsz)));
}

ULONGLONG CStdioFile::GetPosition() const
{
    // A file at 4096 with 4086 bytes unread reports 10.
    return CFile::GetPosition() - (m_readAhead.size() - m_readPos);
}

ULONGLONG CStdioFile::Seek(LONGLONG lOff, UINT nFrom)
{
    // An offset from current must count from the caller's position, not from the end of the
    // buffer.
    DropReadAhead();
    return CFile::Seek(lOff, nFrom);
}

void CStdioFile::SetLength(ULONGLONG dwNewLen)
{
    DropReadAhead();
    CFile::SetLength(dwNewLen);
}

UINT CStdioFile::Read(void* lpBuf, UINT nCount)
{
    if (nCount == 0)
        return 0;
    if (!lpBuf)
        AfxThrowInvalidArgException();
    size_t buffered = std::min<size_t>(nCount, m_readAhead.size() - m_readPos);
    std::memcpy(lpBuf, m_readAhead.data() + m_readPos, buffered);
    m_readPos += buffered;
    if (buffered == nCount)
        return nCount;
    // The buffer is used up here, so reading past it directly keeps GetPosition right.
    return static_cast<UINT>(buffered) +
           CFile::Read(static_cast<char*>(lpBuf) + buffered, nCount - static_cast<UINT>(buffered));
}

void CStdioFile::Write(const void* lpBuf, UINT nCount)
{
    DropReadAhead();
    CFile::Write(lpBuf, nCount);
}

void CStdioFile::Close()
{
    m_readAhead.clear();
    m_readPos = 0;
    CFile::Close();
}

void CStdioFile::Abort()
{
    m_readAhead.clear();
    m_readPos = 0;
    CFile::Abort();
}
