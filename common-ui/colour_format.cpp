/*
 * Turns resource text into strings and cursors, using a given text or the arrow when a resource is
 * missing; a format is scanned before snprintf sees it.
 */
#include "colour_format.h"

#include <afxwin.h>

#include <cctype>
#include <cstdio>

namespace {

bool HoldsOnlyIntegers(const char* format)
{
    int conversions = 0;
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        while (*p == '-' || *p == '+' || *p == ' ' || *p == '0' || *p == '#')
            ++p;
        while (std::isdigit(static_cast<unsigned char>(*p)))
            ++p;
        // Length modifiers, precision, '*' and a '%' that ends the text all stop here, so "%5d"
        // passes while "%ld" and "%s" fail.
        if (*p != 'd' && *p != 'i' && *p != 'x' && *p != 'X')
            return false;
        ++conversions;
    }
    return conversions <= 3;
}

} // namespace

CString FormatThreeInts(const char* format, const char* fallback, int a, int b, int c)
{
    const char* use = format != nullptr && HoldsOnlyIntegers(format) ? format : fallback;
    char buffer[256];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // Surplus arguments are ignored, so fewer than three conversions are fine; the output is cut
    // at 255 characters.
    std::snprintf(buffer, sizeof buffer, use, a, b, c);
#pragma GCC diagnostic pop
    return CString(buffer);
}

CString LoadResourceString(UINT id, const char* fallback)
{
    CString text;
    if (!text.LoadString(id))
        text = fallback;
    return text;
}

HCURSOR LoadModuleCursor(UINT id)
{
    HCURSOR cursor = ::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id));
    return cursor != nullptr ? cursor : ::LoadCursorA(nullptr, IDC_ARROW);
}
