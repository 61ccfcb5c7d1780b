// Drags of another program over our windows on the private X server: a peer on a connection of
// its own speaks the drag protocol as a source (enter, positions, drop, the data served from
// its selection); the program's windows take the drop through their registered targets or as
// WM_DROPFILES, and the data is converted only when a target reads it.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "display/clipboard_formats.h"
#include "display/tests/private_x_server.h"
#include "display/x11_display.h"
#include "ole2.h"
#include "shellapi.h"
#include "windows.h"

namespace {

using kinemo::display::testing::ChildProgram;
using kinemo::display::testing::pump_until;
using kinemo::display::testing::shared_server;

// What the source saw of the drag.
struct PeerResult
{
    // Stays false when the wait for an answer runs out, which tells a silent target apart from one
    // that refuses: a refusal has this set and accepted false.
    bool statusCame = false;
    bool accepted = false;
    std::string statusAction;
    bool finishedCame = false;
    bool finishedAccepted = false;
    std::string finishedAction;
    // Only types that were offered are counted; a request for anything else is refused and leaves
    // no entry here.
    std::map<std::string, int> requests; // data asked for, by type
};

// Another program on a connection of its own: atoms by name and the drag protocol's messages.
class PeerConnection
{
  public:
    // A failed connection leaves the display null. The derived constructors then return before
    // touching it, so ok() has to be checked before anything else is called.
    explicit PeerConnection(const std::string& server) : m_x(XOpenDisplay(server.c_str())) {}
    ~PeerConnection()
    {
        if (m_x)
            XCloseDisplay(m_x);
    }
    // The destructor closes the connection, so a copy would close the same display twice.
    PeerConnection(const PeerConnection&) = delete;
    PeerConnection& operator=(const PeerConnection&) = delete;
    bool ok() const { return m_x != nullptr; }

  protected:
    // False lets the server create a missing atom, so a name gets the same number whichever
    // program asks for it first.
    Atom atom(const char* name) { return XInternAtom(m_x, name, False); }
    std::string name(Atom a)
    {
        // Atom 0 has no name and asking for it is a protocol error, yet a message may well carry 0
        // as its action. It reads as an empty string here.
        if (a == 0)
            return "";
        char* text = XGetAtomName(m_x, a);
        std::string n = text ? text : "";
        if (text)
            XFree(text);
        return n;
    }
    // Sends one client message of format 32, which always carries five longs, so callers fill the
    // places they do not use with zero.
    void send(unsigned long to, const char* type, const long data[5])
    {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = to;
        e.xclient.message_type = atom(type);
        e.xclient.format = 32;
        for (int i = 0; i < 5; ++i)
            e.xclient.data.l[i] = data[i];
        // With an empty event mask the server delivers the event to the client that created the
        // window, whatever that client has selected.
        XSendEvent(m_x, to, False, NoEventMask, &e);
        // Flushes the request and waits until the server has handled it, so messages and property
        // changes reach the server in the order the caller made them.
        XSync(m_x, False);
    }

