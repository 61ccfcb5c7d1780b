// Glyph bitmaps of single characters through the platform's glyph outline call.

#include <drawing/antialias_text.h>

#include <palisk_guards.h>
#include <vdibcore/dib_view.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

constexpr const char* kUnit = "drawing/antialias_text";

// Splits a signed 16.16 number into its halves. 0x00018000 gives value 1 and fract 0x8000, which
// is 1.5; a negative number such as -0x8000 gives value -1 and fract 0x8000, which is -0.5.
FIXED ToFixed(int32_t value)
{
    const auto bits = static_cast<uint32_t>(value);
    return FIXED{static_cast<WORD>(bits & 0xFFFF), static_cast<SHORT>(int16_t(bits >> 16))};
}

// Both flags start at 1, meaning the style is missing, and a single matching face clears them. A
// family that is not found is therefore reported as having neither style.
struct StyleScan
{
    BYTE noBold = 1;
    BYTE noItalic = 1;
    HDC dc = nullptr;
};

int CALLBACK CollectStyle(const LOGFONTA* font, const TEXTMETRICA*, DWORD type, LPARAM data)
{
    auto* scan = reinterpret_cast<StyleScan*>(data);
    // Raster styles do not count; fontconfig's scalable faces all report as TrueType.
    if ((type & (DEVICE_FONTTYPE | TRUETYPE_FONTTYPE)) == 0)
        return 1;
    // Any weight above normal counts as a bold style, including medium ones.
    if (font->lfWeight > FW_NORMAL)
        scan->noBold = 0;
    if (font->lfItalic)
        scan->noItalic = 0;
    // A nonzero answer keeps the enumeration going, so all faces are seen.
    return 1;
}

// Enumerates again from each face found, this time for all character sets, with CollectStyle doing
// the actual test. The device context travels in the scan because the callback has no other access
// to it.
int CALLBACK ScanFamily(const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM data)
{
    auto* scan = reinterpret_cast<StyleScan*>(data);
    LOGFONTA every = *font;
    every.lfCharSet = DEFAULT_CHARSET;
    EnumFontFamiliesExA(scan->dc, &every, &CollectStyle, data, 0);
    return 1;
}

} // namespace

// Adds or subtracts a single turn, so the input must lie within one turn of the range: -90 gives
// 270 and 450 gives 90. Exactly 360 stays 360.
double NormalizeAngle(double degrees)
{
    if (degrees < 0)
        degrees += 360.0;
    else if (degrees > 360.0)
        degrees -= 360.0;
    return degrees;
}

// With y pointing down, a positive angle turns clockwise on the screen: (10, 0) about the origin
// by 90 degrees gives (0, 10). The point and centre are passed by value, so out may point at the
// caller's original.
void RotatePoint(POINT* out, POINT centre, POINT point, double degrees)
{
    if (out == nullptr)
        return;
    const double r = degrees * std::numbers::pi / 180.0;
    const double x = point.x - centre.x;
    const double y = point.y - centre.y;
    out->x = static_cast<LONG>(std::lround(centre.x + x * std::cos(r) - y * std::sin(r)));
    out->y = static_cast<LONG>(std::lround(centre.y + y * std::cos(r) + x * std::sin(r)));
}

double DirectionAngleOf(const double matrix[2][2])
{
    // (0, 0) and (100, 0) through the transformation.
    const double dx = matrix[0][0] * 100.0;
    const double dy = matrix[1][0] * 100.0;
    return NormalizeAngle(std::atan2(dy, dx) * 180.0 / std::numbers::pi);
}

// Tells how far a glyph grows and where its copies go to imitate bold. Directions along an axis
// use two copies one pixel apart and grow in one dimension. Other angles, such as 30 degrees, use
// three copies and grow by one pixel both ways. No offset exceeds the growth, which MergeGlyph
// depends on.
BoldMerge BoldMergeFor(double angle)
{
    BoldMerge m;
    auto set = [&m](int growX, int growY, std::initializer_list<POINT> offsets) {
        m.growX = growX;
        m.growY = growY;
        m.count = 0;
        for (POINT p : offsets)
            m.offsets[m.count++] = p;
    };
    // A tiny negative angle can round to 360 when normalized, so 360 is treated like 0.
    if (angle == 0.0 || angle == 360.0)
        set(1, 0, {{0, 0}, {1, 0}});
    else if (angle == 180.0)
        set(1, 0, {{1, 0}, {0, 0}});
    else if (angle == 90.0)
        set(0, 1, {{0, 0}, {0, 1}});
    else if (angle == 270.0)
        set(0, 1, {{0, 1}, {0, 0}});
    else if (angle < 90.0)
        set(1, 1, {{0, 0}, {1, 1}, {0, 1}});
    else if (angle < 180.0)
        set(1, 1, {{1, 0}, {0, 1}, {1, 1}});
    else if (angle < 270.0)
        set(1, 1, {{1, 1}, {0, 0}, {1, 0}});
    else
        set(1, 1, {{0, 1}, {1, 0}, {1, 1}});
    return m;
}

