// Kind-4 entries over a fake probe object: describing a file, reading its pages and picture,
// writing through it, the requirement check (conversion kinds, the size rule) and the type-38
// confirmation of the content test.
#include "catalogue_test_support.h"
#include "formats_test_support.h"

#include <formats/filter_catalogue.h>
#include <formats/format_services.h>
#include <formats/image_preparation.h>
#include <formats/module_jobs.h>
#include <formats/module_probe.h>
#include <model/dib_operations.h>
#include <model/image_services.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The fake probe's type number, which SetUp enters into the open and the save table alike.
constexpr int kProbeType = 90;

MemoryHandle Picture(int width, int height, int bits)
{
    test_dibs::DibSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bits = uint16_t(bits);
    // Indexed pictures on a colour table that is no grey ramp: unflagged.
    for (int i = 0; bits <= 8 && i < (1 << bits); ++i)
        spec.colours.push_back(RGBQUAD{BYTE(i), 0, BYTE(255 - i), 0});
    // Indexed pixels alternate between 0 and 1, which are valid indices at every indexed depth, 1
    // bit included.
    spec.pixel = [bits](int64_t x, int64_t) { return uint32_t(bits == 24 ? x * 40 : x & 1); };
    return test_dibs::MakeDib(spec);
}

// Each method hands out what the test put into the public fields or records what it was given. One
// object serves both tables, and the single answer field is shared by describing, reading, the
// requirement query and writing.
class FakeProbe final : public IFormatProbeObject
{
  public:
    // The object is a member of the fixture, so releasing it must not delete it.
    void Release(void*) override {}
    // The probe claims no file, which leaves the .prb extension to lead to its type.
    bool Claims(void*, const char*, uint8_t*) override { return false; }

    VeloqErrorCode Describe(void*, const char*, ProbeDescription* d) override
    {
        *d = description;
        return answer;
    }
    // The picture and the page list are handed over even when the answer is a failure, so the
    // caller has to free them in that case as well. The reported count and the listed pages are
    // separate fields and can be made to disagree.
    VeloqErrorCode ReadPages(void*, const char*, uint16_t* count, MemoryHandle* pages,
                             MemoryHandle* image, ModuleStatusBlock* status) override
    {
        statusSeen = status != nullptr;
        *count = pageCount;
        *image = Picture(6, 4, 24);
        // The list holds listed pages, each with an image of its own.
        *pages = PLK_GlobalAlloc(0x42, ModulePageRecord::kSize * listed, __FILE__, __LINE__);
        auto* bytes = static_cast<uint8_t*>(PLK_GlobalLock(*pages, __FILE__, __LINE__));
        for (int i = 0; i < listed; ++i) {
            uint8_t* at = bytes + i * ModulePageRecord::kSize;
            // 300 - 44 is 256 bytes, so the name fills offsets 4 to 259 and ends right against the
            // image token at 260. Code that looks for a closing zero has to stop at the field's
            // end.
            std::memset(at + 4, 'p', 300 - 44); // a name without its end inside the record
            const uint32_t token = ModuleTokenOf(Picture(2, 2, 8));
            std::memcpy(at + 260, &token, 4);
        }
        PLK_GlobalUnlock(*pages, __FILE__, __LINE__);
        return answer;
    }
    VeloqErrorCode Requirements(void*, ProbeRequirement* q) override
    {
        *q = requirement;
        return answer;
    }
    VeloqErrorCode Write(void*, const char* path, MemoryHandle image, int count, MemoryHandle pages,
                         ModuleStatusBlock*) override
    {
        // Only the size is kept, not the handle, because the image remains the caller's and may be
        // freed before the test looks.
        written = GetDibSizeFromHandle(image);
        writtenCount = count;
        writtenPath = path;
        return answer;
    }

    VeloqErrorCode answer = VE_SUCCESS;
    ProbeDescription description{};
    ProbeRequirement requirement{};
    uint16_t pageCount = 2;
    int listed = 2;
    bool statusSeen = false;
    SIZE written{0, 0};
    // Starts at -1 so that a save with no pages, which passes 0, can be told from a writer that
    // was never called.
    int writtenCount = -1;
    std::string writtenPath;
};

std::vector<std::string> g_asked;
// Success lets the conversion go ahead, as if the user had agreed, and the text is kept for
// comparison.
VeloqErrorCode RecordQuestion(const char* text, const char*)
{
    g_asked.push_back(text);
    return VE_SUCCESS;
}

