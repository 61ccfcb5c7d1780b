#pragma once
// The platform interface as the system's code sees it: one include for every room.

#include "shellapi.h"
#include "winbase.h"
#include "windef.h"
#include "wingdi.h"
#include "winmodule.h"
#include "winprofile.h"
#include "winreg.h"
#include "winuser.h"
