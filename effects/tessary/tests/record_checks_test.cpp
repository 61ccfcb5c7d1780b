// The record checks every Prep and Step shares, as one table: each case changes one thing of a
// valid record and says whether the check still passes. Cases whose check an effect of the
// built library uses as it stands run through that effect's export too.
#include "host_harness.h"

#include <effect_frame/record_checks.h>
#include <test_dibs.h>

#include <kinemo_testing_ui.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace tessary_test {
namespace {

using effect_frame::ContextRule;
using effect_frame::StampRule;
using effect_frame::StepFrames;

// Picks the pair of shared checks a case runs through, and whether its run is given a second
// frame.
enum class Shape
{
    TwoFrame,
    OneImage,
};

// Prep cases and Step cases share most of the table. What differs is the expected answer where
// Step is stricter, written as !step in Cases().
enum class Phase
{
    Prep,
    Step,
};

// The spares are derived from this size by changing one dimension by one pixel, so a wrong size is
// wrong in width or in height, not in both.
constexpr int kWidth = 5;
constexpr int kHeight = 4;

// Images a case may put into the record in place of the run's own.
struct Spares
{
    // 4 x 4 against the run's 5 x 4. It must stay declared before the loose copy below, because
    // members are initialised in declaration order and that copy reads this image's block.
    std::unique_ptr<HostImage> narrowFrame = HostImage::Frame(kWidth - 1, kHeight, [](int, int) {
        return Rgb{1, 1, 1};
    });
    std::unique_ptr<HostImage> shortFrame = HostImage::Frame(kWidth, kHeight - 1, [](int, int) {
        return Rgb{1, 1, 1};
    });
    // Right size, wrong depth: as a first frame or as an output, only its 8 bits per pixel can get
    // it refused.
    std::unique_ptr<HostImage> greyFrame =
        HostImage::Mask(kWidth, kHeight, [](int, int) { return BYTE{9}; });
    // The opposite of the grey frame: the size fits, but a mask must have 8 bits per pixel and
    // this has 24.
    std::unique_ptr<HostImage> colourMask = HostImage::Frame(kWidth, kHeight, [](int, int) {
        return Rgb{255, 255, 255};
    });
    std::unique_ptr<HostImage> narrowMask =
        HostImage::Mask(kWidth - 1, kHeight, [](int, int) { return BYTE{255}; });
    std::unique_ptr<HostImage> tallHeader = TallHeader();
    // A header copied out of Palisk: not a block the host locked.
    std::vector<uint8_t> loose = std::vector<uint8_t>(
        static_cast<BYTE*>(narrowFrame->bytes()),
        static_cast<BYTE*>(narrowFrame->bytes()) + PLK_GlobalSize(narrowFrame->handle(), "", 0));

