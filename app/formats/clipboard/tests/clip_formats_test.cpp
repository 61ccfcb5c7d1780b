// The clipboard leaves: payloads written and read back, the byte layouts, the merge and resize
// routines, and malformed blocks refused with the caller's set and the giver's block untouched.
#include <clipboard/clip_formats.h>

#include <formats/gif_format.h>
#include <formats/own_animation_format.h>
#include <model/frame.h>
#include <model/frame_canvas.h>
#include <model/placed_image.h>

#include <palisk_test.h>
#include <test_dibs.h>

#include <gtest/gtest.h>
#include <ole2.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using test_dibs::DibSpec;

// The division tables are built once for the process, before the blocks are counted.
class ClipFormatsTest : public test_dibs::PaliskTest
{
  protected:
    // The checked calls use ASSERT, so a table that cannot be built ends the set-up before the
    // base class begins its own.
    void SetUp() override
    {
        test_dibs::EnsurePalisk();
        ASSERT_EQ(EnsureQuotientTable(), VE_SUCCESS);
        test_dibs::PaliskTest::SetUp();
    }
};

// The copy goes through memcpy because fields may start at unaligned offsets, such as those behind
// the document signature. There is no bounds check: the caller must know that at + 4 bytes exist.
uint32_t U32(const Bytes& bytes, size_t at)
{
    uint32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// Overwrites four bytes in place and never grows the block, so a patched payload keeps its length
// and only the field's value lies.
void PutU32(Bytes& bytes, size_t at, uint32_t value)
{
    std::memcpy(bytes.data() + at, &value, 4);
}

// A frame of a solid 24-bit picture (its own size) added centred at the end.
void AddSolidFrame(CFrameSet* set, int width, int height, uint32_t bgr, int delay,
                   const char* comment)
{
    // The same colour is answered for every pixel, so a test may probe any covered point of the
    // frame. The 40 is the size of a BITMAPINFOHEADER.
    MemoryHandle image = test_dibs::MakeDib(
        DibSpec{width, height, 24, {}, -1, 40, [bgr](int64_t, int64_t) { return bgr; }});
    CPlacedImage placed;
    // An ASSERT in a helper leaves only the helper, which must return void for it. The calling
    // test runs on and fails later at its own frame count.
    ASSERT_EQ(placed.SetImageHandle(&image), VE_SUCCESS);
    CAnimFrame* frame = nullptr;
    ASSERT_EQ(set->InsertFrameFromPlacedImage(&placed, -1, PLACE_CENTRED, FALSE, FALSE, &frame),
              VE_SUCCESS);
    frame->SetDelay(delay);
    frame->SetComment(comment);
}

// Gives the set its size and depth before any frame goes in, because centred placing is relative
// to the set's size.
void MakeSet(CFrameSet* set, int width, int height)
{
    set->SetSize(width, height);
    set->SetBitDepth(24);
}

// The composed colour of a frame at (x, y from the top), 0xRRGGBB as the test DIBs write it.
uint32_t ColourAt(CFrameSet& set, int index, int x, int y)
{
    // RenderToDib hands back two blocks and both are freed here, even though only the picture is
    // looked at. The check is an EXPECT since ASSERT cannot be used in a function that returns a
    // value.
    MemoryHandle image = nullptr;
    MemoryHandle mask = nullptr;
    EXPECT_EQ(set.GetFrame(index)->RenderToDib(&image, &mask, nullptr), VE_SUCCESS);
    uint32_t value = test_dibs::PixelAt(test_dibs::BlockBytes(image), x, y);
    test_dibs::FreeBlock(image);
    test_dibs::FreeBlock(mask);
    return value;
}

// A movable block is what the clipboard deals in, so its bytes are reached only between GlobalLock
// and GlobalUnlock. The input must not be empty: a movable allocation of 0 bytes has no memory to
// lock.
HGLOBAL GlobalOf(const Bytes& bytes)
{
    HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(global), bytes.data(), bytes.size());
    GlobalUnlock(global);
    return global;
}

// The length is taken from the block itself, so comparing the result with the original bytes
// compares the size as well. The block is only read and stays the caller's.
Bytes BytesOfGlobal(HGLOBAL global)
{
    Bytes bytes(GlobalSize(global));
    std::memcpy(bytes.data(), GlobalLock(global), bytes.size());
    GlobalUnlock(global);
    return bytes;
}

// A payload written by the leaf from the set, as the clipboard would hold it.
template <class Leaf> Bytes Written(CFrameSet* source)
{
    Leaf leaf;
    EXPECT_EQ(leaf.Write(source), VE_SUCCESS);
    // TakeData passes the ownership on, so the block is freed here and the leaf's destructor,
    // which runs afterwards, must no longer know it.
    HGLOBAL global = static_cast<HGLOBAL>(leaf.TakeData());
    EXPECT_NE(global, nullptr);
    Bytes bytes = BytesOfGlobal(global);
    GlobalFree(global);
    return bytes;
}

