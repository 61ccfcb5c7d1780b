// DrawTextA: lines, word wrapping, alignment in a rectangle, prefixes, tabs and ellipses, in
// logical units of the DC.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gdi/font.h"
#include "gdi/paint.h"
#include "gdi/text.h"

namespace kinemo::gdi {

namespace {

// Lays text out as a list of Line values, then either reports its size or paints it. Each source
// line goes through tab expansion, prefix removal and wrapping in that order, and the pieces are
// then shortened with dots if asked. The underline is a byte offset into the text, so a step that
// cuts text must shift or drop it. Widths come from text_extent on the caller's DC, so its font
// decides breaks and alignment alike. DT_CALCRECT returns before the DC is changed; painting
// alters clip and alignment between SaveDC and RestoreDC.
struct Line
{
    std::string text;
    int underline = -1; // byte offset of the prefixed character, or -1
};

int width_of(Dc& dc, const std::string& s)
{
    return text_extent(dc, s.data(), s.size()).cx;
}

// Removes prefix marks: "&&" is an ampersand, "&x" underlines x.
Line strip_prefix(const std::string& s, UINT format)
{
    // The underline offset counts bytes of the output, not of the input: "A&&B&C" becomes "A&BC"
    // with underline 3. Only the first prefixed character gets it, and DT_HIDEPREFIX drops the
    // marks without recording one.
    Line line;
    if (format & DT_NOPREFIX) {
        line.text = s;
        return line;
    }
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&' && i + 1 < s.size()) {
            ++i;
            if (s[i] != '&' && line.underline < 0 && !(format & DT_HIDEPREFIX))
                line.underline = static_cast<int>(line.text.size());
        } else if (s[i] == '&') {
            continue; // a lone trailing prefix mark shows nothing
        }
        line.text += s[i];
    }
    return line;
}

// Stops are multiples of tabWidth measured from the start of the line; a tabWidth of zero or less
// leaves tabs in place.
std::string expand_tabs(Dc& dc, const std::string& s, int tabWidth)
{
    if (s.find('\t') == std::string::npos || tabWidth <= 0)
        return s;
    std::string out;
    int spaceWidth = std::max(1, width_of(dc, " "));
    for (char c : s) {
        if (c != '\t') {
            out += c;
            continue;
        }
        int now = width_of(dc, out);
        // The next stop is strictly beyond the current width: with stops every 64 units, text 64
        // wide moves on to 128.
        int target = (now / tabWidth + 1) * tabWidth;
        // Spaces up to the stop (text is drawn as characters, so a stop is met to a space).
        do {
            // A tab yields at least one space, then stops within half a space of the target. From
            // 20 towards 64 with 8-unit spaces it ends at 60, since 60 + 4 is no longer below 64.
            out += ' ';
        } while (width_of(dc, out) + spaceWidth / 2 < target);
    }
    return out;
}

// Greedy wrapping at spaces; a word wider than the rectangle stays whole on its own line.
std::vector<Line> wrap(Dc& dc, const Line& line, int width)
{
    std::vector<Line> out;
    const std::string& s = line.text;
    size_t start = 0;
    // The test is <= so that an empty line still gives one empty piece and keeps its height in the
    // layout.
    while (start <= s.size()) {
        size_t end = start, lastBreak = std::string::npos;
        while (end < s.size()) {
            size_t next = s.find(' ', end);
            size_t wordEnd = next == std::string::npos ? s.size() : next;
            // While lastBreak is unset the first word is accepted at any width, so each pass
            // consumes something and the loop ends.
            if (width_of(dc, s.substr(start, wordEnd - start)) > width &&
                lastBreak != std::string::npos)
                break;
            lastBreak = wordEnd;
            end = wordEnd;
            if (next == std::string::npos)
                break;
            end = next + 1;
        }
        // If room is for seven characters, "aaa bbb ccc" overflows at the third word with end at 8
        // and lastBreak at 7, so the piece is "aaa bbb" and the next starts at "ccc".
        size_t cut = end >= s.size() ? s.size() : lastBreak;
        if (cut == std::string::npos || cut < start)
            cut = s.size();
        Line piece;
        piece.text = s.substr(start, cut - start);
        while (!piece.text.empty() && piece.text.back() == ' ')
            piece.text.pop_back();
        // Rebased to the piece: an underline at 9 in a piece starting at 8 becomes 1.
        if (line.underline >= 0 && size_t(line.underline) >= start && size_t(line.underline) < cut)
            piece.underline = line.underline - static_cast<int>(start);
        out.push_back(piece);
        start = cut;
        while (start < s.size() && s[start] == ' ')
            ++start;
        if (start >= s.size())
            break;
    }
    if (out.empty())
        out.push_back(Line{});
    return out;
}

