// The original run-time's generator. The calls go through <cstdlib> on purpose: the platform
// library's rand/srand must be the ones any code of the project reaches.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

namespace {

const std::vector<int> kFirstValues = {41, 18467, 6334, 26500, 19169};

std::vector<int> Draw(size_t count)
{
    std::vector<int> values;
    for (size_t i = 0; i < count; ++i)
        values.push_back(std::rand());
    return values;
}

} // namespace

TEST(Rand, FreshThreadStartsWithSeedOne)
{
    std::vector<int> values;
    std::thread([&] { values = Draw(5); }).join();
    EXPECT_EQ(values, kFirstValues);
}

TEST(Rand, SrandRestartsTheSequence)
{
    std::srand(1);
    EXPECT_EQ(Draw(5), kFirstValues);
    std::srand(1);
    EXPECT_EQ(Draw(5), kFirstValues);
    // seed = seed * 214013 + 2531011; answer (seed >> 16) & 0x7FFF
    std::srand(12345);
    unsigned int seed = 12345;
    for (int i = 0; i < 1000; ++i) {
        seed = seed * 214013u + 2531011u;
        ASSERT_EQ(std::rand(), static_cast<int>((seed >> 16) & 0x7FFF)) << "draw " << i;
    }
    EXPECT_EQ(RAND_MAX, 32767);
}

TEST(Rand, StateIsPerThread)
{
    std::srand(999);
    std::rand();
    std::vector<std::vector<int>> seen(4);
    std::vector<std::thread> threads;
    for (auto& values : seen)
        threads.emplace_back([&values] { values = Draw(5); });
    for (std::thread& thread : threads)
        thread.join();
    for (const auto& values : seen)
        EXPECT_EQ(values, kFirstValues);
    // This thread's sequence went on undisturbed.
    unsigned int seed = 999;
    seed = seed * 214013u + 2531011u;
    seed = seed * 214013u + 2531011u;
    EXPECT_EQ(std::rand(), static_cast<int>((seed >> 16) & 0x7FFF));
}

TEST(Rand, ValuesStayInRange)
{
    std::srand(7);
    int highest = 0;
    for (int i = 0; i < 100000; ++i) {
        int value = rand();
        ASSERT_GE(value, 0);
        ASSERT_LE(value, RAND_MAX);
        highest = std::max(highest, value);
    }
    EXPECT_GT(highest, 32000);
}

TEST(Rand, PluginsDrawFromTheSameGeneratorPerThread)
{
    HMODULE plugin = LoadLibraryA("KinemoTestPlugin.dll");
    ASSERT_NE(plugin, nullptr);
    auto pluginRand = reinterpret_cast<int (*)()>(GetProcAddress(plugin, "KinemoTestPluginRand"));
    ASSERT_NE(pluginRand, nullptr);

    // Draws alternate between this binary and the plug-in: one sequence, not two.
    std::srand(4242);
    unsigned int seed = 4242;
    for (int i = 0; i < 6; ++i) {
        seed = seed * 214013u + 2531011u;
        int expected = static_cast<int>((seed >> 16) & 0x7FFF);
        EXPECT_EQ(i % 2 == 0 ? std::rand() : pluginRand(), expected) << "draw " << i;
    }
    // A fresh thread starts at seed 1 in the plug-in too.
    std::vector<int> values;
    std::thread([&] {
        for (size_t i = 0; i < kFirstValues.size(); ++i)
            values.push_back(pluginRand());
    }).join();
    EXPECT_EQ(values, kFirstValues);
    EXPECT_TRUE(FreeLibrary(plugin));
}
