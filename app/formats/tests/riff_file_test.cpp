// The RIFF chunk tree and its file reader and writer.
#include "ani_test_support.h"

#include <formats/riff_chunk.h>
#include <formats/riff_file.h>

#include <gtest/gtest.h>

#include <memory>

using namespace ani_test;
using formats_test::TempFolder;

namespace {

// MakeFourCC puts the first letter where Id() finds it first in memory. The code serves as the
// expected form in one test and as the root type in the write test.
constexpr uint32_t kAcon = MakeFourCC('A', 'C', 'O', 'N');

// Gives back both the tree and the code, so a test can check that a refusal leaves no root. With
// form 0 the "TEST" files below are read with their children.
std::unique_ptr<RiffChunk> Read(const Bytes& bytes, VeloqErrorCode* code, uint32_t form = 0)
{
    std::unique_ptr<RiffChunk> root;
    *code = ReadRiffMemory(bytes.data(), bytes.size(), &root, form);
    return root;
}

// The pointer still belongs to the parent, so it must not be deleted and lasts as long as the
// tree.
RiffChunk* Child(const RiffChunk& parent, int index)
{
    RiffChunk* child = nullptr;
    EXPECT_EQ(parent.ChildAt(index, &child), VE_SUCCESS);
    return child;
}

// Takes the four bytes in memory order, so on a little-endian machine the text reads as in the
// file. The length is given because an id has no terminator.
std::string Id(uint32_t id)
{
    return std::string(reinterpret_cast<const char*>(&id), 4);
}

// The tree as text: id[type](size) or id=size, children in braces.
std::string Describe(const RiffChunk& chunk)
{
    std::string out = Id(chunk.Id());
    // A container's own size is left out of the text, so files with a wrong root or list size can
    // be compared by what was parsed from them.
    if (chunk.IsContainer()) {
        out += "[" + Id(chunk.Type()) + "]{";
        for (int i = 0; i < chunk.ChildCount(); ++i)
            out += (i ? " " : "") + Describe(*Child(chunk, i));
        return out + "}";
    }
    // The size is that of the data without its pad byte: three bytes give "abc =3", although they
    // take up four in the file.
    return out + "=" + std::to_string(chunk.DataSize());
}

} // namespace

TEST(RiffChunkTest, HeaderFieldsAndDataAreKept)
{
    RiffChunk chunk;
    // The five values differ from one another, so two swapped fields would show in the comparison
    // below.
    RiffChunkHeader header{MakeFourCC('d', 'a', 't', 'a'), 7, MakeFourCC('t', 'y', 'p', 'e'), 99,
                           3};
    ASSERT_EQ(chunk.SetHeader(&header), VE_SUCCESS);
    RiffChunkHeader back;
    ASSERT_EQ(chunk.GetHeader(&back), VE_SUCCESS);
    EXPECT_EQ(std::memcmp(&header, &back, sizeof header), 0);
    const uint8_t data[3] = {1, 2, 3};
    ASSERT_EQ(chunk.SetData(data, 3), VE_SUCCESS);
    uint32_t size = 0;
    chunk.GetSize(&size);
    // SetData makes the size follow the data: three bytes given, 3 answered.
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(Bytes(chunk.Data(), chunk.Data() + 3), Bytes({1, 2, 3}));
}

TEST(RiffChunkTest, NullPointersAndBadIndexesAnswer101)
{
    RiffChunk chunk;
    RiffChunk* child = nullptr;
    EXPECT_EQ(chunk.GetHeader(nullptr), VE_INVALID_PARAMETER);
    EXPECT_EQ(chunk.SetHeader(nullptr), VE_INVALID_PARAMETER);
    EXPECT_EQ(chunk.GetId(nullptr), VE_INVALID_PARAMETER);
    EXPECT_EQ(chunk.GetType(nullptr), VE_INVALID_PARAMETER);
    EXPECT_EQ(chunk.GetSize(nullptr), VE_INVALID_PARAMETER);
    // Null data is refused here together with a size other than zero.
    EXPECT_EQ(chunk.SetData(nullptr, 4), VE_INVALID_PARAMETER);
    // The chunk has no children yet, so index 0 is already past the end.
    EXPECT_EQ(chunk.ChildAt(0, &child), VE_INVALID_PARAMETER);
    EXPECT_EQ(chunk.ChildAt(-1, &child), VE_INVALID_PARAMETER);
    EXPECT_EQ(chunk.AddChild(nullptr), VE_INVALID_PARAMETER);
    EXPECT_EQ(chunk.RemoveFirstChild(&child), VE_INVALID_PARAMETER);
    // The LIST id alone turns the chunk into a container, and from then on it refuses data of its
    // own.
    chunk.SetId(kListId);
    const uint8_t byte = 0;
    EXPECT_EQ(chunk.SetData(&byte, 1), VE_INVALID_PARAMETER) << "a list holds children";
}

