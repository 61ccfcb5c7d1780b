// The common controls' wrappers: the messages they send and how they read the answers (over a
// window that records them), and the slider, progress bar, up-down and tabs over the real ones.
#include <afxcmn.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The defaulted equality lets a whole list of messages be compared in one expectation.
struct Sent
{
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Sent&) const = default;
};

// The window procedure is a plain function with no fixture to reach, so it shares its state with
// the tests through these globals.
std::vector<Sent> g_sent;
// Supplies the return value for a recorded message; while it is empty the answer is 0.
std::function<LRESULT(UINT, WPARAM, LPARAM)> g_answer;
// Holds a meaningful value only while g_toolSeen is true, because SetUp resets the flag and not
// the structure.
TOOLINFOA g_tool{};
bool g_toolSeen = false;

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Creation, destruction and other system messages lie below WM_USER, so they get default
    // handling and stay out of g_sent. The messages of the controls tested here lie at or above
    // it.
    if (message < WM_USER)
        return ::DefWindowProcA(window, message, wParam, lParam);
    g_sent.push_back({message, wParam, lParam});
    if (message == TTM_ADDTOOLA && lParam) {
        // The structure is copied during the call, since lParam points at the sender's own
        // storage, which need not outlast the send. The text pointer inside is copied as a pointer
        // only.
        g_tool = *(const TOOLINFOA*)lParam;
        g_toolSeen = true;
    }
    return g_answer ? g_answer(message, wParam, lParam) : 0;
}

class AfxCommonControls : public testing::Test
{
  protected:
    void SetUp() override
    {
        // The class stays registered after the first test, so later registrations of the same name
        // fail and the existing class is used. The result is therefore not checked; the assertion
        // on the recorder's handle catches a class that is really absent.
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = &RecordingProc;
        windowClass.lpszClassName = "AfxRecordingControl";
        ::RegisterClassA(&windowClass);
        ASSERT_TRUE(
            m_parent.CreateEx(0, nullptr, "parent", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr));
        m_recorder = ::CreateWindowExA(0, "AfxRecordingControl", "", WS_CHILD, 0, 0, 10, 10,
                                       m_parent.m_hWnd, (HMENU)5, nullptr, nullptr);
        ASSERT_NE(m_recorder, nullptr);
        // Cleared once the windows exist, so a test starts with an empty record whatever the
        // previous one left behind.
        g_sent.clear();
        g_answer = nullptr;
        g_toolSeen = false;
    }
    void TearDown() override
    {
        // The answer is dropped first, so nothing arriving during destruction reaches a test's
        // function. The recorder goes before its parent, which would otherwise destroy it and
        // leave a stale handle here. The null check matters because TearDown also runs when SetUp
        // has failed an assertion.
        g_answer = nullptr;
        if (m_recorder)
            ::DestroyWindow(m_recorder);
        m_parent.DestroyWindow();
    }

  public:
    // A wrapper of the given class over the recording window for the length of a call.
    template <class Control> void Over(const std::function<void(Control&)>& call)
    {
        // The control only borrows the window. Without Detach its destructor would destroy the
        // recorder, and the next call over it would have no window. This member is public because
        // the table's lambdas call it through a plain fixture reference.
        Control control;
        control.Attach(m_recorder);
        call(control);
        control.Detach();
    }

    CWnd m_parent;
    HWND m_recorder = nullptr;
};

