/*
 * Turns a text of one or more lines into an 8-bit coverage image cut to its inked pixels. The font
 * is bounded and, when the option is set, drawn four times as large; the lines are measured,
 * aligned and drawn in white on black, tile by tile, and each block of drawn pixels is averaged
 * into one coverage byte. The bounding box of the non-zero bytes then decides which part is copied
 * into the resulting DIB. Measured sizes and line layouts are in drawn pixels, while the image
 * size and the ink rectangle are in reduced ones.
 */
#include "effecthost/text_composition.h"

#include <model/image_services.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// 500 points on a 96-dot screen.
constexpr LONG kMaxFontPixels = 667;
// The drawing goes tile by tile, so a large text never needs a bitmap of its own size.
constexpr int kTileSide = 2048;
// The reduced image is one byte a pixel; beyond this the text is refused.
constexpr int64_t kMaxImagePixels = int64_t(256) << 20;

// Owns the GDI objects of one composition, so that every early return releases them. The order in
// the destructor matters: an object still selected into a device context cannot be deleted, so the
// old ones are selected back and the context deleted before the bitmap and the font.
struct DrawingContext
{
    HDC dc = nullptr;
    HFONT font = nullptr;
    HGDIOBJ oldFont = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ oldBitmap = nullptr;

    ~DrawingContext()
    {
        if (dc != nullptr) {
            if (oldBitmap != nullptr)
                SelectObject(dc, oldBitmap);
            if (oldFont != nullptr)
                SelectObject(dc, oldFont);
            DeleteDC(dc);
        }
        if (bitmap != nullptr)
            DeleteObject(bitmap);
        if (font != nullptr)
            DeleteObject(font);
    }
};

} // namespace

// Only the pair CR LF ends a line; a lone CR or LF stays in the line as a character. There is at
// least one line, even for null or empty text, and a trailing pair adds an empty one: "a\r\n"
// gives "a" and "".
std::vector<std::string> SplitTextLines(const char* text)
{
    std::vector<std::string> lines(1);
    if (text == nullptr)
        return lines;
    for (const char* p = text; *p != 0; ++p) {
        // Reading p[1] stays inside the string: p[0] is not the terminator, so p[1] is at worst
        // the terminator.
        if (p[0] == '\r' && p[1] == '\n') {
            lines.emplace_back();
            ++p;
        } else {
            lines.back().push_back(*p);
        }
    }
    return lines;
}

// Centres for 1, aligns right for 2 and left for any other value. With a widest line of 100 and a
// line of 61 the offsets are 19, 39 and 0.
int AlignedLineOffset(int widest, int lineWidth, int alignment)
{
    if (alignment == 1)
        return (widest - lineWidth) / 2;
    if (alignment == 2)
        return widest - lineWidth;
    return 0;
}

// Limits a font record whose fields may hold anything. The height keeps its sign, because GDI
// reads a negative height as character height and a positive one as cell height.
LOGFONTA BoundStoredFont(const LOGFONTA& font)
{
    LOGFONTA bounded = font;
    bounded.lfHeight = std::clamp<LONG>(font.lfHeight, -kMaxFontPixels, kMaxFontPixels);
    bounded.lfWidth = std::clamp<LONG>(font.lfWidth, 0, kMaxFontPixels);
    bounded.lfWeight = std::clamp<LONG>(font.lfWeight, 0, 1000);
    // The face name may fill its array without a terminator, so it is measured with a bound and
    // cut to leave room for one.
    size_t length = strnlen(font.lfFaceName, sizeof(font.lfFaceName));
    length = std::min<size_t>(length, sizeof(bounded.lfFaceName) - 1);
    std::memcpy(bounded.lfFaceName, font.lfFaceName, length);
    bounded.lfFaceName[length] = 0;
    return bounded;
}

