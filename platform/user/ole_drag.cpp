// Drag and drop: the windows' registered drop targets, the drag loop holding the mouse capture,
// drags of other programs over the process's windows (told by the display), and the media data
// travels in.

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "display/display.h"
#include "kinemo_uri_list.h"
#include "ole2.h"
#include "shellapi.h"
#include "user/user_private.h"
#include "winbase.h"

namespace kinemo::user {

namespace {

struct Targets
{
    std::mutex mutex;
    std::map<HWND, IDropTarget*> byWindow; // each holds a reference
};

Targets& targets()
{
    static Targets* t = new Targets;
    return *t;
}

// The registered target of a window, with a reference for the caller; null for none.
IDropTarget* target_of(HWND window)
{
    Targets& t = targets();
    std::lock_guard lock(t.mutex);
    auto it = t.byWindow.find(window);
    if (it == t.byWindow.end())
        return nullptr;
    it->second->AddRef();
    return it->second;
}

bool still_registered(HWND window, IDropTarget* target)
{
    Targets& t = targets();
    std::lock_guard lock(t.mutex);
    auto it = t.byWindow.find(window);
    return it != t.byWindow.end() && it->second == target && IsWindow(window);
}

DWORD key_state()
{
    DWORD keys = 0;
    if (GetKeyState(VK_LBUTTON) < 0)
        keys |= MK_LBUTTON;
    if (GetKeyState(VK_RBUTTON) < 0)
        keys |= MK_RBUTTON;
    if (GetKeyState(VK_MBUTTON) < 0)
        keys |= MK_MBUTTON;
    if (GetKeyState(VK_CONTROL) < 0)
        keys |= MK_CONTROL;
    if (GetKeyState(VK_SHIFT) < 0)
        keys |= MK_SHIFT;
    return keys;
}

// The window a drop at the point goes to: the nearest ancestor of the window under it with a
// target, else the nearest that accepts files.
struct Under
{
    HWND window = nullptr;
    IDropTarget* target = nullptr; // referenced
    bool acceptsFiles = false;
};

Under window_under(POINT screen)
{
    Under under;
    for (HWND w = WindowFromPoint(screen); w; w = GetAncestor(w, GA_PARENT)) {
        if (IDropTarget* target = target_of(w)) {
            under.window = w;
            under.target = target;
            return under;
        }
        if (!under.window && (GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_ACCEPTFILES)) {
            under.window = w;
            under.acceptsFiles = true;
        }
    }
    return under;
}

bool offers_files(IDataObject* data)
{
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    return data->QueryGetData(&format) == S_OK;
}

// A file drop on a window that takes files the classic way: WM_DROPFILES with a copy of the
// data's list, the point in the window's client coordinates.
void post_file_drop(IDataObject* data, HWND window, POINT screen)
{
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (data->GetData(&format, &medium) != S_OK)
        return;
    HGLOBAL copy = nullptr;
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
        SIZE_T size = GlobalSize(medium.hGlobal);
        const void* from = GlobalLock(medium.hGlobal);
        if (size >= sizeof(DROPFILES) && from) {
            copy = GlobalAlloc(GMEM_MOVEABLE, size);
            if (void* to = copy ? GlobalLock(copy) : nullptr) {
                std::memcpy(to, from, size);
                auto* header = static_cast<DROPFILES*>(to);
                POINT client = screen;
                ScreenToClient(window, &client);
                header->pt = client;
                header->fNC = FALSE;
                GlobalUnlock(copy);
            }
        }
        if (from)
            GlobalUnlock(medium.hGlobal);
    }
    ReleaseStgMedium(&medium);
    if (copy && !PostMessageA(window, WM_DROPFILES, reinterpret_cast<WPARAM>(copy), 0))
        GlobalFree(copy);
}

// The default cursors of a drag, by effect.
HCURSOR default_cursor(DWORD effect)
{
    if (effect & DROPEFFECT_COPY)
        return drag_cursor(DragCursor::copy);
    if (effect & DROPEFFECT_MOVE)
        return drag_cursor(DragCursor::move);
    return LoadCursorA(nullptr, IDC_NO);
}

// The window a drag is over and what a drop there would do, for the process's own drags and
// for other programs': its target is entered, asked and left in turn, and never called again
// once it is revoked or its window is gone.
struct TargetUnder
{
    HWND window = nullptr;
    IDropTarget* target = nullptr; // referenced while the pointer is over it
    bool acceptsFiles = false;
    DWORD effect = DROPEFFECT_NONE;

