// Text objects: glyph outlines from the native outline records, metrics, decorations, drawing
// and the font record.

#include <drawing/text_object.h>

#include <drawing/antialias_text.h>
#include <drawing/paint_tools.h>
#include <drawing/vector_archive.h>

#include <palisk_guards.h>
#include <vdibcore/dib_view.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

KINEMO_IMPLEMENT_POOLED(CTextObject, kTextObjectsPerBlock, "CTextObject")

namespace {

constexpr const char* kUnit = "drawing/text_object";

// Writes the low byte first whatever the machine's byte order, so 0x01020304 becomes 04 03 02 01.
// Going byte by byte also allows unaligned places such as offset 3 of the font record.
template <typename T> void Put(uint8_t* at, T value)
{
    for (size_t i = 0; i < sizeof(T); ++i)
        at[i] = uint8_t(uint64_t(value) >> (8 * i));
}

// The reverse of Put. The final conversion restores the sign: four FF bytes read as int32_t give
// -1.
template <typename T> T Get(const uint8_t* at)
{
    uint64_t v = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        v |= uint64_t(at[i]) << (8 * i);
    return T(v);
}

void PutDouble(uint8_t* at, double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    Put<uint64_t>(at, bits);
}

double GetDouble(const uint8_t* at)
{
    const uint64_t bits = Get<uint64_t>(at);
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

// Reads the 8 bytes of a point: for x and then for y, the fraction comes first and the whole part
// second, 2 bytes each.
POINTFX ReadPointFx(const uint8_t* at)
{
    POINTFX p;
    p.x.fract = Get<uint16_t>(at);
    p.x.value = static_cast<SHORT>(Get<uint16_t>(at + 2));
    p.y.fract = Get<uint16_t>(at + 4);
    p.y.value = static_cast<SHORT>(Get<uint16_t>(at + 6));
    return p;
}

// A point in 16.16 fixed point. Curve midpoints are worked out in this form and converted only
// afterwards.
struct FixedPoint
{
    int32_t x;
    int32_t y;
};

FixedPoint ToFixedPoint(const POINTFX& p)
{
    return {FixedValue(p.x), FixedValue(p.y)};
}

// Font coordinates grow upwards and image coordinates downwards, so y changes sign: 98304, 131072
// becomes (1.5, -2.0). Dividing by 65536 is exact in a double, which lets Close compare points for
// equality.
PathPoint FixedPointToPoint(FixedPoint p)
{
    return {p.x / 65536.0, -p.y / 65536.0};
}

// The outline builder's state for one buffer.
class OutlineBuilder
{
  public:
    // The path is borrowed, not owned. Last, and with it Curve and Close, need at least one node,
    // so each polygon adds its start point first.
    explicit OutlineBuilder(CVectorPath* path) : m_path(path) {}

    // False when the node could not be stored (it is freed).
    bool Add(PathNode* node)
    {
        if (node == nullptr)
            return false;
        if (m_path->AddNodeAtSelection(node) == VE_OUT_OF_MEMORY) {
            delete node;
            return false;
        }
        return true;
    }
    PathNode* Last() const { return m_path->GetPathNode(m_path->GetCount() - 1); }

    // A cubic segment from the last node: its out-handle, then the new node.
    bool Curve(const PathPoint& h1, const PathPoint& h2, const PathPoint& end)
    {
        // The handle must be set before the new node is added, because afterwards Last would be
        // the new node and not the start of the curve.
        Last()->outHandle = h1;
        return Add(new PathNode(end, h2, end));
    }

    // Closes the polygon whose first node is at index first.
    void Close(int32_t first)
    {
        // A contour that returns to its start would hold that point twice. The repeated node is
        // dropped, and its in-handle passes to the start first so that the closing curve keeps its
        // shape. A, B, C, A becomes A, B, C with C marked as closing. A contour that ends
        // elsewhere just has its last node marked.
        PathNode* start = m_path->GetPathNode(first);
        PathNode* last = Last();
        if (last != start && PointEquals(last->anchor, start->anchor)) {
            start->inHandle = last->inHandle;
            m_path->DeletePathNode(last);
            Last()->flags |= kNodeClosing;
        } else {
            last->flags |= kNodeClosing;
        }
    }

  private:
    CVectorPath* m_path;
};

} // namespace

int32_t FixedValue(const FIXED& value)
{
    // Joins the signed whole part and the fraction. For -0.5 the parts are -1 and 0x8000, which
    // give 0xFFFF8000, or -32768. The shift is done unsigned so that a negative whole part is not
    // shifted as a signed number.
    return int32_t(uint32_t(uint16_t(value.value)) << 16 | value.fract);
}

PathPoint FixedToPoint(const POINTFX& point)
{
    return FixedPointToPoint(ToFixedPoint(point));
}

int32_t FixedMidpoint(int32_t a, int32_t b)
{
    // The sum is formed in 64 bits, as two large coordinates could overflow 32. The division
    // rounds towards zero, so -3 and 0 give -1.
    return int32_t((int64_t(a) + int64_t(b)) / 2);
}

bool PointEquals(const PathPoint& a, const PathPoint& b)
{
    return a.x == b.x && a.y == b.y;
}

// Turns the native glyph records into path nodes, one polygon after another, and adds them to what
// the path already holds. Each length is checked before the bytes behind it are read. On an error
// the nodes added so far stay in the path, so the caller decides what to do with them. An empty
// buffer succeeds and adds nothing.
int BuildOutlineFromRecords(const uint8_t* data, size_t size, CVectorPath* path)
{
    if (path == nullptr || (data == nullptr && size != 0))
        return VE_INVALID_PARAMETER;
    constexpr size_t kHeaderBytes = 16; // cb, dwType, pfxStart
    OutlineBuilder builder(path);
    size_t at = 0;
    while (at < size) {
        if (size - at < kHeaderBytes)
            return VE_FILE_CORRUPTED;
        const uint32_t cb = Get<uint32_t>(data + at);
        const uint32_t type = Get<uint32_t>(data + at + 4);
        // The lower bound on cb also makes sure that the loop moves on, and the upper bound keeps
        // the polygon inside the buffer. Comparing with size - at avoids a sum that could wrap.
        if (type != TT_POLYGON_TYPE || cb < kHeaderBytes || cb > size - at)
            return VE_FILE_CORRUPTED;
        const size_t end = at + cb;
        FixedPoint current = ToFixedPoint(ReadPointFx(data + at + 8));
        // The path may already hold other contours, so Close is told where this one begins.
        const int32_t first = path->GetCount();
        if (!builder.Add(new PathNode(FixedPointToPoint(current))))
            return VE_OUT_OF_MEMORY;
        size_t record = at + kHeaderBytes;
        while (record < end) {
            if (end - record < 4)
                return VE_FILE_CORRUPTED;
            const uint16_t kind = Get<uint16_t>(data + record);
            const uint16_t count = Get<uint16_t>(data + record + 2);
            const uint8_t* points = data + record + 4;
            // A curve record is 4 bytes plus 8 for each point, so 3 points take 28. A record
            // without points is refused.
            if (count == 0 || uint64_t(count) * 8 > end - record - 4)
                return VE_FILE_CORRUPTED;
            auto point = [&](int i) { return ToFixedPoint(ReadPointFx(points + 8 * i)); };
            switch (kind) {
            case TT_PRIM_LINE:
                // Each point of a polyline becomes a corner, and the last one is the start of the
                // next record.
                for (int i = 0; i < count; ++i) {
                    current = point(i);
                    if (!builder.Add(new PathNode(FixedPointToPoint(current))))
                        return VE_OUT_OF_MEMORY;
                }
                break;
            case TT_PRIM_QSPLINE:
                if (count == 1) {
                    // A lone control point is no curve: a straight piece to it.
                    current = point(0);
                    if (!builder.Add(new PathNode(FixedPointToPoint(current))))
                        return VE_OUT_OF_MEMORY;
                    break;
                }
                // All points but the last are control points, and between two neighbouring
                // controls the curve passes through their midpoint. With B1, B2 and E, the first
                // piece ends midway between B1 and B2, and the second has control B2 and ends at
                // E.
                for (int i = 0; i + 1 < count; ++i) {
                    const FixedPoint b = point(i);
                    const FixedPoint next = point(i + 1);
                    const FixedPoint c =
                        i + 1 == count - 1
                            ? next
                            : FixedPoint{FixedMidpoint(b.x, next.x), FixedMidpoint(b.y, next.y)};
                    const PathPoint pa = FixedPointToPoint(current);
                    const PathPoint pb = FixedPointToPoint(b);
                    const PathPoint pc = FixedPointToPoint(c);
                    // Raises the quadratic piece to a cubic of the same shape, with each handle
                    // two thirds of the way from its end towards the control. On one axis, 0, 3, 6
                    // give handles at 2 and 4.
                    const PathPoint h1{(pa.x + 2 * pb.x) / 3, (pa.y + 2 * pb.y) / 3};
                    const PathPoint h2{(2 * pb.x + pc.x) / 3, (2 * pb.y + pc.y) / 3};
                    if (!builder.Curve(h1, h2, pc))
                        return VE_OUT_OF_MEMORY;
                    // The next piece starts where this one ended, so the end is kept in fixed
                    // point.
                    current = c;
                }
                break;
            case TT_PRIM_CSPLINE:
                // Cubic faces give their curves as they are: two controls and an end.
                if (count % 3 != 0)
                    return VE_FILE_CORRUPTED;
                for (int i = 0; i < count; i += 3) {
                    current = point(i + 2);
                    if (!builder.Curve(FixedPointToPoint(point(i)), FixedPointToPoint(point(i + 1)),
                                       FixedPointToPoint(current)))
                        return VE_OUT_OF_MEMORY;
                }
                break;
            default:
                return VE_FILE_CORRUPTED;
            }
            record += 4 + size_t(count) * 8;
        }
        // Only when all records of the polygon are in can its last node be compared with its
        // first.
        builder.Close(first);
        at = end;
    }
    return VE_SUCCESS;
}

// The layout is fixed by byte offset: three style bytes, size at 3, weight at 7, character set at
// 11, spacing at 15, the flag at 23 and the face name from 24. ReadFontRecord and HasSameStyle
// depend on the same offsets.
void WriteFontRecord(const CFontInfo& font, uint8_t out[kFontRecordSize])
{
    // Clears the whole record first, so the bytes after the name are zero and equal fonts give
    // equal records.
    std::memset(out, 0, kFontRecordSize);
    out[0] = font.italic;
    out[1] = font.strikeout;
    out[2] = font.underline;
    Put<uint32_t>(out + 3, uint32_t(font.size));
    Put<uint32_t>(out + 7, uint32_t(font.weight));
    Put<uint32_t>(out + 11, uint32_t(font.charSet));
    PutDouble(out + 15, font.spacing);
    out[23] = font.flag;
    // At most 255 bytes of the name are written, which leaves a zero within the 256 bytes that
    // ReadFontRecord searches.
    const size_t length = std::min<size_t>(size_t(font.faceName.GetLength()), 255);
    std::memcpy(out + 24, static_cast<const char*>(font.faceName), length);
}

bool ReadFontRecord(const uint8_t* data, size_t size, CFontInfo* font)
{
    if (data == nullptr || font == nullptr || size < kFontRecordSize)
        return false;
    const auto* face = reinterpret_cast<const char*>(data + 24);
    const size_t length = strnlen(face, 256);
    const double spacing = GetDouble(data + 15);
    const int32_t fontSize = Get<int32_t>(data + 3);
    // Refuses a name without a terminator, a spacing that is infinite or not a number, and a size
    // outside 1 to kLargestFontSize. These checks come before the first write, so a refused record
    // leaves the caller's font as it was.
    if (length == 256 || !std::isfinite(spacing) || fontSize < 1 || fontSize > kLargestFontSize)
        return false;
    font->italic = data[0];
    font->strikeout = data[1];
    font->underline = data[2];
    font->size = fontSize;
    font->weight = Get<int32_t>(data + 7);
    font->charSet = Get<int32_t>(data + 11);
    font->spacing = spacing;
    font->flag = data[23];
    font->faceName = CString(face, int(length));
    return true;
}

CTextObject::CTextObject(CGroupObject* parent) : CPathShape(parent)
{
    char label[256];
    // The label comes from the string resource when there is one, else from the built-in default.
    if (LoadStringA(nullptr, kTextLabelString, label, sizeof label) > 0)
        SetLabel(CString(label));
    else
        SetLabel(CString(kDefaultTextLabel));
    SetFilled(1);
    SetStroked(0);
}

CTextObject::~CTextObject()
{
    m_outline.RemoveAllNodes();
}

int CTextObject::GetCharacter(uint32_t* code) const
{
    if (code != nullptr)
        *code = m_nCharacter;
    return VE_SUCCESS;
}

// Measures the current character in a memory device context and rebuilds the outline, advance,
// ascent, descent and decoration metrics from it. Metrics are taken at the real font size, before
// remake may swap in a larger font for the outline. The outline is left relative to the origin,
// and the drawing code moves a copy of it.
int CTextObject::BuildGlyphOutline(bool highPrecision)
{
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr)
        return VE_OUT_OF_MEMORY;
    BYTE noBold = 1;
    BYTE noItalic = 1;
    CheckFaceStyles(m_font.faceName, &noBold, &noItalic);
    // Bold is made here only when the face has none of its own. The font is then requested in
    // normal weight, so that the system does not thicken it as well.
    const bool syntheticBold = m_font.weight > FW_NORMAL && noBold;
    LOGFONTA logFont;
    // A negative height asks for the size of the characters themselves, without the internal
    // leading that a positive cell height would include.
    FillGlyphLogFont(&logFont, m_font.faceName, -m_font.size,
                     syntheticBold ? FW_NORMAL : m_font.weight, m_font.italic, m_font.underline,
                     m_font.strikeout, BYTE(m_font.charSet));
    const double amount = syntheticBold ? BoldWidthFactor(logFont, m_nCharacter) : 1.0;
    m_outline.RemoveAllNodes();

