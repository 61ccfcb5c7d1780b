#pragma once
// The calling frame that every image routine of the imaging core shares, tested once for all of
// them: (block, image, result place, parameters...) -> code, the progress protocol, stopping,
// ownership and the untouched input. A test program joins its routines by listing cases and
// instantiating the suite, in exactly one of its files (the tests are defined here):
//
//   namespace routine_harness {
//   std::vector<RoutineCase> Cases() { ... }
//   INSTANTIATE_TEST_SUITE_P(Vdib, RoutineFrameTest, testing::ValuesIn(Cases()), CaseName);
//   }

#include "test_dibs.h"

#include <vdibcore/status_control_block.h>
#include <veloq_error.h>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace routine_harness {

enum class UnitReport
{
    // Before each unit, the position set to the unit's index (most routines).
    Before,
    // After each unit, the position set to the units done (the Gaussian blur).
    After,
};

struct ReportShape
{
    bool start = true;
    UnitReport units = UnitReport::Before;
    bool end = true;
};

struct RoutineCase
{
    std::string name;
    // A new, unlocked input image; the harness frees it.
    std::function<MemoryHandle()> makeInput;
    // Runs the routine with its parameters on (block, image, result place).
    std::function<VeloqErrorCode(StatusControlBlock*, MemoryHandle, MemoryHandle*)> run;
    // Work units the routine reports for that input, and how it reports.
    int32_t units = 0;
    ReportShape shape;
};

inline std::string CaseName(const testing::TestParamInfo<RoutineCase>& info)
{
    return info.param.name;
}

inline void PrintTo(const RoutineCase& routine, std::ostream* out)
{
    *out << routine.name;
}

struct Report
{
    int32_t position;
    int32_t total;
    bool operator==(const Report&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Report& report)
{
    return out << "(" << report.position << "/" << report.total << ")";
}

// The reports the protocol prescribes for a case, in order.
inline std::vector<Report> ExpectedReports(const RoutineCase& routine)
{
    std::vector<Report> reports;
    if (routine.shape.start)
        reports.push_back({0, 100});
    for (int32_t unit = 0; unit < routine.units; ++unit) {
        int32_t position = routine.shape.units == UnitReport::Before ? unit : unit + 1;
        reports.push_back({position, routine.units});
    }
    if (routine.shape.end)
        reports.push_back({routine.units, routine.units});
    return reports;
}

// Index of the first work report among all reports of a case.
inline size_t FirstWorkReport(const RoutineCase& routine)
{
    return routine.shape.start ? 1 : 0;
}

// Records every report; answers 1 at call number stopAt (0-based), 0 otherwise.
class RecordingBlock : public StatusControlBlock
{
  public:
    explicit RecordingBlock(long stopAt = -1) : m_stopAt(stopAt) { m_pfnProgress = &Record; }

    std::vector<Report> reports;
    std::thread::id caller;

  private:
    static int Record(StatusControlBlock* block)
    {
        auto* self = static_cast<RecordingBlock*>(block);
        self->caller = std::this_thread::get_id();
        self->reports.push_back({block->m_nPosition, block->m_nTotal});
        return static_cast<long>(self->reports.size()) - 1 == self->m_stopAt ? 1 : 0;
    }

    long m_stopAt;
};

// A result place that no routine could have filled, to see that it is cleared.
inline MemoryHandle StalePlace()
{
    return reinterpret_cast<MemoryHandle>(uintptr_t{0xDEAD});
}

class RoutineFrameTest : public testing::TestWithParam<RoutineCase>
{
  protected:
    void SetUp() override
    {
        test_dibs::EnsurePalisk();
        m_baseline = test_dibs::LiveBlocks();
        input = GetParam().makeInput();
        ASSERT_NE(input, nullptr);
        ASSERT_TRUE(test_dibs::IsUnlocked(input));
        m_inputBytes = test_dibs::BlockBytes(input);
    }

    void TearDown() override
    {
        test_dibs::FreeBlock(input);
        EXPECT_EQ(test_dibs::LiveBlocks(), m_baseline) << "blocks left behind";
    }

    // Runs the case and checks what holds after every run: the input unchanged and unlocked,
    // and either a new unlocked block or a null place with nothing left over.
    VeloqErrorCode Run(StatusControlBlock* block, MemoryHandle* result)
    {
        *result = StalePlace();
        int before = test_dibs::LiveBlocks();
        VeloqErrorCode code = GetParam().run(block, input, result);
        EXPECT_EQ(test_dibs::BlockBytes(input), m_inputBytes) << "the input was changed";
        EXPECT_TRUE(test_dibs::IsUnlocked(input)) << "the input was left locked";
        if (code == VE_SUCCESS) {
            EXPECT_NE(*result, nullptr);
            EXPECT_NE(*result, input);
            EXPECT_NE(*result, StalePlace());
            EXPECT_TRUE(PLK_VerifyPLKHandle(*result, test_dibs::kTestUnit, __LINE__));
            EXPECT_TRUE(test_dibs::IsUnlocked(*result)) << "the result was left locked";
            EXPECT_EQ(test_dibs::LiveBlocks(), before + 1);
        } else {
            EXPECT_EQ(*result, nullptr) << "a failure left something in the result place";
            EXPECT_EQ(test_dibs::LiveBlocks(), before) << "a failure left blocks behind";
        }
        return code;
    }