TEST_F(AfxCommonControls, SettersPackTheirArgumentsAsTheControlsExpect)
{
    // Each row runs one wrapper call and lists the complete sequence of messages it must send.
    struct Case
    {
        const char* what;
        std::function<void(AfxCommonControls&)> call;
        std::vector<Sent> expected;
    };
    // The up-down control's 16-bit range carries the upper limit in the low word.
    const Case cases[] = {
        {"spin range",
         [](AfxCommonControls& t) {
             t.Over<CSpinButtonCtrl>([](CSpinButtonCtrl& c) { c.SetRange(0, 2000); });
         },
         {{UDM_SETRANGE, 0, MAKELONG(2000, 0)}}},
        {"spin negative range",
         [](AfxCommonControls& t) {
             // The low word is 5 and the high word is 0xFFFB, the 16-bit form of -5.
             t.Over<CSpinButtonCtrl>([](CSpinButtonCtrl& c) { c.SetRange(-5, 5); });
         },
         {{UDM_SETRANGE, 0, MAKELONG(5, -5)}}},
        {"spin range 32",
         [](AfxCommonControls& t) {
             // 70000 does not fit in 16 bits, so this form gives each limit a parameter of its
             // own: the lower in wParam, the upper in lParam.
             t.Over<CSpinButtonCtrl>([](CSpinButtonCtrl& c) { c.SetRange32(-5, 70000); });
         },
         {{UDM_SETRANGE32, (WPARAM)-5, 70000}}},
        {"spin position",
         [](AfxCommonControls& t) {
             t.Over<CSpinButtonCtrl>([](CSpinButtonCtrl& c) { c.SetPos(1000); });
         },
         {{UDM_SETPOS, 0, 1000}}},
        {"slider position",
         [](AfxCommonControls& t) { t.Over<CSliderCtrl>([](CSliderCtrl& c) { c.SetPos(7); }); },
         {{TBM_SETPOS, TRUE, 7}}},
        {"slider range beyond 16 bits",
         [](AfxCommonControls& t) {
             // The range goes out as two messages with full-width limits. Only the second carries
             // the redraw flag, so the control is not asked to repaint with just one limit
             // changed.
             t.Over<CSliderCtrl>([](CSliderCtrl& c) { c.SetRange(-3, 100000, TRUE); });
         },
         {{TBM_SETRANGEMIN, FALSE, -3}, {TBM_SETRANGEMAX, TRUE, 100000}}},
        {"progress range and position",
         [](AfxCommonControls& t) {
             // The progress bar takes its position in wParam, whereas the up-down control and the
             // slider take theirs in lParam.
             t.Over<CProgressCtrl>([](CProgressCtrl& c) {
                 c.SetRange(0, 100);
                 c.SetPos(100);
             });
         },
         {{PBM_SETRANGE32, 0, 100}, {PBM_SETPOS, 100, 0}}},
        {"tab selection",
         [](AfxCommonControls& t) { t.Over<CTabCtrl>([](CTabCtrl& c) { c.SetCurSel(2); }); },
         {{TCM_SETCURSEL, 2, 0}}},
        {"tooltip delay",
         [](AfxCommonControls& t) {
             t.Over<CToolTipCtrl>([](CToolTipCtrl& c) { c.SetDelayTime(TTDT_INITIAL, 500); });
         },
         {{TTM_SETDELAYTIME, TTDT_INITIAL, 500}}},
    };
    for (const Case& c : cases) {
        // The rows share one record, so it is emptied before each of them. Comparing the whole
        // list means an extra or reordered message fails as well.
        g_sent.clear();
        c.call(*this);
        EXPECT_EQ(c.expected, g_sent) << c.what;
    }
}

TEST_F(AfxCommonControls, GettersReadTheWordsOfTheAnswers)
{
    CSpinButtonCtrl spin;
    spin.Attach(m_recorder);
    g_answer = [](UINT message, WPARAM, LPARAM) -> LRESULT {
        switch (message) {
        case UDM_GETRANGE:
            // The DWORD cast keeps the sign from spreading into the upper half of a 64-bit result.
            // The wrapper has to read the high word, 0xFFF6, as a signed 16-bit value to get -10.
            return (LRESULT)(DWORD)MAKELONG(2000, -10);
        case UDM_GETPOS:
            return MAKELONG(17, 0);
        default:
            return 0;
        }
    };
    int lower = 0, upper = 0;
    spin.GetRange(lower, upper);
    EXPECT_EQ(-10, lower);
    EXPECT_EQ(2000, upper);
    // Starts as TRUE so that the later check proves GetPos clears it and does not merely leave it
    // alone.
    BOOL error = TRUE;
    EXPECT_EQ(17, spin.GetPos(&error));
    EXPECT_FALSE(error);
    // A non-zero high word says the control could not tell the position.
    g_answer = [](UINT message, WPARAM, LPARAM) -> LRESULT {
        return message == UDM_GETPOS ? MAKELONG(3, 1) : 0;
    };
    spin.GetPos(&error);
    EXPECT_TRUE(error);
    spin.Detach();
}

TEST_F(AfxCommonControls, AWindowToolIsNamedByItsHandleAndAnsweredByItsParent)
{
    CToolTipCtrl tip;
    tip.Attach(m_recorder);
    CWnd child;
    ASSERT_TRUE(
        child.CreateEx(0, "STATIC", "x", WS_CHILD, 0, 0, 10, 10, m_parent.m_hWnd, (HMENU)9));
    // Without a window there is nothing to name, so the call must fail before any message is sent.
    EXPECT_FALSE(tip.AddTool(nullptr, "tip"));
    EXPECT_FALSE(g_toolSeen);
    // The return value is not checked here because the recorder answers 0 to every message in this
    // test.
    tip.AddTool(&child, "tip");
    ASSERT_TRUE(g_toolSeen);
    EXPECT_EQ(g_tool.cbSize, sizeof(TOOLINFOA));
    // With no id given, the child's handle serves as the tool's id, and the window that owns the
    // tool is the child's parent.
    EXPECT_EQ(g_tool.uFlags, (UINT)(TTF_IDISHWND | TTF_SUBCLASS));
    EXPECT_EQ(g_tool.uId, (UINT_PTR)child.m_hWnd);
    EXPECT_EQ(g_tool.hwnd, m_parent.m_hWnd);
    // A tool by id needs its rectangle.
    g_toolSeen = false;
    // Id 3 without a rectangle is refused before sending, which the untouched flag confirms.
    EXPECT_FALSE(tip.AddTool(&child, "tip", nullptr, 3));
    EXPECT_FALSE(g_toolSeen);
    CRect area(1, 2, 3, 4);
    // With an id and a rectangle the owner becomes the child itself and TTF_IDISHWND is absent.
    // The callback marker is a special pointer value and has to pass through unchanged.
    tip.AddTool(&child, LPSTR_TEXTCALLBACK, &area, 3);
    ASSERT_TRUE(g_toolSeen);
    EXPECT_EQ(g_tool.uFlags, (UINT)TTF_SUBCLASS);
    EXPECT_EQ(g_tool.uId, 3u);
    EXPECT_EQ(g_tool.hwnd, child.m_hWnd);
    EXPECT_TRUE(::EqualRect(&g_tool.rect, &area));
    EXPECT_EQ(g_tool.lpszText, LPSTR_TEXTCALLBACK);
    tip.Detach();
    child.DestroyWindow();
}

