// The rules every text effect shares: the record checks, the text's place, the moving light,
// the two text masks and what happens to a text that lies outside the frame.
#include "text_effect_test_support.h"

#include <text/text_effect_support.h>
#include <text/text_effects.h>

#include <palisk_guards.h>
#include <vdibcore/division_tables.h>
#include <vdibcore/packed_dib.h>

#include <gtest/gtest.h>

namespace tessary_test {
namespace {

// Checks the ground the text effects have in common from two sides: through the library's Prep and
// Step entries, called by name, and through the tessary helpers called directly. In both cases a
// TextRun owns the images and Arm points a fresh record at them; a test then spoils one field or
// swaps one image. For the direct tests CheckTextStep turns the record into a TextFrames, which
// the mask builders and BaseCopy work from. Expected bytes are computed from patterns that name
// their own place, so a shifted or flipped copy shows.
constexpr const char* kUnit = "text_effect_shared_test.cpp";

// Entry names are built as stem plus "Prep" or "Step". A stem is not always the profile section's
// name: TextFlagWaving reads its settings from TextFlag.
const char* const kStems[] = {
    "BacklightTransition", "BounceText", "DropShadow", "HighlightText", "Marquee",
    "TextFlagWaving",      "TextWheel"};

// A text whose every byte names its place: 10 x + y + 1 (rows from the top).
const Coverage kNamedText = [](int x, int y) { return BYTE(10 * x + y + 1); };

// Each block builds its own run, so a field spoiled in one block cannot cause the refusal seen in
// the next.
TEST(TessaryTextChecks, RecordsTheEffectsRefuse)
{
    for (const char* stem : kStems) {
        SCOPED_TRACE(stem);
        // BounceText alone answers 0 to a record carrying the plain host stamp; the other six
        // answer 1.
        const bool bounce = std::string(stem) == "BounceText";
        {
            TextRun run(12, 10, 4, 3);
            run.Arm(2);
            // Set after Arm, which rebuilds the whole record and writes the text stamp.
            run.record.host.cbSize = kHostRecordStamp;
            EXPECT_EQ(Call(std::string(stem) + "Prep", &run.record), bounce ? 0 : 1);
            EXPECT_EQ(Call(std::string(stem) + "Step", &run.record), bounce ? 0 : 1);
        }
        // Every Prep looks for the text image before reading its depth.
        {
            TextRun run(12, 10, 4, 3);
            run.Arm(2);
            run.record.textImage = nullptr;
            EXPECT_EQ(Call(std::string(stem) + "Prep", &run.record), 1);
            EXPECT_EQ(Call(std::string(stem) + "Step", &run.record), 1);
        }
        {
            TextRun run(12, 10, 4, 3);
            run.Arm(2);
            // The image is 4 wide, so 5 contradicts it. Prep lets the mismatch pass and Step
            // refuses it, while a width of 0 is already refused by Prep.
            run.record.textWidth = 5;
            EXPECT_EQ(Call(std::string(stem) + "Prep", &run.record), 0);
            EXPECT_EQ(Call(std::string(stem) + "Step", &run.record), 1);
            run.record.textWidth = 0;
            EXPECT_EQ(Call(std::string(stem) + "Prep", &run.record), 1);
        }
        {
            TextRun run(12, 10, 4, 3);
            run.Arm(2);
            // With two steps the valid indexes are 0 and 1, so 2 is the first one out of range.
            run.record.host.stepIndex = 2;
            EXPECT_EQ(Call(std::string(stem) + "Step", &run.record), 1);
            // Back to a valid index, so that the missing fill image is the only reason left to
            // refuse.
            run.record.host.stepIndex = 0;
            run.record.host.imageB = nullptr;
            EXPECT_EQ(Call(std::string(stem) + "Step", &run.record), 1);
            // Arming again restores the fill image before the output mask is taken away. The other
            // two masks stay, so this is a partial set, unlike a run with no masks at all.
            run.Arm(2);
            run.record.host.outputMask = nullptr;
            EXPECT_EQ(Call(std::string(stem) + "Step", &run.record), 1);
            run.Arm(0);
            EXPECT_EQ(Call(std::string(stem) + "Prep", &run.record), 1);
        }
        EXPECT_EQ(Call(std::string(stem) + "Prep", nullptr), 1);
        EXPECT_EQ(Call(std::string(stem) + "Step", nullptr), 1);
    }
}

TEST(TessaryTextChecks, TheTextFieldEndsAtItsSizeWithoutATerminator)
{
    TextEffectRecord record{};
    // Fills the field to its last byte, leaving no zero to stop at. The face name is a
    // recognisable text that would show in the result if the read ran on that far.
    std::memset(record.text, 'I', sizeof record.text);
    std::strcpy(record.logFont.lfFaceName, "Trailing");
    EXPECT_EQ(tessary::RecordText(record), std::string(259, 'I'));
    // Writes a zero after five letters and leaves the old I's behind it, so the result must end at
    // the first zero.
    std::strcpy(record.text, "Wheel");
    EXPECT_EQ(tessary::RecordText(record), "Wheel");
}

TEST(TessaryTextPlace, OriginAndMovingPoint)
{
    // Centring gives x = (10 - 15) / 2 = -2, where rounding down would give -3, and y = (9 - 4) /
    // 2 = 2.
    tessary::TextFrames text;
    text.width = 10;
    text.height = 9;
    text.textWidth = 15;
    text.textHeight = 4;
    // Divisions truncate toward zero, also for a text larger than the frame.
    EXPECT_EQ(tessary::TextOrigin(text, true, 7, 7).x, -2);
    EXPECT_EQ(tessary::TextOrigin(text, true, 7, 7).y, 2);
    // Without centring the stored position comes back unchanged, even when negative or below the
    // 9-row frame.
    EXPECT_EQ(tessary::TextOrigin(text, false, -7, 30).x, -7);
    EXPECT_EQ(tessary::TextOrigin(text, false, -7, 30).y, 30);
    const struct
    {
        // The way is cut into steps + 1 parts: 0 to 100 in 4 steps gives 100 * 1 / 5 = 20 first
        // and 80 last. The distance travelled is truncated, not the final position: 100 to 0 at
        // step 0 of 2 is 100 - 33 = 67, and at step 1 it is 100 - 66 = 34.
        int start, end, step, steps, expected;
    } cases[] = {{0, 100, 0, 4, 20}, {0, 100, 3, 4, 80}, {100, 0, 0, 2, 67},
                 {100, 0, 1, 2, 34}, {-50, 50, 1, 3, 0}, {7, 7, 5, 9, 7}};
    for (const auto& c : cases)
        EXPECT_EQ(tessary::MovingPoint(c.start, c.end, c.step, c.steps), c.expected)
            << c.start << " to " << c.end << " step " << c.step << " of " << c.steps;
}

// Keeps the division tables alive around each test body, because these tests call the mask
// functions directly instead of through an effect's entries.
class TextMasks : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Each test may run alone in its own process.
        EnsurePalisk();
        // A fatal failure here makes GoogleTest skip the test body, so no mask is built without
        // the tables.
        ASSERT_EQ(InitDivisionTables(0), VE_SUCCESS);
    }
    void TearDown() override { FreeDivisionTables(0); }