    // The pointer is at p over what window_under found (whose reference this takes).
    void move_to(IDataObject* data, Under under, POINT p, DWORD keys, DWORD allowed)
    {
        if (under.window != window || under.target != target) {
            leave();
            window = under.window;
            target = under.target;
            acceptsFiles = under.acceptsFiles;
            effect = DROPEFFECT_NONE;
            if (target) {
                DWORD e = allowed;
                if (target->DragEnter(data, keys, POINTL{p.x, p.y}, &e) == S_OK)
                    effect = e & allowed;
            } else if (acceptsFiles) {
                effect = offers_files(data) ? (allowed & DROPEFFECT_COPY) : DROPEFFECT_NONE;
            }
            return;
        }
        if (under.target)
            under.target->Release(); // the same target, already held
        over(p, keys, allowed);
    }
    // The same target asked again (the pointer moved or only a key changed).
    void over(POINT p, DWORD keys, DWORD allowed)
    {
        if (target && still_registered(window, target)) {
            DWORD e = allowed;
            effect = target->DragOver(keys, POINTL{p.x, p.y}, &e) == S_OK ? e & allowed
                                                                          : DROPEFFECT_NONE;
        } else if (target) {
            forget(); // revoked or its window gone: no further call
        }
    }
    void leave()
    {
        if (target && still_registered(window, target))
            target->DragLeave();
        forget();
    }
    void forget()
    {
        if (target)
            target->Release();
        target = nullptr;
        window = nullptr;
        acceptsFiles = false;
        effect = DROPEFFECT_NONE;
    }
    // The drop at p: what the target did, or a file drop on a window that takes files.
    DWORD drop(IDataObject* data, POINT p, DWORD keys, DWORD allowed)
    {
        DWORD done = DROPEFFECT_NONE;
        if (target && still_registered(window, target)) {
            if (effect == DROPEFFECT_NONE) {
                target->DragLeave();
            } else {
                DWORD e = allowed;
                if (target->Drop(data, keys, POINTL{p.x, p.y}, &e) == S_OK)
                    done = e & allowed;
            }
        } else if (acceptsFiles && effect != DROPEFFECT_NONE && IsWindow(window)) {
            post_file_drop(data, window, p);
            done = DROPEFFECT_COPY;
        }
        forget();
        return done;
    }
};

class DragLoop;
thread_local DragLoop* t_dragLoop = nullptr; // the drag this thread runs, for renders outside

class DragLoop
{
  public:
    DragLoop(IDataObject* data, IDropSource* source, DWORD allowed)
        : m_data(data), m_source(source), m_allowed(allowed)
    {
    }

    IDataObject* data() const { return m_data; }

