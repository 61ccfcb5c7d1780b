// The file-type catalogue: the type list, the fixed filters and the filters of a real system
// profile in the test's configuration folder, Init's marks, descriptions, the runners'
// forwards, and the forms the shell calls.
#include "catalogue_test_support.h"
#include "formats_test_support.h"

#include <formats/catalogue_services.h>
#include <formats/filter_catalogue.h>
#include <formats/format_services.h>
#include <formats/module_image_block.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using formats_test::Bytes;
using formats_test::MemoryProfile;
using formats_test::TempFolder;
using formats_test::WriteBytes;

namespace {

namespace fs = std::filesystem;

// Fixture that gives each test its own folder, profile and catalogue. The catalogue is handed a
// bare pointer to the profile, so the profile has to live as long as the catalogue uses it;
// TearDown drops the catalogue first, and the member order below would do the same.
class Catalogue : public formats_test::PaliskTest
{
  protected:
    void SetUp() override
    {
        PaliskTest::SetUp();
        // The tests copy libraries straight into this folder, and copy_file does not create a
        // missing parent directory.
        fs::create_directories(m_folder.File("filters"));
        m_profile = std::make_unique<MemoryProfile>(m_folder.File(""));
        m_catalogue = std::make_unique<CAppFilterCatalogue>();
        // A fatal failure here keeps the test body from running with a catalogue that has no
        // folder.
        ASSERT_EQ(m_catalogue->SetFolderSource(m_profile.get()), VE_SUCCESS);
    }
    void TearDown() override
    {
        // A null key deletes the whole section. Keys left behind would be read by the next test
        // that loads this section and would shift the ids it expects, which start at 509.
        WriteProfileStringA(kSection, nullptr, nullptr);
        // The catalogue goes while the profile and what the base class set up are still there.
        m_catalogue.reset();
        PaliskTest::TearDown();
    }
    // The name is appended as it stands, so a test can also pass "../outside.so" to step out of
    // the filters folder.
    std::string Filters(const std::string& name) const { return m_folder.File("filters/" + name); }
    // An ELF header of a shared object of this machine: what the catalogue looks at.
    void WriteElf(const std::string& path) const
    {
        // Without overwrite_existing, copy_file reports an error when the target is already there.
        fs::copy_file(FORMATS_TEST_MARKING_FILTER, path, fs::copy_options::overwrite_existing);
    }
    // Goes from type code to entry index to text. A type that is not in the table gives an empty
    // string, so a comparison with an expected label fails instead of reading some other entry.
    static std::string Entry(CFileTypeTable& table, int type)
    {
        int index = 0;
        CString text;
        if (table.IndexOfType(type, &index) != VE_SUCCESS)
            return "";
        // With false the text is the label alone; with true the pattern part, such as "|*.gif|",
        // would follow it.
        table.GetEntryText(index, text, false);
        return std::string(text);
    }

