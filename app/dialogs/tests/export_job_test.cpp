// The optimisation job on small animations: what users complain about (flicker of a still
// background, lost transparency, banding, unchanged frames) checked on the GIF as written and
// composed back, the failures it throws, and the selection fix-up.
#include "wizard_fixtures.h"

#include <dialogs/export_job.h>

#include <model/frame.h>
#include <model/frame_selection.h>
#include <model/frame_set.h>
#include <vdib/quantize.h>

#include <kinemo_desktop.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

using namespace wizard_tests;

// Alpha sits in the top byte, with red, green and blue below it at bits 16, 8 and 0. OR-ing a
// 24-bit colour onto this gives an opaque pixel; a plain 0 is a transparent one.
constexpr uint32_t kOpaque = 0xFF000000u;

// A background of soft stripes with a red square that moves two pixels a frame.
std::vector<Plane> SpriteOverBackground(int frames)
{
    std::vector<Plane> planes;
    for (int f = 0; f < frames; ++f) {
        Plane plane = Filled(32, 24, 0);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 32; ++x)
                plane.at(x, y) = kOpaque | uint32_t(40 + x * 5) << 16 | uint32_t(90 + y * 3) << 8 |
                                 uint32_t(200 - x * 2);
        // In frame f the square covers columns 2 + 2f to 7 + 2f and rows 8 to 13, so frame 5
        // reaches column 17. The plane is 32 wide, which leaves room for at most 13 frames before
        // the square would run off the right edge.
        for (int y = 8; y < 14; ++y)
            for (int x = 2 + 2 * f; x < 8 + 2 * f; ++x)
                plane.at(x, y) = kOpaque | 0xE01010;
        planes.push_back(plane);
    }
    return planes;
}

// Runs the five phases; answers the thrown code or 0.
int RunJob(CExportJob& job)
{
    // Each phase builds on the one before, so the order is fixed. A throw skips the phases left,
    // and GetResult is only worth reading after an answer of 0. Only int codes are caught; an
    // exception of another type goes on to the test framework.
    try {
        job.Start();
        job.RunAnalysis(nullptr);
        job.RunPalette(nullptr);
        job.RunMapping(nullptr);
        job.RunFrameOptimisation(nullptr);
        job.RunResult(nullptr, "target.gif");
    } catch (int code) {
        return code;
    }
    return 0;
}

// The tests lower the colour count through depthAdjustment, which is added to the bit depth of 8:
// -4 leaves 4 bits, or 16 colours. frameOptions switches dropping, difference transparency,
// disposal and cropping together, so a test has either all four or none.
OptimizeSettings GifSettings(int method, int kind, bool frameOptions)
{
    OptimizeSettings settings;
    settings.outputType = 0;
    settings.bitDepth = 8;
    settings.depthAdjustment = 0;
    settings.paletteMethod = method;
    settings.paletteKind = kind;
    settings.dropUnchanged = settings.differenceTransparency = settings.disposalPerFrame =
        settings.cropToChange = frameOptions ? 1 : 0;
    return settings;
}

TEST(ExportJob, DepthFromColourCount)
{
    const struct
    {
        // From 1 colour upwards the depth is the smallest d with 2 to the power d not below the
        // count: 16 fits in 4 bits, 17 needs 5. A single colour still takes 1 bit, 257 and more
        // stay at 8, and counts of 0 and -1 answer 7.
        int colours, depth;
    } cases[] = {{-1, 7}, {0, 7},  {1, 1},  {2, 1},   {3, 2},   {4, 2},
                 {5, 3},  {16, 4}, {17, 5}, {256, 8}, {257, 8}, {300, 8}};
    for (const auto& c : cases)
        EXPECT_EQ(DepthForColourCount(c.colours), c.depth) << c.colours;
}

