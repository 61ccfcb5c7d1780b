#pragma once
// The settings of the text effects, held library-wide from a Prep to the Steps of the run, with
// the start values they have before the first Prep. Each Load reads an effect's values from the
// host's profile, every value clamped to the range its dialog offers or the Steps can use.

#include <windef.h>

#include <cstdint>

class CWinApp;

namespace tessary {

struct BacklightSettings
{
    // Whole pixels of the frame the Prep saw.
    int startX = 0;
    int startY = 0;
    int endX = 100;
    int endY = 0;
    int textLeft = 0;
    int textTop = 0;
    int centerText = 1;
    COLORREF lightColor = 0xFFFFFF;
    int intensity = 100;
    int numSamples = 30;
    int flareWidth = 25;
    int absorptivity = 1;
};

struct BounceSettings
{
    int useContrastColor = 1;
    int startPos = 3;
    int horzSpeed = 4;
    int vertSpeed = 4;
};

// Where the text is and how it moves, from one Step to the next.
struct BounceMotion
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t hstep = 1;
    int32_t vstep = 1;
    int32_t minX = 0;
    int32_t maxX = 0;
    int32_t minY = 0;
    int32_t maxY = 0;
};

struct DropShadowSettings
{
    int endX = 200;
    int startX = 0;
    int endY = 0;
    int startY = 0;
    int intensity = 50;
    int size = 125;
    int centerText = 1;
    int textLeft = 0;
    int textTop = 0;
};

struct HighlightSettings
{
    COLORREF lightColor = 0xFFFFFF;
    int endX = 100;
    int startX = 0;
    int endY = 0;
    int startY = 0;
    // The flare width; at least 1, so that the fall-off never divides by zero.
    int intensity = 20;
    int centerText = 1;
    int textLeft = 0;
    int textTop = 0;
};

struct MarqueeSettings
{
    int center = 1;
    // The effective top of the record at hand.
    int top = 0;
};

struct FlagSettings
{
    // Never 0: the phase divides by it.
    double wavelength = 50.0;
    double amplitude = 6.0;
    int direction = 45;
    int distortion = 135;
    int centerText = 1;
    int textLeft = 10;
    int textTop = 10;
};

struct WheelSettings
{
    BYTE clockwise = 0;
};

extern BacklightSettings g_backlight;
extern BounceSettings g_bounce;
extern BounceMotion g_bounceMotion;
extern DropShadowSettings g_dropShadow;
extern HighlightSettings g_highlight;
extern MarqueeSettings g_marquee;
extern FlagSettings g_flag;
extern WheelSettings g_wheel;

// The fractions are turned into pixels of a frame of the given size.
void LoadBacklight(CWinApp* host, int width, int height);
void LoadBounce(CWinApp* host);
void LoadDropShadow(CWinApp* host);
void LoadHighlight(CWinApp* host);
// The top is the centred one, (height - textHeight) / 2, while "Center" is on.
void LoadMarquee(CWinApp* host, int height, int textHeight);
void LoadFlag(CWinApp* host);
void LoadWheel(CWinApp* host);

// The writers of what a confirmed dialog stored: each writes its effect's keys in its order.
// Backlight's positions as fractions of the frame: light start x, y, end x, y, text left, top.
void WriteBacklight(CWinApp* host, const double fractions[6]);
void WriteBounce(CWinApp* host);
void WriteDropShadow(CWinApp* host);
void WriteHighlight(CWinApp* host);
void WriteMarquee(CWinApp* host);
void WriteFlag(CWinApp* host);
void WriteWheel(CWinApp* host);
// What the Backlight dialog opens with: the profile's positions in percent of the frame, in
// the order of the writer's fractions.
void ReadBacklightPercent(CWinApp* host, int percent[6]);

// The number of steps in which a speed of 1..7 crosses the free range (speeds are clamped).
int BounceCrossingSteps(int speed);
int32_t BounceStartX(int index, int32_t minimum, int32_t maximum);
int32_t BounceStartY(int index, int32_t minimum, int32_t maximum);
// Sets the motion for a frame and text of the given sizes from the settings.
void StartBounceMotion(int32_t width, int32_t height, int32_t textWidth, int32_t textHeight);

} // namespace tessary