    int result = VE_SUCCESS;
    HFONT font = CreateFontIndirectA(&logFont);
    HGDIOBJ old = font != nullptr ? SelectObject(dc, font) : nullptr;
    // Swaps the font for one of another height. The old font must be out of the device context
    // before it is deleted. The lambda works on the outer variables, so the cleanup at the end
    // releases whichever font is current.
    auto remake = [&](int height) {
        SelectObject(dc, old);
        DeleteObject(font);
        logFont.lfHeight = height;
        font = CreateFontIndirectA(&logFont);
        old = font != nullptr ? SelectObject(dc, font) : nullptr;
    };
    TEXTMETRICA metrics{};
    if (font != nullptr && GetTextMetricsA(dc, &metrics)) {
        m_nAscent = metrics.tmAscent;
        m_nDescent = metrics.tmDescent;
    }
    // Line breaks have no glyph: their outline stays empty, and only ascent and descent are
    // updated.
    if (font != nullptr && !IsLineBreak(m_nCharacter)) {
        INT width = 0;
        GetCharWidth32A(dc, m_nCharacter, m_nCharacter, &width);
        m_nAdvance = width + (syntheticBold ? 1 : 0);
        if (m_font.underline || m_font.strikeout) {
            // The first call only asks for the size, since the strings that follow the structure
            // make its length vary by font. A size below the bare structure skips the decoration
            // metrics.
            const UINT bytes = GetOutlineTextMetricsA(dc, 0, nullptr);
            palisk::OwnedBlock block(bytes >= sizeof(OUTLINETEXTMETRICA)
                                         ? palisk::Allocate(bytes, palisk::kMoveableZeroed, kUnit)
                                         : nullptr,
                                     kUnit);
            palisk::LockedBlock data(block.get(), kUnit);
            if (data && GetOutlineTextMetricsA(
                            dc, bytes, reinterpret_cast<OUTLINETEXTMETRICA*>(data.data())) != 0) {
                OUTLINETEXTMETRICA otm;
                std::memcpy(&otm, data.data(), sizeof otm);
                SetDecorationMetrics(otm.otmsUnderscorePosition, int(otm.otmsUnderscoreSize),
                                     otm.otmsStrikeoutPosition, int(otm.otmsStrikeoutSize));
            }
        }
        // Takes the outline at a height of 1000, where hinting and rounding matter less, to be
        // scaled back to the font size below.
        if (highPrecision)
            remake(-1000);
        // A FIXED holds its fraction first, so {0, 1} is 1.0 and the matrix changes nothing.
        const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
        bool fallBack = false;
        palisk::OwnedBlock outline(kUnit);
        DWORD size = 0;
        // When the font gives no outline data the first time, one more attempt follows at height
        // 200. The loop also ends if that font cannot be made.
        for (int attempt = 0; attempt < 2 && font != nullptr; ++attempt) {
            GLYPHMETRICS gm{};
            size = GetGlyphOutlineA(dc, m_nCharacter, GGO_NATIVE, &gm, 0, nullptr, &identity);
            if (size != GDI_ERROR && size != 0) {
                outline.Reset(palisk::Allocate(uint64_t(size) + 8, palisk::kMoveableZeroed, kUnit));
                palisk::LockedBlock data(outline.get(), kUnit);
                if (!data) {
                    result = VE_OUT_OF_MEMORY;
                    break;
                }
                if (GetGlyphOutlineA(dc, m_nCharacter, GGO_NATIVE, &gm, size, data.data(),
                                     &identity) != GDI_ERROR) {
                    const int built = BuildOutlineFromRecords(data.data(), size, &m_outline);
                    // Only a lack of memory becomes the result of the whole call.
                    if (built == VE_OUT_OF_MEMORY)
                        result = built;
                    break;
                }
            }
            if (attempt == 0) {
                fallBack = true;
                remake(-200);
            }
            size = 0;
        }
        if (m_outline.GetCount() > 0) {
            // Brings the outline from height 200 back to the font size: for size 50 the factor is
            // 0.25.
            if (fallBack)
                m_outline.ScaleNodes(m_font.size / 200.0, m_font.size / 200.0);
            if (highPrecision) {
                m_outline.ScaleNodes(m_font.size / 1000.0, m_font.size / 1000.0);
                m_outline.ClassifyNodes();
            }
            // A synthesised bold is a little wider about its centre and half a pixel right.
            if (syntheticBold) {
                // ScaleSelectedNodes works on selected nodes, so the whole outline is selected for
                // the widening and deselected again.
                for (int32_t i = 0; i < m_outline.GetCount(); ++i)
                    m_outline.GetPathNode(i)->flags |= kNodeSelected;
                m_outline.ScaleSelectedNodes(amount);
                m_outline.DeselectAllNodes();
                m_outline.TranslateNodes(0.5, 0.0);
            }
            m_outline.DeselectAllNodes();
        }
    }
    // The font must be out of the device context before it is deleted, and the context goes last.
    if (old != nullptr)
        SelectObject(dc, old);
    if (font != nullptr)
        DeleteObject(font);
    DeleteDC(dc);
    Changed();
    return result;
}

