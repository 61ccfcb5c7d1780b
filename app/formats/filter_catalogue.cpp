// The catalogue's load: the type list, the fixed filters and the filters of the system profile.
#include "formats/filter_catalogue.h"

#include "formats/format_services.h"
#include "formats/module_image_block.h"
#include "formats/profile_settings.h"

#include <palisk_guards.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr const char* kUnit = "filter_catalogue.cpp";
constexpr int kProfileKeyBlock = 5000;
constexpr int kLongestFilterValue = 120;
// The types that Init marks as built in after a load, in this order.
constexpr int kBuiltInOrder[] = {10, 106, 100, 105, 104, 109, 107};

// The catalogue constructed last. Destroying that one sets this to null, not back to an earlier
// catalogue.
CFilterCatalogue* g_instance = nullptr;
uint16_t g_instances = 0;
// Borrowed, never deleted here. It may be null: the texts made in the first pass then stay,
// DescribeType turns to the tables, and the save table calls are refused.
IFormatModuleHost* g_host = nullptr;

// One built-in type: the tables that get an entry for it, and whether that entry is added with
// options.
struct TypeRow
{
    int type;
    int tables;
    bool options;
};

constexpr TypeRow kTypeTable[] = {
    {1, kBothTables, true},       {3, kBothTables, false},      {4, kBothTables, false},
    {5, kOpenTableOnly, false},   {6, kBothTables, true},       {7, kBothTables, false},
    {8, kBothTables, true},       {9, kBothTables, true},       {10, kBothTables, true},
    {11, kBothTables, true},      {12, kBothTables, false},     {14, kOpenTableOnly, false},
    {15, kOpenTableOnly, false},  {17, kBothTables, true},      {18, kOpenTableOnly, false},
    {19, kBothTables, true},      {20, kBothTables, true},      {21, kBothTables, false},
    {22, kBothTables, true},      {23, kOpenTableOnly, false},  {24, kBothTables, true},
    {25, kBothTables, true},      {26, kBothTables, false},     {27, kBothTables, false},
    {28, kBothTables, true},      {29, kBothTables, true},      {30, kBothTables, false},
    {31, kBothTables, true},      {32, kBothTables, false},     {33, kBothTables, true},
    {34, kBothTables, true},      {35, kBothTables, true},      {36, kBothTables, true},
    {37, kBothTables, false},     {38, kBothTables, true},      {39, kBothTables, true},
    {100, kOpenTableOnly, false}, {104, kOpenTableOnly, false}, {105, kOpenTableOnly, false},
    {106, kOpenTableOnly, false}, {107, kOpenTableOnly, false}, {108, kOpenTableOnly, false},
    {109, kBothTables, false},
};

