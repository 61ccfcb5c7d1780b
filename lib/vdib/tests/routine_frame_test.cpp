// The calling frame (null block, reports, stops, ownership, threads) of every vdib routine that
// the test files register in routine_cases.h.
#include "routine_cases.h"
#include "routine_harness.h"

namespace routine_harness {

namespace {

std::vector<RoutineCase> AllCases()
{
    std::vector<RoutineCase> cases;
    for (const vdib_tests::CaseMaker& maker : vdib_tests::CaseMakers()) {
        for (const vdib_tests::FrameCase& frame : maker()) {
            RoutineCase routine;
            routine.name = frame.name;
            routine.makeInput = frame.makeInput;
            routine.run = frame.run;
            routine.units = frame.units;
            routine.shape.start = frame.startReport;
            routine.shape.units = frame.reportsAfter ? UnitReport::After : UnitReport::Before;
            routine.shape.end = frame.endReport;
            cases.push_back(std::move(routine));
        }
    }
    return cases;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Vdib, RoutineFrameTest, testing::ValuesIn(AllCases()), CaseName);

} // namespace routine_harness
