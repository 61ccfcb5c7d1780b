// Malformed resource containers, as files and as linked data: refused whole, never a crash; and
// resources registered and withdrawn while a module lives.
#include <windows.h>

#include <kinemo_debug.h>

#include "kernel/tests/resources/kernel_test_ids.h"
#include "kernel/tests/scratch_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Builds little-endian binary data in a growing byte vector. Fields are appended in file order,
// and values known only at the end, such as the container size, are patched in afterwards.
class Writer
{
  public:
    // Keeps the low 16 bits of the value, low byte first: 0x0409 becomes 09 04.
    void u16(uint32_t value)
    {
        bytes.push_back(static_cast<uint8_t>(value));
        bytes.push_back(static_cast<uint8_t>(value >> 8));
    }
    void u32(uint32_t value)
    {
        u16(value & 0xFFFF);
        u16(value >> 16);
    }
    // Overwrites four bytes that must already be there, since the index is not checked and the
    // vector does not grow. The tests also use it to alter fields of a finished container.
    void Patch32(size_t offset, uint32_t value)
    {
        for (int k = 0; k < 4; ++k)
            bytes[offset + k] = static_cast<uint8_t>(value >> (8 * k));
    }
    std::vector<uint8_t> bytes;
};

// A container of one resource, written field by field: header (32 bytes), one entry (20 bytes),
// no names, then the data at offset 52.
std::vector<uint8_t> OneResource(uint32_t type, uint32_t name, const std::vector<uint8_t>& data)
{
    Writer out;
    for (char c : std::string("KRES\r\n\x1a\n"))
        out.bytes.push_back(static_cast<uint8_t>(c));
    // The eight signature bytes come first, so the version sits at offset 8, the header size at
    // 10, the entry count at 12, the pool offset and size at 16 and 20, and the container size at
    // 24. The tests below patch fields by these offsets.
    out.u16(1);  // version
    out.u16(32); // header size
    out.u32(1);  // entries
    out.u32(52); // name pool offset
    out.u32(0);  // name pool size
    out.u32(0);  // container size, patched below
    out.u32(0);
    // The entry starts here at offset 32: type at 32, name at 36, data offset at 44 and data size
    // at 48.
    out.u32(type);
    out.u32(name);
    out.u16(0x0409);
    out.u16(0);
    out.u32(52);
    out.u32(static_cast<uint32_t>(data.size()));
    out.bytes.insert(out.bytes.end(), data.begin(), data.end());
    // Padding counts towards the container size but not the data size. Six bytes of data end at 58
    // and are padded to 60, while the entry still says 6.
    while (out.bytes.size() % 4)
        out.bytes.push_back(0);
    out.Patch32(24, static_cast<uint32_t>(out.bytes.size()));
    return out.bytes;
}

// A file that cannot be opened gives an empty vector, so callers check the size. The parameter
// types keep this apart from the Win32 function of the same name, as with WriteFile below.
std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::string program_folder()
{
    char path[4096];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string full(path, length);
    // Keeps the final slash, so a file name can be appended directly. Without any slash rfind
    // gives npos, npos + 1 wraps to 0, and the result is empty.
    return full.substr(0, full.rfind('/') + 1);
}

// Loads bytes as a resource-only module; when it loads, reads a string to prove it usable.
bool LoadsAsModule(const ScratchFolder& scratch, const std::vector<uint8_t>& bytes)
{
    std::string path = scratch.File("Probe.kres");
    WriteFile(path, bytes);
    HMODULE module = LoadLibraryA(path.c_str());
    // Returns without another Win32 call, so the caller can still read the error that LoadLibraryA
    // set.
    if (module == nullptr)
        return false;
    char text[64];
    // The answer is ignored on purpose: a damaged container may load without this string, and what
    // matters is that looking it up does not crash.
    LoadStringA(module, IDS_OWN, text, sizeof text);
    // The same path is used for the next probe, so the module has to go first; otherwise the next
    // load could answer with the one still in memory.
    FreeLibrary(module);
    return true;
}

TEST(ResourceContainer, HandWrittenContainerLoads)
{
    ScratchFolder scratch;
    // String block 1 with string 1 = "ok".
    std::vector<uint8_t> block = {0, 0, 2, 0, 'o', 0, 'k', 0};
    // Type 6 is RT_STRING. Block n holds the ids from (n - 1) * 16 on, so block 1 starts at id 0:
    // the first count, 0, is string 0, and the count 2 followed by two UTF-16 units is string 1.
    WriteFile(scratch.File("Hand.kres"), OneResource(6, 1, block));
    HMODULE module = LoadLibraryA(scratch.File("Hand.kres").c_str());
    ASSERT_NE(module, nullptr);
    char text[8];
    EXPECT_EQ(LoadStringA(module, 1, text, sizeof text), 2);
    EXPECT_STREQ(text, "ok");
    EXPECT_EQ(LoadStringA(module, 2, text, sizeof text), 0) << "past the end of the block";
    FreeLibrary(module);
}

