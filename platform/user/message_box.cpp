// Message boxes: a real modal dialog with the icon, the text and the buttons of its style. A
// test's responder, when one is installed, sees every box once it is open and chooses the
// button to press; without a responder and without a screen the box writes "caption: text"
// to standard error and its default button answers.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>

#include "display/display.h"
#include "kinemo_testing_ui.h"
#include "user/hooks.h"
#include "user/user_private.h"

namespace {

std::mutex g_responderMutex;
kinemo::testing::MessageBoxResponder g_responder;

struct ButtonSet
{
    int count;
    int answers[3];
};

constexpr ButtonSet kButtonSets[] = {
    {1, {IDOK, 0, 0}},                       // MB_OK
    {2, {IDOK, IDCANCEL, 0}},                // MB_OKCANCEL
    {3, {IDABORT, IDRETRY, IDIGNORE}},       // MB_ABORTRETRYIGNORE
    {3, {IDYES, IDNO, IDCANCEL}},            // MB_YESNOCANCEL
    {2, {IDYES, IDNO, 0}},                   // MB_YESNO
    {2, {IDRETRY, IDCANCEL, 0}},             // MB_RETRYCANCEL
    {3, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}}, // MB_CANCELTRYCONTINUE
};

const char* button_label(int id)
{
    switch (id) {
    case IDOK:
        return "OK";
    case IDCANCEL:
        return "Cancel";
    case IDABORT:
        return "&Abort";
    case IDRETRY:
        return "&Retry";
    case IDIGNORE:
        return "&Ignore";
    case IDYES:
        return "&Yes";
    case IDNO:
        return "&No";
    case IDTRYAGAIN:
        return "&Try Again";
    case IDCONTINUE:
        return "&Continue";
    default:
        return "";
    }
}

const ButtonSet& buttons_of(UINT style)
{
    UINT set = style & MB_TYPEMASK;
    return set < std::size(kButtonSets) ? kButtonSets[set] : kButtonSets[0];
}

int default_index(UINT style)
{
    int index = static_cast<int>((style & MB_DEFMASK) >> 8);
    return index >= buttons_of(style).count ? 0 : index;
}

LPCSTR icon_of(UINT style)
{
    switch (style & MB_ICONMASK) {
    case MB_ICONHAND:
        return IDI_HAND;
    case MB_ICONQUESTION:
        return IDI_QUESTION;
    case MB_ICONEXCLAMATION:
        return IDI_EXCLAMATION;
    case MB_ICONASTERISK:
        return IDI_ASTERISK;
    default:
        return nullptr;
    }
}

// The box's state while it runs.
struct Box
{
    kinemo::testing::MessageBoxCall call;
    const ButtonSet* buttons = nullptr;
    int answer = 0;
    bool done = false;
    bool canCancel = false;
};

// The box is a dialog of the dialog class, so the dialog manager gives it Tab, Enter, Escape
// and mnemonics; its procedure turns the button pressed into the answer.
INT_PTR CALLBACK box_proc(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    Box* box = reinterpret_cast<Box*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!box || message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED)
        return FALSE;
    int id = LOWORD(wParam);
    if (id == IDCANCEL && !box->canCancel) {
        if (box->buttons->count != 1)
            return TRUE;               // a box without Cancel cannot be escaped
        id = box->buttons->answers[0]; // a lone OK answers Escape too
    }
    box->answer = id;
    box->done = true;
    return TRUE;
}

