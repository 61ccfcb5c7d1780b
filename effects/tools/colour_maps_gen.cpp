// Writes an effect library's inverse colour maps resource: three tables of one palette index per
// 15-bit colour, each cell standing for the colour its 5-bit channels expand to.
//   map 0: the nearest entry of the 16-colour system palette;
//   map 1: the 6 x 6 x 6 cube index r + 6g + 36b of the rounded cube levels;
//   map 2: the nearest entry of the standard palette.
// Usage: effect_colour_maps_gen <output file>

#include <effect_frame/colour_tables.h>

#include <cstdio>
#include <fstream>
#include <vector>

int main(int argc, char** argv)
{
    using namespace effect_frame;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
        return 2;
    }
    constexpr auto standard = StandardPaletteColours();
    std::vector<char> maps(kInverseMapsBytes);
    for (uint32_t r = 0; r < 32; ++r) {
        for (uint32_t g = 0; g < 32; ++g) {
            for (uint32_t b = 0; b < 32; ++b) {
                uint8_t red = CellChannel(r);
                uint8_t green = CellChannel(g);
                uint8_t blue = CellChannel(b);
                uint32_t index = InverseMapIndex(red, green, blue);
                maps[index] =
                    static_cast<char>(NearestEntry(kSystemPalette16, 16, red, green, blue));
                maps[kInverseMapBytes + index] =
                    static_cast<char>(CubeLevel(r) + 6 * CubeLevel(g) + 36 * CubeLevel(b));
                maps[2 * kInverseMapBytes + index] = static_cast<char>(
                    NearestEntry(standard, kStandardPaletteEntries, red, green, blue));
            }
        }
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(maps.data(), static_cast<std::streamsize>(maps.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
