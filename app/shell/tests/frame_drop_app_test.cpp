// Frames dropped where the strip is not: the playback window takes them as its document's new
// frames in one undo step; and the selected frames as a new animation of their own. Both need
// the application with its templates and main window.
#include "shell_test_support.h"
#include "view_test_support.h"

#include <shell/animation_doc.h>
#include <shell/frame_clipboard.h>
#include <shell/frame_dnd.h>
#include <shell/frame_strip_view.h>
#include <shell/main_frame.h>
#include <shell/playback_view.h>

#include <model/frame.h>
#include <model/frame_set.h>
#include <model/layer.h>

#include <test_dibs.h>

#include <afxole.h>

#include <memory>
#include <vector>

namespace shell_test {
namespace {

// Each test gives its frames delays that differ, so the list of delays in frame order shows both
// which frames a set holds and how they are arranged. An empty set gives an empty list.
std::vector<int> Delays(const CFrameSet& frames)
{
    std::vector<int> delays;
    for (int i = 0; i < frames.GetFrameCount(); ++i)
        delays.push_back(frames.GetFrame(i)->GetDelay());
    return delays;
}

// Frames of 8 x 6 with the given delays, each of its own colour.
void Fill(CFrameSet& frames, const std::vector<int>& delays)
{
    view_test::ShapeSet(frames, 8, 6, RGB(255, 255, 255), false);
    // The picture follows from the delay, so frames with different delays also differ in their
    // pixels: delay 10 gives 10 * 0x030201 = 0x1E140A.
    for (int delay : delays)
        view_test::AddFrame(
            frames, [delay](int64_t, int64_t) { return uint32_t(delay * 0x030201); }, nullptr,
            delay);
}

// Runs a whole application for each test. Open() makes a document with known frames and keeps it
// in m_document, while Documents() asks the template, so it also finds documents that the tested
// code opened by itself.
class FrameDropApp : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        test_dibs::EnsurePalisk();
        m_app = std::make_unique<TestApp>();
        PrepareApp(*m_app);
        // A fatal failure here skips the test body, but TearDown() still runs, which is why the
        // application object is made before the first assertion.
        ASSERT_TRUE(m_app->InitInstance());
        ASSERT_NE(m_app->GetMainFrame(), nullptr);
        kinemo::testing::PumpUntilIdle();
    }
    void TearDown() override
    {
        // The loop runs over the copy that Documents() returns. Closing a document takes it off
        // the template's own list, so walking that list directly would lose its place.
        for (CAnimationDoc* document : Documents())
            document->OnCloseDocument();
        // Messages left by the closing windows are handled while the application still exists.
        kinemo::testing::PumpUntilIdle();
        EndApp(*m_app);
        m_app.reset();
        ReleaseClipboardSource();
    }
    std::vector<CAnimationDoc*> Documents() const
    {
        std::vector<CAnimationDoc*> documents;
        CDocTemplate* strips = m_app->StripTemplate();
        POSITION position = strips->GetFirstDocPosition();
        while (position != nullptr)
            documents.push_back(static_cast<CAnimationDoc*>(strips->GetNextDoc(position)));
        return documents;
    }
    // A document of the delays in a strip window.
    CFrameStripView* Open(const std::vector<int>& delays)
    {
        // CreateNewDocument() makes a document without a window. Whatever OnNewDocument() puts
        // into it is deleted, so that the set holds exactly the frames of the given delays.
        m_document = static_cast<CAnimationDoc*>(m_app->StripTemplate()->CreateNewDocument());
        m_document->OnNewDocument();
        m_document->FrameSet().DeleteAllFrames();
        Fill(m_document->FrameSet(), delays);
        // The window comes after the frames, so its views find them at their first update.
        CFrameWnd* child = m_app->StripTemplate()->CreateNewFrame(m_document, nullptr);
        if (child == nullptr)
            return nullptr;
        m_app->StripTemplate()->InitialUpdateFrame(child, m_document, TRUE);
        kinemo::testing::PumpUntilIdle();
        // Null when the active view is of another class; callers assert on the result before they
        // use it.
        auto* strip = dynamic_cast<CFrameStripView*>(child->GetActiveView());
        if (strip != nullptr)
            strip->GetSelection().Init(m_document->FrameSet().GetFrameCount());
        return strip;
    }

    std::unique_ptr<TestApp> m_app;
    CAnimationDoc* m_document = nullptr;
};

// Frames offered as a drag of another program would: a data source of their own.
struct OfferedFrames
{
    // A constructor cannot use the ASSERT macros, which return from the function, so failures here
    // are recorded and the test goes on.
    explicit OfferedFrames(const std::vector<int>& delays)
    {
        Fill(frames, delays);
        CFrameSelection all(frames.GetFrameCount());
        all.SetRange(0, frames.GetFrameCount() - 1, 1);
        EXPECT_EQ(source.CacheFrames(frames, all, nullptr), VE_SUCCESS);
        EXPECT_EQ(source.OfferFormats(false), VE_SUCCESS);
        // FALSE means the data object does not release the interface when it goes away; the source
        // stays its owner.
        object.Attach(source.GetDataObject(), FALSE);
    }
    ~OfferedFrames() { frames.DeleteAllFrames(); }
    // Members are destroyed in reverse order, so the data object goes before the source it is
    // attached to.
    CFrameSet frames;
    CFrameDataSource source;
    COleDataObject object;
};

