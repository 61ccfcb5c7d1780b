#pragma once
// What the wizard, job and progress tests share: animations made of plain RGBA planes, the
// application services they run under, GIF round trips and the dialogs' snapshot check.

#include <shell/app_services.h>

#include <model/frame_set.h>

#include <afxcoll.h>
#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace wizard_tests {

// One frame: 0xAARRGGBB per pixel, rows from the top; alpha is the coverage.
struct Plane
{
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    int delay = 10;
    uint32_t& at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

Plane Filled(int width, int height, uint32_t argb);
std::unique_ptr<CFrameSet> MakeAnimation(const std::vector<Plane>& planes,
                                         COLORREF background = 0xFFFFFF);

// The result written as GIF and composed back: one plane per frame (alpha 0 where nothing
// shows); an empty list when writing or reading failed. The file stays at path.
std::vector<Plane> WriteAndCompose(CFrameSet* result, const std::string& path);
std::string ScratchPath(const char* name);
std::vector<uint8_t> FileBytes(const std::string& path);

// The application as the dialogs see it: a profile in memory, errors and names recorded.
class TestAppServices : public IAppServices
{
  public:
    TestAppServices() { m_previous = SetAppServices(this); }
    ~TestAppServices() override { SetAppServices(m_previous); }

    CString GetProgramFolder() const override { return "/"; }
    CString GetWorkingFolder() const override { return "/"; }
    bool GetFullPathOfFixedName(const char*, char*, int) const override { return false; }
    CString GetProfileString(const char* section, const char* entry,
                             const char* defaultText) override;
    bool WriteProfileString(const char* section, const char* entry, const char* text) override;
    int GetProfileInt(const char* section, const char* entry, int defaultValue) override;
    bool WriteProfileInt(const char* section, const char* entry, int value) override;
    COLORREF GetForegroundColor() const override { return 0; }
    COLORREF GetBackgroundColor() const override { return 0xC0C0C0; }
    void ChangeForegroundColor(COLORREF) override {}
    void ChangeBackgroundColor(COLORREF) override {}
    int GetScreenDepth() const override { return 24; }
    bool GetMmxFlag() const override { return false; }
    bool IsUndoEnabled() const override { return true; }
    void ShowErrorCode(VeloqErrorCode code) override { errors.push_back(code); }
    const char* GetAppName() const override { return "Kinemo"; }
    HWND GetMainWindow() const override { return nullptr; }

    std::vector<VeloqErrorCode> errors;
    std::map<std::string, std::string> profile;

  private:
    IAppServices* m_previous = nullptr;
};

// Runs actions from the queue in the order they were posted: one posted before DoModal runs
// before the dialog's own posted work, one it posts in turn runs inside that work's pump.
class QueuedActions
{
  public:
    QueuedActions()
    {
        WNDCLASSA type = {};
        type.lpfnWndProc = Proc;
        type.lpszClassName = "WizardTestActions";
        RegisterClassA(&type);
        m_window = CreateWindowExA(0, "WizardTestActions", "", WS_POPUP, 0, 0, 1, 1, nullptr,
                                   nullptr, nullptr, nullptr);
        SetWindowLongPtrA(m_window, GWLP_USERDATA, LONG_PTR(this));
    }
    ~QueuedActions() { DestroyWindow(m_window); }
    void Post(std::function<void()> action)
    {
        m_actions.push_back(std::move(action));
        PostMessageA(m_window, WM_APP, 0, 0);
    }

  private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_APP) {
            auto* self = reinterpret_cast<QueuedActions*>(GetWindowLongPtrA(window, GWLP_USERDATA));
            if (self != nullptr && !self->m_actions.empty()) {
                std::function<void()> action = std::move(self->m_actions.front());
                self->m_actions.erase(self->m_actions.begin());
                action();
            }
            return 0;
        }
        return DefWindowProcA(window, message, wParam, lParam);
    }
    HWND m_window = nullptr;
    std::vector<std::function<void()>> m_actions;
};

// A scripted file prompt for the file lists: each call hands the next batch of paths.
struct PromptScript
{
    std::vector<std::vector<CString>> batches;
    size_t next = 0;
    static bool Prompt(CStringList* paths, void* context)
    {
        auto* self = static_cast<PromptScript*>(context);
        if (self->next >= self->batches.size())
            return false;
        for (const CString& path : self->batches[self->next++])
            paths->AddTail(path);
        return true;
    }
};

// A snapshot shows the dialog drawn: its face and darker text on it; kept as a BMP in
// KINEMO_SNAPSHOT_FOLDER when that is set.
void ExpectDrawn(HWND dialog, const char* name);

// A wizard sheet driven by hand: its current page, a button clicked on a page, and the
// sheet's Back, Next and Finish as shown ("B", "N", "F" when visible and enabled).
HWND CurrentPage(HWND sheet);
void Click(HWND dialog, int id);
std::string ShownButtons(HWND sheet);

} // namespace wizard_tests