// On failure no image is handed over, but the measured sizes and lines may already be filled in.
// Text without a visible pixel also returns VE_OUT_OF_MEMORY; noInk tells that case from a real
// lack of memory.
VeloqErrorCode ComposeTextImage(const LOGFONTA& font, const char* text, int alignment, int option,
                                TextComposition* composition)
{
    if (composition == nullptr)
        return VE_INVALID_PARAMETER;
    *composition = TextComposition{};
    const int scale = option != 0 ? 4 : 1;
    LOGFONTA drawn = BoundStoredFont(font);
    // Scaled after bounding, so the drawn font may be up to four times the stored limit.
    drawn.lfHeight *= scale;
    drawn.lfWidth *= scale;

    std::string bounded = text != nullptr ? std::string(text, strnlen(text, kMaxTextLength)) : "";
    std::vector<std::string> lines = SplitTextLines(bounded.c_str());

    DrawingContext context;
    context.dc = CreateCompatibleDC(nullptr);
    context.font = CreateFontIndirectA(&drawn);
    if (context.dc == nullptr || context.font == nullptr)
        return VE_OUT_OF_MEMORY;
    context.oldFont = SelectObject(context.dc, context.font);
    TEXTMETRICA metrics{};
    if (!GetTextMetricsA(context.dc, &metrics))
        return VE_OPERATION_FAILED;
    // Kept in 64 bits, as is the total below, so that many lines cannot overflow before the size
    // check.
    const int64_t lineHeight = int64_t(metrics.tmHeight) + metrics.tmExternalLeading;

    int64_t widest = 0;
    std::vector<int> widths;
    for (const std::string& line : lines) {
        SIZE size{};
        // An empty line is not measured: it has width 0 but still takes a full line height.
        if (!line.empty() &&
            !GetTextExtentPoint32A(context.dc, line.c_str(), int(line.size()), &size))
            return VE_OPERATION_FAILED;
        widths.push_back(int(size.cx));
        widest = std::max<int64_t>(widest, size.cx);
    }
    // Rounds the width up to whole blocks before the lines are aligned, so 101 becomes 104 and
    // right-aligned lines end on a block edge.
    if (scale == 4)
        widest = (widest + 3) / 4 * 4;
    const int64_t totalHeight = lineHeight * int64_t(lines.size());
    if (widest > kMaxTextImageSide || totalHeight > kMaxTextImageSide || lineHeight < 0)
        return VE_OUT_OF_MEMORY;
    composition->measuredWidth = int(widest);
    composition->measuredHeight = int(totalHeight);
    for (size_t i = 0; i < lines.size(); ++i)
        composition->lines.push_back({AlignedLineOffset(int(widest), widths[i], alignment),
                                      int(lineHeight * int64_t(i)), widths[i], int(lineHeight)});

    // The coverage at the reduced size, the drawn size rounded up to whole blocks.
    const int reducedWidth = int((widest + scale - 1) / scale);
    const int reducedHeight = int((totalHeight + scale - 1) / scale);
    if (reducedWidth == 0 || reducedHeight == 0) {
        composition->noInk = true;
        return VE_OUT_OF_MEMORY;
    }
    if (int64_t(reducedWidth) * reducedHeight > kMaxImagePixels)
        return VE_OUT_OF_MEMORY;
    std::vector<BYTE> coverage;
    try {
        coverage.assign(size_t(reducedWidth) * size_t(reducedHeight), 0);
    } catch (...) {
        return VE_OUT_OF_MEMORY;
    }

    // Both sides are multiples of the scale: 2048 divides by 4, and the other candidate is a
    // multiple of it by construction. No block is therefore split between two tiles.
    const int tileWidth = int(std::min<int64_t>(kTileSide, int64_t(reducedWidth) * scale));
    const int tileHeight = int(std::min<int64_t>(kTileSide, int64_t(reducedHeight) * scale));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = tileWidth;
    info.bmiHeader.biHeight = tileHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    context.bitmap = CreateDIBSection(context.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (context.bitmap == nullptr || bits == nullptr)
        return VE_OUT_OF_MEMORY;
    context.oldBitmap = SelectObject(context.dc, context.bitmap);
    SetBkMode(context.dc, TRANSPARENT);
    SetTextColor(context.dc, RGB(255, 255, 255));
    const size_t stride = size_t(tileWidth) * 4;
    auto* tileBits = static_cast<BYTE*>(bits);

    const int64_t drawnWidth = int64_t(reducedWidth) * scale;
    const int64_t drawnHeight = int64_t(reducedHeight) * scale;
    // Drawing 5000 pixels wide takes tiles at 0, 2048 and 4096; the last uses only 904 columns of
    // the same bitmap.
    for (int64_t ty = 0; ty < drawnHeight; ty += tileHeight) {
        for (int64_t tx = 0; tx < drawnWidth; tx += tileWidth) {
            // The bitmap is shared by all tiles, so the previous tile's text must be wiped.
            std::memset(tileBits, 0, stride * size_t(tileHeight));
            bool drew = false;
            for (size_t i = 0; i < lines.size(); ++i) {
                const TextLineLayout& line = composition->lines[i];
                // Skips lines whose box lies wholly outside this tile. The others are drawn at
                // tile-relative, possibly negative, positions and clipped by the bitmap.
                if (lines[i].empty() || line.y >= ty + tileHeight || line.y + line.height <= ty ||
                    line.x >= tx + tileWidth || line.x + line.width <= tx)
                    continue;
                TextOutA(context.dc, int(line.x - tx), int(line.y - ty), lines[i].c_str(),
                         int(lines[i].size()));
                drew = true;
            }
            if (!drew)
                continue;
            // GDI may batch its drawing; without the flush the bits could be read before the text
            // has reached them.
            GdiFlush();
            const int rows = int(std::min<int64_t>(tileHeight, drawnHeight - ty));
            const int columns = int(std::min<int64_t>(tileWidth, drawnWidth - tx));
            // Blocks of scale x scale: the tile's origin and size are whole blocks.
            for (int by = 0; by < rows / scale; ++by) {
                for (int bx = 0; bx < columns / scale; ++bx) {
                    int sum = 0;
                    for (int y = 0; y < scale; ++y) {
                        // Bottom-up rows: the tile's top row is the last one stored.
                        const BYTE* row =
                            tileBits + size_t(tileHeight - 1 - (by * scale + y)) * stride;
                        for (int x = 0; x < scale; ++x)
                            sum += row[size_t(bx * scale + x) * 4 + 1];
                    }
                    const size_t at =
                        size_t(ty / scale + by) * size_t(reducedWidth) + size_t(tx / scale + bx);
                    // The text is white on black, so one channel is enough. Sixteen full pixels
                    // give 16 * 255 / 16 = 255, and eight of them give 127.
                    coverage[at] = BYTE(sum / (scale * scale));
                }
            }
        }
    }

    // Starts inverted, with left and top at their maximum and right and bottom at 0, so that the
    // first inked pixel sets all four sides. Right and bottom are exclusive.
    RECT ink = {reducedWidth, reducedHeight, 0, 0};
    for (int y = 0; y < reducedHeight; ++y) {
        const BYTE* row = coverage.data() + size_t(y) * size_t(reducedWidth);
        for (int x = 0; x < reducedWidth; ++x) {
            if (row[x] == 0)
                continue;
            ink.left = std::min<LONG>(ink.left, x);
            ink.right = std::max<LONG>(ink.right, x + 1);
            ink.top = std::min<LONG>(ink.top, y);
            ink.bottom = std::max<LONG>(ink.bottom, y + 1);
        }
    }
    if (ink.right <= ink.left || ink.bottom <= ink.top) {
        composition->noInk = true;
        return VE_OUT_OF_MEMORY;
    }
    const int width = int(ink.right - ink.left);
    const int height = int(ink.bottom - ink.top);
    MemoryHandle image = nullptr;
    VeloqErrorCode code = CreateDibFilled(&image, width, height, 8, TRUE, 0, 0, 0);
    if (code != VE_SUCCESS)
        return code;
    auto* bytes = static_cast<BYTE*>(PLK_GlobalLock(image, __FILE__, __LINE__));
    if (bytes == nullptr) {
        PLK_GlobalFree(image, __FILE__, __LINE__);
        return VE_OUT_OF_MEMORY;
    }
    BITMAPINFOHEADER header;
    std::memcpy(&header, bytes, sizeof(header));
    // Rows are padded to four bytes: a width of 5 gives a stride of 8.
    const size_t imageStride = (size_t(width) + 3) & ~size_t(3);
    // The pixels follow the colour table; a biClrUsed of 0 stands for the full 256 entries of an
    // 8-bit DIB.
    BYTE* pixels = bytes + header.biSize + size_t(header.biClrUsed ? header.biClrUsed : 256) * 4;
    const bool bottomUp = header.biHeight > 0;
    for (int y = 0; y < height; ++y) {
        BYTE* target = pixels + size_t(bottomUp ? height - 1 - y : y) * imageStride;
        std::memcpy(target,
                    coverage.data() + size_t(ink.top + y) * size_t(reducedWidth) + size_t(ink.left),
                    size_t(width));
    }
    PLK_GlobalUnlock(image, __FILE__, __LINE__);
    // From here the composition holds the image handle; nothing in this function frees it after
    // this.
    composition->image = image;
    composition->width = width;
    composition->height = height;
    composition->ink = ink;
    return VE_SUCCESS;
}
