// The filter tables: one Palisk block per table, locked only while an operation runs.
#include "formats/filter_table.h"

#include "formats/format_services.h"
#include "formats/profile_settings.h"
#include "formats_resource_ids.h"

#include <palisk_guards.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kUnit = "filter_table.cpp";

// The two extensions a file whose content looks like a Targa image must have.
constexpr const char* kTargaExtensions[] = {"TGA", "VST"};

// Walks both strings in step until the folded characters differ or both end, so the result is
// negative, zero or positive like strcmp. The casts to unsigned char matter: tolower is undefined
// for the negative values a plain char can hold.
int CompareNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        int x = std::tolower(static_cast<unsigned char>(*a));
        int y = std::tolower(static_cast<unsigned char>(*b));
        if (x != y || x == 0)
            return x - y;
    }
}

// Copies at most size - 1 characters and closes the field, so a long text is cut and a null text
// gives an empty field. The size must be at least 1, because size - 1 would wrap around for 0.
void CopyCut(char* field, size_t size, const char* text)
{
    size_t length = text ? std::min(std::strlen(text), size - 1) : 0;
    if (length)
        std::memcpy(field, text, length);
    field[length] = '\0';
}

// The items of a normalised list (".gif;.jpeg;") without their dots.
std::vector<std::string> ListItems(const CString& list)
{
    std::vector<std::string> items;
    std::string text(list);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        std::string item = text.substr(start, end - start);
        // Just one leading dot goes, so an item such as ".tar.gz" comes out as "tar.gz".
        if (!item.empty() && item[0] == '.')
            item.erase(0, 1);
        if (!item.empty())
            items.push_back(item);
        // Steps over the semicolon. After the last item this is one past the end of the text,
        // which stops the loop.
        start = end + 1;
    }
    return items;
}

// Brackets an operation with the table's lock.
class TableUse
{
  public:
    // Remembers whether Lock succeeded, so the destructor gives back exactly the one count taken
    // here. Uses may nest, as one table method calling another does; the block stays locked until
    // the outermost use ends.
    explicit TableUse(CLockableTable& table) : m_table(table), m_locked(table.Lock()) {}
    ~TableUse()
    {
        if (m_locked)
            m_table.Unlock();
    }
    TableUse(const TableUse&) = delete;
    TableUse& operator=(const TableUse&) = delete;
    explicit operator bool() const { return m_locked; }

  private:
    CLockableTable& m_table;
    bool m_locked;
};

} // namespace

// The layout of the one allocation behind a table. The capacities are fixed, so adding has to
// check for room first. The counts of entries, filters and extensions live in the table object,
// while the length of the text lives in the block.
struct FilterTableBlock
{
    // The texts of the entries, each a label and a pattern list that both end in a NUL, packed
    // without gaps. The first textLength bytes are in use.
    char text[kFilterTextBytes];
    uint32_t textLength;
    TypeEntry entries[kTypeEntryCapacity];
    FilterRecord filters[kFilterRecordCapacity];
    ExtensionRecord extensions[kExtensionRecordCapacity];
    // Scratch space in which AddTypeEntry builds a label; its content means nothing between calls.
    char work[kLabelWorkBytes];
};

// ---- CLockableTable -----------------------------------------------------------------------------

CLockableTable::~CLockableTable()
{
    // The derived part is gone here, so the block is released without the pointer calls.
    if (m_hBlock) {
        // One unlock is enough whatever the count, since just the first of several nested Lock
        // calls reaches PLK_GlobalLock.
        if (m_nLocks > 0)
            PLK_GlobalUnlock(m_hBlock, kUnit, __LINE__);
        palisk::Free(&m_hBlock, kUnit);
    }
}

// A table that already has its block keeps it with its content, so a repeated call does no harm.
// The memory starts zeroed, which makes the text length 0 and leaves the unused filter slots
// blank.
VeloqErrorCode CLockableTable::Allocate()
{
    if (m_hBlock)
        return VE_SUCCESS;
    m_hBlock = palisk::Allocate(sizeof(FilterTableBlock), palisk::kMoveableZeroed, kUnit);
    return m_hBlock ? VE_SUCCESS : VE_OUT_OF_MEMORY;
}

// Counts nested locks and fetches the block's address on the first one alone. Without a block it
// fails and changes nothing.
bool CLockableTable::Lock()
{
    if (!m_hBlock)
        return false;
    ++m_nLocks;
    if (m_nLocks == 1) {
        SetPointer(PLK_GlobalLock(m_hBlock, kUnit, __LINE__));
        // A failed lock takes its count back, so the caller must not match it with Unlock.
        if (!GetPointer())
            --m_nLocks;
    }
    return m_nLocks > 0 && GetPointer() != nullptr;
}

