/*
 * Turns catalogue bytes, or a module's catalogue resources, into the plain Catalogue the tests
 * compare. Both entry points clear the caller's catalogue, leave the parsing to the hosts' reader
 * and copy its result over through Fill. A false return therefore leaves an empty catalogue, not
 * old contents or a half-filled one.
 */
#include "catalogue_reader.h"

#include <effects/catalogue_reader.h>

namespace tessary_test {

namespace {

void Fill(const std::vector<CatalogueEntryText>& read, const EffectCatalogueHeader& words,
          Catalogue* catalogue)
{
    catalogue->tag = words.tag;
    catalogue->secondWord = words.secondWord;
    catalogue->countWord = words.countWord;
    for (const CatalogueEntryText& text : read) {
        const EffectCatalogueEntry& record = text.record;
        // The braces fill CatalogueEntry by position, so this order must follow its fields: kindA
        // and kindB land in wordA and wordB, inputFrames in inputs.
        catalogue->entries.push_back({record.tag, record.category, record.kindA, record.kindB,
                                      record.inputFrames, record.variant, record.flag, text.name,
                                      text.description, text.prep, text.step, text.end,
                                      text.customize});
    }
}

} // namespace

bool ReadCatalogue(const uint8_t* header, size_t headerBytes, const uint8_t* entries,
                   size_t entryBytes, Catalogue* catalogue)
{
    *catalogue = Catalogue{};
    std::vector<CatalogueEntryText> read;
    EffectCatalogueHeader words{};
    if (!ReadEffectCatalogue(header, headerBytes, entries, entryBytes, &read, &words))
        return false;
    Fill(read, words, catalogue);
    return true;
}

bool ReadModuleCatalogue(HMODULE module, Catalogue* catalogue)
{
    *catalogue = Catalogue{};
    std::vector<CatalogueEntryText> read;
    EffectCatalogueHeader words{};
    if (!ReadModuleEffectCatalogue(module, &read, &words))
        return false;
    Fill(read, words, catalogue);
    return true;
}

} // namespace tessary_test