void CTextObject::SetDecorationMetrics(int underscorePosition, int underscoreSize,
                                       int strikeoutPosition, int strikeoutSize)
{
    // Underline positions are kept negative, meaning below the baseline: 3 becomes -3, 0 becomes
    // -1, and -2 stays.
    m_nUnderlinePosition = underscorePosition > 0    ? -underscorePosition
                           : underscorePosition == 0 ? -1
                                                     : underscorePosition;
    m_nUnderlineThickness = underscoreSize != 0 ? underscoreSize : 1;
    // Without a position from the font, the strikeout goes at half the ascent, 6 for an ascent of
    // 13. The ascent must therefore be set before this call, as BuildGlyphOutline does.
    m_nStrikeoutPosition = strikeoutPosition != 0 ? strikeoutPosition : m_nAscent / 2;
    m_nStrikeoutThickness = strikeoutSize != 0 ? strikeoutSize : 1;
}

// Adds one closed rectangle for each decoration, relative to the text's origin. GetGlyphBounds
// measures these rectangles and RenderCharacter fills them.
void CTextObject::BuildDecorations(CPathNodeArray* target) const
{
    if (target == nullptr)
        return;
    double width = m_nAdvance;
    // Positive spacing widens the line so that it also covers the gap after the character.
    // Negative spacing does not shorten it.
    if (m_font.spacing > 0)
        width += std::round(m_font.spacing);
    if (width <= 0)
        return;
    auto rectangle = [&](int position, int thickness) {
        // Positions count upwards and y runs downwards, so the top edge is at -p and the bottom at
        // t - p. An underline at -2 with thickness 1 covers y from 2 to 3, and a strikeout at 5
        // covers -5 to -4.
        const double p = position;
        const double t = std::max(thickness, 1);
        PathNode* corners[4] = {new PathNode(PathPoint{0, -p}), new PathNode(PathPoint{width, -p}),
                                new PathNode(PathPoint{width, t - p}),
                                new PathNode(PathPoint{0, t - p})};
        // All four corners or none: an incomplete set is freed, and deleting a null pointer does
        // nothing.
        if (!corners[0] || !corners[1] || !corners[2] || !corners[3]) {
            for (PathNode* node : corners)
                delete node;
            return;
        }
        // Marks where the figure begins and ends, so that underline and strikeout can share one
        // node array as separate figures.
        corners[0]->figureStart = 1;
        corners[3]->flags |= kNodeClosing;
        for (PathNode* node : corners) {
            // The target owns the nodes it accepts, and one it refuses is freed here.
            if (target->AppendPathNode(node) != VE_SUCCESS)
                delete node;
        }
    };
    if (m_font.underline)
        rectangle(m_nUnderlinePosition, m_nUnderlineThickness);
    if (m_font.strikeout)
        rectangle(m_nStrikeoutPosition, m_nStrikeoutThickness);
}

