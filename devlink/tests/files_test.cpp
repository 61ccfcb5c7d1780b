// File information, headers and contents, and the listing from the device's index file.
#include "device_fixture.h"

#include <numeric>

namespace devlink::tests {
namespace {

using DeviceFiles = DeviceTest;

// Byte i is seed + 7 * i cut to eight bits, so Pattern(4, 1) gives 1, 8, 15, 22. Two different
// seeds differ at every index, and neighbouring bytes differ too, so a swapped block or a copy
// shifted by one byte fails the comparison.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t index = 0; index < size; ++index)
        bytes[index] = static_cast<uint8_t>(seed + index * 7);
    return bytes;
}

// Info and header get different seeds, 1 and 2, so a test can tell which of the two blocks a call
// handed back. The contents are left as they are; tests that read data fill them in themselves.
SimulatedFile FileOfType(uint8_t type)
{
    SimulatedFile file;
    file.type = type;
    file.info = Pattern(kFileInfoSize, 1);
    file.header = Pattern(kFileHeaderSize, 2);
    return file;
}

// The device's type byte and the kind a call gives back.
struct KindCase
{
    // Types 3 to 6 are the handled ones and map to type + 102, so 3 gives 105 and 6 gives 108.
    uint8_t type;
    int16_t kind; // 0: not a kind the calls handle
};

void PrintTo(const KindCase& kind, std::ostream* out)
{
    *out << "type " << int{kind.type};
}

class DeviceFileKinds : public DeviceTest, public ::testing::WithParamInterface<KindCase>
{
};

// The file exists in every case; only its type byte decides whether the call accepts it.
TEST_P(DeviceFileKinds, MapTheTypeByte)
{
    device.SetFile("\\ANIM\\F.BIN", FileOfType(GetParam().type));
    // Starts at a value no case expects, so the 0 for an unhandled type must have been written by
    // the call.
    int16_t kind = -1;
    // The filler marks bytes the call leaves alone, both in a refused call and in the one field
    // that is kept on success.
    std::vector<uint8_t> info(kFileInfoSize, 0x5A);
    session.GetFileInfo("/ANIM/F.BIN", &kind, info.data());
    EXPECT_EQ(kind, GetParam().kind);
    // A type outside 3 to 6 is reported exactly like a missing file, and the caller's info block
    // must keep its filler.
    if (GetParam().kind == 0) {
        EXPECT_EQ(Last(), (Result{kStatusWordFileMissing, 0, kDetailFileMissing}));
        EXPECT_EQ(info, std::vector<uint8_t>(kFileInfoSize, 0x5A));
        return;
    }
    EXPECT_EQ(Last(), (Result{0, 0, 0}));
    // Everything comes from the device except the third 32-bit field, which keeps the caller's.
    std::vector<uint8_t> expected = Pattern(kFileInfoSize, 1);
    // Bytes 8 to 11 are the third 32-bit field. The device's pattern holds 57, 64, 71, 78 there,
    // so a plain copy of the whole block would fail against the filler.
    std::fill(expected.begin() + 8, expected.begin() + 12, 0x5A);
    EXPECT_EQ(info, expected);
}

// 2 and 7 sit just outside the handled range, and 0 and 255 are the ends of the byte.
INSTANTIATE_TEST_SUITE_P(TypeBytes, DeviceFileKinds,
                         ::testing::Values(KindCase{0, 0}, KindCase{1, 0}, KindCase{2, 0},
                                           KindCase{3, 105}, KindCase{4, 106}, KindCase{5, 107},
                                           KindCase{6, 108}, KindCase{7, 0}, KindCase{255, 0}),
                         [](const ::testing::TestParamInfo<KindCase>& info) {
                             // Test names must be unique within the suite; the type byte differs
                             // in each case, giving names such as type3.
                             return "type" + std::to_string(info.param.type);
                         });

TEST_F(DeviceFiles, MissingFileIsReportedAsSuch)
{
    int16_t kind = -1;
    uint8_t info[kFileInfoSize] = {};
    uint8_t header[kFileHeaderSize] = {};
    session.GetFileInfo("NOFILE.FLC", &kind, info);
    EXPECT_EQ(Last(), (Result{kStatusWordFileMissing, 0, kDetailFileMissing}));
    EXPECT_EQ(kind, 0);
    // Set back to -1 because the first call already left 0 here; otherwise the second check would
    // pass without the header call writing anything.
    kind = -1;
    session.ReadFileHeader("NOFILE.FLC", &kind, header);
    EXPECT_EQ(Last(), (Result{kStatusWordFileMissing, 0, kDetailFileMissing}));
    EXPECT_EQ(kind, 0);
    // The path travels like a listing's.
    const auto requests = device.FramesWith(code::kFileInfo, kKindRequest);
    // Both calls have run by now, yet just one kFileInfo request is expected: the header call must
    // not send that command.
    ASSERT_EQ(requests.size(), 1u);
    // The bare name gains the device prefix and a backslash before it travels.
    EXPECT_EQ(requests[0].payload, Body("DEVICE:\\NOFILE.FLC"));
}

// Covers the header alone and then both blocks in one call, which must agree with each other for
// the same file.
TEST_F(DeviceFiles, HeaderAndInfoComeTogether)
{
    device.SetFile("\\A.FLC", FileOfType(4));
    int16_t kind = 0;
    std::vector<uint8_t> header(kFileHeaderSize, 0);
    session.ReadFileHeader("/A.FLC", &kind, header.data());
    ASSERT_EQ(Last(), (Result{0, 0, 0}));
    EXPECT_EQ(kind, 106);
    EXPECT_EQ(header, Pattern(kFileHeaderSize, 2));

    std::vector<uint8_t> info(kFileInfoSize, 0);
    // Clears the first call's result, so the header compared below can only come from the combined
    // call.
    std::fill(header.begin(), header.end(), 0);
    session.GetFileInfoAndHeader("/A.FLC", &kind, info.data(), header.data());
    ASSERT_EQ(Last(), (Result{0, 0, 0}));
    EXPECT_EQ(header, Pattern(kFileHeaderSize, 2));
    std::vector<uint8_t> expectedInfo = Pattern(kFileInfoSize, 1);
    // The info buffer started as zeros, so the kept third field is zero here, where the type byte
    // test expects its 0x5A filler.
    std::fill(expectedInfo.begin() + 8, expectedInfo.begin() + 12, 0);
    EXPECT_EQ(info, expectedInfo);
}

TEST_F(DeviceFiles, HeaderOfTheWrongSizeIsABadReply)
{
    SimulatedFile file = FileOfType(5);
    // One byte short is enough: the reply must carry a header of exactly kFileHeaderSize.
    file.header.resize(kFileHeaderSize - 1);
    device.SetFile("\\A.FLC", file);
    int16_t kind = 0;
    std::vector<uint8_t> header(kFileHeaderSize, 0xCC);
    session.ReadFileHeader("A.FLC", &kind, header.data());
    // A malformed reply puts the same code in all three parts of the result, unlike a missing
    // file, whose three values differ.
    EXPECT_EQ(Last(), (Result{kStatusBadReply, kStatusBadReply, kStatusBadReply}));
    // The size is checked before anything is copied, so a short header leaves no partial data
    // behind.
    EXPECT_EQ(header, std::vector<uint8_t>(kFileHeaderSize, 0xCC));
}

// The device's current file: the header's size follows the kind.
struct CurrentCase
{
    const char* name;
    uint8_t type;
    // How many header bytes the simulated device holds, which may disagree with what the kind
    // calls for.
    size_t headerSent;
    // Passed in through the length argument as the caller's room; the buffer itself is larger when
    // this is 360.
    int capacity;
    Result result;
    // Compared only in the cases that succeed; the zeros in the failing rows are not checked.
    int length; // the header length given back
};

void PrintTo(const CurrentCase& current, std::ostream* out)
{
    *out << current.name;
}

class DeviceCurrentFile : public DeviceTest, public ::testing::WithParamInterface<CurrentCase>
{
};

TEST_P(DeviceCurrentFile, GivesTheHeaderOfItsKind)
{
    const CurrentCase& current = GetParam();
    SimulatedFile file = FileOfType(current.type);
    // Replaces the header from FileOfType with one of the case's own size, and with seed 3 so that
    // it differs from the info pattern.
    file.header = Pattern(current.headerSent, 3);
    device.SetCurrentFile(file);

    // Runs the case through both entry points, which must give the same result, kind and header.
    for (bool withInfo : {false, true}) {
        SCOPED_TRACE(withInfo ? "with info" : "header only");
        int16_t kind = 0;
        // Holds the large header whatever room the case announces, so a write past the announced
        // room changes filler bytes the comparison sees.
        std::vector<uint8_t> header(kLargeFileHeaderSize, 0xCC);
        std::vector<uint8_t> info(kFileInfoSize, 0);
        // The length works both ways: the room goes in and the header's size comes back. It is set
        // anew in each round because the call may have changed it.
        int length = current.capacity;
        if (withInfo)
            session.GetCurrentFileInfoAndHeader(&kind, info.data(), header.data(), &length);
        else
            session.ReadCurrentFileHeader(&kind, header.data(), &length);
        EXPECT_EQ(Last(), current.result);
        // Type 6 gives 105 + 6 - 3 = 108. The kind is expected in the refused cases too, so it has
        // to be given back even when no header can be.
        EXPECT_EQ(kind, static_cast<int16_t>(105 + current.type - 3));
        if (current.result.statusWord != 0) {
            // A refused header must not be copied in part, not even the portion that would fit.
            EXPECT_EQ(header, std::vector<uint8_t>(kLargeFileHeaderSize, 0xCC));
            continue;
        }
        EXPECT_EQ(length, current.length);
        std::vector<uint8_t> expected = Pattern(current.headerSent, 3);
        // Resizing fills only the added tail, so the comparison covers the header bytes and the
        // untouched remainder at once.
        expected.resize(kLargeFileHeaderSize, 0xCC);
        EXPECT_EQ(header, expected);
        if (withInfo) {
            // A spot check that the info block arrived: its first byte is the seed 1, while the
            // header begins with 3.
            EXPECT_EQ(info[0], Pattern(kFileInfoSize, 1)[0]);
        }
    }
}

// Kind 108 needs 368 header bytes and kind 107 needs 360. Room of 360 for kind 108 gives 104,
// while a 360-byte header sent for kind 108 gives 103 although the room is ample. Kinds 105 and
// 106 have no current header and end as a missing file.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DeviceCurrentFile,
    ::testing::Values(
        CurrentCase{"kind108", 6, 368, 368, {0, 0, 0}, 368},
        CurrentCase{"kind107", 5, 360, 368, {0, 0, 0}, 360},
        CurrentCase{"kind107_exact_room", 5, 360, 360, {0, 0, 0}, 360},
        CurrentCase{"kind108_room_too_small", 6, 368, 360, {104, 104, 104}, 0},
        CurrentCase{"kind108_short_header", 6, 360, 368, {103, 103, 103}, 0},
        CurrentCase{"kind106_has_no_header", 4, 0, 368, {kStatusWordFileMissing, 0, 404}, 0},
        CurrentCase{"kind105_has_no_header", 3, 0, 368, {kStatusWordFileMissing, 0, 404}, 0}),
    [](const ::testing::TestParamInfo<CurrentCase>& info) { return info.param.name; });

