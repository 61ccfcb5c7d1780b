// The OLE clipboard over the window room's clipboard: a data object set on it offers its
// formats for rendering on request through a hidden window of the setting thread; reading
// gives a data object whose data is copied out of the clipboard when asked.

#include <cstring>
#include <mutex>
#include <vector>

#include "ole2.h"
#include "user/global_copy.h"
#include "user/user_private.h"
#include "winbase.h"

namespace kinemo::user {

namespace {

constexpr const char* kWindowClass = "KinemoOleClipboard";

struct OleClipboard
{
    std::mutex mutex;
    HWND window = nullptr;         // owns the clipboard while an object is set
    IDataObject* object = nullptr; // referenced
};

OleClipboard& ole()
{
    static OleClipboard* c = new OleClipboard;
    return *c;
}

DWORD medium_for(UINT format)
{
    if (format == CF_BITMAP)
        return TYMED_GDI;
    if (format == CF_METAFILEPICT)
        return TYMED_MFPICT;
    return TYMED_HGLOBAL;
}

IDataObject* current_object()
{
    OleClipboard& c = ole();
    std::lock_guard lock(c.mutex);
    if (c.object)
        c.object->AddRef();
    return c.object;
}

// One fresh render of a format onto the clipboard (open by whoever asked); a failed render
// leaves the format empty for this request.
void render(IDataObject* object, UINT format)
{
    FORMATETC f{static_cast<CLIPFORMAT>(format), nullptr, DVASPECT_CONTENT, -1, medium_for(format)};
    STGMEDIUM medium{};
    if (object->GetData(&f, &medium) != S_OK)
        return;
    HANDLE handle = medium.hGlobal;
    if (medium.pUnkForRelease) {
        // Not ours to keep: a block is copied, anything else is not taken.
        handle = medium.tymed == TYMED_HGLOBAL ? kinemo::user::copy_global_block(medium.hGlobal)
                                               : nullptr;
        ReleaseStgMedium(&medium);
    }
    if (handle && !SetClipboardData(format, handle)) {
        STGMEDIUM own{};
        own.tymed = medium.tymed;
        own.hGlobal = static_cast<HGLOBAL>(handle);
        ReleaseStgMedium(&own);
    }
}

std::vector<UINT> formats_of(IDataObject* object)
{
    std::vector<UINT> formats;
    IEnumFORMATETC* list = nullptr;
    if (object->EnumFormatEtc(DATADIR_GET, &list) != S_OK || !list)
        return formats;
    FORMATETC f{};
    ULONG fetched = 0;
    while (formats.size() < 256 && list->Next(1, &f, &fetched) == S_OK && fetched == 1)
        if (f.cfFormat != 0)
            formats.push_back(f.cfFormat);
    list->Release();
    return formats;
}

void let_go(IDataObject* object)
{
    if (object)
        object->Release();
}

// The clipboard's object is given up, its reference released outside the lock.
void let_go_of_object()
{
    IDataObject* gone = nullptr;
    {
        OleClipboard& c = ole();
        std::lock_guard lock(c.mutex);
        gone = c.object;
        c.object = nullptr;
    }
    let_go(gone);
}

LRESULT CALLBACK clipboard_window(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_RENDERFORMAT:
        if (IDataObject* object = current_object()) {
            render(object, static_cast<UINT>(wParam));
            object->Release();
        }
        return 0;
    case WM_RENDERALLFORMATS:
        if (IDataObject* object = current_object()) {
            if (OpenClipboard(window)) {
                if (GetClipboardOwner() == window)
                    for (UINT format : formats_of(object))
                        render(object, format);
                CloseClipboard();
            }
            object->Release();
        }
        return 0;
    case WM_DESTROYCLIPBOARD: {
        // Another owner took the clipboard: the object is let go.
        let_go_of_object();
        return 0;
    }
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

HWND clipboard_window_of_thread()
{
    OleClipboard& c = ole();
    {
        std::lock_guard lock(c.mutex);
        if (c.window && IsWindow(c.window) &&
            GetWindowThreadProcessId(c.window, nullptr) == GetCurrentThreadId())
            return c.window;
    }
    WNDCLASSA cls{};
    cls.lpfnWndProc = clipboard_window;
    cls.lpszClassName = kWindowClass;
    RegisterClassA(&cls); // a second registration fails harmlessly
    HWND window = CreateWindowExA(0, kWindowClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  nullptr, nullptr);
    std::lock_guard lock(c.mutex);
    c.window = window;
    return window;
}

// What another side put on the clipboard, read on request: each GetData copies the block out.
class ClipboardReader : public IDataObject
{
  public:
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
        if (!(format->tymed & TYMED_HGLOBAL) || format->cfFormat == CF_BITMAP ||
            format->cfFormat == CF_METAFILEPICT)
            return DV_E_TYMED; // only blocks are copied out
        if (!OpenClipboard(nullptr))
            return E_FAIL;
        HANDLE data = GetClipboardData(format->cfFormat);
        HGLOBAL copy = data ? kinemo::user::copy_global_block(static_cast<HGLOBAL>(data)) : nullptr;
        CloseClipboard();
        if (!copy)
            return DV_E_FORMATETC;
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = copy;
        return S_OK;
    }
    HRESULT QueryGetData(FORMATETC* format) override
    {
        if (!format)
            return E_INVALIDARG;
        return IsClipboardFormatAvailable(format->cfFormat) ? S_OK : DV_E_FORMATETC;
    }
    HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }

  private:
    ULONG m_refs = 1;
};

} // namespace

} // namespace kinemo::user

using namespace kinemo::user;

extern "C" {

HRESULT WINAPI OleSetClipboard(IDataObject* data)
{
    HWND window = clipboard_window_of_thread();
    if (!window || !OpenClipboard(window))
        return E_FAIL;
    EmptyClipboard(); // the previous object is let go with WM_DESTROYCLIPBOARD
    IDataObject* old = nullptr;
    {
        OleClipboard& c = ole();
        std::lock_guard lock(c.mutex);
        old = c.object;
        c.object = data;
        if (data)
            data->AddRef();
    }
    let_go(old);
    if (data)
        for (UINT format : formats_of(data))
            SetClipboardData(format, nullptr);
    CloseClipboard();
    return S_OK;
}

HRESULT WINAPI OleGetClipboard(IDataObject** data)
{
    if (!data)
        return E_INVALIDARG;
    *data = current_object();
    if (!*data)
        *data = new ClipboardReader;
    return S_OK;
}

HRESULT WINAPI OleFlushClipboard(void)
{
    HWND window = nullptr;
    {
        OleClipboard& c = ole();
        std::lock_guard lock(c.mutex);
        if (!c.object)
            return S_OK;
        window = c.window;
    }
    SendMessageA(window, WM_RENDERALLFORMATS, 0, 0);
    let_go_of_object();
    return S_OK;
}

HRESULT WINAPI OleIsCurrentClipboard(IDataObject* data)
{
    OleClipboard& c = ole();
    std::lock_guard lock(c.mutex);
    return data && c.object == data ? S_OK : S_FALSE;
}

} // extern "C"
