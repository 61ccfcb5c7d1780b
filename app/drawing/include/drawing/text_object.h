#pragma once
// Text on a vector layer: one object per character with its font, its position, the metrics it
// measured and the outline of its glyph (straight pieces as corners, quadratic pieces as cubic
// segments), drawn as a grey-level glyph or from the outline, underline and strike-out added as
// filled rectangles. Line breaks are objects too: they have metrics but no glyph.

#include <drawing/vector_shapes.h>

#include <afxstr.h>
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class CAntialiasText;

// The face a new font starts with.
inline constexpr const char kDefaultFaceName[] = "DejaVu Sans";
// The string resource of a new text object's label, and the label when the module lacks it.
inline constexpr UINT kTextLabelString = 3;
inline constexpr const char kDefaultTextLabel[] = "Text";
inline constexpr uint32_t kTextObjectsPerBlock = 24;

class CFontInfo
{
  public:
    CFontInfo() = default;
    CFontInfo(const CFontInfo&) = default;
    CFontInfo& operator=(const CFontInfo&) = default;
    virtual ~CFontInfo() = default;

    BYTE italic = 0;
    BYTE strikeout = 0;
    BYTE underline = 0;
    int32_t size = 10;
    int32_t weight = 400;
    int32_t charSet = 0;
    // Extra width; when positive it lengthens underline and strike-out by as many pixels.
    double spacing = 0.0;
    int32_t value1 = 0;
    int32_t value2 = 0;
    BYTE flag = 0;
    CString faceName = kDefaultFaceName;
};

// The packed font record: italic, strikeout, underline, size, weight, charSet, spacing, the
// byte, then the face name in 256 bytes, zero-terminated.
inline constexpr size_t kFontRecordSize = 280;
void WriteFontRecord(const CFontInfo& font, uint8_t out[kFontRecordSize]);
// False for fewer than 280 bytes, a face name without its terminator, a spacing that is not
// finite or a size outside 1 .. kLargestFontSize (a glyph is drawn at that many pixels).
inline constexpr int32_t kLargestFontSize = 2000;
bool ReadFontRecord(const uint8_t* data, size_t size, CFontInfo* font);

// 16.16 outline points: x = v / 65536, y = -v / 65536 (the outline's y runs up).
PathPoint FixedToPoint(const POINTFX& point);
int32_t FixedValue(const FIXED& value);
// The integer mean of two 16.16 values.
int32_t FixedMidpoint(int32_t a, int32_t b);
bool PointEquals(const PathPoint& a, const PathPoint& b);

// Appends the figures of a native outline buffer (polygon headers with line, quadratic and
// cubic records) to the path: every contour closed, a last node on the start point folded
// into the first. Reads only within size bytes. 0; VE_OUT_OF_MEMORY when a node cannot be
// stored (the path keeps what was built); VE_FILE_CORRUPTED for a record that does not fit
// its polygon or the buffer, or of a type it does not know (what came before stays).
int BuildOutlineFromRecords(const uint8_t* data, size_t size, CVectorPath* path);

// A matrix of the layer's plane: x' = m[0][0] x + m[0][1] y + m[0][2], y' likewise.
struct TextTransform
{
    double m[2][3] = {{1, 0, 0}, {0, 1, 0}};
};

class CTextObject : public CPathShape
{
  public:
    explicit CTextObject(CGroupObject* parent);
    ~CTextObject() override;

    int GetType() const override { return VECTOR_KIND_TEXT; }

    // Measures the font and rebuilds the outline; 0 or VE_OUT_OF_MEMORY.
    int BuildGlyphOutline(bool highPrecision);
    // The decorations from the font's outline metrics: an underscore position made negative
    // (0 is one pixel below the baseline), a strike-out at half the ascent when 0, sizes of 0
    // one pixel.
    void SetDecorationMetrics(int underscorePosition, int underscoreSize, int strikeoutPosition,
                              int strikeoutSize);
    // Appends the underline and strike-out rectangles (glyph coordinates) to target.
    void BuildDecorations(CPathNodeArray* target) const;
    int GetCharacter(uint32_t* code) const;
    void SetCharacter(uint32_t code) { m_nCharacter = code; }
    // The target must be a text object (else VE_INVALID_PARAMETER); flag 0x10 copies the
    // character, the font and the measured metrics too.
    int CopyTo(CVectorObject* target, int a, int flags) const;
    // A copy through CopyTo; null when memory is short or the copy fails.
    CTextObject* Clone(int a, int flags) const;
    void MoveBy(PathPoint offset, bool flag);
    void TransformBy(const TextTransform& matrix, bool flag);
    void GetBounds(RECT* out, bool recompute) override;
    // The glyph box at the origin; with withDecorations the decoration rectangles are added.
    // False (out empty) for line breaks, space and characters without a glyph.
    bool GetGlyphBounds(RECT* out, bool flag, bool withDecorations);
    // Draws the character into the target: its glyph in the fill colour, or the filled
    // outline in outline mode; then underline and strike-out.
    int RenderCharacter(const CVectorDrawTarget* target);
    int Draw(const CVectorDrawTarget* target, bool flag) override;
    void FillGlyphRequest(CAntialiasText* request) const;

    // The font record at 0, the base's record from 280 on.
    int WriteRecord(std::vector<uint8_t>* record, int32_t linkNumber) const;
    bool HasSameStyle(const uint8_t* record, size_t size) const;
    void GetStorageSize(CMemoryUseRecord* info) const;
    uint64_t AddMemoryUse(CMemoryUseRecord* record) const override;

    static bool IsLineBreak(uint32_t code) { return code == 13 || code == 10 || code == 11; }

    PathPoint m_origin;
    CVectorPath m_outline;
    CFontInfo m_font;
    int32_t m_nValue2 = 0;
    uint32_t m_nCharacter = 0;
    int32_t m_nAdvance = 0;
    int32_t m_nAscent = 0;
    int32_t m_nDescent = 0;
    int32_t m_nUnderlinePosition = 0;
    int32_t m_nUnderlineThickness = 0;
    int32_t m_nStrikeoutPosition = 0;
    int32_t m_nStrikeoutThickness = 0;

    KINEMO_DECLARE_POOLED(CTextObject)
};
