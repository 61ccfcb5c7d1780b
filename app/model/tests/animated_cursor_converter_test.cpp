// The animated-cursor conversion against a scripted file object: what travels from a file into a
// frame set and back (pictures, masks, delays and rates, texts), progress and its stop, errors.
#include "frame_fixture.h"

#include <model/animated_cursor_converter.h>
#include <model/frame.h>
#include <model/frame_set.h>
#include <model/placed_image.h>

#include <vdibcore/status_control_block.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace model_test;

namespace {

using Bytes = std::vector<uint8_t>;

// One picture with its mask, both held as whole DIBs: header, colour table if there is one, then
// the rows. The same type serves for scripted input and for recorded output, so the two can be
// compared byte by byte.
struct FakeFrame
{
    Bytes image;
    Bytes mask;
};

// What the next file object reads.
struct FakeScript
{
    // Any other code makes Open fail with it and report a count of 0, whatever frames holds.
    VeloqErrorCode openCode = VE_SUCCESS;
    std::vector<FakeFrame> frames;
    // May be shorter than frames. When empty, GetRates hands out a null pointer with a count of 0.
    std::vector<DWORD> rates;
    int defaultRate = 0;
    std::string title, author, thirdText;
    // GetFrame fails with VE_INVALID_ICON for this index; -1 matches no frame, so nothing fails.
    int failingFrame = -1;
};

// What the last file object was given.
struct FakeRecord
{
    std::vector<FakeFrame> added;
    // Runs parallel to added: entry i is the hot spot that came with frame i.
    std::vector<DWORD> hotSpots;
    std::vector<DWORD> rates;
    // Tells a SetRates call with an empty table from no call at all, which rates alone could not.
    bool ratesGiven = false;
    std::string title, author, thirdText;
    // Counts calls of the three text setters together. An empty text that was written and one that
    // was skipped look the same in the strings; this number separates them.
    int textCalls = 0;
    std::string written;
    // File objects constructed minus those destroyed. It has to be back at 0 when a test ends,
    // which TearDown checks.
    int alive = 0;
};

// Global because the converter makes its file object through a factory that takes no arguments, so
// a test has no other way to reach it. SetUp replaces both before each test.
FakeScript g_script;
FakeRecord g_record;

// Copies a DIB known only by its address. The length comes from GetDibSize, itself under test
// here; DibSizeIsHeaderTableAndRows checks that function against fixed numbers. A header it
// refuses gives an empty result, which then fails the caller's comparisons.
Bytes CopyOf(const BYTE* dib)
{
    DWORD size = 0;
    if (CAnimatedCursorConverter::GetDibSize(dib, &size) != VE_SUCCESS)
        return {};
    return Bytes(dib, dib + size);
}

// Plays both directions: the reading methods answer from g_script and the writing methods store
// into g_record. It keeps no state of its own, so the results can still be inspected after the
// converter has destroyed the object.
class FakeCursorFile : public IAnimatedCursorFile
{
  public:
    FakeCursorFile() { ++g_record.alive; }
    ~FakeCursorFile() override { --g_record.alive; }

    VeloqErrorCode Open(const char*, int* count) override
    {
        *count = g_script.openCode == VE_SUCCESS ? static_cast<int>(g_script.frames.size()) : 0;
        return g_script.openCode;
    }
    // Both buffers come from new[] and pass to the caller, which has to release them with
    // delete[].
    VeloqErrorCode GetFrame(int index, BYTE** image, BYTE** mask, DWORD* imageSize,
                            DWORD* maskSize) const override
    {
        // Tested before any output is assigned, so on this error the caller's pointers and sizes
        // keep the values they had.
        if (index == g_script.failingFrame)
            return VE_INVALID_ICON;
        // at() throws on an index outside the script, so a converter that asks for one frame too
        // many fails the test instead of reading past the vector.
        const FakeFrame& frame = g_script.frames.at(static_cast<size_t>(index));
        *image = new BYTE[frame.image.size()];
        *mask = new BYTE[frame.mask.size()];
        // The bytes go out exactly as scripted, and the sizes reported are the scripted lengths,
        // not what the header implies. That is how ImportErrors gets truncated DIBs to the
        // converter.
        std::memcpy(*image, frame.image.data(), frame.image.size());
        std::memcpy(*mask, frame.mask.data(), frame.mask.size());
        *imageSize = static_cast<DWORD>(frame.image.size());
        *maskSize = static_cast<DWORD>(frame.mask.size());
        return VE_SUCCESS;
    }
    // The table is lent, not copied: the pointer leads into g_script and holds until the script is
    // changed.
    VeloqErrorCode GetRates(int* count, const DWORD** rates) const override
    {
        *count = static_cast<int>(g_script.rates.size());
        *rates = g_script.rates.empty() ? nullptr : g_script.rates.data();
        return VE_SUCCESS;
    }
    VeloqErrorCode GetDefaultRate(int* rate) const override
    {
        *rate = g_script.defaultRate;
        return VE_SUCCESS;
    }
    VeloqErrorCode GetTitle(const char** text, int* length) const override
    {
        return Text(g_script.title, text, length);
    }
    VeloqErrorCode GetAuthor(const char** text, int* length) const override
    {
        return Text(g_script.author, text, length);
    }
    VeloqErrorCode GetThirdText(const char** text, int* length) const override
    {
        return Text(g_script.thirdText, text, length);
    }
    VeloqErrorCode AddFrame(int index, DWORD hotSpot, const BYTE* image, const BYTE* mask) override
    {
        // Frames must arrive in order from 0 without gaps, since the index is compared with the
        // number already stored.
        EXPECT_EQ(index, static_cast<int>(g_record.added.size()));
        // Deep copies, so the record does not depend on the converter's buffers after this call.
        g_record.added.push_back({CopyOf(image), CopyOf(mask)});
        g_record.hotSpots.push_back(hotSpot);
        return VE_SUCCESS;
    }
    VeloqErrorCode SetRates(int count, const DWORD* rates) override
    {
        g_record.rates.assign(rates, rates + count);
        g_record.ratesGiven = true;
        return VE_SUCCESS;
    }
    VeloqErrorCode SetTitle(const char* text, int size) override
    {
        return Keep(&g_record.title, text, size);
    }
    VeloqErrorCode SetAuthor(const char* text, int size) override
    {
        return Keep(&g_record.author, text, size);
    }
    VeloqErrorCode SetThirdText(const char* text, int size) override
    {
        return Keep(&g_record.thirdText, text, size);
    }
    VeloqErrorCode Write(const char* fileName) override
    {
        // Stores the name and touches no disk. An empty written therefore means that an export
        // never got as far as writing.
        g_record.written = fileName;
        return VE_SUCCESS;
    }

