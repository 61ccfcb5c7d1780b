// Palette blocks, palette images and the global palette: resetting, copying, the formats' view of
// the table as RGB triples, and the bitmap a palette image owns.
#include "model_fixture.h"

#include <model/palette_block.h>

#include <cstring>

namespace {

using namespace model_test;

// Tests palette blocks and the two kinds built on them, the palette image and the global palette.
// The size is set before the entries, because it limits how much is copied in either direction.
// One table is seen as quads of 4 bytes or as file triples of 3, and setting the size in one form
// changes it in the other. A palette image also owns a bitmap block, and asking the library about
// an old handle shows whether that block was freed.
class ModelPaletteBlock : public ModelTest
{
};

// Looks at all 1024 bytes, 256 entries of 4, whatever the block's byte size is, so colours left
// behind past the used part are found too.
bool AllEntriesZero(const CPaletteBlock& block)
{
    const BYTE* bytes = reinterpret_cast<const BYTE*>(block.GetEntryTable());
    return std::all_of(bytes, bytes + 1024, [](BYTE b) { return b == 0; });
}

TEST_F(ModelPaletteBlock, ANewBlockIsEmpty)
{
    CPaletteBlock block;
    EXPECT_FALSE(block.IsInUse());
    EXPECT_EQ(block.GetByteSize(), 0u);
    EXPECT_EQ(block.GetEntryKind(), 1);
    EXPECT_EQ(block.GetTableBits(), 0);
    EXPECT_EQ(block.GetCommentFlag(), 1);
    EXPECT_TRUE(AllEntriesZero(block));
    // Filled with 7 so that an untouched buffer can be told from one that received the zeros of
    // the empty table.
    RGBQUAD out[2] = {{7, 7, 7, 7}, {7, 7, 7, 7}};
    EXPECT_EQ(block.GetEntries(out), 0u);
    EXPECT_EQ(out[0].rgbBlue, 7) << "an empty block copied entries out";
}

TEST_F(ModelPaletteBlock, SetAndGetEntriesCopyTheByteSize)
{
    CPaletteBlock block;
    auto colours = Colours(256, 1);
    // 40 bytes are 10 entries of 4, so only colours 0 to 9 of the 256 offered may be copied. Entry
    // 10 is the first one past them and is checked in both directions.
    ASSERT_EQ(block.SetByteSize(40), VE_SUCCESS);
    EXPECT_EQ(block.SetEntries(colours.data()), 40u);
    EXPECT_EQ(block.GetEntryCount(), 10);
    EXPECT_EQ(std::memcmp(block.GetEntryTable(), colours.data(), 40), 0);
    EXPECT_EQ(block.GetEntryTable()[10].rgbRed, 0) << "more than the byte size was copied in";
    std::vector<RGBQUAD> out(256, RGBQUAD{9, 9, 9, 9});
    EXPECT_EQ(block.GetEntries(out.data()), 40u);
    EXPECT_EQ(std::memcmp(out.data(), colours.data(), 40), 0);
    EXPECT_EQ(out[10].rgbBlue, 9) << "more than the byte size was copied out";
}

TEST_F(ModelPaletteBlock, ByteSizesPastTheTableAreRefused)
{
    CPaletteBlock block;
    // 1028 is one entry more than the full 1024, and 6 is no whole number of quads. For triples,
    // 771 is one more than the full 768, and 10 is no multiple of 3. A refused call leaves the
    // size as it was.
    EXPECT_EQ(block.SetByteSize(1028), VE_INVALID_PARAMETER);
    EXPECT_EQ(block.SetByteSize(6), VE_INVALID_PARAMETER);
    EXPECT_EQ(block.SetTableBytes(771), VE_INVALID_PARAMETER);
    EXPECT_EQ(block.SetTableBytes(10), VE_INVALID_PARAMETER);
    EXPECT_EQ(block.GetByteSize(), 0u);
    EXPECT_EQ(block.SetByteSize(1024), VE_SUCCESS);
    // 768 / 3 = 256 colours, which take 256 * 4 = 1024 bytes as quads, so the byte size stays the
    // same.
    EXPECT_EQ(block.SetTableBytes(768), VE_SUCCESS);
    EXPECT_EQ(block.GetByteSize(), 1024u);
}

TEST_F(ModelPaletteBlock, ResetKeepsOrClears)
{
    CPaletteBlock block;
    auto colours = Colours(16, 2);
    block.SetByteSize(64);
    block.SetEntries(colours.data());
    block.SetTableBits(4);
    block.SetCommentFlag(0);

    // With TRUE, Reset marks the block as in use and keeps its size, entries and table bits. With
    // FALSE it takes the mark away and clears all three.
    block.Reset(TRUE);
    EXPECT_TRUE(block.IsInUse());
    EXPECT_EQ(block.GetByteSize(), 64u);
    EXPECT_EQ(std::memcmp(block.GetEntryTable(), colours.data(), 64), 0);
    EXPECT_EQ(block.GetTableBits(), 4);

    block.Reset(FALSE);
    EXPECT_FALSE(block.IsInUse());
    EXPECT_EQ(block.GetByteSize(), 0u);
    EXPECT_TRUE(AllEntriesZero(block));
    EXPECT_EQ(block.GetEntryKind(), 1);
    EXPECT_EQ(block.GetTableBits(), 0);
    // Whether comments are written is the owner's setting, not a colour.
    EXPECT_EQ(block.GetCommentFlag(), 0);
}

TEST_F(ModelPaletteBlock, CopyFromTakesEveryField)
{
    CPaletteBlock source;
    auto colours = Colours(256, 3);
    source.SetByteSize(1024);
    source.SetEntries(colours.data());
    // Sets the in-use mark, which a new block lacks, so that the copy has one to take over.
    source.Reset(TRUE);
    // Table bits and comment flag both differ from a new block's 0 and 1, so a field that CopyFrom
    // left out would show.
    source.SetTableBits(8);
    source.SetCommentFlag(0);
    CPaletteBlock copy;
    EXPECT_EQ(copy.CopyFrom(source), VE_SUCCESS);
    EXPECT_TRUE(copy.IsInUse());
    EXPECT_EQ(copy.GetByteSize(), 1024u);
    EXPECT_EQ(copy.GetTableBits(), 8);
    EXPECT_EQ(copy.GetCommentFlag(), 0);
    EXPECT_EQ(std::memcmp(copy.GetEntryTable(), colours.data(), 1024), 0);
}

// The formats' RGB triples in file order against the blue, green, red, 0 entries.
TEST_F(ModelPaletteBlock, CopyTableInAndOutConvertsTheEntryKinds)
{
    CPaletteBlock block;
    const BYTE rgb[9] = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    // 9 table bytes are 3 triples, kept as 3 quads, which makes the byte size 12.
    ASSERT_EQ(block.SetTableBytes(9), VE_SUCCESS);
    EXPECT_EQ(block.GetByteSize(), 12u);
    EXPECT_EQ(block.GetTableBytes(), 9u);
    // Red and blue change places in memory: the triple 10, 20, 30 is stored as 30, 20, 10, 0.
    EXPECT_EQ(block.CopyTableIn(rgb), 9u);
    const RGBQUAD* entries = block.GetEntryTable();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i].rgbRed, rgb[3 * i]);
        EXPECT_EQ(entries[i].rgbGreen, rgb[3 * i + 1]);
        EXPECT_EQ(entries[i].rgbBlue, rgb[3 * i + 2]);
        EXPECT_EQ(entries[i].rgbReserved, 0);
    }
    EXPECT_EQ(entries[3].rgbRed, 0) << "more colours than the table bytes were copied in";

    BYTE out[12];
    // 0xEE marks bytes that were not written. Byte 9 is the first one past the three triples.
    std::fill(std::begin(out), std::end(out), 0xEE);
    EXPECT_EQ(block.CopyTableOut(out), 9u);
    EXPECT_TRUE(std::equal(rgb, rgb + 9, out));
    EXPECT_EQ(out[9], 0xEE) << "more bytes than the table bytes were copied out";

    // Entries set as quads read back as triples.
    block.SetByteSize(4);
    // RGBQUAD starts with blue, so this is blue 1, green 2, red 3, and the triple reads 3, 2, 1.
    block.GetEntryTable()[0] = {1, 2, 3, 0};
    BYTE triple[3];
    EXPECT_EQ(block.CopyTableOut(triple), 3u);
    EXPECT_EQ(triple[0], 3);
    EXPECT_EQ(triple[1], 2);
    EXPECT_EQ(triple[2], 1);

    // No palette: nothing copied either way.
    block.SetTableBytes(0);
    std::fill(std::begin(out), std::end(out), 0xEE);
    EXPECT_EQ(block.CopyTableOut(out), 0u);
    EXPECT_EQ(out[0], 0xEE);
}

