#pragma once
// Saving a file so that a failure never destroys the old one: the layer's one safe-replace
// helper, which the registry, the profiles and the document framework use too.

#include "windef.h"

#include <functional>

// Replaces path by what write puts into file, a handle open for reading and writing on a new
// temporary file beside path (created exclusively, never through a link; the old file's
// permission bits, 0600 for a new file). After write answers NO_ERROR the temporary is flushed and
// renamed over path; after any other answer, or an exception, it is removed and path is left as
// it was. write may close the handle itself. Temporaries left beside path by a process that died
// in the middle of a save are removed first. Answers NO_ERROR, write's own code, or the platform
// error code of what failed (ERROR_ACCESS_DENIED for a path that is not a regular file).
DWORD KinemoReplaceFile(LPCSTR path, const std::function<DWORD(HANDLE file)>& write);