  private:
    // Lends a pointer into g_script with the length without the terminator. The setters count
    // differently: Keep expects the terminator to be included.
    static VeloqErrorCode Text(const std::string& value, const char** text, int* length)
    {
        *text = value.c_str();
        *length = static_cast<int>(value.size());
        return VE_SUCCESS;
    }
    // Shared by the three setters. It counts the call even if the text is empty, and checks that
    // the size given covers the terminating zero: "Title" has to come with 6.
    static VeloqErrorCode Keep(std::string* into, const char* text, int size)
    {
        ++g_record.textCalls;
        EXPECT_EQ(static_cast<size_t>(size), std::strlen(text) + 1) << "length + 1";
        *into = text;
        return VE_SUCCESS;
    }
};

// The new object belongs to the caller. If it is not deleted, g_record.alive stays above 0 and
// TearDown reports it.
IAnimatedCursorFile* MakeFake()
{
    return new FakeCursorFile();
}

// A factory that yields no object; the converter has to answer VE_OUT_OF_MEMORY instead of using
// the null pointer.
IAnimatedCursorFile* MakeNothing()
{
    return nullptr;
}

// A colour that varies with frame and position, so swapped frames, shifted rows or mirrored
// columns show up. Frame 1 at x 2, y 1 gives 0x406080 + 0x000A22 + 0x130900 = 0x5373A2. Higher
// frames pass 24 bits (frame 9 starts at 0x141E280), so the sum is cut to the range that a pixel
// can hold.
uint32_t Colour(int frame, int64_t x, int64_t y)
{
    return (0x203040u * uint32_t(frame + 1) + 0x000511u * uint32_t(x) + 0x130900u * uint32_t(y)) &
           0xFFFFFF;
}

// A DIB filled from Colour. The default of 24 bits needs no colour table and stores the values
// without loss, so tests can compare pixels with Colour directly.
Bytes Picture(int frame, int width, int height, uint16_t bits = 24)
{
    DibSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bits = bits;
    spec.pixel = [=](int64_t x, int64_t y) { return Colour(frame, x, y); };
    return test_dibs::DibBytes(spec);
}

// A diagonal pattern that covers one pixel in three and shifts with the frame. In frame 0, row 0
// is transparent at x 0 and 3, and row 1 at x 1 and 4; in frame 1, row 0 starts at x 2. A mask
// paired with the wrong frame is thus noticed.
bool Transparent(int frame, int64_t x, int64_t y)
{
    return (x + 2 * y + frame) % 3 == 0;
}

// A 1-bit mask in the cursor sense: bit 1 marks a transparent pixel, bit 0 an opaque one. This is
// the reverse of the 8-bit layer masks, where 0 is transparent and 255 opaque.
Bytes AndMask(int frame, int width, int height)
{
    DibSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bits = 1;
    spec.colours = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
    spec.pixel = [=](int64_t x, int64_t y) { return uint32_t(Transparent(frame, x, y)); };
    return test_dibs::DibBytes(spec);
}

// An 8-bit mask of the values given row by row from the top.
Bytes CoverageMask(int width, int height, const std::vector<uint32_t>& values)
{
    // The lambda reads values[y * width + x] unchecked, so the vector needs at least width *
    // height entries.
    DibSpec spec;
    spec.width = width;
    spec.height = height;
    spec.bits = 8;
    spec.colours = test_dibs::GreyRamp();
    spec.pixel = [=](int64_t x, int64_t y) { return values[static_cast<size_t>(y * width + x)]; };
    return test_dibs::DibBytes(spec);
}

// Gives each test a fresh script and record and no installed factory, then puts the earlier
// factory back and checks that no file object is left.
class ModelAnimatedCursor : public FrameModelTest
{
  protected:
    void SetUp() override
    {
        FrameModelTest::SetUp();
        g_script = FakeScript();
        g_record = FakeRecord();
        // Installs no factory and remembers the one that was there. Converters built without an
        // argument therefore find none until a test installs its own.
        m_previous = SetAnimatedCursorFileFactory(nullptr);
    }
    void TearDown() override
    {
        SetAnimatedCursorFileFactory(m_previous);
        // The test body has ended by now and its local converters are gone, so a count other than
        // 0 is a real leak.
        EXPECT_EQ(g_record.alive, 0) << "file object left behind";
        FrameModelTest::TearDown();
    }

