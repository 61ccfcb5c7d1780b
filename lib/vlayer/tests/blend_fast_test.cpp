// Every fast row against its plain per-pixel reference over random rows: many widths, every
// mode, every opacity, masks present or not, kept or written, with and without blend ranges.
#include "vlayer_fixture.h"

#include <cstring>
#include <random>

using namespace vlayer_test;

namespace {

enum class MaskKind
{
    // The row has no mask at all, which is a different case from a mask filled with one value.
    None,
    Random,
    Binary, // only 0 and 255, the common case of cut-outs
    Soft,   // 0, 255 and partial values mixed pixel by pixel
    CutOut, // long runs of 0 and of 255 with a few partial edge values
};

// Must match the number of enumerators, because random draws below it are cast to MaskKind. Too
// small a value leaves the last kinds untested.
constexpr uint32_t kMaskKinds = 5;

// All random data of a test comes from one engine, so the order of draws is part of the test data:
// adding or removing a draw changes every later row. The distribution's algorithm is left to the
// standard library, so another library may draw other rows from the same seed.
struct Draw
{
    explicit Draw(uint32_t seed) : engine(seed) {}
    // n must be at least 1. With 0 the upper bound wraps to the largest 32-bit value.
    uint32_t Below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(engine); }
    BYTE Byte() { return static_cast<BYTE>(Below(256)); }
    // Coverage values, the edges of the short cuts (near 0, 128 and 255) drawn often.
    BYTE Coverage()
    {
        static constexpr BYTE kEdges[] = {1, 2, 127, 128, 129, 253, 254};
        // One draw in three picks from the edge list. The rest are plain bytes, so 0 and 255 can
        // also come out.
        return Below(3) == 0 ? kEdges[Below(sizeof kEdges)] : Byte();
    }
    std::mt19937 engine;
};

std::vector<BYTE> Bytes(Draw& draw, size_t count, bool runs)
{
    std::vector<BYTE> bytes(count);
    // With runs this value holds until the first redraw. Without them it is replaced at once.
    BYTE value = draw.Byte();
    // With runs a new value is drawn for one byte in eight on average. Runs are counted in bytes
    // and not pixels, so in three-byte rows they can begin or end inside a pixel.
    for (BYTE& b : bytes) {
        // Runs of repeated values exercise the rows' short cuts for flat areas.
        if (!runs || draw.Below(8) == 0)
            value = draw.Byte();
        b = value;
    }
    return bytes;
}

std::optional<std::vector<BYTE>> Mask(Draw& draw, MaskKind kind, size_t count)
{
    if (kind == MaskKind::None)
        return std::nullopt;
    std::vector<BYTE> mask(count);
    // Handled apart from the other kinds because it advances by whole runs and not byte by byte.
    if (kind == MaskKind::CutOut) {
        for (size_t i = 0; i < count;) {
            // A run is 1 to 40 pixels long and is cut off at the end of the row. Neighbouring runs
            // may draw the same value and join into a longer one.
            size_t run = 1 + draw.Below(40);
            BYTE value = draw.Below(2) ? 255 : 0;
            for (; run > 0 && i < count; --run, ++i)
                mask[i] = value;
            // Half of the runs are followed by one edge value. The index moves on here, as the
            // outer loop has no step of its own.
            if (i < count && draw.Below(2))
                mask[i++] = draw.Coverage();
        }
        return mask;
    }
    for (BYTE& m : mask) {
        switch (kind) {
        case MaskKind::Random:
            m = draw.Coverage();
            break;
        case MaskKind::Binary:
            m = draw.Below(2) ? 255 : 0;
            break;
        default: {
            uint32_t pick = draw.Below(4);
            // A quarter of the pixels are 0, a quarter 255 and the other half drawn as coverage,
            // so the short cuts are entered and left at close intervals.
            m = pick == 0 ? 0 : pick == 1 ? 255 : draw.Coverage();
            break;
        }
        }
    }
    return mask;
}

BlendRanges RandomRanges(Draw& draw)
{
    BlendRanges ranges{};
    ranges.enableCount = 1;
    ranges.sourceLumaOff = draw.Below(3) == 0;
    ranges.destinationLumaOff = draw.Below(3) == 0;
    // About half the entries are 255 and the others random, each drawn on its own, so neighbouring
    // colour values can get very different coverage.
    for (BYTE* table : {ranges.sourceLuma, ranges.sourceRed, ranges.sourceGreen, ranges.sourceBlue,
                        ranges.destinationLuma, ranges.destinationRed, ranges.destinationGreen,
                        ranges.destinationBlue}) {
        for (int i = 0; i < 256; ++i)
            table[i] = draw.Below(2) ? 255 : draw.Byte();
    }
    return ranges;
}

