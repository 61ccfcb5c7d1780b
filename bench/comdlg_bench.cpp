// Filling the open dialog for a folder of 10,000 files and the font dialog for the installed
// families, each opened and closed at once, beside `ls -1` on the same folder and
// `fc-list : family`, in the same run. The folder listing alone is measured too.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <windows.h>

#include "comdlg/file_names.h"
#include "commdlg.h"
#include "kinemo_desktop.h"
#include "kinemo_testing_ui.h"

namespace {

constexpr int kFiles = 10000;

// The benchmarks show no windows.
const bool g_headless = [] {
    setenv("KINEMO_DISPLAY", "headless", 0);
    return true;
}();

const std::string& LargeFolder();

void RemoveLargeFolder()
{
    const std::string& folder = LargeFolder();
    for (int i = 0; i < kFiles; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/frame %05d.%s", i, i % 3 ? "gif" : "png");
        std::remove((folder + name).c_str());
    }
    std::remove(folder.c_str());
}

// A folder of kFiles small files in the temporary folder, made once per run and removed at
// its end.
const std::string& LargeFolder()
{
    static const std::string folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        char pattern[512];
        std::snprintf(pattern, sizeof pattern, "%s/kinemo-bench-folder-XXXXXX",
                      tmp && *tmp ? tmp : "/tmp");
        std::string made = mkdtemp(pattern) ? pattern : "";
        for (int i = 0; i < kFiles && !made.empty(); ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "/frame %05d.%s", i, i % 3 ? "gif" : "png");
            if (FILE* out = std::fopen((made + name).c_str(), "wb"))
                std::fclose(out);
        }
        std::atexit(RemoveLargeFolder);
        return made;
    }();
    return folder;
}

void CloseAtOnce(HWND dialog)
{
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

void BM_OpenDialogFill(benchmark::State& state)
{
    const std::string& folder = LargeFolder();
    kinemo::testing::ScopedDialogScript script(CloseAtOnce);
    char file[MAX_PATH] = "";
    for (auto _ : state) {
        OPENFILENAMEA ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.lpstrFilter = "All files\0*.*\0";
        ofn.lpstrFile = file;
        ofn.nMaxFile = sizeof file;
        ofn.lpstrInitialDir = folder.c_str();
        ofn.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR;
        benchmark::DoNotOptimize(GetOpenFileNameA(&ofn));
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_OpenDialogFill)->Unit(benchmark::kMillisecond);

void BM_ListFolder(benchmark::State& state)
{
    const std::string& folder = LargeFolder();
    for (auto _ : state)
        benchmark::DoNotOptimize(kinemo::comdlg::ListFolder(folder, {"*.gif", "*.png"}, false));
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_ListFolder)->Unit(benchmark::kMillisecond);

// An outside tool run to completion, its output discarded.
void RunTool(benchmark::State& state, std::vector<std::string> arguments)
{
    if (arguments[0].empty()) {
        state.SkipWithError("the tool is not installed");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(kinemo::shell::RunProgram(arguments, 60000, "/dev/null"));
}

void BM_LsOne(benchmark::State& state)
{
    RunTool(state, {kinemo::shell::FindProgramInPath("ls"), "-1", LargeFolder()});
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_LsOne)->Unit(benchmark::kMillisecond);

void BM_FontDialogFill(benchmark::State& state)
{
    kinemo::testing::ScopedDialogScript script(CloseAtOnce);
    for (auto _ : state) {
        LOGFONTA lf{};
        CHOOSEFONTA cf{};
        cf.lStructSize = sizeof cf;
        cf.lpLogFont = &lf;
        cf.Flags = CF_SCREENFONTS | CF_EFFECTS;
        benchmark::DoNotOptimize(ChooseFontA(&cf));
    }
}
BENCHMARK(BM_FontDialogFill)->Unit(benchmark::kMillisecond);

void BM_FcListFamily(benchmark::State& state)
{
    RunTool(state, {kinemo::shell::FindProgramInPath("fc-list"), ":", "family"});
}
BENCHMARK(BM_FcListFamily)->Unit(benchmark::kMillisecond);

} // namespace