    // A frame of the set with this picture and mask in its layer.
    static void AddFrame(CFrameSet& set, const Bytes& image, const Bytes& mask, int delay)
    {
        CPlacedImage placed;
        MemoryHandle imageHandle = test_dibs::BlockOf(image);
        // An empty mask vector stands for a picture without a mask; SetMaskHandle is then not
        // called.
        MemoryHandle maskHandle = mask.empty() ? nullptr : test_dibs::BlockOf(mask);
        ASSERT_EQ(placed.SetImageHandle(&imageHandle), VE_SUCCESS);
        if (maskHandle != nullptr) {
            ASSERT_EQ(placed.SetMaskHandle(&maskHandle), VE_SUCCESS);
        }
        CAnimFrame* frame = nullptr;
        // The position -1 appends: the export test adds pictures 0, 1, 2 this way and finds them
        // at the same indexes. A failed ASSERT here leaves this helper only, and the test goes on.
        ASSERT_EQ(
            set.InsertFrameFromPlacedImage(&placed, -1, PLACE_AT_ORIGIN, FALSE, FALSE, &frame),
            VE_SUCCESS);
        frame->SetDelay(delay);
    }

    AnimatedCursorFileFactory m_previous = nullptr;
};

// Extends the control block with what the callback needs, because the block is the one thing the
// callback receives.
struct StopAt : StatusControlBlock
{
    // Positions count from 0, so -1 is never met and the run is not stopped.
    int stopAt = -1;
    std::vector<int> positions;
};

int StopAtCallback(StatusControlBlock* block)
{
    // Valid only while this callback is installed in StopAt objects; a plain StatusControlBlock
    // here would be read past its end.
    auto* stop = static_cast<StopAt*>(block);
    // Noted before the decision, so the position at which the run stops is in the list too.
    stop->positions.push_back(block->m_nPosition);
    return block->m_nPosition == stop->stopAt ? 7 : 0;
}

// ---- the DIB helpers

TEST_F(ModelAnimatedCursor, DibSizeIsHeaderTableAndRows)
{
    // The expected size is 40 bytes of header, 4 bytes for each table entry, and rows padded to a
    // multiple of 4. A 3 pixel row at 24 bits takes 9 bytes, padded to 12; a 9 pixel row at 1 bit
    // takes 2, padded to 4. With clrUsed 0 the table has its full length, 16 entries at 4 bits.
    const struct
    {
        int width, height;
        uint16_t bits;
        int64_t clrUsed;
        DWORD size;
    } cases[] = {
        {32, 32, 4, 0, 40 + 64 + 512}, // the icon sizes: table 64, rows 512
        {3, 2, 24, 0, 40 + 12 * 2},    // no table above 8 bits
        {5, 1, 8, 16, 40 + 64 + 8},    // biClrUsed sizes the table
        {9, 2, 1, 0, 40 + 8 + 4 * 2},  {2, 2, 32, 0, 40 + 8 * 2},
    };
    for (const auto& c : cases) {
        DibSpec spec;
        spec.width = c.width;
        spec.height = c.height;
        spec.bits = c.bits;
        spec.clrUsed = c.clrUsed;
        const Bytes dib = test_dibs::DibBytes(spec);
        DWORD size = 0;
        EXPECT_EQ(CAnimatedCursorConverter::GetDibSize(dib.data(), &size), VE_SUCCESS);
        EXPECT_EQ(size, c.size) << c.width << "x" << c.height << "x" << c.bits;
        EXPECT_EQ(size, dib.size());
    }
}

TEST_F(ModelAnimatedCursor, DibSizeRefusesNullAndImplausibleHeaders)
{
    // Starts at 5 so that the later check for 0 shows that the function cleared it on failure.
    DWORD size = 5;
    Bytes dib = Picture(0, 2, 2);
    EXPECT_EQ(CAnimatedCursorConverter::GetDibSize(nullptr, &size), VE_INVALID_PARAMETER);
    EXPECT_EQ(CAnimatedCursorConverter::GetDibSize(dib.data(), nullptr), VE_INVALID_PARAMETER);
    // Each entry spoils one thing in a valid 2x2 header of 24 bits. The huge width would need over
    // 6 billion bytes a row, more than a DWORD holds, so a size computed in 32 bits would wrap to
    // a plausible value.
    const std::function<void(BITMAPINFOHEADER&)> faults[] = {
        [](BITMAPINFOHEADER& h) { h.biCompression = 1; },
        [](BITMAPINFOHEADER& h) { h.biWidth = 0; },
        [](BITMAPINFOHEADER& h) { h.biHeight = -2; },
        [](BITMAPINFOHEADER& h) { h.biBitCount = 3; },
        [](BITMAPINFOHEADER& h) { h.biWidth = 0x7FFFFFFF; },
        [](BITMAPINFOHEADER& h) {
            // An 8-bit picture can address 256 colours, so a table of 1000 entries is refused.
            h.biBitCount = 8;
            h.biClrUsed = 1000;
        },
    };
    for (const auto& fault : faults) {
        // A fresh copy each time, so that the faults do not add up.
        Bytes bad = dib;
        BITMAPINFOHEADER header = test_dibs::HeaderOf(bad);
        fault(header);
        std::memcpy(bad.data(), &header, sizeof header);
        size = 5;
        EXPECT_EQ(CAnimatedCursorConverter::GetDibSize(bad.data(), &size), VE_INVALID_DIB);
        EXPECT_EQ(size, 0u);
        // A non-null marker: the function has to replace it with null, so that a caller that
        // ignores the error is not left with a stale handle.
        MemoryHandle handle = reinterpret_cast<MemoryHandle>(1);
        EXPECT_NE(CAnimatedCursorConverter::CopyDibToHandle(bad.data(), &handle), VE_SUCCESS);
        EXPECT_EQ(handle, nullptr);
    }
}

TEST_F(ModelAnimatedCursor, DibsTravelToHandlesAndBack)
{
    const Bytes dib = Picture(2, 5, 3);
    MemoryHandle handle = nullptr;
    ASSERT_EQ(CAnimatedCursorConverter::CopyDibToHandle(dib.data(), &handle), VE_SUCCESS);
    EXPECT_EQ(BlockBytes(handle), dib);
    // The copy must leave the block unlocked, and so must the copy back below; both directions are
    // checked.
    EXPECT_TRUE(test_dibs::IsUnlocked(handle));
    BYTE* buffer = nullptr;
    DWORD size = 0;
    ASSERT_EQ(CAnimatedCursorConverter::CopyHandleToBuffer(handle, &buffer, &size), VE_SUCCESS);
    EXPECT_EQ(Bytes(buffer, buffer + size), dib);
    EXPECT_TRUE(test_dibs::IsUnlocked(handle));
    // The buffer was allocated for the caller and is released with delete[], while the handle is a
    // memory block and needs FreeBlock.
    delete[] buffer;
    FreeBlock(handle);

    buffer = reinterpret_cast<BYTE*>(1);
    EXPECT_EQ(CAnimatedCursorConverter::CopyHandleToBuffer(nullptr, &buffer), VE_INVALID_PARAMETER);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(CAnimatedCursorConverter::CopyDibToHandle(dib.data(), nullptr), VE_INVALID_PARAMETER);
}

TEST_F(ModelAnimatedCursor, AndMaskBitIsSetBelowHalfCoverage)
{
    // 10 pixels: the threshold pair, the ends, and a second byte of bits.
    const std::vector<uint32_t> values = {0, 127, 128, 255, 1, 200, 64, 129, 126, 0};
    const Bytes mask = CoverageMask(10, 1, values);
    BYTE* made = nullptr;
    ASSERT_EQ(CAnimatedCursorConverter::MakeAndMask(mask.data(), &made), VE_SUCCESS);
    const Bytes bits = CopyOf(made);
    delete[] made;
    const BITMAPINFOHEADER header = test_dibs::HeaderOf(bits);
    EXPECT_EQ(header.biBitCount, 1);
    EXPECT_EQ(header.biClrUsed, 2u);
    EXPECT_EQ(header.biClrImportant, 2u);
    EXPECT_EQ(header.biWidth, 10);
    EXPECT_EQ(header.biHeight, 1);
    // Ten pixels need 2 bytes at 1 bit each, padded to a row of 4.
    EXPECT_EQ(header.biSizeImage, 4u);
    ASSERT_EQ(bits.size(), 40u + 8 + 4);
    for (size_t x = 0; x < values.size(); ++x)
        EXPECT_EQ(test_dibs::PixelAt(bits, int64_t(x), 0), values[x] < 128 ? 1u : 0u) << x;
    // Most significant bit first: 0 (1) 127 (1) 128 (0) 255 (0) 1 (1) 200 (0) 64 (1) 129 (0).
    EXPECT_EQ(bits[48], 0xCA);
}

TEST_F(ModelAnimatedCursor, AndMaskOfOtherDepths)
{
    // A 1-bit mask is an AND mask already.
    const Bytes one = AndMask(0, 7, 3);
    BYTE* made = nullptr;
    ASSERT_EQ(CAnimatedCursorConverter::MakeAndMask(one.data(), &made), VE_SUCCESS);
    // The result equals the input but is a separate buffer, which the caller still has to delete.
    EXPECT_EQ(CopyOf(made), one);
    delete[] made;

    // 4 bits: 0..15 scaled to 0..255, so 7 (119) is transparent and 8 (136) opaque.
    DibSpec spec;
    spec.width = 16;
    spec.height = 1;
    spec.bits = 4;
    spec.pixel = [](int64_t x, int64_t) { return uint32_t(x); };
    const Bytes four = test_dibs::DibBytes(spec);
    ASSERT_EQ(CAnimatedCursorConverter::MakeAndMask(four.data(), &made), VE_SUCCESS);
    const Bytes bits = CopyOf(made);
    delete[] made;
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(test_dibs::PixelAt(bits, x, 0), x < 8 ? 1u : 0u) << x;

    // Above 8 bits a pixel is a colour and not a coverage value, so these depths are refused and
    // the output pointer is set to null.
    for (uint16_t depth : {16, 24, 32}) {
        made = reinterpret_cast<BYTE*>(1);
        const Bytes deep = Picture(0, 2, 2, depth);
        EXPECT_EQ(CAnimatedCursorConverter::MakeAndMask(deep.data(), &made), VE_INVALID_DIB);
        EXPECT_EQ(made, nullptr);
    }
}

TEST_F(ModelAnimatedCursor, MaskedPixelsTurnBlack)
{
    Bytes image = Picture(1, 5, 4);
    const Bytes mask = AndMask(1, 5, 4);
    // Works in place. Black under a set AND bit leaves the screen as it is when the cursor is
    // drawn, while another colour would be XORed into it.
    CAnimatedCursorConverter::ClearMaskedPixels(image.data(), mask.data());
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(test_dibs::PixelAt(image, x, y), Transparent(1, x, y) ? 0u : Colour(1, x, y));
    }
    // A mask of another size leaves the picture alone.
    Bytes other = Picture(1, 5, 4);
    // The mask has 3 rows against the picture's 4.
    CAnimatedCursorConverter::ClearMaskedPixels(other.data(), AndMask(1, 5, 3).data());
    EXPECT_EQ(other, Picture(1, 5, 4));
}