// Reads a payload as Paste does; the block stays the test's and is checked still to be there.
template <class Leaf>
VeloqErrorCode ReadPayload(const Bytes& bytes, CFrameSet* target, int* frames = nullptr,
                           int mode = CLIP_READ_ALL)
{
    HGLOBAL global = GlobalOf(bytes);
    VeloqErrorCode code;
    // The outputs start at -1 so that an untouched value shows: a refused read must have written 0
    // to readFlag itself. A leaf whose SetData failed would leave -1 and fail the check below too.
    int readFlag = -1, frameCount = -1, extra = -1;
    {
        // The leaf lives in a scope of its own so that its destructor has run before the block is
        // examined. A leaf that freed or changed an adopted block is caught by the two checks that
        // follow.
        Leaf leaf;
        code = leaf.SetData(global);
        if (code == VE_SUCCESS)
            code = leaf.Read(target, &readFlag, &frameCount, &extra, mode);
    }
    EXPECT_EQ(readFlag, code == VE_SUCCESS ? 1 : 0);
    EXPECT_EQ(GlobalSize(global), bytes.size()) << "the giver's block was freed";
    EXPECT_EQ(BytesOfGlobal(global), bytes);
    GlobalFree(global);
    if (frames != nullptr)
        *frames = frameCount;
    return code;
}

TEST_F(ClipFormatsTest, FrameListRoundTripKeepsDelaysCommentsAndPictures)
{
    CFrameSet source;
    MakeSet(&source, 8, 6);
    AddSolidFrame(&source, 8, 6, 0x102030, 5, "first");
    AddSolidFrame(&source, 8, 6, 0x405060, 7, "");
    AddSolidFrame(&source, 8, 6, 0x708090, 12, "third one");
    Bytes payload = Written<CClipFrameListFormat>(&source);
    // The payload opens with the frame count as a 32-bit number.
    ASSERT_EQ(U32(payload, 0), 3u);

    CFrameSet empty;
    int frames = 0;
    ASSERT_EQ(ReadPayload<CClipFrameListFormat>(payload, &empty, &frames), VE_SUCCESS);
    EXPECT_EQ(frames, 3);
    ASSERT_EQ(empty.GetFrameCount(), 3);
    EXPECT_EQ(empty.GetWidth(), 8);
    EXPECT_EQ(empty.GetHeight(), 6);
    // The three frames differ in delay, comment and colour, so a swapped order or a field taken
    // from a neighbour's record shows. The empty comment in the middle checks that it does not
    // shift the data of the third frame.
    const int delays[] = {5, 7, 12};
    const char* comments[] = {"first", "", "third one"};
    const uint32_t colours[] = {0x102030, 0x405060, 0x708090};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(empty.GetFrame(i)->GetDelay(), delays[i]);
        EXPECT_STREQ(static_cast<LPCSTR>(empty.GetFrame(i)->GetComment()), comments[i]);
        EXPECT_EQ(ColourAt(empty, i, 3, 3), colours[i]);
    }

    // Mode 4 reads the first frame only but reports the count the data held.
    CFrameSet preview;
    ASSERT_EQ(ReadPayload<CClipFrameListFormat>(payload, &preview, &frames, CLIP_READ_FIRST),
              VE_SUCCESS);
    EXPECT_EQ(preview.GetFrameCount(), 1);
    EXPECT_EQ(frames, 3);
}

// The target already has a size of 8 x 6, which must win over the 4 x 2 of the payload. Centring
// leaves (8 - 4) / 2 = 2 columns at the left and (6 - 2) / 2 = 2 rows at the top.
TEST_F(ClipFormatsTest, FrameListIntoAnotherSizeIsReframedCentred)
{
    CFrameSet source;
    MakeSet(&source, 4, 2);
    AddSolidFrame(&source, 4, 2, 0xFF0000, 10, "");
    AddSolidFrame(&source, 4, 2, 0x00FF00, 10, "");
    Bytes payload = Written<CClipFrameListFormat>(&source);

    CFrameSet target;
    MakeSet(&target, 8, 6);
    ASSERT_EQ(ReadPayload<CClipFrameListFormat>(payload, &target), VE_SUCCESS);
    ASSERT_EQ(target.GetFrameCount(), 2);
    EXPECT_EQ(target.GetWidth(), 8);
    for (int i = 0; i < 2; ++i) {
        MemoryHandle image = nullptr, mask = nullptr;
        ASSERT_EQ(target.GetFrame(i)->RenderToDib(&image, &mask, nullptr), VE_SUCCESS);
        // The mask is examined rather than the picture because it tells covered pixels (255) from
        // uncovered ones (0) whatever their colour. The two uncovered probes are the column just
        // left of the picture and the row just below it.
        Bytes maskBytes = test_dibs::BlockBytes(mask);
        // The 4 x 2 picture sits at (2, 2)..(5, 3); outside it nothing is covered.
        EXPECT_EQ(test_dibs::PixelAt(maskBytes, 2, 2), 255u);
        EXPECT_EQ(test_dibs::PixelAt(maskBytes, 5, 3), 255u);
        EXPECT_EQ(test_dibs::PixelAt(maskBytes, 1, 2), 0u);
        EXPECT_EQ(test_dibs::PixelAt(maskBytes, 2, 4), 0u);
        test_dibs::FreeBlock(image);
        test_dibs::FreeBlock(mask);
    }
}

