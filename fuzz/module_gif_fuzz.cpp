// Links: kinemo_format_modules kinemo_formats formats_testing
// The GIF still module on any bytes, through the job runner as the program reads a file.
#include "module_fuzz_support.h"

namespace {

const std::string* g_path = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_path = &fuzz_support::StartInputFile("module-gif", ".gif");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz_support::RunModuleInput(*g_path, 10, data, size);
}
