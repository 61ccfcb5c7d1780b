#include <image/image_effect_settings.h>

#include <effect_frame/effect_settings.h>
#include <tessary_library.h>

#include <algorithm>
#include <cmath>

namespace tessary {

PosterizeSettings g_posterize;
ExplodeSettings g_explode;
StainedGlassSettings g_stainedGlass;
BlurSettings g_blur;
ShakyCamSettings g_shakyCam;
PinchSettings g_pinch;
CompressSettings g_compress;
ShearSettings g_shear;
StretchSettings g_stretch;
SpiralSettings g_spiral;
RotateSettings g_rotate;
WaveSettings g_wave;

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;

// The opacity first, then the colour's blue, green and red.
FillColour ReadFill(const EffectProfile& profile, int red, int green, int blue)
{
    FillColour fill;
    fill.opacity = static_cast<BYTE>(profile.ReadInt("BackOpacity", 0, 0, 255));
    fill.blue = static_cast<BYTE>(profile.ReadInt("BackBlue", blue, 0, 255));
    fill.green = static_cast<BYTE>(profile.ReadInt("BackGreen", green, 0, 255));
    fill.red = static_cast<BYTE>(profile.ReadInt("BackRed", red, 0, 255));
    return fill;
}

// The opacity, then the colour's red, green and blue only when the opacity is not 0.
void WriteFill(const EffectProfile& profile, const FillColour& fill, bool withColour = true)
{
    profile.WriteInt("BackOpacity", fill.opacity);
    if (fill.opacity == 0 || !withColour)
        return;
    profile.WriteInt("BackRed", fill.red);
    profile.WriteInt("BackGreen", fill.green);
    profile.WriteInt("BackBlue", fill.blue);
}

int ToPixels(double fraction, int size)
{
    return FractionToPixels(fraction, size);
}

const char* const kStainedGlassKeys[4] = {"dStartX", "dStartY", "dEndX", "dEndY"};
const char* const kStainedGlassDefaults[4] = {"0.0", "0.5", "1.0", "0.5"};

} // namespace

int FractionToPixels(double fraction, int size)
{
    return static_cast<int>(fraction * size + 0.5);
}

void LoadPosterize(CWinApp* host)
{
    g_posterize.levels = EffectProfile(host, kLibraryName, "Posterize").ReadInt("Levels", 2, 2, 8);
}

void LoadExplode(CWinApp* host)
{
    EffectProfile profile(host, kLibraryName, "Explode");
    g_explode.speed = profile.ReadInt("Speed", 25, 1, 100);
    g_explode.fill = ReadFill(profile, 0, 0, 0);
}

void LoadStainedGlass(CWinApp* host, int width, int height)
{
    EffectProfile profile(host, kLibraryName, "StainedGlass");
    StainedGlassSettings& s = g_stainedGlass;
    s.blendMode = profile.ReadInt("BlendMode", 2, 0, 2);
    s.intensity = profile.ReadInt("Intensity", 200, 0, 1000);
    // The dialog offers 0..100 samples; the default, half the width, may be more.
    s.numSamples = profile.ReadInt("NumSamples", width / 2, 0, std::max(100, width / 2));
    s.absorptivity = profile.ReadInt("Absorptivity", 1, 0, 100);
    s.startX = ToPixels(profile.ReadFraction("dStartX", "0.0", -0.5, 1.5), width);
    s.startY = ToPixels(profile.ReadFraction("dStartY", "0.5", -0.5, 1.5), height);
    s.endX = ToPixels(profile.ReadFraction("dEndX", "1.0", -0.5, 1.5), width);
    s.endY = ToPixels(profile.ReadFraction("dEndY", "0.5", -0.5, 1.5), height);
}

void LoadGaussianBlur(CWinApp* host)
{
    EffectProfile profile(host, kLibraryName, "GaussianBlur");
    g_blur.startRadius = profile.ReadInt("StartRadius", 0, 0, 100);
    g_blur.radius = profile.ReadInt("EndRadius", 10, 0, 100);
}

void LoadMotionBlur(CWinApp* host)
{
    EffectProfile profile(host, kLibraryName, "MotionBlur");
    g_blur.radius = profile.ReadInt("BlurRadius", 10, 1, 100);
    g_blur.angle = profile.ReadInt("BlurAngle", 0, -180, 180);
}

void LoadShakyCam(CWinApp* host)
{
    // At least 1: the length is drawn modulo the shakiness.
    g_shakyCam.shakiness =
        EffectProfile(host, kLibraryName, "ShakyCam").ReadInt("Shakiness", 20, 1, 100);
}

void LoadPinch(CWinApp* host)
{
    EffectProfile profile(host, kLibraryName, "Pinch");
    g_pinch.direction = profile.ReadInt("Direction", 0, 0, 1);
    g_pinch.fill = ReadFill(profile, 0, 0, 0);
}

void LoadCompress(CWinApp* host)
{
    EffectProfile profile(host, kLibraryName, "Compress");
    g_compress.fill = ReadFill(profile, 255, 255, 255);
    g_compress.direction = profile.ReadInt("CompressDir", 0, 0, 1);
}

void LoadShear(CWinApp* host)
{
    EffectProfile profile(host, kLibraryName, "Shear");
    g_shear.direction = profile.ReadInt("Direction", 0, 0, 1);
    g_shear.distance = profile.ReadInt("Distance", 50, -32767, 32767);
    g_shear.wrapped = profile.ReadInt("Wrapped", 1, 0, 1);
    g_shear.fill = ReadFill(profile, 0, 0, 0);
}

