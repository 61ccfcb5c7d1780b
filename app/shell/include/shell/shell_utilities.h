#pragma once
// Small services the editor's commands share.

#include <afxstr.h>

// Keeps *value within [lower, upper], the upper bound tested first; 1 when it changed *value.
int ClampValue(int* value, int upper, int lower);
// Whether a file can be opened for reading; a folder is no file (0).
int FileExists(const char* path);
// The scale of a zoom value: n is n times, -n is 1/n; 0 is taken as 1.
double ZoomScaleFactor(int zoom);
// The name part of a path: the text after its last '/' (or '\'), the whole text without one.
const char* TextTailFrom(const char* path);