// ---- export

TEST_F(ModelAnimatedCursor, ExportGivesFramesRatesAndTexts)
{
    CFrameSet set;
    ShapeSet(set, 4, 3);
    std::vector<uint32_t> values(12);
    // Repeats 127, 128, 255, so both sides of the threshold turn up in the frames: 127 has to
    // become transparent, 128 opaque.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = (i % 3 == 0) ? 127 : (i % 3 == 1 ? 128 : 255);
    const int delays[] = {10, 7, 1};
    for (int f = 0; f < 3; ++f)
        AddFrame(set, Picture(f, 4, 3), CoverageMask(4, 3, values), delays[f]);
    set.SetInfoText1("Title");
    set.SetInfoText3("Remark");

    CAnimatedCursorConverter converter(MakeFake);
    StopAt status;
    status.m_pfnProgress = StopAtCallback;
    ASSERT_EQ(converter.Export("out.ani", &status, &set), VE_SUCCESS);
    EXPECT_EQ(g_record.written, "out.ani");
    // A rate is half the delay, rounded down: 10 gives 5, 7 gives 3 and 1 gives 0.
    EXPECT_EQ(g_record.rates, (std::vector<DWORD>{5, 3, 0}));
    EXPECT_EQ(status.m_nTotal, 3);
    EXPECT_EQ(status.positions, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(g_record.title, "Title");
    EXPECT_EQ(g_record.thirdText, "Remark");
    EXPECT_EQ(g_record.author, "") << "an empty author is not written, the third text has its own";
    EXPECT_EQ(g_record.textCalls, 2);
    ASSERT_EQ(g_record.added.size(), 3u);
    for (int f = 0; f < 3; ++f) {
        EXPECT_EQ(g_record.hotSpots[size_t(f)], 0u);
        const FakeFrame& added = g_record.added[size_t(f)];
        const Bytes layerMask = BlockBytes(set.GetFrame(f)->GetLayerMaskHandle());
        ASSERT_EQ(test_dibs::HeaderOf(added.mask).biBitCount, 1);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x) {
                const uint32_t coverage = test_dibs::PixelAt(layerMask, x, y);
                // Makes sure that the set kept the coverage as given; otherwise the two
                // comparisons below would test against the wrong threshold values.
                ASSERT_EQ(coverage, values[size_t(y * 4 + x)]);
                const bool clear = coverage < 128;
                EXPECT_EQ(test_dibs::PixelAt(added.mask, x, y), clear ? 1u : 0u);
                EXPECT_EQ(test_dibs::PixelAt(added.image, x, y), clear ? 0u : Colour(f, x, y));
            }
        }
    }
}