// Copies the shape properties, the path and the origin in each case, and the glyph data (outline,
// font, character and metrics) only when flags has 0x10. The target must be a text object. A
// failure midway leaves it partly overwritten, which is why Clone deletes such a copy.
int CTextObject::CopyTo(CVectorObject* target, int a, int flags) const
{
    auto* text = dynamic_cast<CTextObject*>(target);
    if (text == nullptr)
        return VE_INVALID_PARAMETER;
    (void)a;
    try {
        // The shape part: its properties, its own path and the position.
        text->SetVisible(GetVisible());
        text->SetFilled(GetFilled());
        text->SetStroked(GetStroked());
        text->SetFillColour(GetFillColour());
        text->SetStrokeColour(GetStrokeColour());
        text->SetFillOpacity(GetFillOpacity());
        text->SetStrokeOpacity(GetStrokeOpacity());
        text->SetLineWidth(GetLineWidth());
        text->SetAntialiased(IsAntialiased() ? 1 : 0);
        text->SetOrder(GetOrder());
        text->SetOffset(GetOffset().x, GetOffset().y);
        for (int pair = 0; pair < 2; ++pair) {
            const ScalePair scale = GetScale(pair);
            text->SetScale(pair, scale.x, scale.y);
            text->SetScaled(pair, scale.isScaled);
        }
        for (int index = 0; index < kModeCount; ++index) {
            const ModeProperty mode = GetMode(index);
            text->SetMode(index, mode.mode, mode.first, mode.second);
        }
        text->SetLineStyle(GetLineStyle());
        text->SetLabel(GetName());
        // The new path stays with the unique_ptr until its nodes are complete, so an early return
        // frees it. SetPath then takes it over.
        auto path = std::make_unique<CVectorPath>();
        if (GetPath() != nullptr && GetPath()->CopyNodesTo(path.get()) != VE_SUCCESS)
            return VE_OUT_OF_MEMORY;
        text->SetPath(path.release());
        text->m_origin = m_origin;
        if (flags & 0x10) {
            text->m_outline.RemoveAllNodes();
            if (m_outline.CopyNodesTo(&text->m_outline) != VE_SUCCESS)
                return VE_OUT_OF_MEMORY;
            text->m_font = m_font;
            text->m_nValue2 = m_nValue2;
            text->m_nCharacter = m_nCharacter;
            text->m_nAdvance = m_nAdvance;
            text->m_nAscent = m_nAscent;
            text->m_nDescent = m_nDescent;
            text->m_nUnderlinePosition = m_nUnderlinePosition;
            text->m_nUnderlineThickness = m_nUnderlineThickness;
            text->m_nStrikeoutPosition = m_nStrikeoutPosition;
            text->m_nStrikeoutThickness = m_nStrikeoutThickness;
        }
    } catch (VeloqErrorCode) {
        return VE_OUT_OF_MEMORY;
    } catch (const std::bad_alloc&) {
        return VE_OUT_OF_MEMORY;
    }
    return VE_SUCCESS;
}

