// Start-up to the first idle moment: the editor's whole InitInstance (language, checks, working
// folder, profile, templates, main frame with its bars, catalogue) and shutdown, against a bare
// framework application that loads an MDI frame from the same menu resource.
#include <benchmark/benchmark.h>

#include <shell/kinemo_app.h>
#include <shell/shell_ids.h>

#include <afxwin.h>
#include <kinemo_testing_ui.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Windows appear nowhere, and the settings go to a folder of the benchmark's own.
const bool kPrepared = [] {
    setenv("KINEMO_DISPLAY", "headless", 0);
    std::string home = (std::filesystem::temp_directory_path() / "kinemo-shell-bench").string();
    std::filesystem::create_directories(home);
    return setenv("KINEMO_HOME", home.c_str(), 0) == 0;
}();

void EndLoop()
{
    MSG message;
    while (::PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

void EditorStartupToIdle(benchmark::State& state)
{
    (void)kPrepared;
    for (auto _ : state) {
        CKinemoApp app;
        app.InitNamesFromModule(::GetModuleHandleA(nullptr));
        char line[] = "";
        app.m_lpCmdLine = line;
        if (!app.InitInstance()) {
            state.SkipWithError("the editor did not start");
            break;
        }
        kinemo::testing::PumpUntilIdle();
        app.OnIdle(0);
        state.PauseTiming();
        if (app.m_pMainWnd)
            app.m_pMainWnd->DestroyWindow();
        app.ExitInstance();
        EndLoop();
        state.ResumeTiming();
    }
}
BENCHMARK(EditorStartupToIdle)->Unit(benchmark::kMillisecond);

void BareMdiStartupToIdle(benchmark::State& state)
{
    (void)kPrepared;
    for (auto _ : state) {
        CWinApp app("Bench");
        auto* frame = new CMDIFrameWnd;
        if (!frame->LoadFrame(IDR_MAINFRAME)) {
            state.SkipWithError("the frame did not load");
            break;
        }
        app.m_pMainWnd = frame;
        frame->ShowWindow(SW_SHOWMAXIMIZED);
        frame->UpdateWindow();
        kinemo::testing::PumpUntilIdle();
        app.OnIdle(0);
        state.PauseTiming();
        app.m_pMainWnd = nullptr;
        frame->DestroyWindow();
        EndLoop();
        state.ResumeTiming();
    }
}
BENCHMARK(BareMdiStartupToIdle)->Unit(benchmark::kMillisecond);

} // namespace
