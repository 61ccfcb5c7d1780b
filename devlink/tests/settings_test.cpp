// The device's settings blocks, read and written, and the calls that never reach the device.
#include "device_fixture.h"

namespace devlink::tests {
namespace {

using DeviceSettings = DeviceTest;

// Gives a block whose neighbouring bytes differ, so that shifted or swapped data is noticed. Seed
// 1 starts 1, 12, 27: 1 xor 0, 1 xor 13, 1 xor 26. Larger products keep their low eight bits.
// Blocks with different seeds differ at each index.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t index = 0; index < size; ++index)
        bytes[index] = static_cast<uint8_t>(seed ^ (index * 13));
    return bytes;
}

// Lays out 32-bit values as the device carries them, high byte first: -2 becomes FF FF FF FE.
std::vector<uint8_t> BigEndian(std::initializer_list<int32_t> values)
{
    std::vector<uint8_t> bytes;
    for (int32_t value : values) {
        // Unsigned, so that the shifts bring in zeros and a negative value keeps its bit pattern.
        const auto word = static_cast<uint32_t>(value);
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<uint8_t>(word >> shift));
    }
    return bytes;
}

// The data the device received for a write code.
std::vector<std::vector<uint8_t>> Written(const DeviceSimulator& device, uint8_t writeCode)
{
    std::vector<std::vector<uint8_t>> blocks;
    // A write's contents travel in frames of the data kind, so its request frames are left out.
    // The blocks come in the order they were logged.
    for (const auto& frame : device.FramesWith(writeCode, kKindData))
        blocks.push_back(frame.payload);
    return blocks;
}

// The three blocks have different seeds, so an answer stored in the wrong buffer does not match.
TEST_F(DeviceSettings, ReadsEachBlockAsTheDeviceSendsIt)
{
    device.SetBlock(code::kRead48, Pattern(48, 1));
    device.SetBlock(code::kRead44, Pattern(44, 2));
    device.SetBlock(code::kRead84, Pattern(84, 3));

    std::vector<uint8_t> block48(48), block44(44), block84(84);
    session.ReadBlock48(block48.data());
    EXPECT_EQ(Last(), (Result{0, 0, 0}));
    EXPECT_EQ(block48, Pattern(48, 1));
    session.ReadBlock44(block44.data());
    EXPECT_EQ(block44, Pattern(44, 2));
    session.ReadBlock84(block84.data());
    EXPECT_EQ(block84, Pattern(84, 3));

    // Cleared, so that the combined read has to fill both blocks itself and cannot pass on what
    // the single reads left.
    std::fill(block48.begin(), block48.end(), 0);
    std::fill(block44.begin(), block44.end(), 0);
    session.ReadBlocks48And44(block48.data(), block44.data());
    EXPECT_EQ(Last(), (Result{0, 0, 0}));
    EXPECT_EQ(block48, Pattern(48, 1));
    EXPECT_EQ(block44, Pattern(44, 2));
}

// A reply one byte short is refused as a whole: the 47 bytes that did arrive are not copied to the
// caller.
TEST_F(DeviceSettings, ShortBlockIsABadReply)
{
    device.SetBlock(code::kRead48, Pattern(47, 1));
    // The fill shows afterwards whether the buffer was touched.
    std::vector<uint8_t> block(48, 0xCC);
    session.ReadBlock48(block.data());
    EXPECT_EQ(Last(), (Result{kStatusBadReply, kStatusBadReply, kStatusBadReply}));
    EXPECT_EQ(block, std::vector<uint8_t>(48, 0xCC));
}

// The session turns the five values into host integers and ends the name itself when the device
// does not.
TEST_F(DeviceSettings, ValuesAreBigEndianAndTheNameAlwaysEnds)
{
    std::vector<uint8_t> reply = BigEndian({1, -2, 0x7FFFFFFF, 0, 123456});
    reply.resize(reply.size() + kNameBlockSize, 'X'); // a name without its terminating zero
    device.SetBlock(code::kReadValuesAndName, reply);

    int32_t values[kValueCount] = {};
    char name[kNameBlockSize];
    // No zero bytes in the buffer, so that the end of the string must have been written by the
    // call.
    std::memset(name, 0x55, sizeof name);
    session.ReadValuesAndName(values, name);
    ASSERT_EQ(Last(), (Result{0, 0, 0}));
    EXPECT_EQ(std::vector<int32_t>(values, values + kValueCount),
              (std::vector<int32_t>{1, -2, 0x7FFFFFFF, 0, 123456}));
    // The last byte of the name block gives way to the terminating zero, which leaves 32 letters.
    EXPECT_EQ(std::string(name), std::string(32, 'X'));
}