// Returns a new object that the caller owns, or null on failure. It has the same parent pointer as
// the source, and without 0x10 in flags it keeps the glyph data of a newly made text object.
CTextObject* CTextObject::Clone(int a, int flags) const
{
    CTextObject* copy = nullptr;
    try {
        copy = new CTextObject(GetParent());
    } catch (...) {
        return nullptr;
    }
    if (copy == nullptr)
        return nullptr;
    if (CopyTo(copy, a, flags) != VE_SUCCESS) {
        delete copy;
        return nullptr;
    }
    return copy;
}

void CTextObject::MoveBy(PathPoint offset, bool flag)
{
    if (flag && !ExposesChildren())
        return;
    // The outline needs no change, because it is stored relative to the origin that moves here.
    if (GetPath() != nullptr)
        GetPath()->TranslateNodes(offset.x, offset.y);
    m_origin = AddPoints(m_origin, offset);
    Changed();
}

void CTextObject::TransformBy(const TextTransform& matrix, bool flag)
{
    if (flag && !ExposesChildren())
        return;
    // Both new coordinates need the old x and y, so the origin is copied first. Rows (0, -1, 10)
    // and (1, 0, 0) take (3, 4) to (6, 3). Only the origin is transformed; the glyph itself is
    // neither turned nor scaled.
    const PathPoint o = m_origin;
    m_origin = {matrix.m[0][0] * o.x + matrix.m[0][1] * o.y + matrix.m[0][2],
                matrix.m[1][0] * o.x + matrix.m[1][1] * o.y + matrix.m[1][2]};
    NotifyChange(true);
    NotifyRedraw(true);
}