// Runs both forms of a mode's row on copies of one random row and compares every byte.
void CompareOnce(Draw& draw, int32_t mode, int pixelSize, int32_t width, int32_t opacity,
                 const BlendRanges* ranges)
{
    const size_t bytes = static_cast<size_t>(width) * pixelSize;
    const bool runs = draw.Below(2) == 0;
    // Braced initialisers are evaluated from left to right, so the draws for destination, source
    // and the two masks happen in a fixed order.
    Row row{Bytes(draw, bytes, runs), Bytes(draw, bytes, runs),
            Mask(draw, static_cast<MaskKind>(draw.Below(kMaskKinds)), static_cast<size_t>(width)),
            Mask(draw, static_cast<MaskKind>(draw.Below(kMaskKinds)), static_cast<size_t>(width))};
    // One row in six blends a colour with itself, a case that random bytes would hardly give over
    // a whole row.
    if (draw.Below(6) == 0)
        row.source = row.destination;
    RowSettings settings;
    settings.mode = mode;
    settings.opacity = opacity;
    settings.keep = draw.Below(4) == 0;
    settings.ranges = ranges;
    // Gives -500 to 499, so negative source positions are covered too.
    settings.sourceX = static_cast<int32_t>(draw.Below(1000)) - 500;
    settings.sourceY = static_cast<int32_t>(draw.Below(1000)) - 500;

    Row reference = row;
    Blend(reference, settings, pixelSize, BlendPath::Reference);
    Row fast = row;
    Blend(fast, settings, pixelSize, BlendPath::Fast);
    // A failed ASSERT leaves only this function, so callers must check HasFatalFailure to stop
    // their loops.
    ASSERT_EQ(fast.destination, reference.destination)
        << "mode " << mode << " size " << pixelSize << " width " << width << " opacity " << opacity
        << (ranges ? " with ranges" : "");
    ASSERT_EQ(fast.destinationMask, reference.destinationMask)
        << "mode " << mode << " size " << pixelSize << " width " << width << " opacity " << opacity;
}

class VLayerFastRows : public VLayerTest, public testing::WithParamInterface<int>
{
};

TEST_P(VLayerFastRows, MatchReferenceOverRandomRows)
{
    const int pixelSize = GetParam();
    // Includes the empty row and widths at and beside powers of two, where code that handles
    // several pixels at once switches to its leftover pixels.
    const int32_t widths[] = {0,  1,  2,  3,  4,  5,   7,   8,   9,   15,
                              16, 17, 31, 33, 64, 100, 255, 257, 1000};
    const int32_t opacities[] = {0, 1, 2, 64, 127, 128, 129, 200, 254, 255};
    Draw draw(20240611u + static_cast<uint32_t>(pixelSize));
    for (int32_t mode = 0; mode < kBlendModeCount; ++mode) {
        // A mode without a row at this pixel size is skipped, since there is nothing to run.
        if (SelectBlendRow(mode, pixelSize) == nullptr)
            continue;
        for (int32_t width : widths) {
            for (int32_t opacity : opacities) {
                // Trial 0 passes no ranges, trial 1 passes enabled ones, and trial 2 passes filled
                // tables with enableCount 0.
                for (int trial = 0; trial < 3; ++trial) {
                    BlendRanges ranges = RandomRanges(draw);
                    if (trial == 2)
                        ranges.enableCount = 0;
                    CompareOnce(draw, mode, pixelSize, width, opacity,
                                trial == 0 ? nullptr : &ranges);
                    if (HasFatalFailure())
                        return;
                }
            }
        }
    }
}

TEST_P(VLayerFastRows, MatchReferenceAtEveryOpacity)
{
    const int pixelSize = GetParam();
    Draw draw(77u + static_cast<uint32_t>(pixelSize));
    for (int32_t mode = 0; mode < kBlendModeCount; ++mode) {
        if (SelectBlendRow(mode, pixelSize) == nullptr)
            continue;
        // Outside 0..255 both forms clamp.
        for (int32_t opacity = -2; opacity <= 257; ++opacity) {
            CompareOnce(draw, mode, pixelSize, 41, opacity, nullptr);
            if (HasFatalFailure())
                return;
        }
    }
}

