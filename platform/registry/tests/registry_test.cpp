/*
 * Exercises the Windows registry calls against an implementation that keeps its hives as text
 * files in a config folder. The fixture gives a test a base key named after it, and small helpers
 * create, open, write and query keys below that base. Tests of persistence write through one
 * handle, close it, call KinemoRegistryDropHives and open the key again, so that the second read
 * has to come from the file. The hives, their files and the count of open handles are shared by
 * the whole process. For that reason SetUp clears old keys, TearDown compares handle counts, and
 * tests that plant files in the config folder remove them at their end.
 */
#include <windows.h>

#include <kinemo_debug.h>
#include <kinemo_paths.h>
#include <kinemo_registry_testing.h>

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// The bytes of a literal, embedded NULs included, without the literal's own terminator.
template <size_t N> std::string Bytes(const char (&literal)[N])
{
    // N counts the terminator the compiler adds, hence N - 1. Bytes("default\0") has N = 9 and
    // gives 8 bytes: the seven letters and the NUL written out in the literal.
    return std::string(literal, N - 1);
}

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path)
{
    // Binary mode keeps line ends as they are on disk. A file that cannot be opened yields an
    // empty string, not an error, so callers compare the text with something that is not empty.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const fs::path& path, const std::string& text)
{
    // The stream is closed when the function returns, so the whole text is in the file before the
    // caller makes its next registry call.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

fs::path CurrentUserHive()
{
    return fs::path(KinemoConfigFolder()) / "registry-current-user.txt";
}

// Every test works below a key of its own and must close every handle it opens.
class Registry : public testing::Test
{
  protected:
    // Builds the base key from the test's name, which keeps tests from seeing one another's keys,
    // and clears that path under the three roots the tests write to.
    void SetUp() override
    {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        m_base = std::string("Software\\KinemoTests\\") + info->name();
        // An earlier run in this process (--gtest_repeat) may have left the test's keys.
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_CLASSES_ROOT, HKEY_LOCAL_MACHINE})
            DeleteTree(root, m_base);
        // Taken after the clean-up, so that TearDown measures only the handles the test body
        // opened.
        m_handlesBefore = KinemoRegistryOpenKeyCount();
    }

    // Removes a key and all below it, deepest first, because RegDeleteKeyA refuses a key that
    // still has subkeys. The path is counted from the root in each recursive call, not from the
    // open handle.
    static void DeleteTree(HKEY root, const std::string& path)
    {
        HKEY key = nullptr;
        // A key that does not exist is the normal case on a first run and counts as already
        // deleted.
        if (RegOpenKeyExA(root, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
            return;
        char name[256];
        DWORD size = sizeof name;
        // The index stays 0 because each pass deletes the first child and the next one moves up.
        // With children a and b, asking for index 1 after a is gone would miss b.
        while (RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr) ==
               ERROR_SUCCESS) {
            DeleteTree(root, path + "\\" + name);
            // The call overwrites size with the length of the name it found. Without the reset, a
            // short name such as "ab" would leave 2, and a longer sibling would no longer fit and
            // would end the loop early.
            size = sizeof name;
        }
        // The handle is given back before the key is deleted; a deleted key's handle would still
        // have to be closed.
        RegCloseKey(key);
        ASSERT_EQ(RegDeleteKeyA(root, path.c_str()), ERROR_SUCCESS) << path;
    }

    // GoogleTest runs this even when a failed ASSERT ends the test body early, so handles skipped
    // by such a return are reported here as well.
    void TearDown() override { EXPECT_EQ(KinemoRegistryOpenKeyCount(), m_handlesBefore); }

    // Path() is the test's base key itself; Path("A\\B") is the base followed by \A\B.
    std::string Path(const std::string& below = "") const
    {
        return below.empty() ? m_base : m_base + "\\" + below;
    }

    // Creates the key below the test's base, including missing parents, as for "Empty\\Leaf", or
    // opens it if it is there. The caller owns the handle and must close it. EXPECT is used
    // because GoogleTest's ASSERT macros work only in functions returning void.
    HKEY Create(const std::string& below = "", REGSAM access = KEY_ALL_ACCESS)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, Path(below).c_str(), 0, nullptr,
                                  REG_OPTION_NON_VOLATILE, access, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        return key;
    }

    // Unlike Create, this fails the test when the key is missing. The default access only reads,
    // so a caller that means to write or delete has to pass more.
    HKEY Open(const std::string& below = "", REGSAM access = KEY_READ)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, Path(below).c_str(), 0, access, &key),
                  ERROR_SUCCESS);
        return key;
    }

    // The size includes the terminator: "hello" is stored as 6 bytes. A null or empty name
    // addresses the key's default value.
    static LONG SetText(HKEY key, const char* name, const std::string& text)
    {
        return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                              static_cast<DWORD>(text.size() + 1));
    }

    static LONG SetNumber(HKEY key, const char* name, DWORD number)
    {
        return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                              sizeof number);
    }

    // Turns a failure into text, so a test can compare a missing value like any other result:
    // ERROR_FILE_NOT_FOUND comes back as "<error 2>". Values over 512 bytes do not fit the buffer
    // and also come back as an error text.
    static std::string QueryText(HKEY key, const char* name)
    {
        char buffer[512] = {};
        DWORD size = sizeof buffer;
        DWORD type = 0;
        LONG status =
            RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
        if (status != ERROR_SUCCESS)
            return "<error " + std::to_string(status) + ">";
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        // The answered size counts the terminator, so a stored "v" must answer 2. This also
        // catches a string with a NUL in its middle.
        EXPECT_EQ(size, std::strlen(buffer) + 1);
        return buffer;
    }

    static DWORD QueryNumber(HKEY key, const char* name)
    {
        // Filled in beforehand so that a failed query does not return a plausible number such as
        // 0.
        DWORD number = 0xDEADBEEF;
        DWORD size = sizeof number;
        DWORD type = 0;
        EXPECT_EQ(
            RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&number), &size),
            ERROR_SUCCESS);
        EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
        EXPECT_EQ(size, 4u);
        return number;
    }

    // Collects names in the order the registry gives them, which lets tests check the sorting too.
    // The handle needs the right to enumerate.
    static std::vector<std::string> SubkeyNames(HKEY key)
    {
        std::vector<std::string> names;
        for (DWORD index = 0;; ++index) {
            char name[256];
            // Declared inside the loop because the call replaces it with the length of the name;
            // each pass must start from the full buffer size.
            DWORD size = sizeof name;
            LONG status =
                RegEnumKeyExA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr);
            if (status == ERROR_NO_MORE_ITEMS)
                break;
            EXPECT_EQ(status, ERROR_SUCCESS);
            // Without this break, an error that persists would repeat for ever, since only
            // ERROR_NO_MORE_ITEMS ends the loop above.
            if (status != ERROR_SUCCESS)
                break;
            // For names the answered size leaves out the terminator, unlike the data size of a
            // string value.
            EXPECT_EQ(size, std::strlen(name));
            names.emplace_back(name);
        }
        return names;
    }

    std::string m_base;
    // Compared as a difference, not with 0, so handles held elsewhere in the process do not
    // disturb the tests.
    size_t m_handlesBefore = 0;
};