    // The tests write their keys under this one name and TearDown clears it, so a test that used
    // another section would have to clean up after itself.
    static constexpr const char* kSection = "Catalogue Test Filters";
    TempFolder m_folder;
    std::unique_ptr<MemoryProfile> m_profile;
    std::unique_ptr<CAppFilterCatalogue> m_catalogue;
};

// Loads one code at a time, so what the tables hold can only come from that code, and then checks
// that a single bad code spoils a whole list.
TEST_F(Catalogue, TheTypeTablePutsEachCodeInItsTables)
{
    struct Case
    {
        // Holds one code per case; the vector is there because Load takes an array and a count.
        std::vector<uint16_t> codes;
        bool open, save, options;
    };
    // Read {5} as a type that can be opened but not saved and has no options, {3} as one that can
    // be opened and saved without options, and {1} as one with all three.
    const Case kept[] = {
        {{1}, true, true, true},     {{3}, true, true, false},    {{5}, true, false, false},
        {{6}, true, true, true},     {{7}, true, true, false},    {{9}, true, true, true},
        {{10}, true, true, true},    {{12}, true, true, false},   {{14}, true, false, false},
        {{17}, true, true, true},    {{18}, true, false, false},  {{23}, true, false, false},
        {{28}, true, true, true},    {{36}, true, true, true},    {{37}, true, true, false},
        {{39}, true, true, true},    {{100}, true, false, false}, {{104}, true, false, false},
        {{106}, true, false, false}, {{108}, true, false, false}, {{109}, true, true, false},
    };
    for (const Case& c : kept) {
        SCOPED_TRACE(c.codes[0]);
        int type = c.codes[0];
        // Fatal, because the checks below would only report noise about tables that were not
        // loaded.
        ASSERT_EQ(m_catalogue->Load(c.codes.data(), 1, 0, nullptr, nullptr), VE_SUCCESS);
        int index = 0;
        EXPECT_EQ(m_catalogue->OpenTable().IndexOfType(type, &index) == VE_SUCCESS, c.open);
        EXPECT_EQ(m_catalogue->SaveTable().IndexOfType(type, &index) == VE_SUCCESS, c.save);
        // The options mark is looked up by type code, not by entry index, and is read from the
        // open table even for types that can be saved.
        EXPECT_EQ(m_catalogue->OpenTable().GetEntryFlag(type) != 0, c.options);
        int kind = 0;
        EXPECT_EQ(m_catalogue->OpenTable().GetEntryValue(type, &kind), VE_SUCCESS);
        EXPECT_EQ(kind, kBuiltInTypeEntry);
        // Empties both tables so that the next code starts from nothing.
        m_catalogue->Reset();
    }
    for (uint16_t refused : {2, 13, 16, 40, 99, 101, 103, 501, 506, 509, 0}) {
        SCOPED_TRACE(refused);
        // Two good codes come before the refused one, so the load has already had valid entries to
        // add when it meets the bad code.
        const uint16_t codes[] = {10, 28, refused};
        EXPECT_EQ(m_catalogue->Load(codes, 3, 0, nullptr, nullptr), VE_INVALID_PARAMETER);
        // Load is all or nothing for an unknown code: 10 and 28 must not stay behind in either
        // table.
        EXPECT_EQ(m_catalogue->OpenTable().EntryCount(), 0);
        EXPECT_EQ(m_catalogue->SaveTable().EntryCount(), 0);
        // The refusal also has to give back the lock taken while loading; a count left above zero
        // would keep the table locked for later callers.
        EXPECT_EQ(m_catalogue->OpenTable().LockCount(), 0);
    }
    // An empty list loads empty tables, with the open table's "all files" entry.
    ASSERT_EQ(m_catalogue->Load(nullptr, 0, 0, nullptr, nullptr), VE_SUCCESS);
    // "All files" is text put in front of the filter string, not an entry, so the count stays 0
    // while the string is not empty. The save table gets no such text.
    EXPECT_EQ(m_catalogue->OpenTable().EntryCount(), 0);
    EXPECT_STREQ(m_catalogue->OpenTable().GetFilterString(), "All files|*.*|");
    EXPECT_STREQ(m_catalogue->SaveTable().GetFilterString(), "");
}

TEST_F(Catalogue, TheApplicationTypes)
{
    // The fixed filter must be on disk before Init runs. Without it type 500 would be left out and
    // the entry count below would be one short.
    WriteElf(Filters("HpglImport.so"));
    ASSERT_EQ(m_catalogue->Init(kAppFileTypes, kAppFileTypeCount, 0, nullptr, nullptr), VE_SUCCESS);
    CFileTypeTable& open = m_catalogue->OpenTable();
    CFileTypeTable& save = m_catalogue->SaveTable();
    EXPECT_EQ(open.EntryCount(), kAppFileTypeCount);
    int type = 0;
    // Here the variable receives an index, not a type code; only the answer matters. Nine codes
    // found and a count of nine together prove that the save table holds nothing else.
    for (int saved : {10, 109, 1, 7, 9, 17, 28, 36, 37})
        EXPECT_EQ(save.IndexOfType(saved, &type), VE_SUCCESS) << saved;
    EXPECT_EQ(save.EntryCount(), 9);
    for (int built : {10, 106, 100, 105, 104, 109, 107})
        EXPECT_TRUE(open.IsBuiltIn(built)) << built;
    // Being marked built in is separate from the entry kind: 28 is not marked here, although a
    // single loaded 28 has the kind kBuiltInTypeEntry.
    EXPECT_FALSE(open.IsBuiltIn(28));
    // A mark is made in the save table too when the type is listed there.
    EXPECT_TRUE(save.IsBuiltIn(109));
    EXPECT_EQ(Entry(open, 106), "MNG animation (*.mng)");
    // The two tables word their labels differently: the open table puts the patterns after the
    // name, the save table puts the bare extensions in capitals before it.
    EXPECT_EQ(Entry(save, 9), "WEBP - WebP image");
    FilterRecord record{};
    // A fixed filter has a record under its own type code, 500, besides its entry in the list.
    ASSERT_TRUE(open.FindFilterById(500, &record));
    EXPECT_STREQ(record.name, "HPGL plot");
    EXPECT_EQ(record.failedToLoad, 0);
    // The record keeps the resolved path, so the expected one is resolved as well; a temporary
    // folder reached through a link would otherwise compare unequal.
    EXPECT_EQ(fs::path(record.path), fs::weakly_canonical(Filters("HpglImport.so")));
    int kind = 0;
    open.GetEntryValue(500, &kind);
    EXPECT_EQ(kind, kFixedFilterEntry);
    // The filter string starts with every file and follows the list's order.
    std::string filter(open.GetFilterString());
    // rfind with position 0 can only match at the start, which makes this a prefix test without
    // searching the rest of the string.
    EXPECT_EQ(filter.rfind("All files|*.*|GIF animation (*.gif)|*.gif|AVI video", 0), 0u) << filter;
    // Names to types: a .png is one still, .mng the animation, .kinemo the program's own.
    EXPECT_EQ(open.TypeOfExtension("A.PNG", &type, 0), VE_SUCCESS);
    EXPECT_EQ(type, 28);
    EXPECT_EQ(open.TypeOfExtension("a.mng", &type, 0), VE_SUCCESS);
    EXPECT_EQ(type, 106);
    EXPECT_EQ(open.TypeOfExtension("a.kinemo", &type, 0), VE_SUCCESS);
    EXPECT_EQ(type, 109);
    EXPECT_EQ(open.TypeOfExtension("a.ani", &type, 0), VE_SUCCESS);
    EXPECT_EQ(type, 108);
    // Type 108 is in the open table only, so the same extension that was found above has no type
    // for saving.
    EXPECT_EQ(save.TypeOfExtension("a.ani", &type, 0), VE_INVALID_PARAMETER);
}

// Separates two situations: a fixed filter whose file is absent is dropped without failing the
// load, while a file that is there but is no library is kept and flagged.
TEST_F(Catalogue, AMissingFixedFilterIsLeftOut)
{
    const uint16_t codes[] = {10, 500, 28};
    ASSERT_EQ(m_catalogue->Load(codes, 3, 0, nullptr, nullptr), VE_SUCCESS);
    // Three codes were given and two entries remain, 10 and 28. A missing filter file is not
    // treated like an unknown code, which would have emptied the tables.
    EXPECT_EQ(m_catalogue->OpenTable().EntryCount(), 2);
    EXPECT_FALSE(m_catalogue->OpenTable().FindFilterById(500, nullptr));
    // A readable file that is not an object of this machine is a converter route.
    WriteBytes(Filters("HpglImport.so"), Bytes{'#', '!', 's', 'h'});
    m_catalogue->Reset();
    ASSERT_EQ(m_catalogue->Load(codes, 3, 0, nullptr, nullptr), VE_SUCCESS);
    FilterRecord record{};
    ASSERT_TRUE(m_catalogue->OpenTable().FindFilterById(500, &record));
    // The record stays in the table with this flag set, so a reader has to look at failedToLoad
    // before treating the path as a loadable library.
    EXPECT_EQ(record.failedToLoad, 1);
}

// Init loads first and then makes its marks one by one. Unlike a failing Load it does not undo
// what it has done, so a caller that gets an error may hold loaded and partly marked tables.
TEST_F(Catalogue, InitMarksInItsOrderAndStopsAtTheFirstFailure)
{
    // Without 106 (the second of the marks) the first mark is made and the rest are not.
    const uint16_t codes[] = {10, 100, 104, 105, 107, 109};
    EXPECT_EQ(m_catalogue->Init(codes, 6, 0, nullptr, nullptr), VE_INVALID_PARAMETER);
    // 10 is marked before 106 is tried, and that mark survives the failure.
    EXPECT_TRUE(m_catalogue->OpenTable().IsBuiltIn(10));
    EXPECT_FALSE(m_catalogue->OpenTable().IsBuiltIn(100));
    // A type can be marked only if it is loaded: 28 is not in the list above, 109 is, although
    // Init stopped before reaching it.
    EXPECT_EQ(m_catalogue->MarkBuiltIn(28), VE_INVALID_PARAMETER);
    EXPECT_EQ(m_catalogue->MarkBuiltIn(109), VE_SUCCESS);
}

// Eleven keys go in and four filters come out. The keys cover blank values, missing parts, paths
// that leave the filters folder, an extension already taken and over-long texts.
TEST_F(Catalogue, InstalledFiltersOfTheSystemProfile)
{
    const std::string elf = Filters("real.so");
    WriteElf(elf);
    WriteBytes(Filters("script.txt"), Bytes{'t', 'e', 'x', 't'});
    // It starts with the ELF signature and is readable, so its place outside the filters folder is
    // what keeps it out, not its content.
    WriteBytes(m_folder.File("outside.so"), Bytes{0x7f, 'E', 'L', 'F'});
    // Eighty characters, more than the 69 a record keeps of a name.
    const std::string longKey(80, 'K');
    struct Key
    {
        std::string name, value;
    };
    // A value is the library path, the extension and the description, separated by commas; the key
    // is the filter's name. Kept are "Elf", "Script", "Relative" and the long key. "Dotted out"
    // begins with the filters folder but resolves outside it, so comparing the unresolved text
    // would not be enough.
    const std::vector<Key> keys = {
        {"Empty", ""},
        {"No extension", elf + ",,Nothing"},
        {"Short path", "ab,xyz,Short"},
        {"Elf", "real.so, elf , A description longer than thirty characters"},
        {"Script", Filters("script.txt") + ",TXTX,Script"},
        {"Duplicate", elf + ",gif,Dup"},
        {"Outside", m_folder.File("outside.so") + ",out,Outside"},
        {"Dotted out", Filters("../outside.so") + ",dot,Outside"},
        {"Missing", Filters("missing.so") + ",mis,Missing"},
        {"Relative", "real.so,rel,Relative"},
        {longKey, "real.so,lng,Long"},
    };
    // The order of writing matters: ids are given out in the order the keys are read, and the
    // checks below rely on it.
    for (const Key& key : keys)
        ASSERT_TRUE(WriteProfileStringA(kSection, key.name.c_str(), key.value.c_str()));
    const uint16_t codes[] = {10};
    // With kSkipMappedExtensions "Duplicate" is passed over, because type 10 has already mapped
    // gif.
    ASSERT_EQ(m_catalogue->Load(codes, 1, kLoadInstalledFilters | kSkipMappedExtensions, nullptr,
                                kSection),
              VE_SUCCESS);
    CFileTypeTable& open = m_catalogue->OpenTable();
    EXPECT_EQ(m_catalogue->InstalledFilterCount(), 4);
    // Ids for installed filters start at 509 and a skipped key uses none up: 509 + 4 = 513.
    EXPECT_EQ(m_catalogue->NextFilterId(), 513);
    FilterRecord record{};
    ASSERT_TRUE(open.FindFilterById(509, &record));
    EXPECT_STREQ(record.name, "Elf");
    // Blanks around the parts are trimmed, then the description is cut to 30 characters, which
    // ends it in the middle of "thirty".
    EXPECT_STREQ(record.description, "A description longer than thir");
    EXPECT_EQ(record.failedToLoad, 0);
    ASSERT_TRUE(open.FindFilterById(510, &record));
    EXPECT_STREQ(record.name, "Script");
    // Readable text that is not a library is accepted and flagged, as for the fixed filter.
    EXPECT_EQ(record.failedToLoad, 1);
    ASSERT_TRUE(open.FindFilterById(511, &record));
    EXPECT_STREQ(record.name, "Relative");
    ASSERT_TRUE(open.FindFilterById(512, &record));
    // The name in the record is shortened to 69 characters, so a lookup by the full 80-character
    // key would compare different text.
    EXPECT_EQ(std::string(record.name), longKey.substr(0, 69));
    // A bare file name is looked for in the filters folder and stored as a full path.
    EXPECT_EQ(fs::path(record.path), fs::weakly_canonical(elf));
    EXPECT_FALSE(open.FindFilterById(513, &record));
    int type = 0;
    ASSERT_EQ(open.TypeOfExtension("x.txt", &type, 0), VE_SUCCESS); // the extension cut to 3
    EXPECT_EQ(type, 510);
    // The label is built from the key, not from the description, and the extension has lost the
    // blanks around it.
    EXPECT_EQ(Entry(open, 509), "Elf (*.elf)");
    int kind = 0;
    open.GetEntryValue(510, &kind);
    EXPECT_EQ(kind, kInstalledFilterEntry);
    // Installed filters are entered for opening only.
    EXPECT_EQ(m_catalogue->SaveTable().IndexOfType(509, &type), VE_INVALID_PARAMETER);

    // Without bit 1 an extension the table maps already is read as well.
    m_catalogue->Reset();
    ASSERT_EQ(m_catalogue->Load(codes, 1, kLoadInstalledFilters, nullptr, kSection), VE_SUCCESS);
    // "Duplicate" now counts as the fifth filter even though its extension gif belongs to type 10
    // as well.
    EXPECT_EQ(m_catalogue->InstalledFilterCount(), 5);
    ASSERT_TRUE(m_catalogue->OpenTable().FindFilterByName("Duplicate", &record));
    // It is read right after "Script", which has 510, so it takes 511 and the keys after it move
    // up by one.
    EXPECT_EQ(record.id, 511);
    // Without bit 0 none is read.
    m_catalogue->Reset();
    ASSERT_EQ(m_catalogue->Load(codes, 1, 0, nullptr, kSection), VE_SUCCESS);
    // Naming a section is not enough; without the flag it is ignored.
    EXPECT_EQ(m_catalogue->InstalledFilterCount(), 0);
}

// A library deep in a long program folder keeps the first 200 characters of its path.
TEST_F(Catalogue, ALongLibraryPathIsCut)
{
    // The two long directories, their separators and "filters/real.so" make 120 + 1 + 60 + 1 + 15
    // = 197 characters after the temporary folder's own path. Each single name stays below the
    // file system's limit of 255.
    const std::string deep =
        m_folder.File(std::string(120, 'p') + "/" + std::string(60, 'q') + "/");
    fs::create_directories(deep + "filters");
    fs::copy_file(FORMATS_TEST_MARKING_FILTER, deep + "filters/real.so");
    MemoryProfile profile(deep);
    // Replaces the fixture's folder source, so the relative "real.so" is looked for in the deep
    // folder.
    ASSERT_EQ(m_catalogue->SetFolderSource(&profile), VE_SUCCESS);
    ASSERT_TRUE(WriteProfileStringA(kSection, "Deep", "real.so,dee,Deep"));
    ASSERT_EQ(m_catalogue->Load(nullptr, 0, kLoadInstalledFilters, nullptr, kSection), VE_SUCCESS);
    FilterRecord record{};
    ASSERT_TRUE(m_catalogue->OpenTable().FindFilterById(509, &record));
    const std::string full = fs::weakly_canonical(deep + "filters/real.so").string();
    // Guards the test itself: with a path of 200 characters or fewer the comparison below would
    // prove nothing about cutting.
    ASSERT_GT(full.size(), 200u);
    // The path is cut without an error, so a record's path may name no existing file.
    EXPECT_EQ(std::string(record.path), full.substr(0, 200));
    m_catalogue->Reset();
}

// Two limits meet here: the number of installed filters and the number of filter records a table
// can hold. Passing either one ends the reading without failing the load.
TEST_F(Catalogue, AtMostFiftyInstalledFilters)
{
    WriteElf(Filters("real.so"));
    // One key more than the limit, so exactly the last one has to be missing.
    for (int i = 0; i < 51; ++i) {
        std::string key = "Filter " + std::to_string(i);
        // The extensions e0 to e9 repeat five times or more. That is no obstacle, because the load
        // below does not ask to skip mapped extensions.
        std::string value = Filters("real.so") + ",e" + std::to_string(i % 10) + ",";
        ASSERT_TRUE(WriteProfileStringA(kSection, key.c_str(), value.c_str()));
    }
    ASSERT_EQ(m_catalogue->Load(nullptr, 0, kLoadInstalledFilters, nullptr, kSection), VE_SUCCESS);
    EXPECT_EQ(m_catalogue->InstalledFilterCount(), 50);
    FilterRecord record{};
    // The fiftieth filter has the id 509 + 49 = 558 and comes from the key with number 49, since
    // the keys count from 0.
    ASSERT_TRUE(m_catalogue->OpenTable().FindFilterById(558, &record));
    EXPECT_STREQ(record.name, "Filter 49");
    EXPECT_FALSE(m_catalogue->OpenTable().FindFilterByName("Filter 50", nullptr));

    // With the fixed filter in the table the records run out first: the reading stops quietly.
    WriteElf(Filters("HpglImport.so"));
    m_catalogue->Reset();
    const uint16_t codes[] = {500};
    ASSERT_EQ(m_catalogue->Load(codes, 1, kLoadInstalledFilters, nullptr, kSection), VE_SUCCESS);
    // Type 500 takes one of the 50 records, which leaves 49 for installed filters. The load still
    // answers success, so a caller learns of the cut only from the counts.
    EXPECT_EQ(m_catalogue->InstalledFilterCount(), 49);
    EXPECT_EQ(m_catalogue->OpenTable().FilterRecordCount(), 50);
}

// Listing a filter must only look at its file, because loading a library runs its start-up code.
// The marking library leaves a file when loaded, which makes such a load visible.
TEST_F(Catalogue, AListedLibraryIsNeverLoaded)
{
    const std::string mark = m_folder.File("mark");
    // Set before the catalogue touches the libraries, so a load at any point below would find it.
    setenv("KINEMO_TEST_FILTER_MARK", mark.c_str(), 1);
    WriteElf(Filters("HpglImport.so"));
    WriteElf(Filters("marking.so"));
    ASSERT_TRUE(
        WriteProfileStringA(kSection, "Marking", (Filters("marking.so") + ",mrk,Marks").c_str()));
    // Covers both routes at once, the fixed filter through its code and the installed one through
    // the profile section.
    const uint16_t codes[] = {500};
    ASSERT_EQ(m_catalogue->Load(codes, 1, kLoadInstalledFilters, nullptr, kSection), VE_SUCCESS);
    EXPECT_EQ(m_catalogue->InstalledFilterCount(), 1);
    // Has to stand before the deliberate load below, which creates the same file.
    EXPECT_FALSE(fs::exists(mark)) << "a filter library was loaded";
    // The fixture does leave its mark when something does load it.
    HMODULE module = LoadLibraryA(Filters("marking.so").c_str());
    // From here on is the counter-check: if the library could not be loaded or left no mark, the
    // check above would pass for the wrong reason.
    ASSERT_NE(module, nullptr);
    FreeLibrary(module);
    EXPECT_TRUE(fs::exists(mark));
    // The environment belongs to the whole test process, so the variable is removed again for the
    // tests that follow.
    unsetenv("KINEMO_TEST_FILTER_MARK");
}

// Host that writes down the calls and the tables it receives and gives answers a test can predict.
// It lets the forwards be checked for order, arguments and the table they pass on.
class RecordingHost : public IFormatModuleHost
{
  public:
    // Treats both untyped pointers as int, so callers must pass ints. Answering request + 1 proves
    // that both pointers arrive unchanged: 41 in gives 42 out.
    VeloqErrorCode QuerySaveTable(CFileTypeTable& table, void* request, int value,
                                  void* result) override
    {
        calls.push_back("query " + std::to_string(value));
        tables.push_back(&table);
        *static_cast<int*>(result) = *static_cast<int*>(request) + 1;
        return VE_SUCCESS;
    }
    VeloqErrorCode PrepareSaveTable(CFileTypeTable& table, int step, void*) override
    {
        calls.push_back("step " + std::to_string(step));
        tables.push_back(&table);
        // The failing step is looked at first. Step 2 otherwise answers cancelled and the rest
        // succeed, which lets a test tell a cancel from an error.
        return step == failStep ? VE_FILE_READ : step == 2 ? VE_CANCELLED : VE_SUCCESS;
    }
    // Has texts for one type only. The refusal for the others is what makes the catalogue keep its
    // own texts for them.
    VeloqErrorCode ModuleTypeTexts(int type, CString& label, CString& extensions) override
    {
        if (type != 28)
            return VE_INVALID_PARAMETER;
        label = "Portable Network Graphics";
        extensions = "*.png;*.apng";
        return VE_SUCCESS;
    }
    // Answers only if the request bytes and the image block arrive as expected for type 17. For
    // other types it refuses, which sends the catalogue on to the table's label.
    VeloqErrorCode DescribeType(TypeDescriptionRequest& request,
                                const ModuleImageBlock& block) override
    {
        if (request.bytes[0] != 210 || request.bytes[4] != 1 || block.Size() != 641 ||
            block.Type() != 17)
            return VE_INVALID_PARAMETER;
        // The answer is written into the request itself, behind its leading fields; the caller
        // reads it from the same offset.
        std::strcpy(reinterpret_cast<char*>(request.bytes + TypeDescriptionRequest::kTextOffset),
                    "JPEG picture by its module");
        return VE_SUCCESS;
    }
    std::vector<std::string> calls;
    std::vector<CFileTypeTable*> tables;
    // 0 matches no step, as the steps count from 1, so nothing fails until a test sets it.
    int failStep = 0;
};

// Installs a host for one scope and puts the earlier one back, also when a fatal assertion leaves
// the test early. It does not own the host, so the host must be declared before it and thereby
// outlive it.
class ScopedHost
{
  public:
    explicit ScopedHost(IFormatModuleHost* host) : m_previous(SetFormatModuleHost(host)) {}
    ~ScopedHost() { SetFormatModuleHost(m_previous); }

