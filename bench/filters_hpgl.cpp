// HpglImport on two real plotter files of the shared corpus (inter.hp, a GKS plot of 70 KB, and
// R+S-analyzer.hpgl, a spectrum analyser's screen): the interpreter from bytes to a closed
// metafile, in milliseconds a file, beside hp2xx rendering the same file to PNG in the same run
// (a separate program: its time includes its start). Skipped without KINEMO_TESTDATA.
#include "hpgl_interpreter.h"

#include <windows.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string CorpusFile(int which)
{
    const char* root = std::getenv("KINEMO_TESTDATA");
    if (!root)
        return {};
    return std::string(root) +
           (which == 0 ? "/hpgl/hp2xx/inter.hp" : "/hpgl/vk2bea/R+S-analyzer.hpgl");
}

void Import(benchmark::State& state)
{
    const std::string path = CorpusFile(int(state.range(0)));
    std::ifstream in(path, std::ios::binary);
    if (path.empty() || !in) {
        state.SkipWithError("KINEMO_TESTDATA with the hpgl corpus is needed");
        return;
    }
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    std::vector<uint8_t> prefs(hpgl::block::kSize);
    for (auto _ : state) {
        hpgl::InitialiseBlock(prefs.data());
        hpgl::MemorySource source(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        hpgl::RunResult run = hpgl::RunImport(source, prefs.data());
        benchmark::DoNotOptimize(run.box);
        if (run.metafile)
            DeleteMetaFile(run.metafile);
    }
    state.SetLabel(std::filesystem::path(path).filename().string());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void Hp2xx(benchmark::State& state)
{
    const std::string path = CorpusFile(int(state.range(0)));
    if (path.empty() || !std::filesystem::exists("/usr/bin/hp2xx")) {
        state.SkipWithError("hp2xx (Debian's hp2xx) and KINEMO_TESTDATA are needed");
        return;
    }
    const std::string out =
        (std::filesystem::temp_directory_path() / "kinemo-bench-hp2xx.png").string();
    // An argument vector, no shell: the platform splits the quoted line.
    const std::string line = "/usr/bin/hp2xx -q -m png -f \"" + out + "\" \"" + path + "\"";
    for (auto _ : state) {
        std::string command = line;
        STARTUPINFOA startup{};
        PROCESS_INFORMATION started{};
        DWORD exitCode = 1;
        if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                           &startup, &started)) {
            WaitForSingleObject(started.hProcess, INFINITE);
            GetExitCodeProcess(started.hProcess, &exitCode);
            CloseHandle(started.hThread);
            CloseHandle(started.hProcess);
        }
        if (exitCode != 0) {
            state.SkipWithError("hp2xx failed");
            break;
        }
    }
    std::filesystem::remove(out);
    state.SetLabel(std::filesystem::path(path).filename().string());
}

} // namespace

BENCHMARK(Import)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Hp2xx)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
