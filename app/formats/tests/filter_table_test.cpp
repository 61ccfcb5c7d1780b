// The filter tables: extension lists, entry limits and the filter string, names and files to
// types, filter records, the lock count and the fixed regions.
#include "formats_test_support.h"

#include <formats/filter_table.h>
#include <formats/format_services.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using formats_test::Bytes;
using formats_test::TempFolder;
using formats_test::WriteBytes;

namespace {

// Gives each test an allocated, empty table. An unallocated one cannot be locked and refuses
// entries, as LocksNest shows, so Allocate has to come first.
class FilterTable : public formats_test::PaliskTest
{
  protected:
    void SetUp() override
    {
        PaliskTest::SetUp();
        ASSERT_EQ(m_table.Allocate(), VE_SUCCESS);
    }
    void TearDown() override
    {
        // The table's memory is released by hand before the base class takes down its own set-up.
        m_table.Free();
        PaliskTest::TearDown();
    }
    CFileTypeTable m_table;
};

// The normal form gives each extension one leading dot and one closing semicolon, and drops blanks
// and empty parts, so the rest of the code can search for ".gif;" without special cases.
TEST(NormalizeExtensionList, Table)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"", ""},
        {"gif", ".gif;"},
        {"gif; .jpeg", ".gif;.jpeg;"},
        {"..gif;;jpg", ".gif;.jpg;"},
        {".gif;", ".gif;"},
        {" gif  ; jpg  ", ".gif;.jpg;"},
        {"  ", ""},
        {".bmp;.dib", ".bmp;.dib;"},
    };
    for (const Case& c : cases) {
        // The old text shows that the result is replaced, also when the list turns out empty.
        CString out = "stale";
        EXPECT_EQ(NormalizeExtensionList(c.in, out), VE_SUCCESS);
        EXPECT_STREQ(out, c.out) << '"' << c.in << '"';
    }
    CString out = "stale";
    // A null list counts as an empty one and still clears the result.
    NormalizeExtensionList(nullptr, out);
    EXPECT_STREQ(out, "");
}

// Probes each limit on both sides. Raw lists are measured before they are normalised, and the two
// normalised lists are then measured together.
TEST_F(FilterTable, AddTypeEntryLimits)
{
    const std::string label70(70, 'L'), label71(71, 'L');
    const std::string blanks80 = std::string(75, ' ') + "gif  "; // 80 characters, short when normal
    const std::string blanks81 = std::string(76, ' ') + "gif  ";
    const std::string name77(77, 'e'), name78(78, 'e'); // ".name;" of 79 and of 80 characters
    struct Case
    {
        const char* what;
        std::string label, first, second;
        VeloqErrorCode expected;
    };
    // In the split case the lists become 37 + 2 and 38 + 2 characters with their dots and
    // semicolons, 79 together, which still fits. In the last case " . " and ";" both normalise to
    // nothing, and an entry without an extension is refused.
    const Case cases[] = {
        {"label of 70", label70, ".a", "", VE_SUCCESS},
        {"label of 71", label71, ".a", "", VE_INVALID_PARAMETER},
        {"no label", "", ".a", "", VE_INVALID_PARAMETER},
        {"list of 80", "x", blanks80, "", VE_SUCCESS},
        {"list of 81", "x", blanks81, "", VE_INVALID_PARAMETER},
        {"second list of 81", "x", ".a", blanks81, VE_INVALID_PARAMETER},
        {"lists together 79", "x", name77, "", VE_SUCCESS},
        {"lists together 80", "x", name78, "", VE_INVALID_PARAMETER},
        {"split over both lists", "x", std::string(37, 'f'), std::string(38, 's'), VE_SUCCESS},
        {"no extension", "x", " . ", ";", VE_INVALID_PARAMETER},
    };
    // Each case has its own type code, so no refusal can come from a code used before.
    int type = 1;
    for (const Case& c : cases) {
        int before = m_table.EntryCount();
        EXPECT_EQ(m_table.AddTypeEntry(type, c.label.c_str(), c.first.c_str(), c.second.c_str(),
                                       c.first.c_str(), kBuiltInTypeEntry, 2, 0),
                  c.expected)
            << c.what;
        // The comparison adds 1 for an accepted entry and 0 for a refused one, so a refusal must
        // leave the count alone.
        EXPECT_EQ(m_table.EntryCount(), before + (c.expected == VE_SUCCESS)) << c.what;
        ++type;
    }
    // The preferred extension has a length limit of its own; 81 characters are refused although
    // the label and the list are fine.
    EXPECT_EQ(m_table.AddTypeEntry(99, "x", ".a", "", std::string(81, 'p').c_str(), 1, 2, 0),
              VE_INVALID_PARAMETER);
}

