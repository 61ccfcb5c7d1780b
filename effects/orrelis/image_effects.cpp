/*
 * Renders one step of noise, scratches, scanlines, underwater and page-turn effects straight into
 * the output frame of a StepFrames. The one-image renderers start from a copy of the input and
 * then rework the output in place, except that refraction writes each output pixel from a
 * displaced input pixel. Underwater builds a field of wave heights, bends the view through it and
 * adds a blurred light map. Page turn lays the second frame down and draws the curling first frame
 * over it, going through rotated copies for other corners. Scratches alone keep state between
 * calls, in g_scratches, so PrepareScratches has to run before the first RenderScratches.
 */
#include <image_effects.h>

#include <effect_frame/effect_time.h>

#include <palisk_guards.h>
#include <vdib/gaussian_blur.h>
#include <vdib/rotate.h>
#include <vdibcore/colour_model.h>
#include <vdibcore/dib_layout.h>
#include <vdibcore/packed_dib.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace orrelis {

namespace {

constexpr const char* kUnit = "image_effects.cpp";
constexpr double kPi = 3.14159265358979323846;
// The field reaches 121 cells past the picture: one for the slopes, up to 120 for the light.
constexpr int kFieldMargin = 121;
// Field cell 60 sits over pixel 0, leaving 60 cells before the picture and 60 after it from which
// slanted light can still fall in.
constexpr int kLightShift = 60;

using effect_frame::FrameView;
using effect_frame::StepFrames;

// Size and pixel depth come from the source, so the target must have at least that many rows and
// the same depth. Rows are copied one by one because the two frames need not share a row stride.
void CopyRows(const FrameView& from, const FrameView& to)
{
    const uint64_t rowBytes = static_cast<uint64_t>(from.width()) * (from.layout.bits / 8);
    for (int32_t y = 0; y < from.height(); ++y)
        std::memcpy(to.row(y), from.row(y), rowBytes);
}

// Takes a raw rand() value, of which the low byte counts. The weights add up to 255 while the
// shift divides by 256, so 200 at opacity 255 gives 51000 >> 8 = 199.
BYTE Blend(int value, int opacity, int old)
{
    return static_cast<BYTE>(((value & 0xFF) * opacity + (255 - opacity) * old) >> 8);
}

// A random draw in -i .. i - 1.
int Spread(int i)
{
    // i must be at least 1, since 2 * i is the divisor; RenderNoise clamps its intensity before
    // calling.
    return rand() % (2 * i) - i;
}

BYTE Clamp255(double v)
{
    return static_cast<BYTE>(std::clamp(v, 0.0, 255.0));
}

void AddLightness(BYTE* p, int light)
{
    // Unlit pixels skip the trip through byte-sized HSL and keep their exact colour.
    if (light == 0)
        return;
    BYTE h, s, l;
    RgbToHsl(p[0], p[1], p[2], &h, &s, &l);
    HslToRgb(h, s, std::min(255, l + light), &p[0], &p[1], &p[2]);
}

} // namespace

void CopyInput(const StepFrames& frames)
{
    CopyRows(frames.imageA, frames.output);
    if (frames.masks)
        CopyRows(frames.maskA, frames.outputMask);
}

// ---- Noise ------------------------------------------------------------------------------

