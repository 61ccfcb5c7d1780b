#pragma once
// Formats of the colour controls that come from string resources (which a language library
// may replace): used only when they hold nothing but integer conversions.

#include <afxstr.h>

// Formats a, b, c with format when its conversions are at most three of d, i, x, X (flags and
// widths allowed, "%%" too); else with fallback, a literal of the same shape.
CString FormatThreeInts(const char* format, const char* fallback, int a, int b, int c);

// String resource id of the current resource module, or fallback when it has none.
CString LoadResourceString(UINT id, const char* fallback);

// A cursor resource of the current resource module; the arrow when it has none.
HCURSOR LoadModuleCursor(UINT id);
