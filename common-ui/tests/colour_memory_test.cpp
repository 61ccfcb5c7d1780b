// The colour memory: the recent-colour text form and its stores, custom colours, nested
// registry paths, the palette orderings and palettes read from DIB colour tables.
#include <common_ui/colour_memory.h>

#include <kinemo_registry_testing.h>
#include <test_dibs.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace common_ui_test {
namespace {

std::vector<COLORREF> Entries(const ColorHistoryList& list)
{
    std::vector<COLORREF> out;
    for (int i = 0; i < list.GetCount(); ++i)
        out.push_back(list.GetAt(i));
    return out;
}

ColorHistoryList ListOf(const std::vector<COLORREF>& colours)
{
    ColorHistoryList list;
    for (COLORREF c : colours)
        list.AddTail(c);
    return list;
}

TEST(ColorHistoryList, TextFormRoundTrips)
{
    ColorHistoryList list;
    EXPECT_STREQ(list.ToText(), "0 ");
    list.FromText("3 [255][65280][16711680]");
    EXPECT_EQ(Entries(list), (std::vector<COLORREF>{0x0000FF, 0x00FF00, 0xFF0000}));
    EXPECT_STREQ(list.ToText(), "3 [255][65280][16711680]");
    EXPECT_STREQ(ListOf({0xFFFFFF, 0x0000FF}).ToText(), "2 [16777215][255]");
}

TEST(ColorHistoryList, ReadsStoredTextAsFarAsItGoes)
{
    struct Case
    {
        const char* text;
        std::vector<COLORREF> expected;
    };
    const std::vector<COLORREF> before{7, 8};
    const Case cases[] = {
        {"", before}, // an empty text leaves the list alone
        {"0", {}},
        {"-3 [1][2][3]", {}},
        {"2 ( 5 ) <6>", {5, 6}}, // any non-blank character stands for a bracket
        {"3 [1][2]", {1, 2}},    // fewer entries than counted
        {"4000000000 [1][2]", {1, 2}},
        {"2 [1][x]", {1}},
        {"2 [99999999999][1]", {}}, // beyond 32 bits does not read
        {"12 [1][2][3][4][5][6][7][8][9][10][11][12]", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"junk", {}},
    };
    for (const Case& c : cases) {
        ColorHistoryList list = ListOf(before);
        list.FromText(c.text);
        EXPECT_EQ(Entries(list), c.expected) << '"' << c.text << '"';
    }
}

TEST(ColorHistoryList, ReadsByIndexInAnyOrderAfterChanges)
{
    ColorHistoryList list = ListOf({1, 2, 3, 4});
    EXPECT_EQ(list.GetAt(2), 3u);
    EXPECT_EQ(list.GetAt(3), 4u);
    EXPECT_EQ(list.GetAt(0), 1u);
    list.RemoveAt(0);
    EXPECT_EQ(list.GetAt(0), 2u);
    list.AddHead(9);
    EXPECT_EQ(list.GetAt(1), 2u);
    EXPECT_EQ(list.GetAt(0), 9u);
    EXPECT_TRUE(list.Contains(4));
    EXPECT_FALSE(list.Contains(1));
}

// Keys under HKEY_CURRENT_USER\Software\ColourMemoryTest\<name>, gone after each test.
class ColourStore : public ::testing::Test
{
  protected:
    void SetUp() override { m_openBefore = KinemoRegistryOpenKeyCount(); }
    void TearDown() override
    {
        DeleteTree(HKEY_CURRENT_USER, "Software\\ColourMemoryTest");
        EXPECT_EQ(KinemoRegistryOpenKeyCount(), m_openBefore) << "a registry handle stayed open";
    }
    static void DeleteTree(HKEY root, const std::string& path)
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(root, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
            return;
        char name[256];
        for (;;) {
            DWORD size = sizeof name;
            if (RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS)
                break;
            DeleteTree(key, name);
        }
        RegCloseKey(key);
        RegDeleteKeyA(root, path.c_str());
    }
    static void Store(const std::string& path, const char* value, DWORD type, const void* data,
                      DWORD size)
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, value, 0, type, static_cast<const BYTE*>(data), size);
        RegCloseKey(key);
    }
    size_t m_openBefore = 0;
};