    // The mask's byte at (x, y from the top).
    static BYTE At(MemoryHandle mask, int x, int y)
    {
        // Rows are stored bottom first, so in a mask 9 high y = 0 reads stored row 8. The byte is
        // returned by value and does not depend on the view afterwards.
        tessary::LockedDib view(mask, kUnit);
        return view.view().row(view.view().height() - 1 - y)[x];
    }
};

TEST_F(TextMasks, InversionTurnsEveryByte)
{
    auto grey = HostImage::Mask(5, 3, [](int x, int row) { return BYTE(x * 50 + row); });
    palisk::OwnedBlock inverted(kUnit);
    ASSERT_EQ(tessary::InvertDIB(nullptr, grey->handle(), inverted.place()), VE_SUCCESS);
    // The pattern was given by stored row while At counts from the top, hence 2 - row for three
    // rows.
    for (int row = 0; row < 3; ++row)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(At(inverted.get(), x, 2 - row), 255 - (x * 50 + row));
    // A colour frame and a null handle are both refused, and the result handle must keep its null.
    auto frame = HostImage::Frame(2, 2, [](int, int) { return Rgb{1, 2, 3}; });
    MemoryHandle untouched = nullptr;
    EXPECT_EQ(tessary::InvertDIB(nullptr, frame->handle(), &untouched), VE_INVALID_PARAMETER);
    EXPECT_EQ(tessary::InvertDIB(nullptr, nullptr, &untouched), VE_INVALID_PARAMETER);
    EXPECT_EQ(untouched, nullptr);
}

