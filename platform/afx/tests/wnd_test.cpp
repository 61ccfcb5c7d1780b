// Window objects: typed handlers reached through the map, registered messages, reflection of a
// control's notification to its own object, and exceptions stopped at the window procedure.
#include <afxwin.h>
#include <kinemo_testing_ui.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Zero until SetUp registers the message, because the system chooses the number at run time. The
// message map refers to this variable.
UINT g_registered = 0;

// A window that records which handlers ran and with what arguments, so tests can compare the log
// with the messages they sent.
class CProbeWnd : public CWnd
{
  public:
    std::vector<std::string> m_log;
    BOOL m_bCreated = FALSE;
    BOOL m_bThrow = FALSE;

  protected:
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct)
    {
        m_bCreated = TRUE;
        // The base class's result is passed on, because -1 from this handler would make the
        // creation fail.
        return CWnd::OnCreate(lpCreateStruct);
    }
    afx_msg void OnTimer(UINT_PTR nIDEvent)
    {
        m_log.push_back("timer " + std::to_string(nIDEvent));
    }
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point)
    {
        m_log.push_back("down " + std::to_string(nFlags) + " " + std::to_string(point.x) + "," +
                        std::to_string(point.y));
    }
    afx_msg LRESULT OnPrivate(WPARAM wParam, LPARAM lParam)
    {
        // Lets a test switch between a handler that throws and one that answers, on the same
        // window and message.
        if (m_bThrow)
            AfxThrowNotSupportedException();
        return (LRESULT)(wParam + lParam);
    }
    afx_msg LRESULT OnRegistered(WPARAM wParam, LPARAM) { return (LRESULT)(wParam * 2); }
    afx_msg void OnCommandFromChild() { m_log.push_back("parent:clicked"); }
    DECLARE_MESSAGE_MAP()
};

// Connects the messages to the handlers above. The number 77 is the control id that the button
// tests give to their buttons.
BEGIN_MESSAGE_MAP(CProbeWnd, CWnd)
ON_WM_CREATE()
ON_WM_TIMER()
ON_WM_LBUTTONDOWN()
ON_MESSAGE(WM_USER + 234, OnPrivate)
ON_REGISTERED_MESSAGE(g_registered, OnRegistered)
ON_BN_CLICKED(77, OnCommandFromChild)
END_MESSAGE_MAP()

// A button that handles its own click (reflected) and so hides it from the parent.
class CSelfButton : public CButton
{
  public:
    int m_nClicks = 0;

  protected:
    afx_msg void OnClicked() { ++m_nClicks; }
    DECLARE_MESSAGE_MAP()
};

// The reflected entry gets the click that the button would send to its parent. This handler
// returns nothing, so the click counts as handled and goes no further.
BEGIN_MESSAGE_MAP(CSelfButton, CButton)
ON_CONTROL_REFLECT(BN_CLICKED, OnClicked)
END_MESSAGE_MAP()

class AfxWindow : public testing::Test
{
  protected:
    void SetUp() override
    {
        // Registered before the window exists, so the map's entry has its real number when the
        // first message arrives.
        g_registered = RegisterWindowMessageA("KinemoAfxTestMessage");
        ASSERT_TRUE(m_window.CreateEx(0, nullptr, "probe", WS_POPUP | WS_VISIBLE, 10, 10, 200, 100,
                                      nullptr, nullptr));
    }
    // Members are destroyed in reverse order: the window goes first, while the application and the
    // responder still exist, and the responder goes before the vector its callback writes to.
    CWinApp m_app{"Window Test"};
    std::vector<std::string> m_boxes;
    // Answers message boxes in place of a user and keeps their text, so a reported error cannot
    // block the test.
    kinemo::testing::ScopedMessageBoxResponder m_responder{
        [this](const kinemo::testing::MessageBoxCall& call) {
            m_boxes.push_back(call.text);
            return IDOK;
        }};
    CProbeWnd m_window;
};

TEST_F(AfxWindow, TypedHandlersGetTheirArguments)
{
    EXPECT_TRUE(m_window.m_bCreated);
    EXPECT_EQ(&m_window, CWnd::FromHandle(m_window.m_hWnd));
    m_window.SendMessage(WM_TIMER, 25);
    // The flags are 1 + 8 = 9. MAKELONG puts x in the low word and y in the high word, so the
    // handler must see 12,34.
    m_window.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, MAKELONG(12, 34));
    EXPECT_EQ((std::vector<std::string>{"timer 25", "down 9 12,34"}), m_window.m_log);
    EXPECT_EQ(7, m_window.SendMessage(WM_USER + 234, 3, 4));
    EXPECT_EQ(42, m_window.SendMessage(g_registered, 21));
}

TEST_F(AfxWindow, AnExceptionStopsAtTheWindowProcedureAndIsReported)
{
    m_window.m_bThrow = TRUE;
    // The handler never reaches its return, which would give 7; the sender gets 0 instead of the
    // exception.
    EXPECT_EQ(0, m_window.SendMessage(WM_USER + 234, 3, 4));
    EXPECT_EQ(1u, m_boxes.size());
    m_window.m_bThrow = FALSE;
    // The window still answers normally after an exception has been stopped.
    EXPECT_EQ(7, m_window.SendMessage(WM_USER + 234, 3, 4));
}

TEST_F(AfxWindow, AControlHandlingItsNotificationHidesItFromTheParent)
{
    // Both buttons have the id 77, so the parent's entry would match either; what differs is the
    // class that handles the click.
    CButton plain;
    ASSERT_TRUE(
        plain.Create("plain", BS_PUSHBUTTON | WS_VISIBLE, CRect(0, 0, 50, 20), &m_window, 77));
    plain.SendMessage(BM_CLICK);
    EXPECT_EQ((std::vector<std::string>{"parent:clicked"}), m_window.m_log);

    CSelfButton own;
    ASSERT_TRUE(own.Create("own", BS_PUSHBUTTON | WS_VISIBLE, CRect(0, 30, 50, 50), &m_window, 77));
    own.SendMessage(BM_CLICK);
    EXPECT_EQ(1, own.m_nClicks);
    // The one entry is from the plain button, so the second click did not reach the parent.
    EXPECT_EQ(1u, m_window.m_log.size());
}

TEST_F(AfxWindow, DestroyingDetachesAndSubclassingRoutesThroughTheMap)
{
    // Made with the plain API, so no object belongs to the window until it is subclassed.
    HWND raw = CreateWindowExA(0, "BUTTON", "raw", WS_CHILD | BS_PUSHBUTTON, 0, 0, 40, 20,
                               m_window.m_hWnd, (HMENU)(UINT_PTR)78, nullptr, nullptr);
    ASSERT_NE(nullptr, raw);
    CSelfButton button;
    // Finds the child by its id and attaches the object, after which messages sent to the bare
    // handle run through the object's map.
    ASSERT_TRUE(button.SubclassDlgItem(78, &m_window));
    EXPECT_EQ(&button, CWnd::FromHandlePermanent(raw));
    ::SendMessageA(raw, BM_CLICK, 0, 0);
    EXPECT_EQ(1, button.m_nClicks);
    // Gives the handle back and detaches the object while the window itself lives on.
    EXPECT_EQ(raw, button.UnsubclassWindow());
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(raw));

    // Saved first, because destroying the window sets m_hWnd to null and the handle is needed to
    // check that the map has let go of it.
    HWND window = m_window.m_hWnd;
    EXPECT_TRUE(m_window.DestroyWindow());
    EXPECT_EQ(nullptr, m_window.m_hWnd);
    EXPECT_EQ(nullptr, CWnd::FromHandlePermanent(window));
}

} // namespace
