// The save check: per type, depth and flags, the questions asked in order, the conversion made
// and the answer; "no" leaves the image untouched, the profile setting asks nothing.
#include "catalogue_test_support.h"
#include "formats_test_support.h"

#include <formats/filter_catalogue.h>
#include <formats/format_services.h>
#include <formats/image_preparation.h>
#include <formats/module_image_block.h>
#include <model/dib_operations.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Texts of the questions asked, in order, one entry per call of the seam. The list outlives a call
// and a table row, so it has to be cleared before each check that compares it.
std::vector<std::string> g_asked;
// The answer RecordQuestion gives: VE_SUCCESS stands for yes, VE_CANCELLED for no. A test that
// changes it must set it back before a check that expects a yes.
VeloqErrorCode g_reply = VE_SUCCESS;

// Takes the place of the question box. It gets no context of its own, so what it hears and what it
// answers pass through the two globals above; the second argument is ignored.
VeloqErrorCode RecordQuestion(const char* text, const char*)
{
    g_asked.push_back(text);
    return g_reply;
}

// Joins the loaded texts with a blank line between them. No separator goes in front of the first
// text, so a single id gives just its own text, which the tests below rely on when they join ids
// one at a time.
std::string Texts(std::initializer_list<int> ids)
{
    std::string text;
    for (int id : ids) {
        char part[512] = {};
        LoadText(id, part, sizeof part);
        if (!text.empty())
            text += "\n\n";
        text += part;
    }
    return text;
}

// Builds an 8 x 6 packed DIB: a 40-byte header, four bytes per colour, then rows padded to four
// bytes. At 8 bits that is 40 + 1024 + 8 * 6 = 1112 bytes; at 24 bits there is no colour table and
// it is 40 + 24 * 6 = 184. The caller frees the handle with PLK_GlobalFree.
MemoryHandle Dib(int bits, bool grey)
{
    const int colours = bits <= 8 ? 1 << bits : 0;
    const unsigned long bytes = 40 + 4 * colours + ((8 * bits + 31) / 32) * 4 * 6;
    MemoryHandle handle = PLK_GlobalAlloc(0x42, bytes, __FILE__, __LINE__);
    auto* p = static_cast<uint8_t*>(PLK_GlobalLock(handle, __FILE__, __LINE__));
    const int32_t header[] = {40, 8, 6};
    std::memcpy(p, header, sizeof header);
    p[12] = 1;
    p[14] = uint8_t(bits);
    std::memcpy(p + 32, &colours, 4);
    for (int i = 0; i < colours; ++i) {
        // A grey table climbs evenly from 0 to 255, at 4 bits in steps of 17. In the other table
        // green runs at its own rate: at 1 bit, entry 1 becomes 37, 11, 37, so even the two-colour
        // table is not grey.
        const uint8_t level = uint8_t(grey ? i * 255 / (colours - 1) : (i * 37) & 0xFF);
        p[40 + 4 * i] = level;
        p[40 + 4 * i + 1] = grey ? level : uint8_t(i * 11);
        p[40 + 4 * i + 2] = level;
    }
    for (unsigned long i = 40 + 4 * colours; i < bytes; ++i)
        p[i] = uint8_t(i * 7);
    PLK_GlobalUnlock(handle, __FILE__, __LINE__);
    return handle;
}

// The catalogue is given a bare pointer to the profile, so the profile is made first and the
// catalogue is dropped first. The question seam is static and would stay set for later tests, so
// the previous one is kept and put back.
class ImagePreparation : public formats_test::PaliskTest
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
        m_previous = CImagePreparation::SetQuestionSeam(RecordQuestion);
        g_asked.clear();
        g_reply = VE_SUCCESS;
    }
    void TearDown() override
    {
        CImagePreparation::SetQuestionSeam(m_previous);
        m_catalogue.reset();
        PaliskTest::TearDown();
    }

    formats_test::TempFolder m_folder;
    std::unique_ptr<formats_test::MemoryProfile> m_profile;
    std::unique_ptr<CAppFilterCatalogue> m_catalogue;
    CImagePreparation::QuestionSeam m_previous = nullptr;
};

