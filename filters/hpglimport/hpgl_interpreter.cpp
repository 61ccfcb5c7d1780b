// The reader, the dispatch of the two-letter instructions and the drawing they do. Every value
// from the file is untrusted: numbers are clamped before they become integers, pen numbers and
// buffer positions are checked before they index anything.

#include "hpgl_interpreter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace hpgl {

// Turns a stream of two-letter plotter instructions into a Windows metafile. RunImport builds a
// Run, whose Execute loops over Instruction; that finds the next pair of letters and hands it to
// Dispatch, whose handlers read their own parameters from the source. Line points gather in a
// buffer that is flushed before other shapes, so that the painting order holds. Coordinates are
// mapped through an information DC and recorded as device coordinates. Scaling, colours and the
// label terminator live in the caller's preference block, while the error register, message sink
// and string instance are shared by all runs in the process.
const COLORREF kInitialPens[8] = {0xFFFFFF, 0x000000, 0x0000FF, 0x00FF00,
                                  0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00};

namespace {

// Bit n stands for error n: RecordError(2) sets the value 4, and OutputError reports it with
// string 172.
uint8_t g_errors = 0;
MessageSink g_sink = nullptr;
HINSTANCE g_strings = nullptr;

// A full buffer is drawn and started again instead of growing further.
constexpr int kMaxPoints = 8192;
constexpr int kMaxSubpaths = 64;
constexpr size_t kLabelLimit = size_t(1) << 20;
constexpr double kSmallRadius = 1e-6;
constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;
// Degrees between the points of an arc that becomes part of a polygon's edge.
constexpr double kArcStep = 5.0;
// Centimetres to plotter units for SI, and the cell of a font to its character height.
constexpr double kUnitsPerCm = 400.0;
constexpr double kCellFactor = 1.4;
// SD/AD kind 4: points to plotter units (1016 units an inch, 72 points).
constexpr double kPointFactor = 1016.0 / 72.0;
// SC's fifth parameter that scales the coordinate divisor.
constexpr double kScaleDivisorMark = 32767.0;
// How many instructions run between two looks at whether the run may go on.
constexpr unsigned kInstructionsPerLook = 64;

// memcpy makes the read independent of the alignment of the offset in the byte block.
int32_t Get32(const uint8_t* p, size_t at)
{
    int32_t v;
    std::memcpy(&v, p + at, 4);
    return v;
}
void Set32(uint8_t* p, size_t at, int32_t v)
{
    std::memcpy(p + at, &v, 4);
}
RECT GetRect(const uint8_t* p, size_t at)
{
    return RECT{Get32(p, at), Get32(p, at + 4), Get32(p, at + 8), Get32(p, at + 12)};
}
void SetRect(uint8_t* p, size_t at, const RECT& r)
{
    Set32(p, at, r.left);
    Set32(p, at + 4, r.top);
    Set32(p, at + 8, r.right);
    Set32(p, at + 12, r.bottom);
}

// Doubles from the file become integers only through this: NaN is 0, the rest clamped.
int32_t ToInt(double v)
{
    if (!(v == v))
        return 0;
    // The bound is 2^30 - 1, so the sum or difference of two results still fits in 32 bits:
    // 2147483646 at the most.
    if (v > 1073741823.0)
        return 1073741823;
    if (v < -1073741823.0)
        return -1073741823;
    return static_cast<int32_t>(v);
}
// Halves go away from zero, since ToInt cuts off the fraction: 2.5 gives 3 and -2.5 gives -3.
int32_t Round(double v)
{
    return ToInt(v < 0 ? v - 0.5 : v + 0.5);
}
bool Given(double v)
{
    return v != kNoParameter;
}
// Spaces between parameters; files break long lists across lines.
bool IsBlank(int c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
// How many times a scaling window spans 16 bits, plus one: its points, and the window itself,
// are divided by this so that they fit.
int64_t WindowShare(int64_t x0, int64_t y0, int64_t x1, int64_t y1)
{
    // A window from 0 to 100000 gives 100000 / 32767 + 1 = 4, and 100000 / 4 = 25000 fits. The
    // 64-bit arguments keep the differences from overflowing.
    return std::max(std::abs(x1 - x0), std::abs(y1 - y0)) / 32767 + 1;
}
LONG Clamp16(int64_t v)
{
    return static_cast<LONG>(std::clamp<int64_t>(v, -32768, 32767));
}

struct PaperSize
{
    int x, y;
};
// Indexed by the paper number in the block, in the order of the dialog's radio buttons: A, B, A4,
// A3.
constexpr PaperSize kPapers[4] = {{10365, 7962}, {16640, 10365}, {11040, 7721}, {16158, 11040}};

// An unlisted typeface gives an empty name, which leaves the choice to GDI from the font's other
// attributes.
const char* FaceOf(int typeface)
{
    switch (typeface) {
    case 3:
        return "Liberation Mono";
    case 4:
        return "Liberation Sans";
    case 5:
        return "Liberation Serif";
    case 6:
        return "DejaVu Sans Mono";
    case 7:
        return "DejaVu Serif";
    case 13:
        return "DejaVu Sans";
    default:
        return "";
    }
}

// The state of one import. It borrows the source and the block, which must outlive it, and owns
// the GDI objects it creates. Positions are kept with y negated, because the page's y grows
// upwards and the device's grows downwards; values from the file change sign on the way in.
class Run
{
  public:
    Run(ByteSource& source, uint8_t* prefs) : in_(source), b_(prefs) {}
    RunResult Execute(const std::function<bool()>& keepGoing);

  private:
    // Reading.
    double ReadNumber();
    int Instruction();
    int Dispatch(int c1, int c2);

    // Points and polylines.
    void Pairs(bool allowPenState = true);
    void Point(double x, double y, bool absolute);
    void AppendPoint(double x, double y);
    void StartSubpath();
    bool ArcIntoPolygon(double cx, double cy, double r, double a0, double sweep);
    void DrawPoints(const std::vector<POINT>& pts, const std::vector<int>& counts, bool filled,
                    bool ownPen);
    void DrawBuffer();
    void FlushPoints();
    void ResetBuffer();
    POINT Logical(double x, double y);
    void FixDivisor(POINT first);
    void GrowBox(POINT a, POINT b);
    void MoveBoth(double x, double y);

    // GDI objects.
    void MakePen();
    void MakeBrush();
    void MakeFont();
    COLORREF PenColour(int pen) const;

    // Instructions with bodies of their own.
    void Defaults();
    void Initialise();
    void InputP1P2(double v[4], int n);
    void ScalingOff();
    void Scale();
    void PaperScale();
    void EncodedPolyline();
    void Bezier(bool relative);
    void ArcAbout(bool relative);
    void ArcThrough(bool relative);
    void Circle();
    void Box(bool relative, bool filled);
    void Wedge(bool filled);
    void Tick(bool vertical);
    void TickLength();
    void SelectPen();
    void PenColour();
    void NumberOfPens();
    void PenWidth(int which);
    void LineType();
    void LineAttributes();
    void FillType();
    void PolygonMode();
    void Label();
    void DrawLabel(const std::string& text);
    void CharPlot();
    void CharSize(bool absolute);
    void Direction(bool relative);
    void FontDefinition(LOGFONTA& font);
    void OutputError();
    int ReadParams(double* values, int max);

    ByteSource& in_;
    uint8_t* b_;
    // Receives the drawing. It is given no window or viewport, so the coordinates passed to it are
    // already device coordinates.
    HDC meta_ = nullptr;
    // Maps logical to device coordinates and measures text; nothing is drawn on it. Pens, brushes
    // and fonts are selected into both DCs so that the measurements match the drawing.
    HDC info_ = nullptr;
    HPEN pen_ = nullptr;
    HBRUSH brush_ = nullptr;
    HFONT font_ = nullptr;
    uint32_t failure_ = 0;

    double x_ = 0, y_ = 0; // current position, y turned
    // Where a carriage return in a label goes back to. Drawing and direction changes set it, and a
    // line feed moves it down along with the position.
    double crX_ = 0, crY_ = 0;
    int pen_number_ = 1;
    // The pen that was selected when the buffer was started; the buffered lines are drawn with it
    // even if another pen has been selected since.
    int buffer_pen_ = 1;
    bool polygon_mode_ = false;
    // After PM1 with the pen down the next point starts the next subpolygon: the pen goes there
    // without an edge.
    bool subpolygon_closed_ = false;
    bool polygon_complete_ = false;
    bool fill_ = false;
    int fill_method_ = 0;
    // The change flags put off creating GDI objects: instructions set them, and MakePen, MakeBrush
    // and MakeFont do the work just before something is drawn or measured.
    bool pen_changed_ = true;
    bool fill_changed_ = true;
    int fill_type_ = 1;
    int angle_index_ = 0;
    int16_t line_ends_ = 1;
    int16_t line_joins_ = 1;
    double miter_ = 5.0;
    bool buffer_ = false;
    std::vector<POINT> points_;
    // Points per subpath, in the order they lie in points_. The counts add up to the size of
    // points_, so a point is added to both together.
    std::vector<int> counts_;
    // The polygon as PM2 left it. EP and FP do not clear it, so the same polygon can be filled and
    // then edged.
    std::vector<POINT> polygon_;
    std::vector<int> polygon_counts_;
    bool pen_down_ = false;
    int line_style_ = PS_SOLID;
    bool absolute_ = true;
    bool absolute_size_ = false;
    bool font_changed_ = true;
    bool font_height_given_ = true;
    int si_height_ = 0, si_width_ = 0;
    // SD and AD edit the first two, SS and SA copy one of them into current_, and the font is
    // created from current_.
    LOGFONTA standard_{}, alternate_{}, current_{};
    double sr_height_ = 1.5, sr_width_ = 0.75;
    int tick_positive_ = 50, tick_negative_ = 50;
    double label_run_ = 1, label_rise_ = 0;
    RECT box_{};
    bool box_empty_ = true;
    bool scaling_ = false;
};

// Reads one parameter, or returns kNoParameter and leaves the character that cannot start a number
// unread, so that a list ends at the next instruction's letter.
double Run::ReadNumber()
{
    int c = in_.Get();
    // The previous call may have ended on a blank with the separator still to come: in "10 ,20"
    // reading 10 uses up the blank, and the comma is skipped here.
    if (c == ',' || c == ';')
        c = in_.Get();
    while (IsBlank(c))
        c = in_.Get();
    if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) {
        in_.Unget(c);
        return kNoParameter;
    }
    char text[21] = {};
    int n = 0;
    text[n++] = static_cast<char>(c);
    for (;;) {
        c = in_.Get();
        if (c == EOF || IsBlank(c) || c == ',' || c == ';')
            break;
        // A capital or an escape belongs to what follows and is put back: "PA10,20PD" gives 20 and
        // leaves the P for Instruction.
        if (c == 27 || (c >= 'A' && c <= 'Z')) {
            in_.Unget(c);
            break;
        }
        if (n == 20)
            break; // the 21st character is dropped
        text[n++] = static_cast<char>(c);
    }
    const char* begin = text;
    // from_chars does not accept a leading plus sign. Text without a valid number, such as a lone
    // sign, leaves value at 0.
    if (*begin == '+')
        ++begin;
    double value = 0;
    std::from_chars(begin, text + n, value);
    if (!std::isfinite(value))
        value = 0;
    return value;
}

// Returns how many values were read before the list ended. Entries from that count on are left
// unset, so a caller has to look at the count before using them.
int Run::ReadParams(double* values, int max)
{
    int n = 0;
    while (n < max) {
        double v = ReadNumber();
        if (!Given(v))
            break;
        values[n++] = v;
    }
    return n;
}

// Moves on to the next instruction and runs it. The result 0 means go on, -1 is the normal end of
// the input, and another value ends the run as its result code.
int Run::Instruction()
{
    int c;
    for (;;) {
        c = in_.Get();
        if (c == EOF)
            break;
        // Escape sequences are stepped over, because their capitals would otherwise be taken for
        // instructions. The listed letters after "ESC ." carry arguments up to a colon; "ESC %" is
        // followed by two characters, as in "ESC % 0 B".
        if (c == 27) {
            int d = in_.Get();
            if (d == '.') {
                int e = in_.Get();
                if (e == '@' || e == 'H' || e == 'I' || e == 'M' || e == 'N' || e == 'P') {
                    int f;
                    do
                        f = in_.Get();
                    while (f != EOF && f != ':');
                }
            } else if (d == '%') {
                in_.Get();
                in_.Get();
            } else {
                in_.Unget(d);
            }
            continue;
        }
        // Digits, separators and small letters are passed over, which also gets rid of parameters
        // that a handler left unread.
        if (c >= 'A' && c <= 'Z')
            break;
    }
    int c2 = c == EOF ? EOF : in_.Get();
    if (c2 == EOF) {
        // Lines still waiting when the input ends are drawn now. A single point makes no line.
        if (!polygon_complete_ && buffer_ && points_.size() > 1)
            DrawBuffer();
        return -1;
    }
    return Dispatch(c, c2);
}

COLORREF Run::PenColour(int pen) const
{
    // The number indexes the block, so one outside the table gives black instead of a read past
    // it.
    if (pen < 0 || pen >= kPens)
        return 0;
    return static_cast<COLORREF>(Get32(b_, block::kPenColours + 4 * size_t(pen)));
}

void Run::MakePen()
{
    if (!pen_changed_)
        return;
    // The width stays 0, which GDI draws one pixel wide; its dashed and dotted styles need a pen
    // that thin.
    LOGPEN lp{};
    lp.lopnStyle = static_cast<UINT>(line_style_);
    lp.lopnColor = PenColour(pen_number_);
    HPEN pen = CreatePenIndirect(&lp);
    // On failure the old pen stays selected and the flag stays set, so the next drawing tries
    // again.
    if (!pen)
        return;
    SelectObject(meta_, pen);
    SelectObject(info_, pen);
    // Labels take their colour from the pen.
    SetTextColor(meta_, lp.lopnColor);
    SetTextColor(info_, lp.lopnColor);
    // The old pen can be deleted only now that the new one has replaced it in both DCs; GDI
    // objects must not be deleted while selected.
    if (pen_)
        DeleteObject(pen_);
    pen_ = pen;
    pen_changed_ = false;
}

void Run::MakeBrush()
{
    if (!fill_changed_)
        return;
    LOGBRUSH lb{};
    lb.lbColor = PenColour(pen_number_);
    // Indexed by the fill angle in steps of 45 degrees: 0 horizontal, 1 rising to the right, 2
    // vertical, 3 falling to the right.
    static const int kHatches[4] = {HS_HORIZONTAL, HS_BDIAGONAL, HS_VERTICAL, HS_FDIAGONAL};
    switch (fill_type_) {
    case 3:
        lb.lbStyle = BS_HATCHED;
        lb.lbHatch = static_cast<ULONG_PTR>(kHatches[angle_index_ & 3]);
        break;
    case 4:
        lb.lbStyle = BS_HATCHED;
        // A cross pattern looks the same after a quarter turn, so just the odd steps of 45 degrees
        // need the diagonal one.
        lb.lbHatch = (angle_index_ & 1) ? HS_DIAGCROSS : HS_CROSS;
        break;
    case 5:
        lb.lbStyle = BS_HOLLOW;
        break;
    default: // 0, 1 and 2: solid in the pen's colour
        lb.lbStyle = BS_SOLID;
        break;
    }
    HBRUSH brush = CreateBrushIndirect(&lb);
    if (!brush)
        return;
    SelectObject(meta_, brush);
    SelectObject(info_, brush);
    if (brush_)
        DeleteObject(brush_);
    brush_ = brush;
    fill_changed_ = false;
}

void Run::MakeFont()
{
    if (!font_changed_)
        return;
    // The height is worked out here after SI or SR; after SS, SA or the defaults the font carries
    // its own height and this is skipped.
    if (!font_height_given_) {
        double height;
        if (absolute_size_) {
            height = si_height_ * kCellFactor;
        } else {
            // The relative size is a percentage of the P1/P2 height: 7962 * 1.5 / 100 * 1.4 =
            // 167.2 gives a height of 167. InputP1P2 therefore marks the font as changed.
            SIZE extent{};
            GetViewportExtEx(info_, &extent);
            height = std::fabs(double(extent.cy)) * sr_height_ / 100.0 * kCellFactor;
        }
        current_.lfHeight = std::clamp(Round(height), 1, 32767);
        // A width of 0 lets GDI choose one that suits the height.
        current_.lfWidth = 0;
    }
    HFONT font = CreateFontIndirectA(&current_);
    if (!font)
        return;
    SelectObject(meta_, font);
    SelectObject(info_, font);
    if (font_)
        DeleteObject(font_);
    font_ = font;
    font_changed_ = false;
}

// Logical coordinates of the information DC: divided by the coordinate divisor in 16 bits. A
// quotient past them is clamped: wrapped, a point lands on the far side of the page.
POINT Run::Logical(double x, double y)
{
    RECT s = GetRect(b_, block::kScaleFirst);
    int16_t divisor;
    std::memcpy(&divisor, b_ + block::kDivisor, 2);
    // With a divisor of 1 and a window 100000 wide the share is 4, so x = 80000 becomes 20000. The
    // lower bound of 1 keeps a zero or negative divisor in the block from reaching the division.
    int64_t by =
        std::max<int64_t>(1, int64_t(divisor) * WindowShare(s.left, s.top, s.right, s.bottom));
    return POINT{Clamp16(Round(x) / by), Clamp16(Round(y) / by)};
}

// The divisor from the first point drawn, while none is in force; a P1 = P2 rectangle divides
// by 1.
void Run::FixDivisor(POINT first)
{
    RECT s = GetRect(b_, block::kScaleFirst);
    int64_t w = std::max<int64_t>(1, std::abs(int64_t(s.right) - s.left));
    int64_t h = std::max<int64_t>(1, std::abs(int64_t(s.bottom) - s.top));
    // A first point at x = 50000 in a window 10365 wide gives 50000 / 10365 = 4 and so a divisor
    // of 6; a point inside the window gives 0 and a divisor of 1.
    int64_t mx = std::max(first.x / w, first.y / h);
    int64_t d = mx > 0 ? mx + 2 : 1;
    int16_t divisor = static_cast<int16_t>(std::clamp<int64_t>(d, 1, 32767));
    std::memcpy(b_ + block::kDivisor, &divisor, 2);
    Set32(b_, block::kDivisorInForce, 1);
}

// Takes logical points and maps them itself, so callers pass copies made before their own LPtoDP;
// points already mapped would be mapped twice. The box is kept in device coordinates.
void Run::GrowBox(POINT a, POINT b)
{
    POINT p[2] = {a, b};
    LPtoDP(info_, p, 2);
    // Sorted after the mapping, because an axis with a negative extent swaps smaller and larger.
    RECT r{std::min(p[0].x, p[1].x), std::min(p[0].y, p[1].y), std::max(p[0].x, p[1].x),
           std::max(p[0].y, p[1].y)};
    if (box_empty_) {
        box_ = r;
        box_empty_ = false;
        return;
    }
    box_.left = std::min(box_.left, r.left);
    box_.top = std::min(box_.top, r.top);
    box_.right = std::max(box_.right, r.right);
    box_.bottom = std::max(box_.bottom, r.bottom);
}

// Sets the position and moves both DCs there: the information DC in logical coordinates, the
// metafile in the device coordinates they map to.
void Run::MoveBoth(double x, double y)
{
    x_ = x;
    y_ = y;
    POINT p = Logical(x, y);
    MoveToEx(info_, p.x, p.y, nullptr);
    POINT d = p;
    LPtoDP(info_, &d, 1);
    MoveToEx(meta_, Clamp16(d.x), Clamp16(d.y), nullptr);
}

void Run::ResetBuffer()
{
    points_.clear();
    counts_.clear();
    buffer_ = false;
}

void Run::StartSubpath()
{
    if (counts_.size() >= size_t(kMaxSubpaths)) {
        // Full: what is there is drawn and the buffer starts again.
        DrawBuffer();
        buffer_ = true;
        buffer_pen_ = pen_number_;
    }
    counts_.push_back(0);
}

// Takes x_ and y_ as the start of a new subpath, so callers update them after the call, not
// before.
void Run::AppendPoint(double x, double y)
{
    if (!buffer_) {
        buffer_ = true;
        buffer_pen_ = pen_number_;
    }
    // The emptied buffer opens again with the current position, so the line goes on without a gap.
    if (points_.size() >= size_t(kMaxPoints)) {
        DrawBuffer();
        buffer_ = true;
        buffer_pen_ = pen_number_;
    }
    POINT p{Round(x), Round(y)};
    // An empty subpath needs its start first: from (0, 0), appending (100, 0) stores two points.
    // After PM1 the new point itself is the start, and the test for equal points below then keeps
    // it from being stored twice.
    if (counts_.empty() || counts_.back() == 0) {
        if (counts_.empty())
            StartSubpath();
        const bool moved = subpolygon_closed_;
        subpolygon_closed_ = false;
        points_.push_back(moved ? p : POINT{Round(x_), Round(y_)});
        ++counts_.back();
    }
    // A point on the last one adds nothing to the line.
    if (points_.back().x == p.x && points_.back().y == p.y)
        return;
    points_.push_back(p);
    ++counts_.back();
}

void Run::Point(double x, double y, bool absolute)
{
    // The file's y is turned here: an absolute 500 becomes -500, and a relative step up is
    // subtracted.
    double nx = absolute ? x : x_ + x;
    double ny = absolute ? -y : y_ - y;
    if (!std::isfinite(nx) || !std::isfinite(ny))
        return;
    // The limit of 1e9 lies below the one in ToInt, so rounding these coordinates later does not
    // clip them again.
    nx = std::clamp(nx, -1e9, 1e9);
    ny = std::clamp(ny, -1e9, 1e9);
    if (pen_down_) {
        AppendPoint(nx, ny);
        x_ = nx;
        y_ = ny;
    } else {
        // Lifting the pen inside a polygon starts another subpath, so no edge is drawn across the
        // gap.
        if (polygon_mode_ && !counts_.empty() && counts_.back() > 0)
            StartSubpath();
        subpolygon_closed_ = false;
        MoveBoth(nx, ny);
    }
    // From here on DrawPoints does not derive a divisor from its first point, until Defaults
    // clears the flag again.
    Set32(b_, block::kDivisorInForce, 1);
}

void Run::Pairs(bool)
{
    for (;;) {
        double x = ReadNumber();
        if (!Given(x))
            return;
        double y = ReadNumber();
        // An x without its y is an error, but the pairs before it have already been used.
        if (!Given(y)) {
            RecordError(1);
            return;
        }
        Point(x, y, absolute_);
    }
}

// Draws a list of subpaths. With ownPen the lines take the pen the buffer was started with;
// without it the points are a finished polygon, drawn with the pen selected now.
void Run::DrawPoints(const std::vector<POINT>& pts, const std::vector<int>& counts, bool filled,
                     bool ownPen)
{
    MakeBrush();
    const int keep = pen_number_;
    if (ownPen && buffer_pen_ != pen_number_) {
        pen_number_ = buffer_pen_;
        pen_changed_ = true;
    }
    MakePen();
    // The buffer's pen was borrowed for this drawing: the selected number comes back, and the flag
    // makes the next MakePen create that pen again.
    if (keep != pen_number_) {
        pen_number_ = keep;
        pen_changed_ = true;
    }
    if (!Get32(b_, block::kDivisorInForce) && !pts.empty())
        FixDivisor(pts[0]);
    // EP and FP (the buffer's own pen is for lines only) draw the polygon: its subpolygons are
    // closed, and filled as one figure, so that one inside another is a hole.
    const bool polygon = !ownPen;
    std::vector<POINT> figures;
    std::vector<INT> sizes;
    size_t at = 0;
    std::vector<POINT> logical;
    for (size_t s = 0; s < counts.size() && s < size_t(kMaxSubpaths); ++s) {
        // Limits a count to the points that are left, so the index below stays inside pts.
        size_t n = std::min(size_t(counts[s]), pts.size() - at);
        logical.clear();
        // Logical gives values within 16 bits, so the first point replaces both of these starting
        // limits.
        POINT lo{1000000, 1000000}, hi{-1000000, -1000000};
        for (size_t i = 0; i < n; ++i) {
            POINT p = Logical(pts[at + i].x, pts[at + i].y);
            lo.x = std::min(lo.x, p.x);
            lo.y = std::min(lo.y, p.y);
            hi.x = std::max(hi.x, p.x);
            hi.y = std::max(hi.y, p.y);
            logical.push_back(p);
        }
        at += n;
        if (logical.size() < 2)
            continue;
        LPtoDP(info_, logical.data(), static_cast<int>(logical.size()));
        // Metafile records store coordinates in 16 bits, so mapped points are limited before they
        // are recorded.
        for (POINT& p : logical) {
            p.x = Clamp16(p.x);
            p.y = Clamp16(p.y);
        }
        // Figures with more than two points wait for the one PolyPolygon below, where the fill
        // mode applies across all of them; shorter ones have no area and are drawn as lines.
        if (filled && logical.size() > 2) {
            figures.insert(figures.end(), logical.begin(), logical.end());
            sizes.push_back(static_cast<INT>(logical.size()));
        } else {
            if (polygon &&
                (logical.back().x != logical.front().x || logical.back().y != logical.front().y))
                logical.push_back(logical.front());
            Polyline(meta_, logical.data(), static_cast<int>(logical.size()));
        }
        GrowBox(lo, hi);
    }
    if (!sizes.empty())
        PolyPolygon(meta_, figures.data(), sizes.data(), static_cast<int>(sizes.size()));
    // A carriage return after a drawing goes back to where the drawing ended.
    crX_ = x_;
    crY_ = y_;
}

void Run::DrawBuffer()
{
    if (buffer_)
        DrawPoints(points_, counts_, false, true);
    ResetBuffer();
}

// Draws waiting lines before something else is painted or a setting changes. Inside a polygon
// definition it does nothing, because the points there belong to the polygon.
void Run::FlushPoints()
{
    if (!polygon_mode_ && buffer_)
        DrawBuffer();
}

// The settings behind DF, also used by IN and by PS with one parameter. P1/P2, the paper and the
// pen colours stay as they are.
void Run::Defaults()
{
    b_[block::kLabelTerminator] = 3;
    b_[block::kSymbolChar] = 0;
    line_style_ = PS_SOLID;
    if (pen_number_ >= 0 && pen_number_ < kPens)
        Set32(b_, block::kPenWidths + 4 * size_t(pen_number_), 12);
    LOGFONTA font{};
    font.lfHeight = 181;
    font.lfWeight = 400;
    font.lfCharSet = 255;
    font.lfPitchAndFamily = FF_ROMAN;
    current_ = standard_ = alternate_ = font;
    line_ends_ = 1;
    line_joins_ = 1;
    miter_ = 5.0;
    pen_changed_ = true;
    fill_method_ = 0;
    fill_type_ = 1;
    angle_index_ = 0;
    fill_changed_ = true;
    polygon_mode_ = polygon_complete_ = fill_ = false;
    polygon_.clear();
    polygon_counts_.clear();
    sr_width_ = 0.75;
    sr_height_ = 1.5;
    absolute_size_ = false;
    font_changed_ = true;
    font_height_given_ = true;
    absolute_ = true;
    SetRect(b_, block::kScaleSecond, RECT{250, 596, 10250, 7796});
    tick_positive_ = tick_negative_ = 50;
    Set32(b_, block::kWidthUnit, 1);
    // The divisor goes back to 1 and out of force, so that it can be worked out again from a first
    // point.
    int16_t one = 1;
    std::memcpy(b_ + block::kDivisor, &one, 2);
    Set32(b_, block::kDivisorInForce, 0);
}

void Run::ScalingOff()
{
    POINT org;
    SIZE ext;
    GetViewportOrgEx(info_, &org);
    GetViewportExtEx(info_, &ext);
    // With window and viewport equal, the information DC maps a coordinate to itself, so logical
    // and plotter units agree. The scaling rectangle goes back to P1/P2 to match.
    SetWindowOrgEx(info_, org.x, org.y, nullptr);
    SetWindowExtEx(info_, ext.cx, ext.cy, nullptr);
    SetRect(b_, block::kScaleFirst, GetRect(b_, block::kScalingPoints));
    scaling_ = false;
}

// P1 and P2 in plotter units, with y turned on the DC.
void Run::InputP1P2(double v[4], int n)
{
    RECT p = GetRect(b_, block::kScalingPoints);
    if (n == 0) {
        int paper = std::clamp(Get32(b_, block::kPaper), 0, 3);
        p = RECT{0, 0, kPapers[paper].x, kPapers[paper].y};
    } else if (n == 2) {
        // The size is taken before P1 is overwritten. With P1 at (0, 0) and P2 at (10365, 7962),
        // the values 100 and 200 move P2 to (10465, 8162).
        LONG w = p.right - p.left, h = p.bottom - p.top;
        p.left = ToInt(v[0]);
        p.top = ToInt(v[1]);
        p.right = ToInt(std::clamp(double(p.left) + w, -1e9, 1e9));
        p.bottom = ToInt(std::clamp(double(p.top) + h, -1e9, 1e9));
    } else if (n == 4) {
        p = RECT{ToInt(v[0]), ToInt(v[1]), ToInt(v[2]), ToInt(v[3])};
    } else {
        RecordError(1);
        return;
    }
    SetRect(b_, block::kScalingPoints, p);
    // An empty rectangle keeps a non-zero extent: the DC refuses a zero one.
    int64_t ex = std::clamp<int64_t>(int64_t(p.right) - p.left, -1073741823, 1073741823);
    int64_t ey = std::clamp<int64_t>(int64_t(p.bottom) - p.top, -1073741823, 1073741823);
    // Positions carry y negated, so the viewport's origin and height are negated too.
    SetViewportOrgEx(info_, p.left, -p.top, nullptr);
    SetViewportExtEx(info_, ex ? int(ex) : 1, ey ? int(-ey) : -1, nullptr);
    // Without SC the window follows the new rectangle. With SC the window is kept, so the user's
    // units stretch to fill the new P1/P2.
    if (!scaling_)
        ScalingOff();
    if (!absolute_size_)
        font_changed_ = true;
}

void Run::Initialise()
{
    double none[4] = {};
    InputP1P2(none, 0);
    // InputP1P2 leaves an active SC window alone, so scaling has to be ended separately. It comes
    // second because it copies the viewport and rectangle that InputP1P2 has just set.
    ScalingOff();
    ClearErrors();
    pen_down_ = false;
    Defaults();
}

void Run::Scale()
{
    double v[5];
    int n = ReadParams(v, 5);
    if (n == 0) {
        ScalingOff();
        return;
    }
    if (n < 4) {
        RecordError(1);
        return;
    }
    // With this mark the window is left alone and only the divisor grows: the limits 0, 100, 0,
    // 200 turn a divisor of 1 into 200.
    if (n == 5 && v[4] == kScaleDivisorMark) {
        int16_t divisor;
        std::memcpy(&divisor, b_ + block::kDivisor, 2);
        int64_t d = int64_t(divisor) * std::max<int64_t>(1, std::max(ToInt(v[1]), ToInt(v[3])));
        divisor = static_cast<int16_t>(std::clamp<int64_t>(d, 1, 32767));
        std::memcpy(b_ + block::kDivisor, &divisor, 2);
        Set32(b_, block::kDivisorInForce, 1);
        return;
    }
    int xmin = ToInt(v[0]), xmax = ToInt(v[1]), ymin = ToInt(v[2]), ymax = ToInt(v[3]);
    // A window without width or height cannot be mapped, so it counts as scaling switched off.
    if (xmin == xmax || ymin == ymax) {
        ScalingOff();
        return;
    }
    // Points of a window past 16 bits are divided into them when drawn (see Logical); the
    // window is divided alike, or the drawing would shrink by the same factor inside P1/P2.
    const int64_t by = WindowShare(xmin, ymin, xmax, ymax);
    // An extent that divides down to 0 becomes 1 with its sign kept, because the DC refuses zero:
    // for a window 100000 by 2 the divisor is 4 and 2 / 4 would be 0.
    auto extent = [by](int64_t e) { return e / by ? LONG(e / by) : (e < 0 ? -1 : 1); };
    // With limits 0 to 100 both ways on a P1/P2 of 10365 by 7962, the user's point (100, 100) is
    // held as (100, -100) and maps to (10365, -7962).
    SetWindowOrgEx(info_, LONG(xmin / by), LONG(-ymin / by), nullptr);
    SetWindowExtEx(info_, extent(int64_t(xmax) - xmin), extent(-(int64_t(ymax) - ymin)), nullptr);
    RECT r{xmin, ymin, xmax, ymax};
    SetRect(b_, block::kScaleFirst, r);
    SetRect(b_, block::kScaleSecond, r);
    scaling_ = true;
}

void Run::PaperScale()
{
    double v[2];
    int n = ReadParams(v, 2);
    if (n == 2) {
        if (v[0] < 1) {
            RecordError(2);
            return;
        }
        // Two sizes set the divisor from the larger one: 50000 / 32767 + 1 = 2.
        int64_t d = std::max<int64_t>(ToInt(v[0]), ToInt(v[1])) / 32767 + 1;
        int16_t divisor = static_cast<int16_t>(std::clamp<int64_t>(d, 1, 32767));
        std::memcpy(b_ + block::kDivisor, &divisor, 2);
        Set32(b_, block::kDivisorInForce, 1);
    } else if (n == 1) {
        if (v[0] < 0) {
            RecordError(1);
            return;
        }
        int paper = Get32(b_, block::kPaper);
        // One size picks within a paper family: above 2 gives the smaller sheet (B to A, A3 to
        // A4), otherwise the larger one. Defaults then resets the other settings.
        if (v[0] > 2)
            paper = paper == 1 ? 0 : paper == 3 ? 2 : paper;
        else
            paper = paper == 0 ? 1 : paper == 2 ? 3 : paper;
        Set32(b_, block::kPaper, paper);
        Defaults();
    } else {
        Set32(b_, block::kPaper, 0);
    }
}

void Run::SelectPen()
{
    double v = ReadNumber();
    // Lines drawn so far go out before the pen changes.
    if (!polygon_mode_)
        FlushPoints();
    // Without a number, or with 0, the selected pen stays.
    if (!Given(v) || ToInt(v) == 0)
        return;
    int n = ToInt(v);
    if (n < 0) {
        RecordError(2);
        return;
    }
    // Large numbers wrap into the 256 possible pens: 300 selects pen 44.
    if (n > 255)
        n %= 256;
    pen_number_ = n;
    pen_changed_ = fill_changed_ = true;
}

void Run::PenColour()
{
    double v[4];
    int n = ReadParams(v, 4);
    const int pens = Get32(b_, block::kPenCount);
    if (n == 0) {
        // Gives back as many initial colours as there are pens: two at least, four with more than
        // two pens, eight with more than four. Colours set for higher pens stay.
        for (int p = 0; p < 8; ++p)
            if (p < 2 || (p < 4 && pens > 2) || pens > 4)
                Set32(b_, block::kPenColours + 4 * size_t(p), int32_t(kInitialPens[p]));
        pen_changed_ = fill_changed_ = true;
        return;
    }
    int pen = ToInt(v[0]);
    // The pen count itself is a valid number, since pens are counted from 1 and 0 is accepted as
    // well.
    if (pen < 0 || pen > pens || pen >= kPens) {
        RecordError(2);
        return;
    }
    // A pen number alone restores that pen's initial colour; pens above 7 have none in the table
    // and become black.
    if (n == 1) {
        Set32(b_, block::kPenColours + 4 * size_t(pen), pen < 8 ? int32_t(kInitialPens[pen]) : 0);
    } else if (n == 4) {
        for (int i = 1; i < 4; ++i)
            if (v[i] < 0 || v[i] > 255) {
                RecordError(2);
                return;
            }
        COLORREF c = RGB(ToInt(v[1]), ToInt(v[2]), ToInt(v[3]));
        Set32(b_, block::kPenColours + 4 * size_t(pen), int32_t(c));
    } else {
        RecordError(1);
        return;
    }
    pen_changed_ = fill_changed_ = true;
}

void Run::NumberOfPens()
{
    double v = ReadNumber();
    int n = 8;
    if (Given(v)) {
        if (v < 2) {
            RecordError(2);
            return;
        }
        // Rounds up to a power of two between 2 and 256: 5 gives 8, 200 gives 256.
        n = v >= 257 ? 256 : 2;
        while (n < 256 && n < v)
            n *= 2;
    }
    Set32(b_, block::kPenCount, n);
}

// Serves three instructions: which is 0 for PW, 1 for PT and 2 for WU. Widths are stored in
// hundredths, so 0.5 becomes 50.
void Run::PenWidth(int which)
{
    double v[2];
    int n = ReadParams(v, 2);
    // The pen number can come straight from the file, so one outside the table is ignored instead
    // of being written past it.
    auto set = [&](int pen, int32_t width) {
        if (pen >= 0 && pen < kPens)
            Set32(b_, block::kPenWidths + 4 * size_t(pen), width);
    };
    if (which == 2) { // WU
        if (n == 0) {
            for (int p = 0; p < kPens; ++p)
                set(p, 14);
            Set32(b_, block::kWidthUnit, 1);
        } else {
            Set32(b_, block::kWidthUnit, ToInt(v[0]) == 0 ? 1 : 0);
        }
        return;
    }
    if (which == 1) { // PT
        set(pen_number_, n ? ToInt(v[0] * 100) : 12);
        return;
    }
    int32_t width = n ? ToInt(v[0] * 100) : 35;
    if (n == 2) {
        set(ToInt(v[1]), width);
    } else {
        for (int p = 0; p < kPens; ++p)
            set(p, width);
    }
}

void Run::LineType()
{
    double v[3];
    int n = ReadParams(v, 3);
    int style = PS_SOLID;
    if (n > 0) {
        int t = ToInt(v[0]);
        if (t < -8 || t > 8) {
            RecordError(2);
            return;
        }
        // The sign makes no difference to the style: -2 and 2 are both dashed.
        t = std::abs(t);
        style = t <= 1   ? PS_DOT
                : t <= 3 ? PS_DASH
                : t <= 5 ? PS_DASHDOT
                : t == 6 ? PS_DASHDOTDOT
                         : PS_SOLID;
    }
    if (style != line_style_) {
        // The pen is created from line_style_ at the time of drawing, so waiting lines have to go
        // out before the style changes.
        FlushPoints();
        line_style_ = style;
        pen_changed_ = true;
    }
}

void Run::LineAttributes()
{
    double v[2];
    bool any = false;
    for (;;) {
        int n = ReadParams(v, 2);
        if (n == 0)
            break;
        any = true;
        if (n == 1) {
            RecordError(2);
            return;
        }
        int kind = ToInt(v[0]);
        if (kind == 1 && v[1] >= 1 && v[1] <= 4)
            line_ends_ = static_cast<int16_t>(v[1]);
        else if (kind == 2 && v[1] >= 1 && v[1] <= 6)
            line_joins_ = static_cast<int16_t>(v[1]);
        else if (kind == 3)
            miter_ = v[1] < 1 ? 1.1 : std::min(v[1], 32767.0);
        else {
            RecordError(2);
            return;
        }
    }
    if (!any) {
        line_ends_ = line_joins_ = 1;
        miter_ = 5.0;
    }
}

void Run::FillType()
{
    double v[3];
    int n = ReadParams(v, 3);
    // A leading -1 counts as a parameter left out and gives type 1.
    int type = n > 0 && ToInt(v[0]) != -1 ? ToInt(v[0]) : 1;
    if (type < 0 || type > 5) {
        RecordError(2);
        return;
    }
    fill_type_ = type;
    if (n >= 3 && ToInt(v[2]) != -1) {
        // The angle becomes a step from 0 to 3: 135 gives 3, 180 gives 0, and -45 gives -1, which
        // is turned into 3 because % keeps the sign.
        int index = (ToInt(v[2]) / 45) % 4;
        angle_index_ = index < 0 ? index + 4 : index;
    }
    fill_changed_ = true;
}

// Mode 0 starts a polygon, 1 ends the current subpolygon and 2 ends the definition. Between 0 and
// 2 the line buffer collects the polygon's points instead of lines to be drawn.
void Run::PolygonMode()
{
    double v = ReadNumber();
    int mode = Given(v) ? ToInt(v) : 0;
    if (mode == 0) {
        if (!polygon_mode_)
            FlushPoints();
        ResetBuffer();
        polygon_.clear();
        polygon_counts_.clear();
        polygon_mode_ = true;
        polygon_complete_ = false;
        subpolygon_closed_ = false;
        buffer_ = true;
        buffer_pen_ = pen_number_;
        // The current position is the polygon's first point. With the count already at 1,
        // AppendPoint does not add it a second time.
        counts_.push_back(1);
        points_.push_back(POINT{Round(x_), Round(y_)});
    } else if (mode == 1) {
        if (polygon_mode_ && !counts_.empty() && counts_.back() > 0) {
            StartSubpath();
            subpolygon_closed_ = true;
        }
    } else if (mode == 2) {
        if (polygon_mode_) {
            // The points move out of the line buffer, which is then free for ordinary lines while
            // EP and FP use the copy.
            polygon_ = points_;
            polygon_counts_ = counts_;
            ResetBuffer();
        }
        polygon_mode_ = false;
        polygon_complete_ = true;
        subpolygon_closed_ = false;
    } else {
        RecordError(1);
    }
}

// Reads PE, where coordinates are digits packed into characters. Flag characters lie below 63 and
// digits from 63 up, so a single comparison tells them apart.
void Run::EncodedPolyline()
{
    const bool wasAbsolute = absolute_;
    int base = 64;
    bool nextAbsolute = false;
    auto number = [&](bool* ended) -> int64_t {
        int64_t value = 0;
        int shift = 0;
        for (;;) {
            int c = in_.Get();
            if (c == EOF) {
                *ended = true;
                return 0;
            }
            if (c < 63) {
                in_.Unget(c);
                *ended = true;
                return 0;
            }
            // The top half of a base's digit range marks a number's last digit: from 95 in base
            // 32, from 191 in base 64.
            bool last = base == 32 ? c >= 95 : c >= 191;
            int digit = (c - 63) & (base == 32 ? 31 : 63);
            // Further digits of an overlong number are read but not added, which keeps the shift
            // and the sum within 64 bits.
            if (shift < 56)
                value += int64_t(digit) << shift;
            shift += base == 32 ? 5 : 6;
            if (last)
                break;
        }
        // Digits come lowest first, and the lowest bit is the sign. In base 64 the bytes 70 and
        // 192 are the digits 7 and 1: 7 + 64 = 71 is odd, which gives -70 / 2 = -35.
        return (value & 1) ? -(value - 1) / 2 : value / 2;
    };
    for (;;) {
        int c = in_.Get();
        if (c == EOF || c == ';')
            break;
        if (c == 13 || c == 10)
            continue;
        if (c == ':') {
            FlushPoints();
            bool ended = false;
            int64_t pen = number(&ended);
            // The clamp keeps the number within the pen tables.
            pen_number_ = ended ? 0 : int(std::clamp<int64_t>(pen, 0, 255));
            pen_changed_ = fill_changed_ = true;
            continue;
        }
        if (c == '<') {
            FlushPoints();
            pen_down_ = false;
            continue;
        }
        // The number after this flag is read and dropped, so that its digits are not taken for
        // coordinates.
        if (c == '>') {
            bool ended = false;
            number(&ended);
            continue;
        }
        // Holds for the next pair only; the flag is cleared once that pair has been used.
        if (c == '=') {
            nextAbsolute = true;
            continue;
        }
        // Switches to base 32 for the rest of this instruction; the next PE starts in base 64
        // again.
        if (c == '7') {
            base = 32;
            continue;
        }
        if (c < 63) {
            if (c >= 'A' && c <= 'Z') {
                in_.Unget(c);
                break;
            }
            continue;
        }
        in_.Unget(c);
        bool ended = false;
        int64_t dx = number(&ended);
        // A pair broken off by a flag or a separator draws nothing. The character that broke it
        // was put back and is handled on the next turn.
        if (ended)
            continue;
        int64_t dy = number(&ended);
        if (ended)
            continue;
        if (!pen_down_) {
            // The first pair after a lift moves; the pen goes down after it.
            Point(double(dx), double(dy), nextAbsolute);
            pen_down_ = true;
        } else {
            Point(double(dx), double(dy), nextAbsolute);
        }
        nextAbsolute = false;
    }
    FlushPoints();
    absolute_ = wasAbsolute;
}

// Draws straight lines: to the first control point of the first curve, then to the end point of
// each curve. The other control points are read but not used.
void Run::Bezier(bool relative)
{
    double v[6];
    bool first = true;
    for (;;) {
        int n = ReadParams(v, 6);
        if (n == 0)
            break;
        if (n < 6) {
            if (first)
                RecordError(1);
            break;
        }
        // Point is called with absolute coordinates and turns y itself, so the origin is turned
        // back first: a position held as (100, -200) gives (100, 200). It is taken anew for each
        // curve, so relative curves continue from the last end point.
        double ox = relative ? x_ : 0, oy = relative ? -y_ : 0;
        if (first)
            Point(ox + v[0], oy + v[1], true);
        Point(ox + v[4], oy + v[5], true);
        first = false;
    }
}

// Inside a polygon an arc is part of its edge: its points go into the buffer, so that EP edges
// and FP fills it with the rest.
bool Run::ArcIntoPolygon(double cx, double cy, double r, double a0, double sweep)
{
    // False tells the caller to draw the arc itself. When the result is true the position has
    // already moved to the arc's end, so callers return at once.
    if (!polygon_mode_ || !pen_down_)
        return false;
    // Rounded up, so that a step never exceeds about 5 degrees: a sweep of 12 degrees takes 3
    // steps of 4.
    const int steps = std::max(1, int(std::ceil(std::fabs(sweep) / (kArcStep * kDegree))));
    for (int i = 1; i <= steps; ++i) {
        const double a = a0 + sweep * i / steps;
        const double x = cx + r * std::cos(a), y = cy - r * std::sin(a);
        AppendPoint(x, y);
        x_ = x;
        y_ = y;
    }
    return true;
}

// Sweeps about a given centre from the current position, which fixes the radius and the start
// angle. With the pen up just the position moves to the arc's end.
void Run::ArcAbout(bool relative)
{
    double v[4];
    int n = ReadParams(v, 4);
    if (n < 3) {
        RecordError(1);
        return;
    }
    double cx = relative ? x_ + v[0] : v[0];
    double cy = relative ? y_ - v[1] : -v[1];
    double r = std::hypot(x_ - cx, y_ - cy);
    if (!(r > kSmallRadius) || !std::isfinite(r))
        return;
    FlushPoints();
    double sweep = std::clamp(v[2], -360.0, 360.0) * kDegree;
    // Turned y: a positive sweep runs counter-clockwise on the page.
    double a0 = std::atan2(-(y_ - cy), x_ - cx);
    // With the centre at (0, 0), the pen at (100, 0) and a sweep of 90 the start angle is 0 and
    // the end is (0, -100), which is 100 up on the page.
    double ex = cx + r * std::cos(a0 + sweep);
    double ey = cy - r * std::sin(a0 + sweep);
    if (ArcIntoPolygon(cx, cy, r, a0, sweep))
        return;
    if (pen_down_) {
        MakeBrush();
        MakePen();
        POINT q[4] = {Logical(cx - r, cy - r), Logical(cx + r, cy + r), Logical(x_, y_),
                      Logical(ex, ey)};
        // GrowBox maps logical corners itself, so they are saved before LPtoDP overwrites q.
        POINT lo = q[0], hi = q[1];
        LPtoDP(info_, q, 4);
        // GDI draws arcs counter-clockwise from start to end, so a clockwise sweep is drawn with
        // its ends swapped.
        POINT start = sweep >= 0 ? q[2] : q[3];
        POINT end = sweep >= 0 ? q[3] : q[2];
        Arc(meta_, Clamp16(q[0].x), Clamp16(q[0].y), Clamp16(q[1].x), Clamp16(q[1].y),
            Clamp16(start.x), Clamp16(start.y), Clamp16(end.x), Clamp16(end.y));
        GrowBox(lo, hi);
    }
    MoveBoth(ex, ey);
    crX_ = x_;
    crY_ = y_;
}

// Finds the circle through the current position, a point on the way and the end point, then
// follows it in the direction that passes the middle point.
void Run::ArcThrough(bool relative)
{
    double v[5];
    int n = ReadParams(v, 5);
    if (n < 4) {
        RecordError(1);
        return;
    }
    double x1 = relative ? x_ + v[0] : v[0], y1 = relative ? y_ - v[1] : -v[1];
    double x2 = relative ? x_ + v[2] : v[2], y2 = relative ? y_ - v[3] : -v[3];
    double x0 = x_, y0 = y_;
    // Its size says how far the three points are from one line, and its sign says which way they
    // turn.
    double cross = (x1 - x0) * (y2 - y1) - (y1 - y0) * (x2 - x1);
    if (std::fabs(cross) < 1e-9 * (1 + std::fabs(x2 - x0) + std::fabs(y2 - y0))) {
        // Collinear: the arc is the line to the end point.
        if (pen_down_) {
            AppendPoint(x2, y2);
            x_ = x2;
            y_ = y2;
        } else {
            MoveBoth(x2, y2);
        }
        return;
    }
    // The usual formula for the centre of a circle through three points. d is twice the cross
    // product, so the collinear case above keeps it away from zero. The points (0, 0), (50, -50)
    // and (100, 0) give d = 10000 and the centre (50, 0).
    double d = 2 * ((x0 * (y1 - y2)) + (x1 * (y2 - y0)) + (x2 * (y0 - y1)));
    double s0 = x0 * x0 + y0 * y0, s1 = x1 * x1 + y1 * y1, s2 = x2 * x2 + y2 * y2;
    double cx = (s0 * (y1 - y2) + s1 * (y2 - y0) + s2 * (y0 - y1)) / d;
    double cy = (s0 * (x2 - x1) + s1 * (x0 - x2) + s2 * (x1 - x0)) / d;
    double r = std::hypot(x0 - cx, y0 - cy);
    // Points almost on a line give a huge circle; beyond 1e9 nothing is drawn and the position
    // stays.
    if (!(r > kSmallRadius) || !std::isfinite(r) || r > 1e9)
        return;
    FlushPoints();
    const double a0 = std::atan2(-(y0 - cy), x0 - cx);
    double sweep = std::atan2(-(y2 - cy), x2 - cx) - a0;
    // The difference of two angles can point the wrong way round. A full turn corrects it: a
    // counter-clockwise arc that came out as -90 degrees becomes 270.
    if (cross < 0 && sweep < 0)
        sweep += 2 * kPi;
    else if (cross > 0 && sweep > 0)
        sweep -= 2 * kPi;
    if (ArcIntoPolygon(cx, cy, r, a0, sweep))
        return;
    if (pen_down_) {
        MakeBrush();
        MakePen();
        POINT q[4] = {Logical(cx - r, cy - r), Logical(cx + r, cy + r), Logical(x0, y0),
                      Logical(x2, y2)};
        POINT lo = q[0], hi = q[1];
        LPtoDP(info_, q, 4);
        // Turned y: a negative cross product is counter-clockwise on the page.
        POINT start = cross < 0 ? q[2] : q[3];
        POINT end = cross < 0 ? q[3] : q[2];
        Arc(meta_, Clamp16(q[0].x), Clamp16(q[0].y), Clamp16(q[1].x), Clamp16(q[1].y),
            Clamp16(start.x), Clamp16(start.y), Clamp16(end.x), Clamp16(end.y));
        GrowBox(lo, hi);
    }
    MoveBoth(x2, y2);
    crX_ = x_;
    crY_ = y_;
}

// Centred on the current position, which does not change.
void Run::Circle()
{
    double v[2];
    int n = ReadParams(v, 2);
    if (n < 1) {
        RecordError(1);
        return;
    }
    double r = std::fabs(v[0]);
    if (!(r > kSmallRadius) || r > 1e9)
        return;
    FlushPoints();
    MakePen();
    POINT q[2] = {Logical(x_ - r, y_ - r), Logical(x_ + r, y_ + r)};
    POINT lo = q[0], hi = q[1];
    LPtoDP(info_, q, 2);
    // A circle is an outline: the current fill stays for the filled shapes.
    HGDIOBJ old = SelectObject(meta_, GetStockObject(NULL_BRUSH));
    Ellipse(meta_, Clamp16(q[0].x), Clamp16(q[0].y), Clamp16(q[1].x), Clamp16(q[1].y));
    SelectObject(meta_, old);
    GrowBox(lo, hi);
}

void Run::Box(bool relative, bool filled)
{
    double v[2];
    int n = ReadParams(v, 2);
    if (n < 2) {
        RecordError(1);
        return;
    }
    double x2 = relative ? x_ + v[0] : v[0];
    double y2 = relative ? y_ - v[1] : -v[1];
    FlushPoints();
    MakeBrush();
    MakePen();
    POINT q[2] = {Logical(x_, y_), Logical(x2, y2)};
    POINT lo{std::min(q[0].x, q[1].x), std::min(q[0].y, q[1].y)};
    POINT hi{std::max(q[0].x, q[1].x), std::max(q[0].y, q[1].y)};
    LPtoDP(info_, q, 2);
    // Rectangle both fills and outlines, so an outline alone needs the empty brush for the call.
    // old is null for a filled box, and nothing is then put back.
    HGDIOBJ old = filled ? nullptr : SelectObject(meta_, GetStockObject(NULL_BRUSH));
    // Sorted because either corner may be the upper left one.
    Rectangle(meta_, Clamp16(std::min(q[0].x, q[1].x)), Clamp16(std::min(q[0].y, q[1].y)),
              Clamp16(std::max(q[0].x, q[1].x)), Clamp16(std::max(q[0].y, q[1].y)));
    if (old)
        SelectObject(meta_, old);
    GrowBox(lo, hi);
}

void Run::Wedge(bool filled)
{
    double v[4];
    int n = ReadParams(v, 4);
    if (n < 3) {
        RecordError(1);
        return;
    }
    // The radius is used without its sign; the sign turns the start angle below instead, so -100
    // at 30 degrees starts at 210.
    double r = std::fabs(v[0]);
    if (!(r > kSmallRadius) || r > 1e9)
        return;
    FlushPoints();
    MakeBrush();
    MakePen();
    // A negative radius puts the wedge on the far side of its centre: half a turn on.
    double a0 = (std::clamp(v[1], -3600.0, 3600.0) + (v[0] < 0 ? 180.0 : 0.0)) * kDegree;
    double sweep = std::clamp(v[2], -360.0, 360.0) * kDegree;
    double sx = x_ + r * std::cos(a0), sy = y_ - r * std::sin(a0);
    double ex = x_ + r * std::cos(a0 + sweep), ey = y_ - r * std::sin(a0 + sweep);
    POINT q[5] = {Logical(x_ - r, y_ - r), Logical(x_ + r, y_ + r), Logical(sx, sy),
                  Logical(ex, ey), Logical(x_, y_)};
    POINT lo = q[0], hi = q[1];
    LPtoDP(info_, q, 5);
    POINT start = sweep >= 0 ? q[2] : q[3];
    POINT end = sweep >= 0 ? q[3] : q[2];
    auto c = [](LONG v) { return Clamp16(v); };
    if (filled) {
        Pie(meta_, c(q[0].x), c(q[0].y), c(q[1].x), c(q[1].y), c(start.x), c(start.y), c(end.x),
            c(end.y));
    } else {
        // Pie would fill the shape, so the outline is made of the arc and a line from one end
        // through the centre to the other.
        Arc(meta_, c(q[0].x), c(q[0].y), c(q[1].x), c(q[1].y), c(start.x), c(start.y), c(end.x),
            c(end.y));
        POINT sides[3] = {{c(q[2].x), c(q[2].y)}, {c(q[4].x), c(q[4].y)}, {c(q[3].x), c(q[3].y)}};
        Polyline(meta_, sides, 3);
    }
    GrowBox(lo, hi);
}

void Run::Tick(bool vertical)
{
    FlushPoints();
    MakePen();
    // Tick lengths go by this rectangle, which is the window of the last SC or the default one.
    // Upright ticks are measured on its height and level ticks on its width.
    RECT s = GetRect(b_, block::kScaleSecond);
    int extent = vertical ? std::abs(s.bottom - s.top) : std::abs(s.right - s.left);
    int up = MulDiv(tick_positive_, extent, 1000);
    int down = MulDiv(tick_negative_, extent, 1000);
    POINT q[2];
    if (vertical) {
        // Up on the page is subtracted, because y_ is held negated.
        q[0] = Logical(x_, y_ - up);
        q[1] = Logical(x_, y_ + down);
    } else {
        q[0] = Logical(x_ + up, y_);
        q[1] = Logical(x_ - down, y_);
    }
    POINT lo{std::min(q[0].x, q[1].x), std::min(q[0].y, q[1].y)};
    POINT hi{std::max(q[0].x, q[1].x), std::max(q[0].y, q[1].y)};
    LPtoDP(info_, q, 2);
    for (POINT& p : q) {
        p.x = Clamp16(p.x);
        p.y = Clamp16(p.y);
    }
    Polyline(meta_, q, 2);
    GrowBox(lo, hi);
}

void Run::TickLength()
{
    double v[2];
    int n = ReadParams(v, 2);
    if (n == 0) {
        tick_positive_ = tick_negative_ = 50;
        return;
    }
    // One value out of range leaves both lengths as they were.
    for (int i = 0; i < n; ++i)
        if (v[i] < -128 || v[i] > 128)
            return;
    tick_positive_ = ToInt(v[0] * 100);
    // A single parameter sets the positive side and removes the negative one.
    tick_negative_ = n > 1 ? ToInt(v[1] * 100) : 0;
}

void Run::CharSize(bool absolute)
{
    double v[2];
    int n = ReadParams(v, 2);
    if (n == 1) {
        RecordError(1);
        return;
    }
    if (absolute) {
        if (n == 0) {
            int paper = Get32(b_, block::kPaper);
            bool large = paper == 1 || paper == 3;
            si_width_ = large ? 114 : 75;
            si_height_ = large ? 150 : 108;
        } else {
            // Centimetres become plotter units: 0.25 by 0.5 gives a width of 100 and a height of
            // 200, and MakeFont turns that height into 200 * 1.4 = 280.
            si_width_ = ToInt(std::fabs(v[0]) * kUnitsPerCm);
            si_height_ = ToInt(std::fabs(v[1]) * kUnitsPerCm);
        }
        absolute_size_ = true;
    } else {
        sr_width_ = n ? std::clamp(std::fabs(v[0]), 0.0, 1000.0) : 0.75;
        sr_height_ = n ? std::clamp(std::fabs(v[1]), 0.0, 1000.0) : 1.5;
        absolute_size_ = false;
    }
    font_changed_ = true;
    // Makes MakeFont work out the height from the sizes set here instead of using the one in the
    // font.
    font_height_given_ = false;
}

void Run::Direction(bool)
{
    double v[2];
    int n = ReadParams(v, 2);
    if (n == 1) {
        RecordError(1);
        return;
    }
    double run = n ? v[0] : 1, rise = n ? v[1] : 0;
    // No direction can be derived from two zeros, so the old one is kept.
    if (run == 0 && rise == 0) {
        RecordError(2);
        return;
    }
    label_run_ = run;
    label_rise_ = rise;
    // GDI counts escapement in tenths of a degree, counter-clockwise: a run and rise of 1 and 1
    // give 450.
    int angle = Round(std::atan2(rise, run) / kDegree * 10);
    current_.lfEscapement = angle;
    current_.lfOrientation = angle;
    crX_ = x_;
    crY_ = y_;
    font_changed_ = true;
}

// Reads pairs of kind and value into the standard or the alternate font. An error ends the list,
// but the pairs before it keep their effect.
void Run::FontDefinition(LOGFONTA& font)
{
    double v[2];
    bool any = false;
    for (;;) {
        int n = ReadParams(v, 2);
        if (n == 0)
            break;
        any = true;
        if (n == 1) {
            RecordError(2);
            return;
        }
        int kind = ToInt(v[0]);
        int value = ToInt(v[1]);
        switch (kind) {
        case 1:
        case 3:
            break;
        case 2:
            // The two lowest bits hold the pitch; the family in the upper bits is kept.
            font.lfPitchAndFamily = static_cast<BYTE>((font.lfPitchAndFamily & ~3) |
                                                      (value == 0 ? FIXED_PITCH : VARIABLE_PITCH));
            break;
        case 4:
            // 12 points are 12 * 1016 / 72 = 169.3 units and give a height of 169.
            font.lfHeight = std::clamp(Round(std::fabs(v[1]) * kPointFactor), 1, 32767);
            break;
        case 5:
            font.lfItalic = value ? 1 : 0;
            break;
        case 6:
            switch (value) {
            case -7:
                font.lfWeight = 200;
                break;
            case -3:
                font.lfWeight = 300;
                break;
            case 0:
                font.lfWeight = 400;
                break;
            case 3:
                font.lfWeight = 700;
                break;
            case 7:
                font.lfWeight = 800;
                break;
            default:
                break;
            }
            break;
        case 7:
            std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "%s", FaceOf(value));
            break;
        default:
            RecordError(2);
            return;
        }
    }
    if (!any) {
        font.lfWeight = 400;
        font.lfItalic = font.lfUnderline = font.lfStrikeOut = 0;
        font.lfCharSet = 255;
        font.lfOutPrecision = font.lfClipPrecision = font.lfQuality = 0;
        font.lfPitchAndFamily = FF_ROMAN;
        font.lfFaceName[0] = 0;
        current_.lfHeight = 181;
        current_.lfWidth = 0;
    }
    font_changed_ = true;
}

