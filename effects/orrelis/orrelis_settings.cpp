/*
 * Holds the effects' settings in process-wide globals and moves them to and from the host's
 * profile. Loaders fill the globals and writers save them, so a caller must assign a dialog's
 * values before writing. ReadScanlines and ReadWaves hand their values to the caller instead,
 * which lets a dialog open without touching the globals. Waves are saved as fractions; their pixel
 * lengths are derived and must be recomputed when the waves or the frame size change.
 */
#include <orrelis_settings.h>

#include <effect_frame/effect_settings.h>
#include <orrelis_library.h>

#include <algorithm>
#include <cstdio>

namespace orrelis {

MorphSettings g_morph;
PageTurnSettings g_pageTurn;
NoiseSettings g_noise;
ScanlineSettings g_scanlines;
UnderwaterSettings g_underwater;

namespace {

EffectProfile Section(CWinApp* host, const char* section)
{
    return EffectProfile(host, kLibraryName, section);
}

uint32_t BlobBytes(int n)
{
    // Eight bytes a point: n = 4 gives 128, n = 1025 gives 8,405,000. Widening first keeps the
    // product out of int arithmetic.
    return static_cast<uint32_t>(static_cast<uint64_t>(n) * static_cast<uint64_t>(n) * 8u);
}

void WaveKeys(int index, char (&x)[16], char (&y)[16])
{
    // The longest key for an index of 0..15 is "Wave15-x", nine bytes with its null, well within
    // the buffers.
    std::snprintf(x, sizeof x, "Wave%d-x", index);
    std::snprintf(y, sizeof y, "Wave%d-y", index);
}

} // namespace

void ResetSettings()
{
    g_morph = MorphSettings{};
    g_pageTurn = PageTurnSettings{};
    g_noise = NoiseSettings{};
    g_scanlines = ScanlineSettings{};
    g_underwater = UnderwaterSettings{};
}

void LoadMorph(CWinApp* host)
{
    EffectProfile profile = Section(host, "Morph");
    // Read over the full int range so that a bad size stays recognisable: 2000 must reach the
    // regular grids, not be clamped to a size whose blobs do not fit. A missing key reads as -1
    // and keeps the grids.
    const int n = profile.ReadInt("GridSize", -1, INT32_MIN, INT32_MAX);
    if (n <= 2)
        return;
    if (n <= kLargestGrid) {
        // Filled aside and moved only when all four steps succeed, so a bad second blob cannot
        // leave a new start beside an old end.
        std::vector<BYTE> first, last;
        CMorphGrid start, end;
        if (profile.ReadBinary("GridFir", BlobBytes(n), &first) &&
            profile.ReadBinary("GridEnd", BlobBytes(n), &last) && start.FromBlob(n, first) &&
            end.FromBlob(n, last)) {
            g_morph.start = std::move(start);
            g_morph.end = std::move(end);
            return;
        }
    }
    g_morph.start.MakeRegular(5);
    g_morph.end.MakeRegular(5);
}

void WriteMorph(CWinApp* host)
{
    EffectProfile profile = Section(host, "Morph");
    // One size serves both blobs, so the two grids must have the same number of points.
    const int n = g_morph.size();
    profile.WriteInt("GridSize", n);
    profile.WriteBinary("GridFir", g_morph.start.ToBlob(), BlobBytes(n));
    profile.WriteBinary("GridEnd", g_morph.end.ToBlob(), BlobBytes(n));
}

double CornerAngle(double angle)
{
    // Exact comparison works because the profile supplies whole degrees; 45 gives 270.
    if (angle == 0 || angle == 90 || angle == 180 || angle == 270)
        return angle;
    return 270;
}

void LoadPageTurn(CWinApp* host, int width)
{
    EffectProfile profile = Section(host, "PageTurn");
    // The inner max keeps the range valid when the width is below 10, or 0 for an unreadable
    // image.
    g_pageTurn.radius = profile.ReadInt("Radius", 255, 10, std::max(10, width));
    g_pageTurn.angle = CornerAngle(profile.ReadInt("Angle", 0, INT32_MIN, INT32_MAX));
}

void WritePageTurn(CWinApp* host)
{
    EffectProfile profile = Section(host, "PageTurn");
    profile.WriteInt("Angle", static_cast<int>(g_pageTurn.angle));
    profile.WriteInt("Radius", g_pageTurn.radius);
}

void LoadNoise(CWinApp* host)
{
    EffectProfile profile = Section(host, "Noise");
    g_noise.intensity = profile.ReadInt("Intensity", 64, 1, 255);
    g_noise.type = profile.ReadInt("NoiseType", 0, 0, 2);
    g_noise.opacity = profile.ReadInt("NoiseOpacity", 255, 1, 255);
    g_noise.randomOpacity = profile.ReadInt("RandomOpacity", 0, 0, 1) != 0;
}

void WriteNoise(CWinApp* host)
{
    EffectProfile profile = Section(host, "Noise");
    profile.WriteInt("Intensity", g_noise.intensity);
    profile.WriteInt("NoiseType", g_noise.type);
    profile.WriteInt("NoiseOpacity", g_noise.opacity);
    profile.WriteInt("RandomOpacity", g_noise.randomOpacity ? 1 : 0);
}

ScanlineSettings ReadScanlines(CWinApp* host, int height)
{
    EffectProfile profile = Section(host, "Scanlines");
    ScanlineSettings s;
    s.interval = profile.ReadInt("Interval", 5, 3, std::max(3, height));
    // Needs the interval first: 9 allows widths 1..8, and the smallest interval, 3, still allows
    // 1..2.
    s.width = profile.ReadInt("Width", 2, 1, s.interval - 1);
    s.intensity = profile.ReadInt("Intensity", 50, 1, 255);
    return s;
}

void WriteScanlines(CWinApp* host)
{
    EffectProfile profile = Section(host, "Scanlines");
    profile.WriteInt("Interval", g_scanlines.interval);
    profile.WriteInt("Width", g_scanlines.width);
    profile.WriteInt("Intensity", g_scanlines.intensity);
}

void ReadWaves(CWinApp* host, std::array<double, kWaveCount>* x, std::array<double, kWaveCount>* y)
{
    EffectProfile profile = Section(host, "Underwater");
    for (int k = 0; k < kWaveCount; ++k) {
        char keyX[16], keyY[16];
        WaveKeys(k, keyX, keyY);
        (*x)[k] = profile.ReadFraction(keyX, "0.0", -1, 1);
        (*y)[k] = profile.ReadFraction(keyY, "0.0", -1, 1);
    }
}

void WavesToPixels(int width, int height)
{
    for (int k = 0; k < kWaveCount; ++k) {
        // A fraction of 0.25 on a 320-pixel width gives 80; negative fractions keep their sign.
        g_underwater.pixelX[k] = g_underwater.waveX[k] * width;
        g_underwater.pixelY[k] = g_underwater.waveY[k] * height;
    }
}

void LoadUnderwater(CWinApp* host, int width, int height)
{
    EffectProfile profile = Section(host, "Underwater");
    g_underwater.dappling = profile.ReadInt("SunlightDappling", 1, 0, 1) != 0;
    g_underwater.refraction = profile.ReadInt("RefractiveDistortion", 1, 0, 1) != 0;
    g_underwater.depth = profile.ReadInt("WaterDepth", 50, 1, 100);
    g_underwater.intensity = profile.ReadInt("SunlightIntensity", 20, 1, 100);
    // The fractions must be in place before the pixel lengths are derived from them.
    ReadWaves(host, &g_underwater.waveX, &g_underwater.waveY);
    WavesToPixels(width, height);
}

void WriteUnderwater(CWinApp* host)
{
    EffectProfile profile = Section(host, "Underwater");
    profile.WriteInt("SunlightDappling", g_underwater.dappling ? 1 : 0);
    profile.WriteInt("RefractiveDistortion", g_underwater.refraction ? 1 : 0);
    profile.WriteInt("WaterDepth", g_underwater.depth);
    profile.WriteInt("SunlightIntensity", g_underwater.intensity);
    for (int k = 0; k < kWaveCount; ++k) {
        char keyX[16], keyY[16];
        WaveKeys(k, keyX, keyY);
        profile.WriteFraction(keyX, g_underwater.waveX[k]);
        profile.WriteFraction(keyY, g_underwater.waveY[k]);
    }
}

} // namespace orrelis
