/*
 * Does the arithmetic of printing: page units to device pixels, printable areas, cell grids, a
 * picture's place on the paper, page counts and measurements as text. Page units are thousandths
 * of an inch or hundredths of a millimetre; functions that deal in them take the units per inch as
 * a parameter, so one calculation must use one value throughout. PageUnitsPerInch takes that value
 * from the user's locale. LayoutGrid and GridCellOrigin work as a pair: the first says how many
 * cells fit, the second places them with the same steps.
 */
#include <shell/print_geometry.h>

#include <windows.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

const char kFitSuffix[] = "...";

// Windows reports "1" for US measure and "0" for metric. A null, empty or other text counts as
// metric, 2540 hundredths of a millimetre to the inch.
int UnitsPerInchOfMeasure(const char* measure)
{
    return measure && std::atoi(measure) == 1 ? 1000 : 2540;
}

int PageUnitsPerInch()
{
    char text[21] = "";
    if (::GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_IMEASURE, text, sizeof text) <= 0)
        text[0] = '\0';
    return UnitsPerInchOfMeasure(text);
}

PrinterMetrics ReadPrinterMetrics(HDC dc)
{
    PrinterMetrics m;
    if (!dc)
        return m;
    m.horzRes = ::GetDeviceCaps(dc, HORZRES);
    m.vertRes = ::GetDeviceCaps(dc, VERTRES);
    m.logPixelsX = ::GetDeviceCaps(dc, LOGPIXELSX);
    m.logPixelsY = ::GetDeviceCaps(dc, LOGPIXELSY);
    m.physicalWidth = ::GetDeviceCaps(dc, PHYSICALWIDTH);
    m.physicalHeight = ::GetDeviceCaps(dc, PHYSICALHEIGHT);
    m.offsetX = ::GetDeviceCaps(dc, PHYSICALOFFSETX);
    m.offsetY = ::GetDeviceCaps(dc, PHYSICALOFFSETY);
    return m;
}

// The product is taken in 64 bits before the division, which drops the fraction: 100 units at 600
// dpi and 2540 per inch give 60000 / 2540 = 23 pixels. Results beyond 32 bits are clamped.
LONG PageUnitsToPixels(LONG units, int pixelsPerInch, int unitsPerInch)
{
    if (unitsPerInch <= 0)
        return 0;
    int64_t pixels = int64_t(units) * pixelsPerInch / unitsPerInch;
    return LONG(std::clamp<int64_t>(pixels, INT32_MIN, INT32_MAX));
}

// Margins count from the paper's edge, but a printer DC has its origin at the printable corner, so
// the physical offset is subtracted. A margin of 1000 at 1000 per inch and 600 dpi, with an offset
// of 150, gives left = 600 - 150 = 450.
RECT PrintableRectOf(const PrinterMetrics& p, const RECT& margins, int unitsPerInch)
{
    RECT r;
    r.left = PageUnitsToPixels(margins.left, p.logPixelsX, unitsPerInch) - p.offsetX;
    r.top = PageUnitsToPixels(margins.top, p.logPixelsY, unitsPerInch) - p.offsetY;
    r.right =
        p.physicalWidth - p.offsetX - PageUnitsToPixels(margins.right, p.logPixelsX, unitsPerInch);
    r.bottom = p.physicalHeight - p.offsetY -
               PageUnitsToPixels(margins.bottom, p.logPixelsY, unitsPerInch);
    // A margin narrower than the unprintable edge would reach outside the DC, so the sides are
    // held to its printable area.
    r.left = std::max<LONG>(r.left, 0);
    r.top = std::max<LONG>(r.top, 0);
    r.right = std::min<LONG>(r.right, p.horzRes);
    r.bottom = std::min<LONG>(r.bottom, p.vertRes);
    return r;
}

void LayoutGrid(int cw, int ch, int left, int top, int right, int bottom, int* columns, int* rows,
                int* offset)
{
    int c = 0, r = 0, o = 0;
    if (cw > 0 && ch > 0) {
        // Each step is a cell and a half, the half being the gap. Cells of 1000 in an area 8000 by
        // 10000 give 8000 / 1500 = 5 columns with offset 500 / 2 = 250, and, with one cell height
        // kept free at the top, 9000 / 1500 = 6 rows.
        const int stepX = cw + cw / 2;
        const int stepY = ch + ch / 2;
        const int width = right - left;
        const int height = bottom - top - ch;
        if (width > 0) {
            c = width / stepX;
            o = (width % stepX) / 2;
        }
        if (height > 0)
            r = height / stepY;
    }
    if (columns)
        *columns = c;
    if (rows)
        *rows = r;
    if (offset)
        *offset = o;
}

// Shrinks only, keeping proportions, and never returns a side of 0. With side 80, 200 x 400 first
// becomes 80 x 160 by width and then 40 x 80 by height.
SIZE FitIntoSquare(DWORD width, DWORD height, DWORD side)
{
    uint64_t w = width, h = height;
    if (w > side) {
        h = h * side / w;
        w = side;
    }
    if (h > side) {
        w = w * side / h;
        h = side;
    }
    return {LONG(std::max<uint64_t>(w, 1)), LONG(std::max<uint64_t>(h, 1))};
}

