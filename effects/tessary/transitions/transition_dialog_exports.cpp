// The Customize exports of the transitions: the first tests, then the dialog on the effect's
// variables; OK stores the dialog's values and writes them to the host's profile.
#include <effect_frame/effect_dialog.h>
#include <effect_frame/exports.h>
#include <tessary_ids.h>
#include <tessary_library.h>
#include <transitions/transition_dialog_ids.h>
#include <transitions/transition_dialogs.h>
#include <transitions/transition_settings.h>

#include <algorithm>
#include <memory>

using namespace tessary;

namespace {

// What an effect's Customize asks of the record before it shows anything.
enum class FirstTests
{
    Record,     // a record
    FirstFrame, // and its start frame
    Stamped,    // and both frames, with the host record's stamp
};

bool Passes(const HostEffectRecord* record, FirstTests tests)
{
    // Comes before the switch because the other tests read the record's fields.
    if (record == nullptr)
        return false;
    switch (tests) {
    case FirstTests::Record:
        return true;
    case FirstTests::FirstFrame:
        return record->imageA != nullptr;
    case FirstTests::Stamped:
        return record->imageA != nullptr && record->imageB != nullptr &&
               record->cbSize == kHostRecordStamp;
    }
    // Reached only by a value outside the enum, which is refused.
    return false;
}

// The common case: a dialog on the variables (and the start frame's size where it takes one);
// OK copies its values back and writes them.
template <typename Dialog, typename Settings, typename... Extra>
WORD Customize(HostEffectRecord* record, FirstTests tests, Settings& variables,
               void (*write)(CWinApp*), Extra... extra)
{
    // The dialog is made in a callback because it needs record->hwndParent: the pointer may be
    // used only once Passes has accepted it. The extra arguments are captured by reference, which
    // holds because they live until RunCustomize returns.
    return effect_frame::RunCustomize(
        record, Passes(record, tests),
        [&](CWinApp*) { return std::make_unique<Dialog>(record->hwndParent, variables, extra...); },
        [&](Dialog& dialog, CWinApp* host) {
            // The variables come first: write receives only the host, so the variables are its
            // source for the new values.
            variables = dialog.m_values;
            write(host);
        });
}

FrameSize FirstFrameSize(const HostEffectRecord* record)
{
    // The exports work out this size before Passes has run, so a null record has to be handled
    // here; it gives 0 x 0.
    return record != nullptr ? SizeOf(record->imageA) : FrameSize{};
}

} // namespace

EFFECT_EXPORT WORD BlindsTransitionCustomize(HostEffectRecord* record)
{
    // Asks for the start frame only, whose height or width limits the number of bands.
    return Customize<CBlindsDlg>(record, FirstTests::FirstFrame, g_blinds, WriteBlinds,
                                 FirstFrameSize(record));
}

EFFECT_EXPORT WORD BrightnessWipeTransitionCustomize(HostEffectRecord* record)
{
    return Customize<CBrightnessWipeDlg>(record, FirstTests::Stamped, g_brightnessWipe,
                                         WriteBrightnessWipe);
}

EFFECT_EXPORT WORD SaturationWipeTransitionCustomize(HostEffectRecord* record)
{
    return Customize<CSaturationWipeDlg>(record, FirstTests::Stamped, g_saturationWipe,
                                         WriteSaturationWipe);
}

EFFECT_EXPORT WORD HueWipeTransitionCustomize(HostEffectRecord* record)
{
    return Customize<CHueWipeDlg>(record, FirstTests::Stamped, g_hueWipe, WriteHueWipe);
}

// Wipe answers 0 after Cancel too, still changing nothing.
EFFECT_EXPORT WORD WipeTransitionCustomize(HostEffectRecord* record)
{
    return effect_frame::RunCustomize(
        record, Passes(record, FirstTests::Record),
        [&](CWinApp*) { return std::make_unique<CWipeDlg>(record->hwndParent, g_wipe); },
        [](CWipeDlg& dialog, CWinApp* host) {
            g_wipe = dialog.m_values;
            WriteWipe(host);
        },
        kEffectDone);
}

EFFECT_EXPORT WORD ClockTransitionCustomize(HostEffectRecord* record)
{
    // Needs no frame, because the dialog offers only the direction and no limit depends on a size.
    return Customize<CClockDlg>(record, FirstTests::Record, g_clock, WriteClock);
}

EFFECT_EXPORT WORD PinwheelTransitionCustomize(HostEffectRecord* record)
{
    return Customize<CPinwheelDlg>(record, FirstTests::Stamped, g_pinwheel, WritePinwheel);
}

EFFECT_EXPORT WORD IrisWipeTransitionCustomize(HostEffectRecord* record)
{
    // One dialog class serves Iris and Star. False picks the Iris template, which goes without the
    // inner radius field.
    return Customize<CShapeWipeDlg>(record, FirstTests::Stamped, g_iris, WriteIrisWipe, false);
}

EFFECT_EXPORT WORD StarWipeTransitionCustomize(HostEffectRecord* record)
{
    // True picks the Star template and its inner radius field; the values live in g_star, apart
    // from those of Iris.
    return Customize<CShapeWipeDlg>(record, FirstTests::Stamped, g_star, WriteStarWipe, true);
}