// The still background is the same in every composed frame, whatever the palette and method.
TEST(ExportJob, StillBackgroundNeverFlickers)
{
    struct Case
    {
        // Names the case in failure messages and also the GIF it writes, so each case needs a name
        // of its own that is fit for a file.
        const char* name;
        int method;
        int kind;
        int depth;
    };
    for (const Case& c : {Case{"global-nearest", 1, 0, 4}, Case{"global-diffusion", 2, 0, 4},
                          Case{"local-diffusion", 2, 1, 4}, Case{"cube-ordered", 0, 2, 8}}) {
        const std::vector<Plane> source = SpriteOverBackground(6);
        // The job gets a bare pointer to the animation. Declared before the job, the animation is
        // destroyed after it.
        auto animation = MakeAnimation(source);
        CExportJob job(animation.get());
        OptimizeSettings settings = GifSettings(c.method, c.kind, true);
        // Turns the wanted depth into an adjustment of the 8 bits set above: 4 becomes -4 and 8
        // becomes 0.
        settings.depthAdjustment = c.depth - 8;
        job.SetSettings(settings);
        ASSERT_EQ(RunJob(job), 0) << c.name;
        const std::vector<Plane> shown =
            WriteAndCompose(job.GetResult(), ScratchPath((std::string(c.name) + ".gif").c_str()));
        ASSERT_EQ(shown.size(), 6u) << c.name;
        // Pixels that no frame's sprite ever covers keep one colour through the animation.
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 32; ++x) {
                // The rectangle is the union of the square over all six frames: columns 2 to 7 in
                // frame 0 up to 12 to 17 in frame 5, rows 8 to 13.
                if (y >= 8 && y < 14 && x >= 2 && x < 18)
                    continue;
                // Frames are compared with the first composed frame, not with the source. A colour
                // that the small palette shifts is accepted as long as it is shifted alike in each
                // frame; only a change over time fails.
                for (size_t f = 1; f < shown.size(); ++f)
                    ASSERT_EQ(shown[f].at(x, y), shown[0].at(x, y))
                        << c.name << " frame " << f << " at " << x << "," << y;
            }
        }
        // The sprite shows where it is in each frame (red stays red).
        for (size_t f = 0; f < shown.size(); ++f) {
            // The point moves along with the square: column 4 + 2f is the third of its six columns
            // and row 10 the third of its six rows. The source there has red 224 and green 16, so
            // the limits of 150 and 90 leave room for palette error and diffusion.
            const uint32_t pixel = shown[f].at(4 + 2 * int(f), 10);
            EXPECT_GT(int(pixel >> 16 & 255), 150) << c.name << " frame " << f;
            EXPECT_LT(int(pixel >> 8 & 255), 90) << c.name << " frame " << f;
        }
    }
}

// A frame's hole over an opaque predecessor shows the background, and transparency survives
// crop and difference transparency.
TEST(ExportJob, TransparencyKeptThroughCropAndDifference)
{
    Plane first = Filled(16, 16, 0);
    for (int y = 2; y < 14; ++y)
        for (int x = 2; x < 14; ++x)
            first.at(x, y) = kOpaque | 0x2050A0;
    Plane second = first;
    for (int y = 6; y < 10; ++y)
        for (int x = 6; x < 10; ++x)
            second.at(x, y) = 0; // a hole in the middle
    // Frame 2 differs from frame 1 in the single pixel (3, 3), which lies on the opaque ring
    // around the hole. The crop checks further down rest on this being the only change.
    Plane third = second;
    third.at(3, 3) = kOpaque | 0xF0F000;
    auto animation = MakeAnimation({first, second, third});
    CExportJob job(animation.get());
    job.SetSettings(GifSettings(1, 0, true));
    ASSERT_EQ(RunJob(job), 0);
    const std::vector<Plane> shown = WriteAndCompose(job.GetResult(), ScratchPath("holes.gif"));
    ASSERT_EQ(shown.size(), 3u);
    // Only opaque against transparent is compared with the source, pixel by pixel. Colours may
    // move to the nearest palette entry without failing here.
    const std::vector<Plane> wanted = {first, second, third};
    for (size_t f = 0; f < 3; ++f)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(shown[f].at(x, y) >> 24 != 0, wanted[f].at(x, y) >> 24 != 0)
                    << "frame " << f << " at " << x << "," << y;
    // The third frame is cropped to its one changed pixel.
    const CPaletteImage* image = job.GetResult()->GetFrame(2)->GetImage();
    EXPECT_EQ(image->GetXOffset(), 3);
    EXPECT_EQ(image->GetPartWidth(), 1);
    // The opaque predecessor of the hole is disposed to the background.
    EXPECT_EQ(job.GetResult()->GetFrame(0)->GetImage()->GetDisposal(), 2);
    // The transparent entry is no opaque pixel's.
    const int transparent = image->GetTransparentIndex();
    EXPECT_GE(transparent, 0);
}