TEST_F(ModelAnimatedCursor, ExportWithoutTextsWritesNone)
{
    CFrameSet set;
    ShapeSet(set, 2, 2);
    AddFrame(set, Picture(0, 2, 2), CoverageMask(2, 2, {255, 255, 255, 255}), 4);
    CAnimatedCursorConverter converter(MakeFake);
    // A null status block is allowed: the export then runs without progress or a way to stop it.
    ASSERT_EQ(converter.Export("x.ani", nullptr, &set), VE_SUCCESS);
    EXPECT_EQ(g_record.textCalls, 0);
    EXPECT_EQ(g_record.rates, std::vector<DWORD>{2});
}

TEST_F(ModelAnimatedCursor, ExportStopsWhenTheCallbackAsks)
{
    CFrameSet set;
    ShapeSet(set, 2, 2);
    for (int f = 0; f < 4; ++f)
        AddFrame(set, Picture(f, 2, 2), CoverageMask(2, 2, {0, 255, 255, 0}), 10);
    StopAt status;
    status.stopAt = 1;
    status.m_pfnProgress = StopAtCallback;
    CAnimatedCursorConverter converter(MakeFake);
    EXPECT_EQ(converter.Export("x.ani", &status, &set), VE_CANCELLED);
    // The callback is asked after a frame has been handed over, so stopping at position 1 leaves
    // frames 0 and 1 in the file object. Rates and Write come after the frames and are not
    // reached.
    EXPECT_EQ(g_record.added.size(), 2u);
    EXPECT_FALSE(g_record.ratesGiven);
    EXPECT_EQ(g_record.written, "");
}

