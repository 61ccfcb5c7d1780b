// The X11 display's clipboard: the CLIPBOARD selection offered to other programs and read from
// them, with text as UTF-8 or Latin-1 and pictures as BMP files, also in pieces (INCR) both
// ways. Every length another program hands over is checked and bounded.

#include <algorithm>
#include <chrono>
#include <cstring>

#include "display/x11_display_private.h"
#include "kinemo_uri_list.h"
#include "winuser.h"

#include <X11/Xatom.h>

namespace kinemo::display {

namespace {

// The most another program may hand over as one clipboard item.
constexpr size_t kMaxTransfer = size_t(64) << 20;

} // namespace

bool X11Display::offer_clipboard(const ClipboardOffer& offer)
{
    {
        // Another program taking it next is a new owner, even with the window it had before.
        std::lock_guard one(m_transferMutex);
        m_foreignOwner = 0;
    }
    std::lock_guard lock(m_mutex);
    m_offer = offer;
    // The time of the request itself: a stale event time would lose to a newer owner's.
    XSetSelectionOwner(m_dpy, m_clipboard, m_selectionWindow, CurrentTime);
    m_offering = XGetSelectionOwner(m_dpy, m_clipboard) == m_selectionWindow;
    flush();
    return m_offering;
}

bool X11Display::foreign_offer(ClipboardOffer* offer, uint64_t* generation)
{
    std::lock_guard one(m_transferMutex);
    ::Window owner;
    {
        // The notices of new owners the server sent before its answer are counted by now:
        // taken by the event thread (which counts them at once) or taken here.
        std::lock_guard lock(m_mutex);
        XLockDisplay(m_dpy);
        owner = XGetSelectionOwner(m_dpy, m_clipboard);
        XEvent e;
        while (m_xfixesEvent >= 0 &&
               XCheckTypedEvent(m_dpy, m_xfixesEvent + XFixesSelectionNotify, &e))
            ++m_ownerChanges;
        XUnlockDisplay(m_dpy);
    }
    if (owner == 0 || owner == m_selectionWindow) {
        m_foreignOwner = 0;
        m_ownerChangesSeen = m_ownerChanges.load();
        return false;
    }
    const uint64_t changes = m_ownerChanges.load();
    if (owner != m_foreignOwner || changes != m_ownerChangesSeen) {
        m_ownerChangesSeen = changes;
        // A new owner: its list of targets, once. An owner that does not answer offers
        // nothing, and is not asked again.
        m_foreignOwner = owner;
        ++m_foreignGeneration;
        m_foreignTargets.clear();
        std::vector<uint8_t> list;
        Atom type = 0;
        if (transfer(m_targets, &list, &type) && type == XA_ATOM &&
            list.size() % sizeof(Atom) == 0) {
            m_foreignTargets.resize(list.size() / sizeof(Atom));
            std::memcpy(m_foreignTargets.data(), list.data(), list.size());
        }
    }
    auto offered = [&](Atom a) {
        return std::find(m_foreignTargets.begin(), m_foreignTargets.end(), a) !=
               m_foreignTargets.end();
    };
    *offer = ClipboardOffer{};
    offer->text = offered(m_utf8) || offered(m_textPlainUtf8) || offered(XA_STRING);
    offer->dib = offered(m_imageBmp);
    offer->files = offered(m_uriList);
    *generation = m_foreignGeneration;
    return true;
}

bool X11Display::foreign_data(ClipboardKind kind, ClipboardContents* out)
{
    std::lock_guard one(m_transferMutex);
    {
        std::lock_guard lock(m_mutex);
        if (m_foreignOwner == 0 || XGetSelectionOwner(m_dpy, m_clipboard) != m_foreignOwner)
            return false; // the offer it was read from is gone
    }
    auto offered = [&](Atom a) {
        return std::find(m_foreignTargets.begin(), m_foreignTargets.end(), a) !=
               m_foreignTargets.end();
    };
    *out = ClipboardContents{};
    std::vector<uint8_t> data;
    Atom type = 0;
    switch (kind) {
    case ClipboardKind::text:
        if (offered(m_utf8) || offered(m_textPlainUtf8)) {
            if (transfer(offered(m_utf8) ? m_utf8 : m_textPlainUtf8, &data, &type)) {
                out->text = utf8_to_ansi(std::string(data.begin(), data.end()));
                out->hasText = true;
            }
        } else if (offered(XA_STRING) && transfer(XA_STRING, &data, &type)) {
            out->text = latin1_to_ansi(std::string(data.begin(), data.end()));
            out->hasText = true;
        }
        return out->hasText;
    case ClipboardKind::dib:
        if (offered(m_imageBmp) && transfer(m_imageBmp, &data, &type)) {
            out->dib = dib_from_bmp_file(data.data(), data.size());
            out->hasDib = !out->dib.empty();
        }
        return out->hasDib;
    case ClipboardKind::files:
        if (offered(m_uriList) && transfer(m_uriList, &data, &type)) {
            out->files = user::FilesFromUriList(
                std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
            out->hasFiles = !out->files.empty();
        }
        return out->hasFiles;
    }
    return false;
}

void X11Display::selection_cleared(const XSelectionClearEvent& e)
{
    if (e.selection != m_clipboard)
        return;
    std::lock_guard lock(m_mutex);
    m_offering = false;
    m_offer = ClipboardOffer{};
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
bool X11Display::transfer(Atom target, std::vector<uint8_t>* data, Atom* type, Atom selection,
                          ::Time time)
{
    if (selection == 0)
        selection = m_clipboard;
    {
        std::lock_guard lock(m_transferStateMutex);
        m_transfer = Transfer{};
        m_transfer.selection = selection;
        m_transfer.target = target;
        m_transfer.pending = true;
    }
    {
        std::lock_guard lock(m_mutex);
        XDeleteProperty(m_dpy, m_selectionWindow, m_transferProperty);
        XConvertSelection(m_dpy, selection, target, m_transferProperty, m_selectionWindow, time);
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
void X11Display::transfer_arrived(bool notify, Atom target, Atom property, Atom selection)
{
    std::lock_guard lock(m_transferStateMutex);
    if (!m_transfer.pending)
        return;
    if (notify &&
        (target != m_transfer.target || (selection != 0 && selection != m_transfer.selection)))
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

// The X thread: another program asks for the clipboard we own. The list of targets is
// answered at once; data is rendered on the thread of the offer, which answers when it has it.
void X11Display::selection_request(const XSelectionRequestEvent& r)
{
    // Old clients name no property.
    if (r.selection == m_xdndSelection && drag_out_request(r))
        return;
    const Request request{r.requestor, r.selection, r.target, r.property ? r.property : r.target,
                          r.time};
    ClipboardOffer offer;
    {
        std::lock_guard lock(m_mutex);
        if (r.selection != m_clipboard || !m_offering) {
            notify(request, 0);
            return;
        }
        if (r.target == m_targets) {
            std::vector<Atom> targets{m_targets};
            if (m_offer.text)
                targets.insert(targets.end(), {m_utf8, m_textPlainUtf8, XA_STRING, m_text});
            if (m_offer.dib)
                targets.push_back(m_imageBmp);
            if (m_offer.files)
                targets.push_back(m_uriList);
            XChangeProperty(m_dpy, r.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(targets.data()),
                            static_cast<int>(targets.size()));
            notify(request, request.property);
            return;
        }
        offer = m_offer;
    }
    ClipboardKind kind;
    if (offer.text && (r.target == m_utf8 || r.target == m_textPlainUtf8 || r.target == XA_STRING ||
                       r.target == m_text))
        kind = ClipboardKind::text;
    else if (offer.dib && r.target == m_imageBmp)
        kind = ClipboardKind::dib;
    else if (offer.files && r.target == m_uriList)
        kind = ClipboardKind::files;
    else {
        // A target not offered (MULTIPLE among them) is refused.
        std::lock_guard lock(m_mutex);
        notify(request, 0);
        return;
    }
    ClipboardContents saved;
    bool handingOver = false;
    {
        std::lock_guard lock(m_mutex);
        handingOver = m_handingOver;
        if (handingOver)
            saved = m_saved;
    }
    if (handingOver) {
        // The owner's thread is ending: what it rendered for the manager answers.
        answer_request(request, saved);
        return;
    }
    const bool queued = user::run_on_thread(offer.thread, [request, kind] {
        ClipboardContents rendered;
        render_clipboard(kind, &rendered);
        if (X11Display* display = live())
            display->answer_request(request, rendered);
    });
    if (!queued) {
        std::lock_guard lock(m_mutex);
        notify(request, 0);
    }
}

// On the offer's thread, once rendered: the data in the form asked for, or a refusal.
void X11Display::answer_request(const Request& r, const ClipboardContents& rendered)
{
    std::vector<uint8_t> data;
    Atom type = r.target;
    bool have = false;
    if (rendered.hasText && (r.target == m_utf8 || r.target == m_textPlainUtf8)) {
        std::string text = ansi_to_utf8(rendered.text);
        data.assign(text.begin(), text.end());
        have = true;
    } else if (rendered.hasText && (r.target == XA_STRING || r.target == m_text)) {
        std::string text = ansi_to_latin1(rendered.text);
        data.assign(text.begin(), text.end());
        type = XA_STRING;
        have = true;
    } else if (rendered.hasDib && r.target == m_imageBmp) {
        data = bmp_file_from_dib(rendered.dib);
        have = !data.empty();
    } else if (rendered.hasFiles && r.target == m_uriList) {
        std::string list = user::FilesToUriList(rendered.files);
        data.assign(list.begin(), list.end());
        have = true;
    }
    std::lock_guard lock(m_mutex);
    if (have)
        put_answer(r, type, std::move(data));
    else
        notify(r, 0);
}

// The answer written to the requestor's property, in pieces when large: the size first; each
// time the requestor deletes the property the next piece follows, and an empty one ends it.
// m_mutex is held.
void X11Display::put_answer(const Request& r, Atom type, std::vector<uint8_t> data)
{
    if (data.size() <= kPieceBytes) {
        XChangeProperty(m_dpy, r.requestor, r.property, type, 8, PropModeReplace, data.data(),
                        static_cast<int>(data.size()));
    } else {
        if (m_outgoing.size() >= kMaxOutgoing)
            m_outgoing.erase(m_outgoing.begin());
        XSelectInput(m_dpy, r.requestor, PropertyChangeMask);
        long size = static_cast<long>(data.size());
        XChangeProperty(m_dpy, r.requestor, r.property, m_incr, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&size), 1);
        m_outgoing.push_back(Outgoing{r.requestor, r.property, type, std::move(data), 0});
    }
    notify(r, r.property);
}

// The requestor is told where its answer is (property 0: refused). m_mutex is held.
void X11Display::notify(const Request& r, Atom property)
{
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.requestor = r.requestor;
    reply.selection = r.selection;
    reply.target = r.target;
    reply.time = r.time;
    reply.property = property;
    XSendEvent(m_dpy, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    flush();
}

// The process ends owning the clipboard: every form is rendered now, on this thread, and the
// clipboard manager, when one runs, is asked to save them (the freedesktop SAVE_TARGETS
// protocol); it then asks for each, answered from what was rendered, and says when it is done.
void X11Display::hand_over_clipboard()
{
    ClipboardOffer offer;
    {
        std::lock_guard lock(m_mutex);
        if (!m_offering || m_handingOver || XGetSelectionOwner(m_dpy, m_clipboardManager) == 0)
            return;
        offer = m_offer;
    }
    ClipboardContents saved;
    for (ClipboardKind kind : {ClipboardKind::text, ClipboardKind::dib, ClipboardKind::files}) {
        ClipboardContents part;
        if (!offer.has(kind) || !render_clipboard(kind, &part))
            continue;
        if (part.hasText) {
            saved.hasText = true;
            saved.text = std::move(part.text);
        }
        if (part.hasDib) {
            saved.hasDib = true;
            saved.dib = std::move(part.dib);
        }
        if (part.hasFiles) {
            saved.hasFiles = true;
            saved.files = std::move(part.files);
        }
    }
    std::unique_lock lock(m_mutex);
    m_saved = std::move(saved);
    m_handingOver = true;
    m_handedOver = false;
    // No property: the manager saves every target offered.
    XConvertSelection(m_dpy, m_clipboardManager, m_saveTargets, 0, m_selectionWindow, CurrentTime);
    flush();
    m_handOverCv.wait_for(lock, std::chrono::seconds(3), [&] { return m_handedOver; });
    m_handingOver = false;
    m_saved = ClipboardContents{};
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