TEST_F(ClipFormatsTest, ImageMaskHeaderIsByteExact)
{
    CFrameSet source;
    MakeSet(&source, 5, 3);
    AddSolidFrame(&source, 5, 3, 0x123456, 10, "");
    // The sizes are asked of the frame's own blocks, so the test does not depend on how rows are
    // padded.
    const uint64_t image = PLK_GlobalSize(source.GetFrame(0)->GetLayerImageHandle(), "t", 0);
    const uint64_t mask = PLK_GlobalSize(source.GetFrame(0)->GetLayerMaskHandle(), "t", 0);
    Bytes payload = Written<CClipImageMaskFormat>(&source);
    // The 48 bytes are the header of 40 and the tail of 8 around the two blocks. The header holds
    // four 32-bit fields (0 to 15), 16 zero bytes (16 to 31) and a double (32 to 39), with the
    // mask size at 8 and the image size at 12.
    ASSERT_EQ(payload.size(), mask + image + 48);
    EXPECT_EQ(U32(payload, 0), 1u);
    EXPECT_EQ(U32(payload, 4), 0u);
    EXPECT_EQ(U32(payload, 8), mask);
    EXPECT_EQ(U32(payload, 12), image);
    for (size_t at = 16; at < 32; ++at)
        EXPECT_EQ(payload[at], 0) << at;
    double resolution = 0;
    std::memcpy(&resolution, payload.data() + 32, 8);
    EXPECT_EQ(resolution, 72.0);
    for (size_t at = payload.size() - 8; at < payload.size(); ++at)
        EXPECT_EQ(payload[at], 0) << at;

    CFrameSet back;
    ASSERT_EQ(ReadPayload<CClipImageMaskFormat>(payload, &back), VE_SUCCESS);
    ASSERT_EQ(back.GetFrameCount(), 1);
    EXPECT_EQ(ColourAt(back, 0, 4, 2), 0x123456u);
}

TEST_F(ClipFormatsTest, EightBitDibBecomesATwentyFourBitFrameWithAnOpaqueMask)
{
    std::vector<RGBQUAD> colours(256);
    // An RGBQUAD stores blue, green, red, so {0x30, 0x20, 0x10} is the colour 0x102030 expected
    // below. Columns 0 to 2 use entry 7 and columns 3 to 5 entry 9, which is why the probes are at
    // x = 1 and x = 4.
    colours[7] = {0x30, 0x20, 0x10, 0};
    colours[9] = {0x60, 0x50, 0x40, 0};
    Bytes dib = test_dibs::DibBytes(
        DibSpec{6, 4, 8, colours, -1, 40, [](int64_t x, int64_t) { return x < 3 ? 7u : 9u; }});
    CFrameSet target;
    ASSERT_EQ(ReadPayload<CClipDibFormat>(dib, &target), VE_SUCCESS);
    ASSERT_EQ(target.GetFrameCount(), 1);
    EXPECT_EQ(target.GetWidth(), 6);
    EXPECT_EQ(target.GetHeight(), 4);
    CAnimFrame* frame = target.GetFrame(0);
    // The layer handles belong to the frame and are not freed here, unlike the blocks that
    // RenderToDib hands out.
    EXPECT_EQ(test_dibs::HeaderOf(test_dibs::BlockBytes(frame->GetLayerImageHandle())).biBitCount,
              24);
    Bytes mask = test_dibs::BlockBytes(frame->GetLayerMaskHandle());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(test_dibs::PixelAt(mask, x, y), 255u) << x << "," << y;
    EXPECT_EQ(ColourAt(target, 0, 1, 1), 0x102030u);
    EXPECT_EQ(ColourAt(target, 0, 4, 1), 0x405060u);
}

TEST_F(ClipFormatsTest, MetafileSizeFollowsTheMappingMode)
{
    // The metric, English and twips modes turn an inch into 72 pixels: 1440 twips, 254 tenths of a
    // millimetre and 1000 thousandths of an inch each give 72. MM_TEXT is taken as pixels. The
    // last two modes count 0.01 mm at 96 to the inch: 2646 * 96 / 2540 = 100.006 gives 100, and
    // 1000 * 96 / 2540 = 37.8 gives 37, so the fraction is dropped.
    struct Case
    {
        LONG mode, x, y;
        LONG width, height;
    } cases[] = {
        {MM_TWIPS, 1440, 720, 72, 36},         {MM_TEXT, 30, 20, 30, 20},
        {MM_LOMETRIC, 254, 508, 72, 144},      {MM_HIMETRIC, 2540, 2540, 72, 72},
        {MM_LOENGLISH, 100, 200, 72, 144},     {MM_HIENGLISH, 1000, 1000, 72, 72},
        {MM_ANISOTROPIC, 2646, 1323, 100, 50}, {MM_ISOTROPIC, 1000, 1000, 37, 37},
    };
    for (const Case& c : cases) {
        SIZE size{};
        ASSERT_TRUE(MetafileFrameSize(c.mode, c.x, c.y, &size)) << c.mode;
        EXPECT_EQ(size.cx, c.width) << c.mode;
        EXPECT_EQ(size.cy, c.height) << c.mode;
    }
    SIZE size{};
    // A refusal can come from a zero side, one side that is too long, the area or a negative
    // extent. 60000 x 60000 is 3,600,000,000 pixels, far above the 2^26 (67,108,864) that a reader
    // accepts.
    EXPECT_FALSE(MetafileFrameSize(MM_TEXT, 0, 10, &size));
    EXPECT_FALSE(MetafileFrameSize(MM_TEXT, 70000, 10, &size));
    EXPECT_FALSE(MetafileFrameSize(MM_TEXT, 60000, 60000, &size));
    EXPECT_FALSE(MetafileFrameSize(MM_TWIPS, -1440, 720, &size));
}

