// CArchive: fields little-endian and fixed-width, through a buffer over a CFile.

#include <afxarch.h>
#include <afxexcept.h>
#include <afxfile.h>
#include <afxstr.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <string>

namespace {
// A string is read in steps of this size, so that a length field never allocates more than the
// stream turns out to hold.
constexpr size_t kStringStep = 64 * 1024;
} // namespace

// The size is raised to at least 16 before the cast to size_t, so a negative nBufSize can't turn
// into a huge one.
CArchive::CArchive(CFile* pFile, UINT nMode, int nBufSize, void*)
    : m_pFile(pFile), m_nMode(nMode), m_nBufSize(static_cast<size_t>(std::max(nBufSize, 16)))
{
    if (!pFile)
        AfxThrowInvalidArgException();
    m_buffer.reserve(m_nBufSize);
}

// No exception may leave a destructor, so a flush that fails inside Close is swallowed here. A
// caller that needs to know must call Close itself. With bNoFlushOnDelete the buffered bytes are
// dropped instead of written.
CArchive::~CArchive()
{
    if (!m_pFile)
        return;
    if (m_nMode & bNoFlushOnDelete) {
        Abort();
        return;
    }
    try {
        Close();
    } catch (CException* exception) {
        exception->Delete();
    } catch (...) {
    }
}

void CArchive::CheckOpen() const
{
    if (!m_pFile)
        Throw(CArchiveException::generic);
}

void CArchive::CheckStoring() const
{
    CheckOpen();
    if (IsLoading())
        Throw(CArchiveException::readOnly);
}

void CArchive::CheckLoading() const
{
    CheckOpen();
    if (IsStoring())
        Throw(CArchiveException::writeOnly);
}

void CArchive::Throw(int cause) const
{
    // The path is known only while a file is attached. After Abort the name stays empty and the
    // exception gets a null name.
    CString name;
    if (m_pFile)
        name = m_pFile->GetFilePath();
    AfxThrowArchiveException(cause, name.IsEmpty() ? nullptr : static_cast<LPCSTR>(name));
}

void CArchive::FlushBuffer()
{
    if (m_buffer.empty())
        return;
    // The bytes are swapped out before the write, so m_buffer is already empty if Write throws and
    // a later flush can't send them twice. The swap also leaves m_buffer with the newly reserved
    // storage.
    std::vector<BYTE> pending;
    pending.reserve(m_nBufSize);
    pending.swap(m_buffer);
    m_pFile->Write(pending.data(), static_cast<UINT>(pending.size()));
}

// Returns less than nMax only when the file returns 0 bytes. m_nBufPos is the next unread byte,
// and the buffer is used up once it equals the buffer's size. With 30 bytes unread and 100 wanted,
// the first pass copies 30, the second refills the buffer and copies the other 70 if the file has
// them.
UINT CArchive::Read(void* lpBuf, UINT nMax)
{
    CheckLoading();
    if (nMax == 0)
        return 0;
    if (!lpBuf)
        AfxThrowInvalidArgException();
    BYTE* target = static_cast<BYTE*>(lpBuf);
    size_t total = 0;
    while (total < nMax) {
        size_t wanted = nMax - total;
        if (m_nBufPos == m_buffer.size()) {
            if (wanted >= m_nBufSize) {
                // Large blocks go straight to the caller.
                UINT read = m_pFile->Read(target + total, static_cast<UINT>(wanted));
                if (read == 0)
                    break;
                total += read;
                continue;
            }
            m_buffer.resize(m_nBufSize);
            m_nBufPos = 0;
            UINT read = 0;
            try {
                read = m_pFile->Read(m_buffer.data(), static_cast<UINT>(m_nBufSize));
            } catch (...) {
                // The resize filled the buffer with zeros that never came from the file. Without
                // the clear, the next Read would hand them out as data.
                m_buffer.clear();
                throw;
            }
            // Cut to what really arrived. After 0 bytes, size and position are both 0, so the next
            // Read asks the file again.
            m_buffer.resize(read);
            if (read == 0)
                break;
        }
        size_t part = std::min(wanted, m_buffer.size() - m_nBufPos);
        std::memcpy(target + total, m_buffer.data() + m_nBufPos, part);
        m_nBufPos += part;
        total += part;
    }
    return static_cast<UINT>(total);
}

