// The X11 display's side of drags by other programs (XDND): our top-level windows say they take
// drops; the source's enter, positions, leave and drop go to the thread owning the window under
// the pointer, whose answers go back as XdndStatus and XdndFinished; the data is converted from
// XdndSelection only when a target reads it. Every message and property another program sends
// is read through the protocol's checked readers.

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

} // namespace kinemo::display
