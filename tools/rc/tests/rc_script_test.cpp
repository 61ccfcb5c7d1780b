// The script language: preprocessor, expressions, string tables, data and the faults a script
// can have.
#include "rc_test_support.h"

#include "container.h"

#include <fstream>
#include <set>

namespace rc {
namespace {

using testing::Compile;
using testing::CompileError;
using testing::Get;

// Finds a string by its id: block id / 16 + 1, slot id % 16. Id 100 is slot 4 of block 7. A slot
// that no script line filled gives an empty string, but the block itself has to exist.
std::u16string StringOf(const CompileResult& result, uint16_t id)
{
    const Resource& block = Get(result, type::kString, static_cast<uint16_t>(id / 16 + 1));
    size_t offset = 0;
    // The strings have no index, so the earlier slots must be read through to learn where the
    // wanted one starts. Each is a length word and that many UTF-16 units without a terminator.
    for (uint16_t k = 0; k < 16; ++k) {
        uint32_t length = ReadU16(block.data, offset);
        offset += 2;
        std::u16string text;
        for (uint32_t i = 0; i < length; ++i, offset += 2)
            text.push_back(static_cast<char16_t>(ReadU16(block.data, offset)));
        if (k == id % 16)
            return text;
    }
    // The loop visits slots 0 to 15 and id % 16 is one of them, so it returns before this line.
    return u"<unreachable>";
}

TEST(RcStrings, BlocksOfSixteenCountedStrings)
{
    // The comma between id and text is optional, and the entries use both forms.
    CompileResult result = Compile(R"(
STRINGTABLE
BEGIN
    0 "zero"
    15, "fifteen"
    16 "sixteen"
    65535 "last"
END
)");
    // Ids 0..15 share block 1, 16 opens block 2 and 65535 is the last of block 4096.
    ASSERT_EQ(result.resources.size(), 3u);
    EXPECT_EQ(StringOf(result, 0), u"zero");
    EXPECT_EQ(StringOf(result, 15), u"fifteen");
    EXPECT_EQ(StringOf(result, 16), u"sixteen");
    EXPECT_EQ(StringOf(result, 65535), u"last");
    // Id 7 was not defined but shares block 1 with 0 and 15, so it reads as an empty slot.
    EXPECT_EQ(StringOf(result, 7), u"");
    // Block 1: two strings and 14 empty counts.
    EXPECT_EQ(Get(result, type::kString, 1).data.size(), 16 * 2 + 4 * 2 + 7 * 2u);
}

TEST(RcStrings, EscapesAndUtf8BecomeUtf16)
{
    // The raw literal passes the escapes on unchanged, so the resource compiler has to decode
    // them, including the doubled quote.
    CompileResult result = Compile(R"(
STRINGTABLE BEGIN
    1 "say ""hi""\n\ttab\\"
    2 "Größe"
    3 "\x41\101"
    4 "😀"
END
)");
    EXPECT_EQ(StringOf(result, 1), u"say \"hi\"\n\ttab\\");
    EXPECT_EQ(StringOf(result, 2), u"Größe");
    // Hexadecimal 41 and octal 101 are both 65, the letter A.
    EXPECT_EQ(StringOf(result, 3), u"AA");
    // A character beyond 0xFFFF takes two UTF-16 units, a surrogate pair.
    EXPECT_EQ(StringOf(result, 4), u"\xD83D\xDE00");
}

TEST(RcStrings, LanguagesKeepSeparateTables)
{
    // A LANGUAGE line applies to what follows it, while one inside a STRINGTABLE statement sets
    // that table's language. The id is the sublanguage shifted left by ten bits plus the primary
    // language: 1 and 0x0C give 0x040C. The first table gets the default 0x0409.
    CompileResult result = Compile(R"(
STRINGTABLE BEGIN 1 "one" END
LANGUAGE LANG_GERMAN, SUBLANG_GERMAN
STRINGTABLE BEGIN 1 "eins" END
STRINGTABLE LANGUAGE 0x0C, 1 BEGIN 1 "un" END
)");
    ASSERT_EQ(result.resources.size(), 3u);
    std::set<uint16_t> languages;
    for (const Resource& resource : result.resources)
        languages.insert(resource.language);
    EXPECT_EQ(languages, (std::set<uint16_t>{0x0409, 0x0407, 0x040C}));
}

TEST(RcPreprocessor, HeadersShareIdsAndConditionsSelect)
{
    auto folder = std::filesystem::temp_directory_path() / "kinemo-rc-test-include";
    std::filesystem::create_directories(folder);
    {
        // The inner scope closes the stream, so the header is on disk before the compiler opens
        // it.
        std::ofstream header(folder / "ids.h");
        // The header mixes in things the compiler must get past: a function with a '#' character
        // constant that is no directive, an #error in an inactive branch, and a definition
        // continued on the next line.
        header << "#pragma once\n"
                  "// C++ around the ids is passed over\n"
                  "#define IDS_BASE 100\n"
                  "#define IDS_NEXT (IDS_BASE + 1) /* comment */\n"
                  "#define LONG_ONE \\\n    7\n"
                  "int Answer(const char* s) { return s[0] == '#' ? 1 : 2; }\n"
                  "#ifdef NOT_DEFINED\n#error never\n#endif\n";
    }
    CompileResult result = CompileText(R"(
#include "ids.h"
#include "ids.h"
#include <windows.h>
#define SELECT 2
STRINGTABLE BEGIN
    IDS_BASE "base"
    IDS_NEXT "next"
    LONG_ONE "seven"
#if SELECT == 2 && defined(IDS_BASE)
    3 "chosen"
#elif SELECT == 3
    3 "not chosen"
#else
    3 "neither"
#endif
#ifndef IDS_BASE
    4 "skipped"
#endif
END
)",
                                       folder, LexerOptions{});
    EXPECT_EQ(StringOf(result, 100), u"base");
    // The value 101 needs IDS_BASE expanded inside IDS_NEXT, with the trailing comment dropped.
    EXPECT_EQ(StringOf(result, 101), u"next");
    EXPECT_EQ(StringOf(result, 7), u"seven");
    EXPECT_EQ(StringOf(result, 3), u"chosen");
    // Id 4 shares a block with id 3, so the block exists and the empty slot shows that the #ifndef
    // branch was skipped.
    EXPECT_EQ(StringOf(result, 4), u"");
    // The depfile names the header once.
    ASSERT_EQ(result.dependencies.size(), 1u);
    EXPECT_EQ(result.dependencies[0].filename(), "ids.h");
    std::filesystem::remove_all(folder);
}

TEST(RcExpressions, NumbersAndOperators)
{
    struct Case
    {
        const char* expression;
        uint32_t expected;
    };
    // Arithmetic is done in 32 unsigned bits: -1 becomes 0xFFFFFFFF, and 0xFFFFFFFF + 2 wraps to
    // 1. A leading zero makes a number octal, so 017 is 15.
    const Case cases[] = {
        {"0x1F", 0x1F},        {"017", 15},
        {"1 + 2 * 3", 7},      {"(1 + 2) * 3", 9},
        {"0xF0 | 0x0F", 0xFF}, {"0xFF & ~0x0F", 0xF0},
        {"-1", 0xFFFFFFFF},    {"'A'", 65},
        {"1 << 4", 16},        {"100 / 7", 14},
        {"100 % 7", 2},        {"5L", 5},
        {"0xFFFFFFFF + 2", 1}, {"WS_CHILD | WS_VISIBLE", 0x50000000},
    };
    for (const Case& c : cases) {
        // The 0L makes the whole expression a long, so four bytes are written even for small
        // values. The parentheses keep the tested operators from binding to that prefix.
        CompileResult result =
            Compile(std::string("1 RCDATA BEGIN 0L | (") + c.expression + ") END");
        const Resource& data = Get(result, type::kRcData, 1);
        ASSERT_EQ(data.data.size(), 4u) << c.expression;
        EXPECT_EQ(ReadU32(data.data, 0), c.expected) << c.expression;
    }
}

TEST(RcData, WordsLongsAndStrings)
{
    CompileResult result = Compile(R"(
1 RCDATA BEGIN 1, 0x1234L, "ab", L"c\x263A", 0xFFFF END
2 "KTR" BEGIN 7 END
3 4628 BEGIN 8 END
Named custom BEGIN 9 END
)");
    // Items are packed without padding: 1 takes two bytes, the L number four, the narrow string
    // two without a terminator, the wide string four in little-endian order and 0xFFFF two, 14 in
    // all.
    const std::vector<uint8_t> expected = {1,   0,   0x34, 0x12, 0,    0,    'a',
                                           'b', 'c', 0,    0x3A, 0x26, 0xFF, 0xFF};
    EXPECT_EQ(Get(result, type::kRcData, 1).data, expected);
    // The type comes before the name in Find, the reverse of the script line. A type may be a
    // quoted name or a plain number.
    EXPECT_NE(testing::Find(result, ResourceId::Name("KTR"), ResourceId::Number(2)), nullptr);
    EXPECT_NE(testing::Find(result, ResourceId::Number(4628), ResourceId::Number(3)), nullptr);
    // Unquoted names are stored in upper case, so Named custom is found as NAMED and CUSTOM.
    EXPECT_NE(testing::Find(result, ResourceId::Name("CUSTOM"), ResourceId::Name("NAMED")),
              nullptr);
}

TEST(RcData, CustomTypeFromFile)
{
    auto folder = std::filesystem::temp_directory_path() / "kinemo-rc-test-data";
    std::filesystem::create_directories(folder / "generated");
    {
        // Binary mode matters because the bytes include 10, at i = 38, which text mode could
        // expand to two bytes. Multiples of 7 run through all 256 byte values within the first 256
        // steps.
        std::ofstream out(folder / "generated" / "table.bin", std::ios::binary);
        for (int i = 0; i < 300; ++i)
            out.put(static_cast<char>(i * 7));
    }
    LexerOptions options;
    // The file is in the subfolder and not in the folder passed as the script's own, so it is
    // found only through the include directories.
    options.includeDirs.push_back(folder / "generated");
    CompileResult result = CompileText("253 KTR \"table.bin\"\n", folder, options);
    const Resource* table = testing::Find(result, ResourceId::Name("KTR"), ResourceId::Number(253));
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->data.size(), 300u);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(table->data[i], static_cast<uint8_t>(i * 7)) << i;
    // A data file counts as a dependency just like a header, so changing it can trigger a rebuild.
    ASSERT_EQ(result.dependencies.size(), 1u);
    EXPECT_EQ(result.dependencies[0].filename(), "table.bin");
    std::filesystem::remove_all(folder);
}

