/*
 * Checks the fixed table of six colours that an environment hands out by index, with and without
 * the alpha pointer, and that an index outside 0 to 5 writes nothing.
 */
#include <shell/color_environment.h>

#include <palisk.h>

#include <gtest/gtest.h>

#include <array>

namespace {

TEST(ColorByIndex, TheSixColoursAndNothingElse)
{
    PLK_Initialize(0, 1, 0);
    CColorEnvironment environment;
    const std::array<BYTE, 4> expected[6] = {
        {255, 255, 255, 255}, {0, 0, 0, 255},   {255, 0, 0, 255},
        {0, 255, 0, 255},     {0, 0, 255, 255}, {0, 0, 0, 0},
    };
    for (int index = 0; index < 6; ++index) {
        SCOPED_TRACE(index);
        // No expected colour contains a 7, so a component that wasn't written shows up in the
        // comparison.
        std::array<BYTE, 4> got = {7, 7, 7, 7};
        environment.GetColorByIndex(index, &got[0], &got[1], &got[2], &got[3]);
        EXPECT_EQ(got, expected[index]);
        // Without the alpha pointer the colour still comes.
        std::array<BYTE, 3> colour = {7, 7, 7};
        environment.GetColorByIndex(index, &colour[0], &colour[1], &colour[2], nullptr);
        EXPECT_EQ(colour[0], expected[index][0]);
        EXPECT_EQ(colour[2], expected[index][2]);
    }
    // The nearest index on each side of the range, and one far above it.
    for (int index : {-1, 6, 255}) {
        std::array<BYTE, 4> got = {7, 7, 7, 7};
        environment.GetColorByIndex(index, &got[0], &got[1], &got[2], &got[3]);
        EXPECT_EQ(got, (std::array<BYTE, 4>{7, 7, 7, 7})) << index;
    }
}

} // namespace
