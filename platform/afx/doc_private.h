#pragma once
// Shared between the document framework's sources only.

#include <afxwin.h>

namespace kinemo::afx {

// The canonical absolute form of a path, so that one file has one name; case is kept, since
// Linux names differ by it. A missing file keeps its folder resolved.
CString CanonicalPath(LPCSTR lpszPathName);

// The first '\n' field of the string nIDResource: a frame's title.
CString ResourceTitle(UINT nIDResource);

// The patterns of a template's filter extension ("*.ani;*.flc", ".ani"), each as "*.ext".
void FilterPatterns(const CDocTemplate* docTemplate, CStringArray& patterns);

} // namespace kinemo::afx
