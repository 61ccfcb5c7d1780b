// Composing three lines with rendering option 1 as the text choosers do (four times the size,
// each 4 x 4 block's mean, cropped to ink) beside FreeType rendering the same lines anti-aliased
// at the final size with FT_Render_Glyph, same run. The composition's peak memory is reported as
// the growth of the process's high-water mark over the first composition.
#include <effecthost/text_composition.h>

#include <palisk.h>

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The text a 1600 x 1200 animation would get: three lines at 72 pixels.
const char* const kText = "Kinemo presents\r\nthe text effects\r\nin three lines";
constexpr LONG kPixels = 72;
const char* const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The process's high-water mark of resident memory, from the kernel's status file.
long PeakKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
        if (word == "VmHWM:") {
            long kilobytes = 0;
            status >> kilobytes;
            return kilobytes;
        }
    return 0;
}

void BM_ComposeThreeLinesOption1(benchmark::State& state)
{
    unsigned long capacity = 0;
    PLK_GetTableState(&capacity, nullptr);
    if (capacity == 0)
        PLK_Initialize(0, 1, 0);
    LOGFONTA font{};
    font.lfHeight = -kPixels;
    font.lfWeight = FW_NORMAL;
    std::strcpy(font.lfFaceName, "DejaVu Sans");
    const long before = PeakKilobytes();
    int width = 0, height = 0;
    for (auto _ : state) {
        TextComposition composition;
        if (ComposeTextImage(font, kText, 1, 1, &composition) != VE_SUCCESS) {
            state.SkipWithError("composition failed");
            return;
        }
        width = composition.width;
        height = composition.height;
        PLK_GlobalFree(composition.image, __FILE__, __LINE__);
    }
    state.counters["width"] = width;
    state.counters["height"] = height;
    state.counters["peak_growth_kB"] = double(PeakKilobytes() - before);
}
BENCHMARK(BM_ComposeThreeLinesOption1)->Unit(benchmark::kMillisecond);

void BM_FreeTypeRenderSameLines(benchmark::State& state)
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, kFontFile, 0, &face) != 0) {
        state.SkipWithError("no FreeType face");
        return;
    }
    FT_Set_Pixel_Sizes(face, 0, kPixels);
    std::vector<std::string> lines = SplitTextLines(kText);
    size_t pixels = 0;
    for (auto _ : state) {
        for (const std::string& line : lines) {
            for (unsigned char c : line) {
                if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) != 0 ||
                    FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
                    continue;
                pixels += size_t(face->glyph->bitmap.width) * face->glyph->bitmap.rows;
            }
        }
        benchmark::DoNotOptimize(pixels);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypeRenderSameLines)->Unit(benchmark::kMillisecond);

} // namespace
