// The clipboard, within the process: formats with global-memory payloads that the clipboard
// owns once set, registered format names, and the help requests WinHelpA records.

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <strings.h>

#include "display/display.h"
#include "kinemo_testing_ui.h"
#include "ole2.h"
#include "user/user_private.h"
#include "winbase.h"

namespace {

struct Clipboard
{
    std::mutex mutex;
    DWORD openThread = 0;
    bool open = false;
    HWND openWindow = nullptr;
    HWND owner = nullptr;
    DWORD renderThread = 0; // the owner's, while it renders a format someone asked for
    bool emptied = false;   // since this opening: the desktop is offered the new contents on close
    std::vector<std::pair<UINT, HANDLE>> formats; // in the order they were set
    std::vector<std::string> names;               // registered formats from 0xC000
};

Clipboard& clipboard()
{
    static Clipboard* c = new Clipboard;
    return *c;
}

bool opened_by_caller(Clipboard& c)
{
    return c.open && c.openThread == GetCurrentThreadId();
}

void free_payload(UINT format, HANDLE data)
{
    if (!data)
        return;
    if (format == CF_BITMAP || format == CF_PALETTE) {
        DeleteObject(data);
    } else if (format == CF_ENHMETAFILE) {
        DeleteEnhMetaFile(static_cast<HENHMETAFILE>(data));
    } else {
        // A metafile picture's block holds a metafile of its own, the clipboard's as well.
        if (format == CF_METAFILEPICT && GlobalSize(data) >= sizeof(METAFILEPICT)) {
            if (auto* picture = static_cast<METAFILEPICT*>(GlobalLock(data))) {
                if (picture->hMF)
                    DeleteMetaFile(picture->hMF);
                GlobalUnlock(data);
            }
        }
        GlobalFree(data);
    }
}

// What another program of the desktop offers now is taken in (its forms only: their data is
// fetched when read), unless the clipboard is open, when the opening took it in already.
void import_when_closed(Clipboard& c)
{
    {
        std::lock_guard lock(c.mutex);
        if (c.open)
            return;
    }
    kinemo::display::import_clipboard();
}

std::mutex g_helpMutex;
std::vector<kinemo::testing::HelpRequest> g_help;

} // namespace

namespace kinemo::testing {

std::vector<HelpRequest> HelpRequests()
{
    std::lock_guard lock(g_helpMutex);
    return g_help;
}

void ClearHelpRequests()
{
    std::lock_guard lock(g_helpMutex);
    g_help.clear();
}

} // namespace kinemo::testing

extern "C" {

BOOL WINAPI OpenClipboard(HWND owner)
{
    Clipboard& c = clipboard();
    bool nested;
    {
        std::lock_guard lock(c.mutex);
        nested = opened_by_caller(c);
    }
    // What another program of the desktop offers is taken in first; the bridge opens the
    // clipboard itself (and does nothing when entered again from there).
    if (!nested)
        kinemo::display::import_clipboard();
    std::lock_guard lock(c.mutex);
    if (c.open && c.openThread != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!c.open)
        c.emptied = false;
    c.open = true;
    c.openThread = GetCurrentThreadId();
    c.openWindow = owner;
    return TRUE;
}

BOOL WINAPI CloseClipboard(void)
{
    Clipboard& c = clipboard();
    bool emptied;
    {
        std::lock_guard lock(c.mutex);
        if (!opened_by_caller(c))
            return FALSE;
        c.open = false;
        c.openThread = 0;
        c.openWindow = nullptr;
        emptied = c.emptied;
        c.emptied = false;
    }
    // New contents go to the desktop's clipboard; the bridge reopens the clipboard to read them.
    if (emptied)
        kinemo::display::publish_clipboard();
    return TRUE;
}

BOOL WINAPI EmptyClipboard(void)
{
    Clipboard& c = clipboard();
    HWND previousOwner;
    {
        std::lock_guard lock(c.mutex);
        if (!opened_by_caller(c))
            return FALSE;
        for (auto& [format, data] : c.formats)
            free_payload(format, data);
        c.formats.clear();
        c.emptied = true;
        previousOwner = c.owner;
        c.owner = c.openWindow;
    }
    if (previousOwner && IsWindow(previousOwner))
        SendMessageA(previousOwner, WM_DESTROYCLIPBOARD, 0, 0);
    return TRUE;
}

HANDLE WINAPI SetClipboardData(UINT format, HANDLE data)
{
    Clipboard& c = clipboard();
    std::lock_guard lock(c.mutex);
    const bool rendering = c.open && c.renderThread == GetCurrentThreadId();
    if ((!opened_by_caller(c) && !rendering) || format == 0) {
        SetLastError(1418); // ERROR_CLIPBOARD_NOT_OPEN
        return nullptr;
    }
    auto it = std::find_if(c.formats.begin(), c.formats.end(),
                           [&](const auto& f) { return f.first == format; });
    if (it != c.formats.end()) {
        if (it->second != data)
            free_payload(format, it->second);
        it->second = data;
    } else {
        c.formats.emplace_back(format, data);
    }
    return data;
}

} // extern "C"

