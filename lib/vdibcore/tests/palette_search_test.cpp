// FindNearestColor with and without PaletteSearchCache, and LocateColorInPalette.
#include "core_fixture.h"

#include <vdibcore/palette_search.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace test_dibs;

namespace {

// Members run red, green, blue, the reverse of the byte order in the tables, so keep the order in
// mind in brace initialisers.
struct Colour
{
    BYTE red, green, blue;
};

// Entries of `stride` bytes, blue, green, red first, the rest filled with noise.
std::vector<BYTE> TableOf(const std::vector<Colour>& colours, int stride)
{
    // With a stride of 4 the last byte of each entry keeps the value 0xA5; with a stride of 3 the
    // entries are packed and no filler remains.
    std::vector<BYTE> table(colours.size() * stride, 0xA5);
    for (size_t i = 0; i < colours.size(); ++i) {
        table[i * stride] = colours[i].blue;
        table[i * stride + 1] = colours[i].green;
        table[i * stride + 2] = colours[i].red;
    }
    return table;
}

// The oracle: every entry compared, smallest squared distance, lowest index on a tie.
WORD BruteForce(Colour c, const std::vector<Colour>& colours)
{
    WORD best = 0;
    // Starting at the largest value lets entry 0 replace it at once; an empty palette skips the
    // loop and answers 0.
    uint64_t bestDistance = UINT64_MAX;
    for (size_t i = 0; i < colours.size(); ++i) {
        int64_t dr = colours[i].red - c.red;
        int64_t dg = colours[i].green - c.green;
        int64_t db = colours[i].blue - c.blue;
        uint64_t distance = static_cast<uint64_t>(dr * dr + dg * dg + db * db);
        // Strictly smaller, so an equal later entry never replaces an earlier one.
        // FindNearestColor is held to the same rule for duplicates.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<WORD>(i);
        }
    }
    return best;
}

// Random palettes where duplicates are common: entries drawn from a small pool, some copied
// from earlier entries, some clustered on the cell faces at multiples of 64.
std::vector<Colour> RandomPalette(size_t count, std::mt19937& random)
{
    // The distributions work on int because the standard does not allow byte-sized types there,
    // hence the casts to BYTE.
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> kind(0, 3);
    // The minimum of 2 matters for tiny palettes: for count 1, count / 3 is 0, and the modulo and
    // pool[0] below would have nothing to work on. For 100 entries the pool holds 33 colours.
    std::vector<Colour> pool(std::max<size_t>(2, count / 3));
    for (Colour& c : pool)
        c = {static_cast<BYTE>(byte(random)), static_cast<BYTE>(byte(random)),
             static_cast<BYTE>(byte(random))};
    // Channels land within two steps of a multiple of 64, where a colour and its nearest entry
    // easily fall in different cells. Face 64 gives 62 to 65; face 256 gives 254 or, after
    // clamping, 255.
    auto nearFace = [&] {
        int face = 64 * std::uniform_int_distribution<int>(0, 4)(random);
        return static_cast<BYTE>(
            std::clamp(face + std::uniform_int_distribution<int>(-2, 1)(random), 0, 255));
    };
    std::vector<Colour> colours;
    for (size_t i = 0; i < count; ++i) {
        switch (kind(random)) {
        case 0:
            colours.push_back(pool[random() % pool.size()]);
            break;
        case 1:
            // The first entry has no earlier one to copy, so it takes a pool colour instead.
            colours.push_back(colours.empty() ? pool[0] : colours[random() % colours.size()]);
            break;
        case 2:
            colours.push_back({nearFace(), nearFace(), nearFace()});
            break;
        default:
            colours.push_back({static_cast<BYTE>(byte(random)), static_cast<BYTE>(byte(random)),
                               static_cast<BYTE>(byte(random))});
        }
    }
    return colours;
}

