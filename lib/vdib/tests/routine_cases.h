#pragma once
// Every test file of vdib adds its routines to the calling-frame harness here, with
//   const vdib_tests::FrameCases kMyCases([] { return std::vector<vdib_tests::FrameCase>{...}; });
// and routine_frame_test.cpp, the one file that includes the harness (it defines its tests),
// runs the harness over all of them.

#include <palisk.h>
#include <veloq_error.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class StatusControlBlock;

namespace vdib_tests {

// The harness's RoutineCase, spelt out so that files other than routine_frame_test.cpp can
// build one.
struct FrameCase
{
    std::string name;
    // A new, unlocked input image; the harness frees it.
    std::function<MemoryHandle()> makeInput;
    std::function<VeloqErrorCode(StatusControlBlock*, MemoryHandle, MemoryHandle*)> run;
    // Work units reported for that input.
    int32_t units = 0;
    bool startReport = true;
    // Units reported after each unit with the count done, instead of before with the index.
    bool reportsAfter = false;
    bool endReport = true;
};

using CaseMaker = std::function<std::vector<FrameCase>()>;

inline std::vector<CaseMaker>& CaseMakers()
{
    static std::vector<CaseMaker> makers;
    return makers;
}

// Registers at static initialisation; the harness reads the list when the tests are set up.
struct FrameCases
{
    explicit FrameCases(CaseMaker maker) { CaseMakers().push_back(std::move(maker)); }
};

} // namespace vdib_tests