// The last unlock also drops the pointer, since a moveable block may have another address at the
// next lock. A surplus call is ignored, so the count cannot fall below zero.
void CLockableTable::Unlock()
{
    if (m_nLocks == 0)
        return;
    --m_nLocks;
    if (m_nLocks == 0) {
        PLK_GlobalUnlock(m_hBlock, kUnit, __LINE__);
        SetPointer(nullptr);
    }
}

// Resets the counts and labels, then wipes the block if it can be locked. The probes are not told:
// ReleaseEntries has to run before this, while the entries still hold their contexts.
void CLockableTable::Clear()
{
    m_nEntries = 0;
    m_nFilterRecords = 0;
    m_nExtensionRecords = 0;
    m_strFilter.Empty();
    m_strAllTypesLabel.Empty();
    m_bAllTypesLabelSet = 0;
    if (Lock()) {
        std::memset(GetPointer(), 0, sizeof(FilterTableBlock));
        Unlock();
    }
}

void CLockableTable::Free()
{
    // Clear needs the block, so it comes before the freeing. The loop then ends locks that are
    // still held, after which pointers into the block are no longer valid.
    Clear();
    while (m_nLocks > 0)
        Unlock();
    palisk::Free(&m_hBlock, kUnit);
}

// ---- CFilterTable: entries --------------------------------------------------------------------

void CFilterTable::SetPointer(void* pointer)
{
    m_pBlock = static_cast<FilterTableBlock*>(pointer);
}

void* CFilterTable::GetPointer() const
{
    return m_pBlock;
}

// Adds a type with its label, extensions and optional probe. It builds the sorted records and the
// filter text outside the entry arrays, checks the room, and then writes, so a refusal leaves the
// entries unchanged. A position from 1 to the current count inserts before that entry; another
// value, such as 0, appends.
VeloqErrorCode CFilterTable::AddTypeEntry(int type, const char* label, const char* firstList,
                                          const char* secondList, const char* preferredList,
                                          int kind, int tables, uint8_t flag, IFileTypeProbe* probe,
                                          void* probeContext, int position, int thirdIndex)
{
    firstList = firstList ? firstList : "";
    secondList = secondList ? secondList : "";
    preferredList = preferredList ? preferredList : "";
    if (!label || !*label || std::strlen(label) > kLongestTypeLabel)
        return VE_INVALID_PARAMETER;
    for (const char* list : {firstList, secondList, preferredList}) {
        if (std::strlen(list) > kLongestExtensionList)
            return VE_INVALID_PARAMETER;
    }
    CString first, second, preferredItems;
    NormalizeExtensionList(firstList, first);
    NormalizeExtensionList(secondList, second);
    NormalizeExtensionList(preferredList, preferredItems);
    // Only the first item of the preferred list counts, reduced to what follows its last dot:
    // ".jpg;.gif;" gives "jpg".
    std::vector<std::string> preferred = ListItems(preferredItems);
    std::string preferredText = preferred.empty() ? "" : preferred.front();
    size_t dot = preferredText.rfind('.');
    if (dot != std::string::npos)
        preferredText.erase(0, dot + 1);
    preferredText = preferredText.substr(0, 79);
    if (first.GetLength() + second.GetLength() + 1 > kLongestExtensionList)
        return VE_INVALID_PARAMETER;

    TableUse use(*this);
    if (!use)
        return VE_OUT_OF_MEMORY;
    // This pointer holds only while the lock above lasts, so it must not be kept beyond the call.
    FilterTableBlock* block = m_pBlock;
    if (m_nEntries >= kTypeEntryCapacity)
        return VE_INVALID_PARAMETER;

    std::vector<ExtensionRecord> records;
    // Each record notes which of the two lists it came from, 0 or 1, because the sort below mixes
    // them.
    for (int list = 0; list < 2; ++list) {
        for (const std::string& item : ListItems(list == 0 ? first : second)) {
            ExtensionRecord record{};
            CopyCut(record.text, sizeof record.text, item.c_str());
            record.type = type;
            record.list = static_cast<uint8_t>(list);
            records.push_back(record);
        }
    }
    // An entry needs at least one extension. ExtensionOfType relies on this, as it answers with
    // the first record of the range.
    if (records.empty() ||
        m_nExtensionRecords + records.size() > static_cast<size_t>(kExtensionRecordCapacity))
        return VE_INVALID_PARAMETER;
    // The sort puts the preferred extension first, and the first record later serves as the type's
    // default extension.
    SortExtensions(records.data(), static_cast<int>(records.size()), preferredText.c_str());

    FormatTypeLabel(m_nLabelMode, type, label, records.data(), static_cast<int>(records.size()),
                    block->work, sizeof block->work);
    std::string patterns;
    for (const ExtensionRecord& record : records)
        patterns += std::string(patterns.empty() ? "" : ";") + "*." + record.text;
    // The text takes the label, a NUL, the patterns and a NUL. A plain label "GIF" with the
    // extension "gif" gives 3 + 1 + 5 + 1 = 10 bytes, of which labelLength covers the first 3.
    std::string text = std::string(block->work) + '\0' + patterns + '\0';
    int length = static_cast<int>(text.size());
    if (block->textLength + static_cast<uint32_t>(length) > static_cast<uint32_t>(kFilterTextBytes))
        return VE_INVALID_PARAMETER;

    // Everything fits: only now is anything written.
    int index = position >= 1 && position <= m_nEntries ? position : m_nEntries + 1;
    // The texts lie in the order of the entries, so an inserted one starts where the entry now at
    // that position starts, and an appended one starts at the end of the used text.
    int offset = index <= m_nEntries ? block->entries[index - 1].textOffset
                                     : static_cast<int>(block->textLength);
    InsertText(offset, text.data(), length);
    // Moves the later entries up from the last one down, so none is overwritten before it is
    // copied. With 3 entries and index 2, slot 2 goes to 3 and slot 1 to 2, which frees slot 1.
    // Their texts moved too, hence the added length.
    for (int i = m_nEntries; i >= index; --i) {
        block->entries[i] = block->entries[i - 1];
        block->entries[i].textOffset += length;
    }
    TypeEntry& entry = block->entries[index - 1];
    entry = TypeEntry{};
    entry.textOffset = offset;
    entry.textLength = length;
    entry.labelLength = static_cast<int32_t>(std::strlen(block->work));
    entry.type = type;
    // The records form a half-open range and go to the end of the array even when the entry is
    // inserted in the middle. The order of the ranges can therefore differ from the order of the
    // entries.
    entry.firstExtension = m_nExtensionRecords;
    entry.endExtension = static_cast<uint16_t>(m_nExtensionRecords + records.size());
    entry.thirdIndex = static_cast<uint16_t>(thirdIndex);
    entry.kind = kind;
    entry.tables = tables;
    entry.probeContext = probeContext;
    entry.probe = probe;
    entry.flag = flag;
    std::copy(records.begin(), records.end(), block->extensions + m_nExtensionRecords);
    m_nExtensionRecords = static_cast<uint16_t>(m_nExtensionRecords + records.size());
    ++m_nEntries;
    return VE_SUCCESS;
}

