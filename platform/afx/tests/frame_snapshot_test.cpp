// The look of the new-type dialog and of an MDI frame with its bars and two tiled children.
#include "doc_view_fixture.h"

namespace docview_test {
namespace {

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
    AddBarsAndTwoTiledChildren();
    ExpectLooksAsStored(kinemo::testing::SnapshotWindow(m_frame->m_hWnd), "mdi_frame.bmp");
}

} // namespace
} // namespace docview_test