TEST_F(DeviceFiles, CurrentFileInfoNeedsNoPath)
{
    device.SetCurrentFile(FileOfType(3));
    int16_t kind = 0;
    std::vector<uint8_t> info(kFileInfoSize, 0);
    session.GetCurrentFileInfo(&kind, info.data());
    ASSERT_EQ(Last(), (Result{0, 0, 0}));
    EXPECT_EQ(kind, 105);
    // Byte 13 lies behind the kept field in bytes 8 to 11, so it must come from the device: 1 + 13
    // * 7 = 92.
    EXPECT_EQ(info[13], Pattern(kFileInfoSize, 1)[13]);
    // The request still has the usual body, built for an empty path.
    EXPECT_EQ(device.FramesWith(code::kCurrentInfo, kKindRequest)[0].payload, Body(""));
}

TEST_F(DeviceFiles, ReadsDataUpToTheRoomGiven)
{
    // Type 1 is not a kind the info calls handle, but reading data does not depend on the type.
    SimulatedFile file = FileOfType(1);
    file.contents = Pattern(1000, 9);
    device.SetFile("\\ANIM\\DATA.BIN", file);

    struct Read
    {
        int room;
        int expected;
    };
    // Room beyond the file, exactly its size, less than it, and none. The length given back is the
    // smaller of room and file size, and a cut-off read still counts as success.
    for (const Read read : {Read{4096, 1000}, Read{1000, 1000}, Read{10, 10}, Read{0, 0}}) {
        // The spare byte reveals a write past the room, and keeps the buffer from being empty when
        // the room is 0.
        std::vector<uint8_t> destination(static_cast<size_t>(read.room) + 1, 0xCC);
        int length = read.room;
        session.ReadFileData("ANIM/DATA.BIN", &length, destination.data());
        EXPECT_EQ(Last(), (Result{0, 0, 0}));
        ASSERT_EQ(length, read.expected);
        std::vector<uint8_t> expected = Pattern(static_cast<size_t>(read.expected), 9);
        // Everything after the expected bytes must still be filler; with room 4096 that is 3097
        // bytes, the spare one included.
        expected.resize(destination.size(), 0xCC);
        EXPECT_EQ(destination, expected);
        // The room travels big-endian behind the path field.
        const auto requests = device.FramesWith(code::kReadData, kKindRequest);
        // Requests from earlier rounds stay in the list, so the last one belongs to this round.
        const auto& body = requests.back().payload;
        // The path field takes bytes 0 to 47 and the room bytes 48 to 51; 4096 travels as 0, 0,
        // 16, 0.
        EXPECT_EQ((uint32_t{body[48]} << 24) | (uint32_t{body[49]} << 16) |
                      (uint32_t{body[50]} << 8) | body[51],
                  static_cast<uint32_t>(read.room));
    }

    int length = 16;
    uint8_t destination[16] = {};
    session.ReadFileData("ANIM/GONE.BIN", &length, destination);
    EXPECT_EQ(Last(), (Result{kStatusWordFileMissing, 0, kDetailFileMissing}));
    // On failure the length must be cleared, or the caller would take its room of 16 for bytes
    // read.
    EXPECT_EQ(length, 0);
    // Negative room is refused with 104, the code the current-file calls give for too little room.
    // The file itself exists, so only the length can be the cause.
    length = -1;
    session.ReadFileData("ANIM/DATA.BIN", &length, destination);
    EXPECT_EQ(Last(), (Result{104, 104, 104}));
}

