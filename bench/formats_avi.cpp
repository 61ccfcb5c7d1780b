// AVI throughput through the vfw room: 300 frames of 640 x 480 (a moving gradient with a noisy
// band) decoded from uncompressed, RLE8 and Motion JPEG files and written uncompressed and as
// Motion JPEG, in frames per second; beside Debian's ffmpeg on one thread doing the same work
// (where it is installed), its start-up in the time.
#include <vfw.h>
#include <windows.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFrames = 300;
constexpr const char* kFfmpeg = "/usr/bin/ffmpeg";

// The values index kHandlers, kNames and the sample paths and are passed as benchmark arguments,
// so a new kind needs an entry in each of these, in the same order.
enum Kind
{
    Uncompressed,
    Rle8,
    Mjpeg,
};
const DWORD kHandlers[] = {comptypeDIB, mmioFOURCC('M', 'R', 'L', 'E'),
                           mmioFOURCC('M', 'J', 'P', 'G')};
const char* const kNames[] = {"uncompressed", "rle8", "mjpeg"};

// Names of this run's files in the temporary folder.
std::string TempPath(const std::string& name)
{
    // The random number is drawn once per process: all names of a run share it, and two runs at
    // the same time do not overwrite each other's files.
    static const std::string stem = "kinemo-avi-bench-" + std::to_string(std::random_device{}());
    return (std::filesystem::temp_directory_path() / (stem + "-" + name)).string();
}

// The depth of the frames handed to the writer, not of the stored data: Motion JPEG is fed 24-bit
// pixels too.
uint16_t BitsOf(Kind kind)
{
    return kind == Rle8 ? 8 : 24;
}
size_t StrideOf(Kind kind)
{
    // DIB rows are padded to a multiple of 4 bytes. At this width nothing is added: 640 * 24 / 8 =
    // 1920 and 640 * 8 / 8 = 640.
    return (size_t(kWidth) * BitsOf(kind) / 8 + 3) / 4 * 4;
}

// Frame f's pixels, bottom-up rows.
const std::vector<uint8_t>& Pixels(Kind kind, int f)
{
    // One store for each depth, so the uncompressed and Motion JPEG kinds share their frames. The
    // first call fills a whole store, 300 frames of 921,600 bytes at 24 bits (about 276 MB), and
    // it is kept until the program ends.
    static std::vector<std::vector<uint8_t>> frames[2];
    auto& store = frames[kind == Rle8 ? 1 : 0];
    if (store.empty()) {
        const size_t stride = StrideOf(kind);
        for (int i = 0; i < kFrames; ++i) {
            std::vector<uint8_t> bytes(stride * kHeight);
            for (int y = 0; y < kHeight; ++y)
                for (size_t x = 0; x < stride; ++x) {
                    // The band is 40 rows high and moves 3 rows a frame. Frame 0 has it at rows 0
                    // to 39; frame 150 starts at 450 and is cut off at row 479, not wrapped round;
                    // frame 160 is back at 0.
                    const bool band = y >= (i * 3) % kHeight && y < (i * 3) % kHeight + 40;
                    // A hash of the position alone, so the bytes are the same in every run; taking
                    // the top 8 bits gives values from 0 to 255.
                    const uint32_t noise = (uint32_t(x) * 2654435761u ^ uint32_t(y * 40503)) >> 24;
                    // Outside the band the value changes every 16 bytes and every 12 rows and
                    // grows by 1 a frame: x = 32, y = 24 in frame 5 gives 2 + 2 + 5 = 9. For RLE8
                    // it stays within 0 to 63, while the noise still uses all 256 palette entries.
                    bytes[size_t(y) * stride + x] = uint8_t(
                        band ? noise : (x / 16 + y / 12 + i) & (kind == Rle8 ? 0x3F : 0xFF));
                }
            store.push_back(std::move(bytes));
        }
    }
    // The reference stays good because a store is not touched again once it is full.
    return store[size_t(f)];
}

// Builds the stream format as one block: the 40-byte header, followed for RLE8 by 256 palette
// entries, so 1064 bytes there and 40 for the others.
std::vector<uint8_t> Format(Kind kind)
{
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = kWidth;
    header.biHeight = kHeight;
    header.biPlanes = 1;
    header.biBitCount = BitsOf(kind);
    // BI_RGB for all kinds, since this describes the pixels going into the stream; the compression
    // is chosen by the handler in the options.
    header.biCompression = BI_RGB;
    header.biClrUsed = kind == Rle8 ? 256 : 0;
    std::vector<uint8_t> format(40 + header.biClrUsed * 4);
    std::memcpy(format.data(), &header, 40);
    for (uint32_t i = 0; i < header.biClrUsed; ++i) {
        // The fields are blue, green, red. Entry 1 is blue 1, green 254, red 3; from entry 86 on,
        // red wraps round, 258 becoming 2.
        const RGBQUAD q{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), 0};
        std::memcpy(format.data() + 40 + i * 4, &q, 4);
    }
    return format;
}

