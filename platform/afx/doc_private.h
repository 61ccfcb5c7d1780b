#pragma once
// Shared between the document framework's sources only.

#include <afxwin.h>

namespace kinemo::afx {

// The canonical absolute form of a path, so that one file has one name; case is kept, since
// Linux names differ by it. A missing file keeps its folder resolved.
CString CanonicalPath(LPCSTR lpszPathName);

} // namespace kinemo::afx