std::string Trimmed(std::string text)
{
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Empty parts are kept and the result has at least one element: "a||b" gives "a", "" and "b", and
// an empty text gives one empty part. AddTypeText relies on this when it takes the first part
// unchecked.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        parts.push_back(
            text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// The e_machine of the objects this build loads.
constexpr uint16_t ThisMachine()
{
#if defined(__x86_64__)
    return 62;
#elif defined(__aarch64__)
    return 183;
#elif defined(__i386__)
    return 3;
#elif defined(__arm__)
    return 40;
#elif defined(__riscv)
    return 243;
#else
    // 0 is the ELF value for no machine, so on a processor not listed above real libraries are
    // classed as Other.
    return 0;
#endif
}

// Missing leaves a filter out altogether. Loadable and Other are both recorded, and the difference
// becomes the last argument of AddFilterRecord.
enum class LibraryFile
{
    Missing,
    Loadable, // a shared object of this machine
    Other,    // readable, but not something this process could load
};

// Judges a library by the first 20 bytes of its ELF header, without loading it. A file that cannot
// be opened counts as Missing, one shorter than the header as Other.
LibraryFile InspectLibrary(const std::filesystem::path& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return LibraryFile::Missing;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return LibraryFile::Missing;
    uint8_t header[20] = {};
    file.read(reinterpret_cast<char*>(header), sizeof header);
    if (file.gcount() < static_cast<std::streamsize>(sizeof header))
        return LibraryFile::Other;
    const bool elf = header[0] == 0x7f && header[1] == 'E' && header[2] == 'L' && header[3] == 'F';
    // ELF class 2 is 64-bit and 1 is 32-bit; a process can load only objects of its own pointer
    // size.
    const uint8_t elfClass = sizeof(void*) == 8 ? 2 : 1;
    // ELF type 3 is a shared object. Both fields are put together low byte first: the bytes 3E 00
    // at offset 18 give machine 62.
    const uint16_t type = static_cast<uint16_t>(header[16] | header[17] << 8);
    const uint16_t machine = static_cast<uint16_t>(header[18] | header[19] << 8);
    // Little-endian objects only: every machine this builds for is.
    if (elf && header[4] == elfClass && header[5] == 1 && type == 3 && machine == ThisMachine())
        return LibraryFile::Loadable;
    return LibraryFile::Other;
}

// Gives the filter folder below the program folder, with forward slashes. Without a source or a
// program folder the result is empty, which InsideFilterFolder answers with an empty path, so the
// filter counts as missing.
std::string FilterFolder(CProfileSettings* source)
{
    if (!source)
        return {};
    std::string folder(source->GetProgramFolder());
    if (folder.empty())
        return {};
    std::replace(folder.begin(), folder.end(), '\\', '/');
    if (folder.back() != '/')
        folder += '/';
    return folder + kFilterFolderName;
}

// The library's path when it lies inside the filter folder (a relative path is taken there);
// empty otherwise. Links are resolved first, so that a link cannot lead outside.
std::filesystem::path InsideFilterFolder(const std::string& folder, std::string library)
{
    namespace fs = std::filesystem;
    if (folder.empty() || library.empty())
        return {};
    std::replace(library.begin(), library.end(), '\\', '/');
    fs::path candidate = library[0] == '/' ? fs::path(library) : fs::path(folder) / library;
    std::error_code error;
    fs::path base = fs::weakly_canonical(fs::path(folder), error);
    if (error)
        return {};
    fs::path full = fs::weakly_canonical(candidate, error);
    if (error)
        return {};
    // The paths are compared element by element, not by characters, so "/app/filters2/x.so" does
    // not pass as lying inside "/app/filters".
    auto [baseEnd, fullAt] = std::mismatch(base.begin(), base.end(), full.begin(), full.end());
    // weakly_canonical keeps a trailing empty element for "filters/".
    bool inside = true;
    for (auto at = baseEnd; at != base.end(); ++at)
        inside = inside && at->empty();
    // When the full path ends together with the base it is the folder itself, which is no library.
    if (!inside || fullAt == full.end())
        return {};
    return full;
}

} // namespace

// Returns the host it replaces so that a caller can put it back. Ownership of either stays
// outside.
IFormatModuleHost* SetFormatModuleHost(IFormatModuleHost* host)
{
    IFormatModuleHost* previous = g_host;
    g_host = host;
    return previous;
}

bool IsFixedFilter(int type)
{
    switch (type) {
    case 500:
    case 502:
    case 503:
    case 504:
    case 505:
    case 507:
    case 508:
        return true;
    default:
        return false;
    }
}

// Either output may be null. The outputs are filled even when the type is unknown, so the return
// value must be checked: type 1 gives both tables with options, 500 is found through IsFixedFilter
// and keeps the open-only default, and 2 returns false with that same default.
bool CatalogueTypeOf(int type, int* tables, bool* hasOptions)
{
    int foundTables = kOpenTableOnly;
    bool foundOptions = false;
    bool found = IsFixedFilter(type);
    for (const TypeRow& row : kTypeTable) {
        if (row.type == type) {
            foundTables = row.tables;
            foundOptions = row.options;
            found = true;
        }
    }
    if (tables)
        *tables = foundTables;
    if (hasOptions)
        *hasOptions = foundOptions;
    return found;
}

// Starts the format services that the destructor ends, and makes this object the one Instance
// returns.
CFilterCatalogue::CFilterCatalogue()
{
    g_instance = this;
    ++g_instances;
    FormatServicesStart();
}

CFilterCatalogue::~CFilterCatalogue()
{
    // The flag keeps the services from being ended again for an object already shut down.
    if (!m_bShutDown) {
        FormatServicesEnd();
        m_bShutDown = 1;
    }
    --g_instances;
    if (g_instance == this)
        g_instance = nullptr;
}

CFilterCatalogue* CFilterCatalogue::Instance()
{
    return g_instance;
}