TEST_F(ModelAnimatedCursor, ExportRefusesBadArgumentsAndMissingFileObjects)
{
    CFrameSet set;
    CAnimatedCursorConverter converter(MakeFake);
    EXPECT_EQ(converter.Export(nullptr, nullptr, &set), VE_INVALID_PARAMETER);
    EXPECT_EQ(converter.Export("", nullptr, &set), VE_INVALID_PARAMETER);
    EXPECT_EQ(converter.Export("x.ani", nullptr, nullptr), VE_INVALID_PARAMETER);
    // The set has no frames at this point, yet the answer is about the missing file object, so
    // that is checked before the lack of frames can matter.
    EXPECT_EQ(CAnimatedCursorConverter(MakeNothing).Export("x.ani", nullptr, &set),
              VE_OUT_OF_MEMORY);
    EXPECT_EQ(CAnimatedCursorConverter().Export("x.ani", nullptr, &set), VE_OUT_OF_MEMORY)
        << "no factory installed";
    // The installed factory serves converters given none.
    SetAnimatedCursorFileFactory(MakeFake);
    ShapeSet(set, 2, 2);
    // Exports a frame that was placed without a mask.
    AddFrame(set, Picture(0, 2, 2), {}, 10);
    EXPECT_EQ(CAnimatedCursorConverter().Export("y.ani", nullptr, &set), VE_SUCCESS);
    EXPECT_EQ(g_record.written, "y.ani");
}

// ---- import

FakeFrame ScriptFrame(int frame, int width, int height)
{
    // Picture and mask share the frame number, so Colour and Transparent with that number predict
    // the imported result.
    return {Picture(frame, width, height), AndMask(frame, width, height)};
}

// Compares frame index of the set with the scripted frame source over the top left width x height
// pixels. The area may be smaller than the set or than the source, because Colour and Transparent
// depend on the position and not on the picture's size.
void ExpectFrame(const CFrameSet& set, int index, int source, int width, int height)
{
    const CAnimFrame* frame = set.GetFrame(index);
    ASSERT_NE(frame, nullptr);
    const Bytes image = BlockBytes(frame->GetLayerImageHandle());
    const Bytes mask = BlockBytes(frame->GetLayerMaskHandle());
    ASSERT_EQ(test_dibs::HeaderOf(image).biBitCount, 24);
    ASSERT_EQ(test_dibs::HeaderOf(mask).biBitCount, 8);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The paste lays only what its mask covers.
            const bool clear = Transparent(source, x, y);
            if (!clear) {
                EXPECT_EQ(test_dibs::PixelAt(image, x, y), Colour(source, x, y)) << x << "," << y;
            }
            // The sense turns round on import: a set AND bit becomes coverage 0, a clear one 255.
            EXPECT_EQ(test_dibs::PixelAt(mask, x, y), clear ? 0u : 255u);
        }
    }
}