// Opens a gap in the text and fills it. The caller must hold the lock, have checked that the
// length fits, and correct the textOffset of the entries behind the gap itself.
VeloqErrorCode CFilterTable::InsertText(int offset, const char* text, int length)
{
    FilterTableBlock* block = m_pBlock;
    std::memmove(block->text + offset + length, block->text + offset,
                 block->textLength - static_cast<uint32_t>(offset));
    std::memcpy(block->text + offset, text, static_cast<size_t>(length));
    block->textLength += static_cast<uint32_t>(length);
    return VE_SUCCESS;
}

// Closes the gaps that an entry leaves in the text, the extension records and the entry array. The
// index counts from 1 and must be valid, and the caller must hold the lock. The probe is not
// released, so UpdateTypeEntry can hand it on to the new entry.
void CFilterTable::RemoveEntry(int index)
{
    FilterTableBlock* block = m_pBlock;
    // A copy is needed, because the slot is overwritten by the next entry before its offsets are
    // used for the last time.
    TypeEntry removed = block->entries[index - 1];
    std::memmove(
        block->text + removed.textOffset, block->text + removed.textOffset + removed.textLength,
        block->textLength - static_cast<uint32_t>(removed.textOffset + removed.textLength));
    block->textLength -= static_cast<uint32_t>(removed.textLength);
    int records = removed.endExtension - removed.firstExtension;
    std::memmove(block->extensions + removed.firstExtension,
                 block->extensions + removed.endExtension,
                 sizeof(ExtensionRecord) * (m_nExtensionRecords - removed.endExtension));
    m_nExtensionRecords = static_cast<uint16_t>(m_nExtensionRecords - records);
    for (int i = index; i < m_nEntries; ++i)
        block->entries[i - 1] = block->entries[i];
    --m_nEntries;
    for (int i = 0; i < m_nEntries; ++i) {
        TypeEntry& entry = block->entries[i];
        // Entries whose text lay behind the removed one move forward by its length; those in front
        // keep their offset.
        if (entry.textOffset > removed.textOffset)
            entry.textOffset -= removed.textLength;
        // Compares ranges rather than positions, since records are not stored in entry order. If
        // records 2 to 4 go (first 2, end 5), an entry with the range 5 to 7 becomes 2 to 4.
        if (entry.firstExtension >= removed.endExtension) {
            entry.firstExtension = static_cast<uint16_t>(entry.firstExtension - records);
            entry.endExtension = static_cast<uint16_t>(entry.endExtension - records);
        }
    }
}