void CTextObject::GetBounds(RECT* out, bool recompute)
{
    if (out == nullptr)
        return;
    // The rectangle is cached and worked out again only when it is stale or the caller insists.
    if (recompute || NeedsBoundsUpdate()) {
        RECT bounds = {0, 0, 0, 0};
        if (IsOutlineMode()) {
            NotifyChange(true);
            CVectorPath moved;
            // The move is done on a copy, as m_outline must stay relative to the origin. An empty
            // outline gives a zero rectangle.
            if (m_outline.CopyNodesTo(&moved) == VE_SUCCESS && moved.GetCount() > 0) {
                moved.TranslateNodes(m_origin.x, m_origin.y);
                moved.GetPathBounds(&bounds);
            }
            moved.RemoveAllNodes();
        } else {
            // The result needs no check, because the rectangle is already zeroed when the function
            // returns false.
            GetGlyphBounds(&bounds, false, true);
        }
        m_rcBounds = bounds;
        m_bBoundsStale = 0;
    }
    *out = m_rcBounds;
}

// Translates the object's font and position into a glyph request. Measuring and drawing both start
// from it, so the bounds match the painted glyph.
void CTextObject::FillGlyphRequest(CAntialiasText* request) const
{
    request->m_nLevels = IsAntialiased() ? 64 : 2;
    request->m_pszFaceName = m_font.faceName;
    request->m_nHeight = -m_font.size;
    // Bold begins above FW_NORMAL, the same limit that BuildGlyphOutline uses.
    request->m_bBold = m_font.weight > FW_NORMAL ? 1 : 0;
    request->m_bItalic = m_font.italic ? 1 : 0;
    request->m_bUnderline = m_font.underline ? 1 : 0;
    request->m_bStrikeout = m_font.strikeout ? 1 : 0;
    request->m_nCharSet = BYTE(m_font.charSet);
    request->m_nPositiveMask = 1;
    // Objects carry no transformation of their own: the identity at the origin.
    request->SetTransformation(1, 0, 0, 1);
    request->SetOffsets(m_origin.x, m_origin.y);
}

