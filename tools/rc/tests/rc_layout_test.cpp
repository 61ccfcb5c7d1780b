// The binary layouts: dialog templates, menus, accelerators and version information.
#include "rc_test_support.h"

namespace rc {
namespace {

using testing::Compile;
using testing::Get;
using testing::ReadUtf16z;

// One dialog item as ReadItems decodes it. The class and the title can each be an ordinal or a
// string, and the flag beside them says which member was filled; the other keeps the zero or empty
// value it got from value initialisation.
struct ItemFields
{
    uint32_t helpId, exStyle, style;
    int16_t x, y, cx, cy;
    uint32_t id;
    bool classIsOrdinal;
    uint16_t classOrdinal;
    std::u16string className;
    bool titleIsOrdinal;
    uint16_t titleOrdinal;
    std::u16string title;
};

// Reads a name-or-ordinal field.
void ReadField(const std::vector<uint8_t>& bytes, size_t& offset, bool& isOrdinal,
               uint16_t& ordinal, std::u16string& text)
{
    // A first word of 0xFFFF announces an ordinal in the next word, four bytes in all. Anything
    // else is the start of a zero-terminated string, so a lone zero word reads as empty text. Both
    // branches leave offset just behind the field, which lets ReadItems call this twice in a row.
    if (ReadU16(bytes, offset) == 0xFFFF) {
        isOrdinal = true;
        ordinal = static_cast<uint16_t>(ReadU16(bytes, offset + 2));
        offset += 4;
    } else {
        isOrdinal = false;
        text = ReadUtf16z(bytes, offset);
    }
}

// Decodes count items one after another. The caller may pass an unaligned offset, such as the end
// of the title or typeface, but count must cover all items because the end of the last one is
// compared with the end of the data.
std::vector<ItemFields> ReadItems(const std::vector<uint8_t>& bytes, size_t offset, uint32_t count)
{
    std::vector<ItemFields> items;
    for (uint32_t k = 0; k < count; ++k) {
        // Items start on 4-byte boundaries counted from the start of the template: 35 becomes 36
        // and 36 stays. Rounding before an item rather than after it means that padding behind the
        // last item would fail the size check below.
        offset = (offset + 3) & ~size_t{3};
        ItemFields item{};
        item.helpId = ReadU32(bytes, offset);
        item.exStyle = ReadU32(bytes, offset + 4);
        item.style = ReadU32(bytes, offset + 8);
        item.x = static_cast<int16_t>(ReadU16(bytes, offset + 12));
        item.y = static_cast<int16_t>(ReadU16(bytes, offset + 14));
        item.cx = static_cast<int16_t>(ReadU16(bytes, offset + 16));
        item.cy = static_cast<int16_t>(ReadU16(bytes, offset + 18));
        item.id = ReadU32(bytes, offset + 20);
        // Three 32-bit fields, four 16-bit ones and a 32-bit id make 12 + 8 + 4 = 24 bytes ahead
        // of the variable part.
        offset += 24;
        ReadField(bytes, offset, item.classIsOrdinal, item.classOrdinal, item.className);
        ReadField(bytes, offset, item.titleIsOrdinal, item.titleOrdinal, item.title);
        // The word after the title counts the bytes of creation data that follow. They are skipped
        // unread, since only the position of the next item depends on them.
        uint32_t extra = ReadU16(bytes, offset);
        offset += 2 + extra;
        items.push_back(item);
    }
    EXPECT_EQ(offset, bytes.size());
    return items;
}

TEST(RcDialog, ShortControlsGetTheirClassAndDefaultStyle)
{
    struct Case
    {
        const char* statement;
        uint16_t classOrdinal;
        uint32_t style;
    };
    constexpr uint32_t kBase = 0x50000000; // WS_CHILD | WS_VISIBLE
    // Styles given in a statement are merged into the default of its control. EDITTEXT starts with
    // border and tab stop, 0x00810000; NOT WS_TABSTOP removes 0x00010000 and ES_MULTILINE adds 4,
    // giving 0x00800004. NOT WS_VISIBLE reaches into the base as well, turning 0x50010000 into
    // 0x40010000. CONTROL gets the base alone, so its check box has no tab stop.
    const Case cases[] = {
        {"LTEXT \"t\", 1, 0, 0, 1, 1", 0x82, kBase | 0x00020000},
        {"RTEXT \"t\", 1, 0, 0, 1, 1", 0x82, kBase | 0x00020002},
        {"CTEXT \"t\", 1, 0, 0, 1, 1", 0x82, kBase | 0x00020001},
        {"PUSHBUTTON \"t\", 1, 0, 0, 1, 1", 0x80, kBase | 0x00010000},
        {"DEFPUSHBUTTON \"t\", 1, 0, 0, 1, 1", 0x80, kBase | 0x00010001},
        {"CHECKBOX \"t\", 1, 0, 0, 1, 1", 0x80, kBase | 0x00010002},
        {"AUTOCHECKBOX \"t\", 1, 0, 0, 1, 1", 0x80, kBase | 0x00010003},
        {"RADIOBUTTON \"t\", 1, 0, 0, 1, 1", 0x80, kBase | 0x0004},
        {"AUTORADIOBUTTON \"t\", 1, 0, 0, 1, 1", 0x80, kBase | 0x0009},
        {"STATE3 \"t\", 1, 0, 0, 1, 1", 0x80, kBase | 0x00010005},
        {"AUTO3STATE \"t\", 1, 0, 0, 1, 1", 0x80, kBase | 0x00010006},
        {"GROUPBOX \"t\", 1, 0, 0, 1, 1", 0x80, kBase | 0x0007},
        {"EDITTEXT 1, 0, 0, 1, 1", 0x81, kBase | 0x00810000},
        {"LISTBOX 1, 0, 0, 1, 1", 0x83, kBase | 0x00800001},
        {"SCROLLBAR 1, 0, 0, 1, 1", 0x84, kBase},
        {"COMBOBOX 1, 0, 0, 1, 1", 0x85, kBase | 0x00010001},
        {"ICON 5, 1, 0, 0", 0x82, kBase | 0x0003},
        {"EDITTEXT 1, 0, 0, 1, 1, ES_MULTILINE | NOT WS_TABSTOP", 0x81, kBase | 0x00800004},
        {"PUSHBUTTON \"t\", 1, 0, 0, 1, 1, NOT WS_VISIBLE", 0x80, 0x40010000},
        {"CONTROL \"t\", 1, BUTTON, BS_AUTOCHECKBOX, 0, 0, 1, 1", 0x80, kBase | 0x0003},
        {"CONTROL \"t\", 1, \"Static\", SS_ICON | WS_GROUP, 0, 0, 1, 1", 0x82, kBase | 0x00020003},
    };
    for (const Case& c : cases) {
        CompileResult result =
            Compile(std::string("1 DIALOGEX 0, 0, 10, 10\nBEGIN\n") + c.statement + "\nEND\n");
        const std::vector<uint8_t>& bytes = Get(result, type::kDialog, 1).data;
        // The fixed header takes 26 bytes. These dialogs have no font, so three zero words follow
        // it and the items begin at 32.
        size_t offset = 26;
        EXPECT_EQ(ReadU16(bytes, offset), 0u);     // no menu
        EXPECT_EQ(ReadU16(bytes, offset + 2), 0u); // no class
        EXPECT_EQ(ReadU16(bytes, offset + 4), 0u); // no title
        std::vector<ItemFields> items = ReadItems(bytes, offset + 6, ReadU16(bytes, 16));
        // Must be fatal, because the checks below index items[0].
        ASSERT_EQ(items.size(), 1u) << c.statement;
        EXPECT_TRUE(items[0].classIsOrdinal) << c.statement;
        EXPECT_EQ(items[0].classOrdinal, c.classOrdinal) << c.statement;
        EXPECT_EQ(items[0].style, c.style) << std::hex << c.statement;
    }
}

TEST(RcDialog, HeaderFontAndItemsFieldByField)
{
    // The statements stand in a different order from the bytes: CAPTION is written before MENU and
    // CLASS, yet the template holds menu, class, title and then font.
    CompileResult result = Compile(R"(
7 DIALOGEX 10, -20, 300, 150, 77
STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
EXSTYLE WS_EX_CONTEXTHELP
CAPTION "Über"
MENU 12
CLASS "MyDialog"
FONT 9, "Sans", 700, 1, 0
BEGIN
    ICON "APPICON", -1, 4, 5
    CONTROL 42, 3, "Static", SS_BITMAP, 1, 2, 3, 4, WS_EX_STATICEDGE, 99
    EDITTEXT 1001, 50, 60, 70, 14, ES_NUMBER, WS_EX_CLIENTEDGE, 1234
END
)");
    const std::vector<uint8_t>& bytes = Get(result, type::kDialog, 7).data;
    // Version 1 followed by 0xFFFF is what tells an extended template from a plain one, which
    // opens with its style.
    EXPECT_EQ(ReadU16(bytes, 0), 1u);
    EXPECT_EQ(ReadU16(bytes, 2), 0xFFFFu);
    EXPECT_EQ(ReadU32(bytes, 4), 77u);
    EXPECT_EQ(ReadU32(bytes, 8), 0x00000400u);
    // WS_POPUP 0x80000000, WS_CAPTION 0x00C00000, WS_SYSMENU 0x00080000 and DS_MODALFRAME 0x80 add
    // up to the first constant.
    EXPECT_EQ(ReadU32(bytes, 12), 0x80C80080u | 0x40u); // DS_SETFONT added by FONT
    EXPECT_EQ(ReadU16(bytes, 16), 3u);
    EXPECT_EQ(static_cast<int16_t>(ReadU16(bytes, 18)), 10);
    // The word reads back as 0xFFEC, or 65516; the cast to 16 signed bits makes it -20 again.
    EXPECT_EQ(static_cast<int16_t>(ReadU16(bytes, 20)), -20);
    EXPECT_EQ(ReadU16(bytes, 22), 300u);
    EXPECT_EQ(ReadU16(bytes, 24), 150u);
    size_t offset = 26;
    // A numbered menu uses the same 0xFFFF form as an item's class or title, so it takes four
    // bytes instead of the single zero word of a dialog without a menu.
    EXPECT_EQ(ReadU16(bytes, offset), 0xFFFFu);
    EXPECT_EQ(ReadU16(bytes, offset + 2), 12u);
    offset += 4;
    // Each ReadUtf16z moves offset past the terminator, so the class and title reads must stay in
    // this order.
    EXPECT_EQ(ReadUtf16z(bytes, offset), u"MyDialog");
    EXPECT_EQ(ReadUtf16z(bytes, offset), u"Über");
    // The font block is a point size word, a weight word, an italic byte and a character set byte,
    // six bytes before the typeface.
    EXPECT_EQ(ReadU16(bytes, offset), 9u);
    EXPECT_EQ(ReadU16(bytes, offset + 2), 700u);
    EXPECT_EQ(bytes[offset + 4], 1u);
    EXPECT_EQ(bytes[offset + 5], 0u);
    offset += 6;
    EXPECT_EQ(ReadUtf16z(bytes, offset), u"Sans");

    std::vector<ItemFields> items = ReadItems(bytes, offset, 3);
    ASSERT_EQ(items.size(), 3u);
    // An id of -1 fills all 32 bits; a 16-bit id would have come back as 0x0000FFFF.
    EXPECT_EQ(items[0].id, 0xFFFFFFFFu);
    EXPECT_FALSE(items[0].titleIsOrdinal);
    EXPECT_EQ(items[0].title, u"APPICON");
    // The ICON statement gives only a position, and the missing size is stored as zero.
    EXPECT_EQ(items[0].cx, 0);
    // A number in place of the text, here 42, is stored as a title ordinal, while the quoted
    // APPICON above stays a string.
    EXPECT_TRUE(items[1].titleIsOrdinal);
    EXPECT_EQ(items[1].titleOrdinal, 42u);
    EXPECT_EQ(items[1].exStyle, 0x00020000u);
    EXPECT_EQ(items[1].helpId, 99u);
    EXPECT_EQ((std::vector<int16_t>{items[1].x, items[1].y, items[1].cx, items[1].cy}),
              (std::vector<int16_t>{1, 2, 3, 4}));
    EXPECT_EQ(items[2].id, 1001u);
    // The base 0x50000000, border 0x00800000, tab stop 0x00010000 and ES_NUMBER 0x2000 combined.
    EXPECT_EQ(items[2].style, 0x50812000u);
    EXPECT_EQ(items[2].exStyle, 0x00000200u);
    EXPECT_EQ(items[2].helpId, 1234u);
}

TEST(RcDialog, DefaultStyleAndCustomClassName)
{
    CompileResult result = Compile(R"(
1 DIALOGEX 0, 0, 10, 10
CAPTION "c"
BEGIN
    CONTROL "", 5, "msctls_trackbar32", WS_TABSTOP, 0, 0, 1, 1
END
2 DIALOGEX 0, 0, 10, 10 BEGIN END
)");
    // Without STYLE: WS_POPUP | WS_BORDER | WS_SYSMENU, and WS_CAPTION with a caption.
    EXPECT_EQ(ReadU32(Get(result, type::kDialog, 1).data, 12), 0x80C80000u);
    // WS_CAPTION includes the WS_BORDER bit, so the two dialogs differ only in 0x00400000.
    EXPECT_EQ(ReadU32(Get(result, type::kDialog, 2).data, 12), 0x80880000u);
    const std::vector<uint8_t>& bytes = Get(result, type::kDialog, 1).data;
    // Skips the zero words for menu and class; the title comes next and, without a font, the items
    // follow it directly.
    size_t offset = 26 + 4;
    EXPECT_EQ(ReadUtf16z(bytes, offset), u"c");
    std::vector<ItemFields> items = ReadItems(bytes, offset, 1);
    ASSERT_EQ(items.size(), 1u);
    // A class name outside the predefined controls is kept as text.
    EXPECT_FALSE(items[0].classIsOrdinal);
    EXPECT_EQ(items[0].className, u"msctls_trackbar32");
    EXPECT_EQ(items[0].style, 0x50010000u);
}

TEST(RcMenu, ClassicLayoutMarksTheLastItemOfEachLevel)
{
    CompileResult result = Compile(R"(
1 MENU
BEGIN
    POPUP "&File"
    BEGIN
        MENUITEM "&Open", 100, CHECKED GRAYED
        MENUITEM SEPARATOR
        MENUITEM "E&xit", 101
    END
    MENUITEM "&Help", 102, HELP
END
)");
    const std::vector<uint8_t>& bytes = Get(result, type::kMenu, 1).data;
    size_t offset = 0;
    EXPECT_EQ(ReadU32(bytes, offset), 0u); // version 0, header size 0
    offset += 4;
    // A popup entry has no id: its text follows the flags after two bytes, where an ordinary item
    // needs four for flags and id.
    EXPECT_EQ(ReadU16(bytes, offset), 0x0010u); // popup, not last
    offset += 2;
    EXPECT_EQ(ReadUtf16z(bytes, offset), u"&File");
    EXPECT_EQ(ReadU16(bytes, offset), 0x0009u); // checked | grayed
    EXPECT_EQ(ReadU16(bytes, offset + 2), 100u);
    offset += 4;
    EXPECT_EQ(ReadUtf16z(bytes, offset), u"&Open");
    // A separator keeps the full shape of an item, with id 0 and an empty text, so the reader
    // needs no special step for it.
    EXPECT_EQ(ReadU16(bytes, offset), 0x0800u); // separator
    EXPECT_EQ(ReadU16(bytes, offset + 2), 0u);
    offset += 4;
    EXPECT_EQ(ReadUtf16z(bytes, offset), u"");
    EXPECT_EQ(ReadU16(bytes, offset), 0x0080u); // last of the popup
    EXPECT_EQ(ReadU16(bytes, offset + 2), 101u);
    offset += 4;
    EXPECT_EQ(ReadUtf16z(bytes, offset), u"E&xit");
    EXPECT_EQ(ReadU16(bytes, offset), 0x4080u); // help | last of the bar
    EXPECT_EQ(ReadU16(bytes, offset + 2), 102u);
    offset += 4;
    EXPECT_EQ(ReadUtf16z(bytes, offset), u"&Help");
    // Nothing may follow the last item; the end flags alone close the levels.
    EXPECT_EQ(offset, bytes.size());
}

TEST(RcMenu, ExtendedLayoutIsAlignedWithHelpIds)
{
    CompileResult result = Compile(R"(
2 MENUEX
BEGIN
    POPUP "&Edit", 200, MFT_STRING, MFS_ENABLED, 55
    BEGIN
        MENUITEM "Cu", 201, , MFS_GRAYED
        MENUITEM SEPARATOR
    END
END
)");
    const std::vector<uint8_t>& bytes = Get(result, type::kMenu, 2).data;
    EXPECT_EQ(ReadU16(bytes, 0), 1u);
    // This offset counts from the end of its own word at byte 4, so the first item starts at 4 + 4
    // = 8, behind the 32-bit help id.
    EXPECT_EQ(ReadU16(bytes, 2), 4u);
    EXPECT_EQ(ReadU32(bytes, 4), 0u);
    size_t offset = 8;
    EXPECT_EQ(ReadU32(bytes, offset), 0u);
    EXPECT_EQ(ReadU32(bytes, offset + 4), 0u);
    EXPECT_EQ(ReadU32(bytes, offset + 8), 200u);
    // In this layout a popup is bit 0x01, unlike 0x10 in the classic one; 0x80 still marks the
    // last item.
    EXPECT_EQ(ReadU16(bytes, offset + 12), 0x81u); // popup, last
    // Type, state and id take four bytes each and the flags two, which puts the text at 14.
    offset += 14;
    EXPECT_EQ(ReadUtf16z(bytes, offset), u"&Edit");
    // The text starts at 22 and takes 12 bytes with its terminator, so it ends at 34 and the help
    // id lies at 36. Only the popup has this extra field; its children start right after it, at
    // 40.
    offset = (offset + 3) & ~size_t{3};
    EXPECT_EQ(ReadU32(bytes, offset), 55u);
    offset += 4;
    EXPECT_EQ(offset % 4, 0u);
    EXPECT_EQ(ReadU32(bytes, offset + 4), 3u); // grayed
    EXPECT_EQ(ReadU32(bytes, offset + 8), 201u);
    EXPECT_EQ(ReadU16(bytes, offset + 12), 0u);
    offset += 14;
    EXPECT_EQ(ReadUtf16z(bytes, offset), u"Cu");
    // Here the text ends exactly at 60, so rounding changes nothing and the separator starts
    // there.
    offset = (offset + 3) & ~size_t{3};
    EXPECT_EQ(ReadU32(bytes, offset), 0x800u);
    EXPECT_EQ(ReadU16(bytes, offset + 12), 0x80u);
}

TEST(RcAccelerators, EventsAndOptions)
{
    struct Case
    {
        const char* entry;
        uint32_t flags, key;
    };
    // The flags are VIRTKEY 1, NOINVERT 2, SHIFT 4, CONTROL 8 and ALT 0x10, so the VK_F1 row gives
    // 1 + 2 + 4 + 0x10 = 0x17. A letter is raised to upper case only with VIRTKEY, and ^C becomes
    // the control code 3.
    const Case cases[] = {
        {"\"O\", 9, VIRTKEY, CONTROL", 0x09, 'O'},
        {"\"o\", 9, VIRTKEY", 0x01, 'O'},
        {"\"o\", 9", 0x00, 'o'},
        {"\"^C\", 9", 0x00, 3},
        {"VK_F1, 9, VIRTKEY, SHIFT, ALT, NOINVERT", 0x17, 0x70},
        {"65, 9, ASCII, ALT", 0x10, 65},
    };
    for (const Case& c : cases) {
        // A second entry is appended so that the tested one is not the last and its flags stay
        // free of 0x80.
        CompileResult result =
            Compile(std::string("1 ACCELERATORS BEGIN ") + c.entry + "\n\"x\", 10 END");
        const std::vector<uint8_t>& bytes = Get(result, type::kAccelerator, 1).data;
        // Two entries of eight bytes: flags, key, command and a padding word.
        ASSERT_EQ(bytes.size(), 16u);
        EXPECT_EQ(ReadU16(bytes, 0), c.flags) << c.entry;
        EXPECT_EQ(ReadU16(bytes, 2), c.key) << c.entry;
        EXPECT_EQ(ReadU16(bytes, 4), 9u) << c.entry;
        EXPECT_EQ(ReadU16(bytes, 8), 0x80u) << "the last entry carries the end flag";
        EXPECT_EQ(ReadU16(bytes, 12), 10u);
    }
}

// A version information node as read back from the bytes.
struct Node
{
    // The type is 1 for text and 0 for binary data. It decides the unit of valueLength: characters
    // for text, bytes for binary.
    uint32_t length, valueLength, type;
    std::u16string key;
    // For a node without a value, valueOffset is where its first child starts. The end leaves out
    // any padding before the next sibling.
    size_t valueOffset, end;
};

// Reads three header words and the key, then rounds up to a 4-byte boundary. Nodes nest, so
// callers walk the tree by passing valueOffset to go down, or the rounded-up end to go to the next
// sibling.
Node ReadNode(const std::vector<uint8_t>& bytes, size_t offset)
{
    Node node;
    node.length = ReadU16(bytes, offset);
    node.valueLength = ReadU16(bytes, offset + 2);
    node.type = ReadU16(bytes, offset + 4);
    size_t at = offset + 6;
    node.key = ReadUtf16z(bytes, at);
    node.valueOffset = (at + 3) & ~size_t{3};
    node.end = offset + node.length;
    return node;
}

TEST(RcVersion, FixedInformationAndStringTree)
{
    CompileResult result = Compile(R"(
VS_VERSION_INFO VERSIONINFO
 FILEVERSION 9,0,0,1
 PRODUCTVERSION 9,0,2
 FILEFLAGSMASK VS_FFI_FILEFLAGSMASK
 FILEFLAGS VS_FF_PRERELEASE
 FILEOS VOS_NT_WINDOWS32
 FILETYPE VFT_DLL
 FILESUBTYPE 0
BEGIN
    BLOCK "StringFileInfo"
    BEGIN
        BLOCK "040904b0"
        BEGIN
            VALUE "FileVersion", "9, 0, 0, 1"
            VALUE "ProductName", "Nuvel"
        END
    END
    BLOCK "VarFileInfo"
    BEGIN
        VALUE "Translation", 0x409, 1200
    END
END
)");
    // VS_VERSION_INFO as the resource name stands for id 1, while the root node below still has
    // the text as its key.
    const std::vector<uint8_t>& bytes = Get(result, type::kVersion, 1).data;
    Node root = ReadNode(bytes, 0);
    EXPECT_EQ(root.length, bytes.size());
    EXPECT_EQ(root.valueLength, 52u);
    EXPECT_EQ(root.key, u"VS_VERSION_INFO");
    size_t fixed = root.valueOffset;
    EXPECT_EQ(ReadU32(bytes, fixed), 0xFEEF04BDu);
    // Each version is two 32-bit values holding two parts each: 9,0,0,1 becomes 0x00090000 and
    // 0x00000001. The product version gives three parts and the fourth counts as zero.
    EXPECT_EQ(ReadU32(bytes, fixed + 8), 0x00090000u);
    EXPECT_EQ(ReadU32(bytes, fixed + 12), 0x00000001u);
    EXPECT_EQ(ReadU32(bytes, fixed + 16), 0x00090000u);
    EXPECT_EQ(ReadU32(bytes, fixed + 20), 0x00020000u);
    EXPECT_EQ(ReadU32(bytes, fixed + 24), 0x3Fu);
    EXPECT_EQ(ReadU32(bytes, fixed + 28), 0x02u);
    EXPECT_EQ(ReadU32(bytes, fixed + 32), 0x40004u);
    EXPECT_EQ(ReadU32(bytes, fixed + 36), 2u);

    // The fixed block is 52 bytes, a multiple of four, so the first child follows it without
    // padding.
    Node strings = ReadNode(bytes, fixed + 52);
    EXPECT_EQ(strings.key, u"StringFileInfo");
    EXPECT_EQ(strings.type, 1u);
    Node table = ReadNode(bytes, strings.valueOffset);
    EXPECT_EQ(table.key, u"040904b0");
    // Equal ends show that a parent's length reaches to the end of its last child and no further.
    EXPECT_EQ(table.end, strings.end);
    Node fileVersion = ReadNode(bytes, table.valueOffset);
    EXPECT_EQ(fileVersion.key, u"FileVersion");
    // The text has 10 characters, so the count is 11 although the value takes 22 bytes.
    EXPECT_EQ(fileVersion.valueLength, 11u); // characters with the terminator
    size_t at = fileVersion.valueOffset;
    EXPECT_EQ(ReadUtf16z(bytes, at), u"9, 0, 0, 1");
    // The padding between siblings belongs to neither length, so it has to be added here.
    Node product = ReadNode(bytes, (fileVersion.end + 3) & ~size_t{3});
    EXPECT_EQ(product.key, u"ProductName");
    EXPECT_EQ(product.end, table.end);

    Node variables = ReadNode(bytes, (strings.end + 3) & ~size_t{3});
    EXPECT_EQ(variables.key, u"VarFileInfo");
    EXPECT_EQ(variables.end, root.end);
    Node translation = ReadNode(bytes, variables.valueOffset);
    EXPECT_EQ(translation.type, 0u);
    // The two words of a binary value are counted in bytes, in contrast to the strings above.
    EXPECT_EQ(translation.valueLength, 4u);
    EXPECT_EQ(ReadU16(bytes, translation.valueOffset), 0x409u);
    EXPECT_EQ(ReadU16(bytes, translation.valueOffset + 2), 1200u);
}

} // namespace
} // namespace rc
