// Morph's model and renderer: the mesh warp against the pictures it must reproduce, the grid
// edits of the dialog, the drag rules, and the Step through the built module.
#include "orrelis_test_support.h"

#include <morph_grid.h>
#include <orrelis_settings.h>

namespace orrelis_test {
namespace {

using namespace orrelis;

const MaskPixels kOpaque = [](int, int) { return BYTE{255}; };
const FramePixels kSecond = [](int x, int row) { return Rgb{BYTE(200 - x), BYTE(row * 3), 77}; };

std::vector<Rgb> Pixels(const HostImage& image)
{
    std::vector<Rgb> pixels;
    for (int row = 0; row < image.height(); ++row)
        for (int x = 0; x < image.width(); ++x)
            pixels.push_back(image.PixelAt(x, row));
    return pixels;
}

int Warp(const HostRun& run, const CMorphGrid& start, const CMorphGrid& end, double warp,
         double fade)
{
    effect_frame::StepFrames f = TwoFrameFrames(run);
    return RenderMeshWarp(start.size(), &start, &end, &f.imageA, &f.output, &f.imageB, warp, fade);
}

TEST(OrrelisMorph, IdenticalGridsAtFadeZeroGiveTheFirstFrameAndFadeOneTheSecond)
{
    for (int n : {2, 4, 5, 9}) {
        HostRun run(37, 23, Pattern, kOpaque, &kSecond, nullptr);
        CMorphGrid grid(n);
        ASSERT_EQ(Warp(run, grid, grid, 0.5, 0), 0);
        EXPECT_EQ(Pixels(*run.output), Pixels(*run.imageA)) << n;
        ASSERT_EQ(Warp(run, grid, grid, 0.5, 1), 0);
        EXPECT_EQ(Pixels(*run.output), Pixels(*run.imageB)) << n;
    }
}

TEST(OrrelisMorph, WarpZeroKeepsTheStartGeometryWhateverTheEndGrid)
{
    HostRun run(32, 32, Pattern, kOpaque, &kSecond, nullptr);
    CMorphGrid start(3), end(3);
    end.at(1, 1) = {0.2, 0.8};
    ASSERT_EQ(Warp(run, start, end, 0, 0), 0);
    EXPECT_EQ(Pixels(*run.output), Pixels(*run.imageA));
    // Warp 1 moves the picture: the centre of the start grid's cell lands elsewhere.
    ASSERT_EQ(Warp(run, start, end, 1, 0), 0);
    EXPECT_NE(Pixels(*run.output), Pixels(*run.imageA));
    // Far from the moved point the cells keep their pixels.
    EXPECT_EQ(run.output->PixelAt(31, 0), run.imageA->PixelAt(31, 0));
}

TEST(OrrelisMorph, RefusedArgumentsAndDegenerateTriangles)
{
    HostRun run(16, 16, Pattern, kOpaque, &kSecond, nullptr);
    effect_frame::StepFrames f = TwoFrameFrames(run);
    CMorphGrid grid(4), other(5);
    EXPECT_EQ(RenderMeshWarp(1, &grid, &grid, &f.imageA, &f.output, &f.imageB, 0, 0), 101);
    EXPECT_EQ(RenderMeshWarp(4, nullptr, &grid, &f.imageA, &f.output, &f.imageB, 0, 0), 101);
    EXPECT_EQ(RenderMeshWarp(4, &grid, &other, &f.imageA, &f.output, &f.imageB, 0, 0), 101);
    EXPECT_EQ(RenderMeshWarp(5, &grid, &grid, &f.imageA, &f.output, &f.imageB, 0, 0), 101);
    EXPECT_EQ(RenderMeshWarp(4, &grid, &grid, &f.imageA, &f.output, &f.imageB, 1.5, 0), 101);
    EXPECT_EQ(RenderMeshWarp(4, &grid, &grid, &f.imageA, &f.output, &f.imageB, 0, -0.1), 101);
    EXPECT_EQ(RenderMeshWarp(4, &grid, &grid, &f.imageA, &f.output, &f.maskB, 0, 0), 101);
    // Every point of a grid on one spot: every triangle is flat and skipped, nothing divides.
    CMorphGrid flat(3);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            flat.at(i, j) = {0.5, 0.5};
    EXPECT_EQ(RenderMeshWarp(3, &flat, &flat, &f.imageA, &f.output, &f.imageB, 0.5, 0.5), 0);
}

TEST(OrrelisMorph, IncreaseFourGivesSevenAndDecreaseGivesFourBack)
{
    CMorphGrid grid(4);
    grid.at(1, 2) = {0.4, 0.7};
    const CMorphGrid before = grid;
    grid.Increase();
    ASSERT_EQ(grid.size(), 7);
    EXPECT_EQ(grid.at(2, 4), before.at(1, 2));
    EXPECT_EQ(grid.at(3, 4), (before.at(1, 2) + before.at(2, 2)) * 0.5);
    EXPECT_EQ(grid.at(2, 5), (before.at(1, 2) + before.at(1, 3)) * 0.5);
    EXPECT_EQ(grid.at(3, 5),
              (before.at(1, 2) + before.at(2, 2) + before.at(2, 3) + before.at(1, 3)) * 0.25);
    ASSERT_TRUE(grid.Decrease());
    EXPECT_EQ(grid, before);
    // Four points a side cannot lose any: even, or not above 3.
    EXPECT_FALSE(grid.Decrease());
    CMorphGrid three(3);
    EXPECT_FALSE(three.Decrease());
    EXPECT_TRUE(CanIncrease(4, 16, 40));
    EXPECT_FALSE(CanIncrease(4, 15, 40));
    EXPECT_FALSE(CanDecrease(3));
    EXPECT_TRUE(CanDecrease(4));
}

TEST(OrrelisMorph, DraggedPointsKeepToTheirEdgesAndCornersStay)
{
    const struct
    {
        int i, j;
        CVector2 wanted, result;
    } cases[] = {
        {0, 0, {0.3, 0.4}, {0, 0}},         {4, 4, {0.3, 0.4}, {1, 1}},
        {0, 4, {0.5, 0.5}, {0, 1}},         {0, 2, {0.3, 0.4}, {0, 0.4}},
        {4, 1, {0.3, 0.6}, {1, 0.6}},       {2, 0, {0.3, 0.6}, {0.3, 0}},
        {2, 4, {0.7, 0.1}, {0.7, 1}},       {2, 2, {-0.5, 1.5}, {0, 1}},
        {1, 3, {0.25, 0.75}, {0.25, 0.75}},
    };
    for (const auto& c : cases) {
        const CVector2 p = ConstrainDrag(5, c.i, c.j, c.wanted);
        EXPECT_EQ(p, c.result) << c.i << "," << c.j;
    }
}

TEST(OrrelisMorph, StepRendersTheStepsFractionAndRefusesAMaskOfAnotherSize)
{
    // Identical regular grids: the step is a plain fade at t = (index + 1) / (count + 1).
    ResetSettings();
    WriteMorph(Host());
    HostRun run(24, 18, Pattern, kOpaque, &kSecond, nullptr);
    run.Arm(3);
    ASSERT_EQ(OrrelisEffect("MorphTransitionPrep")(&run.record), 0);
    run.record.stepIndex = 0;
    ASSERT_EQ(OrrelisEffect("MorphTransitionStep")(&run.record), 0);
    const Rgb a = run.imageA->PixelAt(5, 7);
    const Rgb b = run.imageB->PixelAt(5, 7);
    auto faded = [](BYTE from, BYTE to) {
        return BYTE((to * int64_t(0.25 * 65536) + from * int64_t(0.75 * 65536)) >> 16);
    };
    EXPECT_EQ(run.output->PixelAt(5, 7),
              (Rgb{faded(a.red, b.red), faded(a.green, b.green), faded(a.blue, b.blue)}));
    // A mask too small for the frame reaches no renderer: the checks refuse it first.
    HostRun small(12, 18, Pattern, kOpaque, &kSecond, nullptr);
    run.record.outputMask = small.outputMask->bytes();
    EXPECT_EQ(OrrelisEffect("MorphTransitionStep")(&run.record), 1);
}

} // namespace
} // namespace orrelis_test