// Writes all the frames to a new file and returns whether every call succeeded. Once the file is
// open, the releases at the end run on success and failure alike.
bool WriteFile(Kind kind, const std::string& path)
{
    PAVIFILE file = nullptr;
    if (AVIFileOpenA(&file, path.c_str(), OF_CREATE | OF_WRITE | OF_SHARE_EXCLUSIVE, nullptr) !=
        AVIERR_OK)
        return false;
    AVISTREAMINFOA info{};
    info.fccType = streamtypeVIDEO;
    info.fccHandler = kHandlers[kind];
    // Rate over scale is the frame rate: 25 / 1, the same 25 that FfmpegWrite passes.
    info.dwScale = 1;
    info.dwRate = 25;
    info.rcFrame = {0, 0, kWidth, kHeight};
    PAVISTREAM stream = nullptr;
    PAVISTREAM compressed = nullptr;
    AVICOMPRESSOPTIONS options{};
    options.fccType = streamtypeVIDEO;
    options.fccHandler = kHandlers[kind];
    // Quality in Video for Windows runs from 0 to 10000, so this is 80 per cent.
    options.dwQuality = 8000;
    std::vector<uint8_t> format = Format(kind);
    // The chain stops at the first failure, which leaves the later stream pointers null for the
    // tests below. The format has to be set before the first frame is written.
    bool ok = AVIFileCreateStreamA(file, &stream, &info) == AVIERR_OK &&
              AVIMakeCompressedStream(&compressed, stream, &options, nullptr) == AVIERR_OK &&
              AVIStreamSetFormat(compressed, 0, format.data(), LONG(format.size())) == AVIERR_OK;
    // Frame f is written as one sample at position f; the first failed write ends the loop and
    // becomes the result.
    for (int f = 0; ok && f < kFrames; ++f) {
        const std::vector<uint8_t>& pixels = Pixels(kind, f);
        ok = AVIStreamWrite(compressed, f, 1, const_cast<uint8_t*>(pixels.data()),
                            LONG(pixels.size()), AVIIF_KEYFRAME, nullptr, nullptr) == AVIERR_OK;
    }
    // Released in the reverse order of creation, the file last, since the streams were made from
    // it.
    if (compressed)
        AVIStreamRelease(compressed);
    if (stream)
        AVIStreamRelease(stream);
    AVIFileRelease(file);
    return ok;
}

// The files read, made once and removed when the run ends.
const std::string& Sample(Kind kind)
{
    // A function-local static, so its destructor removes the samples when the program exits, after
    // the benchmarks have used them.
    static struct Samples
    {
        std::string paths[3];
        ~Samples()
        {
            for (const std::string& path : paths)
                if (!path.empty())
                    std::filesystem::remove(path);
        }
    } samples;
    std::string& path = samples.paths[kind];
    if (path.empty()) {
        // The path is recorded before the writing starts, so the destructor also removes a file
        // that was left incomplete.
        path = TempPath(std::string(kNames[kind]) + ".avi");
        WriteFile(kind, path);
    }
    return path;
}

void CountFrames(benchmark::State& state)
{
    // The library multiplies this kind of counter by the iterations and divides by the time: 10
    // iterations of 300 frames in 2 seconds show as 1500.
    state.counters["frames/s"] =
        benchmark::Counter(double(kFrames), benchmark::Counter::kIsIterationInvariantRate);
}

void AviRead(benchmark::State& state)
{
    const Kind kind = Kind(state.range(0));
    // Called before the loop, so making the sample is not in the time.
    const std::string& path = Sample(kind);
    state.SetLabel(kNames[kind]);
    for (auto _ : state) {
        PAVIFILE file = nullptr;
        PAVISTREAM stream = nullptr;
        if (AVIFileOpenA(&file, path.c_str(), OF_SHARE_DENY_WRITE, nullptr) != AVIERR_OK ||
            AVIFileGetStream(file, &stream, streamtypeVIDEO, 0) != AVIERR_OK) {
            state.SkipWithError("the sample cannot be read");
            return;
        }
        // A null format leaves the choice of the decoded format to Video for Windows. The picture
        // returned for a frame belongs to this object and lasts until the next request or the
        // close.
        PGETFRAME frames = AVIStreamGetFrameOpen(stream, nullptr);
        for (int f = 0; frames && f < kFrames; ++f)
            benchmark::DoNotOptimize(AVIStreamGetFrame(frames, f));
        if (frames)
            AVIStreamGetFrameClose(frames);
        AVIStreamRelease(stream);
        AVIFileRelease(file);
    }
    CountFrames(state);
}
BENCHMARK(AviRead)->Arg(Uncompressed)->Arg(Rle8)->Arg(Mjpeg)->Unit(benchmark::kMillisecond);

