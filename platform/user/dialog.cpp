// The dialog manager: dialogs created from templates, the dialog class's default procedure,
// modal loops with their owner disabled, keyboard navigation (IsDialogMessage) and the
// dialog item helpers.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/display.h"
#include "kinemo_testing_ui.h"
#include "user/controls.h"
#include "user/dialog_template.h"
#include "user/hooks.h"
#include "user/user_private.h"
#include "winbase.h"
#include "winmodule.h"

namespace kinemo::user {

namespace {

// Turns dialog templates into windows and runs them. create_dialog parses the template, creates
// the hidden window, attaches a DialogState, adds the controls and sends WM_INITDIALOG. Modeless
// entry points return that window, while run_modal keeps pumping messages until EndDialog marks
// the state as ended. DefDlgProcA offers each message to the dialog's own procedure before
// applying the defaults, and IsDialogMessageA turns keys into focus moves and button presses. Sent
// messages can destroy the dialog, so the code checks the window and fetches its state again after
// them.
std::mutex g_scriptMutex;
// Guarded by the mutex above. run_modal copies it and releases the lock before calling it.
kinemo::testing::DialogScript g_script;

// The result points into the window's record and lasts no longer than the window does. Null means
// there is no such window, or it has no dialog state.
DialogState* dialog_of(HWND window)
{
    auto w = find(window);
    return w && w->dialog ? w->dialog.get() : nullptr;
}

// Controls describe themselves through DLGC bits: what kind they are and which keys they want.
// Passing the key and its message lets a control decide for that one key.
UINT dlg_code(HWND control, WPARAM key = 0, LPARAM msg = 0)
{
    return static_cast<UINT>(SendMessageA(control, WM_GETDLGCODE, key, msg));
}

// Returns a copy taken under the lock, so callers can send messages while they walk it, even if
// children come or go. A handle in the copy may be dead by the time it is reached.
std::vector<HWND> children_of(HWND window)
{
    auto w = find(window);
    if (!w)
        return {};
    std::lock_guard lock(state().mutex);
    return w->children;
}

// Looks at the control's own style bits and ignores its parents, so controls count as usable while
// the dialog is still hidden. create_dialog needs that to find the first focus.
bool usable(HWND h)
{
    auto w = find(h);
    return w && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED);
}

// Keeps the default look on the focused push button, or on the dialog's default button when
// the focus is elsewhere.
void update_default_look(HWND dialog, HWND focus)
{
    DialogState* d = dialog_of(dialog);
    if (!d)
        return;
    HWND keep = nullptr;
    // Both kinds of push button qualify, default or not. An edit box has neither bit, so the
    // button with the default id keeps the look.
    if (focus && (dlg_code(focus) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)))
        keep = focus;
    else if (d->defId)
        keep = GetDlgItem(dialog, static_cast<int>(d->defId));
    // A message goes just to buttons whose look is wrong. If keep is null, the default look is
    // removed wherever it is found.
    for (HWND child : children_of(dialog)) {
        UINT code = dlg_code(child);
        if (child == keep && (code & DLGC_UNDEFPUSHBUTTON))
            SendMessageA(child, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        else if (child != keep && (code & DLGC_DEFPUSHBUTTON))
            SendMessageA(child, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
    }
}

void set_dialog_focus(HWND dialog, HWND control)
{
    if (!control)
        return;
    UINT code = dlg_code(control);
    SetFocus(control);
    // Selecting the whole text lets typing replace it at once.
    if (code & DLGC_HASSETSEL)
        SendMessageA(control, EM_SETSEL, 0, -1);
    // This follows SetFocus because the focused push button takes over the default look.
    update_default_look(dialog, control);
}

// A null control makes the search start at the first child.
HWND first_tab_item(HWND dialog)
{
    return GetNextDlgTabItem(dialog, nullptr, FALSE);
}

// Finds the control whose text marks c as its mnemonic (&c).
HWND mnemonic_control(HWND dialog, char c)
{
    // The cast to unsigned char matters, as tolower is undefined for negative values.
    char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (HWND child : children_of(dialog)) {
        auto w = find(child);
        if (!w || !usable(child))
            continue;
        const std::string& t = w->text;
        // The bound leaves room for the character after the mark, so a trailing & marks nothing.
        for (size_t i = 0; i + 1 < t.size(); ++i) {
            if (t[i] == '&') {
                // A doubled & is a literal ampersand and is skipped whole. In "Save && E&xit" the
                // mnemonic is x.
                if (t[i + 1] == '&') {
                    ++i;
                    continue;
                }
                if (std::tolower(static_cast<unsigned char>(t[i + 1])) == lower)
                    return child;
                // The first real mark is the control's only mnemonic, so the rest of the text is
                // not searched.
                break;
            }
        }
    }
    return nullptr;
}

// True means the key is used up, even when a label has no usable control after it.
bool press_mnemonic(HWND dialog, char c)
{
    HWND target = mnemonic_control(dialog, c);
    if (!target)
        return false;
    UINT code = dlg_code(target);
    if (code & DLGC_STATIC) {
        // A label hands the focus to the control after it.
        HWND next = GetWindow(target, GW_HWNDNEXT);
        while (next && !usable(next))
            next = GetWindow(next, GW_HWNDNEXT);
        if (next)
            set_dialog_focus(dialog, next);
        return true;
    }
    // Buttons are focused and clicked, while other controls are only focused.
    if (code & DLGC_BUTTON) {
        set_dialog_focus(dialog, target);
        SendMessageA(target, BM_CLICK, 0, 0);
        return true;
    }
    set_dialog_focus(dialog, target);
    return true;
}

// A button that does not exist still produces WM_COMMAND, with a null handle, so Escape works in a
// dialog without a Cancel button. Only an existing, disabled button refuses, with a beep.
void press_button(HWND dialog, int id)
{
    HWND button = GetDlgItem(dialog, id);
    if (button && !IsWindowEnabled(button)) {
        MessageBeep(0);
        return;
    }
    SendMessageA(dialog, WM_COMMAND, MAKELONG(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

HFONT make_dialog_font(const DialogTemplate& t)
{
    // Converts points to pixels at 96 per inch; the minus sign asks for character height rather
    // than cell height. 8 points give 10.67, rounded to -11.
    int height = -MulDiv(t.pointSize, 96, 72);
    return CreateFontA(height, 0, 0, 0, t.weight ? t.weight : FW_NORMAL, t.italic, 0, 0,
                       static_cast<DWORD>(t.charset), 0, 0, 0, 0, t.face.c_str());
}

void base_units_of(HFONT font, int* x, int* y)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SIZE size{};
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // The horizontal unit is the average width of the 52 letters, rounded to the nearest pixel. A
    // total of 338 gives 338 / 26 = 13, then (13 + 1) / 2 = 7, for an average of 6.5.
    GetTextExtentPoint32A(dc, kAlphabet, 52, &size);
    // The font has to be out of the device context before that is deleted, since the caller goes
    // on using it.
    SelectObject(dc, old);
    DeleteDC(dc);
    *x = std::max(1, static_cast<int>((size.cx / 26 + 1) / 2));
    *y = std::max(1, static_cast<int>(tm.tmHeight));
}

// Returns null if the template is bad, a window cannot be created, or the dialog is destroyed
// while it is being set up. The caller gets a dialog that has already handled WM_INITDIALOG.
HWND create_dialog(HINSTANCE instance, const uint8_t* data, size_t size, HWND parent, DLGPROC proc,
                   LPARAM param, bool modal)
{
    // The dialog and control classes must exist before the first CreateWindowExA below.
    register_builtin_classes();
    auto parsed = parse_dialog_template(data, size);
    if (!parsed) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    DialogTemplate& t = *parsed;
    DWORD style = t.style;
    DWORD exStyle = t.exStyle;
    if (style & DS_MODALFRAME)
        exStyle |= WS_EX_DLGMODALFRAME;
    // A DS_CONTROL dialog is a page inside another dialog, so it loses its title bar and becomes a
    // child.
    if (style & DS_CONTROL) {
        style &= ~(WS_CAPTION | WS_SYSMENU);
        style |= WS_CHILD;
        exStyle |= WS_EX_CONTROLPARENT;
    }
    // A modal dialog has to be a top-level window, because run_modal disables the whole window it
    // belongs to.
    if (modal)
        style &= ~WS_CHILD;

    HFONT font = nullptr;
    int baseX, baseY;
    if (t.hasFont) {
        font = make_dialog_font(t);
        base_units_of(font, &baseX, &baseY);
    } else {
        LONG units = GetDialogBaseUnits();
        baseX = LOWORD(units);
        baseY = HIWORD(units);
    }
    // Template units are a quarter of the base width and an eighth of the base height. With a base
    // of 8 by 16, 50 by 14 units become 100 by 28 pixels.
    auto px = [&](int v) { return MulDiv(v, baseX, 4); };
    auto py = [&](int v) { return MulDiv(v, baseY, 8); };

    // The template gives the client size, so the frame, title and menu are added around it.
    RECT rect{0, 0, px(t.cx), py(t.cy)};
    // A child window has no menu; the same argument of CreateWindowExA carries its id instead.
    bool hasMenu = !(style & WS_CHILD) && (!t.menu.empty() || t.menuOrdinal >= 0);
    AdjustWindowRectEx(&rect, style, hasMenu ? TRUE : FALSE, exStyle);
    int width = rect.right - rect.left, height = rect.bottom - rect.top;
    int x = px(t.x), y = py(t.y);
    HWND owner = parent;
    if (!(style & WS_CHILD)) {
        // Only a top-level window can be an owner, so a parent that is a control is replaced by
        // its root.
        owner = parent ? root_of(parent) : nullptr;
        if (style & DS_CENTER) {
            RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
            if (owner)
                GetWindowRect(owner, &area);
            // Centres over the owner, or over the screen without one. A dialog 300 wide on a 1024
            // screen starts at (1024 - 300) / 2 = 362.
            x = area.left + (area.right - area.left - width) / 2;
            y = area.top + (area.bottom - area.top - height) / 2;
        } else if (parent && !(style & DS_ABSALIGN)) {
            // Without DS_ABSALIGN, the template's position counts from the parent's client area
            // and must be moved to screen coordinates.
            POINT origin{0, 0};
            ClientToScreen(parent, &origin);
            x += origin.x;
            y += origin.y;
        }
        SIZE screen = display::current().screen_size();
        // Keeps the dialog on the screen: at width 300 on an 800 screen, x = 600 becomes 500. The
        // inner max stops the upper bound from falling below 0, which std::clamp does not allow;
        // an oversized dialog starts at 0.
        x = std::clamp(x, 0, std::max(0, static_cast<int>(screen.cx) - width));
        y = std::clamp(y, 0, std::max(0, static_cast<int>(screen.cy) - height));
    }
    const char* className = t.className.empty() ? "#32770" : t.className.c_str();
    HMENU menu = nullptr;
    if (!(style & WS_CHILD) && !t.menu.empty())
        menu = LoadMenuA(instance, t.menu.c_str());
    else if (!(style & WS_CHILD) && t.menuOrdinal >= 0)
        menu = LoadMenuA(instance, MAKEINTRESOURCEA(t.menuOrdinal));
    // WS_VISIBLE is withheld so that the user does not see the dialog before its controls are in
    // place and WM_INITDIALOG has run. t.style still holds the bit for the end of this function.
    HWND dialog =
        CreateWindowExA(exStyle, className, t.title.c_str(), style & ~WS_VISIBLE, x, y, width,
                        height, (style & WS_CHILD) ? parent : owner, menu, instance, nullptr);
    // No DialogState holds the font yet, so it is freed here.
    if (!dialog) {
        if (font)
            DeleteObject(font);
        return nullptr;
    }
    auto w = find(dialog);
    // The state is attached after creation, so messages sent during CreateWindowExA do not reach
    // the dialog's own procedure; DefDlgProcA finds no state and uses its defaults.
    w->dialog = std::make_unique<DialogState>();
    DialogState& d = *w->dialog;
    d.proc = proc;
    d.modal = modal;
    d.font = font;
    d.ownsFont = font != nullptr;
    d.baseX = baseX;
    d.baseY = baseY;
    // The size check is for template-named classes that reserve fewer extra bytes. DefDlgProcA
    // calls the pointer in the state, not this copy.
    if (w->extra.size() >= DWLP_DLGPROC + sizeof(DLGPROC))
        std::memcpy(w->extra.data() + DWLP_DLGPROC, &proc, sizeof proc);
    if (font)
        SendMessageA(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

    // Controls are created in template order, and the Tab and arrow key searches follow the
    // resulting child list.
    for (const DialogItemTemplate& item : t.items) {
        std::string title = item.title;
        // A numbered title becomes text such as "#101", a form that resource lookups accept as a
        // number.
        if (item.titleOrdinal >= 0)
            title = "#" + std::to_string(item.titleOrdinal);
        // This points into the parsed template, which is gone when the function returns. A control
        // that needs the data later must copy it.
        const void* creation = item.creationData.empty() ? nullptr : item.creationData.data();
        HWND control = CreateWindowExA(item.exStyle | WS_EX_NOPARENTNOTIFY, item.className.c_str(),
                                       title.c_str(), item.style | WS_CHILD, px(item.x), py(item.y),
                                       px(item.cx), py(item.cy), dialog,
                                       reinterpret_cast<HMENU>(static_cast<uintptr_t>(item.id)),
                                       instance, const_cast<void*>(creation));
        // Messages sent while a control is created can destroy the dialog, and nothing after this
        // may use it then.
        if (!IsWindow(dialog))
            return nullptr;
        if (!control) {
            // With DS_NOFAILCREATE a failed control is left out; otherwise one failure gives up
            // the whole dialog.
            if (t.style & DS_NOFAILCREATE)
                continue;
            DestroyWindow(dialog);
            return nullptr;
        }
        if (font)
            SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        // Other classes use the same low style bits for other things, so the control must also
        // report itself as a default button. The first one wins.
        if ((item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON &&
            (dlg_code(control) & DLGC_DEFPUSHBUTTON) && !d.defId)
            d.defId = item.id & 0xFFFF;
    }

    HWND focus = first_tab_item(dialog);
    // Nonzero means the procedure leaves the focus to the dialog manager. Zero means it has placed
    // the focus itself, which must not be disturbed.
    if (SendMessageA(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), param)) {
        if (IsWindow(dialog)) {
            // The search is repeated because WM_INITDIALOG may have hidden, disabled or destroyed
            // the control found before.
            focus = first_tab_item(dialog);
            if (focus)
                set_dialog_focus(dialog, focus);
        }
    }
    if (!IsWindow(dialog))
        return nullptr;
    if (t.style & WS_VISIBLE) {
        ShowWindow(dialog, SW_SHOWNORMAL);
        UpdateWindow(dialog);
    }
    return dialog;
}

// A resource template and its size, from the module that holds it.
bool find_template(HINSTANCE instance, LPCSTR name, const uint8_t** data, size_t* size)
{
    HRSRC found = FindResourceA(instance, name, RT_DIALOG);
    if (!found)
        return false;
    HGLOBAL loaded = LoadResource(instance, found);
    *data = static_cast<const uint8_t*>(LockResource(loaded));
    *size = SizeofResource(instance, found);
    // On failure the callers give up without reading the template.
    return *data != nullptr;
}

// Templates given by address carry no size; they are read up to this limit.
constexpr size_t kIndirectLimit = 0x10000;

// Returns the value given to EndDialog, or -1 if the dialog could not be created or was destroyed
// during the loop.
INT_PTR run_modal(HINSTANCE instance, const uint8_t* data, size_t size, HWND parent, DLGPROC proc,
                  LPARAM param)
{
    HWND owner = parent ? root_of(parent) : nullptr;
    bool disabledOwner = false;
    // The owner is disabled only if it is enabled and belongs to this thread. An owner that was
    // already disabled, say by an outer dialog, stays disabled when this one ends.
    if (owner && IsWindowEnabled(owner) &&
        GetWindowThreadProcessId(owner, nullptr) == GetCurrentThreadId()) {
        EnableWindow(owner, FALSE);
        disabledOwner = true;
    }
    // Saved first, because create_dialog moves the focus.
    HWND previousFocus = GetFocus();
    HWND dialog = create_dialog(instance, data, size, parent, proc, param, true);
    if (!dialog) {
        if (disabledOwner)
            EnableWindow(owner, TRUE);
        return -1;
    }
    DialogState* d = dialog_of(dialog);
    // The procedure may already have called EndDialog during WM_INITDIALOG; the dialog is then not
    // shown here and the loop does not run.
    if (!d->ended) {
        ShowWindow(dialog, SW_SHOWNORMAL);
        UpdateWindow(dialog);
    }
    kinemo::testing::DialogScript script;
    {
        // The script runs on a copy without the lock. If it opened another dialog while the lock
        // was held, this thread would wait for itself.
        std::lock_guard lock(g_scriptMutex);
        script = g_script;
    }
    bool headless = std::strcmp(display::current().name(), "headless") == 0;
    if (script && !d->ended) {
        kinemo::testing::PumpUntilIdle();
        script(dialog);
    }
    bool quit = false;
    int quitCode = 0;
    bool idleSent = false;
    // The state is fetched again on each pass, after the window check, since the last message may
    // have destroyed the dialog.
    while (IsWindow(dialog) && !(d = dialog_of(dialog))->ended) {
        MSG msg;
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // WM_ENTERIDLE goes out once per idle spell. The loop then looks at the queue again,
            // because the owner's handler may have posted something.
            if (owner && !idleSent && !(find(dialog)->style & DS_NOIDLEMSG) &&
                GetWindowThreadProcessId(owner, nullptr) == GetCurrentThreadId()) {
                // The owner may do its idle work while the dialog waits.
                idleSent = true;
                SendMessageA(owner, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(dialog));
                continue;
            }
            // With no display and no timer due, no input can arrive, and WaitMessage could block
            // for good.
            if (headless && !kinemo::testing::NextTimerDue(nullptr)) {
                // Nobody can answer a dialog without a screen or a script.
                std::fprintf(stderr,
                             "dialog \"%s\" cancelled: no screen and nothing left to answer it\n",
                             find(dialog)->text.c_str());
                press_button(dialog, IDCANCEL);
                // The procedure may ignore Cancel, or the button may be disabled, so the dialog is
                // ended directly if the press did not do it.
                if (IsWindow(dialog) && !dialog_of(dialog)->ended)
                    EndDialog(dialog, IDCANCEL);
                continue;
            }
            WaitMessage();
            continue;
        }
        // A message ends the idle spell, so the next pause notifies the owner again.
        idleSent = false;
        // WM_QUIT is meant for the program's main loop. It is taken off the queue here, ends this
        // loop and is posted again after the clean-up.
        if (msg.message == WM_QUIT) {
            quit = true;
            quitCode = static_cast<int>(msg.wParam);
            break;
        }
        // Message hooks see the message first, and one that claims it keeps it from the dialog.
        if (call_msg_filter(&msg, MSGF_DIALOGBOX))
            continue;
        // Messages for the thread's other windows are refused there and dispatched here, so those
        // windows go on painting while the dialog is open.
        if (!IsDialogMessageA(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    INT_PTR result = IsWindow(dialog) && dialog_of(dialog) ? dialog_of(dialog)->result : -1;
    // The owner is enabled before the dialog is destroyed. A disabled window cannot take the
    // activation, which would then pass to some other window.
    if (disabledOwner && IsWindow(owner))
        EnableWindow(owner, TRUE);
    if (IsWindow(dialog)) {
        if (owner && GetActiveWindow() == dialog)
            SetActiveWindow(owner);
        DestroyWindow(dialog);
    }
    // The control that had the focus may have been destroyed or disabled while the dialog was
    // open.
    if (previousFocus && IsWindow(previousFocus) && IsWindowEnabled(previousFocus))
        SetFocus(previousFocus);
    if (quit)
        PostQuitMessage(quitCode);
    return result;
}

} // namespace

// A window of the dialog class counts only once create_dialog has attached its state.
bool is_dialog(HWND window)
{
    return dialog_of(window) != nullptr;
}

LRESULT CALLBACK dialog_proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefDlgProcA(window, message, wParam, lParam);
}

} // namespace kinemo::user

namespace kinemo::testing {

// Returns the previous script so that a caller can put it back. Setting an empty one makes
// run_modal skip the scripted step.
DialogScript SetDialogScript(DialogScript script)
{
    std::lock_guard lock(kinemo::user::g_scriptMutex);
    DialogScript previous = std::move(kinemo::user::g_script);
    kinemo::user::g_script = std::move(script);
    return previous;
}

} // namespace kinemo::testing

using namespace kinemo::user;

extern "C" {

// The dialog's own procedure comes first, then the dialog defaults, then DefWindowProcA for the
// rest.
LRESULT WINAPI DefDlgProcA(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto w = find(dialog);
    if (!w)
        return 0;
    DialogState* d = w->dialog.get();
    if (d && d->proc) {
        // The result slot is cleared first, so a procedure that returns TRUE without setting it
        // answers 0 and not a left-over value.
        if (w->extra.size() >= DWLP_MSGRESULT + sizeof(LRESULT))
            std::memset(w->extra.data() + DWLP_MSGRESULT, 0, sizeof(LRESULT));
        INT_PTR handled = d->proc(dialog, message, wParam, lParam);
        // The procedure may have destroyed the dialog, and the result slot with it.
        if (!IsWindow(dialog))
            return handled;
        // For these messages the procedure's return value is the answer itself, such as a brush or
        // an item index. For others it only means handled, and the answer lies in the result slot:
        // storing 5 there and returning TRUE yields 5.
        switch (message) {
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
        case WM_COMPAREITEM:
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM:
        case WM_INITDIALOG:
            // For WM_INITDIALOG zero is an answer too, as it tells create_dialog to leave the
            // focus alone.
            if (handled || message == WM_INITDIALOG)
                return handled;
            break;
        default:
            if (handled)
                return GetWindowLongPtrA(dialog, DWLP_MSGRESULT);
        }
    }
    // The state is looked up again, as the call above may have changed it.
    d = find(dialog) ? find(dialog)->dialog.get() : nullptr;
    switch (message) {
    case WM_ERASEBKGND: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        // The dialog asks itself for the brush, which gives its own procedure a chance to choose
        // the background.
        HBRUSH brush = reinterpret_cast<HBRUSH>(
            SendMessageA(dialog, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(dialog)));
        if (!brush)
            brush = GetSysColorBrush(COLOR_BTNFACE);
        RECT r;
        GetClientRect(dialog, &r);
        FillRect(dc, &r, brush);
        return 1;
    }
    // Closing acts as a press of Cancel and destroys nothing itself. If the Cancel button is
    // disabled, the request is dropped; without such a button the command is still posted.
    case WM_CLOSE: {
        HWND cancel = GetDlgItem(dialog, IDCANCEL);
        if (!cancel || IsWindowEnabled(cancel))
            PostMessageA(dialog, WM_COMMAND, MAKELONG(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(cancel));
        return 0;
    }
    case WM_ACTIVATE:
        if (!d)
            break;
        if (LOWORD(wParam) == WA_INACTIVE) {
            // The focus is remembered only if it lies inside the dialog, so an outside window does
            // not replace the saved control.
            HWND focus = GetFocus();
            if (focus && IsChild(dialog, focus))
                d->savedFocus = focus;
        } else {
            HWND target =
                d->savedFocus && IsWindow(d->savedFocus) ? d->savedFocus : first_tab_item(dialog);
            if (target)
                set_dialog_focus(dialog, target);
        }
        return 0;
    // The dialog window does not keep the focus for itself but passes it to the saved control, or
    // to the first one Tab can reach.
    case WM_SETFOCUS:
        if (d) {
            HWND target =
                d->savedFocus && IsWindow(d->savedFocus) ? d->savedFocus : first_tab_item(dialog);
            if (target)
                set_dialog_focus(dialog, target);
        }
        return 0;
    case WM_NEXTDLGCTL: {
        HWND target;
        // The low word of lParam chooses the meaning of wParam: a control's handle if nonzero,
        // otherwise a direction, where nonzero means backwards.
        if (LOWORD(lParam))
            target = reinterpret_cast<HWND>(wParam);
        else
            target = GetNextDlgTabItem(dialog, GetFocus(), wParam != 0);
        if (target)
            set_dialog_focus(dialog, target);
        return 0;
    }
    // The high word carries DC_HASDEFID, so a caller can tell a real id from the plain 0 that
    // means none. Without a recorded id, the first child that reports itself as a default button
    // is used.
    case DM_GETDEFID: {
        if (d && d->defId)
            return MAKELONG(d->defId, DC_HASDEFID);
        for (HWND child : children_of(dialog))
            if (dlg_code(child) & DLGC_DEFPUSHBUTTON)
                return MAKELONG(GetDlgCtrlID(child), DC_HASDEFID);
        return 0;
    }
    case DM_SETDEFID:
        if (d) {
            d->defId = static_cast<UINT>(wParam);
            // The focused push button, if there is one, still keeps the default look over the new
            // id.
            update_default_look(dialog, GetFocus());
        }
        return TRUE;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(d ? d->font : nullptr);
    case WM_SETFONT:
        if (d)
            d->font = reinterpret_cast<HFONT>(wParam);
        return 0;
    case WM_NCDESTROY:
        if (d && d->ownsFont && d->font) {
            DeleteObject(d->font);
            d->font = nullptr;
        }
        break;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_SHOWWINDOW:
    case WM_PAINT:
    case WM_NCPAINT:
    case WM_NCHITTEST:
    case WM_SETCURSOR:
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
    default:
        break;
    }
    return DefWindowProcA(dialog, message, wParam, lParam);
}

HWND WINAPI CreateDialogIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA dialogTemplate,
                                       HWND parent, DLGPROC proc, LPARAM param)
{
    return create_dialog(instance, reinterpret_cast<const uint8_t*>(dialogTemplate), kIndirectLimit,
                         parent, proc, param, false);
}

// A missing template returns null before any window is created.
HWND WINAPI CreateDialogParamA(HINSTANCE instance, LPCSTR name, HWND parent, DLGPROC proc,
                               LPARAM param)
{
    const uint8_t* data;
    size_t size;
    if (!find_template(instance, name, &data, &size))
        return nullptr;
    return create_dialog(instance, data, size, parent, proc, param, false);
}

INT_PTR WINAPI DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA dialogTemplate,
                                       HWND parent, DLGPROC proc, LPARAM param)
{
    return run_modal(instance, reinterpret_cast<const uint8_t*>(dialogTemplate), kIndirectLimit,
                     parent, proc, param);
}

// A missing template and a failed creation both return -1, so a procedure that ends with -1 cannot
// be told apart from them.
INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND parent, DLGPROC proc,
                               LPARAM param)
{
    const uint8_t* data;
    size_t size;
    if (!find_template(instance, name, &data, &size))
        return -1;
    return run_modal(instance, data, size, parent, proc, param);
}

// Only records the result and hides the window. For a modal dialog run_modal destroys it
// afterwards; a modeless one remains until its owner code destroys it.
BOOL WINAPI EndDialog(HWND dialog, INT_PTR result)
{
    DialogState* d = dialog_of(dialog);
    if (!d)
        return FALSE;
    d->ended = true;
    d->result = result;
    if (d->modal) {
        // Wakes the modal loop, which may be waiting.
        PostMessageA(dialog, WM_NULL, 0, 0);
        ShowWindow(dialog, SW_HIDE);
    } else {
        ShowWindow(dialog, SW_HIDE);
    }
    return TRUE;
}

// TRUE means the message is finished, including its dispatch, and the caller must not dispatch it
// again. FALSE means it belongs to a window outside this dialog.
BOOL WINAPI IsDialogMessageA(HWND dialog, LPMSG msg)
{
    if (!msg || !dialog || !IsWindow(dialog))
        return FALSE;
    if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd))
        return FALSE;
    switch (msg->message) {
    case WM_KEYDOWN: {
        UINT code = dlg_code(msg->hwnd, msg->wParam, reinterpret_cast<LPARAM>(msg));
        // Leaving the switch sends the key on to the control, as do the other breaks below.
        if (code & DLGC_WANTMESSAGE)
            break;
        switch (msg->wParam) {
        case VK_TAB:
            if (code & DLGC_WANTTAB)
                break;
            // GetKeyState is negative while the key is down, so Shift+Tab asks for the previous
            // control.
            SendMessageA(dialog, WM_NEXTDLGCTL, GetKeyState(VK_SHIFT) < 0, 0);
            return TRUE;
        case VK_LEFT:
        case VK_UP:
        case VK_RIGHT:
        case VK_DOWN: {
            if (code & DLGC_WANTARROWS)
                break;
            bool previous = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
            HWND next = GetNextDlgGroupItem(dialog, GetFocus(), previous);
            // In a group with no other usable control the search returns the same one, and nothing
            // is clicked.
            if (next && next != GetFocus()) {
                set_dialog_focus(dialog, next);
                // Among radio buttons the choice follows the focus.
                if (dlg_code(next) & DLGC_RADIOBUTTON)
                    SendMessageA(next, BM_CLICK, 0, 0);
            }
            return TRUE;
        }
        case VK_RETURN: {
            HWND focus = GetFocus();
            // Return presses the focused push button if there is one, even when another button has
            // the default id.
            if (focus && (dlg_code(focus) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) &&
                IsChild(dialog, focus)) {
                press_button(dialog, GetDlgCtrlID(focus));
                return TRUE;
            }
            LRESULT def = SendMessageA(dialog, DM_GETDEFID, 0, 0);
            // With no default button, Return acts as OK.
            press_button(dialog, HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK);
            return TRUE;
        }
        case VK_ESCAPE:
            press_button(dialog, IDCANCEL);
            return TRUE;
        default:
            break;
        }
        break;
    }
    case WM_CHAR: {
        UINT code = dlg_code(msg->hwnd, msg->wParam, reinterpret_cast<LPARAM>(msg));
        if (code & (DLGC_WANTCHARS | DLGC_WANTMESSAGE))
            break;
        // The key-down cases deal with these keys, so their characters are swallowed here and do
        // not reach a control that has no use for them.
        if (msg->wParam == '\t' || msg->wParam == '\r' || msg->wParam == 27)
            return TRUE;
        // Without Alt a mnemonic works only where the control does not want characters, so a
        // letter typed in an edit box stays text.
        if (press_mnemonic(dialog, static_cast<char>(msg->wParam)))
            return TRUE;
        break;
    }
    // With Alt held, the control is not asked, so mnemonics work from an edit box too.
    case WM_SYSCHAR:
        if (press_mnemonic(dialog, static_cast<char>(msg->wParam)))
            return TRUE;
        break;
    default:
        break;
    }
    // Translation turns a key press into the WM_CHAR that comes back through this function later.
    TranslateMessage(msg);
    DispatchMessageA(msg);
    return TRUE;
}