// Checks the combined string and the place of each entry's text in it while entries are added at
// the end, at the front and behind prepended text.
TEST_F(FilterTable, FilterStringAndInsertion)
{
    m_table.SetLabelMode(kLabelExtensionsAfter);
    ASSERT_EQ(m_table.AddTypeEntry(10, "GIF animation", ".gif", "", ".gif", 1, 2, 1), VE_SUCCESS);
    // The preferred .jpeg comes first and the others follow in alphabetical order, whatever order
    // they were given in.
    ASSERT_EQ(m_table.AddTypeEntry(17, "JPEG image", ".jpg;.jpeg;.jpe", "", ".jpeg", 1, 2, 1),
              VE_SUCCESS);
    EXPECT_STREQ(m_table.GetFilterString(),
                 "GIF animation (*.gif)|*.gif|JPEG image (*.jpeg;*.jpe;*.jpg)|*.jpeg;*.jpe;*.jpg|");
    // An entry placed first moves the others up, their texts behind its own.
    ASSERT_EQ(m_table.AddTypeEntry(28, "PNG image", ".png", "", "", 1, 2, 0, nullptr, nullptr, 1),
              VE_SUCCESS);
    EXPECT_STREQ(m_table.GetFilterString(),
                 "PNG image (*.png)|*.png|GIF animation (*.gif)|*.gif|JPEG image "
                 "(*.jpeg;*.jpe;*.jpg)|*.jpeg;*.jpe;*.jpg|");
    int type = 0;
    // Entry indexes count from 1, and the new entry has taken the first place.
    ASSERT_EQ(m_table.TypeAtIndex(1, &type), VE_SUCCESS);
    EXPECT_EQ(type, 28);
    CString text;
    // With true the text runs on through the pattern; GetEntryText still finds the third entry
    // after the insertion moved it.
    ASSERT_EQ(m_table.GetEntryText(3, text, true), VE_SUCCESS);
    EXPECT_STREQ(text, "JPEG image (*.jpeg;*.jpe;*.jpg)|*.jpeg;*.jpe;*.jpg|");
    ASSERT_EQ(m_table.GetEntryText(2, text, false), VE_SUCCESS);
    EXPECT_STREQ(text, "GIF animation (*.gif)");
    EXPECT_EQ(m_table.GetEntryText(4, text, false), VE_INVALID_PARAMETER);
    // A failed query clears the result, so a caller does not go on with the text of an earlier
    // entry.
    EXPECT_TRUE(text.IsEmpty());

    // Prepended text belongs to no entry. The entries' positions have to move by its length, or
    // entry 1 would now read "All files".
    ASSERT_EQ(m_table.PrependText("All files|*.*|"), VE_SUCCESS);
    ASSERT_EQ(m_table.GetEntryText(1, text, false), VE_SUCCESS);
    EXPECT_STREQ(text, "PNG image (*.png)");
    // The length the table keeps must agree with the string after the insertions.
    EXPECT_EQ(m_table.GetTextLength(), m_table.GetFilterString().GetLength());

    // The save table's form, and the name back out of each.
    CFileTypeTable save;
    ASSERT_EQ(save.Allocate(), VE_SUCCESS);
    // In this mode the extensions stand first, in capitals and without dots.
    save.SetLabelMode(kLabelExtensionsFirst);
    ASSERT_EQ(save.AddTypeEntry(1, "BMP bitmap", ".bmp;.dib", "", "", 1, 2, 1), VE_SUCCESS);
    ASSERT_EQ(save.GetEntryText(1, text, false), VE_SUCCESS);
    EXPECT_STREQ(text, "BMP, DIB - BMP bitmap");
    char name[80];
    // Undoes the label of the given mode, so the mode must be the one the label was built with.
    ExtractTypeName(kLabelExtensionsFirst, text, name, sizeof name);
    EXPECT_STREQ(name, "BMP bitmap");
    ExtractTypeName(kLabelExtensionsAfter, "PNG image (*.png)", name, sizeof name);
    EXPECT_STREQ(name, "PNG image");
    // A label without extensions is taken as it is and only cut to the buffer: size 4 leaves three
    // characters and the terminator.
    ExtractTypeName(kLabelOnly, "PNG image (*.png)", name, 4);
    EXPECT_STREQ(name, "PNG");
    // This table is local to the test, so TearDown does not free it.
    save.Free();
}

