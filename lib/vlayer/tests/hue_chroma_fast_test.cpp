// The fast rows' hue-chroma conversions against the colour model's: the hue, chroma and luma
// of every colour, the colour of hue, chroma and luma triples over their whole range (the edges
// and the clamps included), the exact divisions at their bounds, and the worked-out division
// table entries against the built tables.
#include "hue_chroma_fast.h"
#include "vlayer_fixture.h"

#include <random>

namespace {

using namespace vlayer;

TEST(HueChromaFast, EveryColourHasTheColourModelsHueChromaAndLuma)
{
    const ExactDivisions& divisions = ExactDivisions::Get();
    for (int red = 0; red < 256; ++red) {
        for (int green = 0; green < 256; ++green) {
            for (int blue = 0; blue < 256; ++blue) {
                int hue, chroma, luma;
                RgbToHueChroma(red, green, blue, &hue, &chroma, &luma);
                ASSERT_EQ(hue_chroma::Hue(divisions, red, green, blue), hue)
                    << red << ", " << green << ", " << blue;
                ASSERT_EQ(hue_chroma::Chroma(red, green, blue), chroma);
                ASSERT_EQ(hue_chroma::Luma(red, green, blue), luma);
            }
        }
    }
}

TEST(HueChromaFast, TriplesGiveTheColourModelsColour)
{
    const ExactDivisions& divisions = ExactDivisions::Get();
    auto expectSame = [&](int hue, int chroma, int luma) {
        BYTE expected[3];
        BYTE actual[3];
        HueChromaToRgb(hue, chroma, luma, &expected[2], &expected[1], &expected[0]);
        hue_chroma::ToRgb(divisions, hue, chroma, luma, actual);
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(actual[c], expected[c]) << hue << ", " << chroma << ", " << luma;
    };
    // Every hue at the chroma and luma edges, then random triples, some outside the clamps.
    for (int hue = -1; hue < 4080; ++hue) {
        for (int chroma : {0, 1, 16, 2040, 4079, 4080}) {
            for (int luma : {0, 1, 8, 2040, 4072, 4080})
                expectSame(hue, chroma, luma);
        }
    }
    std::mt19937 random(58);
    std::uniform_int_distribution<int> hues(-1, 4079), levels(-20, 4100);
    for (int i = 0; i < 2000000; ++i)
        expectSame(hues(random), levels(random), levels(random));
}

TEST(HueChromaFast, ExactDivisionsHoldAtTheirBounds)
{
    const ExactDivisions& divisions = ExactDivisions::Get();
    std::mt19937 random(3);
    for (int d = 1; d <= ExactDivisions::kLargestDivisor; ++d) {
        for (int n : {0, 1, d - 1, d, d + 1, (1 << 25) - 1, ((1 << 25) - 1) / d * d,
                      ((1 << 25) - 1) / d * d - 1, static_cast<int>(random() % (1u << 25))}) {
            if (n < 0)
                continue;
            ASSERT_EQ(divisions.Divide(n, d), n / d) << n << " / " << d;
            ASSERT_EQ(divisions.DivideSigned(-n, d), -n / d) << -n << " / " << d;
        }
    }
}

class HueChromaFastTables : public VLayerTest
{
};

TEST_F(HueChromaFastTables, WorkedOutEntriesAreTheTablesEntries)
{
    const ExactDivisions& divisions = ExactDivisions::Get();
    for (uint32_t product = 0; product < kDivisionEntries; ++product)
        ASSERT_EQ(ExactDivisions::Quotient(product), DivisionQuotient(product)) << product;
    for (uint32_t alpha = 0; alpha < 256; ++alpha) {
        for (uint32_t unionAlpha = 1; unionAlpha < 256; ++unionAlpha)
            ASSERT_EQ(divisions.Share(alpha, unionAlpha),
                      ReciprocalShare(static_cast<BYTE>(alpha), static_cast<BYTE>(unionAlpha)))
                << alpha << " / " << unionAlpha;
    }
}

} // namespace
