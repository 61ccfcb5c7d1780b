// The external converter bridge through the job runner: a converter program the tests build
// (tests/fixtures/test_converter.cpp) in the test's program folder, the plotter filter listed as
// a converter route.
#include "modules_test_support.h"

#include <formats/image_file_services.h>
#include <formats/import_filter_bridge.h>
#include <formats/module_host.h>
#include <formats/module_jobs.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using modules_test::Picture;

namespace {

// Reads a plotter source through a catalogue whose filter is plain text, so that the job goes to
// an external converter program. Source writes a one-line command that steers the converter, Read
// or a direct bridge call runs the job, and Seen returns the words the converter left beside the
// source. The tests then compare status codes, pixels and what remains on disk. SetUp must have
// built the catalogue before a read can run.
class ConverterBridge : public formats_test::PaliskTest
{
  protected:
    void SetUp() override
    {
        PaliskTest::SetUp();
        InstallStillImageModules();
        // A file that is no loadable library makes the plotter filter a converter route.
        fs::create_directories(m_folder.File("filters"));
        std::ofstream(m_folder.File("filters/HpglImport.so")) << "converted elsewhere";
        // The tests get their own copy, so one of them can take away its permissions or replace it
        // without touching the built program.
        fs::copy_file(TEST_CONVERTER_PROGRAM, Converter());
        m_profile = std::make_unique<formats_test::MemoryProfile>(m_folder.File(""));
        m_catalogue = std::make_unique<CAppFilterCatalogue>();
        ASSERT_EQ(m_catalogue->SetFolderSource(m_profile.get()), VE_SUCCESS);
        ASSERT_EQ(m_catalogue->Init(kAppFileTypes, kAppFileTypeCount, 0, nullptr, nullptr),
                  VE_SUCCESS);
        m_services.SetCatalogue(m_catalogue.get());
    }
    void TearDown() override
    {
        m_catalogue.reset();
        PaliskTest::TearDown();
    }
    std::string Converter() const { return m_folder.File(kConverterProgramName); }
    std::string Source(const std::string& command)
    {
        // The name is the same for each call, so a later command overwrites the earlier one.
        std::string path = m_folder.File("drawing.plt");
        std::ofstream(path) << command << "\n";
        return path;
    }
    VeloqErrorCode Read(const std::string& path, Picture* picture = nullptr)
    {
        MemoryHandle dib = nullptr;
        ImageFileDescription description = {};
        // ReadImageFile reports a failure by throwing its code; catching it here lets the tests
        // compare plain values.
        try {
            m_services.ReadImageFile(path.c_str(), 0, 0, description, &dib, nullptr);
        } catch (VeloqErrorCode code) {
            return code;
        }
        if (picture)
            *picture = modules_test::PictureOfDib(dib);
        PLK_GlobalFree(dib, __FILE__, __LINE__);
        return VE_SUCCESS;
    }
    // What the converter saw: option, value, filter, and its product's path.
    std::vector<std::string> Seen(const std::string& source)
    {
        // Words are split at white space, and a file that was never written gives an empty list,
        // which is how a test sees that no converter ran.
        std::ifstream in(source + ".seen");
        std::vector<std::string> words;
        for (std::string w; in >> w;)
            words.push_back(w);
        return words;
    }

