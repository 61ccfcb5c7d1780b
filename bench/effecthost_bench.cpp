// The effect host's costs: a whole preview of Tessary's Fade and Blinds (640 x 480, 20 steps)
// through the engine, with its time to the first rendered frame, beside the plain loop of the
// same exports; and the effect list's Load beside loading the same module by hand.
#include <effecthost/effect_choice.h>
#include <effecthost/effect_list.h>
#include <effecthost/preview_engine.h>
#include <effects/catalogue_reader.h>

#include <model/frame.h>
#include <model/frame_set.h>
#include <model/image_services.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
constexpr int kWidth = 640, kHeight = 480, kSteps = 20;

// A small program folder in the temporary directory with one effect library in it, the list loaded
// from there and a two-frame animation. The benchmarks share one instance, so this setup stays out
// of their timed loops.
struct Installed
{
    Installed()
    {
        PLK_Initialize(0, 1, 0);
        folder = fs::temp_directory_path() / "effecthost_bench_program";
        // The folder of an earlier run may still be there, and copy_file without options fails
        // when its target exists.
        fs::remove_all(folder);
        fs::create_directories(folder / "effects");
        library = folder / "effects" / "Tessary.so";
        fs::copy_file(EFFECTHOST_TESSARY_PATH, library);
        // The folder is passed with its closing slash; ListLoad builds its argument the same way.
        list.Load((folder.string() + "/").c_str());
        animation.SetSize(kWidth, kHeight);
        animation.SetBitDepth(24);
        animation.SetTransparentFlag(0);
        // Two plain frames, one mostly red and one mostly blue, give the effects two pictures that
        // differ in every pixel.
        for (COLORREF colour : {RGB(200, 40, 10), RGB(10, 60, 220)}) {
            CAnimFrame* frame = animation.InsertFrames();
            MemoryHandle image = nullptr;
            CreateDibFilled(&image, kWidth, kHeight, 24, FALSE, GetRValue(colour),
                            GetGValue(colour), GetBValue(colour));
            frame->SetLayerImageHandle(image);
        }
    }
    // Returns the index of the first record whose name matches exactly, case included, or -1.
    // Callers must test for -1 before they use the index with the list.
    int Find(const char* name) const
    {
        for (int i = 0; i < list.GetCount(); ++i)
            if (std::strcmp(list.GetRecord(i)->name, name) == 0)
                return i;
        return -1;
    }
    fs::path folder, library;
    CEffectList list;
    CFrameSet animation;
};

Installed& Program()
{
    // Created on the first call and deliberately not deleted, so no destructor runs at exit. The
    // folder stays on disk until the next run clears it.
    static Installed* installed = new Installed;
    return *installed;
}

void ThroughEngine(benchmark::State& state, const char* name)
{
    Installed& program = Program();
    int index = program.Find(name);
    if (index < 0) {
        state.SkipWithError("effect not listed");
        return;
    }
    // The engine, its source documents and its settings are prepared once; the loop times just the
    // run from StartPreview to the end of the worker.
    CEffectPreviewEngine engine;
    engine.PrepareSourceDocuments(&program.animation, 0);
    PreviewJobSettings settings;
    // This fills in the settings for the chosen effect, so the two values below are set after it.
    SelectListEffect(program.list, index, &settings);
    settings.framesPerSecond = 10;
    // Must stay equal to the step count in steps_per_second below, which assumes kSteps steps for
    // each completed run.
    settings.duration = kSteps;
    engine.SetJobSettings(settings);
    double firstFrame = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!engine.StartPreview()) {
            state.SkipWithError("the preview did not start");
            break;
        }
        // The second condition ends the wait when the worker stops without having produced a
        // frame; otherwise this loop would spin for ever.
        while (engine.GetState().framesReady == 0 && engine.IsWorkerRunning())
            std::this_thread::yield();
        firstFrame +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The worker must have ended before done is read and before the next iteration starts
        // another preview.
        while (engine.IsWorkerRunning())
            std::this_thread::yield();
        if (engine.GetState().done != 1) {
            state.SkipWithError("the run did not complete");
            break;
        }
    }
    // kIsRate divides the total by the elapsed time: 50 iterations of 20 steps in 2 seconds give
    // 500.
    state.counters["steps_per_second"] =
        benchmark::Counter(double(kSteps) * state.iterations(), benchmark::Counter::kIsRate);
    // The mean over the iterations in milliseconds: 0.5 seconds in total over 10 iterations gives
    // 50. The lower bound of 1 keeps the divisor from being 0.
    state.counters["first_frame_ms"] =
        1000 * firstFrame / double(std::max<int64_t>(1, state.iterations()));
}

