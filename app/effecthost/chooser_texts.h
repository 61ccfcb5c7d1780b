#pragma once
// A chooser's text from the module's string table, with the fallback when it has none.

#include <afxstr.h>
#include <windef.h>

CString LoadChooserText(UINT id, const char* fallback);