// An update swaps an entry's texts and extensions but leaves its index, its built-in mark and its
// flag alone.
TEST_F(FilterTable, UpdateKeepsThePlaceAndTheValues)
{
    ASSERT_EQ(m_table.AddTypeEntry(1, "Bitmap", ".bmp", "", "", 1, 2, 1), VE_SUCCESS);
    ASSERT_EQ(m_table.AddTypeEntry(28, "PNG", ".png", "", "", 1, 2, 1), VE_SUCCESS);
    ASSERT_EQ(m_table.MarkBuiltIn(1), VE_SUCCESS);
    // The list is given as patterns with a star here, while AddTypeEntry was given plain
    // extensions; both end up as the same kind of record.
    ASSERT_EQ(m_table.UpdateTypeEntry(1, "Windows bitmap", "*.bmp;*.rle"), VE_SUCCESS);
    int type = 0;
    m_table.TypeAtIndex(1, &type);
    EXPECT_EQ(type, 1);
    EXPECT_TRUE(m_table.IsBuiltIn(1));
    EXPECT_EQ(m_table.GetEntryFlag(1), 1);
    ASSERT_EQ(m_table.TypeOfExtension("a.rle", &type, 0), VE_SUCCESS);
    EXPECT_EQ(type, 1);
    // The second entry's records and text lie behind the changed ones, so they must still be found
    // after the first entry has grown.
    ASSERT_EQ(m_table.TypeOfExtension("a.png", &type, 0), VE_SUCCESS);
    EXPECT_EQ(type, 28);
    EXPECT_STREQ(m_table.GetFilterString(),
                 "Windows bitmap (*.bmp;*.rle)|*.bmp;*.rle|PNG (*.png)|*.png|");
    // Type 5 was not added before, and an update does not create an entry.
    EXPECT_EQ(m_table.UpdateTypeEntry(5, "x", ".x"), VE_INVALID_PARAMETER);
}