using Names = std::vector<std::string>;

// Makes 64 bytes that all differ, since 37 is odd and the products wrap at 256: index 0 gives 11,
// index 7 gives 270 - 256 = 14. A lost or swapped byte therefore shows in a comparison.
std::array<BYTE, 64> CustomColours()
{
    std::array<BYTE, 64> colours{};
    for (size_t i = 0; i < colours.size(); ++i)
        colours[i] = static_cast<BYTE>(i * 37 + 11);
    return colours;
}

TEST_F(Registry, SurvivesAReloadFromDisk)
{
    std::array<BYTE, 64> colours = CustomColours();
    HKEY key = Create("CustomColors");
    ASSERT_EQ(RegSetValueExA(key, "ColorRefs", 0, REG_BINARY, colours.data(), 64), ERROR_SUCCESS);
    // The quotes, the backslash and the two bytes above 0x7F are what a quoted text format can
    // most easily spoil on the way to disk and back.
    ASSERT_EQ(SetText(key, "Name", "caf\xc3\xa9 \"quoted\" \\ back"), ERROR_SUCCESS);
    // Written with a null name and read back below with an empty one: both mean the default value.
    ASSERT_EQ(SetText(key, nullptr, "the default"), ERROR_SUCCESS);
    ASSERT_EQ(SetNumber(key, "Count", 0x80000001u), ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    HKEY empty = Create("Empty\\Leaf");
    ASSERT_EQ(RegCloseKey(empty), ERROR_SUCCESS);

    // The test's handles are closed by now, and dropping the hives makes the calls below read the
    // file again instead of answering from memory.
    EXPECT_EQ(KinemoRegistryDropHives(), 0u);

    key = Open("CustomColors");
    std::array<BYTE, 64> read{};
    DWORD size = 64;
    DWORD type = 0;
    ASSERT_EQ(RegQueryValueExA(key, "ColorRefs", nullptr, &type, read.data(), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(size, 64u);
    EXPECT_EQ(read, colours);
    EXPECT_EQ(QueryText(key, "Name"), "caf\xc3\xa9 \"quoted\" \\ back");
    EXPECT_EQ(QueryText(key, ""), "the default");
    // The top bit is set, so parsing the hexadecimal digits into too small a signed range would
    // change the number.
    EXPECT_EQ(QueryNumber(key, "Count"), 0x80000001u);
    RegCloseKey(key);
    // Keys without values are kept too.
    HKEY leaf = Open("Empty\\Leaf");
    EXPECT_NE(leaf, nullptr);
    RegCloseKey(leaf);
}

TEST_F(Registry, WritesAReadableTextFile)
{
    HKEY key = Create("Readable");
    ASSERT_EQ(SetText(key, "Greeting", "hello"), ERROR_SUCCESS);
    ASSERT_EQ(SetNumber(key, "Answer", 42), ERROR_SUCCESS);
    RegCloseKey(key);
    // No hives are dropped first: the values must be in the file as soon as the set calls have
    // returned. The expected text has the key's full path in brackets, then its values in the
    // order set, with 42 as eight hexadecimal digits, 0000002a.
    std::string text = ReadText(CurrentUserHive());
    EXPECT_NE(text.find("[" + Path("Readable") +
                        "]\n\"Greeting\"=sz:\"hello\"\n"
                        "\"Answer\"=dword:0000002a\n"),
              std::string::npos)
        << text;
}

TEST_F(Registry, MatchesNamesWithoutRegardToCaseAndKeepsTheirSpelling)
{
    HKEY key = Create("MixedCase\\InnerKey");
    ASSERT_EQ(SetText(key, "ValueName", "v"), ERROR_SUCCESS);
    RegCloseKey(key);

    HKEY upper = nullptr;
    std::string shouted = Path("MIXEDCASE\\innerkey");
    // Changes the whole path, base key included, to capitals. The cast to unsigned char is needed
    // because toupper is undefined for negative values other than EOF.
    for (char& c : shouted)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, shouted.c_str(), 0, KEY_ALL_ACCESS, &upper),
              ERROR_SUCCESS);
    EXPECT_EQ(QueryText(upper, "VALUENAME"), "v");
    // Writing under another spelling changes the value, not its name.
    ASSERT_EQ(SetText(upper, "valuename", "w"), ERROR_SUCCESS);
    char name[64];
    DWORD nameSize = sizeof name;
    ASSERT_EQ(RegEnumValueA(upper, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_STREQ(name, "ValueName");
    // Index 1 must be empty: a second entry would mean that "valuename" had been stored beside
    // "ValueName".
    EXPECT_EQ(RegEnumValueA(upper, 1, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    RegCloseKey(upper);

    // Opened under a third spelling, yet the subkey is listed as it was first created.
    HKEY parent = Open("mixedcase");
    EXPECT_EQ(SubkeyNames(parent), Names{"InnerKey"});
    RegCloseKey(parent);
}

TEST_F(Registry, AnswersSizesAndTypes)
{
    HKEY key = Create("Sizes");
    ASSERT_EQ(SetText(key, "Text", "abcdef"), ERROR_SUCCESS);
    // A string given without its NUL is stored with one.
    ASSERT_EQ(
        RegSetValueExA(key, "Unterminated", 0, REG_SZ, reinterpret_cast<const BYTE*>("xyz"), 3),
        ERROR_SUCCESS);
    std::array<BYTE, 64> colours = CustomColours();
    ASSERT_EQ(RegSetValueExA(key, "Binary", 0, REG_BINARY, colours.data(), 64), ERROR_SUCCESS);
    ASSERT_EQ(SetNumber(key, "Number", 7), ERROR_SUCCESS);

    // One query and its expected outcome. bufferSize is passed in through the size argument, and
    // answeredSize is what the same variable must hold after the call.
    struct Case
    {
        const char* name;
        bool withBuffer;
        DWORD bufferSize;
        LONG status;
        DWORD type;
        DWORD answeredSize;
    };
    // Sizes count the terminator, so "abcdef" answers 7, and "xyz", set with 3 bytes, answers 4.
    // When the buffer is too small the full size is still answered. A missing value leaves both
    // outputs as they were: the type stays at the marker 0xFFFF and the size at 100.
    const Case cases[] = {
        {"Text", false, 0, ERROR_SUCCESS, REG_SZ, 7},  // size only
        {"Text", true, 7, ERROR_SUCCESS, REG_SZ, 7},   // exactly enough
        {"Text", true, 6, ERROR_MORE_DATA, REG_SZ, 7}, // one short
        {"Text", true, 100, ERROR_SUCCESS, REG_SZ, 7}, // room to spare
        {"Unterminated", true, 100, ERROR_SUCCESS, REG_SZ, 4},
        {"Binary", true, 4, ERROR_MORE_DATA, REG_BINARY, 64}, // the 4-byte probe
        {"Binary", true, 64, ERROR_SUCCESS, REG_BINARY, 64},
        {"Number", true, 4, ERROR_SUCCESS, REG_DWORD, 4},
        {"Number", true, 3, ERROR_MORE_DATA, REG_DWORD, 4},
        {"Missing", true, 100, ERROR_FILE_NOT_FOUND, 0xFFFF, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " buffer " << c.bufferSize);
        BYTE buffer[128];
        // A known pattern makes stray writes visible in the checks after the call.
        std::memset(buffer, 0xAA, sizeof buffer);
        DWORD size = c.bufferSize;
        DWORD type = 0xFFFF;
        LONG status =
            RegQueryValueExA(key, c.name, nullptr, &type, c.withBuffer ? buffer : nullptr, &size);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(size, c.answeredSize);
        if (c.withBuffer && status == ERROR_MORE_DATA) {
            // With a buffer said to hold 6 bytes, buffer[6] is the first byte the call may not
            // touch. The real array is larger, so looking there is valid.
            EXPECT_EQ(buffer[c.bufferSize], 0xAA) << "wrote past the buffer";
        }
        if (c.withBuffer && c.bufferSize > c.answeredSize && status == ERROR_SUCCESS) {
            // Room to spare must stay untouched: after the 7 bytes of "Text" in a buffer of 100,
            // buffer[7] still holds the pattern.
            EXPECT_EQ(buffer[c.answeredSize], 0xAA) << "wrote past the value";
        }
    }
    EXPECT_EQ(QueryText(key, "Unterminated"), "xyz");
    // A data pointer without a size is refused.
    BYTE one[4];
    EXPECT_EQ(RegQueryValueExA(key, "Number", nullptr, nullptr, one, nullptr),
              ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
}

TEST_F(Registry, ChecksTheAccessAHandleWasOpenedWith)
{
    HKEY setup = Create("Guarded\\Existing");
    ASSERT_EQ(SetText(setup, "Value", "v"), ERROR_SUCCESS);
    RegCloseKey(setup);
    setup = Create("Guarded\\Doomed");
    RegCloseKey(setup);

    // Four handles on two keys, differing in their rights. The checks below depend on the handle
    // used, not on the key it leads to.
    HKEY readOnly = Open("Guarded", KEY_READ);
    HKEY writeOnly = Open("Guarded", KEY_WRITE);
    HKEY valueOnly = Open("Guarded\\Existing", KEY_READ);
    HKEY valueWriter = Open("Guarded\\Existing", KEY_SET_VALUE);
    const std::string one = "1";
    const BYTE* data = reinterpret_cast<const BYTE*>(one.c_str());
    char name[64];
    DWORD nameSize = sizeof name;
    DWORD size = 0;

    // Holds the result of a call already made, not a call still to make.
    struct Case
    {
        const char* what;
        LONG status;
        LONG expected;
    };
    HKEY made = nullptr;
    HKEY opened = nullptr;
    // The calls run while this array is being filled, from top to bottom, and the order matters.
    // The refused deletion of "Doomed" must leave it there for the last entry to delete, and the
    // refused deletion of "Value" must leave it there for the query.
    const Case cases[] = {
        {"set through KEY_READ", RegSetValueExA(valueOnly, "New", 0, REG_SZ, data, 2),
         ERROR_ACCESS_DENIED},
        {"delete value through KEY_READ", RegDeleteValueA(valueOnly, "Value"), ERROR_ACCESS_DENIED},
        {"create a new key through KEY_READ",
         RegCreateKeyExA(readOnly, "Fresh", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &made, nullptr),
         ERROR_ACCESS_DENIED},
        {"delete a key through KEY_READ", RegDeleteKeyA(readOnly, "Doomed"), ERROR_ACCESS_DENIED},
        {"open an existing key through KEY_READ",
         RegCreateKeyExA(readOnly, "Existing", 0, nullptr, 0, KEY_READ, nullptr, &opened, nullptr),
         ERROR_SUCCESS},
        {"enumerate through KEY_READ",
         RegEnumKeyExA(readOnly, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
         ERROR_SUCCESS},
        {"query through KEY_READ",
         RegQueryValueExA(valueOnly, "Value", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS},
        {"query through KEY_SET_VALUE",
         RegQueryValueExA(valueWriter, "Value", nullptr, nullptr, nullptr, &size),
         ERROR_ACCESS_DENIED},
        {"enumerate through KEY_WRITE",
         RegEnumKeyExA(writeOnly, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
         ERROR_ACCESS_DENIED},
        {"set through KEY_SET_VALUE", RegSetValueExA(valueWriter, "New", 0, REG_SZ, data, 2),
         ERROR_SUCCESS},
        {"delete a key through KEY_WRITE", RegDeleteKeyA(writeOnly, "Doomed"), ERROR_SUCCESS},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.status, c.expected) << c.what;
    // The refused creation gave out no handle, while opening the existing key through the same
    // create call did; that one is closed with the others below.
    EXPECT_EQ(made, nullptr);
    EXPECT_NE(opened, nullptr);

    HKEY check = Open("Guarded");
    // Confirms the effects as well as the status codes: "Fresh" was not made and "Doomed" is gone.
    EXPECT_EQ(SubkeyNames(check), Names{"Existing"});
    RegCloseKey(check);
    for (HKEY key : {readOnly, writeOnly, valueOnly, valueWriter, opened})
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(Registry, EnumeratesSubkeysByNameAndValuesInOrderMade)
{
    HKEY key = Create("Enumerated");
    for (const char* child : {"beta", "Alpha", "gamma", "Delta"}) {
        HKEY sub = nullptr;
        DWORD disposition = 0;
        ASSERT_EQ(
            RegCreateKeyExA(key, child, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, &disposition),
            ERROR_SUCCESS);
        EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
        RegCloseKey(sub);
    }
    // Sorted without regard to case. Plain byte order would put "Delta" before "beta", since
    // capitals come first in ASCII.
    EXPECT_EQ(SubkeyNames(key), (Names{"Alpha", "beta", "Delta", "gamma"}));

    ASSERT_EQ(SetText(key, "Zeta", "last letter"), ERROR_SUCCESS);
    ASSERT_EQ(SetNumber(key, "Alef", 5), ERROR_SUCCESS);
    ASSERT_EQ(SetText(key, "", "default"), ERROR_SUCCESS);

    struct Expected
    {
        std::string name;
        DWORD type;
        std::string data;
    };
    // In the order set, not sorted: "Zeta" precedes "Alef". The data is compared byte by byte,
    // terminators included, and the number 5 appears with its lowest byte first.
    const Expected expected[] = {
        {"Zeta", REG_SZ, Bytes("last letter\0")},
        {"Alef", REG_DWORD, Bytes("\5\0\0\0")},
        {"", REG_SZ, Bytes("default\0")},
    };
    for (DWORD index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        char name[32];
        DWORD nameSize = sizeof name;
        BYTE data[32];
        DWORD dataSize = sizeof data;
        DWORD type = 0;
        ASSERT_EQ(RegEnumValueA(key, index, name, &nameSize, nullptr, &type, data, &dataSize),
                  ERROR_SUCCESS);
        // Built from the answered length, so this fails if that length counts the terminator.
        EXPECT_EQ(std::string(name, nameSize), expected[index].name);
        EXPECT_EQ(type, expected[index].type);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(data), dataSize), expected[index].data);
    }

    char small[4];
    DWORD smallSize = sizeof small;
    EXPECT_EQ(RegEnumKeyExA(key, 0, small, &smallSize, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA); // "Alpha" needs 6
    smallSize = sizeof small;
    EXPECT_EQ(RegEnumValueA(key, 0, small, &smallSize, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA); // "Zeta" needs 5
    // Here the name fits and only the data does not. The call still answers the size needed: 11
    // letters of "last letter" and the NUL make 12.
    char name[32];
    DWORD nameSize = sizeof name;
    BYTE data[4];
    DWORD dataSize = sizeof data;
    EXPECT_EQ(RegEnumValueA(key, 0, name, &nameSize, nullptr, nullptr, data, &dataSize),
              ERROR_MORE_DATA);
    EXPECT_EQ(dataSize, 12u);
    // Reset before each call because the one before may have changed it. The indexes 4 and 3 are
    // one past the four subkeys and the three values.
    nameSize = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(key, 4, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    nameSize = sizeof name;
    EXPECT_EQ(RegEnumValueA(key, 3, name, &nameSize, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    RegCloseKey(key);
}

TEST_F(Registry, DeletesValuesAndKeysWithoutSubkeys)
{
    HKEY key = Create("Deleting\\Child\\Grandchild");
    ASSERT_EQ(SetText(key, "v", "x"), ERROR_SUCCESS);
    HKEY parent = Open("Deleting", KEY_ALL_ACCESS);
    EXPECT_EQ(RegDeleteKeyA(parent, "Child"), ERROR_ACCESS_DENIED); // it has a subkey
    EXPECT_EQ(RegDeleteKeyA(parent, "Child\\Grandchild"), ERROR_SUCCESS);
    // The handle of a deleted key says so.
    EXPECT_EQ(SetText(key, "v", "y"), ERROR_KEY_DELETED);
    // Deleting a key does not release handles to it; this one still has to be closed, or TearDown
    // would count it.
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(parent, "Child\\Grandchild"), ERROR_FILE_NOT_FOUND);

    ASSERT_EQ(SetText(parent, "Keep", "1"), ERROR_SUCCESS);
    ASSERT_EQ(SetText(parent, "Drop", "2"), ERROR_SUCCESS);
    // Deletion ignores case too, so the second attempt, under the original spelling, finds
    // nothing.
    EXPECT_EQ(RegDeleteValueA(parent, "DROP"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(parent, "Drop"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(parent);

    // After the reload the deletions must hold as well: "Child" is back without its subkey, and
    // "Drop" stays gone.
    EXPECT_EQ(KinemoRegistryDropHives(), 0u);
    parent = Open("Deleting");
    EXPECT_EQ(SubkeyNames(parent), Names{"Child"});
    EXPECT_EQ(QueryText(parent, "Keep"), "1");
    EXPECT_EQ(QueryText(parent, "Drop"), "<error " + std::to_string(ERROR_FILE_NOT_FOUND) + ">");
    // An empty path deletes the key of the handle itself; a root key cannot go.
    HKEY child = Open("Deleting\\Child", KEY_ALL_ACCESS);
    EXPECT_EQ(RegDeleteKeyA(child, ""), ERROR_SUCCESS);
    RegCloseKey(child);
    // The parent's handle was opened before the deletion and must show the change without being
    // opened again.
    EXPECT_EQ(SubkeyNames(parent), Names{});
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED);
    RegCloseKey(parent);
}

TEST_F(Registry, RefusesBadHandlesAndPaths)
{
    HKEY key = Create("Paths");
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SetText(key, "v", "x"), ERROR_INVALID_HANDLE);
    // A handle value made up here, as opposed to the closed one above; both must be refused by
    // lookup, not followed as pointers.
    EXPECT_EQ(SetText(reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x12345)), "v", "x"),
              ERROR_INVALID_HANDLE);

    struct Case
    {
        std::string path;
        LONG expected;
    };
    // The status tells the kinds of mistake apart: a leading or doubled separator makes the path
    // malformed, while a name of 256 characters, one over the registry's limit of 255, is an
    // invalid parameter.
    const Case cases[] = {
        {"\\" + Path("Paths"), ERROR_BAD_PATHNAME},
        {Path("Paths") + "\\\\Deeper", ERROR_BAD_PATHNAME},
        {Path("Paths\\"), ERROR_SUCCESS}, // one trailing separator is forgiven
        {Path("Paths\\Missing"), ERROR_FILE_NOT_FOUND},
        {Path("Paths\\") + std::string(256, 'n'), ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        // Starts as something other than null, so the check below proves that a failed open clears
        // it.
        HKEY opened = reinterpret_cast<HKEY>(static_cast<uintptr_t>(1));
        EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, c.path.c_str(), 0, KEY_READ, &opened),
                  c.expected)
            << c.path;
        if (c.expected != ERROR_SUCCESS) {
            EXPECT_EQ(opened, nullptr) << "a failed open leaves no key";
        }
        // Needed for the one path that opens. The status is not checked, because after a failure
        // there is only a null handle to pass.
        RegCloseKey(opened);
    }
    HKEY made = nullptr;
    // The hive file writes a key's path on a single line in brackets, which a line break inside a
    // name would split.
    std::string control = Path("Paths\\Line\nBreak");
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, control.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &made, nullptr),
              ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, CountsOpenHandles)
{
    HKEY first = Create("Counted");
    EXPECT_EQ(KinemoRegistryOpenKeyCount(), m_handlesBefore + 1);
    HKEY second = Open("Counted");
    HKEY third = nullptr;
    // The older open and create calls take no access argument, yet their handles count like the
    // others.
    ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, Path("Counted").c_str(), &third), ERROR_SUCCESS);
    HKEY fourth = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, Path("Counted\\Older").c_str(), &fourth),
              ERROR_SUCCESS);
    EXPECT_EQ(SetText(fourth, "v", "x"), ERROR_SUCCESS); // full access
    // Four handles on only two keys: the count is of handles, so opening "Counted" three times
    // adds three.
    EXPECT_EQ(KinemoRegistryOpenKeyCount(), m_handlesBefore + 4);
    EXPECT_NE(first, second);
    RegCloseKey(first);
    RegCloseKey(second);
    RegCloseKey(third);
    RegCloseKey(fourth);
    // Predefined keys are never counted and closing them is harmless.
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    EXPECT_EQ(KinemoRegistryOpenKeyCount(), m_handlesBefore);
}

TEST_F(Registry, KeepsVolatileKeysOffTheDisk)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, Path("Volatile").c_str(), 0, nullptr,
                              REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(SetText(key, "v", "x"), ERROR_SUCCESS);
    RegCloseKey(key);
    HKEY lasting = Create("Lasting");
    RegCloseKey(lasting);
    // A volatile key takes values like any other key while the hive is loaded, but the reload must
    // bring back only "Lasting".
    EXPECT_EQ(KinemoRegistryDropHives(), 0u);
    HKEY base = Open();
    EXPECT_EQ(SubkeyNames(base), Names{"Lasting"});
    RegCloseKey(base);
}

TEST_F(Registry, KeepsTheHivesApart)
{
    HKEY classes = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, Path("Apart").c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &classes, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(SetText(classes, "Where", "classes"), ERROR_SUCCESS);
    RegCloseKey(classes);
    HKEY user = nullptr;
    // The same path under the other two roots must lead nowhere. Both opens fail, so user holds no
    // handle to close.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, Path("Apart").c_str(), 0, KEY_READ, &user),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, Path("Apart").c_str(), 0, KEY_READ, &user),
              ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(fs::exists(fs::path(KinemoConfigFolder()) / "registry-classes-root.txt"));
    KinemoRegistryDropHives();
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, Path("Apart").c_str(), 0, KEY_READ, &classes),
              ERROR_SUCCESS);
    EXPECT_EQ(QueryText(classes, "Where"), "classes");
    RegCloseKey(classes);
}

TEST_F(Registry, SetsADamagedHiveAsideAndReportsIt)
{
    HKEY key = Create("BeforeDamage");
    RegCloseKey(key);
    // The hive must be out of memory before the damaged text is written; otherwise the next open
    // would be answered without reading the file.
    KinemoRegistryDropHives();

    const std::string damaged = "kinemo-registry-hive 1 HKEY_CURRENT_USER\n"
                                "[Software\\Kept]\n"
                                "\"Broken\"=sz:\"no closing quote\n";
    WriteText(CurrentUserHive(), damaged);
    // Starts before the open, because that call is what reads the file and reports the damage.
    kinemo::DebugOutputCapture capture;
    HKEY opened = nullptr;
    // The key line itself is well formed, but nothing is taken from a damaged hive, so the key is
    // not found.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Kept", 0, KEY_READ, &opened),
              ERROR_FILE_NOT_FOUND);

    std::vector<fs::path> setAside;
    for (const auto& entry : fs::directory_iterator(KinemoConfigFolder())) {
        // rfind with position 0 looks only at the start of the name, so comparing with 0 tests for
        // the prefix.
        if (entry.path().filename().string().rfind("registry-current-user.txt.damaged-", 0) == 0)
            setAside.push_back(entry.path());
    }
    // Fatal on failure, since the checks below use the first element.
    ASSERT_EQ(setAside.size(), 1u);
    EXPECT_EQ(ReadText(setAside[0]), damaged); // kept whole, for someone to repair
    EXPECT_FALSE(fs::exists(CurrentUserHive()));
    std::string report = capture.Text();
    EXPECT_NE(report.find(CurrentUserHive().string()), std::string::npos) << report;
    EXPECT_NE(report.find(setAside[0].string()), std::string::npos) << report;
    EXPECT_NE(report.find("line 3"), std::string::npos) << report;

    // The hive works from empty again, and the copy set aside is left alone.
    key = Create("AfterDamage");
    ASSERT_EQ(SetText(key, "v", "x"), ERROR_SUCCESS);
    RegCloseKey(key);
    KinemoRegistryDropHives();
    key = Open("AfterDamage");
    EXPECT_EQ(QueryText(key, "v"), "x");
    RegCloseKey(key);
    EXPECT_EQ(ReadText(setAside[0]), damaged);
    // Left behind, this file would make the count 2 when the test is repeated.
    fs::remove(setAside[0]);
}

TEST_F(Registry, RefusesChangesWhenTheHiveFileCannotBeRead)
{
    // A folder in the hive file's place: unreadable, and it must not be replaced.
    fs::path hive = fs::path(KinemoConfigFolder()) / "registry-local-machine.txt";
    // Makes the next call on this root read its file again, and so come upon the folder put there.
    KinemoRegistryDropHives();
    fs::create_directory(hive);
    WriteText(hive / "inside", "kept");
    kinemo::DebugOutputCapture capture;
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, Path("Unwritable").c_str(), 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_CANTWRITE);
    EXPECT_EQ(key, nullptr);
    // The root handle needs no opening, so this checks that a write straight to it is refused as
    // well as the creation of a key.
    EXPECT_EQ(SetText(HKEY_LOCAL_MACHINE, "v", "x"), ERROR_CANTWRITE);
    EXPECT_EQ(ReadText(hive / "inside"), "kept");
    EXPECT_NE(capture.Text().find(hive.string()), std::string::npos) << capture.Text();
    // The folder goes first and the hives are dropped after it, so later tests read this root
    // afresh instead of meeting the failed state.
    fs::remove_all(hive);
    KinemoRegistryDropHives();
}