void RenderNoise(const StepFrames& frames, const NoiseSettings& settings)
{
    CopyInput(frames);
    const int intensity = std::clamp(settings.intensity, 1, 255);
    const int fixedOpacity = std::clamp(settings.opacity, 1, 255);
    const FrameView& out = frames.output;
    for (int32_t y = 0; y < out.height(); ++y) {
        BYTE* p = out.row(y);
        for (int32_t x = 0; x < out.width(); ++x, p += 3) {
            // Type 0 draws one value for all three bytes, so the noise is grey; a random opacity
            // is still drawn for each byte.
            if (settings.type == 0) {
                const int v = rand();
                const int r = rand();
                // The remainder runs from 0 to 254, so intensity 255 hits every pixel and
                // intensity 1 about one in 255.
                if (r % 255 < intensity) {
                    for (int c = 0; c < 3; ++c) {
                        const int o = settings.randomOpacity ? rand() % 255 : fixedOpacity;
                        p[c] = Blend(v, o, p[c]);
                    }
                }
            } else if (settings.type == 1) {
                // Type 1 draws a new value for each byte, which makes the noise coloured.
                const int r = rand();
                if (r % 255 < intensity) {
                    for (int c = 0; c < 3; ++c) {
                        const int v = rand();
                        const int o = settings.randomOpacity ? rand() % 255 : fixedOpacity;
                        p[c] = Blend(v, o, p[c]);
                    }
                }
            } else {
                // Every other type alters all pixels, with intensity setting how far the draws
                // spread instead of how many pixels are hit.
                BYTE h, s, l;
                RgbToHsl(p[0], p[1], p[2], &h, &s, &l);
                // The mask wraps a negative draw round the byte-sized hue circle: -5 becomes 251.
                const int hue = Spread(intensity) & 0xFF;
                const int saturation = std::clamp(s + Spread(intensity), 0, 255);
                const int first = Spread(intensity);
                const int second = Spread(intensity);
                // The product of two draws gathers near zero, so strong changes are rare. At
                // intensity 64 each draw lies in -64 .. 63 and the shifted product in -16 .. 16.
                const int lightness = std::clamp(l + ((first * second) >> 8), 0, 255);
                BYTE n[3];
                HslToRgb(hue, saturation, lightness, &n[0], &n[1], &n[2]);
                const int o = settings.randomOpacity ? rand() % 255 : fixedOpacity;
                const double k = o / 255.0;
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<BYTE>(k * n[c] + (1 - k) * p[c]);
            }
        }
    }
}

// ---- Scratches --------------------------------------------------------------------------

Scratch g_scratches[kScratchSlots];

void PrepareScratches(int width)
{
    srand(static_cast<unsigned>(effect_frame::EffectTimeNow()));
    for (Scratch& scratch : g_scratches) {
        // The product needs 64 bits once the width passes 65538. A draw of 32767 gives the width
        // itself, which RenderScratches pulls back inside the picture.
        scratch.position = static_cast<double>(int64_t{rand()} * width / 32767);
        scratch.strength = rand() / 32767.0;
    }
}

// Each scratch is a random walk down the stored rows. Position and strength are written back to
// g_scratches after every row, so the next call carries on where the last row of this one ended.
void RenderScratches(const StepFrames& frames)
{
    CopyInput(frames);
    const FrameView& out = frames.output;
    const double rightmost = out.width() - 2;
    for (int32_t y = 0; y < out.height(); ++y) {
        BYTE* row = out.row(y);
        for (int k = 0; k < kScratchesDrawn; ++k) {
            Scratch& scratch = g_scratches[k];
            // The draw less 16383 is centred on zero, so strength moves by at most about 0.1 a row
            // and position by about a sixth of a column.
            double s = scratch.strength + (rand() - 16383) * 0.2 / 32767;
            s = std::max(std::min(s, 1.5), 0.0);
            double p = scratch.position + (rand() - 16383) * (1.0 / 3.0) / 32767;
            // The outer max comes last so that a picture one pixel wide, where rightmost is -1,
            // still ends at column 0.
            p = std::max(std::min(p, rightmost), 0.0);
            scratch.strength = s;
            scratch.position = p;
            const int column = static_cast<int>(p);
            // Holds only for a width of 0, where column 0 does not exist.
            if (column >= out.width())
                continue;
            // The scratch covers p to p + s, and w is the share of it inside this column. With p =
            // 10.2 and s = 0.5 it fits and w is 0.5; with p = 10.7 it runs over the edge and w is
            // 0.3.
            const double w = column + 1 > p + s ? s : 1 - (p - column);
            BYTE* pixel = row + 3 * column;
            BYTE h, sat, l;
            RgbToHsl(pixel[0], pixel[1], pixel[2], &h, &sat, &l);
            HslToRgb(h, sat, Clamp255((255 - l) * w + l), &pixel[0], &pixel[1], &pixel[2]);
        }
    }
}

// ---- TV Scanlines -----------------------------------------------------------------------

void RenderScanlines(const StepFrames& frames, const ScanlineSettings& settings)
{
    CopyInput(frames);
    const FrameView& out = frames.output;
    const int interval = std::max(settings.interval, 1);
    const int64_t rowBytes = int64_t{out.width()} * 3;
    for (int32_t y = 0; y < out.height(); ++y) {
        // Rows are stored bottom first, so counting from the top ties the line pattern to the
        // picture's upper edge. Interval 4 and width 1 darken rows 0, 4, 8 from the top; a width
        // of at least the interval darkens all rows.
        const int32_t fromTop = out.height() - 1 - y;
        if (fromTop % interval >= settings.width)
            continue;
        BYTE* p = out.row(y);
        // Scales by intensity / 256, with 128 added for rounding: 200 at intensity 128 becomes
        // 100. The intensity must stay within 0 .. 256 for the result to fit a byte.
        for (int64_t b = 0; b < rowBytes; ++b)
            p[b] = static_cast<BYTE>((p[b] * settings.intensity + 128) >> 8);
    }
}