// The list has 3000 random colours, two for each palette entry and 8 x 6 x 5 = 240 fixed ones, so
// 3752 for a palette of 256.
std::vector<Colour> Probes(const std::vector<Colour>& palette, std::mt19937& random)
{
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<Colour> probes;
    for (int i = 0; i < 3000; ++i)
        probes.push_back({static_cast<BYTE>(byte(random)), static_cast<BYTE>(byte(random)),
                          static_cast<BYTE>(byte(random))});
    // Exact matches, their neighbours, and the corners of every cell.
    for (Colour c : palette) {
        probes.push_back(c);
        // The sums are done in int and clamped before the cast; without that, red 255 would wrap
        // to 0 and blue 0 to 255, far from the entry.
        probes.push_back({static_cast<BYTE>(std::min(255, c.red + 1)), c.green,
                          static_cast<BYTE>(std::max(0, c.blue - 1))});
    }
    for (int r : {0, 63, 64, 127, 128, 191, 192, 255})
        for (int g : {0, 63, 64, 191, 192, 255})
            for (int b : {0, 64, 127, 128, 255})
                probes.push_back(
                    {static_cast<BYTE>(r), static_cast<BYTE>(g), static_cast<BYTE>(b)});
    return probes;
}

// The parameter is the number of palette entries.
class CacheAgainstBruteForce : public VDibCoreTest, public testing::WithParamInterface<int>
{
};

TEST_P(CacheAgainstBruteForce, RandomPalettesWithDuplicates)
{
    const int count = GetParam();
    // The seed depends only on the count, so a failing case comes back with the same palettes and
    // probes on the next run.
    std::mt19937 random(static_cast<unsigned>(count) * 7919u);
    for (int round = 0; round < 6; ++round) {
        std::vector<Colour> palette = RandomPalette(count, random);
        // Even rounds use 4-byte entries and odd rounds packed 3-byte ones, so both layouts are
        // searched for each count.
        int stride = round % 2 == 0 ? 4 : 3;
        std::vector<BYTE> table = TableOf(palette, stride);
        std::vector<Colour> probes = Probes(palette, random);
        // Each round needs its own cache: the hash keys hold a colour and nothing about the table,
        // so answers kept from an earlier palette would be wrong for this one.
        PaletteSearchCache* cache = CreatePaletteSearchCache(count);
        ASSERT_NE(cache, nullptr);
        // The lock comes before the searches because the cache's array pointers are null while it
        // is unlocked.
        ASSERT_EQ(LockPaletteSearchCache(cache), VE_SUCCESS);
        // Twice: the first pass builds cells and fills the hash, the second reads the hash.
        for (int pass = 0; pass < 2; ++pass) {
            for (Colour c : probes) {
                WORD expected = BruteForce(c, palette);
                ASSERT_EQ(
                    FindNearestColor(c.red, c.green, c.blue, table.data(), count, stride, nullptr),
                    expected)
                    << "no cache, colour " << int(c.red) << "," << int(c.green) << ","
                    << int(c.blue);
                ASSERT_EQ(
                    FindNearestColor(c.red, c.green, c.blue, table.data(), count, stride, cache),
                    expected)
                    << "cache, pass " << pass << ", colour " << int(c.red) << "," << int(c.green)
                    << "," << int(c.blue);
            }
        }
        DestroyPaletteSearchCache(cache);
    }
}

// 1 and 256 are the smallest and largest counts that CreatePaletteSearchCache accepts;
// CacheLifecycle checks that 0 and 257 are refused.
INSTANTIATE_TEST_SUITE_P(VDibCore, CacheAgainstBruteForce, testing::Values(1, 2, 16, 100, 256));