TEST_F(ImagePreparation, TypesDepthsAndFlagsGiveQuestionsAndConversions)
{
    struct Case
    {
        const char* name;
        int type;
        int bits;
        bool grey;
        // Pairs of offset and value, written into the image block after Reset so that they replace
        // what Reset left there.
        std::vector<std::pair<size_t, int32_t>> fields;
        bool layered;
        int pages;
        // False takes away the box, not the conversion: the type 9 row at 4 bits still comes out
        // at 24 bits with nothing asked.
        bool mayAsk;
        // One inner list per box, with the ids of the texts joined in it. The layered 24-bit row
        // of type 28 expects a single box holding 19, 41 and 42, not three boxes.
        std::vector<std::vector<int>> questions;
        int bitsAfter; // 0: no conversion
    };
    // Several rows differ in one input and so show what decides. The two type 17 rows at 8 bits
    // differ only in the grey flag and table: colour goes to 24 bits, grey is accepted. The two
    // type 36 rows with coding 7 differ only at offset 27: value 2 converts to 24 bits, value 1
    // keeps 8.
    const Case cases[] = {
        {"bmp 1-bit to 4", 1, 1, false, {}, false, 0, true, {{21, 42}}, 4},
        {"bmp 24 reduced", 1, 24, false, {}, false, 0, true, {{33, 42}}, 8},
        {"bmp os2 accepted", 1, 24, false, {{8, 10}}, false, 0, true, {}, 0},
        {"bmp layered generic", 1, 8, false, {}, true, 2, true, {{19, 40, 42}}, 0},
        {"bmp pages generic", 1, 8, false, {}, false, 2, true, {{43, 42}}, 0},
        {"jpeg 8 to 24", 17, 8, false, {{12, 1}, {20, 10}}, false, 0, true, {{25, 42}}, 24},
        {"jpeg grey accepted", 17, 8, true, {{12, 1}, {20, 10}}, false, 0, true, {}, 0},
        {"jpeg 1 to grey", 17, 1, false, {{12, 1}, {20, 10}}, false, 0, true, {{27, 42}}, 8},
        {"jpeg flagged 4 to grey", 17, 4, true, {{12, 1}, {20, 10}}, false, 0, true, {{23, 42}}, 8},
        {"webp 4 silently to 24", 9, 4, false, {{12, 1}, {20, 10}}, false, 0, false, {}, 24},
        {"gif 24 reduced", 10, 24, false, {}, false, 1, true, {{33, 40, 42}}, 8},
        {"png layered colour", 28, 24, false, {}, true, 2, true, {{19, 41, 42}}, 0},
        {"png layered other", 28, 8, false, {}, true, 2, true, {{19, 46, 42}}, 0},
        {"png pages colour", 28, 24, false, {}, false, 2, true, {{44, 42}}, 0},
        {"png pages other", 28, 1, false, {}, false, 2, true, {{45, 42}}, 0},
        {"png no asking", 28, 1, false, {}, true, 2, false, {}, 0},
        {"tiff g4 to 1", 36, 8, false, {{12, 5}}, false, 0, true, {{29, 42}}, 1},
        {"tiff g4 1-bit layered", 36, 1, false, {{12, 5}}, true, 0, true, {{19, 42}}, 0},
        {"tiff rgb of 8", 36, 8, false, {{12, 7}, {27, 2}}, false, 0, true, {{25, 42}}, 24},
        {"tiff keep 8 silently", 36, 8, false, {{12, 7}, {27, 1}}, false, 0, true, {}, 0},
        {"tiff bad coding is 2", 36, 24, false, {{12, 40}}, false, 0, true, {}, 0},
        {"own 7 keeps layers", 7, 24, false, {}, true, 0, true, {{19, 42}}, 0},
    };
    // Pins one real text first. If texts failed to load and came back empty, the comparisons below
    // could match without proving anything.
    ASSERT_EQ(Texts({42}), "Do you want to go on?");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_asked.clear();
        ModuleImageBlock block;
        block.Reset(c.type);
        for (auto [offset, value] : c.fields) {
            // The field at offset 20 is 16 bits wide; a 32-bit write there would also overwrite
            // the two bytes after it.
            if (offset == 20)
                block.SetU16(offset, uint16_t(value));
            else
                block.SetI32(offset, value);
        }
        MemoryHandle image = Dib(c.bits, c.grey);
        ISaveChecks::Request request;
        request.mayAsk = c.mayAsk;
        request.layered = c.layered;
        request.bits = uint16_t(c.bits);
        request.flag = c.grey;
        request.imageBlock = &block;
        request.image = image;
        request.pageCount = c.pages;
        CImagePreparation checks(m_catalogue.get());
        MemoryHandle converted = nullptr;
        EXPECT_EQ(checks.PrepareImageForSave(request, &converted), VE_SUCCESS);
        std::vector<std::string> expected;
        for (const auto& ids : c.questions) {
            // Gives the same string as Texts would for the whole list. The ids sit in a vector,
            // which Texts does not take, so they are loaded one at a time.
            std::string text;
            for (int id : ids)
                text += (text.empty() ? "" : "\n\n") + Texts({id});
            expected.push_back(text);
        }
        EXPECT_EQ(g_asked, expected);
        if (c.bitsAfter == 0) {
            EXPECT_EQ(converted, nullptr);
        } else {
            ASSERT_NE(converted, nullptr);
            EXPECT_EQ(GetDibBitCount(converted), c.bitsAfter);
            // The conversion is a handle of its own, owned by the caller, so it is freed apart
            // from the source image.
            PLK_GlobalFree(converted, __FILE__, __LINE__);
        }
        PLK_GlobalFree(image, __FILE__, __LINE__);
    }
}