// Searches direct children only, and the first one wins if several share an id.
HWND WINAPI GetDlgItem(HWND dialog, int id)
{
    for (HWND child : children_of(dialog))
        if (auto c = find(child); c && static_cast<int>(c->id) == id)
            return child;
    return nullptr;
}

// A result of 0 can mean either a failed lookup or a window whose id is 0.
int WINAPI GetDlgCtrlID(HWND window)
{
    auto w = find_checked(window);
    return w ? static_cast<int>(w->id) : 0;
}

BOOL WINAPI SetDlgItemTextA(HWND dialog, int id, LPCSTR text)
{
    HWND item = GetDlgItem(dialog, id);
    return item ? SetWindowTextA(item, text) : FALSE;
}

UINT WINAPI GetDlgItemTextA(HWND dialog, int id, LPSTR text, int maxCount)
{
    // The buffer is emptied first, so a missing item leaves an empty string in it.
    if (text && maxCount > 0)
        text[0] = 0;
    HWND item = GetDlgItem(dialog, id);
    return item ? static_cast<UINT>(GetWindowTextA(item, text, maxCount)) : 0;
}

BOOL WINAPI SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned)
{
    // The longest text, "-2147483648", needs 12 characters with its terminator. The value
    // 0xFFFFFFFF prints as "-1" signed and "4294967295" unsigned.
    char text[16];
    if (isSigned)
        std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    else
        std::snprintf(text, sizeof text, "%u", value);
    return SetDlgItemTextA(dialog, id, text);
}

