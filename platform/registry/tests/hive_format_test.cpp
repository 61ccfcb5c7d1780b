/*
 * Tests the text form of a hive without the registry calls or any file. Trees are built by hand,
 * written with serialize_hive, read back with parse_hive and compared key by key; damaged and
 * hand-edited texts go straight to the parser. The last test feeds it repeatable random text and
 * puts whatever it accepts through the same round trip.
 */
#include <winreg.h>

#include "registry/hive.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The bytes of a literal, embedded NULs included, without the literal's own terminator.
template <size_t N> std::string Bytes(const char (&literal)[N])
{
    // N counts the terminator the compiler adds, so "a\0b\0" has N 5 and gives 4 bytes. A plain
    // std::string made from the literal would stop at the first NUL.
    return std::string(literal, N - 1);
}

using kinemo::registry::Key;
using kinemo::registry::parse_hive;
using kinemo::registry::ParseOutcome;
using kinemo::registry::serialize_hive;
using kinemo::registry::Value;

// Links the child both ways, as the parser's result is expected to be. The name must be new to the
// parent after folding: emplace keeps an existing entry, and the returned reference needs the map
// to own the new child.
Key& AddChild(Key& parent, const std::string& name)
{
    auto child = std::make_shared<Key>();
    child->name = name;
    child->parent = &parent;
    Key& made = *child;
    parent.children.emplace(kinemo::registry::fold_case(name), std::move(child));
    return made;
}

// Takes the bytes as they are and adds no terminator, so values whose data does not fit their type
// can be built.
Value Make(const std::string& name, DWORD type, const std::string& bytes)
{
    return Value{name, type, std::vector<BYTE>(bytes.begin(), bytes.end())};
}

// Keys, values, types and bytes, compared whole.
void ExpectSameTree(const Key& expected, const Key& actual, const std::string& path = "")
{
    SCOPED_TRACE(path);
    EXPECT_EQ(actual.name, expected.name);
    // An assertion rather than an expectation: it leaves the function on a mismatch, so the loop
    // below never indexes past the shorter list.
    ASSERT_EQ(actual.values.size(), expected.values.size());
    for (size_t i = 0; i < expected.values.size(); ++i) {
        EXPECT_EQ(actual.values[i].name, expected.values[i].name);
        EXPECT_EQ(actual.values[i].type, expected.values[i].type);
        EXPECT_EQ(actual.values[i].data, expected.values[i].data) << expected.values[i].name;
    }
    ASSERT_EQ(actual.children.size(), expected.children.size());
    // Both maps are sorted by folded name, so equal trees can be walked in step; the size check
    // above keeps this iterator within its map.
    auto other = actual.children.begin();
    for (const auto& [folded, child] : expected.children) {
        EXPECT_EQ(other->first, folded);
        EXPECT_EQ(other->second->parent, &actual);
        ExpectSameTree(*child, *other->second, path + "\\" + child->name);
        ++other;
    }
}

// Covers names and data that clash with the format's own signs: brackets, quotes, backslashes,
// "#", spaces at the ends, control characters and bytes above 0x7F.
TEST(HiveFormat, RoundTripsEveryNameAndValue)
{
    Key root;
    root.values.push_back(Make("RootValue", REG_DWORD, Bytes("\1\2\3\4")));
    Key& software = AddChild(root, "Software");
    Key& odd = AddChild(software, " Odd ] [Name# ");
    AddChild(software, "caf\xc3\xa9");
    // A key with neither values nor children has to be written too, or it would vanish on the next
    // load.
    AddChild(odd, "Empty");
    // Several of these do not fit their type, such as a REG_SZ without a NUL, one with a NUL
    // inside and a REG_DWORD of 2 bytes. They must come back byte for byte and with the same type.
    odd.values = {
        Make("", REG_SZ, Bytes("default\0")),
        Make("quote\"back\\slash", REG_SZ, Bytes("line\nbreak\ttab\r\x01\x7f\0")),
        Make("control\x02name", REG_EXPAND_SZ, Bytes("%HOME%\0")),
        Make("inner nul", REG_SZ, Bytes("a\0b\0")),
        Make("no nul", REG_SZ, "abc"),
        Make("empty sz", REG_SZ, Bytes("\0")),
        Make("binary", REG_BINARY, Bytes("\x00\xff\x10\x80")),
        Make("empty binary", REG_BINARY, ""),
        Make("short dword", REG_DWORD, Bytes("\1\2")),
        Make("multi", REG_MULTI_SZ, Bytes("a\0b\0\0")),
        Make("big type", 0xFFFFFFFFu, "z"),
    };
    std::string text = serialize_hive(root, "HKEY_CURRENT_USER");
    Key read;
    ParseOutcome outcome = parse_hive(text, read);
    ASSERT_TRUE(outcome.ok) << outcome.line << ": " << outcome.problem << "\n" << text;
    ExpectSameTree(root, read);
    // Writing what was read gives the same text.
    EXPECT_EQ(serialize_hive(read, "HKEY_CURRENT_USER"), text);
}