// Drops whole characters from the end until the rest plus dots fits. The cut falls on offsets from
// decode_text, so a multibyte character is not split. If nothing fits, the bare dots are returned
// even when wider than width.
std::string end_ellipsis(Dc& dc, const std::string& s, int width)
{
    if (width_of(dc, s) <= width)
        return s;
    std::vector<CodePoint> cps = decode_text(s.data(), s.size());
    for (size_t n = cps.size(); n-- > 0;) {
        std::string candidate = s.substr(0, cps[n].offset) + "...";
        if (width_of(dc, candidate) <= width)
            return candidate;
    }
    return "...";
}

// Keeps the part from the last slash on and shortens what precedes it: "C:\docs\report.txt" is
// first tried as "C:\doc...\report.txt". When even an empty head is too wide, the tail itself is
// cut at its end.
std::string path_ellipsis(Dc& dc, const std::string& s, int width)
{
    if (width_of(dc, s) <= width)
        return s;
    size_t slash = s.find_last_of("\\/");
    if (slash == std::string::npos)
        return end_ellipsis(dc, s, width);
    std::string tail = s.substr(slash);
    for (size_t keep = slash; keep-- > 0;) {
        std::string candidate = s.substr(0, keep) + "..." + tail;
        if (width_of(dc, candidate) <= width)
            return candidate;
    }
    return end_ellipsis(dc, "..." + tail, width);
}

} // namespace

} // namespace kinemo::gdi

using namespace kinemo::gdi;

