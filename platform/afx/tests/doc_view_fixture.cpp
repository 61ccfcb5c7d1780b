/*
 * Builds and clears away a small MDI application for each test and gives the tests short ways to
 * create, open and inspect its documents. SetUp installs the message box answers before any window
 * exists, then makes the temporary folder, the templates and the main frame. The templates create
 * documents, child frames and views through their runtime classes, which is why those classes are
 * registered for dynamic creation. TearDown undoes this in a fixed order: documents, main window,
 * left-over messages, templates, and only then the message box answers. The document's static
 * counter must be back at zero at the end.
 */
#include "doc_view_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace docview_test {

// A failed ASSERT returns from this function only; the calling test carries on.
void ExpectLooksAsStored(const kinemo::testing::Snapshot& shot, const std::string& name)
{
    std::string path = std::string(KINEMO_AFX_TEST_IMAGES) + "/" + name;
    // An empty snapshot has no pixels to differ and would otherwise pass.
    ASSERT_GT(shot.width, 0);
    // Any value starting with 1 counts. After writing, the function still reads the file back and
    // compares, so an update also checks that the image survives the round trip.
    if (const char* update = std::getenv("KINEMO_UPDATE_IMAGES"); update && *update == '1') {
        ASSERT_TRUE(kinemo::testing::WriteBmp(shot, path));
    }
    kinemo::testing::Snapshot expected;
    ASSERT_TRUE(kinemo::testing::ReadBmp(path, &expected)) << path;
    // The sizes have to agree before the loop, which indexes both pixel arrays with the length of
    // one.
    ASSERT_EQ(expected.width, shot.width) << name;
    ASSERT_EQ(expected.height, shot.height) << name;
    size_t differences = 0;
    for (size_t i = 0; i < shot.pixels.size(); ++i)
        differences += shot.pixels[i] != expected.pixels[i];
    EXPECT_EQ(differences, 0u) << name;
}

// Raised by the constructor and lowered by the destructor, so it shows documents that were leaked
// as well as those still open.
int CTestDoc::s_live = 0;
bool CTestDoc::s_failSerialize = false;

IMPLEMENT_DYNCREATE(CTestDoc, CDocument)
BEGIN_MESSAGE_MAP(CTestDoc, CDocument)
ON_COMMAND(ID_ROUTE_DOC, OnRouteDoc)
ON_COMMAND(ID_ROUTE_THROWS, OnRouteThrows)
END_MESSAGE_MAP()

void CTestDoc::OnRouteThrows()
{
    // Logged before the throw, so a test can tell that the handler was reached.
    Log().push_back("doc throws");
    AfxThrowNotSupportedException();
}

// The file is the bare text with no length or header, so loading has to read up to the end of the
// archive.
void CTestDoc::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // Half a file, then the failure, so that nothing half-written may reach the disk.
        ar.Write(m_text.data(), (UINT)std::min<size_t>(m_text.size(), 3));
        if (s_failSerialize)
            AfxThrowFileException(CFileException::diskFull);
        // "frames" goes out as "fra" and then "mes". A text of three bytes or fewer was complete
        // with the first write.
        if (m_text.size() > 3)
            ar.Write(m_text.data() + 3, (UINT)(m_text.size() - 3));
    } else {
        char buffer[256];
        m_text.clear();
        // Read gives a short count at the end of the file and then 0. A file of 600 bytes arrives
        // as 256, 256 and 88.
        for (UINT got; (got = ar.Read(buffer, sizeof buffer)) > 0;)
            m_text.append(buffer, got);
        // rfind with position 0 tests the beginning only: "bad data" fails to load, "not bad"
        // loads.
        if (m_text.rfind("bad", 0) == 0)
            AfxThrowArchiveException(CArchiveException::badSchema);
    }
}

IMPLEMENT_DYNCREATE(CTestView, CView)
BEGIN_MESSAGE_MAP(CTestView, CView)
ON_COMMAND(ID_ROUTE_VIEW, OnRouteView)
ON_COMMAND(ID_ROUTE_VIEW_AND_APP, OnRouteViewAndApp)
END_MESSAGE_MAP()

