// Message maps and command routing: entries found along the base chain, ranges, handlers that
// decline, state requests through CCmdUI, and routing from one target on to the next.
#include <afxwin.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// ID_ZOOM_FIRST to ID_ZOOM_LAST is a closed range of six ids, 200 to 205, served by one range
// entry for commands and one for updates. ID_NOWHERE has no entry in the maps below, and the tests
// rely on that.
enum : UINT
{
    ID_OPEN = 100,
    ID_SAVE = 101,
    ID_ZOOM_FIRST = 200,
    ID_ZOOM_LAST = 205,
    ID_BASE_ONLY = 300,
    ID_DECLINED = 301,
    ID_DOC = 400,
    ID_NOWHERE = 999,
};

// Points at the fixture's m_log only between SetUp and TearDown. Log writes through it without a
// null check, so a handler may run only within that time.
std::vector<std::string>* g_log = nullptr;
void Log(const std::string& text)
{
    g_log->push_back(text);
}

class CBaseTarget : public CCmdTarget
{
  public:
    afx_msg void OnBaseOnly() { Log("base:base-only"); }
    afx_msg void OnDeclinedInBase() { Log("base:declined"); }
    afx_msg void OnOpenInBase() { Log("base:open"); }
    DECLARE_MESSAGE_MAP()
};

// ID_DECLINED and ID_OPEN also have entries in the derived view's map. These entries are reached
// from a view only when the view's own entry declines; for ID_OPEN it does not.
BEGIN_MESSAGE_MAP(CBaseTarget, CCmdTarget)
ON_COMMAND(ID_BASE_ONLY, OnBaseOnly)
ON_COMMAND(ID_DECLINED, OnDeclinedInBase)
ON_COMMAND(ID_OPEN, OnOpenInBase)
END_MESSAGE_MAP()

class CDocTarget : public CCmdTarget
{
  public:
    // The routing test sets this to FALSE, so that a disabled result can come only from this
    // target and not from the default that enables a command with a handler.
    BOOL m_bDocEnabled = TRUE;
    afx_msg void OnDoc() { Log("doc:doc"); }
    afx_msg void OnUpdateDoc(CCmdUI* pCmdUI) { pCmdUI->Enable(m_bDocEnabled); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDocTarget, CCmdTarget)
ON_COMMAND(ID_DOC, OnDoc)
ON_UPDATE_COMMAND_UI(ID_DOC, OnUpdateDoc)
END_MESSAGE_MAP()

// A view-like target: its own map first, then its document's.
class CViewTarget : public CBaseTarget
{
  public:
    CDocTarget* m_pDocument = nullptr;
    BOOL m_bSaveEnabled = FALSE;
    int m_nCheck = 1;
    BOOL m_bPassUpdate = FALSE;

