#pragma once
// Named extra pictures that file-format modules attach to a picture when they read it. They
// travel with the canvas: copied with it and freed with it; the model never interprets them.

#include <afxstr.h>
#include <palisk.h>
#include <veloq_error.h>

#include <cstdint>

// One entry: a name, two owned blocks (0 = none), the value the adding module computed for the
// first block, and a flag (1 when created).
class CNamedEntry
{
  public:
    CNamedEntry(CString name, MemoryHandle first, MemoryHandle second, int32_t value);
    // Frees both blocks.
    ~CNamedEntry();
    CNamedEntry(const CNamedEntry&) = delete;
    CNamedEntry& operator=(const CNamedEntry&) = delete;

    const CString& GetName() const { return m_strName; }
    MemoryHandle GetFirstHandle() const { return m_hFirst; }
    MemoryHandle GetSecondHandle() const { return m_hSecond; }
    int32_t GetValue() const { return m_nValue; }
    int32_t GetFlag() const { return m_nFlag; }
    void SetFlag(int32_t flag) { m_nFlag = flag; }

  private:
    CString m_strName;
    MemoryHandle m_hFirst;
    MemoryHandle m_hSecond;
    int32_t m_nValue;
    int32_t m_nFlag = 1;
};

// An owning, growing array of entries: count, slots, limit, capacity, growth and current.
class CNamedEntryList
{
  public:
    // capacity empty slots; throws VeloqErrorCode VE_OUT_OF_MEMORY when they cannot be had.
    CNamedEntryList(int32_t capacity, int32_t growth, int32_t limit);
    // Deletes the entries from the last to the first, then the slots.
    ~CNamedEntryList();
    CNamedEntryList(const CNamedEntryList&) = delete;
    CNamedEntryList& operator=(const CNamedEntryList&) = delete;

    // Stores the entry at the end, growing by min(capacity + growth, limit); false (the entry
    // stays with the caller) when the list is full or cannot grow.
    bool Append(CNamedEntry* entry);
    // Deletes every entry, last to first; the slots stay.
    void RemoveAll();
    // Null past the end.
    CNamedEntry* GetAt(int32_t index) const;
    int32_t GetCount() const { return m_nCount; }
    int32_t GetCapacity() const { return m_nCapacity; }
    int32_t GetLimit() const { return m_nLimit; }
    int32_t GetCurrent() const { return m_nCurrent; }

  private:
    int32_t m_nCount = 0;
    CNamedEntry** m_ppItems = nullptr;
    int32_t m_nLimit;
    int32_t m_nCapacity = 0;
    int32_t m_nGrowth;
    int32_t m_nCurrent = -1;
};

// The fixed name the tables take at construction and after a copy.
extern const char* const kNamedEntryTablesName;

// The value a module stores for an entry's first block, and the copy recomputes for the
// duplicate: the block's byte size folded with an FNV-1a hash of its bytes; 0 for no block or
// one that cannot be read.
int32_t NamedEntryValueOf(MemoryHandle first);

class CNamedEntryTables
{
  public:
    static constexpr int32_t kCapacity = 256;
    static constexpr int32_t kGrowth = 256;
    static constexpr int32_t kLimit = 2147483647;

    // Two empty lists of 256 slots; throws VeloqErrorCode VE_OUT_OF_MEMORY when a list cannot be
    // made.
    CNamedEntryTables();
    ~CNamedEntryTables();
    CNamedEntryTables(const CNamedEntryTables&) = delete;
    CNamedEntryTables& operator=(const CNamedEntryTables&) = delete;

    // false when the list is full: the entry then stays with the caller, who deletes it.
    bool AppendFirst(CNamedEntry* entry);
    bool AppendSecond(CNamedEntry* entry);

    // Replaces the entries by deep copies of the other's, best effort: an entry that cannot
    // be made is left out, a block that cannot be duplicated is stored as 0.
    void CopyFrom(const CNamedEntryTables& other);

    const CNamedEntryList& GetFirstList() const { return *m_pFirst; }
    const CNamedEntryList& GetSecondList() const { return *m_pSecond; }
    const CString& GetName() const { return m_strName; }
    int32_t GetFlag() const { return m_nFlag; }

  private:
    CNamedEntryList* m_pFirst = nullptr;
    CNamedEntryList* m_pSecond = nullptr;
    CString m_strName;
    int32_t m_nFlag = 0;
};
