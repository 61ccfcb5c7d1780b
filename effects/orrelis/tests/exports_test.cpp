// The library's published names and the checks each export makes, through the built module as
// a host binds and calls it, and its catalogue read back as a host reads it.
#include "orrelis_test_support.h"

#include <effects/catalogue_format.h>
#include <effects/catalogue_reader.h>
#include <effects/handshake.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orrelis_test {
namespace {

const char* const kStems[] = {"MorphTransition", "PageTurnTransition", "NoiseEffect",
                              "Scratches",       "TvScanlines",        "Underwater"};

std::set<std::string> NamesOfExportsFile()
{
    std::set<std::string> names;
    std::ifstream file(ORRELIS_EXPORTS_FILE);
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line[0] != '#')
            names.insert(line);
    }
    return names;
}

std::vector<std::string> PublishedNames()
{
    std::vector<std::string> names = {"GetFxResHandle", "GetVersionID"};
    for (const char* stem : kStems) {
        for (const char* suffix : {"Customize", "Prep", "Step", "End"}) {
            if (std::string(stem) == "Scratches" && std::string(suffix) == "Customize")
                continue;
            names.push_back(std::string(stem) + suffix);
        }
    }
    return names;
}

// The dynamic symbols the module defines, as nm lists them (started with an argument vector);
// empty when nm cannot be run.
std::set<std::string> DefinedDynamicSymbols()
{
    std::set<std::string> names;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return names;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::string path = ORRELIS_MODULE_PATH;
    char* argv[] = {const_cast<char*>("nm"), const_cast<char*>("-D"),
                    const_cast<char*>("--defined-only"), path.data(), nullptr};
    pid_t child = 0;
    const bool started = posix_spawnp(&child, "nm", &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    std::string output;
    char buffer[4096];
    ssize_t got = 0;
    while (started && (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    if (!started || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return names;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string address, kind, name;
        if (words >> address >> kind >> name &&
            (kind == "T" || kind == "W" || kind == "D" || kind == "B" || kind == "R"))
            names.insert(name);
    }
    return names;
}

TEST(OrrelisExports, ExactlyTheTwentyFiveNamesAreThere)
{
    ASSERT_NE(OrrelisModule(), nullptr) << ORRELIS_MODULE_PATH;
    const std::vector<std::string> names = PublishedNames();
    ASSERT_EQ(names.size(), 25u);
    for (const std::string& name : names)
        EXPECT_NE(Export(OrrelisModule(), name.c_str()), nullptr) << name;
    EXPECT_EQ(NamesOfExportsFile(), std::set<std::string>(names.begin(), names.end()));
    for (const char* absent : {"ScratchesCustomize", "SetColorSwatches", "OrrelisTransitionEnd",
                               "OrrelisImageEnd", "RenderMeshWarp", "NewDib"})
        EXPECT_EQ(Export(OrrelisModule(), absent), nullptr) << absent;
    const std::set<std::string> defined = DefinedDynamicSymbols();
    if (defined.empty())
        GTEST_SKIP() << "nm is not available to list the module's symbols";
    EXPECT_EQ(defined, std::set<std::string>(names.begin(), names.end()));
}

TEST(OrrelisExports, TheEndsAreTwoFunctionsAnsweringZero)
{
    auto address = [](const char* name) { return Export(OrrelisModule(), name); };
    EXPECT_EQ(address("MorphTransitionEnd"), address("PageTurnTransitionEnd"));
    for (const char* end : {"ScratchesEnd", "TvScanlinesEnd", "UnderwaterEnd"})
        EXPECT_EQ(address("NoiseEffectEnd"), address(end)) << end;
    std::set<void*> addresses;
    for (const std::string& name : PublishedNames())
        addresses.insert(address(name.c_str()));
    EXPECT_EQ(addresses.size(), 25u - 1 - 3);
    HostEffectRecord record{};
    for (const char* stem : kStems) {
        EndFunction end = End(OrrelisModule(), std::string(stem) + "End");
        EXPECT_EQ(end(&record), 0u) << stem;
        EXPECT_EQ(end(nullptr), 0u) << stem;
    }
}

TEST(OrrelisExports, VersionHandshakeFollowsTheSharedRule)
{
    using GetVersionId = int32_t (*)(int32_t*);
    auto getVersionId = reinterpret_cast<GetVersionId>(Export(OrrelisModule(), "GetVersionID"));
    ASSERT_NE(getVersionId, nullptr);
    int32_t value = 0x1234;
    const int32_t answer = getVersionId(&value);
    EXPECT_EQ(value, effects::VersionReply(0x1234));
    EXPECT_EQ(answer, effects::VersionCheck(value));
    EXPECT_EQ(getVersionId(nullptr), 0);
}

// What one check case does to a good record before the export sees it.
struct CheckCase
{
    const char* what;
    void (*spoil)(HostRun& run);
    // The answers of Customize (transitions' and Noise/Scanlines'), Underwater Customize, Prep,
    // Underwater Prep and Step, each 0 or 1.
    int customize, underwaterCustomize, prep, underwaterPrep, step;
};

const CheckCase kCheckCases[] = {
    {"a good record", [](HostRun&) {}, 0, 0, 0, 0, 0},
    {"stamp 70", [](HostRun& r) { r.record.cbSize = 70; }, 1, 0, 1, 0, 1},
    {"no frame A", [](HostRun& r) { r.record.imageA = nullptr; }, 1, 1, 1, 1, 1},
    {"no steps", [](HostRun& r) { r.record.stepCount = 0; }, 0, 0, 1, 1, 1},
    {"step index = count", [](HostRun& r) { r.record.stepIndex = r.record.stepCount; }, 0, 0, 0, 0,
     1},
    {"step index -1", [](HostRun& r) { r.record.stepIndex = -1; }, 0, 0, 0, 0, 1},
    {"no output image", [](HostRun& r) { r.record.outputImage = nullptr; }, 0, 0, 0, 0, 1},
    {"frame A a mask", [](HostRun& r) { r.record.imageA = r.record.maskA; }, 1, 1, 1, 1, 1},
    {"frame A not a block's start",
     [](HostRun& r) { r.record.imageA = static_cast<BYTE*>(r.record.imageA) + 4; }, 1, 1, 1, 1, 1},
};

std::unique_ptr<HostRun> OneImageRun()
{
    auto run = std::make_unique<HostRun>(
        8, 6, Pattern, [](int, int) { return BYTE{255}; }, nullptr, nullptr);
    run->Arm(4);
    run->record.stepIndex = 1;
    return run;
}

std::unique_ptr<HostRun> TwoFrameRun()
{
    const FramePixels b = [](int x, int row) { return Rgb{BYTE(x), BYTE(row), 9}; };
    auto run = std::make_unique<HostRun>(
        8, 6, Pattern, [](int, int) { return BYTE{255}; }, &b, nullptr);
    run->Arm(4);
    run->record.stepIndex = 1;
    return run;
}

// Customize is run with a script that cancels at once, so that "passes" reads as the dialog
// opening (answer 1 from Cancel) and a refusal as no dialog at all.
int CustomizeOpens(const std::string& stem, HostRun& run)
{
    int opened = 0;
    kinemo::testing::DialogScript previous = kinemo::testing::SetDialogScript([&](HWND dialog) {
        ++opened;
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    OrrelisEffect(stem + "Customize")(&run.record);
    kinemo::testing::SetDialogScript(previous);
    return opened;
}

TEST(OrrelisExports, EveryExportChecksItsRecordFirst)
{
    for (const CheckCase& c : kCheckCases) {
        for (const char* stem : kStems) {
            const bool twoFrames = std::string(stem).find("Transition") != std::string::npos;
            const bool underwater = std::string(stem) == "Underwater";
            auto run = twoFrames ? TwoFrameRun() : OneImageRun();
            c.spoil(*run);
            const std::string context = std::string(c.what) + ", " + stem;
            if (std::string(stem) != "Scratches") {
                const int opens = underwater ? c.underwaterCustomize : c.customize;
                EXPECT_EQ(CustomizeOpens(stem, *run), opens == 0 ? 1 : 0) << context;
            }
            EXPECT_EQ(OrrelisEffect(std::string(stem) + "Prep")(&run->record),
                      underwater ? c.underwaterPrep : c.prep)
                << context;
            const Rgb before = run->output->PixelAt(0, 0);
            EXPECT_EQ(OrrelisEffect(std::string(stem) + "Step")(&run->record), c.step) << context;
            if (c.step != 0) {
                EXPECT_EQ(run->output->PixelAt(0, 0), before) << context << ": output touched";
            }
        }
    }
}

TEST(OrrelisExports, OneImageEffectsRefuseASecondFrameAndTransitionsNeedMasks)
{
    const FramePixels b = Pattern;
    for (const char* stem : {"NoiseEffect", "Scratches", "TvScanlines", "Underwater"}) {
        HostRun run(
            8, 6, Pattern, [](int, int) { return BYTE{255}; }, &b, nullptr);
        run.Arm(3);
        EXPECT_EQ(OrrelisEffect(std::string(stem) + "Prep")(&run.record), 1) << stem;
        EXPECT_EQ(OrrelisEffect(std::string(stem) + "Step")(&run.record), 1) << stem;
    }
    for (const char* stem : {"MorphTransition", "PageTurnTransition"}) {
        auto run = TwoFrameRun();
        run->record.maskB = nullptr;
        EXPECT_EQ(OrrelisEffect(std::string(stem) + "Prep")(&run->record), 1) << stem;
        HostRun bare(
            8, 6, Pattern, [](int, int) { return BYTE{255}; }, &b, nullptr, false);
        bare.Arm(3);
        EXPECT_EQ(OrrelisEffect(std::string(stem) + "Step")(&bare.record), 1) << stem;
        // A second frame of another size is refused before any pixel is read.
        HostRun small(
            4, 6, Pattern, [](int, int) { return BYTE{255}; }, &b, nullptr);
        auto big = TwoFrameRun();
        big->record.imageB = small.imageA->bytes();
        EXPECT_EQ(OrrelisEffect(std::string(stem) + "Step")(&big->record), 1) << stem;
    }
}

TEST(OrrelisExports, TheCatalogueListsTenEntriesWhoseNamesResolve)
{
    std::vector<CatalogueEntryText> entries;
    EffectCatalogueHeader header{};
    ASSERT_TRUE(ReadModuleEffectCatalogue(OrrelisModule(), &entries, &header));
    EXPECT_EQ(header.tag, effects::catalogue::kHeaderTag);
    EXPECT_EQ(header.countWord & 0xFFFF, 10u);
    ASSERT_EQ(entries.size(), 10u);
    std::map<std::string, int> listings;
    for (const CatalogueEntryText& entry : entries) {
        const std::string stem = entry.prep.substr(0, entry.prep.size() - 4);
        ++listings[stem];
        const bool twoFrames = entry.record.category == 0;
        EXPECT_EQ(entry.record.inputFrames, twoFrames ? 2u : 1u) << stem;
        EXPECT_EQ(entry.record.kindB, twoFrames ? 11u : 16u) << stem;
        EXPECT_EQ(entry.record.kindA, entry.record.category == 2 ? 1u : 11u) << stem;
        EXPECT_FALSE(entry.description.empty()) << stem;
        for (const std::string& name : {entry.prep, entry.step, entry.end})
            EXPECT_NE(Export(OrrelisModule(), name.c_str()), nullptr) << name;
        if (stem == "Scratches") {
            EXPECT_TRUE(entry.customize.empty());
        } else {
            EXPECT_NE(Export(OrrelisModule(), entry.customize.c_str()), nullptr) << stem;
        }
    }
    EXPECT_EQ(listings, (std::map<std::string, int>{{"MorphTransition", 1},
                                                    {"PageTurnTransition", 1},
                                                    {"NoiseEffect", 2},
                                                    {"Scratches", 2},
                                                    {"TvScanlines", 2},
                                                    {"Underwater", 2}}));
}

} // namespace
} // namespace orrelis_test
