// The job runner over recording fake entries: the reading routes by type, the retry by name,
// the stream rules, the warnings of a finished read and the runners' refusals.
#include "catalogue_test_support.h"
#include "formats_test_support.h"

#include <formats/filter_catalogue.h>
#include <formats/module_host.h>
#include <formats/module_jobs.h>
#include <formats/save_options.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The fakes are installed as plain function pointers and cannot see the fixture, so what they
// record and answer lives in globals. SetUp empties this list, and tests that run several cases
// clear it again before each one.
std::vector<std::string> g_calls;
// Fake<N> answers with slot N: 0 is the read entry, 1 the further entry, 2 the writer that the
// last test installs. N has to stay below 4.
VeloqErrorCode g_answer[4] = {};
int32_t g_subType = 0;
int32_t g_contentType = 0;
// Null except where a test wants warnings collected. It points at the host of a job local to that
// test, so TearDown sets it back to null.
CParamBlockHost* g_host = nullptr;
std::vector<int32_t> g_warnings;

// The entry only logs its call, leaves any warnings and returns its slot's answer. It never
// delivers an image, so a load that succeeds here shows what the runner makes of the answer, not a
// real read.
template <int N> VeloqErrorCode Fake(FormatModuleRecord* record)
{
    g_calls.push_back("entry" + std::to_string(N));
    if (g_host && !g_warnings.empty()) {
        // The warnings are appended before the answer is returned, so a failing read leaves them
        // behind too. count is both the next free slot and the number of warnings: three of them
        // move it from n to n + 3.
        auto* body = static_cast<ModuleOptionBody*>(g_host->OptionBody());
        for (int32_t warning : g_warnings)
            body->values[body->count++] = warning;
    }
    return g_answer[N];
}

// The wanted sub-type comes with higher bits set: 10 is returned as 0x70A. A runner comparing the
// whole value with 1 or 10 would miss its route in the type 33 cases.
VeloqErrorCode FakeSubType(FormatModuleRecord*, int32_t* result)
{
    g_calls.push_back("subtype");
    *result = 0x700 | g_subType;
    return VE_SUCCESS;
}

// The path is ignored, so a case picks the content's type freely, whatever bytes the file holds.
VeloqErrorCode FakeContent(const char*, int32_t* type)
{
    g_calls.push_back("content");
    *type = g_contentType;
    return VE_SUCCESS;
}

// What reached the sink, in order, as opposed to g_warnings, which is what the entry collected.
// The difference between the two is what the runner filtered out.
std::vector<int32_t> g_shown;
void RecordWarning(const char*, VeloqErrorCode code)
{
    g_shown.push_back(code);
}

// The entry sets and the warning sink belong to the process, not to a catalogue. The fixture
// therefore swaps them in SetUp and puts the earlier ones back in TearDown, or later tests would
// run against the fakes.
class ModuleJobs : public formats_test::PaliskTest
{
  protected:
    void SetUp() override
    {
        PaliskTest::SetUp();
        m_profile = std::make_unique<formats_test::MemoryProfile>(m_folder.File(""));
        m_catalogue = std::make_unique<CAppFilterCatalogue>();
        ASSERT_EQ(m_catalogue->SetFolderSource(m_profile.get()), VE_SUCCESS);
        ASSERT_EQ(m_catalogue->Init(kAppFileTypes, kAppFileTypeCount, 0, nullptr, nullptr),
                  VE_SUCCESS);
        // The fakes go in after Init, because a catalogue takes labels and extensions from the
        // entry sets while it is initialised.
        FormatEntrySet set;
        set.read = Fake<0>;
        set.further = Fake<1>;
        set.subType = FakeSubType;
        set.contentType = FakeContent;
        // SetFormatEntries returns the set it replaces, which is kept for TearDown. Types 6 and 26
        // get no fakes here although their routing cases expect them to run, so both depend on the
        // set of a listed type.
        for (int type : {1, 15, 17, 28, 33, 38})
            m_saved.push_back({type, SetFormatEntries(type, &set)});
        g_calls.clear();
        std::fill(std::begin(g_answer), std::end(g_answer), VE_SUCCESS);
        g_warnings.clear();
        g_shown.clear();
        m_previousSink = SetFormatWarningSink(RecordWarning);
        m_file = m_folder.File("picture.png");
        // These three bytes are no PNG signature, so a test that ends at type 28 with this file
        // owes that to its name.
        formats_test::WriteBytes(m_file, {1, 2, 3});
    }
    void TearDown() override
    {
        for (auto& [type, set] : m_saved)
            SetFormatEntries(type, set.read ? &set : nullptr);
        SetFormatWarningSink(m_previousSink);
        g_host = nullptr;
        // The catalogue was given the profile as a raw pointer, so it goes first; m_profile lives
        // until the fixture itself is destroyed.
        m_catalogue.reset();
        PaliskTest::TearDown();
    }

