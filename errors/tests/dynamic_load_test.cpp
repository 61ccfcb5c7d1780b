// Nuvel as the platform's module loader sees it: its exports found by name and its own
// resources (the version 9.0.0.1) read from its module.

#include <gtest/gtest.h>

#include <string>

#include "nuvel.h"
#include "winmodule.h"

namespace {

// Loads the library at run time and checks it through the module handle: the entry points resolve
// by name and answer correctly, an internal C++ function does not resolve, and the version
// resource agrees with the version check. The fixture loads the module before a test and frees it
// afterwards, so pointers from Find belong to that one test.
class LoadedNuvel : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_module = LoadLibraryA(NUVEL_LIBRARY_PATH);
        ASSERT_NE(m_module, nullptr);
    }
    void TearDown() override
    {
        // gtest runs this even when the assertion in SetUp failed, so the handle may still be
        // null.
        if (m_module != nullptr)
            FreeLibrary(m_module);
    }

    // Function is a function type taken by decltype from the header, so calls are checked against
    // the declared signature.
    template <typename Function> Function* Find(const char* name)
    {
        return reinterpret_cast<Function*>(GetProcAddress(m_module, name));
    }

    HMODULE m_module = nullptr;
};

TEST_F(LoadedNuvel, ExportsAreFoundByNameAndAnswerAsWhenLinked)
{
    auto* check = Find<decltype(NuvelCheckVersion)>("NuvelCheckVersion");
    auto* message = Find<decltype(VeloqLibErrorMessage)>("VeloqLibErrorMessage");
    auto* messageDebug = Find<decltype(VeloqLibErrorMessageDebug)>("VeloqLibErrorMessageDebug");
    auto* returned = Find<decltype(VeloqLibErrorMessageReturned)>("VeloqLibErrorMessageReturned");
    auto* returnedDebug =
        Find<decltype(VeloqLibErrorMessageReturnedDebug)>("VeloqLibErrorMessageReturnedDebug");
    auto* setLanguage = Find<decltype(SetNuvelLanguage)>("SetNuvelLanguage");
    ASSERT_NE(check, nullptr);
    ASSERT_NE(message, nullptr);
    ASSERT_NE(messageDebug, nullptr);
    ASSERT_NE(returned, nullptr);
    ASSERT_NE(returnedDebug, nullptr);
    ASSERT_NE(setLanguage, nullptr);

    // The same library as the one linked: the same functions.
    EXPECT_EQ(returned, &VeloqLibErrorMessageReturned);
    EXPECT_TRUE(check(9, 0, 0, 1, true));
    EXPECT_FALSE(check(8, 0, 0, 1, false));
    EXPECT_EQ(setLanguage(""), VE_SUCCESS);
    char buffer[64];
    returned(VE_FILE_CORRUPTED, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "The file has been corrupted.");
    // Seven bytes hold six characters and the terminator, which is exactly "DEBUG:".
    returnedDebug(VE_INVALID_PARAMETER, buffer, 7);
    EXPECT_STREQ(buffer, "DEBUG:");
}

TEST_F(LoadedNuvel, OnlyThePublishedEntryPointsAreExported)
{
    // The mangled name of nuvel::LoadErrorText. It encodes the parameter types, so it must follow
    // a change of the signature to keep testing that function.
    EXPECT_EQ(
        GetProcAddress(m_module, "_ZN5nuvel13LoadErrorTextEPFiPvjPciES0_14VeloqErrorCodeS1_i"),
        nullptr);
}

TEST_F(LoadedNuvel, VersionResourceIsNineZeroZeroOne)
{
    ASSERT_NE(FindResourceA(m_module, MAKEINTRESOURCEA(VS_VERSION_INFO), RT_VERSION), nullptr);
    VS_FIXEDFILEINFO info{};
    ASSERT_TRUE(KinemoGetModuleVersion(m_module, &info));
    // Major and minor share one 32-bit word, 9 << 16 | 0; build and revision share the other, 0 <<
    // 16 | 1.
    EXPECT_EQ(info.dwFileVersionMS, 0x00090000u);
    EXPECT_EQ(info.dwFileVersionLS, 0x00000001u);
    EXPECT_EQ(info.dwProductVersionMS, 0x00090000u);
    EXPECT_EQ(info.dwProductVersionLS, 0x00000001u);

    unsigned long major = HIWORD(info.dwFileVersionMS), minor = LOWORD(info.dwFileVersionMS);
    unsigned long build = HIWORD(info.dwFileVersionLS), revision = LOWORD(info.dwFileVersionLS);
    EXPECT_TRUE(NuvelCheckVersion(major, minor, build, revision, true));
    EXPECT_TRUE(NuvelCheckVersion(major, minor, build, revision, false));
}

} // namespace
