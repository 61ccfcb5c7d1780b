#pragma once
// Everything of VLayer, the imaging core's blending and merging library.

#include <vlayer/adjustment_pass.h>
#include <vlayer/blend_engine.h>
#include <vlayer/masked_merge.h>
