#pragma once
// Everything of VDibCore, the imaging core's base library.

#include <vdibcore/colour_model.h>
#include <vdibcore/dib_layout.h>
#include <vdibcore/division_tables.h>
#include <vdibcore/packed_dib.h>
#include <vdibcore/palette_search.h>
#include <vdibcore/progress_reporter.h>
#include <vdibcore/status_control_block.h>
