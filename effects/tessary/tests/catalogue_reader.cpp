#include "catalogue_reader.h"

#include <effects/catalogue_format.h>

namespace tessary_test {

namespace {

using namespace effects::catalogue;

uint32_t WordAt(const uint8_t* bytes)
{
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
           uint32_t{bytes[3]} << 24;
}

std::string TextAt(const uint8_t* field, uint32_t width)
{
    size_t length = 0;
    while (length < width && field[length] != 0)
        ++length;
    return std::string(reinterpret_cast<const char*>(field), length);
}

bool Resource(HMODULE module, WORD type, const uint8_t** bytes, size_t* size)
{
    HRSRC found =
        FindResourceExA(module, MAKEINTRESOURCEA(type), MAKEINTRESOURCEA(kResourceId), kLanguage);
    HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    *bytes = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
    *size = *bytes ? SizeofResource(module, found) : 0;
    return *bytes != nullptr;
}

} // namespace

bool ReadCatalogue(const uint8_t* header, size_t headerBytes, const uint8_t* entries,
                   size_t entryBytes, Catalogue* catalogue)
{
    *catalogue = Catalogue{};
    if (header == nullptr || headerBytes < kHeaderBytes)
        return false;
    catalogue->tag = WordAt(header);
    catalogue->secondWord = WordAt(header + 4);
    catalogue->countWord = WordAt(header + 8);
    size_t count = catalogue->countWord & 0xFFFF;
    size_t held = entries != nullptr ? entryBytes / kEntryBytes : 0;
    if (count > held)
        count = held;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = entries + i * kEntryBytes;
        CatalogueEntry entry;
        entry.tag = WordAt(e + kTagOffset);
        entry.category = WordAt(e + kCategoryOffset);
        entry.wordA = WordAt(e + kWordAOffset);
        entry.wordB = WordAt(e + kWordBOffset);
        entry.inputs = WordAt(e + kInputsOffset);
        entry.variant = WordAt(e + kVariantOffset);
        entry.flag = WordAt(e + kFlagOffset);
        entry.name = TextAt(e + kNameOffset, kNameBytes);
        entry.description = TextAt(e + kDescriptionOffset, kDescriptionBytes);
        entry.prep = TextAt(e + kPrepOffset, kExportNameBytes);
        entry.step = TextAt(e + kStepOffset, kExportNameBytes);
        entry.end = TextAt(e + kEndOffset, kExportNameBytes);
        entry.customize = TextAt(e + kCustomizeOffset, kExportNameBytes);
        catalogue->entries.push_back(std::move(entry));
    }
    return true;
}

bool ReadModuleCatalogue(HMODULE module, Catalogue* catalogue)
{
    const uint8_t* header = nullptr;
    const uint8_t* entries = nullptr;
    size_t headerBytes = 0, entryBytes = 0;
    if (!Resource(module, kHeaderType, &header, &headerBytes) ||
        !Resource(module, kEntriesType, &entries, &entryBytes))
        return false;
    return ReadCatalogue(header, headerBytes, entries, entryBytes, catalogue);
}

} // namespace tessary_test