// Turns a short read into endOfFile. The bytes that did arrive are consumed all the same.
void CArchive::ReadExactly(void* lpBuf, UINT nCount)
{
    if (Read(lpBuf, nCount) != nCount)
        Throw(CArchiveException::endOfFile);
}

void CArchive::Write(const void* lpBuf, UINT nMax)
{
    CheckStoring();
    if (nMax == 0)
        return;
    if (!lpBuf)
        AfxThrowInvalidArgException();
    // Buffered bytes go out before a block that doesn't fit, which keeps the order in the file.
    // With a buffer of 16 holding 10 bytes, writing 6 just fills it, writing 7 flushes the 10 and
    // buffers the 7, and writing 20 flushes the 10 and sends the 20 straight to the file.
    if (m_buffer.size() + nMax > m_nBufSize) {
        FlushBuffer();
        if (nMax >= m_nBufSize) {
            m_pFile->Write(lpBuf, nMax);
            return;
        }
    }
    const BYTE* bytes = static_cast<const BYTE*>(lpBuf);
    m_buffer.insert(m_buffer.end(), bytes, bytes + nMax);
}

void CArchive::Flush()
{
    CheckOpen();
    if (IsStoring()) {
        FlushBuffer();
        return;
    }
    // When loading, the file stands ahead of the caller by the unread bytes, so it is moved back
    // by that many. If 4096 were buffered and 100 used, the seek is -3996.
    size_t unread = m_buffer.size() - m_nBufPos;
    m_buffer.clear();
    m_nBufPos = 0;
    if (unread > 0)
        m_pFile->Seek(-static_cast<LONGLONG>(unread), CFile::current);
}

// The archive is detached even when the flush throws, so a second Close, such as the destructor's,
// returns at once.
void CArchive::Close()
{
    if (!m_pFile)
        return;
    try {
        Flush();
    } catch (...) {
        Abort();
        throw;
    }
    Abort();
}

// Only forgets the file and the buffered bytes; the CFile is neither closed nor deleted here. The
// null m_pFile is what makes CheckOpen throw from then on.
void CArchive::Abort()
{
    m_pFile = nullptr;
    m_buffer.clear();
    m_nBufPos = 0;
}

template <typename Unsigned> void CArchive::Store(Unsigned value)
{
    // Shifting puts the lowest byte first whatever the byte order of the machine: the 16-bit value
    // 0x1234 is written as 34 12.
    BYTE bytes[sizeof(Unsigned)];
    for (size_t i = 0; i < sizeof(Unsigned); ++i)
        bytes[i] = static_cast<BYTE>(value >> (8 * i));
    Write(bytes, sizeof bytes);
}

template <typename Unsigned> Unsigned CArchive::Load()
{
    BYTE bytes[sizeof(Unsigned)];
    ReadExactly(bytes, sizeof bytes);
    Unsigned value = 0;
    // Each byte is widened to Unsigned before the shift, because a 64-bit value needs shifts up to
    // 56, more than an int can take. The outer cast undoes the promotion to int of the narrow
    // types.
    for (size_t i = 0; i < sizeof(Unsigned); ++i)
        value |= static_cast<Unsigned>(static_cast<Unsigned>(bytes[i]) << (8 * i));
    return value;
}

CArchive& CArchive::operator<<(BYTE by)
{
    Store<uint8_t>(by);
    return *this;
}

CArchive& CArchive::operator<<(WORD w)
{
    Store<uint16_t>(w);
    return *this;
}

