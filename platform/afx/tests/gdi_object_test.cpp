// CGdiObject and CPalette: ownership of the handle, and the palette calls through it.
#include <afxgdi.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A LOGPALETTE of the given entries, in a buffer large enough for all of them.
std::vector<BYTE> LogicalPalette(const std::vector<PALETTEENTRY>& entries, WORD version = 0x300)
{
    // LOGPALETTE already has room for one entry, so this sum leaves one entry spare: four entries
    // take 8 + 4 * 4 = 24 bytes. An empty list still gets a whole header, and the vector starts
    // zeroed.
    std::vector<BYTE> buffer(sizeof(LOGPALETTE) + entries.size() * sizeof(PALETTEENTRY));
    auto* palette = reinterpret_cast<LOGPALETTE*>(buffer.data());
    palette->palVersion = version;
    // The count field is a WORD, so a list must stay within 65535 entries for the header to match
    // the entries behind it.
    palette->palNumEntries = static_cast<WORD>(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        palette->palPalEntry[i] = entries[i];
    return buffer;
}

// The result points into the buffer itself. The vector must outlive every use and must not be
// resized meanwhile, which is why the tests keep it in a local variable instead of passing a
// temporary.
const LOGPALETTE* AsLogical(const std::vector<BYTE>& buffer)
{
    return reinterpret_cast<const LOGPALETTE*>(buffer.data());
}

// Red, green and blue differ within each entry, so a swapped channel shows up when the entries are
// read back.
std::vector<PALETTEENTRY> FourColours()
{
    return {{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}, {255, 0, 128, 0}};
}

bool SameEntry(const PALETTEENTRY& a, const PALETTEENTRY& b)
{
    return a.peRed == b.peRed && a.peGreen == b.peGreen && a.peBlue == b.peBlue &&
           a.peFlags == b.peFlags;
}

// True while the handle names a live GDI object.
bool IsLive(HGDIOBJ handle)
{
    // GetObjectType answers 0 for a handle that names no object, so a deleted handle can be asked
    // about. Ask before creating anything new, because GDI may give the same value to a later
    // object.
    return ::GetObjectType(handle) != 0;
}

TEST(AfxGdiObject, CreatePaletteHoldsANewPaletteWithTheEntries)
{
    CPalette palette;
    auto logical = LogicalPalette(FourColours());
    ASSERT_TRUE(palette.CreatePalette(AsLogical(logical)));
    ASSERT_NE(palette.GetSafeHandle(), nullptr);
    EXPECT_EQ(palette.GetObjectType(), static_cast<UINT>(OBJ_PAL));
    EXPECT_EQ(palette.GetEntryCount(), 4);
    std::vector<PALETTEENTRY> read(4);
    // The answer is the number of entries copied. Anything but 4 stops the test here, before the
    // loop compares entries that were not filled in.
    ASSERT_EQ(palette.GetPaletteEntries(0, 4, read.data()), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(SameEntry(read[i], FourColours()[i])) << "entry " << i;
    EXPECT_EQ(static_cast<HPALETTE>(palette), palette.GetSafeHandle());
}

TEST(AfxGdiObject, CreatePaletteRefusesABadDescriptionOrASecondPalette)
{
    CPalette palette;
    // The entries are the same as in the creation that succeeds below. Only the version differs
    // from the helper's default of 0x300, so the version alone causes the refusal.
    auto wrongVersion = LogicalPalette(FourColours(), 0x200);
    EXPECT_FALSE(palette.CreatePalette(AsLogical(wrongVersion)));
    EXPECT_EQ(palette.GetSafeHandle(), nullptr);
    EXPECT_FALSE(palette.CreatePalette(nullptr));
    // A refused creation leaves the object empty, so the same object can still take a palette
    // below.
    EXPECT_EQ(palette.GetEntryCount(), 0);

    auto logical = LogicalPalette(FourColours());
    ASSERT_TRUE(palette.CreatePalette(AsLogical(logical)));
    HGDIOBJ first = palette.GetSafeHandle();
    // The description was accepted a moment ago, so only the palette already held can cause this
    // refusal.
    EXPECT_FALSE(palette.CreatePalette(AsLogical(logical)));
    EXPECT_EQ(palette.GetSafeHandle(), first) << "the held palette was replaced";
}

TEST(AfxGdiObject, SetPaletteEntriesChangesTheHeldPalette)
{
    CPalette palette;
    auto logical = LogicalPalette(FourColours());
    ASSERT_TRUE(palette.CreatePalette(AsLogical(logical)));
    PALETTEENTRY changed[2] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
    // Start 2 and count 2 cover entries 2 and 3, the last of the four. Entry 0 lies outside that
    // range and must keep its colour.
    EXPECT_EQ(palette.SetPaletteEntries(2, 2, changed), 2u);
    std::vector<PALETTEENTRY> read(4);
    ASSERT_EQ(palette.GetPaletteEntries(0, 4, read.data()), 4u);
    EXPECT_TRUE(SameEntry(read[0], FourColours()[0]));
    EXPECT_TRUE(SameEntry(read[2], changed[0]));
    EXPECT_TRUE(SameEntry(read[3], changed[1]));
}

TEST(AfxGdiObject, AnEmptyPaletteAnswersNothing)
{
    CPalette palette;
    PALETTEENTRY entry = {9, 9, 9, 0};
    EXPECT_EQ(palette.GetEntryCount(), 0);
    // The index, the count and the buffer are all usable, so the 0 comes from the missing palette
    // and not from a bad argument.
    EXPECT_EQ(palette.GetPaletteEntries(0, 1, &entry), 0u);
    EXPECT_EQ(palette.SetPaletteEntries(0, 1, &entry), 0u);
    EXPECT_EQ(palette.GetObjectType(), 0u);
    EXPECT_FALSE(palette.DeleteObject());
}

TEST(AfxGdiObject, DestructionDeletesTheHeldObject)
{
    auto logical = LogicalPalette(FourColours());
    HGDIOBJ handle;
    {
        CPalette palette;
        ASSERT_TRUE(palette.CreatePalette(AsLogical(logical)));
        handle = palette.GetSafeHandle();
        // Checked while the holder still exists, so that the dead handle after the block can be
        // put down to the destructor.
        ASSERT_TRUE(IsLive(handle));
    }
    EXPECT_FALSE(IsLive(handle));
}

TEST(AfxGdiObject, DeleteObjectDeletesAndEmpties)
{
    CPalette palette;
    auto logical = LogicalPalette(FourColours());
    ASSERT_TRUE(palette.CreatePalette(AsLogical(logical)));
    HGDIOBJ handle = palette.GetSafeHandle();
    EXPECT_TRUE(palette.DeleteObject());
    EXPECT_EQ(palette.GetSafeHandle(), nullptr);
    // This check has to come before the next creation, which might receive the same handle value
    // and make the old one look live.
    EXPECT_FALSE(IsLive(handle));
    // Empty again, so a new palette can be made.
    EXPECT_TRUE(palette.CreatePalette(AsLogical(logical)));
}

TEST(AfxGdiObject, DetachGivesTheHandleUpAndAttachTakesOneOver)
{
    auto logical = LogicalPalette(FourColours());
    HGDIOBJ handle;
    {
        CPalette palette;
        ASSERT_TRUE(palette.CreatePalette(AsLogical(logical)));
        // Detach returns the handle and empties the object, so the destructor at the end of the
        // block finds nothing to delete. From here the test owns the palette until Attach hands it
        // on.
        handle = palette.Detach();
        EXPECT_EQ(palette.GetSafeHandle(), nullptr);
    }
    ASSERT_TRUE(IsLive(handle)) << "a detached object was deleted";
    {
        CPalette other;
        // Refusing null leaves the object empty, so the real handle can be attached next.
        EXPECT_FALSE(other.Attach(nullptr));
        ASSERT_TRUE(other.Attach(handle));
        EXPECT_EQ(other.GetEntryCount(), 4);
        // Made directly through GDI, so no object owns it. The refused Attach does not take it
        // over either, and the test has to delete it itself.
        HGDIOBJ second = ::CreatePalette(AsLogical(logical));
        EXPECT_FALSE(other.Attach(second)) << "a held object was dropped for another";
        EXPECT_EQ(other.GetSafeHandle(), handle);
        ::DeleteObject(second);
    }
    EXPECT_FALSE(IsLive(handle)) << "the adopted object outlived its holder";
}

TEST(AfxGdiObject, RunTimeClassesNameTheChainAndCreateObjects)
{
    CPalette palette;
    EXPECT_TRUE(palette.IsKindOf(RUNTIME_CLASS(CPalette)));
    EXPECT_TRUE(palette.IsKindOf(RUNTIME_CLASS(CGdiObject)));
    EXPECT_TRUE(palette.IsKindOf(RUNTIME_CLASS(CObject)));
    CGdiObject plain;
    // IsKindOf goes from the object's own class up to its bases, so a base object is not of the
    // derived kind.
    EXPECT_FALSE(plain.IsKindOf(RUNTIME_CLASS(CPalette)));

    // CreateObject makes the object on the heap and leaves its deletion to the caller, hence the
    // unique_ptr. The new palette object holds no handle yet.
    std::unique_ptr<CObject> made(RUNTIME_CLASS(CPalette)->CreateObject());
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CPalette)));
    EXPECT_EQ(static_cast<CPalette*>(made.get())->GetSafeHandle(), nullptr);
}

} // namespace
