// The Customize exports of the text effects: each effect's dialog on its settings and the sizes
// of the record's frame and text, and on OK the settings and the profile from it.
#include <effect_frame/effect_dialog.h>
#include <effect_frame/record_checks.h>
#include <tessary_library.h>
#include <text/text_effect_dialogs.h>

using namespace tessary;

namespace {

// Passes a null record on as a null host record, instead of forming a member address from a null
// pointer.
const HostEffectRecord* HostOf(const TextEffectRecord* record)
{
    return record != nullptr ? &record->host : nullptr;
}

// Tests only that a frame handle is there; whether the frame can be read is settled later, in
// FrameSize.
bool HasFrame(const TextEffectRecord* record)
{
    return record != nullptr && record->host.imageA != nullptr;
}

// The frame's size; false without a readable frame.
bool FrameSize(const TextEffectRecord* record, int* width, int* height)
{
    // The record must not be null here. On failure width and height keep the caller's values.
    FrameView view;
    if (!ReadFrame(record->host.imageA, &view))
        return false;
    *width = view.width();
    *height = view.height();
    return true;
}

} // namespace

// Width and height sit outside both callbacks: the first fills them while building the dialog, and
// the second needs them on OK to turn percent back into pixels.
EFFECT_EXPORT WORD BacklightTransitionCustomize(TextEffectRecord* record)
{
    int width = 0, height = 0;
    // Besides a frame, Backlight needs a text of positive size, since the dialog works with the
    // text as a share of the frame.
    const bool first = HasFrame(record) && record->textWidth > 0 && record->textHeight > 0;
    return RunCustomize(
        HostOf(record), first,
        [&](CWinApp* host) -> std::unique_ptr<CBacklightTextDlg> {
            if (!FrameSize(record, &width, &height))
                return nullptr;
            // The positions come in percent through the host, not from the pixels in g_backlight,
            // which belong to the frame size they were computed for.
            int percent[6];
            ReadBacklightPercent(host, percent);
            // A text 320 wide in a frame 640 wide is passed as 50 percent.
            return std::make_unique<CBacklightTextDlg>(
                record->host.hwndParent, percent, TextPercent(width, record->textWidth),
                TextPercent(height, record->textHeight), g_backlight);
        },
        [&](CBacklightTextDlg& dialog, CWinApp* host) {
            BacklightSettings& s = g_backlight;
            double fractions[6];
            // Same order as the dialog's percent array. Even places are x and odd ones y, which
            // the loop relies on to choose between width and height.
            int* pixels[6] = {&s.startX, &s.startY, &s.endX, &s.endY, &s.textLeft, &s.textTop};
            for (int k = 0; k < 6; ++k) {
                // A position of 25 percent becomes the fraction 0.25, taken of the width or the
                // height. The fractions are kept as well, because WriteBacklight is given them
                // rather than the pixels.
                fractions[k] = dialog.m_percent[k] * 0.01;
                *pixels[k] = FractionToPixels(fractions[k], k % 2 == 0 ? width : height);
            }
            s.centerText = dialog.m_centerText;
            // The dialog works in coarser units: its intensity counts tens and its samples count
            // pairs. A stored intensity of 75 opens as 7 and is stored as 70 after OK.
            s.intensity = dialog.m_intensityTens * 10;
            s.numSamples = dialog.m_samplesHalf * 2;
            s.absorptivity = dialog.m_absorptivity;
            s.flareWidth = dialog.m_flareWidth;
            s.lightColor = dialog.m_lightColor;
            WriteBacklight(host, fractions);
        });
}

// No field here depends on the frame, so the condition passed is simply true.
EFFECT_EXPORT WORD BounceTextCustomize(TextEffectRecord* record)
{
    // Bouncing answers 0 after Cancel as well; only OK stores.
    return RunCustomize(
        HostOf(record), true,
        [&](CWinApp*) {
            return std::make_unique<CBounceTextDlg>(record->host.hwndParent, g_bounce);
        },
        [](CBounceTextDlg& dialog, CWinApp* host) {
            g_bounce = dialog.m_values;
            WriteBounce(host);
        },
        kEffectDone);
}