  private:
    IFormatModuleHost* m_previous;
};

TEST_F(Catalogue, TheRunnersForwardsAndTheSecondPass)
{
    int request = 41, result = 0;
    // Both forwards are refused while nothing is loaded and this test has not installed a host.
    EXPECT_EQ(m_catalogue->QuerySaveTable(&request, 3, &result), VE_INVALID_PARAMETER);
    EXPECT_EQ(m_catalogue->PrepareSaveTable(&request), VE_INVALID_PARAMETER);
    const uint16_t codes[] = {28, 17};
    ASSERT_EQ(m_catalogue->Load(codes, 2, 0, nullptr, nullptr), VE_SUCCESS);
    // Without the host the label is the catalogue's own, for comparison with the module's text
    // further down.
    EXPECT_EQ(Entry(m_catalogue->OpenTable(), 28), "PNG image (*.png)");

    RecordingHost host;
    ScopedHost installed(&host);
    // Refused before the host is asked: the recorded calls below hold just one query.
    EXPECT_EQ(m_catalogue->QuerySaveTable(nullptr, 3, &result), VE_INVALID_PARAMETER);
    ASSERT_EQ(m_catalogue->QuerySaveTable(&request, 3, &result), VE_SUCCESS);
    EXPECT_EQ(result, 42);
    EXPECT_EQ(m_catalogue->PrepareSaveTable(nullptr), VE_INVALID_PARAMETER);
    // A cancel at step 2 does not keep step 3 from running, but it is still the final answer.
    EXPECT_EQ(m_catalogue->PrepareSaveTable(&request), VE_CANCELLED);
    host.failStep = 1;
    // A read error at step 1 ends the run at once, so only one more "step 1" is recorded.
    EXPECT_EQ(m_catalogue->PrepareSaveTable(&request), VE_FILE_READ);
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"query 3", "step 1", "step 2", "step 3", "step 1"}));
    // The forwards hand over the save table itself, not a copy and not the open table.
    for (CFileTypeTable* table : host.tables)
        EXPECT_EQ(table, &m_catalogue->SaveTable());

    // The second pass takes a module's own texts; types without them keep theirs.
    m_catalogue->Reset();
    ASSERT_EQ(m_catalogue->Load(codes, 2, 0, nullptr, nullptr), VE_SUCCESS);
    // The module's label and extension list replace both texts, and the save table derives its own
    // form from them.
    EXPECT_EQ(Entry(m_catalogue->OpenTable(), 28), "Portable Network Graphics (*.png;*.apng)");
    EXPECT_EQ(Entry(m_catalogue->SaveTable(), 28), "PNG, APNG - Portable Network Graphics");
    EXPECT_EQ(Entry(m_catalogue->OpenTable(), 17), "JPEG image (*.jpg;*.jpe;*.jpeg)");

    // Descriptions: the module's, else a table's label, else the default text.
    CString text;
    // Type 17 has a label in the tables, yet the module's answer comes first.
    ASSERT_EQ(m_catalogue->DescribeType(17, text), VE_SUCCESS);
    EXPECT_STREQ(text, "JPEG picture by its module");
    ASSERT_EQ(m_catalogue->DescribeType(28, text), VE_SUCCESS);
    // Taken from the table, without the patterns that the full entry text carries.
    EXPECT_STREQ(text, "Portable Network Graphics");
    // 106 was not loaded and the host refuses it, so only the default text is left.
    ASSERT_EQ(m_catalogue->DescribeType(106, text), VE_SUCCESS);
    CString fallback;
    LoadText(fallback, 2);
    ASSERT_FALSE(fallback.IsEmpty());
    EXPECT_EQ(text, fallback);
    // The caller supplies the buffer in this form.
    char buffer[513];
    DescribeFileType(m_catalogue.get(), buffer, 28, 0);
    EXPECT_STREQ(buffer, "Portable Network Graphics");
}

