// The library's published names and the checks each export makes, through the built module as
// a host binds and calls it, and its catalogue read back as a host reads it.
#include "orrelis_test_support.h"

#include <effects/catalogue_format.h>
#include <effects/catalogue_reader.h>
#include <effects/handshake.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

namespace orrelis_test {
namespace {

// Tests the built module from outside, as a host would, by looking up names and calling through
// them. One list of names, built from these stems, is checked against the exports file, symbol
// lookups and the ELF symbol table. The record checks then run every export on a HostRun spoiled
// in a single way; because spoiling edits the record in place, each stem and case needs a run of
// its own. Stems containing "Transition" get a two-frame run and the others a one-image run. The
// catalogue test finally requires the names a host reads there to resolve to the same exports.
const char* const kStems[] = {"MorphTransition", "PageTurnTransition", "NoiseEffect",
                              "Scratches",       "TvScanlines",        "Underwater"};

// Lines are taken whole, so a stray space would make a different name, while a repeated line
// collapses in the set. If the file cannot be opened the set is empty, and the comparison with the
// published names fails.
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

// Two fixed names plus six stems times four suffixes, less the one Scratches lacks: 2 + 24 - 1 =
// 25.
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

// The global symbols the module's dynamic symbol table defines, read from the ELF file itself
// (64-bit little-endian); empty when the file is not one.
std::set<std::string> DefinedDynamicSymbols()
{
    std::set<std::string> names;
    std::ifstream file(ORRELIS_MODULE_PATH, std::ios::binary);
    // The whole file is held in memory so that every table can be reached by offset. A file that
    // cannot be opened gives an empty string, which the size check below turns into an empty set.
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    // Builds a little-endian number from its highest byte down: the bytes 34 12 read with size 2
    // give 0x1234. A field reaching past the end of the file reads as 0 instead of going out of
    // bounds.
    auto read = [&](uint64_t offset, int size) -> uint64_t {
        uint64_t value = 0;
        if (offset + size > bytes.size())
            return 0;
        for (int k = size - 1; k >= 0; --k)
            value = value << 8 | static_cast<uint8_t>(bytes[offset + k]);
        return value;
    };
    // 64 bytes is the size of a 64-bit ELF header, and byte 4 is the class, where 2 means 64-bit.
    // The magic is split into two literals because E is a hex digit and would otherwise be taken
    // into the \x7F escape.
    if (bytes.size() < 64 ||
        bytes.compare(0, 4,
                      "\x7F"
                      "ELF") != 0 ||
        bytes[4] != 2)
        return names;
    // The ELF header gives the section table's file offset, the size of one entry and the number
    // of entries; section k starts at sections + k * entrySize.
    const uint64_t sections = read(0x28, 8);
    const uint64_t entrySize = read(0x3A, 2);
    const uint64_t count = read(0x3C, 2);
    for (uint64_t k = 0; k < count; ++k) {
        const uint64_t section = sections + k * entrySize;
        if (read(section + 4, 4) != 11) // the dynamic symbol table
            continue;
        // The field at 40 links the symbol table to the section holding its strings, given as a
        // section index, so it is turned into an entry offset first. The field at 24 of either
        // section is where its contents start in the file.
        const uint64_t strings = sections + read(section + 40, 4) * entrySize;
        const uint64_t stringsAt = read(strings + 24, 8);
        const uint64_t at = read(section + 24, 8);
        const uint64_t size = read(section + 32, 8);
        // A 64-bit symbol entry takes 24 bytes. Both limits are needed: one keeps to the table,
        // the other to the file if the table claims more than is there.
        for (uint64_t symbol = at; symbol + 24 <= at + size && symbol + 24 <= bytes.size();
             symbol += 24) {
            const uint64_t binding = read(symbol + 4, 1) >> 4;
            const uint64_t index = read(symbol + 6, 2);
            // Section index 0 marks a symbol the module imports rather than defines. Bindings 1
            // and 2 are global and weak; local symbols are dropped because no other module can
            // bind to them.
            if (index == 0 || (binding != 1 && binding != 2))
                continue;
            const uint64_t name = stringsAt + read(symbol, 4);
            // The name runs to its zero byte. If none is left in the file, the terminator that
            // c_str() guarantees ends it.
            if (name < bytes.size())
                names.insert(std::string(bytes.c_str() + name));
        }
    }
    return names;
}

// Lookups alone prove that each expected name resolves but cannot reveal an extra one. The set
// comparison with the symbol table closes that gap, so adding an export means changing the stem
// list, the exports file and the count here together.
TEST(OrrelisExports, ExactlyTheTwentyFiveNamesAreThere)
{
    ASSERT_NE(OrrelisModule(), nullptr) << ORRELIS_MODULE_PATH;
    const std::vector<std::string> names = PublishedNames();
    ASSERT_EQ(names.size(), 25u);
    for (const std::string& name : names)
        EXPECT_NE(Export(OrrelisModule(), name.c_str()), nullptr) << name;
    EXPECT_EQ(NamesOfExportsFile(), std::set<std::string>(names.begin(), names.end()));
    // ScratchesCustomize is the one stem and suffix pair that PublishedNames leaves out.
    for (const char* absent : {"ScratchesCustomize", "SetColorSwatches", "OrrelisTransitionEnd",
                               "OrrelisImageEnd", "RenderMeshWarp", "NewDib"})
        EXPECT_EQ(Export(OrrelisModule(), absent), nullptr) << absent;
    const std::set<std::string> defined = DefinedDynamicSymbols();
    // Stops here when the module could not be parsed, so that a read failure is not reported as 25
    // missing names.
    ASSERT_FALSE(defined.empty()) << "no dynamic symbols read";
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
    // The transitions share one End, which removes one address, and the four image effects share
    // another, which removes three: 21 distinct addresses. The count also proves that the two Ends
    // differ and that no other exports share a function.
    EXPECT_EQ(addresses.size(), 25u - 1 - 3);
    // A zeroed record and a null pointer must both be answered with 0, so an End may not depend on
    // what the record holds.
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
    // The argument works both ways: the export replaces it with its reply. The expected answer is
    // therefore computed from the value after the call, not from 0x1234.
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
    // A plain function pointer, so the lambdas in the table cannot capture; all they may change is
    // the run they are given.
    void (*spoil)(HostRun& run);
    // The answers of Customize (transitions' and Noise/Scanlines'), Underwater Customize, Prep,
    // Underwater Prep and Step, each 0 or 1.
    int customize, underwaterCustomize, prep, underwaterPrep, step;
};

// Each row after the first breaks one thing, so a refusal has a single cause. Step refuses every
// spoiled row, while Customize and Prep let some pass: a step index out of range stops only Step.
// The stamp row is the only one where Underwater's answers differ from the others'.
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

// Index 1 is a valid step, which leaves -1 and the step count in the table as the values just
// outside the range.
std::unique_ptr<HostRun> OneImageRun()
{
    auto run = std::make_unique<HostRun>(
        8, 6, Pattern, [](int, int) { return BYTE{255}; }, nullptr, nullptr);
    run->Arm(4);
    run->record.stepIndex = 1;
    return run;
}

// The second frame's pixel function is a local, so its address is good only until this function
// returns.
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
    // The cancel is posted, not sent, so the dialog handles it from its message loop once the
    // script has returned. The script refers to the local counter, which is why the previous
    // script must be put back before returning.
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
            // A fresh run for every stem, since the spoiled record and anything drawn must not
            // carry over to the next.
            auto run = twoFrames ? TwoFrameRun() : OneImageRun();
            c.spoil(*run);
            const std::string context = std::string(c.what) + ", " + stem;
            if (std::string(stem) != "Scratches") {
                const int opens = underwater ? c.underwaterCustomize : c.customize;
                // The table's 0 means the check passes, which shows here as one dialog opened, so
                // the expected count is the reverse of the table's value.
                EXPECT_EQ(CustomizeOpens(stem, *run), opens == 0 ? 1 : 0) << context;
            }
            EXPECT_EQ(OrrelisEffect(std::string(stem) + "Prep")(&run->record),
                      underwater ? c.underwaterPrep : c.prep)
                << context;
            // Read after Customize and Prep, so that a difference can come only from Step. It goes
            // through the run's own image, which stays readable when the record's output pointer
            // has been nulled.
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
        // The second frame is now 4 pixels wide against the first frame's 8. The pointer belongs
        // to the small run, which has to stay alive until Step returns.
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
    // The entry count is the low 16 bits of the word, so the upper half is masked off.
    EXPECT_EQ(header.countWord & 0xFFFF, 10u);
    ASSERT_EQ(entries.size(), 10u);
    std::map<std::string, int> listings;
    for (const CatalogueEntryText& entry : entries) {
        // Cuts the four letters of "Prep" to get the stem, under which the listings are counted.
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
    // Two transitions listed once and four image effects listed twice make the ten entries.
    // Comparing whole maps also catches an unknown stem or a wrong split that still adds up to
    // ten.
    EXPECT_EQ(listings, (std::map<std::string, int>{{"MorphTransition", 1},
                                                    {"PageTurnTransition", 1},
                                                    {"NoiseEffect", 2},
                                                    {"Scratches", 2},
                                                    {"TvScanlines", 2},
                                                    {"Underwater", 2}}));
}

} // namespace
} // namespace orrelis_test
