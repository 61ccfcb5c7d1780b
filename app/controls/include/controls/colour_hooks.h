#pragma once
// The editor's fixed hooks of colour drawing (the colour wheel, the palette bar's squares, the
// painting tools' tracking): never active, so colours go through the display correction.

#include <windef.h>

inline int ColorHookActive()
{
    return 0;
}

inline int ColorHookStart()
{
    return 1;
}

inline COLORREF ColorHookMap(COLORREF colour)
{
    return colour;
}
