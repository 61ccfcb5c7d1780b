// The Customize exports of the one-image effects: each effect's dialog on its settings, and on
// OK the settings and the profile from it.
#include <effect_frame/effect_dialog.h>
#include <effect_frame/record_checks.h>
#include <image/image_effect_dialogs.h>
#include <tessary_library.h>

using namespace tessary;

namespace {

// The frame's size for the dialogs that show or bound by it; false without a readable frame.
bool FrameSize(const HostEffectRecord* record, int* width, int* height)
{
    FrameView view;
    // The null test has to come before imageA is read. On failure width and height keep the values
    // the caller gave them.
    if (record == nullptr || !ReadFrame(record->imageA, &view))
        return false;
    *width = view.width();
    *height = view.height();
    return true;
}

} // namespace

// The first lambda builds the dialog from the current settings and the second takes its results.
// WritePosterize is handed only the host, so the new level count has to be in g_posterize before
// the call. The other exports follow the same order.
EFFECT_EXPORT WORD PosterizeTransitionCustomize(HostEffectRecord* record)
{
    return RunCustomize(
        record, true,
        [&](CWinApp*) {
            return std::make_unique<CPosterizeDlg>(record->hwndParent, g_posterize.levels);
        },
        [](CPosterizeDlg& dialog, CWinApp* host) {
            g_posterize.levels = dialog.m_levels;
            WritePosterize(host);
        });
}

EFFECT_EXPORT WORD ExplodeTransitionCustomize(HostEffectRecord* record)
{
    return RunCustomize(
        record, true,
        [&](CWinApp*) {
            return std::make_unique<CExplodeDlg>(record->hwndParent, g_explode.speed,
                                                 g_explode.fill);
        },
        [](CExplodeDlg& dialog, CWinApp* host) {
            g_explode.speed = dialog.m_speed;
            // Fill() puts opacity and colour together again from the dialog's separate members, so
            // the fill is replaced as a whole.
            g_explode.fill = dialog.Fill();
            WriteExplode(host);
        });
}

EFFECT_EXPORT WORD StainedGlassTransitionCustomize(HostEffectRecord* record)
{
    // These two outlive the first lambda because the second one needs them: the dialog works in
    // percent, while g_stainedGlass holds the light's ends in pixels of this frame.
    int width = 0, height = 0;
    return RunCustomize(
        record, record != nullptr && record->imageA != nullptr,
        [&](CWinApp* host) -> std::unique_ptr<CStainedGlassDlg> {
            // A null dialog is returned when the frame can't be read, since the percents could not
            // be turned into pixels later.
            if (!FrameSize(record, &width, &height))
                return nullptr;
            int percent[4];
            // The positions are read as percents through the host, not taken from g_stainedGlass,
            // whose pixels belong to the frame they were worked out for.
            ReadStainedGlassPercent(host, percent);
            return std::make_unique<CStainedGlassDlg>(record->hwndParent, percent, g_stainedGlass);
        },
        [&](CStainedGlassDlg& dialog, CWinApp* host) {
            double fractions[4];
            // The order matches m_percent: start x, start y, end x, end y. An even k is therefore
            // an x scaled by the width and an odd k a y scaled by the height. Reordering either
            // array alone would mix up the axes.
            int* pixels[4] = {&g_stainedGlass.startX, &g_stainedGlass.startY, &g_stainedGlass.endX,
                              &g_stainedGlass.endY};
            for (int k = 0; k < 4; ++k) {
                // The fraction is kept as well as the pixels, because WriteStainedGlass takes the
                // fractions, which don't depend on the frame's size. A light at 150 percent gives
                // 1.5, which lies beyond the frame.
                fractions[k] = dialog.m_percent[k] * 0.01;
                *pixels[k] = FractionToPixels(fractions[k], k % 2 == 0 ? width : height);
            }
            // The track counts in tens: position 37 is stored as 370. The dialog's constructor
            // divides by 10 again, so an intensity of 375 opens at 37.
            g_stainedGlass.intensity = dialog.m_intensityTens * 10;
            g_stainedGlass.numSamples = dialog.m_numSamples;
            g_stainedGlass.absorptivity = dialog.m_absorptivity;
            g_stainedGlass.blendMode = dialog.m_blendMode;
            WriteStainedGlass(host, fractions);
        });
}

EFFECT_EXPORT WORD GaussianBlurTransitionCustomize(HostEffectRecord* record)
{
    return RunCustomize(
        record, record != nullptr && record->imageA != nullptr,
        [&](CWinApp* host) -> std::unique_ptr<CGaussianBlurDlg> {
            int width = 0, height = 0;
            if (!FrameSize(record, &width, &height))
                return nullptr;
            // Both radii are set before their addresses are passed on, so the dialog has 1 and 10
            // wherever the read leaves them alone.
            int start = 1, end = 10;
            ReadGaussianRadii(host, &start, &end);
            return std::make_unique<CGaussianBlurDlg>(record->hwndParent, width, height, start,
                                                      end);
        },
        [](CGaussianBlurDlg& dialog, CWinApp* host) {
            g_blur.startRadius = dialog.m_start;
            // The end radius goes into g_blur.radius, the same field in which Motion Blur's
            // Customize keeps its only radius. A change to the meaning or range of that field
            // touches both effects.
            g_blur.radius = dialog.m_end;
            WriteGaussianBlur(host);
        });
}

