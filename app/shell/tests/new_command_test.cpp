// File New in the started editor: the first frame of the stored size, the crop tool made
// current in both the frame and the tool manager, and the playback window toggled.
#include "shell_test_support.h"

#include <shell/animation_doc.h>
#include <shell/crop_tracker.h>
#include <shell/doc_commands.h>
#include <shell/kinemo_app.h>
#include <shell/main_frame.h>
#include <shell/playback_view.h>

#include <drawing/paint_tool_set.h>
#include <model/frame_set.h>

#include <kinemo_testing_ui.h>

#include <gtest/gtest.h>

#include <memory>

namespace shell_test {
namespace {

TEST(DocNewCommand, FileNewMakesTheFirstFrameOfTheStoredSize)
{
    auto app = std::make_unique<TestApp>();
    PrepareApp(*app);
    ASSERT_TRUE(app->InitInstance());
    CMainFrame* frame = app->GetMainFrame();
    ASSERT_NE(frame, nullptr);
    kinemo::testing::PumpUntilIdle();
    NewAnimationSettings stored;
    stored.width = 30;
    stored.height = 20;
    stored.Save();
    frame->SendMessage(WM_COMMAND, ID_FILE_NEW, 0);
    kinemo::testing::PumpUntilIdle();
    POSITION position = app->StripTemplate()->GetFirstDocPosition();
    ASSERT_NE(position, nullptr);
    auto* document = dynamic_cast<CAnimationDoc*>(app->StripTemplate()->GetNextDoc(position));
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->FrameSet().GetFrameCount(), 1);
    EXPECT_EQ(document->FrameSet().GetWidth(), 30);
    EXPECT_EQ(document->FrameSet().GetHeight(), 20);
    EXPECT_FALSE(document->IsModified()) << "a new animation closes without a question";

    // The crop tool: the frame routes the strip's mouse to the manager, which must hand it on.
    document->ToggleCropTool();
    EXPECT_EQ(frame->GetCurrentTool(), kToolCrop);
    ASSERT_NE(frame->GetToolManager(), nullptr);
    EXPECT_EQ(frame->GetToolManager()->GetCurrentTool(), kToolCrop);
    EXPECT_NE(frame->GetToolManager()->GetTool(kToolCrop), nullptr);
    document->ToggleCropTool();
    EXPECT_EQ(frame->GetCurrentTool(), kToolFrameSelection);

    // The playback window opens, then the same command closes it.
    document->TogglePlaybackWindow();
    kinemo::testing::PumpUntilIdle();
    EXPECT_NE(document->FindPlaybackView(), nullptr);
    document->TogglePlaybackWindow();
    kinemo::testing::PumpUntilIdle();
    EXPECT_EQ(document->FindPlaybackView(), nullptr);
    EXPECT_NE(document->FindFrameStripView(), nullptr);
    EndApp(*app);
}

} // namespace
} // namespace shell_test
