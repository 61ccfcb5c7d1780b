/*
 * Turns the two binary resources that describe a module's effects into a list of records. The
 * module reader finds both blocks and hands them to the byte reader, which checks the header,
 * limits the entry count to what the entry block can hold and decodes fixed-size entries in order.
 * Each text ends up twice in a result: as a string and as a terminated field of the record.
 */
#include <effects/catalogue_reader.h>

#include <algorithm>
#include <cstring>

namespace {

using namespace effects::catalogue;

// Builds the word from its lowest byte up, so the result depends neither on alignment nor on the
// processor's byte order: 01 02 00 00 reads as 0x0201, or 513.
uint32_t WordAt(const uint8_t* bytes)
{
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
           uint32_t{bytes[3]} << 24;
}

std::string TextAt(const uint8_t* field, uint32_t width)
{
    // A text that fills its field has no terminator; find then returns the field's end and the
    // whole width is taken.
    const uint8_t* end = std::find(field, field + width, uint8_t{0});
    return std::string(reinterpret_cast<const char*>(field), size_t(end - field));
}

// The text into a field of the record, cut to leave room for the terminator.
void Store(char* field, size_t width, const std::string& text)
{
    // The width must be at least 1, since width - 1 would wrap at 0. A field of 8 bytes keeps at
    // most 7 characters.
    size_t length = std::min(text.size(), width - 1);
    std::memcpy(field, text.data(), length);
    // Clears the whole tail, which both terminates the text and leaves no stale bytes behind it.
    std::memset(field + length, 0, width - length);
}

// On failure the outputs are null and 0. On success the bytes belong to the module: they are not
// freed and last only while it stays loaded.
bool Resource(HMODULE module, WORD type, const uint8_t** bytes, size_t* size)
{
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(kResourceId), MAKEINTRESOURCEA(type));
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    *bytes = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
    *size = *bytes ? SizeofResource(module, found) : 0;
    return *bytes != nullptr;
}

} // namespace

bool ReadEffectCatalogue(const uint8_t* header, size_t headerBytes, const uint8_t* entries,
                         size_t entryBytes, std::vector<CatalogueEntryText>* result,
                         EffectCatalogueHeader* headerWords)
{
    result->clear();
    if (header == nullptr || headerBytes < kHeaderBytes)
        return false;
    // The caller gets the third word whole, before the count is masked out of it.
    if (headerWords != nullptr)
        *headerWords = {WordAt(header), WordAt(header + 4), WordAt(header + 8)};
    // Only the low 16 bits are the count: 0x00020005 means 5 entries.
    size_t count = WordAt(header + 8) & 0xFFFFu;
    // The division drops a partial entry at the end, so the loop never reads past the block
    // whatever count the header claims.
    size_t held = entries != nullptr ? entryBytes / kEntryBytes : 0;
    count = std::min(count, held);
    result->reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = entries + i * kEntryBytes;
        CatalogueEntryText entry;
        EffectCatalogueEntry& record = entry.record;
        record.tag = WordAt(e + kTagOffset);
        record.category = WordAt(e + kCategoryOffset);
        record.kindA = WordAt(e + kWordAOffset);
        record.kindB = WordAt(e + kWordBOffset);
        record.inputFrames = WordAt(e + kInputsOffset);
        record.variant = WordAt(e + kVariantOffset);
        record.flag = WordAt(e + kFlagOffset);
        entry.name = TextAt(e + kNameOffset, kNameBytes);
        entry.description = TextAt(e + kDescriptionOffset, kDescriptionBytes);
        entry.prep = TextAt(e + kPrepOffset, kExportNameBytes);
        entry.step = TextAt(e + kStepOffset, kExportNameBytes);
        entry.end = TextAt(e + kEndOffset, kExportNameBytes);
        entry.customize = TextAt(e + kCustomizeOffset, kExportNameBytes);
        Store(record.name, sizeof(record.name), entry.name);
        Store(record.description, sizeof(record.description), entry.description);
        Store(record.prepName, sizeof(record.prepName), entry.prep);
        Store(record.stepName, sizeof(record.stepName), entry.step);
        Store(record.endName, sizeof(record.endName), entry.end);
        Store(record.customizeName, sizeof(record.customizeName), entry.customize);
        result->push_back(std::move(entry));
    }
    return true;
}

bool ReadModuleEffectCatalogue(HMODULE module, std::vector<CatalogueEntryText>* result,
                               EffectCatalogueHeader* headerWords)
{
    result->clear();
    const uint8_t* header = nullptr;
    const uint8_t* entries = nullptr;
    size_t headerBytes = 0, entryBytes = 0;
    // A missing entry block fails here, whereas the byte reader takes null entries as an empty
    // catalogue and succeeds.
    if (!Resource(module, kHeaderType, &header, &headerBytes) ||
        !Resource(module, kEntriesType, &entries, &entryBytes))
        return false;
    return ReadEffectCatalogue(header, headerBytes, entries, entryBytes, result, headerWords);
}
