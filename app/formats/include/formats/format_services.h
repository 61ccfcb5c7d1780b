#pragma once
// The in-house services under the catalogue: the texts of the file types by number, the text
// service of the dialogs, the identification of a file's type from its first bytes, and the
// start and end of the service library.

#include <afxstr.h>
#include <veloq_error.h>

#include <cstddef>
#include <cstdint>

// The text number of the "all types" entry of the open dialogs.
inline constexpr int kAllTypesTextId = 9000;
inline constexpr int kLongestTypeText = 119;

// "label|*.ext;*.ext" of a file type, for a fixed filter "label|library|*.ext": 101 for a number
// without one.
VeloqErrorCode FormatTypeText(int id, CString& text);

// A text of the text service (the string block of formats.rc), at most 255 characters; the
// length copied, 0 when there is none.
int LoadText(int id, char* buffer, int size);
int LoadText(CString& text, int id);

// The bytes identification looks at; a file's type never depends on more.
inline constexpr size_t kIdentifyHeaderBytes = 256;
// The type that a file's first bytes show (up to kIdentifyHeaderBytes of them), 0 when unknown.
int IdentifyFileContent(const uint8_t* header, size_t length);

// A file opened for identification: it reads the bounded header once.
class CFileIdentifier
{
  public:
    // False when the file cannot be opened or read.
    bool Open(const char* name);
    bool Rewind();
    bool IsReadable() const { return m_bReadable; }
    int Identify() const { return IdentifyFileContent(m_header, m_nLength); }

  private:
    uint8_t m_header[kIdentifyHeaderBytes] = {};
    size_t m_nLength = 0;
    bool m_bReadable = false;
};

// The service library's start and end entries; counted, so that the end runs once per start.
void FormatServicesStart();
void FormatServicesEnd();
int FormatServicesStarts();