class ModuleProbe : public formats_test::PaliskTest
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
        // Reading looks types up in the open table and saving in the save table, so the entry goes
        // into both with the same probe object.
        for (CFileTypeTable* table : {&m_catalogue->OpenTable(), &m_catalogue->SaveTable()})
            ASSERT_EQ(table->AddTypeEntry(kProbeType, "Probe pictures", "prb", "", "prb", 4, 3, 0,
                                          &m_probe, &m_probe),
                      VE_SUCCESS);
        m_file = m_folder.File("picture.prb");
        formats_test::WriteBytes(m_file, {1, 2, 3, 4});
        m_previous = CImagePreparation::SetQuestionSeam(RecordQuestion);
        g_asked.clear();
    }
    void TearDown() override
    {
        CImagePreparation::SetQuestionSeam(m_previous);
        m_catalogue.reset();
        PaliskTest::TearDown();
    }

    // The catalogue's tables hold the address of this object. It is declared first and so
    // destroyed last, and TearDown drops the catalogue before that.
    FakeProbe m_probe;
    formats_test::TempFolder m_folder;
    std::unique_ptr<formats_test::MemoryProfile> m_profile;
    std::unique_ptr<CAppFilterCatalogue> m_catalogue;
    std::string m_file;
    CImagePreparation::QuestionSeam m_previous = nullptr;
};

TEST_F(ModuleProbe, DescribingCopiesOnlyThePresentFields)
{
    ProbeDescription& d = m_probe.description;
    d.hasBits = 1;
    d.bits = 8;
    d.hasSize = 1;
    d.width = 64;
    d.height = 48;
    d.hasField12 = 1;
    d.field12 = 7;
    d.hasResolution = 1;
    d.resolution = 300.0;
    d.unit = 1;
    d.valueC = 99; // not present: stays 0
    ModuleParamBlock params;
    int32_t type = 0;
    ASSERT_EQ(CFormatJobs(m_catalogue.get()).DescribeFile(m_file.c_str(), &params, &type),
              VE_SUCCESS);
    EXPECT_EQ(type, kProbeType);
    EXPECT_EQ(+params.file.width, 64);
    EXPECT_EQ(+params.file.height, 48);
    EXPECT_EQ(+params.file.bitsPerPixel, 8);
    EXPECT_EQ(+params.file.bitsPerPixelAgain, 8);
    EXPECT_EQ(+params.file.valueC, 0);
    // The probe gave no frame count, so the 1 is filled in by the describe job.
    EXPECT_EQ(+params.file.frameCount, 1);
    EXPECT_DOUBLE_EQ(+params.file.resolution, 300.0);
    EXPECT_EQ(params.image.I32(12), 7);
    m_probe.answer = VE_FILE_CORRUPTED;
    EXPECT_EQ(CFormatJobs(m_catalogue.get()).DescribeFile(m_file.c_str(), &params, &type),
              VE_FILE_CORRUPTED);
}

TEST_F(ModuleProbe, PagesAndPictureAreTakenOrFreed)
{
    struct Case
    {
        const char* name;
        uint16_t count;
        int listed;
        VeloqErrorCode probe;
        VeloqErrorCode answer;
    };
    // The host here keeps no pages (entry 0 false): every page image is freed with the list.
    const Case cases[] = {
        {"two pages", 2, 2, VE_SUCCESS, VE_SUCCESS},
        {"no pages", 0, 0, VE_SUCCESS, VE_SUCCESS},
        {"a count the list cannot hold", 3, 2, VE_SUCCESS, VE_FILE_CORRUPTED},
        {"the probe fails", 2, 2, VE_NOT_JPEG, VE_NOT_JPEG},
    };
    // The count is checked against the size of the list: three pages need three records, and a
    // list with room for two is answered as corrupted. An empty list with a count of 0 is fine,
    // and the picture is still delivered.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_probe.pageCount = c.count;
        m_probe.listed = c.listed;
        m_probe.answer = c.probe;
        ModuleImageBlock block;
        block.Reset(kProbeType);
        MemoryHandle image = nullptr;
        EXPECT_EQ(CFormatJobs(m_catalogue.get())
                      .LoadIntoImageHandle(m_file.c_str(), &block, &image, nullptr),
                  c.answer);
        EXPECT_FALSE(m_probe.statusSeen) << "no status block without both callbacks";
        if (c.answer == VE_SUCCESS) {
            ASSERT_NE(image, nullptr);
            // A width of 6 identifies the probe's main picture; the page images are 2 x 2.
            EXPECT_EQ(GetDibSizeFromHandle(image).cx, 6);
            PLK_GlobalFree(image, __FILE__, __LINE__);
        } else {
            // The fake always hands over a picture, so a null handle here means that the job
            // withheld it after the failure.
            EXPECT_EQ(image, nullptr);
        }
    }
}

