// The framework's drag and drop: a data source rendering on request (a fresh result for each
// request, none before), a data object reading it, the drop source's start rule (leaving the
// start rectangle begins, a release inside it does not), and a registered drop target getting
// client points, Ctrl's copy and the drop.
#include <afxole.h>
#include <afxwin.h>
#include <kinemo_testing_ui.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using kinemo::testing::PumpUntilIdle;

// Moves data between a source and a reader, and drags it between two windows, all within one
// process. CCountingSource numbers its renderings, so a test can see when and how often they
// happen. CDragWnd begins a drag from its button handler, and CRecordingTarget logs as text what
// the other window is told. Input is queued first, because DoDragDrop runs its own loop and
// returns when the drag is over. Block copies a string with its terminator into a new global
// block, which then belongs to whoever receives it.
HGLOBAL Block(const char* text)
{
    const size_t n = std::strlen(text) + 1;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, n);
    std::memcpy(GlobalLock(block), text, n);
    GlobalUnlock(block);
    return block;
}

// The length is the block's size less the terminator that Block added. The block is unlocked but
// not freed; that stays with the caller.
std::string Text(HGLOBAL block)
{
    std::string s(static_cast<const char*>(GlobalLock(block)), GlobalSize(block) - 1);
    GlobalUnlock(block);
    return s;
}

class CCountingSource : public COleDataSource
{
  public:
    BOOL OnRenderGlobalData(LPFORMATETC format, HGLOBAL* block) override
    {
        // Counted before the format is looked at, so a refused request would show up in the number
        // too.
        ++m_renders;
        if (format->cfFormat != m_format)
            return FALSE;
        *block = Block(("render " + std::to_string(m_renders)).c_str());
        // With TRUE the new block passes to the requester, which is why each call has to make
        // another one.
        return TRUE;
    }
    CLIPFORMAT m_format = 0;
    int m_renders = 0;
};