TEST(HiveFormat, RejectsDamageWithTheLineOfTheFault)
{
    const std::string head = "kinemo-registry-hive 1 HKEY_CURRENT_USER\n[Software]\n";
    struct Case
    {
        std::string text;
        size_t line;
    };
    // Some cases sit just past a limit: a key name of 256 characters, a dword of nine digits, a
    // type number beyond 32 bits. Version "10" shows that matching only the leading "1" is not
    // enough. The last case expects 6, because the blank line and the comment are counted as well.
    const Case cases[] = {
        {"", 1},
        {"kinemo-registry-hive 2\n", 1},
        {"kinemo-registry-hive 10\n", 1},
        {"something else\n[Software]\n", 1},
        {"kinemo-registry-hive 1\n\"v\"=sz:\"before any key\"\n", 2},
        {head + "[Unclosed\n", 3},
        {head + "[Double\\\\Separator]\n", 3},
        {head + "[\\Leading]\n", 3},
        {head + "[Trailing\\]\n", 3},
        {head + "[" + std::string(256, 'k') + "]\n", 3},
        {head + "unquoted=sz:\"x\"\n", 3},
        {head + "\"v\"sz:\"x\"\n", 3},
        {head + "\"v\"=sz:\"unterminated\n", 3},
        {head + "\"v\"=sz:\"bad escape \\q\"\n", 3},
        {head + "\"v\"=sz:\"short hex \\x4\"\n", 3},
        {head + "\"v\"=sz:\"x\" trailing\n", 3},
        {head + "\"v\"=dword:\n", 3},
        {head + "\"v\"=dword:123456789\n", 3},
        {head + "\"v\"=dword:xyz\n", 3},
        {head + "\"v\"=binary:0\n", 3},
        {head + "\"v\"=binary:00,\n", 3},
        {head + "\"v\"=binary:00 11\n", 3},
        {head + "\"v\"=binary:zz\n", 3},
        {head + "\"v\"=hex(99999999999):00\n", 3},
        {head + "\"v\"=hex(7:00\n", 3},
        {head + "\"v\"=float:1.0\n", 3},
        {head + "\"nul\\x00name\"=sz:\"x\"\n", 3},
        {head + "\"v\"=sz:\"raw\x01"
                "control\"\n",
         3},
        {head + "\"ok\"=sz:\"fine\"\n\n# comment\n\"v\"=oops\n", 6},
    };
    for (const Case& c : cases) {
        // A new root for each case, since parse_hive expects an empty one and may leave keys
        // behind when it fails.
        Key root;
        ParseOutcome outcome = parse_hive(c.text, root);
        EXPECT_FALSE(outcome.ok) << c.text;
        EXPECT_EQ(outcome.line, c.line) << c.text;
        EXPECT_FALSE(outcome.problem.empty()) << c.text;
    }
}

// Line ends with a carriage return, indentation and spaces around "=" and commas are accepted. So
// is a raw tab inside a string, unlike the raw \x01 refused above.
TEST(HiveFormat, AcceptsHandEditsItCanReadUnambiguously)
{
    Key root;
    ParseOutcome outcome = parse_hive("kinemo-registry-hive 1 HKEY_CURRENT_USER\r\n"
                                      "# a comment\r\n"
                                      "\r\n"
                                      "  [Software\\A]   \r\n"
                                      "  \"n\" = dword:2a\r\n"
                                      "\"b\"=binary: 01 , 02 \r\n"
                                      "[software\\a]\r\n"
                                      "\"N\"=sz:\"tab\there\"\r\n",
                                      root);
    ASSERT_TRUE(outcome.ok) << outcome.line << ": " << outcome.problem;
    Key* a = root.find_child("Software")->find_child("A");
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->values.size(), 2u);
    // A repeated key joins the first, and a repeated value is a later edit of it.
    EXPECT_EQ(a->values[0].name, "n");
    // The value was first written as a dword and later as sz under the name "N". The later type
    // and data win, while the first spelling and position stay.
    EXPECT_EQ(a->values[0].type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(std::string(a->values[0].data.begin(), a->values[0].data.end()),
              Bytes("tab\there\0"));
    EXPECT_EQ(a->values[1].data, (std::vector<BYTE>{1, 2}));
}

TEST(HiveFormat, RefusesKeysNestedBeyondThePlatformLimit)
{
    std::string deep;
    // One-letter names, so that only the depth can be at fault: 512 names fit, and the one added
    // below makes 513.
    for (size_t i = 0; i < kinemo::registry::kMaximumKeyDepth; ++i)
        deep += i == 0 ? "k" : "\\k";
    std::string text = "kinemo-registry-hive 1\n[" + deep + "]\n";
    Key fits;
    EXPECT_TRUE(parse_hive(text, fits).ok);
    Key tooDeep;
    EXPECT_FALSE(parse_hive("kinemo-registry-hive 1\n[" + deep + "\\k]\n", tooDeep).ok);
}

TEST(HiveFormat, NeverFailsHardOnGarbage)
{
    // A fixed seed makes every run produce the same texts, so a failure can be repeated. It is
    // carried from round to round, which makes the rounds differ.
    uint32_t seed = 99;
    for (int round = 0; round < 200; ++round) {
        std::string text = "kinemo-registry-hive 1\n";
        for (int i = 0; i < 300; ++i) {
            seed = seed * 1103515245u + 12345u;
            // Made of the format's own signs, digits and letters, so that some lines get past the
            // first checks. The upper bits of the seed pick the character, because the low bits of
            // such a generator repeat after short cycles.
            const char alphabet[] = "[]\\\"=:,#\n\t xsz0123456789abcdefhinryw()";
            text += alphabet[(seed >> 16) % (sizeof alphabet - 1)];
        }
        Key root;
        ParseOutcome outcome = parse_hive(text, root);
        // A refusal is a valid answer here; the test then only asks that the parser returns.
        if (outcome.ok) {
            // Whatever was accepted must write and read back the same.
            Key again;
            ASSERT_TRUE(parse_hive(serialize_hive(root, "H"), again).ok) << text;
            ExpectSameTree(root, again);
        }
    }
}

} // namespace
