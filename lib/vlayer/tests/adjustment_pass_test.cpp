// The adjustment pass: A(D) by type, and the adjustment rows in the blend modes, with expected
// values worked from the formulas.
#include "vlayer_fixture.h"

#include <array>
#include <climits>
#include <numeric>
#include <random>

using namespace vlayer_test;

namespace {

// Backing storage for the tables an AdjustmentRecord points at. Channel and single tables start as
// identity and the hue tables as all zero changes, so a test only alters the part it is about.
struct Tables
{
    std::array<BYTE, 256> identity;
    std::array<BYTE, 256> negative;
    std::array<int32_t, 360> shift{};
    std::array<int32_t, 360> lightness{};
    std::array<int32_t, 360> saturation{};

    Tables()
    {
        for (int i = 0; i < 256; ++i) {
            identity[i] = static_cast<BYTE>(i);
            negative[i] = static_cast<BYTE>(255 - i);
        }
    }

    // The record holds raw pointers into this object, so the Tables must outlive it. A later fill
    // of shift, lightness or saturation is seen by records already handed out. The type is not
    // checked, which lets tests ask for types outside 0..8.
    AdjustmentRecord Record(int32_t type)
    {
        AdjustmentRecord record{};
        record.type = type;
        record.channelTables[0] = record.channelTables[1] = record.channelTables[2] =
            identity.data();
        record.singleTable = identity.data();
        record.hueTables[kHueShiftTable] = shift.data();
        record.hueTables[kLightnessChangeTable] = lightness.data();
        record.hueTables[kSaturationChangeTable] = saturation.data();
        // The identity groups: blue from blue, green from green, red from red.
        const int32_t groups[3][4] = {{0, 0, 100, 0}, {0, 100, 0, 0}, {100, 0, 0, 0}};
        // Each group is laid out as red, green, blue and constant coefficients in percent, while
        // the groups themselves follow the pixel's byte order of blue, green, red.
        std::memcpy(record.mixerGroups, groups, sizeof groups);
        return record;
    }
};

// The length of the pixel vector doubles as the pixel size, so callers pass one or three bytes. A
// refusal by AdjustedColour fails the test but does not stop it, and the output buffer is still
// returned.
std::vector<BYTE> Adjusted(const AdjustmentRecord& record, std::vector<BYTE> pixel)
{
    std::vector<BYTE> out(pixel.size(), 0);
    EXPECT_TRUE(AdjustedColour(record, pixel.data(), static_cast<int>(pixel.size()), out.data()));
    return out;
}

// Takes the low eight bits of each engine output. With a fixed seed the data repeats from run to
// run, but one more call shifts all data drawn after it.
std::vector<BYTE> RandomBytes(std::mt19937& engine, size_t count)
{
    std::vector<BYTE> bytes(count);
    for (BYTE& b : bytes)
        b = static_cast<BYTE>(engine() & 255);
    return bytes;
}

// With A(D) = D the weights of the mix add up to 65536, so (D x 65536 + 32768) >> 16 is D again.
// That is why random masks and any opacity may be used here. The random source bytes must have no
// influence either.
TEST_F(VLayerTest, IdentityTablesLeaveEveryPixelInNormalMode)
{
    Tables tables;
    std::mt19937 engine(3);
    for (int32_t type : {kAdjustLevels, kAdjustCurves, kAdjustColourBalance, kAdjustChannelMixer,
                         kAdjustBrightnessContrast}) {
        AdjustmentRecord record = tables.Record(type);
        for (int pixelSize : {1, 3}) {
            // The channel mixer refuses one-byte pixels, so there is no such row to compare.
            if (type == kAdjustChannelMixer && pixelSize == 1)
                continue;
            for (int32_t opacity : {0, 1, 100, 128, 254, 255}) {
                Row row{RandomBytes(engine, 64 * pixelSize), RandomBytes(engine, 64 * pixelSize),
                        RandomBytes(engine, 64), RandomBytes(engine, 64)};
                // AdjustRow works in place, so the comparison needs a copy taken beforehand.
                const Row before = row;
                RowSettings settings;
                settings.opacity = opacity;
                settings.adjustment = &record;
                AdjustRow(row, settings, pixelSize);
                EXPECT_EQ(row.destination, before.destination)
                    << "type " << type << " size " << pixelSize << " opacity " << opacity;
                EXPECT_EQ(row.destinationMask, before.destinationMask) << "never written";
            }
        }
    }
}

TEST_F(VLayerTest, AdjustedColourByType)
{
    Tables tables;
    struct Case
    {
        int32_t type;
        std::vector<BYTE> pixel;
        std::vector<BYTE> expected;
    };
    // Tables: channel tables blue identity, green identity, red negative; single negative.
    const Case cases[] = {
        {kAdjustLevels, {10, 100, 200}, {10, 100, 55}},
        {kAdjustCurves, {100}, {155}}, // one byte goes through the red table
        {kAdjustColourBalance, {100}, {155}},
        {kAdjustNegative, {10, 100, 200}, {245, 155, 55}},
        {kAdjustPosterize, {7}, {248}},
        // Luma (100 x 59 + 200 x 30 + 10 x 11) / 100 = 120, through the negative table.
        {kAdjustThreshold, {10, 100, 200}, {135, 135, 135}},
        {kAdjustThreshold, {10}, {245}},
    };
    for (const Case& c : cases) {
        AdjustmentRecord record = tables.Record(c.type);
        // Only the third slot differs from identity. In a three-byte pixel just the last byte
        // changes, 200 to 55, and a one-byte pixel changing from 100 to 155 shows that it reads
        // this slot and not the other two.
        record.channelTables[2] = tables.negative.data();
        record.singleTable = tables.negative.data();
        EXPECT_EQ(Adjusted(record, c.pixel), c.expected) << "type " << c.type;
    }
    // Types 4 and 5 have no one-byte form, nor have types outside 0..8.
    BYTE pixel = 9;
    BYTE out = 0;
    for (int32_t type : {kAdjustHueSaturation, kAdjustChannelMixer})
        EXPECT_FALSE(AdjustedColour(tables.Record(type), &pixel, 1, &out));
    // 9 and -1 lie just outside the valid types on either side, so both ends of the range check
    // are covered.
    EXPECT_FALSE(AdjustedColour(tables.Record(9), &pixel, 1, &out));
    EXPECT_FALSE(AdjustedColour(tables.Record(-1), &pixel, 1, &out));
}

// The luma of 120 passes the identity table unchanged and is written to all three bytes. Both
// masks are 255, so the result is the adjusted colour itself with nothing of the old pixel mixed
// in.
TEST_F(VLayerTest, ThresholdWithIdentityTableGreysThePixel)
{
    Tables tables;
    AdjustmentRecord record = tables.Record(kAdjustThreshold);
    Row row{{10, 100, 200}, {0, 0, 0}, std::vector<BYTE>{255}, std::vector<BYTE>{255}};
    RowSettings settings;
    settings.adjustment = &record;
    AdjustRow(row, settings, 3);
    EXPECT_EQ(row.destination, (std::vector<BYTE>{120, 120, 120}));
}

// A destination mask of 0 gives the old colour no weight, so the negative replaces it outright
// even though the pixel is transparent.
TEST_F(VLayerTest, NormalOverTransparentGivesTheAdjustedColour)
{
    Tables tables;
    AdjustmentRecord record = tables.Record(kAdjustNegative);
    record.singleTable = tables.negative.data();
    Row row{{10, 100, 200}, {0, 0, 0}, std::vector<BYTE>{0}, std::vector<BYTE>{255}};
    RowSettings settings;
    settings.adjustment = &record;
    AdjustRow(row, settings, 3);
    EXPECT_EQ(row.destination, (std::vector<BYTE>{245, 155, 55}));
    // The colour changes but the coverage does not: an adjustment cannot make a transparent pixel
    // visible.
    EXPECT_EQ((*row.destinationMask)[0], 0);
}

TEST_F(VLayerTest, ChannelMixerGroups)
{
    Tables tables;
    AdjustmentRecord record = tables.Record(kAdjustChannelMixer);
    const std::vector<BYTE> pixel = {10, 100, 200};
    EXPECT_EQ(Adjusted(record, pixel), pixel) << "the identity groups";

    // Blue: (200 x 50 + 10 x 50) / 100 = 105; green: 50 x 255 / 100 = 127; red: 300 -> 255.
    const int32_t groups[3][4] = {{50, 0, 50, 0}, {0, 0, 0, 50}, {100, 100, 0, 0}};
    std::memcpy(record.mixerGroups, groups, sizeof groups);
    EXPECT_EQ(Adjusted(record, pixel), (std::vector<BYTE>{105, 127, 255}));
    // In monochrome one group supplies all three bytes. Of the groups set above only the last
    // reaches 255, the others giving 105 and 127, so the expected value tells which one is used.
    record.mixerMonochrome = 1;
    EXPECT_EQ(Adjusted(record, pixel), (std::vector<BYTE>{255, 255, 255}));

    // Truncation toward zero: (200 x 33) / 100 = 66, (-1 x 200 + 255) / 100 = 0.
    record.mixerMonochrome = 0;
    // The last group gives -100 x 200 / 100 = -200, which clamps to 0.
    const int32_t truncating[3][4] = {{33, 0, 0, 0}, {-1, 0, 0, 1}, {-100, 0, 0, 0}};
    std::memcpy(record.mixerGroups, truncating, sizeof truncating);
    EXPECT_EQ(Adjusted(record, pixel), (std::vector<BYTE>{66, 0, 0}));

    // Coefficients from files can be huge; the products do not wrap.
    const int32_t huge[3][4] = {{INT_MAX, INT_MAX, INT_MAX, INT_MAX},
                                {INT_MIN, INT_MIN, INT_MIN, INT_MIN},
                                {INT_MAX, 0, 0, INT_MIN}};
    // The first group sums to (200 + 100 + 10 + 255) x (2^31 - 1), about 1.2 x 10^12, so the sum
    // needs 64 bits before it is divided and clamped. The second is as far below zero and clamps
    // to 0.
    std::memcpy(record.mixerGroups, huge, sizeof huge);
    // Group 3: (200 x (2^31 - 1) - 255 x 2^31) / 100 is negative.
    EXPECT_EQ(Adjusted(record, pixel), (std::vector<BYTE>{255, 0, 0}));
}

TEST_F(VLayerTest, HueShiftsWrapIntoTheCircle)
{
    Tables tables;
    std::mt19937 engine(11);
    // Fills all 360 entries with the same shift, so the result does not depend on which hue the
    // random pixel has. The tables are captured by reference and stay changed until the next call
    // refills them.
    auto adjustedWithShift = [&](int32_t shift, const std::vector<BYTE>& pixel) {
        tables.shift.fill(shift);
        return Adjusted(tables.Record(kAdjustHueSaturation), pixel);
    };
    for (int i = 0; i < 500; ++i) {
        std::vector<BYTE> pixel = RandomBytes(engine, 3);
        // The baseline goes through the same conversion to hue and back as the shifted pixels, so
        // rounding in that conversion cannot cause a difference.
        std::vector<BYTE> unshifted = adjustedWithShift(0, pixel);
        // Whole turns change nothing, however many; shifts far below -360 (summed ranges,
        // settings from files) land on the same hue as their true remainder.
        for (int32_t turn : {360, -360, 720, -1080, 360 * 5965232})
            EXPECT_EQ(adjustedWithShift(turn, pixel), unshifted) << "shift " << turn;
        // -1000 + 3 x 360 = 80. Adding a single turn would leave the hue negative.
        EXPECT_EQ(adjustedWithShift(-1000, pixel), adjustedWithShift(80, pixel));
        // INT_MIN = -360 x 5965232 - 128.
        EXPECT_EQ(adjustedWithShift(INT_MIN, pixel), adjustedWithShift(232, pixel));
        // The remainder is 127. Adding a hue above 0 to INT_MAX in 32 bits would overflow, so the
        // shift has to be reduced first or summed in a wider type.
        EXPECT_EQ(adjustedWithShift(INT_MAX, pixel), adjustedWithShift(INT_MAX % 360, pixel));
    }
}

TEST_F(VLayerTest, ColorizeAndLightness)
{
    Tables tables;
    // A grey has hue 0 and saturation 0; with no saturation it stays grey, and the lightness
    // change k moves each channel x to x + (255 - x) k / 100, or x + x k / 100 when k < 0.
    AdjustmentRecord record = tables.Record(kAdjustHueSaturation);
    const std::vector<BYTE> grey = {100, 100, 100};
    EXPECT_EQ(Adjusted(record, grey), grey);
    // The record made above points at this table, so refilling it is enough and no new record is
    // needed.
    tables.lightness.fill(50);
    // 100 + 155 x 50 / 100 = 177.5, cut to 177.
    EXPECT_EQ(Adjusted(record, grey), (std::vector<BYTE>{177, 177, 177}));
    tables.lightness.fill(-50);
    EXPECT_EQ(Adjusted(record, grey), (std::vector<BYTE>{50, 50, 50}));
    // Out-of-range changes from files stay bytes.
    tables.lightness.fill(1000);
    // Unclamped this would be 100 + 155 x 1000 / 100 = 1650.
    EXPECT_EQ(Adjusted(record, grey), (std::vector<BYTE>{255, 255, 255}));
    tables.lightness.fill(-1000);
    EXPECT_EQ(Adjusted(record, grey), (std::vector<BYTE>{0, 0, 0}));
    tables.lightness.fill(0);

    // Saturation changes clamp to 0..255.
    tables.saturation.fill(1000);
    std::vector<BYTE> saturated = Adjusted(record, grey);
    tables.saturation.fill(255);
    // The grey starts at saturation 0, so changes of 1000 and 255 both end at the upper limit and
    // must give the same colour.
    EXPECT_EQ(Adjusted(record, grey), saturated);
    // Guards the comparison above, which would also hold if saturation changes were ignored.
    EXPECT_NE(saturated, grey);
    tables.saturation.fill(-1000);
    // Compares all three bytes with the first one, which checks for a grey without fixing its
    // level.
    EXPECT_EQ(Adjusted(record, {10, 100, 200}),
              (std::vector<BYTE>(3, Adjusted(record, {10, 100, 200})[0])))
        << "no saturation left: a grey";

    // Colorize takes hue shift[0], wrapped by a true modulo, and the saturation at that hue.
    tables.saturation.fill(0);
    record.colorize = 1;
    std::mt19937 engine(5);
    for (int i = 0; i < 100; ++i) {
        std::vector<BYTE> pixel = RandomBytes(engine, 3);
        tables.shift.fill(0);
        // -725 + 3 x 360 = 355, whereas the C++ remainder of -725 by 360 is -5, which would index
        // before the start of the table.
        tables.shift[0] = -725;
        // Only entry 355 is nonzero, so reading the saturation at another hue would lose the
        // colour and show up as a difference.
        tables.saturation[355] = 200;
        std::vector<BYTE> wrapped = Adjusted(record, pixel);
        tables.shift[0] = 355;
        EXPECT_EQ(Adjusted(record, pixel), wrapped);
        tables.saturation[355] = 0;
    }
}

TEST_F(VLayerTest, MissingTablesReadAsIdentity)
{
    AdjustmentRecord record{};
    record.type = kAdjustLevels;
    EXPECT_FALSE(AdjustmentTablesPresent(record));
    // A null table is no reason to refuse: Adjusted expects success here, although
    // AdjustmentTablesPresent has just reported the tables as absent.
    EXPECT_EQ(Adjusted(record, {1, 2, 3}), (std::vector<BYTE>{1, 2, 3}));
    record.type = kAdjustHueSaturation;
    EXPECT_FALSE(AdjustmentTablesPresent(record));
    EXPECT_EQ(Adjusted(record, {1, 2, 3}), (std::vector<BYTE>{1, 2, 3}));
    record.type = kAdjustChannelMixer;
    // The mixer works from coefficients stored in the record itself, so it has no tables to miss.
    EXPECT_TRUE(AdjustmentTablesPresent(record));
    // Without a table the index comes back cut to a byte, here 44.
    EXPECT_EQ(LookupTableEntry(nullptr, 300), 300 & 255);
    Tables tables;
    // The index is cut to a byte before the lookup, so 261 reads entry 5 and gives 255 - 5 = 250.
    EXPECT_EQ(LookupTableEntry(tables.negative.data(), 256 + 5), 250);
}

struct AdjustRowCase
{
    // Becomes part of the test name, so it must be unique in the list and hold only letters,
    // digits and underscores.
    const char* name;
    int32_t mode;
    BYTE destination;
    // The masks must lie in 0..255, since the test casts them to bytes when it builds the row.
    int sourceMask;
    int destinationMask;
    BYTE expected;
};

// Negative (A = 255 - D) on one-byte pixels; D = 100 so A = 155.
const AdjustRowCase kAdjustRowCases[] = {
    // B = t(t(155 x 100) x 255) = 61; c1 = c2 = 61.
    {"multiply", kBlendMultiply, 100, 255, 255, 61},
    // c1 = t(61 x 128 + 155 x 127) = 108; w = 65536.
    {"multiply_half_destination", kBlendMultiply, 100, 255, 128, 108},
    {"multiply_skips_transparent_destination", kBlendMultiply, 100, 255, 0, 100},
    // alpha 128, w = 32897: (155 x 32897 + 100 x 32639 + 32768) >> 16 = 128.
    {"normal_half_mask", kBlendNormal, 100, 128, 255, 128},
    {"normal_over_transparent", kBlendNormal, 100, 255, 0, 155},
    {"normal_mask_0", kBlendNormal, 100, 0, 255, 100},
    // |100 - t(155 x 255)| = 55.
    {"difference", kBlendDifference, 100, 255, 255, 55},
    // Dodge: s = 155, 100 x 255 / 100 = 255.
    {"dodge", kBlendDodge, 100, 255, 255, 255},
    {"dodge_skips_transparent_destination", kBlendDodge, 100, 255, 0, 100},
};

class VLayerAdjustRow : public VLayerTest, public testing::WithParamInterface<AdjustRowCase>
{
};

TEST_P(VLayerAdjustRow, NegativeOnOneBytePixels)
{
    const AdjustRowCase& c = GetParam();
    Tables tables;
    AdjustmentRecord record = tables.Record(kAdjustNegative);
    record.singleTable = tables.negative.data();
    // The source byte is a filler: what gets blended is the negative of the destination, not this
    // value.
    Row row{{c.destination},
            {0},
            std::vector<BYTE>{static_cast<BYTE>(c.destinationMask)},
            std::vector<BYTE>{static_cast<BYTE>(c.sourceMask)}};
    RowSettings settings;
    settings.mode = c.mode;
    settings.adjustment = &record;
    AdjustRow(row, settings, 1);
    EXPECT_EQ(row.destination[0], c.expected);
    EXPECT_EQ((*row.destinationMask)[0], c.destinationMask) << "the mask is never written";
}

INSTANTIATE_TEST_SUITE_P(Modes, VLayerAdjustRow, testing::ValuesIn(kAdjustRowCases),
                         [](const testing::TestParamInfo<AdjustRowCase>& info) {
                             return std::string(info.param.name);
                         });

// Where the threshold lets a pixel through, it gets the half mix of 128 and not the full negative
// of 155. Elsewhere it keeps its 100.
TEST_F(VLayerTest, AdjustDissolveMixesInsteadOfReplacing)
{
    Tables tables;
    AdjustmentRecord record = tables.Record(kAdjustNegative);
    record.singleTable = tables.negative.data();
    Row row{std::vector<BYTE>(128, 100), std::vector<BYTE>(128, 0), std::vector<BYTE>(128, 255),
            std::vector<BYTE>(128, 128)};
    RowSettings settings;
    settings.mode = kBlendDissolve;
    settings.adjustment = &record;
    // Selects row 9 of the random table, the same row that the expected values below are read
    // from.
    settings.sourceY = 9;
    AdjustRow(row, settings, 1);
    for (int x = 0; x < 128; ++x) {
        // Mixed at alpha 128 (as normal: 128) where the threshold lets it through.
        BYTE expected = DivisionTables.random[9][x] <= 128 ? 128 : 100;
        EXPECT_EQ(row.destination[x], expected) << "x " << x;
    }
}

TEST_F(VLayerTest, AdjustRowsIgnoreBlendRanges)
{
    Tables tables;
    AdjustmentRecord record = tables.Record(kAdjustNegative);
    record.singleTable = tables.negative.data();
    BlendRanges closed{};
    // Switches the ranges on with every table entry at 0. A row that consulted them would see
    // zeros everywhere, yet the full negative is expected.
    closed.enableCount = 1;
    Row row{{10, 100, 200}, {0, 0, 0}, std::vector<BYTE>{255}, std::vector<BYTE>{255}};
    RowSettings settings;
    settings.adjustment = &record;
    settings.ranges = &closed;
    AdjustRow(row, settings, 3);
    EXPECT_EQ(row.destination, (std::vector<BYTE>{245, 155, 55}));
}

// Crosses each type from 0 to 8 with each blend mode over random masks. Only the mask is checked,
// as the colours differ by type and mode.
TEST_F(VLayerTest, AdjustRowsNeverWriteTheMask)
{
    Tables tables;
    std::mt19937 engine(8);
    for (int32_t type = 0; type <= 8; ++type) {
        AdjustmentRecord record = tables.Record(type);
        record.singleTable = tables.negative.data();
        for (int32_t mode = 0; mode < kBlendModeCount; ++mode) {
            Row row{RandomBytes(engine, 3 * 40), RandomBytes(engine, 3 * 40),
                    RandomBytes(engine, 40), RandomBytes(engine, 40)};
            const std::vector<BYTE> mask = *row.destinationMask;
            RowSettings settings;
            settings.mode = mode;
            settings.adjustment = &record;
            AdjustRow(row, settings, 3);
            EXPECT_EQ(*row.destinationMask, mask) << "type " << type << " mode " << mode;
        }
    }
}

} // namespace
