// The serial transport: what it makes of a line that does not behave, and of calls out of turn.
#include "device_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace devlink::tests {
namespace {

struct LineCase
{
    // Becomes part of the test's name, so it has to be unique and made of letters, digits and
    // underscores.
    const char* name;
    FaultPlan plan;
    int status;
};

void PrintTo(const LineCase& line, std::ostream* out)
{
    *out << line.name;
}

class DevLinkLineFaults : public DeviceTest, public ::testing::WithParamInterface<LineCase>
{
};

// Lists twice, first with the fault and then without. The second listing fails if the first left
// bytes on the line that are taken for its reply.
TEST_P(DevLinkLineFaults, LeaveTheLineInStep)
{
    device.SetFolder("\\", {MakeEntry("A", "B", 0, 0, 0, 0), MakeEntry("C", "D", 0, 0, 0, 0)});
    // Aims the fault at phase 1 of the list code, the count request, which is the one a call
    // without records depends on.
    device.SetFault(code::kList, 1, GetParam().plan);
    int count = 0;
    session.ListEntries("", &count, nullptr);
    EXPECT_EQ(session.GetStatusWord(), GetParam().status);
    EXPECT_EQ(count, GetParam().status == 0 ? 2 : 0);

    // Puts an empty plan in place of the fault before the second listing.
    device.SetFault(code::kList, 1, {});
    session.ListEntries("", &count, nullptr);
    EXPECT_EQ(session.GetStatusWord(), 0);
    EXPECT_EQ(count, 2);
}

// A stale answer and noise are skipped, and the call still succeeds. A reply larger than its room
// and an error from the device are reported, the latter as the device's number added to a base,
// here 7.
INSTANTIATE_TEST_SUITE_P(
    Faults, DevLinkLineFaults,
    ::testing::Values(
        LineCase{"late_answer_to_an_earlier_request", {simulator::Fault::StaleFirst, 0}, 0},
        LineCase{"noise_before_the_reply", {simulator::Fault::NoiseFirst, 17}, 0},
        LineCase{"reply_beyond_the_room", {simulator::Fault::Overlong, 5}, kLinkBadReply},
        LineCase{"device_error", {simulator::Fault::DeviceError, 7}, kLinkDeviceErrorBase + 7}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return info.param.name; });

// An empty path has a status of its own. A path that does not exist and one that is no terminal
// both count as a failed open.
TEST(DevLinkSerial, OpenNeedsASerialDevice)
{
    EXPECT_EQ(SerialLink("").Open(), kLinkNoDevice);
    // KINEMO_HOME has to be set for this test, since building a path from a null pointer is
    // undefined.
    const auto home = std::filesystem::path(std::getenv("KINEMO_HOME"));
    EXPECT_EQ(SerialLink((home / "no-such-device").string()).Open(), kLinkOpenFailed);
    const auto plain = home / "plain-file";
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the link tries it.
    std::ofstream(plain) << "not a terminal";
    SerialLink file(plain.string());
    EXPECT_EQ(file.Open(), kLinkOpenFailed);
    EXPECT_FALSE(file.IsOpen());
}

// The link is never opened. The arguments are otherwise usable, so that the closed link is what
// gets refused.
TEST(DevLinkSerial, ExchangesNeedAnOpenLink)
{
    SerialLink link("/nonexistent");
    uint8_t byte = 0;
    EXPECT_EQ(link.Send(153, 1, &byte, 1, kValueRequest), kLinkNotOpen);
    EXPECT_EQ(link.Receive(&byte, 1, kValueReply), kLinkNotOpen);
    EXPECT_EQ(link.Wait(10), kLinkNotOpen);
    EXPECT_EQ(link.Select(&byte), kLinkNotOpen);
    EXPECT_EQ(link.Synchronise(&byte), kLinkNotOpen);
}

TEST(DevLinkSerial, CallsOutOfTurnAreRefused)
{
    simulator::DeviceSimulator device;
    ASSERT_FALSE(device.DevicePath().empty());
    SerialLink link(device.DevicePath());
    ASSERT_EQ(link.Open(), kLinkOk);
    EXPECT_EQ(link.Open(), kLinkOk); // already open
    // Wait has nothing to wait for until a Receive has been accepted.
    EXPECT_EQ(link.Wait(10), kLinkNoReceive);
    // A null buffer is refused when the length is not zero.
    EXPECT_EQ(link.Send(153, 1, nullptr, 4, kValueRequest), kLinkBadRequest);
    EXPECT_EQ(link.Receive(nullptr, 4, kValueReply), kLinkBadRequest);
    // Here the null buffer goes with length zero, which leaves the last argument as the cause:
    // 0x10000 needs 17 bits.
    EXPECT_EQ(link.Send(153, 1, nullptr, 0, 0x10000), kLinkBadRequest);
    // Longer than 65535, the most a 16-bit length can count.
    std::vector<uint8_t> large(70000);
    EXPECT_EQ(link.Send(153, 1, large.data(), large.size(), kValueRequest), kLinkBadRequest);

    LinkSettings settings;
    // A refused setting leaves the link usable: the next Initialise, with a valid port, succeeds.
    settings.port = -1;
    EXPECT_EQ(link.Initialise(settings), kLinkBadSetting);
    settings.port = 1;
    settings.parameter1 = 57600;
    EXPECT_EQ(link.Initialise(settings), kLinkOk);
    EXPECT_EQ(link.Close(), kLinkOk);
    EXPECT_FALSE(link.IsOpen());
}

} // namespace
} // namespace devlink::tests