// True when at least one of the two styles is missing. An empty or null name, or no screen device
// context, leaves both marked as missing. Either output pointer may be null.
bool CheckFaceStyles(const char* faceName, BYTE* noBold, BYTE* noItalic)
{
    StyleScan scan;
    if (faceName != nullptr && *faceName != '\0') {
        scan.dc = GetDC(nullptr);
        if (scan.dc != nullptr) {
            EnumFontFamiliesA(scan.dc, faceName, &ScanFamily, reinterpret_cast<LPARAM>(&scan));
            ReleaseDC(nullptr, scan.dc);
        }
    }
    if (noBold != nullptr)
        *noBold = scan.noBold;
    if (noItalic != nullptr)
        *noItalic = scan.noItalic;
    return scan.noBold || scan.noItalic;
}

// The ratio by which a character's advance grows when bold is imitated by one extra pixel. A
// regular width of 10 gives 11 / 10 = 1.1. Any failure on the way gives 1.0.
double BoldWidthFactor(const LOGFONTA& logFont, UINT character)
{
    constexpr double kDefaultFactor = 1.0;
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr)
        return kDefaultFactor;
    LOGFONTA regular = logFont;
    regular.lfWeight = FW_NORMAL;
    HFONT font = CreateFontIndirectA(&regular);
    HGDIOBJ old = font != nullptr ? SelectObject(dc, font) : nullptr;
    INT width = 0;
    const BOOL measured = font != nullptr && GetCharWidth32A(dc, character, character, &width);
    // A font must not be deleted while it is selected, so the old object goes back first and the
    // device context goes last.
    if (old != nullptr)
        SelectObject(dc, old);
    if (font != nullptr)
        DeleteObject(font);
    DeleteDC(dc);
    // A character that does not advance (a combining mark) is not widened.
    if (!measured || width <= 0)
        return kDefaultFactor;
    return (width + 1.0) / width;
}

void FillGlyphLogFont(LOGFONTA* font, const char* faceName, int height, int weight, BYTE italic,
                      BYTE underline, BYTE strikeout, BYTE charSet)
{
    *font = LOGFONTA{};
    font->lfHeight = height;
    font->lfWeight = weight;
    font->lfItalic = italic;
    font->lfUnderline = underline;
    font->lfStrikeOut = strikeout;
    font->lfCharSet = charSet;
    font->lfOutPrecision = OUT_TT_PRECIS;
    font->lfClipPrecision = CLIP_LH_ANGLES;
    font->lfQuality = PROOF_QUALITY;
    font->lfPitchAndFamily = 0;
    // Copies at most LF_FACESIZE - 1 characters into a zeroed structure, so the name is terminated
    // even when it was cut.
    if (faceName != nullptr)
        std::strncpy(font->lfFaceName, faceName, LF_FACESIZE - 1);
}

CAntialiasText::~CAntialiasText()
{
    ReleaseFont();
    palisk::Free(&m_hGlyphDib, kUnit);
}

void CAntialiasText::SetTransformation(double m00, double m10, double m01, double m11)
{
    m_transform[0][0] = m00;
    m_transform[1][0] = m10;
    m_transform[0][1] = m01;
    m_transform[1][1] = m11;
}

// Passes ownership to the caller. Without this call the block stays with the object and is freed
// by the next RenderGlyph or the destructor.
MemoryHandle CAntialiasText::TakeGlyphDib()
{
    MemoryHandle dib = m_hGlyphDib;
    m_hGlyphDib = nullptr;
    return dib;
}

// Level counts other than 64, 16 and 4 select the one-bit format, for which RenderGlyph then sets
// 2 levels.
UINT CAntialiasText::GlyphFormat() const
{
    switch (m_nLevels) {
    case 64:
        return GGO_GRAY8_BITMAP;
    case 16:
        return GGO_GRAY4_BITMAP;
    case 4:
        return GGO_GRAY2_BITMAP;
    default:
        return GGO_BITMAP;
    }
}

