// The effect list over the fixture folder the build makes (two good libraries, one refusing the
// handshake, one without it, one without catalogue, one with a malformed catalogue, a file
// that is no library and one that is not named as one), over an empty folder and over folders
// holding the built Tessary and the built Orrelis.

#include "effecthost_fixture.h"

#include <effecthost/effect_list.h>
#include <effects/catalogue_reader.h>

#include <effects/effect_records.h>
#include <palisk_guards.h>
#include <test_dibs.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Cuts the text after the last slash. Without a slash, find_last_of gives npos, and npos + 1 wraps
// to 0, so the whole text comes back.
std::string FileName(const CString& path)
{
    std::string text = static_cast<const char*>(path);
    return text.substr(text.find_last_of('/') + 1);
}

// One list entry flattened into plain values, so that tests can compare it without following the
// list's pointers.
struct Listed
{
    std::string name;
    std::string library;
    uint32_t category;
    // This flag and the next one only say whether the list holds an entry point of that kind;
    // nothing is called to find out.
    bool customize;
    bool swatches;
};

// Keeps the list's own order, so position i here is index i there. The record and the library are
// dereferenced unchecked, which needs both to exist for each index below GetCount().
std::vector<Listed> Describe(const CEffectList& list)
{
    std::vector<Listed> listed;
    for (int i = 0; i < list.GetCount(); ++i) {
        EffectCatalogueEntry* record = list.GetRecord(i);
        listed.push_back({record->name, FileName(list.GetLibrary(i)->path), record->category,
                          list.GetEntry(kEffectCustomize, i) != nullptr,
                          list.GetEntry(kEffectSetColorSwatches, i) != nullptr});
    }
    return listed;
}

// A program folder with an effects subfolder that lasts as long as the object. Libraries are
// copied into effects(), while folder() is what Load receives.
class ScratchFolder
{
  public:
    ScratchFolder()
    {
        m_path = effecthost_test::ScratchPath("effect_list_" + std::to_string(++s_count));
        // The counter restarts with each process, so a name such as effect_list_1 can come up
        // again. Clearing it first keeps files left by an aborted run out of the list.
        fs::remove_all(m_path);
        fs::create_directories(m_path / "effects");
    }
    ~ScratchFolder() { fs::remove_all(m_path); }
    // Ends with a slash so that callers can append a name directly, as the missing folder test
    // does with "absent/".
    std::string folder() const { return m_path.string() + "/"; }
    fs::path effects() const { return m_path / "effects"; }

  private:
    static inline int s_count = 0;
    fs::path m_path;
};

// Compares the whole list by position. Alpha Wipe, Glow and Fade are not in alphabetical order, so
// sorting the names within a library would fail here.
TEST(EffectList, ListsExactlyTheCompleteEntriesInLibraryAndCatalogueOrder)
{
    CEffectList list;
    // Set before Load and read again at the end, which shows that loading leaves the option alone.
    list.SetHostOption(true);
    list.Load(EFFECTHOST_FIXTURE_FOLDER);
    // The longest text a 256-byte name field can hold: 255 characters and the closing zero.
    std::string longName(255, 'N');
    // The last column counts only for rows 0 to 2. The comparison below also requires i < 3, so
    // the true in row 5 is checked as false.
    std::vector<Listed> expected = {
        {"Alpha Wipe", "a_full.so", 0, true, true},   {"Alpha Glow", "a_full.so", 1, false, true},
        {"Alpha Fade", "a_full.so", 0, false, true},  {"Beta Slide", "b_plain.so", 0, true, false},
        {"Beta Spin", "b_plain.so", 3, false, false}, {longName, "e_malformed.so", 2, false, true},
    };
    std::vector<Listed> listed = Describe(list);
    // Stops the test on a different length, because the loop indexes both vectors by the expected
    // size.
    ASSERT_EQ(listed.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(listed[i].name, expected[i].name);
        EXPECT_EQ(listed[i].library, expected[i].library);
        EXPECT_EQ(listed[i].category, expected[i].category);
        EXPECT_EQ(listed[i].customize, expected[i].customize);
        // The malformed library exports no SetColorSwatches either.
        EXPECT_EQ(listed[i].swatches, expected[i].swatches && i < 3);
    }
    EXPECT_TRUE(list.GetHostOption());
}