RECT FrameBoxInCell(LONG frameWidth, LONG frameHeight, int x, int y, int cw, int ch)
{
    SIZE fitted = FitIntoSquare(DWORD(std::max<LONG>(frameWidth, 1)),
                                DWORD(std::max<LONG>(frameHeight, 1)), 80);
    // The fitted size counts in eightieths of the cell, so frames smaller than 80 stay small in
    // proportion. A 40 x 20 frame in a 600 x 600 cell becomes 300 x 150, centred at x + 150, y +
    // 225.
    const LONG w = LONG(int64_t(fitted.cx) * cw / 80);
    const LONG h = LONG(int64_t(fitted.cy) * ch / 80);
    const LONG left = x + (cw - w) / 2;
    const LONG top = y + (ch - h) / 2;
    return {left, top, left + w, top + h};
}

namespace {

// Byte offsets of the characters of a UTF-8 text (a stray continuation byte counts alone).
std::vector<size_t> CharacterStarts(const std::string& text)
{
    std::vector<size_t> starts;
    // Any byte but 10xxxxxx starts a character. The first byte counts as a start whatever it is,
    // and so does a continuation byte four or more past the last start, since no UTF-8 character
    // is longer than four bytes.
    for (size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 || starts.empty() ||
            i - starts.back() >= 4)
            starts.push_back(i);
    return starts;
}

} // namespace

int FitTextToWidth(const std::function<int(const std::string&)>& measure, std::string& text,
                   int maximum)
{
    int width = measure(text);
    if (width <= maximum)
        return width;
    std::vector<size_t> starts = CharacterStarts(text);
    const int64_t length = int64_t(starts.size());
    // A first guess from the average character width, with three characters given up for the dots:
    // 40 characters 400 wide and a maximum of 200 give n = 20 and keep = 17.
    int64_t n = width > 0 ? length * std::max(maximum, 0) / width : 0;
    int64_t keep = std::min(n > 3 ? n - 3 : n, length);
    // The Part's cut, then one character at a time until it fits.
    for (; keep >= 0; --keep) {
        // Cutting at a character start keeps multi-byte characters whole. The test against length
        // keeps the index valid when the text has no characters.
        std::string candidate = keep >= length ? text : text.substr(0, starts[size_t(keep)]);
        candidate += kFitSuffix;
        width = measure(candidate);
        if (width <= maximum) {
            text = candidate;
            return width;
        }
    }
    // Not even the dots alone fit, so the text ends up empty.
    text.clear();
    return measure(text);
}

int FitTextToWidth(HDC dc, CString& text, int maximum)
{
    auto measure = [dc](const std::string& s) {
        SIZE size{0, 0};
        ::GetTextExtentPoint32A(dc, s.c_str(), int(s.size()), &size);
        return int(size.cx);
    };
    std::string value(static_cast<LPCSTR>(text));
    int width = FitTextToWidth(measure, value, maximum);
    text = value.c_str();
    return width;
}