// ---- Underwater -------------------------------------------------------------------------

namespace {

// Holds offsets from a cell, not a position; callers add the cell's own row and column.
struct Landing
{
    double row;
    double column;
};

// The refracted offsets of cell (r, c): how far the view through the surface moves there.
Landing Refracted(const double* field, int64_t stride, int64_t r, int64_t c, int depth)
{
    const double here = field[r * stride + c];
    // Reads the next column and the next row, so callers must stop one cell short of the field's
    // end in both directions.
    const double slopeX = std::atan2(here - field[r * stride + c + 1], 1.0);
    const double slopeY = std::atan2(here - field[(r + 1) * stride + c], 1.0);
    // The bent angle's sine is 0.75 of the slope's, which also keeps asin within its domain.
    const double bentX = std::asin(0.75 * std::sin(slopeX));
    const double bentY = std::asin(0.75 * std::sin(slopeY));
    // A flat surface gives no offset. A drop of 1 per cell is a 45 degree slope, bent to about 32,
    // and the 13 degrees between them at depth 20 shift the view by about 4.6 cells. However steep
    // the slope, the shift stays below 0.89 times the depth.
    return {std::tan(slopeY - bentY) * depth, std::tan(slopeX - bentX) * depth};
}

int ClampedIndex(double v, int size)
{
    // Written as a negation so that NaN also ends at index 0. Both limits are tested before the
    // cast, which is undefined for values an int cannot hold.
    if (!(v > 0))
        return 0;
    if (v >= size - 1)
        return size - 1;
    return static_cast<int>(v);
}

} // namespace

uint64_t HeightFieldCells(int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    return (uint64_t(width) + kFieldMargin) * (uint64_t(height) + kFieldMargin);
}

// Adds up one sine wave per used slot. The field must hold HeightFieldCells entries, and its
// stride of width + 121 is worked out again by the functions that read it.
void FillHeightField(double* field, int width, int height, int stepIndex, int stepCount,
                     const UnderwaterSettings& settings)
{
    const int64_t stride = int64_t{width} + kFieldMargin;
    const int64_t rows = int64_t{height} + kFieldMargin;
    std::fill(field, field + stride * rows, 0.0);
    // The phase goes through one full turn in stepCount steps, so the step after the last would
    // match step 0 and the motion loops smoothly.
    const double phase = stepCount > 0 ? stepIndex * 2 * kPi / stepCount : 0.0;
    for (int k = 0; k < kWaveCount; ++k) {
        const double kx = settings.pixelX[k];
        const double ky = settings.pixelY[k];
        // A slot with both parts near zero is unused; letting it through would divide by a u of
        // zero.
        if (!(std::fabs(kx) > 0.0001 || std::fabs(ky) > 0.0001))
            continue;
        const double u = kx * kx + ky * ky;
        // The vector (kx, ky) spans one wavelength. Dividing its length by 2 pi gives every wave a
        // steepest slope of 1, whatever its length: 30 and 40 make u 2500, a length of 50 and an
        // amplitude of about 7.96.
        const double amplitude = std::sqrt(u) / (2 * kPi);
        const double ax = 2 * kPi / u * kx;
        const double ay = 2 * kPi / u * ky;
        for (int64_t r = 0; r < rows; ++r) {
            double* cell = field + r * stride;
            for (int64_t c = 0; c < stride; ++c)
                cell[c] += amplitude * std::sin(phase + r * ay + c * ax);
        }
    }
}