// Replaces an entry by removing it and adding it again at the same place. An empty or null label
// or extension list keeps the old one, and the probe, kind, tables and flag carry over.
VeloqErrorCode CFilterTable::UpdateTypeEntry(int type, const char* label, const char* extensionList)
{
    TableUse use(*this);
    if (!use)
        return VE_OUT_OF_MEMORY;
    int index = 0;
    if (VeloqErrorCode error = IndexOfType(type, &index))
        return error;
    // Taken by value, because RemoveEntry shifts the slot this comes from.
    TypeEntry kept = m_pBlock->entries[index - 1];
    CString oldLabel;
    GetEntryText(index, oldLabel, false);
    char plain[kLabelWorkBytes];
    // The stored label may already carry its extensions. They are stripped here because
    // AddTypeEntry adds them again according to the label mode.
    ExtractTypeName(m_nLabelMode, oldLabel, plain, sizeof plain);
    // Writes the current extensions back in list form, in stored order, so the default extension
    // stays in front.
    std::string list;
    for (int i = kept.firstExtension; i < kept.endExtension; ++i)
        list += std::string(".") + m_pBlock->extensions[i].text + ";";
    const char* newLabel = label && *label ? label : plain;
    CString patterns = ExtensionListOfPatterns(extensionList);
    const char* newList = !patterns.IsEmpty() ? static_cast<const char*>(patterns) : list.c_str();
    // Checked before the entry goes, so that a refused update leaves the entry as it was.
    CString normal;
    NormalizeExtensionList(newList, normal);
    if (std::strlen(newLabel) > kLongestTypeLabel || std::strlen(newList) > kLongestExtensionList ||
        normal.GetLength() + 1 > kLongestExtensionList || ListItems(normal).empty())
        return VE_INVALID_PARAMETER;
    std::string labelCopy = newLabel, listCopy = newList;
    RemoveEntry(index);
    // The list is also passed as the preferred one, so its first item becomes the default
    // extension. The position holds for the last entry as well: with 3 entries, removing the third
    // leaves 2, so position 3 lies outside and the entry is appended as third again.
    VeloqErrorCode error =
        AddTypeEntry(type, labelCopy.c_str(), listCopy.c_str(), "", listCopy.c_str(), kept.kind,
                     kept.tables, kept.flag, kept.probe, kept.probeContext, index, kept.thirdIndex);
    // AddTypeEntry starts from a blank entry, so the mark has to be restored.
    if (error == VE_SUCCESS)
        m_pBlock->entries[index - 1].builtIn = kept.builtIn;
    return error;
}

// Puts text in front of all entries, with each '|' turned into the NUL that the block uses:
// "All|*.*|" becomes 8 bytes with two ends. The text must bring its own closing bar. It belongs to
// no entry, so removing entries leaves it in place.
VeloqErrorCode CFilterTable::PrependText(const char* text)
{
    if (!text)
        return VE_INVALID_PARAMETER;
    TableUse use(*this);
    if (!use)
        return VE_OUT_OF_MEMORY;
    std::string stored(text);
    std::replace(stored.begin(), stored.end(), '|', '\0');
    int length = static_cast<int>(stored.size());
    if (m_pBlock->textLength + static_cast<uint32_t>(length) >
        static_cast<uint32_t>(kFilterTextBytes))
        return VE_INVALID_PARAMETER;
    InsertText(0, stored.data(), length);
    // The entries' texts have all moved back by this length.
    for (int i = 0; i < m_nEntries; ++i)
        m_pBlock->entries[i].textOffset += length;
    return VE_SUCCESS;
}

// Gives the whole text with bars for the NULs, such as "GIF|*.gif|". The reference is to a member
// that the next call or Clear changes, so a caller who needs the text longer must copy it.
const CString& CFilterTable::GetFilterString()
{
    TableUse use(*this);
    if (!use) {
        m_strFilter.Empty();
        return m_strFilter;
    }
    std::string text(m_pBlock->text, m_pBlock->textLength);
    std::replace(text.begin(), text.end(), '\0', '|');
    m_strFilter = text.c_str();
    return m_strFilter;
}

int CFilterTable::GetTextLength()
{
    TableUse use(*this);
    return use ? static_cast<int>(m_pBlock->textLength) : 0;
}

// Turns a type into its position, counted from 1. Type 0 stands for no type and is refused; if a
// type was added twice, the first entry answers.
VeloqErrorCode CFilterTable::IndexOfType(int type, int* index)
{
    if (index)
        *index = 0;
    if (!index || m_nEntries == 0 || type == 0)
        return VE_INVALID_PARAMETER;
    TableUse use(*this);
    if (!use)
        return VE_OUT_OF_MEMORY;
    for (int i = 0; i < m_nEntries; ++i) {
        if (m_pBlock->entries[i].type == type) {
            *index = i + 1;
            return VE_SUCCESS;
        }
    }
    return VE_INVALID_PARAMETER;
}

VeloqErrorCode CFilterTable::TypeAtIndex(int index, int* type)
{
    if (type)
        *type = 0;
    if (!type || index < 1 || index > m_nEntries)
        return VE_INVALID_PARAMETER;
    TableUse use(*this);
    if (!use)
        return VE_OUT_OF_MEMORY;
    *type = m_pBlock->entries[index - 1].type;
    return VE_SUCCESS;
}

