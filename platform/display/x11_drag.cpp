// The X11 display's side of drags by other programs (XDND): our top-level windows say they take
// drops; the source's enter, positions, leave and drop go to the thread owning the window under
// the pointer, whose answers go back as XdndStatus and XdndFinished; the data is converted from
// XdndSelection only when a target reads it. Every message and property another program sends
// is read through the protocol's checked readers.

#include <algorithm>
#include <cstring>

#include "display/x11_display_private.h"
#include "display/xdnd_protocol.h"
#include "ole2.h"
#include "winuser.h"

#include <X11/Xatom.h>

namespace kinemo::display {

namespace {

// Longer atom names are no MIME type anyone offers.
constexpr size_t kMaxTypeName = 255;

} // namespace

void X11Display::make_drag_aware(::Window xid)
{
    long version = xdnd::kVersion;
    XChangeProperty(m_dpy, xid, m_xdndAware, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&version), 1);
}

std::string X11Display::atom_name(Atom atom)
{
    std::string name;
    char* text = XGetAtomName(m_dpy, atom);
    if (text) {
        if (std::strlen(text) <= kMaxTypeName)
            name = text;
        XFree(text);
    }
    return name;
}

void X11Display::send_to_source(::Window source, Atom type, const long data[5])
{
    XEvent reply{};
    reply.xclient.type = ClientMessage;
    reply.xclient.window = source;
    reply.xclient.message_type = type;
    reply.xclient.format = 32;
    for (int i = 0; i < 5; ++i)
        reply.xclient.data.l[i] = data[i];
    XSendEvent(m_dpy, source, False, NoEventMask, &reply);
    flush();
}

// The event thread: a message of the drag protocol sent to one of our windows.
void X11Display::drag_message(const XClientMessageEvent& e)
{
    if (e.format != 32)
        return;
    const long* data = e.data.l;
    if (e.window == m_selectionWindow) {
        // Answers to our own drag over another program.
        if (e.message_type == m_xdndStatus)
            drag_out_status(data);
        else if (e.message_type == m_xdndFinished)
            drag_out_finished(data);
        return;
    }
    if (e.message_type == m_xdndEnter) {
        xdnd::Enter enter;
        HWND top = nullptr;
        POINT origin{};
        if (!xdnd::read_enter(data, &enter) || !lookup(e.window, &top, &origin))
            return;
        user::ForeignDrag event;
        event.phase = user::ForeignDrag::Phase::enter;
        const DWORD thread = GetWindowThreadProcessId(top, nullptr);
        {
            std::lock_guard lock(m_mutex);
            std::vector<unsigned long> types = enter.types;
            if (enter.typeList) {
                Atom actual = 0;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char* bytes = nullptr;
                if (XGetWindowProperty(m_dpy, enter.source, m_xdndTypeList, 0, xdnd::kMaxTypes,
                                       False, XA_ATOM, &actual, &format, &count, &after,
                                       &bytes) == Success &&
                    actual == XA_ATOM && format == 32 && bytes)
                    types = xdnd::read_type_list(reinterpret_cast<const long*>(bytes), count);
                if (bytes)
                    XFree(bytes);
            }
            for (unsigned long type : types) {
                std::string name = atom_name(type);
                if (!name.empty())
                    event.types.push_back(std::move(name));
            }
            m_dragIn = DragIn{};
            m_dragIn.session = event.session = ++m_dragSessions;
            m_dragIn.source = enter.source;
            m_dragIn.target = e.window;
            m_dragIn.top = top;
            m_dragIn.thread = thread;
            m_dragIn.version = enter.version;
        }
        user::run_on_thread(thread, [event] { user::foreign_drag(event); });
        return;
    }

    user::ForeignDrag event;
    DWORD thread = 0;
    {
        std::lock_guard lock(m_mutex);
        DragIn& drag = m_dragIn;
        const ::Window source = static_cast<unsigned long>(data[0]) & 0xFFFFFFFFul;
        if (drag.session == 0 || drag.target != e.window || drag.source != source)
            return; // not the drag that entered this window
        event.session = drag.session;
        thread = drag.thread;
        if (e.message_type == m_xdndPosition) {
            xdnd::Position position;
            auto shown = m_windows.find(drag.top);
            if (!xdnd::read_position(data, &position) || drag.dropped || shown == m_windows.end())
                return;
            // Root coordinates into the layer's screen: the window's client origin there plus
            // the point within the X window.
            int x = 0, y = 0;
            ::Window child = 0;
            XTranslateCoordinates(m_dpy, m_root, e.window, position.x, position.y, &x, &y, &child);
            const Shown& s = shown->second;
            drag.time = position.time;
            event.phase = user::ForeignDrag::Phase::position;
            event.screen = POINT{s.rect.left + s.insets.left + x, s.rect.top + s.insets.top + y};
            event.copy = position.action != m_xdndActionMove;
        } else if (e.message_type == m_xdndLeave) {
            event.phase = user::ForeignDrag::Phase::leave;
            drag = DragIn{};
        } else if (e.message_type == m_xdndDrop) {
            unsigned long from = 0, time = 0;
            if (!xdnd::read_drop(data, &from, &time) || drag.dropped)
                return;
            if (time != 0)
                drag.time = time;
            drag.dropped = true;
            event.phase = user::ForeignDrag::Phase::drop;
        } else {
            return;
        }
    }
    if (user::run_on_thread(thread, [event] { user::foreign_drag(event); }))
        return;
    // The window's thread is gone: the source is told at once.
    if (event.phase == user::ForeignDrag::Phase::position)
        drag_status(event.session, DROPEFFECT_NONE);
    else if (event.phase == user::ForeignDrag::Phase::drop)
        drag_finished(event.session, DROPEFFECT_NONE);
}