TEST_F(ModelAnimatedCursor, ImportBringsPicturesMasksDelaysAndTexts)
{
    for (int f = 0; f < 3; ++f)
        g_script.frames.push_back(ScriptFrame(f, 4, 3));
    // A short table with a 0: the third step takes the default, none is shorter than 1.
    g_script.rates = {6, 0};
    g_script.defaultRate = 4;
    g_script.title = "Name";
    g_script.author = "Maker";
    g_script.thirdText = "Words";

    CFrameSet set;
    WORD depth = 99;
    StopAt status;
    status.m_pfnProgress = StopAtCallback;
    CAnimatedCursorConverter converter(MakeFake);
    // The set has no shape yet; with TRUE as the fifth argument it comes out in the size of the
    // first frame.
    ASSERT_EQ(converter.Import("in.ani", &status, &set, &depth, TRUE, FALSE), VE_SUCCESS);
    EXPECT_EQ(depth, 24);
    EXPECT_EQ(set.GetWidth(), 4);
    EXPECT_EQ(set.GetHeight(), 3);
    // A delay is twice the rate: 6 gives 12. The 0 in the table would give 0 and is raised to 1.
    // The third frame has no entry and takes the default, 4, which gives 8.
    EXPECT_EQ(Delays(set), (std::vector<int>{12, 1, 8}));
    EXPECT_EQ(status.m_nTotal, 3);
    EXPECT_EQ(status.positions, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(std::string(set.GetInfoText1()), "Name");
    EXPECT_EQ(std::string(set.GetInfoText2()), "Maker");
    EXPECT_EQ(std::string(set.GetInfoText3()), "Words");
    for (int f = 0; f < 3; ++f)
        ExpectFrame(set, f, f, 4, 3);
}

TEST_F(ModelAnimatedCursor, ImportWithoutRatesTakesTheDefaultForEveryFrame)
{
    for (int f = 0; f < 3; ++f)
        g_script.frames.push_back(ScriptFrame(f, 2, 2));
    g_script.defaultRate = 5;
    CFrameSet set;
    // Shaped beforehand, since this import passes FALSE as the fifth argument.
    ShapeSet(set, 2, 2);
    CAnimatedCursorConverter converter(MakeFake);
    ASSERT_EQ(converter.Import("in.ani", nullptr, &set, nullptr, FALSE, FALSE), VE_SUCCESS);
    EXPECT_EQ(Delays(set), (std::vector<int>{10, 10, 10}));
}

TEST_F(ModelAnimatedCursor, FirstFrameOnlyKeepsOneFrameAndTheTexts)
{
    for (int f = 0; f < 10; ++f)
        g_script.frames.push_back(ScriptFrame(f, 3, 2));
    g_script.title = "Only";
    CFrameSet set;
    WORD depth = 0;
    CAnimatedCursorConverter converter(MakeFake);
    ASSERT_EQ(converter.Import("in.ani", nullptr, &set, &depth, TRUE, TRUE), VE_SUCCESS);
    ASSERT_EQ(set.GetFrameCount(), 1);
    ExpectFrame(set, 0, 0, 3, 2);
    // The texts arrive even though nine of the ten frames are left out.
    EXPECT_EQ(std::string(set.GetInfoText1()), "Only");
}

TEST_F(ModelAnimatedCursor, ImportStopsWhenTheCallbackAsks)
{
    for (int f = 0; f < 5; ++f)
        g_script.frames.push_back(ScriptFrame(f, 2, 2));
    CFrameSet set;
    StopAt status;
    status.stopAt = 2;
    status.m_pfnProgress = StopAtCallback;
    CAnimatedCursorConverter converter(MakeFake);
    EXPECT_EQ(converter.Import("in.ani", &status, &set, nullptr, TRUE, FALSE), VE_CANCELLED);
    // The callback comes after the frame is inserted, so stopping at position 2 leaves frames 0, 1
    // and 2. A cancelled import does not take them back.
    EXPECT_EQ(set.GetFrameCount(), 3);
}

TEST_F(ModelAnimatedCursor, FramesOfOtherSizesArePlacedAtTheOrigin)
{
    g_script.frames = {ScriptFrame(0, 4, 3), ScriptFrame(1, 2, 2), ScriptFrame(2, 6, 4)};
    CFrameSet set;
    CAnimatedCursorConverter converter(MakeFake);
    ASSERT_EQ(converter.Import("in.ani", nullptr, &set, nullptr, TRUE, FALSE), VE_SUCCESS);
    EXPECT_EQ(set.GetWidth(), 4) << "the first frame's size";
    EXPECT_EQ(set.GetHeight(), 3);
    ASSERT_EQ(set.GetFrameCount(), 3);
    ExpectFrame(set, 0, 0, 4, 3);
    ExpectFrame(set, 1, 1, 2, 2);
    // The 6x4 source is cut to the 4x3 of the set, so only that part is compared.
    ExpectFrame(set, 2, 2, 4, 3);
    // Outside the smaller frame nothing is covered.
    const Bytes mask = BlockBytes(set.GetFrame(1)->GetLayerMaskHandle());
    // The layer mask has the width of the set, not the 2 pixels of the imported frame.
    EXPECT_EQ(test_dibs::HeaderOf(mask).biWidth, 4);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            if (x >= 2 || y >= 2) {
                EXPECT_EQ(test_dibs::PixelAt(mask, x, y), 0u) << x << "," << y;
            }
        }
    }
}

