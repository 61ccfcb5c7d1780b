// Iris Wipe and Star Wipe: a regular polygon or a star centred on the frame, drawn filled into
// a grey section with the system's polygon drawing, selects the end frame.
#include <common_ui/grey_dib_section.h>
#include <effect_frame/effect_settings.h>
#include <tessary_library.h>
#include <transitions/transition_effects.h>
#include <transitions/transition_previews.h>
#include <transitions/transition_settings.h>

#include <vdibcore/dib_layout.h>

#include <cmath>
#include <vector>

namespace tessary {

namespace {

constexpr const char* kUnit = "transition_shapes.cpp";
// Selects the radius formula in Corners and whether ShapeCorners puts in the inner points.
enum class Shape
{
    Polygon,
    Star,
};

// The corners in drawing coordinates (x to the right, y down from the top-left pixel).
std::vector<POINT> Corners(const ShapeSettings& settings, Shape shape, int32_t width,
                           int32_t height, int32_t step, int32_t steps)
{
    // The speed is in degrees per step, so step 10 at speed 6 adds 60 to the initial rotation.
    const double rotation = double(settings.rotation) + double(step) * settings.speed;
    const double n = settings.corners;
    const double inner = settings.innerRadius * 0.01;
    // Half the frame's diagonal, scaled by the progress of the run. For 640 x 480 the diagonal is
    // 800, so with 9 steps step 0 reaches 40 and step 8 reaches 360. Adding 1 to the step gives
    // the first one a shape of some size already.
    const double reach = std::sqrt(double(width) * width + double(height) * height) * (step + 1) /
                         (steps + 1.0) * 0.5;
    // The reach is the distance to the middle of a polygon's sides, or to a star's inner corners,
    // and the outer radius follows from it: a reach of 40 gives about 46.2 for a hexagon and 80
    // for a star at 50 percent. ShapeStep's checks keep both divisors above zero.
    const double radius = shape == Shape::Polygon ? reach / std::cos(kPi / n) : reach / inner;
    return ShapeCorners(settings.corners, rotation, radius, settings.innerRadius,
                        shape == Shape::Star, width / 2, height / 2);
}

// The shape filled white (with its one-pixel outline) on black, as a grey packed DIB.
MemoryHandle DrawShape(const std::vector<POINT>& points, int32_t width, int32_t height)
{
    HBITMAP section = nullptr;
    HPALETTE previousPalette = nullptr, greyPalette = nullptr;
    HDC dc = CreateGreyDibSectionDC(&section, &previousPalette, &greyPalette, width, height);
    if (dc == nullptr)
        return nullptr;
    // The previous bitmap, pen and brush are kept so they can be put back: GDI does not delete a
    // pen, brush or bitmap that is still selected into a device context.
    HGDIOBJ previousBitmap = SelectObject(dc, section);
    SetPolyFillMode(dc, WINDING);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
    HBRUSH brush = CreateSolidBrush(RGB(255, 255, 255));
    HGDIOBJ previousPen = SelectObject(dc, pen);
    HGDIOBJ previousBrush = SelectObject(dc, brush);
    Polygon(dc, points.data(), static_cast<int>(points.size()));
    SelectObject(dc, previousPen);
    SelectObject(dc, previousBrush);
    SelectObject(dc, previousBitmap);
    DeleteObject(pen);
    DeleteObject(brush);
    MemoryHandle dib = nullptr;
    // A failure only clears the result, so that the clean-up below still runs. On success the
    // handle passes to the caller, which has to free it.
    if (DibFromDibSection(section, &dib) != 0)
        dib = nullptr;
    // The grey palette must leave the device context before it is deleted.
    SelectPalette(dc, previousPalette, FALSE);
    DeleteObject(section);
    DeleteObject(greyPalette);
    DeleteDC(dc);
    return dib;
}

// Builds a mask for this step and copies each output pixel from one of the two frames. It keeps
// nothing between calls: the shape depends only on the settings, the frame size and the step
// numbers.
WORD ShapeStep(const HostEffectRecord* record, const ShapeSettings& stored, Shape shape)
{
    StepFrames frames;
    if (!CheckTwoFrameStep(record, StampRule::HostRecord, ContextRule::Required, &frames))
        return kEffectRefused;
    ShapeSettings settings = stored;
    // The settings come from a global, so they are tested again before Corners divides by values
    // derived from them.
    if (settings.corners < kFewestCorners || settings.corners > kMostCorners ||
        settings.innerRadius < 1)
        return kEffectRefused;
    const int32_t w = frames.output.width();
    const int32_t h = frames.output.height();
    MemoryHandle mask =
        DrawShape(Corners(settings, shape, w, h, record->stepIndex, record->stepCount), w, h);
    if (mask == nullptr)
        return kEffectRefused;
    auto* bytes = static_cast<BYTE*>(PLK_GlobalLock(mask, kUnit, __LINE__));
    DibLayout layout;
    // The order matters: the lock is tested before the header is read, and the layout is compared
    // only once it has been filled in. Equal sizes keep the loops below within the mask.
    const bool readable =
        bytes != nullptr &&
        ReadDibLayout(bytes, PLK_GlobalSize(mask, kUnit, __LINE__), DibCheck::Pixels, &layout) &&
        layout.width == w && layout.height == h;
    if (readable) {
        for (int32_t row = 0; row < h; ++row) {
            const BYTE* inside = DibPixels(bytes, layout) + row * layout.stride;
            for (int32_t x = 0; x < w; ++x)
                CopyPixel(frames, inside[x] != 0 ? Source::End : Source::Start, x, row);
        }
    }
    // Unlocked only if the lock succeeded, but freed below in either case, since DrawShape handed
    // over ownership.
    if (bytes != nullptr)
        PLK_GlobalUnlock(mask, kUnit, __LINE__);
    PLK_GlobalFree(mask, kUnit, __LINE__);
    return readable ? kEffectDone : kEffectRefused;
}

} // namespace

WORD IrisWipePrep(const HostEffectRecord* record, CWinApp* host)
{
    // Checked before reading, so a refused Prep leaves g_iris as it was.
    if (!CheckTwoFramePrep(record, StampRule::HostRecord))
        return kEffectRefused;
    ReadIrisWipe(host);
    return kEffectDone;
}

WORD IrisWipeStep(const HostEffectRecord* record)
{
    // Uses g_iris as the last Prep or dialog left it; the profile is not read during the run.
    return ShapeStep(record, g_iris, Shape::Polygon);
}

WORD StarWipePrep(const HostEffectRecord* record, CWinApp* host)
{
    if (!CheckTwoFramePrep(record, StampRule::HostRecord))
        return kEffectRefused;
    // Replaces all of g_star, so the Steps that follow work with freshly read values.
    ReadStarWipe(host);
    return kEffectDone;
}

WORD StarWipeStep(const HostEffectRecord* record)
{
    return ShapeStep(record, g_star, Shape::Star);
}

} // namespace tessary