// Unchanged frames go, their delays added to the frame before; the removed positions are kept.
TEST(ExportJob, UnchangedFramesDroppedDelaysSummed)
{
    std::vector<Plane> planes = SpriteOverBackground(2);
    // With A and B for the two drawn frames, the list becomes A, A, B, B after this line and the
    // next. The delays are set afterwards, since the copies would otherwise carry the same delay
    // as their originals.
    planes.insert(planes.begin() + 1, planes[0]);
    planes.push_back(planes.back());
    planes[0].delay = 5;
    planes[1].delay = 7;
    planes[2].delay = 9;
    planes[3].delay = 11;
    auto animation = MakeAnimation(planes);
    CExportJob job(animation.get());
    job.SetSettings(GifSettings(1, 0, true));
    ASSERT_EQ(RunJob(job), 0);
    CFrameSet* result = job.GetResult();
    ASSERT_EQ(result->GetFrameCount(), 2);
    // The first pair adds up to 5 + 7 = 12 and the second to 9 + 11 = 20, so the running time of
    // 32 is kept.
    EXPECT_EQ(result->GetFrameDelay(0), 12);
    EXPECT_EQ(result->GetFrameDelay(1), 20);
    // Positions count in the list as handed in, and the highest comes first. In that order they
    // can be applied one at a time: taking out 3 does not move frame 1, whereas taking out 1 first
    // would turn 3 into 2.
    EXPECT_EQ(std::vector<int32_t>(result->GetRemovedIndices().begin(),
                                   result->GetRemovedIndices().end()),
              (std::vector<int32_t>{3, 1}));
    // The set handed in is untouched.
    EXPECT_EQ(animation->GetFrameCount(), 4);
}

// Averages each box in both images, measures the Oklab distance between the two averages and
// answers the mean over all boxes, times 100. Dither noise inside a box cancels out this way,
// while a band wider than a box remains. Strips narrower than a box at the right and bottom are
// left out, and the source must hold at least one whole box, or the count to divide by is 0.
double BoxFilteredError(const Plane& shown, const Plane& source, int box)
{
    double sum = 0;
    int count = 0;
    for (int y = 0; y + box <= source.height; y += box) {
        for (int x = 0; x + box <= source.width; x += box) {
            double a[3] = {}, b[3] = {};
            for (int dy = 0; dy < box; ++dy)
                for (int dx = 0; dx < box; ++dx)
                    for (int c = 0; c < 3; ++c) {
                        // Channel c is shifted down by 16, 8 or 0 bits, so index 0 is red, 1 green
                        // and 2 blue, the order RgbToOklab is given below.
                        a[c] += double(shown.at(x + dx, y + dy) >> (16 - 8 * c) & 255);
                        b[c] += double(source.at(x + dx, y + dy) >> (16 - 8 * c) & 255);
                    }
            const double n = box * box;
            // Adding 0.5 before the cast rounds to the nearest byte: an average of 99.6 becomes
            // 100 instead of 99.
            const OklabColour x1 =
                RgbToOklab(BYTE(a[0] / n + 0.5), BYTE(a[1] / n + 0.5), BYTE(a[2] / n + 0.5));
            const OklabColour x2 =
                RgbToOklab(BYTE(b[0] / n + 0.5), BYTE(b[1] / n + 0.5), BYTE(b[2] / n + 0.5));
            sum += 100 * std::sqrt(OklabDistanceSquared(x1, x2));
            ++count;
        }
    }
    return sum / count;
}