// The pointer leads into the block, and the lock taken here ends on return. A caller that reads
// through it must hold a lock of its own around the call, as the methods below do.
TypeEntry* CFilterTable::EntryOfType(int type)
{
    if (type == 0)
        return nullptr;
    TableUse use(*this);
    if (!use)
        return nullptr;
    for (int i = 0; i < m_nEntries; ++i) {
        if (m_pBlock->entries[i].type == type)
            return &m_pBlock->entries[i];
    }
    return nullptr;
}

VeloqErrorCode CFilterTable::GetEntryText(int index, CString& text, bool wholeText)
{
    text.Empty();
    if (index < 1 || index > m_nEntries)
        return VE_INVALID_PARAMETER;
    TableUse use(*this);
    if (!use)
        return VE_OUT_OF_MEMORY;
    const TypeEntry& entry = m_pBlock->entries[index - 1];
    // The whole text includes both closing NULs, which come out as bars ("GIF|*.gif|"); the label
    // alone has none.
    int length = wholeText ? entry.textLength : entry.labelLength;
    std::string part(m_pBlock->text + entry.textOffset, static_cast<size_t>(length));
    std::replace(part.begin(), part.end(), '\0', '|');
    text = part.c_str();
    return VE_SUCCESS;
}

// This index counts from 0, unlike the positions of entries. Results passed as null are skipped.
VeloqErrorCode CFilterTable::GetExtensionRecord(int index, int* type, CString* extension, int* list)
{
    if (index < 0 || index >= m_nExtensionRecords)
        return VE_INVALID_PARAMETER;
    TableUse use(*this);
    if (!use)
        return VE_OUT_OF_MEMORY;
    const ExtensionRecord& record = m_pBlock->extensions[index];
    if (type)
        *type = record.type;
    if (extension)
        *extension = record.text;
    if (list)
        *list = record.list;
    return VE_SUCCESS;
}

VeloqErrorCode CFilterTable::ExtensionOfType(int type, CString& extension)
{
    extension.Empty();
    // No type is a success with an empty extension, so callers that need one must test for empty,
    // as AddDefaultExtension does.
    if (type == 0)
        return VE_SUCCESS;
    TableUse use(*this);
    if (!use)
        return VE_OUT_OF_MEMORY;
    const TypeEntry* entry = EntryOfType(type);
    if (!entry || entry->firstExtension >= entry->endExtension)
        return VE_INVALID_PARAMETER;
    extension = m_pBlock->extensions[entry->firstExtension].text;
    return VE_SUCCESS;
}

VeloqErrorCode CFilterTable::ExtensionAtIndex(int index, CString& extension)
{
    int type = 0;
    extension.Empty();
    if (VeloqErrorCode error = TypeAtIndex(index, &type))
        return error;
    return ExtensionOfType(type, extension);
}

VeloqErrorCode CFilterTable::GetEntryRange(int type, int* end, int* first, int* third)
{
    TableUse use(*this);
    if (!use)
        return VE_OUT_OF_MEMORY;
    const TypeEntry* entry = EntryOfType(type);
    if (!entry)
        return VE_INVALID_PARAMETER;
    if (end)
        *end = entry->endExtension;
    if (first)
        *first = entry->firstExtension;
    if (third)
        *third = entry->thirdIndex;
    return VE_SUCCESS;
}

VeloqErrorCode CFilterTable::GetEntryValue(int type, int* value)
{
    TableUse use(*this);
    if (!use)
        return VE_OUT_OF_MEMORY;
    const TypeEntry* entry = EntryOfType(type);
    if (!entry || !value)
        return VE_INVALID_PARAMETER;
    *value = entry->kind;
    return VE_SUCCESS;
}

// An unknown type and a failed lock also give 0, so the answer does not tell them from a flag of
// 0.
uint8_t CFilterTable::GetEntryFlag(int type)
{
    TableUse use(*this);
    const TypeEntry* entry = use ? EntryOfType(type) : nullptr;
    return entry ? entry->flag : 0;
}

VeloqErrorCode CFilterTable::MarkBuiltIn(int type)
{
    TableUse use(*this);
    if (!use)
        return VE_OUT_OF_MEMORY;
    TypeEntry* entry = EntryOfType(type);
    if (!entry)
        return VE_INVALID_PARAMETER;
    entry->builtIn = 1;
    return VE_SUCCESS;
}

bool CFilterTable::IsBuiltIn(int type)
{
    TableUse use(*this);
    const TypeEntry* entry = use ? EntryOfType(type) : nullptr;
    return entry && entry->builtIn;
}

// ---- CFilterTable: types of names and files -----------------------------------------------------