    HRESULT run(DWORD* effectOut)
    {
        DragLoop* outer = t_dragLoop;
        t_dragLoop = this;
        // Where the pointer was at the message that started the drag (the press, or the move
        // out of the start rectangle); input queued after it is still to come.
        const DWORD at = GetMessagePos();
        POINT start{static_cast<SHORT>(LOWORD(at)), static_cast<SHORT>(HIWORD(at))};
        m_capture = GetCapture();
        if (!m_capture)
            m_capture = WindowFromPoint(start);
        if (!m_capture) {
            m_own = CreateWindowExA(WS_EX_TOOLWINDOW, "Static", "", WS_POPUP, 0, 0, 1, 1, nullptr,
                                    nullptr, nullptr, nullptr);
            m_capture = m_own;
        }
        SetCapture(m_capture);
        m_keys = key_state();
        move_to(start);
        HRESULT answer = S_OK;
        bool escape = false;
        while (answer == S_OK) {
            answer = m_source->QueryContinueDrag(escape ? TRUE : FALSE, m_keys);
            if (answer != S_OK)
                break;
            MSG msg;
            if (!GetMessageA(&msg, nullptr, 0, 0)) {
                m_quit = true;
                m_quitCode = static_cast<int>(msg.wParam);
                answer = DRAGDROP_S_CANCEL;
                break;
            }
            if (GetCapture() != m_capture) {
                answer = DRAGDROP_S_CANCEL; // someone else took the mouse
                break;
            }
            if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) {
                POINT p{static_cast<SHORT>(LOWORD(msg.lParam)),
                        static_cast<SHORT>(HIWORD(msg.lParam))};
                if (msg.message == WM_MOUSEWHEEL)
                    GetCursorPos(&p);
                else
                    ClientToScreen(msg.hwnd, &p);
                m_keys = key_state();
                const bool button = msg.message != WM_MOUSEMOVE && msg.message != WM_MOUSEWHEEL;
                if (button && p.x == m_point.x && p.y == m_point.y)
                    continue; // a press or release where it was: the source decides what follows
                move_to(p);
                continue;
            }
            if (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP ||
                msg.message == WM_SYSKEYDOWN || msg.message == WM_SYSKEYUP) {
                if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE)
                    escape = true;
                DWORD keys = key_state();
                if (keys != m_keys) {
                    m_keys = keys;
                    over(); // only a key changed: the target is asked again
                }
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        DWORD effect = DROPEFFECT_NONE;
        if (answer == DRAGDROP_S_DROP && m_outside)
            effect = drop_outside();
        else if (answer == DRAGDROP_S_DROP)
            effect = drop();
        else if (m_outside)
            display::current().drag_out_leave();
        else
            leave();
        t_dragLoop = outer;
        finish();
        if (effectOut)
            *effectOut = effect;
        return answer == DRAGDROP_S_DROP ? DRAGDROP_S_DROP : DRAGDROP_S_CANCEL;
    }

  private:
    // The pointer is at p: the target under it is entered, asked or left, and the source shows
    // the answer.
    void move_to(POINT p)
    {
        m_point = p;
        Under under = window_under(p);
        // Over another program's window (or off every one of ours): reached through the display.
        if ((!under.window && !WindowFromPoint(p)) || display::current().foreign_at(p)) {
            if (under.target)
                under.target->Release();
            outside(p);
            return;
        }
        if (m_outside) {
            display::current().drag_out_leave();
            m_outside = false;
            m_under.effect = DROPEFFECT_NONE;
        }
        m_under.move_to(m_data, under, p, m_keys, m_allowed);
        feedback();
    }

    // The pointer over another program's window: offered only what may leave the process
    // (a picture, a file list), and as a copy only, so no frame is lost to a temporary file.
    void outside(POINT p)
    {
        if (!m_outside) {
            leave();
            m_outside = true;
            if (!m_outsideBegun) {
                m_outsideBegun = true;
                std::vector<std::string> types;
                FORMATETC dib{CF_DIB, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
                FORMATETC files{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
                if (m_data->QueryGetData(&dib) == S_OK)
                    types.push_back("image/bmp");
                if (m_data->QueryGetData(&files) == S_OK)
                    types.push_back("text/uri-list");
                m_outsideOffered = (m_allowed & DROPEFFECT_COPY) && !types.empty() &&
                                   display::current().drag_out_begin(types);
            }
        }
        m_under.effect = m_outsideOffered ? display::current().drag_out_move(p) & DROPEFFECT_COPY
                                          : DROPEFFECT_NONE;
        feedback();
    }

    // The drop on another program: its answer is waited for, a bounded time, while this
    // thread renders what it asks for.
    DWORD drop_outside()
    {
        display::Display& screen = display::current();
        if (!m_outsideOffered || !screen.drag_out_drop())
            return DROPEFFECT_NONE;
        unsigned long effect = 0;
        const DWORD giveUp = GetTickCount() + 5000;
        while (!screen.drag_out_done(&effect)) {
            if (static_cast<int>(GetTickCount() - giveUp) > 0) {
                screen.drag_out_leave();
                return DROPEFFECT_NONE;
            }
            MSG msg;
            if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_QUIT) {
                    m_quit = true;
                    m_quitCode = static_cast<int>(msg.wParam);
                } else if (!(msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) &&
                           !(msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST)) {
                    TranslateMessage(&msg);
                    DispatchMessageA(&msg);
                }
                continue;
            }
            Sleep(2);
        }
        return static_cast<DWORD>(effect) & DROPEFFECT_COPY & m_allowed;
    }