// The index file: quoted names after markers, each listed as a bare entry.
class DeviceIndexFile : public DeviceTest
{
  protected:
    // Stores the index file and its entry in the root folder. A nonzero announcedSize makes the
    // entry claim a size that differs from the contents; 0 means the text's true size.
    void SetIndex(const std::string& text, uint32_t announcedSize = 0)
    {
        SimulatedFile file = FileOfType(1);
        file.contents.assign(text.begin(), text.end());
        device.SetFile("\\INDEX.TXT", file);
        // Appends to the root, so a test that sets several indexes must clear root between them.
        root.push_back(
            MakeEntry("INDEX", "TXT", 0, 0, PackDate(2005, 1, 1),
                      announcedSize != 0 ? announcedSize : static_cast<uint32_t>(text.size())));
        device.SetFolder("\\", root);
    }

    // The base set-up has to be called here because this override takes its place. The two entries
    // supply the sizes and dates that listed names are given.
    void SetUp() override
    {
        DeviceTest::SetUp();
        device.SetFolder("\\ANIM", {MakeEntry("CLIP", "FLC", 0, 0, PackDate(2003, 7, 14), 4321),
                                    MakeEntry("B", "GIF", 0, 0, PackDate(2004, 1, 1), 99)});
    }

    // Kept as a member because SetFolder is handed the whole folder, not a single added entry.
    std::vector<SimulatedEntry> root;
};