// Takes the text raw up to the terminator, so semicolons and capitals inside a label are text and
// not instructions.
void Run::Label()
{
    std::string text;
    const int terminator = static_cast<unsigned char>(b_[block::kLabelTerminator]);
    for (;;) {
        int c = in_.Get();
        if (c == EOF || c == terminator)
            break;
        if (text.size() < kLabelLimit)
            text.push_back(static_cast<char>(c));
        else if (text.size() == kLabelLimit) {
            RecordError(2);
            // This extra character takes the size past the limit, so the error is recorded once
            // while the rest of the label is read and dropped. The resize below removes it again.
            text.push_back('\0');
        }
    }
    if (text.size() > kLabelLimit)
        text.resize(kLabelLimit);
    if (!text.empty())
        DrawLabel(text);
}

void Run::DrawLabel(const std::string& text)
{
    FlushPoints();
    MakeFont();
    MakeBrush();
    MakePen();
    const double angle = current_.lfEscapement / 10.0 * kDegree;
    // The unit vector along the baseline with y turned: at 90 degrees it is (0, -1), up the page.
    const double ux = std::cos(angle), uy = -std::sin(angle);
    TEXTMETRICA tm{};
    GetTextMetricsA(info_, &tm);
    const double lineHeight = std::abs(current_.lfHeight);
    size_t at = 0;
    while (at <= text.size()) {
        // Segments end at control characters; long runs go in pieces of 4096.
        size_t end = at;
        while (end < text.size() && end - at < 4096 && static_cast<unsigned char>(text[end]) >= 32)
            ++end;
        if (end > at) {
            int length = static_cast<int>(end - at);
            SIZE size{};
            GetTextExtentPoint32A(info_, text.data() + at, length, &size);
            POINT start = Logical(x_, y_);
            POINT corner =
                Logical(x_ + size.cx * ux + size.cy * uy, y_ + size.cx * uy - size.cy * ux);
            POINT dev = start;
            LPtoDP(info_, &dev, 1);
            TextOutA(meta_, Clamp16(dev.x), Clamp16(dev.y), text.data() + at, length);
            GrowBox(POINT{std::min(start.x, corner.x), std::min(start.y, corner.y)},
                    POINT{std::max(start.x, corner.x), std::max(start.y, corner.y)});
            x_ += size.cx * ux;
            y_ += size.cx * uy;
        }
        if (end >= text.size())
            break;
        // The piece ended at the length limit and not at a control character, so the character at
        // end is text and must not be skipped.
        if (static_cast<unsigned char>(text[end]) >= 32) {
            at = end;
            continue;
        }
        switch (text[end]) {
        case 8:
            x_ -= tm.tmAveCharWidth * ux;
            y_ -= tm.tmAveCharWidth * uy;
            break;
        case 9:
            x_ += tm.tmAveCharWidth * ux;
            y_ += tm.tmAveCharWidth * uy;
            break;
        case 10:
        case 11:
            x_ -= lineHeight * uy;
            y_ += lineHeight * ux;
            // The return position moves down too, so a carriage return after a line feed goes to
            // the start of the new line and not of the old one.
            crX_ -= lineHeight * uy;
            crY_ += lineHeight * ux;
            break;
        case 13:
            x_ = crX_;
            y_ = crY_;
            break;
        default:
            break;
        }
        at = end + 1;
    }
    // The loop moved x_ and y_ alone; this brings both DCs to the end of the text.
    MoveBoth(x_, y_);
}

