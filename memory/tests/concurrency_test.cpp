// Many threads allocating, locking and freeing at once.
#include "palisk_fixture.h"

#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

using namespace palisk_test;

namespace {

// Runs eight workers against the one shared table, once with threshold 0 and once with 1500, and
// checks afterwards that nothing was lost or left over. Each worker keeps a private list of blocks
// and touches no other thread's handles, so the table and the counters are the only library state
// they contend for. Workers add up their failures in shared atomics, and the test judges these
// after joining them all. Because the lists are emptied before a worker returns, the final
// counters must be back at zero.
class PaliskThreads : public PaliskTest
{
};

// A block as its worker expects to find it: size bytes, all equal to stamp.
struct Owned
{
    MemoryHandle handle;
    unsigned long size;
    unsigned char stamp;
};

// Each thread owns its blocks: every lock must find the thread's own stamp in every byte, so a
// handle given to two threads at once, or a lost write, shows up.
void Worker(unsigned seed, int steps, bool fileBacked, std::atomic<int>& failures,
            std::atomic<int>& lockedFrees)
{
    // Seeded per thread, so a worker's choices repeat from run to run and only the interleaving
    // varies.
    std::mt19937 random(seed);
    std::vector<Owned> owned;
    for (int step = 0; step < steps; ++step) {
        // Four in ten steps allocate, four check and two free, so the lists tend to grow and the
        // table gets filled.
        unsigned choice = random() % 10;
        if (owned.empty() || choice < 4) {
            unsigned long size = 1 + random() % 3000;
            MemoryHandle handle = Alloc(0x42, size);
            if (handle == nullptr) {
                ++failures;
                continue;
            }
            // Cut to a byte: seed 100 at step 0 gives 3100, stored as 28. Neighbouring seeds
            // differ by 31 at the same step.
            auto stamp = static_cast<unsigned char>(seed * 31 + step);
            auto* bytes = static_cast<unsigned char*>(Lock(handle));
            if (bytes == nullptr) {
                ++failures;
                continue;
            }
            std::memset(bytes, stamp, size);
            Unlock(handle);
            owned.push_back({handle, size, stamp});
        } else if (choice < 8) {
            Owned& block = owned[random() % owned.size()];
            auto* bytes = static_cast<unsigned char*>(Lock(block.handle));
            // A nested lock must answer the same address, and needs its own unlock below.
            auto* again = static_cast<unsigned char*>(Lock(block.handle));
            if (bytes == nullptr || again != bytes) {
                ++failures;
                continue;
            }
            for (unsigned long i = 0; i < block.size; ++i) {
                if (bytes[i] != block.stamp) {
                    ++failures;
                    break;
                }
            }
            // The pointer look-up is left out of the run with a threshold, since it finds entries
            // by their platform block.
            if (!fileBacked && PLK_GlobalHandle(bytes, __FILE__, __LINE__) != block.handle)
                ++failures;
            Unlock(block.handle);
            Unlock(block.handle);
        } else {
            size_t at = random() % owned.size();
            // Now and then the free undoes a lock itself.
            if (choice == 9 && Lock(owned[at].handle) != nullptr)
                ++lockedFrees;
            if (Free(owned[at].handle) != nullptr)
                ++failures;
            owned.erase(owned.begin() + static_cast<long>(at));
        }
    }
    for (const Owned& block : owned) {
        if (Free(block.handle) != nullptr)
            ++failures;
    }
}

} // namespace

TEST_F(PaliskThreads, CountersAndTableAreConsistentAfterwards)
{
    for (unsigned long threshold : {0ul, 1500ul}) {
        Restart(threshold);
        std::atomic<int> failures{0};
        std::atomic<int> lockedFrees{0};
        std::vector<std::thread> threads;
        const int threadCount = 8;
        for (int t = 0; t < threadCount; ++t)
            threads.emplace_back(Worker, 100 + t, 1500, threshold != 0, std::ref(failures),
                                 std::ref(lockedFrees));
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(failures.load(), 0) << "threshold " << threshold;
        // The start values would fail the checks below if the call did not write them.
        int peakCount = 0, liveCount = -1;
        unsigned long liveBytes = 1;
        PLK_GetStatistics(nullptr, &liveBytes, &peakCount, &liveCount, nullptr);
        EXPECT_EQ(liveCount, 0);
        EXPECT_EQ(liveBytes, 0u);
        EXPECT_GT(peakCount, threadCount);
        EXPECT_EQ(HighestIndex(), 1u) << "every block gone, the highest index rests at 1";
        // The table grows by kChunkEntries, and index 0 is no usable entry, so the capacity is 99,
        // 199 and so on.
        EXPECT_EQ(Capacity() % 100, 99u);
        // The only problems are the warnings of frees that undid a lock; no count went astray.
        EXPECT_EQ(Problems().size(), static_cast<size_t>(lockedFrees.load()));
        EXPECT_GT(lockedFrees.load(), 0);
        EXPECT_EQ(Breaks(), 0);
        ClearRecords();
        // The lowest index is handed out again, so no entry stayed marked as taken.
        EXPECT_EQ(Index(Alloc(0x42, 8)), 1u);
    }
}