void CTestView::OnDraw(CDC* pDC)
{
    CRect client;
    GetClientRect(&client);
    ::FillRect(pDC->m_hDC, &client, (HBRUSH)::GetStockObject(WHITE_BRUSH));
    // The cast holds because the templates pair this view with CTestDoc.
    auto* document = static_cast<CTestDoc*>(GetDocument());
    if (document)
        pDC->TextOut(4, 4, CString(document->m_text.c_str()));
}

IMPLEMENT_DYNCREATE(CTestChild, CMDIChildWnd)
BEGIN_MESSAGE_MAP(CTestChild, CMDIChildWnd)
ON_COMMAND(ID_ROUTE_CHILD, OnRouteChild)
END_MESSAGE_MAP()

IMPLEMENT_DYNCREATE(CTestMainFrame, CMDIFrameWnd)
BEGIN_MESSAGE_MAP(CTestMainFrame, CMDIFrameWnd)
ON_COMMAND(ID_ROUTE_MAIN, OnRouteMain)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
ON_COMMAND(ID_FILE_NEW, OnFileNew)
ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
ON_COMMAND(ID_APP_EXIT, OnAppExit)
ON_COMMAND(ID_ROUTE_APP, OnRouteApp)
ON_COMMAND(ID_ROUTE_VIEW_AND_APP, OnRouteViewAndApp)
ON_COMMAND(ID_ROUTE_THROWS, OnRouteThrows)
END_MESSAGE_MAP()

void AfxDocView::SetUp()
{
    // The child that shows the frame on an X server (frame_x11_test.cpp) chooses that display
    // before its first window; the test main chose the headless one for everyone else.
    if (std::getenv("KINEMO_AFX_X11_CHILD"))
        setenv("KINEMO_DISPLAY", "x11", 1);
    // The log is one static list for the whole process, so entries of the previous test would
    // still be in it.
    Log().clear();
    CTestDoc::s_failSerialize = false;
    m_responder = std::make_unique<kinemo::testing::ScopedMessageBoxResponder>(
        [this](const kinemo::testing::MessageBoxCall& call) {
            m_boxTexts.push_back(call.text);
            // With {IDNO, IDCANCEL} the first box gets IDNO, the second IDCANCEL and any further
            // one IDNO, so an unexpected question never blocks a test.
            if (m_boxAnswers.empty())
                return IDNO;
            int answer = m_boxAnswers.front();
            m_boxAnswers.erase(m_boxAnswers.begin());
            return answer;
        });
    std::string pattern = (std::filesystem::temp_directory_path() / "kinemo-docview-XXXXXX");
    // mkdtemp replaces the X characters in the string itself, so the real name can be copied to
    // m_folder only afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_folder = pattern;
    m_animation = new CMultiDocTemplate(IDR_TEST_ANIMATION, RUNTIME_CLASS(CTestDoc),
                                        RUNTIME_CLASS(CTestChild), RUNTIME_CLASS(CTestView));
    m_playback = new CMultiDocTemplate(IDR_TEST_PLAYBACK, RUNTIME_CLASS(CTestDoc),
                                       RUNTIME_CLASS(CTestChild), RUNTIME_CLASS(CTestView));
    // The order matters: a path that both templates accept goes to the one added first, the
    // animation template.
    m_app.AddDocTemplate(m_animation);
    m_app.AddDocTemplate(m_playback);
    // Never deleted here: a frame window deletes itself when its window is destroyed, which
    // TearDown brings about.
    m_frame = new CTestMainFrame;
    ASSERT_TRUE(m_frame->LoadFrame(IDR_TEST_MAINFRAME));
    m_app.m_pMainWnd = m_frame;
    // A fixed size keeps snapshots comparable with the stored images.
    m_frame->MoveWindow(0, 0, 640, 480);
    m_frame->ShowWindow(SW_SHOW);
    ::SetActiveWindow(m_frame->m_hWnd);
    kinemo::testing::PumpUntilIdle();
}

