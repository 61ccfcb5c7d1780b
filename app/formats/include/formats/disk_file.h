#pragma once
// The file through which the format objects read and write: a thin class over the framework's
// CFile with the few members the formats call. Every failure is thrown as the framework's
// CFileException (a pointer, ended with Delete()), whose cause the platform maps from errno;
// FileCauseToError turns a cause into the formats' VeloqErrorCode.

#include <afxfile.h>
#include <afxstr.h>
#include <veloq_error.h>

#include <cstdint>
#include <functional>

class CException;

enum class DiskFileAccess
{
    Read,  // an existing file, others may read it too
    Write, // created or truncated, no other writer
};

class CDiskFile
{
  public:
    CDiskFile();
    ~CDiskFile();
    CDiskFile(const CDiskFile&) = delete;
    CDiskFile& operator=(const CDiskFile&) = delete;

    // Throws CFileException* when the file cannot be opened; an open file is closed first.
    void Open(const char* fileName, DiskFileAccess access);
    // Takes a handle opened elsewhere (the safe save's temporary file) as this file, named
    // fileName; Close and Abort close it.
    void Attach(HANDLE handle, const char* fileName);
    bool IsOpen() const;

    void Write(const void* buffer, uint32_t count);
    // Answers the bytes read: fewer than count only at the end of the file.
    uint32_t Read(void* buffer, uint32_t count);
    // origin is CFile::begin, CFile::current or CFile::end; answers the new position.
    uint64_t Seek(int64_t offset, unsigned origin);
    uint64_t GetPosition() const;
    uint64_t GetLength() const;

    // Little-endian, as the animation formats store their fields.
    void WriteWord(uint16_t value);
    void WriteDword(uint32_t value);

    // The first clean-up: closes and reports a failure to finish writing by throwing.
    void Close();
    // The second clean-up: closes without ever throwing (after a failure, or twice).
    void Abort();

    // The full path as opened; empty while closed.
    CString GetFileName() const;

  private:
    CFile m_file;
};

// none VE_SUCCESS; genericException VE_FILE_READ; fileNotFound VE_FILE_NOT_ACCESSIBLE; badPath
// VE_INVALID_PARAMETER; tooManyOpenFiles VE_FILE_READ; accessDenied VE_FILE_NOT_ACCESSIBLE; any
// other cause VE_FILE_READ.
VeloqErrorCode FileCauseToError(int cause);
// The code of any exception the file class throws: its cause for a CFileException, VE_OUT_OF_MEMORY
// for a memory exception, VE_FILE_READ for the rest.
VeloqErrorCode FileExceptionToError(const CException* exception);

// Saves fileName without ever destroying it: write fills a temporary file beside it (through the
// platform's safe-replace helper), which replaces fileName only after write answered VE_SUCCESS
// and the bytes are on the disk; on any failure the temporary goes and the old file stays byte
// for byte. Answers write's code, VE_INVALID_PARAMETER for no name, VE_FILE_NOT_ACCESSIBLE when
// the folder or the target refuses, else VE_FILE_WRITE for a failure of the save itself.
VeloqErrorCode SaveFileSafely(const char* fileName,
                              const std::function<VeloqErrorCode(CDiskFile& file)>& write);
