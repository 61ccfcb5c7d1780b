// MPEG-1 throughput: 300 frames of 640 x 480 (a moving test picture, P and B pictures) decoded
// by the project's decoder to planes and BGR, and read through CMpegFormat into frames, in
// frames per second; beside ffmpeg decoding the same file on one thread, and the IDCT in
// blocks per second beside the double-precision reference.
#include <formats/import_options.h>
#include <formats/mpeg_format.h>

#include <model/frame_set.h>

#include <mpeg1/decoder.h>
#include <mpeg1/idct.h>
#include <mpeg1/stream.h>
#include <mpeg1/vlc.h>

#include <palisk.h>
#include <windows.h>

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// The ffmpeg command in Clip spells out the same 300 as text; change both together, or the frame
// rates come out wrong.
constexpr int kFrames = 300;
constexpr const char* kFfmpeg = "/usr/bin/ffmpeg";

// Starts a command line, waits for it and returns true only for exit code 0. The string is taken
// by value because CreateProcessA wants a writable buffer.
bool Run(std::string line)
{
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                        &process))
        return false;
    // Waits at most 300,000 ms, five minutes. A child still running then reports STILL_ACTIVE,
    // which is 259, and so counts as failed.
    WaitForSingleObject(process.hProcess, 300000);
    // Starting from 1 makes a failed exit code query count as a failure too.
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code == 0;
}

// The clip, made once; empty without ffmpeg.
const std::string& Clip()
{
    // The result is kept for the whole process, failures included: after one failed encode each
    // later call returns the empty string without trying again.
    static const std::string path = [] {
        if (!std::filesystem::exists(kFfmpeg))
            return std::string();
        const std::string file =
            (std::filesystem::temp_directory_path() / "kinemo-bench-mpeg-300.m1v").string();
        // Each argument has its own quotes, so a temporary path with spaces stays one argument.
        // The -y option replaces a clip left by an earlier run.
        const std::string line = std::string("\"") + kFfmpeg +
                                 "\" \"-nostdin\" \"-v\" \"error\" \"-y\" \"-f\" \"lavfi\" \"-i\" "
                                 "\"testsrc2=size=640x480:rate=25\" \"-frames:v\" \"300\" "
                                 "\"-c:v\" \"mpeg1video\" \"-b:v\" \"4M\" \"-bf\" \"2\" "
                                 "\"-f\" \"mpeg1video\" \"" +
                                 file + "\"";
        return Run(line) ? file : std::string();
    }();
    return path;
}