// Only the amount of work is measured here, so the answers are dropped; CacheAgainstBruteForce
// checks their correctness.
TEST_F(VDibCoreTest, EarlyStopVisitsFewCandidates)
{
    std::mt19937 random(11);
    std::vector<Colour> palette = RandomPalette(256, random);
    std::vector<BYTE> table = TableOf(palette, 4);
    PaletteSearchCache* cache = CreatePaletteSearchCache(256);
    ASSERT_EQ(LockPaletteSearchCache(cache), VE_SUCCESS);
    std::uniform_int_distribution<int> byte(0, 255);
    const int searches = 2000;
    for (int i = 0; i < searches; ++i)
        FindNearestColor(static_cast<BYTE>(byte(random)), static_cast<BYTE>(byte(random)),
                         static_cast<BYTE>(byte(random)), table.data(), 256, 4, cache);
    // A full comparison would be 256 per search.
    EXPECT_LT(cache->candidatesVisited, 256u * searches / 4);
    DestroyPaletteSearchCache(cache);
}

TEST_F(VDibCoreTest, IdenticalEntriesAnswerTheFirst)
{
    // Both entries are equally far from any colour, so index 0 is right only through the tie rule.
    std::vector<Colour> palette = {{10, 10, 10}, {10, 10, 10}};
    std::vector<BYTE> table = TableOf(palette, 4);
    PaletteSearchCache* cache = CreatePaletteSearchCache(2);
    ASSERT_EQ(LockPaletteSearchCache(cache), VE_SUCCESS);
    for (Colour c :
         {Colour{10, 10, 10}, Colour{0, 0, 0}, Colour{255, 255, 255}, Colour{200, 3, 90}}) {
        EXPECT_EQ(FindNearestColor(c.red, c.green, c.blue, table.data(), 2, 4, nullptr), 0);
        EXPECT_EQ(FindNearestColor(c.red, c.green, c.blue, table.data(), 2, 4, cache), 0);
        // The repeated call can be answered from the hash, so the tie rule is checked for a stored
        // answer as well as a fresh one.
        EXPECT_EQ(FindNearestColor(c.red, c.green, c.blue, table.data(), 2, 4, cache), 0);
    }
    DestroyPaletteSearchCache(cache);
}

TEST_F(VDibCoreTest, CellOfAColour)
{
    // The expected values take the channels in steps of 64, red weighted 16, green 4 and blue 1.
    // Here 128, 64 and 200 give 2, 1 and 3, so 2 x 16 + 1 x 4 + 3 = 39.
    EXPECT_EQ(PaletteCellOf(128, 64, 200), 39);
    EXPECT_EQ(PaletteCellOf(0, 0, 0), 0);
    EXPECT_EQ(PaletteCellOf(255, 255, 255), 63);
    EXPECT_EQ(PaletteCellOf(63, 64, 191), 6);

    // A search builds the colour's own cell, and no other.
    std::vector<BYTE> table = TableOf({{1, 2, 3}, {200, 100, 50}}, 4);
    PaletteSearchCache* cache = CreatePaletteSearchCache(2);
    ASSERT_EQ(LockPaletteSearchCache(cache), VE_SUCCESS);
    FindNearestColor(128, 64, 200, table.data(), 2, 4, cache);
    // cellDirty is 1 until a search builds the cell, so after one search cell 39 alone is 0. Cells
    // are built on demand, not at the lock.
    for (int cell = 0; cell < 64; ++cell)
        EXPECT_EQ(cache->cellDirty[cell], cell == 39 ? 0 : 1) << "cell " << cell;
    DestroyPaletteSearchCache(cache);
}