namespace {

// The rectangle of a glyph bitmap of the request's last metrics at the origin.
RECT PlaceGlyph(const GLYPHMETRICS& metrics, int width, int height, const PathPoint& origin)
{
    // The metrics' y gives the distance from the baseline down to the bitmap's bottom row.
    const LONG x = RoundCoordX(origin.x) + metrics.gmptGlyphOrigin.x;
    // With the origin at y 50, a glyph origin of 2 and a height of 12, the bottom is 52 and the
    // top 40. Right and bottom lie just outside the bitmap.
    const LONG bottom = RoundCoordY(origin.y) + metrics.gmptGlyphOrigin.y;
    return RECT{x, bottom - height, x + width, bottom};
}

} // namespace

bool CTextObject::GetGlyphBounds(RECT* out, bool flag, bool withDecorations)
{
    (void)flag;
    if (out == nullptr)
        return false;
    *out = RECT{0, 0, 0, 0};
    // Line breaks and spaces have no glyph bitmap to measure, so the result is false and the
    // rectangle stays zero.
    if (IsLineBreak(m_nCharacter) || m_nCharacter == ' ')
        return false;
    CAntialiasText request;
    FillGlyphRequest(&request);
    RECT box;
    if (!request.GetGlyphBox(m_nCharacter, &box))
        return false;
    *out = PlaceGlyph(request.GetMetrics(), box.right, box.bottom, m_origin);
    if (withDecorations && (m_font.underline || m_font.strikeout)) {
        CPathNodeArray rectangles;
        BuildDecorations(&rectangles);
        // Widens the box to each corner of the decorations, which may reach below the glyph or
        // past its sides.
        for (int32_t i = 0; i < rectangles.GetCount(); ++i) {
            const PathNode* node = rectangles.GetPathNode(i);
            const LONG x = RoundCoordX(node->anchor.x + m_origin.x);
            const LONG y = RoundCoordY(node->anchor.y + m_origin.y);
            out->left = std::min(out->left, x);
            out->top = std::min(out->top, y);
            out->right = std::max(out->right, x);
            out->bottom = std::max(out->bottom, y);
        }
        rectangles.RemoveAllNodes();
    }
    return true;
}

namespace {

// A temporary filled shape of the path (taken over) moved to the origin, in the text's look.
int DrawFilledPath(const CTextObject& text, CVectorPath* path, const CVectorDrawTarget* target)
{
    // Moves the nodes of the path it was given, so callers pass a path made for this one call and
    // not m_outline itself.
    path->TranslateNodes(text.m_origin.x, text.m_origin.y);
    CPathShape shape(nullptr);
    shape.SetPath(path);
    shape.SetFilled(1);
    shape.SetStroked(0);
    shape.SetFillColour(text.GetFillColour());
    shape.SetFillOpacity(text.GetFillOpacity());
    return shape.Draw(target, false);
}

} // namespace