void AviWrite(benchmark::State& state)
{
    const Kind kind = Kind(state.range(0));
    state.SetLabel(kNames[kind]);
    // The result is not needed: the call fills the pixel store now, so that the first timed
    // WriteFile does not have to.
    Pixels(kind, 0);
    const std::string path = TempPath(std::string("written-") + kNames[kind] + ".avi");
    // Every iteration creates the same file again, and creating, closing and all writes are in the
    // time.
    for (auto _ : state)
        if (!WriteFile(kind, path)) {
            state.SkipWithError("the file cannot be written");
            return;
        }
    std::filesystem::remove(path);
    CountFrames(state);
}
BENCHMARK(AviWrite)->Arg(Uncompressed)->Arg(Mjpeg)->Unit(benchmark::kMillisecond);

// Runs ffmpeg and waits for it. The result says whether the process could be started; the exit
// code is not looked at.
bool RunFfmpeg(const std::vector<std::string>& arguments)
{
    std::string line = std::string("\"") + kFfmpeg + "\"";
    // Each argument is quoted so that a path with spaces stays in one piece. An argument must not
    // contain a quote itself.
    for (const std::string& argument : arguments)
        line += " \"" + argument + "\"";
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                        &process))
        return false;
    // Waits five minutes at most. Both handles have to be closed afterwards, or each iteration
    // would leak two.
    WaitForSingleObject(process.hProcess, 300000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

// ffmpeg on one thread decoding the same file to nothing.
void FfmpegRead(benchmark::State& state)
{
    const Kind kind = Kind(state.range(0));
    state.SetLabel(kNames[kind]);
    if (!std::filesystem::exists(kFfmpeg)) {
        state.SkipWithError("Debian's ffmpeg is not installed");
        return;
    }
    const std::string& path = Sample(kind);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The thread limit stands before -i and so applies to the decoder; the null output format
        // discards the decoded frames.
        if (!RunFfmpeg({"-v", "error", "-threads", "1", "-i", path, "-f", "null", "-"})) {
            state.SkipWithError("ffmpeg cannot be started");
            return;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    CountFrames(state);
}
// The work is done in another process, whose CPU time is not counted here, so the benchmark
// reports the wall-clock time measured in the loop.
BENCHMARK(FfmpegRead)
    ->Arg(Uncompressed)
    ->Arg(Rle8)
    ->Arg(Mjpeg)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ffmpeg on one thread writing the same frames from raw bytes.
void FfmpegWrite(benchmark::State& state)
{
    const Kind kind = Kind(state.range(0));
    state.SetLabel(kNames[kind]);
    if (!std::filesystem::exists(kFfmpeg)) {
        state.SkipWithError("Debian's ffmpeg is not installed");
        return;
    }
    const std::string raw = TempPath("frames.bgr");
    {
        // The inner scope closes the stream, so all bytes are in the file before ffmpeg opens it.
        std::ofstream out(raw, std::ios::binary | std::ios::trunc);
        // The 24-bit frames serve both codecs. Their rows are 1920 bytes without padding, which is
        // the layout ffmpeg expects for bgr24 at 640 pixels. The rows run bottom-up, so ffmpeg
        // sees the picture upside down, with the same amount of work.
        for (int f = 0; f < kFrames; ++f)
            out.write(reinterpret_cast<const char*>(Pixels(Uncompressed, f).data()),
                      std::streamsize(Pixels(Uncompressed, f).size()));
    }
    const std::string path = TempPath("ffmpeg-written.avi");
    const std::string codec = kind == Mjpeg ? "mjpeg" : "rawvideo";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The raw file has no header, so its format, size and rate are given before -i; the
        // options after it describe the output. Without -y the second iteration would stop at the
        // file the first one left.
        if (!RunFfmpeg({"-v",       "error",    "-y",
                        "-threads", "1",        "-f",
                        "rawvideo", "-pix_fmt", "bgr24",
                        "-s",       "640x480",  "-r",
                        "25",       "-i",       raw,
                        "-threads", "1",        "-c:v",
                        codec,      "-pix_fmt", kind == Mjpeg ? "yuvj420p" : "bgr24",
                        path})) {
            state.SkipWithError("ffmpeg cannot be started");
            return;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::filesystem::remove(raw);
    std::filesystem::remove(path);
    CountFrames(state);
}
BENCHMARK(FfmpegWrite)
    ->Arg(Uncompressed)
    ->Arg(Mjpeg)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