int CFilterCatalogue::InstanceCount()
{
    return g_instances;
}

// Brings both tables to an unlocked, empty state from any point of a load. The loop is needed
// because a lock is counted, and Load may fail while holding one table's lock or both.
void CFilterCatalogue::FailLoad()
{
    for (CFileTypeTable* table : {&m_openTable, &m_saveTable}) {
        while (table->LockCount() > 0)
            table->Unlock();
        table->Clear();
    }
}

// Fills both tables in a fixed order: lock and empty them, add the listed types, add the installed
// filters, set the labels of all types, then run the list a second time to refresh texts from the
// module host. The filter strings come last because they are built from the finished entries. A
// failure in one of the adding steps goes through FailLoad, so the caller never keeps half a
// catalogue.
VeloqErrorCode CFilterCatalogue::Load(const uint16_t* typeList, int typeCount, uint32_t flags,
                                      IFileTypeProbe* probe, const char* sectionName)
{
    // Numbering starts over with each load, since the records that used the earlier ids are
    // cleared below.
    m_nNextFilterId = kFirstInstalledFilterId;
    m_nInstalledFilters = 0;
    for (CFileTypeTable* table : {&m_openTable, &m_saveTable}) {
        if (VeloqErrorCode error = table->Allocate()) {
            FailLoad();
            return error;
        }
        if (!table->Lock()) {
            FailLoad();
            return VE_OUT_OF_MEMORY;
        }
        // A second load starts from empty tables rather than adding every type again.
        table->Clear();
    }
    m_nFlags = flags;
    m_openTable.SetLabelMode(kLabelExtensionsAfter);
    m_saveTable.SetLabelMode(kLabelExtensionsFirst);
    // A null or empty list is no error; the load then does without listed types.
    const bool hasTypes = typeList && typeCount > 0;
    if (hasTypes) {
        if (VeloqErrorCode error = AddTypes(typeList, typeCount, probe, 0)) {
            FailLoad();
            return error;
        }
    }
    if (flags & kLoadInstalledFilters) {
        if (VeloqErrorCode error = ReadInstalledFilters(m_openTable, flags, probe, sectionName)) {
            FailLoad();
            return error;
        }
    }
    // The first argument-less step: each table's label of all types.
    m_openTable.SetAllTypesLabel(true);
    m_saveTable.SetAllTypesLabel(true);
    if (hasTypes) {
        // The second pass updates entries by type, so it can run only once the first has added
        // them.
        if (VeloqErrorCode error = AddTypes(typeList, typeCount, probe, 1)) {
            FailLoad();
            return error;
        }
    }
    CString allTypes;
    // Without this text the load still succeeds; the open table just gets no line for all types.
    if (FormatTypeText(kAllTypesTextId, allTypes) == VE_SUCCESS) {
        std::string text = std::string(allTypes).substr(0, kLongestTypeText) + "|";
        m_openTable.PrependText(text.c_str());
    }
    m_openTable.Unlock();
    m_saveTable.Unlock();
    // The second: the filter strings the dialogs read, made once.
    m_openTable.GetFilterString();
    m_saveTable.GetFilterString();
    m_bNeedsLoad = 0;
    return VE_SUCCESS;
}

// Pass 0 adds entries and pass 1 refreshes their texts. Fixed filters take part in pass 0 only. An
// unknown type is an error and ends the run; entries added before it stay until Load calls
// FailLoad.
VeloqErrorCode CFilterCatalogue::AddTypes(const uint16_t* typeList, int typeCount,
                                          IFileTypeProbe* probe, int pass)
{
    if (!typeList && typeCount > 0)
        return VE_INVALID_PARAMETER;
    for (int i = 0; i < typeCount; ++i) {
        int type = typeList[i];
        int tables = 0;
        bool options = false;
        VeloqErrorCode error;
        if (IsFixedFilter(type))
            error = pass == 0 ? AddFixedFilter(type, probe) : VE_SUCCESS;
        else if (CatalogueTypeOf(type, &tables, &options))
            error = AddBuiltInType(type, tables, options, pass, probe);
        else
            error = VE_INVALID_PARAMETER;
        if (error)
            return error;
    }
    return VE_SUCCESS;
}

