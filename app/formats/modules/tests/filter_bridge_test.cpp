// The import filter bridge through the job runner, as the program opens a plotter file: fake
// filters built by the tests (tests/fixtures/fake_filter.cpp) and HpglImport itself, copied into
// the test's own program folder.
#include "modules_test_support.h"

#include <format_modules/metafile_module.h>
#include <formats/graphics_filter.h>
#include <formats/image_file_services.h>
#include <formats/import_filter_bridge.h>
#include <formats/module_host.h>
#include <formats/module_jobs.h>
#include <kinemo_testing_ui.h>

#include <gtest/gtest.h>

#include <windows.h>
#include <winprocessenv.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using modules_test::Picture;

namespace {

// Opens plotter files through a filter library placed in a temporary program folder, and checks
// what the filter was told as well as what came back. A test calls Install first, steers the fake
// filter through the KINEMO_FAKE_FILTER variable, reads a source and then takes the filter's own
// record of its calls with Log. The progress test calls the bridge directly to supply a status
// block, and the rules test checks result codes and picture sizes without any filter.
class FilterBridge : public formats_test::PaliskTest
{
  protected:
    void SetUp() override
    {
        PaliskTest::SetUp();
        InstallStillImageModules();
        // TearDown leaves this variable set, so each test starts by dropping the settings of the
        // one before.
        unsetenv("KINEMO_FAKE_FILTER");
        setenv("KINEMO_FAKE_FILTER_LOG", m_folder.File("filter.log").c_str(), 1);
    }
    void TearDown() override
    {
        m_catalogue.reset();
        unsetenv("KINEMO_FAKE_FILTER_LOG");
        PaliskTest::TearDown();
    }
    // The program folder with the library as the fixed plotter filter, and a catalogue on it.
    void Install(const char* library)
    {
        fs::create_directories(m_folder.File("filters"));
        // With a null library the folder stays without a filter.
        if (library)
            fs::copy_file(library, m_folder.File("filters/HpglImport.so"),
                          fs::copy_options::overwrite_existing);
        m_profile = std::make_unique<formats_test::MemoryProfile>(m_folder.File(""));
        m_catalogue = std::make_unique<CAppFilterCatalogue>();
        // A failed ASSERT returns from Install only; the calling test runs on.
        ASSERT_EQ(m_catalogue->SetFolderSource(m_profile.get()), VE_SUCCESS);
        ASSERT_EQ(m_catalogue->Init(kAppFileTypes, kAppFileTypeCount, 0, nullptr, nullptr),
                  VE_SUCCESS);
        m_services.SetCatalogue(m_catalogue.get());
    }
    std::string Source(const std::string& name, const std::string& text = "IN;PD0,0,10,10;PU;")
    {
        std::string path = m_folder.File(name);
        // The name may bring its own folder, as the long path test does.
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    VeloqErrorCode Read(const std::string& path, Picture* picture = nullptr)
    {
        MemoryHandle dib = nullptr;
        ImageFileDescription description = {};
        try {
            m_services.ReadImageFile(path.c_str(), 0, 0, description, &dib, nullptr);
        } catch (VeloqErrorCode code) {
            // A failed read must not leave an image behind, since nobody would free it.
            EXPECT_EQ(dib, nullptr);
            return code;
        }
        if (picture)
            *picture = modules_test::PictureOfDib(dib);
        PLK_GlobalFree(dib, __FILE__, __LINE__);
        return VE_SUCCESS;
    }
    std::vector<std::string> Log()
    {
        std::vector<std::string> lines;
        std::ifstream in(m_folder.File("filter.log"));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        // Taking the log also empties it, so the next call sees only what was written since. The
        // loops below rely on this when they count lines.
        std::remove(m_folder.File("filter.log").c_str());
        return lines;
    }

    formats_test::TempFolder m_folder;
    std::unique_ptr<formats_test::MemoryProfile> m_profile;
    std::unique_ptr<CAppFilterCatalogue> m_catalogue;
    CImageFileServices m_services;
};

// Splits a log line at white space, so a path with a blank would shift the words. The tests read
// an information line as version, welcome value and preference block in words 1 to 3, and an
// import line as mapping mode, path and current folder.
std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

TEST_F(FilterBridge, LayoutsByKindAndTheSizeRule)
{
    Install(FAKE_FILTER_MODULE);
    struct Case
    {
        const char* settings;
        size_t infoCalls;
    } cases[] = {
        {"kind=2;v3=0", 2}, // answers 0 to version 3: asked again with version 2
        {"kind=2", 1},      {"kind=8", 1}, {"kind=0x10008", 1}, {"kind=0x20008", 1},
    };
    const std::string source = Source("picture.plt");
    char before[4096];
    GetCurrentDirectoryA(sizeof before, before);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        setenv("KINEMO_FAKE_FILTER", c.settings, 1);
        Picture picture;
        ASSERT_EQ(Read(source, &picture), VE_SUCCESS);
        // 936 units make one inch and 96 pixels, so 468 units make 48.
        EXPECT_EQ(picture.width, 96); // 0..936 x 0..468 at 936 units an inch
        EXPECT_EQ(picture.height, 48);
        std::vector<std::string> log = Log();
        // The settings with v3=0 must give 4 lines and the others 3; the import is the last one.
        ASSERT_EQ(log.size(), c.infoCalls + 2);
        auto first = Words(log[0]);
        EXPECT_EQ(first[1], "3");
        EXPECT_EQ(first[2], std::to_string(graphics_filter::kEnhancedWelcome)); // bound to an image
        if (c.infoCalls == 2) {
            auto second = Words(log[1]);
            EXPECT_EQ(second[1], "2");
            EXPECT_EQ(second[2], "0");
        }
        auto import = Words(log.back());
        EXPECT_EQ(import[1], std::to_string(MM_ISOTROPIC));
        EXPECT_EQ(import[2], source); // the path at byte 10 (A) or 8 (B)
        // The folder is compared in canonical form, because a current directory comes back with
        // its links resolved.
        EXPECT_EQ(fs::path(import[3]), fs::canonical(fs::path(source).parent_path()));
        char after[4096];
        GetCurrentDirectoryA(sizeof after, after);
        EXPECT_STREQ(after, before); // the folder before the import comes back
    }
    // The plain picture is a black rectangle over the top-left quarter on white.
    setenv("KINEMO_FAKE_FILTER", "kind=2", 1);
    Picture picture;
    ASSERT_EQ(Read(source, &picture), VE_SUCCESS);
    // The black quarter is 48 by 24 pixels, so (10, 10) lies inside it and (80, 40) outside.
    EXPECT_EQ(picture.At(10, 10, 0), 0);
    EXPECT_EQ(picture.At(80, 40, 0), 255);
}

TEST_F(FilterBridge, ResultsAndRefusals)
{
    Install(FAKE_FILTER_MODULE);
    const std::string source = Source("refused.plt");
    // The filter's own results keep their meaning, while an unusable answer, such as a box with no
    // width (5 to 5) or 0 units an inch, is a failed import. The last box would need 2000000000 *
    // 96 = 192000000000 pixels a side and is refused for its size.
    struct Case
    {
        const char* settings;
        VeloqErrorCode code;
    } cases[] = {
        {"result=5310", VE_CANCELLED},
        {"result=5307", VE_FILTER_WRONG_TYPE},
        {"result=5309", VE_FILTER_CORRUPT_DATA},
        {"box=5,5,5,100", VE_IMPORT_FAILED},
        {"upi=0", VE_IMPORT_FAILED},
        {"nometafile=1", VE_IMPORT_FAILED},
        {"kind=4", VE_IMPORT_FAILED},
        {"prefs=1", VE_IMPORT_FAILED},
        {"box=0,0,2000000000,2000000000;upi=1", VE_OUT_OF_MEMORY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        setenv("KINEMO_FAKE_FILTER", c.settings, 1);
        EXPECT_EQ(Read(source), c.code);
        // Throws the lines away so that they don't pile up over the cases.
        Log();
    }
}

TEST_F(FilterBridge, EmptyBoxDeletesTheMetafileAndKindTwoBlocksAreFreed)
{
    Install(FAKE_FILTER_MODULE);
    const std::string source = Source("empty.plt");
    // All four edges are 7, so the picture has neither width nor height.
    setenv("KINEMO_FAKE_FILTER", "kind=2;box=7,7,7,7", 1);
    EXPECT_EQ(Read(source), VE_IMPORT_FAILED);
    std::vector<std::string> log = Log();
    ASSERT_FALSE(log.empty());
    // The preference block the filter made is gone (adopted by Palisk and freed).
    HGLOBAL block = reinterpret_cast<HGLOBAL>(uintptr_t(std::stoull(Words(log[0])[3])));
    // The filter logged the handle as a decimal number; a null one would prove nothing below.
    ASSERT_NE(block, nullptr);
    // GlobalSize gives 0 for a handle that is no longer valid.
    EXPECT_EQ(GlobalSize(block), 0u);
}

TEST_F(FilterBridge, LibrariesMissingOutsideOrWithoutImport)
{
    Install(FAKE_FILTER_NO_IMPORT_MODULE);
    const std::string source = Source("noimport.plt");
    EXPECT_EQ(Read(source), VE_FILTER_WRONG_TYPE);
    EXPECT_EQ(Log().size(), 1u); // the information entry only
    // Gone after the catalogue listed it.
    fs::remove(m_folder.File("filters/HpglImport.so"));
    // The catalogue still lists the filter, so the failure only shows when the library is to be
    // loaded.
    EXPECT_EQ(Read(source), VE_LIBRARY_NOT_LOADED);
    // A link leading outside the filter folder.
    fs::copy_file(FAKE_FILTER_MODULE, m_folder.File("elsewhere.so"));
    // The link has the name the catalogue knows and leads to a working filter, so only its target
    // outside the folder can be the reason for the refusal.
    fs::create_symlink(m_folder.File("elsewhere.so"), m_folder.File("filters/HpglImport.so"));
    EXPECT_EQ(Read(source), VE_LIBRARY_NOT_LOADED);
    EXPECT_TRUE(Log().empty()); // never loaded
}

TEST_F(FilterBridge, LongPathsGoAsTheNameInTheirFolder)
{
    Install(FAKE_FILTER_MODULE);
    const std::string deep = std::string(150, 'd') + "/picture.plt";
    const std::string source = Source(deep);
    // The folder name alone has 150 characters, while picture.plt has 11.
    ASSERT_GT(source.size(), 130u);
    setenv("KINEMO_FAKE_FILTER", "kind=2", 1);
    ASSERT_EQ(Read(source), VE_SUCCESS);
    auto import = Words(Log().back());
    // The bare name is enough because the current folder during the import is the source's own.
    EXPECT_EQ(import[2], "picture.plt");
    EXPECT_EQ(fs::path(import[3]), fs::canonical(fs::path(source).parent_path()));
    // Layout B holds the whole path.
    setenv("KINEMO_FAKE_FILTER", "kind=0x20008", 1);
    ASSERT_EQ(Read(source), VE_SUCCESS);
    EXPECT_EQ(Words(Log().back())[2], source);
    // A name that fits no specification is refused before anything loads.
    const std::string longName = Source(std::string(140, 'n') + ".plt");
    // This name has 144 characters, too long even without its folder. The settings still ask for
    // layout B, yet the refusal stands.
    EXPECT_EQ(Read(longName), VE_INVALID_PARAMETER);
    EXPECT_TRUE(Log().empty());
}

// The progress callbacks are plain functions without a place for the test's data, so they record
// here; the test clears the list before each run.
std::vector<int32_t> g_positions;
// A return value other than 0 asks the bridge to stop, here at the first report of 75.
int StopAt75(ModuleStatusBlock* status)
{
    g_positions.push_back(status->position);
    return status->position == 75 ? 1 : 0;
}
int GoOn(ModuleStatusBlock* status)
{
    g_positions.push_back(status->position);
    return 0;
}

TEST_F(FilterBridge, ProgressStopsAt75AndEndsAtTheTotal)
{
    Install(FAKE_FILTER_MODULE);
    setenv("KINEMO_FAKE_FILTER", "kind=2", 1);
    const std::string source = Source("progress.plt");
    for (bool stop : {true, false}) {
        SCOPED_TRACE(stop);
        ModuleImageBlock block;
        block.Reset(500);
        MemoryHandle image = nullptr;
        CFrameParamHost host;
        ASSERT_EQ(host.Bind(&block, nullptr, &image, nullptr, nullptr, false, nullptr), VE_SUCCESS);
        FormatModuleRecord record;
        ASSERT_EQ(InitFormatModuleRecord(&record, host.Table(), nullptr), VE_SUCCESS);
        ModuleStatusBlock status{};
        // The status block reaches the bridge through the record filled below, so it has to live
        // until the call is over.
        status.progress = stop ? StopAt75 : GoOn;
        int32_t type = 500;
        ASSERT_EQ(FillFormatModuleRecord(&record, source.c_str(), &type, 0, 0, "", &status, ""),
                  VE_SUCCESS);
        CJobObjectStream stream;
        record.stream = &stream;
        g_positions.clear();
        EXPECT_EQ(ImportFilterBridge(&m_catalogue->OpenTable(), &record),
                  stop ? VE_CANCELLED : VE_SUCCESS);
        // After a stop at 75 no further report may come; a full run goes on to 100.
        const std::vector<int32_t> expected =
            stop ? std::vector<int32_t>{75} : std::vector<int32_t>{75, 100};
        EXPECT_EQ(g_positions, expected);
        if (image)
            PLK_GlobalFree(image, __FILE__, __LINE__);
        // A stopped run must leave the handle null as it began, and a full run must have filled
        // it.
        EXPECT_EQ(image == nullptr, stop);
        Log();
    }
}

TEST(FilterBridgeRules, ResultMappingAndPictureSize)
{
    // In the last row only the low 16 bits count: 0x10000 + 5302 becomes 5302.
    struct
    {
        uint32_t result;
        VeloqErrorCode code;
    } results[] = {{0, VE_SUCCESS},
                   {5307, VE_FILTER_WRONG_TYPE},
                   {5308, VE_FILTER_WRONG_TYPE},
                   {5314, VE_FILTER_WRONG_TYPE},
                   {5310, VE_CANCELLED},
                   {5319, VE_CANCELLED},
                   {5355, VE_CANCELLED},
                   {5309, VE_FILTER_CORRUPT_DATA},
                   {0x10000 + 5302, static_cast<VeloqErrorCode>(5302)}};
    for (auto& r : results)
        EXPECT_EQ(MapFilterResult(r.result), r.code) << r.result;
    // Swapped corners and negative units give the same size as the plain box. Fractions are cut:
    // 50 units at 1000 an inch are 50 * 96 / 1000 = 4.8, so 4 pixels. In the last row the width is
    // 4000000000 units, more than 32 signed bits hold, so the difference needs a wider type.
    struct
    {
        RECT box;
        int32_t upi;
        VeloqErrorCode code;
        int32_t width, height;
    } sizes[] = {{{0, 0, 936, 468}, 936, VE_SUCCESS, 96, 48},
                 {{936, 468, 0, 0}, 936, VE_SUCCESS, 96, 48},
                 {{0, 0, 936, 468}, -936, VE_SUCCESS, 96, 48},
                 {{-25, -25, 25, 25}, 1000, VE_SUCCESS, 4, 4},
                 {{3, 0, 3, 9}, 936, VE_IMPORT_FAILED, 0, 0},
                 {{0, 0, 10, 10}, 0, VE_IMPORT_FAILED, 0, 0},
                 {{-2000000000, 0, 2000000000, 2000000}, 96, VE_OUT_OF_MEMORY, 0, 0}};
    for (auto& s : sizes) {
        int32_t w = 0, h = 0;
        EXPECT_EQ(FilterPictureSize(s.box, s.upi, &w, &h), s.code);
        // The sizes are compared only on success; for a refusal the code alone counts.
        if (s.code == VE_SUCCESS) {
            EXPECT_EQ(w, s.width);
            EXPECT_EQ(h, s.height);
        }
    }
}

TEST_F(FilterBridge, PlotterFileThroughHpglImport)
{
    Install(HPGL_IMPORT_MODULE);
    const std::string source = Source("square.plt", "IN;SP1;PU0,0;PD936,0,936,936,0,936,0,0;PU;");
    // The import puts up a dialog, and the script clicks its OK button so that the read can go on
    // without a user.
    kinemo::testing::ScopedDialogScript script(
        [](HWND dialog) { SendMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0); });
    Picture picture;
    ASSERT_EQ(Read(source, &picture), VE_SUCCESS);
    // 936 units a side plus 25 on each, at 936 units an inch.
    EXPECT_EQ(picture.width, 101);
    EXPECT_EQ(picture.height, 101);
    int ink = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            ink += picture.At(x, y, 0) < 128;
    // A side is about 96 pixels, so four thin lines come to some 384 dark ones. A filled square
    // would have over 9000, which the upper bound rules out.
    EXPECT_GT(ink, 300); // the square's four sides
    EXPECT_LT(ink, 1000);
}

} // namespace