TEST(RcDialogInit, EntriesEndWithZeroWord)
{
    CompileResult result = Compile(R"(
536 DLGINIT BEGIN
    1126, CB_ADDSTRING, "Normal"
    1126, CB_ADDSTRING, "Mix"
END
)");
    const std::vector<uint8_t>& data = Get(result, type::kDlgInit, 536).data;
    size_t offset = 0;
    std::vector<std::string> texts;
    // An entry is a control id word, a message word, a 32-bit length and the data. A zero where
    // the next id would be ends the list.
    while (ReadU16(data, offset) != 0) {
        EXPECT_EQ(ReadU16(data, offset), 1126u);
        EXPECT_EQ(ReadU16(data, offset + 2), 0x0143u);
        uint32_t length = ReadU32(data, offset + 4);
        texts.emplace_back(reinterpret_cast<const char*>(&data[offset + 8]));
        // The length includes the terminating zero: 7 for Normal. The next entry follows without
        // alignment, at 8 + 7 = 15.
        EXPECT_EQ(length, texts.back().size() + 1);
        offset += 8 + length;
    }
    // The closing zero word has to be the last two bytes.
    EXPECT_EQ(offset + 2, data.size());
    EXPECT_EQ(texts, (std::vector<std::string>{"Normal", "Mix"}));
}