TEST_F(ClipFormatsTest, OwnMetafileAndBitmapComeBackAtTheirSize)
{
    CFrameSet source;
    MakeSet(&source, 30, 20);
    source.SetTransparentFlag(0);
    AddSolidFrame(&source, 30, 20, 0x3366CC, 10, "");
    {
        CClipMetafileFormat writer;
        ASSERT_EQ(writer.Write(&source), VE_SUCCESS);
        HGLOBAL global = static_cast<HGLOBAL>(writer.TakeData());
        ASSERT_NE(global, nullptr);
        auto* picture = static_cast<METAFILEPICT*>(GlobalLock(global));
        EXPECT_EQ(picture->mm, MM_ANISOTROPIC);
        // 30 * 2540 / 96 is 793.75, and the extent has to be rounded up because the way back drops
        // the fraction: 794 gives 30.009 and so 30, while 793 would give 29.97 and so 29. For the
        // height, 20 pixels are 529.17, and rounding to the nearest, 529, would come back as 19.
        EXPECT_EQ(picture->xExt, 794); // 30 px at 96 per inch in 0.01 mm
        // The metafile handle is copied while the block is locked, because the pointer must not be
        // used after GlobalUnlock. Freeing the block does not delete the metafile it names, so the
        // test deletes both.
        HMETAFILE metafile = picture->hMF;
        GlobalUnlock(global);
        CFrameSet back;
        {
            // The reader is gone before the picture is checked, so the frames must hold pixels of
            // their own and the destructor must have left the given metafile alone.
            CClipMetafileFormat reader;
            ASSERT_EQ(reader.SetData(global), VE_SUCCESS);
            int flag = 0, frames = 0;
            ASSERT_EQ(reader.Read(&back, &flag, &frames, nullptr, CLIP_READ_ALL), VE_SUCCESS);
        }
        ASSERT_EQ(back.GetFrameCount(), 1);
        EXPECT_EQ(back.GetWidth(), 30);
        EXPECT_EQ(back.GetHeight(), 20);
        EXPECT_EQ(ColourAt(back, 0, 15, 10), 0x3366CCu);
        DeleteMetaFile(metafile);
        GlobalFree(global);
    }
    {
        CClipBitmapFormat writer;
        ASSERT_EQ(writer.Write(&source), VE_SUCCESS);
        HBITMAP bitmap = static_cast<HBITMAP>(writer.TakeData());
        ASSERT_NE(bitmap, nullptr);
        CFrameSet back;
        {
            CClipBitmapFormat reader;
            ASSERT_EQ(reader.SetData(bitmap), VE_SUCCESS);
            // All the outputs may be null; a caller that only wants the frames passes none.
            ASSERT_EQ(reader.Read(&back, nullptr, nullptr, nullptr, CLIP_READ_ALL), VE_SUCCESS);
        }
        // The reader does not delete a bitmap it was given.
        BITMAP object{};
        // GetObject answers the number of bytes it filled in, and 0 for a handle that is no longer
        // a bitmap, so the full size shows that the bitmap outlived its reader.
        EXPECT_EQ(GetObjectA(bitmap, sizeof object, &object), int(sizeof object));
        DeleteObject(bitmap);
        ASSERT_EQ(back.GetFrameCount(), 1);
        EXPECT_EQ(back.GetWidth(), 30);
        EXPECT_EQ(ColourAt(back, 0, 2, 2), 0x3366CCu);
    }
}

TEST_F(ClipFormatsTest, DocumentRoundTripCutsLongCommentsAndRefusesForeignBlocks)
{
    CFrameSet source;
    MakeSet(&source, 6, 4);
    source.SetTransparentFlag(0);
    source.SetBackgroundColour(RGB(1, 2, 3));
    // The comment field has 256 bytes including the terminator, which leaves 255 for text, so 300
    // letters come back as 255. In the other comment the two-byte character takes bytes 255 and
    // 256; only its first half would fit, so the whole character is dropped and 254 letters
    // remain.
    std::string long300(300, 'c');
    // 254 bytes then a two-byte character: the cut may not split it.
    std::string utf8 = std::string(254, 'a') + "\xC3\xA9" + "tail";
    AddSolidFrame(&source, 6, 4, 0xAA0000, 4, long300.c_str());
    AddSolidFrame(&source, 6, 4, 0x00BB00, 9, utf8.c_str());
    Bytes payload = Written<CClipDocumentFormat>(&source);
    const size_t signature = std::strlen(kClipDocumentSignature);
    ASSERT_EQ(std::memcmp(payload.data(), kClipDocumentSignature, signature), 0);
    // The first record starts 8 bytes behind the signature, and the frame count fills the first 4
    // of them. In the record the first link is at 0, the comment at 8 and the second link at 8 +
    // 256 = 264.
    EXPECT_EQ(U32(payload, signature), 2u);
    // Both links of a record name its end.
    EXPECT_EQ(U32(payload, signature + 8), U32(payload, signature + 8 + 8 + 256));

    CFrameSet back;
    ASSERT_EQ(ReadPayload<CClipDocumentFormat>(payload, &back), VE_SUCCESS);
    ASSERT_EQ(back.GetFrameCount(), 2);
    EXPECT_EQ(back.GetFrame(0)->GetDelay(), 4);
    EXPECT_EQ(back.GetFrame(1)->GetDelay(), 9);
    EXPECT_EQ(std::string(static_cast<LPCSTR>(back.GetFrame(0)->GetComment())),
              std::string(255, 'c'));
    EXPECT_EQ(std::string(static_cast<LPCSTR>(back.GetFrame(1)->GetComment())),
              std::string(254, 'a'));
    EXPECT_EQ(back.GetBackgroundColour(), RGB(1, 2, 3));
    EXPECT_EQ(ColourAt(back, 1, 3, 2), 0x00BB00u);

    // The last block stops 100 bytes into the comment field of the first record. The code expected
    // for it is VE_OUT_OF_MEMORY, so that value also stands for data that ends too early and not
    // only for a failed allocation.
    struct Case
    {
        const char* name;
        Bytes bytes;
        VeloqErrorCode code;
    } cases[] = {
        {"shorter than the signature", Bytes(payload.begin(), payload.begin() + 5),
         VE_FOREIGN_SIGNATURE},
        {"another text", Bytes(payload.size(), 'x'), VE_FOREIGN_SIGNATURE},
        {"ends inside the comment",
         Bytes(payload.begin(), payload.begin() + signature + 8 + 8 + 100), VE_OUT_OF_MEMORY},
    };
    for (const Case& c : cases) {
        CFrameSet target;
        EXPECT_EQ(ReadPayload<CClipDocumentFormat>(c.bytes, &target), c.code) << c.name;
        EXPECT_EQ(target.GetFrameCount(), 0) << c.name;
    }
}