TEST_F(VDibCoreTest, RepeatedColourIsAnsweredFromTheHash)
{
    std::mt19937 random(5);
    std::vector<Colour> palette = RandomPalette(64, random);
    std::vector<BYTE> table = TableOf(palette, 4);
    PaletteSearchCache* cache = CreatePaletteSearchCache(64);
    ASSERT_EQ(LockPaletteSearchCache(cache), VE_SUCCESS);
    WORD first = FindNearestColor(90, 160, 20, table.data(), 64, 4, cache);
    uint32_t visited = cache->candidatesVisited;
    // The first search must have moved the counter, or finding it unchanged later would prove
    // nothing about the hash.
    EXPECT_GT(visited, 0u);
    EXPECT_EQ(FindNearestColor(90, 160, 20, table.data(), 64, 4, cache), first);
    EXPECT_EQ(cache->candidatesVisited, visited) << "the second search visited the cell";
    // By the formula in HashOfAColour the parts are 5490 mod 4096 = 1394, 4000 and 840, and their
    // XOR is slot 2458.
    uint32_t slot = PaletteHashOf(90, 160, 20);
    // The key is the whole colour, red in the high byte: 90, 160, 20 is 0x5AA014. Storing all 24
    // bits is what tells apart colours that share a slot.
    EXPECT_EQ(cache->hashKeys[slot], 90u << 16 | 160u << 8 | 20u);
    EXPECT_EQ(cache->hashAnswers[slot], first);

    // The hash survives an unlock and lock; only the first lock clears it.
    UnlockPaletteSearchCache(cache);
    // Unlocking nulls the pointers, so code that keeps its own copy of one must fetch it again
    // after the next lock.
    EXPECT_EQ(cache->hashKeys, nullptr);
    ASSERT_EQ(LockPaletteSearchCache(cache), VE_SUCCESS);
    EXPECT_EQ(FindNearestColor(90, 160, 20, table.data(), 64, 4, cache), first);
    // The counter is still the one from the first search, so the answer after the relock came from
    // the surviving hash.
    EXPECT_EQ(cache->candidatesVisited, visited);
    DestroyPaletteSearchCache(cache);
}

TEST_F(VDibCoreTest, ColoursSharingAHashSlotStayApart)
{
    // Find two colours of one slot; each overwrites the other's answer, and both stay right.
    std::vector<Colour> same;
    // Slot 1914, from 610 ^ 500 ^ 1260. The colour itself is not among those tried, as green moves
    // in steps of 7 and skips 20.
    uint32_t wanted = PaletteHashOf(10, 20, 30);
    for (int r = 0; r < 256 && same.size() < 3; ++r)
        for (int g = 0; g < 256 && same.size() < 3; g += 7)
            for (int b = 0; b < 256 && same.size() < 3; b += 5)
                if (PaletteHashOf(r, g, b) == wanted)
                    same.push_back(
                        {static_cast<BYTE>(r), static_cast<BYTE>(g), static_cast<BYTE>(b)});
    // With fewer than two colours nothing would collide and the rounds below would pass without
    // testing anything.
    ASSERT_GE(same.size(), 2u);
    std::mt19937 random(8);
    std::vector<Colour> palette = RandomPalette(256, random);
    std::vector<BYTE> table = TableOf(palette, 4);
    PaletteSearchCache* cache = CreatePaletteSearchCache(256);
    ASSERT_EQ(LockPaletteSearchCache(cache), VE_SUCCESS);
    // From the second round on, each colour finds its slot holding the key of another, so the
    // stored answer must be rejected and the search made again.
    for (int round = 0; round < 3; ++round) {
        for (Colour c : same)
            EXPECT_EQ(FindNearestColor(c.red, c.green, c.blue, table.data(), 256, 4, cache),
                      BruteForce(c, palette));
    }
    DestroyPaletteSearchCache(cache);
}

TEST_F(VDibCoreTest, HashOfAColour)
{
    // H = 61 r ^ 25 g ^ 42 b, each mod 4096.
    for (int i = 0; i < 256; ++i) {
        // With the other channels 0 the XOR leaves one product on its own. Large values reach the
        // wrap: 61 x 67 = 4087 stays as it is, while 61 x 68 = 4148 becomes 52.
        EXPECT_EQ(PaletteHashOf(static_cast<BYTE>(i), 0, 0), 61u * i % 4096);
        EXPECT_EQ(PaletteHashOf(0, static_cast<BYTE>(i), 0), 25u * i % 4096);
        EXPECT_EQ(PaletteHashOf(0, 0, static_cast<BYTE>(i)), 42u * i % 4096);
    }
    // All three parts together: 183 ^ 125 = 202, and 202 ^ 294 = 492.
    EXPECT_EQ(PaletteHashOf(3, 5, 7), (183u ^ 125u ^ 294u));
}