    MemoryHandle input = nullptr;

  private:
    int m_baseline = 0;
    std::vector<uint8_t> m_inputBytes;
};

TEST_P(RoutineFrameTest, NullBlockRunsToTheEnd)
{
    MemoryHandle result;
    EXPECT_EQ(Run(nullptr, &result), VE_SUCCESS);
    test_dibs::FreeBlock(result);
}

TEST_P(RoutineFrameTest, BlockWithoutCallbackIsNeverTouched)
{
    StatusControlBlock block;
    block.m_nPosition = -7;
    block.m_nTotal = -9;
    MemoryHandle result;
    EXPECT_EQ(Run(&block, &result), VE_SUCCESS);
    EXPECT_EQ(block.m_nPosition, -7);
    EXPECT_EQ(block.m_nTotal, -9);
    test_dibs::FreeBlock(result);
}

TEST_P(RoutineFrameTest, RecordingCallbackSeesTheExactReportSequence)
{
    RecordingBlock block;
    MemoryHandle result;
    EXPECT_EQ(Run(&block, &result), VE_SUCCESS);
    EXPECT_EQ(block.reports, ExpectedReports(GetParam()));
    test_dibs::FreeBlock(result);
}

TEST_P(RoutineFrameTest, ReportingDoesNotChangeThePicture)
{
    MemoryHandle silent;
    MemoryHandle reported;
    RecordingBlock block;
    ASSERT_EQ(Run(nullptr, &silent), VE_SUCCESS);
    ASSERT_EQ(Run(&block, &reported), VE_SUCCESS);
    EXPECT_EQ(test_dibs::BlockBytes(silent), test_dibs::BlockBytes(reported));
    test_dibs::FreeBlock(silent);
    test_dibs::FreeBlock(reported);
}

TEST_P(RoutineFrameTest, StopOnTheFirstWorkReportAnswers100AndLeavesNothing)
{
    ASSERT_GT(GetParam().units, 0);
    RecordingBlock block(static_cast<long>(FirstWorkReport(GetParam())));
    MemoryHandle result;
    EXPECT_EQ(Run(&block, &result), VE_CANCELLED);
    std::vector<Report> expected = ExpectedReports(GetParam());
    expected.resize(FirstWorkReport(GetParam()) + 1);
    EXPECT_EQ(block.reports, expected) << "the routine went on after the stop";
}

TEST_P(RoutineFrameTest, StopOnAnyWorkReportAnswers100AndLeavesNothing)
{
    std::vector<Report> expected = ExpectedReports(GetParam());
    size_t first = FirstWorkReport(GetParam());
    for (int32_t unit = 0; unit < GetParam().units; ++unit) {
        SCOPED_TRACE(testing::Message() << "stop at unit " << unit);
        RecordingBlock block(static_cast<long>(first + unit));
        MemoryHandle result;
        EXPECT_EQ(Run(&block, &result), VE_CANCELLED);
        EXPECT_EQ(block.reports,
                  std::vector<Report>(expected.begin(), expected.begin() + first + unit + 1));
    }
}

TEST_P(RoutineFrameTest, StopAnswersAtStartAndEndAreIgnored)
{
    // A callback that asks to stop at the start or end report changes nothing.
    for (bool atEnd : {false, true}) {
        const RoutineCase& routine = GetParam();
        if (!(atEnd ? routine.shape.end : routine.shape.start))
            continue;
        size_t call = atEnd ? ExpectedReports(routine).size() - 1 : 0;
        RecordingBlock block(static_cast<long>(call));
        MemoryHandle result;
        EXPECT_EQ(Run(&block, &result), VE_SUCCESS) << (atEnd ? "end" : "start");
        EXPECT_EQ(block.reports, ExpectedReports(routine));
        test_dibs::FreeBlock(result);
    }
}

TEST_P(RoutineFrameTest, NullImageOrResultPlaceAnswers101)
{
    RecordingBlock block;
    MemoryHandle result = StalePlace();
    int before = test_dibs::LiveBlocks();
    EXPECT_EQ(GetParam().run(&block, nullptr, &result), VE_INVALID_PARAMETER);
    EXPECT_TRUE(result == nullptr || result == StalePlace());
    EXPECT_EQ(GetParam().run(&block, input, nullptr), VE_INVALID_PARAMETER);
    EXPECT_EQ(test_dibs::LiveBlocks(), before);
    EXPECT_TRUE(block.reports.empty()) << "a refused call reported progress";
}

TEST_P(RoutineFrameTest, RunsOnAnotherThreadWithTheSameResult)
{
    MemoryHandle here;
    ASSERT_EQ(Run(nullptr, &here), VE_SUCCESS);
    RecordingBlock block;
    MemoryHandle there = nullptr;
    VeloqErrorCode code = VE_UNKNOWN_ERROR;
    std::thread::id worker;
    std::thread thread([&] {
        worker = std::this_thread::get_id();
        code = GetParam().run(&block, input, &there);
    });
    thread.join();
    ASSERT_EQ(code, VE_SUCCESS);
    EXPECT_EQ(block.caller, worker) << "the callback ran on another thread than the caller's";
    EXPECT_EQ(test_dibs::BlockBytes(there), test_dibs::BlockBytes(here));
    test_dibs::FreeBlock(here);
    test_dibs::FreeBlock(there);
}

} // namespace routine_harness