    // A frame whose header claims more rows than its block holds.
    static std::unique_ptr<HostImage> TallHeader()
    {
        test_dibs::DibSpec spec;
        spec.width = kWidth;
        spec.height = kHeight;
        spec.bits = 24;
        std::vector<uint8_t> bytes = test_dibs::DibBytes(spec);
        int32_t tall = kHeight + 1;
        // Byte 8 of a BITMAPINFOHEADER is biHeight, after the 4-byte biSize and biWidth. Only the
        // header changes: it now claims 5 rows, while the pixels behind it remain those of 4. The
        // copy goes through memcpy because the bytes are an untyped buffer.
        std::memcpy(bytes.data() + 8, &tall, 4);
        return HostImage::FromBytes(bytes);
    }
};

// One row of the table: which check to run, under which rules, and the single change made to a
// valid record. The change is applied last, after the run is armed and its step index set, so it
// can override either of them.
struct CheckCase
{
    const char* what;
    Shape shape;
    Phase phase;
    StampRule stamp;
    ContextRule context;
    // May store pointers into the spares in the record, so the spares have to outlive the run the
    // record belongs to.
    std::function<void(HostEffectRecord&, Spares&)> change;
    // The answer under this row's own stamp and context rules. The test over all transitions does
    // not read it, as each transition brings its own rules.
    bool passes;
};

using Change = std::function<void(HostEffectRecord&, Spares&)>;
// An actual callable and not an empty std::function: the tests call change without testing it, and
// calling an empty one throws std::bad_function_call.
const Change kNothing = [](HostEffectRecord&, Spares&) {};

// Builds the table as shape times phase: cases common to all four combinations first, then those
// of one shape, then those that concern Step alone. A case added to the common part therefore
// needs an answer that holds for Prep and for Step.
std::vector<CheckCase> Cases()
{
    using enum Shape;
    using enum Phase;
    // Needed only to reach the context argument of add below, since a default argument in the
    // middle cannot be skipped.
    constexpr StampRule none = StampRule::None;
    constexpr StampRule stamp = StampRule::HostRecord;
    constexpr ContextRule context = ContextRule::Required;
    std::vector<CheckCase> cases;
    for (Shape shape : {TwoFrame, OneImage}) {
        for (Phase phase : {Prep, Step}) {
            // Captures the loop's shape and phase by reference, so it files each case under the
            // combination of the current pass. Left out, the rules default to the loosest: no
            // stamp test and no need of a step context.
            auto add = [&](const char* what, Change change, bool passes,
                           StampRule s = StampRule::None, ContextRule c = ContextRule::NotNeeded) {
                cases.push_back({what, shape, phase, s, c, std::move(change), passes});
            };
            const bool step = phase == Step;
            const bool two = shape == TwoFrame;
            add("a valid record", kNothing, true);
            add(
                "step count 0", [](auto& r, auto&) { r.stepCount = 0; }, false);
            add(
                "step count -1", [](auto& r, auto&) { r.stepCount = -1; }, false);
            add(
                "no first frame", [](auto& r, auto&) { r.imageA = nullptr; }, false);
            add(
                "an 8-bit first frame", [](auto& r, auto& s) { r.imageA = s.greyFrame->bytes(); },
                false);
            // Prep lets a mask be absent, as a later case shows, but one that is present must
            // already have the right depth there.
            add(
                "a 24-bit first mask", [](auto& r, auto& s) { r.maskA = s.colourMask->bytes(); },
                false);
            add(
                "a first frame outside Palisk", [](auto& r, auto& s) { r.imageA = s.loose.data(); },
                false);
            // Four bytes in lies the width field, so the pointer is within a live block but no
            // longer at the start of a header. Being inside host memory is not enough.
            add(
                "a first frame pointer inside its block",
                [](auto& r, auto&) { r.imageA = static_cast<BYTE*>(r.imageA) + 4; }, false);
            add(
                "a header claiming more rows than its block holds",
                [](auto& r, auto& s) { r.imageA = s.tallHeader->bytes(); }, false);
            add(
                "cbSize 68 without a stamp test", [](auto& r, auto&) { r.cbSize = 68; }, true);
            add(
                "cbSize 68 with a stamp test", [](auto& r, auto&) { r.cbSize = 68; }, false, stamp);
            // Nothing is changed because an armed record already carries 69. Together with the two
            // cases above this shows that the size counts only under the stamp rule.
            add("cbSize 69 with a stamp test", kNothing, true, stamp);
            // Prep never reads the step context; Step refuses 0 only where it is needed.
            add(
                "step context 0 where it is not needed", [](auto& r, auto&) { r.stepContext = 0; },
                true);
            // !step reads as: Prep passes, Step refuses. The Prep checks do not even take a
            // context rule, see RunCheck.
            add(
                "step context 0 where it is needed", [](auto& r, auto&) { r.stepContext = 0; },
                !step, none, context);
            if (two) {
                add(
                    "no second frame", [](auto& r, auto&) { r.imageB = nullptr; }, false);
                add(
                    "a second frame one pixel narrower",
                    [](auto& r, auto& s) { r.imageB = s.narrowFrame->bytes(); }, false);
                add(
                    "a second frame one row shorter",
                    [](auto& r, auto& s) { r.imageB = s.shortFrame->bytes(); }, false);
                add(
                    "a 24-bit second mask",
                    [](auto& r, auto& s) { r.maskB = s.colourMask->bytes(); }, false);
                // The output mask stays set, and that is what makes Step refuse: masks come as a
                // full set or not at all. Prep does not mind.
                add(
                    "no masks at all but the output's",
                    [](auto& r, auto&) { r.maskA = r.maskB = nullptr; }, !step);
            } else {
                // The first frame is used again because it is valid in itself, so the mere
                // presence of a second image is what gets the record refused.
                add(
                    "a second frame", [](auto& r, auto&) { r.imageB = r.imageA; }, false);
            }
            add(
                "no first mask", [](auto& r, auto&) { r.maskA = nullptr; }, !step);
            if (step) {
                // The accepted end of the all-or-nothing rule: with every mask null, Step passes
                // the shared check. Transitions that need masks refuse this record on their own
                // account.
                add(
                    "no masks at all",
                    [](auto& r, auto&) { r.maskA = r.maskB = r.outputMask = nullptr; }, true);
                add(
                    "a first mask but no output mask",
                    [](auto& r, auto&) { r.outputMask = nullptr; }, false);
                add(
                    "no output", [](auto& r, auto&) { r.outputImage = nullptr; }, false);
                add(
                    "an 8-bit output",
                    [](auto& r, auto& s) { r.outputImage = s.greyFrame->bytes(); }, false);
                add(
                    "an output one pixel narrower",
                    [](auto& r, auto& s) { r.outputImage = s.narrowFrame->bytes(); }, false);
                // A mask has to match the frames in size as well as in depth.
                add(
                    "a first mask one pixel narrower",
                    [](auto& r, auto& s) { r.maskA = s.narrowMask->bytes(); }, false);
                add(
                    "an output mask one pixel narrower",
                    [](auto& r, auto& s) { r.outputMask = s.narrowMask->bytes(); }, false);
                add(
                    "a 24-bit output mask",
                    [](auto& r, auto& s) { r.outputMask = s.colourMask->bytes(); }, false);
                // Step indexes run from 0 to stepCount - 1: with a count of 3, index 2 passes here
                // and index 3 is refused in the next case.
                add(
                    "the last step", [](auto& r, auto&) { r.stepIndex = r.stepCount - 1; }, true);
                add(
                    "a step past the last", [](auto& r, auto&) { r.stepIndex = r.stepCount; },
                    false);
                add(
                    "a negative step", [](auto& r, auto&) { r.stepIndex = -1; }, false);
            }
        }
    }
    return cases;
}

// Sends a case to one of the four shared checks. The frames a Step check fills in are dropped,
// since only the answer matters here.
bool RunCheck(const CheckCase& c, const HostEffectRecord* record)
{
    StepFrames frames;
    if (c.phase == Phase::Prep) {
        return c.shape == Shape::TwoFrame ? effect_frame::CheckTwoFramePrep(record, c.stamp)
                                          : effect_frame::CheckOneImagePrep(record, c.stamp);
    }
    return c.shape == Shape::TwoFrame
               ? effect_frame::CheckTwoFrameStep(record, c.stamp, c.context, &frames)
               : effect_frame::CheckOneImageStep(record, c.stamp, c.context, &frames);
}

// The export of the built library whose check is the case's, when there is one yet.
const char* ExportOf(const CheckCase& c)
{
    // The exports named below run under the loosest rules, so a case with a stamp test or a
    // required context has no match and is tried on the shared check alone.
    if (c.stamp != StampRule::None || c.context != ContextRule::NotNeeded)
        return nullptr;
    if (c.shape == Shape::TwoFrame)
        return c.phase == Phase::Prep ? "FadeTransitionPrep" : "FadeTransitionStep";
    // Prep and Step come from two different one-image effects, so this Step is called without a
    // Prep of its own before it.
    return c.phase == Phase::Prep ? "PixelateTransitionPrep" : "FadeToGreyTransitionStep";
}

// The two-frame transitions and the checks they run: every case of the table goes through each
// of them too, expecting what the shared check answers under the transition's own rules.
struct TransitionChecks
{
    // Completed with Prep, Step or End to give the name of the export.
    const char* stem;
    StampRule stamp;
    ContextRule context;
    // Spin and Twist draw through the masks and refuse frames without them.
    bool needsMasks;
};

// In this table a stamp test and a required context go together. A row with the wrong rules shows
// up in the cases that touch them: for step context 0, Blinds' Step is expected to answer 0 and
// Iris Wipe's to answer 1.
const TransitionChecks kTransitions[] = {
    {"BlindsTransition", StampRule::None, ContextRule::NotNeeded, false},
    {"BrightnessWipeTransition", StampRule::HostRecord, ContextRule::Required, false},
    {"CheckerWipeTransition", StampRule::HostRecord, ContextRule::Required, false},
    {"ClockTransition", StampRule::None, ContextRule::NotNeeded, false},
    {"CurtainsTransition", StampRule::None, ContextRule::NotNeeded, false},
    {"DissolveTransition", StampRule::None, ContextRule::NotNeeded, false},
    {"DoubleSplitTransition", StampRule::None, ContextRule::NotNeeded, false},
    {"HueWipeTransition", StampRule::HostRecord, ContextRule::Required, false},
    {"IrisWipeTransition", StampRule::HostRecord, ContextRule::Required, false},
    {"MosaicTransition", StampRule::None, ContextRule::NotNeeded, false},
    {"PinwheelTransition", StampRule::HostRecord, ContextRule::Required, false},
    {"SaturationWipeTransition", StampRule::HostRecord, ContextRule::Required, false},
    {"SlashWipeTransition", StampRule::HostRecord, ContextRule::Required, false},
    {"SlatSpinTransition", StampRule::HostRecord, ContextRule::Required, false},
    {"SlatsTransition", StampRule::None, ContextRule::NotNeeded, false},
    {"SlidingBoxesTransition", StampRule::HostRecord, ContextRule::Required, false},
    {"SpinTransition", StampRule::None, ContextRule::NotNeeded, true},
    {"SplitTransition", StampRule::None, ContextRule::NotNeeded, false},
    {"StarWipeTransition", StampRule::HostRecord, ContextRule::Required, false},
    {"TwistTransition", StampRule::None, ContextRule::NotNeeded, true},
    {"WedgeTransition", StampRule::HostRecord, ContextRule::Required, false},
    {"WipeTransition", StampRule::None, ContextRule::NotNeeded, false},
    {"ZoomTransition", StampRule::None, ContextRule::NotNeeded, false},
};

// Expectations come from calling the shared check on the very record the export then gets, so this
// test proves that the two agree. Whether the shared check itself is right is settled by the next
// test.
TEST(TessaryRecordChecks, EveryTransitionRunsTheSharedChecksWithItsRules)
{
    EnsurePalisk();
    // Slash Wipe's Prep tells of a run too short; the box is answered at once.
    kinemo::testing::ScopedMessageBoxResponder responder(
        [](const kinemo::testing::MessageBoxCall&) { return IDOK; });
    // Built once for all runs. The cases that put a spare in place of an output expect a refusal,
    // and a refused Step draws nothing, so the spares keep their pixels from case to case.
    Spares spares;
    FramePixels frame = [](int x, int row) { return Rgb{BYTE(x), BYTE(row), 9}; };
    MaskPixels opaque = [](int, int) { return BYTE{255}; };
    // Settings and schedules for the Steps, from a Prep of a valid record long enough for
    // Slash Wipe.
    HostRun valid(kWidth, kHeight, frame, opaque, &frame, nullptr);
    valid.Arm(6);
    // Comes before any Step, and stops the test at the first failure, because the Steps below draw
    // from what these calls leave in the library, though they are given other records.
    for (const TransitionChecks& t : kTransitions)
        ASSERT_EQ(Effect(std::string(t.stem) + "Prep")(&valid.record), 0) << t.stem;
    for (const CheckCase& c : Cases()) {
        if (c.shape != Shape::TwoFrame)
            continue;
        for (const TransitionChecks& t : kTransitions) {
            SCOPED_TRACE(testing::Message()
                         << t.stem << (c.phase == Phase::Prep ? " Prep: " : " Step: ") << c.what);
            // A new run for every pair of case and transition, as the change spoils the record and
            // a passing Step draws into the output.
            HostRun run(kWidth, kHeight, frame, opaque, &frame, nullptr);
            run.Arm(3);
            run.record.stepIndex = 1;
            c.change(run.record, spares);
            StepFrames frames;
            // Uses the transition's rules, not the case's: a cbSize of 68 passes for Blinds and
            // fails for Iris Wipe, whatever the row says. The masks flag is read only once the
            // check has passed and filled in the frames. With no masks at all, Wipe is expected to
            // pass and Spin to refuse.
            const bool passes =
                c.phase == Phase::Prep
                    ? effect_frame::CheckTwoFramePrep(&run.record, t.stamp)
                    : effect_frame::CheckTwoFrameStep(&run.record, t.stamp, t.context, &frames) &&
                          (!t.needsMasks || frames.masks);
            const std::string name =
                std::string(t.stem) + (c.phase == Phase::Prep ? "Prep" : "Step");
            const Rgb before = run.output->PixelAt(0, 0);
            // Three answers are possible: 0 for done, 1 for a refused record and 2 for a run that
            // is stopped. The check comes first, so a bad record with too few steps still expects
            // 1.
            WORD expected = passes ? 0 : 1;
            // Slash Wipe's Prep stops a run of fewer than five steps.
            if (passes && c.phase == Phase::Prep && std::string(t.stem) == "SlashWipeTransition" &&
                run.record.stepCount < 5)
                expected = 2;
            EXPECT_EQ(Effect(name)(&run.record), expected);
            // The comparison means something only while the record still points at the run's own
            // output. Where the case replaced or cleared it, an unchanged pixel would prove
            // nothing.
            if (!passes && c.phase == Phase::Step &&
                run.record.outputImage == run.output->bytes()) {
                EXPECT_EQ(run.output->PixelAt(0, 0), before);
            }
        }
    }
    // Only after the last Step, since the Steps depend on what Prep set up. The valid record has
    // to live until here.
    for (const TransitionChecks& t : kTransitions)
        End(std::string(t.stem) + "End")(&valid.record);
    // Dissolve reported its progress; the reports are another test's business.
    ProgressLog().clear();
}

// Holds the shared checks to the answers written in the table, then repeats the case through a
// real export where one runs under the same rules.
TEST(TessaryRecordChecks, EachConditionOfTheSharedChecks)
{
    EnsurePalisk();
    Spares spares;
    FramePixels frame = [](int x, int row) { return Rgb{BYTE(x), BYTE(row), 9}; };
    MaskPixels opaque = [](int, int) { return BYTE{255}; };
    for (const CheckCase& c : Cases()) {
        SCOPED_TRACE(testing::Message()
                     << (c.shape == Shape::TwoFrame ? "two frames, " : "one image, ")
                     << (c.phase == Phase::Prep ? "Prep: " : "Step: ") << c.what);
        // One-image cases get no second frame, because the valid record they start from must have
        // none.
        HostRun run(kWidth, kHeight, frame, opaque, c.shape == Shape::TwoFrame ? &frame : nullptr,
                    nullptr);
        run.Arm(3);
        run.record.stepIndex = 1;
        c.change(run.record, spares);
        // Asked before the export runs, so the answer is about the record as the case left it,
        // before anything is drawn.
        EXPECT_EQ(RunCheck(c, &run.record), c.passes);
        if (const char* name = ExportOf(c)) {
            const Rgb before = run.output->PixelAt(0, 0);
            EXPECT_EQ(Effect(name)(&run.record), c.passes ? 0 : 1) << name;
            // A refused Step writes nothing.
            if (!c.passes && c.phase == Phase::Step &&
                run.record.outputImage == run.output->bytes()) {
                EXPECT_EQ(run.output->PixelAt(0, 0), before);
            }
        }
    }
    // A null record cannot be a row of the table, whose changes take a reference to one, so it is
    // tried here by itself. It has to be refused without being read.
    EXPECT_FALSE(effect_frame::CheckTwoFramePrep(nullptr, StampRule::None));
    StepFrames frames;
    EXPECT_FALSE(
        effect_frame::CheckOneImageStep(nullptr, StampRule::None, ContextRule::NotNeeded, &frames));
}

} // namespace
} // namespace tessary_test