// Checks each entry point against the address that GetProcAddress gives for the same export in the
// module the list loaded.
TEST(EffectList, EntryTableByKindAndIndex)
{
    CEffectList list;
    list.Load(EFFECTHOST_FIXTURE_FOLDER);
    ASSERT_EQ(list.GetCount(), 6);
    // Indices 0 and 3 are the first entries of a_full.so and b_plain.so. The count check above
    // guarantees that both libraries are there to dereference.
    HMODULE full = list.GetLibrary(0)->module;
    HMODULE plain = list.GetLibrary(3)->module;
    struct Case
    {
        int index;
        HMODULE module;
        // Indexed by EEffectEntry value: prep, step, end, customize, swatches. A nullptr means the
        // list must return null for that kind.
        const char* names[5];
    };
    const Case cases[] = {
        {0,
         full,
         {"AlphaWipePrep", "AlphaWipeStep", "AlphaWipeEnd", "AlphaWipeCustomize",
          "SetColorSwatches"}},
        {1, full, {"AlphaGlowPrep", "AlphaGlowStep", "AlphaGlowEnd", nullptr, "SetColorSwatches"}},
        {2, full, {"AlphaFadePrep", "AlphaFadeStep", "AlphaFadeEnd", nullptr, "SetColorSwatches"}},
        {3,
         plain,
         {"BetaSlidePrep", "BetaSlideStep", "BetaSlideEnd", "BetaSlideCustomize", nullptr}},
        {4, plain, {"BetaSpinPrep", "BetaSpinStep", "BetaSpinEnd", nullptr, nullptr}},
    };
    for (const Case& c : cases) {
        for (int kind = kEffectPrep; kind <= kEffectSetColorSwatches; ++kind) {
            SCOPED_TRACE(testing::Message() << "index " << c.index << " kind " << kind);
            void* expected = c.names[kind] ? GetProcAddress(c.module, c.names[kind]) : nullptr;
            // Without this check a misspelt export name would give null, and a list that also
            // returned null would pass.
            if (c.names[kind]) {
                ASSERT_NE(expected, nullptr);
            }
            EXPECT_EQ(list.GetEntry(EEffectEntry(kind), c.index), expected);
        }
    }
    // With six entries the valid indices are 0 to 5, so 6 is the first one past the end and -1
    // lies just below the start. Both must yield null and not read outside the list.
    EXPECT_EQ(list.GetEntry(kEffectPrep, 6), nullptr);
    EXPECT_EQ(list.GetEntry(kEffectPrep, -1), nullptr);
    EXPECT_EQ(list.GetRecord(6), nullptr);
    EXPECT_EQ(list.GetLibrary(-1), nullptr);
}

// Looks at index 5, the last entry, whose texts are longer than their fields in the library.
TEST(EffectList, MalformedCatalogueIsReadWithinItsBytes)
{
    CEffectList list;
    list.Load(EFFECTHOST_FIXTURE_FOLDER);
    ASSERT_EQ(list.GetCount(), 6);
    EffectCatalogueEntry* record = list.GetRecord(5);
    // Only the one whole entry of the five counted; every text cut inside its field.
    EXPECT_EQ(std::string(record->description), std::string(1023, 'D'));
    // The last byte of each field must be zero, otherwise reading the text would run on into
    // whatever follows it.
    EXPECT_EQ(record->name[255], 0);
    EXPECT_EQ(record->customizeName[63], 0);
    // The entry is listed with a working step although it has no customize function, so a missing
    // customize export does not drop an effect.
    EXPECT_NE(list.GetEntry(kEffectStep, 5), nullptr);
    EXPECT_EQ(list.GetEntry(kEffectCustomize, 5), nullptr);
    EXPECT_EQ(record->variant, 7u);
}

// Compares addresses, not contents: a reload that built equal records anew would still fail,
// because callers may hold on to these pointers.
TEST(EffectList, SecondLoadOfTheSameFolderKeepsEverything)
{
    CEffectList list;
    list.Load(EFFECTHOST_FIXTURE_FOLDER);
    std::vector<EffectCatalogueEntry*> records;
    std::vector<void*> steps;
    for (int i = 0; i < list.GetCount(); ++i) {
        records.push_back(list.GetRecord(i));
        steps.push_back(list.GetEntry(kEffectStep, i));
    }
    // Changing the option between the loads must not trigger a rebuild either.
    list.SetHostOption(false);
    list.Load(EFFECTHOST_FIXTURE_FOLDER);
    ASSERT_EQ(list.GetCount(), int(records.size()));
    for (int i = 0; i < list.GetCount(); ++i) {
        EXPECT_EQ(list.GetRecord(i), records[size_t(i)]);
        EXPECT_EQ(list.GetEntry(kEffectStep, i), steps[size_t(i)]);
    }
}

