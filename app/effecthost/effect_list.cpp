/*
 * Builds the numbered list of effects found in the libraries of one folder. Load takes each
 * library through a handshake and its catalogue, looks up the functions of every catalogue entry
 * and lists those that are complete. The getters then turn a list index into a record, a library
 * or a function pointer. A later Load renumbers the list, but what was handed out earlier stays
 * alive until the list is destroyed.
 */
#include "effecthost/effect_list.h"

#include <effects/catalogue_reader.h>
#include <effects/handshake.h>

namespace {

typedef int32_t (*VersionFunction)(int32_t* value);

// Any number serves: the library answers a function of it that only its own kind computes.
constexpr int32_t kHandshakeNumber = 0x4B4E4D33;

// The regular files named *.so in folder, in byte order (the listing's); folders and links are
// passed over, so nothing outside the folder is loaded through it.
std::vector<std::string> LibraryNames(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + "*.so").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do {
        std::string name = data.cFileName;
        // The listing matches without regard to case; the libraries are named in lower case.
        const DWORD notAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
        // The length test passes over a file named just .so, and the comparison is case-sensitive,
        // so NAME.SO is not taken.
        if ((data.dwFileAttributes & notAFile) == 0 && name.size() > 3 &&
            name.compare(name.size() - 3, 3, ".so") == 0)
            names.push_back(name);
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return names;
}

// Empty text stays empty rather than becoming a slash, so Load then looks in effects/ relative to
// the current folder.
std::string WithSeparator(const char* folder)
{
    std::string text = folder != nullptr ? folder : "";
    if (!text.empty() && text.back() != '/')
        text += '/';
    return text;
}

} // namespace

bool EffectLibraryAnswersHandshake(HMODULE module)
{
    auto version = reinterpret_cast<VersionFunction>(GetProcAddress(module, "GetVersionID"));
    if (version == nullptr)
        return false;
    // The variable carries the number in and the reply out. The returned check is computed from
    // the reply, not from the number sent, and both must match.
    int32_t value = kHandshakeNumber;
    int32_t check = version(&value);
    return value == effects::VersionReply(kHandshakeNumber) &&
           check == effects::VersionCheck(value);
}

CEffectList::CEffectList() = default;

CEffectList::~CEffectList()
{
    // Entries only borrow their libraries and records, so they go first; each module is then freed
    // once for its load, retired ones included.
    m_entries.clear();
    for (auto* list : {&m_libraries, &m_retired})
        for (auto& library : *list)
            FreeLibrary(library->module);
}

void CEffectList::Load(CString folder)
{
    std::string effects = WithSeparator(folder) + "effects/";
    // Loading the same folder again does nothing, so files added since aren't noticed. Only the
    // latest folder is remembered: going from one to another and back loads the first afresh.
    if (m_loaded && effects == m_folder)
        return;
    // Records and libraries handed out before stay valid until the list ends.
    for (auto& library : m_libraries)
        m_retired.push_back(std::move(library));
    for (auto& record : m_records)
        m_retiredRecords.push_back(std::move(record));
    m_libraries.clear();
    m_records.clear();
    m_entries.clear();
    m_folder = effects;
    m_loaded = true;

    for (const std::string& name : LibraryNames(effects)) {
        std::string path = effects + name;
        HMODULE module = LoadLibraryA(path.c_str());
        if (module == nullptr)
            continue;
        std::vector<CatalogueEntryText> catalogue;
        if (!EffectLibraryAnswersHandshake(module) ||
            !ReadModuleEffectCatalogue(module, &catalogue)) {
            FreeLibrary(module);
            continue;
        }
        auto library = std::make_unique<EffectLibraryRecord>();
        library->module = module;
        library->path = path.c_str();
        void* swatches = GetProcAddress(module, "SetColorSwatches");
        size_t listed = 0;
        for (const CatalogueEntryText& text : catalogue) {
            Entry entry{};
            // The entry borrows this pointer; moving the owner into m_libraries later doesn't move
            // the record itself.
            entry.library = library.get();
            entry.entries[kEffectPrep] = GetProcAddress(module, text.prep.c_str());
            entry.entries[kEffectStep] = GetProcAddress(module, text.step.c_str());
            entry.entries[kEffectEnd] = GetProcAddress(module, text.end.c_str());
            // Prep, step and end are all required, so an entry lacking one is left out and takes
            // no index. Customize and the swatch function may be null.
            if (text.prep.empty() || text.step.empty() || text.end.empty() ||
                !entry.entries[kEffectPrep] || !entry.entries[kEffectStep] ||
                !entry.entries[kEffectEnd])
                continue;
            entry.entries[kEffectCustomize] =
                text.customize.empty() ? nullptr : GetProcAddress(module, text.customize.c_str());
            entry.entries[kEffectSetColorSwatches] = swatches;
            // Each record has its own allocation, so pointers to it survive the growth of
            // m_records.
            m_records.push_back(std::make_unique<EffectCatalogueEntry>(text.record));
            entry.record = m_records.back().get();
            m_entries.push_back(entry);
            ++listed;
        }
        // A library is kept for its listed effects only; the others go at once.
        if (listed == 0) {
            // No entry was added for this library, so nothing in the list points into it.
            FreeLibrary(module);
            continue;
        }
        m_libraries.push_back(std::move(library));
    }
}

// Indexes run through all libraries in loading order, counting listed effects only; an index
// outside the list gives null.
EffectCatalogueEntry* CEffectList::GetRecord(int index) const
{
    return index >= 0 && index < GetCount() ? m_entries[size_t(index)].record : nullptr;
}

EffectLibraryRecord* CEffectList::GetLibrary(int index) const
{
    return index >= 0 && index < GetCount() ? m_entries[size_t(index)].library : nullptr;
}

// The caller must cast the pointer to the signature that belongs to the kind. Null can mean a bad
// index or kind, or an optional function the library lacks.
void* CEffectList::GetEntry(EEffectEntry kind, int index) const
{
    if (index < 0 || index >= GetCount() || kind < kEffectPrep || kind > kEffectSetColorSwatches)
        return nullptr;
    return m_entries[size_t(index)].entries[kind];
}
