// The document's frame commands: the resize arithmetic and scaler choice, resize no-ops, stops
// and undo, every layer scaled; rotate presets, clamps, frames and sizes; mirror and flip against
// a plain pixel oracle; the new-animation flows; the wizard list that fails; revert.
#include "document_test_support.h"
#include "shell_test_support.h"

#include <shell/animation_files.h>
#include <shell/doc_commands.h>
#include <shell/doc_dialogs.h>
#include <shell/document_files.h>
#include <shell/kinemo_app.h>

#include "resources/doc_commands_ids.h"

#include <model/frame.h>
#include <model/layer.h>
#include <model/layer_list.h>
#include <model/rotation_geometry.h>

#include <afxdlgs.h>
#include <kinemo_testing_ui.h>
#include <test_dibs.h>
#include <testing/common_dialogs.h>
#include <vdibcore/dib_view.h>
#include <vdibcore/division_tables.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace shell_test {
namespace {

using kinemo::testing::MessageBoxCall;
using kinemo::testing::ScopedDialogScript;
using kinemo::testing::ScopedMessageBoxResponder;

// Holds the simulated Escape key for one scope. The destructor releases it even when a failed
// assertion leaves the scope early, so that later commands are not stopped by it.
struct EscapeKey
{
    explicit EscapeKey(bool down) { kinemo::testing::SetKeyStateForTesting(VK_ESCAPE, down); }
    ~EscapeKey() { kinemo::testing::SetKeyStateForTesting(VK_ESCAPE, false); }
};

// A document whose dialogs and wizard answer what the test sets.
class CommandDoc : public TestDoc
{
  public:
    // False makes the dialog count as cancelled, and the command is then expected to return
    // VE_CANCELLED.
    bool resizeAnswer = true;
    ResizeSettings resizeValues;
    int resizeRuns = 0;
    bool rotateAnswer = true;
    RotateSettings rotateValues;
    // One answer for each run of the wizard, taken from the front.
    std::vector<AnimationWizardResult> wizardAnswers;
    std::vector<int> wizardPages;
    // Returned by StartMail as it stands. The mail test sets 1, which SendByMail has to treat as a
    // failure.
    int mailAnswer = 0;
    std::vector<std::string> mailed;

  protected:
    bool RunResizeDialog(ResizeSettings& settings) override
    {
        // Counted before the answer is looked at, so cancelled runs count too. A test can thus
        // tell a cancelled dialog from one that was never opened.
        ++resizeRuns;
        if (!resizeAnswer)
            return false;
        // Just these three fields are answered; the rest of the settings keeps what the command
        // passed in. The rotate answer below replaces the whole structure instead.
        settings.width = resizeValues.width;
        settings.height = resizeValues.height;
        settings.method = resizeValues.method;
        return true;
    }
    bool RunRotateDialog(RotateSettings& settings) override
    {
        if (!rotateAnswer)
            return false;
        settings = rotateValues;
        return true;
    }
    int RunAnimationWizard(NewAnimationSettings&, int startPage,
                           AnimationWizardResult& result) override
    {
        wizardPages.push_back(startPage);
        // A run without a prepared answer is cancelled, which ends a command that reopens the
        // wizard after each failure.
        if (wizardAnswers.empty())
            return IDCANCEL;
        result = wizardAnswers.front();
        wizardAnswers.erase(wizardAnswers.begin());
        return ID_WIZFINISH;
    }
    int StartMail(const char* path) override
    {
        mailed.push_back(path);
        return mailAnswer;
    }
};

class DocCommands : public ::testing::Test
{
  protected:
    // Each test starts with three frames of 4 x 3 pixels, of which only frame 1 is selected, in a
    // document marked as saved. Tests that need something else change it themselves.
    void SetUp() override
    {
        EnsureMemoryLibrary();
        // The mask blends of the scalers use the tables the application builds at start-up.
        if (DivisionTables.quotients == nullptr) {
            ASSERT_EQ(InitDivisionTables(), VE_SUCCESS);
            // Remembers that the tables were built here. TearDown frees them only then, so tables
            // that already existed stay in place for their owner.
            m_builtTables = true;
        }
        ASSERT_EQ(m_app.Catalogue().Init(kAppFileTypes, kAppFileTypeCount, 0, nullptr, nullptr),
                  VE_SUCCESS);
        m_doc = new CommandDoc;
        // With automatic deletion off, the delete in TearDown is the one that frees the document.
        m_doc->m_bAutoDelete = FALSE;
        MakeFrames(m_doc->FrameSet(), 3);
        m_strip.m_selection.Init(3);
        m_strip.m_selection.Select(1, 1);
        m_doc->strip = &m_strip;
        m_doc->MarkSaved();
    }
    void TearDown() override
    {
        // The document goes first, while the catalogue and the division tables it may have used
        // are still there.
        delete m_doc;
        m_app.Catalogue().Reset();
        if (m_builtTables)
            FreeDivisionTables();
    }