void Run::CharPlot()
{
    double v[2];
    int n = ReadParams(v, 2);
    if (n == 1) {
        RecordError(1);
        return;
    }
    MakeFont();
    TEXTMETRICA tm{};
    GetTextMetricsA(info_, &tm);
    const double angle = current_.lfEscapement / 10.0 * kDegree;
    const double ux = std::cos(angle), uy = -std::sin(angle);
    const double lineHeight = std::abs(current_.lfHeight);
    double spaces = n ? std::clamp(v[0], -1e6, 1e6) : 0;
    // Without parameters this is a return with a line feed: it starts from the return position and
    // goes -1 lines, and since positive lines run up the page that is one line down.
    double lines = n ? std::clamp(v[1], -1e6, 1e6) : -1;
    double cell = tm.tmAveCharWidth * 1.5;
    double x = (n ? x_ : crX_) + spaces * cell * ux + lines * lineHeight * uy;
    double y = (n ? y_ : crY_) + spaces * cell * uy - lines * lineHeight * ux;
    // The new line becomes the return position for what follows; a move with parameters leaves it
    // alone.
    if (!n) {
        crX_ = x;
        crY_ = y;
    }
    MoveBoth(x, y);
}

void Run::OutputError()
{
    for (int bit = 0; bit < 8; ++bit) {
        if (!(g_errors & (1u << bit)))
            continue;
        // The text lives just for this turn of the loop, so a sink that wants to keep it has to
        // copy it.
        char text[41] = {};
        if (g_strings)
            LoadStringA(g_strings, UINT(170 + bit), text, sizeof text);
        if (g_sink)
            g_sink(unsigned(170 + bit), text);
        else
            MessageBoxA(nullptr, text, "", MB_SYSTEMMODAL | MB_ICONEXCLAMATION);
    }
    ClearErrors();
}

