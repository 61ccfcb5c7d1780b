/*
 * Holds the choices for an export, with its AVI compressor options, and moves them to and from the
 * application's profile. The CWinApp overloads wrap the profile calls in a callback and pass it to
 * the overloads that know the keys. A key must be spelled alike in loading and saving, or the
 * stored value is never found again.
 */
#include <formats/export_settings.h>

#include <afxwin.h>

ExportSettings::ExportSettings()
{
    compressor.fccType = streamtypeVIDEO;
    compressor.fccHandler = kUncompressedHandler;
    // The same defaults stand as fallbacks in LoadSettings, so an empty profile leaves these
    // values unchanged.
    compressor.dwKeyFrameEvery = 10;
    compressor.dwQuality = 900;
}

void ExportSettings::LoadSettings(CWinApp* app)
{
    if (app == nullptr)
        return;
    LoadSettings([&](const char* name, int fallback) {
        return int(app->GetProfileInt(kProfileSection, name, UINT(fallback)));
    });
}

void ExportSettings::SaveSettings(CWinApp* app) const
{
    if (app == nullptr)
        return;
    SaveSettings(
        [&](const char* name, int value) { app->WriteProfileInt(kProfileSection, name, value); });
}

void ExportSettings::LoadSettings(const ProfileRead& get)
{
    newFile = get("NewFile", 1) != 0 ? 1 : 0;
    kind = get("Kind", 0);
    frameNumber = get("FrameNumber", 0);
    framesPerSecond = get("FramesPerSecond", 10);
    bitDepth = get("BitDepth", 24);
    background = COLORREF(get("Background", 0xFFFFFF));
    firstReduction = get("FirstReduction", 0);
    secondReduction = get("SecondReduction", 1);
    sizeMode = get("SizeMode", 0);
    // Clearing the structure would lose the caller's format pointer and size, so they are held
    // here; members not set again below end up zero.
    const AVICOMPRESSOPTIONS kept = compressor;
    compressor = AVICOMPRESSOPTIONS{};
    compressor.fccType = streamtypeVIDEO;
    compressor.fccHandler = DWORD(get("Handler", int(kUncompressedHandler)));
    compressor.dwKeyFrameEvery = DWORD(get("KeyFrameEvery", 10));
    compressor.dwQuality = DWORD(get("Quality", 900));
    compressor.dwBytesPerSecond = DWORD(get("BytesPerSecond", 0));
    // The format stays the one the caller bound.
    compressor.lpFormat = kept.lpFormat;
    compressor.cbFormat = kept.cbFormat;
}

void ExportSettings::SaveSettings(const ProfileWrite& put) const
{
    put("NewFile", newFile != 0 ? 1 : 0);
    put("Kind", kind);
    put("FrameNumber", frameNumber);
    put("FramesPerSecond", framesPerSecond);
    put("BitDepth", bitDepth);
    put("Background", int(background));
    put("FirstReduction", firstReduction);
    put("SecondReduction", secondReduction);
    put("SizeMode", sizeMode);
    // Goes out as an int; the DWORD cast in LoadSettings restores the same 32 bits.
    put("Handler", int(compressor.fccHandler));
    put("KeyFrameEvery", int(compressor.dwKeyFrameEvery));
    put("Quality", int(compressor.dwQuality));
    put("BytesPerSecond", int(compressor.dwBytesPerSecond));
}
