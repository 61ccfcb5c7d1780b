// libFuzzer target: any bytes as a file whose type is asked for, by the content identification
// on the bytes themselves and by the open table's TypeOfFile on the written file. Identification
// must read only the header it is given, and no table block may be left behind.
#include "fuzz_input_file.h"

#include <formats/filter_catalogue.h>
#include <formats/format_services.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = fuzz_support::StartInputFile("file-type", ".dat");
    static const std::unique_ptr<CAppFilterCatalogue> catalogue = [] {
        auto made = std::make_unique<CAppFilterCatalogue>();
        made->Init(kAppFileTypes, kAppFileTypeCount, 0, nullptr, nullptr);
        return made;
    }();
    const int live = fuzz_support::LiveBlocks();

    // An exact-size copy, so that the sanitizer sees a read past the bytes given.
    size_t header = size < kIdentifyHeaderBytes ? size : kIdentifyHeaderBytes;
    std::vector<uint8_t> exact(data, data + header);
    int type = IdentifyFileContent(exact.data(), exact.size());
    if (type < 0 || type > 109)
        std::abort();

    fuzz_support::WriteInputFile(path, data, size);
    int fileType = catalogue->FileTypeOfName(path.c_str(), 0);
    if (fileType != 0 && fileType != type)
        std::abort();
    if (fuzz_support::LiveBlocks() != live || catalogue->OpenTable().LockCount() != 0)
        std::abort();
    return 0;
}