// The block is written by the A leaf and read by the B leaf: both inherit the same Read and Write
// and add nothing, so their payloads are interchangeable. The second source frame is there to be
// left out.
TEST_F(ClipFormatsTest, CanvasFormatKeepsTheFirstFrame)
{
    CFrameSet source;
    MakeSet(&source, 7, 5);
    AddSolidFrame(&source, 7, 5, 0x445566, 13, "canvas");
    AddSolidFrame(&source, 7, 5, 0x000000, 10, "");
    Bytes payload = Written<CClipCanvasFormatA>(&source);
    EXPECT_TRUE(IsOwnAnimationData(payload.data(), payload.size()));
    CFrameSet back;
    ASSERT_EQ(ReadPayload<CClipCanvasFormatB>(payload, &back), VE_SUCCESS);
    ASSERT_EQ(back.GetFrameCount(), 1);
    EXPECT_EQ(back.GetFrame(0)->GetDelay(), 13);
    EXPECT_EQ(ColourAt(back, 0, 3, 2), 0x445566u);

    // The memory document reads the same bytes from a block it took over.
    CClipMemoryDocument document;
    // A memory source is filled in two steps, first the size and then the block; a size of 0 and a
    // null block are each refused, and the object stays usable afterwards.
    EXPECT_EQ(document.SetSize(0), VE_INVALID_PARAMETER);
    EXPECT_EQ(document.SetBlock(nullptr), VE_INVALID_PARAMETER);
    ASSERT_EQ(document.SetSize(uint32_t(payload.size())), VE_SUCCESS);
    // The document owns the block from here on, so the test has no call to free it.
    ASSERT_EQ(document.SetBlock(test_dibs::BlockOf(payload)), VE_SUCCESS);
    CFrameSet fromMemory;
    ASSERT_EQ(document.Read(&fromMemory, nullptr, nullptr, nullptr, CLIP_READ_ALL), VE_SUCCESS);
    EXPECT_EQ(fromMemory.GetFrameCount(), 1);
}

// The delays serve as names for the frames: 1, 2, 3 are the target's and 8, 9 the source's. Modes
// 0 and 4 ignore the index, mode 1 inserts in front of frame 1 and mode 3 behind it. An unknown
// mode, here 7, appends like mode 4 even though its index is 1.
TEST_F(ClipFormatsTest, MergeReadFramesModes)
{
    struct Case
    {
        int mode, index;
        std::vector<int> delays;
    } cases[] = {
        {0, 0, {8, 9, 1, 2, 3}}, {1, 1, {1, 8, 9, 2, 3}}, {3, 1, {1, 2, 8, 9, 3}},
        {4, 0, {1, 2, 3, 8, 9}}, {7, 1, {1, 2, 3, 8, 9}},
    };
    for (const Case& c : cases) {
        CFrameSet target, source;
        MakeSet(&target, 3, 3);
        MakeSet(&source, 3, 3);
        for (int d : {1, 2, 3})
            AddSolidFrame(&target, 3, 3, 0, d, "");
        for (int d : {8, 9})
            AddSolidFrame(&source, 3, 3, 0, d, "");
        ASSERT_EQ(MergeReadFrames(&source, &target, c.index, c.mode), VE_SUCCESS) << c.mode;
        std::vector<int> delays;
        for (int i = 0; i < target.GetFrameCount(); ++i)
            delays.push_back(target.GetFrame(i)->GetDelay());
        EXPECT_EQ(delays, c.delays) << c.mode;
        // The frames are moved and not copied, so the source must have none left.
        EXPECT_EQ(source.GetFrameCount(), 0) << c.mode;
    }
    // Mode 2 lays source frame i's layers onto target frame i; a missing frame is 102.
    CFrameSet target, source;
    MakeSet(&target, 3, 3);
    MakeSet(&source, 3, 3);
    AddSolidFrame(&target, 3, 3, 0, 1, "");
    AddSolidFrame(&target, 3, 3, 0, 2, "");
    AddSolidFrame(&source, 3, 3, 0x0000FF, 8, "");
    AddSolidFrame(&source, 3, 3, 0x0000FF, 9, "");
    ASSERT_EQ(MergeReadFrames(&source, &target, 0, 2), VE_SUCCESS);
    // One layer is the frame's own and the other came from source frame 1. The number of target
    // frames does not grow in this mode.
    EXPECT_EQ(target.GetFrame(1)->GetLayerCount(), 2);
    AddSolidFrame(&source, 3, 3, 0, 10, "");
    EXPECT_EQ(MergeReadFrames(&source, &target, 0, 2), VE_OUT_OF_MEMORY);
}