TEST_F(ModuleProbe, WritingGoesThroughTheProbe)
{
    ModuleImageBlock block;
    block.Reset(kProbeType);
    MemoryHandle image = Picture(5, 3, 24);
    // The image already has 24 bits, so the requirement check finds nothing to convert and the
    // writer gets the picture at its own width of 5.
    m_probe.requirement.accepts24 = 1;
    CImagePreparation checks(m_catalogue.get());
    const std::string out = m_folder.File("out.prb");
    EXPECT_EQ(CFormatJobs(m_catalogue.get())
                  .SaveImage(out.c_str(), &block, image, nullptr, &checks, nullptr),
              VE_SUCCESS);
    EXPECT_EQ(m_probe.written.cx, 5);
    EXPECT_EQ(m_probe.writtenCount, 0);
    EXPECT_EQ(m_probe.writtenPath, out);
    // Requirements returns the same field, so with the checks passed in the save could fail before
    // writing. This call goes without them, and the error comes from Write.
    m_probe.answer = VE_FILE_WRITE;
    EXPECT_EQ(CFormatJobs(m_catalogue.get())
                  .SaveImage(out.c_str(), &block, image, nullptr, nullptr, nullptr),
              VE_FILE_WRITE);
    PLK_GlobalFree(image, __FILE__, __LINE__);
}

TEST(ProbeSizeRule, TargetsKeepTheRatioAndStayAboveZero)
{
    struct Case
    {
        const char* name;
        bool upper;
        int32_t u1, u2;
        bool lower;
        int32_t l1, l2;
        int32_t d1, d2;
        VeloqErrorCode answer;
        int32_t t1, t2;
    };
    // 1000 x 500 under 800 x 600 becomes 800 and 500 * 800 / 1000 = 400. For 300 x 200 under 100 x
    // 100 the second side is 66.67, cut to 66. With only a lower bound of 200 x 200, 100 x 50 has
    // to grow fourfold before its shorter side reaches 200.
    const Case cases[] = {
        {"upper, first too large", true, 800, 600, false, 0, 0, 1000, 500, VE_SUCCESS, 800, 400},
        {"upper, second too large", true, 800, 600, false, 0, 0, 500, 1000, VE_SUCCESS, 300, 600},
        {"upper, ratio truncated", true, 100, 100, false, 0, 0, 300, 200, VE_SUCCESS, 100, 66},
        {"upper, fits", true, 300, 200, false, 0, 0, 300, 200, VE_SUCCESS, 300, 200},
        {"lower only", false, 0, 0, true, 200, 200, 100, 50, VE_SUCCESS, 400, 200},
        {"both", true, 800, 600, true, 100, 450, 1000, 500, VE_SUCCESS, 800, 450},
        {"upper below lower", true, 100, 100, true, 200, 50, 10, 10, VE_INVALID_PARAMETER, 0, 0},
        {"neither", false, 0, 0, false, 0, 0, 10, 10, VE_INVALID_PARAMETER, 0, 0},
        {"very wide", true, 100, 100, false, 0, 0, 100000, 1, VE_SUCCESS, 100, 1},
        {"no height", true, 100, 100, false, 0, 0, 10, 0, VE_INVALID_PARAMETER, 0, 0},
    };
    // With both bounds the limits win over the ratio: 1000 x 500 first becomes 800 x 400, then the
    // second side is raised to its lower bound of 450. In the very wide case 1 * 100 / 100000
    // gives 0, which is raised to 1. Targets are compared only on success.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeRequirement q{};
        q.hasUpper = c.upper;
        q.upper[0] = c.u1;
        q.upper[1] = c.u2;
        q.hasLower = c.lower;
        q.lower[0] = c.l1;
        q.lower[1] = c.l2;
        int32_t t1 = 0, t2 = 0;
        EXPECT_EQ(ProbeTargetSize(q, c.d1, c.d2, &t1, &t2), c.answer);
        if (c.answer == VE_SUCCESS) {
            EXPECT_EQ(t1, c.t1);
            EXPECT_EQ(t2, c.t2);
        }
    }
}