// The count goes from 6 to 0 and back to 6, while a record pointer taken from the first load is
// read after the list has moved to another folder. Freeing old records on a rebuild would break
// this.
TEST(EffectList, AnotherFolderRebuildsAndEarlierRecordsStayReadable)
{
    CEffectList list;
    list.Load(EFFECTHOST_FIXTURE_FOLDER);
    EffectCatalogueEntry* first = list.GetRecord(0);
    ScratchFolder empty;
    list.Load(empty.folder().c_str());
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_STREQ(first->name, "Alpha Wipe");
    list.Load(EFFECTHOST_FIXTURE_FOLDER);
    EXPECT_EQ(list.GetCount(), 6);
}

// Covers three ways to get zero entries: no Load at all, an effects folder without files, and a
// folder that does not exist.
TEST(EffectList, EmptyOrMissingFolderListsNothing)
{
    ScratchFolder empty;
    CEffectList list;
    EXPECT_EQ(list.GetCount(), 0);
    list.Load(empty.folder().c_str());
    EXPECT_EQ(list.GetCount(), 0);
    CEffectList other;
    // The joined string is a temporary that lives until the end of this statement, so its pointer
    // holds for the whole call.
    other.Load((empty.folder() + "absent/").c_str());
    EXPECT_EQ(other.GetCount(), 0);
}

TEST(EffectList, FolderWithoutSeparatorIsReadAsAFolder)
{
    CEffectList list;
    std::string folder = EFFECTHOST_FIXTURE_FOLDER;
    // Relies on the fixture path ending in a separator; otherwise this would cut a letter off the
    // folder's name.
    folder.pop_back();
    list.Load(folder.c_str());
    EXPECT_EQ(list.GetCount(), 6);
}

// The library is copied alone into a fresh folder, so each of the 72 entries has to come from it.
TEST(EffectList, BuiltTessaryListsItsSeventyTwoEffects)
{
    ScratchFolder program;
    fs::copy_file(EFFECTHOST_TESSARY_PATH, program.effects() / "Tessary.so");
    CEffectList list;
    list.Load(program.folder().c_str());
    ASSERT_EQ(list.GetCount(), 72);
    for (int i = 0; i < list.GetCount(); ++i) {
        EXPECT_NE(list.GetEntry(kEffectStep, i), nullptr);
        EXPECT_NE(list.GetEntry(kEffectSetColorSwatches, i), nullptr);
        EXPECT_EQ(FileName(list.GetLibrary(i)->path), "Tessary.so");
    }
}

TEST(EffectList, ProgramFolderListsTheBuiltEffectLibraries)
{
    // The build puts the effect libraries into effects/ of the program folder, which holds the
    // tests too.
    char program[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameA(nullptr, program, MAX_PATH), 0u);
    // Keeps everything up to and including the last slash, so "/x/bin/tests" becomes "/x/bin/".
    std::string folder(program, strrchr(program, '/') + 1);
    CEffectList list;
    list.Load(folder.c_str());
    // Counts Tessary's entries alone, since other effect libraries in the same folder add to the
    // total.
    int tessary = 0;
    for (int i = 0; i < list.GetCount(); ++i)
        if (std::string(list.GetLibrary(i)->path) == folder + "effects/Tessary.so")
            ++tessary;
    EXPECT_EQ(tessary, 72);
    EXPECT_EQ(fs::path(EFFECTHOST_TESSARY_PATH), fs::path(folder) / "effects" / "Tessary.so");
}

TEST(EffectList, ReadsOnlyRegularLibraryFiles)
{
    // A link may lead anywhere, so only the folder's own files are loaded.
    ScratchFolder program;
    fs::copy_file(EFFECTHOST_TESSARY_PATH, program.effects() / "Tessary.so");
    // Three decoys follow: a link to a good library, a directory with a library's name, and a real
    // copy whose extension is in capitals. If the link or the copy were loaded, the count would
    // exceed 72.
    fs::create_symlink(EFFECTHOST_TESSARY_PATH, program.effects() / "linked.so");
    fs::create_directory(program.effects() / "folder.so");
    fs::copy_file(EFFECTHOST_TESSARY_PATH, program.effects() / "UPPER.SO");
    CEffectList list;
    list.Load(program.folder().c_str());
    EXPECT_EQ(list.GetCount(), 72);
    EXPECT_EQ(FileName(list.GetLibrary(0)->path), "Tessary.so");
    EXPECT_EQ(FileName(list.GetLibrary(71)->path), "Tessary.so");
}

