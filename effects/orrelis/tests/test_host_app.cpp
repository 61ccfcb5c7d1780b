// The tests play the host, and a host has an application object: the one whose profile keeps
// the effects' settings.
#include <afxwin.h>

namespace {

CWinApp g_hostApp("OrrelisTestHost");

} // namespace