// Compares the two letters and runs the matching handler. An unknown pair records error 0, and
// Instruction then passes over its parameters.
int Run::Dispatch(int c1, int c2)
{
    auto is = [&](const char* m) { return c1 == m[0] && c2 == m[1]; };
    static const char* const kNoEffect[] = {"CA", "CS", "DC", "DP", "IM", "OA", "OC",
                                            "OD", "OF", "OH", "OI", "OO", "OP", "OS",
                                            "OW", "RO", "SL", "UC", "UL", "VS"};
    for (const char* m : kNoEffect)
        if (is(m))
            return 0;
    // Instructions that draw or move keep this set, so that the divisor counts as fixed once they
    // have run; settings clear it.
    bool fixDivisor = true;
    if (is("PA") || is("PR")) {
        absolute_ = c2 == 'A';
        Pairs();
    } else if (is("PD")) {
        pen_down_ = true;
        if (!buffer_) {
            buffer_ = true;
            buffer_pen_ = pen_number_;
        }
        Pairs();
    } else if (is("PU")) {
        pen_down_ = false;
        if (!polygon_mode_)
            FlushPoints();
        Pairs();
    } else if (is("PE")) {
        EncodedPolyline();
    } else if (is("BZ") || is("BR")) {
        Bezier(c2 == 'R');
    } else if (is("PM")) {
        PolygonMode();
        fixDivisor = false;
    } else if (is("EP")) {
        size_t waiting = polygon_.size();
        if (waiting >= 2) {
            fill_ = false;
            DrawPoints(polygon_, polygon_counts_, false, false);
        }
        polygon_complete_ = false;
    } else if (is("FP")) {
        double v = ReadNumber();
        if (Given(v) && (v == 0 || v == 1))
            fill_method_ = ToInt(v);
        if (polygon_.size() >= 2) {
            fill_ = true;
            // FP with 1 fills by winding; otherwise overlapping areas alternate, which makes a
            // subpolygon inside another a hole.
            SetPolyFillMode(meta_, fill_method_ == 1 ? WINDING : ALTERNATE);
            DrawPoints(polygon_, polygon_counts_, true, false);
            fill_ = false;
        }
        polygon_complete_ = false;
    } else if (is("FT")) {
        FillType();
        fixDivisor = false;
    } else if (is("AA") || is("AR")) {
        ArcAbout(c2 == 'R');
    } else if (is("AT") || is("RT")) {
        ArcThrough(c1 == 'R');
    } else if (is("CI")) {
        Circle();
    } else if (is("EA") || is("ER")) {
        Box(c2 == 'R', false);
    } else if (is("RA") || is("RR")) {
        Box(c2 == 'R', true);
    } else if (is("EW") || is("WG")) {
        Wedge(c1 == 'W');
    } else if (is("LB")) {
        Label();
    } else if (is("CP")) {
        CharPlot();
    } else {
        fixDivisor = false;
        if (is("SP"))
            SelectPen();
        else if (is("PC"))
            PenColour();
        else if (is("NP"))
            NumberOfPens();
        else if (is("PW"))
            PenWidth(0);
        else if (is("PT"))
            PenWidth(1);
        else if (is("WU"))
            PenWidth(2);
        else if (is("LT"))
            LineType();
        else if (is("LA"))
            LineAttributes();
        else if (is("IP") || is("IW")) {
            if (c2 == 'W')
                ScalingOff();
            double v[4];
            int n = ReadParams(v, 4);
            InputP1P2(v, n);
        } else if (is("SC"))
            Scale();
        else if (is("PG"))
            ScalingOff();
        else if (is("PS"))
            PaperScale();
        else if (is("DT")) {
            int c = in_.Get();
            if (c == EOF)
                return -1;
            // DT with no character (DT;) is the default ETX: ";" ends instructions, and as
            // the terminator it would run a label into the instructions after it.
            if (c == 0 || c == 5 || c == 27)
                RecordError(2);
            else
                b_[block::kLabelTerminator] = c == ';' ? uint8_t(3) : static_cast<uint8_t>(c);
        } else if (is("SM")) {
            int c = in_.Get();
            if (c == EOF)
                return -1;
            // The label terminator given here switches symbol mode off.
            b_[block::kSymbolChar] = c == b_[block::kLabelTerminator] ? 0 : static_cast<uint8_t>(c);
        } else if (is("SI") || is("SR"))
            CharSize(c2 == 'I');
        else if (is("DI") || is("DR"))
            Direction(c2 == 'R');
        else if (is("SS") || is("SA")) {
            current_ = c2 == 'S' ? standard_ : alternate_;
            font_changed_ = true;
            // The font brings its own height, which replaces a size set by SI or SR.
            font_height_given_ = true;
        } else if (is("SD"))
            FontDefinition(standard_);
        else if (is("AD"))
            FontDefinition(alternate_);
        else if (is("TL"))
            TickLength();
        else if (is("XT") || is("YT"))
            Tick(c1 == 'X');
        else if (is("DF"))
            Defaults();
        else if (is("IN")) {
            // Waiting lines have to be drawn with the scaling and pen they were given under,
            // before both are reset.
            FlushPoints();
            Initialise();
        } else if (is("OE"))
            OutputError();
        else
            RecordError(0);
    }
    if (fixDivisor)
        Set32(b_, block::kDivisorInForce, 1);
    return failure_ ? int(failure_) : 0;
}