// Only the first and third quoted names end up listed. The NAME line has no marker, while a space
// between marker and quote is accepted. The W name needs 52 characters once the device prefix is
// in front, over the 48-byte path field. The last name has no closing quote.
const std::string kIndexText = "[INDEX]\n"
                               "FILE=\"\\ANIM\\CLIP.FLC\"\n"
                               "NAME=\"\\ANIM\\NOT_A_MARKER.GIF\"\n"
                               "FILE= \"/ANIM/B.GIF\"\n"
                               "FILE=\"" +
                               std::string(50, 'L') +
                               "\"\n" // too long to be a name
                               "FILE=\"\\" +
                               std::string(44, 'W') +
                               "\"\n" // too long to travel
                               "FILE=\"\\MISSING.FLC\"\n"
                               "FILE=\"\"\n"
                               "FILE=\"\\UNTERMINATED.FLC\n";

TEST_F(DeviceIndexFile, ListsEveryQuotedNameAsABareEntry)
{
    SetIndex(kIndexText);
    // One record more than the capacity; the two names found leave records[2] as the first
    // unwritten one.
    auto records = Untouched(5);
    int count = 4;
    session.ListFromIndexFile(&count, records.data());
    ASSERT_EQ(Last(), (Result{0, 0, 0}));
    // MISSING.FLC could travel but has no entry on the device, so it is dropped without failing
    // the call. Backslashes in the index come back as forward slashes.
    EXPECT_EQ(Paths(records, count), (std::vector<std::string>{"/ANIM/CLIP.FLC", "/ANIM/B.GIF"}));
    EXPECT_EQ(records[0].size, 4321u);
    // Years count from 1900, so 2003 is 103.
    EXPECT_EQ(records[0].year, 103);
    EXPECT_EQ(records[1].size, 99u);
    EXPECT_TRUE(IsUntouched(records[2]));

    // The whole file was asked for.
    const auto reads = device.FramesWith(code::kReadData, kKindRequest);
    ASSERT_EQ(reads.size(), 1u);
    // The text is 243 bytes long, below 256, so the lowest byte of the big-endian room shows the
    // whole size.
    EXPECT_EQ(reads[0].payload[51], static_cast<uint8_t>(kIndexText.size()));
}