    void over()
    {
        // Only a key changed; other programs are offered a copy either way.
        if (!m_outside)
            m_under.over(m_point, m_keys, m_allowed);
        feedback();
    }

    void feedback()
    {
        if (m_source->GiveFeedback(m_under.effect) == DRAGDROP_S_USEDEFAULTCURSORS)
            SetCursor(default_cursor(m_under.effect));
    }

    void leave() { m_under.leave(); }

    DWORD drop() { return m_under.drop(m_data, m_point, m_keys, m_allowed); }

    void finish()
    {
        if (GetCapture() == m_capture)
            ReleaseCapture();
        if (m_own)
            DestroyWindow(m_own);
        if (m_quit)
            PostQuitMessage(m_quitCode);
    }

    IDataObject* m_data;
    IDropSource* m_source;
    DWORD m_allowed;
    HWND m_capture = nullptr;
    HWND m_own = nullptr;
    DWORD m_keys = 0;
    POINT m_point{};
    TargetUnder m_under;
    bool m_quit = false;
    int m_quitCode = 0;
    bool m_outside = false;        // over another program's window
    bool m_outsideBegun = false;   // the display was told of the drag
    bool m_outsideOffered = false; // and other programs may take it
};

// ---- Drags of other programs -------------------------------------------------------------------

// The data another program drags, asked for by type from the display only when a target reads
// it: each type once per drag, and every GetData hands out a block of its own. A file list
// comes as CF_HDROP, a BMP as CF_DIB (both checked), any other type as the format registered
// under its MIME name.
class ForeignDragData : public IDataObject
{
  public:
    ForeignDragData(uint64_t session, std::vector<std::string> types)
        : m_session(session), m_types(std::move(types))
    {
    }

    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        if (!format || !medium)
            return E_INVALIDARG;
        *medium = STGMEDIUM{};
        if (!(format->tymed & TYMED_HGLOBAL))
            return DV_E_TYMED;
        std::string type = type_of(format->cfFormat);
        if (type.empty())
            return DV_E_FORMATETC;
        const std::vector<uint8_t>* bytes = fetch(type);
        if (!bytes)
            return E_FAIL;
        HGLOBAL block = nullptr;
        if (format->cfFormat == CF_HDROP) {
            std::vector<std::string> files = FilesFromUriList(
                std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
            std::vector<const char*> names;
            for (const std::string& file : files)
                names.push_back(file.c_str());
            if (!names.empty())
                block = KinemoMakeDropFiles(names.data(), static_cast<UINT>(names.size()),
                                            POINT{0, 0}, FALSE);
        } else if (format->cfFormat == CF_DIB) {
            block = block_of(display::dib_from_bmp_file(bytes->data(), bytes->size()));
        } else {
            block = block_of(*bytes);
        }
        if (!block)
            return E_FAIL;
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = block;
        return S_OK;
    }
    HRESULT QueryGetData(FORMATETC* format) override
    {
        if (!format)
            return E_INVALIDARG;
        if (!(format->tymed & TYMED_HGLOBAL))
            return DV_E_TYMED;
        return type_of(format->cfFormat).empty() ? DV_E_FORMATETC : S_OK;
    }
    HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }

