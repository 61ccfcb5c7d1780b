#pragma once
// The hosts' reader of an effect library's catalogue, as a host builds it: it trusts nothing of
// the resources but their sizes.

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessary_test {

struct CatalogueEntry
{
    uint32_t tag = 0;
    uint32_t category = 0;
    uint32_t wordA = 0;
    uint32_t wordB = 0;
    uint32_t inputs = 0;
    uint32_t variant = 0;
    uint32_t flag = 0;
    std::string name;
    std::string description;
    std::string prep;
    std::string step;
    std::string end;
    std::string customize;
};

struct Catalogue
{
    uint32_t tag = 0;
    uint32_t secondWord = 0;
    uint32_t countWord = 0;
    std::vector<CatalogueEntry> entries;
};

// False when the header is shorter than 12 bytes. Reads the count from the low 16 bits of the
// count word and no more entries than the entry bytes hold; strings end at their first zero
// byte or at the end of their field.
bool ReadCatalogue(const uint8_t* header, size_t headerBytes, const uint8_t* entries,
                   size_t entryBytes, Catalogue* catalogue);

// Both resources of a module (types 4628 and 4629, id 101, language 1033).
bool ReadModuleCatalogue(HMODULE module, Catalogue* catalogue);

} // namespace tessary_test