TEST(ResourceContainer, MalformedFieldsAreRefused)
{
    ScratchFolder scratch;
    const std::vector<uint8_t> good = OneResource(10, 1, {1, 2, 3, 4});
    // The untouched container has to load first, so that each refusal below can be put down to the
    // patched field.
    ASSERT_TRUE(LoadsAsModule(scratch, good));
    // One fault: the 32-bit little-endian value to write over the good container at the offset,
    // and a label for failure messages.
    struct Case
    {
        const char* fault;
        size_t offset;
        uint32_t value;
    };
    // The good container is 56 bytes long, with its data at 52 to 55, so a data size of 5 ends one
    // byte too far. The huge values aim at 32-bit overflow: 52 + 0xFFFFFFF0 wraps to 36, which
    // would look like a valid end.
    const Case cases[] = {
        {"version", 8, 2},
        {"header size", 8, 1 | (31u << 16)},
        {"entry count past the end", 12, 1000},
        {"entry count huge", 12, 0xFFFFFFFF},
        {"name pool inside the directory", 16, 40},
        {"name pool past the end", 20, 1000},
        {"size field", 24, 1000},
        {"type number over 16 bits", 32, 0x10000},
        {"type name outside the pool", 32, 0x80000000u},
        {"name name far outside the pool", 36, 0xFFFFFFFF},
        {"data past the end", 44, 1000},
        {"data offset misaligned", 44, 53},
        {"data inside the header", 44, 0},
        {"data size past the end", 48, 5},
        {"data size huge", 48, 0xFFFFFFF0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        for (int k = 0; k < 4; ++k)
            bytes[c.offset + k] = static_cast<uint8_t>(c.value >> (8 * k));
        kinemo::DebugOutputCapture capture;
        // Cleared so that the same error code left by the previous case cannot satisfy the check.
        SetLastError(0);
        EXPECT_FALSE(LoadsAsModule(scratch, bytes)) << c.fault;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT)) << c.fault;
        EXPECT_NE(capture.Text().find("refused"), std::string::npos) << c.fault;
    }
}

TEST(ResourceContainer, NamesMustBeWellFormed)
{
    ScratchFolder scratch;
    auto withName = [](const std::string& name) {
        // Type named by the pool's first name; the pool sits between the entry and the data.
        Writer out;
        for (char c : std::string("KRES\r\n\x1a\n"))
            out.bytes.push_back(static_cast<uint8_t>(c));
        // A pool name is a 16-bit length followed by its bytes. For "KTR" the pool takes 5 bytes
        // and ends at 57, so the data starts at 60 and the container is 64 bytes long.
        uint32_t poolSize = static_cast<uint32_t>(2 + name.size());
        uint32_t dataOffset = (52 + poolSize + 3) & ~3u;
        out.u16(1);
        out.u16(32);
        out.u32(1);
        out.u32(52);
        out.u32(poolSize);
        out.u32(dataOffset + 4);
        out.u32(0);
        // The high bit says that the type is a name and not a number; the remaining bits, here 0,
        // are its offset in the pool.
        out.u32(0x80000000u);
        out.u32(1);
        out.u16(0);
        out.u16(0);
        out.u32(dataOffset);
        out.u32(4);
        out.u16(static_cast<uint32_t>(name.size()));
        for (char c : name)
            out.bytes.push_back(static_cast<uint8_t>(c));
        // One resize fills both the gap up to the data and the four data bytes.
        out.bytes.resize(dataOffset + 4, 0x5A);
        return out.bytes;
    };
    EXPECT_TRUE(LoadsAsModule(scratch, withName("KTR")));
    EXPECT_FALSE(LoadsAsModule(scratch, withName("ktr"))) << "names are stored in capitals";
    // The length is given explicitly because a plain literal would end at the inner zero and test
    // just "K".
    EXPECT_FALSE(LoadsAsModule(scratch, withName(std::string("K\0R", 3))));
    EXPECT_FALSE(LoadsAsModule(scratch, withName("")));
}