// Looks types up by name alone; no file is opened. The two fax types share an extension on
// purpose, to show how a tie is settled.
TEST_F(FilterTable, TypeOfExtension)
{
    ASSERT_EQ(m_table.AddTypeEntry(10, "GIF", ".gif", "", "", 1, 2, 0), VE_SUCCESS);
    ASSERT_EQ(m_table.AddTypeEntry(22, "Fax 3", ".fax;.g3", "", "", 1, 2, 0), VE_SUCCESS);
    ASSERT_EQ(m_table.AddTypeEntry(25, "Fax 4", ".fax;.g4", "", "", 1, 2, 0), VE_SUCCESS);
    struct Case
    {
        const char* name;
        int preferred;
        int type;
    };
    // With 25 preferred, "page.fax" gives 25 instead of the first match, 22. The preference is
    // strict: "page.g3" belongs to 22 only, so asking for 25 finds nothing rather than falling
    // back to 22.
    const Case cases[] = {
        {"anim.gif", 0, 10},     {"ANIM.GIF", 0, 10},
        {"anim.gif  ", 0, 10},   {"gif", 0, 10},         // no dot: the whole name is the extension
        {"anim.gif.", 0, 0},                             // ends with a dot: no extension
        {"anim.", 0, 0},         {"dir.gif/anim", 0, 0}, // a dot in a folder is not the name's
        {"dir.gif\\anim", 0, 0}, {"c:\\dir\\anim.gif", 0, 10},
        {"page.fax", 0, 22},  // the first record wins
        {"page.fax", 25, 25}, // unless a type is preferred
        {"page.g3", 25, 0},      {"", 0, 0},
    };
    for (const Case& c : cases) {
        // Starts at -1 so that a 0 below shows the call wrote its result even when it failed.
        int type = -1;
        VeloqErrorCode answer = m_table.TypeOfExtension(c.name, &type, c.preferred);
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(answer, c.type ? VE_SUCCESS : VE_INVALID_PARAMETER) << c.name;
    }
    // There must be somewhere to put the type; a null pointer is refused even for a known
    // extension.
    EXPECT_EQ(m_table.TypeOfExtension("a.gif", nullptr, 0), VE_INVALID_PARAMETER);
}

TEST(SortExtensions, PreferredFirstThenByText)
{
    // Starts from zeroed records, so only the text differs between them.
    auto make = [](std::vector<const char*> texts) {
        std::vector<ExtensionRecord> records;
        for (const char* text : texts) {
            ExtensionRecord record{};
            std::strcpy(record.text, text);
            records.push_back(record);
        }
        return records;
    };
    auto texts = [](const std::vector<ExtensionRecord>& records) {
        std::string all;
        for (const ExtensionRecord& record : records)
            all += std::string(record.text) + " ";
        return all;
    };
    auto records = make({"tif", "jpg", "tiff", "jpe"});
    // Puts the preferred extension first and sorts the others after it; "tiff" would otherwise
    // come last.
    SortExtensions(records.data(), 4, "tiff");
    EXPECT_EQ(texts(records), "tiff jpe jpg tif ");
    // With no preference the order is plain text order, and the earlier preferred record loses its
    // place.
    SortExtensions(records.data(), 4, "");
    EXPECT_EQ(texts(records), "jpe jpg tif tiff ");
    auto one = make({"zzz"});
    one[0].type = 77;
    // Fills bytes behind the terminator of "zzz", which ends at offset 3, so that a string copy of
    // the text would lose them and be noticed.
    std::memset(one[0].text + 4, 0x33, 10);
    ExtensionRecord before = one[0];
    SortExtensions(one.data(), 1, "aaa");
    // Compares whole records: sorting a single one must leave its type and spare bytes exactly as
    // they were.
    EXPECT_EQ(std::memcmp(&before, one.data(), sizeof before), 0);
}