// On the target's thread: what a drop at the last position would do.
void X11Display::drag_status(uint64_t session, unsigned long effect)
{
    std::lock_guard lock(m_mutex);
    if (session == 0 || m_dragIn.session != session || m_dragIn.dropped)
        return;
    const bool accept = effect != DROPEFFECT_NONE;
    const Atom action = (effect & DROPEFFECT_COPY) ? m_xdndActionCopy : m_xdndActionMove;
    long data[5];
    xdnd::write_status(data, m_dragIn.target, accept, action);
    send_to_source(m_dragIn.source, m_xdndStatus, data);
}

// On the target's thread: the drop is done, with the effect it had.
void X11Display::drag_finished(uint64_t session, unsigned long effect)
{
    std::lock_guard lock(m_mutex);
    if (session == 0 || m_dragIn.session != session)
        return;
    const bool accepted = effect != DROPEFFECT_NONE;
    const Atom action = (effect & DROPEFFECT_COPY) ? m_xdndActionCopy : m_xdndActionMove;
    long data[5];
    xdnd::write_finished(data, m_dragIn.target, accepted, action);
    // Version 5 tells whether the drop was taken; older sources read only the window.
    if (m_dragIn.version < 5)
        data[1] = data[2] = 0;
    send_to_source(m_dragIn.source, m_xdndFinished, data);
    m_dragIn = DragIn{};
}

// On the target's thread: one type of the dragged data, converted from XdndSelection now.
bool X11Display::drag_data(uint64_t session, const std::string& type, std::vector<uint8_t>* out)
{
    ::Time time;
    {
        std::lock_guard lock(m_mutex);
        if (session == 0 || m_dragIn.session != session || type.empty() ||
            type.size() > kMaxTypeName)
            return false;
        time = m_dragIn.time ? m_dragIn.time : CurrentTime;
    }
    std::lock_guard one(m_transferMutex);
    Atom target;
    {
        std::lock_guard lock(m_mutex);
        target = XInternAtom(m_dpy, type.c_str(), False);
    }
    Atom actual = 0;
    return transfer(target, out, &actual, m_xdndSelection, time);
}

// ---- Our drags over other programs -------------------------------------------------------------

// The window under a root point that takes drops: the deepest window there, or the nearest of
// its ancestors, with XdndAware of a version we speak; its proxy when it names one that
// confirms it. 0 when there is none or it is one of ours. m_mutex is held.
// The windows at a root point, the top-level (or its frame) first and the deepest last.
// m_mutex is held.
std::vector<::Window> X11Display::windows_at(int x, int y)
{
    ::Window from = m_root, child = 0;
    int wx = 0, wy = 0;
    std::vector<::Window> path;
    while (XTranslateCoordinates(m_dpy, m_root, from, x, y, &wx, &wy, &child) && child != 0 &&
           path.size() < 32) {
        path.push_back(child);
        from = child;
    }
    return path;
}

// m_mutex is held.
bool X11Display::ours(::Window xid) const
{
    for (const auto& [handle, shown] : m_windows)
        if (shown.xid == xid)
            return true;
    return xid == m_selectionWindow;
}

