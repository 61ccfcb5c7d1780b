#pragma once
// The imaging core's block guards, under the names the vdib routines use.

#include <vdibcore/block_guards.h>

namespace vdib {

using vdibcore::kZeroedBlock;
using vdibcore::LockedBlock;
using vdibcore::OwnedBlock;
using vdibcore::ScratchBlock;

} // namespace vdib
