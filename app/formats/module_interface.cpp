/*
 * Builds the callback table through which a format module calls its host, and makes calls through
 * such a table on behalf of a module record. The entry list is expanded twice: into functions that
 * turn a handle back into a host and forward to a numbered operation, and into an array that
 * describes those functions. Each host copies the functions into its table, and the callers look
 * up an entry's shape before casting the stored pointer back. Apart from that, a locked map
 * exchanges memory handles for 32-bit tokens that can be redeemed once.
 */
#include <formats/module_interface.h>

#include <cstring>
#include <map>
#include <mutex>

namespace {

// Truth entries answer false for a handle that fails the test, so a module cannot tell a refused
// handle from a plain no.
#define KINEMO_ENTRY_B0(entry, op)                                                                 \
    bool Entry##entry(ModuleHandle handle)                                                         \
    {                                                                                              \
        CPluginHost* host = TestModuleHandle(handle);                                              \
        return host ? host->Operation##op() : false;                                               \
    }
#define KINEMO_ENTRY_B2(entry, op)                                                                 \
    bool Entry##entry(ModuleHandle handle, ModuleArg a, ModuleArg b)                               \
    {                                                                                              \
        CPluginHost* host = TestModuleHandle(handle);                                              \
        return host ? host->Operation##op(a, b) : false;                                           \
    }
// Code entries answer VE_INVALID_PARAMETER for a refused handle, which keeps that case apart from
// a success.
#define KINEMO_ENTRY_I0(entry, op)                                                                 \
    VeloqErrorCode Entry##entry(ModuleHandle handle)                                               \
    {                                                                                              \
        CPluginHost* host = TestModuleHandle(handle);                                              \
        return host ? host->Operation##op() : VE_INVALID_PARAMETER;                                \
    }
#define KINEMO_ENTRY_I1(entry, op)                                                                 \
    VeloqErrorCode Entry##entry(ModuleHandle handle, ModuleArg a)                                  \
    {                                                                                              \
        CPluginHost* host = TestModuleHandle(handle);                                              \
        return host ? host->Operation##op(a) : VE_INVALID_PARAMETER;                               \
    }
#define KINEMO_ENTRY_I2(entry, op)                                                                 \
    VeloqErrorCode Entry##entry(ModuleHandle handle, ModuleArg a, ModuleArg b)                     \
    {                                                                                              \
        CPluginHost* host = TestModuleHandle(handle);                                              \
        return host ? host->Operation##op(a, b) : VE_INVALID_PARAMETER;                            \
    }
#define KINEMO_ENTRY(entry, op, count, kind) KINEMO_ENTRY_##kind##count(entry, op)
KINEMO_MODULE_ENTRIES(KINEMO_ENTRY)
#undef KINEMO_ENTRY

struct EntryInfo
{
    // Held under one common pointer type. It must be cast back to its own signature before it is
    // called.
    ModuleEntry function;
    int operation;
    int count;
    bool truth;
};

#define KINEMO_ENTRY_INFO(entry, op, count, kind)                                                  \
    {reinterpret_cast<ModuleEntry>(&Entry##entry), op, count, #kind[0] == 'B'},
// Indexed by position in the entry list. Reordering the list renumbers the entries and breaks the
// literal entry numbers that callers pass.
const EntryInfo kEntries[kModuleEntryCount] = {KINEMO_MODULE_ENTRIES(KINEMO_ENTRY_INFO)};
#undef KINEMO_ENTRY_INFO

bool ValidEntry(int entry)
{
    return entry >= 0 && entry < kModuleEntryCount;
}

} // namespace

// Gets from a handle to its host. A non-null handle must point at readable memory, because the
// signature is read through it before anything else is known.
CPluginHost* TestModuleHandle(ModuleHandle handle)
{
    if (!handle || *handle != kHostSignature)
        return nullptr;
    // The handle addresses the signature field inside the table, so the field's offset is
    // subtracted to reach the table's start.
    const auto* table = reinterpret_cast<const HostCallbackTable*>(
        reinterpret_cast<const char*>(handle) - offsetof(HostCallbackTable, signature));
    return table->owner;
}

CPluginHost::CPluginHost()
{
    std::memset(&m_table, 0, sizeof m_table);
    m_table.sizeTag = kHostCallbackTableSize;
    m_table.signature = kHostSignature;
    m_table.owner = this;
    for (int i = 0; i < kModuleEntryCount; ++i)
        m_table.entries[i] = kEntries[i].function;
}

// A module that kept the handle past the job must find a dead table, not a dead object.
// The stores are volatile so that no optimiser drops them as writes to a dying object.
CPluginHost::~CPluginHost()
{
    *static_cast<volatile uint32_t*>(&m_table.signature) = 0;
    *static_cast<CPluginHost* volatile*>(&m_table.owner) = nullptr;
}

bool IsTruthEntry(int entry)
{
    return ValidEntry(entry) && kEntries[entry].truth;
}

// Answers -1 for an unknown entry, since 0 is a real argument count.
int EntryArgumentCount(int entry)
{
    return ValidEntry(entry) ? kEntries[entry].count : -1;
}

int EntryOperation(int entry)
{
    return ValidEntry(entry) ? kEntries[entry].operation : 0;
}

// Asks for a stream as well, which UsableTable does not: the type has to be read and set through
// the table before a stream is attached.
VeloqErrorCode CheckModuleRecord(const FormatModuleRecord* record)
{
    if (!record || record->sizeTag != kFormatModuleRecordSize || !record->stream ||
        !record->table || record->table->sizeTag != kHostCallbackTableSize)
        return VE_INVALID_PARAMETER;
    return VE_SUCCESS;
}

namespace {

const HostCallbackTable* UsableTable(const FormatModuleRecord* record, int entry)
{
    if (!record || record->sizeTag != kFormatModuleRecordSize || !record->table ||
        record->table->sizeTag != kHostCallbackTableSize || !ValidEntry(entry) ||
        !record->table->entries[entry])
        return nullptr;
    return record->table;
}

} // namespace

VeloqErrorCode CallModuleEntry(const FormatModuleRecord* record, int entry, ModuleArg a,
                               ModuleArg b)
{
    const HostCallbackTable* table = UsableTable(record, entry);
    // An entry of the other return kind is refused, because calling it through the wrong signature
    // would be undefined.
    if (!table || kEntries[entry].truth)
        return VE_INVALID_PARAMETER;
    ModuleEntry function = table->entries[entry];
    switch (kEntries[entry].count) {
    case 0:
        return reinterpret_cast<ModuleCodeEntry0>(function)(HandleOf(table));
    case 1:
        return reinterpret_cast<ModuleCodeEntry1>(function)(HandleOf(table), a);
    // Means two arguments: the entry macros exist for counts 0, 1 and 2 only.
    default:
        return reinterpret_cast<ModuleCodeEntry2>(function)(HandleOf(table), a, b);
    }
}

bool AskModuleEntry(const FormatModuleRecord* record, int entry, ModuleArg a, ModuleArg b)
{
    const HostCallbackTable* table = UsableTable(record, entry);
    if (!table || !kEntries[entry].truth)
        return false;
    ModuleEntry function = table->entries[entry];
    if (kEntries[entry].count == 0)
        return reinterpret_cast<ModuleTruthEntry0>(function)(HandleOf(table));
    return reinterpret_cast<ModuleTruthEntry2>(function)(HandleOf(table), a, b);
}

namespace {

struct TokenMap
{
    std::mutex lock;
    std::map<uint32_t, MemoryHandle> handles;
    // The next token to try. Zero is skipped because it stands for no handle.
    uint32_t next = 1;
};

TokenMap& Tokens()
{
    static TokenMap map;
    return map;
}

} // namespace

uint32_t ModuleTokenOf(MemoryHandle handle)
{
    if (!handle)
        return 0;
    TokenMap& map = Tokens();
    std::lock_guard<std::mutex> hold(map.lock);
    // Tokens wrap after 2^32 - 1 hand-overs; one still taken is skipped.
    while (map.next == 0 || map.handles.count(map.next))
        ++map.next;
    const uint32_t token = map.next++;
    map.handles[token] = handle;
    return token;
}

// Finds and erases under one lock, so of two callers with the same token only one gets the handle.
// An unknown or used token gives null.
MemoryHandle TakeModuleToken(uint32_t token)
{
    TokenMap& map = Tokens();
    std::lock_guard<std::mutex> hold(map.lock);
    auto found = map.handles.find(token);
    if (found == map.handles.end())
        return nullptr;
    MemoryHandle handle = found->second;
    map.handles.erase(found);
    return handle;
}

// Does nothing for token 0 or one already taken, so clean-up code may call it without checking
// first.
void FreeModuleToken(uint32_t token)
{
    if (MemoryHandle handle = TakeModuleToken(token))
        PLK_GlobalFree(handle, __FILE__, __LINE__);
}
