// The drag loop inside the process: a whole drag queued before pumping, so that the loop the
// press handler starts takes it; the order of the target's calls with key states and points,
// effects with and without Ctrl, feedback and cursors, Escape, a refusing target, files for a
// window that takes them the classic way, a quit and a target gone in the middle, and media
// released by their type.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kinemo_testing_ui.h"
#include "ole2.h"
#include "test_window.h"
#include "user/input.h"

namespace {

using kinemo::testing::PumpUntilIdle;
using kinemo::user::RawInput;
using kinemo::user::RawInputKind;
using kinemo::user::test::MakeWindow;

// Counts its references; deleted at zero, so ASan sees a call into a gone object.
template <class Interface> class Counted : public Interface
{
  public:
    // The count is a plain integer, so references are to be taken and dropped on one thread.
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        // The new count is copied to a local because m_refs is gone once the object has deleted
        // itself. It also means that these objects have to come from new.
        ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    ULONG refs() const { return m_refs; }

  private:
    // Starts at one for whoever created the object, so refs() == 1 at the end of a test means that
    // everyone else has let go.
    ULONG m_refs = 1;
};

// Offers its formats in global memory only and counts how often it had to render one, so a test
// can tell a mere question from a real transfer.
class Data : public Counted<IDataObject>
{
  public:
    explicit Data(std::vector<CLIPFORMAT> formats, std::vector<std::string> files = {})
        : m_formats(std::move(formats)), m_files(std::move(files))
    {
    }
    HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        // Every refusal comes back as DV_E_FORMATETC, even when QueryGetData objected to the kind
        // of medium.
        if (QueryGetData(format) != S_OK)
            return DV_E_FORMATETC;
        // Counted after the format check, so a refused request does not show up in renders.
        ++renders;
        medium->tymed = TYMED_HGLOBAL;
        // With no release object, ReleaseStgMedium frees the block itself. That is why each call
        // has to allocate a new one.
        medium->pUnkForRelease = nullptr;
        if (format->cfFormat == CF_HDROP) {
            medium->hGlobal = kinemo::testing::MakeFileDrop(m_files, POINT{0, 0});
        } else {
            // Six bytes hold the five letters and the closing zero, which lets the target read the
            // block as a C string.
            medium->hGlobal = GlobalAlloc(GMEM_MOVEABLE, 6);
            std::memcpy(GlobalLock(medium->hGlobal), "frame", 6);
            GlobalUnlock(medium->hGlobal);
        }
        return medium->hGlobal ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT QueryGetData(FORMATETC* format) override
    {
        // An exact comparison: a request that combines TYMED_HGLOBAL with other media is refused
        // as well.
        if (!format || format->tymed != TYMED_HGLOBAL)
            return DV_E_TYMED;
        for (CLIPFORMAT f : m_formats)
            if (f == format->cfFormat)
                return S_OK;
        return DV_E_FORMATETC;
    }
    // Formats cannot be listed, so whoever looks for one has to ask for it through QueryGetData.
    HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    int renders = 0;

