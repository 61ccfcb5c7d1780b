// The summary bitmap against a plain set of used indexes.
#include "index_bitmap.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

using kinemo::palisk::IndexBitmap;

namespace {

// Tries each index in turn. 0 can stand for a full range because real indexes start at 1.
uint32_t LowestFree(const std::set<uint32_t>& used, uint32_t count)
{
    for (uint32_t index = 1; index <= count; ++index) {
        if (!used.count(index))
            return index;
    }
    return 0;
}

// Strictly below: lower_bound finds the first element not less than index, and the one before it
// is the answer. With 3 and 7 used, asking below 7 gives 3, and asking below 3 gives 0.
uint32_t HighestUsedBelow(const std::set<uint32_t>& used, uint32_t index)
{
    auto below = used.lower_bound(index);
    return below == used.begin() ? 0 : *std::prev(below);
}

// Unlike the search downwards this one includes index itself: with 3 and 7 used, asking from 7
// gives 7 and from 8 gives 0.
uint32_t LowestUsedFrom(const std::set<uint32_t>& used, uint32_t index)
{
    auto from = used.lower_bound(index);
    return from == used.end() ? 0 : *from;
}

} // namespace

TEST(PaliskIndexBitmap, AgreesWithAPlainSetAcrossWordAndSummaryBoundaries)
{
    std::mt19937 random(3);
    // The counts lie around 64 and around 64 * 64 = 4096, where a search has to cross from one
    // word or summary word to the next.
    for (uint32_t count : {1u, 63u, 64u, 65u, 99u, 4095u, 4096u, 4097u, 9000u}) {
        SCOPED_TRACE(count);
        IndexBitmap bitmap;
        bitmap.Resize(count);
        std::set<uint32_t> used;
        for (int step = 0; step < 3000; ++step) {
            uint32_t index = 1 + random() % count;
            // Setting twice as often as freeing fills the small counts completely. Repeats also
            // happen, so setting a used index or freeing a free one must change nothing.
            if (random() % 3 != 0) {
                bitmap.SetUsed(index);
                used.insert(index);
            } else {
                bitmap.SetFree(index);
                used.erase(index);
            }
            // The probe runs to count + 1, because asking one past the end is allowed.
            uint32_t probe = 1 + random() % (count + 1);
            ASSERT_EQ(bitmap.IsUsed(index), used.count(index) == 1);
            ASSERT_EQ(bitmap.LowestFree(), LowestFree(used, count));
            ASSERT_EQ(bitmap.HighestUsedBelow(probe), HighestUsedBelow(used, probe)) << probe;
            ASSERT_EQ(bitmap.LowestUsedFrom(probe), LowestUsedFrom(used, probe)) << probe;
        }
    }
}

TEST(PaliskIndexBitmap, FullAndEmptyEnds)
{
    for (uint32_t count : {64u, 100u, 4096u, 4200u}) {
        IndexBitmap bitmap;
        bitmap.Resize(count);
        EXPECT_EQ(bitmap.LowestFree(), 1u);
        EXPECT_EQ(bitmap.HighestUsedBelow(count + 1), 0u);
        for (uint32_t index = 1; index <= count; ++index)
            bitmap.SetUsed(index);
        EXPECT_EQ(bitmap.LowestFree(), 0u) << "no index past the count is offered";
        EXPECT_EQ(bitmap.HighestUsedBelow(count + 1), count);
        // Nothing lies below the first index, even in a full map.
        EXPECT_EQ(bitmap.HighestUsedBelow(1), 0u);
        bitmap.SetFree(count);
        EXPECT_EQ(bitmap.LowestFree(), count);
    }
}

TEST(PaliskIndexBitmap, ResizeKeepsUsedIndexesAndAddsFreeOnes)
{
    IndexBitmap bitmap;
    bitmap.Resize(99);
    for (uint32_t index = 1; index <= 99; ++index)
        bitmap.SetUsed(index);
    bitmap.Resize(5099);
    // The old 99 stay used and the new entries start free.
    EXPECT_EQ(bitmap.LowestFree(), 100u);
    EXPECT_EQ(bitmap.HighestUsedBelow(5100), 99u);
    EXPECT_EQ(bitmap.LowestUsedFrom(100), 0u);
    // Setting and freeing the last index touches the part about to be cut off. The shrink to 199
    // must leave no trace of it in the answers.
    bitmap.SetUsed(5099);
    bitmap.SetFree(5099);
    bitmap.Resize(199);
    EXPECT_EQ(bitmap.LowestFree(), 100u);
    EXPECT_EQ(bitmap.Count(), 199u);
    for (uint32_t index = 100; index <= 199; ++index)
        bitmap.SetUsed(index);
    EXPECT_EQ(bitmap.LowestFree(), 0u);
    // This time the indexes being cut off are in use, and the remaining 99 are all used too.
    bitmap.Resize(99);
    EXPECT_EQ(bitmap.LowestFree(), 0u) << "indexes cut off are gone, not free";
    bitmap.Clear();
    // A cleared map holds no indexes at all. Had Clear merely freed them, the answer would be 1.
    EXPECT_EQ(bitmap.LowestFree(), 0u);
}
