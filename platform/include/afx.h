#pragma once
// The framework's core, one include: objects and run-time classes, strings, collections,
// geometry, time, files, archives, exceptions and module state.

#include "afxarch.h"
#include "afxbase.h"
#include "afxcoll.h"
#include "afxexcept.h"
#include "afxfile.h"
#include "afxgeom.h"
#include "afxobj.h"
#include "afxstate.h"
#include "afxstr.h"
#include "afxtempl.h"
#include "afxtime.h"
