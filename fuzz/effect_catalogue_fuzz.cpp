// libFuzzer target: any bytes as an effect library's two catalogue resources, as the effect host
// reads them: the first byte says where the header ends and the entries begin.
// Links: effect_catalogue_reader
#include <effects/catalogue_reader.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (1u << 20))
        return 0;
    size_t headerBytes = std::min<size_t>(data[0], size - 1);
    // Copies of their own sizes, so that any read past either resource is caught.
    std::vector<uint8_t> header(data + 1, data + 1 + headerBytes);
    std::vector<uint8_t> entries(data + 1 + headerBytes, data + size);
    std::vector<CatalogueEntryText> result;
    if (!ReadEffectCatalogue(header.data(), header.size(), entries.data(), entries.size(), &result))
        return 0;
    size_t total = 0;
    for (const CatalogueEntryText& entry : result)
        total += std::strlen(entry.record.name) + std::strlen(entry.record.description) +
                 std::strlen(entry.record.customizeName) + entry.prep.size();
    return total == size_t(-1);
}
