// One whole run of each of Tessary's text effects on a 640 x 480 frame with its masks: the
// Prep, 20 Steps into one output image and mask, and the release of the division tables, with
// every setting at its default and a 320 x 64 text of soft-edged strokes.
#include "tessary_bench_support.h"

#include <text/text_effects.h>

#include <cstring>

namespace {

using namespace tessary_bench;

constexpr int kTextWidth = 320;
constexpr int kTextHeight = 64;

// Upright strokes 6 wide every 16 columns with soft edges, in the middle rows.
uint8_t Strokes(int x, int y, int, std::mt19937&)
{
    if (y < 8 || y >= kTextHeight - 8)
        return 0;
    const int d = x % 16;
    return d < 6 ? 255 : d < 8 ? static_cast<uint8_t>(255 - 100 * (d - 5)) : 0;
}

struct Frames : LockedBlocks<7>
{
    TextEffectRecord record{};

    Frames()
    {
        EnsurePalisk();
        HostEffectRecord& host = record.host;
        host.cbSize = kTextRecordStamp;
        host.imageA = Picture(kWidth, kHeight, 24, Scene, &handles[0]);
        host.maskA = Picture(kWidth, kHeight, 8, Scene, &handles[1]);
        host.imageB = Picture(kWidth, kHeight, 24, Scene, &handles[2]);
        host.maskB = Picture(kWidth, kHeight, 8, Scene, &handles[3]);
        host.outputImage = Picture(kWidth, kHeight, 24, Scene, &handles[4]);
        host.outputMask = Picture(kWidth, kHeight, 8, Scene, &handles[5]);
        host.stepCount = kSteps;
        host.progressCallback = [](int32_t, int32_t, int32_t) { return 1; };
        record.textImage = Picture(kTextWidth, kTextHeight, 8, Strokes, &handles[6]);
        record.textWidth = kTextWidth;
        record.textHeight = kTextHeight;
        std::strcpy(record.text, "Kinemo moves text");
        record.logFont.lfHeight = -32;
        std::strcpy(record.logFont.lfFaceName, "DejaVu Sans");
    }
};

using Prep = WORD (*)(const TextEffectRecord*, CWinApp*);
using Step = WORD (*)(const TextEffectRecord*);

void Run(benchmark::State& state, Prep prep, Step step)
{
    Frames frames;
    RunEffect(state, frames.record, frames.record.host.stepIndex, prep, step,
              StepAnswers::MustPass);
}

#define TESSARY_BENCH(name, prep, step)                                                            \
    BENCHMARK_CAPTURE(Run, name, prep, step)->Iterations(1)->Unit(benchmark::kMillisecond)

using namespace tessary;
TESSARY_BENCH(Backlight, BacklightPrep, BacklightStep);
TESSARY_BENCH(Bouncing, BouncePrep, BounceStep);
TESSARY_BENCH(DropShadow, ShadowPrep, ShadowStep);
TESSARY_BENCH(Highlight, HighlightPrep, HighlightStep);
TESSARY_BENCH(Marquee, MarqueeTextPrep, MarqueeTextStep);
TESSARY_BENCH(Flag, FlagPrep, FlagStep);
TESSARY_BENCH(Wheel, WheelPrep, WheelStep);

} // namespace
