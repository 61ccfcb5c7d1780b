#pragma once
// One character of a font as a small grey-level glyph bitmap (a packed DIB in a memory block):
// the font made from a request, the glyph asked in 2, 4, 16 or 64 levels through the glyph
// transform, turned over into a DIB's bottom-up rows, and bold or italic synthesised when the
// family has no such style.

#include <model/transform_renderer.h>

#include <palisk.h>
#include <windows.h>

#include <cstdint>
#include <vector>

// The direction angle a transformation gives the x axis, in degrees 0 .. 360.
double DirectionAngleOf(const double matrix[2][2]);

// The bitmap growth and merge offsets of a synthesised bold glyph, by the direction angle.
struct BoldMerge
{
    int growX = 0;
    int growY = 0;
    int count = 0;
    POINT offsets[3] = {};
};
BoldMerge BoldMergeFor(double angle);

// Adds 360 to a negative angle and takes 360 from one above 360, once.
double NormalizeAngle(double degrees);
// The point turned about the centre by the angle in degrees.
void RotatePoint(POINT* out, POINT centre, POINT point, double degrees);

// Answers true when the family lacks a bold style or an italic style; the flags say which.
bool CheckFaceStyles(const char* faceName, BYTE* noBold, BYTE* noItalic);
// (w + 1) / w for the advance w of the character in the font of logFont at weight 400; 1.0,
// the default factor, without a context or for a character that does not advance.
double BoldWidthFactor(const LOGFONTA& logFont, UINT character);

// The shear of a synthesised italic, in degrees of the layer's y-down space.
inline constexpr double kItalicShear = -18.5;

class CAntialiasText : public CTransformRenderer
{
  public:
    CAntialiasText() = default;
    ~CAntialiasText();
    CAntialiasText(const CAntialiasText&) = delete;
    CAntialiasText& operator=(const CAntialiasText&) = delete;

    // The owner's transformation in layer space (y down): x' = m00 x + m01 y, y' = m10 x + m11 y.
    void SetTransformation(double m00, double m10, double m01, double m11);
    const double (&GetTransformation() const)[2][2] { return m_transform; }

    // The size of the bitmap RenderGlyph makes, (0, 0, width, height) with the width rounded
    // up to whole 32-bit rows; false when there is no glyph or no context.
    bool GetGlyphBox(UINT character, RECT* out);
    // The glyph bitmap (it replaces glyphDib and stays the object's); 0 for no glyph or
    // when memory is short.
    MemoryHandle RenderGlyph(UINT character);
    MemoryHandle GetGlyphDib() const { return m_hGlyphDib; }
    // The bitmap is the caller's from now on.
    MemoryHandle TakeGlyphDib();
    const GLYPHMETRICS& GetMetrics() const { return m_metrics; }
    const LOGFONTA& GetLogFont() const { return m_logFont; }
    const MAT2& GetMatrix() const { return m_matrix; }
    // Whether the last set-up synthesises bold or italic.
    bool SynthesisesBold() const { return m_bBold && m_bNoBoldStyle; }
    bool SynthesisesItalic() const { return m_bItalic && m_bNoItalicStyle; }

    // The request.
    const char* m_pszFaceName = nullptr;
    int m_nPositiveMask = 0;
    int m_nLevels = 2;
    int m_nHeight = 0;
    int m_bBold = 0;
    int m_bItalic = 0;
    int m_bUnderline = 0;
    int m_bStrikeout = 0;
    BYTE m_nCharSet = 0;
    // Keep the outline call's top-down rows instead of turning them over.
    bool m_bKeepOrientation = false;

  protected:
    // One merge of a synthesised bold glyph: the source laid at (x, y) into the target, each
    // pixel keeping the larger coverage. Tests record the offsets here.
    virtual void MergeGlyph(BYTE* target, int targetStride, int targetHeight, const BYTE* source,
                            int sourceStride, int width, int height, int x, int y);

  private:
    bool SetUpFont();
    void ReleaseFont();
    UINT GlyphFormat() const;

    double m_transform[2][2] = {{1, 0}, {0, 1}};
    MemoryHandle m_hGlyphDib = nullptr;
    GLYPHMETRICS m_metrics{};
    HDC m_hDC = nullptr;
    HGDIOBJ m_hOldFont = nullptr;
    HFONT m_hFont = nullptr;
    LOGFONTA m_logFont{};
    DWORD m_nOutlineSize = 0;
    MemoryHandle m_hOutline = nullptr;
    BYTE* m_pOutline = nullptr;
    MAT2 m_matrix{};
    BYTE m_bNoBoldStyle = 0;
    BYTE m_bNoItalicStyle = 0;
};

// The LOGFONT both the renderer and the text objects make their fonts from.
void FillGlyphLogFont(LOGFONTA* font, const char* faceName, int height, int weight, BYTE italic,
                      BYTE underline, BYTE strikeout, BYTE charSet);