  private:
    std::vector<CLIPFORMAT> m_formats;
    std::vector<std::string> m_files;
};

// The usual source: Escape gives up, the left button's release drops.
class Source : public Counted<IDropSource>
{
  public:
    HRESULT QueryContinueDrag(BOOL escape, DWORD keys) override
    {
        // Escape is looked at first, so it wins even if the button came up at the same time.
        if (escape)
            return DRAGDROP_S_CANCEL;
        // Only the left button keeps the drag alive. The first call without MK_LBUTTON ends it as
        // a drop, whatever lies under the pointer.
        return (keys & MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
    }
    HRESULT GiveFeedback(DWORD effect) override
    {
        // Recorded before the cursor is chosen, so the list is complete whichever way the method
        // returns.
        effects.push_back(effect);
        // Without a cursor of its own the source leaves the choice to the drag loop. Otherwise
        // S_OK tells the loop that the cursor is already set.
        if (!ownCursor)
            return DRAGDROP_S_USEDEFAULTCURSORS;
        SetCursor(ownCursor);
        return S_OK;
    }
    std::vector<DWORD> effects;
    HCURSOR ownCursor = nullptr;
};

// One recorded call on a target, with the key state and the screen point it was given.
struct Call
{
    std::string what;
    DWORD keys;
    POINTL point;
    // Lets a test compare a whole list of calls at once, so a missing, extra or misplaced call
    // fails it too.
    bool operator==(const Call& o) const
    {
        return what == o.what && keys == o.keys && point.x == o.point.x && point.y == o.point.y;
    }
};

// GoogleTest finds this by its name and prints calls readably when a comparison fails: a move with
// Ctrl at (350,70) shows as "over 9 (350,70)", from MK_LBUTTON 1 plus MK_CONTROL 8.
void PrintTo(const Call& c, std::ostream* out)
{
    *out << c.what << " " << c.keys << " (" << c.point.x << "," << c.point.y << ")";
}

// Logs each call and answers with the effect that answer() picks. It relies on DragEnter coming
// first, because only there is readable worked out.
class Target : public Counted<IDropTarget>
{
  public:
    HRESULT DragEnter(IDataObject* data, DWORD keys, POINTL p, DWORD* effect) override
    {
        calls.push_back({"enter", keys, p});
        FORMATETC f{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        // DragOver is not handed the data object, so what was learned here is kept for the later
        // calls.
        readable = data->QueryGetData(&f) == S_OK;
        *effect = answer(keys, *effect);
        return S_OK;
    }
    HRESULT DragOver(DWORD keys, POINTL p, DWORD* effect) override
    {
        calls.push_back({"over", keys, p});
        *effect = answer(keys, *effect);
        // Runs after the call is logged and the effect is written, so a hook that destroys the
        // window already finds this call in the list.
        if (onOver)
            onOver();
        return S_OK;
    }
    HRESULT DragLeave() override
    {
        // A leave carries neither keys nor a point, so zeros stand in for them.
        calls.push_back({"leave", 0, {0, 0}});
        return S_OK;
    }
    HRESULT Drop(IDataObject* data, DWORD keys, POINTL p, DWORD* effect) override
    {
        calls.push_back({"drop", keys, p});
        FORMATETC f{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium{};
        // The only place where the target has the data rendered. The text is copied into dropped
        // before the block is unlocked and released, since the pointer dies with it.
        if (data->GetData(&f, &medium) == S_OK) {
            dropped = static_cast<const char*>(GlobalLock(medium.hGlobal));
            GlobalUnlock(medium.hGlobal);
            ReleaseStgMedium(&medium);
        }
        *effect = answer(keys, *effect);
        return S_OK;
    }
    // The value that comes in through *effect is the set of allowed effects, and the result never
    // goes beyond it. With Ctrl held and only DROPEFFECT_MOVE allowed, copy & move gives 0, which
    // is DROPEFFECT_NONE.
    DWORD answer(DWORD keys, DWORD allowed) const
    {
        if (refuse || !readable)
            return DROPEFFECT_NONE;
        return ((keys & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE) & allowed;
    }
    std::vector<Call> calls;
    bool refuse = false;
    bool readable = false;
    std::string dropped;
    std::function<void()> onOver;
};

// The point is in screen coordinates, so one list of events can cross from one window to another.
RawInput Mouse(UINT message, POINT at)
{
    RawInput e;
    e.kind = RawInputKind::mouse;
    e.message = message;
    e.screen = at;
    return e;
}

// A key that is pressed needs its own release event, or it stays down for the events after it.
RawInput Key(int vk, bool down)
{
    RawInput e;
    e.kind = RawInputKind::key;
    e.virtual_key = vk;
    e.down = down;
    return e;
}

// Sets up a source window at (0,0)-(200,200) and a target window at (300,0)-(500,200) with a child
// inside it. A press in the source window runs m_start, which blocks in DoDragDrop until the drag
// is over and leaves its results in the members below.
class DragLoop : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_source = MakeWindow(
            [this](HWND, UINT m, WPARAM, LPARAM, bool* handled) {
                // A test that drags twice presses the same point again soon after, which can
                // arrive as a double click. Without that message here the second drag would not
                // start.
                if ((m == WM_LBUTTONDOWN || m == WM_LBUTTONDBLCLK) && m_start) {
                    *handled = true;
                    m_start();
                }
                return LRESULT{0};
            },
            WS_POPUP | WS_VISIBLE, nullptr, RECT{0, 0, 200, 200});
        m_target = MakeWindow(
            [this](HWND, UINT m, WPARAM w, LPARAM, bool*) {
                if (m == WM_DROPFILES) {
                    // The handle belongs to the receiver until DragFinish, so the names and the
                    // point are read before it.
                    HDROP drop = reinterpret_cast<HDROP>(w);
                    char name[260];
                    for (UINT i = 0; i < DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0); ++i)
                        if (DragQueryFileA(drop, i, name, sizeof name))
                            m_droppedFiles.push_back(name);
                    POINT p{};
                    DragQueryPoint(drop, &p);
                    m_dropPoint = p;
                    DragFinish(drop);
                }
                return LRESULT{0};
            },
            WS_POPUP | WS_VISIBLE, nullptr, RECT{300, 0, 500, 200});
        // On the screen the child covers (320,20)-(420,120), so the tests' points (340,60),
        // (350,70) and (330,40) all lie on it and not directly on the target window.
        m_child = MakeWindow([](HWND, UINT, WPARAM, LPARAM, bool*) { return LRESULT{0}; },
                             WS_CHILD | WS_VISIBLE, m_target, RECT{20, 20, 120, 120});
        ASSERT_TRUE(m_source && m_target && m_child);
        // Clears the messages left from creating the windows, so that a test begins with its own
        // input.
        PumpUntilIdle();
    }
    void TearDown() override
    {
        // One test destroys this window itself. The child goes with its parent and needs no call
        // of its own.
        if (IsWindow(m_target))
            DestroyWindow(m_target);
        DestroyWindow(m_source);
        PumpUntilIdle();
        // However the drag ended, no window may still hold the mouse.
        EXPECT_EQ(GetCapture(), nullptr);
    }

