#pragma once
// The settings of the one-image effects, held library-wide from a Prep (or a confirmed dialog)
// to the Steps of the run, with the start values they have before either. Each Load reads an
// effect's values from the host's profile, every value clamped to the range its dialog offers
// (or, where the Steps need more, to the range they can use).

#include <image/image_effect_support.h>

#include <cstdint>

class CWinApp;

namespace tessary {

struct PosterizeSettings
{
    int levels = 3;
};

struct ExplodeSettings
{
    int speed = 3;
    FillColour fill;
    // Column and row offsets of the pixels whose column modulo 64 is k / 64 and whose row
    // modulo 64 is k modulo 64, per step.
    double tx[4096] = {};
    double ty[4096] = {};
};

struct StainedGlassSettings
{
    // Light positions in whole pixels, rows from the top.
    int startX = 0;
    int startY = 50;
    int endX = 100;
    int endY = 50;
    int intensity = 200;
    int numSamples = 50;
    int absorptivity = 1;
    int blendMode = 2;
};

// One radius serves both blurs: Gaussian Blur's end radius and Motion Blur's radius.
struct BlurSettings
{
    int startRadius = 0;
    int radius = 10;
    int angle = 0;
};

struct ShakyCamSettings
{
    int shakiness = 20;
};

struct PinchSettings
{
    int direction = 0;
    FillColour fill;
};

struct CompressSettings
{
    int direction = 0;
    FillColour fill;
};

struct ShearSettings
{
    int direction = 0;
    int distance = 48;
    int wrapped = 1;
    FillColour fill;
};

struct StretchSettings
{
    int horizontal = 300;
    int vertical = 0;
};

struct SpiralSettings
{
    int angle = 360;
    double radians = 6.283185307179586;
    double increment = 0;
    FillColour fill;
};

struct RotateSettings
{
    double angle = 360.0;
    FillColour fill;
};

struct WaveSettings
{
    int amplitude = 8;
    int wavelength = 48;
    int direction = 0;
};

extern PosterizeSettings g_posterize;
extern ExplodeSettings g_explode;
extern StainedGlassSettings g_stainedGlass;
extern BlurSettings g_blur;
extern ShakyCamSettings g_shakyCam;
extern PinchSettings g_pinch;
extern CompressSettings g_compress;
extern ShearSettings g_shear;
extern StretchSettings g_stretch;
extern SpiralSettings g_spiral;
extern RotateSettings g_rotate;
extern WaveSettings g_wave;

void LoadPosterize(CWinApp* host);
// speed, opacity and colour; the tables are drawn by the Prep.
void LoadExplode(CWinApp* host);
// The positions are turned into pixels of a frame of the given size.
void LoadStainedGlass(CWinApp* host, int width, int height);
void LoadGaussianBlur(CWinApp* host);
void LoadMotionBlur(CWinApp* host);
void LoadShakyCam(CWinApp* host);
void LoadPinch(CWinApp* host);
void LoadCompress(CWinApp* host);
void LoadShear(CWinApp* host);
void LoadStretch(CWinApp* host);
// Also the per-step increment of a run of stepCount steps.
void LoadSpiral(CWinApp* host, int32_t stepCount);
void LoadRotate(CWinApp* host);
void LoadWave(CWinApp* host);

// The writers of what a confirmed dialog stored: each writes its effect's keys in its order.
void WritePosterize(CWinApp* host);
void WriteExplode(CWinApp* host);
// The positions as fractions of the frame (start x, start y, end x, end y), then the integers.
void WriteStainedGlass(CWinApp* host, const double fractions[4]);
void WriteGaussianBlur(CWinApp* host);
void WriteMotionBlur(CWinApp* host);
void WriteShakyCam(CWinApp* host);
void WritePinch(CWinApp* host);
void WriteCompress(CWinApp* host);
void WriteShear(CWinApp* host);
void WriteStretch(CWinApp* host);
void WriteSpiral(CWinApp* host);
void WriteRotate(CWinApp* host);
void WriteWave(CWinApp* host);
// What the Gaussian Blur dialog opens with: the profile's radii (start 1, end 10 when missing).
void ReadGaussianRadii(CWinApp* host, int* start, int* end);
// What the Stained Glass dialog opens with: the profile's positions in percent of the frame.
void ReadStainedGlassPercent(CWinApp* host, int percent[4]);
// A fraction of a frame in whole pixels, as Prep turns it.
int FractionToPixels(double fraction, int size);

} // namespace tessary
