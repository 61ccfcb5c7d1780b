// Resources of the executable, a plug-in, a linked shared library and a resource-only module:
// strings, templates, custom types, icons and version information, each module's kept apart.
#include <windows.h>

#include "kernel/tests/resources/kernel_test_ids.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Reads low byte first, one byte at a time, so the address needs no alignment. Two bytes must be
// readable.
uint32_t u16(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0] | (p[1] << 8));
}

// Four bytes must be readable. The upper half is shifted as an unsigned value, so a set top bit is
// no overflow.
uint32_t u32(const uint8_t* p)
{
    return u16(p) | (u16(p + 2) << 16);
}

// A resource's bytes, or empty when any step fails.
std::vector<uint8_t> ResourceBytes(HMODULE module, LPCSTR type, LPCSTR name)
{
    // Type and name change places here: this helper takes the type first, FindResourceA the name.
    HRSRC found = FindResourceA(module, name, type);
    if (found == nullptr)
        return {};
    // A failed load needs no check of its own, since LockResource answers null for null.
    HGLOBAL loaded = LoadResource(module, found);
    const auto* data = static_cast<const uint8_t*>(LockResource(loaded));
    if (data == nullptr)
        return {};
    // The bytes are copied, so the result stays usable after the module is freed.
    return std::vector<uint8_t>(data, data + SizeofResource(module, found));
}