    // Start hands the addresses of block, params and image to the host, so a Job has to stay where
    // it was declared. The host comes after them in the struct and is therefore destroyed before
    // them.
    struct Job
    {
        ModuleImageBlock block;
        ModuleParamBlock params;
        MemoryHandle image = nullptr;
        CFrameParamHost host;
        FormatModuleRecord record;
    };
    // A host in load mode (bound to an image variable) or describe-only, with its record.
    void Start(Job& job, int type, bool load, const std::string& path)
    {
        job.block.Reset(type);
        if (load)
            ASSERT_EQ(
                job.host.Bind(&job.block, nullptr, &job.image, nullptr, nullptr, false, nullptr),
                VE_SUCCESS);
        else
            ASSERT_EQ(job.host.Describe(&job.block, &job.params), VE_SUCCESS);
        ASSERT_EQ(InitFormatModuleRecord(&job.record, job.host.Table(), nullptr), VE_SUCCESS);
        // The type is passed by address and ends up in the image block, as
        // TheRecordTakesBoundedTexts checks with type 28.
        int32_t t = type;
        ASSERT_EQ(FillFormatModuleRecord(&job.record, path.c_str(), &t, 0, 0, "", nullptr, ""),
                  VE_SUCCESS);
        // Ownership 0 marks the stream as the caller's. A test that wants the job to open a stream
        // of its own sets the pointer back to null after Start.
        job.record.stream = &m_stream;
        job.record.streamOwnership = 0;
    }
    // Joins the log with commas and no spaces, so "entry0" followed by "content" gives
    // "entry0,content" and an empty log gives "". The order of the calls is compared along with
    // the calls themselves.
    static std::string Calls()
    {
        std::string text;
        for (const std::string& call : g_calls)
            text += (text.empty() ? "" : ",") + call;
        return text;
    }

    formats_test::TempFolder m_folder;
    std::unique_ptr<formats_test::MemoryProfile> m_profile;
    std::unique_ptr<CAppFilterCatalogue> m_catalogue;
    std::vector<std::pair<int, FormatEntrySet>> m_saved;
    FormatWarningSink m_previousSink = nullptr;
    CJobObjectStream m_stream;
    std::string m_file;
};

