// FLC throughput: 300 frames of 640 x 480 (a moving gradient with a noisy band, so that every
// frame's delta has work) written and read through CFlcFormat, in frames and megabytes of pixels
// per second; beside ffmpeg decoding the same file on one thread (where it is installed) and a
// memcpy of the frames' bytes.
#include <formats/flc_format.h>

#include <model/frame.h>
#include <model/frame_set.h>

#include <palisk.h>
#include <palisk_guards.h>
#include <windows.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 480;
constexpr int kFrames = 300;
constexpr const char* kFfmpeg = "/usr/bin/ffmpeg";

void EnsurePalisk()
{
    // A static local, so the start-up runs once per process.
    static bool ready = PLK_Initialize(0, 1, 0);
    (void)ready;
}

std::string TempPath(const char* name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

std::vector<uint8_t> Pixels(int frame)
{
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight);
    // Seeded from the frame number: the noise differs from frame to frame, but a given frame comes
    // out the same on every call, so the written file and the memcpy source hold the same pixels.
    uint32_t noise = 0x9E3779B9u ^ uint32_t(frame);
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            // The gradient moves 3 pixels a frame. At x = 100, y = 0 the value is 25 in frame 0
            // and (100 + 12) / 4 = 28 in frame 4.
            uint8_t value = uint8_t((x + uint32_t(frame) * 3) / 4 + y / 8);
            // Rows 200 to 239 are noise from a linear congruential generator that wraps at 32
            // bits. The top byte is used because the low bits of such a generator repeat after
            // short periods.
            if (y >= 200 && y < 240) {
                noise = noise * 1664525u + 1013904223u;
                value = uint8_t(noise >> 24);
            }
            pixels[size_t(y) * kWidth + x] = value;
        }
    return pixels;
}

// 300 frames whose palette images are 8-bit DIBs of a grey ramp.
std::unique_ptr<CFrameSet> MakeFrames()
{
    EnsurePalisk();
    auto frames = std::make_unique<CFrameSet>();
    frames->SetSize(kWidth, kHeight);
    const uint32_t stride = (kWidth + 3) / 4 * 4;
    for (int f = 0; f < kFrames; ++f) {
        // A packed DIB: 40 bytes of header, 1024 of palette and 640 * 480 of pixels, 308,264 bytes
        // in all. The pixels therefore begin at offset 1064.
        MemoryHandle dib =
            palisk::Allocate(40 + 1024 + stride * kHeight, palisk::kMoveableZeroed, "flc bench");
        {
            // The inner scope ends the lock before the handle is passed to the frame.
            palisk::LockedBlock block(dib, "flc bench");
            BITMAPINFOHEADER header{};
            header.biSize = 40;
            header.biWidth = kWidth;
            header.biHeight = kHeight;
            header.biPlanes = 1;
            header.biBitCount = 8;
            header.biClrUsed = 256;
            std::memcpy(block.data(), &header, sizeof header);
            // Entry i has blue and green i and red 255 - i, so the colours run from red at 0 to
            // cyan at 255.
            auto* quads = reinterpret_cast<RGBQUAD*>(block.data() + 40);
            for (int i = 0; i < 256; ++i)
                quads[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(255 - i), 0};
            const std::vector<uint8_t> pixels = Pixels(f);
            // A positive biHeight means bottom-up rows, so picture row 0 is stored as the last
            // one, row 479.
            for (uint32_t y = 0; y < kHeight; ++y)
                std::memcpy(block.data() + 1064 + size_t(kHeight - 1 - y) * stride,
                            &pixels[size_t(y) * kWidth], kWidth);
        }
        auto* frame = new CAnimFrame;
        frame->GetImage()->ReplaceDib(dib);
        frame->SetDelay(1);
        // Nothing here deletes the frame after this; the benchmarks clear their sets with
        // DeleteAllFrames.
        frames->AppendFrame(frame);
    }
    return frames;
}

// Writes the file on the first call and returns the same path from then on, so FlcRead and
// FfmpegDecode read identical data. Both call it before their loops, which keeps the writing out
// of their times.
const std::string& WrittenFile()
{
    static const std::string path = [] {
        auto frames = MakeFrames();
        const std::string file = TempPath("kinemo-bench-300.flc");
        CFlcFormat(frames.get()).SaveFile(file.c_str());
        return file;
    }();
    return path;
}

