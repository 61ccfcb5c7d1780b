/*
 * Stores named entries, each owning up to two memory blocks, in two bounded lists, and copies such
 * a pair of lists deeply. Ownership moves one way: a list that accepts an entry deletes it later,
 * and the entry's destructor frees its blocks. Copying empties the target lists first, then
 * duplicates the blocks entry by entry.
 */
#include <model/named_entries.h>

#include <model/layer_library.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>

namespace {

constexpr const char* kUnit = "named_entries";

} // namespace

const char* const kNamedEntryTablesName = "Kinemo picture extras";

// FNV-1a over the block's bytes in wrapping 32-bit arithmetic, with the size mixed in at the end.
// A null block, or one that cannot be locked, gives 0.
int32_t NamedEntryValueOf(MemoryHandle first)
{
    if (first == nullptr)
        return 0;
    unsigned long size = PLK_GlobalSize(first, kUnit, __LINE__);
    const auto* bytes = static_cast<const BYTE*>(PLK_GlobalLock(first, kUnit, __LINE__));
    if (bytes == nullptr)
        return 0;
    uint32_t hash = 2166136261u;
    for (unsigned long i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 16777619u;
    PLK_GlobalUnlock(first, kUnit, __LINE__);
    return static_cast<int32_t>(hash ^ static_cast<uint32_t>(size));
}

CNamedEntry::CNamedEntry(CString name, MemoryHandle first, MemoryHandle second, int32_t value)
    : m_strName(std::move(name)), m_hFirst(first), m_hSecond(second), m_nValue(value)
{
}

CNamedEntry::~CNamedEntry()
{
    if (m_hFirst != nullptr)
        PLK_GlobalFree(m_hFirst, kUnit, __LINE__);
    if (m_hSecond != nullptr)
        PLK_GlobalFree(m_hSecond, kUnit, __LINE__);
}

CNamedEntryList::CNamedEntryList(int32_t capacity, int32_t growth, int32_t limit)
    : m_nLimit(limit), m_nGrowth(growth)
{
    m_ppItems = static_cast<CNamedEntry**>(
        std::calloc(static_cast<size_t>(capacity), sizeof(CNamedEntry*)));
    if (m_ppItems == nullptr)
        throw VE_OUT_OF_MEMORY;
    m_nCapacity = capacity;
}

CNamedEntryList::~CNamedEntryList()
{
    RemoveAll();
    std::free(m_ppItems);
}

void CNamedEntryList::RemoveAll()
{
    for (int32_t i = m_nCount - 1; i >= 0; --i) {
        delete m_ppItems[i];
        m_ppItems[i] = nullptr;
    }
    m_nCount = 0;
    m_nCurrent = -1;
}

// Takes ownership only when it returns true; after false the caller still has to delete the entry.
// The array grows by a fixed step capped at the limit: with capacity 10, growth 4 and limit 12 it
// goes to 12, and once 12 entries are stored the next one is refused.
bool CNamedEntryList::Append(CNamedEntry* entry)
{
    if (entry == nullptr || m_nCount >= m_nLimit)
        return false;
    if (m_nCount >= m_nCapacity) {
        int64_t grown = std::min<int64_t>(int64_t{m_nCapacity} + m_nGrowth, m_nLimit);
        if (grown <= m_nCapacity)
            return false;
        auto* items = static_cast<CNamedEntry**>(
            std::calloc(static_cast<size_t>(grown), sizeof(CNamedEntry*)));
        if (items == nullptr)
            return false;
        // The old array is given up only once the new one exists, so a failed allocation leaves
        // the list as it was.
        std::copy(m_ppItems, m_ppItems + m_nCount, items);
        std::free(m_ppItems);
        m_ppItems = items;
        m_nCapacity = static_cast<int32_t>(grown);
    }
    m_ppItems[m_nCount++] = entry;
    return true;
}

CNamedEntry* CNamedEntryList::GetAt(int32_t index) const
{
    if (index < 0 || index >= m_nCount)
        return nullptr;
    return m_ppItems[index];
}

CNamedEntryTables::CNamedEntryTables() : m_strName(kNamedEntryTablesName)
{
    m_pFirst = new (std::nothrow) CNamedEntryList(kCapacity, kGrowth, kLimit);
    if (m_pFirst == nullptr)
        throw VE_OUT_OF_MEMORY;
    try {
        m_pSecond = new (std::nothrow) CNamedEntryList(kCapacity, kGrowth, kLimit);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the first list
        // has to be deleted here.
        delete m_pFirst;
        throw;
    }
    if (m_pSecond == nullptr) {
        delete m_pFirst;
        throw VE_OUT_OF_MEMORY;
    }
}

CNamedEntryTables::~CNamedEntryTables()
{
    delete m_pFirst;
    delete m_pSecond;
}

bool CNamedEntryTables::AppendFirst(CNamedEntry* entry)
{
    return m_pFirst->Append(entry);
}

bool CNamedEntryTables::AppendSecond(CNamedEntry* entry)
{
    return m_pSecond->Append(entry);
}

namespace {

void CopyList(const CNamedEntryList& from, CNamedEntryList* to)
{
    for (int32_t i = 0; i < from.GetCount(); ++i) {
        const CNamedEntry* entry = from.GetAt(i);
        if (entry == nullptr)
            break;
        MemoryHandle first = nullptr, second = nullptr;
        // A block that cannot be duplicated is stored as none.
        if (DuplicateHandle(entry->GetFirstHandle(), &first) != VE_SUCCESS)
            first = nullptr;
        if (DuplicateHandle(entry->GetSecondHandle(), &second) != VE_SUCCESS)
            second = nullptr;
        // The value is computed from the duplicate instead of being copied, so an entry whose
        // first block could not be duplicated gets 0.
        auto* copy = new (std::nothrow)
            CNamedEntry(entry->GetName(), first, second, NamedEntryValueOf(first));
        if (copy == nullptr) {
            if (first != nullptr)
                PLK_GlobalFree(first, kUnit, __LINE__);
            if (second != nullptr)
                PLK_GlobalFree(second, kUnit, __LINE__);
            // The duplicates had no owner yet, hence the frees above. The entry is left out and
            // copying goes on, so the target can end up shorter than the source.
            continue;
        }
        copy->SetFlag(entry->GetFlag());
        if (!to->Append(copy))
            delete copy;
    }
}

} // namespace

void CNamedEntryTables::CopyFrom(const CNamedEntryTables& other)
{
    // Copying onto itself would empty the lists before they are read.
    if (&other == this)
        return;
    m_strName = kNamedEntryTablesName;
    m_pFirst->RemoveAll();
    m_pSecond->RemoveAll();
    CopyList(*other.m_pFirst, m_pFirst);
    CopyList(*other.m_pSecond, m_pSecond);
}
