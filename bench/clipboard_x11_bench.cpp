// A 32 MB image/bmp taken by `xclip -o` from the program, rendered on request each time (the
// owner's WM_RENDERFORMAT, then the answer in pieces), beside the same bytes served by
// `xclip -i` from a file and read the same way, on one private X server in the same run.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "display/tests/private_x_server.h"
#include "windows.h"

extern char** environ;

namespace {

using kinemo::display::testing::find_program;
using kinemo::display::testing::pump;
using kinemo::display::testing::shared_server;

constexpr int kSide = 2896; // 2896 x 2896 x 4 bytes: 32 MB

std::vector<uint8_t> g_dib;

std::filesystem::path Scratch(const char* name)
{
    const char* home = std::getenv("KINEMO_HOME");
    std::filesystem::path folder = std::filesystem::path(home && *home ? home : "/tmp") /
                                   ("clipboard_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    return folder / name;
}

// Starts xclip with an argument vector, its output into a file (0: not started).
pid_t Start(const std::vector<std::string>& arguments, const std::filesystem::path& output)
{
    static const std::string xclip = find_program("xclip");
    std::vector<std::string> all{xclip};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, xclip.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Pumps this thread, where the program renders, until xclip ends; its exit status.
int Finish(pid_t pid)
{
    if (pid == 0)
        return -1;
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pump();
        usleep(500);
    }
}

LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_RENDERFORMAT && wParam == CF_DIB) {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, g_dib.size());
        std::memcpy(GlobalLock(h), g_dib.data(), g_dib.size());
        GlobalUnlock(h);
        SetClipboardData(CF_DIB, h);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

bool Ready(benchmark::State& state)
{
    std::string whyNot;
    if (shared_server(&whyNot).empty()) {
        state.SkipWithError(whyNot.c_str());
        return false;
    }
    if (find_program("xclip").empty()) {
        state.SkipWithError("xclip is not installed");
        return false;
    }
    if (g_dib.empty()) {
        g_dib.resize(sizeof(BITMAPINFOHEADER) + size_t(kSide) * kSide * 4);
        auto* h = reinterpret_cast<BITMAPINFOHEADER*>(g_dib.data());
        h->biSize = sizeof(BITMAPINFOHEADER);
        h->biWidth = kSide;
        h->biHeight = kSide;
        h->biPlanes = 1;
        h->biBitCount = 32;
        for (size_t i = sizeof(BITMAPINFOHEADER); i < g_dib.size(); ++i)
            g_dib[i] = static_cast<uint8_t>(i * 7 + i / 4093);
    }
    return true;
}

void BM_RenderedOnRequestReadByXclip(benchmark::State& state)
{
    if (!Ready(state))
        return;
    WNDCLASSA owner{};
    owner.lpfnWndProc = OwnerProc;
    owner.lpszClassName = "ClipboardBenchOwner";
    RegisterClassA(&owner);
    HWND window = CreateWindowExA(0, "ClipboardBenchOwner", "", WS_POPUP, 0, 0, 4, 4, nullptr,
                                  nullptr, nullptr, nullptr);
    const auto out = Scratch("rendered.bmp");
    for (auto _ : state) {
        // Offered again each time, so that each read renders anew.
        OpenClipboard(window);
        EmptyClipboard();
        SetClipboardData(CF_DIB, nullptr);
        CloseClipboard();
        if (Finish(Start({"-selection", "clipboard", "-o", "-t", "image/bmp"}, out)) != 0)
            state.SkipWithError("xclip -o failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g_dib.size() + 14));
    DestroyWindow(window);
    pump();
}
BENCHMARK(BM_RenderedOnRequestReadByXclip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ServedByXclipReadByXclip(benchmark::State& state)
{
    if (!Ready(state))
        return;
    std::vector<uint8_t> bmp{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 14 + 40, 0, 0, 0};
    bmp.insert(bmp.end(), g_dib.begin(), g_dib.end());
    const auto file = Scratch("served.bmp");
    {
        std::ofstream written(file, std::ios::binary);
        written.write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
    }
    const auto out = Scratch("read.bmp");
    for (auto _ : state) {
        state.PauseTiming();
        const pid_t owner = Start({"-quiet", "-selection", "clipboard", "-i", "-t", "image/bmp",
                                   "-loops", "1", file.string()},
                                  Scratch("owner.out"));
        usleep(200000); // until it owns the clipboard
        state.ResumeTiming();
        if (Finish(Start({"-selection", "clipboard", "-o", "-t", "image/bmp"}, out)) != 0)
            state.SkipWithError("xclip -o failed");
        state.PauseTiming();
        Finish(owner);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bmp.size()));
}
BENCHMARK(BM_ServedByXclipReadByXclip)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