TEST_F(ClipFormatsTest, ResizeFramesToItsOwnSizeChangesNothingAndRefusesEmptySides)
{
    CFrameSet set;
    MakeSet(&set, 4, 4);
    AddSolidFrame(&set, 4, 4, 0x111111, 6, "kept");
    CAnimFrame* before = set.GetFrame(0);
    EXPECT_EQ(ResizeFramesTo(&set, {4, 4}, TRUE), VE_SUCCESS);
    // The same frame pointer shows that nothing was rebuilt, which comparing the contents alone
    // would not tell.
    EXPECT_EQ(set.GetFrame(0), before);
    EXPECT_EQ(ResizeFramesTo(&set, {0, 4}, TRUE), VE_INVALID_PARAMETER);
    EXPECT_EQ(ResizeFramesTo(&set, {4, -1}, TRUE), VE_INVALID_PARAMETER);
    EXPECT_EQ(set.GetWidth(), 4);
    // One side grows and the other shrinks in the same call, and the picture is kept at the
    // top-left instead of centred. Delay and comment must come through even if the frame's picture
    // is made anew.
    ASSERT_EQ(ResizeFramesTo(&set, {10, 2}, FALSE), VE_SUCCESS);
    EXPECT_EQ(set.GetWidth(), 10);
    EXPECT_EQ(set.GetFrame(0)->GetDelay(), 6);
    EXPECT_STREQ(static_cast<LPCSTR>(set.GetFrame(0)->GetComment()), "kept");
}

TEST_F(ClipFormatsTest, MalformedPayloadsAreRefusedAndLeaveTheTarget)
{
    CFrameSet source;
    MakeSet(&source, 4, 3);
    AddSolidFrame(&source, 4, 3, 0x101010, 10, "x");
    // With one frame the list is the count at 0, a directory entry of 16 bytes at 4 and the first
    // picture at 20. The entry begins with the image size (4), the mask size (8) and the comment
    // size (12), and these are the offsets patched below.
    Bytes list = Written<CClipFrameListFormat>(&source);
    Bytes imageMask = Written<CClipImageMaskFormat>(&source);
    // A bare DIB starts with its header, so the patches hit the width at 4, the height at 8, the
    // planes and depth at 12 and the colour count at 32. The value 0x00070001 is one plane in the
    // low word and a depth of 7 in the high word.
    Bytes dib = test_dibs::DibBytes(DibSpec{4, 3, 24, {}, -1, 40, nullptr});

    // Takes the block by value, so each case changes a copy and calls can be nested to patch two
    // fields.
    auto patched = [](Bytes bytes, size_t at, uint32_t value) {
        PutU32(bytes, at, value);
        return bytes;
    };
    // Several values are chosen to look harmless once cut to 32 bits. 16 * 0x10000001 becomes 16,
    // two sizes of 0x80000000 add up to 0, and 0x10000 * 0x10000 pixels also become 0. The readers
    // therefore have to calculate in 64 bits or check before they multiply. The 39-byte block is
    // one byte short of the image and mask header.
    struct Case
    {
        const char* name;
        int leaf; // 0 frame list, 1 image+mask, 2 DIB
        Bytes bytes;
    } cases[] = {
        {"list: empty", 0, Bytes(3, 0)},
        {"list: no frames", 0, patched(list, 0, 0)},
        {"list: 16 x N past the block", 0, patched(list, 0, 0x10000001u)},
        {"list: count past the directory", 0, patched(list, 0, 2)},
        {"list: image size past the block", 0, patched(list, 4, 0xFFFFFFF0u)},
        {"list: sizes summing past the block", 0,
         patched(patched(list, 4, 0x80000000u), 8, 0x80000000u)},
        {"list: mask of another size", 0, patched(list, 8, 30)},
        {"list: header lying about its height", 0, patched(list, 20 + 8, 3000)},
        {"list: no comment byte", 0, patched(list, 12, 0)},
        {"image+mask: short header", 1, Bytes(39, 0)},
        {"image+mask: sizes past the block", 1, patched(imageMask, 12, 0x7FFFFFFF)},
        {"image+mask: mask flag without a mask", 1, patched(imageMask, 8, 0)},
        {"dib: header only", 2, Bytes(dib.begin(), dib.begin() + 40)},
        {"dib: width past the rows", 2, patched(dib, 4, 400)},
        {"dib: depth 7", 2, patched(dib, 12, 0x00070001)},
        {"dib: colour count past the block", 2, patched(patched(dib, 12, 0x00080001), 32, 1000)},
        {"dib: 2^26 pixels exceeded", 2, patched(patched(dib, 4, 0x10000), 8, 0x10000)},
    };
    for (const Case& c : cases) {
        CFrameSet target;
        // The target has the size of the payload and already holds one frame with a delay of 3, so
        // both a frame added before the failure and a set that was cleared would show.
        MakeSet(&target, 4, 3);
        AddSolidFrame(&target, 4, 3, 0x202020, 3, "mine");
        VeloqErrorCode code = c.leaf == 0   ? ReadPayload<CClipFrameListFormat>(c.bytes, &target)
                              : c.leaf == 1 ? ReadPayload<CClipImageMaskFormat>(c.bytes, &target)
                                            : ReadPayload<CClipDibFormat>(c.bytes, &target);
        EXPECT_NE(code, VE_SUCCESS) << c.name;
        ASSERT_EQ(target.GetFrameCount(), 1) << c.name;
        EXPECT_EQ(target.GetFrame(0)->GetDelay(), 3) << c.name;
    }
}