TEST_F(ModuleJobs, ReadingRoutesByType)
{
    struct Case
    {
        int type;
        bool load;
        VeloqErrorCode first; // the read entry's answer
        int32_t sub;          // type 33's sub-type
        int32_t content;      // types 15 and 26: the content's type
        const char* calls;
        VeloqErrorCode answer;
        int32_t typeAfter;
        int32_t field8; // image-block field 8 afterwards, -1 not looked at
    };
    // Type 33 is routed by sub-type: 1 goes to the read entry, 10 to the further one, and 5 to
    // neither, yet still succeeds. Types 15 and 26 read first and ask for the content only after
    // VE_NOT_PICTOR; content 15 then leads to the further entry, while with content 26 the first
    // failure stands. Types 100, 101, 108 and 150 are answered without any entry being called.
    const Case cases[] = {
        {1, true, VE_SUCCESS, 0, 0, "entry0", VE_SUCCESS, 1, -1},
        {6, true, VE_SUCCESS, 0, 0, "entry0", VE_SUCCESS, 6, -1},
        {17, false, VE_SUCCESS, 0, 0, "entry0", VE_SUCCESS, 17, -1},
        {33, true, VE_SUCCESS, 1, 0, "subtype,entry0", VE_SUCCESS, 33, 101},
        {33, true, VE_SUCCESS, 10, 0, "subtype,entry1", VE_SUCCESS, 33, 100},
        {33, true, VE_SUCCESS, 5, 0, "subtype", VE_SUCCESS, 33, 0},
        {15, true, VE_NOT_PICTOR, 0, 15, "entry0,content,entry1", VE_SUCCESS, 15, -1},
        {26, true, VE_NOT_PICTOR, 0, 15, "entry0,content,entry1", VE_SUCCESS, 15, -1},
        {15, false, VE_NOT_PICTOR, 0, 26, "entry0,content", VE_NOT_PICTOR, 15, -1},
        {100, true, VE_SUCCESS, 0, 0, "", VE_SUCCESS, 100, -1},
        {101, true, VE_SUCCESS, 0, 0, "", VE_FILE_TYPE_NOT_READABLE, 101, -1},
        {108, false, VE_SUCCESS, 0, 0, "", VE_FILE_TYPE_NOT_READABLE, 108, -1},
        // No entry, no filter: describe-only probes the file, a load that gets no image fails.
        {2, false, VE_SUCCESS, 0, 0, "", VE_SUCCESS, 2, -1},
        {2, true, VE_SUCCESS, 0, 0, "", VE_UNKNOWN_FILE_TYPE, 2, -1},
        {150, true, VE_SUCCESS, 0, 0, "", VE_INVALID_PARAMETER, 150, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.type << (c.load ? " load" : " describe") << " sub " << c.sub);
        g_calls.clear();
        g_answer[0] = c.first;
        g_subType = c.sub;
        g_contentType = c.content;
        CFormatJobs jobs(m_catalogue.get());
        Job job;
        Start(job, c.type, c.load, m_file);
        // With false there is no retry by name. The failing describe case of type 15 thus keeps
        // its type, although the file is named .png.
        EXPECT_EQ(jobs.RunModuleEntry(&job.record, false), c.answer);
        EXPECT_EQ(Calls(), c.calls);
        EXPECT_EQ(job.block.Type(), c.typeAfter);
        if (c.field8 >= 0) {
            EXPECT_EQ(job.block.I32(8), c.field8);
        }
    }
}

// The fake entry does not touch the image block, so the 1 in field 57 can only come from the
// runner.
TEST_F(ModuleJobs, PngReadingMarksTheImageBlock)
{
    CFormatJobs jobs(m_catalogue.get());
    Job job;
    Start(job, 28, true, m_file);
    ASSERT_EQ(jobs.RunModuleEntry(&job.record, false), VE_SUCCESS);
    EXPECT_EQ(job.block.U8(57), 1);
}