    ::Display* m_x;
    ::Window m_window = 0;
};

// Another program dragging: its own connection and window, the data it offers by type.
class DragPeer : public PeerConnection
{
  public:
    explicit DragPeer(const std::string& server) : PeerConnection(server)
    {
        if (!m_x)
            return;
        // Never mapped: the window only serves as the owner of the selection and as the address
        // the target's answers go to.
        m_window = XCreateSimpleWindow(m_x, DefaultRootWindow(m_x), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(m_x, m_window, PropertyChangeMask);
    }
    // Applies to each wait separately. A drag that ends in a drop waits for the status and then
    // for the finish, so with the default it can take up to 10 seconds.
    std::chrono::milliseconds patience{5000};

    // Drags from outside onto the target X window at a root point and drops there.
    // version: the protocol version the source speaks; move: the action it asks for.
    PeerResult drag(unsigned long target, POINT at, const std::map<std::string, std::string>& data,
                    bool move, int version = 5, bool drop = true)
    {
        PeerResult result;
        const Atom selection = atom("XdndSelection");
        // Ownership comes before the first message, because the target may ask for the data as
        // soon as it has been entered.
        XSetSelectionOwner(m_x, selection, m_window, CurrentTime);
        std::vector<Atom> types;
        // The map iterates in key order, so the types are offered alphabetically and not in the
        // order a test lists them.
        for (const auto& [type, bytes] : data)
            types.push_back(atom(type.c_str()));
        // The first long names the source and the top byte of the second holds the version:
        // version 5 gives 0x05000000. The low bit stays free for the type list flag set below.
        long enter[5] = {static_cast<long>(m_window), long(version) << 24, 0, 0, 0};
        // The message has room for three types. From the fourth on, bit 0 is set and the whole
        // list goes into a property of the source window, which must be written before the enter
        // is sent because the target reads it on arrival.
        if (types.size() > 3) {
            enter[1] |= 1;
            // Xlib takes format 32 data as an array of C longs, whatever their width. Atom is an
            // unsigned long, so the vector can be passed as it is.
            XChangeProperty(m_x, m_window, atom("XdndTypeList"), XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(types.data()),
                            static_cast<int>(types.size()));
        } else {
            for (size_t i = 0; i < types.size(); ++i)
                enter[2 + i] = static_cast<long>(types[i]);
        }
        send(target, "XdndEnter", enter);
        const Atom action = atom(move ? "XdndActionMove" : "XdndActionCopy");
        // The root point is packed into one long, x in the high half and y in the low 16 bits:
        // (100, 100) becomes 100 * 65536 + 100 = 6553700. This holds for coordinates from 0 to
        // 65535.
        long position[5] = {static_cast<long>(m_window), 0, (long(at.x) << 16) | long(at.y),
                            CurrentTime, static_cast<long>(action)};
        send(target, "XdndPosition", position);
        // Requests for data are served during this wait too, since a target that reads at the
        // enter may not answer before it has the bytes. If no status comes the drag goes on, and
        // statusCame tells the test.
        serve_until(data, &result, [&] { return result.statusCame; });
        if (!drop) {
            long leave[5] = {static_cast<long>(m_window), 0, 0, 0, 0};
            send(target, "XdndLeave", leave);
            XSync(m_x, False);
            return result;
        }
        // The drop is sent even if the status refused it. The refusal test depends on that to see
        // what the target and the source are told in this case.
        long dropped[5] = {static_cast<long>(m_window), 0, CurrentTime, 0, 0};
        send(target, "XdndDrop", dropped);
        serve_until(data, &result, [&] { return result.finishedCame; });
        return result;
    }

  private:
    // Answers requests for the data and reads the target's messages until done or the
    // patience runs out.
    void serve_until(const std::map<std::string, std::string>& data, PeerResult* result,
                     const std::function<bool()>& done)
    {
        // The steady clock keeps the limit right if the system time is changed during a test.
        const auto giveUp = std::chrono::steady_clock::now() + patience;
        while (!done() && std::chrono::steady_clock::now() < giveUp) {
            // XNextEvent blocks on an empty queue, which would make the time limit useless, so the
            // queue is polled with a short sleep instead.
            if (XPending(m_x) == 0) {
                usleep(2000);
                continue;
            }
            XEvent e;
            XNextEvent(m_x, &e);
            if (e.type == SelectionRequest) {
                const XSelectionRequestEvent& r = e.xselectionrequest;
                // Zeroed, so that property is 0 unless data is stored below. A reply with property
                // 0 is how a selection owner refuses a conversion.
                XSelectionEvent reply{};
                reply.type = SelectionNotify;
                reply.requestor = r.requestor;
                reply.selection = r.selection;
                reply.target = r.target;
                reply.time = r.time;
                auto found = data.find(name(r.target));
                if (found != data.end()) {
                    ++result->requests[found->first];
                    // The data is stored before the reply is sent, because the requestor reads the
                    // property as soon as it is notified. It goes over in one piece, so test data
                    // has to fit into a single X request.
                    XChangeProperty(m_x, r.requestor, r.property, r.target, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(found->second.data()),
                                    static_cast<int>(found->second.size()));
                    reply.property = r.property;
                }
                XSendEvent(m_x, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
                XSync(m_x, False);
            } else if (e.type == ClientMessage && e.xclient.format == 32) {
                const std::string type = name(e.xclient.message_type);
                if (type == "XdndStatus") {
                    // Each status overwrites the one before, so the result holds the last answer
                    // that was read.
                    result->statusCame = true;
                    // Bit 0 of the second long is the acceptance in both messages, but the action
                    // sits in the fifth long of a status and in the third of a finish.
                    result->accepted = (e.xclient.data.l[1] & 1) != 0;
                    result->statusAction = name(static_cast<Atom>(e.xclient.data.l[4]));
                } else if (type == "XdndFinished") {
                    result->finishedCame = true;
                    result->finishedAccepted = (e.xclient.data.l[1] & 1) != 0;
                    result->finishedAction = name(static_cast<Atom>(e.xclient.data.l[2]));
                }
            }
        }
    }
};

// A target that records what it is told and reads the files or picture when entered and dropped.
class RecordingTarget : public IDropTarget
{
  public:
    // The counts are kept but nothing is deleted at zero, because the tests hold the target as a
    // fixture member and not on the heap.
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT DragEnter(IDataObject* data, DWORD keys, POINTL at, DWORD* effect) override
    {
        calls.push_back("enter");
        enterKeys = keys;
        enterPoint = POINT{at.x, at.y};
        // Reading here and again in Drop lets a test check that the second read does not make the
        // source convert the data again.
        Read(data);
        *effect = Answer(keys);
        return S_OK;
    }
    HRESULT DragOver(DWORD keys, POINTL, DWORD* effect) override
    {
        calls.push_back("over");
        *effect = Answer(keys);
        return S_OK;
    }
    HRESULT DragLeave() override
    {
        calls.push_back("leave");
        return S_OK;
    }
    HRESULT Drop(IDataObject* data, DWORD keys, POINTL, DWORD* effect) override
    {
        calls.push_back("drop");
        Read(data);
        *effect = Answer(keys);
        return S_OK;
    }

    // Chooses the effect from the keys: Ctrl gives a copy, anything else a move. The requested X
    // action can therefore be followed through the key state to the effect and back to the action
    // the source is told.
    DWORD Answer(DWORD keys) const
    {
        if (refuse)
            return DROPEFFECT_NONE;
        return (keys & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
    }
    // Tries the three formats in turn. A format that is not available leaves its field as it was,
    // so a field still empty after a drag means that the format was never delivered.
    void Read(IDataObject* data)
    {
        FORMATETC files{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium{};
        if (data->GetData(&files, &medium) == S_OK) {
            HDROP drop = static_cast<HDROP>(medium.hGlobal);
            names.clear();
            // The index 0xFFFFFFFF asks for the number of files instead of a name.
            UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
            for (UINT i = 0; i < count; ++i) {
                char name[MAX_PATH] = {};
                DragQueryFileA(drop, i, name, MAX_PATH);
                names.push_back(name);
            }
            // Every successful GetData is paired with a release before the medium is used again,
            // otherwise the block handed over would leak.
            ReleaseStgMedium(&medium);
        }
        FORMATETC dib{CF_DIB, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        if (data->GetData(&dib, &medium) == S_OK) {
            const auto* bytes = static_cast<const uint8_t*>(GlobalLock(medium.hGlobal));
            // Copies the whole block, so comparing it with the original picture also checks that
            // the block has the exact size.
            picture.assign(bytes, bytes + GlobalSize(medium.hGlobal));
            GlobalUnlock(medium.hGlobal);
            ReleaseStgMedium(&medium);
        }
        // Registering a name again returns the same number, so the format is found by its name
        // alone. Registered formats lie between 0xC000 and 0xFFFF and fit the 16 bits of
        // CLIPFORMAT.
        const UINT png = RegisterClipboardFormatA("image/png");
        FORMATETC other{static_cast<CLIPFORMAT>(png), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        if (data->GetData(&other, &medium) == S_OK) {
            const auto* bytes = static_cast<const char*>(GlobalLock(medium.hGlobal));
            pngBytes.assign(bytes, bytes + GlobalSize(medium.hGlobal));
            GlobalUnlock(medium.hGlobal);
            ReleaseStgMedium(&medium);
        }
    }

    ULONG refs = 1;
    // Consulted on every answer, so a test may change it between two drags without registering the
    // target again.
    bool refuse = false;
    std::vector<std::string> calls;
    DWORD enterKeys = 0;
    POINT enterPoint{};
    std::vector<std::string> names;
    std::vector<uint8_t> picture;
    std::string pngBytes;
};

// Global because the window procedure has no way to the fixture. SetUp empties the list so that
// one test does not see the files of another.
std::vector<std::string> g_droppedFiles;
POINT g_dropPoint{-1, -1};

LRESULT CALLBACK DropWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DROPFILES) {
        // The message hands the drop handle over to the window, which has to free it with
        // DragFinish once the names and the point have been read.
        HDROP drop = reinterpret_cast<HDROP>(wParam);
        DragQueryPoint(drop, &g_dropPoint);
        UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            char name[MAX_PATH] = {};
            DragQueryFileA(drop, i, name, MAX_PATH);
            g_droppedFiles.push_back(name);
        }
        DragFinish(drop);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Gives each test a visible popup at a known place on the private server, together with its X
// window id, which the peer needs to address its messages.
class X11Drag : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::string whyNot;
        m_server = shared_server(&whyNot);
        // Without a server the tests are skipped and not failed, and the reason is shown.
        if (m_server.empty())
            GTEST_SKIP() << whyNot;
        WNDCLASSA cls{};
        cls.lpfnWndProc = DropWindowProc;
        cls.lpszClassName = "X11DragWindow";
        // Runs before every test, so the class may already be registered. The result is not
        // checked here; the assertion on the window below covers it.
        RegisterClassA(&cls);
        // The window covers x from 40 to 239 and y from 50 to 199, so the root point (100, 100)
        // used by the drags lies inside it.
        m_window = CreateWindowExA(0, "X11DragWindow", "drop here", WS_POPUP | WS_VISIBLE, 40, 50,
                                   200, 150, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_window, nullptr);
        g_droppedFiles.clear();
        kinemo::display::x11_sync();
        kinemo::display::testing::XHand hand(m_server);
        // Looks the window up by a point on the screen, so a window that was created but is not
        // shown there fails here and not later as an unanswered drag.
        m_xid = hand.window_at(100, 100);
        ASSERT_NE(m_xid, 0u) << "the window is not on the screen";
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp has skipped or failed, and then there may be no window.
        // The registration is revoked while the window still exists.
        if (m_window) {
            RevokeDragDrop(m_window);
            DestroyWindow(m_window);
        }
        kinemo::display::testing::pump();
    }

    // Runs the peer's drag on a thread of its own while this thread pumps its messages.
    PeerResult Drag(const std::map<std::string, std::string>& data, bool move, int version = 5,
                    bool drop = true, std::chrono::milliseconds patience = std::chrono::seconds(5))
    {
        PeerResult result;
        std::atomic<bool> done{false};
        std::thread peer([&] {
            // The source is created, used and destroyed on this thread, so its X connection is
            // never shared between threads.
            DragPeer source(m_server);
            source.patience = patience;
            if (source.ok())
                result = source.drag(m_xid, POINT{100, 100}, data, move, version, drop);
            // Set even if the connection failed, so the pumping thread does not wait for a drag
            // that never started. The test then sees a result with nothing in it.
            done = true;
        });
        // The window's messages are handled on this thread. If it only waited for the join, nobody
        // would answer the peer.
        pump_until([&] { return done.load(); });
        // The peer writes the result without a lock, so it may be read only after the join.
        peer.join();
        kinemo::display::testing::pump();
        return result;
    }

    std::string m_server;
    // Members are destroyed after TearDown, where the registration is revoked. A target local to
    // the test body would be gone by then.
    RecordingTarget m_target; // outlives the window's registration
    HWND m_window = nullptr;
    unsigned long m_xid = 0;
};

TEST_F(X11Drag, FilesDroppedByAnotherProgramReachTheTargetReadOnce)
{
    RecordingTarget& target = m_target;
    ASSERT_EQ(RegisterDragDrop(m_window, &target), S_OK);
    PeerResult seen =
        Drag({{"text/uri-list", "file:///tmp/walk%201.gif\r\nfile:///tmp/b.png\r\n"}}, false);
    // The single position shows up as the enter, so no "over" comes before the drop.
    EXPECT_EQ(target.calls, (std::vector<std::string>{"enter", "drop"}));
    // The escape %20 in the first address has to arrive as a space, and the CRLF after the last
    // address must not add an empty name.
    EXPECT_EQ(target.names, (std::vector<std::string>{"/tmp/walk 1.gif", "/tmp/b.png"}));
    EXPECT_EQ(target.enterPoint.x, 100);
    EXPECT_EQ(target.enterPoint.y, 100);
    EXPECT_EQ(target.enterKeys, DWORD(MK_LBUTTON | MK_CONTROL)) << "a copy is asked as Ctrl";
    EXPECT_TRUE(seen.statusCame);
    EXPECT_TRUE(seen.accepted);
    EXPECT_EQ(seen.statusAction, "XdndActionCopy");
    EXPECT_TRUE(seen.finishedCame);
    EXPECT_TRUE(seen.finishedAccepted);
    EXPECT_EQ(seen.finishedAction, "XdndActionCopy");
    EXPECT_EQ(seen.requests["text/uri-list"], 1) << "read at the enter and the drop, fetched once";
}

TEST_F(X11Drag, APictureArrivesAsACheckedDibAndOtherTypesByTheirNames)
{
    RecordingTarget& target = m_target;
    ASSERT_EQ(RegisterDragDrop(m_window, &target), S_OK);
    const std::vector<uint8_t> dib = kinemo::display::testing::pattern_dib(6, 4);
    // The bitmap file wraps the same picture, so the target should get back exactly the bytes of
    // dib once the file header has been taken off.
    const std::vector<uint8_t> bmp = kinemo::display::bmp_file_from_dib(dib);
    PeerResult seen = Drag({{"image/bmp", std::string(bmp.begin(), bmp.end())},
                            {"image/png", std::string("\x89PNG\r\n\x1a\n", 8)},
                            {"text/plain", "x"},
                            {"application/x-other", "y"}},
                           true);
    EXPECT_EQ(target.picture, dib);
    EXPECT_EQ(target.pngBytes, std::string("\x89PNG\r\n\x1a\n", 8)) << "four types: a type list";
    EXPECT_EQ(target.enterKeys, DWORD(MK_LBUTTON)) << "a move is asked without Ctrl";
    EXPECT_EQ(seen.statusAction, "XdndActionMove");
    EXPECT_EQ(seen.finishedAction, "XdndActionMove");
    // Uses count, since operator[] would insert the entry it is looking for. The target asks for
    // files as well, but a type that was not offered must not be requested from the source.
    EXPECT_EQ(seen.requests.count("text/uri-list"), 0u);
}

TEST_F(X11Drag, AMalformedPictureIsNotHandedOn)
{
    RecordingTarget& target = m_target;
    ASSERT_EQ(RegisterDragDrop(m_window, &target), S_OK);
    // Six bytes are fewer than the 14 of a bitmap file header, so no picture can be made of them.
    Drag({{"image/bmp", std::string("BM\xff\xff\xff\x7f", 6)}}, false);
    EXPECT_TRUE(target.picture.empty());
    // The drag itself still runs its course; only the request for the picture fails.
    EXPECT_EQ(target.calls, (std::vector<std::string>{"enter", "drop"}));
}

TEST_F(X11Drag, ARefusingTargetAndALeaveAreTold)
{
    RecordingTarget& target = m_target;
    target.refuse = true;
    ASSERT_EQ(RegisterDragDrop(m_window, &target), S_OK);
    PeerResult refused = Drag({{"text/uri-list", "file:///tmp/a\r\n"}}, false);
    EXPECT_TRUE(refused.statusCame);
    EXPECT_FALSE(refused.accepted);
    EXPECT_TRUE(refused.finishedCame);
    EXPECT_FALSE(refused.finishedAccepted);
    // The source dropped all the same, but a target that refused gets a leave in place of the
    // drop, and the source a finish without acceptance.
    EXPECT_EQ(target.calls, (std::vector<std::string>{"enter", "leave"}));

    // The same window and registration serve the second drag, so the calls of the first are
    // cleared to keep the lists apart.
    target.calls.clear();
    target.refuse = false;
    PeerResult left = Drag({{"text/uri-list", "file:///tmp/a\r\n"}}, false, 5, false);
    EXPECT_TRUE(left.accepted);
    // No drop was sent, so there is nothing to finish, although the target had accepted.
    EXPECT_FALSE(left.finishedCame);
    EXPECT_EQ(target.calls, (std::vector<std::string>{"enter", "leave"}));
}

TEST_F(X11Drag, AWindowThatAcceptsFilesGetsThemAsWmDropFiles)
{
    // No drop target is registered in this test, so the files can arrive only through the window
    // message.
    DragAcceptFiles(m_window, TRUE);
    PeerResult seen = Drag({{"text/uri-list", "file:///tmp/one.gif\r\n"}}, false);
    EXPECT_EQ(g_droppedFiles, (std::vector<std::string>{"/tmp/one.gif"}));
    // The window's corner is at (40, 50), so the root point (100, 100) becomes (60, 50).
    EXPECT_EQ(g_dropPoint.x, 60) << "the last position, in the window's client coordinates";
    EXPECT_EQ(g_dropPoint.y, 50);
    EXPECT_TRUE(seen.accepted);
    EXPECT_EQ(seen.finishedAction, "XdndActionCopy");
}

TEST_F(X11Drag, ASourceOfAnOldVersionIsNotAnswered)
{
    RecordingTarget& target = m_target;
    ASSERT_EQ(RegisterDragDrop(m_window, &target), S_OK);
    // Silence is the expected result, so the whole patience is always used up; 300 ms keeps that
    // short. Leaving instead of dropping avoids a second wait.
    PeerResult seen = Drag({{"text/uri-list", "file:///tmp/a\r\n"}}, false, 2, false,
                           std::chrono::milliseconds(300));
    EXPECT_FALSE(seen.statusCame);
    EXPECT_TRUE(target.calls.empty());
}

// A GTK program of the desktop dragging onto our window, the pointer moved by XTest.
class X11DragFromGtk : public X11Drag
{
  protected:
    void SetUp() override
    {
        X11Drag::SetUp();
        // A skip or a fatal failure returns only from the base SetUp, so it has to be checked
        // before going on here.
        if (IsSkipped() || HasFatalFailure())
            return;
        m_python = "/usr/bin/python3";
        if (access(m_python.c_str(), X_OK) != 0)
            GTEST_SKIP() << "python3 is not installed";
        ChildProgram probe;
        // Importing the modules in a child process is the check itself: a missing package makes
        // the interpreter exit with a nonzero code.
        if (!probe.start(
                {m_python, "-c",
                 "import gi; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk"},
                Scratch("probe.out").string()) ||
            probe.finish() != 0)
            GTEST_SKIP() << "python3-gi with gir1.2-gtk-3.0 is not installed";
    }

    // Starts the peer, waits for its window, drags from it to our window and releases there.
    // The peer's output: its "end" line names the action GTK saw.
    std::string DragFromPeer(const std::vector<std::string>& arguments, RecordingTarget* target)
    {
        std::vector<std::string> argv{m_python,
                                      std::string(KINEMO_DISPLAY_TESTS_DIR) + "/gtk_drag_peer.py"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const auto output = Scratch("peer.out");
        ChildProgram peer;
        // The function returns a string and the ASSERT macros need a void function, so failures
        // are recorded here and the run goes on.
        EXPECT_TRUE(peer.start(argv, output.string()));
        kinemo::display::testing::XHand hand(m_server);
        EXPECT_TRUE(hand.ok());
        unsigned long peerWindow = 0;
        // Waits for both signs, because the window may show before the program says it is ready.
        // The hand and the output file are asked again on each round.
        pump_until([&] {
            peerWindow = hand.window_named("kinemo-drag-peer");
            return peerWindow != 0 && ReadText(output).find("ready") != std::string::npos;
        });
        EXPECT_NE(peerWindow, 0u) << "the GTK window did not show";
        RECT rect{};
        bool overrideRedirect = false;
        hand.window_rect(peerWindow, &rect, &overrideRedirect);
        // The press goes to the middle of the peer's window, which is found from its actual place
        // on the screen.
        const POINT from{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        hand.move(from.x, from.y);
        hand.button(true);
        // In steps, pumping, so that both programs follow the pointer.
        const POINT to{100, 100};
        for (int step = 1; step <= 30; ++step) {
            // The multiplication comes before the division, so rounding does not add up and step
            // 30 lands exactly on the goal. From x = 400, step 1 gives 400 - 300 / 30 = 390.
            hand.move(from.x + (to.x - from.x) * step / 30, from.y + (to.y - from.y) * step / 30);
            for (int i = 0; i < 4; ++i) {
                kinemo::display::testing::pump();
                usleep(3000);
            }
        }
        // The button is released only after our target has been called. An earlier release could
        // end the drag before our window had been entered.
        pump_until([&] { return !target->calls.empty(); });
        hand.button(false);
        pump_until([&] { return ReadText(output).find("end") != std::string::npos; });
        peer.finish(5);
        return ReadText(output);
    }

  public:
    // Public and static because the test of a drop into a GTK program uses it too, from a fixture
    // that does not derive from this one.
    static std::filesystem::path Scratch(const char* name)
    {
        // An empty KINEMO_HOME counts as unset, and the folder then goes under the test
        // framework's temporary directory.
        const char* home = std::getenv("KINEMO_HOME");
        std::filesystem::path folder =
            std::filesystem::path(home && *home ? home : ::testing::TempDir()) / "x11_drag";
        std::filesystem::create_directories(folder);
        return folder / name;
    }
    static std::string ReadText(const std::filesystem::path& path)
    {
        // A file that is missing yields an empty string, so the output can be polled before the
        // peer has written anything.
        std::ifstream in(path);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

  protected:
    std::string m_python;
};

TEST_F(X11DragFromGtk, FilesFromAGtkProgramArriveAsAFileList)
{
    ASSERT_EQ(RegisterDragDrop(m_window, &m_target), S_OK);
    const std::string said =
        DragFromPeer({"files", "file:///tmp/walk%201.gif", "file:///tmp/b.png"}, &m_target);
    EXPECT_EQ(m_target.names, (std::vector<std::string>{"/tmp/walk 1.gif", "/tmp/b.png"}));
    ASSERT_FALSE(m_target.calls.empty());
    // Only the first and last calls are fixed. How many "over" calls lie between them depends on
    // how the pointer's steps are delivered.
    EXPECT_EQ(m_target.calls.front(), "enter");
    EXPECT_EQ(m_target.calls.back(), "drop");
    EXPECT_NE(said.find("end"), std::string::npos) << said;
    EXPECT_NE(said.find("COPY"), std::string::npos) << "GTK saw the copy: " << said;
}

TEST_F(X11DragFromGtk, APictureFromAGtkProgramArrivesAsADib)
{
    // A 3 x 2 picture GTK loads and offers among its image types.
    const std::vector<uint8_t> dib = kinemo::display::testing::pattern_dib(3, 2);
    std::vector<uint8_t> bmp = kinemo::display::bmp_file_from_dib(dib);
    const auto file = Scratch("peer.bmp");
    {
        // The inner block closes the stream, so the whole picture is on disk before the peer opens
        // it.
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
    }
    ASSERT_EQ(RegisterDragDrop(m_window, &m_target), S_OK);
    DragFromPeer({"image", file.string()}, &m_target);
    // Fatal, because the header is read straight from these bytes below.
    ASSERT_GE(m_target.picture.size(), sizeof(BITMAPINFOHEADER));
    const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(m_target.picture.data());
    EXPECT_EQ(header->biWidth, 3);
    // The sign of the height gives only the order of the rows, and either order is accepted.
    EXPECT_EQ(std::abs(header->biHeight), 2);
}

// ---- Our drags over another program -----------------------------------------------------------

// Another program's window that takes drops: it answers every position with the copy action,
// and at the drop reads each type it was offered from the drag's selection.
class DropPeer : public PeerConnection
{
  public:
    DropPeer(const std::string& server, RECT at) : PeerConnection(server)
    {
        if (!m_x)
            return;
        m_window = XCreateSimpleWindow(m_x, DefaultRootWindow(m_x), at.left, at.top,
                                       at.right - at.left, at.bottom - at.top, 0, 0, 0xFFFFFF);
        XSetWindowAttributes a{};
        // Set before the window is mapped, so a window manager does not place or frame it and it
        // stays at the coordinates the test aims for.
        a.override_redirect = True;
        XChangeWindowAttributes(m_x, m_window, CWOverrideRedirect, &a);
        // Announces that the window takes drops and in which protocol version. It is a long
        // because Xlib expects format 32 data in that form, and it is in place before the window
        // appears.
        long version = 5;
        XChangeProperty(m_x, m_window, atom("XdndAware"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&version), 1);
        XMapRaised(m_x, m_window);
        XSync(m_x, False);
    }

    // These fields are filled by the thread that runs serve, so a test may read them only after
    // that thread has been joined.
    std::vector<std::string> types;
    std::vector<std::string> messages;
    std::map<std::string, std::string> received;
    std::string positionAction;

    // Serves the drag until it is dropped and read, or left, or the time is up.
    void serve(std::chrono::milliseconds patience)
    {
        const auto giveUp = std::chrono::steady_clock::now() + patience;
        while (std::chrono::steady_clock::now() < giveUp) {
            if (XPending(m_x) == 0) {
                usleep(2000);
                continue;
            }
            XEvent e;
            XNextEvent(m_x, &e);
            if (e.type != ClientMessage || e.xclient.format != 32)
                continue;
            const std::string type = name(e.xclient.message_type);
            // In each drag message handled here the first long is the source's window, which is
            // where the answers go.
            const ::Window source = static_cast<::Window>(e.xclient.data.l[0]);
            messages.push_back(type);
            if (type == "XdndEnter") {
                types.clear();
                // Bit 0 says that there are more than three types and that the list is in a
                // property on the source's window. Otherwise up to three types are in the message
                // itself and unused places are 0.
                if (e.xclient.data.l[1] & 1) {
                    Atom actual = 0;
                    int format = 0;
                    unsigned long count = 0, after = 0;
                    unsigned char* bytes = nullptr;
                    // The length is counted in 32 bit units, so at most 64 types are read.
                    XGetWindowProperty(m_x, source, atom("XdndTypeList"), 0, 64, False, XA_ATOM,
                                       &actual, &format, &count, &after, &bytes);
                    for (unsigned long k = 0; bytes && k < count; ++k)
                        types.push_back(name(reinterpret_cast<Atom*>(bytes)[k]));
                    if (bytes)
                        XFree(bytes);
                } else {
                    for (int k = 2; k < 5; ++k)
                        if (e.xclient.data.l[k])
                            types.push_back(name(static_cast<Atom>(e.xclient.data.l[k])));
                }
            } else if (type == "XdndPosition") {
                positionAction = name(static_cast<Atom>(e.xclient.data.l[4]));
                // Bit 0 accepts the drop. Bit 1 asks for positions to go on within the rectangle
                // as well, which is left empty by the two zeros.
                long status[5] = {static_cast<long>(m_window), 1 | 2, 0, 0,
                                  static_cast<long>(atom("XdndActionCopy"))};
                send(source, "XdndStatus", status);
            } else if (type == "XdndLeave") {
                return;
            } else if (type == "XdndDrop") {
                // All types are read before the finish is sent, since the source may give up its
                // data once it has been told that the drop is done. The conversions use the time
                // stamp of the drop.
                for (const std::string& t : types)
                    received[t] = convert(t, static_cast<::Time>(e.xclient.data.l[2]));
                long finished[5] = {static_cast<long>(m_window), 1,
                                    static_cast<long>(atom("XdndActionCopy")), 0, 0};
                send(source, "XdndFinished", finished);
                return;
            }
        }
    }

  private:
    std::string convert(const std::string& type, ::Time time)
    {
        const Atom property = atom("PEER_DROP");
        XConvertSelection(m_x, atom("XdndSelection"), atom(type.c_str()), property, m_window, time);
        XSync(m_x, False);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < giveUp) {
            XEvent e;
            // Takes only the selection's answer out of the queue and leaves other events for
            // serve.
            if (!XCheckTypedWindowEvent(m_x, m_window, SelectionNotify, &e)) {
                usleep(2000);
                continue;
            }
            // Property 0 means that the owner refused the type. The word returned lands in
            // received, so a failed comparison shows what happened.
            if (e.xselection.property == 0)
                return "refused";
            Atom actual = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* bytes = nullptr;
            // Reads up to 1 << 20 units of 4 bytes, which is 4 MiB, and removes the property after
            // a complete read so that the next type does not meet old data.
            XGetWindowProperty(m_x, m_window, property, 0, 1 << 20, True, AnyPropertyType, &actual,
                               &format, &count, &after, &bytes);
            std::string got(reinterpret_cast<char*>(bytes), bytes ? count : 0);
            if (bytes)
                XFree(bytes);
            return got;
        }
        return "no answer";
    }
};

// What the program drags out: a file list and a picture, each rendered when asked.
class OutgoingData : public IDataObject
{
  public:
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        *medium = STGMEDIUM{};
        if (format->cfFormat == CF_HDROP) {
            // Counts every rendering, so a test can tell whether the data was produced just once.
            ++renders["files"];
            // One name has a space, so the list that arrives also shows whether it was escaped.
            const char* names[] = {"/tmp/frame 1.png", "/tmp/frame2.png"};
            medium->hGlobal = KinemoMakeDropFiles(names, 2, POINT{0, 0}, FALSE);
        } else if (format->cfFormat == CF_DIB) {
            ++renders["dib"];
            // Each call makes a new block. The medium was zeroed and names no other owner, so
            // whoever releases it frees the block.
            HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, dib.size());
            std::memcpy(GlobalLock(h), dib.data(), dib.size());
            GlobalUnlock(h);
            medium->hGlobal = h;
        } else {
            return DV_E_FORMATETC;
        }
        medium->tymed = TYMED_HGLOBAL;
        return S_OK;
    }
    HRESULT QueryGetData(FORMATETC* format) override
    {
        return format->cfFormat == CF_HDROP || format->cfFormat == CF_DIB ? S_OK : DV_E_FORMATETC;
    }
    // With no enumeration to fall back on, a caller learns the formats only by asking for each
    // one.
    HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }

    ULONG refs = 1;
    std::vector<uint8_t> dib = kinemo::display::testing::pattern_dib(5, 3);
    std::map<std::string, int> renders;
};

class OutgoingSource : public IDropSource
{
  public:
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT QueryContinueDrag(BOOL escape, DWORD keys) override
    {
        // Escape is looked at first, so it cancels even if the button goes up at the same time.
        // Otherwise the drag lasts as long as the left button is held and its release is the drop.
        if (escape)
            return DRAGDROP_S_CANCEL;
        return (keys & MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
    }
    HRESULT GiveFeedback(DWORD effect) override
    {
        effects.push_back(effect);
        return DRAGDROP_S_USEDEFAULTCURSORS;
    }
    ULONG refs = 1;
    std::vector<DWORD> effects;
};

// Lives in the test body, with g_outgoing pointing to it only while the drag runs. The test resets
// the pointer before this object goes away.
struct OutgoingDrag
{
    OutgoingData data;
    OutgoingSource source;
    bool ran = false;
    // Starts as a failure, so a drag that never ran cannot pass for a successful one.
    HRESULT answer = E_FAIL;
    DWORD effect = 0;
};
OutgoingDrag* g_outgoing = nullptr;

LRESULT CALLBACK DragOutProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_LBUTTONDOWN && g_outgoing && !g_outgoing->ran) {
        // Set before DoDragDrop, which handles messages in its own loop and returns only when the
        // drag is over. Another press arriving meanwhile must not start a second drag.
        g_outgoing->ran = true;
        SetCapture(window);
        g_outgoing->answer = DoDragDrop(&g_outgoing->data, &g_outgoing->source,
                                        DROPEFFECT_COPY | DROPEFFECT_MOVE, &g_outgoing->effect);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

class X11DragOut : public X11Drag
{
  protected:
    // Presses on our window, moves over the peer's and releases there, the pointer driven from
    // a thread of its own while this one runs the drag loop.
    void DragToPeer(const std::function<bool()>& peerDone, POINT to)
    {
        WNDCLASSA cls{};
        cls.lpfnWndProc = DragOutProc;
        cls.lpszClassName = "X11DragOutWindow";
        RegisterClassA(&cls);
        // Covers x from 40 to 159 and y from 250 to 329, below the fixture's own window, so the
        // press at (80, 280) lands here.
        HWND window =
            CreateWindowExA(0, "X11DragOutWindow", "drag from here", WS_POPUP | WS_VISIBLE, 40, 250,
                            120, 80, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        kinemo::display::x11_sync();
        std::atomic<bool> handDone{false};
        // The press makes this window's procedure enter the drag loop on the main thread, which
        // stays there until the button goes up. The moves and the release therefore have to come
        // from another thread.
        std::thread driving([&] {
            kinemo::display::testing::XHand hand(m_server);
            hand.move(80, 280);
            // The pauses give the program time to see the pointer arrive before the press, and to
            // start the drag before the pointer moves on.
            usleep(100000);
            hand.button(true);
            usleep(200000);
            for (int step = 1; step <= 20; ++step) {
                // Step 20 lands exactly on the goal. With a goal of (480, 360), step 1 goes to
                // (100, 284).
                hand.move(80 + (to.x - 80) * step / 20, 280 + (to.y - 280) * step / 20);
                usleep(20000);
            }
            // Leaves time for the last position to be answered before the release, so that the
            // drop meets an accepted target.
            usleep(200000);
            hand.button(false);
            handDone = true;
        });
        // Pumping goes on after the release until the peer is done too, because the peer may still
        // be asking this program for the data.
        pump_until([&] { return handDone && peerDone(); });
        driving.join();
        kinemo::display::testing::pump();
        DestroyWindow(window);
    }
    void DragToPeer(DropPeer* peer, POINT to)
    {
        std::atomic<bool> peerDone{false};
        std::thread serving([&] {
            // The limit also ends a drag that never reaches the peer. The hand's own sleeps add up
            // to about 0.9 seconds, so 8 leave ample room.
            peer->serve(std::chrono::seconds(8));
            peerDone = true;
        });
        DragToPeer([&] { return peerDone.load(); }, to);
        // The peer's fields are read by the test next, so its thread must have ended.
        serving.join();
    }
};

TEST_F(X11DragOut, AFileListAndAPictureGoToAnotherProgramAsACopy)
{
    // The window spans 400 to 560 by 300 to 420, which puts its middle at the goal (480, 360).
    DropPeer peer(m_server, RECT{400, 300, 560, 420});
    ASSERT_TRUE(peer.ok());
    OutgoingDrag drag;
    g_outgoing = &drag;
    DragToPeer(&peer, POINT{480, 360});
    g_outgoing = nullptr;
    ASSERT_TRUE(drag.ran);
    EXPECT_EQ(drag.answer, DRAGDROP_S_DROP);
    EXPECT_EQ(drag.effect, DWORD(DROPEFFECT_COPY)) << "never a move into another program";
    EXPECT_EQ(peer.types, (std::vector<std::string>{"image/bmp", "text/uri-list"}));
    EXPECT_EQ(peer.positionAction, "XdndActionCopy");
    // Fatal, because the received data checked below exists only if the exchange got as far as the
    // drop.
    ASSERT_EQ(peer.messages.back(), "XdndDrop");
    EXPECT_EQ(peer.received["text/uri-list"],
              "file:///tmp/frame%201.png\r\nfile:///tmp/frame2.png\r\n");
    const std::vector<uint8_t> bmp = kinemo::display::bmp_file_from_dib(drag.data.dib);
    EXPECT_EQ(peer.received["image/bmp"], std::string(bmp.begin(), bmp.end()));
    EXPECT_EQ(drag.data.renders["files"], 1) << "rendered when the other program asked";
    EXPECT_EQ(drag.data.renders["dib"], 1);
    // Looks through the whole list, since feedback given before the pointer reached the peer may
    // hold other effects.
    EXPECT_NE(
        std::find(drag.source.effects.begin(), drag.source.effects.end(), DWORD(DROPEFFECT_COPY)),
        drag.source.effects.end())
        << "the peer's acceptance reached the source's feedback";
}

// Our drag into a GTK program that takes file lists and pictures.
TEST_F(X11DragOut, AGtkProgramTakesTheDroppedFileList)
{
    const std::string python = "/usr/bin/python3";
    ChildProgram probe;
    // The conditions run from left to right, so the interpreter is started only if it exists and
    // its exit code is read only if it started.
    if (access(python.c_str(), X_OK) != 0 ||
        !probe.start({python, "-c",
                      "import gi; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk"},
                     X11DragFromGtk::Scratch("probe.out").string()) ||
        probe.finish() != 0)
        GTEST_SKIP() << "python3-gi with gir1.2-gtk-3.0 is not installed";
    const auto output = X11DragFromGtk::Scratch("target.out");
    ChildProgram peer;
    ASSERT_TRUE(
        peer.start({python, std::string(KINEMO_DISPLAY_TESTS_DIR) + "/gtk_drag_peer.py", "target"},
                   output.string()));
    kinemo::display::testing::XHand hand(m_server);
    unsigned long peerWindow = 0;
    pump_until([&] {
        peerWindow = hand.window_named("kinemo-drag-peer");
        return peerWindow != 0 &&
               X11DragFromGtk::ReadText(output).find("ready") != std::string::npos;
    });
    ASSERT_NE(peerWindow, 0u) << "the GTK window did not show";
    RECT rect{};
    bool overrideRedirect = false;
    hand.window_rect(peerWindow, &rect, &overrideRedirect);
    OutgoingDrag drag;
    g_outgoing = &drag;
    // The peer writes its "action" line to its output, which is the only sign of its progress this
    // program can see, so the file is polled for it.
    DragToPeer([&] { return X11DragFromGtk::ReadText(output).find("action") != std::string::npos; },
               POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
    g_outgoing = nullptr;
    const std::string said = X11DragFromGtk::ReadText(output);
    EXPECT_NE(said.find("uris file:///tmp/frame%201.png file:///tmp/frame2.png"), std::string::npos)
        << said;
    EXPECT_NE(said.find("action <flags GDK_ACTION_COPY"), std::string::npos) << said;
    EXPECT_EQ(drag.answer, DRAGDROP_S_DROP);
    EXPECT_EQ(drag.effect, DWORD(DROPEFFECT_COPY));
}

} // namespace