void CountFrames(benchmark::State& state)
{
    state.counters["frames/s"] =
        benchmark::Counter(double(kFrames), benchmark::Counter::kIsIterationInvariantRate);
    // Bytes of decoded pixels, 92,160,000 an iteration, not the size of the file. The product
    // starts in 64 bits because it passes the 32-bit range after a few dozen iterations.
    state.SetBytesProcessed(int64_t(state.iterations()) * kFrames * kWidth * kHeight);
}

void FlcWrite(benchmark::State& state)
{
    auto frames = MakeFrames();
    const std::string file = TempPath("kinemo-bench-write.flc");
    for (auto _ : state) {
        // The frames are built once, but a new format object opens, writes and closes the file in
        // each iteration, so all of that is timed.
        CFlcFormat format(frames.get());
        format.Open(file.c_str(), StreamMode::Writing);
        benchmark::DoNotOptimize(format.Write());
        format.Close();
    }
    CountFrames(state);
    frames->DeleteAllFrames();
}
BENCHMARK(FlcWrite)->Unit(benchmark::kMillisecond);

void FrameBytesMemcpy(benchmark::State& state)
{
    // All 300 frames are made beforehand, about 92 MB, so the loop reads through far more data
    // than one frame's worth while it writes to a single target.
    std::vector<std::vector<uint8_t>> source;
    for (int f = 0; f < kFrames; ++f)
        source.push_back(Pixels(f));
    std::vector<uint8_t> target(size_t(kWidth) * kHeight);
    for (auto _ : state) {
        for (const auto& frame : source) {
            std::memcpy(target.data(), frame.data(), frame.size());
            // Makes the compiler treat the target as read, otherwise it could drop the copies.
            benchmark::ClobberMemory();
        }
    }
    CountFrames(state);
}
BENCHMARK(FrameBytesMemcpy)->Unit(benchmark::kMillisecond);

void FlcRead(benchmark::State& state)
{
    const std::string& file = WrittenFile();
    // Answers the loader's question about import options on the spot, so that Read can run
    // unattended. It is set once for the whole loop and replaced by an empty chooser afterwards,
    // so that later code does not inherit it.
    SetImportOptionsChooser([](ImportSource, int count, const char*, ImportOptions* options) {
        *options = ImportOptions{1, count, 1, false};
        return true;
    });
    for (auto _ : state) {
        CFrameSet frames;
        {
            // The format holds a pointer to frames, so it is destroyed by this inner scope before
            // the frames are deleted. Deleting them is part of the measured time.
            CFlcFormat format(&frames);
            format.Open(file.c_str(), StreamMode::ReadingKeepTotals);
            benchmark::DoNotOptimize(format.Read());
        }
        frames.DeleteAllFrames();
    }
    SetImportOptionsChooser({});
    CountFrames(state);
}
BENCHMARK(FlcRead)->Unit(benchmark::kMillisecond);

// ffmpeg on one thread decoding the same file to nothing; its start-up is in the time.
void FfmpegDecode(benchmark::State& state)
{
    if (!std::filesystem::exists(kFfmpeg)) {
        state.SkipWithError("Debian's ffmpeg is not installed");
        return;
    }
    // Building the line calls WrittenFile, so the sample exists before the first timed start. The
    // thread limit stands before -i and so applies to the decoder.
    const std::string line = std::string("\"") + kFfmpeg + "\" \"-v\" \"error\" \"-threads\" " +
                             "\"1\" \"-i\" \"" + WrittenFile() + "\" \"-f\" \"null\" \"-\"";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // CreateProcessA takes a writable buffer, so each start gets its own copy of the line.
        std::string command = line;
        PROCESS_INFORMATION process{};
        if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            nullptr, &process)) {
            state.SkipWithError("ffmpeg cannot be started");
            return;
        }
        // Waits two minutes at most; the handles are then closed, as each start opens two.
        WaitForSingleObject(process.hProcess, 120000);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    CountFrames(state);
}
// Manual time, because the decoding runs in a separate process whose CPU time would not show up
// here.
BENCHMARK(FfmpegDecode)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