void AfxDocView::TearDown()
{
    // Nothing asks any more: every document is clean and its frames go.
    for (POSITION t = m_app.GetFirstDocTemplatePosition(); t;) {
        CDocTemplate* docTemplate = m_app.GetNextDocTemplate(t);
        for (POSITION d = docTemplate->GetFirstDocPosition(); d;) {
            auto* document = static_cast<CTestDoc*>(docTemplate->GetNextDoc(d));
            // A test may end with a refusing or modified document; both flags are cleared so that
            // closing is neither refused nor questioned.
            document->m_bRefuseClose = FALSE;
            document->SetModifiedFlag(FALSE);
        }
    }
    m_app.CloseAllDocuments(FALSE);
    // Skipped if the test has already closed the main window.
    if (m_app.m_pMainWnd && m_app.m_pMainWnd->m_hWnd)
        m_app.m_pMainWnd->DestroyWindow();
    kinemo::testing::PumpUntilIdle();
    MSG quit;
    // A WM_QUIT left in the queue would end the message loop of the next test in the same process.
    while (::PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    // The templates go after the documents and frames made from them. m_sketch is null unless a
    // test set it, and deleting null does nothing.
    delete m_animation;
    delete m_playback;
    delete m_sketch;
    delete m_app.m_pRecentFileList;
    // Cleared because m_app lives on until the fixture is destroyed and must not keep a pointer to
    // the freed list.
    m_app.m_pRecentFileList = nullptr;
    m_responder.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
    EXPECT_EQ(CTestDoc::s_live, 0);
}

void AfxDocView::AddBarsAndTwoTiledChildren()
{
    static const UINT indicators[] = {ID_SEPARATOR, ID_PANE_FRAME, ID_PANE_ZOOM};
    auto* tools = new CToolBar;
    // The bar deletes itself together with its window, so nobody here keeps or frees the pointer;
    // the other two bars do the same.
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
    status->SetIndicators(indicators, 3);
    // Lets the bars take their space first, so that the children are tiled in what remains.
    m_frame->RecalcLayout();
    NewAnimation()->m_text = "first";
    NewAnimation()->m_text = "second";
    m_frame->MDITile(MDITILE_VERTICAL);
    // No application loop runs in a test, so the idle work that updates the bars is called by
    // hand.
    m_app.OnIdle(0);
    kinemo::testing::PumpUntilIdle();
}

CTestDoc* AfxDocView::NewAnimation()
{
    // A null path makes a new untitled document instead of reading a file.
    return static_cast<CTestDoc*>(m_animation->OpenDocumentFile(nullptr));
}

CTestDoc* AfxDocView::OpenPlayback(const std::string& path)
{
    return static_cast<CTestDoc*>(m_playback->OpenDocumentFile(path.c_str()));
}

CMDIChildWnd* AfxDocView::FrameOf(CDocument* document, int index)
{
    // Collects the frames in the order of the document's views, counting a frame with several
    // views once. An index past the last frame gives null, which FrameCount relies on to stop; a
    // negative index is not allowed.
    std::vector<CMDIChildWnd*> frames;
    POSITION pos = document->GetFirstViewPosition();
    while (pos) {
        auto* frame = static_cast<CMDIChildWnd*>(document->GetNextView(pos)->GetParentFrame());
        if (std::find(frames.begin(), frames.end(), frame) == frames.end())
            frames.push_back(frame);
    }
    return index < (int)frames.size() ? frames[(size_t)index] : nullptr;
}

int AfxDocView::FrameCount(CDocument* document)
{
    int count = 0;
    while (FrameOf(document, count))
        ++count;
    return count;
}

std::string AfxDocView::Title(CWnd* window)
{
    CString text;
    window->GetWindowText(text);
    return static_cast<LPCSTR>(text);
}

std::string AfxDocView::TempPath(const std::string& name)
{
    return m_folder + "/" + name;
}

std::string AfxDocView::ReadFile(const std::string& path)
{
    // A missing file reads as an empty string, so the result alone does not show whether the file
    // exists.
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

void AfxDocView::WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

} // namespace docview_test
