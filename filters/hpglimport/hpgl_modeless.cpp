// The drawing run inside a modeless dialog: the dialog shows while the file is read, and its
// Cancel, taken from the queue between instructions, stops the run.

#include "hpgl_filter.h"
#include "hpgl_interpreter.h"

#include <formats/graphics_filter.h>

#include <windows.h>

namespace hpgl {

namespace {

// Runs RunImport while a modeless dialog stays usable. RunImportInDialog keeps a DialogRun on its
// stack and passes its address to RunDialogProc, whose posted WM_USER starts the import from the
// message loop. The whole drawing therefore runs inside the window procedure, with PumpDialog
// called between instructions to take messages. Cancelling only sets a flag; the run unwinds by
// itself, stores its result, sets ended and destroys the window, which ends the outer loop.
constexpr int kRunDialog = 302;

// The run record the dialog keeps.
struct DialogRun
{
    ByteSource* source = nullptr;
    uint8_t* prefs = nullptr;
    HWND window = nullptr;
    bool cancelled = false;
    // PumpDialog dispatches messages during the import, so a second WM_USER could arrive; this
    // flag keeps it from starting a nested run.
    bool running = false;
    bool ended = false;
    RunResult result;
};

// Hands the dialog what is queued for it (a Cancel among it); false once cancelled.
bool PumpDialog(DialogRun* run)
{
    MSG msg;
    // The null window takes messages for the whole thread, so its other windows also keep working
    // during the import.
    while (!run->cancelled && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // Posted again because PeekMessageA has removed it; the caller's own loop still has to
            // see the quit.
            PostQuitMessage(int(msg.wParam));
            run->cancelled = true;
            break;
        }
        if (!IsDialogMessageA(run->window, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    return !run->cancelled;
}

INT_PTR CALLBACK RunDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null until WM_INITDIALOG stores the record, and some messages come earlier, hence the null
    // tests below.
    auto* run = reinterpret_cast<DialogRun*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        run = reinterpret_cast<DialogRun*>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, LONG_PTR(run));
        run->window = dialog;
        // Posted, not called, so that CreateDialogParamA returns and the dialog is shown before
        // the import begins.
        PostMessageA(dialog, WM_USER, 0, 0);
        return TRUE;
    case WM_USER:
        if (run == nullptr || run->running || run->ended)
            return TRUE;
        if (run->cancelled) {
            run->result.code = kStoppedByUser;
        } else {
            run->running = true;
            run->result = RunImport(*run->source, run->prefs, [run] { return PumpDialog(run); });
            run->running = false;
        }
        run->ended = true;
        // Sends WM_DESTROY before returning, which clears run->window, so RunImportInDialog does
        // not destroy the dialog twice.
        DestroyWindow(dialog);
        return TRUE;
    case WM_COMMAND:
        if (run != nullptr && LOWORD(wParam) == IDCANCEL)
            run->cancelled = true;
        return TRUE;
    case WM_CLOSE:
        if (run != nullptr)
            run->cancelled = true;
        return TRUE;
    case WM_DESTROY:
        if (run != nullptr)
            run->window = nullptr;
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace

RunResult RunImportInDialog(ByteSource& source, uint8_t* prefs, HWND owner)
{
    RunResult failed;
    if (prefs == nullptr) {
        failed.code = graphics_filter::kRefused;
        return failed;
    }
    DialogRun run;
    run.source = &source;
    run.prefs = prefs;
    HWND dialog = CreateDialogParamA(Instance(), MAKEINTRESOURCEA(kRunDialog), owner, RunDialogProc,
                                     LPARAM(&run));
    if (dialog == nullptr) {
        failed.code = graphics_filter::kOutOfMemory;
        return failed;
    }
    ShowWindow(dialog, SW_SHOW);
    MSG msg;
    while (!run.ended && run.window != nullptr) {
        const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got <= 0) {
            // A quit asked of the thread stays for its own loop.
            if (got == 0)
                PostQuitMessage(int(msg.wParam));
            run.cancelled = true;
            break;
        }
        if (!IsDialogMessageA(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    if (run.window != nullptr)
        DestroyWindow(run.window);
    // Reached when the loop ended, by a quit or a destroyed window, before WM_USER had stored a
    // result.
    if (!run.ended) {
        failed.code = kStoppedByUser;
        return failed;
    }
    return run.result;
}

} // namespace hpgl
