// The drag protocol's messages as another program may send them: what is read, what is refused.

#include <gtest/gtest.h>

#include <vector>

#include "display/xdnd_protocol.h"

namespace {

using namespace kinemo::display::xdnd;

TEST(XdndProtocol, EnterReadsVersionTypesAndTheTypeListFlag)
{
    // One row per message: the five longs as they arrive, then the expected result. Rows with read
    // false leave the other expectations at zero, as they are not compared.
    struct Case
    {
        long data[5];
        bool read;
        int version;
        bool typeList;
        std::vector<unsigned long> types;
    };
    // The top byte of data[1] is the version and bit 0 the type list flag, so (5L << 24) | 1 reads
    // as version 5 with a list. Zero types are dropped: 7, 0, 9 gives {7, 9}. In the all-ones row
    // version 255 is capped to 5 and each type is cut to 32 bits.
    const Case cases[] = {
        {{0x100, 5L << 24, 7, 0, 9}, true, 5, false, {7, 9}},
        {{0x100, (5L << 24) | 1, 0, 0, 0}, true, 5, true, {}},
        {{0x100, 3L << 24, 4, 5, 6}, true, 3, false, {4, 5, 6}},
        {{0x100, 9L << 24, 4, 0, 0}, true, 5, false, {4}}, // newer sources speak ours
        {{0x100, 2L << 24, 4, 0, 0}, false, 0, false, {}}, // too old
        {{0, 5L << 24, 4, 0, 0}, false, 0, false, {}},     // no source
        {{-1, -1, -1, -1, -1}, true, 5, true, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data[1]);
        Enter e;
        ASSERT_EQ(read_enter(c.data, &e), c.read);
        if (!c.read)
            continue;
        EXPECT_EQ(e.version, c.version);
        EXPECT_EQ(e.typeList, c.typeList);
        EXPECT_EQ(e.types, c.types);
    }
}

TEST(XdndProtocol, PositionsAreSigned16BitRootCoordinates)
{
    Position p;
    const long at[5] = {0x200, 0, (long(1200) << 16) | 34, 777, 55};
    ASSERT_TRUE(read_position(at, &p));
    EXPECT_EQ(p.x, 1200);
    EXPECT_EQ(p.y, 34);
    EXPECT_EQ(p.time, 777u);
    EXPECT_EQ(p.action, 55u);
    // Each half carries its own sign: 0xFFF6 is 65526 - 65536 = -10 and 0xFFFB is -5. Where long
    // has 64 bits the whole value is positive, so its sign cannot be relied on.
    const long left[5] = {0x200, 0, long(0xFFF6FFFBul), 0, 0};
    ASSERT_TRUE(read_position(left, &p));
    EXPECT_EQ(p.x, -10);
    EXPECT_EQ(p.y, -5);
    const long none[5] = {0, 0, 0, 0, 0};
    EXPECT_FALSE(read_position(none, &p));
}

TEST(XdndProtocol, TypeListsAreBoundedAndSkipNone)
{
    std::vector<long> items(200, 0);
    // Every third item is zero, which leaves 133 of 200, so the size check below holds only while
    // kMaxTypes is at most 133.
    for (size_t i = 0; i < items.size(); ++i)
        items[i] = long(i % 3 == 0 ? 0 : i);
    std::vector<unsigned long> types = read_type_list(items.data(), items.size());
    EXPECT_EQ(types.size(), kMaxTypes);
    for (unsigned long t : types)
        EXPECT_NE(t, 0u);
    EXPECT_TRUE(read_type_list(nullptr, 5).empty());
}

TEST(XdndProtocol, AnswersRoundTrip)
{
    long data[5];
    write_status(data, 0x300, true, 0x44);
    Answer a;
    ASSERT_TRUE(read_status(data, &a));
    EXPECT_TRUE(a.accept);
    EXPECT_EQ(a.action, 0x44u);
    EXPECT_EQ(data[1] & 2, 2) << "positions keep coming";
    // The same action goes in, but a refusal must read back as action 0.
    write_status(data, 0x300, false, 0x44);
    ASSERT_TRUE(read_status(data, &a));
    EXPECT_FALSE(a.accept);
    EXPECT_EQ(a.action, 0u);
    write_finished(data, 0x300, true, 0x45);
    EXPECT_EQ(data[1], 1);
    EXPECT_EQ(data[2], 0x45);
    unsigned long source = 0, time = 0;
    // A drop has its time in data[2], a position in data[3].
    const long drop[5] = {0x500, 0, 1234, 0, 0};
    ASSERT_TRUE(read_drop(drop, &source, &time));
    EXPECT_EQ(source, 0x500u);
    EXPECT_EQ(time, 1234u);
}

} // namespace