TEST_F(ImagePreparation, NoLeavesTheImageAndSuppressionAsksNothing)
{
    ModuleImageBlock block;
    block.Reset(1);
    MemoryHandle image = Dib(24, false);
    // Copies the whole memory block, header and colours included, so a change anywhere in it would
    // show. The handle is locked once for each end of the range, hence the two unlocks.
    const formats_test::Bytes before(
        static_cast<uint8_t*>(PLK_GlobalLock(image, __FILE__, __LINE__)),
        static_cast<uint8_t*>(PLK_GlobalLock(image, __FILE__, __LINE__)) +
            PLK_GlobalSize(image, __FILE__, __LINE__));
    PLK_GlobalUnlock(image, __FILE__, __LINE__);
    PLK_GlobalUnlock(image, __FILE__, __LINE__);
    ISaveChecks::Request request;
    request.mayAsk = true;
    request.bits = 24;
    request.imageBlock = &block;
    request.image = image;
    CImagePreparation checks(m_catalogue.get());
    MemoryHandle converted = nullptr;
    g_reply = VE_CANCELLED;
    // The answer comes back as the result, so a caller can tell a refusal from an image that needs
    // no conversion; both leave the converted handle null.
    EXPECT_EQ(checks.PrepareImageForSave(request, &converted), VE_CANCELLED);
    EXPECT_EQ(converted, nullptr);
    auto* now = static_cast<uint8_t*>(PLK_GlobalLock(image, __FILE__, __LINE__));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), now));
    PLK_GlobalUnlock(image, __FILE__, __LINE__);
    // The setting answers yes for the user: no box, and the conversion runs.
    m_profile->values[formats_test::MemoryProfile::Key(kSaveQuestionSection, kSaveQuestionKey)] =
        "1";
    // The refused call left its text in the list. The reply is still VE_CANCELLED, so success
    // below can only mean that the seam was not consulted.
    g_asked.clear();
    EXPECT_EQ(checks.PrepareImageForSave(request, &converted), VE_SUCCESS);
    EXPECT_TRUE(g_asked.empty());
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(GetDibBitCount(converted), 8);
    PLK_GlobalFree(converted, __FILE__, __LINE__);
    // A type the save table does not hold.
    block.Reset(21);
    // The request points at the block, so the Reset above changes the type this call sees.
    EXPECT_EQ(checks.PrepareImageForSave(request, &converted), VE_INVALID_PARAMETER);
    PLK_GlobalFree(image, __FILE__, __LINE__);
}

} // namespace

