#pragma once
// The glyph renderer's bitmap side: a 2 x 2 transform turned into the 16.16 glyph transform,
// and the coverage buffer of a rasterised glyph turned into a packed DIB, 8-bit grey or, with
// two levels, 1-bit finished into 8-bit 0/255.

#include <palisk.h>
#include <veloq_error.h>
#include <windef.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class CTransformRenderer
{
  public:
    // The glyph outline call's coverage levels.
    static constexpr int kDefaultLevels = 64;

    CTransformRenderer() = default;
    ~CTransformRenderer();
    CTransformRenderer(const CTransformRenderer&) = delete;
    CTransformRenderer& operator=(const CTransformRenderer&) = delete;

    void SetMatrix(double m00, double m10, double m01, double m11)
    {
        m_matrix[0][0] = m00;
        m_matrix[1][0] = m10;
        m_matrix[0][1] = m01;
        m_matrix[1][1] = m11;
    }
    void SetOffsets(double x, double y)
    {
        m_offset[0] = x;
        m_offset[1] = y;
    }
    // Builds the 16.16 glyph transform; true when it is other than the identity. Elements are
    // normalised first: a value that is not finite becomes 0 and values are clamped to what
    // 16.16 holds. The identity test compares the 16.16 values, each element x 65536 truncated
    // after 1e-6 of rounding dust is dropped, so that 1 +- 1e-12 counts as 1.
    bool SetTransform();
    // Element (0,0), (1,0), (0,1), (1,1).
    const int32_t* GetGlyphTransform() const { return m_glyphTransform; }

    // 2, 4, 16 or 64; false for another count (nothing changes).
    bool SetLevels(int levels);
    int GetLevels() const { return m_nLevels; }
    void SetInvert(BOOL invert) { m_bInvert = invert ? 1 : 0; }
    // The glyph's size and its coverage rows as the outline call gives them (rows of the DIB
    // stride, top row first; they are not turned here).
    void SetGlyph(int width, int height, const BYTE* coverage, size_t bytes);

    // CreateGlyphDib, then for two levels ExpandGlyphDib; 1 when the result was made.
    int MakeBitmap();
    MemoryHandle GetResult() const { return m_hResult; }
    // The result is the caller's from now on.
    MemoryHandle TakeResult();

  private:
    double m_matrix[2][2] = {{1, 0}, {0, 1}};
    double m_offset[2] = {0, 0};
    int32_t m_glyphTransform[4] = {65536, 0, 0, 65536};
    int m_nLevels = kDefaultLevels;
    BYTE m_bInvert = 0;
    int m_nGlyphWidth = 0;
    int m_nGlyphHeight = 0;
    std::vector<BYTE> m_coverage;
    MemoryHandle m_hResult = nullptr;
};

// The glyph DIB of a coverage buffer: 1-bit for 2 levels (black and white, white and black
// without invert), else 8-bit
// with the inverted grey ramp (255 - i; the plain ramp with invert). Non-zero values v become
// v x factor - 1 with factor 4, 16 or 64 for 64, 16 or 4 levels (at most 255). The buffer is
// copied byte by byte, as much as the pixel area holds. VE_INVALID_PARAMETER without a buffer,
// a size outside 1..65535 or another level count.
VeloqErrorCode CreateGlyphDib(const BYTE* coverage, size_t bytes, int width, int height, int levels,
                              BOOL invert, MemoryHandle* result);
// An 8-bit image of a 1-bit glyph DIB: set bits 255, clear ones 0, the table as for 8 bits.
VeloqErrorCode ExpandGlyphDib(MemoryHandle glyph, BOOL invert, MemoryHandle* result);