// Both masks hold the text at its corner and 0 elsewhere, wherever the corner lies.
TEST_F(TextMasks, StampedAndCopiedMasksHoldTheVisibleText)
{
    const int w = 12, h = 9, tw = 5, th = 4;
    // Covers a text wholly inside, flush with an edge, and cut at each side. At (11, -3) a single
    // pixel is left: frame (11, 0) shows text (0, 3), byte 4.
    const tessary::Point corners[] = {{0, 0}, {3, 2}, {-2, -3}, {9, 7}, {-4, 5}, {11, -3}, {7, 0}};
    for (const auto& corner : corners) {
        SCOPED_TRACE(::testing::Message() << corner.x << ", " << corner.y);
        TextRun run(w, h, tw, th, kNamedText);
        run.Arm(1);
        tessary::TextFrames text;
        ASSERT_TRUE(tessary::CheckTextStep(&run.record, tessary::TextStamp::Required, &text));
        palisk::OwnedBlock stamped(kUnit), copied(kUnit);
        ASSERT_EQ(tessary::StampedTextMask(text, corner, &stamped), VE_SUCCESS);
        ASSERT_EQ(tessary::CopiedTextMask(text, corner, &copied), VE_SUCCESS);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const int cx = x - corner.x, cy = y - corner.y;
                // The pattern is at least 1 inside the text, so 0 can only mean outside. The run's
                // fill mask is 255 throughout, which is why the copied mask must equal the stamped
                // one here.
                const int expected =
                    cx >= 0 && cx < tw && cy >= 0 && cy < th ? kNamedText(cx, cy) : 0;
                EXPECT_EQ(At(stamped.get(), x, y), expected) << x << ", " << y;
                EXPECT_EQ(At(copied.get(), x, y), expected) << x << ", " << y;
            }
        }
    }
}

TEST_F(TextMasks, TheCopiedMaskIsMultipliedByTheFillMask)
{
    TextRun run(8, 6, 3, 2, kNamedText);
    run.maskB = HostImage::Mask(8, 6, [](int x, int) { return BYTE(x < 4 ? 128 : 255); });
    // The record holds pointers to the images' bytes, so it must be armed again after an image is
    // replaced.
    run.Arm(1);
    tessary::TextFrames text;
    ASSERT_TRUE(tessary::CheckTextStep(&run.record, tessary::TextStamp::Required, &text));
    palisk::OwnedBlock mask(kUnit);
    ASSERT_EQ(tessary::CopiedTextMask(text, {2, 1}, &mask), VE_SUCCESS);
    // The corner (2, 1) puts text row 0 on frame row 1, with bytes 1, 11 and 21. Under the 128
    // half, 11 becomes (11 * 128 + 128) / 255 = 6; at x = 4 the fill mask is 255 and 21 stays.
    for (int x = 2; x < 5; ++x) {
        const int c = kNamedText(x - 2, 0);
        EXPECT_EQ(At(mask.get(), x, 1), x < 4 ? (c * 128 + 128) / 255 : c);
    }
    // A text wholly outside has no visible part.
    for (const tessary::Point corner :
         {tessary::Point{8, 0}, tessary::Point{-3, 0}, tessary::Point{0, 6}, tessary::Point{0, -2}})
        EXPECT_EQ(tessary::CopiedTextMask(text, corner, &mask), tessary::kNothingVisible);
}

