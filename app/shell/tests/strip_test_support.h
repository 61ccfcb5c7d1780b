#pragma once
// What the strip commands' tests share: the running application with its main frame, and
// documents of the strip template whose frames the test describes.

#include "shell_test_support.h"

#include <shell/frame_strip_view.h>

#include <model/frame.h>
#include <model/frame_set.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace shell_test {

class StripDocumentTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_app = std::make_unique<TestApp>();
        PrepareApp(*m_app);
        ASSERT_TRUE(m_app->InitInstance());
        kinemo::testing::PumpUntilIdle();
        // The strip's settings as a first run has them.
        for (const char* entry : {"Enabled", "Mode", "Wrap"})
            m_app->WriteProfileInt(kOnionSettingsSection, entry, 0);
        m_app->WriteProfileInt(kOnionSettingsSection, "Count", 1);
        const int levels[3] = {30, 20, 10};
        for (int k = 0; k < 3; ++k)
            m_app->WriteProfileInt(kOnionSettingsSection, ("Level" + std::to_string(k + 1)).c_str(),
                                   levels[k]);
        m_app->WriteProfileInt(kStripSettingsSection, "ShowLabels", 1);
    }
    void TearDown() override
    {
        for (CAnimationDoc* document : m_documents)
            document->OnCloseDocument();
        kinemo::testing::PumpUntilIdle();
        if (m_app)
            EndApp(*m_app);
        m_app.reset();
    }
    // A document in a strip window of its own: count blank frames of the size with delays
    // 10, 11, ..., or the frames fill makes.
    CFrameStripView* Open(int count, SIZE picture = {100, 80},
                          const std::function<void(CFrameSet&)>& fill = nullptr)
    {
        m_document = static_cast<CAnimationDoc*>(m_app->StripTemplate()->CreateNewDocument());
        m_document->OnNewDocument();
        m_documents.push_back(m_document);
        CFrameSet& frames = m_document->FrameSet();
        frames.SetSize(picture.cx, picture.cy);
        if (fill) {
            fill(frames);
        } else {
            for (int i = 0; i < count; ++i)
                if (CAnimFrame* frame = frames.InsertFrames())
                    frame->SetDelay(10 + i);
        }
        CFrameWnd* child = m_app->StripTemplate()->CreateNewFrame(m_document, nullptr);
        m_app->StripTemplate()->InitialUpdateFrame(child, m_document, TRUE);
        child->SetWindowPos(nullptr, 0, 0, 400, 260, SWP_NOZORDER);
        kinemo::testing::PumpUntilIdle();
        return dynamic_cast<CFrameStripView*>(child->GetActiveView());
    }

    std::unique_ptr<TestApp> m_app;
    std::vector<CAnimationDoc*> m_documents;
    CAnimationDoc* m_document = nullptr;
};

} // namespace shell_test
