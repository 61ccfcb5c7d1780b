#pragma once
// The file-type catalogue: the one place that knows which types the program opens and saves,
// their labels and extensions, the file dialogs' filter strings and the import filters
// installed on the machine. The application owns one (CAppFilterCatalogue).
//
// Installed filters are listed in the system profile, section kInstalledFilterSection unless
// Load names another: each key is a filter's name, its value "library path, extension,
// description". No filter library is loaded to list it: an ELF object of this machine inside
// the program folder's filters/ gets a filter record with its failed-to-load flag clear, another
// readable file there one with it set (a converter route); missing files and paths outside that
// folder are skipped. Reading stops quietly when the open table's 50 filter records are used.

#include "formats/filter_table.h"

#include <afxstr.h>
#include <veloq_error.h>

#include <cstddef>
#include <cstdint>

class CProfileSettings;
struct ModuleImageBlock;

inline constexpr const char kInstalledFilterSection[] = "Import Filters";
inline constexpr const char kFilterFolderName[] = "filters/";
inline constexpr int kFirstInstalledFilterId = 509;
inline constexpr int kInstalledFilterCapacity = 50;

// Load flags.
inline constexpr uint32_t kLoadInstalledFilters = 1u << 0;
inline constexpr uint32_t kSkipMappedExtensions = 1u << 1;

// Which tables a type goes to.
enum CatalogueTables : int
{
    kOpenTableOnly = 0,
    kSaveTableOnly = 1,
    kBothTables = 2,
};

// The types the application hands to Init: the animation types, the still types of the format
// modules and the plotter-file filter.
inline constexpr uint16_t kAppFileTypes[] = {10, 100, 104, 105, 106, 107, 108, 109,
                                             1,  7,   9,   17,  28,  36,  37,  500};
inline constexpr int kAppFileTypeCount = sizeof kAppFileTypes / sizeof kAppFileTypes[0];

// The request of a type description: its size (210) in the first 32-bit word, a flag byte 1,
// then the text the describer writes, NUL-terminated.
struct TypeDescriptionRequest
{
    static constexpr size_t kSize = 210;
    static constexpr size_t kTextOffset = 5;
    uint8_t bytes[kSize] = {};
};

// What the format-module runners give the catalogue; until they install themselves the
// forwarding operations answer 101 and the second pass changes nothing.
class IFormatModuleHost
{
  public:
    virtual VeloqErrorCode QuerySaveTable(CFileTypeTable& table, void* request, int value,
                                          void* result) = 0;
    // step 1, 2 or 3 of the save preparation.
    virtual VeloqErrorCode PrepareSaveTable(CFileTypeTable& table, int step, void* job) = 0;
    // A module's own label and extension list ("*.ext;*.ext") of a type; non-zero when it has
    // none.
    virtual VeloqErrorCode ModuleTypeTexts(int type, CString& label, CString& extensions) = 0;
    virtual VeloqErrorCode DescribeType(TypeDescriptionRequest& request,
                                        const ModuleImageBlock& block) = 0;

  protected:
    ~IFormatModuleHost() = default;
};

// Installs the host (null removes it) and answers the one it replaces.
IFormatModuleHost* SetFormatModuleHost(IFormatModuleHost* host);

class CFilterCatalogue
{
  public:
    CFilterCatalogue();
    virtual ~CFilterCatalogue();
    CFilterCatalogue(const CFilterCatalogue&) = delete;
    CFilterCatalogue& operator=(const CFilterCatalogue&) = delete;

    // The process's catalogue (the last constructed), null when none lives.
    static CFilterCatalogue* Instance();
    static int InstanceCount();

    VeloqErrorCode Load(const uint16_t* typeList, int typeCount, uint32_t flags,
                        IFileTypeProbe* probe, const char* sectionName);
    VeloqErrorCode AddTypes(const uint16_t* typeList, int typeCount, IFileTypeProbe* probe,
                            int pass);
    VeloqErrorCode AddBuiltInType(int type, int tables, bool hasOptions, int pass,
                                  IFileTypeProbe* probe = nullptr);
    VeloqErrorCode AddFixedFilter(int id, IFileTypeProbe* probe);
    VeloqErrorCode ReadInstalledFilters(CFileTypeTable& table, uint32_t flags,
                                        IFileTypeProbe* probe, const char* sectionName);
    VeloqErrorCode MarkBuiltIn(int type);

    CFileTypeTable& OpenTable() { return m_openTable; }
    CFileTypeTable& SaveTable() { return m_saveTable; }

    int FileTypeOfName(const char* name, int hint);
    VeloqErrorCode DescribeType(int type, CString& text);
    VeloqErrorCode Reset();
    VeloqErrorCode SetFolderSource(CProfileSettings* source);

    VeloqErrorCode QuerySaveTable(void* request, int value, void* result);
    VeloqErrorCode PrepareSaveTable(void* job);

    uint32_t Flags() const { return m_nFlags; }
    int InstalledFilterCount() const { return m_nInstalledFilters; }
    int NextFilterId() const { return m_nNextFilterId; }
    bool NeedsLoad() const { return m_bNeedsLoad != 0; }

  protected:
    VeloqErrorCode AddTypeText(CFileTypeTable& table, const char* text, int type, int kind,
                               int tables, bool hasOptions, int pass, IFileTypeProbe* probe);

  private:
    void FailLoad();

    uint32_t m_nFlags = 0;
    uint16_t m_nInstalledFilters = 0;
    int32_t m_nNextFilterId = kFirstInstalledFilterId;
    CFileTypeTable m_openTable;
    CFileTypeTable m_saveTable;
    uint32_t m_nCleared = 0;
    uint8_t m_bNeedsLoad = 1;
    uint8_t m_bShutDown = 0;
};

class CAppFilterCatalogue : public CFilterCatalogue
{
  public:
    // Load, then the seven animation types marked built-in in a fixed order, stopping at the
    // first failure.
    VeloqErrorCode Init(const uint16_t* typeList, int typeCount, uint32_t flags,
                        IFileTypeProbe* probe, const char* sectionName);

  private:
    CString m_strText;
    int32_t m_nValue = 0;
};

// Where the type table puts a code: the tables, whether it has save options; false for a code
// the catalogue refuses. Fixed filters answer kOpenTableOnly without options.
bool CatalogueTypeOf(int type, int* tables, bool* hasOptions);
// Fixed filters of the program: 500, 502..505, 507, 508.
bool IsFixedFilter(int type);
