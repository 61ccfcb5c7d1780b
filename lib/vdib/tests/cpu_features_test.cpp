// The processor query that sets the host's MMX flag.
#include <vdib/cpu_features.h>

#include <gtest/gtest.h>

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

} // namespace