TEST_F(DeviceIndexFile, CountsTheNamesThatCanBeListed)
{
    SetIndex(kIndexText);
    int count = 0;
    session.ListFromIndexFile(&count, nullptr);
    EXPECT_EQ(Last(), (Result{0, 0, 0}));
    // The count is one higher than what a listing returns, because counting does not look up
    // whether a name exists. A caller can use it as an upper bound for the records.
    EXPECT_EQ(count, 3); // CLIP.FLC, B.GIF and MISSING.FLC
}

TEST_F(DeviceIndexFile, StopsAtTheCallersCapacity)
{
    SetIndex(kIndexText);
    auto records = Untouched(2);
    // Room for one although two names can be listed: the second is left out without an error.
    int count = 1;
    session.ListFromIndexFile(&count, records.data());
    ASSERT_EQ(Last(), (Result{0, 0, 0}));
    EXPECT_EQ(Paths(records, count), (std::vector<std::string>{"/ANIM/CLIP.FLC"}));
    EXPECT_TRUE(IsUntouched(records[1]));
}

TEST_F(DeviceIndexFile, ReadsAnIndexLargerThanTheFirstBuffer)
{
    // The only name follows 40000 spaces in a text of 40018 bytes, so it is found only if the read
    // reaches the very end. Nothing follows the closing quote, not even a line break.
    SetIndex(std::string(40000, ' ') + "FILE=\"/ANIM/B.GIF\"");
    auto records = Untouched(2);
    int count = 2;
    session.ListFromIndexFile(&count, records.data());
    ASSERT_EQ(Last(), (Result{0, 0, 0}));
    EXPECT_EQ(Paths(records, count), (std::vector<std::string>{"/ANIM/B.GIF"}));
}

TEST_F(DeviceIndexFile, WithoutNamesFindsNothing)
{
    const std::vector<std::string> texts = {"", "[INDEX]\nno names here\n",
                                            "FILE=\"\\MISSING.FLC\"\n"};
    for (const std::string& text : texts) {
        // SetIndex appends to root; without this the folder would collect an INDEX.TXT entry for
        // each round.
        root.clear();
        // An empty text would announce size 0, so a single zero byte stands in and leaves
        // something to read.
        SetIndex(text.empty() ? std::string(1, '\0') : text);
        auto records = Untouched(2);
        int count = 2;
        session.ListFromIndexFile(&count, records.data());
        // An index whose only name does not exist ends the same way as one without names.
        EXPECT_EQ(Last(), (Result{kStatusNothingFound, kStatusNothingFound, kDetailIndexEmpty}))
            << text;
        EXPECT_EQ(count, 0);
        EXPECT_TRUE(IsUntouched(records[0]));
    }
}

TEST_F(DeviceIndexFile, MissingIndexFindsNothing)
{
    // The root holds no INDEX.TXT entry, and the result is the same as for an index without usable
    // names.
    device.SetFolder("\\", {});
    int count = 2;
    auto records = Untouched(2);
    session.ListFromIndexFile(&count, records.data());
    EXPECT_EQ(Last(), (Result{kStatusNothingFound, kStatusNothingFound, kDetailIndexEmpty}));
    EXPECT_EQ(count, 0);
}

TEST_F(DeviceIndexFile, SizeBeyondTheBoundIsRefused)
{
    // Announces 64 MiB, 67108864 bytes, for a text of 243.
    SetIndex(kIndexText, 64u << 20);
    int count = 2;
    auto records = Untouched(2);
    session.ListFromIndexFile(&count, records.data());
    EXPECT_EQ(Last(), (Result{kStatusBadReply, kStatusBadReply, kStatusBadReply}));
    EXPECT_EQ(count, 0);
    // The announced size is judged before reading: no data request may go out.
    EXPECT_TRUE(device.FramesWith(code::kReadData, kKindRequest).empty());
}

TEST_F(DeviceIndexFile, ShorterFileThanAnnouncedIsReadAsFarAsItGoes)
{
    // The text has 18 bytes but 5000 are announced. The shorter read is no error, and the search
    // covers just the bytes that came.
    SetIndex("FILE=\"/ANIM/B.GIF\"", 5000);
    auto records = Untouched(2);
    int count = 2;
    session.ListFromIndexFile(&count, records.data());
    ASSERT_EQ(Last(), (Result{0, 0, 0}));
    EXPECT_EQ(Paths(records, count), (std::vector<std::string>{"/ANIM/B.GIF"}));
}

} // namespace
} // namespace devlink::tests