HWND create_box(Box& box, HWND owner)
{
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ oldFont = SelectObject(dc, font);
    RECT text{0, 0, 400, 0};
    DrawTextA(dc, box.call.text.c_str(), -1, &text, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, oldFont);
    DeleteDC(dc);
    LPCSTR icon = icon_of(box.call.style);
    int iconSpace = icon ? 32 + 12 : 0;
    int buttonWidth = 75, buttonHeight = 23, gap = 6;
    int count = box.buttons->count;
    int buttonsWidth = count * buttonWidth + (count - 1) * gap;
    int contentWidth = std::max<int>(iconSpace + text.right, buttonsWidth);
    int width = contentWidth + 2 * 12;
    int textHeight = std::max<int>(icon ? 32 : 0, text.bottom);
    int height = 12 + textHeight + 12 + buttonHeight + 12;
    RECT rect{0, 0, width, height};
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    AdjustWindowRectEx(&rect, style, FALSE, WS_EX_DLGMODALFRAME);
    int w = rect.right - rect.left, h = rect.bottom - rect.top;
    SIZE screen = kinemo::display::current().screen_size();
    HWND window = CreateWindowExA(WS_EX_DLGMODALFRAME, "#32770", box.call.caption.c_str(), style,
                                  (screen.cx - w) / 2, (screen.cy - h) / 2, w, h, owner, nullptr,
                                  nullptr, nullptr);
    if (!window)
        return nullptr;
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&box));
    auto dialog = std::make_unique<kinemo::user::DialogState>();
    dialog->proc = box_proc;
    dialog->modal = true;
    dialog->defId = static_cast<UINT>(box.buttons->answers[default_index(box.call.style)]);
    kinemo::user::find(window)->dialog = std::move(dialog);
    if (icon) {
        HWND iconWindow =
            CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE | SS_ICON, 12, 12, 32, 32,
                            window, reinterpret_cast<HMENU>(20), nullptr, nullptr);
        SendMessageA(iconWindow, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconA(nullptr, icon)),
                     0);
    }
    HWND label = CreateWindowExA(0, "Static", box.call.text.c_str(),
                                 WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 12 + iconSpace,
                                 12 + (textHeight - text.bottom) / 2, text.right + 1, text.bottom,
                                 window, reinterpret_cast<HMENU>(0xFFFF), nullptr, nullptr);
    SendMessageA(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    int x = (width - buttonsWidth) / 2;
    int def = default_index(box.call.style);
    for (int i = 0; i < count; ++i) {
        int id = box.buttons->answers[i];
        box.canCancel |= id == IDCANCEL;
        HWND button = CreateWindowExA(
            0, "Button", button_label(id),
            WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == 0 ? WS_GROUP : 0) |
                (i == def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON),
            x + i * (buttonWidth + gap), 12 + textHeight + 12, buttonWidth, buttonHeight, window,
            reinterpret_cast<HMENU>(static_cast<uintptr_t>(id)), nullptr, nullptr);
        SendMessageA(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    return window;
}

// Presses the button for an answer; an answer without a button ends the box with it as is.
void press(Box& box, HWND window, int answer)
{
    HWND button = GetDlgItem(window, answer);
    if (button) {
        SendMessageA(button, BM_CLICK, 0, 0);
    }
    if (!box.done) {
        box.answer = answer;
        box.done = true;
    }
}

void run_box_loop(Box& box, HWND window)
{
    while (!box.done && IsWindow(window)) {
        MSG msg;
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            WaitMessage();
            continue;
        }
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            box.answer = buttons_of(box.call.style).answers[default_index(box.call.style)];
            break;
        }
        if (kinemo::user::call_msg_filter(&msg, MSGF_MESSAGEBOX))
            continue;
        if (IsDialogMessageA(window, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

} // namespace

namespace kinemo::testing {

MessageBoxResponder SetMessageBoxResponder(MessageBoxResponder responder)
{
    std::lock_guard lock(g_responderMutex);
    MessageBoxResponder previous = std::move(g_responder);
    g_responder = std::move(responder);
    return previous;
}

} // namespace kinemo::testing

extern "C" int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    Box box;
    box.call = kinemo::testing::MessageBoxCall{owner, text != nullptr ? text : "",
                                               caption != nullptr ? caption : "Error", type};
    box.buttons = &buttons_of(type);

    kinemo::testing::MessageBoxResponder responder;
    {
        std::lock_guard lock(g_responderMutex);
        responder = g_responder;
    }
    bool headless = std::strcmp(kinemo::display::current().name(), "headless") == 0;
    if (!responder && headless) {
        std::string line = box.call.caption + ": " + box.call.text + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    }

    // An owner of another thread (or a handle that is no window) is not disabled: waiting on a
    // thread that may itself wait for this one would deadlock.
    HWND realOwner = nullptr;
    if (owner && IsWindow(owner) &&
        GetWindowThreadProcessId(owner, nullptr) == GetCurrentThreadId())
        realOwner = kinemo::user::root_of(owner);
    bool disabled = false;
    if (realOwner && IsWindowEnabled(realOwner)) {
        EnableWindow(realOwner, FALSE);
        disabled = true;
    }
    HWND previousActive = GetActiveWindow();
    HWND previousFocus = GetFocus();
    HWND window = create_box(box, realOwner);
    if (!window) {
        if (disabled)
            EnableWindow(realOwner, TRUE);
        return 0;
    }
    box.call.window = window;
    ShowWindow(window, SW_SHOWNORMAL);
    HWND def = GetDlgItem(window, box.buttons->answers[default_index(type)]);
    if (def)
        SetFocus(def);
    UpdateWindow(window);

    if (responder) {
        // Copied out so that the responder runs unlocked and may itself show a box.
        press(box, window, responder(box.call));
    } else if (headless) {
        // Nobody can press a button without a screen: Enter presses the default one.
        press(box, window, box.buttons->answers[default_index(type)]);
    }
    run_box_loop(box, window);

    if (disabled && IsWindow(realOwner))
        EnableWindow(realOwner, TRUE);
    if (IsWindow(window))
        DestroyWindow(window);
    if (previousActive && IsWindow(previousActive))
        SetActiveWindow(previousActive);
    // The focus goes back where it was; a value that is no window (set by a test) is kept.
    if (previousFocus && IsWindow(previousFocus))
        SetFocus(previousFocus);
    else
        kinemo::user::current_queue()->focus = previousFocus;
    return box.answer;
}
