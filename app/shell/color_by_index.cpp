/*
 * Looks up one of six fixed colours by index (0 white, 1 black, 2 red, 3 green, 4 blue, 5 all
 * zero) and copies out its channels.
 */
#include <shell/color_environment.h>

void CColorEnvironment::GetColorByIndex(int index, BYTE* red, BYTE* green, BYTE* blue,
                                        BYTE* alpha) const
{
    // Red, green, blue, alpha.
    static const BYTE kColours[6][4] = {
        {255, 255, 255, 255}, {0, 0, 0, 255},   {255, 0, 0, 255},
        {0, 255, 0, 255},     {0, 0, 255, 255}, {0, 0, 0, 0},
    };
    // An index outside 0 to 5 leaves the outputs as they were; a null target skips just its own
    // channel.
    if (index < 0 || index >= 6)
        return;
    BYTE* const targets[4] = {red, green, blue, alpha};
    for (int i = 0; i < 4; ++i)
        if (targets[i])
            *targets[i] = kColours[index][i];
}