// Fills the record region, checks lookups by id and by name, then checks that clearing the table
// really forgets the records and that long texts are cut.
TEST_F(FilterTable, FilterRecords)
{
    // Ids run from 500 to 549 and the odd ones are flagged as failed, so record 49 must come back
    // with the flag set.
    for (int i = 0; i < kFilterRecordCapacity; ++i) {
        std::string name = "filter " + std::to_string(i);
        ASSERT_EQ(m_table.AddFilterRecord(500 + i, "/lib/x.so", name.c_str(), "desc", i % 2),
                  VE_SUCCESS);
    }
    EXPECT_EQ(m_table.AddFilterRecord(600, "/lib/y.so", "one too many", "", false),
              VE_INVALID_PARAMETER);
    FilterRecord record{};
    EXPECT_FALSE(m_table.FindFilterById(499, &record));
    // The refused record must not have left its id behind.
    EXPECT_FALSE(m_table.FindFilterById(600, &record));
    ASSERT_TRUE(m_table.FindFilterById(549, &record));
    EXPECT_STREQ(record.name, "filter 49");
    EXPECT_EQ(record.failedToLoad, 1);
    ASSERT_TRUE(m_table.FindFilterByName("filter 7", &record));
    EXPECT_EQ(record.id, 507);
    // An empty name matches no record, so it cannot stand for a free slot or for the first record.
    EXPECT_FALSE(m_table.FindFilterByName("", &record));
    // A cleared table finds nothing of what it held.
    m_table.Clear();
    EXPECT_FALSE(m_table.FindFilterById(507, &record));
    EXPECT_FALSE(m_table.FindFilterByName("filter 7", &record));
    // Long texts are accepted and cut to 200, 69 and 30 characters, not refused the way an
    // over-long label is in AddTypeEntry.
    ASSERT_EQ(m_table.AddFilterRecord(500, std::string(300, 'p').c_str(),
                                      std::string(90, 'n').c_str(), std::string(40, 'd').c_str(),
                                      false),
              VE_SUCCESS);
    ASSERT_TRUE(m_table.FindFilterById(500, &record));
    EXPECT_EQ(std::strlen(record.path), 200u);
    EXPECT_EQ(std::strlen(record.name), 69u);
    EXPECT_EQ(std::strlen(record.description), 30u);
}

// Locks are counted: the table stays locked until each Lock has had its Unlock.
TEST_F(FilterTable, LocksNest)
{
    CFileTypeTable unallocated;
    // A failed Lock does not raise the count, so it must not be followed by an Unlock.
    EXPECT_FALSE(unallocated.Lock());
    EXPECT_EQ(unallocated.LockCount(), 0);
    // An operation on a table without memory reports that instead of touching its regions.
    EXPECT_EQ(unallocated.AddTypeEntry(1, "x", ".x", "", "", 1, 2, 0), VE_OUT_OF_MEMORY);

    EXPECT_FALSE(m_table.IsLocked());
    ASSERT_TRUE(m_table.Lock());
    ASSERT_TRUE(m_table.Lock());
    m_table.Unlock();
    EXPECT_TRUE(m_table.IsLocked());
    // Operations inside a lock share it and leave it as it was.
    ASSERT_EQ(m_table.AddTypeEntry(1, "x", ".x", "", "", 1, 2, 0), VE_SUCCESS);
    // Two locks and one unlock leave 1. Adding the entry takes and gives back its own lock, so the
    // caller's count is unchanged.
    EXPECT_EQ(m_table.LockCount(), 1);
    m_table.Unlock();
    EXPECT_FALSE(m_table.IsLocked());
    // The pointer is only given out while the table is locked.
    EXPECT_EQ(m_table.GetPointer(), nullptr);
    // An extra Unlock stops at 0; a negative count would make the next Lock look like an unlocked
    // table.
    m_table.Unlock();
    EXPECT_EQ(m_table.LockCount(), 0);
}

