#pragma once
// What the document/view tests share: an application with three templates as the shell has
// them (animation with a file-new name, playback without, sketch for the new-type dialog), a
// document that serialises one text line, a view, child frames and an MDI main frame.

#include <afxwin.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/afx_docview_ids.h"
#include "kinemo_testing_ui.h"

namespace docview_test {

// Compares a snapshot with the stored image of that name in tests/images;
// KINEMO_UPDATE_IMAGES=1 writes it anew (look at it before committing it).
void ExpectLooksAsStored(const kinemo::testing::Snapshot& shot, const std::string& name);

// What the handlers did, in order.
inline std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

class CTestDoc : public CDocument
{
    DECLARE_DYNCREATE(CTestDoc)
  public:
    std::string m_text;
    static int s_live;           // documents alive
    static bool s_failSerialize; // storing throws after the first bytes
    BOOL m_bRefuseClose = FALSE; // CanCloseFrame refuses, as a busy document does

    CTestDoc() { ++s_live; }
    ~CTestDoc() override { --s_live; }
    void Serialize(CArchive& ar) override;
    BOOL CanCloseFrame(CFrameWnd* pFrame) override
    {
        return m_bRefuseClose ? FALSE : CDocument::CanCloseFrame(pFrame);
    }
    void DeleteContents() override { m_text.clear(); }

    afx_msg void OnRouteDoc() { Log().push_back("doc"); }
    afx_msg void OnRouteThrows();
    DECLARE_MESSAGE_MAP()
};

class CTestView : public CView
{
    DECLARE_DYNCREATE(CTestView)
  public:
    std::vector<LPARAM> m_hints;
    int m_initialUpdates = 0;
    void OnDraw(CDC* pDC) override;
    void OnInitialUpdate() override
    {
        ++m_initialUpdates;
        CView::OnInitialUpdate();
    }
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override
    {
        m_hints.push_back(lHint);
        CView::OnUpdate(pSender, lHint, pHint);
    }
    afx_msg void OnRouteView() { Log().push_back("view"); }
    afx_msg void OnRouteViewAndApp() { Log().push_back("view"); }
    DECLARE_MESSAGE_MAP()
};

class CTestChild : public CMDIChildWnd
{
    DECLARE_DYNCREATE(CTestChild)
  public:
    afx_msg void OnRouteChild() { Log().push_back("child"); }
    DECLARE_MESSAGE_MAP()
};

class CTestMainFrame : public CMDIFrameWnd
{
    DECLARE_DYNCREATE(CTestMainFrame)
  public:
    afx_msg void OnRouteMain() { Log().push_back("main"); }
    DECLARE_MESSAGE_MAP()
};

class CTestApp : public CWinApp
{
  public:
    CTestApp() : CWinApp("Kinemo Test") {}
    // The names File Open and Save As are given, in order; empty: Cancel.
    std::vector<std::string> m_answers;
    std::vector<UINT> m_prompts;
    bool m_bUseFileDialog = false; // ask through the framework's own file dialog
    BOOL DoPromptFileName(CString& fileName, UINT nIDSTitle, DWORD lFlags, BOOL bOpenFileDialog,
                          CDocTemplate* pTemplate) override
    {
        m_prompts.push_back(nIDSTitle);
        if (m_bUseFileDialog)
            return CWinApp::DoPromptFileName(fileName, nIDSTitle, lFlags, bOpenFileDialog,
                                             pTemplate);
        if (m_answers.empty() || m_answers.front().empty()) {
            if (!m_answers.empty())
                m_answers.erase(m_answers.begin());
            return FALSE;
        }
        fileName = m_answers.front().c_str();
        m_answers.erase(m_answers.begin());
        return TRUE;
    }
    afx_msg void OnRouteApp() { Log().push_back("app"); }
    afx_msg void OnRouteViewAndApp() { Log().push_back("app"); }
    afx_msg void OnRouteThrows() { Log().push_back("app"); }
    DECLARE_MESSAGE_MAP()
};

// An application with its main frame up and the templates added; everything is closed
// without questions at the end.
class AfxDocView : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;

    // A toolbar, a dialog bar and a status bar on the main frame, and two tiled children.
    void AddBarsAndTwoTiledChildren();
    // A new document of the animation template (File New).
    CTestDoc* NewAnimation();
    CTestDoc* OpenPlayback(const std::string& path);
    CMDIChildWnd* FrameOf(CDocument* document, int index = 0);
    int FrameCount(CDocument* document);
    std::string Title(CWnd* window);
    std::string TempPath(const std::string& name);
    static std::string ReadFile(const std::string& path);
    static void WriteFile(const std::string& path, const std::string& bytes);

    CTestApp m_app;
    CMultiDocTemplate* m_animation = nullptr;
    CMultiDocTemplate* m_playback = nullptr;
    CMultiDocTemplate* m_sketch = nullptr; // added by the tests that need a third kind
    CTestMainFrame* m_frame = nullptr;
    std::string m_folder;
    // Message boxes answer from this list (IDYES ...), IDNO when it runs out; each text is kept.
    std::vector<int> m_boxAnswers;
    std::vector<std::string> m_boxTexts;

  private:
    std::unique_ptr<kinemo::testing::ScopedMessageBoxResponder> m_responder;
};

} // namespace docview_test