TEST_F(VDibCoreTest, CacheBlocksThatCannotBeLockedAreBypassed)
{
    std::mt19937 random(21);
    std::vector<Colour> palette = RandomPalette(16, random);
    std::vector<BYTE> table = TableOf(palette, 4);
    PaletteSearchCache* cache = CreatePaletteSearchCache(16);
    ASSERT_NE(cache, nullptr);
    // A block of size 0 can never be locked: it stands in for the cell distance lists.
    PLK_GlobalFree(cache->distancesHandle, kTestUnit, __LINE__);
    cache->distancesHandle = PLK_GlobalAlloc(0x0002, 0, kTestUnit, __LINE__);
    // One block that fails makes the whole lock fail: the pointers are all null again, and the
    // keys block, which can be locked, must not stay locked.
    EXPECT_EQ(LockPaletteSearchCache(cache), VE_OUT_OF_MEMORY);
    EXPECT_EQ(cache->hashKeys, nullptr);
    EXPECT_EQ(cache->hashAnswers, nullptr);
    EXPECT_EQ(cache->cellIndices, nullptr);
    EXPECT_EQ(cache->cellDistances, nullptr);
    EXPECT_TRUE(IsUnlocked(cache->keysHandle)) << "a failed lock left a block locked";
    // The unlocked cache is still passed in, and the search must then give the plain answer rather
    // than follow null pointers.
    for (Colour c : Probes(palette, random)) {
        ASSERT_EQ(FindNearestColor(c.red, c.green, c.blue, table.data(), 16, 4, cache),
                  BruteForce(c, palette));
    }
    // No candidate visited and no cell built shows that the cache was left alone, not merely that
    // the answers came out right.
    EXPECT_EQ(cache->candidatesVisited, 0u);
    for (int cell = 0; cell < 64; ++cell)
        EXPECT_EQ(cache->cellDirty[cell], 1);
    DestroyPaletteSearchCache(cache);
}

// The cache was made for 256 entries but the call names 16. Cell lists built for the larger count
// could answer with an index of 16 or more, which the oracle over first16 would expose.
TEST_F(VDibCoreTest, CacheForAnotherCountIsBypassed)
{
    std::mt19937 random(4);
    std::vector<Colour> palette = RandomPalette(256, random);
    std::vector<BYTE> table = TableOf(palette, 4);
    PaletteSearchCache* cache = CreatePaletteSearchCache(256);
    ASSERT_EQ(LockPaletteSearchCache(cache), VE_SUCCESS);
    std::vector<Colour> first16(palette.begin(), palette.begin() + 16);
    for (Colour c : Probes(first16, random))
        ASSERT_EQ(FindNearestColor(c.red, c.green, c.blue, table.data(), 16, 4, cache),
                  BruteForce(c, first16));
    DestroyPaletteSearchCache(cache);
}