std::string LoadString(HMODULE module, UINT id)
{
    char buffer[256];
    int length = LoadStringA(module, id, buffer, sizeof buffer);
    // Uses the returned length and not the terminator. A missing string and an empty one both give
    // "", and text beyond 255 bytes would be cut.
    return std::string(buffer, static_cast<size_t>(length));
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

// Moves the caller's pointer past the terminator, so calls made one after another read consecutive
// strings. "OK" advances it by 6 bytes, an empty string by 2. The data must hold a terminator, as
// no end is passed in.
std::u16string Utf16z(const uint8_t*& p)
{
    std::u16string text;
    for (; u16(p) != 0; p += 2)
        text.push_back(static_cast<char16_t>(u16(p)));
    p += 2;
    return text;
}

// Loads the test modules for a test and frees them after.
class ResourceModules : public testing::Test
{
  protected:
    void SetUp() override
    {
        // Both loads are tried before either is checked. GoogleTest runs TearDown even after a
        // fatal failure in SetUp, which is why the handles are tested for null there.
        m_plugin = LoadLibraryA("KinemoTestPlugin.dll");
        m_language = LoadLibraryA("KinemoTestLanguage.dll");
        ASSERT_NE(m_plugin, nullptr);
        ASSERT_NE(m_language, nullptr);
    }
    void TearDown() override
    {
        if (m_plugin)
            FreeLibrary(m_plugin);
        if (m_language)
            FreeLibrary(m_language);
    }

    // Null means not loaded or already freed. A test that frees a module itself must reset its
    // handle, or TearDown would free it a second time.
    HMODULE m_plugin = nullptr;
    HMODULE m_language = nullptr;
};

TEST(LoadString, CopiesAtMostSizeMinusOneAndAnswersTheLength)
{
    const std::string full = "Truncate me at any length";
    // The text has 25 characters, so size 25 still cuts the last one and 26 is the first that
    // holds it all with its terminator. Size 1 leaves room for the terminator alone.
    for (int size : {1, 2, 10, 25, 26, 27, 200}) {
        char buffer[256];
        std::memset(buffer, 'x', sizeof buffer);
        int answer = LoadStringA(nullptr, IDS_LONG, buffer, size);
        size_t expected = std::min(full.size(), static_cast<size_t>(size - 1));
        EXPECT_EQ(answer, static_cast<int>(expected)) << size;
        EXPECT_EQ(std::string(buffer), full.substr(0, expected)) << size;
        // The terminator belongs at index expected, so the byte after it must still hold the fill
        // value.
        EXPECT_EQ(buffer[expected + 1], 'x') << "wrote past the terminator, size " << size;
    }
}

TEST(LoadString, MissingEmptyAndUnusableBuffersAnswerZero)
{
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(LoadStringA(nullptr, IDS_MISSING, buffer, sizeof buffer), 0);
    // A miss with a usable buffer still terminates it, so a caller that ignores the answer reads
    // "" and not stale bytes.
    EXPECT_EQ(buffer[0], '\0');
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(LoadStringA(nullptr, IDS_EMPTY, buffer, sizeof buffer), 0);
    EXPECT_EQ(buffer[0], '\0');
    // The low 16 bits alone would name IDS_OWN, so this shows that a larger id is not cut down to
    // 16 bits.
    EXPECT_EQ(LoadStringA(nullptr, 0x10000 + IDS_OWN, buffer, sizeof buffer), 0);
    EXPECT_EQ(LoadStringA(nullptr, 5000, buffer, sizeof buffer), 0) << "a block that is absent";

    // Size 0 or less writes nothing at all.
    for (int size : {0, -1, -100}) {
        // The buffer is filled anew for each size, because a terminator written in one round would
        // otherwise confuse the next.
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(LoadStringA(nullptr, IDS_OWN, buffer, size), 0);
        EXPECT_EQ(buffer[0], 'x');
    }
    EXPECT_EQ(LoadStringA(nullptr, IDS_OWN, nullptr, 10), 0);
    EXPECT_EQ(LoadStringA(reinterpret_cast<HINSTANCE>(0x4242), IDS_OWN, buffer, sizeof buffer), 0);
}

TEST(LoadString, Utf8IsCutOnlyBetweenCharacters)
{
    const std::string full = "Größe ändern";
    EXPECT_EQ(LoadString(nullptr, IDS_NON_ASCII), full);
    // The size counts the terminator, and the answer counts bytes, not characters. Size 6 leaves
    // five bytes, which would split the two-byte ß, so the answer is the 4 bytes of "Grö"; size 7
    // holds all 6 bytes of "Größ".
    struct Case
    {
        int size;
        const char* expected;
    };
    // "Gr" then ö is two bytes: a buffer of 4 holds three bytes, which would split it.
    const Case cases[] = {{3, "Gr"}, {4, "Gr"}, {5, "Grö"}, {6, "Grö"}, {7, "Größ"}};
    for (const Case& c : cases) {
        char buffer[32];
        int answer = LoadStringA(nullptr, IDS_NON_ASCII, buffer, c.size);
        EXPECT_STREQ(buffer, c.expected) << c.size;
        EXPECT_EQ(answer, static_cast<int>(std::strlen(c.expected))) << c.size;
    }
}

TEST(LoadString, BlockSharedByTwoScriptsAnswersEachString)
{
    EXPECT_EQ(LoadString(nullptr, IDS_OWN), "executable's own string");
    EXPECT_EQ(LoadString(nullptr, IDS_SECOND_SCRIPT), "from the second script");
    EXPECT_EQ(LoadString(nullptr, IDS_MISSING), "");
}

TEST(LoadString, LastIdOfTheLastBlock)
{
    // The %u comes back as stored: LoadStringA copies the text and formats nothing.
    EXPECT_EQ(LoadString(nullptr, IDS_LAST), "An undefined error has occurred - %u");
}

TEST_F(ResourceModules, EveryModuleKeepsItsOwnTables)
{
    // Looked up and not loaded, since the library is linked to the executable and already in the
    // process. This takes no reference, so there is nothing to free.
    HMODULE library = GetModuleHandleA("KinemoTestLibrary.dll");
    ASSERT_NE(library, nullptr);
    // What one module holds under the ids that the modules share. Using the same ids everywhere
    // makes a lookup in the wrong module show up as the wrong text. An empty ownData means that
    // the module has no such data resource.
    struct Case
    {
        HMODULE module;
        std::string ownString;
        std::string ownData;
        uint32_t dataWord;
    };
    const Case cases[] = {
        {nullptr, "executable's own string", "executable", 1},
        {GetModuleHandleA(nullptr), "executable's own string", "executable", 1},
        {m_plugin, "plug-in's own string", "plug-in", 2},
        {m_language, "Zeichenkette der Sprachbibliothek", "language", 3},
        {library, "shared library's own string", "", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LoadString(c.module, IDS_OWN), c.ownString);
        std::vector<uint8_t> data =
            ResourceBytes(c.module, RT_RCDATA, MAKEINTRESOURCEA(IDR_OWN_DATA));
        if (c.ownData.empty()) {
            EXPECT_TRUE(data.empty());
            continue;
        }
        // The data is the text without a terminator, then one 16-bit number: "plug-in" gives 7 + 2
        // = 9 bytes. The size has to be right before the number is read behind the text.
        ASSERT_EQ(data.size(), c.ownData.size() + 2) << c.ownString;
        EXPECT_EQ(std::string(data.begin(), data.end() - 2), c.ownData);
        EXPECT_EQ(u16(&data[c.ownData.size()]), c.dataWord);
    }
    // Only the executable has the rest of the test resources.
    EXPECT_EQ(LoadString(m_plugin, IDS_LONG), "");
    EXPECT_EQ(FindResourceA(m_plugin, MAKEINTRESOURCEA(IDD_SETTINGS), RT_DIALOG), nullptr);
}

TEST_F(ResourceModules, ResourceHandlesBelongToTheirModule)
{
    HRSRC own = FindResourceA(m_plugin, MAKEINTRESOURCEA(IDR_OWN_DATA), RT_RCDATA);
    ASSERT_NE(own, nullptr);
    // A handle is good only together with the module it was found in; here null means the
    // executable, not any module that happens to fit.
    EXPECT_EQ(LoadResource(GetModuleHandleA(nullptr), own), nullptr);
    EXPECT_EQ(SizeofResource(m_language, own), 0u);
    EXPECT_NE(LoadResource(m_plugin, own), nullptr);
    EXPECT_EQ(LoadResource(nullptr, reinterpret_cast<HRSRC>(0x1234)), nullptr);
    int local = 0;
    // The address of a local variable is readable memory, so LockResource has to check that a
    // pointer is a resource and cannot just hand it back.
    EXPECT_EQ(LockResource(&local), nullptr) << "not a resource";
    EXPECT_EQ(LockResource(nullptr), nullptr);
}

TEST_F(ResourceModules, HandlesOfAnUnloadedModuleGoStale)
{
    // SetUp already holds one reference and this load adds a second, so it takes two FreeLibrary
    // calls to unload the module.
    HMODULE language = LoadLibraryA("KinemoTestLanguage.dll");
    ASSERT_EQ(language, m_language) << "one module however often it is loaded";
    HRSRC found = FindResourceA(m_language, MAKEINTRESOURCEA(IDR_OWN_DATA), RT_RCDATA);
    ASSERT_NE(found, nullptr);
    HGLOBAL loaded = LoadResource(m_language, found);
    ASSERT_NE(LockResource(loaded), nullptr);
    FreeLibrary(language);
    EXPECT_NE(LockResource(loaded), nullptr) << "one reference remains";
    FreeLibrary(m_language);
    // The last reference is gone, so TearDown must not free the module again.
    m_language = nullptr;
    EXPECT_EQ(LoadResource(nullptr, found), nullptr);
    EXPECT_EQ(SizeofResource(nullptr, found), 0u);
    EXPECT_EQ(LockResource(loaded), nullptr);
    // Here language is a stale module handle, and a lookup through it has to find nothing.
    EXPECT_EQ(LoadString(language, IDS_OWN), "");
}

TEST_F(ResourceModules, ResourceOnlyModuleRunsNoCode)
{
    EXPECT_EQ(GetProcAddress(m_language, "KinemoTestPluginAnswer"), nullptr);
    char path[4096];
    DWORD length = GetModuleFileNameA(m_language, path, sizeof path);
    std::string expected = "/KinemoTestLanguage.kres";
    // Guards the subtraction below, which would point before the buffer if the path were shorter
    // than the expected ending.
    ASSERT_GT(length, expected.size());
    EXPECT_EQ(std::string(path + length - expected.size()), expected);
    // The module answers to the .dll name it was loaded by, although its file ends in .kres.
    EXPECT_EQ(GetModuleHandleA("KinemoTestLanguage.dll"), m_language);
}

TEST_F(ResourceModules, LanguagesFallBackToWhatTheModuleHas)
{
    // The language library holds German resources only; any request finds them.
    for (WORD language : {0x0407, 0x0C07, 0x0409, 0x0000}) {
        // FindResourceExA takes the type before the name, the reverse of FindResourceA. The
        // languages asked for are German, Austrian German, US English and neutral.
        HRSRC found =
            FindResourceExA(m_language, RT_RCDATA, MAKEINTRESOURCEA(IDR_OWN_DATA), language);
        EXPECT_NE(found, nullptr) << language;
    }
    EXPECT_NE(FindResourceExA(nullptr, RT_RCDATA, MAKEINTRESOURCEA(IDR_OWN_DATA), 0x0409), nullptr);
}

TEST(FindResource, NamesTypesAndMisses)
{
    // A named type, by name in any case and by "#id".
    std::vector<uint8_t> table = ResourceBytes(nullptr, "KTR", MAKEINTRESOURCEA(IDR_TABLE));
    EXPECT_EQ(ResourceBytes(nullptr, "ktr", "#253"), table);
    // Also rules out that the comparison above passed on two failed lookups, which would both be
    // empty. The pattern wraps at a byte: entry 7 is 7 * 37 + 11 = 270, stored as 14.
    ASSERT_EQ(table.size(), 256u);
    // Generated at build time: table[i] = i * 37 + 11.
    for (size_t i = 0; i < table.size(); ++i)
        ASSERT_EQ(table[i], static_cast<uint8_t>(i * 37 + 11)) << i;

    SetLastError(0);
    // A missing type and a missing name within a known type set different errors. The last error
    // is cleared before each so that an older code cannot pass.
    EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(IDR_TABLE), "NOSUCHTYPE"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
    SetLastError(0);
    EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(999), "KTR"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_EQ(FindResourceA(nullptr, "", "KTR"), nullptr);
    // 99999 does not fit the 16 bits of a resource id, so it must be a miss and not wrap to
    // another id.
    EXPECT_EQ(FindResourceA(nullptr, "#99999", "KTR"), nullptr);
    EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(IDR_TABLE), nullptr), nullptr);
    SetLastError(0);
    EXPECT_EQ(FindResourceA(reinterpret_cast<HMODULE>(0x77), MAKEINTRESOURCEA(1), RT_RCDATA),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(FindResource, DialogTemplateFieldByField)
{
    std::vector<uint8_t> bytes = ResourceBytes(nullptr, RT_DIALOG, MAKEINTRESOURCEA(IDD_SETTINGS));
    // The fixed part of an extended template is 26 bytes; everything after it varies in length and
    // has to be walked in order.
    ASSERT_GE(bytes.size(), 26u);
    const uint8_t* p = bytes.data();
    // DLGTEMPLATEEX: dlgVer, signature, helpID, exStyle, style, cDlgItems, x, y, cx, cy.
    EXPECT_EQ(u16(p), 1u);
    // 0xFFFF in the second word marks the extended form; in a plain DLGTEMPLATE these bytes belong
    // to the style.
    EXPECT_EQ(u16(p + 2), 0xFFFFu);
    EXPECT_EQ(u32(p + 4), 4711u);
    EXPECT_EQ(u32(p + 8), 0x00000400u);                                   // WS_EX_CONTEXTHELP
    // The terms are WS_POPUP, WS_CAPTION and WS_SYSMENU, then DS_MODALFRAME and DS_SETFONT
    // together as 0xC0.
    EXPECT_EQ(u32(p + 12), 0x80000000u | 0x00C00000 | 0x00080000 | 0xC0); // + DS_SETFONT
    uint32_t count = u16(p + 16);
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(std::vector<uint32_t>({u16(p + 18), u16(p + 20), u16(p + 22), u16(p + 24)}),
              std::vector<uint32_t>({12, 24, 220, 96}));
    p += 26;
    EXPECT_EQ(u16(p), 0u);     // no menu
    EXPECT_EQ(u16(p + 2), 0u); // the default class
    p += 4;
    EXPECT_EQ(Utf16z(p), u"Settings");
    // These font fields and the face name are present only because the style has DS_SETFONT;
    // without it the items would follow the title.
    EXPECT_EQ(u16(p), 8u);       // point size
    EXPECT_EQ(u16(p + 2), 400u); // weight
    EXPECT_EQ(p[4], 0u);         // italic
    EXPECT_EQ(p[5], 1u);         // character set
    p += 6;
    EXPECT_EQ(Utf16z(p), u"Sans");

    // One expected control. Position and size are signed, so the 16-bit words read below are cast
    // before comparing.
    struct Item
    {
        uint32_t style;
        int16_t x, y, cx, cy;
        uint32_t id;
        uint32_t classOrdinal; // 0: a class name follows instead
        std::u16string className;
        std::u16string title;
    };
    // The class ordinals are those predefined by Windows: 0x80 button, 0x81 edit, 0x82 static and
    // 0x85 combo box. The track bar has no ordinal and is stored by name.
    const Item expected[] = {
        {0x50020000, 7, 9, 40, 8, 0xFFFFFFFF, 0x82, u"", u"&Name:"},
        {0x50810080, 50, 7, 100, 14, IDC_NAME, 0x81, u"", u""},
        {0x50210003, 50, 26, 100, 60, IDC_MODE, 0x85, u"", u""},
        {0x50010000, 7, 46, 143, 15, IDC_TRACK, 0, u"msctls_trackbar32", u""},
        {0x50010001, 163, 7, 50, 14, IDOK, 0x80, u"", u"OK"},
        {0x50010000, 163, 24, 50, 14, IDCANCEL, 0x80, u"", u"Cancel"},
    };
    for (const Item& item : expected) {
        size_t offset = static_cast<size_t>(p - bytes.data());
        // The offset is rounded from the start of the template, not from the memory address: 62
        // would become 64. The first item comes after 26 + 4 + 18 + 6 + 10 = 64 bytes and so needs
        // no padding.
        p = bytes.data() + ((offset + 3) & ~size_t{3}); // items start on 4-byte boundaries
        ASSERT_LE(static_cast<size_t>(p - bytes.data()) + 24, bytes.size());
        EXPECT_EQ(u32(p), 0u);     // help id
        EXPECT_EQ(u32(p + 4), 0u); // extended style
        EXPECT_EQ(u32(p + 8), item.style) << std::hex << item.id;
        EXPECT_EQ(static_cast<int16_t>(u16(p + 12)), item.x);
        EXPECT_EQ(static_cast<int16_t>(u16(p + 14)), item.y);
        EXPECT_EQ(static_cast<int16_t>(u16(p + 16)), item.cx);
        EXPECT_EQ(static_cast<int16_t>(u16(p + 18)), item.cy);
        EXPECT_EQ(u32(p + 20), item.id);
        p += 24;
        if (item.classOrdinal != 0) {
            // A first word of 0xFFFF says that an ordinal follows; otherwise the class is a
            // zero-terminated string starting at this same word.
            EXPECT_EQ(u16(p), 0xFFFFu);
            EXPECT_EQ(u16(p + 2), item.classOrdinal);
            p += 4;
        } else {
            EXPECT_EQ(Utf16z(p), item.className);
        }
        EXPECT_EQ(Utf16z(p), item.title);
        EXPECT_EQ(u16(p), 0u); // no creation data
        p += 2;
    }
    // Ending exactly at the size shows that no item and no stray bytes follow the six expected
    // ones.
    EXPECT_EQ(static_cast<size_t>(p - bytes.data()), bytes.size());
}

TEST(FindResource, DialogInitialDataInOrder)
{
    std::vector<uint8_t> bytes = ResourceBytes(nullptr, RT_DLGINIT, MAKEINTRESOURCEA(IDD_SETTINGS));
    std::vector<std::string> items;
    size_t offset = 0;
    // Each record is a control id, a message, a 32-bit length and the data; an id of 0 ends the
    // list. Records are not padded: "Normal" takes 8 + 7 = 15 bytes, so the second one starts at
    // an odd offset, which the bytewise readers allow.
    while (offset + 2 <= bytes.size() && u16(&bytes[offset]) != 0) {
        ASSERT_LE(offset + 8, bytes.size());
        EXPECT_EQ(u16(&bytes[offset]), static_cast<uint32_t>(IDC_MODE));
        EXPECT_EQ(u16(&bytes[offset + 2]), 0x0143u); // CB_ADDSTRING
        uint32_t length = u32(&bytes[offset + 4]);
        ASSERT_LE(offset + 8 + length, bytes.size());
        // The stored length includes the terminating zero, which is left out of the string and
        // checked on its own below.
        items.emplace_back(reinterpret_cast<const char*>(&bytes[offset + 8]), length - 1);
        EXPECT_EQ(bytes[offset + 8 + length - 1], 0u);
        offset += 8 + length;
    }
    EXPECT_EQ(items, (std::vector<std::string>{"Normal", "Multiply", "Screen"}));
}

TEST(FindResource, IconAndCursorGroupsNameTheirImages)
{
    std::vector<uint8_t> file = ReadFile(std::string(KINEMO_TEST_FIXTURES) + "/icon.ico");
    // An icon file has a 6-byte header and 16-byte entries ending in a 32-bit file offset. In the
    // group resource an entry has 14 bytes, as it ends in the 16-bit id of an RT_ICON resource
    // instead.
    ASSERT_GE(file.size(), 6u + 2 * 16);
    std::vector<uint8_t> group = ResourceBytes(nullptr, RT_GROUP_ICON, MAKEINTRESOURCEA(IDI_APP));
    ASSERT_EQ(group.size(), 6u + 2 * 14);
    EXPECT_EQ(u16(&group[4]), 2u);
    for (size_t k = 0; k < 2; ++k) {
        const uint8_t* entry = &group[6 + 14 * k];
        const uint8_t* fileEntry = &file[6 + 16 * k];
        std::vector<uint8_t> image =
            ResourceBytes(nullptr, RT_ICON, MAKEINTRESOURCEA(u16(entry + 12)));
        // Offset 8 of a group entry is the image's byte count, which has to agree with the
        // resource that the entry names.
        ASSERT_EQ(image.size(), u32(entry + 8));
        uint32_t offset = u32(fileEntry + 12);
        ASSERT_LE(offset + image.size(), file.size());
        EXPECT_TRUE(std::equal(image.begin(), image.end(), file.begin() + offset)) << k;
        EXPECT_EQ(entry[0], k == 0 ? 16u : 32u);
    }

    std::vector<uint8_t> cursors =
        ResourceBytes(nullptr, RT_GROUP_CURSOR, MAKEINTRESOURCEA(IDC_POINTER));
    ASSERT_EQ(cursors.size(), 6u + 14);
    EXPECT_EQ(u16(&cursors[6]), 32u);
    // The height is twice the width because a cursor's bitmap holds the image and its mask, one
    // above the other.
    EXPECT_EQ(u16(&cursors[8]), 64u);
    std::vector<uint8_t> cursor =
        ResourceBytes(nullptr, RT_CURSOR, MAKEINTRESOURCEA(u16(&cursors[6 + 12])));
    // Unlike an icon image, a cursor resource starts with four bytes of hot spot before the bitmap
    // header.
    ASSERT_GE(cursor.size(), 4u + 40);
    EXPECT_EQ(u16(&cursor[0]), 5u); // hot spot
    EXPECT_EQ(u16(&cursor[2]), 7u);
    EXPECT_EQ(u32(&cursor[4]), 40u); // then the image's BITMAPINFOHEADER

    std::vector<uint8_t> bitmap = ResourceBytes(nullptr, RT_BITMAP, MAKEINTRESOURCEA(IDB_PICTURE));
    // A bitmap resource has no file header, just the 40-byte info header and the pixels. Two
    // 24-bit pixels make 6 bytes, padded to 8 a row, and two rows make 16.
    ASSERT_EQ(bitmap.size(), 40u + 16);
    EXPECT_EQ(u32(&bitmap[0]), 40u);
    EXPECT_EQ(u32(&bitmap[4]), 2u);
    EXPECT_EQ(u16(&bitmap[14]), 24u);
}

TEST(FindResource, MenuAndAcceleratorsShareTheFrameId)
{
    // Menu and accelerators use the same id, so only the type tells the two lookups apart.
    std::vector<uint8_t> menu = ResourceBytes(nullptr, RT_MENU, MAKEINTRESOURCEA(IDR_MENU));
    ASSERT_GE(menu.size(), 6u);
    EXPECT_EQ(u32(&menu[0]), 0u);
    // 0x0090 is MF_POPUP (0x10) with MF_END (0x80).
    EXPECT_EQ(u16(&menu[4]), 0x0090u); // the bar's one popup, last of its level
    std::vector<uint8_t> keys = ResourceBytes(nullptr, RT_ACCELERATOR, MAKEINTRESOURCEA(IDR_MENU));
    // One accelerator takes 8 bytes: flags, key, command id and two bytes of padding.
    ASSERT_EQ(keys.size(), 8u);
    EXPECT_EQ(u16(&keys[0]), 0x01u | 0x08u | 0x80u); // VIRTKEY, CONTROL, last
    EXPECT_EQ(u16(&keys[2]), static_cast<uint32_t>('O'));
    EXPECT_EQ(u16(&keys[4]), 57601u);
}

TEST_F(ResourceModules, VersionNumbersOfEachModule)
{
    VS_FIXEDFILEINFO info{};
    ASSERT_TRUE(KinemoGetModuleVersion(nullptr, &info));
    EXPECT_EQ(info.dwSignature, static_cast<DWORD>(VS_FFI_SIGNATURE));
    EXPECT_EQ(info.dwFileVersionMS, 0x00030000u);
    EXPECT_EQ(info.dwFileVersionLS, 0x00000001u);
    EXPECT_EQ(info.dwProductVersionMS, 0x00030000u);
    EXPECT_EQ(info.dwProductVersionLS, 0x00070002u);
    EXPECT_EQ(info.dwFileType, 1u);

    ASSERT_TRUE(KinemoGetModuleVersion(m_plugin, &info));
    EXPECT_EQ(HIWORD(info.dwFileVersionMS), 9u);
    EXPECT_EQ(LOWORD(info.dwFileVersionMS), 0u);
    EXPECT_EQ(HIWORD(info.dwFileVersionLS), 0u);
    EXPECT_EQ(LOWORD(info.dwFileVersionLS), 1u);

    EXPECT_FALSE(KinemoGetModuleVersion(m_language, &info)) << "it carries no version";
    EXPECT_FALSE(KinemoGetModuleVersion(nullptr, nullptr));
}

} // namespace