    // Queues the whole drag, then pumps: the press starts the loop, which takes the rest.
    void Drag(const std::vector<RawInput>& events)
    {
        for (const RawInput& e : events)
            ASSERT_TRUE(kinemo::user::queue_raw_input(GetCurrentThreadId(), e));
        PumpUntilIdle();
    }

    // The press handler runs DoDragDrop with these.
    void StartWith(Data* data, Source* source, DWORD allowed)
    {
        // Captures copies of the pointers, because the function runs long after StartWith has
        // returned. The data and the source have to live until the last drag that uses them.
        m_start = [=, this] {
            m_answer = DoDragDrop(data, source, allowed, &m_effect);
            // Read before any further message is handled, so it shows what DoDragDrop itself left
            // behind.
            m_captureAfter = GetCapture();
        };
    }

    HWND m_source = nullptr;
    HWND m_target = nullptr;
    HWND m_child = nullptr;
    std::function<void()> m_start;
    // The results start with values that no test expects, so a drag that never began cannot pass
    // for a finished one. They are not reset between two drags of one test.
    HRESULT m_answer = E_FAIL;
    DWORD m_effect = 0xFFFF;
    HWND m_captureAfter = reinterpret_cast<HWND>(1);
    std::vector<std::string> m_droppedFiles;
    POINT m_dropPoint{-1, -1};
};

// Follows one complete drag and checks the results, the target's calls, the feedback and the
// reference counts.
TEST_F(DragLoop, EnterOverDropInOrderWithKeysAndPointsAndCtrlCopies)
{
    auto* data = new Data({CF_TEXT});
    auto* source = new Source;
    auto* target = new Target;
    ASSERT_EQ(RegisterDragDrop(m_target, target), S_OK);
    // One window takes one target at a time, and even the same object is refused a second time.
    EXPECT_EQ(RegisterDragDrop(m_target, target), DRAGDROP_E_ALREADYREGISTERED);
    StartWith(data, source, DROPEFFECT_COPY | DROPEFFECT_MOVE);
    // Over the child (no target of its own): the parent's target takes it.
    Drag({Mouse(WM_LBUTTONDOWN, {50, 50}), Mouse(WM_MOUSEMOVE, {100, 60}),
          Mouse(WM_MOUSEMOVE, {340, 60}), Mouse(WM_MOUSEMOVE, {350, 70}), Key(VK_CONTROL, true),
          Mouse(WM_LBUTTONUP, {350, 70}), Key(VK_CONTROL, false)});
    EXPECT_EQ(m_answer, DRAGDROP_S_DROP);
    // Ctrl is still down when the button comes up, so the target picks copy out of the allowed
    // copy and move.
    EXPECT_EQ(m_effect, static_cast<DWORD>(DROPEFFECT_COPY));
    EXPECT_EQ(m_captureAfter, nullptr);
    // The move to (100,60) stays over the source window and reaches no target, so the list starts
    // at (340,60). The drop carries MK_CONTROL alone because the button is already up by then.
    const std::vector<Call> expected = {
        {"enter", MK_LBUTTON, {340, 60}},
        {"over", MK_LBUTTON, {350, 70}},
        {"over", MK_LBUTTON | MK_CONTROL, {350, 70}}, // only the key changed
        {"drop", MK_CONTROL, {350, 70}},
    };
    EXPECT_EQ(target->calls, expected);
    EXPECT_EQ(target->dropped, "frame");
    EXPECT_EQ(data->renders, 1) << "rendered only when the drop asked";
    // Feedback: nothing over the source, then move, move, copy.
    const std::vector<DWORD> effects = {0, 0, DROPEFFECT_MOVE, DROPEFFECT_MOVE, DROPEFFECT_COPY};
    // The drop itself adds no further entry: the copy effect shown last is the one from the Ctrl
    // press.
    EXPECT_EQ(source->effects, effects);
    EXPECT_EQ(RevokeDragDrop(m_target), S_OK);
    EXPECT_EQ(RevokeDragDrop(m_target), DRAGDROP_E_NOTREGISTERED);
    // The registration and the drag have given back their references, so each Release below is the
    // last one and deletes its object.
    EXPECT_EQ(target->refs(), 1u);
    EXPECT_EQ(data->refs(), 1u);
    EXPECT_EQ(source->refs(), 1u);
    target->Release();
    data->Release();
    source->Release();
}

TEST_F(DragLoop, TheDefaultCursorsFollowTheEffectUnlessTheSourceSetsItsOwn)
{
    auto* data = new Data({CF_TEXT});
    auto* source = new Source;
    auto* target = new Target;
    ASSERT_EQ(RegisterDragDrop(m_target, target), S_OK);
    std::vector<HCURSOR> seen;
    target->onOver = [&] { seen.push_back(GetCursor()); };
    StartWith(data, source, DROPEFFECT_COPY | DROPEFFECT_MOVE);
    Drag({Mouse(WM_LBUTTONDOWN, {50, 50}), Mouse(WM_MOUSEMOVE, {100, 60}),
          Mouse(WM_MOUSEMOVE, {340, 60}), Mouse(WM_MOUSEMOVE, {341, 60}), Key(VK_CONTROL, true),
          Mouse(WM_MOUSEMOVE, {342, 60}), Key(VK_CONTROL, false), Mouse(WM_MOUSEMOVE, {100, 60}),
          Key(VK_ESCAPE, true), Key(VK_ESCAPE, false)});
    // The drag has left the target by the time Escape arrives, so it ends over the source window.
    EXPECT_EQ(m_answer, DRAGDROP_S_CANCEL);
    EXPECT_EQ(m_effect, static_cast<DWORD>(DROPEFFECT_NONE));
    // The cursor seen in each DragOver is the one the previous feedback set: over after the
    // enter, Ctrl down, over with Ctrl, Ctrl up.
    ASSERT_EQ(seen.size(), 4u);
    kinemo::user::CursorImage move, copy;
    // seen[1] was taken at the Ctrl press, when the move cursor was still showing. seen[2] was
    // taken at (342,60), after the feedback for copy.
    ASSERT_TRUE(kinemo::user::cursor_image(seen[1], &move));
    ASSERT_TRUE(kinemo::user::cursor_image(seen[2], &copy));
    EXPECT_NE(seen[1], seen[2]);
    // The pixels are compared as well, since two different handles could still carry the same
    // picture.
    EXPECT_NE(move.pixels, copy.pixels);
    EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_NO)) << "back over the source: no drop";
    // A source that sets its own cursor keeps it.
    HCURSOR own = LoadCursorA(nullptr, IDC_CROSS);
    // The press handler holds a pointer to this same source, so setting the field is enough for
    // the next drag. The effects are cleared so that the check below speaks of that drag alone.
    source->ownCursor = own;
    source->effects.clear();
    Drag({Mouse(WM_LBUTTONDOWN, {50, 50}), Mouse(WM_MOUSEMOVE, {340, 60}),
          Mouse(WM_LBUTTONUP, {340, 60})});
    EXPECT_EQ(GetCursor(), own);
    EXPECT_FALSE(source->effects.empty());
    RevokeDragDrop(m_target);
    target->Release();
    data->Release();
    source->Release();
}