// Creates the two DCs, runs instructions until one ends the loop, then closes the metafile and
// frees the rest. On success the metafile passes to the caller; on failure it is deleted here.
RunResult Run::Execute(const std::function<bool()>& keepGoing)
{
    RunResult result;
    if (Get32(b_, block::kDiskFlag)) {
        // The extra zero byte ends a path that fills its whole field.
        char path[block::kDiskPathSize + 1] = {};
        std::memcpy(path, b_ + block::kDiskPath, block::kDiskPathSize);
        meta_ = CreateMetaFileA(path);
    } else {
        meta_ = CreateMetaFileA(nullptr);
    }
    if (!meta_) {
        result.code = 5311;
        return result;
    }
    info_ = CreateICA("DISPLAY", nullptr, nullptr, nullptr);
    if (!info_) {
        // A metafile DC is freed by closing it, which yields a metafile that has to be deleted as
        // well.
        DeleteMetaFile(CloseMetaFile(meta_));
        result.code = 5311;
        return result;
    }
    Set32(b_, block::kInfoDc, static_cast<int32_t>(reinterpret_cast<uintptr_t>(info_)));
    SetTextAlign(meta_, TA_BASELINE);
    SetTextAlign(info_, TA_BASELINE);
    SetBkMode(meta_, TRANSPARENT);
    SetBkMode(info_, TRANSPARENT);
    // Needed before Initialise, because window and viewport extents have no effect in the default
    // mapping mode.
    SetMapMode(info_, MM_ANISOTROPIC);
    Initialise();
    MoveToEx(meta_, 0, 0, nullptr);
    MoveToEx(info_, 0, 0, nullptr);

    HCURSOR previous = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    int answer;
    unsigned count = 0;
    do {
        answer = Instruction();
        // The callback may be empty. Otherwise it is asked after every 64th instruction, and false
        // ends the run with kStoppedByUser.
        if (answer == 0 && keepGoing && ++count % kInstructionsPerLook == 0 && !keepGoing())
            answer = int(kStoppedByUser);
    } while (answer == 0);
    SetCursor(previous);
    // -1 is the normal end of the input and counts as success.
    result.code = answer == -1 ? 0 : uint32_t(answer);

    // Stock objects take the place of the run's own, which could not be deleted while still
    // selected.
    SelectObject(info_, GetStockObject(WHITE_PEN));
    SelectObject(info_, GetStockObject(WHITE_BRUSH));
    SelectObject(info_, GetStockObject(SYSTEM_FONT));
    DeleteDC(info_);
    Set32(b_, block::kInfoDc, 0);
    // The metafile is closed first, so that deleting its objects records nothing into it.
    HMETAFILE metafile = CloseMetaFile(meta_);
    for (HGDIOBJ object : {HGDIOBJ(pen_), HGDIOBJ(brush_), HGDIOBJ(font_)})
        if (object)
            DeleteObject(object);

    RECT box = box_empty_ ? RECT{} : box_;
    double w = std::fabs(double(box.right) - box.left), h = std::fabs(double(box.bottom) - box.top);
    // The drawing's coordinates were clamped to 16 bits, not scaled: the box is clamped the same
    // way, so that it still frames the drawing when played back.
    if (w >= 32767 || h >= 32767)
        box = RECT{Clamp16(box.left), Clamp16(box.top), Clamp16(box.right), Clamp16(box.bottom)};
    result.box = box;
    if (result.code) {
        if (metafile)
            DeleteMetaFile(metafile);
    } else {
        result.metafile = metafile;
        if (!metafile)
            result.code = 5311;
    }
    return result;
}

} // namespace