    // Members are destroyed in reverse order: the services go before the catalogue they point to,
    // the catalogue before its profile, and the folder last.
    formats_test::TempFolder m_folder;
    std::unique_ptr<formats_test::MemoryProfile> m_profile;
    std::unique_ptr<CAppFilterCatalogue> m_catalogue;
    CImageFileServices m_services;
};

TEST_F(ConverterBridge, ProductIsReadAsType37AndTheJobGoes)
{
    const std::string source = Source("ok");
    Picture picture;
    ASSERT_EQ(Read(source, &picture), VE_SUCCESS);
    // The rectangle covers the top-left quarter of the converter's frame, at the size the
    // job's image block asks for.
    ASSERT_GT(picture.width, 8);
    ASSERT_GT(picture.height, 8);
    // For a width of 96 the two probes would be at x = 24, inside the black quarter, and x = 72,
    // on the white ground.
    EXPECT_EQ(picture.At(picture.width / 4, picture.height / 4, 0), 0);
    EXPECT_EQ(picture.At(picture.width * 3 / 4, picture.height * 3 / 4, 0), 255);
    std::vector<std::string> seen = Seen(source);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(fs::path(seen[2]).filename(), "HpglImport.so");
    EXPECT_FALSE(fs::exists(seen[3]));                         // the product is deleted
    EXPECT_FALSE(fs::exists(fs::path(seen[3]).parent_path())); // and the job's folder
    EXPECT_TRUE(fs::exists(source));                           // never the source
}

TEST_F(ConverterBridge, TheRecordIsTheCallersAgain)
{
    const std::string source = Source("ok");
    ModuleImageBlock block;
    block.Reset(500);
    MemoryHandle image = nullptr;
    CFrameParamHost host;
    ASSERT_EQ(host.Bind(&block, nullptr, &image, nullptr, nullptr, false, nullptr), VE_SUCCESS);
    FormatModuleRecord record;
    ASSERT_EQ(InitFormatModuleRecord(&record, host.Table(), nullptr), VE_SUCCESS);
    int32_t type = 500;
    ASSERT_EQ(FillFormatModuleRecord(&record, source.c_str(), &type, 0, 0, "", nullptr, ""),
              VE_SUCCESS);
    // The stream fields get known values before the direct call, so the checks after it show
    // whether the bridge puts the path and the stream back.
    CJobObjectStream stream;
    record.stream = &stream;
    record.streamKind = 2;
    record.streamOwnership = 0;
    EXPECT_EQ(ExternalConverterBridge(&m_catalogue->OpenTable(), &record), VE_SUCCESS);
    EXPECT_STREQ(record.firstPath, source.c_str());
    EXPECT_EQ(record.streamKind, 2);
    EXPECT_EQ(record.streamOwnership, 0);
    EXPECT_EQ(record.stream, &stream);
    ASSERT_NE(image, nullptr);
    // The bridge filled this handle through the pointer given to Bind, and the test has to free
    // it.
    PLK_GlobalFree(image, __FILE__, __LINE__);
    // A source that does not exist: 101 before any job is written.
    ASSERT_EQ(FillFormatModuleRecord(&record, m_folder.File("gone.plt").c_str(), &type, 0, 0, "",
                                     nullptr, ""),
              VE_SUCCESS);
    record.stream = &stream;
    EXPECT_EQ(ExternalConverterBridge(&m_catalogue->OpenTable(), &record), VE_INVALID_PARAMETER);
    EXPECT_FALSE(fs::exists(m_folder.File("gone.plt.seen")));
}

TEST_F(ConverterBridge, StatusesAndProducts)
{
    const std::string outside = m_folder.File("keep.emf");
    std::ofstream(outside) << "someone else's";
    // A status passes through as its low 16 bits: 70000 - 65536 leaves 4464. A product that is no
    // picture, a crash and a product outside the job's folder all end as a read error.
    struct Case
    {
        std::string command;
        VeloqErrorCode code;
    } cases[] = {
        {"status 5309", VE_FILTER_CORRUPT_DATA},
        {"status 70000", static_cast<VeloqErrorCode>(70000 & 0xFFFF)},
        {"text", VE_FILE_READ},
        {"crash", VE_FILE_READ},
        {"outside " + outside, VE_FILE_READ},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const std::string source = Source(c.command);
        EXPECT_EQ(Read(source), c.code);
        std::vector<std::string> seen = Seen(source);
        // Even a failing converter must have been started with all four words; the check also
        // guards the index below.
        ASSERT_EQ(seen.size(), 4u);
        EXPECT_FALSE(fs::exists(fs::path(seen[3]).parent_path()));
    }
    EXPECT_TRUE(fs::exists(outside)); // a product outside the job's folder is never deleted
    // An empty result: the type-37 entry fails on an empty path.
    EXPECT_NE(Read(Source("empty")), VE_SUCCESS);
}

TEST_F(ConverterBridge, ConverterMissingOrNotStartable)
{
    const std::string source = Source("ok");
    // Without the execute permission the program is still there but can't be started, which gives
    // the same code as a missing one.
    fs::permissions(Converter(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Read(source), VE_FILE_OPEN);
    fs::remove(Converter());
    EXPECT_EQ(Read(source), VE_FILE_OPEN);
    // Now the file may be executed but its content is no program, so the failure comes from the
    // start itself and has a different code.
    std::ofstream(Converter()) << "no program at all";
    fs::permissions(Converter(), fs::perms::owner_all);
    EXPECT_EQ(Read(source), VE_LIBRARY_NOT_LOADED);
    // None of the three attempts may have run a converter.
    EXPECT_TRUE(Seen(source).empty());
}

TEST_F(ConverterBridge, EscapeEndsAHangingConverter)
{
    const std::string source = Source("hang");
    // Escape arrives while the converter runs; the wait takes it without dispatching it.
    std::thread escape([thread = GetCurrentThreadId(), source] {
        // Waits up to 5 seconds (500 times 10 ms) for the pid file, so that the key arrives while
        // the converter is running. The thread id was captured on the test's own thread, the one
        // that waits inside Read.
        for (int i = 0; i < 500 && !fs::exists(source + ".pid"); ++i)
            Sleep(10);
        PostThreadMessageA(thread, WM_KEYUP, VK_ESCAPE, 0);
    });
    const DWORD start = GetTickCount();
    EXPECT_EQ(Read(source), VE_CANCELLED);
    escape.join();
    // The bound covers the wait for the pid file too; the unsigned difference stays right when the
    // tick count wraps.
    EXPECT_LT(GetTickCount() - start, 20000u);
    std::ifstream in(source + ".pid");
    unsigned long pid = 0;
    in >> pid;
    ASSERT_NE(pid, 0u);
    // An ended process keeps its /proc entry until its parent has waited for it, so a missing
    // entry proves both.
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid))); // ended and reaped
}

} // namespace