TEST_F(ModelPaletteBlock, AFullTableOfTriplesRoundTrips)
{
    std::vector<BYTE> rgb(768);
    // The bytes run 1, 14, 27 and wrap at 256. The three bytes of a triple differ from one
    // another, so a mix-up in only one direction would show.
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<BYTE>(i * 13 + 1);
    CPaletteBlock block;
    block.SetTableBytes(768);
    block.CopyTableIn(rgb.data());
    std::vector<BYTE> back(768);
    block.CopyTableOut(back.data());
    EXPECT_EQ(back, rgb);
}

TEST_F(ModelPaletteBlock, ANewPaletteImageIsCleared)
{
    CPaletteImage image;
    EXPECT_EQ(image.GetTransparentIndex(), -1);
    EXPECT_EQ(image.GetBackgroundFlag(), 0);
    EXPECT_EQ(image.GetXOffset(), 0);
    EXPECT_EQ(image.GetYOffset(), 0);
    EXPECT_EQ(image.GetPartWidth(), 0);
    EXPECT_EQ(image.GetPartHeight(), 0);
    EXPECT_EQ(image.GetDisposal(), 0);
    EXPECT_TRUE(image.GetBitmap().IsEmpty());
    EXPECT_FALSE(image.IsInUse());
}

// Gives each attribute a value of its own, and none that a new image starts with. A field that is
// missed or swapped therefore shows after a reset as well as after a copy.
void FillAttributes(CPaletteImage& image)
{
    image.SetBackgroundFlag(1);
    image.SetXOffset(5);
    image.SetYOffset(6);
    image.SetPartWidth(7);
    image.SetPartHeight(8);
    image.SetDisposal(3);
    image.SetTransparentIndex(42);
}

