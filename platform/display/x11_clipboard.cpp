// The X11 display's clipboard: the CLIPBOARD selection offered to other programs and read from
// them, with text as UTF-8 or Latin-1 and pictures as BMP files, also in pieces (INCR) both
// ways. Every length another program hands over is checked and bounded.

#include <algorithm>
#include <chrono>
#include <cstring>

#include "display/x11_display_private.h"
#include "winuser.h"

#include <X11/Xatom.h>

namespace kinemo::display {

namespace {

// The most another program may hand over as one clipboard item.
constexpr size_t kMaxTransfer = size_t(64) << 20;

} // namespace

bool X11Display::offer_clipboard(const ClipboardContents& contents)
{
    std::lock_guard lock(m_mutex);
    m_offer = contents;
    // The time of the request itself: a stale event time would lose to a newer owner's.
    XSetSelectionOwner(m_dpy, m_clipboard, m_selectionWindow, CurrentTime);
    m_offering = XGetSelectionOwner(m_dpy, m_clipboard) == m_selectionWindow;
    flush();
    return m_offering;
}

bool X11Display::foreign_clipboard(ClipboardContents* out)
{
    if (!out)
        return false;
    std::lock_guard one(m_transferMutex);
    ::Window owner;
    {
        std::lock_guard lock(m_mutex);
        owner = XGetSelectionOwner(m_dpy, m_clipboard);
        flush();
    }
    if (owner == 0 || owner == m_selectionWindow)
        return false;
    std::vector<uint8_t> list;
    Atom type = 0;
    if (!transfer(m_targets, &list, &type) || type != XA_ATOM || list.size() % sizeof(Atom))
        return false;
    std::vector<Atom> targets(list.size() / sizeof(Atom));
    std::memcpy(targets.data(), list.data(), list.size());
    auto offered = [&](Atom a) {
        return std::find(targets.begin(), targets.end(), a) != targets.end();
    };
    *out = ClipboardContents{};
    std::vector<uint8_t> data;
    if (offered(m_utf8) || offered(m_textPlainUtf8)) {
        if (transfer(offered(m_utf8) ? m_utf8 : m_textPlainUtf8, &data, &type)) {
            out->text = utf8_to_ansi(std::string(data.begin(), data.end()));
            out->hasText = true;
        }
    } else if (offered(XA_STRING) && transfer(XA_STRING, &data, &type)) {
        out->text = latin1_to_ansi(std::string(data.begin(), data.end()));
        out->hasText = true;
    }
    if (offered(m_imageBmp) && transfer(m_imageBmp, &data, &type)) {
        out->dib = dib_from_bmp_file(data.data(), data.size());
        out->hasDib = !out->dib.empty();
    }
    return out->hasText || out->hasDib;
}

void X11Display::selection_cleared(const XSelectionClearEvent& e)
{
    if (e.selection != m_clipboard)
        return;
    std::lock_guard lock(m_mutex);
    m_offering = false;
    m_offer = ClipboardContents{};
}

void X11Display::property_changed(const XPropertyEvent& e)
{
    if (e.window == m_selectionWindow && e.atom == m_transferProperty &&
        e.state == PropertyNewValue)
        transfer_arrived(false, 0, e.atom);
    else if (e.state == PropertyDelete)
        next_piece(e.window, e.atom);
}

// Asks the owner of the clipboard selection for one target and waits for the answer, a
// bounded time, also through an incremental transfer.
bool X11Display::transfer(Atom target, std::vector<uint8_t>* data, Atom* type)
{
    {
        std::lock_guard lock(m_transferStateMutex);
        m_transfer = Transfer{};
        m_transfer.target = target;
        m_transfer.pending = true;
    }
    {
        std::lock_guard lock(m_mutex);
        XDeleteProperty(m_dpy, m_selectionWindow, m_transferProperty);
        XConvertSelection(m_dpy, m_clipboard, target, m_transferProperty, m_selectionWindow,
                          CurrentTime);
        flush();
    }
    std::unique_lock lock(m_transferStateMutex);
    using clock = std::chrono::steady_clock;
    const auto quiet = std::chrono::milliseconds(1500);
    auto giveUp = clock::now() + quiet;
    uint64_t seen = m_transfer.progress;
    // Each piece of an incremental transfer restarts the wait; a silent owner ends it.
    // Meanwhile messages other threads send to this one are handled, so that a thread waiting
    // on this one does not wait out the transfer too; input stays queued.
    while (!m_transfer.done) {
        if (m_transferCv.wait_for(lock, std::chrono::milliseconds(10),
                                  [&] { return m_transfer.done || m_transfer.progress != seen; })) {
            seen = m_transfer.progress;
            giveUp = clock::now() + quiet;
            continue;
        }
        if (clock::now() > giveUp)
            break;
        lock.unlock();
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        lock.lock();
    }
    bool ok = m_transfer.done && m_transfer.ok;
    if (ok) {
        *data = std::move(m_transfer.data);
        *type = m_transfer.type;
    }
    m_transfer = Transfer{};
    return ok;
}

// Reads the transfer property whole (and deletes it); false when it is not there.
bool X11Display::read_property(std::vector<uint8_t>* out, Atom* type, int* format)
{
    out->clear();
    long offset = 0;
    for (;;) {
        Atom actual = 0;
        int actualFormat = 0;
        unsigned long count = 0, after = 0;
        unsigned char* bytes = nullptr;
        if (XGetWindowProperty(m_dpy, m_selectionWindow, m_transferProperty, offset, 1 << 20, False,
                               AnyPropertyType, &actual, &actualFormat, &count, &after,
                               &bytes) != Success)
            return false;
        if (actual == 0) {
            if (bytes)
                XFree(bytes);
            return false;
        }
        // Xlib hands 32-bit items as longs.
        size_t unit = actualFormat == 32 ? sizeof(long) : static_cast<size_t>(actualFormat / 8);
        size_t itemBytes = actualFormat == 32 ? 4 : unit;
        if (unit == 0 || out->size() + count * itemBytes > kMaxTransfer) {
            XFree(bytes);
            return false;
        }
        if (actualFormat == 32 && actual == XA_ATOM) {
            // Atoms stay in the client's own width for the caller.
            size_t at = out->size();
            out->resize(at + count * sizeof(Atom));
            std::memcpy(out->data() + at, bytes, count * sizeof(Atom));
        } else if (actualFormat == 32) {
            for (unsigned long i = 0; i < count; ++i) {
                uint32_t v = static_cast<uint32_t>(reinterpret_cast<long*>(bytes)[i]);
                const auto* b = reinterpret_cast<const uint8_t*>(&v);
                out->insert(out->end(), b, b + 4);
            }
        } else {
            out->insert(out->end(), bytes, bytes + count * unit);
        }
        XFree(bytes);
        *type = actual;
        *format = actualFormat;
        offset += static_cast<long>((count * itemBytes) / 4);
        if (after == 0)
            break;
        if ((count * itemBytes) % 4)
            return false; // a partial read that does not end on a 32-bit boundary
    }
    XDeleteProperty(m_dpy, m_selectionWindow, m_transferProperty);
    return true;
}

// The X thread: the owner answered our request, or sent the next piece.
void X11Display::transfer_arrived(bool notify, Atom target, Atom property)
{
    std::lock_guard lock(m_transferStateMutex);
    if (!m_transfer.pending)
        return;
    if (notify && target != m_transfer.target)
        return; // the answer to an earlier request that was given up
    // The owner's writing of the answer is seen before its notice; only the pieces of an
    // incremental transfer are read as they come.
    if (!notify && !m_transfer.incremental)
        return;
    std::vector<uint8_t> bytes;
    Atom type = 0;
    int format = 0;
    bool got = false;
    if (property != 0) {
        std::lock_guard x(m_mutex);
        got = read_property(&bytes, &type, &format);
        XFlush(m_dpy);
    }
    ++m_transfer.progress;
    if (notify) {
        if (!got) {
            m_transfer.done = true;
        } else if (type == m_incr) {
            m_transfer.incremental = true; // deleting the property asked for the pieces
        } else {
            m_transfer.data = std::move(bytes);
            m_transfer.type = type;
            m_transfer.ok = m_transfer.done = true;
        }
    } else if (m_transfer.incremental && got) {
        if (bytes.empty()) {
            m_transfer.ok = m_transfer.done = true;
        } else if (m_transfer.data.size() + bytes.size() > kMaxTransfer) {
            m_transfer.done = true;
        } else {
            m_transfer.data.insert(m_transfer.data.end(), bytes.begin(), bytes.end());
            m_transfer.type = type;
        }
    }
    m_transferCv.notify_all();
}

// The X thread: another program asks for the clipboard we own.
void X11Display::selection_request(const XSelectionRequestEvent& r)
{
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = r.display;
    reply.requestor = r.requestor;
    reply.selection = r.selection;
    reply.target = r.target;
    reply.time = r.time;
    reply.property = 0;
    Atom property = r.property ? r.property : r.target; // old clients name no property
    std::lock_guard lock(m_mutex);
    if (r.selection == m_clipboard && m_offering) {
        std::vector<uint8_t> data;
        Atom type = r.target;
        bool answer = true;
        if (r.target == m_targets) {
            std::vector<Atom> targets{m_targets};
            if (m_offer.hasText)
                targets.insert(targets.end(), {m_utf8, m_textPlainUtf8, XA_STRING, m_text});
            if (m_offer.hasDib)
                targets.push_back(m_imageBmp);
            XChangeProperty(m_dpy, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(targets.data()),
                            static_cast<int>(targets.size()));
            reply.property = property;
            answer = false;
        } else if (m_offer.hasText && (r.target == m_utf8 || r.target == m_textPlainUtf8)) {
            std::string text = ansi_to_utf8(m_offer.text);
            data.assign(text.begin(), text.end());
        } else if (m_offer.hasText && (r.target == XA_STRING || r.target == m_text)) {
            std::string text = ansi_to_latin1(m_offer.text);
            data.assign(text.begin(), text.end());
            type = XA_STRING;
        } else if (m_offer.hasDib && r.target == m_imageBmp) {
            data = bmp_file_from_dib(m_offer.dib);
            answer = !data.empty();
            if (!answer)
                reply.property = 0;
        } else {
            answer = false; // a target not offered (MULTIPLE among them) is refused
        }
        if (answer && data.size() <= kPieceBytes) {
            XChangeProperty(m_dpy, r.requestor, property, type, 8, PropModeReplace, data.data(),
                            static_cast<int>(data.size()));
            reply.property = property;
        } else if (answer) {
            // In pieces: the size first; each time the requestor deletes the property the
            // next piece follows, and an empty one ends it.
            if (m_outgoing.size() >= kMaxOutgoing)
                m_outgoing.erase(m_outgoing.begin());
            XSelectInput(m_dpy, r.requestor, PropertyChangeMask);
            long size = static_cast<long>(data.size());
            XChangeProperty(m_dpy, r.requestor, property, m_incr, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&size), 1);
            m_outgoing.push_back(Outgoing{r.requestor, property, type, std::move(data), 0});
            reply.property = property;
        }
    }
    XSendEvent(m_dpy, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    flush();
}

// A requestor took a piece of an incremental answer: the next one, or the empty end.
void X11Display::next_piece(::Window requestor, Atom property)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_outgoing.begin(); it != m_outgoing.end(); ++it) {
        if (it->requestor != requestor || it->property != property)
            continue;
        size_t n = std::min(kPieceBytes, it->data.size() - it->offset);
        XChangeProperty(m_dpy, requestor, property, it->type, 8, PropModeReplace,
                        it->data.data() + it->offset, static_cast<int>(n));
        it->offset += n;
        if (n == 0)
            m_outgoing.erase(it);
        flush();
        return;
    }
}

} // namespace kinemo::display