std::string CutUtf8(const std::string& text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    size_t end = maxBytes;
    // Steps back from a continuation byte so that no character is split: three bytes, "a" and a
    // two-byte letter, cut to 2 leave just "a". The index is valid because the text is longer than
    // maxBytes here.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

int PageCountOf(int count, int perPage)
{
    if (perPage < 1)
        return 1;
    if (count <= 0)
        return 0;
    // Rounds up: 13 frames at 6 a page make 3 pages.
    return int((int64_t(count) + perPage - 1) / perPage);
}

std::vector<int> FramesOfPage(const std::vector<int>& frames, int page, int perPage)
{
    std::vector<int> out;
    if (page < 1 || perPage < 1)
        return out;
    // Pages count from 1, so page 2 at 6 a page takes indexes 6 to 11; a page past the end comes
    // out empty.
    const int64_t first = int64_t(page - 1) * perPage;
    for (int64_t i = first; i < int64_t(frames.size()) && i < first + perPage; ++i)
        out.push_back(frames[size_t(i)]);
    return out;
}

ClampedPages ClampPageRange(unsigned first, unsigned last, unsigned minPage, unsigned maxPage)
{
    ClampedPages c;
    // std::clamp needs its lower bound not above its upper one.
    if (maxPage < minPage)
        maxPage = minPage;
    c.first = std::clamp(first, minPage, maxPage);
    c.last = std::clamp(last, minPage, maxPage);
    c.changed = c.first != first || c.last != last;
    return c;
}

CString FormatPageUnits(LONG units, int unitsPerInch)
{
    // Thousandths of an inch as inches with three places, hundredths of a millimetre as
    // millimetres with two: exact, and free of the process's decimal comma.
    const bool inches = unitsPerInch == 1000;
    const int64_t scale = inches ? 1000 : 100;
    // Widened first, so that negating the lowest 32-bit value cannot overflow.
    int64_t value = units;
    const bool negative = value < 0;
    if (negative)
        value = -value;
    char text[24];
    std::snprintf(text, sizeof text, inches ? "%s%lld.%03lld" : "%s%lld.%02lld",
                  negative ? "-" : "", static_cast<long long>(value / scale),
                  static_cast<long long>(value % scale));
    std::string s = text;
    // Zeros go only as far as the point: 1250 in inches turns from "1.250" into "1.25", and
    // "100.00" becomes "100." and then "100".
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return CString(CutUtf8(s, 20).c_str());
}

bool ParsePageUnits(const char* text, int unitsPerInch, LONG* units)
{
    if (!text || !units)
        return false;
    std::string s(text);
    s.erase(0, s.find_first_not_of(" \t"));
    s.erase(s.find_last_not_of(" \t") + 1);
    // std::from_chars reads only a point, so a typed decimal comma is accepted by turning it into
    // one. A leading plus, which it refuses too, is skipped below.
    std::replace(s.begin(), s.end(), ',', '.');
    if (s.empty())
        return false;
    double value = 0;
    const char* begin = s.c_str();
    if (*begin == '+')
        ++begin;
    auto [end, error] = std::from_chars(begin, s.c_str() + s.size(), value);
    // The whole text must be a number: "12mm" fails and leaves *units as it was.
    if (error != std::errc() || end != s.c_str() + s.size() || !std::isfinite(value))
        return false;
    const double scale = unitsPerInch == 1000 ? 1000.0 : 100.0;
    const double result = std::round(value * scale);
    if (result < INT32_MIN || result > INT32_MAX)
        return false;
    *units = LONG(result);
    return true;
}

POINT GridCellOrigin(int column, int row, int left, int top, int cw, int ch, int offset)
{
    const int stepX = cw + cw / 2;
    const int stepY = ch + ch / 2;
    // Starts one cell height below the top, the strip LayoutGrid keeps free, and half a gap in
    // from the left. With cells of 1000 and offset 250, column 1 of row 0 lies at 250 + 1500 + 250
    // = 2000, 1000.
    return {LONG(left + offset + column * stepX + cw / 4), LONG(top + ch + row * stepY)};
}

RECT PicturePageRect(const PictureSettingsView& s, SIZE picture, POINT paper,
                     const RECT& minMargins, int unitsPerInch, PictureSide typed)
{
    const int64_t areaLeft = minMargins.left, areaTop = minMargins.top;
    const int64_t areaWidth = std::max<int64_t>(paper.x - minMargins.left - minMargins.right, 1);
    const int64_t areaHeight = std::max<int64_t>(paper.y - minMargins.top - minMargins.bottom, 1);
    const int64_t pw = std::max<LONG>(picture.cx, 1), ph = std::max<LONG>(picture.cy, 1);
    int64_t left = s.left, top = s.top, width = s.width, height = s.height;
    // This mode goes before fitToPage and takes 96 pixels to the inch: 192 pixels at 1000 units
    // per inch are 2000 wide. The stored position is kept unclamped.
    if (s.optionB) {
        width = pw * unitsPerInch / 96;
        height = ph * unitsPerInch / 96;
    } else if (s.fitToPage) {
        left = areaLeft;
        top = areaTop;
        width = areaWidth;
        height = areaHeight;
        if (s.keepProportions) {
            // Fits by width, then by height if that is too tall: a 100 x 200 picture in an area
            // 8000 x 10000 would be 16000 high, so it becomes 5000 x 10000.
            height = ph * width / pw;
            if (height > areaHeight) {
                height = areaHeight;
                width = pw * height / ph;
            }
        }
    } else {
        width = std::clamp<int64_t>(width, 1, areaWidth);
        height = std::clamp<int64_t>(height, 1, areaHeight);
        if (s.keepProportions) {
            // The side just typed leads and the other follows from the picture; the area's limits
            // are applied afterwards and can shrink both.
            if (typed == PictureSide::kWidth)
                height = ph * width / pw;
            else
                width = pw * height / ph;
            if (height > areaHeight) {
                height = areaHeight;
                width = pw * height / ph;
            }
            if (width > areaWidth) {
                width = areaWidth;
                height = ph * width / pw;
            }
        }
    }
    // The proportional divisions can round a very thin picture down to 0.
    width = std::max<int64_t>(width, 1);
    height = std::max<int64_t>(height, 1);
    if (!s.fitToPage && !s.optionB) {
        // The position keeps the picture inside the area.
        left =
            std::clamp<int64_t>(left, areaLeft, std::max(areaLeft, areaLeft + areaWidth - width));
        top = std::clamp<int64_t>(top, areaTop, std::max(areaTop, areaTop + areaHeight - height));
    }
    auto l32 = [](int64_t v) { return LONG(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return {l32(left), l32(top), l32(left + width), l32(top + height)};
}
