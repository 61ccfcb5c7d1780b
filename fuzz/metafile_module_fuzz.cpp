// Links: kinemo_format_modules kinemo_formats formats_testing
// The metafile module on any bytes, as a plain (.wmf) or an enhanced (.emf) metafile by the first
// byte, through the job runner as the program reads a file.
#include "module_fuzz_support.h"

namespace {

const std::string* g_path = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_path = &fuzz_support::StartInputFile("module-metafile", ".mf");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool enhanced = data[0] & 1;
    return fuzz_support::RunModuleInput(*g_path, enhanced ? 37 : 7, data + 1, size - 1);
}
