// The file commands on a real 640 x 360 GIF of nine frames (../shared/testdata): what opening
// it as a document costs beside what the open dialog reads to describe it, and what a save on
// the direct path costs beside the GIF writer alone (the dispatch and the safe replacement are
// the difference). Frames per second; a missing sample skips.
#include <shell/animation_files.h>
#include <shell/document_files.h>

#include <formats/filter_catalogue.h>
#include <formats/gif_format.h>
#include <model/frame_set.h>

#include <palisk.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

namespace {

// The sample's path feeds every benchmark here, and an empty string tells them the file is absent,
// so they skip instead of failing. Opening and saving go through one shared Catalogue, which also
// initializes the memory library. Save loads the sample once and then writes it repeatedly, either
// through SaveAnimationFile or with CGifFormat directly, so the two save timings differ only in
// that call.
std::string Sample()
{
    std::string path = std::string(KINEMO_BENCH_TESTDATA) + "/gif/gdk-pixbuf/circular-table.gif";
    return std::filesystem::exists(path) ? path : std::string();
}

// Created on the first call and kept until the process ends. PLK_Initialize comes first so that it
// precedes the catalogue's own set-up.
CAppFilterCatalogue& Catalogue()
{
    static CAppFilterCatalogue* catalogue = [] {
        PLK_Initialize(0, 1, 0);
        auto* made = new CAppFilterCatalogue;
        made->Init(kAppFileTypes, kAppFileTypeCount, 0, nullptr, nullptr);
        return made;
    }();
    return *catalogue;
}

void BM_OpenAsDocument(benchmark::State& state)
{
    const std::string path = Sample();
    if (path.empty()) {
        state.SkipWithError("no sample GIF");
        return;
    }
    int frames = 0;
    for (auto _ : state) {
        // A new set for each pass, so releasing the previous pass's frames is part of the measured
        // time.
        CFrameSet set;
        int type = 0;
        if (OpenAnimationFile(&Catalogue(), path.c_str(), 0, &set, &type, nullptr) != VE_SUCCESS) {
            state.SkipWithError("the sample does not open");
            return;
        }
        frames += set.GetFrameCount();
    }
    // frames is the total over all passes: 100 passes over nine frames in 3 seconds report 300
    // frames per second.
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OpenAsDocument)->Unit(benchmark::kMillisecond);

void BM_OpenDialogInformation(benchmark::State& state)
{
    const std::string path = Sample();
    if (path.empty()) {
        state.SkipWithError("no sample GIF");
        return;
    }
    // Called only for its set-up, so that the initialization is done before the loop and isn't
    // timed.
    Catalogue();
    for (auto _ : state) {
        CFrameSet set;
        benchmark::DoNotOptimize(ReadAnimationPreview(kFileTypeGif, path.c_str(), &set));
    }
}
BENCHMARK(BM_OpenDialogInformation)->Unit(benchmark::kMicrosecond);

// direct picks the GIF writer alone; otherwise the save goes through the dispatch. Every pass
// writes to the same target, so from the second on the file already exists.
void Save(benchmark::State& state, bool direct)
{
    const std::string path = Sample();
    if (path.empty()) {
        state.SkipWithError("no sample GIF");
        return;
    }
    CFrameSet set;
    int type = 0;
    if (OpenAnimationFile(&Catalogue(), path.c_str(), 0, &set, &type, nullptr) != VE_SUCCESS) {
        state.SkipWithError("the sample does not open");
        return;
    }
    const std::string target =
        (std::filesystem::temp_directory_path() / "kinemo-shell-files-bench.gif").string();
    int frames = 0;
    for (auto _ : state) {
        VeloqErrorCode code = direct ? CGifFormat().SaveFile(target.c_str(), nullptr, &set)
                                     : SaveAnimationFile(&Catalogue(), target.c_str(), &set,
                                                         kFileTypeGif, nullptr, nullptr);
        // Leaves the loop rather than the function, so the target is still removed below.
        if (code != VE_SUCCESS) {
            state.SkipWithError("the save failed");
            break;
        }
        frames += set.GetFrameCount();
    }
    std::filesystem::remove(target);
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}

void BM_SaveThroughTheDispatch(benchmark::State& state)
{
    Save(state, false);
}
BENCHMARK(BM_SaveThroughTheDispatch)->Unit(benchmark::kMillisecond);

void BM_SaveWithTheGifWriterAlone(benchmark::State& state)
{
    Save(state, true);
}
BENCHMARK(BM_SaveWithTheGifWriterAlone)->Unit(benchmark::kMillisecond);

} // namespace

// Supplies main, which runs the benchmarks registered in this program.
BENCHMARK_MAIN();
