#pragma once
// The catalogue as the libraries' tests compare it, read through the hosts' one reader
// (effects/catalogue_reader.h); Orrelis's tests still take it from here.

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

// As ReadEffectCatalogue: false when the header is shorter than 12 bytes; the count from the low
// 16 bits, never more entries than the bytes hold; texts at their full length within the field.
bool ReadCatalogue(const uint8_t* header, size_t headerBytes, const uint8_t* entries,
                   size_t entryBytes, Catalogue* catalogue);

// Both resources of a module (types 4628 and 4629, id 101).
bool ReadModuleCatalogue(HMODULE module, Catalogue* catalogue);

} // namespace tessary_test