TEST_F(ModelPaletteBlock, PaletteImageResetKeepsOrClears)
{
    CPaletteImage image;
    FillAttributes(image);
    auto colours = Colours(4);
    image.SetByteSize(16);
    image.SetEntries(colours.data());
    MemoryHandle bitmap = MakeDib({.width = 2, .height = 2, .bits = 8});
    // The image owns the block from here on, so the test does not free it.
    image.ReplaceDib(bitmap);

    image.Reset(TRUE);
    EXPECT_TRUE(image.IsInUse());
    EXPECT_EQ(image.GetTransparentIndex(), 42);
    EXPECT_EQ(image.GetBitmapHandle(), bitmap);

    image.Reset(FALSE);
    EXPECT_FALSE(image.IsInUse());
    EXPECT_EQ(image.GetTransparentIndex(), -1);
    EXPECT_EQ(image.GetBackgroundFlag(), 0);
    EXPECT_EQ(image.GetXOffset(), 0);
    EXPECT_EQ(image.GetPartHeight(), 0);
    EXPECT_EQ(image.GetDisposal(), 0);
    EXPECT_EQ(image.GetByteSize(), 0u);
    EXPECT_TRUE(AllEntriesZero(image));
    EXPECT_TRUE(image.GetBitmap().IsEmpty());
    // The old handle is only handed to the library's check. It shows that the block was really
    // freed and not just forgotten by the image.
    EXPECT_FALSE(PLK_VerifyPLKHandle(bitmap, test_dibs::kTestUnit, __LINE__));
}