VeloqErrorCode CFilterTable::TypeOfExtension(const char* name, int* type, int preferredType)
{
    if (!type)
        return VE_INVALID_PARAMETER;
    *type = 0;
    if (!name)
        return VE_INVALID_PARAMETER;
    // A name without a dot counts as an extension itself, so both "gif" and "photo.gif" can be
    // looked up.
    CString extension = ExtensionOfName(name);
    if (extension.IsEmpty())
        return VE_INVALID_PARAMETER;
    TableUse use(*this);
    if (!use)
        return VE_OUT_OF_MEMORY;
    // Searches the records in stored order, so an extension shared by several types goes to the
    // one that comes first, unless a preferred type is given.
    for (int i = 0; i < m_nExtensionRecords; ++i) {
        const ExtensionRecord& record = m_pBlock->extensions[i];
        if (CompareNoCase(record.text, extension) == 0 &&
            (preferredType == 0 || record.type == preferredType)) {
            *type = record.type;
            return VE_SUCCESS;
        }
    }
    return VE_INVALID_PARAMETER;
}

// Gives the hinted type, or identifies the file by content if the hint is 0; a type the table does
// not hold becomes 0. A file that cannot be opened or read throws, even with a hint, and
// TypeOfFile catches this.
int CFilterTable::TypeOfContent(const char* name, int hint)
{
    CFileIdentifier file;
    if (!file.Open(name) || !file.Rewind() || !file.IsReadable())
        throw VE_FILE_OPEN;
    int type = hint == 0 ? file.Identify() : hint;
    if (type != 0 && !EntryOfType(type))
        type = 0;
    return type;
}

// Tries the extension, then the content, then the probes of the entries. A type found by the
// extension becomes the hint and takes the place of identification by content.
int CFilterTable::TypeOfFile(const char* name, int hint)
{
    try {
        if (!name || !*name)
            return 0;
        TableUse use(*this);
        if (!use)
            return 0;
        if (hint == 0) {
            CString upper = name;
            upper.MakeUpper();
            TypeOfExtension(upper, &hint, 0);
        }
        // Read after the lookup by extension, so it is true only if neither the caller nor the
        // extension gave a type.
        const bool noHint = hint == 0;
        int type = TypeOfContent(name, hint);
        if (type == 12 && noHint) {
            CString extension = ExtensionOfName(name);
            bool accepted = false;
            for (const char* allowed : kTargaExtensions)
                accepted = accepted || CompareNoCase(extension, allowed) == 0;
            if (!accepted)
                type = 0;
        }
        // Probes are asked last, when nothing else gave a type that the table holds.
        if (type == 0)
            ProbeEntries(name, &type);
        return type;
    } catch (...) {
        // An unreadable file ends here with type 0 without the probes being asked. The lock is
        // already released, as TableUse is destroyed when the exception leaves the try block.
        return 0;
    }
}

VeloqErrorCode CFilterTable::ProbeEntries(const char* name, int* type)
{
    if (!type)
        return VE_INVALID_PARAMETER;
    *type = 0;
    TableUse use(*this);
    if (!use)
        return VE_OUT_OF_MEMORY;
    // The first entry that claims the file wins, so the order of the entries decides between
    // probes that accept the same file.
    for (int i = 0; i < m_nEntries; ++i) {
        const TypeEntry& entry = m_pBlock->entries[i];
        uint8_t answer = 0;
        if (entry.probe && entry.probe->Claims(entry.probeContext, name, &answer)) {
            *type = entry.type;
            return VE_SUCCESS;
        }
    }
    return VE_INVALID_PARAMETER;
}

bool CFilterTable::HasTypeExtension(const char* name, int type)
{
    if (!name)
        return false;
    CString part = name;
    // ReverseFind gives -1 when there is no separator, so Mid then starts at 0 and takes the whole
    // name. The dot is required because ExtensionOfName would return a file called "gif" as its
    // own extension.
    int separator = std::max(part.ReverseFind('/'), part.ReverseFind('\\'));
    if (part.Mid(separator + 1).Find('.') < 0)
        return false;
    CString extension = ExtensionOfName(name);
    TableUse use(*this);
    const TypeEntry* entry = use ? EntryOfType(type) : nullptr;
    if (!entry || extension.IsEmpty())
        return false;
    for (int i = entry->firstExtension; i < entry->endExtension; ++i) {
        if (CompareNoCase(m_pBlock->extensions[i].text, extension) == 0)
            return true;
    }
    return false;
}

// Appends the type's default extension unless the name already has one of that type. With
// onlyIfNone, a dot anywhere in the file part is enough to leave the name alone; otherwise
// "scan.v2" becomes "scan.v2.gif" for a type whose default is "gif".
VeloqErrorCode CFilterTable::AddDefaultExtension(CString& name, int type, bool onlyIfNone)
{
    int separator = std::max(name.ReverseFind('/'), name.ReverseFind('\\'));
    if (onlyIfNone && name.Mid(separator + 1).Find('.') >= 0)
        return VE_SUCCESS;
    if (HasTypeExtension(name, type))
        return VE_SUCCESS;
    CString extension;
    if (VeloqErrorCode error = ExtensionOfType(type, extension))
        return error;
    // Reached for type 0, for which ExtensionOfType succeeds with an empty text.
    if (extension.IsEmpty())
        return VE_INVALID_PARAMETER;
    name += ".";
    name += extension;
    return VE_SUCCESS;
}