TEST_F(DragLoop, EscapeCancelsWithALeaveAndARefusingTargetGetsNoDrop)
{
    auto* data = new Data({CF_TEXT});
    auto* source = new Source;
    auto* target = new Target;
    ASSERT_EQ(RegisterDragDrop(m_target, target), S_OK);
    StartWith(data, source, DROPEFFECT_COPY | DROPEFFECT_MOVE);
    // The release at the end comes after Escape has ended the loop, so it is an ordinary mouse
    // message and must not turn into a drop.
    Drag({Mouse(WM_LBUTTONDOWN, {50, 50}), Mouse(WM_MOUSEMOVE, {340, 60}), Key(VK_ESCAPE, true),
          Key(VK_ESCAPE, false), Mouse(WM_LBUTTONUP, {340, 60})});
    EXPECT_EQ(m_answer, DRAGDROP_S_CANCEL);
    EXPECT_EQ(m_effect, static_cast<DWORD>(DROPEFFECT_NONE));
    ASSERT_EQ(target->calls.size(), 2u);
    EXPECT_EQ(target->calls[0].what, "enter");
    EXPECT_EQ(target->calls[1].what, "leave");
    EXPECT_EQ(m_captureAfter, nullptr);

    // The second drag reuses what StartWith set up. Only the target's log and its answer change.
    target->calls.clear();
    target->refuse = true;
    Drag({Mouse(WM_LBUTTONDOWN, {50, 50}), Mouse(WM_MOUSEMOVE, {340, 60}),
          Mouse(WM_LBUTTONUP, {340, 60})});
    // The answer tells how the drag ended for the source, and the effect tells what became of the
    // data. A refused release is therefore DRAGDROP_S_DROP with no effect.
    EXPECT_EQ(m_answer, DRAGDROP_S_DROP);
    EXPECT_EQ(m_effect, static_cast<DWORD>(DROPEFFECT_NONE));
    ASSERT_EQ(target->calls.size(), 2u);
    EXPECT_EQ(target->calls[1].what, "leave") << "a refused drop is a leave";
    // Covers both drags: asking for the format in DragEnter does not render anything.
    EXPECT_EQ(data->renders, 0);
    RevokeDragDrop(m_target);
    target->Release();
    data->Release();
    source->Release();
}