TEST(RiffChunkTest, CopyIsDeepAndChildrenKnowTheirParent)
{
    RiffChunk list;
    list.SetId(kListId);
    list.SetType(MakeFourCC('I', 'N', 'F', 'O'));
    // Made with new and not deleted here, because AddChild hands it over to the list.
    auto* text = new RiffChunk;
    text->SetId(MakeFourCC('I', 'N', 'A', 'M'));
    // Three bytes, so the terminator is stored too and the data can be compared as a C string
    // further down.
    text->SetData("ab", 3);
    ASSERT_EQ(list.AddChild(text), VE_SUCCESS);
    EXPECT_EQ(text->GetParent(), &list);

    RiffChunk copy(list);
    ASSERT_EQ(copy.ChildCount(), 1);
    RiffChunk* copied = Child(copy, 0);
    EXPECT_NE(copied, text);
    EXPECT_EQ(copied->GetParent(), &copy);
    // Changing the source after the copy shows whether the two share a buffer; the copy must still
    // hold "ab".
    text->SetData("xyz", 4);
    EXPECT_STREQ(reinterpret_cast<const char*>(copied->Data()), "ab");

    RiffChunk* removed = nullptr;
    ASSERT_EQ(copy.RemoveFirstChild(&removed), VE_SUCCESS);
    EXPECT_EQ(copy.ChildCount(), 0);
    EXPECT_EQ(removed->GetParent(), nullptr);
    // RemoveFirstChild cuts the link to the parent and passes ownership to the caller, so the tree
    // no longer frees this chunk.
    delete removed;
}

TEST(RiffFileTest, ReadsTreeWithTypesPaddingAndNesting)
{
    // RIFF "TEST": an odd 3-byte chunk (padded), a LIST with a LIST inside, an empty chunk.
    const Bytes file =
        List("RIFF", "TEST",
             Concat({Leaf("abc ", {1, 2, 3}),
                     List("LIST", "outr", List("LIST", "innr", Leaf("deep", Text("x")))),
                     Leaf("none", {})}));
    VeloqErrorCode code;
    auto root = Read(file, &code);
    ASSERT_EQ(code, VE_SUCCESS);
    EXPECT_EQ(Describe(*root), "RIFF[TEST]{abc =3 LIST[outr]{LIST[innr]{deep=2}} none=0}");
    RiffChunkHeader header;
    Child(*root, 0)->GetHeader(&header);
    // The root's id, size and type take 12 bytes and the chunk's id and size 8 more, so its data
    // starts at 20.
    EXPECT_EQ(header.dwDataOffset, 20u);
    Child(*root, 1)->GetHeader(&header);
    // The data ends at 23, the pad byte moves the LIST to 24, and its id and size end at 32. A
    // container's offset thus points at its type field.
    EXPECT_EQ(header.dwDataOffset, 32u) << "after the padded 3-byte chunk at 12";
}

TEST(RiffFileTest, ForeignFormIsReadWithoutChildrenWhenAFormIsExpected)
{
    const Bytes wave = List("RIFF", "WAVE", Leaf("fmt ", Bytes(16, 0)));
    VeloqErrorCode code;
    auto root = Read(wave, &code, kAcon);
    ASSERT_EQ(code, VE_SUCCESS);
    // A foreign form is no error: the root comes back with its type, so the caller can see what
    // the file is, but "fmt " is not parsed.
    EXPECT_EQ(Describe(*root), "RIFF[WAVE]{}");
}

TEST(RiffFileTest, StaleRootSizeLetsTheLastChildReachTheFileEnd)
{
    // The two chunks take 16 and 28 bytes, so a correct root size would be 48. With 30 the root
    // ends at offset 38, just behind the second header, which spans 28 to 36.
    const Bytes body = Concat({Leaf("aaaa", Bytes(8, 1)), Leaf("bbbb", Bytes(20, 2))});
    // The root claims 30 bytes: the second chunk's header lies inside them, its data runs on to
    // the file's end.
    Bytes file = List("RIFF", "TEST", body, 30);
    VeloqErrorCode code;
    auto root = Read(file, &code);
    ASSERT_EQ(code, VE_SUCCESS);
    EXPECT_EQ(Describe(*root), "RIFF[TEST]{aaaa=8 bbbb=20}");
    // Bytes after a correct root are not chunks of it.
    file = Concat({List("RIFF", "TEST", Leaf("aaaa", Bytes(8, 1))), Bytes(30, 0xFF)});
    // The root claims 20 bytes and ends at 28, the end of its child. Read as a chunk, the 0xFF
    // bytes would claim almost 4 GB and fail the file.
    root = Read(file, &code);
    ASSERT_EQ(code, VE_SUCCESS);
    EXPECT_EQ(Describe(*root), "RIFF[TEST]{aaaa=8}");
}