TEST_F(ModelPaletteBlock, ReplaceDibKeepsTheNewBlock)
{
    CPaletteImage image;
    MemoryHandle first = MakeDib({.width = 2, .height = 2, .bits = 8});
    // A second variable with the same handle, so that a change made through the argument could be
    // seen against first.
    MemoryHandle variable = first;
    image.ReplaceDib(variable);
    EXPECT_EQ(variable, first) << "the caller's variable was cleared";
    EXPECT_EQ(image.GetBitmapHandle(), first);

    // The held block again changes nothing.
    image.ReplaceDib(first);
    EXPECT_EQ(image.GetBitmapHandle(), first);
    // Had the held block been freed before being stored again, the image would be left with a dead
    // handle.
    EXPECT_TRUE(PLK_VerifyPLKHandle(first, test_dibs::kTestUnit, __LINE__));

    MemoryHandle second = MakeDib({.width = 3, .height = 3, .bits = 8});
    image.ReplaceDib(second);
    EXPECT_EQ(image.GetBitmapHandle(), second);
    // Replacing the bitmap with a different one frees the block held before.
    EXPECT_FALSE(PLK_VerifyPLKHandle(first, test_dibs::kTestUnit, __LINE__));
}

TEST_F(ModelPaletteBlock, DestroyingAPaletteImageReleasesALockedBitmap)
{
    MemoryHandle bitmap = MakeDib({.width = 2, .height = 2, .bits = 8});
    // Starts after the bitmap is built, so its earlier locks are not counted, and outlives the
    // image, so the unlock made while destroying it is.
    LibraryTrace trace;
    {
        CPaletteImage image;
        image.ReplaceDib(bitmap);
        image.GetBitmap().Lock();
        image.GetBitmap().Lock();
    }
    // Two Lock calls on the bitmap object reach the library as one lock, and destroying the image
    // gives one unlock to match.
    EXPECT_EQ(LibraryTrace::Locks(bitmap), 1);
    EXPECT_EQ(LibraryTrace::Unlocks(bitmap), 1);
    EXPECT_TRUE(LibraryTrace::Problems().empty());
    EXPECT_FALSE(PLK_VerifyPLKHandle(bitmap, test_dibs::kTestUnit, __LINE__));
}

TEST_F(ModelPaletteBlock, CopyingAPaletteImageDuplicatesTheBitmap)
{
    CPaletteImage source;
    FillAttributes(source);
    auto colours = Colours(16, 8);
    source.SetByteSize(64);
    source.SetEntries(colours.data());
    source.Reset(TRUE);
    // x * 5 + y is different for each of the 12 pixels, from 0 to 17, so misplaced pixels in the
    // copy would not compare equal.
    source.ReplaceDib(MakeDib({.width = 4, .height = 3, .bits = 8, .pixel = [](auto x, auto y) {
                                   return uint32_t(x * 5 + y);
                               }}));

    CPaletteImage copy;
    // Gives the copy a bitmap of its own first, to show that a successful CopyFrom frees it.
    MemoryHandle earlier = MakeDib({.width = 1, .height = 1, .bits = 8});
    copy.ReplaceDib(earlier);
    ASSERT_EQ(copy.CopyFrom(source), VE_SUCCESS);
    // The handles have to differ, since each image frees its own block.
    EXPECT_NE(copy.GetBitmapHandle(), source.GetBitmapHandle());
    EXPECT_EQ(BlockBytes(copy.GetBitmapHandle()), BlockBytes(source.GetBitmapHandle()));
    EXPECT_FALSE(PLK_VerifyPLKHandle(earlier, test_dibs::kTestUnit, __LINE__));
    EXPECT_EQ(copy.GetTransparentIndex(), 42);
    EXPECT_EQ(copy.GetBackgroundFlag(), 1);
    EXPECT_EQ(copy.GetXOffset(), 5);
    EXPECT_EQ(copy.GetYOffset(), 6);
    EXPECT_EQ(copy.GetPartWidth(), 7);
    EXPECT_EQ(copy.GetPartHeight(), 8);
    EXPECT_EQ(copy.GetDisposal(), 3);
    EXPECT_TRUE(copy.IsInUse());
    EXPECT_EQ(std::memcmp(copy.GetEntryTable(), colours.data(), 64), 0);
}

