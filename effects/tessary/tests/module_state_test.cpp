// The entry ritual seen from the host: every export leaves the caller's module state as it found
// it, on success and on every failure; a record's resource module becomes the library's and
// stays; a language library set by path is loaded as data, once.
#include "host_harness.h"

#include <effect_frame/colour_environment.h>

#include <gtest/gtest.h>

#include <functional>

namespace tessary_test {
namespace {

using GetFxResHandleFunction = HMODULE (*)(const char*);
using SetColorSwatchesFunction = void (*)(COLORREF, COLORREF);

GetFxResHandleFunction GetFxResHandle()
{
    return reinterpret_cast<GetFxResHandleFunction>(Export("GetFxResHandle"));
}

// The library's resource module is process-wide; each test puts back what it found.
class TessaryModuleState : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_NE(TessaryModule(), nullptr);
        m_savedResources = TessaryState()->m_hCurrentResourceHandle;
    }
    void TearDown() override { TessaryState()->m_hCurrentResourceHandle = m_savedResources; }

  private:
    HINSTANCE m_savedResources = nullptr;
};

HostRun TwoFrameRun()
{
    FramePixels frame = [](int, int) { return Rgb{10, 20, 30}; };
    return HostRun(
        4, 3, frame, [](int, int) { return BYTE{255}; }, &frame, nullptr);
}

HostRun OneImageRun()
{
    return HostRun(
        4, 3,
        [](int, int) {
            return Rgb{10, 20, 30};
        },
        [](int, int) { return BYTE{255}; }, nullptr, nullptr);
}

struct Call
{
    const char* what;
    std::function<void(HostRun&)> spoil; // leaves the record failing, or null to pass
    const char* exportName;
    bool twoFrames;
    WORD expected;
};

TEST_F(TessaryModuleState, EveryPathRestoresTheCallersState)
{
    const Call calls[] = {
        {"Prep passes", nullptr, "FadeTransitionPrep", true, 0},
        {"Prep fails", [](HostRun& r) { r.record.stepCount = 0; }, "FadeTransitionPrep", true, 1},
        {"Step passes", nullptr, "FadeTransitionStep", true, 0},
        {"Step fails", [](HostRun& r) { r.record.outputImage = nullptr; }, "FadeTransitionStep",
         true, 1},
        {"Step of one image passes", nullptr, "PixelateTransitionStep", false, 0},
        {"Step of one image fails", [](HostRun& r) { r.record.imageB = r.record.imageA; },
         "FadeToGreyTransitionStep", false, 1},
        {"Prep of one image fails", [](HostRun& r) { r.record.imageA = nullptr; },
         "PixelateTransitionPrep", false, 1},
    };
    // A caller in a state of its own, as a host thread that switched states would be.
    ScopedModuleState caller(GetModuleHandleA(nullptr));
    for (const Call& call : calls) {
        SCOPED_TRACE(call.what);
        HostRun run = call.twoFrames ? TwoFrameRun() : OneImageRun();
        run.Arm(3);
        if (call.spoil)
            call.spoil(run);
        EXPECT_EQ(Effect(call.exportName)(&run.record), call.expected);
        EXPECT_EQ(AfxGetModuleState(), caller.state());
        EXPECT_EQ(Effect(call.exportName)(nullptr), 1);
        EXPECT_EQ(AfxGetModuleState(), caller.state());
    }
    // The library's start colours, so that other tests still find them.
    reinterpret_cast<SetColorSwatchesFunction>(Export("SetColorSwatches"))(0xFFFFFF, 0);
    EXPECT_EQ(AfxGetModuleState(), caller.state());
    GetFxResHandle()(TESSARY_TEST_LANGUAGE);
    GetFxResHandle()("no such language.kres");
    EXPECT_EQ(AfxGetModuleState(), caller.state());
}