// Expects room for block::kSize bytes and overwrites them all. What is not set below stays zero,
// such as the colours of pens above 7, which are black.
void InitialiseBlock(uint8_t* bytes)
{
    std::memset(bytes, 0, block::kSize);
    int16_t upi = 936;
    std::memcpy(bytes + block::kUnitsPerInch, &upi, 2);
    Set32(bytes, block::kPaper, 0);
    SetRect(bytes, block::kScalingPoints, RECT{0, 0, kPapers[0].x, kPapers[0].y});
    SetRect(bytes, block::kScaleFirst, RECT{0, 0, kPapers[0].x, kPapers[0].y});
    SetRect(bytes, block::kScaleSecond, RECT{250, 596, 10250, 7796});
    Set32(bytes, block::kPenCount, 8);
    for (int p = 0; p < 8; ++p)
        Set32(bytes, block::kPenColours + 4 * size_t(p), int32_t(kInitialPens[p]));
    Set32(bytes, block::kWidthUnit, 1);
    for (int p = 0; p < kPens; ++p)
        Set32(bytes, block::kPenWidths + 4 * size_t(p), 12);
    bytes[block::kLabelTerminator] = 3;
    int16_t one = 1;
    std::memcpy(bytes + block::kDivisor, &one, 2);
}

uint8_t ErrorRegister()
{
    return g_errors;
}

void RecordError(int bit)
{
    // A number without a bit in the register is ignored.
    if (bit >= 0 && bit < 8)
        g_errors = static_cast<uint8_t>(g_errors | (1u << bit));
}

void ClearErrors()
{
    g_errors = 0;
}

// Returns the previous sink so that a caller can put it back; with no sink, OutputError shows
// message boxes.
MessageSink SetMessageSink(MessageSink sink)
{
    MessageSink previous = g_sink;
    g_sink = sink;
    return previous;
}

void SetStringInstance(HINSTANCE instance)
{
    g_strings = instance;
}

// The block is both input and working memory: the run changes its settings, and they stay changed
// for the caller afterwards.
RunResult RunImport(ByteSource& source, uint8_t* prefs, const std::function<bool()>& keepGoing)
{
    RunResult result;
    if (!prefs) {
        result.code = 5310;
        return result;
    }
    Run run(source, prefs);
    return run.Execute(keepGoing);
}

} // namespace hpgl