namespace kinemo::user {

// An owner going away renders what it still owes, then owns nothing; formats it never
// rendered are gone.
void clipboard_owner_destroying(HWND window)
{
    Clipboard& c = clipboard();
    bool owes = false;
    {
        std::lock_guard lock(c.mutex);
        if (c.owner != window)
            return;
        for (auto& [format, data] : c.formats)
            owes = owes || data == nullptr;
    }
    if (owes)
        SendMessageA(window, WM_RENDERALLFORMATS, 0, 0);
    std::lock_guard lock(c.mutex);
    if (c.owner != window)
        return;
    std::erase_if(c.formats, [](const auto& f) { return f.second == nullptr; });
    c.owner = nullptr;
}

} // namespace kinemo::user

extern "C" {

HANDLE WINAPI GetClipboardData(UINT format)
{
    Clipboard& c = clipboard();
    HWND owner = nullptr;
    {
        std::lock_guard lock(c.mutex);
        if (!opened_by_caller(c))
            return nullptr;
        for (auto& [f, data] : c.formats) {
            if (f != format)
                continue;
            if (data)
                return data;
            owner = c.owner; // delayed rendering: the owner supplies it now
        }
    }
    if (!owner) {
        // Taken in from another program of the desktop, which is asked for it only now.
        HANDLE fetched = kinemo::display::fetch_foreign_clipboard(format);
        if (!fetched)
            return nullptr;
        std::lock_guard lock(c.mutex);
        for (auto& [f, data] : c.formats) {
            if (f != format)
                continue;
            if (!data)
                data = fetched;
            else
                free_payload(format, fetched);
            return data;
        }
        free_payload(format, fetched); // emptied meanwhile
        return nullptr;
    }
    if (!IsWindow(owner))
        return nullptr;
    {
        std::lock_guard lock(c.mutex);
        c.renderThread = GetWindowThreadProcessId(owner, nullptr);
    }
    SendMessageA(owner, WM_RENDERFORMAT, format, 0);
    std::lock_guard lock(c.mutex);
    c.renderThread = 0;
    for (auto& [f, data] : c.formats)
        if (f == format)
            return data;
    return nullptr;
}

UINT WINAPI RegisterClipboardFormatA(LPCSTR name)
{
    if (!name || !*name)
        return 0;
    Clipboard& c = clipboard();
    std::lock_guard lock(c.mutex);
    for (size_t i = 0; i < c.names.size(); ++i)
        if (strcasecmp(c.names[i].c_str(), name) == 0)
            return static_cast<UINT>(0xC000 + i);
    if (c.names.size() >= 0x3FFF)
        return 0;
    c.names.emplace_back(name);
    return static_cast<UINT>(0xC000 + c.names.size() - 1);
}

int WINAPI GetClipboardFormatNameA(UINT format, LPSTR name, int maxCount)
{
    if (!name || maxCount <= 0)
        return 0;
    Clipboard& c = clipboard();
    std::lock_guard lock(c.mutex);
    if (format < 0xC000 || format - 0xC000 >= c.names.size())
        return 0;
    const std::string& n = c.names[format - 0xC000];
    size_t count = std::min(n.size(), static_cast<size_t>(maxCount - 1));
    std::memcpy(name, n.data(), count);
    name[count] = 0;
    return static_cast<int>(count);
}

UINT WINAPI EnumClipboardFormats(UINT format)
{
    Clipboard& c = clipboard();
    std::lock_guard lock(c.mutex);
    SetLastError(0);
    if (!opened_by_caller(c)) {
        SetLastError(1418);
        return 0;
    }
    if (format == 0)
        return c.formats.empty() ? 0 : c.formats.front().first;
    for (size_t i = 0; i + 1 < c.formats.size(); ++i)
        if (c.formats[i].first == format)
            return c.formats[i + 1].first;
    return 0;
}

BOOL WINAPI IsClipboardFormatAvailable(UINT format)
{
    Clipboard& c = clipboard();
    import_when_closed(c);
    std::lock_guard lock(c.mutex);
    return std::any_of(c.formats.begin(), c.formats.end(),
                       [&](const auto& f) { return f.first == format; });
}

int WINAPI CountClipboardFormats(void)
{
    Clipboard& c = clipboard();
    import_when_closed(c);
    std::lock_guard lock(c.mutex);
    return static_cast<int>(c.formats.size());
}

HWND WINAPI GetClipboardOwner(void)
{
    Clipboard& c = clipboard();
    std::lock_guard lock(c.mutex);
    return c.owner;
}

HWND WINAPI GetOpenClipboardWindow(void)
{
    Clipboard& c = clipboard();
    std::lock_guard lock(c.mutex);
    return c.open ? c.openWindow : nullptr;
}

BOOL WINAPI WinHelpA(HWND window, LPCSTR helpFile, UINT command, ULONG_PTR data)
{
    std::lock_guard lock(g_helpMutex);
    g_help.push_back({window, helpFile ? helpFile : "", command, data});
    return TRUE;
}

} // extern "C"