TEST(OleDataSource, RendersOnRequestAFreshResultEachTimeAndCachesCopies)
{
    // The number of a registered format is handed out at run time, so the source is told it
    // through m_format.
    const CLIPFORMAT frames =
        static_cast<CLIPFORMAT>(RegisterClipboardFormatA("Kinemo Test Frames"));
    CCountingSource source;
    source.m_format = frames;
    // This merely promises the format; the data is made when someone asks. CacheGlobalData, by
    // contrast, takes over a finished block.
    source.DelayRenderData(frames);
    source.CacheGlobalData(CF_TEXT, Block("cached"));
    EXPECT_EQ(source.m_renders, 0);

    COleDataObject reader;
    // FALSE leaves the source's data object alone when the reader detaches, as the reader has not
    // been given a reference of its own.
    reader.Attach(source.GetDataObject(), FALSE);
    EXPECT_TRUE(reader.IsDataAvailable(frames));
    EXPECT_TRUE(reader.IsDataAvailable(CF_TEXT));
    EXPECT_FALSE(reader.IsDataAvailable(CF_DIB));
    EXPECT_EQ(source.m_renders, 0) << "asking is no render";

    HGLOBAL first = reader.GetGlobalData(frames);
    HGLOBAL second = reader.GetGlobalData(frames);
    ASSERT_TRUE(first && second);
    // Two distinct blocks with consecutive numbers show that the first result was not kept and
    // handed out again.
    EXPECT_NE(first, second);
    EXPECT_EQ(Text(first), "render 1");
    EXPECT_EQ(Text(second), "render 2");
    // Each copy of the cached block is the reader's own.
    HGLOBAL cachedOne = reader.GetGlobalData(CF_TEXT);
    HGLOBAL cachedTwo = reader.GetGlobalData(CF_TEXT);
    ASSERT_TRUE(cachedOne && cachedTwo);
    EXPECT_NE(cachedOne, cachedTwo);
    EXPECT_EQ(Text(cachedTwo), "cached");
    // GetGlobalData gives its result to the caller, so all four blocks are freed here.
    for (HGLOBAL b : {first, second, cachedOne, cachedTwo})
        GlobalFree(b);

    // Formats in the order offered.
    std::vector<CLIPFORMAT> listed;
    // GetNextFormat works through the enumeration begun here and returns FALSE at its end.
    reader.BeginEnumFormats();
    FORMATETC f{};
    while (reader.GetNextFormat(&f))
        listed.push_back(f.cfFormat);
    EXPECT_EQ(listed, (std::vector<CLIPFORMAT>{frames, CF_TEXT}));

    // A medium type the format was not offered in is refused.
    FORMATETC gdi{frames, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
    STGMEDIUM medium{};
    // The explicit format description overrides the default one. The frames are offered as global
    // memory, so a request for a GDI object finds no match.
    EXPECT_FALSE(reader.GetData(frames, &medium, &gdi));
    // The reader is still attached and sees the change at once, so it asks the source itself and
    // holds no snapshot.
    source.Empty();
    EXPECT_FALSE(reader.IsDataAvailable(CF_TEXT));
}

TEST(OleDataSource, OnTheClipboardItRendersWhenReadThroughTheClipboardsDataObject)
{
    CCountingSource source;
    source.m_format = CF_TEXT;
    source.DelayRenderData(CF_TEXT);
    // Placing the source on the clipboard hands over its data object and not the data, so the
    // render count stays at zero.
    source.SetClipboard();
    EXPECT_EQ(source.m_renders, 0);
    COleDataObject clipboard;
    ASSERT_TRUE(clipboard.AttachClipboard());
    EXPECT_TRUE(clipboard.IsDataAvailable(CF_TEXT));
    HGLOBAL text = clipboard.GetGlobalData(CF_TEXT);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(Text(text), "render 1");
    GlobalFree(text);
    ASSERT_EQ(::OleFlushClipboard(), S_OK); // before the source goes
}

TEST(OleDataSource, ItsDataObjectOutlivesItAndAnswersNothing)
{
    IDataObject* kept = nullptr;
    {
        COleDataSource source;
        source.CacheGlobalData(CF_TEXT, Block("gone"));
        kept = source.GetDataObject();
        // The test takes its own reference so that the data object remains after the source's
        // destructor; the Release at the end balances it.
        kept->AddRef();
    }
    FORMATETC f{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    // The object is alive but cut off from its source, so both calls have to fail cleanly and not
    // reach into the destroyed one.
    EXPECT_NE(kept->QueryGetData(&f), S_OK);
    EXPECT_NE(kept->GetData(&f, &medium), S_OK);
    kept->Release();
}

class CRecordingTarget : public COleDropTarget
{
  public:
    DROPEFFECT OnDragEnter(CWnd* w, COleDataObject* data, DWORD keys, CPoint p) override
    {
        m_log.push_back("enter " + Where(p));
        // Asked once on entry and remembered; OnDragOver relies on it, so it has to be set before
        // the call below.
        m_readable = data->IsDataAvailable(CF_TEXT);
        // Passing the answer on from OnDragOver means that one entry writes two log lines, an
        // enter and an over.
        return OnDragOver(w, data, keys, p);
    }
    DROPEFFECT OnDragOver(CWnd*, COleDataObject*, DWORD keys, CPoint p) override
    {
        m_log.push_back("over " + Where(p));
        if (!m_readable)
            return DROPEFFECT_NONE;
        // Ctrl is read afresh at every move, so pressing it in the middle of a drag turns a move
        // into a copy.
        return (keys & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
    }
    void OnDragLeave(CWnd*) override { m_log.push_back("leave"); }
    BOOL OnDrop(CWnd*, COleDataObject* data, DROPEFFECT effect, CPoint p) override
    {
        // The block returned is the target's own copy and is freed after it has been logged.
        HGLOBAL text = data->GetGlobalData(CF_TEXT);
        m_log.push_back("drop " + std::to_string(effect) + " " + Where(p) + " " +
                        (text ? Text(text) : std::string("-")));
        if (text)
            GlobalFree(text);
        return TRUE;
    }
    static std::string Where(CPoint p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
    std::vector<std::string> m_log;
    bool m_readable = false;
};

// A window whose press starts a drag of its data source.
class CDragWnd : public CWnd
{
  public:
    // Not owned, and used without a check, so it has to be set before the window is pressed.
    COleDataSource* m_source = nullptr;
    // 0xFF is none of the effects the tests expect, so finding it afterwards would mean that the
    // drag never returned a result.
    DROPEFFECT m_effect = 0xFF;
    bool m_pressed = false;

  protected:
    afx_msg void OnLButtonDown(UINT, CPoint)
    {
        // Set before the drag, which blocks, so a press that arrived can be told from a drag that
        // gave nothing.
        m_pressed = true;
        CRect start(0, 0, 20, 20); // around the press, screen coordinates
        // The window sits at the screen's origin, so its client points equal screen points here:
        // 10,10 is inside the rectangle and 30,10 is outside.
        m_effect = m_source->DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE, &start);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDragWnd, CWnd)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

class OleDrag : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        LPCSTR cls = AfxRegisterWndClass(0);
        // This window covers 0 to 100 in both directions and the other 200 to 300 by 50 to 150, so
        // no point belongs to both.
        ASSERT_TRUE(m_from.CreateEx(0, cls, "from", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                                    nullptr));
        ASSERT_TRUE(m_to.CreateEx(0, cls, "to", WS_POPUP | WS_VISIBLE, 200, 50, 100, 100, nullptr,
                                  nullptr));
        // Registration needs the window to exist, and TearDown revokes it before destroying that
        // window.
        ASSERT_TRUE(m_target.Register(&m_to));
        m_data.CacheGlobalData(CF_TEXT, Block("frames"));
        m_from.m_source = &m_data;
        PumpUntilIdle();
    }
    void TearDown() override
    {
        m_target.Revoke();
        m_to.DestroyWindow();
        m_from.DestroyWindow();
        PumpUntilIdle();
    }
    // Members are built in order and destroyed in reverse, so the application is there before the
    // windows and outlasts them.
    CWinApp m_app{"Ole Drag Test"};
    CDragWnd m_from;
    CWnd m_to;
    CRecordingTarget m_target;
    COleDataSource m_data;
};

TEST_F(OleDrag, LeavingTheStartRectangleBeginsAndTheTargetSeesClientPoints)
{
    // Queued at once, taken by the loops the press handler starts.
    kinemo::testing::MouseDown(m_from.GetSafeHwnd(), 10, 10);
    kinemo::testing::MouseMove(m_from.GetSafeHwnd(), 30, 10); // out of the start rectangle
    kinemo::testing::MouseMove(nullptr, 210, 60);             // over the target
    kinemo::testing::KeyDown(VK_CONTROL);
    // The button goes up while Ctrl is still held, which is what makes the drop a copy; the key is
    // released afterwards.
    kinemo::testing::MouseUp(nullptr, 215, 62);
    kinemo::testing::KeyUp(VK_CONTROL);
    PumpUntilIdle();
    ASSERT_TRUE(m_from.m_pressed);
    EXPECT_EQ(m_from.m_effect, static_cast<DROPEFFECT>(DROPEFFECT_COPY));
    // The target's origin is 200,50, so the screen point 210,60 becomes 10,10 and the release at
    // 215,62 becomes 15,12. The 1 after drop is DROPEFFECT_COPY.
    const std::vector<std::string> expected = {"enter 10,10", "over 10,10", "over 10,10",
                                               "over 15,12", "drop 1 15,12 frames"};
    EXPECT_EQ(m_target.m_log, expected);
    // The drag captures the mouse while it runs, and a capture left behind would send later input
    // to the wrong window.
    EXPECT_EQ(::GetCapture(), nullptr);
}

TEST_F(OleDrag, AReleaseInsideTheStartRectangleStartsNoDrag)
{
    // Both points lie inside the 20 by 20 start rectangle, so the button comes up before a drag
    // has begun.
    kinemo::testing::QueueDrag(m_from.GetSafeHwnd(), CPoint(10, 10), CPoint(12, 11));
    PumpUntilIdle();
    ASSERT_TRUE(m_from.m_pressed);
    // DROPEFFECT_NONE in place of the initial 0xFF shows that DoDragDrop did run and came back.
    EXPECT_EQ(m_from.m_effect, static_cast<DROPEFFECT>(DROPEFFECT_NONE));
    EXPECT_TRUE(m_target.m_log.empty());
    EXPECT_EQ(::GetCapture(), nullptr);
}

TEST_F(OleDrag, EscapeOverTheTargetLeavesItAndDropsNothing)
{
    // The end point is inside the target, at 50,50 in its client area, so the drag has entered
    // before it is cancelled.
    kinemo::testing::QueueDrag(m_from.GetSafeHwnd(), CPoint(10, 10), CPoint(250, 100), 2, true);
    PumpUntilIdle();
    EXPECT_EQ(m_from.m_effect, static_cast<DROPEFFECT>(DROPEFFECT_NONE));
    ASSERT_FALSE(m_target.m_log.empty());
    // Searching backwards from position 0 can match at the start alone, so this asks whether the
    // first entry begins with enter.
    EXPECT_EQ(m_target.m_log.front().rfind("enter", 0), 0u);
    // A drop would have been logged after the moves, so leave as the last entry shows that none
    // followed.
    EXPECT_EQ(m_target.m_log.back(), "leave");
    EXPECT_EQ(::GetCapture(), nullptr);
}

} // namespace
