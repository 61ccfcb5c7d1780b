#pragma once
// The hosts' one reader of an effect library's catalogue resources (the editor's effect host
// and the libraries' own tests). It trusts nothing of them but their sizes: the count is the low 16
// bits of the header's count word and never more than the entry bytes hold; every text ends at its
// first zero byte or at the end of its field.

#include <effects/catalogue_format.h>

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One catalogue record as the chooser reads it, 1564 bytes in the stored order. Every text
// field the list keeps is zero-terminated within its field.
struct EffectCatalogueEntry
{
    uint32_t tag;
    uint32_t category;
    uint32_t kindA;
    uint32_t kindB;
    uint32_t inputFrames;
    uint32_t variant;
    uint32_t flag;
    char name[256];
    char description[1024];
    char prepName[64];
    char stepName[64];
    char endName[64];
    char customizeName[64];
};
static_assert(sizeof(EffectCatalogueEntry) == effects::catalogue::kEntryBytes);
static_assert(offsetof(EffectCatalogueEntry, name) == effects::catalogue::kNameOffset);
static_assert(offsetof(EffectCatalogueEntry, description) ==
              effects::catalogue::kDescriptionOffset);
static_assert(offsetof(EffectCatalogueEntry, prepName) == effects::catalogue::kPrepOffset);
static_assert(offsetof(EffectCatalogueEntry, customizeName) ==
              effects::catalogue::kCustomizeOffset);

// An entry as read, with its texts at their full length.
struct CatalogueEntryText
{
    EffectCatalogueEntry record{}; // texts cut to fit their field with a terminator
    std::string name;
    std::string description;
    std::string prep;
    std::string step;
    std::string end;
    std::string customize;
};

// The header's three words as stored.
struct EffectCatalogueHeader
{
    uint32_t tag;
    uint32_t secondWord;
    uint32_t countWord;
};

// False when the header is missing or shorter than 12 bytes. headerWords, when given, receives
// the header's words.
bool ReadEffectCatalogue(const uint8_t* header, size_t headerBytes, const uint8_t* entries,
                         size_t entryBytes, std::vector<CatalogueEntryText>* result,
                         EffectCatalogueHeader* headerWords = nullptr);

// Both resources of a loaded module (types 4628 and 4629, id 101); false when either is missing.
bool ReadModuleEffectCatalogue(HMODULE module, std::vector<CatalogueEntryText>* result,
                               EffectCatalogueHeader* headerWords = nullptr);