TEST_F(DragLoop, FilesDroppedOnAWindowThatAcceptsThemArriveAsWmDropFiles)
{
    // No target is registered for this window, so accepting files is the only way a drop can reach
    // it.
    DragAcceptFiles(m_target, TRUE);
    auto* data = new Data({CF_HDROP}, {"/tmp/one.png", "/tmp/two.png"});
    auto* source = new Source;
    StartWith(data, source, DROPEFFECT_COPY | DROPEFFECT_MOVE);
    Drag({Mouse(WM_LBUTTONDOWN, {50, 50}), Mouse(WM_MOUSEMOVE, {330, 40}),
          Mouse(WM_LBUTTONUP, {330, 40})});
    PumpUntilIdle();
    EXPECT_EQ(m_answer, DRAGDROP_S_DROP);
    // The result is copy although move was allowed as well and Ctrl was not held.
    EXPECT_EQ(m_effect, static_cast<DWORD>(DROPEFFECT_COPY));
    const std::vector<std::string> files = {"/tmp/one.png", "/tmp/two.png"};
    EXPECT_EQ(m_droppedFiles, files);
    // The point is relative to the target window: 330 - 300 = 30 and 40 - 0 = 40. Relative to the
    // child under the pointer x would be 10, and the file list itself was made with (0,0).
    EXPECT_EQ(m_dropPoint.x, 30);
    EXPECT_EQ(m_dropPoint.y, 40);
    // Data without files is not offered to it.
    auto* text = new Data({CF_TEXT});
    // Emptied so that names from the first drop cannot hide a wrong second one.
    m_droppedFiles.clear();
    StartWith(text, source, DROPEFFECT_COPY);
    Drag({Mouse(WM_LBUTTONDOWN, {50, 50}), Mouse(WM_MOUSEMOVE, {330, 40}),
          Mouse(WM_LBUTTONUP, {330, 40})});
    PumpUntilIdle();
    EXPECT_EQ(m_effect, static_cast<DWORD>(DROPEFFECT_NONE));
    EXPECT_TRUE(m_droppedFiles.empty());
    text->Release();
    data->Release();
    source->Release();
}

