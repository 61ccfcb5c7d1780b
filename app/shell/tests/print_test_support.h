#pragma once
// What the printing tests share: the application up with a test printer, and a document of
// frames of one size in a strip window.

#include "shell_test_support.h"
#include "view_test_support.h"

#include <shell/animation_doc.h>
#include <shell/frame_strip_view.h>
#include <shell/main_frame.h>
#include <shell/print_services.h>

#include <model/frame_set.h>

#include <winspool.h>

#include <functional>
#include <memory>

namespace shell_test {

class PrintFixture : public ::testing::Test
{
  protected:
    // The printer the test's application prints with.
    virtual kinemo::printers::Printer TestPrinter() const = 0;

    void SetUp() override
    {
        kinemo::printers::SetPrintersForTesting({TestPrinter()});
        m_app = std::make_unique<TestApp>();
        PrepareApp(*m_app);
        ASSERT_TRUE(m_app->InitInstance());
        m_frame = m_app->GetMainFrame();
        ASSERT_NE(m_frame, nullptr);
        kinemo::testing::PumpUntilIdle();
        m_u = PageUnitsPerInch();
        StoreSheetMargins({0, 0, 0, 0});
        StorePictureSettings(PrintSettings{});
        PrintState& state = GetPrintState();
        state.sheetPreview = state.picturePreview = false;
    }
    void TearDown() override
    {
        if (m_document)
            m_document->OnCloseDocument();
        kinemo::testing::PumpUntilIdle();
        if (m_app)
            EndApp(*m_app);
        m_app.reset();
        ReleasePrintPictures();
        kinemo::printers::ClearPrintersForTesting();
    }

    // A document of count frames of width x height, frame i coloured by colour(i, x, y), in a
    // strip window of templ (the application's strip template when null).
    CFrameStripView* OpenFrames(int count, LONG width, LONG height,
                                const std::function<uint32_t(int, int64_t, int64_t)>& colour,
                                CDocTemplate* templ = nullptr)
    {
        m_document = static_cast<CAnimationDoc*>(m_app->StripTemplate()->CreateNewDocument());
        m_document->OnNewDocument();
        CFrameSet& frames = m_document->FrameSet();
        frames.DeleteAllFrames();
        view_test::ShapeSet(frames, width, height, RGB(255, 255, 255), false);
        for (int i = 0; i < count; ++i)
            view_test::AddFrame(
                frames, [&colour, i](int64_t x, int64_t y) { return colour(i, x, y); }, nullptr,
                10 + i);
        CDocTemplate* use = templ ? templ : m_app->StripTemplate();
        CFrameWnd* child = use->CreateNewFrame(m_document, nullptr);
        if (!child)
            return nullptr;
        use->InitialUpdateFrame(child, m_document, TRUE);
        kinemo::testing::PumpUntilIdle();
        return dynamic_cast<CFrameStripView*>(child->GetActiveView());
    }

    std::unique_ptr<TestApp> m_app;
    CMainFrame* m_frame = nullptr;
    CAnimationDoc* m_document = nullptr;
    int m_u = 1000;
};

} // namespace shell_test