TEST(RiffFileTest, ListSizeOvershootingIntoTheNextChunkIsMended)
{
    // The LIST claims 2 bytes more than its child: the next chunk starts where its child ends.
    const Bytes info = Leaf("INAM", Text("ANI Test"));
    // INAM takes 8 + 9 + 1 pad = 18 bytes, so the right list size is 22 and the file says 24. The
    // list would end at 44, two bytes into the "anih" id at 42.
    const Bytes file =
        List("RIFF", "TEST",
             Concat({List("LIST", "INFO", info, 4 + info.size() + 2), Leaf("anih", Bytes(36, 0))}));
    VeloqErrorCode code;
    auto root = Read(file, &code);
    ASSERT_EQ(code, VE_SUCCESS);
    EXPECT_EQ(Describe(*root), "RIFF[TEST]{LIST[INFO]{INAM=9} anih=36}");
}

struct MalformedRiff
{
    // Becomes part of the test's name, so it must be unique and hold just letters, digits or
    // underscores.
    const char* name;
    Bytes file;
};

// Google Test finds this by argument lookup and prints the name in place of the struct's raw
// bytes.
void PrintTo(const MalformedRiff& c, std::ostream* os)
{
    *os << c.name;
}

class RiffMalformedTest : public testing::TestWithParam<MalformedRiff>
{
};

TEST_P(RiffMalformedTest, IsRefusedWith216)
{
    VeloqErrorCode code;
    auto root = Read(GetParam().file, &code);
    EXPECT_EQ(code, VE_FILE_CORRUPTED);
    // A refusal must not hand out a half-built tree.
    EXPECT_EQ(root, nullptr);
}

// Builds from the inside out: the leaf, then depth lists around it, then the root. Nested(2)
// therefore holds three containers.
Bytes Nested(int depth)
{
    Bytes inner = Leaf("leaf", {});
    for (int i = 0; i < depth; ++i)
        inner = List("LIST", "nest", inner);
    return List("RIFF", "TEST", inner);
}

// An empty chunk is 8 bytes, an id and a zero size, so the root's size comes to 4 + 8 * count.
Bytes ManyChunks(uint32_t count)
{
    Bytes body;
    for (uint32_t i = 0; i < count; ++i)
        body.insert(body.end(), {'e', 'm', 'p', 't', 0, 0, 0, 0});
    return List("RIFF", "TEST", body);
}

// In "LeafPastItsList" the 40 bytes are present in the file, so the list's end is what the child
// breaks. "SizeNearFourGigabytes" claims 0xFFFFFFF8, which wraps to 0 in 32 bits once the 8 header
// bytes are added. The last two cases lie one above their limits.
INSTANTIATE_TEST_SUITE_P(
    Cases, RiffMalformedTest,
    testing::Values(
        MalformedRiff{"Empty", {}},
        MalformedRiff{"ShorterThanAHeader", {'R', 'I', 'F', 'F', 4, 0, 0, 0}},
        MalformedRiff{"NotRiff", List("RIFX", "TEST", {})},
        MalformedRiff{"RootSizeBelowItsType", List("RIFF", "TEST", {}, 2)},
        // "big " claims 100 bytes, 4 are there.
        MalformedRiff{
            "LeafPastTheFile",
            List("RIFF", "TEST", Concat({Bytes{'b', 'i', 'g', ' ', 100, 0, 0, 0}, Bytes(4, 0)}))},
        // The child claims 40 bytes inside a LIST of 16.
        MalformedRiff{
            "LeafPastItsList",
            List("RIFF", "TEST",
                 Concat({List("LIST", "twin", Leaf("kid ", Bytes(8, 0), 40)), Bytes(40, 0)}))},
        MalformedRiff{"ListWithoutType",
                      List("RIFF", "TEST", Bytes{'L', 'I', 'S', 'T', 2, 0, 0, 0, 'a', 'b'})},
        MalformedRiff{"SizeNearFourGigabytes",
                      List("RIFF", "TEST", Bytes{'h', 'u', 'g', 'e', 0xF8, 0xFF, 0xFF, 0xFF})},
        MalformedRiff{"NestedTooDeep", Nested(kLargestRiffDepth + 1)},
        MalformedRiff{"TooManyChunks", ManyChunks(kLargestRiffChunks + 1)}),
    [](const testing::TestParamInfo<MalformedRiff>& info) { return info.param.name; });

