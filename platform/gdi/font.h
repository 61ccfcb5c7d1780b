#pragma once
// Fonts: a LOGFONT resolved through the face-substitution table and fontconfig to a font file,
// opened with FreeType at a pixel size. Metrics come from the file's tables (OS/2, hhea, head,
// post) scaled by ppem / unitsPerEm and rounded to the nearest pixel, so that they are the same
// on every machine with the same font files; glyph shapes come from FreeType's hinting.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "windef.h"
#include "wingdi.h"

namespace kinemo::gdi {

struct Dc;

struct GlyphImage
{
    int width = 0;
    int height = 0;
    int left = 0; // pixels right of the pen position
    int top = 0;  // pixels above the baseline
    int pitch = 0;
    std::vector<uint8_t> coverage; // width × height, 0..255 (0 or 255 when monochrome)
};

// 16.16 fixed outline points, y up, relative to the glyph origin.
struct OutlinePoint
{
    int64_t x;
    int64_t y;
    bool on;    // on the curve
    bool cubic; // an off-curve point of a cubic segment
};

struct GlyphOutline
{
    std::vector<std::vector<OutlinePoint>> contours;
};

class FontInstance
{
  public:
    virtual ~FontInstance() = default;
    // Metrics in device pixels.
    virtual const TEXTMETRICA& metrics() const = 0;
    virtual const LOGFONTA& logfont() const = 0;
    virtual const std::string& family() const = 0; // the face actually used
    virtual const std::string& style() const = 0;
    virtual int ppem() const = 0;
    virtual int units_per_em() const = 0;
    virtual uint32_t glyph_index(uint32_t codepoint) const = 0;
    // Advance of a glyph in whole device pixels (unhinted advance, rounded).
    virtual int advance(uint32_t glyph) const = 0;
    // A, B and C widths of a glyph in pixels.
    virtual ABC abc(uint32_t glyph) const = 0;
    // Renders a glyph; angle in tenths of a degree counterclockwise; transform (when given)
    // is a MAT2-like 2 × 2 matrix applied after it. window (when given) limits the pixels
    // rendered to a rectangle relative to the pen position, y growing downwards, so that a
    // huge glyph costs no more than the part of it that can be seen.
    virtual bool render(uint32_t glyph, bool antialias, int angle, const double* transform,
                        GlyphImage& out, const RECT* window = nullptr) const = 0;
    // The outline in 16.16 pixels after the MAT2 transform (identity when null); hinted
    // unless unhinted is set.
    virtual bool outline(uint32_t glyph, bool unhinted, const MAT2* transform,
                         GlyphOutline& out) const = 0;
    // The answer of GetOutlineTextMetricsA: the bytes of an OUTLINETEXTMETRICA and its names.
    virtual std::vector<uint8_t> outline_metrics() const = 0;
    // Underline and strikeout in pixels: position above the baseline (negative below), size.
    virtual void decorations(int& underlinePosition, int& underlineSize, int& strikePosition,
                             int& strikeSize) const = 0;
};

// The font of a DC at its device size (the font height passes through the DC's mapping).
std::shared_ptr<FontInstance> font_for(const Dc& dc);
std::shared_ptr<FontInstance> font_for(const LOGFONTA& logfont, int deviceHeight, int deviceWidth);

// Text of the A functions is UTF-8; bytes that are not UTF-8 read as Windows-1252.
// Each code point comes with the byte offset where it starts.
struct CodePoint
{
    uint32_t value;
    size_t offset;
};
std::vector<CodePoint> decode_text(const char* text, size_t length);

// Installed scalable families, sorted, and the styles of one family.
std::vector<std::string> installed_families();
// The character sets whose scripts a family's fonts cover (fontconfig's coverage, every probe
// character of the script present), Western first, with the scripts' names.
struct FontScript
{
    BYTE charset;
    const char* name;
};
std::vector<FontScript> family_scripts(const std::string& family);
struct InstalledStyle
{
    std::string style;
    int weight;
    bool italic;
    bool fixedPitch;
};
std::vector<InstalledStyle> installed_styles(const std::string& family);
// The family a face name stands for after substitution, or "" when none is installed.
std::string substitute_family(const std::string& face, BYTE pitchAndFamily);

} // namespace kinemo::gdi