  private:
    bool offered(const std::string& type) const
    {
        return std::find(m_types.begin(), m_types.end(), type) != m_types.end();
    }
    // The MIME type a format is fetched as; empty when the drag offers none.
    std::string type_of(UINT format) const
    {
        std::string type;
        if (format == CF_HDROP) {
            type = "text/uri-list";
        } else if (format == CF_DIB) {
            type = "image/bmp";
        } else if (format >= 0xC000) {
            char name[256] = {};
            if (GetClipboardFormatNameA(format, name, sizeof name) > 0)
                type = name;
        }
        return !type.empty() && offered(type) ? type : std::string();
    }
    const std::vector<uint8_t>* fetch(const std::string& type)
    {
        auto it = m_fetched.find(type);
        if (it == m_fetched.end()) {
            std::vector<uint8_t> bytes;
            bool got = display::current().drag_data(m_session, type, &bytes);
            it = m_fetched.emplace(type, got ? std::make_optional(std::move(bytes)) : std::nullopt)
                     .first;
        }
        return it->second ? &*it->second : nullptr;
    }
    static HGLOBAL block_of(const std::vector<uint8_t>& bytes)
    {
        if (bytes.empty())
            return nullptr;
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        void* to = block ? GlobalLock(block) : nullptr;
        if (!to) {
            if (block)
                GlobalFree(block);
            return nullptr;
        }
        std::memcpy(to, bytes.data(), bytes.size());
        GlobalUnlock(block);
        return block;
    }

    ULONG m_refs = 1;
    uint64_t m_session;
    std::vector<std::string> m_types;
    std::map<std::string, std::optional<std::vector<uint8_t>>> m_fetched;
};

// The drag of another program over this thread's windows.
struct ForeignTarget
{
    uint64_t session = 0;
    ForeignDragData* data = nullptr; // referenced
    TargetUnder under;
    DWORD keys = MK_LBUTTON | MK_CONTROL; // as the last position asked
    POINT point{0, 0};                    // the last position, where a drop lands

    static constexpr DWORD kAllowed = DROPEFFECT_COPY | DROPEFFECT_MOVE;

    void end()
    {
        under.leave();
        if (data)
            data->Release();
        data = nullptr;
        session = 0;
    }
};

ForeignTarget& foreign_target()
{
    static thread_local ForeignTarget t;
    return t;
}

} // namespace

bool render_drag_out(const std::string& type, std::vector<uint8_t>* out)
{
    DragLoop* loop = t_dragLoop;
    if (!loop || !out)
        return false;
    const bool picture = type == "image/bmp";
    if (!picture && type != "text/uri-list")
        return false;
    FORMATETC format{static_cast<CLIPFORMAT>(picture ? CF_DIB : CF_HDROP), nullptr,
                     DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (loop->data()->GetData(&format, &medium) != S_OK)
        return false;
    bool rendered = false;
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
        if (picture) {
            const SIZE_T size = GlobalSize(medium.hGlobal);
            if (const auto* bytes = static_cast<const uint8_t*>(GlobalLock(medium.hGlobal))) {
                *out = display::bmp_file_from_dib(std::vector<uint8_t>(bytes, bytes + size));
                GlobalUnlock(medium.hGlobal);
                rendered = !out->empty();
            }
        } else {
            HDROP drop = static_cast<HDROP>(medium.hGlobal);
            std::vector<std::string> names;
            const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
            for (UINT i = 0; i < count; ++i) {
                char name[MAX_PATH] = {};
                if (DragQueryFileA(drop, i, name, MAX_PATH) > 0)
                    names.push_back(name);
            }
            const std::string list = FilesToUriList(names);
            out->assign(list.begin(), list.end());
            rendered = !names.empty();
        }
    }
    ReleaseStgMedium(&medium);
    return rendered;
}

