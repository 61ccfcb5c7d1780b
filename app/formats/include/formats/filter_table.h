#pragma once
// The filter tables of the file-type catalogue: for opening or for saving, the type entries with
// their labels and extensions, the file dialogs' filter string, the extension records that name
// a file's type, and the records of the import filters. All of it lives in one Palisk block that
// is locked only while an operation runs; Lock and Unlock count, so nested uses share one lock.
//
// Every region has fixed room (150 entries, 3,020 extension records, 10,500 bytes of filter text,
// 50 filter records); an addition that does not fit answers 101 and writes nothing. Extensions
// compare without regard to ASCII case, and a name's extension is taken from its name part only
// ('/' and '\' both separate folders).

#include <afxstr.h>
#include <palisk.h>
#include <veloq_error.h>

#include <cstddef>
#include <cstdint>

class CProfileSettings;

inline constexpr int kFilterTextBytes = 10500;
inline constexpr int kTypeEntryCapacity = 150;
inline constexpr int kFilterRecordCapacity = 50;
inline constexpr int kExtensionRecordCapacity = 3020;
inline constexpr int kLabelWorkBytes = 1024;
inline constexpr int kLongestTypeLabel = 70;
inline constexpr int kLongestExtensionList = 80;
inline constexpr int kFirstFilterId = 500;

// Kinds of entries, the caller value an entry keeps.
enum FilterEntryKind : int
{
    kBuiltInTypeEntry = 1,
    kFixedFilterEntry = 2,
    kInstalledFilterEntry = 3,
};

// How FormatTypeLabel writes a label: the save table's "EXT, EXT - label", the open table's
// "label (*.ext;*.ext)", or the label alone.
enum TypeLabelMode : int
{
    kLabelExtensionsFirst = 0,
    kLabelExtensionsAfter = 1,
    kLabelOnly = 2,
};

// An object that may claim files its type's extension does not name.
class IFileTypeProbe
{
  public:
    virtual void Release(void* context) = 0;
    // True when the file is of the probe's type; answer may receive a detail byte.
    virtual bool Claims(void* context, const char* fileName, uint8_t* answer) = 0;

  protected:
    ~IFileTypeProbe() = default;
};

struct TypeEntry
{
    int32_t textOffset; // of the entry's text in the filter text
    int32_t textLength; // label and pattern list, each with its separator
    int32_t labelLength;
    int32_t type;
    uint16_t firstExtension; // index of the entry's first extension record
    uint16_t endExtension;   // one past its last
    uint16_t thirdIndex;     // given by the caller
    int32_t kind;            // FilterEntryKind
    int32_t tables;          // caller value: the catalogue's tables code
    uint8_t builtIn;
    void* probeContext;
    IFileTypeProbe* probe;
    uint8_t flag; // caller flag: the type has save options
};

struct FilterRecord
{
    int32_t id;
    char path[201];        // up to 200 characters
    char name[70];         // up to 69
    char description[31];  // up to 30
    uint16_t failedToLoad; // 1: a converter route rather than a loadable filter
};

struct ExtensionRecord
{
    char text[80]; // without the dot
    int32_t type;
    uint8_t list; // 0 the type's first list, 1 its second
    uint8_t spare[3];
};
static_assert(sizeof(ExtensionRecord) == 88);

struct FilterTableBlock;

class CLockableTable
{
  public:
    CLockableTable() = default;
    virtual ~CLockableTable();
    CLockableTable(const CLockableTable&) = delete;
    CLockableTable& operator=(const CLockableTable&) = delete;

    VeloqErrorCode Allocate();
    int EntryCount() const { return m_nEntries; }
    int FilterRecordCount() const { return m_nFilterRecords; }
    int ExtensionRecordCount() const { return m_nExtensionRecords; }
    bool IsAllocated() const { return m_hBlock != nullptr; }

    virtual void SetPointer(void* pointer) = 0;
    virtual void* GetPointer() const = 0;

    bool Lock();
    void Unlock();
    bool IsLocked() const { return m_nLocks > 0 && GetPointer() != nullptr; }
    int LockCount() const { return m_nLocks; }

    void SetLabelMode(int mode) { m_nLabelMode = mode; }
    int LabelMode() const { return m_nLabelMode; }
    // Counts and lengths 0, the texts emptied and every record zeroed, so that no find
    // reaches a record of an earlier load.
    void Clear();
    void Free();

  protected:
    uint16_t m_nEntries = 0;
    uint16_t m_nFilterRecords = 0;
    uint16_t m_nExtensionRecords = 0;
    MemoryHandle m_hBlock = nullptr;
    uint16_t m_nLocks = 0;
    int32_t m_nLabelMode = kLabelExtensionsAfter;
    CString m_strFilter;
    CString m_strAllTypesLabel;
    int32_t m_bAllTypesLabelSet = 0;
};

class CFilterTable : public CLockableTable
{
  public:
    void SetPointer(void* pointer) override;
    void* GetPointer() const override;

