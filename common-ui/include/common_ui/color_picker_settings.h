#pragma once
// The settings record of the colour controls that a dialog owns and the application object
// fills: how the controls show and pick colours, and the host's two current colours. The
// record owns the palette entries it is given; the controls only read them.

#include <windef.h>
#include <wingdi.h>

#include <algorithm>
#include <cstddef>
#include <new>

class CWinApp;

struct ColorPickerSettings
{
    ColorPickerSettings() = default;
    ColorPickerSettings(const ColorPickerSettings&) = delete;
    ColorPickerSettings& operator=(const ColorPickerSettings&) = delete;
    virtual ~ColorPickerSettings() { delete[] palette; }

    // Takes entries (made with new[], or null) as the palette of count entries and frees the
    // previous ones.
    void AdoptPalette(RGBQUAD* entries, int count)
    {
        if (entries != palette)
            delete[] palette;
        palette = entries;
        paletteEntryCount = entries != nullptr ? std::max(count, 0) : 0;
    }
    // A copy of count entries; false (and no palette) when memory is short.
    bool CopyPalette(const RGBQUAD* entries, int count)
    {
        RGBQUAD* copy = nullptr;
        if (entries != nullptr && count > 0) {
            copy = new (std::nothrow) RGBQUAD[static_cast<size_t>(count)];
            if (copy == nullptr) {
                AdoptPalette(nullptr, 0);
                return false;
            }
            std::copy(entries, entries + count, copy);
        }
        AdoptPalette(copy, count);
        return true;
    }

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
    // Entries blue, green, red, reserved; null when the image has no palette. Owned.
    RGBQUAD* palette = nullptr;
    COLORREF foreground = 0;
    COLORREF background = 0;
};