// Shows which queries count from 1 and which from 0, and what they leave in their results when
// they fail.
TEST_F(FilterTable, IndexQueries)
{
    int index = -1, type = -1;
    EXPECT_EQ(m_table.IndexOfType(10, &index), VE_INVALID_PARAMETER);
    // The entry gets the kind 2 and, as its last argument, 7, which GetEntryRange hands back
    // below.
    ASSERT_EQ(m_table.AddTypeEntry(10, "GIF", ".gif", "", "", 2, 2, 0, nullptr, nullptr, 0, 7),
              VE_SUCCESS);
    EXPECT_EQ(m_table.IndexOfType(0, &index), VE_INVALID_PARAMETER);
    EXPECT_EQ(m_table.IndexOfType(11, &index), VE_INVALID_PARAMETER);
    ASSERT_EQ(m_table.IndexOfType(10, &index), VE_SUCCESS);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(m_table.TypeAtIndex(0, &type), VE_INVALID_PARAMETER);
    // A failed query sets the type to 0, not the starting -1, so 0 can be read as no type.
    EXPECT_EQ(type, 0);
    EXPECT_EQ(m_table.TypeAtIndex(2, &type), VE_INVALID_PARAMETER);
    CString extension = "stale";
    // Type 0 is a special case: it succeeds with an empty extension, while the unknown type 11 is
    // an error.
    EXPECT_EQ(m_table.ExtensionOfType(0, extension), VE_SUCCESS);
    EXPECT_TRUE(extension.IsEmpty());
    EXPECT_EQ(m_table.ExtensionOfType(11, extension), VE_INVALID_PARAMETER);
    ASSERT_EQ(m_table.ExtensionAtIndex(1, extension), VE_SUCCESS);
    EXPECT_STREQ(extension, "gif");
    int end = 0, first = 0, third = 0, value = 0, list = -1;
    // The end lies one past the last extension record, so end - first is the number of extensions.
    ASSERT_EQ(m_table.GetEntryRange(10, &end, &first, &third), VE_SUCCESS);
    EXPECT_EQ(end - first, 1);
    EXPECT_EQ(third, 7);
    ASSERT_EQ(m_table.GetEntryValue(10, &value), VE_SUCCESS);
    EXPECT_EQ(value, 2);
    // Extension records count from 0, unlike entries; list 0 goes with the first of the two lists
    // given to AddTypeEntry.
    ASSERT_EQ(m_table.GetExtensionRecord(0, &type, &extension, &list), VE_SUCCESS);
    EXPECT_EQ(type, 10);
    EXPECT_EQ(list, 0);
    // Each result may be left out, which makes the call a plain check that the record exists.
    EXPECT_EQ(m_table.GetExtensionRecord(0, nullptr, nullptr, nullptr), VE_SUCCESS);
    EXPECT_EQ(m_table.GetExtensionRecord(1, nullptr, nullptr, nullptr), VE_INVALID_PARAMETER);
    EXPECT_FALSE(m_table.IsBuiltIn(10));
    EXPECT_EQ(m_table.MarkBuiltIn(11), VE_INVALID_PARAMETER);

    CString name = "anim";
    // With true an extension is added only to a name that has none. With false it is added unless
    // the name already ends in one of the type's own, so "anim.png" becomes "anim.png.gif".
    ASSERT_EQ(m_table.AddDefaultExtension(name, 10, true), VE_SUCCESS);
    EXPECT_STREQ(name, "anim.gif");
    ASSERT_EQ(m_table.AddDefaultExtension(name, 10, false), VE_SUCCESS);
    EXPECT_STREQ(name, "anim.gif");
    name = "dir.x/anim.png";
    ASSERT_EQ(m_table.AddDefaultExtension(name, 10, true), VE_SUCCESS);
    EXPECT_STREQ(name, "dir.x/anim.png");
    ASSERT_EQ(m_table.AddDefaultExtension(name, 10, false), VE_SUCCESS);
    EXPECT_STREQ(name, "dir.x/anim.png.gif");
    // A name without a dot has no extension here, unlike in TypeOfExtension, where "gif" alone
    // counts as one.
    EXPECT_FALSE(m_table.HasTypeExtension("gif", 10));
    EXPECT_TRUE(m_table.HasTypeExtension("A.GIF", 10));
}