TEST_F(AfxCommonControls, TheSliderAndProgressBarKeepTheirPositionsInRange)
{
    CSliderCtrl slider;
    ASSERT_TRUE(slider.Create(TBS_HORZ, CRect(0, 0, 100, 20), &m_parent, 10));
    // The real slider limits positions to this range: 500 is held at 300 and -50 at -20.
    slider.SetRange(-20, 300);
    int low = 0, high = 0;
    slider.GetRange(low, high);
    EXPECT_EQ(-20, low);
    EXPECT_EQ(300, high);
    slider.SetPos(500);
    EXPECT_EQ(300, slider.GetPos());
    slider.SetPos(-50);
    EXPECT_EQ(-20, slider.GetPos());

    CProgressCtrl progress;
    ASSERT_TRUE(progress.Create(0, CRect(0, 30, 100, 40), &m_parent, 11));
    progress.SetRange(0, 100);
    progress.GetRange(low, high);
    EXPECT_EQ(0, low);
    EXPECT_EQ(100, high);
    // SetPos returns the position it replaces, hence 0 for the first call and 40 for the second.
    EXPECT_EQ(0, progress.SetPos(40));
    EXPECT_EQ(40, progress.SetPos(100));
    EXPECT_EQ(100, progress.GetPos());
    progress.SetStep(30);
    // The bar stands at 100 from the checks above, so it goes back to 0 first and one step of 30
    // lands inside the range.
    progress.SetPos(0);
    progress.StepIt();
    EXPECT_EQ(30, progress.GetPos());
}

TEST_F(AfxCommonControls, TheUpDownAndTabWrappersWorkTheRealControls)
{
    CEdit buddy;
    ASSERT_TRUE(buddy.Create(WS_VISIBLE, CRect(0, 50, 60, 70), &m_parent, 12));
    CSpinButtonCtrl spin;
    ASSERT_TRUE(spin.Create(UDS_ARROWKEYS | UDS_NOTHOUSANDS | WS_VISIBLE, CRect(60, 50, 75, 70),
                            &m_parent, 13));
    spin.SetRange(0, 2000);
    int lower = -1, upper = -1;
    spin.GetRange(lower, upper);
    EXPECT_EQ(0, lower);
    EXPECT_EQ(2000, upper);
    spin.SetPos(1000);
    // Like the progress bar, the up-down control answers with the previous position, so setting
    // 1500 returns 1000.
    EXPECT_EQ(1000, spin.SetPos(1500));
    BOOL error = TRUE;
    EXPECT_EQ(1500, spin.GetPos(&error));
    EXPECT_FALSE(error);
    spin.SetBuddy(&buddy);
    ASSERT_NE(nullptr, spin.GetBuddy());
    // The handles are compared, so the check holds whichever wrapper object GetBuddy hands back.
    EXPECT_EQ(buddy.m_hWnd, spin.GetBuddy()->m_hWnd);

    CTabCtrl tabs;
    ASSERT_TRUE(tabs.Create(WS_VISIBLE, CRect(80, 0, 200, 40), &m_parent, 14));
    EXPECT_EQ(0, tabs.InsertItem(0, "First"));
    EXPECT_EQ(1, tabs.InsertItem(1, "Second"));
    EXPECT_EQ(2, tabs.GetItemCount());
    tabs.SetCurSel(1);
    EXPECT_EQ(1, tabs.GetCurSel());
    char text[32] = {};
    TCITEMA item{};
    // The mask asks for the text alone, and the caller provides the buffer and its size. Index 1
    // is the second tab, as tabs count from 0.
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    ASSERT_TRUE(tabs.GetItem(1, &item));
    EXPECT_STREQ("Second", text);
    EXPECT_TRUE(tabs.DeleteItem(0));
    EXPECT_EQ(1, tabs.GetItemCount());
}

} // namespace