// Sends one ray down from each field cell and piles up its intensity where it lands, so pixels
// grow bright where the waves bring rays together.
std::vector<BYTE> LightMap(const double* field, int width, int height, int depth, int intensity)
{
    std::vector<BYTE> light(static_cast<size_t>(width) * height, 0);
    const int64_t stride = int64_t{width} + kFieldMargin;
    auto add = [&](int64_t y, int64_t x, double amount) {
        if (y < 1 || x < 1 || y >= height || x >= width)
            return;
        BYTE& cell = light[static_cast<size_t>(y) * width + x];
        cell = static_cast<BYTE>(std::min(255, cell + static_cast<int>(amount)));
    };
    for (int64_t i = 0; i < int64_t{height} + kFieldMargin - 1; ++i) {
        for (int64_t j = 0; j < stride - 1; ++j) {
            const Landing d = Refracted(field, stride, i, j, depth);
            const double fy = d.row + i - kLightShift;
            const double fx = d.column + j - kLightShift;
            // Tested before the casts to integers, which need finite values in range. The limits
            // are loose because add drops each of the four pixels that falls outside.
            if (!std::isfinite(fy) || !std::isfinite(fx) || fy < -2 || fx < -2 || fy > height + 1 ||
                fx > width + 1)
                continue;
            const double y0 = std::floor(fy);
            const double x0 = std::floor(fx);
            const double dy = fy - y0;
            const double dx = fx - x0;
            const auto Y = static_cast<int64_t>(y0);
            const auto X = static_cast<int64_t>(x0);
            // Shares the ray among the four pixels around its landing point. Intensity 40 with dx
            // 0.25 and dy 0.5 gives 15, 5, 15 and 5.
            add(Y, X, intensity * (1 - dx) * (1 - dy));
            add(Y, X + 1, intensity * dx * (1 - dy));
            add(Y + 1, X, intensity * (1 - dx) * dy);
            add(Y + 1, X + 1, intensity * dx * dy);
        }
    }
    return light;
}

bool RenderUnderwater(const StepFrames& frames, int stepIndex, int stepCount, bool mmx,
                      const UnderwaterSettings& settings)
{
    const FrameView& in = frames.imageA;
    const FrameView& out = frames.output;
    const int width = in.width();
    const int height = in.height();
    const uint64_t cells = HeightFieldCells(width, height);
    // Keeps the byte count below from wrapping round to a small allocation.
    if (cells == 0 || cells > UINT64_MAX / sizeof(double))
        return false;
    // Zero-filled and moveable (flags 0x42); refused when it cannot be held.
    palisk::ScratchBlock fieldBytes(cells * sizeof(double), kUnit);
    if (!fieldBytes)
        return false;
    auto* field = reinterpret_cast<double*>(fieldBytes.data());
    FillHeightField(field, width, height, stepIndex, stepCount, settings);
    const int64_t stride = int64_t{width} + kFieldMargin;

    if (settings.refraction) {
        for (int32_t r = 0; r < height; ++r) {
            BYTE* o = out.row(r);
            BYTE* om = frames.masks ? frames.outputMask.row(r) : nullptr;
            for (int32_t c = 0; c < width; ++c) {
                const Landing d = Refracted(field, stride, r, c, settings.depth);
                // Points beyond the picture take the nearest edge pixel. The mask is read from the
                // same place, so it bends with the picture.
                const int sr = ClampedIndex(std::trunc(d.row + r), height);
                const int sc = ClampedIndex(std::trunc(d.column + c), width);
                std::memcpy(o + 3 * c, in.row(sr) + 3 * sc, 3);
                if (om != nullptr)
                    om[c] = frames.maskA.row(sr)[sc];
            }
        }
    } else {
        CopyInput(frames);
    }

    // Light goes on after refraction, so it is not displaced itself. A failure from here on
    // returns false with the output already written.
    if (settings.dappling) {
        std::vector<BYTE> light =
            LightMap(field, width, height, settings.depth, settings.intensity);
        MemoryHandle mapHandle = nullptr;
        if (NewDib(&mapHandle, static_cast<WORD>(width), static_cast<WORD>(height), 8, TRUE, 0, 0,
                   0, nullptr) != VE_SUCCESS)
            return false;
        palisk::OwnedBlock map(mapHandle, kUnit);
        {
            // The lock lasts for this scope only and is gone before the blur takes the handle.
            FrameView view;
            palisk::LockedBlock bytes(mapHandle, kUnit);
            if (!bytes ||
                !ReadDibLayout(bytes.data(), bytes.size(), DibCheck::Pixels, &view.layout))
                return false;
            view.bytes = bytes.data();
            for (int32_t y = 0; y < height; ++y)
                std::memcpy(view.row(y), &light[static_cast<size_t>(y) * width], width);
        }
        MemoryHandle blurredHandle = nullptr;
        if (GaussianBlurDib(mapHandle, &blurredHandle, 1.0, mmx ? TRUE : FALSE) != VE_SUCCESS)
            return false;
        palisk::OwnedBlock blurred(blurredHandle, kUnit);
        palisk::LockedBlock bytes(blurredHandle, kUnit);
        FrameView view;
        // The loop below reads the blurred map at the picture's size, so a map of another size is
        // refused.
        if (!bytes || !ReadDibLayout(bytes.data(), bytes.size(), DibCheck::Pixels, &view.layout) ||
            view.layout.width != width || view.layout.height != height)
            return false;
        view.bytes = bytes.data();
        for (int32_t y = 0; y < height; ++y) {
            BYTE* o = out.row(y);
            const BYTE* l = view.row(y);
            for (int32_t x = 0; x < width; ++x)
                AddLightness(o + 3 * x, l[x]);
        }
    }
    return true;
}