// Reset must bring back the starting state completely, and a second Init must replace the tables
// rather than add to them.
TEST_F(Catalogue, ResetThenLoad)
{
    WriteElf(Filters("real.so"));
    ASSERT_TRUE(WriteProfileStringA(kSection, "One", (Filters("real.so") + ",one,").c_str()));
    ASSERT_EQ(m_catalogue->Init(kAppFileTypes, kAppFileTypeCount, kLoadInstalledFilters, nullptr,
                                kSection),
              VE_SUCCESS);
    EXPECT_FALSE(m_catalogue->NeedsLoad());
    // One installed filter took 509, so 510 is the next free id.
    EXPECT_EQ(m_catalogue->NextFilterId(), 510);
    EXPECT_EQ(m_catalogue->Reset(), VE_SUCCESS);
    EXPECT_TRUE(m_catalogue->NeedsLoad());
    // The numbering starts over with the tables; otherwise the ids of the same filters would climb
    // with each reload.
    EXPECT_EQ(m_catalogue->NextFilterId(), 509);
    EXPECT_EQ(m_catalogue->InstalledFilterCount(), 0);
    EXPECT_EQ(m_catalogue->Flags(), 0u);
    EXPECT_EQ(m_catalogue->OpenTable().EntryCount(), 0);
    EXPECT_EQ(m_catalogue->SaveTable().EntryCount(), 0);
    // The records go as well as the entries; a null record asks only whether the filter exists.
    EXPECT_FALSE(m_catalogue->OpenTable().FindFilterById(509, nullptr));
    ASSERT_EQ(m_catalogue->Init(kAppFileTypes, kAppFileTypeCount, kLoadInstalledFilters, nullptr,
                                kSection),
              VE_SUCCESS);
    EXPECT_TRUE(m_catalogue->OpenTable().FindFilterById(509, nullptr));
    EXPECT_EQ(m_catalogue->Flags(), kLoadInstalledFilters);
    // Loading again without a reset gives the same tables, not every type twice.
    std::string filter(m_catalogue->OpenTable().GetFilterString());
    // The count and the string are kept before the second load, since it rebuilds the table they
    // come from.
    const int entries = m_catalogue->OpenTable().EntryCount();
    ASSERT_EQ(m_catalogue->Init(kAppFileTypes, kAppFileTypeCount, kLoadInstalledFilters, nullptr,
                                kSection),
              VE_SUCCESS);
    EXPECT_EQ(m_catalogue->OpenTable().EntryCount(), entries);
    EXPECT_EQ(std::string(m_catalogue->OpenTable().GetFilterString()), filter);
    // Still 510, not 511: loading again begins the numbering afresh even without a Reset.
    EXPECT_EQ(m_catalogue->NextFilterId(), 510);
}