// The base copy puts the background and its mask into the output pixel for pixel; without
// masks the output mask is not there to touch.
TEST(TessaryTextPlace, TheBaseCopyIsTheBackground)
{
    // The mask pattern reaches at most 8 * 7 + 6 = 62, so an output mask byte left at its initial
    // 77 would fail.
    auto named = [](int x, int row) { return Rgb{BYTE(x), BYTE(row), BYTE(7 * x + row)}; };
    for (bool masks : {true, false}) {
        TextRun run(9, 7, 2, 2, kSolidText, masks);
        run.imageA = HostImage::Frame(9, 7, named);
        if (masks)
            run.maskA = HostImage::Mask(9, 7, [](int x, int row) { return BYTE(x * 7 + row); });
        run.Arm(1);
        tessary::TextFrames text;
        ASSERT_TRUE(tessary::CheckTextStep(&run.record, tessary::TextStamp::Required, &text));
        tessary::BaseCopy(text);
        for (int row = 0; row < 7; ++row)
            for (int x = 0; x < 9; ++x) {
                EXPECT_EQ(run.output->PixelAt(x, row), named(x, row));
                if (masks) {
                    EXPECT_EQ(run.outputMask->MaskAt(x, row), x * 7 + row);
                }
            }
    }
}

// A text wholly outside the frame is a successful step that shows the background alone.
TEST(TessaryTextPlace, ATextWhollyOutsideLeavesTheBackground)
{
    // The section is listed apart from the stem because the placement settings must go where the
    // effect reads them.
    const struct
    {
        const char* stem;
        const char* section;
    } effects[] = {{"DropShadow", "DropShadow"},
                   {"HighlightText", "HighlightText"},
                   {"TextFlagWaving", "TextFlag"}};
    for (const auto& e : effects) {
        SCOPED_TRACE(e.stem);
        EffectSection section(e.section);
        section.Set("CenterText", 0);
        section.Set("TextLeft", 500);
        section.Set("TextTop", 0);
        TextRun run(10, 8, 4, 3);
        RunResult result = PlayText(e.stem, run, 3);
        ASSERT_EQ(result.prep, 0);
        for (const StepResult& step : result.steps) {
            EXPECT_EQ(step.answer, 0);
            // Every pixel must stay grey, so Drop Shadow's shadow has to miss the frame as well.
            for (const Rgb& p : step.pixels)
                ASSERT_EQ(p, (Rgb{40, 40, 40}));
            for (BYTE m : step.masks)
                ASSERT_EQ(m, 0);
        }
    }
}

// Without masks the copied-mask effects paint the text alone, not the whole fill.
TEST(TessaryTextPlace, WithoutMasksOnlyTheTextIsPainted)
{
    for (const char* stem : {"DropShadow", "HighlightText", "Marquee"}) {
        SCOPED_TRACE(stem);
        TextRun run(10, 8, 4, 2, kSolidText, false);
        RunResult result = PlayText(stem, run, 3);
        ASSERT_EQ(result.prep, 0);
        // The middle of three steps, when Marquee's text is fully inside: d = 14 * 2 / 4 = 7, so
        // its left edge is at 3.
        const StepResult& step = result.steps[1];
        ASSERT_EQ(step.answer, 0);
        int background = 0;
        for (const Rgb& p : step.pixels)
            background += p == Rgb{40, 40, 40};
        // Drop Shadow darkens some background under its shadow; the rest stays.
        EXPECT_GE(background, 10 * 8 - 2 * 4 * 2) << stem;
    }
}

} // namespace
} // namespace tessary_test