TEST(RiffFileTest, NestingAndChunkCountAtTheirLimitsRead)
{
    VeloqErrorCode code;
    // The root counts as a level too: with kLargestRiffDepth - 1 lists inside it there are
    // kLargestRiffDepth containers.
    EXPECT_NE(Read(Nested(kLargestRiffDepth - 1), &code), nullptr);
    EXPECT_EQ(code, VE_SUCCESS);
    // The root comes on top of these chunks and the file still reads, so the limit is for the
    // chunks below it.
    EXPECT_NE(Read(ManyChunks(kLargestRiffChunks), &code), nullptr);
    EXPECT_EQ(code, VE_SUCCESS);
}

TEST(RiffFileTest, WriteThenReadKeepsOrderIdsTypesAndData)
{
    RiffChunk root;
    root.SetId(kRiffId);
    root.SetType(kAcon);
    auto* odd = new RiffChunk;
    odd->SetId(MakeFourCC('o', 'd', 'd', ' '));
    odd->SetData("abcde", 5);
    root.AddChild(odd);
    auto* list = new RiffChunk;
    list->SetId(kListId);
    list->SetType(MakeFourCC('f', 'r', 'a', 'm'));
    for (int i = 0; i < 3; ++i) {
        auto* icon = new RiffChunk;
        icon->SetId(MakeFourCC('i', 'c', 'o', 'n'));
        // Icon i holds i + 1 bytes of value i, so sizes 1, 2 and 3 cover padded and unpadded data
        // and a mixed-up order shows.
        const Bytes data(static_cast<size_t>(i + 1), static_cast<uint8_t>(i));
        icon->SetData(data.data(), static_cast<uint32_t>(data.size()));
        list->AddChild(icon);
    }
    root.AddChild(list);

    Bytes bytes;
    ASSERT_EQ(WriteRiffMemory(root, &bytes), VE_SUCCESS);
    // 12 + odd (8 + 5 + pad) + LIST (12 + 10 + 10 + 12) = 70 bytes, size field 62.
    ASSERT_EQ(bytes.size(), 70u);
    // The size field leaves out the root's own id and size: 70 - 8 = 62.
    EXPECT_EQ(LE32(&bytes[4]), 62u);
    // The chunk starts at 12 and its five data bytes fill 20 to 24, so the pad is byte 25 and the
    // LIST starts at 26.
    EXPECT_EQ(bytes[25], 0) << "the pad byte after odd data";
    // Type, then three icons of 8 header bytes plus 1, 2 and 3 of data, the odd ones padded: 36.
    // Pad bytes count in the list's size but not in an icon's.
    EXPECT_EQ(LE32(&bytes[30]), 4u + 9 + 1 + 10 + 11 + 1);

    TempFolder folder;
    const std::string path = folder.File("tree.riff");
    ASSERT_EQ(WriteRiffFile(path.c_str(), root), VE_SUCCESS);
    // The file writer and the memory writer must give the same bytes.
    EXPECT_EQ(formats_test::ReadBytes(path), bytes);
    std::unique_ptr<RiffChunk> back;
    ASSERT_EQ(ReadRiffFile(path.c_str(), &back), VE_SUCCESS);
    EXPECT_EQ(Describe(*back), "RIFF[ACON]{odd =5 LIST[fram]{icon=1 icon=2 icon=3}}");
    // Child 1 of the root is the list and its child 2 the last icon, three bytes of value 2.
    EXPECT_EQ(Bytes(Child(*Child(*back, 1), 2)->Data(), Child(*Child(*back, 1), 2)->Data() + 3),
              Bytes(3, 2));
}

TEST(RiffFileTest, FileErrorsPassThrough)
{
    std::unique_ptr<RiffChunk> root;
    EXPECT_EQ(ReadRiffFile(nullptr, &root), VE_INVALID_PARAMETER);
    EXPECT_EQ(ReadRiffFile("", &root), VE_INVALID_PARAMETER);
    TempFolder folder;
    EXPECT_EQ(ReadRiffFile(folder.File("missing.ani").c_str(), &root), VE_FILE_NOT_ACCESSIBLE);
    RiffChunk chunk;
    chunk.SetId(kRiffId);
    // The folders in the path are not made first, so the file cannot be created. The test asks for
    // a failure but leaves the code open.
    EXPECT_NE(WriteRiffFile(folder.File("no/such/folder/x.ani").c_str(), chunk), VE_SUCCESS);
}