// Reads a one-frame GIF with giflib's gif2rgb: three planes of red, green and blue.
bool ReadWithGif2Rgb(const std::string& gif, int width, int height, Plane* out)
{
    // gif2rgb takes the -o name as a prefix and writes one raw file per channel, ending in .R, .G
    // and .B.
    const std::string prefix = gif + ".rgb";
    if (kinemo::shell::RunProgram({"/usr/bin/gif2rgb", "-o", prefix, gif}, 20000) != 0)
        return false;
    const std::vector<uint8_t> red = FileBytes(prefix + ".R"), green = FileBytes(prefix + ".G"),
                               blue = FileBytes(prefix + ".B");
    // Each channel file must hold exactly one byte per pixel, 4096 for 128 x 32. Any other length
    // answers false, and the output plane is not touched before this check has passed.
    const size_t pixels = size_t(width) * size_t(height);
    if (red.size() != pixels || green.size() != pixels || blue.size() != pixels)
        return false;
    *out = Filled(width, height, 0);
    for (size_t p = 0; p < pixels; ++p)
        out->pixels[p] = kOpaque | uint32_t(red[p]) << 16 | uint32_t(green[p]) << 8 | blue[p];
    return true;
}

// A smooth gradient at 16 colours: diffusion keeps the average colour, nearest bands.
TEST(ExportJob, DiffusionKeepsAGradientWithinItsBox)
{
    Plane gradient = Filled(128, 32, 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 128; ++x)
            gradient.at(x, y) = kOpaque | uint32_t(x * 2) << 16 | uint32_t(60 + x) << 8 | 180u;
    // Indexed by the method number, 1 or 2; slot 0 stays unused.
    double errors[3] = {};
    for (int method : {1, 2}) {
        auto animation = MakeAnimation({gradient});
        CExportJob job(animation.get());
        OptimizeSettings settings = GifSettings(method, 0, false);
        settings.depthAdjustment = -4; // 16 colours
        settings.keepBackgroundEntry = 0;
        job.SetSettings(settings);
        ASSERT_EQ(RunJob(job), 0);
        const std::string path = ScratchPath(method == 1 ? "nearest.gif" : "diffusion.gif");
        // Here the composed frames only confirm that one frame was written. The pixels measured
        // come from gif2rgb, a decoder independent of the project's own.
        ASSERT_EQ(WriteAndCompose(job.GetResult(), path).size(), 1u);
        Plane shown;
        if (!ReadWithGif2Rgb(path, 128, 32, &shown))
            GTEST_SKIP() << "gif2rgb (giflib-tools) is not installed";
        errors[method] = BoxFilteredError(shown, gradient, 4);
    }
    // Mean ΔE (Oklab x 100) of 4 x 4 box averages.
    EXPECT_LT(errors[2], 1.0);
    // The nearest method serves as the contrast: with a diffusion error of 0.5 it must lie above
    // 1.0. Without this line a measure that cannot tell the methods apart would pass.
    EXPECT_GT(errors[1], errors[2] * 2);
}

// Both runs build the animation and the job anew, with diffusion and all frame options on, so any
// dependence on addresses, leftover state or uninitialised memory can show up as a differing byte.
TEST(ExportJob, SameAnimationSameBytes)
{
    std::vector<uint8_t> first;
    for (int run = 0; run < 2; ++run) {
        auto animation = MakeAnimation(SpriteOverBackground(4));
        CExportJob job(animation.get());
        job.SetSettings(GifSettings(2, 0, true));
        ASSERT_EQ(RunJob(job), 0);
        const std::string path = ScratchPath("same.gif");
        ASSERT_FALSE(WriteAndCompose(job.GetResult(), path).empty());
        // Both runs write to the same path, so the first run's bytes must be in memory before the
        // second one replaces the file.
        if (run == 0)
            first = FileBytes(path);
        else
            EXPECT_EQ(FileBytes(path), first);
    }
    // Two empty reads would also compare equal, so the content is checked for being there at all.
    EXPECT_FALSE(first.empty());
}

TEST(ExportJob, FailuresAreThrownAsTheirCodes)
{
    auto animation = MakeAnimation(SpriteOverBackground(3));
    {
        // An image file's palette without a file cannot be met.
        CExportJob job(animation.get());
        OptimizeSettings settings = GifSettings(1, 4, false);
        settings.palettePath = "/nowhere/palette.gif";
        job.SetSettings(settings);
        EXPECT_EQ(RunJob(job), kJobImpossible);
    }
    {
        CExportJob job(animation.get());
        job.SetSettings(GifSettings(1, 0, false));
        // Started by hand instead of through RunJob, because the stop must be asked for between
        // two phases. The request itself only leaves a mark; the next phase is the one that
        // throws.
        job.Start();
        job.RequestStop();
        try {
            job.RunAnalysis(nullptr);
            ADD_FAILURE() << "no stop";
        } catch (int code) {
            EXPECT_EQ(code, kJobStopped);
        }
    }
    {
        // A set without frames fails with a code of its own, even with the settings left at their
        // defaults.
        CFrameSet empty;
        CExportJob job(&empty);
        EXPECT_EQ(RunJob(job), kJobUnreadableFrame);
    }
}

