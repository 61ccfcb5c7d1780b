#pragma once
// CFile over the kernel room's file handles, CStdioFile for lines of text, CMemFile over a
// growing block of memory. Failures throw CFileException (afxexcept.h) with the cause, the
// platform error code and the file's name.

#include "afxobj.h"
#include "afxstr.h"
#include "afxtime.h"

#include <vector>

class CFileException;

struct KINEMO_AFX_EXPORT CFileStatus
{
    CTime m_ctime; // creation, where the file system records it; else the modification time
    CTime m_mtime;
    CTime m_atime;
    ULONGLONG m_size = 0;
    BYTE m_attribute = 0; // CFile::Attribute bits
    // The layer's own: the Linux permission bits (0: unknown), so that a status read from one
    // file can carry them to another.
    UINT m_mode = 0;
    char m_szFullName[MAX_PATH] = {}; // empty when the full path does not fit
};

class KINEMO_AFX_EXPORT CFile : public CObject
{
    DECLARE_DYNAMIC(CFile)
  public:
    enum OpenFlags
    {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000, // the same as shareExclusive
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080, // handles are never inherited here
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
    };
    enum Attribute
    {
        normal = 0x00,
        readOnly = 0x01,
        hidden = 0x02,
        system = 0x04,
        volume = 0x08,
        directory = 0x10,
        archive = 0x20,
    };
    enum SeekPosition
    {
        begin = 0x0,
        current = 0x1,
        end = 0x2,
    };

    static const HANDLE hFileNull;

    CFile();
    // Wraps an open handle of CreateFileA; the handle is not closed with the object.
    explicit CFile(HANDLE hFile);
    // Opens the file or throws CFileException.
    CFile(LPCSTR lpszFileName, UINT nOpenFlags);
    // Closes the file, ignoring errors (call Close to see them).
    ~CFile() override;

    // FALSE on failure, with the cause in *pError when given; never throws for the open itself.
    virtual BOOL Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr);

    virtual ULONGLONG GetPosition() const;
    // Answers the new position. A position before the start throws (badSeek); one past the end
    // is allowed, and writing there fills the gap with zeros.
    virtual ULONGLONG Seek(LONGLONG lOff, UINT nFrom);
    void SeekToBegin() { Seek(0, begin); }
    ULONGLONG SeekToEnd() { return Seek(0, end); }
    virtual ULONGLONG GetLength() const;
    // Truncates or extends (with zeros); the position moves to the new end, as on the platform.
    virtual void SetLength(ULONGLONG dwNewLen);

    // Answers the bytes read, fewer than nCount only at the end of the file.
    virtual UINT Read(void* lpBuf, UINT nCount);
    virtual void Write(const void* lpBuf, UINT nCount);
    virtual void Flush();
    // Closing a closed file does nothing; Abort closes without ever throwing.
    virtual void Close();
    virtual void Abort();

    BOOL GetStatus(CFileStatus& rStatus) const;
    // The full path as opened, its last component.
    virtual CString GetFileName() const;
    virtual CString GetFilePath() const;
    virtual void SetFilePath(LPCSTR lpszNewName);

    static void PASCAL Rename(LPCSTR lpszOldName, LPCSTR lpszNewName);
    static void PASCAL Remove(LPCSTR lpszFileName);
    // FALSE when the file cannot be examined.
    static BOOL PASCAL GetStatus(LPCSTR lpszFileName, CFileStatus& rStatus);
    // Applies the modification and access times (when m_mtime is not 0) and the permission bits:
    // m_mode when not 0, with the write bits cleared for readOnly and the owner's write bit
    // added otherwise. The creation time cannot be set on Linux and is left alone.
    static void PASCAL SetStatus(LPCSTR lpszFileName, const CFileStatus& status);

    HANDLE m_hFile;

  protected:
    [[noreturn]] void ThrowLastError() const;

    BOOL m_bCloseOnDelete;
    CString m_strFileName;
};

// Lines of text. In text mode (the default) a line read loses a carriage return before its
// line feed, so files written on the platform read the same; lines are written as given.
class KINEMO_AFX_EXPORT CStdioFile : public CFile
{
    DECLARE_DYNAMIC(CStdioFile)
  public:
    CStdioFile();
    CStdioFile(LPCSTR lpszFileName, UINT nOpenFlags);
    ~CStdioFile() override;

    BOOL Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr) override;

    // Up to nMax - 1 bytes, stopping after a line feed, which is kept; null at the end of the
    // file.
    virtual LPSTR ReadString(LPSTR lpsz, UINT nMax);
    // The next line without its line end; FALSE at the end of the file.
    virtual BOOL ReadString(CString& rString);
    virtual void WriteString(LPCSTR lpsz);

    ULONGLONG GetPosition() const override;
    ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
    void SetLength(ULONGLONG dwNewLen) override;
    UINT Read(void* lpBuf, UINT nCount) override;
    void Write(const void* lpBuf, UINT nCount) override;
    void Close() override;
    void Abort() override;

  private:
    // Gives the bytes read ahead back to the file, so that the handle's position is the one
    // the caller sees.
    void DropReadAhead();
    bool FillReadAhead();
    int ReadByte();

    std::vector<char> m_readAhead;
    size_t m_readPos = 0;
    bool m_bText = true;
};

// A file in memory. The block grows by nGrowBytes steps; a block attached with nGrowBytes 0
// has a fixed size, and writing past it throws CMemoryException.
class KINEMO_AFX_EXPORT CMemFile : public CFile
{
    DECLARE_DYNAMIC(CMemFile)
  public:
    explicit CMemFile(UINT nGrowBytes = 1024);
    CMemFile(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes = 0);
    ~CMemFile() override;

    // The block is the caller's: it is never freed here, and grows (when nGrowBytes is not 0)
    // into a block of the file's own, which Detach hands back.
    void Attach(BYTE* lpBuffer, UINT nBufferSize, UINT nGrowBytes = 0);
    // Answers the block and forgets it; a block the file allocated is then the caller's to
    // release with free().
    BYTE* Detach();

    BOOL Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr) override;
    ULONGLONG GetPosition() const override;
    ULONGLONG Seek(LONGLONG lOff, UINT nFrom) override;
    ULONGLONG GetLength() const override;
    void SetLength(ULONGLONG dwNewLen) override;
    UINT Read(void* lpBuf, UINT nCount) override;
    void Write(const void* lpBuf, UINT nCount) override;
    void Flush() override;
    void Close() override;
    void Abort() override;

  private:
    void GrowFile(size_t newLength);
    void FreeBlock();

    UINT m_nGrowBytes;
    size_t m_nPosition = 0;
    size_t m_nBufferSize = 0;
    size_t m_nFileSize = 0;
    BYTE* m_lpBuffer = nullptr;
    bool m_bAutoDelete = true;
};
