#pragma once
// The settings record of the colour controls that a dialog owns and the application object
// fills: how the controls show and pick colours, and the host's two current colours.

#include <windef.h>
#include <wingdi.h>

class CWinApp;

struct ColorPickerSettings
{
    virtual ~ColorPickerSettings() = default;

    BYTE paletteIsGrey = 0;
    BYTE greyscale = 0;
    BYTE storeSortOrder = 0;
    // Where the controls read and write their profile values.
    CWinApp* app = nullptr;
    int bitDepth = 0;
    // 0 RGB, 1 HSL.
    int colorMode = 0;
    // 0 decimal, else hexadecimal.
    int displayMode = 0;
    int paletteEntryCount = 0;
    double scales[3] = {};
    short screenDepth = 0;
    int sortOrder = 0;
    // Entries blue, green, red, reserved; null when the image has no palette.
    const RGBQUAD* palette = nullptr;
    COLORREF foreground = 0;
    COLORREF background = 0;
};