bool X11Display::foreign_at(POINT screen)
{
    std::lock_guard lock(m_mutex);
    for (::Window w : windows_at(screen.x, screen.y))
        if (ours(w))
            return false;
    return true;
}

::Window X11Display::drag_target_at(int x, int y, int* version, ::Window* proxy)
{
    const std::vector<::Window> path = windows_at(x, y);
    auto aware = [&](::Window w, int* v) {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* bytes = nullptr;
        bool found = false;
        if (XGetWindowProperty(m_dpy, w, m_xdndAware, 0, 1, False, XA_ATOM, &actual, &format,
                               &count, &after, &bytes) == Success &&
            actual == XA_ATOM && format == 32 && count == 1 && bytes) {
            *v = static_cast<int>(*reinterpret_cast<long*>(bytes) & 0xFF);
            found = *v >= xdnd::kOldestVersion;
        }
        if (bytes)
            XFree(bytes);
        return found;
    };
    auto proxy_of = [&](::Window w) -> ::Window {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* bytes = nullptr;
        ::Window named = 0;
        if (XGetWindowProperty(m_dpy, w, m_xdndProxy, 0, 1, False, XA_WINDOW, &actual, &format,
                               &count, &after, &bytes) == Success &&
            actual == XA_WINDOW && format == 32 && count == 1 && bytes)
            named = static_cast<::Window>(*reinterpret_cast<long*>(bytes) & 0xFFFFFFFFul);
        if (bytes)
            XFree(bytes);
        return named;
    };
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        int v = 0;
        if (ours(*it))
            return 0; // ours: the process's own drag loop has it
        ::Window through = proxy_of(*it);
        // A proxy counts when it names itself as its proxy too.
        if (through != 0 && proxy_of(through) != through)
            through = 0;
        if (!aware(through ? through : *it, &v))
            continue;
        *version = std::min(v, xdnd::kVersion);
        *proxy = through ? through : *it;
        return *it;
    }
    return 0;
}

// The pointer's last position to the target, asking for a copy; the next waits for its
// status. m_mutex is held.
void X11Display::send_drag_out_position()
{
    m_dragOut.waiting = true;
    send_drag_out(m_xdndPosition, 0,
                  (long(m_dragOut.x & 0xFFFF) << 16) | long(m_dragOut.y & 0xFFFF), CurrentTime,
                  static_cast<long>(m_xdndActionCopy));
}

// A message of our drag to the target under the pointer. m_mutex is held.
void X11Display::send_drag_out(Atom type, long l1, long l2, long l3, long l4)
{
    const long data[5] = {static_cast<long>(m_selectionWindow), l1, l2, l3, l4};
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = m_dragOut.target;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    for (int i = 0; i < 5; ++i)
        e.xclient.data.l[i] = data[i];
    XSendEvent(m_dpy, m_dragOut.proxy, False, NoEventMask, &e);
    flush();
}

bool X11Display::drag_out_begin(const std::vector<std::string>& types)
{
    const DWORD thread = GetCurrentThreadId();
    std::lock_guard lock(m_mutex);
    m_dragOut = DragOut{};
    for (const std::string& type : types)
        m_dragOut.types.push_back(XInternAtom(m_dpy, type.c_str(), False));
    XChangeProperty(m_dpy, m_selectionWindow, m_xdndTypeList, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(m_dragOut.types.data()),
                    static_cast<int>(m_dragOut.types.size()));
    XSetSelectionOwner(m_dpy, m_xdndSelection, m_selectionWindow, CurrentTime);
    m_dragOut.active = XGetSelectionOwner(m_dpy, m_xdndSelection) == m_selectionWindow;
    m_dragOut.thread = thread;
    flush();
    return m_dragOut.active;
}

unsigned long X11Display::drag_out_move(POINT screen)
{
    std::lock_guard lock(m_mutex);
    DragOut& d = m_dragOut;
    if (!d.active || d.dropped)
        return 0;
    int version = 0;
    ::Window proxy = 0;
    const ::Window target = drag_target_at(screen.x, screen.y, &version, &proxy);
    if (target != d.target) {
        if (d.target != 0)
            send_drag_out(m_xdndLeave, 0, 0, 0, 0);
        d.target = target;
        d.proxy = proxy;
        d.version = version;
        d.waiting = d.pending = d.accepted = false;
        if (target != 0) {
            long types[3] = {0, 0, 0};
            for (size_t i = 0; i < d.types.size() && i < 3; ++i)
                types[i] = static_cast<long>(d.types[i]);
            send_drag_out(m_xdndEnter, (long(version) << 24) | (d.types.size() > 3 ? 1 : 0),
                          types[0], types[1], types[2]);
        }
    }
    if (target == 0)
        return 0;
    d.x = screen.x;
    d.y = screen.y;
    // One position at a time: the next goes when this one is answered.
    if (d.waiting) {
        d.pending = true;
    } else {
        send_drag_out_position();
    }
    return d.accepted ? DROPEFFECT_COPY : 0;
}