    // A second layer over every frame, its pixels distinct from the first's.
    void AddSecondLayer()
    {
        for (int f = 0; f < m_doc->FrameSet().GetFrameCount(); ++f) {
            // A failed assertion here ends only this helper, and the calling test carries on with
            // whatever layers were added up to then.
            ASSERT_EQ(m_doc->FrameSet().GetFrame(f)->AddLayerFromFormat(), VE_SUCCESS);
            PaintPixel(m_doc->FrameSet(), f, 1, 1, 1, 200, 255);
        }
    }

    bool m_builtTables = false;
    CKinemoApp m_app;
    RecordingDisplay m_display;
    FakeStripView m_strip;
    CommandDoc* m_doc = nullptr;
    std::vector<std::string> m_messages;
    // Declared after m_messages because its callback writes there: members are destroyed in
    // reverse order, so the responder is gone before the vector. IDOK answers each box, so none
    // can block a test.
    ScopedMessageBoxResponder m_boxes{[this](const MessageBoxCall& call) {
        m_messages.push_back(call.text);
        return IDOK;
    }};
};

// Gives 0 x 0 when the picture cannot be viewed, so a missing image or mask shows up as a failed
// size comparison in the caller.
SIZE LayerPictureSize(const CFrameSet& frames, int frame, int layer, bool mask)
{
    CLayer* entry = frames.GetFrame(frame)->GetLayers().GetEntry(layer);
    vdibcore::DibView view(mask ? entry->GetMask() : entry->GetImage(), "test");
    return view ? SIZE{static_cast<LONG>(view.width()), static_cast<LONG>(view.height())}
                : SIZE{0, 0};
}

// ---- Resize -------------------------------------------------------------------------------

TEST(DocResize, ScalerChoiceByMethodAndQuotient)
{
    struct Row
    {
        int method;
        DWORD oldW, oldH, newW, newH;
        int percentage;
        bool bicubic;
    };
    // The percentage is the whole quotient of new by old size times 100: 199 / 100 counts as 1 and
    // gives 100, 50 / 100 counts as 0. Of the two sides the one whose quotient lies farther from 1
    // decides. The automatic method turns to bicubic at 200; the area method never does, the
    // bicubic one does even when reducing, and the unknown method 7 behaves like area.
    const Row rows[] = {
        {kResizeAutomatic, 100, 100, 150, 150, 100, false}, // 150 / 100 counts as 1
        {kResizeAutomatic, 100, 100, 199, 100, 100, false},
        {kResizeAutomatic, 100, 100, 200, 100, 200, true},
        {kResizeAutomatic, 100, 100, 300, 150, 300, true}, // the width's 3 lies farther from 1
        {kResizeAutomatic, 100, 100, 50, 50, 0, false},    // every reduction counts as 0
        {kResizeAutomatic, 100, 100, 300, 10, 300, true},  // |3 - 1| beats |0 - 1|
        {kResizeAutomatic, 100, 100, 10, 200, 200, true},  // a tie takes the height's
        {kResizeArea, 100, 100, 400, 400, 400, false},
        {kResizeBicubic, 100, 100, 50, 50, 0, true},
        {7, 100, 100, 400, 400, 400, false},
    };
    for (const Row& row : rows) {
        const int percentage = ResizePercentage(row.oldW, row.oldH, row.newW, row.newH);
        EXPECT_EQ(percentage, row.percentage) << row.newW << "x" << row.newH;
        EXPECT_EQ(ResizeUsesBicubic(row.method, percentage), row.bicubic)
            << "method " << row.method << " " << row.newW << "x" << row.newH;
    }
}

TEST_F(DocCommands, ResizeNoOpsRecordNothing)
{
    const std::string before = Fingerprint(m_doc->FrameSet());
    struct Row
    {
        DWORD width, height;
    };
    // The frames are 4 x 3 already, so the first row asks for no change, and a zero side counts as
    // no change too. All three report success without an undo step.
    for (const Row& row : {Row{4, 3}, Row{0, 3}, Row{4, 0}}) {
        m_doc->resizeValues.width = row.width;
        m_doc->resizeValues.height = row.height;
        EXPECT_EQ(m_doc->ResizeAnimation(), VE_SUCCESS);
        EXPECT_EQ(Fingerprint(m_doc->FrameSet()), before);
        EXPECT_EQ(m_doc->UndoHistory().GetUndoCount(), 0);
        EXPECT_FALSE(m_doc->IsDocumentBusy());
    }
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(DocCommands, ResizeStoppedByEscapeChangesAndLeavesNothing)
{
    const std::string before = Fingerprint(m_doc->FrameSet());
    // Taken after the fixture has built its frames, so an equal count afterwards means that no
    // scaled picture is left in memory.
    const int blocks = test_dibs::LiveBlocks();
    m_doc->resizeValues.width = 40;
    m_doc->resizeValues.height = 30;
    {
        EscapeKey escape(true);
        EXPECT_EQ(m_doc->ResizeAnimation(), VE_CANCELLED);
    }
    // The cancel comes after the command has returned and the key is up again. Frames, memory
    // blocks and history must still be as they were before the resize.
    m_doc->CancelOperation();
    EXPECT_EQ(Fingerprint(m_doc->FrameSet()), before);
    EXPECT_EQ(test_dibs::LiveBlocks(), blocks);
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(m_doc->UndoHistory().GetUndoCount(), 0);
    EXPECT_FALSE(m_doc->IsDocumentBusy());
}

TEST_F(DocCommands, ResizeScalesEveryLayerAndUndoesByteForByte)
{
    // The second layer is what shows that the resize reaches more than the first one; the loop
    // below measures both in each frame.
    AddSecondLayer();
    const std::string before = Fingerprint(m_doc->FrameSet());
    m_doc->resizeValues.width = 8;
    m_doc->resizeValues.height = 6;
    m_doc->resizeValues.method = kResizeBicubic;
    ASSERT_EQ(m_doc->ResizeAnimation(), VE_SUCCESS);
    const CFrameSet& frames = m_doc->FrameSet();
    EXPECT_EQ(frames.GetWidth(), 8);
    EXPECT_EQ(frames.GetHeight(), 6);
    for (int f = 0; f < frames.GetFrameCount(); ++f) {
        for (int layer = 0; layer < 2; ++layer) {
            SCOPED_TRACE(testing::Message() << "frame " << f << " layer " << layer);
            const SIZE image = LayerPictureSize(frames, f, layer, false);
            EXPECT_EQ(image.cx, 8);
            EXPECT_EQ(image.cy, 6);
            // The layer's rectangle has to grow with its picture. Left at 4 x 3 it would no longer
            // match the 8 x 6 image.
            const RECT& position = frames.GetFrame(f)->GetLayers().GetEntry(layer)->Position();
            EXPECT_EQ(position.right, 8);
            EXPECT_EQ(position.bottom, 6);
        }
        const SIZE mask = LayerPictureSize(frames, f, 0, true);
        EXPECT_EQ(mask.cx, 8);
    }
    // Kept for the redo check. The comparison with the earlier print also makes sure that the undo
    // test starts from frames that really changed.
    const std::string after = Fingerprint(frames);
    EXPECT_NE(after, before);
    ASSERT_EQ(m_doc->UndoHistory().GetUndoCount(), 1);
    ASSERT_TRUE(m_doc->UndoStep(&m_strip.m_selection));
    EXPECT_EQ(Fingerprint(m_doc->FrameSet()), before);
    ASSERT_TRUE(m_doc->RedoStep(&m_strip.m_selection));
    EXPECT_EQ(Fingerprint(m_doc->FrameSet()), after);
    EXPECT_FALSE(m_doc->IsDocumentBusy());
}

TEST_F(DocCommands, ResizeOfAnEmptyAnimationSaysSoAndEndsBusy)
{
    m_doc->FrameSet().DeleteAllFrames();
    EXPECT_EQ(m_doc->ResizeAnimation(), VE_NO_IMAGE);
    // The check for frames comes before the dialog: the user gets one message and is not asked for
    // a size.
    EXPECT_EQ(m_doc->resizeRuns, 0);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_FALSE(m_doc->IsDocumentBusy());
}

// ---- Rotate -------------------------------------------------------------------------------

TEST(DocRotate, PresetAndClampOfTheStoredAngle)
{
    struct Row
    {
        double stored;
        int choice;
        double custom;
    };
    // Only the exact angles 90, 180 and 270 are presets. The custom value is held between 0.01 and
    // 359.99, so -5 and 0.001 both become 0.01, while 400 and 359.999 both become 359.99.
    const Row rows[] = {
        {90, kRotate90, 90},          {180, kRotate180, 180},
        {270, kRotate270, 270},       {45, kRotateCustom, 45},
        {-5, kRotateCustom, 0.01},    {400, kRotateCustom, 359.99},
        {0.001, kRotateCustom, 0.01}, {359.999, kRotateCustom, 359.99},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(RotateChoiceOf(row.stored), row.choice) << row.stored;
        EXPECT_DOUBLE_EQ(ClampCustomAngle(row.stored), row.custom) << row.stored;
    }
}

TEST(DocRotate, TheStoredTextComesBackAsTheDialogsPreset)
{
    CWinApp app;
    RotateSettings settings;
    settings.choice = kRotateCustom;
    settings.customAngle = 400;
    settings.fitCanvas = FALSE;
    // 400 is out of range, and the text in the profile reads 359.99 afterwards, so what is written
    // is already clamped. Loading then fills both customAngle and angle with it.
    settings.Save();
    RotateSettings back;
    back.Load();
    EXPECT_EQ(back.choice, kRotateCustom);
    EXPECT_DOUBLE_EQ(back.customAngle, 359.99);
    EXPECT_DOUBLE_EQ(back.angle, 359.99);
    EXPECT_FALSE(back.fitCanvas);
    EXPECT_EQ(std::string(app.GetProfileString(kRotateSection, "Angle", "")), "359.99");
}

TEST(DocRotate, FramesChosenAndCanvasSizes)
{
    struct Row
    {
        int choice;
        double custom;
        BOOL selectedOnly, fit;
        bool onlySelected;
    };
    // A quarter turn with a fitted canvas swaps width and height, so it takes every frame even
    // when only the selected ones were asked for. Without the fit, or at 180 degrees, the canvas
    // keeps its size and the selection counts. A custom angle with a fit also keeps to the
    // selection, with the other frames centred on the larger canvas.
    const Row rows[] = {
        {kRotateCustom, 45, TRUE, TRUE, true}, {kRotate90, 0, TRUE, TRUE, false},
        {kRotate270, 0, TRUE, TRUE, false},    {kRotate90, 0, TRUE, FALSE, true},
        {kRotate180, 0, TRUE, TRUE, true},     {kRotateCustom, 45, FALSE, FALSE, false},
    };
    for (const Row& row : rows) {
        RotateSettings settings;
        settings.choice = row.choice;
        settings.customAngle = row.custom;
        settings.selectedOnly = row.selectedOnly;
        settings.fitCanvas = row.fit;
        EXPECT_EQ(RotatesSelectedOnly(settings), row.onlySelected)
            << row.choice << " " << row.selectedOnly << " " << row.fit;
    }
    EXPECT_EQ(RotatedCanvasSize(40, 30, 90).cx, 30);
    EXPECT_EQ(RotatedCanvasSize(40, 30, 90).cy, 40);
    EXPECT_EQ(RotatedCanvasSize(40, 30, 180).cx, 40);
    const SIZE turned = RotatedCanvasSize(40, 30, 45);
    // w |cos| + h |sin| = 70 x 0.7071 = 49.5: 50 whole pixels.
    EXPECT_EQ(turned.cx, 50);
    EXPECT_EQ(turned.cy, 50);
}

TEST_F(DocCommands, RotateAQuarterTurnFitsEveryFrameAndUndoes)
{
    const std::string before = Fingerprint(m_doc->FrameSet());
    m_doc->rotateValues.choice = kRotate90;
    // Only frame 1 is selected, but together with the quarter turn and the fit this flag has no
    // effect, so all three frames must come out 3 pixels wide.
    m_doc->rotateValues.selectedOnly = TRUE;
    m_doc->rotateValues.fitCanvas = TRUE;
    ASSERT_EQ(m_doc->RotateAnimation(), VE_SUCCESS);
    CFrameSet& frames = m_doc->FrameSet();
    EXPECT_EQ(frames.GetWidth(), 3);
    EXPECT_EQ(frames.GetHeight(), 4);
    for (int f = 0; f < 3; ++f)
        EXPECT_EQ(LayerPictureSize(frames, f, 0, false).cx, 3) << f;
    // Clockwise: the top-left pixel goes to the top-right corner.
    CFrameSet original;
    // MakeFrames paints the same pixels each time, so a second set serves as the picture before
    // the turn.
    MakeFrames(original, 3);
    vdibcore::DibView source(original.GetFrame(0)->GetLayerImageHandle(), "test");
    vdibcore::DibView turned(frames.GetFrame(0)->GetLayerImageHandle(), "test");
    ASSERT_TRUE(source && turned);
    // Pixels take 3 bytes, and the first byte of each is compared. The turned picture is 3 wide,
    // so its last column starts at byte 3 * 2. Source (0, 0) lands at (2, 0), and source (3, 0),
    // the top right, lands at (2, 3), the bottom right.
    EXPECT_EQ(turned.RowFromTop(0)[3 * 2], source.RowFromTop(0)[0]);
    EXPECT_EQ(turned.RowFromTop(3)[3 * 2], source.RowFromTop(0)[3 * 3]);
    ASSERT_TRUE(m_doc->UndoStep(&m_strip.m_selection));
    EXPECT_EQ(Fingerprint(m_doc->FrameSet()), before);
}

TEST_F(DocCommands, RotateSelectedOnlyBy45GrowsTheCanvasAndCentresTheOthers)
{
    m_doc->rotateValues.choice = kRotateCustom;
    m_doc->rotateValues.customAngle = 45;
    m_doc->rotateValues.selectedOnly = TRUE;
    m_doc->rotateValues.fitCanvas = TRUE;
    // Without edge blending the border of the turned picture is not softened, which would change
    // the mask counted below.
    m_doc->rotateValues.edgeBlend = 0;
    CFrameSet original;
    MakeFrames(original, 3);
    ASSERT_EQ(m_doc->RotateAnimation(), VE_SUCCESS);
    CFrameSet& frames = m_doc->FrameSet();
    const SIZE expected = RotatedBoundingSize(4, 3, 45);
    EXPECT_EQ(frames.GetWidth(), expected.cx);
    EXPECT_EQ(frames.GetHeight(), expected.cy);
    // Frame 0 was not selected: its pixels sit unturned in the middle.
    vdibcore::DibView source(original.GetFrame(0)->GetLayerImageHandle(), "test");
    vdibcore::DibView placed(frames.GetFrame(0)->GetLayerImageHandle(), "test");
    ASSERT_TRUE(source && placed);
    // Whole-number division places the odd pixel on the right or bottom. On a 5 x 5 canvas, for
    // example, dx = 1 / 2 = 0 and dy = 2 / 2 = 1.
    const int dx = (expected.cx - 4) / 2, dy = (expected.cy - 3) / 2;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(placed.RowFromTop(y + dy)[3 * (x + dx)], source.RowFromTop(y)[3 * x]);
    vdibcore::DibView corner(frames.GetFrame(1)->GetLayerMaskHandle(), "test");
    ASSERT_TRUE(corner);
    // The turned 4 x 3 picture covers about half of its box; the rest is transparent.
    int clear = 0;
    for (int y = 0; y < expected.cy; ++y)
        for (int x = 0; x < expected.cx; ++x)
            clear += corner.RowFromTop(y)[x] == 0 ? 1 : 0;
    // The bound is a third and not a half because a border pixel that is only partly covered may
    // be nonzero in the mask, and such a pixel is not counted as clear.
    EXPECT_GE(clear, expected.cx * expected.cy / 3);
}

// ---- Mirror and flip ----------------------------------------------------------------------

// The plain oracle: pixel (x, y) of the result is the source's (w-1-x, y) or (x, h-1-y).
void ExpectTransformed(uint16_t bits, int transform)
{
    // The width of 13 is chosen so that rows do not end on a byte boundary at the low depths: 13
    // pixels take 1 byte and 5 bits at 1 bit each, and 6 and a half bytes at 4 bits. A mirror that
    // swapped whole bytes would fail here.
    test_dibs::DibSpec spec;
    spec.width = 13;
    spec.height = 5;
    spec.bits = bits;
    if (bits <= 8)
        spec.colours.assign(size_t(1) << bits, RGBQUAD{});
    // Keeps the noise within the depth: at 4 bits the limit is 15, at 8 bits 255. Up to 8 bits
    // each value is an index into the colour table, which has 2 to the power of bits entries.
    const uint32_t limit = bits == 24 ? 0xFFFFFFu : (1u << bits) - 1;
    spec.pixel = [limit](int64_t x, int64_t y) { return test_dibs::Noise(x, y) & limit; };
    // The comparison below reads this copy, not the block handed to TransformDib, so it does not
    // depend on what becomes of the source.
    const std::vector<uint8_t> bytes = test_dibs::DibBytes(spec);
    MemoryHandle source = test_dibs::BlockOf(bytes);
    MemoryHandle result = nullptr;
    ASSERT_EQ(TransformDib(nullptr, source, &result, transform), VE_SUCCESS);
    const std::vector<uint8_t> out = test_dibs::BlockBytes(result);
    for (int64_t y = 0; y < spec.height; ++y)
        for (int64_t x = 0; x < spec.width; ++x) {
            // Only the transformed axis is reversed. In a mirror, result column 0 comes from
            // source column 12; in a flip, result row 0 comes from source row 4.
            const int64_t sx = transform == kMirrorImage ? spec.width - 1 - x : x;
            const int64_t sy = transform == kFlipImage ? spec.height - 1 - y : y;
            ASSERT_EQ(test_dibs::PixelAt(out, x, y), test_dibs::PixelAt(bytes, sx, sy))
                << bits << " bits at " << x << "," << y;
        }
    test_dibs::FreeBlock(source);
    test_dibs::FreeBlock(result);
}

TEST(DocTransform, MirrorAndFlipEveryDepthAgainstTheOracle)
{
    EnsureMemoryLibrary();
    for (uint16_t bits : {1, 4, 8, 24})
        for (int transform : {kMirrorImage, kFlipImage})
            ExpectTransformed(bits, transform);
    MemoryHandle result = nullptr;
    // A missing source must be refused with an error code, without any picture being read.
    EXPECT_EQ(TransformDib(nullptr, nullptr, &result, kMirrorImage), VE_INVALID_PARAMETER);
}

TEST_F(DocCommands, MirrorNeedsASelectionFlipTakesEveryFrameWithout)
{
    const std::string before = Fingerprint(m_doc->FrameSet());
    // Empties the selection. Mirror then succeeds without touching a frame or recording a step,
    // whereas flip takes all three frames.
    m_strip.m_selection.SelectIndexOrAll(-1, 0);
    EXPECT_EQ(m_doc->TransformImages(kMirrorImage), VE_SUCCESS);
    EXPECT_EQ(Fingerprint(m_doc->FrameSet()), before);
    EXPECT_EQ(m_doc->UndoHistory().GetUndoCount(), 0);

    ASSERT_EQ(m_doc->TransformImages(kFlipImage), VE_SUCCESS);
    ASSERT_EQ(m_doc->UndoHistory().GetUndoCount(), 1);
    // Flip shares its undo texts with mirror; which of the two is used depends on whether one
    // frame or several were changed.
    EXPECT_EQ(m_doc->UndoHistory().GetUndoAction()->GetMenuStringId(),
              static_cast<UINT>(IDS_UNDO_MIRROR_MANY));
    for (int f = 0; f < 3; ++f) {
        // Image and mask turned together: the mask's opaque half stays under the same pixels.
        vdibcore::DibView mask(m_doc->FrameSet().GetFrame(f)->GetLayerMaskHandle(), "test");
        ASSERT_TRUE(mask);
        EXPECT_EQ(mask.RowFromTop(0)[0], 255);
    }
    m_strip.m_selection.Select(2, 1);
    ASSERT_EQ(m_doc->TransformImages(kMirrorImage), VE_SUCCESS);
    EXPECT_EQ(m_doc->UndoHistory().GetUndoAction()->GetMenuStringId(),
              static_cast<UINT>(IDS_UNDO_MIRROR_ONE));
    // The opaque half lies on the left. The flip left it there, but the mirror moves it to the
    // right, so the first mask pixel of frame 2 turns from 255 to 0.
    vdibcore::DibView mask(m_doc->FrameSet().GetFrame(2)->GetLayerMaskHandle(), "test");
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask.RowFromTop(0)[0], 0) << "the mask moved with the mirrored picture";
    // The flip and the mirror are separate steps, so it takes two undos, the mirror first, to
    // reach the original frames.
    ASSERT_TRUE(m_doc->UndoStep(&m_strip.m_selection));
    ASSERT_TRUE(m_doc->UndoStep(&m_strip.m_selection));
    EXPECT_EQ(Fingerprint(m_doc->FrameSet()), before);
}

// ---- New animation, wizard, revert --------------------------------------------------------

TEST_F(DocCommands, NewAnimationAsksOnceAfterShiftThenUsesTheStoredValues)
{
    NewAnimationSettings stored;
    // Asks for the dialog once. The first run has to store 0 here again, or the second run would
    // open it a second time.
    stored.ask = 1; // what File New with Shift writes
    stored.Save();
    int dialogs = 0;
    // The script presses OK twice in the same window. Width 0 is refused and the dialog stays
    // open, so the second press with 64 x 48 and white is the one that closes it, and the counter
    // stands at 1.
    ScopedDialogScript script([&](HWND window) {
        ++dialogs;
        ExpectLooksAsStored(kinemo::testing::SnapshotWindow(window), "new_animation");
        ::SetDlgItemTextA(window, IDC_NEW_WIDTH, "0"); // refused: the dialog stays
        kinemo::testing::PressDialogButton(window, IDOK);
        ::SetDlgItemTextA(window, IDC_NEW_WIDTH, "64");
        ::SetDlgItemTextA(window, IDC_NEW_HEIGHT, "48");
        ::CheckRadioButton(window, IDC_NEW_BACKGROUND, IDC_NEW_WHITE, IDC_NEW_WHITE);
        kinemo::testing::PressDialogButton(window, IDOK);
    });
    // Each run has a new document, so in the second one the size and the white background can come
    // only from the settings stored by the first.
    for (int run = 0; run < 2; ++run) {
        CommandDoc document;
        document.m_bAutoDelete = FALSE;
        FakeStripView strip;
        document.strip = &strip;
        ASSERT_TRUE(document.StartNewAnimation());
        EXPECT_EQ(dialogs, 1) << "run " << run;
        ASSERT_EQ(document.FrameSet().GetFrameCount(), 1);
        EXPECT_EQ(document.FrameSet().GetWidth(), 64);
        EXPECT_EQ(document.FrameSet().GetHeight(), 48);
        EXPECT_EQ(document.FrameSet().GetBackgroundColour(), RGB(255, 255, 255));
        EXPECT_FALSE(document.IsDocumentBusy());
    }
    NewAnimationSettings after;
    after.Load();
    EXPECT_EQ(after.ask, 0);
}

TEST_F(DocCommands, WizardListFailingAtItsSecondFileReopensOnTheFilesPage)
{
    const std::string folder = ScratchFolder("wizard");
    const std::string good = folder + "good.kinemo";
    CFrameSet two;
    MakeFrames(two, 2);
    ASSERT_EQ(
        SaveAnimationFile(&m_app.Catalogue(), good.c_str(), &two, kFileTypeOwn, nullptr, nullptr),
        VE_SUCCESS);
    AnimationWizardResult failing;
    // The first file loads, the second does not exist, and the third must no longer matter. The
    // frames already read from the first file have to be discarded before the wizard opens again.
    failing.files = {good.c_str(), (folder + "missing.kinemo").c_str(), good.c_str()};
    failing.delay = 25;
    AnimationWizardResult working;
    working.files = {good.c_str()};
    working.delay = 25;
    CommandDoc document;
    document.m_bAutoDelete = FALSE;
    document.wizardAnswers = {failing, working};
    ASSERT_TRUE(document.RunAnimationWizardCommand());
    // The wizard starts at page 0, and after the failure it returns to the page where the file
    // list can be corrected.
    EXPECT_EQ(document.wizardPages, (std::vector<int>{0, kWizardFilesPage}));
    // Two frames come from the second answer alone. Frames left over from the failed list would
    // make it four.
    ASSERT_EQ(document.FrameSet().GetFrameCount(), 2);
    EXPECT_EQ(document.FrameSet().GetFrameDelay(0), 25);
    bool namedTheFile = false;
    // All messages are searched, since the text that names the file need not be the only one
    // shown.
    for (const std::string& text : m_messages)
        namedTheFile = namedTheFile || text.find("missing.kinemo") != std::string::npos;
    EXPECT_TRUE(namedTheFile);
    EXPECT_FALSE(document.IsDocumentBusy());
}

TEST_F(DocCommands, RevertAnsweredNoFailingAndSucceeding)
{
    const std::string path = ScratchFolder("revert") + "stored.kinemo";
    CFrameSet stored;
    // The file has two frames and the document three, so the frame count alone tells whether the
    // file was really read back.
    MakeFrames(stored, 2);
    ASSERT_EQ(SaveAnimationFile(&m_app.Catalogue(), path.c_str(), &stored, kFileTypeOwn, nullptr,
                                nullptr),
              VE_SUCCESS);
    // FALSE keeps the path out of the recent files list.
    m_doc->SetPathName(path.c_str(), FALSE);
    m_strip.m_selection.Select(0, 1);
    // Records the one undo step whose survival or removal the checks below follow.
    m_doc->ReverseFrames();
    const std::string changed = Fingerprint(m_doc->FrameSet());
    ASSERT_EQ(m_doc->UndoHistory().GetUndoCount(), 1);

    int answer = IDNO;
    // Yes/No questions get the current value of answer, which is captured by reference and changed
    // between the calls. Other boxes are error messages and get IDOK.
    ScopedMessageBoxResponder boxes([&](const MessageBoxCall& call) {
        m_messages.push_back(call.text);
        return call.style & MB_YESNO ? answer : IDOK;
    });
    EXPECT_FALSE(m_doc->RevertToFile());
    EXPECT_EQ(Fingerprint(m_doc->FrameSet()), changed);

    answer = IDYES;
    // With the file gone, the revert is confirmed but the read fails, so the document must not
    // give up its frames before the new ones have arrived.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    EXPECT_FALSE(m_doc->RevertToFile());
    EXPECT_EQ(Fingerprint(m_doc->FrameSet()), changed) << "a failed read keeps the frames";
    EXPECT_EQ(m_doc->UndoHistory().GetUndoCount(), 1) << "and the history";

    ASSERT_EQ(SaveAnimationFile(&m_app.Catalogue(), path.c_str(), &stored, kFileTypeOwn, nullptr,
                                nullptr),
              VE_SUCCESS);
    ASSERT_TRUE(m_doc->RevertToFile());
    EXPECT_EQ(m_doc->FrameSet().GetFrameCount(), 2);
    // A successful revert empties the history, because its steps belong to frames that have been
    // replaced.
    EXPECT_EQ(m_doc->UndoHistory().GetUndoCount(), 0);
    EXPECT_FALSE(m_doc->IsModified());
    EXPECT_FALSE(m_doc->IsDocumentBusy());
}

TEST_F(DocCommands, MailWithoutAProgramSaysSoInItsOwnWords)
{
    // The path is only handed on to StartMail, which records it here, so no such file has to
    // exist.
    m_doc->SetPathName("/nowhere/walk.gif", FALSE);
    m_doc->mailAnswer = 1;
    EXPECT_EQ(m_doc->SendByMail(), VE_OPERATION_FAILED);
    ASSERT_EQ(m_doc->mailed.size(), 1u);
    EXPECT_EQ(m_doc->mailed[0], "/nowhere/walk.gif");
    ASSERT_EQ(m_messages.size(), 1u);
    CString own;
    own.LoadString(IDS_MAIL_UNAVAILABLE);
    EXPECT_EQ(m_messages[0], std::string(own));
    EXPECT_FALSE(m_doc->IsDocumentBusy());
}

TEST_F(DocCommands, AnEmptyAnimationIsNeverOfferedForSaving)
{
    m_doc->FrameSet().DeleteAllFrames();
    m_doc->SetModifiedFlag(TRUE);
    // TRUE lets the caller go on closing. The modified flag is set on purpose, so that a question
    // would be due if there were any frames; it is cleared without one.
    EXPECT_TRUE(m_doc->SaveModified());
    EXPECT_TRUE(m_messages.empty());
    EXPECT_FALSE(m_doc->IsModified());
}

TEST_F(DocCommands, EveryWayOutEndsTheBusyCounterAndABusyDocumentRefuses)
{
    const std::string before = Fingerprint(m_doc->FrameSet());
    m_doc->resizeAnswer = false;
    m_doc->rotateAnswer = false;
    EXPECT_EQ(m_doc->ResizeAnimation(), VE_CANCELLED);
    EXPECT_EQ(m_doc->RotateAnimation(), VE_CANCELLED);
    EXPECT_FALSE(m_doc->RevertToFile()) << "no file";
    EXPECT_EQ(m_doc->SendByMail(), VE_INVALID_PARAMETER) << "no file";
    EXPECT_FALSE(m_doc->IsDocumentBusy());
    // Puts the document in the state of a command still at work. The four calls below must refuse
    // before they open a dialog or change a frame.
    m_doc->BeginDocumentBusy();
    EXPECT_EQ(m_doc->ResizeAnimation(), VE_FUNCTION_BUSY);
    EXPECT_EQ(m_doc->RotateAnimation(), VE_FUNCTION_BUSY);
    EXPECT_EQ(m_doc->TransformImages(kFlipImage), VE_FUNCTION_BUSY);
    EXPECT_EQ(m_doc->CropAnimation(), VE_FUNCTION_BUSY);
    // The counter ends at this single call, which shows that the refused commands neither raised
    // nor lowered it.
    EXPECT_EQ(m_doc->EndDocumentBusy(), 1);
    EXPECT_FALSE(m_doc->IsDocumentBusy());
    // The one run is the cancelled resize at the top; the refused one never reached its dialog.
    EXPECT_EQ(m_doc->resizeRuns, 1);
    EXPECT_EQ(Fingerprint(m_doc->FrameSet()), before);
    EXPECT_EQ(m_doc->UndoHistory().GetUndoCount(), 0);
}

// ---- The dialogs --------------------------------------------------------------------------

TEST(DocDialogs, ResizeAndRotateLookAsStoredAndReturnTheirFields)
{
    EnsureMemoryLibrary();
    CWinApp app;
    ResizeSettings resize;
    resize.width = 320;
    resize.height = 200;
    // With proportions kept, entering 160 for a width of 320 halves the height as well: 200 * 160
    // / 320 = 100.
    resize.keepProportions = 1;
    {
        // The script has to exist before DoModal, which does not return until the script has
        // pressed a button that closes the window.
        ScopedDialogScript script([&](HWND window) {
            ExpectLooksAsStored(kinemo::testing::SnapshotWindow(window), "resize_dialog");
            ::SetDlgItemTextA(window, IDC_RESIZE_WIDTH, "160"); // the height follows
            ::CheckRadioButton(window, IDC_RESIZE_AUTOMATIC, IDC_RESIZE_BICUBIC, IDC_RESIZE_AREA);
            kinemo::testing::PressDialogButton(window, IDOK);
        });
        CResizeDlg dialog(resize);
        ASSERT_EQ(dialog.DoModal(), IDOK);
    }
    EXPECT_EQ(resize.width, 160u);
    EXPECT_EQ(resize.height, 100u);
    EXPECT_EQ(resize.method, kResizeArea);

    RotateSettings rotate;
    rotate.choice = kRotateCustom;
    rotate.customAngle = 30;
    {
        // Text that is no number is refused and keeps the dialog open for a second try. A number
        // out of range is accepted but clamped, so 400 comes back as 359.99.
        ScopedDialogScript script([&](HWND window) {
            ExpectLooksAsStored(kinemo::testing::SnapshotWindow(window), "rotate_dialog");
            ::SetDlgItemTextA(window, IDC_ROTATE_ANGLE, "abc"); // refused
            kinemo::testing::PressDialogButton(window, IDOK);
            ::SetDlgItemTextA(window, IDC_ROTATE_ANGLE, "400");
            ::CheckDlgButton(window, IDC_ROTATE_SELECTED, BST_CHECKED);
            kinemo::testing::PressDialogButton(window, IDOK);
        });
        CRotateDlg dialog(rotate);
        ASSERT_EQ(dialog.DoModal(), IDOK);
    }
    EXPECT_EQ(rotate.choice, kRotateCustom);
    EXPECT_DOUBLE_EQ(rotate.customAngle, 359.99);
    EXPECT_DOUBLE_EQ(rotate.EffectiveAngle(), 359.99);
    EXPECT_TRUE(rotate.selectedOnly);
}

} // namespace
} // namespace shell_test
