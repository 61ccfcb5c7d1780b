// Marquee: d = trunc((tw + w)(i + 1) / (n + 1)), the text's left edge at w - d. Flag: the text
// sampled at twice the frame's size with each sample displaced by (trunc(cos p cos a2 A),
// trunc(sin p sin a2 A)), p = ((C cos a1 / 2 - R sin a1 / 2) / wavelength + (i + 1) / n) 2 pi,
// then halved.
#include "text_effect_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tessary_test {
namespace {

const Coverage kColumnNamed = [](int x, int) { return BYTE(10 + x); };
const Coverage kRowNamed = [](int, int y) { return BYTE(10 + y); };

TEST(TessaryMarquee, TheTextEntersRightAndLeavesLeft)
{
    EffectSection section("Marquee");
    TextRun run(20, 10, 8, 4, kColumnNamed);
    RunResult result = PlayText("Marquee", run, 4);
    ASSERT_EQ(result.prep, 0);
    // d = 5, 11, 16, 22: x = 15, 9, 4, -2; rows (10 - 4) / 2 = 3 to 6.
    const Box boxes[] = {{15, 3, 19, 6}, {9, 3, 16, 6}, {4, 3, 11, 6}, {0, 3, 5, 6}};
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(result.steps[i].answer, 0);
        EXPECT_EQ(MaskBox(result.steps[i], 20, 10), boxes[i]) << "step " << i;
    }
    // The first step shows the text's first 5 columns, the last its last 28 - 22 = 6.
    EXPECT_EQ(result.steps[0].MaskAt(15, 5, 20), 10);
    EXPECT_EQ(result.steps[0].MaskAt(19, 5, 20), 14);
    EXPECT_EQ(result.steps[3].MaskAt(0, 5, 20), 12);
    EXPECT_EQ(result.steps[3].MaskAt(5, 5, 20), 17);
}

TEST(TessaryMarquee, StepsBeforeTheTextEntersShowTheBackground)
{
    EffectSection section("Marquee");
    // tw + w = 5 < n + 1 = 9: step 0 has d = 0, step 1 d = 1.
    TextRun run(3, 4, 2, 2);
    RunResult result = PlayText("Marquee", run, 8);
    EXPECT_EQ(result.steps[0].answer, 0);
    EXPECT_TRUE(MaskBox(result.steps[0], 3, 4).empty());
    for (const Rgb& p : result.steps[0].pixels)
        EXPECT_EQ(p, (Rgb{40, 40, 40}));
    EXPECT_EQ(result.steps[1].answer, 0);
    EXPECT_EQ(MaskBox(result.steps[1], 3, 4), (Box{2, 1, 2, 2}));
}

TEST(TessaryMarquee, TheTopIsCentredOrStored)
{
    {
        EffectSection section("Marquee");
        // A text taller than the frame: top (6 - 10) / 2 = -2, rows 2..7 of the text show.
        TextRun run(12, 6, 4, 10, kRowNamed);
        RunResult result = PlayText("Marquee", run, 3);
        const StepResult& step = result.steps[1];
        const Box box = MaskBox(step, 12, 6);
        EXPECT_EQ(box.top, 0);
        EXPECT_EQ(box.bottom, 5);
        EXPECT_EQ(step.MaskAt(box.left, 5, 12), 12);
        EXPECT_EQ(step.MaskAt(box.left, 0, 12), 17);
    }
    EffectSection section("Marquee");
    section.Set("Center", 0);
    section.Set("Top", 1);
    TextRun run(12, 8, 4, 3);
    RunResult result = PlayText("Marquee", run, 3);
    EXPECT_EQ(MaskBox(result.steps[1], 12, 8).top, 1);
    EXPECT_EQ(MaskBox(result.steps[1], 12, 8).bottom, 3);
}

struct FlagCase
{
    int wavelength = 50;
    int amplitude = 6;
    int direction = 45;
    int distortion = 135;
};

constexpr int kW = 40, kH = 30, kTw = 16, kTh = 8;