// Checks that a new catalogue becomes the current instance and that each one starts the format
// services once and gives that start back at its end.
TEST_F(Catalogue, OneInstanceAndTheServiceEntries)
{
    EXPECT_EQ(CFilterCatalogue::Instance(), m_catalogue.get());
    // Other code in the process may hold starts or instances already, so only the differences are
    // compared.
    int starts = FormatServicesStarts();
    int instances = CFilterCatalogue::InstanceCount();
    {
        CFilterCatalogue second;
        // The newest catalogue takes over as the instance while the fixture's one still exists.
        EXPECT_EQ(CFilterCatalogue::Instance(), &second);
        EXPECT_EQ(CFilterCatalogue::InstanceCount(), instances + 1);
        EXPECT_EQ(FormatServicesStarts(), starts + 1);
    }
    // The inner scope has ended, so both counters must be back where they were.
    EXPECT_EQ(FormatServicesStarts(), starts);
    EXPECT_EQ(CFilterCatalogue::InstanceCount(), instances);
    EXPECT_EQ(m_catalogue->SetFolderSource(nullptr), VE_INVALID_PARAMETER);
    EXPECT_EQ(m_catalogue->AddBuiltInType(1, 3, false, 0), VE_INVALID_PARAMETER);
}

// Runs through the free functions. They differ in how they count: some take an index from 1,
// others from 0, and mixing them up gives a neighbouring format without an error.
TEST_F(Catalogue, TheShellsForms)
{
    ASSERT_EQ(m_catalogue->Init(kAppFileTypes, kAppFileTypeCount, 0, nullptr, nullptr), VE_SUCCESS);
    // The pointers lead to the catalogue's own tables, so the caller must not free them and must
    // not use them after the catalogue is gone.
    CFilterTable* open = GetFirstFilterTable(m_catalogue.get());
    CFilterTable* save = GetSecondFilterTable(m_catalogue.get());
    ASSERT_EQ(open, &m_catalogue->OpenTable());
    ASSERT_EQ(save, &m_catalogue->SaveTable());
    EXPECT_EQ(GetFirstFilterTable(nullptr), nullptr);
    EXPECT_TRUE(LockFilterTable(open));
    EXPECT_TRUE(open->IsLocked());
    UnlockFilterTable(open);
    EXPECT_FALSE(open->IsLocked());

    int id = 0;
    // Counts from 1: index 1 is the first entry, and index 10 is refused because the save table
    // has nine.
    ASSERT_EQ(FormatIdAtIndex(save, 1, &id), VE_SUCCESS);
    EXPECT_EQ(id, 10);
    EXPECT_EQ(FormatIdAtIndex(save, 10, &id), VE_INVALID_PARAMETER);
    bool canWrite = false;
    // Asked of the open table, yet the answer tells whether the type can be saved: true for 10,
    // false for 106.
    ASSERT_EQ(CanWriteFormat(open, 10, &canWrite), VE_SUCCESS);
    EXPECT_TRUE(canWrite);
    ASSERT_EQ(CanWriteFormat(open, 106, &canWrite), VE_SUCCESS);
    EXPECT_FALSE(canWrite);
    // An unknown type is an error, not the answer false, so the return code has to be checked
    // before the flag.
    EXPECT_EQ(CanWriteFormat(open, 55, &canWrite), VE_INVALID_PARAMETER);
    CString text, extension;
    ASSERT_EQ(FormatDisplayName(open, 17, text), VE_SUCCESS);
    EXPECT_STREQ(text, "JPEG image (*.jpg;*.jpe;*.jpeg)");
    int first = 0, count = 0;
    // The range gives the position of the type's first extension record and their number;
    // FormatExtensionAt takes such a position, so first + 1 is the second extension, jpe.
    ASSERT_EQ(FormatExtensionRange(open, 17, &first, &count), VE_SUCCESS);
    EXPECT_EQ(count, 3);
    ASSERT_EQ(FormatExtensionAt(open, first + 1, extension), VE_SUCCESS);
    EXPECT_STREQ(extension, "jpe");
    int kind = 0;
    ASSERT_EQ(FormatKind(open, 500, &kind) == VE_SUCCESS, false); // no HpglImport here
    ASSERT_EQ(FormatKind(open, 17, &kind), VE_SUCCESS);
    EXPECT_EQ(kind, kBuiltInTypeEntry);
    int moduleId = 0;
    // Counts from 0, unlike FormatIdAtIndex: index 1 is the second entry, 109, and 9 is already
    // past the end.
    ASSERT_EQ(FilterModuleId(save, 1, &moduleId), VE_SUCCESS);
    EXPECT_EQ(moduleId, 109);
    EXPECT_EQ(FilterModuleId(save, 9, &moduleId), VE_INVALID_PARAMETER);
    // Room for five characters and the terminator, so "kinemo" loses its last letter.
    char six[6] = "xxxxx";
    ASSERT_EQ(FilterExtension(save, 1, six), VE_SUCCESS);
    EXPECT_STREQ(six, "kinem"); // cut to the buffer
    ASSERT_EQ(FilterExtension(save, 0, six), VE_SUCCESS);
    EXPECT_STREQ(six, "gif");
    EXPECT_EQ(FormatHasOptions(save, 28), 1);
    EXPECT_EQ(FormatHasOptions(save, 37), 0);
    // The dot in the folder name is there to show that only the file name's own extension is
    // replaced.
    char name[513] = "/some.dir/picture.bmp";
    ASSERT_EQ(ReplaceExtension(save, name, 28, 0), VE_SUCCESS);
    EXPECT_STREQ(name, "/some.dir/picture.png");
    // With no extension in the file name the new one is appended, and ".dir" in the path is left
    // alone.
    std::strcpy(name, "/some.dir/picture");
    ASSERT_EQ(ReplaceExtension(save, name, 36, 0), VE_SUCCESS);
    EXPECT_STREQ(name, "/some.dir/picture.tiff");
    ASSERT_EQ(FormatDefaultExtension(save, 17, extension), VE_SUCCESS);
    EXPECT_STREQ(extension, "jpg");
    // The enumeration hands out the first index and the count, 1 and 9, to go with FormatEntryAt,
    // which also counts from 1.
    ASSERT_EQ(BeginFormatEnumeration(save, 0, &first, &count), VE_SUCCESS);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(count, 9);
    // Starts at a value that is not expected, so the 1 below must have been written by the call.
    uint8_t flag = 9;
    ASSERT_EQ(FormatEntryAt(save, 3, text, extension, &flag), VE_SUCCESS);
    EXPECT_STREQ(text, "BMP - BMP bitmap");
    EXPECT_STREQ(extension, "bmp");
    EXPECT_EQ(flag, 1);
    // Without a table the answer is 0, the value for no type.
    EXPECT_EQ(FileTypeOfName(nullptr, "a.gif", 0), 0);

    // The options record through the table's profile: show false loads the remembered options.
    ModuleImageBlock record;
    ASSERT_EQ(ShowSaveOptions(save, 28, &record, 0, false, 1), VE_SUCCESS);
    EXPECT_EQ(record.Type(), 28);
    EXPECT_EQ(record.U8(57), 1);
    // Reading the remembered options must not store anything in the profile.
    EXPECT_EQ(m_profile->writes, 0);
    EXPECT_EQ(ShowSaveOptions(save, 28, nullptr, 0, false, 1), VE_INVALID_PARAMETER);
}

