// The processor queries: the one that sets the host's MMX flag, and the one the blur's dispatch
// asks for AVX2.
#include <vdib/cpu_features.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

TEST(VdibCpuFeaturesTest, MmxIsReportedAsTheProcessorHasIt)
{
#if defined(__x86_64__)
    // Every x86-64 processor has MMX.
    EXPECT_TRUE(IsMmxAvailable());
#elif defined(__i386__)
    __builtin_cpu_init();
    EXPECT_EQ(IsMmxAvailable(), __builtin_cpu_supports("mmx") != 0);
#else
    EXPECT_FALSE(IsMmxAvailable());
#endif
    // The answer does not change between calls.
    EXPECT_EQ(IsMmxAvailable(), IsMmxAvailable());
}

// The system's own list of the processor's features says the same (the kernel lists AVX2 only
// where it saves the wide registers).
TEST(VdibCpuFeaturesTest, Avx2IsReportedAsTheSystemListsIt)
{
    std::ifstream info("/proc/cpuinfo");
    std::string line;
    bool listed = false;
    bool found = false;
    while (std::getline(info, line)) {
        if (line.rfind("flags", 0) != 0)
            continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        std::string word;
        while (words >> word)
            listed = listed || word == "avx2";
        found = true;
        break;
    }
    if (!found)
        GTEST_SKIP() << "no feature list";
    EXPECT_EQ(IsAvx2Available(), listed);
}

} // namespace