TEST_F(Registry, ReplacesTheHiveFileWholeAndLeavesNoTemporaryFile)
{
    HKEY key = Create("Atomic");
    ASSERT_EQ(SetText(key, "v", "0"), ERROR_SUCCESS);
    // A second name keeps the old file alive: a rewrite in place would change it too.
    fs::path before = CurrentUserHive().string() + ".before";
    fs::create_hard_link(CurrentUserHive(), before);
    std::string oldText = ReadText(before);
    for (int i = 1; i <= 20; ++i)
        ASSERT_EQ(SetNumber(key, ("n" + std::to_string(i)).c_str(), i), ERROR_SUCCESS);
    RegCloseKey(key);
    // Both names first led to the same file. The old text under the second name shows that the 20
    // writes went to another file, which then took over the hive's name.
    EXPECT_EQ(ReadText(before), oldText);
    EXPECT_NE(ReadText(CurrentUserHive()), oldText);
    EXPECT_FALSE(fs::equivalent(before, CurrentUserHive()));
    // create_hard_link fails if the name exists, so a repeated run needs it gone.
    fs::remove(before);
    // The keyword struct is required because a function named stat hides the type; the braces set
    // all fields to zero.
    struct stat after
    {
    };
    ASSERT_EQ(stat(CurrentUserHive().c_str(), &after), 0);
    // The mask leaves the permission bits: reading and writing for the owner, nothing for others.
    // The replaced file must have them too, not only the first one.
    EXPECT_EQ(after.st_mode & 0777, 0600u);
    for (const auto& entry : fs::directory_iterator(KinemoConfigFolder())) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos)
            << entry.path();
    }
}