TEST_F(ClipFormatsTest, NullSetAndNoDataAnswerTheirCodes)
{
    CClipFrameListFormat list;
    // The null set is refused although the leaf holds no data either. With a valid set the code
    // for missing data depends on the leaf: VE_OUT_OF_MEMORY from the metafile and VE_NO_IMAGE
    // from the file list.
    EXPECT_EQ(list.Read(nullptr, nullptr, nullptr, nullptr, 2), VE_INVALID_PARAMETER);
    CFrameSet set;
    CClipMetafileFormat metafile;
    EXPECT_EQ(metafile.Read(&set, nullptr, nullptr, nullptr, 2), VE_OUT_OF_MEMORY);
    CClipFileListFormat files;
    EXPECT_EQ(files.Read(&set, nullptr, nullptr, nullptr, 2), VE_NO_IMAGE);
    CClipDibFormat dib;
    EXPECT_EQ(dib.SetData(nullptr), VE_INVALID_PARAMETER);
    CFrameSet empty;
    EXPECT_EQ(CClipFrameListFormat().Write(&empty), VE_NO_IMAGE);
}

// Files of a fake catalogue: ".one" gives one frame, ".bad" fails to read, others are unknown.
class FakeHost : public IClipboardHost
{
  public:
    // Null is an answer the interface allows, and ReleaseMainWindowDC then has nothing to do.
    HDC GetMainWindowDC() override { return nullptr; }
    void ReleaseMainWindowDC(HDC) override {}
    int GetProfileInt(const char*, const char*, int defaultValue) override { return defaultValue; }
    int FileTypeOfName(const char* path) override
    {
        std::string name(path);
        if (name.ends_with(".one"))
            return 1;
        if (name.ends_with(".bad"))
            return 2;
        return 0;
    }
    VeloqErrorCode ReadFileOfType(int type, const char*, CFrameSet* target) override
    {
        if (type == 2)
            return VE_FILE_CORRUPTED;
        // The set arrives empty, so the reader gives it its size as well as its frame.
        MakeSet(target, 5, 5);
        AddSolidFrame(target, 5, 5, 0x0000FF, 20, "");
        return VE_SUCCESS;
    }
};

// The target starts with one frame, so two good files make 3. In the failing cases the first file
// is readable, yet the count stays at 1: the files are taken all together or not at all.
TEST_F(ClipFormatsTest, FileListReadsEachFileAndNeverClearsTheCallersSet)
{
    FakeHost host;
    // The host is a process-wide pointer and this one lives on the stack, so the previous host has
    // to be put back before the test returns.
    IClipboardHost* previous = SetClipboardHost(&host);
    struct Case
    {
        std::vector<CString> names;
        VeloqErrorCode code;
        int frames;
    } cases[] = {
        {{"/a.one", "/b.one"}, VE_SUCCESS, 3},
        {{"/a.one", "/b.xyz"}, VE_UNKNOWN_FILE_TYPE, 1},
        {{"/a.one", "/b.bad"}, VE_FILE_CORRUPTED, 1},
    };
    for (const Case& c : cases) {
        CFrameSet target;
        MakeSet(&target, 5, 5);
        AddSolidFrame(&target, 5, 5, 0, 1, "");
        CClipFileListFormat files;
        // The names are set directly, so no drop handle is needed and Read starts from the list.
        files.SetNames(c.names);
        int flag = 0, count = 0;
        EXPECT_EQ(files.Read(&target, &flag, &count, nullptr, CLIP_READ_ALL), c.code);
        EXPECT_EQ(target.GetFrameCount(), c.frames);
    }
    SetClipboardHost(previous);
}

// Reads ".gif" names with the GIF reader and remembers the path it was given.
class GifHost : public FakeHost
{
  public:
    int FileTypeOfName(const char* path) override
    {
        return std::string(path).ends_with(".gif") ? 10 : 0;
    }
    VeloqErrorCode ReadFileOfType(int, const char* path, CFrameSet* target) override
    {
        // The path is kept so that the test can look for the file after the read has ended.
        read = path;
        WORD depth = 0;
        int32_t animated = 0;
        return CGifFormat().Read(path, nullptr, target, &depth, &animated, FALSE, FALSE);
    }
    std::string read;
};