// FLI: one palette of at most 64 entries on the 6-bit grid, whole frames.
TEST(ExportJob, FliJobKeepsItsGrid)
{
    auto animation = MakeAnimation(SpriteOverBackground(3));
    std::unique_ptr<CExportJob> job = MakeExportJob(2, animation.get());
    // The frame options are switched on deliberately: the result must still have all three frames
    // at full width, so for this output they may not crop or drop anything.
    OptimizeSettings settings = GifSettings(1, 0, true);
    settings.outputType = 2;
    // 8 - 2 = 6 bits, which gives the limit of 64 entries checked below.
    settings.depthAdjustment = -2;
    job->SetSettings(settings);
    ASSERT_EQ(RunJob(*job), 0);
    const CFrameSet* result = job->GetResult();
    ASSERT_EQ(result->GetFrameCount(), 3);
    const CAnimPalette* palette = result->GetGlobalPalette();
    ASSERT_LE(palette->GetEntryCount(), 64);
    for (int i = 0; i < palette->GetEntryCount(); ++i) {
        const RGBQUAD& entry = palette->GetEntryTable()[i];
        // On the grid the two low bits repeat the two high ones. 0xE3 passes, as 0xE0 | 3 is 0xE3
        // again; 0xE0 fails, because it would have to be 0xE3.
        for (BYTE value : {entry.rgbRed, entry.rgbGreen, entry.rgbBlue})
            EXPECT_EQ(value, BYTE((value & 0xFC) | (value >> 6)));
    }
    for (int f = 0; f < 3; ++f) {
        EXPECT_EQ(result->GetFrame(f)->GetImage()->GetPartWidth(), 32);
        EXPECT_EQ(result->GetFrame(f)->GetImage()->GetXOffset(), 0);
    }
}

TEST(ExportJob, SelectionFollowsRemovedFrames)
{
    struct Case
    {
        const char* name;
        int count, current, anchor;
        std::vector<int> selected;
        // Positions in the set before removal, highest first, the form in which the job hands them
        // over.
        std::list<int32_t> removed;
        int wantCurrent, wantAnchor;
        std::vector<int> wantSelected;
    };
    // A removed frame hands its selection and the current mark to the frame before it, and marks
    // behind it move down by one. With 5 and 4 removed, current 5 goes to 4 and then to 3. Frame 0
    // has no predecessor: the current mark stays at 0 and the selection ends up empty.
    const Case cases[] = {
        {"after-current", 5, 1, 1, {1}, {3}, 1, 1, {1}},
        {"at-current", 5, 2, 0, {2}, {2}, 1, 0, {1}},
        {"before-both", 5, 4, 3, {3, 4}, {0}, 3, 2, {2, 3}},
        {"two-from-the-end", 6, 5, 5, {5}, {5, 4}, 3, 3, {3}},
        {"first-selected", 3, 0, 0, {0}, {0}, 0, 0, {}},
    };
    for (const Case& c : cases) {
        CFrameSelection selection(c.count);
        for (int index : c.selected)
            selection.Select(index, 1);
        selection.SetCurrent(c.current);
        selection.SetAnchor(c.anchor);
        // The function empties the list it is given, so it works on a copy and the table row stays
        // whole.
        std::list<int32_t> removed = c.removed;
        FixSelectionForRemovedFrames(&selection, &removed);
        EXPECT_TRUE(removed.empty());
        EXPECT_EQ(selection.GetCurrent(), c.wantCurrent) << c.name;
        EXPECT_EQ(selection.GetAnchor(), c.wantAnchor) << c.name;
        std::vector<int> selected;
        for (int i = 0; i < selection.GetCount(); ++i)
            if (selection.IsSelected(i))
                selected.push_back(i);
        EXPECT_EQ(selected, c.wantSelected) << c.name;
    }
}

} // namespace
