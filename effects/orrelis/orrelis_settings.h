#pragma once
// The library-wide settings of the six effects: what Prep loads from the host's profile, what
// the Steps read and what a confirmed dialog stores, each section's reader beside its writer.
// Every value read is clamped to its dialog's range, since a profile can be edited by hand.

#include <morph_grid.h>

#include <array>

class CWinApp;

namespace orrelis {

struct MorphSettings
{
    CMorphGrid start{4};
    CMorphGrid end{4};
    int size() const { return start.size(); }
};

// The corners as angles: Top Left 0, Top Right 90, Bottom Right 180, Bottom Left 270.
struct PageTurnSettings
{
    int radius = 255;
    double angle = 0;
};

struct NoiseSettings
{
    int intensity = 64;
    int type = 0; // 0 grey, 1 colour, 2 HSL
    int opacity = 255;
    bool randomOpacity = false;
};

struct ScanlineSettings
{
    int interval = 5;
    int width = 2;
    int intensity = 50;
};

inline constexpr int kWaveCount = 16;

struct UnderwaterSettings
{
    bool dappling = true;
    bool refraction = true;
    int depth = 50;
    int intensity = 50;
    // The waves as fractions of the picture's width and height, and in pixels of the frame of
    // the last Prep (or confirmed dialog).
    std::array<double, kWaveCount> waveX{}, waveY{};
    std::array<double, kWaveCount> pixelX{}, pixelY{};
};

extern MorphSettings g_morph;
extern PageTurnSettings g_pageTurn;
extern NoiseSettings g_noise;
extern ScanlineSettings g_scanlines;
extern UnderwaterSettings g_underwater;

// Back to the values of a fresh process (for tests).
void ResetSettings();

// "GridSize" 2 or less keeps the grids; 3..1025 with both blobs exactly n x n x 8 bytes loads
// them; anything else gives two 5 x 5 regular grids.
void LoadMorph(CWinApp* host);
void WriteMorph(CWinApp* host);
// The radius 10..width; an angle other than 0, 90, 180 or 270 reads as 270.
void LoadPageTurn(CWinApp* host, int width);
void WritePageTurn(CWinApp* host);
void LoadNoise(CWinApp* host);
void WriteNoise(CWinApp* host);
// Interval 3..max(3, height), width 1..interval - 1, intensity 1..255.
ScanlineSettings ReadScanlines(CWinApp* host, int height);
void WriteScanlines(CWinApp* host);
// The switches, depth and intensity into the library-wide values, and the waves.
void LoadUnderwater(CWinApp* host, int width, int height);
// The waves alone (fractions, each -1..1; a non-finite text reads as 0).
void ReadWaves(CWinApp* host, std::array<double, kWaveCount>* x, std::array<double, kWaveCount>* y);
void WriteUnderwater(CWinApp* host);
// The waves in pixels of a frame of that size.
void WavesToPixels(int width, int height);

// The corner an angle stands for: 0, 90, 180 or 270 as they are, anything else 270.
double CornerAngle(double angle);

} // namespace orrelis