TEST_F(ModelAnimatedCursor, ImportTakesAlphaIntoTheMask)
{
    // 32 bits: the colour loses its alpha, which becomes the mask whatever the AND bits say.
    DibSpec spec;
    spec.width = 3;
    spec.height = 1;
    spec.bits = 32;
    Bytes image = test_dibs::DibBytes(spec);
    // Four bytes a pixel in the order blue, green, red, alpha: 1, 2, 3, 200 is colour 0x030201
    // with alpha 200.
    const uint8_t pixels[] = {1, 2, 3, 200, 4, 5, 6, 255, 7, 8, 9, 90};
    // At 32 bits there is no colour table here, so the pixels start right after the 40 byte
    // header.
    std::memcpy(image.data() + 40, pixels, sizeof pixels);
    DibSpec maskSpec;
    maskSpec.width = 3;
    maskSpec.height = 1;
    maskSpec.bits = 1;
    maskSpec.colours = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
    // The AND bits contradict the alpha on purpose: the one set bit is at x 1, where alpha is 255.
    // If the bits counted, x 1 would come out as 0, and x 0 and 2 as 255 instead of 200 and 90.
    maskSpec.pixel = [](int64_t x, int64_t) { return uint32_t(x == 1); };
    g_script.frames.push_back({image, test_dibs::DibBytes(maskSpec)});

    CFrameSet set;
    WORD depth = 0;
    CAnimatedCursorConverter converter(MakeFake);
    ASSERT_EQ(converter.Import("in.ani", nullptr, &set, &depth, TRUE, FALSE), VE_SUCCESS);
    // Reports the depth of the picture in the file, with the alpha channel counted.
    EXPECT_EQ(depth, 32);
    const Bytes colour = BlockBytes(set.GetFrame(0)->GetLayerImageHandle());
    const Bytes mask = BlockBytes(set.GetFrame(0)->GetLayerMaskHandle());
    EXPECT_EQ(test_dibs::PixelAt(colour, 0, 0), 0x030201u);
    EXPECT_EQ(test_dibs::PixelAt(colour, 1, 0), 0x060504u);
    EXPECT_EQ(test_dibs::PixelAt(colour, 2, 0), 0x090807u);
    EXPECT_EQ(test_dibs::PixelAt(mask, 0, 0), 200u);
    EXPECT_EQ(test_dibs::PixelAt(mask, 1, 0), 255u);
    EXPECT_EQ(test_dibs::PixelAt(mask, 2, 0), 90u);
}

TEST_F(ModelAnimatedCursor, ImportErrors)
{
    CAnimatedCursorConverter converter(MakeFake);
    CFrameSet set;
    WORD depth = 7;
    EXPECT_EQ(converter.Import(nullptr, nullptr, &set, &depth, TRUE, FALSE), VE_INVALID_PARAMETER);
    EXPECT_EQ(depth, 0) << "zeroed first";
    EXPECT_EQ(converter.Import("", nullptr, &set, nullptr, TRUE, FALSE), VE_INVALID_PARAMETER);
    EXPECT_EQ(converter.Import("a.ani", nullptr, nullptr, nullptr, TRUE, FALSE),
              VE_INVALID_PARAMETER);
    EXPECT_EQ(
        CAnimatedCursorConverter(MakeNothing).Import("a.ani", nullptr, &set, nullptr, TRUE, FALSE),
        VE_OUT_OF_MEMORY);

    // The reader's own errors come back unchanged.
    g_script.openCode = VE_FILE_CORRUPTED;
    EXPECT_EQ(converter.Import("a.ani", nullptr, &set, nullptr, TRUE, FALSE), VE_FILE_CORRUPTED);
    g_script.openCode = VE_SUCCESS;
    g_script.frames = {ScriptFrame(0, 2, 2), ScriptFrame(1, 2, 2)};
    g_script.failingFrame = 1;
    // The one frame counted next is frame 0 of this call, so the failed imports before it added
    // nothing to the same set.
    EXPECT_EQ(converter.Import("a.ani", nullptr, &set, nullptr, TRUE, FALSE), VE_INVALID_ICON);
    EXPECT_EQ(set.GetFrameCount(), 1) << "frames read before the error stay";

    // Pictures that do not fit their masks or their sizes are refused.
    g_script.failingFrame = -1;
    Bytes shortPicture = Picture(0, 2, 2);
    // One byte less than the header calls for, which the converter can notice only by comparing
    // the reported size with the computed one.
    shortPicture.pop_back();
    Bytes shortMask = AndMask(0, 2, 2);
    shortMask.pop_back();
    // In order: a mask with one row too many, a 24-bit picture used as a mask, a picture cut
    // short, a mask cut short, and a mask of 10 bytes, too small to hold even a header.
    const FakeFrame faults[] = {
        {Picture(0, 2, 2), AndMask(0, 2, 3)}, {Picture(0, 2, 2), Picture(0, 2, 2)},
        {shortPicture, AndMask(0, 2, 2)},     {Picture(0, 2, 2), shortMask},
        {Picture(0, 2, 2), Bytes(10, 0)},
    };
    for (const FakeFrame& fault : faults) {
        // A new set for each fault, so the count of 0 shows that the refused frame was not
        // inserted.
        CFrameSet other;
        g_script.frames = {fault};
        EXPECT_EQ(converter.Import("a.ani", nullptr, &other, nullptr, TRUE, FALSE), VE_INVALID_DIB);
        EXPECT_EQ(other.GetFrameCount(), 0);
    }
}

} // namespace