// Regions that are full refuse the addition and keep what they have.
TEST_F(FilterTable, FullRegionsAreRefused)
{
    // Short labels without patterns save text space, so the entry limit is reached before the text
    // region is full.
    m_table.SetLabelMode(kLabelOnly);
    for (int type = 1; type <= kTypeEntryCapacity; ++type)
        ASSERT_EQ(m_table.AddTypeEntry(type, "t", ".x", "", "", 1, 0, 0), VE_SUCCESS) << type;
    int length = m_table.GetTextLength();
    // The refusal has to come before anything is written: the entry, extension and text counters
    // must all stand still.
    EXPECT_EQ(m_table.AddTypeEntry(151, "t", ".x", "", "", 1, 0, 0), VE_INVALID_PARAMETER);
    EXPECT_EQ(m_table.EntryCount(), kTypeEntryCapacity);
    EXPECT_EQ(m_table.ExtensionRecordCount(), kTypeEntryCapacity);
    EXPECT_EQ(m_table.GetTextLength(), length);

    m_table.Clear();
    const std::string label(70, 'L');
    // Twenty-two one-letter extensions, 66 characters in normal form, which stays under the limit
    // for lists.
    const std::string list = ".a;.b;.c;.d;.e;.f;.g;.h;.i;.j;.k;.l;.m;.n;.o;.p;.q;.r;.s;.t;.u;.v";
    int added = 0;
    VeloqErrorCode answer = VE_SUCCESS;
    // Adds until the first refusal, so the test does not depend on which region fills up first.
    while ((answer = m_table.AddTypeEntry(added + 1, label.c_str(), list.c_str(), "", "", 1, 0,
                                          0)) == VE_SUCCESS)
        ++added;
    EXPECT_EQ(answer, VE_INVALID_PARAMETER);
    // Fewer entries than the table has places, so a region other than the entry list has run out
    // this time.
    EXPECT_LT(added, kTypeEntryCapacity);
    EXPECT_EQ(m_table.EntryCount(), added);
    // A multiple of 22 shows that the refused entry did not leave part of its extensions behind.
    EXPECT_EQ(m_table.ExtensionRecordCount(), added * 22);
    EXPECT_LE(m_table.GetTextLength(), kFilterTextBytes);
    // Text as long as the whole region cannot fit in front of what is already there.
    EXPECT_EQ(m_table.PrependText(std::string(kFilterTextBytes, 'x').c_str()),
              VE_INVALID_PARAMETER);
    // Every entry's text is still where it was.
    CString text;
    ASSERT_EQ(m_table.GetEntryText(added, text, false), VE_SUCCESS);
    EXPECT_STREQ(text, label.c_str());
}

// Probe that claims files by their name and records what it was asked and what it was told to
// release.
class ClaimingProbe : public IFileTypeProbe
{
  public:
    void Release(void* context) override { released.push_back(context); }
    // Neither the context nor the bytes are looked at, so the file's content has no part in a
    // claim.
    bool Claims(void*, const char* name, uint8_t*) override
    {
        asked.push_back(name);
        return std::string(name).find("claimed") != std::string::npos;
    }
    std::vector<std::string> asked;
    std::vector<void*> released;
};