void foreign_drag(const ForeignDrag& event)
{
    ForeignTarget& t = foreign_target();
    display::Display& screen = display::current();
    switch (event.phase) {
    case ForeignDrag::Phase::enter:
        t.end();
        t.session = event.session;
        t.keys = MK_LBUTTON | MK_CONTROL;
        t.data = new ForeignDragData(event.session, event.types);
        return;
    case ForeignDrag::Phase::position:
        if (event.session != t.session || !t.data) {
            screen.drag_status(event.session, DROPEFFECT_NONE);
            return;
        }
        // The source's wish stands for the keys: Ctrl copies, as in the process's own drags.
        t.keys = MK_LBUTTON | (event.copy ? MK_CONTROL : 0);
        t.point = event.screen;
        t.under.move_to(t.data, window_under(event.screen), event.screen, t.keys,
                        ForeignTarget::kAllowed);
        screen.drag_status(event.session, t.under.effect);
        return;
    case ForeignDrag::Phase::leave:
        if (event.session == t.session)
            t.end();
        return;
    case ForeignDrag::Phase::drop: {
        DWORD done = DROPEFFECT_NONE;
        if (event.session == t.session && t.data) {
            done = t.under.drop(t.data, t.point, t.keys, ForeignTarget::kAllowed);
            t.end();
        }
        screen.drag_finished(event.session, done);
        return;
    }
    }
}

void drop_target_destroyed(HWND window)
{
    IDropTarget* gone = nullptr;
    {
        Targets& t = targets();
        std::lock_guard lock(t.mutex);
        auto it = t.byWindow.find(window);
        if (it == t.byWindow.end())
            return;
        gone = it->second;
        t.byWindow.erase(it);
    }
    gone->Release();
}

} // namespace kinemo::user

using namespace kinemo::user;

extern "C" {

HRESULT WINAPI OleInitialize(void*)
{
    return S_OK;
}

void WINAPI OleUninitialize(void) {}

HRESULT WINAPI RegisterDragDrop(HWND window, IDropTarget* target)
{
    if (!target)
        return E_INVALIDARG;
    if (!IsWindow(window))
        return DRAGDROP_E_INVALIDHWND;
    Targets& t = targets();
    std::lock_guard lock(t.mutex);
    if (!t.byWindow.emplace(window, target).second)
        return DRAGDROP_E_ALREADYREGISTERED;
    target->AddRef();
    return S_OK;
}

HRESULT WINAPI RevokeDragDrop(HWND window)
{
    IDropTarget* gone = nullptr;
    {
        Targets& t = targets();
        std::lock_guard lock(t.mutex);
        auto it = t.byWindow.find(window);
        if (it == t.byWindow.end())
            return DRAGDROP_E_NOTREGISTERED;
        gone = it->second;
        t.byWindow.erase(it);
    }
    gone->Release();
    return S_OK;
}

HRESULT WINAPI DoDragDrop(IDataObject* data, IDropSource* source, DWORD allowedEffects,
                          DWORD* effect)
{
    if (effect)
        *effect = DROPEFFECT_NONE;
    if (!data || !source || !effect)
        return E_INVALIDARG;
    data->AddRef();
    source->AddRef();
    HRESULT answer = DragLoop(data, source, allowedEffects).run(effect);
    source->Release();
    data->Release();
    return answer;
}

void WINAPI ReleaseStgMedium(STGMEDIUM* medium)
{
    if (!medium)
        return;
    if (medium->pUnkForRelease) {
        medium->pUnkForRelease->Release();
    } else {
        switch (medium->tymed) {
        case TYMED_HGLOBAL:
            if (medium->hGlobal)
                GlobalFree(medium->hGlobal);
            break;
        case TYMED_GDI:
            if (medium->hBitmap)
                DeleteObject(medium->hBitmap);
            break;
        case TYMED_MFPICT:
            if (medium->hMetaFilePict) {
                if (auto* picture = static_cast<METAFILEPICT*>(GlobalLock(medium->hMetaFilePict))) {
                    if (GlobalSize(medium->hMetaFilePict) >= sizeof(METAFILEPICT) && picture->hMF)
                        DeleteMetaFile(picture->hMF);
                    GlobalUnlock(medium->hMetaFilePict);
                }
                GlobalFree(medium->hMetaFilePict);
            }
            break;
        default:
            break;
        }
    }
    medium->tymed = TYMED_NULL;
    medium->hGlobal = nullptr;
    medium->pUnkForRelease = nullptr;
}

} // extern "C"