VeloqErrorCode CFilterTable::CopyExtension(int type, CString& extension)
{
    return ExtensionOfType(type, extension);
}

// ---- CFilterTable: filter records -----------------------------------------------------------

VeloqErrorCode CFilterTable::AddFilterRecord(int id, const char* path, const char* name,
                                             const char* description, bool failedToLoad)
{
    if (m_nFilterRecords >= kFilterRecordCapacity)
        return VE_INVALID_PARAMETER;
    TableUse use(*this);
    if (!use)
        return VE_OUT_OF_MEMORY;
    FilterRecord& record = m_pBlock->filters[m_nFilterRecords];
    // Blanks the slot before filling it; texts longer than their fields are cut by CopyCut.
    record = FilterRecord{};
    record.id = id;
    CopyCut(record.path, sizeof record.path, path);
    CopyCut(record.name, sizeof record.name, name);
    CopyCut(record.description, sizeof record.description, description);
    record.failedToLoad = failedToLoad ? 1 : 0;
    ++m_nFilterRecords;
    return VE_SUCCESS;
}

bool CFilterTable::FindFilterById(int id, FilterRecord* record)
{
    if (id < kFirstFilterId)
        return false;
    TableUse use(*this);
    if (!use)
        return false;
    for (const FilterRecord& candidate : m_pBlock->filters) {
        if (candidate.id == id) {
            if (record)
                *record = candidate;
            return true;
        }
    }
    return false;
}

bool CFilterTable::FindFilterByName(const char* name, FilterRecord* record)
{
    // The search covers the unused slots too, whose names are empty, so an empty name would match
    // one of them. The comparison respects case, and a name that was cut when stored is found only
    // in its cut form.
    if (!name || !*name)
        return false;
    TableUse use(*this);
    if (!use)
        return false;
    for (const FilterRecord& candidate : m_pBlock->filters) {
        if (std::strcmp(candidate.name, name) == 0) {
            if (record)
                *record = candidate;
            return true;
        }
    }
    return false;
}

// Hands each probe its own context back. The entries stay as they are, so a second call would
// release the same contexts again.
void CFilterTable::ReleaseEntries()
{
    TableUse use(*this);
    if (!use)
        return;
    for (int i = 0; i < m_nEntries; ++i) {
        const TypeEntry& entry = m_pBlock->entries[i];
        if (entry.probe)
            entry.probe->Release(entry.probeContext);
    }
}

void CFilterTable::SetAllTypesLabel(bool set)
{
    m_strAllTypesLabel.Empty();
    m_bAllTypesLabelSet = 0;
    if (!set)
        return;
    CString text;
    FormatTypeText(kAllTypesTextId, text);
    // Keeps the label in front of the first bar and drops the patterns behind it.
    int bar = text.Find('|');
    m_strAllTypesLabel = bar >= 0 ? text.Left(bar) : text;
    m_bAllTypesLabelSet = 1;
}

// Null gives an empty label that still counts as set, which the separate flag tells apart from no
// label at all.
void CFilterTable::SetAllTypesLabelText(const char* text)
{
    m_strAllTypesLabel = text ? text : "";
    m_bAllTypesLabelSet = 1;
}

VeloqErrorCode CFileTypeTable::SetFolderSource(CProfileSettings* source)
{
    if (!source)
        return VE_INVALID_PARAMETER;
    // Only the pointer is stored, so the source must live as long as the table uses it.
    m_pFolderSource = source;
    return VE_SUCCESS;
}

// ---- Free functions ---------------------------------------------------------------------------

VeloqErrorCode NormalizeExtensionList(const char* in, CString& out)
{
    // A name's semicolon is held back in Separator until the next character or the end, so the
    // result has exactly one after each name. For example, " gif; .jpeg ;;" becomes ".gif;.jpeg;".
    enum class State
    {
        Start,
        Name,
        Separator,
    };
    std::string result;
    State state = State::Start;
    // Trims blanks behind a name. A name starts with a character that is neither blank nor dot, so
    // this cannot eat into the dot in front.
    auto endName = [&result] {
        while (!result.empty() && (result.back() == ' ' || result.back() == '\t'))
            result.pop_back();
    };
    for (const char* at = in ? in : ""; *at; ++at) {
        char c = *at;
        if (state == State::Separator) {
            result += ';';
            state = State::Start;
        }
        if (state == State::Start) {
            // Empty items (";;") are dropped with the blanks and dots before a name.
            if (c == ' ' || c == '\t' || c == '.' || c == ';')
                continue;
            result += '.';
            state = State::Name;
        }
        if (c == ';') {
            endName();
            state = State::Separator;
            continue;
        }
        result += c;
    }
    if (state == State::Name)
        endName();
    // In state Start the result is either empty or already ends in a semicolon.
    if (state == State::Name || state == State::Separator)
        result += ';';
    out = result.c_str();
    return VE_SUCCESS;
}

