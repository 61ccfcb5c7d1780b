/*
 * Keeps one process-wide chooser that decides which frames an import takes, and forces its answer
 * into a usable range. Message texts come from the module's string table, with built-in English
 * ones as fallback. The large-import question uses those texts and reports a refusal as
 * VE_CANCELLED.
 */
#include <formats/import_options.h>

#include <afxwin.h>
#include <winbase.h>
#include <winprofile.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>

namespace {

std::mutex g_lock;
ImportOptionsChooser g_chooser;

struct BuiltInText
{
    unsigned id;
    const char* text;
};

constexpr BuiltInText kTexts[] = {
    {5197, "An FLI animation must be 320 x 200 pixels. Save it as FLC, or resize it first."},
    {5545, "This animation needs more memory than this computer has. Reading it may take very "
           "long or fail.\n\nDo you want to read it anyway?"},
};

} // namespace

ImportOptionsChooser SetImportOptionsChooser(ImportOptionsChooser chooser)
{
    std::lock_guard guard(g_lock);
    // After the swap the parameter holds the previous chooser, so a caller can restore it later.
    std::swap(g_chooser, chooser);
    return chooser;
}

bool ChooseImportOptions(ImportSource source, int frameCount, const char* path,
                         ImportOptions* options)
{
    ImportOptionsChooser chooser;
    {
        std::lock_guard guard(g_lock);
        // Copied so that the call runs without the lock; a chooser may then install another one
        // without deadlocking.
        chooser = g_chooser;
    }
    ImportOptions chosen;
    chosen.last = frameCount;
    if (chooser && !chooser(source, frameCount, path, &chosen))
        return false;
    const int count = std::max(frameCount, 1);
    // The upper end is settled first because it bounds the clamp below. With 10 frames, first 12
    // and last 25 become 10 and 10; last 0 means through frame 10.
    chosen.last = chosen.last <= 0 ? count : std::min(chosen.last, count);
    chosen.first = std::clamp(chosen.first, 1, chosen.last);
    chosen.step = std::max(chosen.step, 1);
    *options = chosen;
    return true;
}

const char* FormatMessageText(unsigned id)
{
    // One buffer per thread: a loaded text lasts until the same thread's next call.
    static thread_local char buffer[1024];
    if (LoadStringA(AfxGetResourceHandle(), id, buffer, sizeof buffer) > 0)
        return buffer;
    for (const BuiltInText& text : kTexts)
        if (text.id == id)
            return text.text;
    return "";
}

VeloqErrorCode ConfirmLargeImport(uint64_t width, uint64_t height, uint64_t frames)
{
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status) || status.ullTotalPhys == 0)
        return VE_SUCCESS;
    // In 128 bits: each factor comes from a file.
    const unsigned __int128 estimate = (unsigned __int128)width * height * frames;
    // Counts one byte per pixel: 1000 x 1000 x 5000 frames gives 5,000,000,000, which asks on a 4
    // GiB machine.
    if (estimate <= status.ullTotalPhys)
        return VE_SUCCESS;
    CWinApp* app = AfxGetApp();
    const UINT on = app ? app->GetProfileInt("Formats", "WarnLargeImport", 1)
                        : GetProfileIntA("Formats", "WarnLargeImport", 1);
    if (on == 0)
        return VE_SUCCESS;
    CWnd* main = AfxGetMainWnd();
    const int answer = MessageBoxA(main ? main->GetSafeHwnd() : nullptr, FormatMessageText(5545),
                                   app && app->m_pszAppName ? app->m_pszAppName : "Kinemo",
                                   MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2);
    // Anything but Yes cancels, including the 0 of a box that could not be shown.
    return answer == IDYES ? VE_SUCCESS : VE_CANCELLED;
}