// One call collects four replies, and a single result stands for them all.
TEST_F(DeviceSettings, ReadsAllBlocksInOneCall)
{
    device.SetBlock(code::kRead48, Pattern(48, 1));
    device.SetBlock(code::kRead44, Pattern(44, 2));
    std::vector<uint8_t> reply = BigEndian({5, 4, 3, 2, 1});
    const std::string text = "DEVICE NAME";
    reply.insert(reply.end(), text.begin(), text.end());
    // Fills the name up to its full block. After the 11 characters of the text, kNameBlockSize
    // less 11 zeros follow, because the reply has a fixed length.
    reply.resize(reply.size() + kNameBlockSize - text.size(), 0);
    device.SetBlock(code::kReadValuesAndName, reply);
    device.SetBlock(code::kRead84, Pattern(84, 3));

    std::vector<uint8_t> block48(48), block44(44), block84(84);
    int32_t values[kValueCount] = {};
    char name[kNameBlockSize] = {};
    session.ReadAllBlocks(block48.data(), block44.data(), values, name, block84.data());
    ASSERT_EQ(Last(), (Result{0, 0, 0}));
    EXPECT_EQ(block48, Pattern(48, 1));
    EXPECT_EQ(block44, Pattern(44, 2));
    // The first and last values differ, so a reversed order would show.
    EXPECT_EQ(values[0], 5);
    EXPECT_EQ(values[4], 1);
    EXPECT_STREQ(name, "DEVICE NAME");
    EXPECT_EQ(block84, Pattern(84, 3));
}

// Each write is compared with the data frames the simulator logged, so this covers the bytes sent
// and not only the status.
TEST_F(DeviceSettings, WritesTravelAsData)
{
    // Negative values test the sign, and the last value has four different bytes, which would show
    // a wrong byte order.
    const int32_t values[kValueCount] = {10, -20, 30, -40, 0x12345678};
    session.WriteValues(values);
    EXPECT_EQ(Last(), (Result{0, 0, 0}));
    EXPECT_EQ(Written(device, code::kWriteValues),
              (std::vector<std::vector<uint8_t>>{BigEndian({10, -20, 30, -40, 0x12345678})}));

    char name[kNameBlockSize];
    std::memset(name, 'N', sizeof name); // the last byte is always sent as zero
    session.WriteName(name);
    EXPECT_EQ(Last(), (Result{0, 0, 0}));
    std::vector<uint8_t> expectedName(kNameBlockSize, 'N');
    expectedName.back() = 0;
    EXPECT_EQ(Written(device, code::kWriteName), (std::vector<std::vector<uint8_t>>{expectedName}));

    // The plain 84-byte write sends any block.
    const std::vector<uint8_t> block84 = Pattern(84, 7);
    // This pattern has 0x6F and 0x72 at offsets 8 and 9, where the checked writes demand 1. It
    // goes out all the same, because this call makes no such check.
    session.WriteBlock84(block84.data());
    EXPECT_EQ(Last(), (Result{0, 0, 0}));
    EXPECT_EQ(Written(device, code::kWrite84), (std::vector<std::vector<uint8_t>>{block84}));
}

// A successful write also updates the session's own copy, so GetParameter2 returns the new value.
// -77 travels as FF FF FF B3.
TEST_F(DeviceSettings, WrittenValueBecomesParameter2)
{
    session.WriteValue(-77);
    ASSERT_EQ(Last(), (Result{0, 0, 0}));
    EXPECT_EQ(Written(device, code::kWriteValue),
              (std::vector<std::vector<uint8_t>>{BigEndian({-77})}));
    int parameter2 = 0;
    session.GetParameter2(&parameter2);
    EXPECT_EQ(parameter2, -77);
}

// The writes that check their block first: the 16-bit field at offset 8 must be 1.
struct CheckedCase
{
    // The byte at offset 8. The field is stored low byte first, unlike the values elsewhere in
    // this file.
    uint8_t low;
    // The byte at offset 9, worth 256 times as much.
    uint8_t high;
    bool sent;
};

void PrintTo(const CheckedCase& check, std::ostream* out)
{
    *out << "field " << (check.low | (check.high << 8));
}

class DeviceCheckedWrites : public DeviceTest, public ::testing::WithParamInterface<CheckedCase>
{
};

// Puts the same field into each kind of checked write and expects them to agree: a valid field is
// sent, and another one is refused with nothing logged for the write codes.
TEST_P(DeviceCheckedWrites, SendOnlyAValidBlock)
{
    const CheckedCase& check = GetParam();
    const Result expected =
        check.sent ? Result{0, 0, 0}
                   : Result{kStatusInvalidArgument, kStatusInvalidArgument, kStatusInvalidArgument};
    std::vector<uint8_t> block24 = Pattern(24, 1);
    std::vector<uint8_t> block84 = Pattern(84, 2);
    // Pointers, so that the assignments change the two blocks and not copies of them.
    for (auto* block : {&block24, &block84}) {
        (*block)[8] = check.low;
        (*block)[9] = check.high;
    }
    // The third value holds the field in its low 16 bits. The 0x30000 sets bits above them that
    // the check has to ignore: with a field of 1 the value is 0x30001, and it is still sent.
    const int32_t three[3] = {7, 8, check.low | (check.high << 8) | 0x30000};

    session.WriteCheckedBlock24(block24.data());
    EXPECT_EQ(Last(), expected);
    session.WriteCheckedBlock84(block84.data());
    EXPECT_EQ(Last(), expected);
    session.WriteThreeValues(three);
    EXPECT_EQ(Last(), expected);
    session.WriteCheckedBlocks(block24.data(), block84.data());
    EXPECT_EQ(Last(), expected);

    using Blocks = std::vector<std::vector<uint8_t>>;
    // Two copies when valid: one from the write of the single block and one from the combined
    // write.
    EXPECT_EQ(Written(device, code::kWrite24), (check.sent ? Blocks{block24, block24} : Blocks{}));
    EXPECT_EQ(Written(device, code::kWrite84), (check.sent ? Blocks{block84, block84} : Blocks{}));
    // The combined write does not include the three values, so they appear once, with the bits
    // above the field intact.
    EXPECT_EQ(Written(device, code::kWriteThreeValues),
              (check.sent ? Blocks{BigEndian({three[0], three[1], three[2]})} : Blocks{}));
}

