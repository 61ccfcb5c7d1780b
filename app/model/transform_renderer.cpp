// Glyph bitmaps from coverage buffers.

#include <model/transform_renderer.h>

#include <palisk_guards.h>
#include <vdibcore/dib_view.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Turns a glyph's coverage buffer into a bitmap in one memory block: header, colour table, then
// pixel rows padded to four bytes. CreateGlyphDib scales the coverage and ExpandGlyphDib widens a
// 1-bit bitmap to 8 bits; both have MakeGlyphDib lay out the block first. CTransformRenderer holds
// a copy of the coverage and the level count, and its MakeBitmap runs these steps. SetGlyph has to
// come before MakeBitmap, and the finished handle stays with the renderer until TakeResult hands
// it over.
constexpr const char* kUnit = "model/transform_renderer";

// Rounds a row up to whole 32-bit words: 33 pixels at 1 bit give (33 + 31) / 32 * 4 = 8 bytes. The
// 64-bit arithmetic keeps wide rows from overflowing.
uint64_t StrideOf(int width, int bits)
{
    return (uint64_t(width) * bits + 31) / 32 * 4;
}

// The factor that brings the highest coverage value to 255 once 1 is taken off: 64 * 4, 16 * 16
// and 4 * 64 are all 256. A factor of 1 means the bytes are copied as they are, and 0 marks a
// level count that is not supported.
int FactorOf(int levels)
{
    switch (levels) {
    case 64:
        return 4;
    case 16:
        return 16;
    case 4:
        return 64;
    case 2:
        return 1;
    default:
        return 0;
    }
}

// A glyph DIB with its header and table made and the pixels zero.
struct GlyphDib
{
    palisk::OwnedBlock block{kUnit};
    uint64_t stride = 0;
    uint64_t pixelOffset = 0;
};

VeloqErrorCode MakeGlyphDib(int width, int height, int bits, BOOL invert, GlyphDib* dib)
{
    const int colours = bits == 1 ? 2 : 256;
    dib->stride = StrideOf(width, bits);
    // The pixels follow the table, at 40 + 8 = 48 for two colours and 40 + 1024 = 1064 for 256.
    dib->pixelOffset = 40 + 4 * uint64_t(colours);
    const uint64_t bytes = dib->pixelOffset + dib->stride * uint64_t(height);
    dib->block.Reset(palisk::Allocate(bytes, palisk::kMoveableZeroed, kUnit));
    if (!dib->block)
        return VE_OUT_OF_MEMORY;
    palisk::LockedBlock data(dib->block.get(), kUnit);
    if (!data)
        return VE_OUT_OF_MEMORY;
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(bits);
    header.biCompression = 0;
    header.biSizeImage = static_cast<DWORD>(dib->stride * uint64_t(height));
    header.biClrUsed = colours;
    header.biClrImportant = colours;
    std::memcpy(data.data(), &header, sizeof header);
    RGBQUAD* table = reinterpret_cast<RGBQUAD*>(data.data() + 40);
    if (bits == 1) {
        // Black and white with the plain ramp, swapped with the inverted one.
        const BYTE clear = invert ? 0 : 255;
        table[0] = {clear, clear, clear, 0};
        table[1] = {BYTE(255 - clear), BYTE(255 - clear), BYTE(255 - clear), 0};
    } else {
        for (int i = 0; i < 256; ++i) {
            // Inversion lives in the table alone; the pixels hold plain coverage either way.
            // Without it, coverage 0 shows white and 255 black.
            const BYTE level = static_cast<BYTE>(invert ? i : 255 - i);
            table[i] = {level, level, level, 0};
        }
    }
    return VE_SUCCESS;
}

} // namespace

VeloqErrorCode CreateGlyphDib(const BYTE* coverage, size_t bytes, int width, int height, int levels,
                              BOOL invert, MemoryHandle* result)
{
    if (result == nullptr)
        return VE_INVALID_PARAMETER;
    *result = nullptr;
    const int factor = FactorOf(levels);
    if (coverage == nullptr || bytes == 0 || factor == 0 || width < 1 || height < 1 ||
        width > 65535 || height > 65535)
        return VE_INVALID_PARAMETER;
    const int bits = levels == 2 ? 1 : 8;
    GlyphDib dib;
    VeloqErrorCode code = MakeGlyphDib(width, height, bits, invert, &dib);
    if (code != VE_SUCCESS)
        return code;
    {
        palisk::LockedBlock data(dib.block.get(), kUnit);
        if (!data)
            return VE_OUT_OF_MEMORY;
        uint8_t* pixels = data.data() + dib.pixelOffset;
        // A short buffer leaves the remaining pixels zero and a long one is cut off. The copy is
        // flat, so the coverage rows must already have the padding of StrideOf.
        const size_t copied =
            static_cast<size_t>(std::min<uint64_t>(bytes, dib.stride * uint64_t(height)));
        std::memcpy(pixels, coverage, copied);
        if (factor > 1) {
            for (size_t i = 0; i < copied; ++i) {
                // Zero has to be skipped: 0 * 4 - 1 is -1, which would turn into 255 in a byte.
                // With 64 levels, 32 becomes 127, 64 becomes 255, and anything higher is held at
                // 255.
                if (pixels[i] != 0)
                    pixels[i] = static_cast<uint8_t>(std::min(pixels[i] * factor - 1, 255));
            }
        }
    }
    *result = dib.block.Release();
    return VE_SUCCESS;
}