EFFECT_EXPORT WORD MotionBlurTransitionCustomize(HostEffectRecord* record)
{
    return RunCustomize(
        record, true,
        [&](CWinApp*) {
            return std::make_unique<CMotionBlurDlg>(record->hwndParent, g_blur.radius,
                                                    g_blur.angle);
        },
        [](CMotionBlurDlg& dialog, CWinApp* host) {
            // This is the field Gaussian Blur's Customize uses for its end radius; only the angle
            // next to it is not written there.
            g_blur.radius = dialog.m_radius;
            g_blur.angle = dialog.m_angle;
            WriteMotionBlur(host);
        });
}

EFFECT_EXPORT WORD ShakyCamTransitionCustomize(HostEffectRecord* record)
{
    return RunCustomize(
        record, true,
        [&](CWinApp*) {
            return std::make_unique<CShakyCamDlg>(record->hwndParent, g_shakyCam.shakiness);
        },
        [](CShakyCamDlg& dialog, CWinApp* host) {
            g_shakyCam.shakiness = dialog.m_shakiness;
            WriteShakyCam(host);
        });
}

EFFECT_EXPORT WORD PinchTransitionCustomize(HostEffectRecord* record)
{
    return RunCustomize(
        record, true,
        [&](CWinApp*) {
            return std::make_unique<CPinchDlg>(record->hwndParent, g_pinch.direction, g_pinch.fill);
        },
        [](CPinchDlg& dialog, CWinApp* host) {
            // The dialog keeps the direction at 0 or 1, whatever number was in the settings when
            // it opened.
            g_pinch.direction = dialog.m_direction;
            g_pinch.fill = dialog.Fill();
            WritePinch(host);
        });
}

EFFECT_EXPORT WORD CompressTransitionCustomize(HostEffectRecord* record)
{
    return RunCustomize(
        record, true,
        [&](CWinApp*) {
            return std::make_unique<CCompressDlg>(record->hwndParent, g_compress.direction,
                                                  g_compress.fill);
        },
        [](CCompressDlg& dialog, CWinApp* host) {
            g_compress.direction = dialog.m_direction;
            g_compress.fill = dialog.Fill();
            WriteCompress(host);
        });
}

EFFECT_EXPORT WORD ShearTransitionCustomize(HostEffectRecord* record)
{
    return RunCustomize(
        record, true,
        [&](CWinApp*) { return std::make_unique<CShearDlg>(record->hwndParent, g_shear); },
        [](CShearDlg& dialog, CWinApp* host) {
            // The dialog edits its own copy of the whole struct, so g_shear stays as it was while
            // the dialog is open and is replaced in one assignment here.
            g_shear = dialog.m_values;
            WriteShear(host);
        });
}

EFFECT_EXPORT WORD StretchTransitionCustomize(HostEffectRecord* record)
{
    return RunCustomize(
        record, true,
        [&](CWinApp*) { return std::make_unique<CStretchDlg>(record->hwndParent, g_stretch); },
        [](CStretchDlg& dialog, CWinApp* host) {
            g_stretch = dialog.m_values;
            WriteStretch(host);
        });
}

EFFECT_EXPORT WORD SpiralTransitionCustomize(HostEffectRecord* record)
{
    return RunCustomize(
        record, true,
        [&](CWinApp*) {
            return std::make_unique<CSpiralDlg>(record->hwndParent, g_spiral.angle, g_spiral.fill);
        },
        [](CSpiralDlg& dialog, CWinApp* host) {
            g_spiral.angle = dialog.m_angle;
            // The angle is kept in degrees for the dialog and in radians beside it, and both must
            // change together. An angle of 180 gives about 3.14159.
            g_spiral.radians = dialog.m_angle * 0.017453292519943295;
            g_spiral.fill = dialog.Fill();
            WriteSpiral(host);
        });
}

EFFECT_EXPORT WORD RotateTransitionCustomize(HostEffectRecord* record)
{
    return RunCustomize(
        record, true,
        [&](CWinApp*) {
            // The dialog takes whole degrees, so the cast drops any fraction towards zero: 45.7
            // opens as 45.
            return std::make_unique<CRotateDlg>(record->hwndParent,
                                                static_cast<int>(g_rotate.angle), g_rotate.fill);
        },
        [](CRotateDlg& dialog, CWinApp* host) {
            g_rotate.angle = dialog.m_angle;
            g_rotate.fill = dialog.Fill();
            WriteRotate(host);
        });
}

EFFECT_EXPORT WORD WaveTransitionCustomize(HostEffectRecord* record)
{
    return RunCustomize(
        record, record != nullptr && record->imageA != nullptr,
        [&](CWinApp*) -> std::unique_ptr<CWaveDlg> {
            // The size bounds the amplitude and the wavelength. It can be local here, unlike in
            // Stained Glass, because the dialog keeps its own copy and nothing after OK needs it.
            int width = 0, height = 0;
            if (!FrameSize(record, &width, &height))
                return nullptr;
            return std::make_unique<CWaveDlg>(record->hwndParent, g_wave, width, height);
        },
        [](CWaveDlg& dialog, CWinApp* host) {
            g_wave = dialog.m_values;
            WriteWave(host);
        });
}