TEST_F(FrameDropApp, APlaybackViewTakesDroppedFramesAsOneUndoStep)
{
    CFrameStripView* strip = Open({10, 11, 12});
    ASSERT_NE(strip, nullptr);
    CFrameWnd* window =
        m_document->ShowViewWindow(m_app->PlaybackTemplate(), RUNTIME_CLASS(CPlaybackView));
    ASSERT_NE(window, nullptr);
    auto* playback = dynamic_cast<CPlaybackView*>(window->GetActiveView());
    ASSERT_NE(playback, nullptr);
    CFrameDropTarget* target = playback->GetDropTarget();
    ASSERT_NE(target, nullptr);
    kinemo::testing::PumpUntilIdle();

    OfferedFrames offered({50, 51});
    const POINT at{3, 3};
    // Without a key the offer is a move and with Ctrl a copy. The third call shows that the effect
    // follows the keys of each call and that an earlier Ctrl does not stick.
    EXPECT_EQ(target->OnDragEnter(playback, &offered.object, 0, at), DROPEFFECT_MOVE);
    EXPECT_EQ(target->OnDragOver(playback, &offered.object, MK_CONTROL, at), DROPEFFECT_COPY);
    EXPECT_EQ(target->OnDragOver(playback, &offered.object, 0, at), DROPEFFECT_MOVE);
    EXPECT_TRUE(target->OnDrop(playback, &offered.object, DROPEFFECT_MOVE, at));
    EXPECT_EQ(Delays(m_document->FrameSet()), (std::vector<int>{50, 51}));
    // The target holds no frames of its own once the drop is done.
    EXPECT_EQ(target->m_frames.GetFrameCount(), 0);
    // The strip starts again on the first of them.
    EXPECT_EQ(strip->GetSelection().GetCount(), 2);
    EXPECT_EQ(strip->GetCurrentFrame(), 0);
    EXPECT_TRUE(strip->GetSelection().IsSelected(0));
    EXPECT_TRUE(m_document->IsModified());
    // A single step must bring back all three old frames. If removing them and inserting the new
    // ones were separate steps, this would show a state in between.
    ASSERT_TRUE(m_document->UndoStep(&strip->GetSelection()));
    EXPECT_EQ(Delays(m_document->FrameSet()), (std::vector<int>{10, 11, 12}));
    EXPECT_EQ(Documents().size(), 1u);
}

TEST_F(FrameDropApp, ABusyDocumentsPlaybackRefusesDropsFromElsewhere)
{
    ASSERT_NE(Open({10, 11}), nullptr);
    CFrameWnd* window =
        m_document->ShowViewWindow(m_app->PlaybackTemplate(), RUNTIME_CLASS(CPlaybackView));
    ASSERT_NE(window, nullptr);
    auto* playback = dynamic_cast<CPlaybackView*>(window->GetActiveView());
    ASSERT_NE(playback, nullptr);
    OfferedFrames offered({50});
    m_document->BeginDocumentBusy();
    // OnDrop() is called even though OnDragEnter() refused, so the drop has to check the busy
    // state for itself.
    EXPECT_EQ(playback->GetDropTarget()->OnDragEnter(playback, &offered.object, 0, {3, 3}),
              DROPEFFECT_NONE);
    EXPECT_FALSE(
        playback->GetDropTarget()->OnDrop(playback, &offered.object, DROPEFFECT_COPY, {3, 3}));
    m_document->EndDocumentBusy();
    EXPECT_EQ(Delays(m_document->FrameSet()), (std::vector<int>{10, 11}));
}

TEST_F(FrameDropApp, NewAnimationFromFramesOpensCopiesOfTheSelection)
{
    CFrameStripView* strip = Open({10, 11, 12, 13});
    ASSERT_NE(strip, nullptr);
    // Frames 1 and 3 are chosen with a gap between them, so the new animation must hold delays 11
    // and 13 and nothing of frame 2.
    strip->GetSelection().Select(1, 1);
    strip->GetSelection().Select(3, 1);
    strip->GetSelection().SetCurrent(1);
    EXPECT_EQ(strip->NewAnimationFromFrames(), VE_SUCCESS);
    kinemo::testing::PumpUntilIdle();
    std::vector<CAnimationDoc*> documents = Documents();
    ASSERT_EQ(documents.size(), 2u);
    // The test does not rely on the order in which the template lists its documents.
    CAnimationDoc* made = documents[0] == m_document ? documents[1] : documents[0];
    EXPECT_EQ(Delays(made->FrameSet()), (std::vector<int>{11, 13}));
    EXPECT_EQ(made->FrameSet().GetWidth(), 8);
    EXPECT_TRUE(made->IsModified());
    EXPECT_EQ(Delays(m_document->FrameSet()), (std::vector<int>{10, 11, 12, 13}));
    // The copies are the new animation's own.
    auto image = [](CFrameSet& frames, int frame) {
        return frames.GetFrame(frame)->GetLayers().GetEntry(0)->GetImage();
    };
    ASSERT_NE(image(made->FrameSet(), 1), nullptr);
    // Frame 1 of the new animation comes from frame 3 of the source. Different handles with equal
    // bytes prove a copy, where a shared handle would tie the two documents together.
    EXPECT_NE(image(made->FrameSet(), 1), image(m_document->FrameSet(), 3));
    EXPECT_EQ(test_dibs::BlockBytes(image(made->FrameSet(), 1)),
              test_dibs::BlockBytes(image(m_document->FrameSet(), 3)));
}

} // namespace
} // namespace shell_test