TEST_F(VDibCoreTest, CacheLifecycle)
{
    // Block counts are compared with this starting value, so blocks that are already live do not
    // disturb the test.
    int live = LiveBlocks();
    for (int count : {0, -1, 257, 100000})
        EXPECT_EQ(CreatePaletteSearchCache(count), nullptr) << count;
    EXPECT_EQ(LiveBlocks(), live);

    PaletteSearchCache* cache = CreatePaletteSearchCache(100);
    ASSERT_NE(cache, nullptr);
    // The four new blocks correspond to the four handles whose sizes are checked below.
    EXPECT_EQ(LiveBlocks(), live + 4);
    EXPECT_EQ(cache->count, 100);
    // keyReset asks the next lock to fill the keys with kPaletteHashEmpty. That lock sets it to 0,
    // which is why later locks keep the stored answers.
    EXPECT_EQ(cache->keyReset, 1);
    EXPECT_EQ(cache->reserved, 0u);
    // The sizes fit 4096 hash slots with 4-byte keys and 2-byte answers, then 64 cells of 100
    // entries with 1-byte indices and 4-byte distances. One byte reaches index 255, which suits
    // the limit of 256 entries.
    EXPECT_EQ(PLK_GlobalSize(cache->keysHandle, kTestUnit, __LINE__), 16384u);
    EXPECT_EQ(PLK_GlobalSize(cache->answersHandle, kTestUnit, __LINE__), 8192u);
    EXPECT_EQ(PLK_GlobalSize(cache->indicesHandle, kTestUnit, __LINE__), 6400u);
    EXPECT_EQ(PLK_GlobalSize(cache->distancesHandle, kTestUnit, __LINE__), 25600u);
    ASSERT_EQ(LockPaletteSearchCache(cache), VE_SUCCESS);
    EXPECT_EQ(cache->keyReset, 0);
    for (uint32_t slot = 0; slot < kPaletteHashSlots; ++slot)
        ASSERT_EQ(cache->hashKeys[slot], kPaletteHashEmpty);
    EXPECT_EQ(UnlockPaletteSearchCache(cache), VE_SUCCESS);
    EXPECT_TRUE(IsUnlocked(cache->keysHandle));
    EXPECT_TRUE(IsUnlocked(cache->distancesHandle));
    // Searching an unlocked cache is a plain search.
    std::vector<BYTE> table = TableOf({{0, 0, 0}, {255, 255, 255}}, 4);
    EXPECT_EQ(FindNearestColor(250, 250, 250, table.data(), 2, 4, nullptr), 1);
    DestroyPaletteSearchCache(cache);
    DestroyPaletteSearchCache(nullptr);
    EXPECT_EQ(LiveBlocks(), live);
}

// An empty or null table gives 0, the same value as a match on entry 0, so a caller that needs to
// tell them apart must check the table first.
TEST_F(VDibCoreTest, EmptyTablesAnswerZero)
{
    std::vector<BYTE> table = TableOf({{9, 9, 9}}, 4);
    EXPECT_EQ(FindNearestColor(1, 2, 3, table.data(), 0, 4, nullptr), 0);
    EXPECT_EQ(FindNearestColor(1, 2, 3, nullptr, 5, 4, nullptr), 0);
}

TEST_F(VDibCoreTest, LocateInTheGreyRampSnaps)
{
    MemoryHandle image = MakeDib({2, 2, 8, GreyRamp()});
    int red = 100, green = 120, blue = 140;
    // Level 120 is 800 away; 119 and 121 are 803.
    EXPECT_EQ(LocateColorInPalette(image, &red, &green, &blue, FALSE), 120);
    // With the last argument FALSE the colour is left as it was; the same call with TRUE replaces
    // it by the entry found.
    EXPECT_EQ(red, 100);
    EXPECT_EQ(green, 120);
    EXPECT_EQ(blue, 140);
    EXPECT_EQ(LocateColorInPalette(image, &red, &green, &blue, TRUE), 120);
    EXPECT_EQ(red, 120);
    EXPECT_EQ(green, 120);
    EXPECT_EQ(blue, 120);
    EXPECT_TRUE(IsUnlocked(image));
    FreeBlock(image);
}

struct LocateCase
{
    const char* name;
    DibSpec spec;
    Colour colour;
    // A negative index means that the image gives no answer, and the test then also expects the
    // colour to be unchanged.
    short index;
};

void PrintTo(const LocateCase& c, std::ostream* out)
{
    *out << c.name;
}