// A locked picture of the host's: a 24-bit frame or a grey 8-bit mask.
struct LockedPicture
{
    LockedPicture(int bits, uint32_t value)
        : owned(test_dibs::MakeDib(Spec(bits, value)), "effect_list_test.cpp"),
          locked(owned.get(), "effect_list_test.cpp")
    {
    }
    static test_dibs::DibSpec Spec(int bits, uint32_t value)
    {
        test_dibs::DibSpec spec;
        spec.width = 16;
        spec.height = 12;
        spec.bits = static_cast<uint16_t>(bits);
        // An 8-bit picture stores palette indices and so needs a colour table; a 24-bit one holds
        // its colours directly.
        if (bits == 8)
            spec.colours = test_dibs::GreyRamp();
        // Gives neighbouring pixels different values. The pixel at x = 1, y = 2 is value + 13, and
        // the largest addition, at x = 15, y = 11, is 138. The value is captured by copy because
        // the function object outlives this call.
        spec.pixel = [value](int64_t x, int64_t y) { return value + uint32_t(x * 7 + y * 3); };
        return spec;
    }
    // Must stay declared before locked: members are built in this order, and locked is made from
    // owned. Destruction runs the other way, so the lock goes before its block.
    palisk::OwnedBlock owned;
    palisk::LockedBlock locked;
};

TEST(EffectList, BuiltOrrelisListsItsTenEffectsAndRunsEach)
{
    // This is a plain TEST without the Palisk fixture, so Palisk has to be started here before the
    // pictures take their blocks.
    test_dibs::EnsurePalisk();
    ScratchFolder program;
    fs::copy_file(EFFECTHOST_ORRELIS_PATH, program.effects() / "Orrelis.so");
    CEffectList list;
    list.Load(program.folder().c_str());
    ASSERT_EQ(list.GetCount(), 10);
    std::map<std::string, int> names;
    // One set of pictures serves all ten effects, and the output is not cleared between them.
    LockedPicture imageA(24, 0x204060), maskA(8, 100), imageB(24, 0x806040), maskB(8, 200);
    LockedPicture output(24, 0), outputMask(8, 0);
    using Export = WORD (*)(HostEffectRecord*);
    for (int i = 0; i < list.GetCount(); ++i) {
        // Copied by value, because the vector that Describe returns is gone at the end of the
        // statement.
        const Listed listed = Describe(list)[i];
        ++names[listed.name];
        EXPECT_EQ(listed.library, "Orrelis.so");
        EXPECT_FALSE(listed.swatches) << listed.name;
        EXPECT_EQ(listed.customize, listed.name != "Scratches") << listed.name;
        // Entries of category 0 receive both pictures; for the others the second image and mask
        // stay null.
        const bool twoFrames = listed.category == 0;
        // Zeroed first, so fields not set below, such as progressCallback, stay null and the
        // effects must run without them.
        HostEffectRecord record{};
        record.cbSize = kHostRecordStamp;
        record.imageA = imageA.locked.data();
        record.maskA = maskA.locked.data();
        record.imageB = twoFrames ? imageB.locked.data() : nullptr;
        record.maskB = twoFrames ? maskB.locked.data() : nullptr;
        record.stepCount = 3;
        // Steps count from zero, so index 2 of 3 is the last step.
        record.stepIndex = 2;
        record.outputImage = output.locked.data();
        record.outputMask = outputMask.locked.data();
        auto prep = reinterpret_cast<Export>(list.GetEntry(kEffectPrep, i));
        auto step = reinterpret_cast<Export>(list.GetEntry(kEffectStep, i));
        auto end = reinterpret_cast<Export>(list.GetEntry(kEffectEnd, i));
        ASSERT_TRUE(prep && step && end) << listed.name;
        // The three calls share one record and keep the order prep, step, end; each reports
        // success as 0.
        EXPECT_EQ(prep(&record), 0) << listed.name;
        EXPECT_EQ(step(&record), 0) << listed.name;
        EXPECT_EQ(end(&record), 0) << listed.name;
    }
    // The counts add up to the ten entries: two names once and four names twice.
    EXPECT_EQ(names, (std::map<std::string, int>{{"Morph", 1},
                                                 {"Page Turn", 1},
                                                 {"Noise", 2},
                                                 {"Scratches", 2},
                                                 {"TV Scanlines", 2},
                                                 {"Underwater", 2}}));
}

} // namespace