TEST_F(ModuleJobs, AFailedReadIsRetriedByNameUnlessFinal)
{
    struct Case
    {
        bool load;
        VeloqErrorCode failure;
        VeloqErrorCode answer;
        // The type can change even when the answer does not: a failed retry in load mode returns
        // the first error but leaves type 28 in the block. A 17 here means that no retry took
        // place.
        int32_t typeAfter;
    };
    // The file is named .png: the retry finds type 28. In load mode the retry's route delivers
    // no image, so the first failure stands; describe-only it probes the file.
    const Case cases[] = {
        {true, VE_NOT_JPEG, VE_NOT_JPEG, 28},
        {false, VE_NOT_JPEG, VE_SUCCESS, 28},
        {true, static_cast<VeloqErrorCode>(503), static_cast<VeloqErrorCode>(503), 17},
        {false, static_cast<VeloqErrorCode>(503), VE_SUCCESS, 28},
        {true, VE_OUT_OF_MEMORY, VE_OUT_OF_MEMORY, 17},
        {false, VE_CANCELLED, VE_CANCELLED, 17},
    };
    // VE_NOT_JPEG is retried in both modes and 503 only when describing. Out of memory and
    // cancellation are final, since reading the file as another type would not help.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.failure << (c.load ? " load" : " describe"));
        // The same answer also stands behind type 28's read entry. A describe case that ends in
        // success therefore cannot have got it from there, as that entry would repeat the failure.
        g_answer[0] = c.failure;
        CFormatJobs jobs(m_catalogue.get());
        Job job;
        Start(job, 17, c.load, m_file);
        EXPECT_EQ(jobs.RunModuleEntry(&job.record, true), c.answer);
        EXPECT_EQ(job.block.Type(), c.typeAfter);
    }
}

TEST_F(ModuleJobs, FinishedReadsShowTheirWarnings)
{
    struct Case
    {
        bool showAll;
        VeloqErrorCode answer;
        std::vector<int32_t> collected;
        std::vector<int32_t> shown;
    };
    // Without the show-all switch 563 is held back while 216 and 202 pass; with it the whole list
    // is shown in the order collected. A failed read shows no warnings, whatever the switch says.
    const Case cases[] = {
        {false, VE_SUCCESS, {563, 216, 202}, {216, 202}},
        {true, VE_SUCCESS, {563, 216}, {563, 216}},
        {true, VE_NOT_JPEG, {216}, {}},
    };
    const std::string jpeg = m_folder.File("picture.jpg");
    // The job opens this file itself, and an empty one would be answered with VE_FILE_EMPTY before
    // any entry ran. The two bytes are the marker that starts a JPEG.
    formats_test::WriteBytes(jpeg, {0xFF, 0xD8});
    for (const Case& c : cases) {
        g_shown.clear();
        g_warnings = c.collected;
        g_answer[0] = c.answer;
        CFormatJobs jobs(m_catalogue.get());
        jobs.SetShowAllWarnings(c.showAll);
        Job job;
        Start(job, 17, true, jpeg);
        // Without a stream from the caller the job has to open its own, which is what makes the
        // check for a closed stream below meaningful.
        job.record.stream = nullptr;
        // Each pass has a new job, so the pointer must be set again before the run; Fake writes
        // the warnings into this host's option body.
        g_host = &job.host;
        EXPECT_EQ(jobs.FinishFormatJob(&job.record), c.answer);
        EXPECT_EQ(g_shown, c.shown);
        EXPECT_EQ(job.record.stream, nullptr) << "the job's own stream is closed";
        job.host.ReleaseAll();
    }
}

TEST_F(ModuleJobs, StreamsOfAJob)
{
    const std::string empty = m_folder.File("empty.jpg");
    formats_test::WriteBytes(empty, {});
    {
        Job job;
        Start(job, 17, false, empty);
        job.record.stream = nullptr;
        // The stream is created and marked as the job's own even though the answer is an error, so
        // CloseJobStream is still needed after a failed open.
        EXPECT_EQ(OpenJobStreamForReading(&job.record), VE_FILE_EMPTY);
        EXPECT_EQ(job.record.streamOwnership, 1);
        CloseJobStream(&job.record);
        EXPECT_EQ(job.record.stream, nullptr);
    }
    {
        // Type 9 always gets a file stream of its own; the caller's is left alone.
        Job job;
        Start(job, 9, false, m_file);
        EXPECT_EQ(OpenJobStream(&job.record), VE_SUCCESS);
        // Start had put the fixture's stream into the record with ownership 0. The open replaces
        // that pointer and sets ownership to 1, so the close that follows concerns the new stream
        // only.
        EXPECT_NE(job.record.stream, &m_stream);
        EXPECT_EQ(job.record.streamOwnership, 1);
        CloseJobStream(&job.record);
        EXPECT_EQ(job.record.stream, nullptr);
    }
    {
        Job job;
        Start(job, 9, false, "");
        EXPECT_EQ(OpenJobStream(&job.record), VE_INVALID_PARAMETER);
    }
}

