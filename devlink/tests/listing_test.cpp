// Listings: the device's big-endian entries turned into records, the filters, and what the
// session does with counts and replies it cannot trust.
#include "device_fixture.h"

namespace devlink::tests {
namespace {

using DeviceListing = DeviceTest;

// Each entry probes one decoding detail. The size 0x01020304 has four different bytes and so
// exposes a wrong byte order, 0xFFFFFFFF would show a signed size, and 2107 and 1980 are the ends
// of the packed date's range.
std::vector<SimulatedEntry> AnimFolder()
{
    return {
        MakeEntry("SUB", "", kAttributeDirectory, PackTime(9, 5, 10), PackDate(2001, 2, 3), 0),
        // An 11-byte directory name fills the name and extension bytes.
        MakeEntry("LONGDIRN", "AME", kAttributeDirectory, 0, PackDate(1995, 12, 31), 0),
        MakeEntry("CLIP", "FLC", 0x20, PackTime(13, 45, 30), PackDate(2003, 7, 14), 0x01020304),
        MakeEntry("ABCDEFGH", "XYZ", 0x01, PackTime(23, 59, 58), PackDate(2107, 12, 31), 7),
        MakeEntry("README", "", 0, PackTime(0, 0, 0), PackDate(1980, 1, 1), 0xFFFFFFFF),
    };
}

struct FolderCase
{
    // Passed to ListEntries as it stands, with whichever slashes the caller used.
    std::string requested;
    std::string recordFolder; // what the records' paths begin with
};

void PrintTo(const FolderCase& folder, std::ostream* out)
{
    *out << '"' << folder.requested << '"';
}

class DeviceListingPaths : public DeviceTest, public ::testing::WithParamInterface<FolderCase>
{
};

TEST_P(DeviceListingPaths, JoinFolderAndNameWithForwardSlashes)
{
    device.SetFolder("\\ANIM", AnimFolder());
    // The root gets the same entries, so the cases that ask for "" or "/" expect the same five
    // names.
    device.SetFolder("\\", AnimFolder());
    auto records = Untouched(5);
    int count = 5;
    session.ListEntries(GetParam().requested.c_str(), &count, records.data());
    ASSERT_EQ(Last(), (Result{0, 0, 0}));
    const std::string folder = GetParam().recordFolder;
    // A file without an extension keeps the dot, as in "README.", while a directory has none. The
    // directory's name and extension bytes run together into LONGDIRNAME.
    EXPECT_EQ(Paths(records, count),
              (std::vector<std::string>{folder + "SUB", folder + "LONGDIRNAME", folder + "CLIP.FLC",
                                        folder + "ABCDEFGH.XYZ", folder + "README."}));
}

// The folder comes back the way it was asked for, with slashes turned forward: "ANIM" stays
// without a leading slash, and a trailing slash is not doubled. An empty request becomes "/".
INSTANTIATE_TEST_SUITE_P(Folders, DeviceListingPaths,
                         ::testing::Values(FolderCase{"/ANIM", "/ANIM/"},
                                           FolderCase{"\\ANIM", "/ANIM/"},
                                           FolderCase{"ANIM", "ANIM/"},
                                           FolderCase{"/ANIM/", "/ANIM/"}, FolderCase{"", "/"},
                                           FolderCase{"/", "/"}));

TEST_F(DeviceListing, DecodesSizeAttributeAndPackedTime)
{
    device.SetFolder("\\ANIM", AnimFolder());
    auto records = Untouched(5);
    int count = 5;
    session.ListEntries("/ANIM", &count, records.data());
    ASSERT_EQ(Last(), (Result{0, 0, 0}));
    ASSERT_EQ(count, 5);

    struct Expected
    {
        uint32_t size;
        uint16_t attribute;
        int year, month, day, hour, minute, second, weekday, yearDay;
    };
    // Years count from 1900, months from 0 and weekdays from Sunday as 0. The last column is the
    // day of the year from 0: 3 February is 31 + 3 - 1 = 33.
    const Expected expected[] = {
        {0, 0x10, 101, 1, 3, 9, 5, 10, 6, 33},              // Saturday 2001-02-03
        {0, 0x10, 95, 11, 31, 0, 0, 0, 0, 364},             // Sunday 1995-12-31
        {0x01020304, 0x20, 103, 6, 14, 13, 45, 30, 1, 194}, // Monday 2003-07-14
        {7, 0x01, 207, 11, 31, 23, 59, 58, 6, 364},         // Saturday 2107-12-31
        {0xFFFFFFFF, 0, 80, 0, 1, 0, 0, 0, 2, 0},           // Tuesday 1980-01-01
    };
    // Goes by position, so this also requires the records to keep the device's order.
    for (int index = 0; index < 5; ++index) {
        const DeviceFileRecord& record = records[static_cast<size_t>(index)];
        const Expected& want = expected[index];
        SCOPED_TRACE(record.path);
        EXPECT_EQ(record.size, want.size);
        EXPECT_EQ(record.attribute, want.attribute);
        EXPECT_EQ(record.year, want.year);
        EXPECT_EQ(record.month, want.month);
        EXPECT_EQ(record.day, want.day);
        EXPECT_EQ(record.hour, want.hour);
        EXPECT_EQ(record.minute, want.minute);
        EXPECT_EQ(record.second, want.second);
        EXPECT_EQ(record.weekday, want.weekday);
        EXPECT_EQ(record.yearDay, want.yearDay);
        EXPECT_EQ(record.reserved, 0);
        // The path is zero-padded to its full field.
        const size_t length = std::strlen(record.path);
        // Asserts instead of expecting, so the test stops at the first stray byte and does not
        // report each one that follows.
        for (size_t at = length; at < sizeof record.path; ++at)
            ASSERT_EQ(record.path[at], '\0');
    }
}

TEST_F(DeviceListing, OutOfRangePackedFieldsAreCarriedOver)
{
    // Month 0 and seconds field 31 (62 s) do not exist; the time conversion carries them.
    device.SetFolder("\\",
                     {MakeEntry("ODD", "BIN", 0, static_cast<uint16_t>((23 << 11) | (59 << 5) | 31),
                                static_cast<uint16_t>((20 << 9) | (0 << 5) | 31), 1)});
    // A single record is enough, since the folder has one entry and the capacity is 1.
    DeviceFileRecord record{};
    int count = 1;
    session.ListEntries("", &count, &record);
    ASSERT_EQ(Last(), (Result{0, 0, 0}));
    // 2000, month -1, day 31, 23:59:62 is 1999-12-31 23:59:62, so 2000-01-01 00:00:02.
    EXPECT_EQ(record.year, 100);
    // The carry runs through every field: 62 seconds leave 2 and fill the minute, then the hour,
    // then the day, and 32 December becomes 1 January of the next year.
    EXPECT_EQ(record.month, 0);
    EXPECT_EQ(record.day, 1);
    EXPECT_EQ(record.hour, 0);
    EXPECT_EQ(record.minute, 0);
    EXPECT_EQ(record.second, 2);
}

TEST_F(DeviceListing, CountOnlyListsNothing)
{
    device.SetFolder("\\ANIM", AnimFolder());
    int count = -3; // ignored without records
    session.ListEntries("ANIM", &count, nullptr);
    EXPECT_EQ(Last(), (Result{0, 0, 0}));
    EXPECT_EQ(count, 5);
    // One list request means that the count query alone answers the call and no listing follows
    // it.
    EXPECT_EQ(device.FramesWith(code::kList, kKindRequest).size(), 1u);
}

TEST_F(DeviceListing, FixedFolderIsTheAnimationFolder)
{
    device.SetFolder("\\ANIM", AnimFolder());
    auto records = Untouched(5);
    int count = 5;
    session.ListFixedFolder(&count, records.data());
    ASSERT_EQ(Last(), (Result{0, 0, 0}));
    ASSERT_EQ(count, 5);
    // The records name the folder with a leading slash and no device prefix, while the request
    // below travels with the prefix and a backslash.
    EXPECT_STREQ(records[2].path, "/ANIM/CLIP.FLC");
    EXPECT_EQ(device.FramesWith(code::kList, kKindRequest)[0].payload, Body("DEVICE:\\ANIM"));
}

TEST_F(DeviceListing, AllEntriesSuffixListsTheSameFolder)
{
    device.SetFolder("\\ANIM", AnimFolder());
    auto records = Untouched(5);
    int count = 5;
    // The suffix must change neither which entries come back nor their number.
    session.ListEntries("ANIM", &count, records.data(), ListSuffix::AllEntries);
    ASSERT_EQ(Last(), (Result{0, 0, 0}));
    ASSERT_EQ(count, 5);
    // The suffix travels but the records name the folder that was asked for.
    EXPECT_STREQ(records[0].path, "ANIM/SUB");
}

// ListFiles and ListFolders.
std::vector<SimulatedEntry> MixedFolder()
{
    // ListFiles keeps only A.FLC and B.GIF here: a leading tilde and the BAK extension rule out
    // the other two files. ListFolders keeps all three directories, the one with the extra 0x02
    // attribute and the one with a tilde in its name included.
    const uint16_t date = PackDate(2010, 5, 6);
    return {
        MakeEntry("SUB", "", kAttributeDirectory, 0, date, 0),
        MakeEntry("A", "FLC", 0x20, 0, date, 100),
        MakeEntry("~TMP", "FLC", 0, 0, date, 1),
        MakeEntry("OLD", "BAK", 0, 0, date, 2),
        MakeEntry("HIDDEN", "", kAttributeDirectory | 0x02, 0, date, 0),
        MakeEntry("B", "GIF", 0x01, 0, date, 200),
        MakeEntry("SUB~2", "", kAttributeDirectory, 0, date, 0),
    };
}

struct FilterCase
{
    const char* name;
    // Chooses between ListFolders and ListFiles in the shared test body.
    bool folders;
    int capacity;
    // Counts the entries that pass the filter, not those in the folder, and does not depend on the
    // capacity.
    int total; // the count without records
    std::vector<std::string> paths;
};

void PrintTo(const FilterCase& filter, std::ostream* out)
{
    *out << filter.name;
}

class DeviceListingFilter : public DeviceTest, public ::testing::WithParamInterface<FilterCase>
{
};

// Calls twice as a client would, first for the count and then for the records, and requires both
// to apply the same filter.
TEST_P(DeviceListingFilter, CopiesOnlyTheWantedEntries)
{
    device.SetFolder("\\ANIM", MixedFolder());
    const FilterCase& filter = GetParam();

    int count = 0;
    if (filter.folders)
        session.ListFolders("/ANIM", &count, nullptr);
    else
        session.ListFiles("/ANIM", &count, nullptr);
    ASSERT_EQ(Last(), (Result{0, 0, 0}));
    EXPECT_EQ(count, filter.total);

    // One record beyond the capacity shows a write that goes too far.
    auto records = Untouched(static_cast<size_t>(filter.capacity) + 1);
    // The first call left its total here, so the capacity must be set again before the listing.
    count = filter.capacity;
    if (filter.folders)
        session.ListFolders("/ANIM", &count, records.data());
    else
        session.ListFiles("/ANIM", &count, records.data());
    ASSERT_EQ(Last(), (Result{0, 0, 0}));
    EXPECT_EQ(Paths(records, count), filter.paths);
    EXPECT_TRUE(IsUntouched(records[static_cast<size_t>(filter.capacity)]));
}

// With room for one or two the first matches in folder order are taken, and zero room succeeds
// with no paths.
INSTANTIATE_TEST_SUITE_P(
    Filters, DeviceListingFilter,
    ::testing::Values(FilterCase{"files", false, 8, 2, {"/ANIM/A.FLC", "/ANIM/B.GIF"}},
                      FilterCase{"files_capacity_one", false, 1, 2, {"/ANIM/A.FLC"}},
                      FilterCase{
                          "folders", true, 8, 3, {"/ANIM/SUB", "/ANIM/HIDDEN", "/ANIM/SUB~2"}},
                      FilterCase{"folders_capacity_two", true, 2, 3, {"/ANIM/SUB", "/ANIM/HIDDEN"}},
                      FilterCase{"folders_capacity_zero", true, 0, 3, {}}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return info.param.name; });

// A folder without entries.
TEST_F(DeviceListing, CountZeroIsNothingFound)
{
    device.SetFolder("\\EMPTY", {});
    auto records = Untouched(2);
    // Wraps the three calls in one signature, so each can be run both with and without records.
    const std::vector<std::pair<const char*, std::function<void(int*, DeviceFileRecord*)>>> calls =
        {
            {"ListEntries",
             [&](int* c, DeviceFileRecord* r) { session.ListEntries("EMPTY", c, r); }},
            {"ListFiles", [&](int* c, DeviceFileRecord* r) { session.ListFiles("EMPTY", c, r); }},
            {"ListFolders",
             [&](int* c, DeviceFileRecord* r) { session.ListFolders("EMPTY", c, r); }},
        };
    for (const auto& [name, call] : calls) {
        // The null round asks for a count and the other for records; an empty folder ends both the
        // same way.
        for (DeviceFileRecord* into : {static_cast<DeviceFileRecord*>(nullptr), records.data()}) {
            int count = 2;
            call(&count, into);
            // The third value is 0 here, which sets an empty folder apart from an index without
            // names.
            EXPECT_EQ(Last(), (Result{kStatusNothingFound, kStatusNothingFound, 0})) << name;
            EXPECT_EQ(count, 0) << name;
        }
    }
    EXPECT_TRUE(IsUntouched(records[0]));
    // Only counts were asked for; no listing followed.
    for (const auto& request : device.FramesWith(code::kList, kKindRequest))
        EXPECT_EQ(request.phase, 1);
}

// The caller's capacity bounds what is written.
TEST_F(DeviceListing, StopsAtTheCallersCapacity)
{
    device.SetFolder("\\ANIM", AnimFolder());
    // Three records for a capacity of two, so the last one shows any overrun.
    auto records = Untouched(3);
    int count = 2;
    session.ListEntries("ANIM", &count, records.data());
    ASSERT_EQ(Last(), (Result{0, 0, 0}));
    EXPECT_EQ(Paths(records, count), (std::vector<std::string>{"ANIM/SUB", "ANIM/LONGDIRNAME"}));
    EXPECT_TRUE(IsUntouched(records[2]));
}

TEST_F(DeviceListing, CapacityZeroWritesNothing)
{
    device.SetFolder("\\ANIM", AnimFolder());
    auto records = Untouched(1);
    int count = 0;
    session.ListEntries("ANIM", &count, records.data());
    EXPECT_EQ(Last(), (Result{0, 0, 0}));
    // Count goes back as 0 and not the folder's 5: a records pointer makes this a listing with no
    // room, not a count query.
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(IsUntouched(records[0]));
}

TEST_F(DeviceListing, NegativeCapacityIsRefused)
{
    device.SetFolder("\\ANIM", AnimFolder());
    auto records = Untouched(1);
    // Goes through the three listing calls in turn, which must check the capacity alike.
    for (int call = 0; call < 3; ++call) {
        int count = -1;
        if (call == 0)
            session.ListEntries("ANIM", &count, records.data());
        else if (call == 1)
            session.ListFiles("ANIM", &count, records.data());
        else
            session.ListFolders("ANIM", &count, records.data());
        EXPECT_EQ(Last(),
                  (Result{kStatusInvalidArgument, kStatusInvalidArgument, kStatusInvalidArgument}));
    }
    EXPECT_TRUE(IsUntouched(records[0]));
    // The refusal comes before any traffic, so not a single frame was sent. Without records a
    // negative count is accepted, as CountOnlyListsNothing shows.
    EXPECT_TRUE(device.Frames().empty());
}

// A device whose folder grows between the count and the listing.
TEST_F(DeviceListing, LargerSecondCountIsBoundedByTheFirst)
{
    device.SetFolder("\\ANIM",
                     {MakeEntry("A", "DAT", 0, 0, 0, 1), MakeEntry("B", "DAT", 0, 0, 0, 2),
                      MakeEntry("C", "DAT", 0, 0, 0, 3)});
    device.SetGrowing("\\ANIM");
    auto records = Untouched(9);
    // More room than the folder reaches, so the capacity cannot be what stops the fourth entry;
    // only the first count can.
    int count = 8;
    session.ListEntries("ANIM", &count, records.data());
    ASSERT_EQ(Last(), (Result{0, 0, 0}));
    EXPECT_EQ(Paths(records, count),
              (std::vector<std::string>{"ANIM/A.DAT", "ANIM/B.DAT", "ANIM/C.DAT"}));
    EXPECT_TRUE(IsUntouched(records[3]));
}

// The filtering call obeys the same bound as ListEntries, even though each entry here passes its
// filter.
TEST_F(DeviceListing, FilesOfAGrowingFolderStayInsideTheFirstCount)
{
    device.SetFolder("\\ANIM",
                     {MakeEntry("A", "DAT", 0, 0, 0, 1), MakeEntry("B", "DAT", 0, 0, 0, 2),
                      MakeEntry("C", "DAT", 0, 0, 0, 3)});
    device.SetGrowing("\\ANIM");
    // The folder counts 3, then 4 when listed, then announces 5 with the room for 4: the
    // records are still the first count's.
    auto records = Untouched(9);
    int count = 8;
    session.ListFiles("ANIM", &count, records.data());
    ASSERT_EQ(Last(), (Result{0, 0, 0}));
    EXPECT_EQ(Paths(records, count),
              (std::vector<std::string>{"ANIM/A.DAT", "ANIM/B.DAT", "ANIM/C.DAT"}));
    EXPECT_TRUE(IsUntouched(records[3]));
}

// A device that never answers.
TEST_F(DeviceListing, SilentDeviceTimesOut)
{
    device.SetFolder("\\ANIM", AnimFolder());
    // Phase 1 is the count query, so the call fails before it gets to a listing.
    device.SetFault(code::kList, 1, {simulator::Fault::Silent, 0});
    auto records = Untouched(1);
    int count = 1;
    session.ListEntries("ANIM", &count, records.data());
    // A time-out fills the first two values and leaves the third 0, unlike a bad reply, which
    // fills all three.
    EXPECT_EQ(Last(), (Result{kLinkTimeout, kLinkTimeout, 0}));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(IsUntouched(records[0]));
    uint32_t sent = 0, received = 0, timeouts = 0;
    session.GetLinkCounters(&sent, &received, &timeouts);
    // The one unanswered request is counted as a single time-out.
    EXPECT_EQ(timeouts, 1u);

    // Once the device speaks again, so does the session.
    device.SetFault(code::kList, 1, {});
    // The failed call set this to 0, so the room has to be given again.
    count = 1;
    session.ListEntries("ANIM", &count, records.data());
    EXPECT_EQ(Last(), (Result{0, 0, 0}));
    // The folder has five entries; the 1 comes from the capacity.
    EXPECT_EQ(count, 1);
}

// Replies that end before the entries they count.
struct TruncatedCase
{
    const char* name;
    // Phase 1 is the reply to the count query and phase 0 the listing itself.
    int phase;
    // For DropTail the number is how many bytes are taken off the end of the reply.
    FaultPlan plan;
    int status;
};

void PrintTo(const TruncatedCase& truncated, std::ostream* out)
{
    *out << truncated.name;
}

class DeviceListingTruncated : public DeviceTest,
                               public ::testing::WithParamInterface<TruncatedCase>
{
};

// Checks the failure and then the recovery: the same session must list normally once the fault is
// gone.
TEST_P(DeviceListingTruncated, IsRefusedWithoutWritingRecords)
{
    device.SetFolder("\\ANIM", AnimFolder());
    device.SetFault(code::kList, GetParam().phase, GetParam().plan);
    auto records = Untouched(5);
    int count = 5;
    session.ListEntries("ANIM", &count, records.data());
    const int status = GetParam().status;
    // The third value repeats the status for a bad reply but stays 0 for a time-out.
    EXPECT_EQ(Last(), (Result{status, status, status == kStatusBadReply ? status : 0}));
    EXPECT_EQ(count, 0);
    // Holds even when four of the five entries arrived whole: a reply is judged as a whole before
    // records are written.
    for (const DeviceFileRecord& record : records)
        EXPECT_TRUE(IsUntouched(record));

    device.SetFault(code::kList, GetParam().phase, {});
    // The refused call left 0 here; without a new capacity the second listing would return
    // nothing.
    count = 5;
    session.ListEntries("ANIM", &count, records.data());
    EXPECT_EQ(Last(), (Result{0, 0, 0}));
    EXPECT_EQ(count, 5);
}

// An entry takes 20 bytes and the count 2. Dropping 20 loses the last entry, and dropping 5 * 20 =
// 100 leaves the count alone. In the count phase, dropping 1 leaves half a count and dropping 2
// leaves none.
INSTANTIATE_TEST_SUITE_P(
    Replies, DeviceListingTruncated,
    ::testing::Values(
        TruncatedCase{"count_of_one_byte", 1, {simulator::Fault::DropTail, 1}, kStatusBadReply},
        TruncatedCase{"count_without_bytes", 1, {simulator::Fault::DropTail, 2}, kStatusBadReply},
        TruncatedCase{"last_entry_missing", 0, {simulator::Fault::DropTail, 20}, kStatusBadReply},
        TruncatedCase{"last_byte_missing", 0, {simulator::Fault::DropTail, 1}, kStatusBadReply},
        TruncatedCase{"only_the_count", 0, {simulator::Fault::DropTail, 100}, kStatusBadReply},
        // A frame that announces more than it brings runs into the time-out.
        TruncatedCase{"frame_cut_short", 0, {simulator::Fault::CutFrame, 0}, kLinkTimeout}),
    [](const ::testing::TestParamInfo<TruncatedCase>& info) { return info.param.name; });

} // namespace
} // namespace devlink::tests