TEST_P(VLayerFastRows, MatchReferenceOnEveryPairOfBytes)
{
    // Every destination byte against every source byte, at the coverages where the fast rows
    // take their short cuts and just beside them.
    const int pixelSize = GetParam();
    struct Coverages
    {
        BYTE sourceMask, destinationMask;
        int32_t opacity;
    };
    const Coverages coverages[] = {{255, 255, 255}, {254, 255, 255}, {255, 254, 255},
                                   {255, 1, 255},   {1, 255, 255},   {255, 255, 254},
                                   {128, 0, 255},   {200, 100, 128}};
    for (int32_t mode = 0; mode < kBlendModeCount; ++mode) {
        if (SelectBlendRow(mode, pixelSize) == nullptr)
            continue;
        for (const Coverages& c : coverages) {
            // Each source value gets one row of 256 pixels, in which pixel d carries destination
            // value d.
            for (int s = 0; s < 256; ++s) {
                Row row{std::vector<BYTE>(256 * pixelSize), std::vector<BYTE>(256 * pixelSize),
                        std::vector<BYTE>(256, c.destinationMask),
                        std::vector<BYTE>(256, c.sourceMask)};
                for (int d = 0; d < 256; ++d) {
                    for (int k = 0; k < pixelSize; ++k) {
                        // The channels are offset from each other, so swapped channels show and
                        // three-byte pixels are not grey. The cast wraps: d = 250 in the second
                        // channel gives 290 - 256 = 34.
                        row.destination[d * pixelSize + k] = static_cast<BYTE>(d + 40 * k);
                        row.source[d * pixelSize + k] = static_cast<BYTE>(s + 90 * k);
                    }
                }
                RowSettings settings;
                settings.mode = mode;
                settings.opacity = c.opacity;
                Row reference = row;
                Blend(reference, settings, pixelSize, BlendPath::Reference);
                // The fast form runs on the original row, so the reference copy has to be taken
                // before this call.
                Blend(row, settings, pixelSize, BlendPath::Fast);
                ASSERT_EQ(row.destination, reference.destination)
                    << "mode " << mode << " source " << s << " masks " << int(c.sourceMask) << "/"
                    << int(c.destinationMask) << " opacity " << c.opacity;
                ASSERT_EQ(row.destinationMask, reference.destinationMask);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PixelSizes, VLayerFastRows, testing::Values(1, 3));

TEST_F(VLayerTest, FastNormalRowCopiesOverlappingRowsAsTheReferenceDoes)
{
    // A source that starts a pixel behind its destination in the same buffer: the reference
    // copies the first pixel along the row, pixel by pixel.
    for (int shift : {-2, -1, 1, 2}) {
        std::vector<BYTE> reference(3 * 20);
        // 7 is odd, so the 60 bytes are all different and a pixel copied from the wrong place is
        // noticed.
        for (size_t i = 0; i < reference.size(); ++i)
            reference[i] = static_cast<BYTE>(i * 7);
        std::vector<BYTE> fast = reference;
        // With two spare pixels on each side, 16 pixels keep the source inside the buffer at every
        // shift: pixels 0 to 15 at -2 and 4 to 19 at 2.
        const int32_t width = 16;
        for (BlendPath path : {BlendPath::Reference, BlendPath::Fast}) {
            std::vector<BYTE>& buffer = path == BlendPath::Reference ? reference : fast;
            BYTE* destination = buffer.data() + 3 * 2;
            BlendRowParams block{};
            FillBlendBlock(&block, destination, nullptr, destination + 3 * shift, nullptr, width,
                           255, nullptr, 0, 0, 0, kBlendNormal, nullptr, 1);
            // At shift -1 the pixel before the row is repeated through all 16, and at -2 the two
            // before it alternate. A block move that preserves the old source bytes would give
            // another result.
            SelectBlendRow(kBlendNormal, 3, path)(&block);
        }
        EXPECT_EQ(fast, reference) << "shift " << shift;
    }
}

TEST_F(VLayerTest, FastRowsFollowTheBlocksChannelFunction)
{
    // A block filled for one mode and run through another mode's row: both forms use the
    // block's channel function.
    Draw draw(5);
    for (int32_t rowMode : {kBlendMultiply, kBlendHue, kBlendSoftLight}) {
        for (int32_t blockMode : {kBlendScreen, kBlendColour, kBlendDodge}) {
            Row row{Bytes(draw, 3 * 50, false), Bytes(draw, 3 * 50, false),
                    Mask(draw, MaskKind::Random, 50), Mask(draw, MaskKind::Random, 50)};
            RowSettings settings;
            settings.mode = blockMode;
            settings.opacity = 180;
            Row results[2] = {row, row};
            for (int path = 0; path < 2; ++path) {
                BlendRowParams block{};
                // The row function comes from rowMode while the block is filled from settings,
                // which carry blockMode. Index 0 holds the reference result and index 1 the fast
                // one.
                RunRow(
                    SelectBlendRow(rowMode, 3, path == 0 ? BlendPath::Reference : BlendPath::Fast),
                    block, results[path], settings, 3);
            }
            EXPECT_EQ(results[1].destination, results[0].destination)
                << rowMode << " over a block of " << blockMode;
            EXPECT_EQ(results[1].destinationMask, results[0].destinationMask);
        }
    }
}

} // namespace
