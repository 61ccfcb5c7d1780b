// The look of the new-type dialog and of an MDI frame with its bars and two tiled children.
#include "doc_view_fixture.h"

namespace docview_test {
namespace {

const UINT kIndicators[] = {ID_SEPARATOR, ID_PANE_FRAME, ID_PANE_ZOOM};

TEST_F(AfxDocView, TheNewTypeDialogLooksAsItsStoredImage)
{
    m_sketch = new CMultiDocTemplate(IDR_TEST_SKETCH, RUNTIME_CLASS(CTestDoc),
                                     RUNTIME_CLASS(CTestChild), RUNTIME_CLASS(CTestView));
    m_app.AddDocTemplate(m_sketch);
    kinemo::testing::Snapshot shot;
    {
        kinemo::testing::ScopedDialogScript script([&](HWND dialog) {
            kinemo::testing::PumpUntilIdle();
            shot = kinemo::testing::SnapshotWindow(dialog);
            ::SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        });
        m_app.OnFileNew();
    }
    ExpectLooksAsStored(shot, "new_type_dialog.bmp");
}

TEST_F(AfxDocView, AnMdiFrameWithItsBarsAndTwoTiledChildrenLooksAsItsStoredImage)
{
    auto* tools = new CToolBar;
    tools->m_bAutoDelete = TRUE;
    ASSERT_TRUE(tools->Create(m_frame));
    ASSERT_TRUE(tools->LoadToolBar(IDR_TEST_TOOLBAR));
    auto* dialogBar = new CDialogBar;
    dialogBar->m_bAutoDelete = TRUE;
    ASSERT_TRUE(
        dialogBar->Create(m_frame, IDD_TEST_DIALOGBAR, WS_VISIBLE | CBRS_TOP, AFX_IDW_DIALOGBAR));
    auto* status = new CStatusBar;
    status->m_bAutoDelete = TRUE;
    ASSERT_TRUE(status->Create(m_frame));
    status->SetIndicators(kIndicators, 3);
    m_frame->RecalcLayout();

    CTestDoc* first = NewAnimation();
    first->m_text = "first";
    CTestDoc* second = NewAnimation();
    second->m_text = "second";
    m_frame->MDITile(MDITILE_VERTICAL);
    m_app.OnIdle(0);
    kinemo::testing::PumpUntilIdle();
    ExpectLooksAsStored(kinemo::testing::SnapshotWindow(m_frame->m_hWnd), "mdi_frame.bmp");
}

} // namespace
} // namespace docview_test
