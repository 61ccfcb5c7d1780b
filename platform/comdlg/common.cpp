// The common dialogs' shared machinery.
#include "comdlg/comdlg_private.h"

#include <cstring>

namespace kinemo::comdlg {
namespace {

// Holds the last error code of the calling thread and the steps the common dialogs share. A run
// starts with BeginRun, which clears the code, then gets its template from FindTemplate or
// ChooseTemplate, and each step that fails leaves its own code for CommDlgExtendedError to read.
// The rest works on live windows: a sample control is subclassed so that a painter draws it, and a
// caller's hook is kept as a window property that HookInit sets and HookTakes looks up.
thread_local DWORD t_extendedError = 0;

} // namespace

void SetExtendedError(DWORD code)
{
    t_extendedError = code;
}

HINSTANCE OwnModule()
{
    return KinemoThisModule();
}

// Each step has its own error code, so a caller can tell a missing module from a missing resource.
// A locked resource needs no unlock, which is why the pointer can be returned alone.
LPCDLGTEMPLATEA FindTemplate(bool custom, HINSTANCE instance, LPCSTR name, LPCSTR own)
{
    HINSTANCE module = custom ? instance : OwnModule();
    LPCSTR resource = custom ? name : own;
    if (!module) {
        SetExtendedError(CDERR_NOHINSTANCE);
        return nullptr;
    }
    if (!resource) {
        SetExtendedError(CDERR_NOTEMPLATE);
        return nullptr;
    }
    HRSRC found = FindResourceA(module, resource, RT_DIALOG);
    if (!found) {
        SetExtendedError(CDERR_FINDRESFAILURE);
        return nullptr;
    }
    HGLOBAL loaded = LoadResource(module, found);
    if (!loaded) {
        SetExtendedError(CDERR_LOADRESFAILURE);
        return nullptr;
    }
    auto* data = static_cast<LPCDLGTEMPLATEA>(LockResource(loaded));
    if (!data)
        SetExtendedError(CDERR_LOCKRESFAILURE);
    return data;
}

bool BeginRun(const void* record, DWORD structSize)
{
    SetExtendedError(0);
    if (!record || structSize == 0) {
        SetExtendedError(CDERR_STRUCTSIZE);
        return false;
    }
    return true;
}

// A handle wins over a name when both are asked for. FindTemplate sets the error on the other two
// paths; the handle path sets its own.
RunTemplate ChooseTemplate(bool byHandle, HGLOBAL handle, bool byName, HINSTANCE instance,
                           LPCSTR name, UINT own)
{
    RunTemplate run;
    if (byHandle) {
        run.instance = OwnModule();
        run.data = handle ? static_cast<LPCDLGTEMPLATEA>(GlobalLock(handle)) : nullptr;
        // The handle is recorded only after a successful lock, so ReleaseTemplate never unlocks a
        // block that was not locked here.
        if (run.data)
            run.locked = handle;
        else
            SetExtendedError(handle ? CDERR_LOCKRESFAILURE : CDERR_NOTEMPLATE);
        return run;
    }
    run.instance = byName ? instance : OwnModule();
    run.data = FindTemplate(byName, instance, name, MAKEINTRESOURCEA(own));
    return run;
}

void ReleaseTemplate(const RunTemplate& run)
{
    if (run.locked)
        GlobalUnlock(run.locked);
}

namespace {

constexpr const char* kSampleProperty = "kinemo.comdlg.sample";

// Allocated by PaintSampleWith and deleted by SampleProc on WM_NCDESTROY. The state pointer is
// only borrowed and must stay valid as long as the control can be painted.
struct Sample
{
    void* state;
    SamplePainter painter;
    WNDPROC original;
};

LRESULT CALLBACK SampleProc(HWND sample, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* s = static_cast<Sample*>(GetPropA(sample, kSampleProperty));
    if (!s)
        return DefWindowProcA(sample, message, wParam, lParam);
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(sample, &paint);
        s->painter(s->state, sample, dc);
        EndPaint(sample, &paint);
        return 0;
    }
    // Answering 1 says the background is done, so the painter must cover the whole area itself.
    case WM_ERASEBKGND:
        return 1;
    // The original procedure is copied out first because it still has to get this message after
    // the record is deleted.
    case WM_NCDESTROY: {
        WNDPROC original = s->original;
        RemovePropA(sample, kSampleProperty);
        SetWindowLongPtrA(sample, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
        delete s;
        return CallWindowProcA(original, sample, message, wParam, lParam);
    }
    default: {
        // The control stores its new text first; the repaint then replaces whatever it drew by
        // itself.
        LRESULT result = CallWindowProcA(s->original, sample, message, wParam, lParam);
        if (message == WM_SETTEXT)
            InvalidateRect(sample, nullptr, TRUE);
        return result;
    }
    }
}

} // namespace