// Follows the order in which a file's type is settled: the file must be readable, a hint from the
// caller or the extension comes next, then the content, then the probes.
TEST_F(FilterTable, TypeOfFile)
{
    TempFolder folder;
    ClaimingProbe probe;
    int context = 0;
    ASSERT_EQ(m_table.AddTypeEntry(10, "GIF", ".gif", "", "", 1, 2, 0), VE_SUCCESS);
    ASSERT_EQ(m_table.AddTypeEntry(12, "Targa", ".tga;.vst", "", "", 1, 2, 0), VE_SUCCESS);
    ASSERT_EQ(m_table.AddTypeEntry(28, "PNG", ".png", "", "", 1, 2, 0), VE_SUCCESS);
    // The only entry with a probe; the context pointer has to come back unchanged when the entry
    // is released.
    ASSERT_EQ(m_table.AddTypeEntry(500, "Plot", ".plt", "", "", 2, 0, 0, &probe, &context),
              VE_SUCCESS);
    // The PNG signature followed by a few more bytes, enough to recognise the type without a whole
    // image.
    const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13};
    // A 24-bit uncompressed Targa header of a 2 x 2 image, then its pixels.
    Bytes targa = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, 0};
    // Four pixels of three bytes each, 12 bytes behind the header.
    targa.resize(targa.size() + 12, 0x80);
    const Bytes text = {'h', 'e', 'l', 'l', 'o'};
    WriteBytes(folder.File("a.dat"), png);
    WriteBytes(folder.File("b.gif"), png);
    WriteBytes(folder.File("c.dat"), targa);
    WriteBytes(folder.File("c.tga"), targa);
    WriteBytes(folder.File("plain.txt"), text);
    WriteBytes(folder.File("claimed.txt"), text);
    struct Case
    {
        std::string name;
        int hint;
        int type;
    };
    // PNG content under .gif gives 10, because the known extension wins. Targa content is not
    // enough by itself, so "c.dat" gives 0 while the same bytes as "c.tga" give 12.
    const Case cases[] = {
        {folder.File("a.dat"), 0, 28},  // by content
        {folder.File("b.gif"), 0, 10},  // the extension gives the hint, and it wins
        {folder.File("a.dat"), 10, 10}, // so does the caller's
        {folder.File("c.dat"), 0, 0},   // Targa content needs one of its extensions
        {folder.File("c.tga"), 0, 12},
        {folder.File("plain.txt"), 0, 0},
        {folder.File("claimed.txt"), 0, 500}, // the probe claims it
        {folder.File("missing.gif"), 0, 0},   // unreadable: 0 whatever the extension
        {folder.File(""), 0, 0},              // a folder
        {"", 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_table.TypeOfFile(c.name.c_str(), c.hint), c.type) << c.name;
    // Makes sure the probe was consulted at all, so the results above do not rest on the built-in
    // checks alone.
    EXPECT_FALSE(probe.asked.empty());
    // Done while the probe and the context still exist; both are locals that end before TearDown
    // runs.
    m_table.ReleaseEntries();
    // Entries added without a probe cause no release call.
    ASSERT_EQ(probe.released.size(), 1u);
    EXPECT_EQ(probe.released[0], &context);
}

TEST(FormatTypeLabel, ModesAndSuffixes)
{
    ExtensionRecord records[2] = {};
    // Mixed case on purpose: the patterns come out in small letters and the list in front of the
    // name in capitals.
    std::strcpy(records[0].text, "Ico");
    std::strcpy(records[1].text, "icon");
    char out[200];
    FormatTypeLabel(kLabelExtensionsAfter, 1, "Picture", records, 2, out, sizeof out);
    EXPECT_STREQ(out, "Picture (*.ico;*.icon)");
    FormatTypeLabel(kLabelExtensionsFirst, 1, "Picture", records, 2, out, sizeof out);
    EXPECT_STREQ(out, "ICO, ICON - Picture");
    FormatTypeLabel(kLabelOnly, 1, "Picture", records, 2, out, sizeof out);
    EXPECT_STREQ(out, "Picture");
    // Size 8 holds seven characters and the terminator, exactly "Picture"; the patterns are cut
    // off without an error.
    FormatTypeLabel(kLabelExtensionsAfter, 1, "Picture", records, 2, out, 8);
    EXPECT_STREQ(out, "Picture");
    // Icons and cursors name the image they take; the text comes from the service.
    CString icon, cursor;
    LoadText(icon, 8);
    LoadText(cursor, 7);
    // An empty text would make the comparison below pass without any suffix.
    ASSERT_FALSE(icon.IsEmpty());
    FormatTypeLabel(kLabelOnly, 3, "Icon", records, 1, out, sizeof out);
    // The suffix depends on the type code, 3 or 4, and is added even in the mode that shows the
    // label only.
    EXPECT_EQ(std::string(out), "Icon" + std::string(icon));
    FormatTypeLabel(kLabelOnly, 4, "Cursor", records, 1, out, sizeof out);
    EXPECT_EQ(std::string(out), "Cursor" + std::string(cursor));
}

} // namespace