// Prepares the device context, font and glyph matrix for one outline query. On false nothing stays
// allocated; on true the caller must call ReleaseFont.
bool CAntialiasText::SetUpFont()
{
    ReleaseFont();
    m_hDC = CreateCompatibleDC(nullptr);
    if (m_hDC == nullptr)
        return false;
    // Has to run before the weight and slant are chosen. A style the face lacks is not requested
    // from the font; the regular face is used and the style is added by the slant below or by
    // merging copies.
    CheckFaceStyles(m_pszFaceName, &m_bNoBoldStyle, &m_bNoItalicStyle);
    const int weight = m_bBold && !m_bNoBoldStyle ? FW_BOLD : FW_NORMAL;
    const BYTE italic = m_bItalic && !m_bNoItalicStyle ? 1 : 0;
    FillGlyphLogFont(&m_logFont, m_pszFaceName, m_nHeight, weight, italic, BYTE(m_bUnderline != 0),
                     BYTE(m_bStrikeout != 0), m_nCharSet);

    double t[2][2] = {{m_transform[0][0], m_transform[0][1]},
                      {m_transform[1][0], m_transform[1][1]}};
    if (SynthesisesItalic()) {
        // The slant comes first, in glyph space: x' = x + s y, y down, so the top leans right.
        const double s = std::tan(kItalicShear * std::numbers::pi / 180.0);
        t[0][1] = m_transform[0][0] * s + m_transform[0][1];
        t[1][1] = m_transform[1][0] * s + m_transform[1][1];
    }
    // The glyph transform works with y up: the y-down matrix seen through the flip of y.
    SetMatrix(t[0][0], -t[1][0], -t[0][1], t[1][1]);
    SetTransform();
    // The four numbers are read back in the order eM11, eM12, eM21, eM22, after the conversion
    // above has been made.
    const int32_t* fixed = GetGlyphTransform();
    m_matrix.eM11 = ToFixed(fixed[0]);
    m_matrix.eM12 = ToFixed(fixed[1]);
    m_matrix.eM21 = ToFixed(fixed[2]);
    m_matrix.eM22 = ToFixed(fixed[3]);

    m_hFont = CreateFontIndirectA(&m_logFont);
    if (m_hFont == nullptr) {
        ReleaseFont();
        return false;
    }
    m_hOldFont = SelectObject(m_hDC, m_hFont);
    return true;
}

// The font is selected out before it is deleted, and the device context goes last. Clearing the
// members allows repeated calls and calls after a partial setup.
void CAntialiasText::ReleaseFont()
{
    if (m_hDC != nullptr && m_hOldFont != nullptr)
        SelectObject(m_hDC, m_hOldFont);
    m_hOldFont = nullptr;
    if (m_hFont != nullptr)
        DeleteObject(m_hFont);
    m_hFont = nullptr;
    if (m_hDC != nullptr)
        DeleteDC(m_hDC);
    m_hDC = nullptr;
}

// Measures without drawing: a null buffer makes the outline call return only size and metrics. A
// character without pixels, such as a space, gives false.
bool CAntialiasText::GetGlyphBox(UINT character, RECT* out)
{
    if (out == nullptr || !SetUpFont())
        return false;
    GLYPHMETRICS metrics{};
    const DWORD size =
        GetGlyphOutlineA(m_hDC, character, GlyphFormat(), &metrics, 0, nullptr, &m_matrix);
    // Released before the result is tested, so both returns below leave nothing behind.
    ReleaseFont();
    if (size == GDI_ERROR || size == 0)
        return false;
    m_metrics = metrics;
    // Turns the origin from the distance of the top above the baseline into that of the baseline
    // above the bottom: a box of 20 rows with an origin of 15 gives 5.
    if (!m_bKeepOrientation)
        m_metrics.gmptGlyphOrigin.y = LONG(metrics.gmBlackBoxY) - metrics.gmptGlyphOrigin.y;
    int width = int(metrics.gmBlackBoxX);
    int height = int(metrics.gmBlackBoxY);
    if (SynthesisesBold()) {
        const BoldMerge merge = BoldMergeFor(DirectionAngleOf(m_transform));
        width += merge.growX;
        height += merge.growY;
    }
    *out = RECT{0, 0, (width * 8 + 31) / 32 * 4, height};
    return true;
}

// Lays one copy of the glyph into the target, keeping the larger value where copies overlap, so
// their order does not matter. Rows outside the target are skipped, but columns are not checked: x
// + width has to fit into the target's stride.
void CAntialiasText::MergeGlyph(BYTE* target, int targetStride, int targetHeight,
                                const BYTE* source, int sourceStride, int width, int height, int x,
                                int y)
{
    for (int row = 0; row < height; ++row) {
        const int to = row + y;
        if (to < 0 || to >= targetHeight)
            continue;
        const BYTE* from = source + size_t(row) * size_t(sourceStride);
        BYTE* into = target + size_t(to) * size_t(targetStride) + x;
        for (int column = 0; column < width; ++column)
            into[column] = std::max(into[column], from[column]);
    }
}