TEST_F(TessaryModuleState, RecordResourceModuleBecomesTheLibrarysAndStays)
{
    ScopedModuleState caller(GetModuleHandleA(nullptr));
    HMODULE language = LoadLibraryExA(TESSARY_TEST_LANGUAGE, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(language, nullptr);
    HostRun run = TwoFrameRun();
    run.Arm(2);
    run.record.hResource = language;
    // Even a record that fails its checks hands over its resource module first.
    run.record.stepCount = 0;
    EXPECT_EQ(Effect("FadeTransitionPrep")(&run.record), 1);
    EXPECT_EQ(TessaryState()->m_hCurrentResourceHandle.load(), language);
    // The caller's own resource module is not touched.
    EXPECT_EQ(caller.state()->m_hCurrentResourceHandle.load(), GetModuleHandleA(nullptr));
    // A later record without one keeps it.
    run.Arm(2);
    run.record.hResource = nullptr;
    EXPECT_EQ(Effect("FadeTransitionStep")(&run.record), 0);
    EXPECT_EQ(TessaryState()->m_hCurrentResourceHandle.load(), language);
    FreeLibrary(language);
}

TEST_F(TessaryModuleState, LanguageLibraryByPathIsLoadedAsDataOncePerPath)
{
    HINSTANCE before = TessaryState()->m_hCurrentResourceHandle;
    EXPECT_EQ(GetFxResHandle()(""), nullptr);
    EXPECT_EQ(GetFxResHandle()(nullptr), nullptr);
    EXPECT_EQ(TessaryState()->m_hCurrentResourceHandle.load(), before);
    // A missing file, and a code module (never loaded as a language), change nothing.
    EXPECT_EQ(GetFxResHandle()("no such language.kres"), nullptr);
    EXPECT_EQ(GetFxResHandle()(TESSARY_MODULE_PATH), nullptr);
    EXPECT_EQ(TessaryState()->m_hCurrentResourceHandle.load(), before);

    HMODULE language = GetFxResHandle()(TESSARY_TEST_LANGUAGE);
    ASSERT_NE(language, nullptr);
    EXPECT_EQ(TessaryState()->m_hCurrentResourceHandle.load(), language);
    char caption[64] = {};
    EXPECT_GT(LoadStringA(language, 1984, caption, sizeof caption), 0);
    EXPECT_STREQ(caption, "Kinemo 3 (language)");
    // Named again, the same module comes back, not a new load.
    EXPECT_EQ(GetFxResHandle()(TESSARY_TEST_LANGUAGE), language);
    // A failure afterwards keeps the language.
    EXPECT_EQ(GetFxResHandle()("no such language.kres"), nullptr);
    EXPECT_EQ(TessaryState()->m_hCurrentResourceHandle.load(), language);
}

TEST_F(TessaryModuleState, LibraryHasItsOwnApplicationObjectWithTheHostsColours)
{
    CWinApp* library = TessaryState()->m_pCurrentWinApp;
    ASSERT_NE(library, nullptr);
    EXPECT_NE(library, AfxGetAppModuleState()->m_pCurrentWinApp.load());
    EXPECT_STREQ(library->m_pszAppName, "Tessary");
    // Its start-up ran with the library's own resources: the help file lies beside it.
    std::string path = TESSARY_MODULE_PATH;
    EXPECT_EQ(std::string(library->m_pszHelpFilePath),
              path.substr(0, path.rfind('/') + 1) + "Filmo.hlp>second");
    auto* colours = static_cast<CColorEnvironment*>(library);
    EXPECT_EQ(colours->GetForegroundColor(), 0xFFFFFFu);
    EXPECT_EQ(colours->GetBackgroundColor(), 0u);
    auto setColorSwatches = reinterpret_cast<SetColorSwatchesFunction>(Export("SetColorSwatches"));
    setColorSwatches(0xFF102030, RGB(4, 5, 6));
    EXPECT_EQ(colours->GetForegroundColor(), 0x102030u);
    EXPECT_EQ(colours->GetBackgroundColor(), RGB(4, 5, 6));
    setColorSwatches(0xFFFFFF, 0);
}

} // namespace
} // namespace tessary_test