TEST_F(DragLoop, AReleaseOverNoTargetDropsNothing)
{
    auto* data = new Data({CF_TEXT});
    auto* source = new Source;
    StartWith(data, source, DROPEFFECT_MOVE);
    // (600,300) lies outside both windows, so there is no target to enter or leave.
    Drag({Mouse(WM_LBUTTONDOWN, {50, 50}), Mouse(WM_MOUSEMOVE, {600, 300}),
          Mouse(WM_LBUTTONUP, {600, 300})});
    EXPECT_EQ(m_answer, DRAGDROP_S_DROP);
    EXPECT_EQ(m_effect, static_cast<DWORD>(DROPEFFECT_NONE));
    EXPECT_EQ(data->renders, 0);
    data->Release();
    source->Release();
}

TEST_F(DragLoop, AQuitEndsItAsACancelAndIsPostedAgain)
{
    auto* data = new Data({CF_TEXT});
    auto* source = new Source;
    auto* target = new Target;
    ASSERT_EQ(RegisterDragDrop(m_target, target), S_OK);
    // Written out here because the quit has to be posted just before the loop starts. Capturing by
    // reference works since Drag runs it while this test's locals are alive.
    m_start = [&] {
        PostQuitMessage(7);
        m_answer = DoDragDrop(data, source, DROPEFFECT_MOVE, &m_effect);
        m_captureAfter = GetCapture();
    };
    // Only the press is queued. With no Escape and no release to come, the quit alone can end the
    // loop.
    Drag({Mouse(WM_LBUTTONDOWN, {50, 50})});
    EXPECT_EQ(m_answer, DRAGDROP_S_CANCEL);
    EXPECT_EQ(m_effect, static_cast<DWORD>(DROPEFFECT_NONE));
    EXPECT_EQ(m_captureAfter, nullptr);
    MSG msg{};
    // The exit code 7 has to survive the loop. Taking the message out also keeps it from the
    // pumping in TearDown.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 7u);
    RevokeDragDrop(m_target);
    target->Release();
    data->Release();
    source->Release();
}