// ---- Page Turn --------------------------------------------------------------------------

int FoldPosition(int radius, int width, int height, int stepIndex, int stepCount)
{
    // The last step reaches the whole span. Radius 30 on 100 x 80 gives 189, which is 11 past the
    // last diagonal, 178, because the curl still reaches back behind the fold. Ten steps run from
    // 18 to 189; stepCount must not be 0.
    const int64_t span = int64_t{radius} / 3 + width + height - 1;
    return static_cast<int>(span * (int64_t{stepIndex} + 1) / stepCount);
}

CurlTarget CurlTargetOf(int diagonal, int fold, int radius)
{
    const int n = fold - diagonal;
    // Ahead of the fold the page lies flat and each pixel stays where it is.
    if (diagonal >= fold)
        return {diagonal, 0};
    // Within one radius the page bends through a quarter turn. With fold 100 and radius 30,
    // diagonal 85 has an angle of 45 degrees and gives t 86, o 5.
    if (diagonal >= fold - radius) {
        const double a = n * (kPi / 2) / radius;
        return {static_cast<int>(std::trunc(fold - radius * std::sin(a) * 2 / kPi)),
                static_cast<int>(std::trunc(radius * (1 - std::cos(a)) * 2 / kPi))};
    }
    // Past the bend the page lies mirrored over itself: t stays fixed while o grows by one per
    // diagonal. With fold 100 and radius 30, diagonal 50 gives t 80, o 39. At n equal to radius
    // this meets the bend's formula.
    return {static_cast<int>(std::trunc(fold - radius * 2 / kPi)),
            static_cast<int>(std::trunc(n - radius * (1 - 2 / kPi)))};
}

BYTE ShadeByte(BYTE value, int diagonal, int fold, int radius)
{
    const int n = fold - diagonal;
    if (diagonal >= fold)
        return value;
    // The first half of the bend darkens from full brightness at the fold to black: with radius
    // 40, a 200 ten diagonals in becomes 141.
    if (diagonal >= fold - radius / 2)
        return static_cast<BYTE>(
            std::clamp(std::trunc(value * std::cos(kPi * n / radius)), 0.0, 255.0));
    // Seven eighths of the value is the tone of the page's turned-over side.
    const int w = (value * 7) >> 3;
    if (diagonal >= fold - radius) {
        // The second half carries a highlight that peaks at three quarters of the radius and fades
        // to w at both ends. A value of 200 has w 175 and peaks at (765 + 175) / 4 = 235.
        const double v = std::sin(2 * kPi * n / radius);
        const double shaded = ((255 - (1 - v * v) * (255 - w)) * 3 + w) / 4;
        return static_cast<BYTE>(std::clamp(std::trunc(shaded), 0.0, 255.0));
    }
    return static_cast<BYTE>(w);
}