// The coverage the wave gives, stored rows, for a phase offset.
std::vector<int> FlagReference(const FlagCase& c, double offset)
{
    const double a1 = c.direction * 0.017453292519943295, a2 = c.distortion * 0.017453292519943295;
    const int tx = (kW - kTw) / 2, ty = (kH - kTh) / 2;
    std::vector<int> work(4 * kW * kH, 0);
    for (int r = 0; r < 2 * kH; ++r)
        for (int col = 0; col < 2 * kW; ++col) {
            const double p =
                ((col * std::cos(a1) * 0.5 - r * std::sin(a1) * 0.5) / c.wavelength + offset) *
                6.283185307179586;
            const int x = int(std::cos(p) * std::cos(a2) * c.amplitude) + col / 2 - tx;
            const int y = int(std::sin(p) * std::sin(a2) * c.amplitude) + r / 2 - ty;
            if (x >= 0 && x < kTw && y >= 0 && y < kTh)
                work[r * 2 * kW + col] = 255;
        }
    std::vector<int> halved(kW * kH);
    for (int r = 0; r < kH; ++r)
        for (int col = 0; col < kW; ++col) {
            const int* top = &work[(2 * r) * 2 * kW + 2 * col];
            const int* next = &work[(2 * r + 1) * 2 * kW + 2 * col];
            halved[r * kW + col] = (top[0] + top[1] + next[0] + next[1]) / 4;
        }
    return halved;
}

// Pixels whose mask differs from the reference by more than 1.
int Differences(const StepResult& step, const std::vector<int>& reference)
{
    int count = 0;
    for (size_t k = 0; k < reference.size(); ++k)
        count += std::abs(int(step.masks[k]) - reference[k]) > 1;
    return count;
}

RunResult PlayFlag(const FlagCase& c, int steps, bool masks = true)
{
    EffectSection section("TextFlag");
    section.Set("Wavelength", c.wavelength);
    section.Set("Amplitude", c.amplitude);
    section.Set("Direction", c.direction);
    section.Set("Distortion", c.distortion);
    TextRun run(kW, kH, kTw, kTh, kSolidText, masks);
    return PlayText("TextFlagWaving", run, steps);
}

TEST(TessaryFlag, TheWaveTravelsOneTurnAndTheLastStepIsPhaseZero)
{
    const FlagCase cases[] = {{}, {20, 3, 0, 90}, {-30, 4, 90, 0}, {15, 2, -120, 60}};
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.wavelength << " " << c.amplitude << " "
                                          << c.direction << " " << c.distortion);
        RunResult result = PlayFlag(c, 4);
        ASSERT_EQ(result.prep, 0);
        for (int i : {0, 1, 3}) {
            ASSERT_EQ(result.steps[i].answer, 0);
            const double offset = i == 3 ? 0.0 : (i + 1) / 4.0;
            EXPECT_LE(Differences(result.steps[i], FlagReference(c, offset)), 4) << "step " << i;
        }
        EXPECT_NE(result.steps[0].masks, result.steps[1].masks);
    }
}

// Distortion 0 moves points along rows only, 90 along columns only; amplitude 1 barely moves.
TEST(TessaryFlag, TheDistortionAngleChoosesTheAxis)
{
    const Box plain{12, 11, 27, 18};
    RunResult horizontal = PlayFlag({30, 5, 30, 0}, 3);
    RunResult vertical = PlayFlag({30, 5, 30, 90}, 3);
    RunResult still = PlayFlag({30, 1, 30, 45}, 3);
    for (int i = 0; i < 3; ++i) {
        const Box h = MaskBox(horizontal.steps[i], kW, kH);
        EXPECT_EQ(h.top, plain.top);
        EXPECT_EQ(h.bottom, plain.bottom);
        EXPECT_NE(h, plain);
        const Box v = MaskBox(vertical.steps[i], kW, kH);
        EXPECT_EQ(v.left, plain.left);
        EXPECT_EQ(v.right, plain.right);
        const Box s = MaskBox(still.steps[i], kW, kH);
        EXPECT_LE(std::abs(s.left - plain.left), 1);
        EXPECT_LE(std::abs(s.right - plain.right), 1);
        EXPECT_LE(std::abs(s.top - plain.top), 1);
        EXPECT_LE(std::abs(s.bottom - plain.bottom), 1);
    }
}

TEST(TessaryFlag, WithoutAFillMaskAndWithAZeroWavelength)
{
    RunResult bare = PlayFlag({}, 2, false);
    EXPECT_EQ(bare.steps[0].answer, 1);
    // A wavelength of 0 draws as the shortest wave, 1, instead of dividing by zero.
    RunResult zero = PlayFlag({0, 4, 45, 135}, 2);
    RunResult one = PlayFlag({1, 4, 45, 135}, 2);
    ASSERT_EQ(zero.steps[1].answer, 0);
    EXPECT_EQ(zero.steps[1].masks, one.steps[1].masks);
    EXPECT_EQ(zero.steps[1].pixels, one.steps[1].pixels);
}

} // namespace
} // namespace tessary_test