extern "C" int WINAPI DrawTextA(HDC handle, LPCSTR text, int length, LPRECT rect, UINT format)
{
    auto dc = lookup_dc(handle);
    if (!dc || !rect || (!text && length != 0))
        return 0;
    // A negative length means the text is null-terminated; null text is accepted only with length
    // 0 and is laid out as one empty line.
    std::string all =
        text ? (length < 0 ? std::string(text) : std::string(text, size_t(length))) : std::string();
    TEXTMETRICA tm{};
    GetTextMetricsA(handle, &tm);
    int lineHeight = tm.tmHeight + ((format & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
    int tabWidth = 8 * tm.tmAveCharWidth;
    // Bits 8 to 15 of format hold the stop distance in average character widths.
    if (format & DT_TABSTOP)
        tabWidth = ((format >> 8) & 0xFF) * tm.tmAveCharWidth;
    int width = rect->right - rect->left;

    // The text's own line breaks, then wrapping.
    std::vector<std::string> raw;
    // Line breaks are deleted here, not turned into spaces, so "one\r\ntwo" becomes "onetwo".
    if (format & DT_SINGLELINE) {
        std::string one;
        for (char c : all)
            if (c != '\r' && c != '\n')
                one += c;
        raw.push_back(one);
    } else {
        std::string current;
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i] == '\r' || all[i] == '\n') {
                raw.push_back(current);
                current.clear();
                // A CR LF pair counts as one break, while a lone CR or LF is a break by itself.
                if (all[i] == '\r' && i + 1 < all.size() && all[i + 1] == '\n')
                    ++i;
            } else {
                current += all[i];
            }
        }
        raw.push_back(current);
    }
    std::vector<Line> lines;
    for (const std::string& r : raw) {
        std::string expanded = (format & DT_EXPANDTABS) ? expand_tabs(*dc, r, tabWidth) : r;
        Line line = strip_prefix(expanded, format);
        if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) {
            for (Line& piece : wrap(*dc, line, width))
                lines.push_back(piece);
        } else {
            lines.push_back(line);
        }
    }
    for (Line& line : lines) {
        std::string before = line.text;
        if (format & DT_PATH_ELLIPSIS)
            line.text = path_ellipsis(*dc, line.text, width);
        else if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS))
            line.text = end_ellipsis(*dc, line.text, width);
        // With an end ellipsis the last three bytes are the dots: for "ab..." an underline at 2 or
        // beyond has lost its character and is dropped.
        if (line.text != before && line.underline >= int(line.text.size()) - 3)
            line.underline = -1;
    }

    int total = lineHeight * static_cast<int>(lines.size());
    int widest = 0;
    for (const Line& line : lines)
        widest = std::max(widest, width_of(*dc, line.text));
    int top = rect->top;
    if (format & DT_SINGLELINE) {
        // For a rectangle from 10 to 50 and a 16-unit line, centering gives 10 + (40 - 16) / 2 =
        // 22. DT_VCENTER wins if both flags are set.
        if (format & DT_VCENTER)
            top = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            top = rect->bottom - lineHeight;
    }
    // For a shifted single line the result runs from the rectangle's top to the bottom of the
    // text: 22 - 10 + 16 = 28 in the case above.
    int answer = (format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM))
                     ? top - rect->top + total
                     : total;
    // Only right and bottom are rewritten, from the widest line after wrapping and ellipsis;
    // nothing is drawn.
    if (format & DT_CALCRECT) {
        rect->right = rect->left + widest;
        rect->bottom = rect->top + total;
        return answer;
    }
    if (format & DT_PREFIXONLY)
        for (Line& line : lines)
            line.text.assign(line.text.size(), ' ');

    int saved = SaveDC(handle);
    if (!(format & DT_NOCLIP))
        IntersectClipRect(handle, rect->left, rect->top, rect->right, rect->bottom);
    // The x and y computed below are the top left corner of each line, so the caller's own
    // alignment must not apply.
    SetTextAlign(handle, TA_LEFT | TA_TOP);
    int y = top;
    for (const Line& line : lines) {
        int lineWidth = width_of(*dc, line.text);
        int x = rect->left;
        if (format & DT_CENTER)
            x = rect->left + (width - lineWidth) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - lineWidth;
        draw_text(*dc, x, y, 0, nullptr, line.text.data(), line.text.size(), nullptr);
        if (line.underline >= 0 && size_t(line.underline) < line.text.size()) {
            std::vector<CodePoint> cps = decode_text(line.text.data(), line.text.size());
            // The underline spans one whole character: it ends at the next character's offset, or
            // at the end of the text for the last one.
            size_t end = line.text.size();
            for (const CodePoint& cp : cps)
                if (cp.offset > size_t(line.underline)) {
                    end = cp.offset;
                    break;
                }
            int from = x + width_of(*dc, line.text.substr(0, size_t(line.underline)));
            int to = x + width_of(*dc, line.text.substr(0, end));
            POINT a = lp_to_dp(dc->state, POINT{from, y + tm.tmAscent + 1});
            POINT b = lp_to_dp(dc->state, POINT{to, y + tm.tmAscent + 1});
            // The extra 1 is added after conversion to device coordinates, so the underline stays
            // one pixel thick at any mapping scale.
            paint_region(*dc, Region::from_rect(a.x, a.y, b.x, a.y + 1),
                         solid_pattern(color_to_pixel(*dc, dc->state.textColor)), 0xF0);
        }
        y += lineHeight;
    }
    RestoreDC(handle, saved);
    return answer;
}