TEST_F(Registry, KeepsEveryWriteOfConcurrentWriters)
{
    constexpr int kThreads = 6;
    constexpr int kValues = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is copied because the loop changes it while threads run. Each thread opens handles of
        // its own, one to a private key and one to the key all of them write to.
        threads.emplace_back([this, t] {
            HKEY own = Create("Concurrent\\Thread" + std::to_string(t));
            HKEY shared = Create("Concurrent\\Shared");
            for (int v = 0; v < kValues; ++v) {
                std::string name = "V" + std::to_string(v);
                // Unique across threads because v stays below 1000: thread 3 stores 3007 as its
                // V7. A value that landed in the wrong key would show.
                EXPECT_EQ(SetNumber(own, name.c_str(), static_cast<DWORD>(t * 1000 + v)),
                          ERROR_SUCCESS);
                // The thread number in the name, as in "T3V7", keeps writers from replacing one
                // another's values, so all 6 * 25 = 150 must be there at the end.
                EXPECT_EQ(SetText(shared, ("T" + std::to_string(t) + name).c_str(), name),
                          ERROR_SUCCESS);
                EXPECT_EQ(QueryNumber(own, name.c_str()), static_cast<DWORD>(t * 1000 + v));
            }
            RegCloseKey(own);
            RegCloseKey(shared);
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    // Runs only after all threads are joined and their handles closed. The checks below then show
    // that no thread's write to the file undid another's.
    EXPECT_EQ(KinemoRegistryDropHives(), 0u);
    HKEY parent = Open("Concurrent");
    // Six thread keys and the shared one make seven.
    EXPECT_EQ(SubkeyNames(parent).size(), size_t{kThreads + 1});
    RegCloseKey(parent);
    HKEY shared = Open("Concurrent\\Shared");
    for (int t = 0; t < kThreads; ++t) {
        HKEY own = Open("Concurrent\\Thread" + std::to_string(t));
        for (int v = 0; v < kValues; ++v) {
            std::string name = "V" + std::to_string(v);
            EXPECT_EQ(QueryNumber(own, name.c_str()), static_cast<DWORD>(t * 1000 + v));
            EXPECT_EQ(QueryText(shared, ("T" + std::to_string(t) + name).c_str()), name);
        }
        RegCloseKey(own);
    }
    RegCloseKey(shared);
}

} // namespace
