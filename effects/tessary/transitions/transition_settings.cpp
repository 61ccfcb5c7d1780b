/*
 * Moves transition settings between the host's profile and library-wide globals that the Preps,
 * Steps and dialogs share. A Read overwrites the stored fields of its global and a Write saves the
 * global as it stands, so the two must agree on section and key strings. Where a limit depends on
 * another setting, that setting is read first. Values derived for a run, such as the advances, are
 * neither read nor written here. Start values below and in the structs apply until the first Read,
 * and some differ from the defaults a Read uses for a missing key.
 */
#include <transitions/transition_settings.h>

#include <effect_frame/effect_settings.h>
#include <tessary_library.h>

#include <climits>

namespace tessary {

BlindsSettings g_blinds;
BrightnessWipeSettings g_brightnessWipe;
HueWipeSettings g_hueWipe;
SaturationWipeSettings g_saturationWipe;
WipeSettings g_wipe;
ClockSettings g_clock;
PinwheelSettings g_pinwheel;
// The fields are corners, rotation, speed and inner radius. ReadIrisWipe and ReadStarWipe repeat
// these numbers as their profile defaults, so change both places together.
ShapeSettings g_iris{6, 30, 0, 100};
ShapeSettings g_star{5, 0, 6, 50};
CheckerSettings g_checker;
SplitSettings g_split;
SlashWipeSettings g_slashWipe;
MosaicSettings g_mosaic;
SlatsSettings g_slats;
CurtainsSettings g_curtains;
BoxesSettings g_boxes;
ZoomSettings g_zoom;
// Direction 1 makes Spin work on rows, while Twist starts with columns. The empty braces
// value-initialise the fill.
TurnSettings g_spin{1, {}};
TurnSettings g_twist{0, {}};

namespace {

// Ties a section to the library's name in one place, so a Read and a Write that pass the same
// section string reach the same stored values.
EffectProfile Section(CWinApp* host, const char* section)
{
    return EffectProfile(host, kLibraryName, section);
}

// A stored choice outside the three the dialog offers reads as both frames.
int ReadSource(const EffectProfile& profile, const char* key)
{
    // The full int range lets the stored number through unchanged, so that the test below decides:
    // 7 or -1 becomes kBothFrames and not the nearest limit.
    int value = profile.ReadInt(key, kBothFrames, INT_MIN, INT_MAX);
    return value >= kStartFrame && value <= kBothFrames ? value : kBothFrames;
}

// Shared by Iris and Star. The corner count has to be read first, because the limits of rotation
// and speed are derived from it.
ShapeSettings ReadShape(CWinApp* host, const char* section, const ShapeSettings& defaults,
                        bool star)
{
    const EffectProfile profile = Section(host, section);
    ShapeSettings settings{};
    settings.corners =
        profile.ReadInt("NumVertices", defaults.corners, kFewestCorners, kMostCorners);
    // A regular shape looks the same again after this angle, so larger values add nothing: 60
    // degrees for 6 corners, 72 for 5, and 51 for 7 after integer division. The lower limit
    // kFewestCorners keeps the divisor above zero.
    const int32_t period = 360 / settings.corners;
    settings.rotation = profile.ReadInt("InitialRotation", defaults.rotation, 0, period);
    // Degrees added per step. A negative speed turns the shape the other way, hence the symmetric
    // range.
    settings.speed = profile.ReadInt("RotationSpeed", defaults.speed, -period, period);
    // A polygon has no stored inner radius. The fixed 100 still matters, since ShapeStep refuses a
    // value below 1 for either shape.
    settings.innerRadius = star ? profile.ReadInt("InnerRadius", defaults.innerRadius, 1, 99) : 100;
    return settings;
}

void WriteShape(CWinApp* host, const char* section, const ShapeSettings& settings, bool star)
{
    const EffectProfile profile = Section(host, section);
    profile.WriteInt("NumVertices", settings.corners);
    profile.WriteInt("InitialRotation", settings.rotation);
    profile.WriteInt("RotationSpeed", settings.speed);
    // Matches ReadShape, which looks for this key only for a star.
    if (star)
        profile.WriteInt("InnerRadius", settings.innerRadius);
}

} // namespace

// ---- Blinds ---------------------------------------------------------------------------------

void ReadBlinds(CWinApp* host, FrameSize size)
{
    const EffectProfile profile = Section(host, "Blinds");
    // Read before the count, because it picks the side that limits it: in a 640 x 480 frame up to
    // 480 bands for orientation 0 and up to 640 for 1, so no band is thinner than a pixel.
    g_blinds.orientation = profile.ReadInt("Orientation", 0, 0, 1);
    const int32_t across = g_blinds.orientation == 1 ? size.width : size.height;
    g_blinds.bands = profile.ReadInt("NumBlinds", 4, 1, across);
}

void WriteBlinds(CWinApp* host)
{
    const EffectProfile profile = Section(host, "Blinds");
    profile.WriteInt("NumBlinds", g_blinds.bands);
    profile.WriteInt("Orientation", g_blinds.orientation);
}

// ---- Colour wipes ---------------------------------------------------------------------------

void ReadBrightnessWipe(CWinApp* host)
{
    const EffectProfile profile = Section(host, "BrightnessWipe");
    g_brightnessWipe.darkFirst = ReadFlag(profile, "DarkFirst");
    // A missing key gives kBothFrames here, as in the other two colour wipes.
    g_brightnessWipe.source = ReadSource(profile, "ByFrame");
}

void WriteBrightnessWipe(CWinApp* host)
{
    const EffectProfile profile = Section(host, "BrightnessWipe");
    profile.WriteInt("DarkFirst", g_brightnessWipe.darkFirst ? 1 : 0);
    profile.WriteInt("ByFrame", g_brightnessWipe.source);
}

void ReadHueWipe(CWinApp* host)
{
    const EffectProfile profile = Section(host, "HueWipe");
    g_hueWipe.hue = profile.ReadInt("Hue", 0, 0, 255);
    // The source choice has a different key in each colour wipe: ByFrame, Order and Control. They
    // are the stored format, so unifying them would lose saved values. With nothing stored this
    // becomes kBothFrames, although the struct starts with kStartFrame.
    g_hueWipe.source = ReadSource(profile, "Order");
}

void WriteHueWipe(CWinApp* host)
{
    const EffectProfile profile = Section(host, "HueWipe");
    profile.WriteInt("Hue", g_hueWipe.hue);
    profile.WriteInt("Order", g_hueWipe.source);
}

void ReadSaturationWipe(CWinApp* host)
{
    const EffectProfile profile = Section(host, "SaturationWipe");
    g_saturationWipe.greyFirst = ReadFlag(profile, "GreyFirst");
    // As with Hue Wipe, a missing key replaces the struct's kStartFrame by kBothFrames.
    g_saturationWipe.source = ReadSource(profile, "Control");
}

void WriteSaturationWipe(CWinApp* host)
{
    const EffectProfile profile = Section(host, "SaturationWipe");
    profile.WriteInt("GreyFirst", g_saturationWipe.greyFirst ? 1 : 0);
    profile.WriteInt("Control", g_saturationWipe.source);
}

// ---- Wipe -----------------------------------------------------------------------------------

void ReadWipe(CWinApp* host)
{
    const EffectProfile profile = Section(host, "Wipe");
    // Two independent bits, so the range 0 .. 3 covers each combination: 3 is vertical and
    // reversed.
    g_wipe.direction = profile.ReadInt("Direction", 0, 0, 3);
    // These three defaults are the opposite of the struct's start values, so a first Read from an
    // empty profile flips all three flags.
    g_wipe.slideFore = ReadFlag(profile, "SlideFore", 1);
    g_wipe.slideBack = ReadFlag(profile, "SlideBack", 0);
    g_wipe.preserve = ReadFlag(profile, "PreserveTrans", 0);
}

void WriteWipe(CWinApp* host)
{
    const EffectProfile profile = Section(host, "Wipe");
    profile.WriteInt("Direction", g_wipe.direction);
    profile.WriteInt("SlideFore", g_wipe.slideFore ? 1 : 0);
    profile.WriteInt("SlideBack", g_wipe.slideBack ? 1 : 0);
    profile.WriteInt("PreserveTrans", g_wipe.preserve ? 1 : 0);
}

// ---- Clock and Pinwheel ---------------------------------------------------------------------

void ReadClock(CWinApp* host)
{
    // Any stored number except 0 means clockwise. The full range keeps a value such as 2 or -1
    // from being limited before the comparison.
    g_clock.clockwise = Section(host, "Clock").ReadInt("ClockDir", 1, INT_MIN, INT_MAX) != 0;
}

void WriteClock(CWinApp* host)
{
    Section(host, "Clock").WriteInt("ClockDir", g_clock.clockwise ? 1 : 0);
}

void ReadPinwheel(CWinApp* host)
{
    const EffectProfile profile = Section(host, "Pinwheel");
    // With nothing stored the count becomes 6. The struct's start value 0 is not a usable count
    // and lies outside this range.
    g_pinwheel.petals = profile.ReadInt("NumPetals", 6, 1, kMostPetals);
    // Missing means clockwise here, while the struct starts anticlockwise.
    g_pinwheel.clockwise = profile.ReadInt("Clockwise", 1, INT_MIN, INT_MAX) != 0;
}

void WritePinwheel(CWinApp* host)
{
    const EffectProfile profile = Section(host, "Pinwheel");
    profile.WriteInt("NumPetals", g_pinwheel.petals);
    profile.WriteInt("Clockwise", g_pinwheel.clockwise ? 1 : 0);
}

// ---- Iris and Star --------------------------------------------------------------------------

void ReadIrisWipe(CWinApp* host)
{
    // Fixed defaults are passed and not g_iris itself, so a missing key goes back to them and does
    // not keep the values of an earlier run.
    g_iris = ReadShape(host, "IrisWipe", ShapeSettings{6, 30, 0, 100}, false);
}

void WriteIrisWipe(CWinApp* host)
{
    WriteShape(host, "IrisWipe", g_iris, false);
}

void ReadStarWipe(CWinApp* host)
{
    // The default speed of 6 makes the star turn as it grows, by 60 degrees after ten steps.
    g_star = ReadShape(host, "StarWipe", ShapeSettings{5, 0, 6, 50}, true);
}

void WriteStarWipe(CWinApp* host)
{
    WriteShape(host, "StarWipe", g_star, true);
}

// ---- Checker Wipe ---------------------------------------------------------------------------

void ReadCheckerWipe(CWinApp* host, FrameSize size)
{
    const EffectProfile profile = Section(host, "CheckerWipe");
    // The dialog keeps both counts in 2 .. the frame's side.
    g_checker.across = profile.ReadInt("CheckersX", 8, size.width < 2 ? 1 : 2, size.width);
    // For a side of one pixel the lower limit drops to 1, giving the range 1 .. 1 where a fixed 2
    // would put the lower limit above the upper one.
    g_checker.down = profile.ReadInt("CheckersY", 8, size.height < 2 ? 1 : 2, size.height);
}

void WriteCheckerWipe(CWinApp* host)
{
    const EffectProfile profile = Section(host, "CheckerWipe");
    profile.WriteInt("CheckersX", g_checker.across);
    profile.WriteInt("CheckersY", g_checker.down);
}

// ---- Split ----------------------------------------------------------------------------------

void ReadSplit(CWinApp* host, FrameSize size)
{
    const EffectProfile profile = Section(host, "Split");
    // Has to precede the count, whose upper limit is the width for orientation 1 and the height
    // for 0.
    g_split.orientation = profile.ReadInt("Orientation", 0, 0, 1);
    const int32_t across = g_split.orientation == 1 ? size.width : size.height;
    // The dialog keeps the count in 2 .. the frame's side; a frame one pixel thin has one band.
    g_split.bands = profile.ReadInt("NumSplits", 2, across < 2 ? 1 : 2, across);
    g_split.slideBack = ReadFlag(profile, "SlideBack", 0);
    g_split.slideFore = ReadFlag(profile, "SlideFore", 1);
}

void WriteSplit(CWinApp* host)
{
    const EffectProfile profile = Section(host, "Split");
    profile.WriteInt("Orientation", g_split.orientation);
    profile.WriteInt("NumSplits", g_split.bands);
    profile.WriteInt("SlideBack", g_split.slideBack ? 1 : 0);
    profile.WriteInt("SlideFore", g_split.slideFore ? 1 : 0);
}

// ---- Slash Wipe -----------------------------------------------------------------------------

void ReadSlashWipe(CWinApp* host, FrameSize size)
{
    // The number of diagonals in the frame: x + y runs from 0 to width + height - 2, so a 4 x 3
    // frame has 6.
    const int32_t diagonal = size.width + size.height - 1;
    g_slashWipe.slashes = Section(host, "SlashWipe").ReadInt("NumSlashes", 40, 2, diagonal);
}

void WriteSlashWipe(CWinApp* host)
{
    Section(host, "SlashWipe").WriteInt("NumSlashes", g_slashWipe.slashes);
}

// ---- Mosaic ---------------------------------------------------------------------------------

void ReadMosaic(CWinApp* host, FrameSize size)
{
    const EffectProfile profile = Section(host, "Mosaic");
    g_mosaic.across = profile.ReadInt("Horizontal", 4, 1, size.width);
    g_mosaic.down = profile.ReadInt("Vertical", 4, 1, size.height);
}

void WriteMosaic(CWinApp* host)
{
    const EffectProfile profile = Section(host, "Mosaic");
    profile.WriteInt("Horizontal", g_mosaic.across);
    profile.WriteInt("Vertical", g_mosaic.down);
}

// ---- Slats ----------------------------------------------------------------------------------

void ReadSlats(CWinApp* host, FrameSize size)
{
    const EffectProfile profile = Section(host, "Slats");
    // Read without limits, because a count out of range is to fall back to 4 and not to the
    // nearest limit. The orientation that decides the range is known only after the next lines.
    int32_t slats = profile.ReadInt("NumSlats", 4, INT_MIN, INT_MAX);
    g_slats.orientation = profile.ReadInt("Orientation", 0, 0, 1);
    g_slats.movement = profile.ReadInt("Movement", 0, 0, 1);
    const int32_t span = g_slats.orientation != 0 ? size.width : size.height;
    // With a span of 480, a stored 600 becomes 4 and 480 stays. With a span of 3, a stored 5
    // becomes 4 here and then 3 below.
    if (slats <= 0 || slats > span)
        slats = 4;
    // Four slats of a frame thinner than four pixels would be empty.
    if (slats > span)
        slats = span;
    g_slats.slats = slats;
}

void WriteSlats(CWinApp* host)
{
    const EffectProfile profile = Section(host, "Slats");
    profile.WriteInt("NumSlats", g_slats.slats);
    profile.WriteInt("Orientation", g_slats.orientation);
    profile.WriteInt("Movement", g_slats.movement);
}

// ---- Curtains -------------------------------------------------------------------------------

void ReadCurtains(CWinApp* host)
{
    const EffectProfile profile = Section(host, "Curtains");
    // Direction is a plain flag in this section, unlike the number 0 .. 3 that Wipe stores under
    // the same key. Both flags default to 1, as in the struct.
    g_curtains.horizontal = ReadFlag(profile, "Direction", 1);
    g_curtains.opening = ReadFlag(profile, "Action", 1);
}

void WriteCurtains(CWinApp* host)
{
    const EffectProfile profile = Section(host, "Curtains");
    profile.WriteInt("Direction", g_curtains.horizontal ? 1 : 0);
    profile.WriteInt("Action", g_curtains.opening ? 1 : 0);
}

// ---- Sliding Boxes --------------------------------------------------------------------------

void ReadSlidingBoxes(CWinApp* host, FrameSize size)
{
    const EffectProfile profile = Section(host, "SlidingBoxes");
    // Comes first, because the movement chooses the side that limits both the box count and the
    // spacing.
    g_boxes.movement = profile.ReadInt("Movement", 0, 0, 3);
    const int32_t span = VerticalMovement(g_boxes.movement) ? size.height : size.width;
    // No boxes (a count of 0 or below) is a run of the start frame alone.
    int32_t boxes = profile.ReadInt("NumberBoxes", 8, INT_MIN, INT_MAX);
    // At most one box for every two pixels of the span: 640 allows 320, and a stored 500 becomes
    // 320. A span of one pixel gives 0, which is a run without boxes. Zero and negative counts
    // pass through unchanged.
    if (boxes >= span / 2)
        boxes = span / 2;
    g_boxes.boxes = boxes;
    // The upper limit is held at 1 or more, so that it cannot fall below the lower one.
    g_boxes.spacing = profile.ReadInt("Spacing", 16, 1, span > 1 ? span : 1);
    g_boxes.preserve = ReadFlag(profile, "PreserveTrans", 0);
}

void WriteSlidingBoxes(CWinApp* host)
{
    const EffectProfile profile = Section(host, "SlidingBoxes");
    profile.WriteInt("Movement", g_boxes.movement);
    profile.WriteInt("NumberBoxes", g_boxes.boxes);
    profile.WriteInt("Spacing", g_boxes.spacing);
    profile.WriteInt("PreserveTrans", g_boxes.preserve ? 1 : 0);
}

// ---- Zoom -----------------------------------------------------------------------------------

void ReadZoom(CWinApp* host)
{
    const EffectProfile profile = Section(host, "Zoom");
    // All three flags default to 1 here although the struct starts them as false, so the first
    // Read from an empty profile changes each of them.
    g_zoom.scaled = ReadFlag(profile, "Scaled", 1);
    g_zoom.zoomOut = ReadFlag(profile, "ZoomOut", 1);
    g_zoom.preserve = ReadFlag(profile, "PreserveTrans", 1);
}

void WriteZoom(CWinApp* host)
{
    const EffectProfile profile = Section(host, "Zoom");
    profile.WriteInt("Scaled", g_zoom.scaled ? 1 : 0);
    profile.WriteInt("ZoomOut", g_zoom.zoomOut ? 1 : 0);
    profile.WriteInt("PreserveTrans", g_zoom.preserve ? 1 : 0);
}

// ---- Twist ----------------------------------------------------------------------------------

void ReadTwist(CWinApp* host)
{
    const EffectProfile profile = Section(host, "Twist");
    g_twist.direction = profile.ReadInt("Direction", 0, 0, 1);
    // Unlike the colours, the opacity is read over the full int range and the cast keeps its low
    // eight bits: 256 becomes 0 and -1 becomes 255.
    g_twist.fill.opacity = static_cast<BYTE>(profile.ReadInt("BackOpacity", 0, INT_MIN, INT_MAX));
    g_twist.fill.blue = static_cast<BYTE>(profile.ReadInt("BackBlue", 0, 0, 255));
    g_twist.fill.green = static_cast<BYTE>(profile.ReadInt("BackGreen", 0, 0, 255));
    g_twist.fill.red = static_cast<BYTE>(profile.ReadInt("BackRed", 0, 0, 255));
}

// While the opacity is 0, a colour changed in memory is not saved, and the next ReadTwist brings
// back the one stored earlier.
void WriteTwist(CWinApp* host)
{
    const EffectProfile profile = Section(host, "Twist");
    profile.WriteInt("Direction", g_twist.direction);
    profile.WriteInt("BackOpacity", g_twist.fill.opacity);
    // The colour stays as it was stored when the canvas colour fills.
    if (g_twist.fill.opacity != 0) {
        profile.WriteInt("BackRed", g_twist.fill.red);
        profile.WriteInt("BackGreen", g_twist.fill.green);
        profile.WriteInt("BackBlue", g_twist.fill.blue);
    }
}

} // namespace tessary