TEST(RcErrors, FaultsNameTheirLine)
{
    struct Case
    {
        const char* script;
        const char* message;
    };
    // Messages are matched as substrings. Rows that begin with a colon and a number also fix the
    // line, counted from 1; the others check only the wording. An open #if is reported at its own
    // line and not at the end of the script. In the row with A and B defined as each other,
    // expansion has to stop and leave A as a plain name.
    const Case cases[] = {
        {"STRINGTABLE BEGIN\n1 \"a\"\n1 \"b\"\nEND", ":3: error: string 1 defined twice"},
        {"STRINGTABLE BEGIN\n1 \"open\nEND", ":2: error: unterminated string"},
        {"STRINGTABLE BEGIN\nIDS_MISSING \"x\"\nEND", ":2: error: expected string id"},
        {"STRINGTABLE BEGIN\n70000 \"x\"\nEND", "string id out of range"},
        {"1 RCDATA BEGIN 1 END\n1 RCDATA BEGIN 2 END", ":2: error: resource 1 of type 10 defined"},
        {"1 DIALOG 0, 0, 10, 10\nBEGIN\nEND", "write dialogs as DIALOGEX"},
        {"1 DIALOGEX 0, 0, 10, 10\nBEGIN\nBUTTONX \"a\", 1, 0, 0, 1, 1\nEND",
         ":3: error: unknown control"},
        {"1 DIALOGEX 0, 0, 10, 10 STYLE DS_SETFONT BEGIN END", "DS_SETFONT without a FONT"},
        {"1 DIALOGEX 0, 0, 40000, 10 BEGIN END", "width out of range"},
        {"1 MENU BEGIN END", "empty menu"},
        {"1 MENU BEGIN POPUP \"a\" BEGIN END END", "empty popup menu"},
        {"1 ACCELERATORS BEGIN \"ab\", 1 END", "one character or"},
        {"1 ACCELERATORS BEGIN \"^C\", 1, VIRTKEY END", "cannot be VIRTKEY"},
        {"1 ACCELERATORS BEGIN \"C\", 1, SHIFT END", "SHIFT and CONTROL need VIRTKEY"},
        {"1 RCDATA BEGIN 70000 END", "does not fit 16 bits"},
        {"1 RCDATA BEGIN 1 / 0 END", "division by zero"},
        {"1 RCDATA BEGIN 0x100000000 END", "does not fit 32 bits"},
        {"#include \"no-such-file.h\"", "cannot find include file no-such-file.h"},
        {"#if 1\n1 RCDATA BEGIN 1 END", ":1: error: #if without #endif"},
        {"#endif", "#endif without #if"},
        {"#bogus", "unknown directive #bogus"},
        {"#define F(x) x\n1 RCDATA BEGIN F END", "takes arguments"},
        {"#define A B\n#define B A\n1 RCDATA BEGIN A END", "expected data, found 'A'"},
        {"1 BITMAP \"missing.bmp\"", "cannot find resource file missing.bmp"},
        {"/* never closed", "unterminated comment"},
        {"1 VERSIONINFO FILEVERSION 70000 BEGIN END", "version number out of range"},
        {"STRINGTABLE BEGIN 1 \"\xff\" END", "not valid UTF-8"},
    };
    for (const Case& c : cases) {
        std::string message = CompileError(c.script);
        EXPECT_NE(message.find(c.message), std::string::npos)
            << "script: " << c.script << "\nmessage: " << message;
    }
}