// Only a field of exactly 1 passes. The pairs with a high byte of 1 make 257 and 256; a check of
// the low byte alone would let 257 through.
INSTANTIATE_TEST_SUITE_P(Fields, DeviceCheckedWrites,
                         ::testing::Values(CheckedCase{1, 0, true}, CheckedCase{0, 0, false},
                                           CheckedCase{2, 0, false}, CheckedCase{1, 1, false},
                                           CheckedCase{0, 1, false}));

// The first block is valid and the second is not. Checking and sending them in turn would leave
// the device with half of the update.
TEST_F(DeviceSettings, BothBlocksAreCheckedBeforeEitherTravels)
{
    std::vector<uint8_t> block24 = Pattern(24, 1);
    std::vector<uint8_t> block84 = Pattern(84, 2);
    block24[8] = 1;
    block24[9] = 0;
    // The field is now 0x7700, since the pattern's 0x77 stays at offset 9.
    block84[8] = 0;
    session.WriteCheckedBlocks(block24.data(), block84.data());
    EXPECT_EQ(Last(), (Result{104, 104, 104}));
    // The log was not cleared here, so this also relies on the fixture's setup sending no frames.
    EXPECT_TRUE(device.Frames().empty());
}

// The setting is kept outside the single session: the static getter and a new session both see it.
TEST_F(DeviceSettings, LocalSettingIsSharedWithNewSessions)
{
    // Remembers the length of the log, so that the last check can tell that nothing was sent
    // meanwhile.
    const size_t before = device.Frames().size();
    session.SetLocalSetting(3, -4);
    EXPECT_EQ(Last(), (Result{0, 0, 0}));
    int32_t first = 0, second = 0;
    session.GetLocalSetting(&first, &second);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, -4);
    first = second = 0;
    DeviceSession::GetSharedLocalSetting(&first, &second);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, -4);

    // No link and no Configure: this setting can be read without either.
    DeviceSession other(nullptr);
    first = second = 0;
    other.GetLocalSetting(&first, &second);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, -4);
    EXPECT_EQ(device.Frames().size(), before);
}

TEST_F(DeviceSettings, LinkQueriesAreHandedThrough)
{
    int major = -1, minor = -1, revision = -1;
    session.GetLinkVersion(&major, &minor, &revision);
    EXPECT_EQ(Last(), (Result{0, 0, 0}));
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 0);
    EXPECT_EQ(revision, 0);

    char path[256] = {};
    // The size of the buffer on entry, and the length of the path without its terminating zero on
    // return.
    int capacity = sizeof path;
    int speed = 0;
    int open = -1;
    session.GetLinkDevice(path, &capacity, &speed, &open);
    EXPECT_EQ(Last(), (Result{0, 0, 0}));
    EXPECT_EQ(std::string(path), device.DevicePath());
    EXPECT_EQ(capacity, static_cast<int>(device.DevicePath().size()));
    EXPECT_EQ(speed, 115200);
    EXPECT_EQ(open, 1);

    // The fourth pointer may be left out; a buffer too small for the path is not cut.
    capacity = 3;
    std::memset(path, 'Z', sizeof path);
    session.GetLinkDevice(path, &capacity, &speed, nullptr);
    EXPECT_EQ(Last(), (Result{kLinkBufferTooSmall, kLinkBufferTooSmall, 0}));
    // The length is reported even on failure, so a caller can tell how large the path is.
    EXPECT_EQ(capacity, static_cast<int>(device.DevicePath().size()));
    // The first byte still has the fill, so no part of the path was written.
    EXPECT_EQ(path[0], 'Z');

    // Starts at 9 so that the 0 expected below has to be written by the call.
    uint32_t sent = 0, received = 0, timeouts = 9;
    int count = 0;
    // The first exchange of this test. The version and device queries above sent nothing, so the
    // counters cover this listing alone.
    session.ListEntries("", &count, nullptr);
    session.GetLinkCounters(&sent, &received, &timeouts);
    EXPECT_EQ(Last(), (Result{0, 0, 0}));
    // A select and a count, each a request and a room for its reply.
    EXPECT_EQ(sent, 4u);
    EXPECT_EQ(received, 2u);
    EXPECT_EQ(timeouts, 0u);
}

} // namespace
} // namespace devlink::tests