// Failure returns 0, so only the translated flag tells it from a real zero. Apart from spaces, the
// whole text must be one number: "12 " gives 12 and "12a" fails.
UINT WINAPI GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned)
{
    if (translated)
        *translated = FALSE;
    char text[64];
    HWND item = GetDlgItem(dialog, id);
    if (!item)
        return 0;
    GetWindowTextA(item, text, sizeof text);
    const char* p = text;
    while (*p == ' ')
        ++p;
    if (!*p || (!isSigned && *p == '-'))
        return 0;
    errno = 0;
    char* end;
    // Parsing in 64 bits lets the range check below see values that do not fit in 32. "4294967295"
    // passes as unsigned and fails as signed.
    long long v = std::strtoll(p, &end, 10);
    while (*end == ' ')
        ++end;
    if (*end || errno == ERANGE || end == p)
        return 0;
    if (isSigned ? (v < INT32_MIN || v > INT32_MAX) : (v < 0 || v > UINT32_MAX))
        return 0;
    if (translated)
        *translated = TRUE;
    // A negative value comes back as its bit pattern, so -5 is 0xFFFFFFFB and the caller must cast
    // it.
    return static_cast<UINT>(v);
}

BOOL WINAPI CheckDlgButton(HWND dialog, int id, UINT check)
{
    HWND item = GetDlgItem(dialog, id);
    if (!item)
        return FALSE;
    SendMessageA(item, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT WINAPI IsDlgButtonChecked(HWND dialog, int id)
{
    HWND item = GetDlgItem(dialog, id);
    return item ? static_cast<UINT>(SendMessageA(item, BM_GETCHECK, 0, 0)) : 0;
}

// Both ends of the range count. For ids 10 to 12 with 11 chosen, 10 and 12 are cleared and 11 is
// checked.
BOOL WINAPI CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId)
{
    for (HWND child : children_of(dialog)) {
        int id = GetDlgCtrlID(child);
        if (id >= firstId && id <= lastId)
            SendMessageA(child, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    return TRUE;
}

LRESULT WINAPI SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND item = GetDlgItem(dialog, id);
    return item ? SendMessageA(item, message, wParam, lParam) : 0;
}

// Uses the base units stored when the dialog was created, so results match its controls. With a
// base of 6 by 13, 50 across becomes 75 pixels and 10 down becomes 16.
BOOL WINAPI MapDialogRect(HWND dialog, LPRECT rect)
{
    DialogState* d = dialog_of(dialog);
    if (!d || !rect)
        return FALSE;
    rect->left = MulDiv(rect->left, d->baseX, 4);
    rect->right = MulDiv(rect->right, d->baseX, 4);
    rect->top = MulDiv(rect->top, d->baseY, 8);
    rect->bottom = MulDiv(rect->bottom, d->baseY, 8);
    return TRUE;
}

LONG WINAPI GetDialogBaseUnits(void)
{
    // The system font's units on a classic desktop.
    return MAKELONG(8, 16);
}

// The search wraps round and examines the starting control last. With three children and a start
// at index 1, the order is 2, 0, 1.
HWND WINAPI GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous)
{
    std::vector<HWND> kids = children_of(dialog);
    if (kids.empty())
        return nullptr;
    // Reversing the list lets the same forward search run backwards.
    if (previous)
        std::reverse(kids.begin(), kids.end());
    // A control that is null or not a direct child starts the search at the first entry.
    size_t start = 0;
    auto it = std::find(kids.begin(), kids.end(), control);
    if (it != kids.end())
        start = static_cast<size_t>(it - kids.begin()) + 1;
    for (size_t i = 0; i < kids.size(); ++i) {
        HWND h = kids[(start + i) % kids.size()];
        auto w = find(h);
        if (w && (w->style & WS_TABSTOP) && usable(h))
            return h;
    }
    // With nothing to tab to, the caller gets its own control back, which may be null.
    return control;
}

HWND WINAPI GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous)
{
    std::vector<HWND> kids = children_of(dialog);
    auto it = std::find(kids.begin(), kids.end(), control);
    if (it == kids.end())
        return GetNextDlgTabItem(dialog, nullptr, FALSE);
    // The group runs from the last WS_GROUP control at or before this one to the next one.
    size_t index = static_cast<size_t>(it - kids.begin());
    size_t first = index;
    while (first > 0 && !(find(kids[first])->style & WS_GROUP))
        --first;
    // Starting one past the control keeps its own WS_GROUP bit from ending the group at once.
    size_t last = index + 1;
    while (last < kids.size() && !(find(kids[last])->style & WS_GROUP))
        ++last;
    size_t count = last - first;
    for (size_t step = 1; step < count; ++step) {
        // Positions wrap inside the group. With first 2, count 3 and index 2, one step back gives
        // 2 + (0 + 3 - 1) % 3 = 4, the last member. Adding count keeps the unsigned sum from going
        // below zero.
        size_t pos = previous ? first + (index - first + count - step) % count
                              : first + (index - first + step) % count;
        if (usable(kids[pos]))
            return kids[pos];
    }
    return control;
}

} // extern "C"