int CTextObject::RenderCharacter(const CVectorDrawTarget* target)
{
    // The image has 3 bytes per pixel, so a row shorter than width * 3 could not hold the target's
    // width.
    if (target == nullptr || target->image == nullptr || target->width <= 0 ||
        target->height <= 0 || target->imageStride < target->width * 3)
        return VE_INVALID_PARAMETER;
    if (IsLineBreak(m_nCharacter))
        return VE_SUCCESS;
    if (IsOutlineMode()) {
        // DrawFilledPath moves and takes over its path, so it gets a copy. An empty copy is not
        // passed on and is freed by the unique_ptr.
        auto copy = std::make_unique<CVectorPath>();
        if (m_outline.CopyNodesTo(copy.get()) != VE_SUCCESS)
            return VE_OUT_OF_MEMORY;
        if (copy->GetCount() > 0) {
            const int drawn = DrawFilledPath(*this, copy.release(), target);
            if (drawn != VE_SUCCESS)
                return drawn;
        }
    } else if (m_nCharacter != ' ') {
        CAntialiasText request;
        FillGlyphRequest(&request);
        if (request.RenderGlyph(m_nCharacter) != nullptr) {
            vdibcore::DibView glyph(request.GetGlyphDib(), kUnit);
            // Only an 8-bit glyph bitmap can serve as coverage, one byte for each pixel. If there
            // is none, the glyph is passed over without an error and the decorations still follow.
            if (glyph && glyph.bits() == 8) {
                const int width = int(glyph.width());
                const int height = int(glyph.height());
                const RECT at = PlaceGlyph(request.GetMetrics(), width, height, m_origin);
                const int opacity = std::clamp(GetFillOpacity(), 0, 255);
                // The glyph's columns that fall inside the target, row by row.
                const int64_t first = std::max<int64_t>(0, target->origin.x - int64_t(at.left));
                const int64_t last = std::min<int64_t>(
                    width, int64_t(target->width) + target->origin.x - int64_t(at.left));
                for (int row = 0; row < height && first < last; ++row) {
                    const int64_t y = int64_t(at.top) + row - target->origin.y;
                    if (y < 0 || y >= target->height)
                        continue;
                    const int64_t x = int64_t(at.left) + first - target->origin.x;
                    BYTE* image = target->image + size_t(y) * size_t(target->imageStride);
                    // The mask is optional and has one byte per pixel, so x is added unscaled,
                    // while the image offset is 3 * x.
                    BYTE* mask = target->mask != nullptr
                                     ? target->mask + size_t(y) * size_t(target->maskStride) + x
                                     : nullptr;
                    BlendPaintRow(image + 3 * x, 3, mask, glyph.RowFromTop(row) + first,
                                  int(last - first), opacity, GetFillColour());
                }
            }
        }
    }
    // Decorations are filled after the glyph and so lie on top of it. A space has no glyph but
    // still gets its piece of the line, which keeps an underline unbroken between words.
    if (m_font.underline || m_font.strikeout) {
        auto rectangles = std::make_unique<CVectorPath>();
        BuildDecorations(rectangles.get());
        if (rectangles->GetCount() > 0)
            return DrawFilledPath(*this, rectangles.release(), target);
    }
    return VE_SUCCESS;
}

int CTextObject::Draw(const CVectorDrawTarget* target, bool flag)
{
    (void)flag;
    // The request to render counts as answered even when the object is hidden and nothing is
    // drawn.
    m_bNeedsRender = 0;
    if (!GetVisible())
        return VE_SUCCESS;
    return RenderCharacter(target);
}

int CTextObject::WriteRecord(std::vector<uint8_t>* record, int32_t linkNumber) const
{
    return WriteVectorRecord(*this, linkNumber, record);
}

// Compares the font and fill look with a stored record without building an object from it. The
// character, position and stroke are left out. A record that is too short or holds an invalid font
// counts as different.
bool CTextObject::HasSameStyle(const uint8_t* record, size_t size) const
{
    CFontInfo other;
    // The base part begins with visible, filled, stroked, the fill colour, the stroke colour
    // and the fill opacity.
    constexpr size_t kFillColourAt = kFontRecordSize + 3;
    // Three one-byte flags, then two colours of 4 bytes each, come before the opacity: 3 + 4 + 4 =
    // 11.
    constexpr size_t kFillOpacityAt = kFontRecordSize + 11;
    if (!ReadFontRecord(record, size, &other) || size < kFillOpacityAt + 4)
        return false;
    return m_font.italic == other.italic && m_font.strikeout == other.strikeout &&
           m_font.underline == other.underline && m_font.size == other.size &&
           m_font.weight == other.weight && m_font.charSet == other.charSet &&
           m_font.spacing == other.spacing && m_font.flag == other.flag &&
           m_font.faceName == other.faceName &&
           GetFillColour() == Get<uint32_t>(record + kFillColourAt) &&
           GetFillOpacity() == Get<int32_t>(record + kFillOpacityAt);
}

void CTextObject::GetStorageSize(CMemoryUseRecord* info) const
{
    if (info == nullptr)
        return;
    // Counts the nodes of both the glyph outline and the shape's own path, which may be absent.
    info->AddObjectBytes(sizeof(CTextObject) + uint64_t(m_outline.GetCount()) * sizeof(PathNode) +
                         (GetPath() != nullptr ? uint64_t(GetPath()->GetCount()) : 0) *
                             sizeof(PathNode));
    AddPictureBytes(info);
}

uint64_t CTextObject::AddMemoryUse(CMemoryUseRecord* record) const
{
    // Measured in a record of its own, so the returned total covers this object alone even when
    // the caller's record already holds others.
    CMemoryUseRecord own;
    GetStorageSize(&own);
    if (record != nullptr)
        record->Add(own);
    return own.GetTotal();
}