namespace {

// A picture of the rotation's, owned and locked while the step runs.
struct Turned
{
    // Declared before the lock, so destruction releases the lock first and the block after it.
    palisk::OwnedBlock owned{"image_effects.cpp"};
    std::unique_ptr<palisk::LockedBlock> locked;
    FrameView view;
};

bool TakeTurned(MemoryHandle handle, Turned* turned)
{
    // Ownership is taken before anything can fail, so the picture is released on every return
    // path.
    turned->owned.Reset(handle);
    // Turn rotates by handle, so the view needs it when the finished picture is turned back.
    turned->view.handle = handle;
    turned->locked = std::make_unique<palisk::LockedBlock>(handle, kUnit);
    if (!*turned->locked)
        return false;
    return ReadDibLayout(turned->locked->data(), turned->locked->size(), DibCheck::Pixels,
                         &turned->view.layout) &&
           (turned->view.bytes = turned->locked->data()) != nullptr;
}

bool Turn(const FrameView& source, double angle, int mode, Turned* turned)
{
    MemoryHandle result = nullptr;
    if (RotateDib(source.handle, &result, angle, mode) != VE_SUCCESS)
        return false;
    return TakeTurned(result, turned);
}

// The output must already hold the second frame, as pixels nothing lands on are left alone. It
// must also have the first frame's size, which is used for clipping.
void DrawCurl(const FrameView& a, const FrameView* maskA, const FrameView& out,
              const FrameView* outMask, int fold, int radius)
{
    const int width = a.width();
    const int height = a.height();
    // Diagonals count x + y from the top left corner. Going from the far corner to 0 lets the
    // turned-over part, drawn later, cover the flat page beneath it.
    for (int diagonal = width + height - 2; diagonal >= 0; --diagonal) {
        const CurlTarget target = CurlTargetOf(diagonal, fold, radius);
        // These bounds keep both x and diagonal - x inside the picture.
        const int first = std::max(0, diagonal - (height - 1));
        const int last = std::min(diagonal, width - 1);
        for (int x = first; x <= last; ++x) {
            const int64_t tx = int64_t{x} + target.o;
            const int64_t ty = int64_t{target.t} - x;
            if (tx < 0 || tx >= width || ty < 0 || ty >= height)
                continue;
            const int y = diagonal - x;
            // y counts from the top while rows are stored bottom first, hence the flip here and
            // for the target.
            const BYTE* from = a.row(height - 1 - y) + 3 * x;
            BYTE* to = out.row(static_cast<int32_t>(height - 1 - ty)) + 3 * tx;
            for (int c = 0; c < 3; ++c)
                to[c] = ShadeByte(from[c], diagonal, fold, radius);
            if (maskA != nullptr && outMask != nullptr)
                outMask->row(static_cast<int32_t>(height - 1 - ty))[tx] =
                    maskA->row(height - 1 - y)[x];
        }
    }
}

} // namespace

bool RenderPageTurn(const StepFrames& frames, int stepIndex, int stepCount,
                    const PageTurnSettings& settings)
{
    const double angle = settings.angle;
    const int radius = std::max(settings.radius, 1);
    // Zero, negative and NaN angles need no rotation and draw straight into the output.
    if (!(angle > 0.001)) {
        CopyRows(frames.imageB, frames.output);
        if (frames.masks)
            CopyRows(frames.maskB, frames.outputMask);
        const int fold = FoldPosition(radius, frames.imageA.width(), frames.imageA.height(),
                                      stepIndex, stepCount);
        DrawCurl(frames.imageA, frames.masks ? &frames.maskA : nullptr, frames.output,
                 frames.masks ? &frames.outputMask : nullptr, fold, radius);
        return true;
    }
    Turned a, b, maskA, maskB;
    // Turning both frames lets DrawCurl, which works from the top left corner only, serve the
    // other angles.
    if (!Turn(frames.imageA, angle, 0, &a) || !Turn(frames.imageB, angle, 0, &b))
        return false;
    if (frames.masks &&
        (!Turn(frames.maskA, angle, 0, &maskA) || !Turn(frames.maskB, angle, 0, &maskB)))
        return false;
    // Uses the turned size, since a rotation can swap or change width and height.
    const int fold = FoldPosition(radius, a.view.width(), a.view.height(), stepIndex, stepCount);
    // The turned second frame is the working output; the first frame is drawn over it.
    DrawCurl(a.view, frames.masks ? &maskA.view : nullptr, b.view,
             frames.masks ? &maskB.view : nullptr, fold, radius);
    Turned back, backMask;
    // CopyRows goes by the source's size, so a picture that comes back with other dimensions must
    // be refused before the copy.
    if (!Turn(b.view, angle, 1, &back) || !effect_frame::SameSize(back.view, frames.output))
        return false;
    CopyRows(back.view, frames.output);
    if (frames.masks) {
        // The picture has been copied by now, so a failure here leaves the output frame written
        // and its mask untouched.
        if (!Turn(maskB.view, angle, 1, &backMask) ||
            !effect_frame::SameSize(backMask.view, frames.outputMask))
            return false;
        CopyRows(backMask.view, frames.outputMask);
    }
    return true;
}

} // namespace orrelis