TEST(ResourceContainer, DuplicateEntriesAreRefused)
{
    ScratchFolder scratch;
    std::vector<uint8_t> bytes = OneResource(10, 1, {1, 2, 3, 4});
    // Two entries naming the same resource: grow the directory by a copy of the entry.
    std::vector<uint8_t> entry(bytes.begin() + 32, bytes.begin() + 52);
    // The entry was copied out first because insert must not be given a range of the vector it
    // changes. The data moves from 52 to 72.
    bytes.insert(bytes.begin() + 52, entry.begin(), entry.end());
    Writer patch;
    patch.bytes = bytes;
    patch.Patch32(12, 2);
    // Every offset behind the directory moves by the 20 bytes added: the empty name pool and the
    // data offset of both entries become 72. Both entries share the same four data bytes.
    patch.Patch32(16, 72);
    patch.Patch32(24, static_cast<uint32_t>(bytes.size()));
    patch.Patch32(32 + 12, 72);
    patch.Patch32(52 + 12, 72);
    EXPECT_FALSE(LoadsAsModule(scratch, patch.bytes));
    patch.Patch32(52 + 4, 2); // a different name makes it valid
    EXPECT_TRUE(LoadsAsModule(scratch, patch.bytes));
}

TEST(ResourceContainer, EveryTruncationAndByteFlipIsSafe)
{
    ScratchFolder scratch;
    std::vector<uint8_t> real = ReadFile(program_folder() + "KinemoTestLanguage.kres");
    ASSERT_GT(real.size(), 32u);
    ASSERT_TRUE(LoadsAsModule(scratch, real));
    // Stops one short of the full length, so each prefix from the empty file to all but the last
    // byte has to be refused.
    for (size_t length = 0; length < real.size(); ++length) {
        std::vector<uint8_t> cut(real.begin(), real.begin() + length);
        EXPECT_FALSE(LoadsAsModule(scratch, cut)) << length;
    }
    // Flipped bytes either load, giving resources that read safely, or are refused.
    for (size_t offset = 0; offset < real.size(); ++offset) {
        std::vector<uint8_t> flipped = real;
        // XOR with 0xFF inverts all eight bits, so the byte is sure to change whatever it was.
        flipped[offset] ^= 0xFF;
        LoadsAsModule(scratch, flipped);
    }
}

TEST(ResourceContainer, MalformedStringBlockReadsAsMissing)
{
    ScratchFolder scratch;
    struct Case
    {
        const char* fault;
        std::vector<uint8_t> block;
    };
    const Case cases[] = {
        {"count past the block", {0, 0, 200, 0, 'a', 0}},
        {"block ends inside a count", {0, 0, 1}},
        {"empty block", {}},
    };
    for (const Case& c : cases) {
        // The container itself is well formed here and has to load; the fault lies inside the
        // string block and shows only when a string is read.
        WriteFile(scratch.File("Strings.kres"), OneResource(6, 1, c.block));
        HMODULE module = LoadLibraryA(scratch.File("Strings.kres").c_str());
        ASSERT_NE(module, nullptr) << c.fault;
        // The preset text shows that a failed lookup still writes an empty string to the buffer.
        char text[16] = "untouched";
        EXPECT_EQ(LoadStringA(module, 1, text, sizeof text), 0) << c.fault;
        EXPECT_STREQ(text, "") << c.fault;
        FreeLibrary(module);
    }
}

TEST(ResourceContainer, MalformedVersionResourceIsRefused)
{
    ScratchFolder scratch;
    std::vector<uint8_t> version(92, 0);
    // Type 16 is RT_VERSION. The zeros lack the VS_FIXEDFILEINFO signature, but the contents are
    // not judged at loading: the module loads, and the query fails with ERROR_BAD_FORMAT.
    WriteFile(scratch.File("Version.kres"), OneResource(16, 1, version));
    HMODULE module = LoadLibraryA(scratch.File("Version.kres").c_str());
    ASSERT_NE(module, nullptr);
    VS_FIXEDFILEINFO info{};
    SetLastError(0);
    EXPECT_FALSE(KinemoGetModuleVersion(module, &info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_FORMAT));
    FreeLibrary(module);
}

// Linked resources live in the module's own image.
alignas(16) uint8_t g_linked[64];