// Sends one type's text to the open table, the save table or both. The open table goes first, and
// an error there keeps the save table from being touched.
VeloqErrorCode CFilterCatalogue::AddBuiltInType(int type, int tables, bool hasOptions, int pass,
                                                IFileTypeProbe* probe)
{
    if (tables != kOpenTableOnly && tables != kSaveTableOnly && tables != kBothTables)
        return VE_INVALID_PARAMETER;
    CString text;
    if (VeloqErrorCode error = FormatTypeText(type, text))
        return error;
    std::string cut = std::string(text).substr(0, kLongestTypeText);
    if (tables != kSaveTableOnly) {
        if (VeloqErrorCode error = AddTypeText(m_openTable, cut.c_str(), type, kBuiltInTypeEntry,
                                               tables, hasOptions, pass, probe))
            return error;
    }
    if (tables != kOpenTableOnly)
        return AddTypeText(m_saveTable, cut.c_str(), type, kBuiltInTypeEntry, tables, hasOptions,
                           pass, probe);
    return VE_SUCCESS;
}

// The text of a fixed filter has three parts: name, library and patterns. "Name|lib.so|*.abc"
// records lib.so under the id and hands "Name|*.abc" on to AddTypeText.
VeloqErrorCode CFilterCatalogue::AddFixedFilter(int id, IFileTypeProbe* probe)
{
    CString text;
    if (VeloqErrorCode error = FormatTypeText(id, text))
        return error;
    std::vector<std::string> tokens = Split(std::string(text).substr(0, kLongestTypeText), '|');
    if (tokens.size() < 3)
        return VE_INVALID_PARAMETER;
    std::filesystem::path path =
        InsideFilterFolder(FilterFolder(m_openTable.FolderSource()), tokens[1]);
    LibraryFile file = path.empty() ? LibraryFile::Missing : InspectLibrary(path);
    // A filter whose library is not there is left out; the others still load.
    if (file == LibraryFile::Missing)
        return VE_SUCCESS;
    // A full record table is treated like a missing library: the filter is left out and the load
    // goes on.
    if (m_openTable.FilterRecordCount() >= kFilterRecordCapacity)
        return VE_SUCCESS;
    // The last argument is true for a library that is present but not loadable on this machine;
    // the filter is listed all the same.
    if (VeloqErrorCode error = m_openTable.AddFilterRecord(
            id, path.string().c_str(), tokens[0].c_str(), "", file != LibraryFile::Loadable))
        return error;
    std::string typeText = tokens[0] + "|" + tokens[2];
    return AddTypeText(m_openTable, typeText.c_str(), id, kFixedFilterEntry, kOpenTableOnly, false,
                       0, probe);
}

// In pass 0 splits "label|patterns" and adds a new entry. In a later pass the text is only checked
// for null, and the existing entry takes the label and extensions the host reports.
VeloqErrorCode CFilterCatalogue::AddTypeText(CFileTypeTable& table, const char* text, int type,
                                             int kind, int tables, bool hasOptions, int pass,
                                             IFileTypeProbe* probe)
{
    if (!text)
        return VE_INVALID_PARAMETER;
    if (pass != 0) {
        CString label, extensions;
        // No host, or a host without texts for this type, is normal: the entry keeps what pass 0
        // gave it.
        if (!g_host || g_host->ModuleTypeTexts(type, label, extensions) != VE_SUCCESS)
            return VE_SUCCESS;
        return table.UpdateTypeEntry(type, label, extensions);
    }
    std::vector<std::string> parts = Split(text, '|');
    std::string label = parts[0];
    std::string list(ExtensionListOfPatterns(parts.size() > 1 ? parts[1].c_str() : ""));
    return table.AddTypeEntry(type, label.c_str(), list.c_str(), "", list.c_str(), kind, tables,
                              hasOptions ? 1 : 0, probe);
}

