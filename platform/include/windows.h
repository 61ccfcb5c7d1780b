#pragma once
// The platform interface as the system's code sees it: one include for every room.

#include "windef.h"
#include "winbase.h"
#include "winmodule.h"
#include "winprofile.h"
#include "winreg.h"
#include "wingdi.h"
#include "winuser.h"
#include "shellapi.h"