void PaintSampleWith(HWND sample, void* state, SamplePainter painter)
{
    // A second call on the same control does nothing. Otherwise SampleProc would be saved as its
    // own original and call itself without end.
    if (!sample || GetPropA(sample, kSampleProperty))
        return;
    auto* s = new Sample{state, painter,
                         reinterpret_cast<WNDPROC>(GetWindowLongPtrA(sample, GWLP_WNDPROC))};
    SetPropA(sample, kSampleProperty, s);
    SetWindowLongPtrA(sample, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SampleProc));
}

std::string Text(UINT id)
{
    char buffer[512];
    // A missing text gives an empty string, and one longer than 511 characters is cut.
    int length = LoadStringA(OwnModule(), id, buffer, sizeof buffer);
    return std::string(buffer, length > 0 ? static_cast<size_t>(length) : 0);
}

std::string Text(UINT id, const std::string& argument)
{
    std::string text = Text(id);
    size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, argument);
    return text;
}

int Message(HWND dialog, const std::string& text, UINT style)
{
    char caption[256] = "";
    GetWindowTextA(dialog, caption, sizeof caption);
    return MessageBoxA(dialog, text.c_str(), caption, style);
}

void SendHelp(HWND owner, HWND dialog, LPARAM record)
{
    static const UINT message = RegisterWindowMessageA(HELPMSGSTRING);
    if (owner)
        SendMessageA(owner, message, reinterpret_cast<WPARAM>(dialog), record);
}

std::string ItemText(HWND dialog, int id)
{
    HWND item = GetDlgItem(dialog, id);
    if (!item)
        return {};
    int length = GetWindowTextLengthA(item);
    // One extra byte leaves room for the terminator, and the resize below drops it again along
    // with anything not filled.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    int got = GetWindowTextA(item, text.data(), length + 1);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

void ShowItem(HWND dialog, int id, bool show)
{
    if (HWND item = GetDlgItem(dialog, id))
        ShowWindow(item, show ? SW_SHOW : SW_HIDE);
}

bool CopyOut(const std::string& text, char* buffer, size_t count)
{
    // The terminator counts, so "abc" needs a count of at least 4.
    if (!buffer || text.size() + 1 > count)
        return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

bool HookTakes(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG)
        return false;
    auto* state = static_cast<HookState*>(GetPropA(dialog, kHookProperty));
    return state && state->hook && state->hook(dialog, message, wParam, lParam) != 0;
}

INT_PTR HookInit(HWND dialog, HookState* state, WPARAM wParam, INT_PTR own)
{
    // The property holds the pointer itself, so the state must outlive the dialog. It is set
    // before the hook runs, so messages the hook causes already reach it through HookTakes.
    SetPropA(dialog, kHookProperty, state);
    if (!state->hook)
        return own;
    return static_cast<INT_PTR>(state->hook(dialog, WM_INITDIALOG, wParam, state->record));
}

} // namespace kinemo::comdlg

extern "C" DWORD WINAPI CommDlgExtendedError(void)
{
    return kinemo::comdlg::t_extendedError;
}