// Two kinds of refusal are kept apart: a name that cannot be a file name, and a folder in which no
// file can be made.
TEST(CheckSaveFileName, Table)
{
    TempFolder folder;
    fs::create_directories(folder.File("sub"));
    struct Case
    {
        std::string path;
        VeloqErrorCode answer;
    };
    // The folder itself, "." and ".." name no file. A name of 255 characters is the longest the
    // file system takes, and 256 is refused as a name. A path through a missing folder has a good
    // name but fails at the folder.
    const Case cases[] = {
        {folder.File("picture.gif"), VE_SUCCESS},
        {folder.File("sub\\picture.gif"), VE_SUCCESS},
        {folder.File("."), VE_FILE_NAME_REFUSED},
        {folder.File(".."), VE_FILE_NAME_REFUSED},
        {folder.File(""), VE_FILE_NAME_REFUSED},
        {folder.File(std::string(255, 'n')), VE_SUCCESS},
        {folder.File(std::string(256, 'n')), VE_FILE_NAME_REFUSED},
        {folder.File("missing/picture.gif"), VE_FILE_NAMES_UNREADABLE},
        {folder.File("sub/picture.gif/x.gif"), VE_FILE_NAMES_UNREADABLE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckSaveFileName(c.path.c_str()), c.answer) << c.path;
    EXPECT_EQ(CheckSaveFileName(nullptr), VE_FILE_NAME_REFUSED);
    // The probe file it makes is gone again.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.File("sub")), fs::directory_iterator()),
              0);
    // A folder the user cannot write to (root writes anywhere, so this needs an ordinary user).
    fs::create_directories(folder.File("locked"));
    // Reading and entering stay allowed, so writing is the only thing that can fail.
    fs::permissions(folder.File("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    // Trying to create a file shows whether the permissions bind this user, which is more direct
    // than asking for the user's id.
    std::ofstream probe(folder.File("locked/probe"));
    if (!probe) {
        EXPECT_EQ(CheckSaveFileName(folder.File("locked/picture.gif").c_str()),
                  VE_FILE_NAMES_UNREADABLE);
    }
    // Gives the owner back the right to write, without which an ordinary user could not delete
    // what the folder holds.
    fs::permissions(folder.File("locked"), fs::perms::owner_all);
}

} // namespace
