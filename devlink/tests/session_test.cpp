// The session's own conventions: refusals, configuration, connection modes and the setting
// that names the device.
#include "device_fixture.h"

#include <cstdlib>

namespace devlink::tests {
namespace {

using DeviceSessionCalls = DeviceTest;

// A refusal by the session itself puts its status in all three places. A failure of the link
// leaves the error detail at 0, as the tests further down show.
constexpr Result kMissing{kStatusMissingPointer, kStatusMissingPointer, kStatusMissingPointer};

// Each entry leaves out one pointer and passes usable values for the rest, so a wrong result
// points to the check for that pointer. The refusal has to come before the exchange: the log is
// still empty at the end.
TEST_F(DeviceSessionCalls, MissingPointersAreRefused)
{
    device.ClearFrames();
    int value = 0;
    int count = 1;
    int16_t kind = 0;
    int32_t values[kValueCount] = {};
    char name[kNameBlockSize] = {};
    uint8_t block[512] = {};
    uint32_t counter = 0;
    DeviceFileRecord record{};

    // The records pointer of the listing calls is not tried here, because null is allowed there
    // and asks for the count alone.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"GetPort", [&] { session.GetPort(nullptr); }},
        {"GetParameter1", [&] { session.GetParameter1(nullptr); }},
        {"GetParameter2", [&] { session.GetParameter2(nullptr); }},
        {"GetConnectionMode", [&] { session.GetConnectionMode(nullptr); }},
        {"ListEntries path", [&] { session.ListEntries(nullptr, &count, &record); }},
        {"ListEntries count", [&] { session.ListEntries("", nullptr, &record); }},
        {"ListFixedFolder", [&] { session.ListFixedFolder(nullptr, &record); }},
        {"ListFiles path", [&] { session.ListFiles(nullptr, &count, &record); }},
        {"ListFiles count", [&] { session.ListFiles("", nullptr, &record); }},
        {"ListFolders path", [&] { session.ListFolders(nullptr, &count, &record); }},
        {"ListFolders count", [&] { session.ListFolders("", nullptr, &record); }},
        {"ListFromIndexFile", [&] { session.ListFromIndexFile(nullptr, &record); }},
        {"GetFileInfo path", [&] { session.GetFileInfo(nullptr, &kind, block); }},
        {"GetFileInfo kind", [&] { session.GetFileInfo("A", nullptr, block); }},
        {"GetFileInfo info", [&] { session.GetFileInfo("A", &kind, nullptr); }},
        {"ReadFileHeader", [&] { session.ReadFileHeader("A", &kind, nullptr); }},
        {"GetFileInfoAndHeader", [&] { session.GetFileInfoAndHeader("A", &kind, block, nullptr); }},
        {"GetCurrentFileInfo", [&] { session.GetCurrentFileInfo(&kind, nullptr); }},
        {"ReadCurrentFileHeader", [&] { session.ReadCurrentFileHeader(&kind, block, nullptr); }},
        {"GetCurrentFileInfoAndHeader",
         [&] { session.GetCurrentFileInfoAndHeader(nullptr, block, block, &value); }},
        {"ReadFileData length", [&] { session.ReadFileData("A", nullptr, block); }},
        {"ReadFileData destination", [&] { session.ReadFileData("A", &value, nullptr); }},
        {"ReadBlock48", [&] { session.ReadBlock48(nullptr); }},
        {"ReadBlock44", [&] { session.ReadBlock44(nullptr); }},
        {"ReadBlocks48And44", [&] { session.ReadBlocks48And44(block, nullptr); }},
        {"ReadValuesAndName", [&] { session.ReadValuesAndName(values, nullptr); }},
        {"ReadBlock84", [&] { session.ReadBlock84(nullptr); }},
        {"ReadAllBlocks", [&] { session.ReadAllBlocks(block, block, values, name, nullptr); }},
        {"WriteValues", [&] { session.WriteValues(nullptr); }},
        {"WriteName", [&] { session.WriteName(nullptr); }},
        {"WriteBlock84", [&] { session.WriteBlock84(nullptr); }},
        {"WriteThreeValues", [&] { session.WriteThreeValues(nullptr); }},
        {"WriteCheckedBlock24", [&] { session.WriteCheckedBlock24(nullptr); }},
        {"WriteCheckedBlock84", [&] { session.WriteCheckedBlock84(nullptr); }},
        {"WriteCheckedBlocks", [&] { session.WriteCheckedBlocks(nullptr, block); }},
        {"GetLocalSetting", [&] { session.GetLocalSetting(nullptr, values); }},
        {"GetLinkVersion", [&] { session.GetLinkVersion(&value, &value, nullptr); }},
        {"GetLinkCounters", [&] { session.GetLinkCounters(nullptr, &counter, &counter); }},
        {"GetLinkDevice", [&] { session.GetLinkDevice(name, nullptr, &value, &value); }},
    };
    for (const auto& [call, run] : calls) {
        session.GetPort(&value); // a successful call in between clears the result
        // Fatal, because without a cleared result the refusal from the call before could pass for
        // this one's.
        ASSERT_EQ(Last(), (Result{0, 0, 0}));
        run();
        EXPECT_EQ(Last(), kMissing) << call;
    }
    EXPECT_TRUE(device.Frames().empty());
}

// Hands the tests a session that is neither configured nor connected, so that each of them can
// choose the mode and the moment of connecting.
class DeviceSessionSetup : public ::testing::Test
{
  protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
    // simulator without a device path.
    void SetUp() override { ASSERT_FALSE(device.DevicePath().empty()); }