TEST(RcContainer, LayoutSortedAlignedAndNamed)
{
    // The resources are written out of order on purpose, so that the order checked below can only
    // come from sorting.
    CompileResult result = Compile(R"(
Zeta RCDATA BEGIN 1 END
2 RCDATA BEGIN "abc" END
253 KTR BEGIN 3 END
LANGUAGE 7, 1
2 RCDATA BEGIN 4 END
)");
    std::vector<uint8_t> bytes = BuildContainer(result.resources);
    ASSERT_GE(bytes.size(), 32u);
    // The container opens with eight signature bytes, followed by a version word and the header
    // size, 32.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), std::string("KRES\r\n\x1a\n"));
    EXPECT_EQ(ReadU16(bytes, 8), 1u);
    EXPECT_EQ(ReadU16(bytes, 10), 32u);
    uint32_t count = ReadU32(bytes, 12);
    uint32_t poolOffset = ReadU32(bytes, 16);
    uint32_t poolSize = ReadU32(bytes, 20);
    EXPECT_EQ(ReadU32(bytes, 24), bytes.size());
    ASSERT_EQ(count, 4u);
    // The name pool starts right behind the directory of 20-byte entries: 32 + 20 * 4 = 112.
    EXPECT_EQ(poolOffset, 32 + 20 * count);

    // Turns a type or name field into text. With the top bit clear the field is the number itself;
    // with it set, the other 31 bits are an offset into the pool, where a length word precedes the
    // characters, one byte each.
    auto nameAt = [&](uint32_t field) -> std::string {
        if (!(field & 0x80000000u))
            return std::to_string(field);
        uint32_t offset = poolOffset + (field & 0x7FFFFFFF);
        uint32_t length = ReadU16(bytes, offset);
        EXPECT_LE(offset + 2 + length, poolOffset + poolSize);
        return std::string(bytes.begin() + offset + 2, bytes.begin() + offset + 2 + length);
    };
    std::vector<std::string> order;
    for (uint32_t i = 0; i < count; ++i) {
        // An entry holds type, name and language at 0, 4 and 8, then the data offset at 12 and the
        // size at 16.
        size_t entry = 32 + 20 * i;
        uint32_t dataOffset = ReadU32(bytes, entry + 12);
        uint32_t dataSize = ReadU32(bytes, entry + 16);
        EXPECT_EQ(dataOffset % 4, 0u);
        EXPECT_LE(dataOffset + dataSize, bytes.size());
        order.push_back(nameAt(ReadU32(bytes, entry)) + "/" + nameAt(ReadU32(bytes, entry + 4)) +
                        "/" + std::to_string(ReadU16(bytes, entry + 8)));
    }
    // Numbered types before named ones, numbers before names, languages ascending.
    EXPECT_EQ(order,
              (std::vector<std::string>{"10/2/1031", "10/2/1033", "10/ZETA/1033", "KTR/253/1033"}));
    // Entry 1 in sorted order is 10/2/1033, the resource with the text, and its data offset is
    // stored at 32 + 20 + 12 = 64.
    size_t abc = ReadU32(bytes, 32 + 20 + 12);
    EXPECT_EQ(std::string(bytes.begin() + abc, bytes.begin() + abc + 3), "abc");
}

TEST(RcContainer, CppSourceHoldsTheBytes)
{
    std::vector<uint8_t> bytes = BuildContainer(Compile("1 RCDATA BEGIN 0xABCD END").resources);
    std::string source = BuildCppSource(bytes, "demo.rc");
    EXPECT_NE(source.find("kResourceContainer[" + std::to_string(bytes.size()) + "]"),
              std::string::npos);
    // 0xABCD is stored low byte first. The match needs both bytes next to each other on one line
    // of the array.
    EXPECT_NE(source.find("0xcd, 0xab,"), std::string::npos);
    EXPECT_NE(source.find("KinemoRegisterResources(kResourceContainer"), std::string::npos);
    EXPECT_NE(source.find("namespace {"), std::string::npos);
    size_t longest = 0;
    size_t start = 0;
    // Measures each line without its newline to find the longest, which must stay within 100
    // characters.
    while (start < source.size()) {
        size_t end = source.find('\n', start);
        longest = std::max(longest, end - start);
        start = end + 1;
    }
    EXPECT_LE(longest, 100u);
}

} // namespace
} // namespace rc
