#pragma once
// The settings of the transitions, held library-wide from a Prep (or a confirmed dialog) to the
// Steps of the run, with the start values they have before either. Each Read takes an effect's
// values from the host's profile, clamped to what its dialog allows (or what its Steps can use);
// each Write stores them under the same section and keys, in the order the effect's dialog
// writes them. Values a Prep derives for its Steps (the advances) live beside the settings.

#include <transitions/transition_common.h>
#include <transitions/transition_squeeze.h>

#include <cstdint>

class CWinApp;

namespace tessary {

struct BlindsSettings
{
    int32_t bands = 4;
    // 0 bands of rows stacked from the top, 1 bands of columns side by side.
    int32_t orientation = 0;
};

// Which frame gives a colour wipe's key.
enum KeySource
{
    kStartFrame = 0,
    kEndFrame = 1,
    kBothFrames = 2,
};

struct BrightnessWipeSettings
{
    bool darkFirst = false;
    int source = kBothFrames;
};

struct HueWipeSettings
{
    int hue = 0;
    int source = kStartFrame;
};

struct SaturationWipeSettings
{
    bool greyFirst = false;
    int source = kStartFrame;
};

struct WipeSettings
{
    // Bit 1 vertical, bit 0 reversed.
    int32_t direction = 0;
    bool slideFore = false;
    bool slideBack = true;
    bool preserve = true;
    double advance = 0;
};

struct ClockSettings
{
    bool clockwise = true;
};

inline constexpr int kMostPetals = 48;

struct PinwheelSettings
{
    // The dialog brings the start value 0 into its range 1 .. 48.
    int petals = 0;
    bool clockwise = false;
};

inline constexpr int kFewestCorners = 3;
inline constexpr int kMostCorners = 100;

struct ShapeSettings
{
    int32_t corners;
    int32_t rotation;
    int32_t speed;
    // Star only: the inner corners' radius in percent of the outer one.
    int32_t innerRadius;
};

struct CheckerSettings
{
    int32_t across = 8;
    int32_t down = 8;
};

struct SplitSettings
{
    int32_t orientation = 0;
    int32_t bands = 2;
    bool slideBack = false;
    bool slideFore = true;
    double advance = 0;
};

struct SlashWipeSettings
{
    int32_t slashes = 0;
};

inline constexpr int kMosaicSide = 32;

struct MosaicSettings
{
    int32_t across = 4;
    int32_t down = 4;
    // steps[i][j]: tile column i, tile row j.
    int32_t steps[kMosaicSide][kMosaicSide] = {};
};

struct SlatsSettings
{
    int32_t slats = 4;
    int32_t orientation = 0;
    int32_t movement = 0;
    double size = 0;
    double advance = 0;
};

struct CurtainsSettings
{
    bool horizontal = true;
    bool opening = true;
    double advance = 0;
};

struct BoxesSettings
{
    // 0 left to right, 1 bottom to top, 2 right to left, 3 top to bottom.
    int32_t movement = 0;
    int32_t boxes = 8;
    int32_t spacing = 16;
    bool preserve = false;
};

// Movements 1 and 3 slide along the rows; any other value counts as across.
inline bool VerticalMovement(int32_t movement)
{
    return movement == 1 || movement == 3;
}

struct ZoomSettings
{
    bool scaled = false;
    bool zoomOut = false;
    bool preserve = false;
    double advanceX = 0;
    double advanceY = 0;
};

struct TurnSettings
{
    // 0: lines are columns; otherwise rows.
    int32_t direction;
    SqueezeFill fill;
};

extern BlindsSettings g_blinds;
extern BrightnessWipeSettings g_brightnessWipe;
extern HueWipeSettings g_hueWipe;
extern SaturationWipeSettings g_saturationWipe;
extern WipeSettings g_wipe;
extern ClockSettings g_clock;
extern PinwheelSettings g_pinwheel;
extern ShapeSettings g_iris;
extern ShapeSettings g_star;
extern CheckerSettings g_checker;
extern SplitSettings g_split;
extern SlashWipeSettings g_slashWipe;
extern MosaicSettings g_mosaic;
extern SlatsSettings g_slats;
extern CurtainsSettings g_curtains;
extern BoxesSettings g_boxes;
extern ZoomSettings g_zoom;
// Spin lives in memory only; Twist is read from the profile at every Prep.
extern TurnSettings g_spin;
extern TurnSettings g_twist;

// Readers, given the start frame's size where a range depends on it.
void ReadBlinds(CWinApp* host, FrameSize size);
void ReadBrightnessWipe(CWinApp* host);
void ReadHueWipe(CWinApp* host);
void ReadSaturationWipe(CWinApp* host);
void ReadWipe(CWinApp* host);
void ReadClock(CWinApp* host);
void ReadPinwheel(CWinApp* host);
void ReadIrisWipe(CWinApp* host);
void ReadStarWipe(CWinApp* host);
void ReadCheckerWipe(CWinApp* host, FrameSize size);
void ReadSplit(CWinApp* host, FrameSize size);
void ReadSlashWipe(CWinApp* host, FrameSize size);
void ReadMosaic(CWinApp* host, FrameSize size);
void ReadSlats(CWinApp* host, FrameSize size);
void ReadCurtains(CWinApp* host);
void ReadSlidingBoxes(CWinApp* host, FrameSize size);
void ReadZoom(CWinApp* host);
void ReadTwist(CWinApp* host);

// Writers of the variables as they stand (Spin has none).
void WriteBlinds(CWinApp* host);
void WriteBrightnessWipe(CWinApp* host);
void WriteHueWipe(CWinApp* host);
void WriteSaturationWipe(CWinApp* host);
void WriteWipe(CWinApp* host);
void WriteClock(CWinApp* host);
void WritePinwheel(CWinApp* host);
void WriteIrisWipe(CWinApp* host);
void WriteStarWipe(CWinApp* host);
void WriteCheckerWipe(CWinApp* host);
void WriteSplit(CWinApp* host);
void WriteSlashWipe(CWinApp* host);
void WriteMosaic(CWinApp* host);
void WriteSlats(CWinApp* host);
void WriteCurtains(CWinApp* host);
void WriteSlidingBoxes(CWinApp* host);
void WriteZoom(CWinApp* host);
void WriteTwist(CWinApp* host);

} // namespace tessary