VeloqErrorCode ExpandGlyphDib(MemoryHandle glyph, BOOL invert, MemoryHandle* result)
{
    if (result == nullptr)
        return VE_INVALID_PARAMETER;
    *result = nullptr;
    vdibcore::DibView in(glyph, kUnit);
    if (!in || in.bits() != 1 || in.width() < 1 || in.height() < 1 || in.width() > 65535 ||
        in.height() > 65535)
        return VE_INVALID_PARAMETER;
    const int width = static_cast<int>(in.width());
    const int height = static_cast<int>(in.height());
    GlyphDib dib;
    VeloqErrorCode code = MakeGlyphDib(width, height, 8, invert, &dib);
    if (code != VE_SUCCESS)
        return code;
    {
        palisk::LockedBlock data(dib.block.get(), kUnit);
        if (!data)
            return VE_OUT_OF_MEMORY;
        // Row for row in storage order: the rows stay where the outline call put them.
        for (int r = 0; r < height; ++r) {
            const uint8_t* bitsRow = in.StorageRow(r);
            uint8_t* out = data.data() + dib.pixelOffset + dib.stride * uint64_t(r);
            // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
            for (int x = 0; x < width; ++x)
                out[x] = (bitsRow[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
        }
    }
    *result = dib.block.Release();
    return VE_SUCCESS;
}

CTransformRenderer::~CTransformRenderer()
{
    palisk::Free(&m_hResult, kUnit);
}

bool CTransformRenderer::SetTransform()
{
    // The largest magnitude 16.16 holds.
    constexpr double kLargest = 32767.0 + 65535.0 / 65536.0;
    const double elements[4] = {m_matrix[0][0], m_matrix[1][0], m_matrix[0][1], m_matrix[1][1]};
    for (int i = 0; i < 4; ++i) {
        // NaN and infinity become 0 before the cast, which is undefined for values an int32_t
        // cannot hold.
        double value = std::isfinite(elements[i]) ? elements[i] : 0.0;
        value = std::clamp(value, -kLargest, kLargest) * 65536.0;
        // Truncation would drop a value that rounding left just below a whole step:
        // 65535.99999999999 becomes 65536 with the nudge and 65535 without it, and the identity
        // test below would miss it.
        value += value >= 0 ? 1e-6 : -1e-6;
        m_glyphTransform[i] = static_cast<int32_t>(std::trunc(value));
    }
    return !(m_glyphTransform[0] == 65536 && m_glyphTransform[1] == 0 && m_glyphTransform[2] == 0 &&
             m_glyphTransform[3] == 65536);
}

// An unsupported count is refused and the previous one stays in force.
bool CTransformRenderer::SetLevels(int levels)
{
    if (FactorOf(levels) == 0)
        return false;
    m_nLevels = levels;
    return true;
}

void CTransformRenderer::SetGlyph(int width, int height, const BYTE* coverage, size_t bytes)
{
    m_nGlyphWidth = width;
    m_nGlyphHeight = height;
    if (coverage != nullptr)
        m_coverage.assign(coverage, coverage + bytes);
    else
        m_coverage.clear();
}

int CTransformRenderer::MakeBitmap()
{
    if (m_coverage.empty() || m_nGlyphWidth <= 0)
        return 0;
    palisk::OwnedBlock made(kUnit);
    if (CreateGlyphDib(m_coverage.data(), m_coverage.size(), m_nGlyphWidth, m_nGlyphHeight,
                       m_nLevels, m_bInvert, made.place()) != VE_SUCCESS)
        return 0;
    // Two-level glyphs take a second step, so the result has 8 bits per pixel for every level
    // count.
    if (m_nLevels == 2) {
        palisk::OwnedBlock expanded(kUnit);
        if (ExpandGlyphDib(made.get(), m_bInvert, expanded.place()) != VE_SUCCESS)
            return 0;
        made.swap(expanded);
    }
    // The old result goes only once the new one is complete, so a failed call leaves it in place.
    palisk::Free(&m_hResult, kUnit);
    m_hResult = made.Release();
    return 1;
}

// The caller owns the handle from here on; a second call gives null until MakeBitmap succeeds
// again.
MemoryHandle CTransformRenderer::TakeResult()
{
    MemoryHandle result = m_hResult;
    m_hResult = nullptr;
    return result;
}