// Sorts without regard to case, with the preferred extension in front: gif, jpeg, jpg with "jpg"
// preferred gives jpg, gif, jpeg. Duplicates stay, in their original order.
void SortExtensions(ExtensionRecord* records, int count, const char* preferred)
{
    if (!records || count < 2)
        return;
    std::string favourite = preferred ? preferred : "";
    std::stable_sort(
        records, records + count, [&favourite](const ExtensionRecord& a, const ExtensionRecord& b) {
            bool aFirst = !favourite.empty() && CompareNoCase(a.text, favourite.c_str()) == 0;
            bool bFirst = !favourite.empty() && CompareNoCase(b.text, favourite.c_str()) == 0;
            if (aFirst != bFirst)
                return aFirst;
            return CompareNoCase(a.text, b.text) < 0;
        });
}

// Joins the label and the extensions in the form the mode asks for. "JPEG" with jpg and jpeg gives
// "JPEG (*.jpg;*.jpeg)" for extensions after, and "JPG, JPEG - JPEG" for extensions first.
// ExtractTypeName undoes this, so the two must change together.
void FormatTypeLabel(int mode, int type, const char* label, const ExtensionRecord* records,
                     int count, char* out, size_t size)
{
    if (!out || size == 0)
        return;
    std::string text = label ? label : "";
    if (type == 3 || type == 4) {
        CString suffix;
        LoadText(suffix, type == 3 ? 8 : 7);
        text = (text + std::string(suffix)).substr(0, 256);
    }
    if (mode != kLabelOnly) {
        std::string list;
        for (int i = 0; i < count && records; ++i) {
            std::string item = mode == kLabelExtensionsAfter
                                   ? std::string("*.") + records[i].text + ";"
                                   : std::string(records[i].text) + ", ";
            // Stops before an item that would pass the limit, so the list is not broken off inside
            // an extension.
            if (list.size() + item.size() > 1599)
                break;
            list += item;
        }
        // Removes the separator after the last item, which is ";" with one character or ", " with
        // two.
        if (!list.empty())
            list.erase(list.size() - (mode == kLabelExtensionsAfter ? 1 : 2));
        for (char& c : list)
            c = static_cast<char>(mode == kLabelExtensionsAfter
                                      ? std::tolower(static_cast<unsigned char>(c))
                                      : std::toupper(static_cast<unsigned char>(c)));
        text = mode == kLabelExtensionsAfter ? text + " (" + list + ")" : list + " - " + text;
    }
    CopyCut(out, size, text.c_str());
}

void ExtractTypeName(int mode, const char* text, char* out, size_t size)
{
    if (!out || size == 0)
        return;
    std::string all = text ? text : "";
    std::string name = all;
    if (mode == kLabelExtensionsFirst) {
        size_t dash = all.find('-');
        // Skips the dash and the blank after it. The min keeps substr within the text when the
        // dash is the last character.
        name = dash == std::string::npos ? all : all.substr(std::min(all.size(), dash + 2));
    } else if (mode == kLabelExtensionsAfter) {
        name = all.substr(0, all.find('('));
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
    }
    CopyCut(out, size, name.c_str());
}

// Reduces patterns to extensions: "*.gif; *.jpeg" gives ".gif;.jpeg". What follows the last dot of
// an item counts, an item without a dot is taken whole, and empty items vanish. An empty result
// tells UpdateTypeEntry to keep the old list.
CString ExtensionListOfPatterns(const char* patterns)
{
    std::string list;
    std::string text = patterns ? patterns : "";
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        std::string item = text.substr(start, end - start);
        size_t dot = item.rfind('.');
        if (dot != std::string::npos)
            item.erase(0, dot + 1);
        size_t first = item.find_first_not_of(" \t");
        size_t last = item.find_last_not_of(" \t");
        item = first == std::string::npos ? "" : item.substr(first, last - first + 1);
        if (!item.empty())
            list += std::string(list.empty() ? "" : ";") + "." + item;
        start = end + 1;
    }
    return CString(list.c_str());
}

// Drops the folders, then everything up to the last dot, then trailing blanks. Without a dot the
// whole file part is returned, so callers that need a real extension must check for the dot first.
// A name ending in a dot or separator gives an empty text.
CString ExtensionOfName(const char* name)
{
    std::string text = name ? name : "";
    size_t separator = text.find_last_of("/\\");
    if (separator != std::string::npos)
        text.erase(0, separator + 1);
    size_t dot = text.rfind('.');
    if (dot != std::string::npos)
        text.erase(0, dot + 1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    return CString(text.c_str());
}