TEST_F(ClipFormatsTest, AGifUnderItsMimeNameKeepsItsFrames)
{
    // A variable that is set but empty counts as not set, and the fixed folder is used instead.
    const char* root = std::getenv("KINEMO_TESTDATA");
    const std::filesystem::path sample =
        std::filesystem::path(root != nullptr && *root ? root : "/work/shared/testdata") /
        "gif/pillow/dispose_bgnd.gif";
    if (!std::filesystem::exists(sample))
        GTEST_SKIP() << "no sample GIF";
    std::ifstream in(sample, std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    GifHost host;
    IClipboardHost* previous = SetClipboardHost(&host);
    // This checks the way from the MIME name over its registered number to the leaf. The leaf made
    // here is dropped, and the read below uses one built directly with the extension.
    std::unique_ptr<CClipFormat> leaf(CreateClipFormat(ClipMimeFormat(kClipMimeGif)));
    ASSERT_NE(dynamic_cast<CClipNamedFileFormat*>(leaf.get()), nullptr);
    leaf.reset();
    CFrameSet target;
    int frames = 0;
    {
        HGLOBAL global = GlobalOf(bytes);
        CClipNamedFileFormat gif(".gif");
        ASSERT_EQ(gif.SetData(global), VE_SUCCESS);
        int readFlag = 0;
        EXPECT_EQ(gif.Read(&target, &readFlag, &frames, nullptr, CLIP_READ_ALL), VE_SUCCESS);
        EXPECT_EQ(readFlag, 1);
        // The block is freed while the leaf still exists, which works only because a leaf never
        // frees or touches an adopted block in its destructor.
        GlobalFree(global);
    }
    // Five frames show that the bytes went through the GIF reader as an animation and were not
    // reduced to a single picture.
    EXPECT_EQ(target.GetFrameCount(), 5);
    EXPECT_EQ(frames, 5);
    // The private file went with the read.
    EXPECT_FALSE(host.read.empty());
    EXPECT_FALSE(std::filesystem::exists(host.read));
    target.DeleteAllFrames();
    SetClipboardHost(previous);
}

TEST_F(ClipFormatsTest, LeavesAreMadeByFormatNumber)
{
    // The number must be set before the leaf is asked for, since private formats are found by
    // their current number. 0xC101 lies in the range Windows uses for registered formats. The
    // table is shared by the whole process, so the entry goes back to 0 at the end.
    SetPrivateClipFormat(CLIP_FRAME_LIST, 0xC101);
    std::unique_ptr<CClipFormat> list(CreateClipFormat(0xC101));
    EXPECT_NE(dynamic_cast<CClipFrameListFormat*>(list.get()), nullptr);
    std::unique_ptr<CClipFormat> dib(CreateClipFormat(CF_DIB));
    EXPECT_NE(dynamic_cast<CClipDibFormat*>(dib.get()), nullptr);
    EXPECT_EQ(CreateClipFormat(CF_TEXT), nullptr);
    SetPrivateClipFormat(CLIP_FRAME_LIST, 0);
}

// Valid payloads with bytes changed and cut at random places: every read ends with a code or
// frames, the target untouched on failure, the giver's block as it was, no block left behind.
TEST_F(ClipFormatsTest, MutatedPayloadsNeverHarmTheTargetOrTheBlock)
{
    CFrameSet source;
    MakeSet(&source, 5, 4);
    AddSolidFrame(&source, 5, 4, 0x102030, 3, "one");
    AddSolidFrame(&source, 5, 4, 0x405060, 4, "two");
    // The order must match the cases of the switch below, where the index selects the leaf that
    // reads the payload.
    const Bytes payloads[] = {
        Written<CClipFrameListFormat>(&source), Written<CClipImageMaskFormat>(&source),
        Written<CClipDibFormat>(&source), Written<CClipDocumentFormat>(&source),
        Written<CClipCanvasFormatA>(&source)};
    // The fixed seed gives the same sequence on every run, so the leaf and round printed by a
    // failure are enough to reproduce it.
    std::mt19937 random(50);
    for (int leaf = 0; leaf < 5; ++leaf) {
        for (int round = 0; round < 150; ++round) {
            Bytes bytes = payloads[leaf];
            const int changes = 1 + int(random() % 4);
            for (int i = 0; i < changes; ++i)
                bytes[random() % bytes.size()] = uint8_t(random());
            // Every third round also cuts the block to between 1 byte and its full length. It
            // never becomes empty, because GlobalOf needs at least one byte.
            if (round % 3 == 0)
                bytes.resize(1 + random() % bytes.size());
            CFrameSet target;
            VeloqErrorCode code;
            switch (leaf) {
            case 0:
                code = ReadPayload<CClipFrameListFormat>(bytes, &target);
                break;
            case 1:
                code = ReadPayload<CClipImageMaskFormat>(bytes, &target);
                break;
            case 2:
                code = ReadPayload<CClipDibFormat>(bytes, &target);
                break;
            case 3:
                code = ReadPayload<CClipDocumentFormat>(bytes, &target);
                break;
            default:
                code = ReadPayload<CClipCanvasFormatA>(bytes, &target);
                break;
            }
            if (code != VE_SUCCESS) {
                // The target was empty before the read, so a single frame after an error means
                // that a half-built result got out.
                ASSERT_EQ(target.GetFrameCount(), 0) << leaf << " " << round;
            }
            target.DeleteAllFrames();
        }
    }
}

} // namespace