// Each key of the section is a filter's name, and its value reads "library,extension,description".
// Key "Foo" with "foo.so, .abcd, Foo files" gives library foo.so, extension "abc" and the entry
// text "Foo|.abc|". An unusable value is skipped without an error, while a failure to add to the
// table ends the loop and is returned.
VeloqErrorCode CFilterCatalogue::ReadInstalledFilters(CFileTypeTable& table, uint32_t flags,
                                                      IFileTypeProbe* probe,
                                                      const char* sectionName)
{
    const char* section = sectionName && *sectionName ? sectionName : kInstalledFilterSection;
    MemoryHandle work = palisk::Allocate(kProfileKeyBlock, palisk::kMoveableZeroed, kUnit);
    if (!work)
        return VE_OUT_OF_MEMORY;
    // More keys than the block holds are cut by the profile call: the rest are not read.
    std::vector<std::string> keys;
    {
        palisk::LockedBlock block(work, kUnit);
        if (!block) {
            palisk::Free(&work, kUnit);
            return VE_OUT_OF_MEMORY;
        }
        char* names = reinterpret_cast<char*>(block.data());
        // With a null key the call returns the names of the section's keys, each ended by a zero
        // byte.
        DWORD length = GetProfileStringA(section, nullptr, "", names, kProfileKeyBlock);
        // Steps from name to name: for "ab", "cde" the offsets are 0, 3 and 7, and the loop stops
        // at 7.
        for (DWORD at = 0; at < length && names[at];) {
            keys.emplace_back(names + at);
            at += static_cast<DWORD>(keys.back().size()) + 1;
        }
    }
    // The locked block has gone out of scope by now, so the memory is not freed while it is in
    // use.
    palisk::Free(&work, kUnit);

    const std::string folder = FilterFolder(table.FolderSource());
    VeloqErrorCode result = VE_SUCCESS;
    for (const std::string& key : keys) {
        // Reaching a capacity is no error: the remaining keys are ignored and the filters added so
        // far stay.
        if (m_nInstalledFilters >= kInstalledFilterCapacity ||
            table.FilterRecordCount() >= kFilterRecordCapacity ||
            table.EntryCount() >= kTypeEntryCapacity)
            break;
        char value[kLongestFilterValue + 1] = "";
        GetProfileStringA(section, key.c_str(), "", value, sizeof value);
        if (!value[0])
            continue;
        std::vector<std::string> tokens = Split(value, ',');
        // Guarantees three tokens, so a value with too few commas reads as having empty ones. A
        // missing extension is rejected below; a missing description is allowed.
        tokens.resize(std::max<size_t>(tokens.size(), 3));
        std::string path = Trimmed(tokens[0]);
        std::string extension = Trimmed(tokens[1]);
        std::string description = Trimmed(tokens[2]);
        if (path.size() < 3 || extension.empty())
            continue;
        if (!extension.empty() && extension[0] == '.')
            extension.erase(0, 1);
        // Extensions are held to three characters, so "jpeg" becomes "jpe".
        extension = extension.substr(0, 3);
        if (extension.empty())
            continue;
        // Only the call's success counts, not the type it finds. Load has already added the listed
        // types, so with this flag an installed filter does not take over an extension they cover.
        int mapped = 0;
        if ((flags & kSkipMappedExtensions) &&
            table.TypeOfExtension(extension.c_str(), &mapped, 0) == VE_SUCCESS)
            continue;
        std::filesystem::path library = InsideFilterFolder(folder, path);
        LibraryFile file = library.empty() ? LibraryFile::Missing : InspectLibrary(library);
        if (file == LibraryFile::Missing)
            continue;
        std::string libraryPath = library.string().substr(0, 200);
        description = description.substr(0, 30);
        // One byte of the record's name field is left for the closing zero.
        std::string name = key.substr(0, sizeof(FilterRecord::name) - 1);
        result = table.AddFilterRecord(m_nNextFilterId, libraryPath.c_str(), name.c_str(),
                                       description.c_str(), file != LibraryFile::Loadable);
        if (result)
            break;
        std::string typeText = name.substr(0, kLongestTypeLabel) + "|." + extension + "|";
        result = AddTypeText(table, typeText.c_str(), m_nNextFilterId, kInstalledFilterEntry,
                             kOpenTableOnly, false, 0, probe);
        if (result)
            break;
        // Both counters move only after the record and its entry are in, so a skipped key uses up
        // no id.
        ++m_nInstalledFilters;
        ++m_nNextFilterId;
    }
    return result;
}

