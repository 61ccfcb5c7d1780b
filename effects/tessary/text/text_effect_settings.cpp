/*
 * Holds the text effects' settings in library-wide objects, fills them from the host's profile and
 * writes them back. A Load runs in an effect's Prep and replaces what the object held, and the
 * Steps then read that object without going back to the profile. Bounce needs two calls in order:
 * LoadBounce fills g_bounce, then StartBounceMotion turns it and the frame and text sizes into
 * g_bounceMotion. The writers take their values from the same objects, except for Backlight's
 * positions, which are kept there in pixels but stored in the profile as fractions and so come
 * from the caller.
 */
#include <text/text_effect_settings.h>

#include <effect_frame/effect_settings.h>
#include <tessary_library.h>

#include <algorithm>

namespace tessary {

BacklightSettings g_backlight;
BounceSettings g_bounce;
BounceMotion g_bounceMotion;
DropShadowSettings g_dropShadow;
HighlightSettings g_highlight;
MarqueeSettings g_marquee;
FlagSettings g_flag;
WheelSettings g_wheel;

namespace {

// Positions a profile may hold: far beyond any frame, and safe to add and multiply in 64 bits.
constexpr int kFarPosition = 1 << 20;
constexpr int kLargestColour = 0xFFFFFF;

// Adding 0.5 before the cast rounds a non-negative product to the nearest pixel: 0.2 of 644 is
// 128.8 and gives 129, where a plain cast would give 128.
int ToPixels(double fraction, int size)
{
    return static_cast<int>(fraction * size + 0.5);
}

// The light's path, its intensity and the text's place, kept alike by Drop Shadow and Highlight.
template <class Settings> void ReadLightAndPlace(const EffectProfile& profile, Settings& s)
{
    // The defaults here serve keys the profile lacks. They differ from the start values in the
    // structs, which count only until the first load.
    s.endX = profile.ReadInt("EndX", 100, -kFarPosition, kFarPosition);
    s.startX = profile.ReadInt("StartX", 0, -kFarPosition, kFarPosition);
    s.endY = profile.ReadInt("EndY", 0, -kFarPosition, kFarPosition);
    s.startY = profile.ReadInt("StartY", 0, -kFarPosition, kFarPosition);
    // The lower bound of 1 matters to Highlight, whose fall-off divides by this value.
    s.intensity = profile.ReadInt("Intensity", 25, 1, 100);
    s.centerText = profile.ReadInt("CenterText", 1, 0, 1);
    s.textLeft = profile.ReadInt("TextLeft", 0, -kFarPosition, kFarPosition);
    s.textTop = profile.ReadInt("TextTop", 0, -kFarPosition, kFarPosition);
}

// These four tables and the arrays of the dialog functions share one index, so an entry must be
// moved or added in all of them together. LoadBacklight repeats the same keys, defaults and limits
// as literals and has to be kept in step.
const char* const kBacklightKeys[6] = {"dStartX", "dStartY",   "dEndX",
                                       "dEndY",   "dTextLeft", "dTextTop"};
const char* const kBacklightDefaults[6] = {"0.0", "0.5", "1.0", "0.5", "0.2", "0.4"};
// The light may stand half a frame outside it; the text may start a whole frame before it.
const double kBacklightLowest[6] = {-0.5, -0.5, -0.5, -0.5, -1.0, -1.0};
const double kBacklightHighest[6] = {1.5, 1.5, 1.5, 1.5, 1.01, 1.01};

// The light's path and the text's place, in the order Drop Shadow and Highlight write them.
template <class Settings> void WriteLightAndPlace(const EffectProfile& profile, const Settings& s)
{
    // Only the path and the intensity are written here. The text's place is left to WritePlace,
    // because Drop Shadow puts its Size between the two.
    profile.WriteInt("EndX", s.endX);
    profile.WriteInt("StartX", s.startX);
    profile.WriteInt("EndY", s.endY);
    profile.WriteInt("StartY", s.startY);
    profile.WriteInt("Intensity", s.intensity);
}

// Centre text, then the text's place only when it is not centred.
template <class Settings> void WritePlace(const EffectProfile& profile, const Settings& s)
{
    // When the text is centred, TextLeft and TextTop are not touched, so a corner stored earlier
    // stays in the profile.
    profile.WriteInt("CenterText", s.centerText);
    if (s.centerText != 0)
        return;
    profile.WriteInt("TextLeft", s.textLeft);
    profile.WriteInt("TextTop", s.textTop);
}

} // namespace

void LoadBacklight(CWinApp* host, int width, int height)
{
    EffectProfile profile(host, kLibraryName, "Backlight");
    BacklightSettings& s = g_backlight;
    // Horizontal fractions are scaled by the width and vertical ones by the height, so the pixels
    // hold only for the frame size passed in; 0.5 of a height of 480 becomes 240.
    s.startX = ToPixels(profile.ReadFraction("dStartX", "0.0", -0.5, 1.5), width);
    s.startY = ToPixels(profile.ReadFraction("dStartY", "0.5", -0.5, 1.5), height);
    s.endX = ToPixels(profile.ReadFraction("dEndX", "1.0", -0.5, 1.5), width);
    s.endY = ToPixels(profile.ReadFraction("dEndY", "0.5", -0.5, 1.5), height);
    // The dialog reaches down to minus the text's size in percent: a whole frame is enough.
    s.textLeft = ToPixels(profile.ReadFraction("dTextLeft", "0.2", -1.0, 1.01), width);
    s.textTop = ToPixels(profile.ReadFraction("dTextTop", "0.4", -1.0, 1.01), height);
    s.centerText = profile.ReadInt("CenterText", 1, 0, 1);
    s.lightColor =
        static_cast<COLORREF>(profile.ReadInt("LightColor", kLargestColour, 0, kLargestColour));
    s.intensity = profile.ReadInt("Intensity", 100, 0, 1000);
    // A sample count of 0 passes this range, as does 0 for the flare width and the absorptivity
    // below, so code that uses them must expect it.
    s.numSamples = profile.ReadInt("NumSamples", 50, 0, 200);
    s.flareWidth = profile.ReadInt("FlareWidth", 20, 0, 100);
    s.absorptivity = profile.ReadInt("Absorptivity", 1, 0, 100);
}

void LoadBounce(CWinApp* host)
{
    EffectProfile profile(host, kLibraryName, "BounceText");
    g_bounce.useContrastColor = profile.ReadInt("UseContrastColor", 0, 0, 1);
    // The positions 0 to 8 form a grid of three rows of three; the default 3 is the smallest x in
    // the middle row.
    g_bounce.startPos = profile.ReadInt("StartPos", 3, 0, 8);
    g_bounce.horzSpeed = profile.ReadInt("HorzSpeed", 4, 1, 7);
    g_bounce.vertSpeed = profile.ReadInt("VertSpeed", 4, 1, 7);
}

void LoadDropShadow(CWinApp* host)
{
    EffectProfile profile(host, kLibraryName, "DropShadow");
    DropShadowSettings& s = g_dropShadow;
    ReadLightAndPlace(profile, s);
    s.size = profile.ReadInt("Size", 100, 1, 1000);
}

void LoadHighlight(CWinApp* host)
{
    EffectProfile profile(host, kLibraryName, "HighlightText");
    HighlightSettings& s = g_highlight;
    const int blue = profile.ReadInt("LightBlue", 255, 0, 255);
    const int green = profile.ReadInt("LightGreen", 255, 0, 255);
    const int red = profile.ReadInt("LightRed", 255, 0, 255);
    // A COLORREF keeps red in the low byte: red 255, green 128 and blue 0 give 0x0080FF.
    s.lightColor = static_cast<COLORREF>(red | green << 8 | blue << 16);
    ReadLightAndPlace(profile, s);
}

void LoadMarquee(CWinApp* host, int height, int textHeight)
{
    EffectProfile profile(host, kLibraryName, "Marquee");
    g_marquee.center = profile.ReadInt("Center", 1, 0, 1);
    // While centring is on, the stored Top is not even read. A text taller than the frame gets a
    // negative top: heights 100 and 140 give -20, which crops both edges alike.
    g_marquee.top = g_marquee.center != 0 ? (height - textHeight) / 2
                                          : profile.ReadInt("Top", 0, -kFarPosition, kFarPosition);
}

void LoadFlag(CWinApp* host)
{
    EffectProfile profile(host, kLibraryName, "TextFlag");
    FlagSettings& s = g_flag;
    // Negative wavelengths are let through; they flip the sign of the phase's position term and so
    // turn the wave's travel round.
    const int wavelength = profile.ReadInt("Wavelength", 50, -kFarPosition, kFarPosition);
    // A wavelength of 0 would divide the phase by zero; the shortest wave stands in for it.
    s.wavelength = wavelength != 0 ? wavelength : 1;
    s.amplitude = profile.ReadInt("Amplitude", 6, 1, kFarPosition);
    s.direction = profile.ReadInt("Direction", 45, -180, 180);
    s.distortion = profile.ReadInt("Distortion", 135, -180, 180);
    s.centerText = profile.ReadInt("CenterText", 1, 0, 1);
    s.textLeft = profile.ReadInt("TextLeft", 0, -kFarPosition, kFarPosition);
    s.textTop = profile.ReadInt("TextTop", 0, -kFarPosition, kFarPosition);
}

void LoadWheel(CWinApp* host)
{
    g_wheel.clockwise =
        EffectProfile(host, kLibraryName, "TextWheel").ReadInt("Dir=Clockwise", 0, 0, 1) != 0;
}

// Gives fewer steps for a higher speed: 4 crosses in 6 steps, 7 in 3. The clamp keeps the table
// index within 0 to 6, so a speed of 9 also gives 3.
int BounceCrossingSteps(int speed)
{
    static constexpr int kSteps[7] = {15, 12, 9, 6, 5, 4, 3};
    return kSteps[std::clamp(speed, 1, 7) - 1];
}

// Takes the grid's column from the index: 0, 3 and 6 are the low side, 2, 5 and 8 the high side.
// Everything else, including an index outside the grid, falls to the middle.
int32_t BounceStartX(int index, int32_t minimum, int32_t maximum)
{
    if (index == 0 || index == 3 || index == 6)
        return minimum;
    if (index == 2 || index == 5 || index == 8)
        return maximum;
    return minimum + (maximum - minimum) / 2;
}

// Takes the grid's row from the index, so 5 together with BounceStartX means the largest x at
// middle height. An index outside 0 to 8 gives the middle here too.
int32_t BounceStartY(int index, int32_t minimum, int32_t maximum)
{
    if (index >= 0 && index <= 2)
        return minimum;
    if (index >= 6 && index <= 8)
        return maximum;
    return minimum + (maximum - minimum) / 2;
}

// Reads g_bounce, so the settings must be loaded first; the whole of g_bounceMotion is
// overwritten.
void StartBounceMotion(int32_t width, int32_t height, int32_t textWidth, int32_t textHeight)
{
    BounceMotion& m = g_bounceMotion;
    // Finds the positions at which the smaller of frame and text stays within the larger. Frame
    // 640 and text 200 give 0 to 440; a text of 800 gives -160 to 0, so it slides but still covers
    // the frame.
    auto range = [](int32_t frame, int32_t text, int32_t* low, int32_t* high) {
        *low = text > frame ? frame - text : 0;
        *high = text > frame ? 0 : frame - text;
    };
    range(width, textWidth, &m.minX, &m.maxX);
    range(height, textHeight, &m.minY, &m.maxY);
    // A range shorter than the step count would divide to 0 and stop the text, hence the minimum
    // of 1. The division truncates: a range of 440 at speed 4 gives 440 / 6 = 73 pixels a step.
    m.hstep = std::max(1, (m.maxX - m.minX) / BounceCrossingSteps(g_bounce.horzSpeed));
    m.vstep = std::max(1, (m.maxY - m.minY) / BounceCrossingSteps(g_bounce.vertSpeed));
    m.x = BounceStartX(g_bounce.startPos, m.minX, m.maxX);
    m.y = BounceStartY(g_bounce.startPos, m.minY, m.maxY);
}

// Goes to the profile rather than to g_backlight, whose positions are already pixels of one
// particular frame.
void ReadBacklightPercent(CWinApp* host, int percent[6])
{
    EffectProfile profile(host, kLibraryName, "Backlight");
    for (int k = 0; k < 6; ++k) {
        const double fraction = profile.ReadFraction(kBacklightKeys[k], kBacklightDefaults[k],
                                                     kBacklightLowest[k], kBacklightHighest[k]);
        // Without the 0.5, a fraction such as 0.29, whose product falls just short of 29 in
        // binary, would show as 28.
        percent[k] = static_cast<int>(fraction * 100 + 0.5);
    }
}

void WriteBacklight(CWinApp* host, const double fractions[6])
{
    EffectProfile profile(host, kLibraryName, "Backlight");
    for (int k = 0; k < 6; ++k)
        profile.WriteFraction(kBacklightKeys[k], fractions[k]);
    // Everything but the positions comes from the global, so the caller must have stored the new
    // values there before this call.
    const BacklightSettings& s = g_backlight;
    profile.WriteInt("CenterText", s.centerText);
    profile.WriteInt("Intensity", s.intensity);
    profile.WriteInt("NumSamples", s.numSamples);
    profile.WriteInt("Absorptivity", s.absorptivity);
    profile.WriteInt("FlareWidth", s.flareWidth);
    profile.WriteInt("LightColor", static_cast<int>(s.lightColor));
}

void WriteBounce(CWinApp* host)
{
    EffectProfile profile(host, kLibraryName, "BounceText");
    profile.WriteInt("UseContrastColor", g_bounce.useContrastColor);
    profile.WriteInt("StartPos", g_bounce.startPos);
    profile.WriteInt("HorzSpeed", g_bounce.horzSpeed);
    profile.WriteInt("VertSpeed", g_bounce.vertSpeed);
}

void WriteDropShadow(CWinApp* host)
{
    EffectProfile profile(host, kLibraryName, "DropShadow");
    WriteLightAndPlace(profile, g_dropShadow);
    profile.WriteInt("Size", g_dropShadow.size);
    WritePlace(profile, g_dropShadow);
}

void WriteHighlight(CWinApp* host)
{
    EffectProfile profile(host, kLibraryName, "HighlightText");
    // The colour is split into the three keys that LoadHighlight puts together again.
    const COLORREF c = g_highlight.lightColor;
    profile.WriteInt("LightRed", GetRValue(c));
    profile.WriteInt("LightGreen", GetGValue(c));
    profile.WriteInt("LightBlue", GetBValue(c));
    WriteLightAndPlace(profile, g_highlight);
    WritePlace(profile, g_highlight);
}

void WriteMarquee(CWinApp* host)
{
    EffectProfile profile(host, kLibraryName, "Marquee");
    profile.WriteInt("Center", g_marquee.center);
    // While centring is on, top holds a computed value; writing it would replace the position the
    // user had stored.
    if (g_marquee.center == 0)
        profile.WriteInt("Top", g_marquee.top);
}

void WriteFlag(CWinApp* host)
{
    EffectProfile profile(host, kLibraryName, "TextFlag");
    // The profile keeps whole numbers. LoadFlag stores nothing else in these doubles, so the casts
    // lose nothing of a loaded value.
    profile.WriteInt("Wavelength", static_cast<int>(g_flag.wavelength));
    profile.WriteInt("Amplitude", static_cast<int>(g_flag.amplitude));
    profile.WriteInt("Direction", g_flag.direction);
    profile.WriteInt("Distortion", g_flag.distortion);
    WritePlace(profile, g_flag);
}

void WriteWheel(CWinApp* host)
{
    EffectProfile(host, kLibraryName, "TextWheel").WriteInt("Dir=Clockwise", g_wheel.clockwise);
}

} // namespace tessary