EFFECT_EXPORT WORD DropShadowCustomize(TextEffectRecord* record)
{
    return RunCustomize(
        HostOf(record), HasFrame(record),
        [&](CWinApp*) -> std::unique_ptr<CDropShadowDlg> {
            int width = 0, height = 0;
            if (!FrameSize(record, &width, &height))
                return nullptr;
            return std::make_unique<CDropShadowDlg>(record->host.hwndParent, g_dropShadow, width,
                                                    height, record->textWidth, record->textHeight);
        },
        [](CDropShadowDlg& dialog, CWinApp* host) {
            g_dropShadow = dialog.m_values;
            WriteDropShadow(host);
        });
}

EFFECT_EXPORT WORD HighlightTextCustomize(TextEffectRecord* record)
{
    return RunCustomize(
        HostOf(record), HasFrame(record),
        [&](CWinApp*) -> std::unique_ptr<CHighlightTextDlg> {
            int width = 0, height = 0;
            if (!FrameSize(record, &width, &height))
                return nullptr;
            return std::make_unique<CHighlightTextDlg>(record->host.hwndParent, g_highlight, width,
                                                       height, record->textWidth,
                                                       record->textHeight);
        },
        [](CHighlightTextDlg& dialog, CWinApp* host) {
            g_highlight = dialog.m_values;
            WriteHighlight(host);
        });
}

EFFECT_EXPORT WORD MarqueeCustomize(TextEffectRecord* record)
{
    // Shared by both callbacks: worked out when the dialog is built and stored on OK if centring
    // is on.
    int centred = 0;
    return RunCustomize(
        HostOf(record), HasFrame(record),
        [&](CWinApp*) -> std::unique_ptr<CMarqueeDlg> {
            int width = 0, height = 0;
            if (!FrameSize(record, &width, &height))
                return nullptr;
            // A text 80 high in a frame of 480 gets 200. A text taller than the frame gets a
            // negative top: 600 high gives -60.
            centred = (height - record->textHeight) / 2;
            const int top = g_marquee.center != 0 ? centred : g_marquee.top;
            return std::make_unique<CMarqueeDlg>(record->host.hwndParent, g_marquee.center, top,
                                                 height, record->textHeight);
        },
        [&](CMarqueeDlg& dialog, CWinApp* host) {
            g_marquee.center = dialog.m_center;
            // With centring on, the dialog's own top is ignored, as its field may still show an
            // earlier number.
            g_marquee.top = dialog.m_center != 0 ? centred : dialog.m_top;
            WriteMarquee(host);
        });
}

EFFECT_EXPORT WORD TextFlagWavingCustomize(TextEffectRecord* record)
{
    return RunCustomize(
        HostOf(record), HasFrame(record),
        [&](CWinApp*) -> std::unique_ptr<CTextFlagDlg> {
            int width = 0, height = 0;
            if (!FrameSize(record, &width, &height))
                return nullptr;
            return std::make_unique<CTextFlagDlg>(record->host.hwndParent, g_flag, width, height,
                                                  record->textWidth, record->textHeight);
        },
        [](CTextFlagDlg& dialog, CWinApp* host) {
            // The whole copy comes first: its wavelength and amplitude are still those the dialog
            // opened with, and the next assignments replace them with the edited whole numbers.
            g_flag = dialog.m_values;
            // As Prep reads it: a wavelength of 0 would divide the phase by zero.
            g_flag.wavelength = dialog.m_wavelength != 0 ? dialog.m_wavelength : 1;
            g_flag.amplitude = dialog.m_amplitude;
            WriteFlag(host);
        });
}

EFFECT_EXPORT WORD TextWheelCustomize(TextEffectRecord* record)
{
    // A frame handle is required, but the frame is not read, since the dialog needs no sizes.
    return RunCustomize(
        HostOf(record), HasFrame(record),
        [&](CWinApp*) {
            return std::make_unique<CTextWheelDlg>(record->host.hwndParent, g_wheel.clockwise != 0);
        },
        [](CTextWheelDlg& dialog, CWinApp* host) {
            g_wheel.clockwise = dialog.m_clockwise ? 1 : 0;
            WriteWheel(host);
        });
}
