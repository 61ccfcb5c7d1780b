#pragma once
// CArchive: a buffered stream of fields over a CFile, stored or loaded. Fields are written
// little-endian with fixed widths: BYTE and char 1 byte, WORD and short 2, int, LONG,
// UINT, DWORD and float 4, double 8 (a 64-bit integer has no field form, so a Linux long does
// not compile into 8 bytes by accident). A CString is a length prefix
// (below 255 one byte; else 0xFF and a 16-bit length below 0xFFFE; else 0xFF, 0xFFFF and a
// 32-bit length) followed by its bytes.
//
// Loading past the end of the stream throws CArchiveException(endOfFile); a string with the
// wide-string marker (0xFF, 0xFFFE) throws CArchiveException(generic). Storing into a loading
// archive throws readOnly, loading from a storing one writeOnly.

#include "afxbase.h"

#include <cstdint>
#include <vector>

class CFile;
class CString;

class KINEMO_AFX_EXPORT CArchive
{
  public:
    enum Mode
    {
        store = 0,
        load = 1,
        bNoFlushOnDelete = 2,
        bNoByteSwap = 4,
    };

    // The file stays the caller's. nBufSize is the size of the read-ahead or write-behind
    // buffer; lpBuf is accepted for the framework's signature (the archive keeps its own).
    CArchive(CFile* pFile, UINT nMode, int nBufSize = 4096, void* lpBuf = nullptr);
    // Closes the archive (flushing a storing one unless bNoFlushOnDelete), ignoring errors.
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    BOOL IsLoading() const { return (m_nMode & load) != 0; }
    BOOL IsStoring() const { return (m_nMode & load) == 0; }
    BOOL IsByteSwapping() const { return FALSE; }
    CFile* GetFile() const { return m_pFile; }
    // The document being read or written, set by the document's open and save.
    class CDocument* m_pDocument = nullptr;

    // Answers the bytes read, fewer than nMax only at the end of the stream (no exception).
    UINT Read(void* lpBuf, UINT nMax);
    void Write(const void* lpBuf, UINT nMax);
    // Storing: writes the buffer to the file. Loading: gives the bytes read ahead back to the
    // file, so that its position is just after the last field read.
    void Flush();
    void Close();
    // Leaves the file as it is and detaches it, dropping anything buffered.
    void Abort();

    // No bool form: a string literal would turn into one.
    CArchive& operator<<(BYTE by);
    CArchive& operator<<(WORD w);
    CArchive& operator<<(LONG l);
    CArchive& operator<<(DWORD dw);
    CArchive& operator<<(float f);
    CArchive& operator<<(double d);
    CArchive& operator<<(short w) { return *this << static_cast<WORD>(w); }
    CArchive& operator<<(char ch) { return *this << static_cast<BYTE>(ch); }
    CArchive& operator<<(signed char ch) { return *this << static_cast<BYTE>(ch); }

    CArchive& operator>>(BYTE& by);
    CArchive& operator>>(WORD& w);
    CArchive& operator>>(LONG& l);
    CArchive& operator>>(DWORD& dw);
    CArchive& operator>>(float& f);
    CArchive& operator>>(double& d);
    CArchive& operator>>(short& w);
    CArchive& operator>>(char& ch);
    CArchive& operator>>(signed char& ch);

    // The archive form of a string (see above).
    friend KINEMO_AFX_EXPORT CArchive& AFXAPI operator<<(CArchive& ar, const CString& string);
    friend KINEMO_AFX_EXPORT CArchive& AFXAPI operator>>(CArchive& ar, CString& string);

  private:
    void CheckOpen() const;
    void CheckStoring() const;
    void CheckLoading() const;
    [[noreturn]] void Throw(int cause) const;
    void FlushBuffer();
    // Reads exactly nCount bytes or throws endOfFile.
    void ReadExactly(void* lpBuf, UINT nCount);
    template <typename Unsigned> void Store(Unsigned value);
    template <typename Unsigned> Unsigned Load();

    CFile* m_pFile;
    UINT m_nMode;
    size_t m_nBufSize;
    std::vector<BYTE> m_buffer;
    size_t m_nBufPos = 0; // loading: next byte to hand out; storing: unused
};

KINEMO_AFX_EXPORT CArchive& AFXAPI operator<<(CArchive& ar, const CString& string);
KINEMO_AFX_EXPORT CArchive& AFXAPI operator>>(CArchive& ar, CString& string);
