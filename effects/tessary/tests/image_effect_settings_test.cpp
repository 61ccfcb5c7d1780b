// The one-image effects' settings as their Preps load them from the host's profile: defaults
// for missing keys, and every value that could break a Step (a zero divisor, a negative size, a
// byte out of range) clamped to what the dialogs offer.
#include "image_effect_test_support.h"

#include <image/image_effect_settings.h>

#include <gtest/gtest.h>

#include <functional>

namespace tessary_test {
namespace {

using namespace tessary;

// The application object of the running module. Loaders read their settings through it, so it has
// to be the one whose profile EffectSection writes to, or the clamp cases would see only defaults.
CWinApp* Host()
{
    return AfxGetAppModuleState()->m_pCurrentWinApp;
}

// Each loader fills a global that the following lines read. The sections are emptied first, since
// a key left in the profile would be read in place of its default.
TEST(TessaryImageEffectSettings, MissingKeysReadAsTheDefaults)
{
    for (const char* effect :
         {"Posterize", "Explode", "StainedGlass", "GaussianBlur", "MotionBlur", "ShakyCam", "Pinch",
          "Compress", "Shear", "Stretch", "Spiral", "Rotate", "Wave"}) {
        EffectSection emptied(effect); // nothing left behind by other tests
    }
    LoadPosterize(Host());
    EXPECT_EQ(g_posterize.levels, 2);
    LoadExplode(Host());
    EXPECT_EQ(g_explode.speed, 25);
    EXPECT_EQ(g_explode.fill.opacity, 0);
    LoadStainedGlass(Host(), 640, 480);
    // The 100 limit does not touch this default, while a stored 500 does read as 100 in the clamp
    // test.
    EXPECT_EQ(g_stainedGlass.numSamples, 320); // half the width, beyond the dialog's 100
    EXPECT_EQ(g_stainedGlass.startX, 0);
    // Positions are fractions scaled by the frame: 0.5 of 480 is 240, and 1 of 640 is 640. Unequal
    // sides show which one was used.
    EXPECT_EQ(g_stainedGlass.startY, 240);
    EXPECT_EQ(g_stainedGlass.endX, 640);
    EXPECT_EQ(g_stainedGlass.intensity, 200);
    EXPECT_EQ(g_stainedGlass.absorptivity, 1);
    EXPECT_EQ(g_stainedGlass.blendMode, 2);
    // LoadMotionBlur fills the same g_blur, so these checks must come before any other blur load.
    LoadGaussianBlur(Host());
    EXPECT_EQ(g_blur.startRadius, 0);
    EXPECT_EQ(g_blur.radius, 10);
    LoadShakyCam(Host());
    EXPECT_EQ(g_shakyCam.shakiness, 20);
    LoadCompress(Host());
    EXPECT_EQ(g_compress.fill.red, 255);
    EXPECT_EQ(g_compress.fill.blue, 255);
    LoadShear(Host());
    EXPECT_EQ(g_shear.distance, 50);
    EXPECT_EQ(g_shear.wrapped, 1);
    LoadStretch(Host());
    EXPECT_EQ(g_stretch.horizontal, 100);
    EXPECT_EQ(g_stretch.vertical, 100);
    LoadSpiral(Host(), 4);
    EXPECT_EQ(g_spiral.angle, 360);
    // The angle stays in degrees, but the increment is radians per step: a full turn over the 4
    // steps passed in, about 1.571.
    EXPECT_DOUBLE_EQ(g_spiral.increment, 6.283185307179586 / 4);
    LoadRotate(Host());
    EXPECT_EQ(g_rotate.angle, 360.0);
    LoadWave(Host());
    EXPECT_EQ(g_wave.amplitude, 6);
    EXPECT_EQ(g_wave.wavelength, 25);
}

// One stored text and the value its loader must make of it. The value is kept as text so that
// fractions such as 9.5 fit beside integers, and load turns fields of different types into int.
struct ClampCase
{
    const char* effect;
    const char* key;
    const char* text;
    std::function<int()> load; // loads the effect and answers the value read
    int expected;
};

// Only one key is set per case, so a wrong answer points at that key's limits.
TEST(TessaryImageEffectSettings, HandEditedValuesAreClamped)
{
    const ClampCase cases[] = {
        {"ShakyCam", "Shakiness", "0",
         [] {
             LoadShakyCam(Host());
             return g_shakyCam.shakiness;
         },
         1},
        {"ShakyCam", "Shakiness", "-7",
         [] {
             LoadShakyCam(Host());
             return g_shakyCam.shakiness;
         },
         1},
        {"Wave", "Wavelength", "0",
         [] {
             LoadWave(Host());
             return g_wave.wavelength;
         },
         2},
        {"Wave", "Amplitude", "-5",
         [] {
             LoadWave(Host());
             return g_wave.amplitude;
         },
         0},
        {"Stretch", "Horizontal", "-100",
         [] {
             LoadStretch(Host());
             return g_stretch.horizontal;
         },
         1},
        {"Stretch", "Vertical", "99999",
         [] {
             LoadStretch(Host());
             return g_stretch.vertical;
         },
         10000},
        {"Posterize", "Levels", "1",
         [] {
             LoadPosterize(Host());
             return g_posterize.levels;
         },
         2},
        {"Explode", "Speed", "1000",
         [] {
             LoadExplode(Host());
             return g_explode.speed;
         },
         100},
        {"Explode", "BackOpacity", "300",
         [] {
             // 300 cut to a byte would be 44, so 255 shows that the limit is applied before any
             // narrowing.
             LoadExplode(Host());
             return int(g_explode.fill.opacity);
         },
         255},
        {"Pinch", "BackRed", "999",
         [] {
             LoadPinch(Host());
             return int(g_pinch.fill.red);
         },
         255},
        {"Pinch", "Direction", "5",
         [] {
             LoadPinch(Host());
             return g_pinch.direction;
         },
         1},
        {"Compress", "BackBlue", "-1",
         [] {
             // Likewise -1 cut to a byte would be 255, the opposite end from the 0 expected.
             LoadCompress(Host());
             return int(g_compress.fill.blue);
         },
         0},
        {"Shear", "Distance", "40000",
         [] {
             LoadShear(Host());
             return g_shear.distance;
         },
         32767},
        {"Rotate", "Angle", "-1000",
         [] {
             // The angle is floating point; the cast loses nothing because the limit, two full
             // turns back, is whole.
             LoadRotate(Host());
             return int(g_rotate.angle);
         },
         -720},
        {"Spiral", "Angle", "-40000",
         [] {
             LoadSpiral(Host(), 2);
             return g_spiral.angle;
         },
         -32767},
        {"MotionBlur", "BlurRadius", "0",
         [] {
             // The least radius is 1 here, whereas the StartRadius of GaussianBlur may go down to
             // 0.
             LoadMotionBlur(Host());
             return g_blur.radius;
         },
         1},
        {"MotionBlur", "BlurAngle", "200",
         [] {
             LoadMotionBlur(Host());
             return g_blur.angle;
         },
         180},
        {"GaussianBlur", "StartRadius", "-4",
         [] {
             LoadGaussianBlur(Host());
             return g_blur.startRadius;
         },
         0},
        {"StainedGlass", "Intensity", "5000",
         [] {
             LoadStainedGlass(Host(), 100, 100);
             return g_stainedGlass.intensity;
         },
         1000},
        {"StainedGlass", "NumSamples", "-3",
         [] {
             // With the key missing, a width of 100 would give 50, so 0 shows that a negative
             // count is clamped and not replaced by the default.
             LoadStainedGlass(Host(), 100, 100);
             return g_stainedGlass.numSamples;
         },
         0},
        {"StainedGlass", "NumSamples", "500",
         [] {
             LoadStainedGlass(Host(), 100, 100);
             return g_stainedGlass.numSamples;
         },
         100},
        {"StainedGlass", "BlendMode", "7",
         [] {
             LoadStainedGlass(Host(), 100, 100);
             return g_stainedGlass.blendMode;
         },
         2},
        {"StainedGlass", "Absorptivity", "2000",
         [] {
             LoadStainedGlass(Host(), 100, 100);
             return g_stainedGlass.absorptivity;
         },
         100},
        // -50 % .. 150 % of the frame.
        {"StainedGlass", "dEndX", "9.5",
         [] {
             // 9.5 is cut to 1.5, and 1.5 of the width 100 is 150.
             LoadStainedGlass(Host(), 100, 100);
             return g_stainedGlass.endX;
         },
         150},
        {"StainedGlass", "dStartY", "0.25",
         [] {
             // A value within the limits is only scaled: 0.25 of the height 80 is 20, where the
             // width would have given 25.
             LoadStainedGlass(Host(), 100, 80);
             return g_stainedGlass.startY;
         },
         20},
    };
    for (const ClampCase& c : cases) {
        // A section per case keeps one case's key from reaching the next. It must still be in
        // scope when load runs below, as the loader reads the profile only then.
        EffectSection section(c.effect);
        section.Set(c.key, c.text);
        EXPECT_EQ(c.load(), c.expected) << c.effect << " " << c.key << " " << c.text;
    }
}

} // namespace
} // namespace tessary_test