TEST_F(ModuleJobs, TheRecordTakesBoundedTexts)
{
    Job job;
    Start(job, 17, false, std::string(600, 'a'));
    // 600 characters are cut to 512 and the text is still terminated. Start passes an empty second
    // path, and the record then repeats the first path in its place, cut in the same way.
    EXPECT_EQ(std::strlen(job.record.firstPath), 512u);
    EXPECT_STREQ(job.record.firstPath, job.record.secondPath);
    int32_t type = 28;
    ASSERT_EQ(FillFormatModuleRecord(&job.record, "a", &type, 1, 2, std::string(80, 't').c_str(),
                                     nullptr, "b"),
              VE_SUCCESS);
    // 80 characters are cut to 63, which with the closing zero fills 64 bytes. A second path that
    // is not empty, "b" here, is kept as given.
    EXPECT_EQ(std::strlen(job.record.text), 63u);
    EXPECT_STREQ(job.record.secondPath, "b");
    EXPECT_EQ(job.block.Type(), 28);
    EXPECT_EQ(InitFormatModuleRecord(nullptr, job.host.Table(), nullptr), VE_INVALID_PARAMETER);
    ModuleImageDescription description;
    // A depth of 16 is refused, while 4 is accepted but described with 8 bits per pixel.
    EXPECT_EQ(DescribeImageFormat(&description, 16), VE_INVALID_PARAMETER);
    ASSERT_EQ(DescribeImageFormat(&description, 4), VE_SUCCESS);
    EXPECT_EQ(description.size.bitsPerPixel, 8);
    EXPECT_EQ(description.size.x, 200);
}