    // The base call searches the view's map and its base chain; the document is asked only when
    // that search ends without a handler. The code and the extra pointer pass through unchanged,
    // so commands, state requests and handler queries all take this one route. Without a document
    // the result is FALSE.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override
    {
        if (CBaseTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
            return TRUE;
        return m_pDocument && m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
    }

    afx_msg void OnOpen() { Log("view:open"); }
    afx_msg void OnSave() { Log("view:save"); }
    afx_msg void OnZoom(UINT nID) { Log("view:zoom " + std::to_string(nID - ID_ZOOM_FIRST)); }
    // An ON_COMMAND_EX handler decides by its result: FALSE counts as not handled, and the search
    // continues to the base's entry for the same id.
    afx_msg BOOL OnDeclined(UINT nID)
    {
        Log("view:declined");
        return FALSE;
    }
    afx_msg void OnUpdateSave(CCmdUI* pCmdUI)
    {
        pCmdUI->Enable(m_bSaveEnabled);
        pCmdUI->SetCheck(m_nCheck);
        pCmdUI->SetText(m_bSaveEnabled ? "Save" : "Save (nothing changed)");
    }
    // One handler serves the whole range, so m_nID tells which element is asking: 202 gets the
    // radio mark and 203 has it cleared.
    afx_msg void OnUpdateZoom(CCmdUI* pCmdUI)
    {
        pCmdUI->SetRadio(pCmdUI->m_nID == ID_ZOOM_FIRST + 2);
    }
    // ContinueRouting makes this handler count as not having answered, so OnCmdMsg goes on to the
    // document. Otherwise the view's answer ends the route, and the document's Enable is not
    // called.
    afx_msg void OnUpdateDocHere(CCmdUI* pCmdUI)
    {
        if (m_bPassUpdate)
            pCmdUI->ContinueRouting();
        else
            pCmdUI->SetText("from the view");
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CViewTarget, CBaseTarget)
ON_COMMAND(ID_OPEN, OnOpen)
ON_COMMAND(ID_SAVE, OnSave)
ON_COMMAND_RANGE(ID_ZOOM_FIRST, ID_ZOOM_LAST, OnZoom)
ON_COMMAND_EX(ID_DECLINED, OnDeclined)
ON_UPDATE_COMMAND_UI(ID_SAVE, OnUpdateSave)
ON_UPDATE_COMMAND_UI_RANGE(ID_ZOOM_FIRST, ID_ZOOM_LAST, OnUpdateZoom)
ON_UPDATE_COMMAND_UI(ID_DOC, OnUpdateDocHere)
END_MESSAGE_MAP()

// Records what the handlers set.
class CRecordingCmdUI : public CCmdUI
{
  public:
    // The starting values lie outside what the handlers set, so a test can tell "set to 0" from
    // "not touched".
    int m_nEnabled = -1; // -1: never set
    int m_nChecked = -1;
    std::string m_text = "(unset)";
    // Unlike the two setters below, this one also calls the base, because DoUpdate has to know
    // whether a handler set the enabled state before it applies its default.
    void Enable(BOOL bOn) override
    {
        CCmdUI::Enable(bOn);
        m_nEnabled = bOn ? 1 : 0;
    }
    void SetCheck(int nCheck) override { m_nChecked = nCheck; }
    void SetText(LPCSTR lpszText) override { m_text = lpszText; }
};

class AfxCommandRouting : public testing::Test
{
  protected:
    void SetUp() override
    {
        g_log = &m_log;
        m_view.m_pDocument = &m_document;
    }
    void TearDown() override { g_log = nullptr; }

    // Clears the log first, so the result holds the calls of this command alone. The handled flag
    // stays in m_handled, which is therefore valid only after the call.
    std::vector<std::string> Run(UINT id)
    {
        m_log.clear();
        m_handled = m_view.OnCmdMsg(id, CN_COMMAND, nullptr, nullptr);
        return m_log;
    }

    std::vector<std::string> m_log;
    BOOL m_handled = FALSE;
    // Declared before the view, so it is destroyed after the view that points to it.
    CDocTarget m_document;
    CViewTarget m_view;
};

using Log_ = std::vector<std::string>;

TEST_F(AfxCommandRouting, CommandsReachTheFirstHandlerAlongTheChainAndTheRoute)
{
    struct Case
    {
        UINT id;
        Log_ expected;
        BOOL handled;
    } cases[] = {
        {ID_OPEN, {"view:open"}, TRUE}, // the derived entry hides the base's
        {ID_SAVE, {"view:save"}, TRUE},
        {ID_BASE_ONLY, {"base:base-only"}, TRUE}, // found in the base class's table
        {ID_ZOOM_FIRST, {"view:zoom 0"}, TRUE},
        {ID_ZOOM_LAST, {"view:zoom 5"}, TRUE},
        {ID_ZOOM_LAST + 1, {}, FALSE},
        {ID_DECLINED, {"view:declined", "base:declined"}, TRUE}, // declined: the search goes on
        {ID_DOC, {"doc:doc"}, TRUE},                             // routed on to the document
        {ID_NOWHERE, {}, FALSE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, Run(c.id)) << c.id;
        EXPECT_EQ(c.handled, m_handled) << c.id;
    }
}

TEST_F(AfxCommandRouting, HandlerInfoFindsWithoutCalling)
{
    // With a handler info passed in, OnCmdMsg fills it instead of calling the handler. The target
    // is the document, because the view's map has only an update entry for ID_DOC, not a command
    // entry.
    AFX_CMDHANDLERINFO info{};
    m_log.clear();
    EXPECT_TRUE(m_view.OnCmdMsg(ID_DOC, CN_COMMAND, nullptr, &info));
    EXPECT_EQ(&m_document, info.pTarget);
    EXPECT_NE(nullptr, info.pfn);
    EXPECT_TRUE(m_log.empty());
    // Cleared again, so that a null target after the failed lookup is not confused with the one
    // found before.
    info = {};
    EXPECT_FALSE(m_view.OnCmdMsg(ID_NOWHERE, CN_COMMAND, nullptr, &info));
    EXPECT_EQ(nullptr, info.pTarget);
}

TEST_F(AfxCommandRouting, UpdateHandlersSetTheState)
{
    struct Case
    {
        UINT id;
        BOOL saveEnabled;
        int enabled;
        int checked;
        std::string text;
    } cases[] = {
        {ID_SAVE, TRUE, 1, 1, "Save"},
        {ID_SAVE, FALSE, 0, 1, "Save (nothing changed)"},
        {ID_ZOOM_FIRST + 2, FALSE, -1, 1, "(unset)"}, // SetRadio checks through SetCheck
        {ID_ZOOM_FIRST + 3, FALSE, -1, 0, "(unset)"},
    };
    for (const Case& c : cases) {
        m_view.m_bSaveEnabled = c.saveEnabled;
        // A fresh recorder for each case keeps the -1 and "(unset)" marks meaningful. DoUpdate
        // gets FALSE here, so it adds no enabled state of its own and the zoom cases stay at -1.
        CRecordingCmdUI state;
        state.m_nID = c.id;
        EXPECT_TRUE(state.DoUpdate(&m_view, FALSE)) << c.id;
        EXPECT_EQ(c.enabled, state.m_nEnabled) << c.id;
        EXPECT_EQ(c.checked, state.m_nChecked) << c.id;
        EXPECT_EQ(c.text, state.m_text) << c.id;
    }
}

TEST_F(AfxCommandRouting, ContinueRoutingLetsTheNextTargetAnswer)
{
    CRecordingCmdUI state;
    state.m_nID = ID_DOC;
    m_document.m_bDocEnabled = FALSE;
    EXPECT_TRUE(state.DoUpdate(&m_view, TRUE));
    EXPECT_EQ("from the view", state.m_text);
    // The view answered without enabling, and the command has a handler: enabled.
    EXPECT_EQ(1, state.m_nEnabled);

    m_view.m_bPassUpdate = TRUE;
    CRecordingCmdUI passed;
    passed.m_nID = ID_DOC;
    EXPECT_TRUE(passed.DoUpdate(&m_view, TRUE));
    EXPECT_EQ(0, passed.m_nEnabled); // the document's handler disabled it
}

TEST_F(AfxCommandRouting, WithoutHandlersAnElementIsDisabledOnlyWhenAsked)
{
    struct Case
    {
        UINT id;
        BOOL disableIfNoHandler;
        int enabled;
    } cases[] = {
        {ID_NOWHERE, TRUE, 0},   // no command handler anywhere
        {ID_NOWHERE, FALSE, -1}, // left alone
        {ID_OPEN, TRUE, 1},      // a command handler, no update handler: enabled
        {ID_BASE_ONLY, TRUE, 1},
    };
    for (const Case& c : cases) {
        CRecordingCmdUI state;
        state.m_nID = c.id;
        // The result is FALSE in all four cases because none of these ids has an update handler.
        // With the flag set, the enabled state then depends on whether a command handler can be
        // found along the route.
        EXPECT_FALSE(state.DoUpdate(&m_view, c.disableIfNoHandler)) << c.id;
        EXPECT_EQ(c.enabled, state.m_nEnabled) << c.id;
    }
}

TEST(AfxMessageMap, FindMessageEntrySearchesTheBases)
{
    // GetThisMessageMap is a protected member, so a derived class is needed to hand the map out.
    struct Probe : CViewTarget
    {
        static const AFX_MSGMAP* Map() { return GetThisMessageMap(); }
    };
    const AFX_MSGMAP* map = Probe::Map();
    EXPECT_NE(nullptr, CCmdTarget::FindMessageEntry(map, WM_COMMAND, CN_COMMAND, ID_BASE_ONLY));
    EXPECT_NE(nullptr, CCmdTarget::FindMessageEntry(map, WM_COMMAND, (UINT)CN_UPDATE_COMMAND_UI,
                                                    ID_ZOOM_FIRST + 4));
    // FindMessageEntry follows the maps of one class chain and knows nothing of the route between
    // objects. The document's command is therefore not found here, although the view would pass it
    // on.
    EXPECT_EQ(nullptr, CCmdTarget::FindMessageEntry(map, WM_COMMAND, CN_COMMAND, ID_DOC));
    EXPECT_EQ(nullptr, CCmdTarget::FindMessageEntry(map, WM_TIMER, 0, 0));
}

} // namespace
