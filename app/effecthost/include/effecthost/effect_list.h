#pragma once
// The list of installed effects: the effect libraries of the program's effects folder, their
// catalogue records in library and catalogue order, and the addresses of each effect's exports.

#include <afxstr.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

struct EffectCatalogueEntry;

enum EEffectEntry
{
    kEffectPrep = 0,
    kEffectStep = 1,
    kEffectEnd = 2,
    kEffectCustomize = 3,
    kEffectSetColorSwatches = 4,
};

// One loaded effect library; the second field is its full path.
struct EffectLibraryRecord
{
    HMODULE module;
    CString path;
};

class CEffectList
{
  public:
    CEffectList();
    ~CEffectList();
    CEffectList(const CEffectList&) = delete;
    CEffectList& operator=(const CEffectList&) = delete;

    // Kept for the callers; loading does not depend on it.
    void SetHostOption(bool option) { m_hostOption = option; }
    bool GetHostOption() const { return m_hostOption; }

    // Lists the libraries of "<folder>effects/": regular files ending in ".so", in byte order
    // of their names, each loaded by full path, kept only when it answers the version handshake
    // and carries a catalogue. An effect is listed only when its Prep, Step and End resolve.
    // Loading the same folder again keeps everything; another folder rebuilds the list (the
    // libraries loaded before stay loaded until the list ends).
    void Load(CString folder);

    int GetCount() const { return static_cast<int>(m_entries.size()); }
    // Null for an index outside the list.
    EffectCatalogueEntry* GetRecord(int index) const;
    EffectLibraryRecord* GetLibrary(int index) const;
    // The entry's address, null when the library has none (or the index is outside the list).
    void* GetEntry(EEffectEntry kind, int index) const;

  private:
    struct Entry
    {
        EffectCatalogueEntry* record;
        EffectLibraryRecord* library;
        void* entries[5];
    };
    std::vector<Entry> m_entries;
    std::vector<std::unique_ptr<EffectLibraryRecord>> m_libraries;
    std::vector<std::unique_ptr<EffectLibraryRecord>> m_retired;
    std::vector<std::unique_ptr<EffectCatalogueEntry>> m_records;
    std::vector<std::unique_ptr<EffectCatalogueEntry>> m_retiredRecords;
    std::string m_folder;
    bool m_loaded = false;
    bool m_hostOption = false;
};

// The number the list sends through GetVersionID, and whether a library's answer fits it.
bool EffectLibraryAnswersHandshake(HMODULE module);