TEST_F(ModuleJobs, TypeFolderAndFileJoinAndSplit)
{
    CFormatJobs jobs(m_catalogue.get());
    struct Case
    {
        const char* folder;
        const char* file;
        const char* stored;
        const char* folderBack;
        const char* fileBack;
    };
    // Folder and file are stored in one value with a single semicolon between them, even if the
    // folder already ends in one. An empty folder keeps the separator, so ";b.jpg" splits back
    // into "" and "b.jpg".
    const Case cases[] = {
        {"/home/a", "b.jpg", "/home/a;b.jpg", "/home/a", "b.jpg"},
        {"/home/a;", "b.jpg", "/home/a;b.jpg", "/home/a", "b.jpg"},
        {"", "b.jpg", ";b.jpg", "", "b.jpg"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(jobs.SetTypeFolderAndFile(17, c.folder, c.file), VE_SUCCESS);
        EXPECT_EQ(m_profile->values["Type Folders/17"], c.stored);
        std::string folder, file;
        ASSERT_EQ(jobs.GetTypeFolderAndFile(17, &folder, &file), VE_SUCCESS);
        EXPECT_EQ(folder, c.folderBack);
        EXPECT_EQ(file, c.fileBack);
    }
    // A stored value without a semicolon is taken as a file name alone. The folder starts as "x"
    // to show that it is emptied and not just left untouched.
    m_profile->values["Type Folders/17"] = "only.jpg";
    std::string folder = "x", file;
    ASSERT_EQ(jobs.GetTypeFolderAndFile(17, &folder, &file), VE_SUCCESS);
    EXPECT_EQ(folder, "");
    EXPECT_EQ(file, "only.jpg");
}

TEST_F(ModuleJobs, TypeThirtyEightStandsOnlyWhenADescribeJobConfirmsIt)
{
    // The catalogue lists type 38 where its library is installed.
    if (!m_catalogue->OpenTable().EntryOfType(38)) {
        ASSERT_EQ(m_catalogue->OpenTable().AddTypeEntry(38, "Type 38", "t38", "", "t38", 1, 3, 0),
                  VE_SUCCESS);
    }
    CString extension;
    // The extension is asked from the table and not written as "t38", because an entry that was
    // already listed may use another one.
    ASSERT_EQ(m_catalogue->OpenTable().ExtensionOfType(38, extension), VE_SUCCESS);
    const std::string file = m_folder.File("picture." + std::string(extension));
    formats_test::WriteBytes(file, {7, 7, 7, 7});
    struct Case
    {
        VeloqErrorCode entry;
        int type;
    };
    // The describe job's answer decides: success keeps type 38, and either error turns the result
    // into 0, no type found.
    const Case cases[] = {{VE_SUCCESS, 38}, {static_cast<VeloqErrorCode>(539), 0}, {VE_NOT_GIF, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        g_calls.clear();
        g_answer[0] = c.entry;
        EXPECT_EQ(CFormatJobs(m_catalogue.get()).TypeOfFileByContent(file.c_str(), 0), c.type);
        // Only the first call is compared, "entry0" being six characters long, so further calls
        // after the describe job do not fail the test.
        EXPECT_EQ(Calls().substr(0, 6), "entry0") << "the describe job ran";
    }
    // Other types need no confirmation.
    g_calls.clear();
    EXPECT_EQ(CFormatJobs(m_catalogue.get()).TypeOfFileByContent(m_file.c_str(), 0), 28);
    EXPECT_EQ(Calls(), "");
}

TEST_F(ModuleJobs, TheDescriptionsPaletteComesFromTheFolderSource)
{
    // Without a folder source: the default 8-bit table, 256 entries.
    ModuleImageDescription description;
    ASSERT_EQ(DescribeImageFormat(&description, 24), VE_SUCCESS);
    ASSERT_EQ(description.palette, DefaultDescriptionPalette());
    EXPECT_EQ(description.paletteValue, 256);
    // Both entries fit six levels per colour in steps of 51 with red counting fastest: index 1 is
    // red 51, and index 215 = 5 + 5 * 6 + 5 * 36 has all three at 255.
    const RGBQUAD white = DefaultDescriptionPalette()[215];
    EXPECT_EQ(white.rgbBlue + white.rgbGreen + white.rgbRed, 3 * 255);
    EXPECT_EQ(DefaultDescriptionPalette()[1].rgbRed, 51) << "red counts first";
    // A folder source that also supplies a palette: it lends its own two colours and counts how
    // often the value is asked for. It has to outlive the description, which keeps a pointer to
    // the colours.
    struct Source : formats_test::MemoryProfile
    {
        VeloqErrorCode FillDescriptionPalette(ModuleImageDescription* d) override
        {
            d->palette = colours;
            return answer;
        }
        VeloqErrorCode GetDescriptionPaletteValue(int32_t* value) override
        {
            *value = 2;
            ++valueAsked;
            return VE_SUCCESS;
        }
        RGBQUAD colours[2] = {};
        VeloqErrorCode answer = VE_SUCCESS;
        int valueAsked = 0;
    } source;
    Job job;
    Start(job, 17, false, m_file);
    // Start has already set up this record without a description. Doing it again with one shows
    // that the source given here fills the palette and its value.
    ASSERT_EQ(InitFormatModuleRecord(&job.record, job.host.Table(), &description, &source),
              VE_SUCCESS);
    EXPECT_EQ(description.palette, source.colours);
    EXPECT_EQ(description.paletteValue, 2);
    EXPECT_EQ(description.size.bitsPerPixel, 8);
    // The value is asked only after the palette was given.
    source.answer = VE_OUT_OF_MEMORY;
    EXPECT_EQ(DescribeImageFormat(&description, 8, &source), VE_OUT_OF_MEMORY);
    // The one question dates from the successful call above; the failed palette call added none.
    EXPECT_EQ(source.valueAsked, 1);
}

TEST_F(ModuleJobs, TheCataloguesForwardersReachTheRunners)
{
    // Until the runners install themselves the catalogue answers 101.
    IFormatModuleHost* before = SetFormatModuleHost(nullptr);
    FormatModuleRecord unused{};
    EXPECT_EQ(m_catalogue->PrepareSaveTable(&unused), VE_INVALID_PARAMETER);
    InstallFormatModuleHost();
    // The second pass takes a module's own label and extensions.
    FormatEntrySet texts;
    texts.read = Fake<0>;
    texts.label = "Module pictures";
    texts.extensions = "*.mpx";
    // What comes back is the fixture's fake set, so it has to be restored before TearDown puts
    // back the set from before the test.
    const FormatEntrySet saved = SetFormatEntries(17, &texts);
    // The texts are read during Init, and m_catalogue was initialised before they were set, so a
    // second catalogue is needed. "A.MPX" is then found through "*.mpx", which shows that case
    // does not matter.
    CAppFilterCatalogue catalogue;
    ASSERT_EQ(catalogue.SetFolderSource(m_profile.get()), VE_SUCCESS);
    ASSERT_EQ(catalogue.Init(kAppFileTypes, kAppFileTypeCount, 0, nullptr, nullptr), VE_SUCCESS);
    int type = 0;
    EXPECT_EQ(catalogue.OpenTable().TypeOfExtension("A.MPX", &type, 0), VE_SUCCESS);
    EXPECT_EQ(type, 17);
    // The three save steps over a writing host: stream, the type's writer, stream closed.
    FormatEntrySet writer;
    // Slot 2 keeps the writer apart from the readers in the log, so "entry2" alone proves that the
    // save called no reading entry.
    writer.write = Fake<2>;
    SetFormatEntries(17, &writer);
    g_calls.clear();
    ModuleImageBlock block;
    block.Reset(17);
    test_dibs::DibSpec spec;
    spec.bits = 24;
    MemoryHandle image = test_dibs::MakeDib(spec);
    CFrameParamHostB host;
    ASSERT_EQ(host.BindImage(nullptr, &block, image, nullptr), VE_SUCCESS);
    FormatModuleRecord record;
    ASSERT_EQ(InitFormatModuleRecord(&record, host.Table(), nullptr), VE_SUCCESS);
    int32_t seventeen = 17;
    const std::string out = m_folder.File("out.jpg");
    ASSERT_EQ(FillFormatModuleRecord(&record, out.c_str(), &seventeen, 0, 0, "", nullptr, ""),
              VE_SUCCESS);
    EXPECT_EQ(catalogue.PrepareSaveTable(&record), VE_SUCCESS);
    EXPECT_EQ(Calls(), "entry2");
    EXPECT_EQ(record.stream, nullptr);
    // The save check through QuerySaveTable: a 24-bit picture as GIF is reduced.
    block.Reset(10);
    ISaveChecks::Request request;
    request.bits = 24;
    request.imageBlock = &block;
    request.image = image;
    MemoryHandle converted = nullptr;
    EXPECT_EQ(catalogue.QuerySaveTable(&request, 0, &converted), VE_SUCCESS);
    ASSERT_NE(converted, nullptr);
    // The converted picture is a handle of its own. The source image stays with the caller, so
    // both are freed here.
    PLK_GlobalFree(converted, __FILE__, __LINE__);
    PLK_GlobalFree(image, __FILE__, __LINE__);
    SetFormatEntries(17, saved.read || saved.write ? &saved : nullptr);
    SetFormatModuleHost(before);
}

} // namespace