// Progress callback for the hand-made record. It ignores its arguments and answers 1 each time, so
// it adds next to nothing to the measured steps.
int32_t GoOn(int32_t, int32_t, int32_t)
{
    return 1;
}

void PlainLoop(benchmark::State& state, const char* name)
{
    Installed& program = Program();
    int index = program.Find(name);
    if (index < 0) {
        state.SkipWithError("effect not listed");
        return;
    }
    // The three entry points come from the same list the engine's benchmark uses, so both run the
    // same effect code. They are looked up before the timing starts.
    auto prep = reinterpret_cast<EffectExportFunction>(program.list.GetEntry(kEffectPrep, index));
    auto step = reinterpret_cast<EffectExportFunction>(program.list.GetEntry(kEffectStep, index));
    auto end = reinterpret_cast<EffectExportFunction>(program.list.GetEntry(kEffectEnd, index));
    MemoryHandle handles[6] = {};
    for (int i = 0; i < 6; ++i) {
        // Even places are 24-bit images and odd ones 8-bit masks, in the order in which the record
        // takes them: A, B, output. The green value 40 * i makes image A (0) differ from image B
        // (80).
        bool mask = i % 2 == 1;
        CreateDibFilled(&handles[i], kWidth, kHeight, mask ? 8 : 24, mask, 255, BYTE(40 * i), 0);
    }
    // The record holds the pointers these locks return, so the blocks must stay locked until the
    // last call of end.
    CRecordLocks locks;
    // Zeroed first, so fields that are not set below reach the effect as 0.
    HostEffectRecord record{};
    record.cbSize = kHostRecordStamp;
    record.imageA = locks.Lock(handles[0]);
    record.maskA = locks.Lock(handles[1]);
    record.imageB = locks.Lock(handles[2]);
    record.maskB = locks.Lock(handles[3]);
    record.outputImage = locks.Lock(handles[4]);
    record.outputMask = locks.Lock(handles[5]);
    record.stepCount = kSteps;
    record.variant = int32_t(program.list.GetRecord(index)->variant);
    record.stepContext = 1;
    record.progressCallback = GoOn;
    for (auto _ : state) {
        // Just the low 16 bits of the result count, and there 0 means success. After a refusal
        // neither step nor end is called.
        if ((prep(&record) & 0xFFFF) != 0) {
            state.SkipWithError("Prep refused");
            break;
        }
        // The step index runs from 0 to 19, so it never equals stepCount; end follows once after
        // the last step.
        for (int k = 0; k < kSteps; ++k) {
            record.stepIndex = k;
            benchmark::DoNotOptimize(step(&record));
        }
        end(&record);
    }
    state.counters["steps_per_second"] =
        benchmark::Counter(double(kSteps) * state.iterations(), benchmark::Counter::kIsRate);
    // The locks go before the blocks they hold are freed.
    locks.UnlockAll();
    for (MemoryHandle handle : handles)
        PLK_GlobalFree(handle, __FILE__, __LINE__);
}

void ListLoad(benchmark::State& state)
{
    Installed& program = Program();
    std::string folder = program.folder.string() + "/";
    for (auto _ : state) {
        // A fresh list for each iteration; its destruction is in the time as well.
        CEffectList list;
        list.Load(folder.c_str());
        benchmark::DoNotOptimize(list.GetCount());
    }
}

void BareLoad(benchmark::State& state)
{
    Installed& program = Program();
    std::vector<std::string> names;
    for (int i = 0; i < program.list.GetCount(); ++i) {
        const EffectCatalogueEntry* record = program.list.GetRecord(i);
        // Three names for each record, copied into strings before the timing. A name shared by
        // several records is looked up once for each of them.
        names.insert(names.end(), {record->prepName, record->stepName, record->endName});
    }
    std::string path = program.library.string();
    for (auto _ : state) {
        HMODULE module = LoadLibraryA(path.c_str());
        for (const std::string& name : names)
            benchmark::DoNotOptimize(GetProcAddress(module, name.c_str()));
        FreeLibrary(module);
    }
}

} // namespace

// The rendering happens on the engine's worker thread, so the time has to be real time. PlainLoop
// works on the benchmark's own thread and can keep the default CPU time.
BENCHMARK_CAPTURE(ThroughEngine, Fade, "Fade")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(PlainLoop, Fade, "Fade")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ThroughEngine, Blinds, "Blinds")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(PlainLoop, Blinds, "Blinds")->Unit(benchmark::kMillisecond);
BENCHMARK(ListLoad)->Unit(benchmark::kMicrosecond);
BENCHMARK(BareLoad)->Unit(benchmark::kMicrosecond);