class LocateTable : public VDibCoreTest, public testing::WithParamInterface<LocateCase>
{
};

// Snapping is on for every case, so the unchanged channels after a negative answer show that a
// failure writes nothing back.
TEST_P(LocateTable, Answers)
{
    const LocateCase& c = GetParam();
    MemoryHandle image = MakeDib(c.spec);
    int red = c.colour.red, green = c.colour.green, blue = c.colour.blue;
    EXPECT_EQ(LocateColorInPalette(image, &red, &green, &blue, TRUE), c.index);
    if (c.index < 0) {
        EXPECT_EQ(red, c.colour.red);
        EXPECT_EQ(green, c.colour.green);
        EXPECT_EQ(blue, c.colour.blue);
    }
    FreeBlock(image);
}

// For the OneBit case (200, 190, 180) white is 12875 away and black 108500, hence index 1.
std::vector<RGBQUAD> TwoColours()
{
    return {{0, 0, 0, 0}, {255, 255, 255, 0}};
}

// Entry 20 matches the probe exactly and the others are black. A search limited to 16 entries sees
// only equal black ones and answers 0, while the full 256 give 20.
std::vector<RGBQUAD> FarEntryAt20()
{
    std::vector<RGBQUAD> table(256, RGBQUAD{0, 0, 0, 0});
    table[20] = {200, 200, 200, 0};
    return table;
}

INSTANTIATE_TEST_SUITE_P(
    VDibCore, LocateTable,
    testing::Values(LocateCase{"TwentyFourBits", {2, 2, 24}, {100, 120, 140}, -1},
                    LocateCase{"ThirtyTwoBits", {2, 2, 32}, {100, 120, 140}, -1},
                    LocateCase{"OneBit", {2, 2, 1, TwoColours()}, {200, 190, 180}, 1},
                    // The table holds 16 entries; entry 20 is not among them.
                    LocateCase{"SixteenOf256", {2, 2, 8, FarEntryAt20(), 16}, {200, 200, 200}, 0},
                    LocateCase{"FullByDepth", {2, 2, 8, FarEntryAt20(), 0}, {200, 200, 200}, 20}),
    [](const testing::TestParamInfo<LocateCase>& info) { return std::string(info.param.name); });

TEST_F(VDibCoreTest, LocateFailuresAnswerMinusOne)
{
    int red = 1, green = 2, blue = 3;
    // Never VE_INVALID_PARAMETER: its value, 101, is a palette index too.
    EXPECT_EQ(LocateColorInPalette(nullptr, &red, &green, &blue, TRUE), -1);
    MemoryHandle image = MakeDib({2, 2, 8, GreyRamp()});
    EXPECT_EQ(LocateColorInPalette(image, nullptr, &green, &blue, TRUE), -1);
    std::vector<uint8_t> bytes = DibBytes({2, 2, 8, GreyRamp()});
    // The header and 256 entries take 40 + 1024 = 1064 bytes, so a block of 500 ends inside the
    // table and the search must be refused rather than read past it.
    bytes.resize(500);
    MemoryHandle cut = BlockOf(bytes);
    EXPECT_EQ(LocateColorInPalette(cut, &red, &green, &blue, TRUE), -1);
    EXPECT_EQ(red, 1);
    FreeBlock(cut);
    FreeBlock(image);
}

// This overload takes the channels by value together with a raw table, so it has no colour to snap
// and must follow the tie rule of BruteForce.
TEST_F(VDibCoreTest, LocateOverloadIsFindNearestColor)
{
    std::mt19937 random(3);
    std::vector<Colour> palette = RandomPalette(16, random);
    std::vector<BYTE> table = TableOf(palette, 4);
    for (Colour c : Probes(palette, random))
        ASSERT_EQ(LocateColorInPalette(c.red, c.green, c.blue, table.data(), 16, 4, nullptr),
                  BruteForce(c, palette));
}

} // namespace
