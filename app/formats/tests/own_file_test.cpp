// The own animation file: round trips of every field, the refusals of damaged and crafted
// files, safe saving and the read modes.

#include "own_file_test_support.h"

#include <formats/format_services.h>
#include <formats/own_animation_format.h>

#include <model/frame_set.h>
#include <model/object_group.h>
#include <model/vector_object.h>

#include <afxarch.h>
#include <kinemo_testing_save.h>
#include <model/read_budget.h>
#include <vdibcore/status_control_block.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>

namespace {

using namespace own_file_test;
using formats_test::Bytes;
using formats_test::PaliskTest;
using formats_test::ReadBytes;
using formats_test::TempFolder;
using formats_test::WriteBytes;

// A failed write marks the test as failed but doesn't stop it, because EXPECT is used in a
// function that returns a value; the caller then goes on with whatever bytes there are.
Bytes Write(const CFrameSet& set, StatusControlBlock* status = nullptr)
{
    Bytes bytes;
    EXPECT_EQ(WriteOwnAnimation(set, &bytes, status), VE_SUCCESS);
    return bytes;
}

// The chunks of a written file, as the page lays them out.
struct ChunkAt
{
    // The payload starts at offset + 8 and its CRC at offset + 8 + length, and the tests below aim
    // their cuts and damage by these sums.
    std::string id;
    size_t offset;   // of the id
    uint32_t length; // of the payload
};

// Puts the value together byte by byte, so neither the host's byte order nor the alignment of p
// matters. The bytes 01 01 00 00 give 257. Four readable bytes at p are the caller's duty.
uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Overwrites four bytes in place, lowest first, and never grows the buffer, so the caller must
// have sized it. 5001 is 0x1389 and is stored as 89 13 00 00.
void PutLe32(uint8_t* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(value >> (8 * i));
}

// Follows the length fields alone and checks neither ids nor CRCs, so its offsets hold for a file
// whose lengths are intact. The tests therefore call it on the undamaged bytes.
std::vector<ChunkAt> Chunks(const Bytes& file)
{
    std::vector<ChunkAt> chunks;
    // The first chunk follows a file header of 16 bytes.
    size_t at = 16;
    // An id and a length take eight bytes; a shorter tail is left out rather than read past the
    // end.
    while (at + 8 <= file.size()) {
        ChunkAt chunk{std::string(reinterpret_cast<const char*>(&file[at]), 4), at,
                      Le32(&file[at + 4])};
        chunks.push_back(chunk);
        // Besides the payload a chunk has 12 bytes: four each for id, length and CRC. A chunk at
        // 16 with a payload of 20 bytes puts the next one at 48.
        at += 12 + chunk.length;
    }
    return chunks;
}

// A chunk of the id with the payload and its real CRC.
Bytes MakeChunk(const std::string& id, const Bytes& payload)
{
    // The id must have exactly four characters, since growing to eight bytes leaves the places 4
    // to 7 for the length.
    Bytes out(id.begin(), id.end());
    out.resize(8);
    PutLe32(&out[4], static_cast<uint32_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    // The CRC runs over the id and then the payload, the second call carrying on from the first.
    // The length isn't covered, so a test can change it without touching the CRC.
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(id.data()), 4);
    crc = crc32(crc, payload.data(), static_cast<uInt>(payload.size()));
    out.resize(out.size() + 4);
    PutLe32(&out[out.size() - 4], static_cast<uint32_t>(crc));
    return out;
}

// The file with chunk i's payload changed by edit and its CRC made right again.
Bytes EditChunk(const Bytes& file, size_t index, const std::function<void(Bytes&)>& edit)
{
    // The index counts the chunks as Chunks() lists them and isn't checked. With the CRC made anew
    // the reader gets past the checksum, so a refusal comes from the changed field itself. The
    // edit may also change the payload's size, as MakeChunk writes the length again.
    const ChunkAt chunk = Chunks(file)[index];
    Bytes payload(file.begin() + chunk.offset + 8, file.begin() + chunk.offset + 8 + chunk.length);
    edit(payload);
    Bytes out(file.begin(), file.begin() + chunk.offset);
    const Bytes made = MakeChunk(chunk.id, payload);
    out.insert(out.end(), made.begin(), made.end());
    // The rest of the file is found with the old length, not that of the edited payload, because
    // it is copied from the unedited file.
    out.insert(out.end(), file.begin() + chunk.offset + 12 + chunk.length, file.end());
    return out;
}

// Finds the first chunk of that id. When there is none the test is marked as failed but runs on
// with index 0.
size_t IndexOf(const Bytes& file, const std::string& id)
{
    const auto chunks = Chunks(file);
    for (size_t i = 0; i < chunks.size(); ++i)
        if (chunks[i].id == id)
            return i;
    ADD_FAILURE() << "no chunk " << id;
    return 0;
}

class OwnFileRoundTrip : public PaliskTest
{
};

TEST_F(OwnFileRoundTrip, EveryFieldComesBackAndWritingAgainGivesTheSameBytes)
{
    struct Case
    {
        const char* name;
        AnimationOptions options;
    };
    // The first number is the count of frames and the last the size of the comments. 65536 is the
    // largest text that is accepted: a file claiming 65537 is refused in
    // CraftedFieldsGiveTheirAnswers.
    const Case cases[] = {
        {"one frame", {1, 12, 9, 1, true, 40}},
        {"two frames", {2, 12, 9, 1, true, 40}},
        {"300 frames", {300, 6, 4, 1, true, 20}},
        {"every adjustment kind", {1, 8, 8, 9, true, 5}},
        {"local palettes only, 64 KiB comments", {2, 5, 3, 1, false, 65536}},
        {"no frames", {0, 3, 3, 0, true, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFrameSet original;
        BuildAnimation(original, c.options);
        const Bytes bytes = Write(original);
        // Writing must neither change the set nor put anything variable into the file, or the
        // comparison of bytes at the end of the loop would mean nothing.
        EXPECT_EQ(Write(original), bytes) << "a second write differs";

        CFrameSet read;
        ASSERT_EQ(ReadOwnAnimation(&read, bytes.data(), bytes.size(), nullptr, FALSE), VE_SUCCESS);
        // The description shows in words which field went wrong; the bytes compared after it also
        // catch a written field that the description might leave out.
        EXPECT_EQ(Describe(read), Describe(original));
        EXPECT_EQ(Write(read), bytes) << "the read animation writes other bytes";
    }
}

TEST_F(OwnFileRoundTrip, SavedFileReadsThroughTheFrameSetAndTheFormatObject)
{
    TempFolder folder;
    const std::string path = folder.File("film.kinemo");
    CFrameSet original;
    BuildAnimation(original, {3, 10, 7, 2, true, 30});
    COwnAnimationFormat writer(&original);
    ASSERT_EQ(writer.SaveFile(path.c_str()), VE_SUCCESS);
    // The path through the file and the one through memory must give the same bytes, so what the
    // other tests prove in memory also holds for saved files.
    EXPECT_EQ(ReadBytes(path), Write(original));

    // CFrameSet::ReadFromFile goes through a reader that is set from outside; the test takes it
    // away again at its end so that later tests don't inherit it.
    InstallOwnFileReader();
    CFrameSet byModel;
    ASSERT_EQ(byModel.ReadFromFile(path.c_str(), nullptr, FALSE), VE_SUCCESS);
    EXPECT_EQ(Describe(byModel), Describe(original));

    CFrameSet byObject;
    COwnAnimationFormat reader(&byObject);
    ASSERT_EQ(reader.Open(path.c_str(), StreamMode::Reading), VE_SUCCESS);
    ASSERT_EQ(reader.Read(), VE_SUCCESS);
    // Read() leaves the object closed by itself; nothing here calls for a close.
    EXPECT_EQ(reader.GetMode(), StreamMode::Closed);
    EXPECT_EQ(Describe(byObject), Describe(original));
    SetFrameSetFileReader(nullptr);
}

TEST_F(OwnFileRoundTrip, TheMagicIsRecognised)
{
    CFrameSet set;
    BuildAnimation(set, {1, 2, 2, 0, true, 1});
    const Bytes bytes = Write(set);
    EXPECT_TRUE(IsOwnAnimationData(bytes.data(), bytes.size()));
    // Seven bytes of a genuine file are too few to be recognised, so the check has to look at the
    // size as well as the content.
    EXPECT_FALSE(IsOwnAnimationData(bytes.data(), 7));
    const Bytes png = formats_test::kPngSignature;
    EXPECT_FALSE(IsOwnAnimationData(png.data(), png.size()));
    EXPECT_EQ(IdentifyFileContent(bytes.data(), bytes.size()), kOwnAnimationFileType);
    EXPECT_EQ(IdentifyFileContent(png.data(), png.size()), 28);
}

// ---------------------------------------------------------------------------------------------
// Vector objects

std::string ObjectText(const CVectorObject& object)
{
    // Builds "type:name", adds "#number" for a test object and, for a group, its selected child
    // and its children in order, by recursion. An empty group called "empty" reads "2:empty(sel
    // -1)". Two trees with the same text agree in nesting, order, names and numbers.
    std::string text =
        std::to_string(object.GetType()) + ":" + static_cast<const char*>(object.GetName());
    if (auto* test = dynamic_cast<const CTestObject*>(&object))
        text += "#" + std::to_string(test->m_nNumber);
    if (auto* group = dynamic_cast<const CGroupObject*>(&object)) {
        text += "(sel " + std::to_string(group->GetSelectedChild()) +
                (group->ExposesChildren() ? " exposed" : "");
        for (int i = 0; i < group->GetChildren().GetCount(); ++i) {
            // The text can't show a wrong parent link, so each child's link is checked on the way.
            EXPECT_EQ(group->GetChildren().GetAt(i)->GetParent(), group);
            text += " " + ObjectText(*group->GetChildren().GetAt(i));
        }
        text += ")";
    }
    return text;
}

// The archiver and the store are hooks outside the fixture that point at its members. TearDown
// must put the earlier ones back, since the members are destroyed after it and the hooks would be
// left dangling.
class OwnFileObjects : public PaliskTest
{
  protected:
    void SetUp() override
    {
        PaliskTest::SetUp();
        m_previousArchiver = SetVectorObjectArchiver(kTestKind, &m_archiver);
        m_previousStore = SetFrameObjectStore(&m_store);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse, with the base class last, so the hooks are back in place before
        // the base cleans up.
        m_store.Clear();
        SetVectorObjectArchiver(kTestKind, m_previousArchiver);
        SetFrameObjectStore(m_previousStore);
        PaliskTest::TearDown();
    }
    // The objects are kept under the set's address and the frame number, so those of the written
    // and the read set don't mix. A frame without objects gives an empty text, which the refusal
    // test relies on.
    std::string StoreText(const CFrameSet& set, int frame)
    {
        std::string text;
        for (CVectorObject* o : m_store.m_objects[{&set, frame}])
            text += ObjectText(*o) + ";";
        return text;
    }

    CTestArchiver m_archiver;
    CTestStore m_store;
    IVectorObjectArchiver* m_previousArchiver = nullptr;
    IFrameObjectStore* m_previousStore = nullptr;
};

// A group of the kind holding the objects; kind 6 groups expose their children.
CGroupObject* Group(int kind, const char* name, std::initializer_list<CVectorObject*> children)
{
    CGroupObject* group = new CObjectGroup(nullptr, 0);
    group->SetExposing(kind == VECTOR_KIND_EXPOSING_GROUP);
    group->SetExposesChildren(kind == VECTOR_KIND_EXPOSING_GROUP);
    group->SetName(name);
    for (CVectorObject* child : children)
        group->AttachChild(child, 0, 0);
    // Selects the last child: 3 for four children and -1 for none. The cast comes before the
    // subtraction, because taking one from an unsigned size of zero would wrap round.
    group->SetSelectedChild(static_cast<int32_t>(children.size()) - 1);
    return group;
}

// The name is derived from the number, "t3" for 3, so the text shows whether both came back and
// still belong together.
CVectorObject* Leaf(LONG number)
{
    auto* object = new CTestObject(nullptr, number);
    object->SetName(("t" + std::to_string(number)).c_str());
    return object;
}

TEST_F(OwnFileObjects, NestedGroupsComeBackInPlace)
{
    CFrameSet original;
    // The outer group has leaves on both sides of its subgroups and one subgroup is empty. A
    // reader that miscounted children would attach a later leaf to the wrong parent.
    BuildAnimation(original, {2, 4, 4, 0, true, 2});
    auto& frame0 = m_store.m_objects[{&original, 0}];
    frame0.push_back(Leaf(1));
    frame0.push_back(
        Group(2, "outer",
              {Leaf(2), Group(6, "inner", {Leaf(3), Leaf(4)}), Group(2, "empty", {}), Leaf(5)}));
    frame0.push_back(Leaf(6));
    m_store.m_objects[{&original, 1}].push_back(Group(6, "alone", {Leaf(7)}));
    const std::string expected0 = StoreText(original, 0);
    const std::string expected1 = StoreText(original, 1);
    // Pins the source itself to a literal text first. Otherwise a mistake in building the tree or
    // in ObjectText could appear on both sides of the later comparisons and pass unseen.
    ASSERT_EQ(expected0, "77:t1#1;2:outer(sel 3 77:t2#2 6:inner(sel 1 exposed 77:t3#3 77:t4#4) "
                         "2:empty(sel -1) 77:t5#5);77:t6#6;");

    const Bytes bytes = Write(original);
    EXPECT_EQ(Write(original), bytes);
    CFrameSet read;
    ASSERT_EQ(ReadOwnAnimation(&read, bytes.data(), bytes.size(), nullptr, FALSE), VE_SUCCESS);
    EXPECT_EQ(StoreText(read, 0), expected0);
    EXPECT_EQ(StoreText(read, 1), expected1);
    EXPECT_EQ(Write(read), bytes);
}

TEST_F(OwnFileObjects, AKindWithoutArchiverAndBrokenNestingAreRefused)
{
    // The group and its two leaves make three records. A record count of 4 and a child count of 3
    // therefore each ask for exactly one record more than there is.
    CFrameSet original;
    BuildAnimation(original, {1, 4, 4, 0, true, 2});
    m_store.m_objects[{&original, 0}].push_back(Group(2, "g", {Leaf(1), Leaf(2)}));
    const Bytes bytes = Write(original);
    const size_t vobj = IndexOf(bytes, "VOBJ");

    struct Case
    {
        const char* name;
        std::function<void(Bytes&)> edit;
    };
    // Records: count, then {kind, children, length, bytes}; the group's record comes first.
    const Case cases[] = {
        {"unknown kind", [](Bytes& p) { PutLe32(&p[4], 1234); }},
        {"group claims more children than follow", [](Bytes& p) { PutLe32(&p[8], 3); }},
        {"test object claims a child",
         [](Bytes& p) {
             // The first leaf's record starts after the count (4), the group's three fields (12)
             // and the group's own bytes. With a group length of 20 that is 36, its child count
             // being at 40 and its length at 44.
             const uint32_t groupLength = Le32(&p[12]);
             PutLe32(&p[4 + 12 + groupLength + 4], 1);
         }},
        {"record count past the payload", [](Bytes& p) { PutLe32(&p[0], 4); }},
        {"archive bytes shorter than the loader reads",
         [](Bytes& p) {
             // Same way to the first leaf's record, this time to its length field, which is cut to
             // two bytes.
             const uint32_t groupLength = Le32(&p[12]);
             PutLe32(&p[4 + 12 + groupLength + 8], 2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes damaged = EditChunk(bytes, vobj, c.edit);
        CFrameSet read;
        EXPECT_EQ(ReadOwnAnimation(&read, damaged.data(), damaged.size(), nullptr, FALSE),
                  VE_FILE_CORRUPTED);
        EXPECT_EQ(read.GetFrameCount(), 0);
        // Objects loaded before the fault was met must not stay behind in the store either.
        EXPECT_EQ(StoreText(read, 0), "");
    }
    // The undamaged file is refused as well once nobody can load its kind, rather than being read
    // without the object.
    SetVectorObjectArchiver(kTestKind, nullptr);
    CFrameSet read;
    EXPECT_EQ(ReadOwnAnimation(&read, bytes.data(), bytes.size(), nullptr, FALSE),
              VE_FILE_CORRUPTED);
    SetVectorObjectArchiver(kTestKind, &m_archiver);
}

// ---------------------------------------------------------------------------------------------
// Refusals

class OwnFileRefusal : public PaliskTest
{
  protected:
    // The answer for the bytes; the target must be left empty whatever it held.
    VeloqErrorCode ReadAnswer(const Bytes& bytes, BOOL firstFrameOnly = FALSE)
    {
        // The target starts with a frame of its own, so an empty set after a failure proves that
        // the reader cleared it and not merely that it added nothing.
        CFrameSet target;
        BuildAnimation(target, {1, 3, 3, 0, true, 1});
        const VeloqErrorCode code =
            ReadOwnAnimation(&target, bytes.data(), bytes.size(), nullptr, firstFrameOnly);
        if (code != VE_SUCCESS) {
            EXPECT_EQ(target.GetFrameCount(), 0) << "a failed read left frames";
        }
        return code;
    }
    Bytes Sample()
    {
        CFrameSet set;
        BuildAnimation(set, {2, 6, 5, 1, true, 8});
        return Write(set);
    }
};

TEST_F(OwnFileRefusal, AFileCutAnywhereIsRefused)
{
    const Bytes bytes = Sample();
    // These four fall inside the 16-byte header. The loop then cuts each chunk before its id,
    // within the id, after the length, halfway through the payload and two bytes into the CRC.
    std::vector<size_t> cuts = {0, 1, 8, 15};
    for (const ChunkAt& chunk : Chunks(bytes)) {
        cuts.push_back(chunk.offset);
        cuts.push_back(chunk.offset + 3);
        cuts.push_back(chunk.offset + 8);
        cuts.push_back(chunk.offset + 8 + chunk.length / 2);
        cuts.push_back(chunk.offset + 8 + chunk.length + 2);
    }
    for (size_t cut : cuts) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        // The cap keeps the part at least one byte short of the whole file, so no cut can turn
        // into a complete file.
        const Bytes part(bytes.begin(), bytes.begin() + std::min(cut, bytes.size() - 1));
        const VeloqErrorCode code = ReadAnswer(part);
        // Without a whole header the file isn't taken for one of this kind; from 16 bytes on it
        // is, but damaged. A cut at the first chunk leaves just the header and already gives the
        // second answer.
        EXPECT_EQ(code, part.size() < 16 ? VE_INVALID_HEADER : VE_FILE_CORRUPTED);
    }
}

TEST_F(OwnFileRefusal, AFlippedByteInEveryKindOfChunkIsRefused)
{
    const Bytes bytes = Sample();
    std::map<std::string, size_t> firstOf;
    // emplace keeps an entry that is already there, so the first chunk of each id counts.
    for (const ChunkAt& chunk : Chunks(bytes))
        firstOf.emplace(chunk.id, chunk.offset);
    for (const char* id : {"ANIM", "PALG", "FRAM", "NENT", "LAYR", "END "}) {
        // Must stop the test: looking up a missing id in the map would add it with offset 0, and
        // the damage would land in the file header.
        ASSERT_TRUE(firstOf.count(id)) << id;
        const size_t offset = firstOf[id];
        const uint32_t length = Le32(&bytes[offset + 4]);
        // In the payload (or, for the empty END, in the CRC) and in the id.
        for (size_t at : {offset + 8 + length / 2, offset + 8 + length, offset + 1}) {
            SCOPED_TRACE(std::string(id) + " byte " + std::to_string(at - offset));
            Bytes damaged = bytes;
            // Flipping a bit is certain to change the byte, whatever it held; writing a fixed
            // value might not. Damage to the id counts too, as the CRC covers it.
            damaged[at] ^= 0x10;
            EXPECT_EQ(ReadAnswer(damaged), VE_FILE_CORRUPTED);
        }
    }
}

TEST_F(OwnFileRefusal, CraftedFieldsGiveTheirAnswers)
{
    const Bytes bytes = Sample();
    const size_t anim = IndexOf(bytes, "ANIM");
    const size_t fram = IndexOf(bytes, "FRAM");
    const size_t layr = IndexOf(bytes, "LAYR");
    const size_t palg = IndexOf(bytes, "PALG");
    // Some numbers behind the cases: 2^14 by 2^13 is 2^27 pixels, twice the limit; the palette
    // count bytes 1, 1 make 257; the bytes 3, 3 in PALG make 771, which is 257 times 3; three
    // frames are claimed where the sample has two. The layer count is the last field of FRAM,
    // hence the offset from the end.
    struct Case
    {
        const char* name;
        Bytes file;
        VeloqErrorCode answer;
    };
    // Changes a payload and renews its CRC, so each case reaches the check it is named for.
    auto edit = [&](size_t index, std::function<void(Bytes&)> change) {
        return EditChunk(bytes, index, change);
    };
    // Sets one byte of the file header, which lies before the chunks and outside their CRCs.
    auto header = [&](size_t at, uint8_t value) {
        Bytes out = bytes;
        out[at] = value;
        return out;
    };
    Bytes lengthPast = bytes;
    // Written straight into the file, because EditChunk would put the true length back.
    PutLe32(&lengthPast[Chunks(bytes)[layr].offset + 4], 0x7FFFFFF0u);
    // ANIM fields: width 0, height 4, depth 8, grey 10, background 11, transparent 15, plays 16,
    // mode 18, extra 22, current frame 26, current layer 30, frames 34, entries 38.
    const Case cases[] = {
        {"bad magic", header(1, 'X'), VE_INVALID_HEADER},
        {"newer major version", header(8, 2), VE_FILTER_VERSION},
        {"length past the file", lengthPast, VE_FILE_CORRUPTED},
        {"5001 frames", edit(anim, [](Bytes& p) { PutLe32(&p[34], 5001); }), VE_OUT_OF_MEMORY},
        {"more frames than chunks", edit(anim, [](Bytes& p) { PutLe32(&p[34], 3); }),
         VE_FILE_CORRUPTED},
        {"above 2^26 pixels",
         edit(anim, [](Bytes& p) { PutLe32(&p[0], 1 << 14), PutLe32(&p[4], 1 << 13); }),
         VE_OUT_OF_MEMORY},
        {"format palette of 257", edit(anim, [](Bytes& p) { p[38] = 1, p[39] = 1; }),
         VE_FILE_CORRUPTED},
        {"text above 64 KiB",
         edit(anim,
              [](Bytes& p) {
                  // The text follows the 40 fixed bytes and four bytes for each palette entry, the
                  // entries being counted in two bytes at 38. With two entries its length field is
                  // at 48.
                  const size_t text = 40 + 4 * (p[38] | p[39] << 8);
                  PutLe32(&p[text], 65537);
              }),
         VE_FILE_CORRUPTED},
        {"global palette of 257 colours", edit(palg, [](Bytes& p) { p[1] = 0x03, p[2] = 0x03; }),
         VE_FILE_CORRUPTED},
        {"101 layers", edit(fram, [](Bytes& p) { PutLe32(&p[p.size() - 4], 101); }),
         VE_OUT_OF_MEMORY},
        {"inflated length past the cap", edit(layr, [](Bytes& p) { PutLe32(&p[4], 1u << 30); }),
         VE_OUT_OF_MEMORY},
        {"record longer than the loader reads",
         edit(layr,
              [](Bytes& p) {
                  // Moves one byte from the second length to the first, so their sum stays the
                  // same and can't give the fault away. The next case lowers the second alone, and
                  // there the sum is one too small.
                  PutLe32(&p[4], Le32(&p[4]) + 1);
                  PutLe32(&p[8], Le32(&p[8]) - 1);
              }),
         VE_FILE_CORRUPTED},
        {"inflated length short of the stream",
         edit(layr, [](Bytes& p) { PutLe32(&p[8], Le32(&p[8]) - 1); }), VE_FILE_CORRUPTED},
        {"a payload with a byte left over", edit(palg, [](Bytes& p) { p.push_back(0); }),
         VE_FILE_CORRUPTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadAnswer(c.file), c.answer);
    }
}

TEST_F(OwnFileRefusal, TheReadBudgetIsChargedBeforeTheBlocks)
{
    const Bytes bytes = Sample();
    // A quarter of the file's size can't be enough for the whole file, and the answer has to name
    // the budget rather than damage or lack of memory.
    SetReadBudgetLimit(bytes.size() / 4);
    EXPECT_EQ(ReadAnswer(bytes), VE_READ_BUDGET_EXCEEDED);
    // The limit lies outside the fixture and would go on to the next tests. The same bytes then
    // read well, so the refusal was due to the limit alone.
    SetReadBudgetLimit(0);
    EXPECT_EQ(ReadAnswer(bytes), VE_SUCCESS);
}

TEST_F(OwnFileRefusal, ANewerMinorVersionSkipsUnknownChunks)
{
    CFrameSet original;
    BuildAnimation(original, {2, 6, 5, 1, true, 8});
    const Bytes bytes = Write(original);
    const Bytes extra = MakeChunk("XTRA", {1, 2, 3, 4, 5});
    // The extra chunk goes in right before the first FRAM, between two whole chunks, so its
    // neighbours keep their lengths and CRCs.
    Bytes withChunk(bytes.begin(), bytes.begin() + Chunks(bytes)[IndexOf(bytes, "FRAM")].offset);
    withChunk.insert(withChunk.end(), extra.begin(), extra.end());
    withChunk.insert(withChunk.end(), bytes.begin() + Chunks(bytes)[IndexOf(bytes, "FRAM")].offset,
                     bytes.end());

    EXPECT_EQ(ReadAnswer(withChunk), VE_FILE_CORRUPTED) << "an unknown chunk at this version";
    // The version is in the file header, so no CRC has to be renewed. This one byte makes the
    // difference between refusing and skipping the chunk.
    withChunk[10] = 1; // minor version 1
    CFrameSet read;
    ASSERT_EQ(ReadOwnAnimation(&read, withChunk.data(), withChunk.size(), nullptr, FALSE),
              VE_SUCCESS);
    EXPECT_EQ(Describe(read), Describe(original));
    // The skipped chunk's CRC is still checked.
    withChunk[Chunks(bytes)[IndexOf(bytes, "FRAM")].offset + 9] ^= 1;
    // The extra chunk begins where FRAM began in the original bytes, so that offset plus 9 is its
    // second payload byte, changed from 2 to 3. Skipping a chunk doesn't excuse it from being
    // intact.
    EXPECT_EQ(ReadAnswer(withChunk), VE_FILE_CORRUPTED);
}

TEST_F(OwnFileRefusal, AFailedFileReadLeavesTheTargetEmpty)
{
    TempFolder folder;
    const std::string path = folder.File("cut.kinemo");
    Bytes bytes = Sample();
    // The empty END chunk takes 12 bytes, so dropping 20 also takes the last eight of the chunk
    // before it.
    bytes.resize(bytes.size() - 20);
    WriteBytes(path, bytes);
    CFrameSet target;
    BuildAnimation(target, {2, 3, 3, 0, true, 1});
    EXPECT_EQ(ReadOwnAnimationFile(&target, path.c_str(), nullptr, FALSE), VE_FILE_CORRUPTED);
    EXPECT_EQ(target.GetFrameCount(), 0);
    EXPECT_EQ(ReadOwnAnimationFile(&target, folder.File("missing.kinemo").c_str(), nullptr, FALSE),
              VE_FILE_NOT_ACCESSIBLE);
}

// ---------------------------------------------------------------------------------------------
// Safe writing and modes

int StopAtSecondFrame(StatusControlBlock* block)
{
    // An answer of 1 from a progress callback cancels the work and 0 lets it go on.
    return block->m_nFrameCount == 2 ? 1 : 0;
}

int StopAtOnce(StatusControlBlock*)
{
    return 1;
}

int GoOn(StatusControlBlock*)
{
    return 0;
}

class OwnFileSaving : public PaliskTest
{
};

std::vector<std::string> FolderEntries(const std::string& folder)
{
    // The order of a directory iterator is unspecified, so the names are sorted to be comparable.
    // Files with a leading dot are listed too, which would show a hidden temporary.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(OwnFileSaving, ACancelledWriteKeepsTheOldFileAndLeavesNoTemporary)
{
    TempFolder folder;
    const std::string path = folder.File("film.kinemo");
    const std::string parent = std::filesystem::path(path).parent_path().string();
    const Bytes old = {'o', 'l', 'd'};
    WriteBytes(path, old);
    CFrameSet set;
    BuildAnimation(set, {4, 4, 4, 0, true, 1});

    StatusControlBlock status;
    status.m_pfnProgress = &StopAtSecondFrame;
    COwnAnimationFormat writer(&set);
    EXPECT_EQ(writer.SaveFile(path.c_str(), &status), VE_CANCELLED);
    // The stop came halfway through four frames, after writing had begun, so the unchanged old
    // file isn't just the result of an early refusal.
    EXPECT_EQ(status.m_nFrameCount, 2);
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(FolderEntries(parent), std::vector<std::string>{"film.kinemo"});
}

TEST_F(OwnFileSaving, FailuresAUserMeetsKeepTheOldFile)
{
    using kinemo::testing::SaveFailure;
    CFrameSet set;
    BuildAnimation(set, {6, 24, 16, 1, true, 200});
    const std::string old = "the old film";
    for (SaveFailure failure : {SaveFailure::ReadOnlyFolder, SaveFailure::FullDisk,
                                SaveFailure::FileSizeLimit, SaveFailure::Killed}) {
        SCOPED_TRACE(kinemo::testing::SaveFailureName(failure));
        TempFolder folder;
        const std::string parent = std::filesystem::path(folder.File("x")).parent_path().string();
        const auto outcome = kinemo::testing::RunSaveUnderFailure(
            failure, parent, "film.kinemo", old,
            [&](const std::string& path) {
                COwnAnimationFormat writer(&set);
                return writer.SaveFile(path.c_str()) == VE_SUCCESS;
            },
            8192);
        // Where a failure can't be brought about, it is reported and passed over instead of
        // failing the test.
        if (!outcome.skipped.empty()) {
            std::cout << "skipped: " << outcome.skipped << "\n";
            continue;
        }
        EXPECT_TRUE(outcome.oldFileIntact);
        // A killed save can't report anything or tidy up after itself, so only the old file is
        // asked for in that case, not a clean folder.
        if (failure == SaveFailure::Killed) {
            EXPECT_TRUE(outcome.killed);
        } else {
            EXPECT_TRUE(outcome.saveReportedFailure);
            // The message is evaluated only when the check fails, which means the list has an
            // entry; the index is never used on an empty one.
            EXPECT_TRUE(outcome.otherFiles.empty()) << outcome.otherFiles[0];
        }
    }
}

TEST_F(OwnFileSaving, AnExistingTargetKeepsItsMode)
{
    TempFolder folder;
    const std::string path = folder.File("private.kinemo");
    WriteBytes(path, {'x'});
    // Owner-only access is set before saving. If the save puts a new file in the old one's place,
    // that file has to take over this mode, or a private animation would become readable to
    // others.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write);
    CFrameSet set;
    BuildAnimation(set, {1, 4, 4, 0, true, 1});
    COwnAnimationFormat writer(&set);
    ASSERT_EQ(writer.SaveFile(path.c_str()), VE_SUCCESS);
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(ReadBytes(path), Write(set));
}

TEST_F(OwnFileSaving, ProgressRisesPerFrameToOneHundred)
{
    CFrameSet set;
    BuildAnimation(set, {4, 4, 4, 0, true, 1});
    // The callback is a plain function pointer and can't capture anything, so the list travels in
    // a type derived from the status block. The cast back is valid because the block handed to the
    // callback is this very object.
    struct Seen : StatusControlBlock
    {
        std::vector<int> positions;
    } status;
    status.m_pfnProgress = [](StatusControlBlock* block) {
        static_cast<Seen*>(block)->positions.push_back(block->m_nPosition);
        return 0;
    };
    Bytes bytes;
    ASSERT_EQ(WriteOwnAnimation(set, &bytes, &status), VE_SUCCESS);
    // Four frames make steps of 100 / 4 = 25. The exact list also proves one call for each frame
    // and none before the first or after the last.
    EXPECT_EQ(status.positions, (std::vector<int>{25, 50, 75, 100}));
    EXPECT_EQ(status.m_nFrameCount, 4);
}

class OwnFileModes : public PaliskTest
{
};

TEST_F(OwnFileModes, FirstFrameOnlyReadsFrameZeroAlone)
{
    CFrameSet original;
    BuildAnimation(original, {3, 5, 4, 1, true, 10});
    const Bytes bytes = Write(original);
    CFrameSet firstOnly;
    // The target holds another animation beforehand, so the read has to replace it and not add to
    // it.
    BuildAnimation(firstOnly, {1, 5, 4, 0, false, 1});
    ASSERT_EQ(ReadOwnAnimation(&firstOnly, bytes.data(), bytes.size(), nullptr, TRUE), VE_SUCCESS);
    // Deletes from the back, since removing frame 1 first would move frame 2 into its place. The
    // current frame is then set alike in both sets, so that the comparison doesn't depend on it.
    original.DeleteFrame(2);
    original.DeleteFrame(1);
    original.SetCurrentFrame(0);
    firstOnly.SetCurrentFrame(0);
    EXPECT_EQ(Describe(firstOnly), Describe(original));

    // Everything past the first frame may be missing or damaged.
    const auto chunks = Chunks(bytes);
    // Collects the offsets of all the frames; entry 1 is where the second frame begins and a
    // first-frame read may stop.
    std::vector<size_t> secondFrame;
    for (size_t i = 0; i < chunks.size(); ++i)
        if (chunks[i].id == "FRAM")
            secondFrame.push_back(chunks[i].offset);
    ASSERT_GE(secondFrame.size(), 2u);
    for (size_t cut : {secondFrame[1], secondFrame[1] + 5, secondFrame[1] + 20,
                       chunks[IndexOf(bytes, "END ")].offset}) {
        const Bytes part(bytes.begin(), bytes.begin() + cut);
        CFrameSet fromCut;
        EXPECT_EQ(ReadOwnAnimation(&fromCut, part.data(), part.size(), nullptr, TRUE), VE_SUCCESS)
            << "cut at " << cut;
        EXPECT_EQ(fromCut.GetFrameCount(), 1);
    }
    Bytes damaged = bytes;
    // Byte 10 of the chunk is in its payload, so the CRC no longer fits. The first-frame read
    // doesn't notice, while the full read of the same bytes refuses them.
    damaged[secondFrame[1] + 10] ^= 0x55;
    CFrameSet fromDamaged;
    EXPECT_EQ(ReadOwnAnimation(&fromDamaged, damaged.data(), damaged.size(), nullptr, TRUE),
              VE_SUCCESS);
    EXPECT_EQ(ReadOwnAnimation(&fromDamaged, damaged.data(), damaged.size(), nullptr, FALSE),
              VE_FILE_CORRUPTED);

    // Through the format object in its first-frame mode.
    TempFolder folder;
    const std::string path = folder.File("preview.kinemo");
    WriteBytes(path, bytes);
    InstallOwnFileReader();
    CFrameSet byObject;
    COwnAnimationFormat reader(&byObject);
    ASSERT_EQ(reader.Open(path.c_str(), StreamMode::ReadingFirstFrame), VE_SUCCESS);
    EXPECT_EQ(reader.Read(), VE_SUCCESS);
    EXPECT_EQ(byObject.GetFrameCount(), 1);
    SetFrameSetFileReader(nullptr);
}

TEST_F(OwnFileModes, ACallbackAnswerOfOneStopsTheReadWithAnEmptyTarget)
{
    CFrameSet original;
    BuildAnimation(original, {3, 5, 4, 0, true, 10});
    const Bytes bytes = Write(original);
    StatusControlBlock status;
    status.m_pfnProgress = &StopAtOnce;
    CFrameSet read;
    EXPECT_EQ(ReadOwnAnimation(&read, bytes.data(), bytes.size(), &status, FALSE), VE_CANCELLED);
    EXPECT_EQ(read.GetFrameCount(), 0);
    // The status block that was cancelled is used again: an earlier cancellation must not stick to
    // it, and the position has to reach 100.
    status.m_pfnProgress = &GoOn;
    EXPECT_EQ(ReadOwnAnimation(&read, bytes.data(), bytes.size(), &status, FALSE), VE_SUCCESS);
    EXPECT_EQ(status.m_nPosition, 100);
}

TEST_F(OwnFileModes, TheFormatObjectRefusesWithoutAFile)
{
    CFrameSet set;
    COwnAnimationFormat format(&set);
    EXPECT_EQ(format.Read(), VE_INVALID_PARAMETER);
    EXPECT_EQ(format.Open("", StreamMode::Reading), VE_INVALID_PARAMETER);
    // The failed Open is remembered, and a Read after it gives the same answer as one on an object
    // that was never opened.
    EXPECT_TRUE(format.IsRefused());
    EXPECT_EQ(format.Read(), VE_INVALID_PARAMETER);
}

} // namespace