    // Reads the three results of the latest call together. Each call replaces them, so this has to
    // be asked before the next one.
    Result Last() const
    {
        return {session.GetStatusWord(), session.GetStatus(), session.GetErrorDetail()};
    }

    // Declared before session, whose initialiser asks it for the path. Members are destroyed in
    // reverse order, so the session goes while the simulator still exists.
    DeviceSimulator device;
    DeviceSession session{std::make_unique<SerialLink>(device.DevicePath())};
};

// The getters answer before Configure, while calls that would need the device are refused and send
// nothing.
TEST_F(DeviceSessionSetup, UnconfiguredSessionKeepsTheDefaults)
{
    // The start values of the port and the two parameters differ from the expected defaults, so a
    // getter that writes nothing is noticed.
    int port = 0, parameter1 = -1, parameter2 = -1, mode = -1;
    session.GetPort(&port);
    session.GetParameter1(&parameter1);
    session.GetParameter2(&parameter2);
    session.GetConnectionMode(&mode);
    EXPECT_EQ(Last(), (Result{0, 0, 0}));
    EXPECT_EQ(port, 107);
    EXPECT_EQ(parameter1, 0);
    EXPECT_EQ(parameter2, 0);
    EXPECT_EQ(mode, kModeUnconfigured);

    const Result notConfigured{kStatusNotConfigured, kStatusNotConfigured, kStatusNotConfigured};
    session.Connect();
    EXPECT_EQ(Last(), notConfigured);
    int count = 0;
    session.ListEntries("", &count, nullptr);
    EXPECT_EQ(Last(), notConfigured);
    uint8_t block[48];
    session.ReadBlock48(block);
    EXPECT_EQ(Last(), notConfigured);
    EXPECT_TRUE(device.Frames().empty());
}

// Reads the settings back without connecting: the getters need only Configure.
TEST_F(DeviceSessionSetup, ConfigureKeepsWhatItIsGiven)
{
    session.Configure(12, 9600, 77, kModePerCall);
    EXPECT_EQ(Last(), (Result{0, 0, 0}));
    int port = 0, parameter1 = 0, parameter2 = 0, mode = 0;
    session.GetPort(&port);
    session.GetParameter1(&parameter1);
    session.GetParameter2(&parameter2);
    session.GetConnectionMode(&mode);
    EXPECT_EQ(port, 12);
    EXPECT_EQ(parameter1, 9600);
    EXPECT_EQ(parameter2, 77);
    EXPECT_EQ(mode, kModePerCall);
}

// A refused Configure has to change nothing, not even the arguments that were valid.
TEST_F(DeviceSessionSetup, ConfigureRefusesUnknownModes)
{
    // A valid configuration first, to have something that the refused calls could overwrite.
    session.Configure(107, 0, 0, kModeHeld);
    for (int mode : {0, 3, -1}) {
        // Port 5 is acceptable in itself. If it were stored before the mode is checked, the port
        // would no longer read 107 below.
        session.Configure(5, 0, 0, mode);
        EXPECT_EQ(Last(),
                  (Result{kStatusInvalidArgument, kStatusInvalidArgument, kStatusInvalidArgument}));
        int kept = 0;
        int port = 0;
        session.GetConnectionMode(&kept);
        session.GetPort(&port);
        EXPECT_EQ(kept, kModeHeld);
        EXPECT_EQ(port, 107);
    }
}

// The session passes the link's own status on and leaves the error detail at 0, unlike its refusal
// of an unknown mode.
TEST_F(DeviceSessionSetup, UnusableLinkSettingsAreTheLinksFailure)
{
    // Here the first parameter is at fault; port 107 is accepted elsewhere with 0 in its place.
    session.Configure(107, 1234, 0, kModeHeld);
    EXPECT_EQ(Last(), (Result{kLinkBadSetting, kLinkBadSetting, 0}));
    // The port travels in two bytes, so 70000 is beyond the 65535 that fit.
    session.Configure(70000, 0, 0, kModeHeld);
    EXPECT_EQ(Last(), (Result{kLinkBadSetting, kLinkBadSetting, 0}));
}

// In held mode a listing does not open the link by itself. It works only between Connect and
// Disconnect, and the refusal carries the link's status.
TEST_F(DeviceSessionSetup, HeldModeNeedsAConnection)
{
    session.Configure(107, 0, 0, kModeHeld);
    int count = 0;
    session.ListEntries("", &count, nullptr);
    EXPECT_EQ(Last(), (Result{kLinkNotOpen, kLinkNotOpen, 0}));

    device.SetFolder("\\", {MakeEntry("A", "B", 0, 0, 0, 0)});
    // The session recovers from the refused call: connecting now is enough, without a new
    // Configure.
    session.Connect();
    session.ListEntries("", &count, nullptr);
    EXPECT_EQ(Last(), (Result{0, 0, 0}));
    EXPECT_EQ(count, 1);

    session.Disconnect();
    EXPECT_EQ(Last(), (Result{0, 0, 0}));
    session.ListEntries("", &count, nullptr);
    EXPECT_EQ(Last(), (Result{kLinkNotOpen, kLinkNotOpen, 0}));
}

// In held mode the device is chosen with a select that carries the port alone.
TEST_F(DeviceSessionSetup, HeldModeSelectsTheDeviceByPort)
{
    // The second parameter is set to a value that would be easy to spot in the payload, where it
    // must not appear.
    session.Configure(300, 0, 0x01020304, kModeHeld);
    session.Connect();
    int count = 0;
    // The outcome of the listing does not matter here; it is made for the select that goes before
    // it.
    session.ListEntries("", &count, nullptr);
    const auto selects = device.FramesWith(code::kSelect, kKindRequest);
    ASSERT_EQ(selects.size(), 1u);
    // Port 300 is 0x012C, sent high byte first.
    EXPECT_EQ(selects[0].payload, (std::vector<uint8_t>{0x01, 0x2C}));
    EXPECT_TRUE(device.FramesWith(code::kSynchronise, kKindRequest).empty());
}

// Each listing opens the link, synchronises and closes it again. No Connect is needed, and the
// second round shows that the link can be opened anew.
TEST_F(DeviceSessionSetup, PerCallModeConnectsAroundEveryCall)
{
    device.SetFolder("\\", {MakeEntry("A", "B", 0, 0, 0, 0), MakeEntry("C", "D", 0, 0, 0, 0)});
    session.Configure(300, 0, 0x01020304, kModePerCall);
    for (int round = 0; round < 2; ++round) {
        int count = 0;
        session.ListEntries("", &count, nullptr);
        EXPECT_EQ(Last(), (Result{0, 0, 0}));
        EXPECT_EQ(count, 2);
        char path[256];
        // Set again in each round, because the call replaces the buffer size with the length of
        // the path.
        int capacity = sizeof path;
        int speed = 0;
        // Neither open nor closed, so that the 0 expected below has to come from the call.
        int open = -1;
        session.GetLinkDevice(path, &capacity, &speed, &open);
        EXPECT_EQ(open, 0);
    }
    // Each call synchronises, carrying the port and the second parameter.
    const auto synchronises = device.FramesWith(code::kSynchronise, kKindRequest);
    // Two rounds make two synchronises, so GetLinkDevice, which also runs in each round, does not
    // connect.
    ASSERT_EQ(synchronises.size(), 2u);
    // Port 300 as 0x012C in two bytes, then 0x01020304 in four, both high byte first.
    EXPECT_EQ(synchronises[0].payload, (std::vector<uint8_t>{0x01, 0x2C, 1, 2, 3, 4}));
    EXPECT_TRUE(device.FramesWith(code::kSelect, kKindRequest).empty());
}

// A session may be built on a null link. Configure then fails, and later calls report the same
// status instead of reaching for the link.
TEST_F(DeviceSessionSetup, WithoutALinkNothingIsConfigured)
{
    DeviceSession alone(nullptr);
    alone.Configure(107, 0, 0, kModeHeld);
    EXPECT_EQ(alone.GetStatus(), kStatusNotConfigured);
    int count = 0;
    alone.ListEntries("", &count, nullptr);
    EXPECT_EQ(alone.GetStatusWord(), kStatusNotConfigured);
    int major = 0;
    // The pointers are valid, if all the same, so the refusal can only come from the absent link.
    alone.GetLinkVersion(&major, &major, &major);
    EXPECT_EQ(alone.GetStatusWord(), kStatusNotConfigured);
}

// The device flags ask for a preparation exchange when bit 7 is set and bits 4 and 3 are clear.
struct FlagsCase
{
    uint8_t flags;
    // How many preparation requests one listing has to cause: one or none.
    size_t preparations;
};

void PrintTo(const FlagsCase& flags, std::ostream* out)
{
    *out << "flags " << int{flags.flags};
}

class DevicePreparation : public DeviceTest, public ::testing::WithParamInterface<FlagsCase>
{
};

TEST_P(DevicePreparation, FollowsTheDeviceFlags)
{
    // The flags have to be in place before the listing, whose exchanges begin with the select.
    device.SetFlags(GetParam().flags);
    device.SetFolder("\\", {MakeEntry("A", "B", 0, 0, 0, 0)});
    int count = 0;
    session.ListEntries("", &count, nullptr);
    EXPECT_EQ(Last(), (Result{0, 0, 0}));
    EXPECT_EQ(count, 1);
    // Each exchange leaves two frames, the request and the room for its reply. The requests for
    // the select, the preparation and the count are therefore at 0, 2 and 4.
    const auto frames = device.Frames();
    const auto preparations = device.FramesWith(code::kPrepare, kKindRequest);
    EXPECT_EQ(preparations.size(), GetParam().preparations);
    // The preparation comes between the select and the listing.
    if (!preparations.empty()) {
        ASSERT_GE(frames.size(), 4u);
        EXPECT_EQ(frames[0].code, code::kSelect);
        EXPECT_EQ(frames[2].code, code::kPrepare);
        EXPECT_EQ(frames[4].code, code::kList);
    }
}

// 0x80 has bit 7 alone, and 0xC7 adds bits that do not matter. 0x90 has bit 4 set, 0x88 bit 3 and
// 0x98 both, and each of these stops the preparation. 0x00 and 0x7F lack bit 7.
INSTANTIATE_TEST_SUITE_P(Flags, DevicePreparation,
                         ::testing::Values(FlagsCase{0x80, 1}, FlagsCase{0xC7, 1},
                                           FlagsCase{0x90, 0}, FlagsCase{0x88, 0},
                                           FlagsCase{0x98, 0}, FlagsCase{0x00, 0},
                                           FlagsCase{0x7F, 0}),
                         [](const ::testing::TestParamInfo<FlagsCase>& info) {
                             // The number is decimal, so 0x80 gives flags128. Two cases with the
                             // same flags would clash.
                             return "flags" + std::to_string(info.param.flags);
                         });

// The serial device comes from KINEMO_DEVLINK_DEVICE when no link is given.
class DeviceEnvironment : public DeviceSessionSetup
{
  protected:
    // The environment belongs to the whole process, so a variable left behind would reach tests
    // that run later.
    void TearDown() override { unsetenv(kDeviceEnvironmentVariable); }
};

// Works with its own session; the fixture's is never configured here, and only the fixture's
// simulator is used.
TEST_F(DeviceEnvironment, NamesTheSerialDevice)
{
    device.SetFolder("\\", {MakeEntry("A", "B", 0, 0, 0, 0)});
    // Done before the session is built, so the test holds whether the variable is read on
    // construction or on connecting. The 1 replaces a value that is already there.
    setenv(kDeviceEnvironmentVariable, device.DevicePath().c_str(), 1);
    DeviceSession fromSetting;
    fromSetting.Configure(107, 0, 0, kModeHeld);
    fromSetting.Connect();
    EXPECT_EQ(fromSetting.GetStatusWord(), 0);
    int count = 0;
    fromSetting.ListEntries("", &count, nullptr);
    EXPECT_EQ(fromSetting.GetStatusWord(), 0);
    EXPECT_EQ(count, 1);
}

// The missing device shows up where the link is opened: at Connect in held mode, and in the
// listing itself in per-call mode.
TEST_F(DeviceEnvironment, UnsetMeansNoDevice)
{
    // The variable may have been set outside the test program.
    unsetenv(kDeviceEnvironmentVariable);
    DeviceSession fromSetting;
    fromSetting.Configure(107, 0, 0, kModeHeld);
    fromSetting.Connect();
    EXPECT_EQ(fromSetting.GetStatusWord(), kLinkNoDevice);
    // The same session can change its mode after a failed Connect.
    fromSetting.Configure(107, 0, 0, kModePerCall);
    int count = 0;
    fromSetting.ListEntries("", &count, nullptr);
    EXPECT_EQ(fromSetting.GetStatusWord(), kLinkNoDevice);
}

} // namespace
} // namespace devlink::tests