// Queries the size, fetches the outline, builds a DIB from it, puts the rows into DIB order and
// adds imitated bold. The returned handle still belongs to this object until TakeGlyphDib is
// called. Null means that a step failed or that the character has no pixels, and the previous
// glyph is gone in that case too.
MemoryHandle CAntialiasText::RenderGlyph(UINT character)
{
    palisk::Free(&m_hGlyphDib, kUnit);
    if (!SetUpFont())
        return nullptr;
    const UINT format = GlyphFormat();
    GLYPHMETRICS metrics{};
    m_nOutlineSize = GetGlyphOutlineA(m_hDC, character, format, &metrics, 0, nullptr, &m_matrix);
    if (m_nOutlineSize == GDI_ERROR || m_nOutlineSize == 0) {
        ReleaseFont();
        return nullptr;
    }
    m_hOutline = palisk::Allocate(m_nOutlineSize, palisk::kMoveableZeroed, kUnit);
    bool made = false;
    if (m_hOutline != nullptr) {
        // The inner scope unlocks the block before it is freed below; m_pOutline is valid only
        // within it.
        palisk::LockedBlock data(m_hOutline, kUnit);
        m_pOutline = data.data();
        if (m_pOutline != nullptr &&
            GetGlyphOutlineA(m_hDC, character, format, &metrics, m_nOutlineSize, m_pOutline,
                             &m_matrix) != GDI_ERROR) {
            m_metrics = metrics;
            SetLevels(format == GGO_BITMAP ? 2 : m_nLevels);
            SetInvert(m_nPositiveMask ? TRUE : FALSE);
            SetGlyph(int(metrics.gmBlackBoxX), int(metrics.gmBlackBoxY), m_pOutline,
                     m_nOutlineSize);
            made = MakeBitmap() != 0;
            // Withdraws the outline pointer, because the memory behind it is about to be freed.
            SetGlyph(0, 0, nullptr, 0);
        }
        m_pOutline = nullptr;
    }
    palisk::Free(&m_hOutline, kUnit);
    ReleaseFont();
    if (!made)
        return nullptr;
    palisk::OwnedBlock glyph(TakeResult(), kUnit);

    vdibcore::DibView view(glyph.get(), kUnit);
    if (!view)
        return nullptr;
    const int width = int(view.width());
    const int height = int(view.height());
    const uint64_t stride = view.stride();
    if (!m_bKeepOrientation) {
        // The outline call's rows come top first; a DIB keeps its bottom row first.
        std::vector<BYTE> swap(stride);
        // Swaps rows from the outside in; with an odd height the middle row stays where it is.
        for (int r = 0; r < height / 2; ++r) {
            BYTE* a = view.StorageRow(r);
            BYTE* b = view.StorageRow(height - 1 - r);
            std::memcpy(swap.data(), a, stride);
            std::memcpy(a, b, stride);
            std::memcpy(b, swap.data(), stride);
        }
        m_metrics.gmptGlyphOrigin.y = LONG(metrics.gmBlackBoxY) - metrics.gmptGlyphOrigin.y;
    }

    if (SynthesisesBold()) {
        const BoldMerge merge = BoldMergeFor(DirectionAngleOf(m_transform));
        // Room for the shifted copies: a glyph 10 wide and 20 high at 30 degrees becomes 11 by 21.
        const int grownWidth = width + merge.growX;
        const int grownHeight = height + merge.growY;
        const uint64_t grownStride = (uint64_t(grownWidth) * 8 + 31) / 32 * 4;
        // The empty pixels only serve to create a DIB of the grown size; its rows are overwritten
        // at the end.
        std::vector<BYTE> blank(size_t(grownStride * uint64_t(grownHeight)), 0);
        palisk::OwnedBlock grown(kUnit);
        if (CreateGlyphDib(blank.data(), blank.size(), grownWidth, grownHeight, 64,
                           m_nPositiveMask ? TRUE : FALSE, grown.place()) != VE_SUCCESS)
            return nullptr;
        {
            vdibcore::DibView into(grown.get(), kUnit);
            if (!into)
                return nullptr;
            // Merged in top-down rows, so that the offsets read as on the screen.
            std::vector<BYTE> source(size_t(stride) * size_t(height));
            for (int r = 0; r < height; ++r)
                std::memcpy(source.data() + size_t(r) * stride, view.RowFromTop(r), stride);
            std::vector<BYTE> target(size_t(grownStride) * size_t(grownHeight), 0);
            for (int i = 0; i < merge.count; ++i)
                MergeGlyph(target.data(), int(grownStride), grownHeight, source.data(), int(stride),
                           width, height, merge.offsets[i].x, merge.offsets[i].y);
            for (int r = 0; r < grownHeight; ++r)
                std::memcpy(into.RowFromTop(r), target.data() + size_t(r) * grownStride,
                            grownStride);
        }
        // The old block is unlocked before the exchange, because grown takes it over and releases
        // it at the end of this branch.
        view.Unlock();
        glyph.swap(grown);
    } else {
        view.Unlock();
    }
    m_hGlyphDib = glyph.Release();
    return m_hGlyphDib;
}