EFFECT_EXPORT WORD CheckerWipeTransitionCustomize(HostEffectRecord* record)
{
    return Customize<CCheckerWipeDlg>(record, FirstTests::Stamped, g_checker, WriteCheckerWipe,
                                      FirstFrameSize(record));
}

// Split's OK keeps the orientation a choice and the count within the bands the frame can hold.
EFFECT_EXPORT WORD SplitTransitionCustomize(HostEffectRecord* record)
{
    // Taken once and used twice: for the dialog's limits and again in the OK step, so both work
    // from the same size.
    const FrameSize frame = FirstFrameSize(record);
    return effect_frame::RunCustomize(
        record, Passes(record, FirstTests::FirstFrame),
        [&](CWinApp*) { return std::make_unique<CSplitDlg>(record->hwndParent, g_split, frame); },
        [&](CSplitDlg& dialog, CWinApp* host) {
            // Works on a copy, so g_split changes in one assignment after the values have been
            // corrected.
            SplitSettings values = dialog.m_values;
            // Any value but 0 becomes 1, because the next line compares with exactly 1.
            values.orientation = values.orientation != 0 ? 1 : 0;
            const int across = values.orientation == 1 ? frame.width : frame.height;
            // The limit is applied first and the minimum of 2 last, so 2 wins on a tiny frame: 300
            // bands across 100 pixels become 100, and 5 bands across 1 pixel become 2.
            values.bands = std::max(2, std::min(values.bands, across));
            // The dialog has no control for advance, so the current value is carried over; without
            // this line the assignment below would put back the one the dialog was opened with.
            values.advance = g_split.advance;
            g_split = values;
            WriteSplit(host);
        });
}

EFFECT_EXPORT WORD SlashWipeTransitionCustomize(HostEffectRecord* record)
{
    return Customize<CSlashWipeDlg>(record, FirstTests::Stamped, g_slashWipe, WriteSlashWipe,
                                    FirstFrameSize(record));
}

// The dialog edits the counts; the tile table stays the last Prep's.
EFFECT_EXPORT WORD MosaicTransitionCustomize(HostEffectRecord* record)
{
    const FrameSize frame = FirstFrameSize(record);
    return effect_frame::RunCustomize(
        record, Passes(record, FirstTests::FirstFrame),
        [&](CWinApp*) { return std::make_unique<CMosaicDlg>(record->hwndParent, g_mosaic, frame); },
        [](CMosaicDlg& dialog, CWinApp* host) {
            // Copied field by field: assigning all of m_values would also bring back the table as
            // it was when the dialog opened.
            g_mosaic.across = dialog.m_values.across;
            g_mosaic.down = dialog.m_values.down;
            WriteMosaic(host);
        });
}

EFFECT_EXPORT WORD SlatsTransitionCustomize(HostEffectRecord* record)
{
    // The start frame is enough here: its size sets the most slats the dialog allows.
    return Customize<CSlatsDlg>(record, FirstTests::FirstFrame, g_slats, WriteSlats,
                                FirstFrameSize(record));
}

EFFECT_EXPORT WORD CurtainsTransitionCustomize(HostEffectRecord* record)
{
    return Customize<CCurtainsDlg>(record, FirstTests::Record, g_curtains, WriteCurtains);
}

EFFECT_EXPORT WORD SlidingBoxesTransitionCustomize(HostEffectRecord* record)
{
    // The frame size limits both the number of boxes and their spacing.
    return Customize<CSlidingBoxesDlg>(record, FirstTests::Stamped, g_boxes, WriteSlidingBoxes,
                                       FirstFrameSize(record));
}

EFFECT_EXPORT WORD ZoomTransitionCustomize(HostEffectRecord* record)
{
    return Customize<CZoomDlg>(record, FirstTests::Record, g_zoom, WriteZoom);
}

// Spin keeps its settings in memory only.
EFFECT_EXPORT WORD SpinTransitionCustomize(HostEffectRecord* record)
{
    return effect_frame::RunCustomize(
        record, Passes(record, FirstTests::Record),
        [&](CWinApp*) {
            // Spin and Twist share CTurnDlg; the template, the caption and the settings passed in
            // make the difference.
            return std::make_unique<CTurnDlg>(IDD_SPIN, record->hwndParent, g_spin,
                                              IDS_SPIN_TRANSITION);
        },
        [](CTurnDlg& dialog, CWinApp*) { g_spin = dialog.m_values; });
}

EFFECT_EXPORT WORD TwistTransitionCustomize(HostEffectRecord* record)
{
    return effect_frame::RunCustomize(
        record, Passes(record, FirstTests::Record),
        [&](CWinApp*) {
            return std::make_unique<CTurnDlg>(IDD_TWIST, record->hwndParent, g_twist,
                                              IDS_TWIST_TRANSITION);
        },
        [](CTurnDlg& dialog, CWinApp* host) {
            // Unlike Spin, Twist also writes its values to the host, and they must be in g_twist
            // before that.
            g_twist = dialog.m_values;
            WriteTwist(host);
        });
}