// The event thread: the target's answer to a position.
void X11Display::drag_out_status(const long data[5])
{
    xdnd::Answer answer;
    std::lock_guard lock(m_mutex);
    DragOut& d = m_dragOut;
    if (!d.active || !xdnd::read_status(data, &answer) || answer.target != d.target)
        return;
    d.accepted = answer.accept;
    d.waiting = false;
    if (d.pending && !d.dropped) {
        d.pending = false;
        send_drag_out_position();
    }
}

// The event thread: the target is done with the drop.
void X11Display::drag_out_finished(const long data[5])
{
    DWORD thread = 0;
    {
        std::lock_guard lock(m_mutex);
        DragOut& d = m_dragOut;
        const ::Window from = static_cast<unsigned long>(data[0]) & 0xFFFFFFFFul;
        if (!d.active || !d.dropped || from != d.target)
            return;
        // Version 5 says whether it took the drop; older targets only that they are done.
        const bool taken = d.version < 5 || (data[1] & 1) != 0;
        d.effect = taken ? DROPEFFECT_COPY : 0;
        d.finished = true;
        thread = d.thread;
    }
    user::run_on_thread(thread, [] {}); // wakes the waiting drag loop
}

void X11Display::drag_out_leave()
{
    std::lock_guard lock(m_mutex);
    if (m_dragOut.active && m_dragOut.target != 0 && !m_dragOut.dropped)
        send_drag_out(m_xdndLeave, 0, 0, 0, 0);
    m_dragOut.target = 0;
    m_dragOut.accepted = m_dragOut.waiting = m_dragOut.pending = false;
}

bool X11Display::drag_out_drop()
{
    std::lock_guard lock(m_mutex);
    DragOut& d = m_dragOut;
    if (!d.active || d.target == 0)
        return false;
    if (!d.accepted) {
        send_drag_out(m_xdndLeave, 0, 0, 0, 0);
        d = DragOut{};
        return false;
    }
    d.dropped = true;
    send_drag_out(m_xdndDrop, 0, CurrentTime, 0, 0);
    return true;
}

bool X11Display::drag_out_done(unsigned long* effect)
{
    std::lock_guard lock(m_mutex);
    if (!m_dragOut.finished)
        return false;
    *effect = m_dragOut.effect;
    m_dragOut = DragOut{};
    return true;
}

// The event thread: the target asks for our drag's data. Answered on the dragging thread,
// which renders it then; false when it is not about our drag.
bool X11Display::drag_out_request(const XSelectionRequestEvent& r)
{
    const Request request{r.requestor, r.selection, r.target, r.property ? r.property : r.target,
                          r.time};
    DWORD thread = 0;
    std::string type;
    {
        std::lock_guard lock(m_mutex);
        if (!m_dragOut.active) {
            notify(request, 0);
            return true;
        }
        if (r.target == m_targets) {
            std::vector<Atom> targets{m_targets};
            targets.insert(targets.end(), m_dragOut.types.begin(), m_dragOut.types.end());
            XChangeProperty(m_dpy, r.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(targets.data()),
                            static_cast<int>(targets.size()));
            notify(request, request.property);
            return true;
        }
        if (std::find(m_dragOut.types.begin(), m_dragOut.types.end(), r.target) ==
            m_dragOut.types.end()) {
            notify(request, 0);
            return true;
        }
        thread = m_dragOut.thread;
    }
    type = atom_name(r.target);
    const bool queued = user::run_on_thread(thread, [request, type] {
        std::vector<uint8_t> bytes;
        const bool rendered = user::render_drag_out(type, &bytes);
        X11Display* display = live();
        if (!display)
            return;
        std::lock_guard lock(display->m_mutex);
        if (rendered)
            display->put_answer(request, request.target, std::move(bytes));
        else
            display->notify(request, 0);
    });
    if (!queued) {
        std::lock_guard lock(m_mutex);
        notify(request, 0);
    }
    return true;
}

} // namespace kinemo::display
