// A 32 MB image/bmp taken by `xclip -o` from the program, rendered on request each time (the
// owner's WM_RENDERFORMAT, then the answer in pieces), beside the same bytes served by
// `xclip -i` from a file and read the same way, on one private X server in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "display/tests/private_x_server.h"
#include "windows.h"

namespace {

using kinemo::display::testing::find_program;
using kinemo::display::testing::pump;
using kinemo::display::testing::shared_server;

constexpr int kSide = 2896; // 2896 x 2896 x 4 bytes: 32 MB

// Filled once by Ready and then shared by both benchmarks; OwnerProc copies from it, so it must be
// ready before the clipboard is offered.
std::vector<uint8_t> g_dib;

// Uses KINEMO_HOME when it is set and not empty, otherwise a folder in the temporary directory.
// The clock-based name is static, so calls within one run agree on the folder while separate runs
// stay apart.
std::filesystem::path Scratch(const char* name)
{
    const char* home = std::getenv("KINEMO_HOME");
    static const std::string own =
        "kinemo-clipboard-bench-" +
        std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    std::filesystem::path folder = home && *home ? std::filesystem::path(home) / "clipboard_bench"
                                                 : std::filesystem::temp_directory_path() / own;
    std::filesystem::create_directories(folder);
    return folder / name;
}

using kinemo::display::testing::ChildProgram;

// Starts xclip with its arguments, its output into a file.
bool Start(ChildProgram& xclip, std::vector<std::string> arguments,
           const std::filesystem::path& output)
{
    // The program's path goes in front of its arguments; Ready has already checked that it can be
    // found.
    arguments.insert(arguments.begin(), find_program("xclip"));
    return xclip.start(arguments, output.string());
}

// Answers the delayed offer with a fresh copy of g_dib. The clipboard is not opened here, since
// Win32 has the owner call SetClipboardData directly while handling WM_RENDERFORMAT.
LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_RENDERFORMAT && wParam == CF_DIB) {
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, g_dib.size());
        std::memcpy(GlobalLock(h), g_dib.data(), g_dib.size());
        GlobalUnlock(h);
        // On success the clipboard owns the block, so it is not freed here.
        SetClipboardData(CF_DIB, h);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// On false the state already carries the reason for skipping, and the caller must return before
// its timing loop.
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
        g_dib = kinemo::display::testing::pattern_dib(kSide, kSide);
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
    // The benchmark library may call this function several times. Later registrations fail because
    // the class exists, which does no harm as the window procedure is the same.
    RegisterClassA(&owner);
    HWND window = CreateWindowExA(0, "ClipboardBenchOwner", "", WS_POPUP, 0, 0, 4, 4, nullptr,
                                  nullptr, nullptr, nullptr);
    const auto out = Scratch("rendered.bmp");
    for (auto _ : state) {
        // Offered again each time, so that each read renders anew.
        OpenClipboard(window);
        // Makes the window passed to OpenClipboard the owner, and so the one that receives
        // WM_RENDERFORMAT.
        EmptyClipboard();
        // A null handle promises the format without data, leaving OwnerProc to render it on
        // request.
        SetClipboardData(CF_DIB, nullptr);
        CloseClipboard();
        ChildProgram reader;
        if (!Start(reader, {"-selection", "clipboard", "-o", "-t", "image/bmp"}, out) ||
            reader.finish() != 0)
            state.SkipWithError("xclip -o failed");
    }
    // The 14 extra bytes are the BMP file header that precedes the DIB in image/bmp.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(g_dib.size() + 14));
    DestroyWindow(window);
    pump();
}
BENCHMARK(BM_RenderedOnRequestReadByXclip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ServedByXclipReadByXclip(benchmark::State& state)
{
    if (!Ready(state))
        return;
    // A 14-byte BMP file header whose last four bytes give the pixel offset in little-endian
    // order: 14 + 40 = 54, just past both headers.
    std::vector<uint8_t> bmp{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 14 + 40, 0, 0, 0};
    bmp.insert(bmp.end(), g_dib.begin(), g_dib.end());
    const auto file = Scratch("served.bmp");
    {
        // The inner scope closes the stream, so the file is completely written before xclip opens
        // it.
        std::ofstream written(file, std::ios::binary);
        written.write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
    }
    const auto out = Scratch("read.bmp");
    for (auto _ : state) {
        // Starting the owner and waiting for it are kept out of the timing, which covers only the
        // reading xclip.
        state.PauseTiming();
        ChildProgram owner;
        // With one loop xclip serves a single request and exits, so each iteration needs its own
        // owner; -quiet keeps it in the foreground as the child being waited for.
        Start(owner,
              {"-quiet", "-selection", "clipboard", "-i", "-t", "image/bmp", "-loops", "1",
               file.string()},
              Scratch("owner.out"));
        // Until it owns the clipboard.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        state.ResumeTiming();
        ChildProgram reader;
        if (!Start(reader, {"-selection", "clipboard", "-o", "-t", "image/bmp"}, out) ||
            reader.finish() != 0)
            state.SkipWithError("xclip -o failed");
        state.PauseTiming();
        // Waits for this owner to end before the next iteration starts another.
        owner.finish();
        state.ResumeTiming();
    }
    // The header is already part of bmp, so this equals the g_dib.size() + 14 counted by the other
    // benchmark.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bmp.size()));
}
BENCHMARK(BM_ServedByXclipReadByXclip)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
