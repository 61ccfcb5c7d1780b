// The bytes of a listing request for the paths a caller may give.
#include "device_fixture.h"

namespace devlink::tests {
namespace {

// One listing call and the text its request has to carry. sent goes through Body before it is
// compared with the payload, so the cases can be written as plain text.
struct RequestCase
{
    std::string path;
    ListSuffix suffix;
    std::string sent; // the prefix and path fields as text
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RequestCase. Without it a failure would show the struct as raw bytes.
void PrintTo(const RequestCase& request, std::ostream* out)
{
    *out << '"' << request.path << "\" -> \"" << request.sent << '"';
}

class DeviceRequestBytes : public DeviceTest, public ::testing::WithParamInterface<RequestCase>
{
};

// Checks what the session sends and not what it gets back: the status after the listing is not
// looked at.
TEST_P(DeviceRequestBytes, CarryThePathBehindThePrefix)
{
    device.SetFolder("\\", {MakeEntry("ONE", "TXT", 0, 0, PackDate(2000, 1, 1), 1)});
    DeviceFileRecord record{};
    // Room for one record, so that the call asks for the listing as well as the count.
    int count = 1;
    session.ListEntries(GetParam().path.c_str(), &count, &record, GetParam().suffix);

    // The count and then the listing, both with the same path.
    const auto requests = device.FramesWith(code::kList, kKindRequest);
    // A fatal check, because the lines below read requests[0]. One request is enough here; the
    // loop at the end covers the listing request if it was sent.
    ASSERT_GE(requests.size(), 1u);
    // Phase 1 is the count request; the listing itself goes out as phase 0.
    EXPECT_EQ(requests[0].phase, 1);
    EXPECT_EQ(requests[0].payload, Body(GetParam().sent));
    for (const auto& request : requests)
        EXPECT_EQ(request.payload, requests[0].payload);
}

// Forward slashes become backslashes and a leading separator is dropped, because the prefix
// already ends in one. A trailing separator is kept. The suffix brings its own separator except at
// the root, where the prefix's serves. In the longest suffix case 36 letters and the four
// characters of the suffix again make 40.
INSTANTIATE_TEST_SUITE_P(
    Paths, DeviceRequestBytes,
    ::testing::Values(
        RequestCase{"", ListSuffix::None, "DEVICE:\\"},
        RequestCase{"/", ListSuffix::None, "DEVICE:\\"},
        RequestCase{"\\", ListSuffix::None, "DEVICE:\\"},
        RequestCase{"ANIM", ListSuffix::None, "DEVICE:\\ANIM"},
        RequestCase{"/ANIM/SUB", ListSuffix::None, "DEVICE:\\ANIM\\SUB"},
        RequestCase{"ANIM/SUB/", ListSuffix::None, "DEVICE:\\ANIM\\SUB\\"},
        RequestCase{"\\ANIM\\SUB", ListSuffix::None, "DEVICE:\\ANIM\\SUB"},
        RequestCase{"ANIM", ListSuffix::AllEntries, "DEVICE:\\ANIM\\*.*"},
        RequestCase{"", ListSuffix::AllEntries, "DEVICE:\\*.*"},
        // The whole path field: 41 bytes with a leading separator, 40 after the prefix's own.
        RequestCase{"/" + std::string(40, 'A'), ListSuffix::None,
                    "DEVICE:\\" + std::string(40, 'A')},
        RequestCase{std::string(40, 'B'), ListSuffix::None, "DEVICE:\\" + std::string(40, 'B')},
        RequestCase{"/" + std::string(36, 'C'), ListSuffix::AllEntries,
                    "DEVICE:\\" + std::string(36, 'C') + "\\*.*"}));

using DeviceRequest = DeviceTest;

// A listing takes two exchanges: the first learns how many entries there are, and the second
// offers a reply room sized from that answer.
TEST_F(DeviceRequest, AsksForTheCountThenRoomForEveryEntry)
{
    std::vector<SimulatedEntry> entries;
    for (int index = 0; index < 5; ++index)
        entries.push_back(MakeEntry("F" + std::to_string(index), "DAT", 0, 0, 0, 0));
    device.SetFolder("\\ANIM", entries);
    // More room than the folder has entries, so that a reply room sized from the caller's count
    // would differ from one sized from the device's.
    auto records = Untouched(8);
    // In and out: the records the caller has room for on entry, the entries found on return, here
    // 8 and then 5.
    int count = 8;
    session.ListEntries("ANIM", &count, records.data());
    ASSERT_EQ(Last(), (Result{0, 0, 0}));
    EXPECT_EQ(count, 5);

    const auto requests = device.FramesWith(code::kList, kKindRequest);
    // In the simulator's log a frame of the reply kind is the room the session offers for an
    // answer, not the answer itself.
    const auto rooms = device.FramesWith(code::kList, kKindReply);
    ASSERT_EQ(requests.size(), 2u);
    ASSERT_EQ(rooms.size(), 2u);
    EXPECT_EQ(requests[0].phase, 1);
    EXPECT_EQ(requests[1].phase, 0);
    // The count comes back in two bytes.
    EXPECT_EQ(RoomOf(rooms[0]), 2u);
    // Twenty bytes for each entry and two more: 5 entries give 102. Had the caller's 8 been used,
    // it would be 162.
    EXPECT_EQ(RoomOf(rooms[1]), 5u * 20 + 2);
}

// Paths that do not fit the request are refused before anything travels.
struct OverlongCase
{
    std::string path;
    ListSuffix suffix;
};

// The length says more than the path, which is one letter repeated after an optional slash.
void PrintTo(const OverlongCase& overlong, std::ostream* out)
{
    *out << overlong.path.size() << " characters";
}

class DeviceOverlongPath : public DeviceTest, public ::testing::WithParamInterface<OverlongCase>
{
};

// Runs one path through the calls that take a path. They have to agree on the limit and refuse
// with the same status in all three results.
TEST_P(DeviceOverlongPath, IsRefusedWithoutAnExchange)
{
    const char* path = GetParam().path.c_str();
    // Starts from an empty log, so that the last check speaks for these calls alone.
    device.ClearFrames();
    int count = 0;
    DeviceFileRecord record{};
    int16_t kind = 0;
    uint8_t info[kFileInfoSize] = {};
    uint8_t header[kFileHeaderSize] = {};
    int length = 16;
    uint8_t data[16] = {};

    // The calls run later, in the loop, and capture the locals by reference. A value that one call
    // needs, such as a count of 1, therefore has to be set inside its own lambda.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"ListEntries", [&] { session.ListEntries(path, &count, nullptr, GetParam().suffix); }},
        {"ListEntries with records",
         [&] {
             count = 1;
             session.ListEntries(path, &count, &record, GetParam().suffix);
         }},
        {"ListFiles", [&] { session.ListFiles(path, &count, nullptr); }},
        {"ListFolders", [&] { session.ListFolders(path, &count, nullptr); }},
        {"GetFileInfo", [&] { session.GetFileInfo(path, &kind, info); }},
        {"ReadFileHeader", [&] { session.ReadFileHeader(path, &kind, header); }},
        {"GetFileInfoAndHeader", [&] { session.GetFileInfoAndHeader(path, &kind, info, header); }},
        {"ReadFileData", [&] { session.ReadFileData(path, &length, data); }},
    };
    for (const auto& [name, call] : calls) {
        // The names are compared as std::string because == on two const char pointers would
        // compare addresses.
        if (GetParam().suffix == ListSuffix::AllEntries && std::string(name) != "ListEntries" &&
            std::string(name) != "ListEntries with records")
            continue; // only the listing has the suffix; the path alone fits the others
        call();
        EXPECT_EQ(Last(), (Result{kStatusPathTooLong, kStatusPathTooLong, kStatusPathTooLong}))
            << name;
    }
    // The length check has to come before the select too, or that frame would be in the log.
    EXPECT_TRUE(device.Frames().empty());
}

// Three cases are one character over the 40 that fit after the prefix: 41 letters with and without
// a leading slash, and 37 letters with the four of the suffix. The last is far over.
INSTANTIATE_TEST_SUITE_P(
    Paths, DeviceOverlongPath,
    ::testing::Values(OverlongCase{"/" + std::string(41, 'A'), ListSuffix::None},
                      OverlongCase{std::string(41, 'B'), ListSuffix::None},
                      OverlongCase{"/" + std::string(37, 'C'), ListSuffix::AllEntries},
                      OverlongCase{std::string(200, 'D'), ListSuffix::None}));

} // namespace
} // namespace devlink::tests