TEST_F(DragLoop, ATargetWhoseWindowGoesMidDragIsNotCalledAgain)
{
    auto* data = new Data({CF_TEXT});
    auto* source = new Source;
    auto* target = new Target;
    ASSERT_EQ(RegisterDragDrop(m_target, target), S_OK);
    // Zero also means that the window has not been destroyed yet. The enter at (340,60) and the
    // over at (345,60) make it 2, so the hook acts only once.
    size_t callsAtDestroy = 0;
    target->onOver = [&] {
        if (callsAtDestroy == 0) {
            // The window goes while the loop is in the middle of a call to its target. The test's
            // own reference keeps the target object alive.
            DestroyWindow(m_target);
            callsAtDestroy = target->calls.size();
        }
    };
    auto* watch = new Target; // the source window's own, to see the loop go on
    ASSERT_EQ(RegisterDragDrop(m_source, watch), S_OK);
    StartWith(data, source, DROPEFFECT_MOVE);
    // At (350,60) the window is already gone. The move to (60,60) then brings the drag back to the
    // source window, where watch takes the drop.
    Drag({Mouse(WM_LBUTTONDOWN, {50, 50}), Mouse(WM_MOUSEMOVE, {340, 60}),
          Mouse(WM_MOUSEMOVE, {345, 60}), Mouse(WM_MOUSEMOVE, {350, 60}),
          Mouse(WM_MOUSEMOVE, {60, 60}), Mouse(WM_LBUTTONUP, {60, 60})});
    EXPECT_EQ(m_answer, DRAGDROP_S_DROP);
    EXPECT_EQ(m_captureAfter, nullptr);
    EXPECT_FALSE(IsWindow(m_target));
    EXPECT_EQ(target->calls.size(), callsAtDestroy) << "no call after its window went";
    EXPECT_EQ(target->refs(), 1u) << "the window's reference went with it";
    ASSERT_FALSE(watch->calls.empty());
    EXPECT_EQ(watch->calls.back().what, "drop");
    EXPECT_EQ(m_effect, static_cast<DWORD>(DROPEFFECT_MOVE));
    RevokeDragDrop(m_source);
    watch->Release();
    target->Release();
    data->Release();
    source->Release();
}

// Goes through three kinds of media that are freed by their type, then one that a release object
// takes care of.
TEST(StgMedium, ReleasedByItsTypeOrByItsReleaseObject)
{
    STGMEDIUM global{};
    global.tymed = TYMED_HGLOBAL;
    global.hGlobal = GlobalAlloc(GMEM_MOVEABLE, 16);
    // The medium was zeroed, so it has no release object and the type decides how it is freed.
    ReleaseStgMedium(&global);
    EXPECT_EQ(global.hGlobal, nullptr);
    EXPECT_EQ(global.tymed, static_cast<DWORD>(TYMED_NULL));

    STGMEDIUM bitmap{};
    bitmap.tymed = TYMED_GDI;
    HDC screen = GetDC(nullptr);
    bitmap.hBitmap = CreateCompatibleBitmap(screen, 4, 4);
    ReleaseDC(nullptr, screen);
    // The handle is kept apart, because the medium cannot be counted on to hold it after the
    // release.
    HGDIOBJ handle = bitmap.hBitmap;
    ReleaseStgMedium(&bitmap);
    EXPECT_EQ(GetObjectType(handle), 0u) << "the bitmap was deleted";

    STGMEDIUM picture{};
    picture.tymed = TYMED_MFPICT;
    // This medium has two layers: a global block with a record, and the metafile that the record
    // points to. Freeing the block alone would leave the metafile behind.
    picture.hMetaFilePict = GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT));
    auto* record = static_cast<METAFILEPICT*>(GlobalLock(picture.hMetaFilePict));
    HDC recorder = CreateMetaFileA(nullptr);
    Rectangle(recorder, 0, 0, 5, 5);
    record->hMF = CloseMetaFile(recorder);
    record->mm = MM_ANISOTROPIC;
    // Copied while the block is still locked, since record must not be read after the unlock.
    HMETAFILE metafile = record->hMF;
    GlobalUnlock(picture.hMetaFilePict);
    ReleaseStgMedium(&picture);
    // Asked without a buffer, the call gives the metafile's size, and 0 when the handle is no
    // longer valid.
    EXPECT_EQ(GetMetaFileBitsEx(metafile, 0, nullptr), 0u) << "the metafile went with it";

    // With a release object, that object frees it and the block stays.
    auto* releaser = new Counted<IUnknown>;
    // Makes the count 2, one for the medium and one for the test. ReleaseStgMedium gives back the
    // medium's, which leaves 1.
    releaser->AddRef();
    STGMEDIUM given{};
    given.tymed = TYMED_HGLOBAL;
    given.hGlobal = GlobalAlloc(GMEM_MOVEABLE, 16);
    given.pUnkForRelease = releaser;
    HGLOBAL block = given.hGlobal;
    ReleaseStgMedium(&given);
    EXPECT_EQ(releaser->refs(), 1u);
    // The block still has its size, so it was not freed, and the test has to free it itself.
    EXPECT_EQ(GlobalSize(block), 16u);
    GlobalFree(block);
    releaser->Release();
}

} // namespace
