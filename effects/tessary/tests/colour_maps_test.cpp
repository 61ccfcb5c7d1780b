// The inverse colour maps resource of the built library: its size, the entries every map must
// give, and every cell against the rule each map is built by.
#include "host_harness.h"

#include <effect_frame/colour_tables.h>
#include <effect_frame/effect_lib_app.h>

#include <gtest/gtest.h>

#include <cmath>

namespace tessary_test {
namespace {

struct Colour
{
    int red, green, blue;
};

// The 16-colour system palette, in its order.
const Colour kSystem[16] = {
    {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

int Nearest(const Colour* palette, int count, Colour c)
{
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < count; ++i) {
        long dr = palette[i].red - c.red, dg = palette[i].green - c.green,
             db = palette[i].blue - c.blue;
        long distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

const BYTE* Maps(DWORD* size)
{
    HMODULE module = TessaryModule();
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(253), "KTR");
    if (found == nullptr)
        return nullptr;
    *size = SizeofResource(module, found);
    return static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
}

// Each 5-bit cell stands for its channels widened to 8 bits (0 -> 0, 31 -> 255).
int Widen(int five)
{
    return five * 8 + five / 4;
}

TEST(TessaryColourMaps, ThreeTablesOfOneIndexPerFifteenBitColour)
{
    DWORD size = 0;
    const BYTE* maps = Maps(&size);
    ASSERT_NE(maps, nullptr);
    EXPECT_EQ(size, 98304u);
}

TEST(TessaryColourMaps, TellingEntriesOfEveryTable)
{
    DWORD size = 0;
    const BYTE* maps = Maps(&size);
    ASSERT_NE(maps, nullptr);
    // black, white, red, green, blue, yellow, looked up at (r >> 3) 1024 + (g >> 3) 32 + (b >> 3).
    const Colour colours[6] = {{0, 0, 0},   {255, 255, 255}, {255, 0, 0},
                               {0, 255, 0}, {0, 0, 255},     {255, 255, 0}};
    const int expected[3][6] = {
        {0, 15, 9, 10, 12, 11}, {0, 215, 5, 30, 180, 35}, {0, 1, 2, 3, 4, 5}};
    for (int table = 0; table < 3; ++table) {
        for (int i = 0; i < 6; ++i) {
            const Colour& c = colours[i];
            int index = (c.red >> 3) * 1024 + (c.green >> 3) * 32 + (c.blue >> 3);
            EXPECT_EQ(maps[table * 32768 + index], expected[table][i])
                << "table " << table << " colour " << i;
        }
    }
}

TEST(TessaryColourMaps, EveryCellFollowsItsTablesRule)
{
    DWORD size = 0;
    const BYTE* maps = Maps(&size);
    ASSERT_NE(maps, nullptr);
    ASSERT_EQ(size, 98304u);
    // The standard palette as the library hands it out.
    ScopedModuleState state(TessaryModule());
    CEffectLibApp app;
    const RGBQUAD* entries = nullptr;
    ASSERT_EQ(app.GetStandardPalette(&entries), VE_SUCCESS);
    Colour standard[256];
    for (int i = 0; i < 256; ++i)
        standard[i] = {entries[i].rgbRed, entries[i].rgbGreen, entries[i].rgbBlue};
    int mismatches = 0;
    for (int r = 0; r < 32; ++r) {
        for (int g = 0; g < 32; ++g) {
            for (int b = 0; b < 32; ++b) {
                const int index = r * 1024 + g * 32 + b;
                const Colour cell{Widen(r), Widen(g), Widen(b)};
                // Table 1: the 6 x 6 x 6 cube, each channel round(v x 5 / 31).
                auto level = [](int v) { return int(std::lround(v * 5.0 / 31.0)); };
                const int cube = level(r) + 6 * level(g) + 36 * level(b);
                mismatches += maps[index] != Nearest(kSystem, 16, cell);
                mismatches += maps[32768 + index] != cube;
                mismatches += maps[65536 + index] != Nearest(standard, 256, cell);
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

} // namespace
} // namespace tessary_test