TEST_F(ModelPaletteBlock, AFailedBitmapCopyKeepsTheAttributesAndTheOldBitmap)
{
    CPaletteImage source;
    FillAttributes(source);
    // A block of size 0 cannot be duplicated.
    source.ReplaceDib(PLK_GlobalAlloc(0x0042, 0, test_dibs::kTestUnit, __LINE__));
    CPaletteImage copy;
    MemoryHandle old = MakeDib({.width = 1, .height = 1, .bits = 8});
    copy.ReplaceDib(old);
    // A failed copy is not undone as a whole: the attributes already come from the source, while
    // the bitmap is still the old one. A caller that gets an error must expect this mixture.
    EXPECT_NE(copy.CopyFrom(source), VE_SUCCESS);
    EXPECT_EQ(copy.GetBitmapHandle(), old);
    EXPECT_EQ(copy.GetTransparentIndex(), 42);
    EXPECT_EQ(copy.GetDisposal(), 3);
}

TEST_F(ModelPaletteBlock, TheGlobalPalette)
{
    CAnimPalette palette;
    EXPECT_EQ(palette.GetBackgroundIndex(), -1);
    EXPECT_EQ(palette.GetValue(), 0);
    EXPECT_EQ(palette.GetMode(), 0);
    auto colours = Colours(8);
    palette.SetByteSize(32);
    palette.SetEntries(colours.data());
    palette.SetBackgroundIndex(3);

    CPaletteBlock source;
    // Setting a source marks the palette as in use but takes nothing from it: the size stays 32
    // although the source's is 0, and the background index stays 3.
    palette.SetSource(&source);
    EXPECT_TRUE(palette.IsInUse());
    EXPECT_EQ(palette.GetBackgroundIndex(), 3);
    EXPECT_EQ(palette.GetByteSize(), 32u) << "a source sets no colours";

    palette.SetValue(8);
    palette.SetMode(4);
    CAnimPalette copy;
    EXPECT_EQ(copy.CopyFrom(palette), VE_SUCCESS);
    EXPECT_EQ(copy.GetBackgroundIndex(), 3);
    EXPECT_EQ(copy.GetValue(), 8);
    EXPECT_EQ(copy.GetMode(), 4);
    EXPECT_TRUE(copy.IsInUse());
    // Compares the 8 entries of 4 bytes set above, which came from the palette itself and not from
    // its source.
    EXPECT_EQ(std::memcmp(copy.GetEntryTable(), colours.data(), 32), 0);

    // Taking the source away clears more than the in-use mark: the palette's own colours, size and
    // background index go too. Code that still needs them has to copy them first.
    palette.SetSource(nullptr);
    EXPECT_EQ(palette.GetBackgroundIndex(), -1);
    EXPECT_FALSE(palette.IsInUse());
    EXPECT_EQ(palette.GetByteSize(), 0u);
    EXPECT_TRUE(AllEntriesZero(palette));
}

} // namespace