TEST(LinkedResources, RegisteredAndWithdrawnWithTheModule)
{
    std::vector<uint8_t> bytes = OneResource(10, 900, {9, 8, 7, 6});
    ASSERT_LE(bytes.size(), sizeof g_linked);
    std::copy(bytes.begin(), bytes.end(), g_linked);
    KinemoRegisterResources(g_linked, static_cast<DWORD>(bytes.size()));
    HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(900), RT_RCDATA);
    ASSERT_NE(found, nullptr);
    // The address lies inside the registered array, so linked resources are used in place and not
    // copied. The array has to stay unchanged until it is withdrawn.
    EXPECT_EQ(LockResource(LoadResource(nullptr, found)), g_linked + 52);
    EXPECT_EQ(SizeofResource(nullptr, found), 4u);
    // The module's own resources are still found beside the new ones.
    EXPECT_NE(FindResourceA(nullptr, MAKEINTRESOURCEA(IDR_OWN_DATA), RT_RCDATA), nullptr);

    KinemoUnregisterResources(g_linked);
    EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(900), RT_RCDATA), nullptr);
    // Withdrawing the container also ends the handles found in it earlier, not just new lookups.
    EXPECT_EQ(LoadResource(nullptr, found), nullptr);
    EXPECT_NE(FindResourceA(nullptr, MAKEINTRESOURCEA(IDR_OWN_DATA), RT_RCDATA), nullptr);
}

TEST(LinkedResources, MalformedLinkedContainerIsRefused)
{
    std::vector<uint8_t> bytes = OneResource(10, 901, {1, 2, 3, 4});
    // Changes the low byte of the version at offset 8 and leaves all other fields valid.
    bytes[8] = 9; // an unknown version
    std::copy(bytes.begin(), bytes.end(), g_linked);
    kinemo::DebugOutputCapture capture;
    KinemoRegisterResources(g_linked, static_cast<DWORD>(bytes.size()));
    EXPECT_NE(capture.Text().find("linked resources refused"), std::string::npos);
    EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(901), RT_RCDATA), nullptr);
    // A null pointer and a length shorter than the header must be turned away without being read
    // as a container.
    KinemoRegisterResources(nullptr, 0);
    KinemoRegisterResources(g_linked, 3);
    EXPECT_EQ(FindResourceA(nullptr, MAKEINTRESOURCEA(901), RT_RCDATA), nullptr);
}

// A string block of sixteen entries with one string at the index.
std::vector<uint8_t> StringBlock(int index, const std::string& text)
{
    std::vector<uint8_t> block;
    // All sixteen counts are written, with 0 for the absent strings. With "first" at index 1 the
    // block takes 32 bytes of counts and 10 of text. The zero high bytes limit this to ASCII text
    // of at most 255 characters.
    for (int k = 0; k < 16; ++k) {
        size_t length = k == index ? text.size() : 0;
        block.push_back(static_cast<uint8_t>(length));
        block.push_back(0);
        for (size_t c = 0; k == index && c < length; ++c) {
            block.push_back(static_cast<uint8_t>(text[c]));
            block.push_back(0);
        }
    }
    return block;
}

// Two arrays, because both containers are registered at the same time and are read in place.
alignas(16) uint8_t g_firstScript[128];
alignas(16) uint8_t g_secondScript[128];

// Two resource scripts of one module may both hold strings of one block: each string is found.
TEST(LinkedResources, StringsOfOneBlockInTwoScriptsAreAllFound)
{
    constexpr uint32_t kBlock = 4000; // strings 63984..63999
    std::vector<uint8_t> first = OneResource(6, kBlock, StringBlock(1, "first"));
    std::vector<uint8_t> second = OneResource(6, kBlock, StringBlock(2, "second"));
    ASSERT_LE(first.size(), sizeof g_firstScript);
    ASSERT_LE(second.size(), sizeof g_secondScript);
    std::copy(first.begin(), first.end(), g_firstScript);
    std::copy(second.begin(), second.end(), g_secondScript);
    KinemoRegisterResources(g_firstScript, static_cast<DWORD>(first.size()));
    KinemoRegisterResources(g_secondScript, static_cast<DWORD>(second.size()));
    char text[32] = {};
    EXPECT_EQ(LoadStringA(nullptr, (kBlock - 1) * 16 + 1, text, sizeof text), 5);
    EXPECT_STREQ(text, "first");
    // The first script's block does hold string 2, but with length 0. The lookup must take that as
    // absent and go on to the second script.
    EXPECT_EQ(LoadStringA(nullptr, (kBlock - 1) * 16 + 2, text, sizeof text), 6);
    EXPECT_STREQ(text, "second");
    EXPECT_EQ(LoadStringA(nullptr, (kBlock - 1) * 16 + 3, text, sizeof text), 0);
    KinemoUnregisterResources(g_firstScript);
    // Withdrawing one script takes away its own strings and leaves the other script's part of the
    // block in use.
    EXPECT_EQ(LoadStringA(nullptr, (kBlock - 1) * 16 + 1, text, sizeof text), 0);
    EXPECT_EQ(LoadStringA(nullptr, (kBlock - 1) * 16 + 2, text, sizeof text), 6);
    KinemoUnregisterResources(g_secondScript);
}

} // namespace