TEST_F(ModuleProbe, TheRequirementChoosesTheConversion)
{
    struct Case
    {
        const char* name;
        int bits;
        std::vector<int> accepts; // 1, 4, 8, 80 (flagged 8), 24
        int32_t upper[2];         // 0: no size part
        VeloqErrorCode answer;
        // The number of the text the user is asked with, not a count. A case that converts asks
        // exactly one question, even when size and depth both change.
        int question;  // 0 none
        int bitsAfter; // 0 nothing converted
        bool greyAfter;
        int widthAfter;
    };
    // The picture is 8 x 6.
    const Case cases[] = {
        {"1 accepted", 1, {1, 24}, {0, 0}, VE_SUCCESS, 0, 0, false, 0},
        {"1 to 4", 1, {4, 24}, {0, 0}, VE_SUCCESS, 20, 4, false, 8},
        {"1 to flagged 8", 1, {80, 8}, {0, 0}, VE_SUCCESS, 26, 8, true, 8},
        {"1 to 8", 1, {8, 24}, {0, 0}, VE_SUCCESS, 22, 8, false, 8},
        {"4 to 1", 4, {1}, {0, 0}, VE_SUCCESS, 28, 1, false, 8},
        {"4 to 24", 4, {24, 1}, {0, 0}, VE_SUCCESS, 24, 24, false, 8},
        {"8 into flagged 8", 8, {80, 4}, {0, 0}, VE_SUCCESS, 34, 8, true, 8},
        {"24 reduced to 256", 24, {8, 1}, {0, 0}, VE_SUCCESS, 32, 8, false, 8},
        {"24 reduced to 16", 24, {4}, {0, 0}, VE_SUCCESS, 30, 4, false, 8},
        {"24 sized only", 24, {24}, {4, 3}, VE_SUCCESS, 48, 24, false, 4},
        {"24 sized and made 1-bit", 24, {1}, {4, 3}, VE_SUCCESS, 49, 1, false, 4},
        {"nothing given", 24, {}, {0, 0}, VE_INVALID_PARAMETER, 0, 0, false, 0},
    };
    // The depths are tried in a fixed order, whatever order the case lists them in: a 1-bit
    // picture takes flagged 8 before plain 8, and a 4-bit one takes 24 before 1. The upper bound
    // of 4 x 3 halves the 8 x 6 picture, and its question changes from 48 to 49 when the depth
    // changes too.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_asked.clear();
        ProbeRequirement& q = m_probe.requirement;
        // The probe lives as long as the fixture, so flags from the case before would otherwise
        // still count as accepted.
        q = ProbeRequirement{};
        // The conditional picks the flag itself, and the 1 is assigned to whichever one was
        // chosen. A number other than 1, 4, 8 or 80 sets accepts24.
        for (int a : c.accepts) {
            (a == 1    ? q.accepts1
             : a == 4  ? q.accepts4
             : a == 8  ? q.accepts8
             : a == 80 ? q.acceptsFlagged8
                       : q.accepts24) = 1;
        }
        if (c.upper[0]) {
            q.hasUpper = 1;
            q.upper[0] = c.upper[0];
            q.upper[1] = c.upper[1];
        }
        ModuleImageBlock block;
        block.Reset(kProbeType);
        MemoryHandle image = Picture(8, 6, c.bits);
        ISaveChecks::Request request;
        request.mayAsk = true;
        request.bits = uint16_t(c.bits);
        request.imageBlock = &block;
        request.image = image;
        CImagePreparation checks(m_catalogue.get());
        MemoryHandle converted = nullptr;
        EXPECT_EQ(checks.PrepareImageForSave(request, &converted), c.answer);
        EXPECT_EQ(g_asked.size(), c.question ? 1u : 0u);
        if (c.question && !g_asked.empty()) {
            char text[512] = {};
            // The expected text is loaded by number, so the test checks which question was asked
            // without repeating its wording.
            LoadText(c.question, text, sizeof text);
            EXPECT_EQ(g_asked[0], text);
        }
        if (c.bitsAfter == 0) {
            // No new handle means that the picture can be saved as it is or, in the last case,
            // that the check was refused.
            EXPECT_EQ(converted, nullptr);
        } else if (converted) {
            int width = 0;
            WORD bits = 0;
            BOOL grey = FALSE;
            ASSERT_EQ(ImageInfo(converted, &width, nullptr, &bits, &grey), VE_SUCCESS);
            EXPECT_EQ(bits, c.bitsAfter);
            EXPECT_EQ(grey != FALSE, c.greyAfter);
            EXPECT_EQ(width, c.widthAfter);
            PLK_GlobalFree(converted, __FILE__, __LINE__);
        } else {
            ADD_FAILURE() << "nothing converted";
        }
        // The source picture stays with the caller whether or not it was converted, so it is freed
        // in every case, apart from the converted one.
        PLK_GlobalFree(image, __FILE__, __LINE__);
    }
}

} // namespace
