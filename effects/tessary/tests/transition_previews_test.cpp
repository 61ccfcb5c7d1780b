// The transitions' preview pictures as geometry: the Blinds bands, the Iris and Star shapes and
// the Checker Wipe box with its lines, including the areas and counts that draw nothing or a
// crossed rectangle instead of dividing by zero.
#include <transitions/transition_previews.h>

#include <gtest/gtest.h>

namespace tessary_test {
namespace {

using tessary::BlindsPreviewBands;
using tessary::CheckerPreviewOf;
using tessary::PreviewKind;
using tessary::ShapePreview;
using tessary::ShapePreviewOf;
using tessary::ShapeSettings;

bool operator==(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(TransitionPreviews, BlindsBandsShareTheirEdges)
{
    const RECT area{10, 20, 110, 80}; // 100 x 60
    const auto vertical = BlindsPreviewBands(area, 3, true);
    ASSERT_EQ(vertical.size(), 3u);
    EXPECT_TRUE((vertical[0] == RECT{10, 20, 44, 80}));
    EXPECT_TRUE((vertical[1] == RECT{43, 20, 77, 80}));
    EXPECT_TRUE((vertical[2] == RECT{76, 20, 111, 80}));
    const auto horizontal = BlindsPreviewBands(area, 4, false);
    ASSERT_EQ(horizontal.size(), 4u);
    EXPECT_TRUE((horizontal[1] == RECT{10, 35, 110, 51}));
    EXPECT_TRUE(BlindsPreviewBands(area, 0, true).empty());
    EXPECT_TRUE(BlindsPreviewBands(RECT{5, 5, 5, 40}, 3, true).empty());
}

TEST(TransitionPreviews, ShapesAreCentredWithHalfTheSmallerSide)
{
    const RECT area{0, 0, 101, 61};
    const ShapePreview iris = ShapePreviewOf(area, ShapeSettings{4, 0, 0, 100}, false);
    ASSERT_EQ(iris.kind, PreviewKind::Drawn);
    ASSERT_EQ(iris.corners.size(), 4u);
    // Rotation 0: the first corner straight above the centre (50, 30), radius 30.
    EXPECT_EQ(iris.corners[0].x, 50);
    EXPECT_EQ(iris.corners[0].y, 0);
    EXPECT_EQ(iris.corners[2].y, 60);
    const ShapePreview star = ShapePreviewOf(area, ShapeSettings{5, 0, 0, 50}, true);
    ASSERT_EQ(star.corners.size(), 10u);
    EXPECT_EQ(star.corners[0].y, 0);
    // Every second corner lies on the inner circle: (30 x 50 %) below the centre at 180 degrees.
    EXPECT_EQ(star.corners[5].x, 50);
    EXPECT_EQ(star.corners[5].y, 45);
}

TEST(TransitionPreviews, ShapeSettingsOutOfRangeCrossOrDrawNothing)
{
    const RECT area{0, 0, 50, 50};
    struct Case
    {
        ShapeSettings settings;
        bool star;
        PreviewKind kind;
    };
    const Case cases[] = {
        {{2, 0, 0, 50}, false, PreviewKind::Nothing},
        {{0, 0, 0, 50}, true, PreviewKind::Nothing},
        {{-4, 0, 0, 50}, false, PreviewKind::Nothing},
        {{101, 0, 0, 50}, false, PreviewKind::Crossed},
        {{6, 61, 0, 50}, false, PreviewKind::Crossed},
        {{6, -1, 0, 50}, true, PreviewKind::Crossed},
        {{6, 60, 0, 0}, true, PreviewKind::Crossed},
        {{6, 60, 0, 100}, true, PreviewKind::Crossed},
        // Iris has no inner radius.
        {{6, 60, 0, 0}, false, PreviewKind::Drawn},
        {{100, 3, 0, 99}, true, PreviewKind::Drawn},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShapePreviewOf(area, c.settings, c.star).kind, c.kind)
            << c.settings.corners << " " << c.settings.rotation << " " << c.settings.innerRadius;
    EXPECT_EQ(ShapePreviewOf(RECT{0, 0, 0, 50}, ShapeSettings{6, 0, 0, 50}, true).kind,
              PreviewKind::Nothing);
}

TEST(TransitionPreviews, CheckerBoxKeepsTheFramesShape)
{
    const RECT area{0, 0, 100, 100};
    // A wide frame spans the width; its box is centred vertically.
    const auto wide = CheckerPreviewOf(area, {200, 100}, 4, 2);
    ASSERT_EQ(wide.kind, PreviewKind::Drawn);
    EXPECT_TRUE((wide.box == RECT{0, 25, 100, 75}));
    EXPECT_EQ(wide.columns, (std::vector<int>{25, 50, 75}));
    EXPECT_EQ(wide.rows, (std::vector<int>{50}));
    // A tall one spans the height.
    const auto tall = CheckerPreviewOf(area, {50, 100}, 2, 2);
    EXPECT_TRUE((tall.box == RECT{25, 0, 75, 100}));
    struct Case
    {
        int width, height, across, down;
    };
    const Case crossed[] = {{0, 100, 2, 2},  {40, 0, 2, 2},  {40, 30, 1, 2},
                            {40, 30, 41, 2}, {40, 30, 2, 1}, {40, 30, 2, 31}};
    for (const Case& c : crossed)
        EXPECT_EQ(CheckerPreviewOf(area, {c.width, c.height}, c.across, c.down).kind,
                  PreviewKind::Crossed)
            << c.width << "x" << c.height << " " << c.across << "x" << c.down;
    EXPECT_EQ(CheckerPreviewOf(RECT{0, 0, 0, 0}, {40, 30}, 2, 2).kind, PreviewKind::Nothing);
}

} // namespace
} // namespace tessary_test