CArchive& CArchive::operator<<(LONG l)
{
    // Goes through the unsigned type of the same width, so -1 is stored as FF FF FF FF and
    // operator>> turns it back into -1.
    Store<uint32_t>(static_cast<uint32_t>(l));
    return *this;
}

CArchive& CArchive::operator<<(DWORD dw)
{
    Store<uint32_t>(dw);
    return *this;
}

CArchive& CArchive::operator<<(float f)
{
    // The bit pattern is stored, not a converted number, so the value comes back exactly.
    Store<uint32_t>(std::bit_cast<uint32_t>(f));
    return *this;
}

CArchive& CArchive::operator<<(double d)
{
    Store<uint64_t>(std::bit_cast<uint64_t>(d));
    return *this;
}

CArchive& CArchive::operator>>(BYTE& by)
{
    by = Load<uint8_t>();
    return *this;
}

CArchive& CArchive::operator>>(WORD& w)
{
    w = Load<uint16_t>();
    return *this;
}

CArchive& CArchive::operator>>(LONG& l)
{
    l = static_cast<LONG>(Load<uint32_t>());
    return *this;
}

CArchive& CArchive::operator>>(DWORD& dw)
{
    dw = Load<uint32_t>();
    return *this;
}

CArchive& CArchive::operator>>(float& f)
{
    f = std::bit_cast<float>(Load<uint32_t>());
    return *this;
}

CArchive& CArchive::operator>>(double& d)
{
    d = std::bit_cast<double>(Load<uint64_t>());
    return *this;
}

CArchive& CArchive::operator>>(short& w)
{
    w = static_cast<short>(Load<uint16_t>());
    return *this;
}

CArchive& CArchive::operator>>(char& ch)
{
    ch = static_cast<char>(Load<uint8_t>());
    return *this;
}

CArchive& CArchive::operator>>(signed char& ch)
{
    ch = static_cast<signed char>(Load<uint8_t>());
    return *this;
}

CArchive& AFXAPI operator<<(CArchive& ar, const CString& string)
{
    ar.CheckStoring();
    DWORD length = static_cast<DWORD>(string.GetLength());
    // The length takes one byte up to 254, then 0xFF and a word up to 0xFFFD, then 0xFF, 0xFFFF
    // and a DWORD. A length of 0xFFFE must use the longest form, since the reader takes that word
    // for the wide-string marker. A string of 300 characters starts with FF 2C 01.
    if (length < 0xFF) {
        ar << static_cast<BYTE>(length);
    } else if (length < 0xFFFE) {
        ar << static_cast<BYTE>(0xFF) << static_cast<WORD>(length);
    } else {
        ar << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFF) << length;
    }
    ar.Write(static_cast<LPCSTR>(string), length);
    return ar;
}

CArchive& AFXAPI operator>>(CArchive& ar, CString& string)
{
    ar.CheckLoading();
    DWORD length = ar.Load<uint8_t>();
    if (length == 0xFF) {
        WORD word = ar.Load<uint16_t>();
        if (word == 0xFFFE) // the wide-string marker: not a form this layer reads
            ar.Throw(CArchiveException::generic);
        length = word;
        if (word == 0xFFFF)
            length = ar.Load<uint32_t>();
    }
    // CString takes its length as an int, so a larger value can't be passed on.
    if (length > static_cast<DWORD>(INT_MAX))
        ar.Throw(CArchiveException::generic);
    // Collected in a local string, so the caller's string is unchanged if the stream ends early. A
    // length of 150000 is read as 65536, 65536 and 18928 bytes.
    std::string text;
    while (text.size() < length) {
        size_t part = std::min(kStringStep, length - text.size());
        size_t done = text.size();
        text.resize(done + part);
        ar.ReadExactly(text.data() + done, static_cast<UINT>(part));
    }
    string = CString(text.data(), static_cast<int>(text.size()));
    return ar;
}