// A type may sit in one table only, such as 106, which is open-only, so success in either is
// enough. If both fail, the open table's error is returned unless it is VE_INVALID_PARAMETER; then
// the save table's is.
VeloqErrorCode CFilterCatalogue::MarkBuiltIn(int type)
{
    VeloqErrorCode open = m_openTable.MarkBuiltIn(type);
    VeloqErrorCode save = m_saveTable.MarkBuiltIn(type);
    if (open == VE_SUCCESS || save == VE_SUCCESS)
        return VE_SUCCESS;
    if (open != VE_INVALID_PARAMETER)
        return open;
    return save;
}

int CFilterCatalogue::FileTypeOfName(const char* name, int hint)
{
    return m_openTable.TypeOfFile(name, hint);
}

// Tries three sources in turn: the host, the entry label in the open and then the save table, and
// a general text. The return value is therefore VE_SUCCESS even for an unknown type.
VeloqErrorCode CFilterCatalogue::DescribeType(int type, CString& text)
{
    text.Empty();
    if (g_host) {
        TypeDescriptionRequest request;
        request.bytes[0] = static_cast<uint8_t>(TypeDescriptionRequest::kSize);
        request.bytes[4] = 1;
        ModuleImageBlock block;
        block.Reset(type);
        if (g_host->DescribeType(request, block) == VE_SUCCESS) {
            // Ends the text inside the request whatever the host has written there.
            request.bytes[TypeDescriptionRequest::kSize - 1] = 0;
            text =
                reinterpret_cast<const char*>(request.bytes + TypeDescriptionRequest::kTextOffset);
            // An empty answer from the host counts as none, and the tables are asked next.
            if (!text.IsEmpty())
                return VE_SUCCESS;
        }
    }
    for (CFileTypeTable* table : {&m_openTable, &m_saveTable}) {
        int index = 0;
        CString label;
        if (table->IndexOfType(type, &index) == VE_SUCCESS &&
            table->GetEntryText(index, label, false) == VE_SUCCESS) {
            char name[kLabelWorkBytes];
            ExtractTypeName(table->LabelMode(), label, name, sizeof name);
            text = name;
            return VE_SUCCESS;
        }
    }
    char fallback[81];
    LoadText(2, fallback, sizeof fallback);
    text = fallback;
    return VE_SUCCESS;
}

// Returns the catalogue to its state before a load, dropping table locks still held. The folder
// source is not changed here.
VeloqErrorCode CFilterCatalogue::Reset()
{
    FailLoad();
    m_nNextFilterId = kFirstInstalledFilterId;
    m_nInstalledFilters = 0;
    m_nFlags = 0;
    m_bNeedsLoad = 1;
    return VE_SUCCESS;
}

// Both tables share the one source. It has to be set before Load, which finds the filter folder
// through it and otherwise leaves out the filters that need a library.
VeloqErrorCode CFilterCatalogue::SetFolderSource(CProfileSettings* source)
{
    if (!source)
        return VE_INVALID_PARAMETER;
    m_openTable.SetFolderSource(source);
    return m_saveTable.SetFolderSource(source);
}

VeloqErrorCode CFilterCatalogue::QuerySaveTable(void* request, int value, void* result)
{
    if (!request || !g_host)
        return VE_INVALID_PARAMETER;
    return g_host->QuerySaveTable(m_saveTable, request, value, result);
}

// Runs the host's three steps in order. A failure in step 1 ends the call; step 3 runs even when
// step 2 fails, and the result returned is that of step 2.
VeloqErrorCode CFilterCatalogue::PrepareSaveTable(void* job)
{
    if (!job || !g_host)
        return VE_INVALID_PARAMETER;
    if (VeloqErrorCode error = g_host->PrepareSaveTable(m_saveTable, 1, job))
        return error;
    VeloqErrorCode second = g_host->PrepareSaveTable(m_saveTable, 2, job);
    g_host->PrepareSaveTable(m_saveTable, 3, job);
    return second;
}

// The types can be marked only after Load has made their entries. An error while marking is
// returned with the loaded tables left in place.
VeloqErrorCode CAppFilterCatalogue::Init(const uint16_t* typeList, int typeCount, uint32_t flags,
                                         IFileTypeProbe* probe, const char* sectionName)
{
    if (VeloqErrorCode error = Load(typeList, typeCount, flags, probe, sectionName))
        return error;
    for (int type : kBuiltInOrder) {
        if (VeloqErrorCode error = MarkBuiltIn(type))
            return error;
    }
    return VE_SUCCESS;
}