namespace {

MemoryHandle Sized(int width, int height, int bits)
{
    test_dibs::DibSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bits = uint16_t(bits);
    // Depths under 8 get a table of zeroed entries, and at 1 bit the second is made white, giving
    // plain black and white.
    if (bits <= 8)
        spec.colours = bits == 8 ? test_dibs::GreyRamp() : std::vector<RGBQUAD>(size_t(1) << bits);
    if (bits == 1)
        spec.colours[1] = RGBQUAD{255, 255, 255, 0};
    // A checkerboard of the values 0 and 1, which fit a pixel of any depth used here.
    spec.pixel = [](int64_t x, int64_t y) { return uint32_t((x + y) & 1); };
    return test_dibs::MakeDib(spec);
}

// Types 20 and 33 (field 8 = 100) take one size: the file block's first dimension (offset 4)
// against 720 or 192, its second (offset 8) against 576 or 256; the image's width goes with
// offset 8.
TEST_F(ImagePreparation, FixedSizeTypesAreSizedThenMadeOneBit)
{
    struct Case
    {
        const char* name;
        int type;
        // Decides how type 33 is treated: 100 asks for the fixed size, 101 gives the question and
        // the 4-bit result of a 1-bit image of type 1, and 7 leaves the image as it is.
        int32_t field8;
        int width, height, bits; // the image
        std::vector<int> question;
        int widthAfter, heightAfter, bitsAfter; // 0: nothing converted
    };
    const Case cases[] = {
        {"20 exact 1-bit", 20, 0, 576, 720, 1, {}, 0, 0, 0},
        {"20 larger 8-bit", 20, 0, 600, 800, 8, {39, 42}, 576, 720, 1},
        {"20 smaller 1-bit on its page", 20, 0, 100, 50, 1, {39, 42}, 576, 720, 1},
        {"33 sized exactly", 33, 100, 100, 80, 8, {37, 42}, 256, 192, 1},
        {"33 exact 1-bit", 33, 100, 256, 192, 1, {}, 0, 0, 0},
        {"33 as bmp", 33, 101, 40, 30, 1, {21, 42}, 40, 30, 4},
        {"33 other", 33, 7, 40, 30, 24, {}, 0, 0, 0},
    };
    // The catalogue lists these types only where their libraries are installed.
    for (int type : {20, 33}) {
        // Without an entry in the save table the check would end in VE_INVALID_PARAMETER, as it
        // does for type 21 above, before any size is looked at.
        const std::string extension = "x" + std::to_string(type);
        ASSERT_EQ(m_catalogue->SaveTable().AddTypeEntry(type, "Fixed size", extension.c_str(), "",
                                                        extension.c_str(), 1, 3, 0),
                  VE_SUCCESS);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_asked.clear();
        ModuleImageBlock block;
        block.Reset(c.type);
        block.SetI32(8, c.field8);
        MemoryHandle image = Sized(c.width, c.height, c.bits);
        ISaveChecks::Request request;
        request.mayAsk = true;
        // The size travels in the request as well as in the DIB, so both are taken from the same
        // row.
        request.height = c.height;
        request.width = c.width;
        request.bits = uint16_t(c.bits);
        request.imageBlock = &block;
        request.image = image;
        CImagePreparation checks(m_catalogue.get());
        MemoryHandle converted = nullptr;
        EXPECT_EQ(checks.PrepareImageForSave(request, &converted), VE_SUCCESS);
        std::vector<std::string> expected;
        if (!c.question.empty()) {
            std::string text;
            for (int id : c.question)
                text += (text.empty() ? "" : "\n\n") + Texts({id});
            expected.push_back(text);
        }
        EXPECT_EQ(g_asked, expected);
        if (c.bitsAfter == 0) {
            EXPECT_EQ(converted, nullptr);
        } else {
            ASSERT_NE(converted, nullptr);
            EXPECT_EQ(GetDibBitCount(converted), c.bitsAfter);
            EXPECT_EQ(GetDibSizeFromHandle(converted).cx, c.widthAfter);
            EXPECT_EQ(GetDibSizeFromHandle(converted).cy, c.heightAfter);
            PLK_GlobalFree(converted, __FILE__, __LINE__);
        }
        // "No" converts nothing and leaves nothing behind.
        if (!c.question.empty()) {
            g_reply = VE_CANCELLED;
            EXPECT_EQ(checks.PrepareImageForSave(request, &converted), VE_CANCELLED);
            // The handle still holds the value freed a few lines up, so null here shows that the
            // refused call itself cleared it.
            EXPECT_EQ(converted, nullptr);
            // The reply outlives the row; left at VE_CANCELLED it would refuse the next row's
            // question.
            g_reply = VE_SUCCESS;
        }
        PLK_GlobalFree(image, __FILE__, __LINE__);
    }
}

} // namespace