    // Adds one type: the label (1..70 characters), the first and second extension lists and the
    // list whose first extension sorts first (each at most 80 characters, the normalised first
    // and second lists together at most 79), the entry's values and probe. position: the 1-based
    // index the entry takes, 0 or past the end to append.
    VeloqErrorCode AddTypeEntry(int type, const char* label, const char* firstList,
                                const char* secondList, const char* preferredList, int kind,
                                int tables, uint8_t flag, IFileTypeProbe* probe = nullptr,
                                void* probeContext = nullptr, int position = 0, int thirdIndex = 0);
    // The second pass: a format module's own label and extensions replace the entry's, which
    // keeps its place and values. Empty texts keep what the entry has.
    VeloqErrorCode UpdateTypeEntry(int type, const char* label, const char* extensionList);
    VeloqErrorCode PrependText(const char* text);
    // The filter string of the file dialogs, "|" for each separator.
    const CString& GetFilterString();
    int GetTextLength();

    VeloqErrorCode IndexOfType(int type, int* index);
    VeloqErrorCode TypeAtIndex(int index, int* type);
    // The entry, valid while the table is locked; null when the type is not in the table.
    TypeEntry* EntryOfType(int type);
    VeloqErrorCode GetEntryText(int index, CString& text, bool wholeText);
    VeloqErrorCode GetExtensionRecord(int index, int* type, CString* extension, int* list);
    VeloqErrorCode ExtensionOfType(int type, CString& extension);
    VeloqErrorCode ExtensionAtIndex(int index, CString& extension);
    VeloqErrorCode GetEntryRange(int type, int* end, int* first, int* third);
    VeloqErrorCode GetEntryValue(int type, int* value);
    uint8_t GetEntryFlag(int type);
    VeloqErrorCode MarkBuiltIn(int type);
    bool IsBuiltIn(int type);

    // 0 and the type of the name's extension; with preferredType only a record of that type
    // counts. 101 (type 0) when none matches.
    VeloqErrorCode TypeOfExtension(const char* name, int* type, int preferredType);
    // The file's type by its extension, its content and the entries' probes; 0 when none or
    // when the file cannot be read.
    int TypeOfFile(const char* name, int hint);
    VeloqErrorCode ProbeEntries(const char* name, int* type);

    // Appends "." and the type's first extension unless the name has one (onlyIfNone) or
    // already ends in one of the type's.
    VeloqErrorCode AddDefaultExtension(CString& name, int type, bool onlyIfNone);
    bool HasTypeExtension(const char* name, int type);
    VeloqErrorCode CopyExtension(int type, CString& extension);

    VeloqErrorCode AddFilterRecord(int id, const char* path, const char* name,
                                   const char* description, bool failedToLoad);
    // Copies of the records; false when none matches (ids below 500 are never searched).
    bool FindFilterById(int id, FilterRecord* record);
    bool FindFilterByName(const char* name, FilterRecord* record);
    void ReleaseEntries();

    void SetAllTypesLabel(bool set);
    void SetAllTypesLabelText(const char* text);
    const CString& AllTypesLabel() const { return m_strAllTypesLabel; }

    // Three operations of the table interface the catalogue never serves.
    VeloqErrorCode ExportEntries(void*) { return VE_INVALID_PARAMETER; }
    VeloqErrorCode ImportEntries(const void*) { return VE_INVALID_PARAMETER; }
    VeloqErrorCode MergeTable(CFilterTable*) { return VE_INVALID_PARAMETER; }

  protected:
    // The type from a file's content; 0 when the table does not hold it. Throws
    // VeloqErrorCode 201 when the file cannot be read.
    int TypeOfContent(const char* name, int hint);
    FilterTableBlock* Block() const { return m_pBlock; }

  private:
    VeloqErrorCode InsertText(int offset, const char* text, int length);
    void RemoveEntry(int index);
    FilterTableBlock* m_pBlock = nullptr;
};

class CFileTypeTable : public CFilterTable
{
  public:
    VeloqErrorCode SetFolderSource(CProfileSettings* source);
    CProfileSettings* FolderSource() const { return m_pFolderSource; }

  private:
    CProfileSettings* m_pFolderSource = nullptr;
};

// ".gif;.jpeg;" from "gif; .jpeg": blanks and dots before each name dropped, names copied up to
// ";", a ";" after each. Always 0.
VeloqErrorCode NormalizeExtensionList(const char* in, CString& out);
// Preferred text first, then by text.
void SortExtensions(ExtensionRecord* records, int count, const char* preferred);
// The label a file dialog shows for a type, cut to size - 1 characters.
void FormatTypeLabel(int mode, int type, const char* label, const ExtensionRecord* records,
                     int count, char* out, size_t size);
// The label back out of a FormatTypeLabel text.
void ExtractTypeName(int mode, const char* text, char* out, size_t size);
// ".png;.apng" from "*.png; *.apng": each item's text after its last '.', trailing blanks
// removed, empty items dropped.
CString ExtensionListOfPatterns(const char* patterns);
// The extension of a path's name part: after its last '.', trailing blanks removed, empty when
// the name ends with '.'; the whole name part when it has no '.'.
CString ExtensionOfName(const char* name);