TEST_F(ColourStore, OpenRegistryKeyWalksThePathAndLeavesNothingOpen)
{
    EXPECT_EQ(OpenRegistryKey(HKEY_CURRENT_USER, KEY_READ, ""), HKEY_CURRENT_USER);
    Store("Software\\ColourMemoryTest\\A\\B\\C", "v", REG_SZ, "x", 2);
    HKEY deep = OpenRegistryKey(HKEY_CURRENT_USER, KEY_READ, "Software\\ColourMemoryTest\\A\\B\\C");
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(RegQueryValueExA(deep, "v", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    RegCloseKey(deep);
    EXPECT_EQ(KinemoRegistryOpenKeyCount(), m_openBefore);

    EXPECT_EQ(OpenRegistryKey(HKEY_CURRENT_USER, KEY_READ, "Software\\Missing\\Deeper"), nullptr);
    std::string long_path = "Software\\ColourMemoryTest";
    for (int i = 0; i < 300; ++i)
        long_path += "\\k";
    EXPECT_EQ(OpenRegistryKey(HKEY_CURRENT_USER, KEY_READ, long_path.c_str()), nullptr);
}

TEST_F(ColourStore, HistoryUnderANamedKeyIsCreatedOnTheFirstSaveAndReadBack)
{
    const char* key = "Software\\ColourMemoryTest\\Kinemo 3";
    ColorHistoryList list = ListOf({9, 8});
    LoadColorHistory(key, ColorHistoryKind::Colours, &list); // nothing stored yet
    EXPECT_EQ(Entries(list), (std::vector<COLORREF>{9, 8}));

    SaveColorHistory(key, ColorHistoryKind::Colours, ListOf({255, 65280}));
    SaveColorHistory(key, ColorHistoryKind::Greys, ListOf({0x808080}));
    ColorHistoryList colours, greys;
    LoadColorHistory(key, ColorHistoryKind::Colours, &colours);
    LoadColorHistory(key, ColorHistoryKind::Greys, &greys);
    EXPECT_EQ(Entries(colours), (std::vector<COLORREF>{255, 65280}));
    EXPECT_EQ(Entries(greys), (std::vector<COLORREF>{0x808080}));

    char stored[64] = {};
    DWORD size = sizeof stored, type = 0;
    HKEY box = OpenRegistryKey(HKEY_CURRENT_USER, KEY_READ,
                               "Software\\ColourMemoryTest\\Kinemo 3\\ColorBox");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(
        RegQueryValueExA(box, "MRUColors", nullptr, &type, reinterpret_cast<BYTE*>(stored), &size),
        ERROR_SUCCESS);
    RegCloseKey(box);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_STREQ(stored, "2 [255][65280]");
    EXPECT_EQ(size, std::strlen("2 [255][65280]") + 1);
}

TEST_F(ColourStore, StoredHistoryOfAnyTypeOrLengthIsReadSafely)
{
    const std::string box = "Software\\ColourMemoryTest\\K\\ColorBox";
    struct Case
    {
        std::string bytes;
        DWORD type;
        std::vector<COLORREF> expected;
    };
    std::string full(256, '1');
    full.replace(0, 3, "1 [");
    std::string unterminated = "2 [4][5]" + std::string(248, ' ');
    const Case cases[] = {
        {"1 [3]", REG_BINARY, {3}},           // binary text without a terminator
        {unterminated, REG_BINARY, {4, 5}},   // exactly 256 bytes, no terminator
        {full, REG_BINARY, {}},               // a number that never ends
        {std::string(300, '1'), REG_SZ, {7}}, // too long to read: unchanged
    };
    for (const Case& c : cases) {
        Store(box, "MRUColors", c.type, c.bytes.data(), static_cast<DWORD>(c.bytes.size()));
        ColorHistoryList list = ListOf({7});
        LoadColorHistory("Software\\ColourMemoryTest\\K", ColorHistoryKind::Colours, &list);
        EXPECT_EQ(Entries(list), c.expected) << c.bytes.substr(0, 16);
    }
}

TEST_F(ColourStore, HistoryWithoutAKeyLivesInTheApplicationProfile)
{
    CWinApp app("ColourMemoryTest");
    SaveColorHistory("", ColorHistoryKind::Greys, ListOf({0x202020, 0x404040}));
    EXPECT_STREQ(app.GetProfileString("ColorBox", "MRUGreyscales", ""), "2 [2105376][4210752]");
    ColorHistoryList greys;
    LoadColorHistory("", ColorHistoryKind::Greys, &greys);
    EXPECT_EQ(Entries(greys), (std::vector<COLORREF>{0x202020, 0x404040}));
    // Nothing stored: the default "0" empties the list.
    ColorHistoryList colours = ListOf({1});
    LoadColorHistory("", ColorHistoryKind::Colours, &colours);
    EXPECT_EQ(colours.GetCount(), 0);
}

TEST_F(ColourStore, CustomColoursAreTakenOnlyFromSixtyFourBinaryBytes)
{
    const char* key = "Software\\ColourMemoryTest\\Custom";
    COLORREF saved[16];
    for (int i = 0; i < 16; ++i)
        saved[i] = 0x010203u * static_cast<COLORREF>(i + 1);
    COLORREF colours[16] = {};
    LoadCustomColors(key, colours); // nothing stored
    EXPECT_EQ(colours[5], 0u);
    SaveCustomColors(key, saved);
    LoadCustomColors(key, colours);
    EXPECT_EQ(std::memcmp(colours, saved, sizeof saved), 0);

    const std::string path = std::string(key) + "\\CustomColors";
    const BYTE shortValue[32] = {0xEE};
    const BYTE longValue[80] = {0xEE};
    BYTE text[64];
    std::memset(text, 'a', sizeof text);
    struct Case
    {
        const void* data;
        DWORD size;
        DWORD type;
    };
    for (const Case& c : {Case{shortValue, 32, REG_BINARY}, Case{longValue, 80, REG_BINARY},
                          Case{text, 64, REG_SZ}}) {
        Store(path, "ColorRefs", c.type, c.data, c.size);
        COLORREF kept[16];
        std::memcpy(kept, saved, sizeof kept);
        LoadCustomColors(key, kept);
        EXPECT_EQ(std::memcmp(kept, saved, sizeof saved), 0) << c.size << " bytes, type " << c.type;
    }
}

TEST_F(ColourStore, CustomColoursWithoutAKeyLiveUnderTheApplicationsKey)
{
    COLORREF saved[16] = {0x112233, 0x445566};
    COLORREF colours[16] = {};
    {
        CWinApp app("NoRegistry");
        SaveCustomColors("", saved); // no registry key: nowhere to go
        LoadCustomColors("", colours);
        EXPECT_EQ(colours[0], 0u);
    }
    CWinApp app("Custom");
    app.SetRegistryKey("ColourMemoryTest");
    SaveCustomColors("", saved);
    LoadCustomColors("", colours);
    EXPECT_EQ(std::memcmp(colours, saved, sizeof saved), 0);
    HKEY custom = OpenRegistryKey(HKEY_CURRENT_USER, KEY_READ,
                                  "Software\\ColourMemoryTest\\Custom\\CustomColors");
    ASSERT_NE(custom, nullptr);
    RegCloseKey(custom);
}

TEST(PaletteOrder, SortsByLuminanceAndHueKeepingTies)
{
    const RGBQUAD palette[] = {
        {0, 0, 255, 0},     // red
        {0, 255, 0, 0},     // green
        {255, 0, 0, 0},     // blue
        {0, 0, 0, 0},       // black
        {255, 255, 255, 0}, // white
    };
    int order[5];
    SortPaletteIndicesByLuminance(order, palette, 5);
    EXPECT_EQ(std::vector<int>(order, order + 5), (std::vector<int>{4, 1, 0, 2, 3}));
    SortPaletteIndices(order, palette, 5);
    EXPECT_EQ(std::vector<int>(order, order + 5), (std::vector<int>{0, 2, 1, 3, 4}));
    EXPECT_EQ(PaletteHue(palette[0]), 246);
    EXPECT_EQ(PaletteHue(palette[2]), 164);
    EXPECT_EQ(PaletteHue(palette[1]), 82);
    EXPECT_EQ(PaletteHue(RGBQUAD{0, 255, 255, 0}), 41); // yellow

    // Equal keys keep their palette order; indices are taken as bytes.
    std::vector<RGBQUAD> many(300, RGBQUAD{10, 10, 10, 0});
    many[299] = RGBQUAD{0, 0, 255, 0};
    std::vector<int> indices(300);
    SortPaletteIndices(indices.data(), many.data(), 300);
    EXPECT_EQ(indices[0], 299 & 0xFF);
    EXPECT_EQ(indices[1], 0);
    EXPECT_EQ(indices[2], 1);
}

// A packed DIB block: a header of headerSize bytes, then tableBytes of colour table.
MemoryHandle MakeDib(uint32_t headerSize, uint16_t bits, uint32_t used, size_t tableBytes)
{
    test_dibs::EnsurePalisk();
    const size_t size = std::max<size_t>(headerSize, 0) + tableBytes;
    MemoryHandle block = PLK_GlobalAlloc(0x42, static_cast<unsigned long>(size), "test", __LINE__);
    auto* bytes = static_cast<BYTE*>(PLK_GlobalLock(block, "test", __LINE__));
    auto put32 = [&](size_t at, uint32_t v) {
        if (at + 4 <= size)
            std::memcpy(bytes + at, &v, 4);
    };
    put32(0, headerSize);
    put32(4, 4);
    put32(8, 4);
    if (size >= 16) {
        bytes[12] = 1;
        bytes[14] = static_cast<BYTE>(bits);
    }
    put32(32, used);
    for (size_t i = 0; i + 4 <= tableBytes; i += 4) {
        bytes[headerSize + i] = static_cast<BYTE>(i);         // blue
        bytes[headerSize + i + 1] = static_cast<BYTE>(i + 1); // green
        bytes[headerSize + i + 2] = static_cast<BYTE>(i + 2); // red
    }
    PLK_GlobalUnlock(block, "test", __LINE__);
    return block;
}

TEST(PaletteFromDib, TakesTheColourTableItsHeaderDescribes)
{
    struct Case
    {
        uint32_t headerSize;
        uint16_t bits;
        uint32_t used;
        size_t tableBytes;
        int expected; // entries, or -1 for no palette
    };
    const Case cases[] = {
        {40, 4, 0, 64, 16},      {40, 4, 5, 64, 5},
        {40, 4, 100000, 64, 16},                       // a count beyond what the depth allows
        {40, 8, 0, 1024, 256},   {40, 8, 0, 1020, -1}, // the table runs past the block
        {40, 8, 100000, 64, -1},                       // capped at 256, still past the block
        {52, 1, 0, 8, 2},                              // a longer header: the table follows it
        {12, 4, 0, 64, -1},                            // a header too short to read
        {40, 24, 0, 0, 0},
    };
    for (const Case& c : cases) {
        MemoryHandle dib = MakeDib(c.headerSize, c.bits, c.used, c.tableBytes);
        MemoryHandle logical = LogPaletteFromDIB(dib);
        SCOPED_TRACE(::testing::Message() << c.headerSize << "/" << c.bits << "/" << c.used);
        if (c.expected < 0) {
            EXPECT_EQ(logical, nullptr);
        } else {
            ASSERT_NE(logical, nullptr);
            EXPECT_EQ(PLK_GlobalSize(logical, "test", __LINE__),
                      static_cast<unsigned long>(4 * c.expected + 8));
            const auto* bytes = static_cast<const BYTE*>(PLK_GlobalLock(logical, "test", __LINE__));
            EXPECT_EQ(bytes[0] | bytes[1] << 8, 0x300);
            EXPECT_EQ(bytes[2] | bytes[3] << 8, c.expected);
            if (c.expected > 1) {
                EXPECT_EQ(bytes[4 + 4], 6); // red of entry 1
                EXPECT_EQ(bytes[4 + 5], 5); // green
                EXPECT_EQ(bytes[4 + 6], 4); // blue
                EXPECT_EQ(bytes[4 + 7], 0);
            }
            PLK_GlobalUnlock(logical, "test", __LINE__);
            PLK_GlobalFree(logical, "test", __LINE__);
        }
        EXPECT_TRUE(test_dibs::IsUnlocked(dib));
        PLK_GlobalFree(dib, "test", __LINE__);
    }
    EXPECT_EQ(LogPaletteFromDIB(nullptr), nullptr);
}

TEST(PaletteFromDib, MakesAPaletteObjectForTheCaller)
{
    MemoryHandle dib = MakeDib(40, 4, 0, 64);
    CPalette* palette = CreatePaletteFromDIB(dib);
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->GetEntryCount(), 16);
    PALETTEENTRY entry{};
    palette->GetPaletteEntries(2, 1, &entry);
    EXPECT_EQ(entry.peRed, 10);
    EXPECT_EQ(entry.peBlue, 8);
    delete palette;
    PLK_GlobalFree(dib, "test", __LINE__);
}

} // namespace
} // namespace common_ui_test