std::vector<uint8_t> ClipBytes()
{
    // Needs a clip that exists, so callers check Clip for empty first.
    std::ifstream in(Clip(), std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

void CountFrames(benchmark::State& state)
{
    // The library multiplies the value by the iterations and divides by the measured time: 10
    // passes in 5 seconds give 300 * 10 / 5 = 600 frames a second.
    state.counters["frames/s"] =
        benchmark::Counter(double(kFrames), benchmark::Counter::kIsIterationInvariantRate);
}

void MpegDecode(benchmark::State& state)
{
    if (Clip().empty()) {
        state.SkipWithError("Debian's ffmpeg is not installed to make the clip");
        return;
    }
    // The whole stream is loaded before the loop, so disk reads stay out of the decoder's time.
    const std::vector<uint8_t> bytes = ClipBytes();
    // Static, so the tables are built once even when the library calls this function several times
    // to settle the iteration count.
    static const mpeg1::VlcTables tables;
    std::vector<uint8_t> bgr(640 * 480 * 3);
    for (auto _ : state) {
        // A new decoder and source on each pass start the stream again from its first byte with no
        // state carried over.
        mpeg1::CMpeg1Decoder decoder(tables);
        mpeg1::MemorySource source(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(
            decoder.Decode(&source, [&](const mpeg1::DecodedPicture& picture, bool*) {
                // Called for each picture the decoder delivers. All of them are converted into the
                // same buffer, whose 640 * 3 = 1920 byte rows match the size Clip asks ffmpeg for.
                mpeg1::ConvertToBgr(picture, bgr.data(), 640 * 3);
                // Makes the compiler treat the converted pixels as used, though nothing reads
                // them.
                benchmark::ClobberMemory();
                return VE_SUCCESS;
            }));
    }
    CountFrames(state);
}
BENCHMARK(MpegDecode)->Unit(benchmark::kMillisecond);

void MpegRead(benchmark::State& state)
{
    if (Clip().empty()) {
        state.SkipWithError("Debian's ffmpeg is not installed to make the clip");
        return;
    }
    // A static initialiser, so repeated calls of this benchmark initialise the library once.
    static bool ready = PLK_Initialize(0, 1, 0);
    (void)ready;
    // Answers the import question in code: the chooser fills in the options from the frame count
    // it is given and accepts.
    SetImportOptionsChooser([](ImportSource, int count, const char*, ImportOptions* options) {
        *options = ImportOptions{1, count, 1, false};
        return true;
    });
    for (auto _ : state) {
        CFrameSet frames;
        {
            // The inner scope destroys the format object before the frames it read into are
            // deleted.
            CMpegFormat format;
            format.Open(Clip().c_str(), &frames, StreamMode::ReadingKeepTotals, nullptr);
            int depth = 0;
            benchmark::DoNotOptimize(format.Read(&depth));
            format.Finish();
        }
        // Deleting the 300 frames is inside the loop, so it counts towards the read time.
        frames.DeleteAllFrames();
    }
    // The chooser outlives this function, so an empty one is put back when the loop ends.
    SetImportOptionsChooser({});
    CountFrames(state);
}
BENCHMARK(MpegRead)->Unit(benchmark::kMillisecond);

// ffmpeg on one thread decoding the same file to nothing; its start-up is in the time.
void FfmpegDecode(benchmark::State& state)
{
    if (Clip().empty()) {
        state.SkipWithError("Debian's ffmpeg is not installed");
        return;
    }
    const std::string line = std::string("\"") + kFfmpeg + "\" \"-nostdin\" \"-threads\" \"1\" " +
                             "\"-v\" \"error\" \"-i\" \"" + Clip() + "\" \"-f\" \"null\" \"-\"";
    for (auto _ : state) {
        // The work happens in a child process, whose CPU time this process does not see.
        // Wall-clock time is therefore measured by hand and given to the library, which
        // UseManualTime below relies on.
        const auto start = std::chrono::steady_clock::now();
        if (!Run(line)) {
            state.SkipWithError("ffmpeg cannot be started");
            return;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    CountFrames(state);
}
BENCHMARK(FfmpegDecode)->UseManualTime()->Unit(benchmark::kMillisecond);

std::vector<std::array<int16_t, 64>> Blocks()
{
    // The fixed seed gives Idct and ReferenceIdct the same 1024 blocks.
    std::mt19937 generator(1180);
    std::uniform_int_distribution<int> value(-300, 300);
    std::vector<std::array<int16_t, 64>> blocks(1024);
    for (auto& block : blocks) {
        // Only the first 16 entries get values, from -300 to 300; the other 48 are zero, so the
        // blocks are sparse.
        for (int i = 0; i < 64; ++i)
            block[size_t(i)] = int16_t(i < 16 ? value(generator) : 0);
    }
    return blocks;
}

void Idct(benchmark::State& state)
{
    const auto blocks = Blocks();
    std::array<int16_t, 64> work{};
    for (auto _ : state) {
        for (const auto& block : blocks) {
            // InverseDct works in place, so each block is copied first. Without the copy, later
            // passes would transform earlier output. The copy is part of the time.
            work = block;
            mpeg1::InverseDct(work.data());
            benchmark::DoNotOptimize(work);
        }
    }
    state.counters["blocks/s"] =
        benchmark::Counter(double(blocks.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(Idct);

void ReferenceIdct(benchmark::State& state)
{
    const auto blocks = Blocks();
    std::array<int16_t, 64> work{};
    for (auto _ : state) {
        for (const auto& block : blocks) {
            // Takes separate input and output, so no copy is needed here.
            mpeg1::ReferenceInverseDct(block.data(), work.data());
            benchmark::DoNotOptimize(work);
        }
    }
    state.counters["blocks/s"] =
        benchmark::Counter(double(blocks.size()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(ReferenceIdct);

} // namespace