void LoadStretch(CWinApp* host)
{
    // At least 1 %: the centre part's divisor stays above 100.
    EffectProfile profile(host, kLibraryName, "Stretch");
    g_stretch.horizontal = profile.ReadInt("Horizontal", 100, 1, 10000);
    g_stretch.vertical = profile.ReadInt("Vertical", 100, 1, 10000);
}

void LoadSpiral(CWinApp* host, int32_t stepCount)
{
    EffectProfile profile(host, kLibraryName, "Spiral");
    g_spiral.angle = profile.ReadInt("Angle", 360, -32767, 32767);
    g_spiral.radians = g_spiral.angle * kRadiansPerDegree;
    g_spiral.increment = g_spiral.radians / stepCount;
    g_spiral.fill = ReadFill(profile, 0, 0, 0);
}

void LoadRotate(CWinApp* host)
{
    EffectProfile profile(host, kLibraryName, "Rotate");
    g_rotate.angle = profile.ReadInt("Angle", 360, -720, 720);
    g_rotate.fill = ReadFill(profile, 0, 0, 0);
}

void LoadWave(CWinApp* host)
{
    // A wavelength below 2 has no period to divide by.
    EffectProfile profile(host, kLibraryName, "Wave");
    g_wave.amplitude = profile.ReadInt("Amplitude", 6, 0, 32767);
    g_wave.wavelength = profile.ReadInt("Wavelength", 25, 2, 131070);
    g_wave.direction = profile.ReadInt("Direction", 0, 0, 1);
}

void WritePosterize(CWinApp* host)
{
    EffectProfile(host, kLibraryName, "Posterize").WriteInt("Levels", g_posterize.levels);
}

void WriteExplode(CWinApp* host)
{
    EffectProfile profile(host, kLibraryName, "Explode");
    profile.WriteInt("Speed", g_explode.speed);
    WriteFill(profile, g_explode.fill);
}

void ReadStainedGlassPercent(CWinApp* host, int percent[4])
{
    EffectProfile profile(host, kLibraryName, "StainedGlass");
    for (int k = 0; k < 4; ++k) {
        const double fraction =
            profile.ReadFraction(kStainedGlassKeys[k], kStainedGlassDefaults[k], -0.5, 1.5);
        percent[k] = static_cast<int>(fraction * 100 + 0.5);
    }
}

void WriteStainedGlass(CWinApp* host, const double fractions[4])
{
    EffectProfile profile(host, kLibraryName, "StainedGlass");
    for (int k = 0; k < 4; ++k)
        profile.WriteFraction(kStainedGlassKeys[k], fractions[k]);
    const StainedGlassSettings& s = g_stainedGlass;
    profile.WriteInt("Intensity", s.intensity);
    profile.WriteInt("NumSamples", s.numSamples);
    profile.WriteInt("Absorptivity", s.absorptivity);
    profile.WriteInt("BlendMode", s.blendMode);
}

void ReadGaussianRadii(CWinApp* host, int* start, int* end)
{
    EffectProfile profile(host, kLibraryName, "GaussianBlur");
    *start = profile.ReadInt("StartRadius", 1, 0, 100);
    *end = profile.ReadInt("EndRadius", 10, 0, 100);
}

void WriteGaussianBlur(CWinApp* host)
{
    EffectProfile profile(host, kLibraryName, "GaussianBlur");
    profile.WriteInt("StartRadius", g_blur.startRadius);
    profile.WriteInt("EndRadius", g_blur.radius);
}

void WriteMotionBlur(CWinApp* host)
{
    EffectProfile profile(host, kLibraryName, "MotionBlur");
    profile.WriteInt("BlurRadius", g_blur.radius);
    profile.WriteInt("BlurAngle", g_blur.angle);
}

void WriteShakyCam(CWinApp* host)
{
    EffectProfile(host, kLibraryName, "ShakyCam").WriteInt("Shakiness", g_shakyCam.shakiness);
}

void WritePinch(CWinApp* host)
{
    EffectProfile profile(host, kLibraryName, "Pinch");
    profile.WriteInt("Direction", g_pinch.direction);
    WriteFill(profile, g_pinch.fill);
}

void WriteCompress(CWinApp* host)
{
    EffectProfile profile(host, kLibraryName, "Compress");
    WriteFill(profile, g_compress.fill);
    profile.WriteInt("CompressDir", g_compress.direction);
}

void WriteShear(CWinApp* host)
{
    EffectProfile profile(host, kLibraryName, "Shear");
    profile.WriteInt("Direction", g_shear.direction);
    profile.WriteInt("Distance", g_shear.distance);
    profile.WriteInt("Wrapped", g_shear.wrapped);
    // A wrapped frame leaves no pixel to fill: its colour is not written.
    WriteFill(profile, g_shear.fill, g_shear.wrapped == 0);
}

void WriteStretch(CWinApp* host)
{
    EffectProfile profile(host, kLibraryName, "Stretch");
    profile.WriteInt("Horizontal", g_stretch.horizontal);
    profile.WriteInt("Vertical", g_stretch.vertical);
}

void WriteSpiral(CWinApp* host)
{
    EffectProfile profile(host, kLibraryName, "Spiral");
    profile.WriteInt("Angle", g_spiral.angle);
    WriteFill(profile, g_spiral.fill);
}

void WriteRotate(CWinApp* host)
{
    EffectProfile profile(host, kLibraryName, "Rotate");
    profile.WriteInt("Angle", static_cast<int>(g_rotate.angle));
    WriteFill(profile, g_rotate.fill);
}

void WriteWave(CWinApp* host)
{
    EffectProfile profile(host, kLibraryName, "Wave");
    profile.WriteInt("Amplitude", g_wave.amplitude);
    profile.WriteInt("Wavelength", g_wave.wavelength);
    profile.WriteInt("Direction", g_wave.direction);
}

} // namespace tessary
