// GIF throughput on a 300-frame 640 x 480 animation of 64 colours (moving discs over a
// gradient, the kind of picture an animation holds): writing it and reading it back, in
// megabytes of pixels and frames per second, beside giflib doing the same work where it is
// installed; reading and composing every frame to RGBA on one canvas (the plain per-pixel
// composer beside, and giflib's slurp with the same composing); decoding the LZW data alone in
// the fast and the plain form; and the frame set's read (CGifFormat and BuildFullFrames) with
// the process's peak resident memory (run it alone, --benchmark_filter=ReadModel, for a peak
// of its own).
#include <formats/disk_file.h>
#include <formats/gif_format.h>
#include <formats/lzw_codec.h>
#include <gif_document.h>

#include <model/frame_set.h>

#include <palisk.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#if KINEMO_BENCH_GIFLIB
#include <gif_lib.h>
#endif

namespace {

constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 480;
constexpr int kFrames = 300;
constexpr int kDistinctPictures = 30;

// The local static makes PLK_Initialize run on the first call and not again. Source and LzwDecode
// call this before they touch a PLK handle.
void EnsurePalisk()
{
    static bool ready = PLK_Initialize(0, 1, 0);
    (void)ready;
}

std::string TempPath(const char* name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

// The animation's pixels, top row first, one index per pixel; frame f uses picture f % 30.
struct Animation
{
    std::vector<std::vector<uint8_t>> pictures;
    uint8_t rgb[768] = {};

    Animation()
    {
        // Red climbs while green falls, and blue jumps about because i * 37 is cut to its low
        // byte: entry 63 is 252, 3, 27 (2331 & 0xFF).
        for (int i = 0; i < 64; ++i) {
            rgb[i * 3] = static_cast<uint8_t>(i * 4);
            rgb[i * 3 + 1] = static_cast<uint8_t>(255 - i * 4);
            rgb[i * 3 + 2] = static_cast<uint8_t>((i * 37) & 0xFF);
        }
        for (int p = 0; p < kDistinctPictures; ++p) {
            std::vector<uint8_t> picture(size_t(kWidth) * kHeight);
            // The background uses indices 0 to 31 in diagonal bands where x + y spans 40. The
            // bands slide by 8 pixels per picture, and % 32 wraps the highest sums: 639 + 479 + 29
            // * 8 = 1350 gives 33, stored as 1.
            for (uint32_t y = 0; y < kHeight; ++y)
                for (uint32_t x = 0; x < kWidth; ++x)
                    picture[size_t(y) * kWidth + x] =
                        static_cast<uint8_t>((x + y + p * 8) / 40 % 32);
            // The discs take indices 32, 38, 44, 50 and 56, clear of the background's and below
            // 64. Their centres move 17 right and 11 down per picture and wrap at the edges: disc
            // 4 of picture 29 sits at 1017 % 640 = 377, 707 % 480 = 227.
            for (int disc = 0; disc < 5; ++disc) {
                const int cx = (disc * 131 + p * 17) % int(kWidth);
                const int cy = (disc * 97 + p * 11) % int(kHeight);
                // The 80-pixel box around the centre is cut to the picture, so a disc at the edge
                // writes nothing outside the vector. Disc 0 of picture 0 is centred on (0, 0) and
                // shows just its lower right quarter.
                for (int y = std::max(0, cy - 40); y < std::min(int(kHeight), cy + 40); ++y)
                    for (int x = std::max(0, cx - 40); x < std::min(int(kWidth), cx + 40); ++x)
                        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) < 1600)
                            picture[size_t(y) * kWidth + x] = static_cast<uint8_t>(32 + disc * 6);
            }
            pictures.push_back(std::move(picture));
        }
    }
    const std::vector<uint8_t>& Frame(int f) const { return pictures[f % kDistinctPictures]; }
};

const Animation& TheAnimation()
{
    static const Animation animation;
    return animation;
}

// The frames as 8-bit packed DIBs for the writer (30 blocks, shared by the 300 frames).
struct Source
{
    gif::WriteSource source;
    std::vector<MemoryHandle> blocks;

    Source()
    {
        EnsurePalisk();
        const Animation& animation = TheAnimation();
        source.width = kWidth;
        source.height = kHeight;
        source.global.bits = 6;
        source.global.bytes = 64 * 3;
        std::memcpy(source.global.rgb, animation.rgb, sizeof animation.rgb);
        source.playCount = 0;
        const uint32_t stride = (kWidth + 3) / 4 * 4;
        for (int p = 0; p < kDistinctPictures; ++p) {
            MemoryHandle block =
                PLK_GlobalAlloc(0x42, 40 + 1024 + stride * kHeight, "bench", __LINE__);
            auto* bytes = static_cast<uint8_t*>(PLK_GlobalLock(block, "bench", __LINE__));
            BITMAPINFOHEADER header{};
            header.biSize = 40;
            header.biWidth = kWidth;
            header.biHeight = kHeight;
            header.biPlanes = 1;
            header.biBitCount = 8;
            header.biClrUsed = 256;
            std::memcpy(bytes, &header, sizeof header);
            // A DIB with a positive height is stored bottom row first, so picture row 0 goes to
            // stored row 479 and row 479 comes right after the palette.
            for (uint32_t y = 0; y < kHeight; ++y)
                std::memcpy(bytes + 40 + 1024 + size_t(stride) * (kHeight - 1 - y),
                            &animation.pictures[p][size_t(y) * kWidth], kWidth);
            PLK_GlobalUnlock(block, "bench", __LINE__);
            blocks.push_back(block);
        }
        // Frames 0, 30, 60 and so on hold the same handle. Delay 4 and disposal 1 match what
        // WriteGiflib puts in its control blocks, so the two writers get the same job.
        for (int f = 0; f < kFrames; ++f) {
            gif::WriteFrame frame;
            frame.image = blocks[f % kDistinctPictures];
            frame.delay = 4;
            frame.disposal = 1;
            source.frames.push_back(frame);
        }
    }
    ~Source()
    {
        // Walks blocks, which owns the DIBs, and not source.frames: a handle stands in ten frames
        // but may be freed just once.
        for (MemoryHandle block : blocks)
            PLK_GlobalFree(block, "bench", __LINE__);
    }
};

void Report(benchmark::State& state, const std::string& path)
{
    // One byte per pixel, the index, so 92,160,000 bytes per iteration. The composing rows are
    // measured by the same figure and not by their RGBA output, which keeps the rows comparable.
    const double pixelBytes = double(kWidth) * kHeight * kFrames;
    state.SetBytesProcessed(int64_t(pixelBytes) * int64_t(state.iterations()));
    state.counters["frames/s"] = benchmark::Counter(double(kFrames) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
    std::error_code ignored;
    state.counters["file MB"] = double(std::filesystem::file_size(path, ignored)) / 1e6;
}

void WriteKinemo(const std::string& path)
{
    static Source source;
    CDiskFile file;
    file.Open(path.c_str(), DiskFileAccess::Write);
    if (gif::WriteFile(file, nullptr, source.source) == VE_SUCCESS)
        file.Close();
}

void BM_WriteKinemo(benchmark::State& state)
{
    const std::string path = TempPath("kinemo-bench-write.gif");
    for (auto _ : state)
        WriteKinemo(path);
    Report(state, path);
}
BENCHMARK(BM_WriteKinemo)->Unit(benchmark::kMillisecond);

// The animation read into a document per iteration, then handed to what the row does with it.
template <typename Then> void ReadEach(benchmark::State& state, Then then)
{
    const std::string path = TempPath("kinemo-bench-read.gif");
    // Written ahead of the loop, so the timing leaves it out: the benchmark's clock starts with
    // the first pass.
    WriteKinemo(path);
    for (auto _ : state) {
        gif::Document document;
        // The frame count is checked as well, so that a read which stops early is reported and not
        // taken for a fast one.
        if (document.Read(path.c_str()) != VE_SUCCESS || document.frames.size() != kFrames)
            state.SkipWithError("the animation did not read back");
        then(document);
    }
    Report(state, path);
}

void BM_ReadKinemo(benchmark::State& state)
{
    ReadEach(state, [](const gif::Document&) {});
}
BENCHMARK(BM_ReadKinemo)->Unit(benchmark::kMillisecond);

// Reading and composing: what a viewer does with every frame.
void BM_ReadComposeKinemo(benchmark::State& state)
{
    ReadEach(state, [](const gif::Document& document) {
        gif::VisitComposedFrames(document, [](const gif::Picture& picture) {
            benchmark::DoNotOptimize(picture.rgba.data());
        });
    });
}
BENCHMARK(BM_ReadComposeKinemo)->Unit(benchmark::kMillisecond);

void BM_ReadComposePlain(benchmark::State& state)
{
    ReadEach(state, [](const gif::Document& document) {
        benchmark::DoNotOptimize(gif::ComposeFramesReference(document).data());
    });
}
BENCHMARK(BM_ReadComposePlain)->Unit(benchmark::kMillisecond);

// The code streams of the animation's first 30 frames, decoded alone by each form.
struct CodeStreams
{
    std::vector<std::vector<uint8_t>> streams;
    int codeSize = 0;
    // Encodes each picture once with the codec under test. The codec's output is a PLK handle, so
    // EnsurePalisk must have run, which LzwDecode sees to before its static is built.
    CodeStreams()
    {
        const Animation& animation = TheAnimation();
        for (int p = 0; p < kDistinctPictures; ++p) {
            CLzwCodec codec;
            BITMAPINFOHEADER header{};
            header.biSize = 40;
            header.biWidth = kWidth;
            // A negative height marks top-down rows, the order the pictures are stored in. The
            // cast comes first so that the minus works on a signed value and gives -480.
            header.biHeight = -LONG(kHeight);
            header.biBitCount = 8;
            codec.SetImage(&header);
            // Six bits cover the 64 palette indices; the highest one drawn is 56. The decoder
            // below must be given the same size, which is why codeSize is kept beside the streams.
            codec.SetCodeSize(6);
            codec.Reset();
            uint32_t length = 0;
            codec.Encode(animation.pictures[p].data(), uint32_t(animation.pictures[p].size()),
                         &length);
            auto* bytes = static_cast<uint8_t*>(PLK_GlobalLock(codec.GetOutput(), "bench", 0));
            streams.emplace_back(bytes, bytes + length);
            PLK_GlobalUnlock(codec.GetOutput(), "bench", 0);
        }
        codeSize = 6;
    }
};

void LzwDecode(benchmark::State& state, bool fast)
{
    EnsurePalisk();
    static const CodeStreams codes;
    std::vector<uint8_t> output(size_t(kWidth) * kHeight);
    for (auto _ : state) {
        for (const std::vector<uint8_t>& stream : codes.streams) {
            CLzwCodec codec;
            codec.SetCodeSize(codes.codeSize);
            codec.Reset();
            uint32_t produced = 0;
            const VeloqErrorCode code =
                fast ? codec.Decode(stream.data(), uint32_t(stream.size()), 0, output.data(),
                                    uint32_t(output.size()), &produced)
                     : codec.DecodeReference(stream.data(), uint32_t(stream.size()), 0,
                                             output.data(), uint32_t(output.size()), &produced);
            // A stream has to give back the full 307,200 indices; a short result with a success
            // code still counts as an error.
            if (code != VE_SUCCESS || produced != output.size())
                state.SkipWithError("the stream did not decode");
        }
    }
    // The 64-bit factor stands first so that the whole product is taken in 64 bits. One iteration
    // is 9,216,000 bytes, and 467 of them would pass 32 bits.
    state.SetBytesProcessed(int64_t(state.iterations()) * kDistinctPictures * kWidth * kHeight);
}
void BM_LzwDecodeFast(benchmark::State& state)
{
    LzwDecode(state, true);
}
void BM_LzwDecodePlain(benchmark::State& state)
{
    LzwDecode(state, false);
}
BENCHMARK(BM_LzwDecodeFast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzwDecodePlain)->Unit(benchmark::kMillisecond);

// The process's peak resident memory so far, from the kernel's status file (0 without one).
double PeakResidentMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // rfind from position 0 is a prefix test. strtod skips the blanks after the six-character
        // label and stops at the unit; the kernel gives kilobytes, so "VmHWM: 20480 kB" returns
        // 20.
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    }
    return 0;
}

// The frame set's read as the program opens a file: every frame a layer of its own, then the
// frames built to full pictures.
void BM_ReadModel(benchmark::State& state)
{
    const std::string path = TempPath("kinemo-bench-read.gif");
    WriteKinemo(path);
    for (auto _ : state) {
        CFrameSet frames;
        WORD depth = 0;
        int32_t animated = 0;
        // The tests run left to right, so BuildFullFrames is called only on a set that was read
        // and holds 300 frames.
        if (CGifFormat().Read(path.c_str(), nullptr, &frames, &depth, &animated, FALSE, FALSE) !=
                VE_SUCCESS ||
            frames.GetFrameCount() != kFrames || frames.BuildFullFrames(nullptr) != VE_SUCCESS)
            state.SkipWithError("the frame set did not read the animation");
    }
    Report(state, path);
    state.counters["peak MB"] = PeakResidentMegabytes();
}
BENCHMARK(BM_ReadModel)->Unit(benchmark::kMillisecond);

#if KINEMO_BENCH_GIFLIB

void WriteGiflib(const std::string& path)
{
    const Animation& animation = TheAnimation();
    int error = 0;
    GifFileType* file = EGifOpenFileName(path.c_str(), false, &error);
    if (!file)
        return;
    // Asks for GIF89a, the version that has extension blocks. It must come before
    // EGifPutScreenDesc, which writes the version into the file.
    EGifSetGifVersion(file, true);
    GifColorType colours[64];
    for (int i = 0; i < 64; ++i)
        colours[i] =
            GifColorType{animation.rgb[i * 3], animation.rgb[i * 3 + 1], animation.rgb[i * 3 + 2]};
    ColorMapObject* map = GifMakeMapObject(64, colours);
    EGifPutScreenDesc(file, kWidth, kHeight, 6, 0, map);
    // Sub-block 1 with a 16-bit little-endian count of 0, which in this extension means loop for
    // ever.
    unsigned char loop[3] = {1, 0, 0};
    EGifPutExtensionLeader(file, APPLICATION_EXT_FUNC_CODE);
    EGifPutExtensionBlock(file, 11, "NETSCAPE2.0");
    EGifPutExtensionBlock(file, 3, loop);
    EGifPutExtensionTrailer(file);
    for (int f = 0; f < kFrames; ++f) {
        // Disposal 1 leaves the frame in place, and 4 hundredths of a second make 25 frames per
        // second. The block goes out before the image descriptor because it applies to the image
        // that follows.
        GraphicsControlBlock control{1, false, 4, NO_TRANSPARENT_COLOR};
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, 4, extension);
        // No map of its own, so the image uses the global one; not interlaced, so the lines below
        // go out from top to bottom.
        EGifPutImageDesc(file, 0, 0, kWidth, kHeight, false, nullptr);
        const std::vector<uint8_t>& picture = animation.Frame(f);
        for (uint32_t y = 0; y < kHeight; ++y)
            EGifPutLine(file, const_cast<GifPixelType*>(&picture[size_t(y) * kWidth]), kWidth);
    }
    EGifCloseFile(file, &error);
    // giflib made its own copy for the file, so this one is still ours to free.
    GifFreeMapObject(map);
}

void BM_WriteGiflib(benchmark::State& state)
{
    const std::string path = TempPath("kinemo-bench-giflib-write.gif");
    for (auto _ : state)
        WriteGiflib(path);
    Report(state, path);
}
BENCHMARK(BM_WriteGiflib)->Unit(benchmark::kMillisecond);

void BM_ReadGiflib(benchmark::State& state)
{
    const std::string path = TempPath("kinemo-bench-giflib-read.gif");
    WriteKinemo(path);
    for (auto _ : state) {
        int error = 0;
        GifFileType* file = DGifOpenFileName(path.c_str(), &error);
        if (!file || DGifSlurp(file) != GIF_OK || file->ImageCount != kFrames)
            state.SkipWithError("giflib did not read the animation");
        if (file)
            DGifCloseFile(file, &error);
    }
    Report(state, path);
}
BENCHMARK(BM_ReadGiflib)->Unit(benchmark::kMillisecond);

// giflib's slurp and then the same composing on one canvas, through its saved images and their
// graphic control blocks.
void BM_ReadComposeGiflib(benchmark::State& state)
{
    const std::string path = TempPath("kinemo-bench-giflib-read.gif");
    WriteKinemo(path);
    std::vector<uint8_t> canvas;
    std::vector<uint8_t> saved;
    for (auto _ : state) {
        int error = 0;
        GifFileType* file = DGifOpenFileName(path.c_str(), &error);
        if (!file || DGifSlurp(file) != GIF_OK || file->ImageCount != kFrames) {
            state.SkipWithError("giflib did not read the animation");
            if (file)
                DGifCloseFile(file, &error);
            break;
        }
        const int w = file->SWidth, h = file->SHeight;
        canvas.assign(size_t(w) * h * 4, 0);
        int previousDisposal = 0;
        GifImageDesc previousDesc{};
        for (int i = 0; i < file->ImageCount; ++i) {
            const SavedImage& image = file->SavedImages[i];
            const GifImageDesc& desc = image.ImageDesc;
            // What a frame without a control block ends up with: no disposal and a transparent
            // index of -1, which matches no pixel.
            GraphicsControlBlock control{0, false, 0, NO_TRANSPARENT_COLOR};
            DGifSavedExtensionToGCB(file, i, &control);
            const int x0 = std::max(desc.Left, 0), y0 = std::max(desc.Top, 0);
            const int x1 = std::min(desc.Left + desc.Width, w);
            const int y1 = std::min(desc.Top + desc.Height, h);
            // The previous frame's disposal is carried out now, after that frame was shown and
            // before this one is drawn: 3 puts back the canvas kept from before it, 2 clears its
            // rectangle to transparent, and other values leave it.
            if (previousDisposal == 3) {
                canvas = saved;
            } else if (previousDisposal == 2) {
                // The cleared rectangle is cut to the canvas: on one 640 wide, a frame at 600 with
                // width 100 clears 40 pixels, 160 bytes a row. A negative width becomes 0.
                for (int y = std::max(previousDesc.Top, 0);
                     y < std::min(previousDesc.Top + previousDesc.Height, h); ++y)
                    std::memset(
                        &canvas[(size_t(y) * w + std::max(previousDesc.Left, 0)) * 4], 0,
                        size_t(std::max(0, std::min(previousDesc.Left + previousDesc.Width, w) -
                                               std::max(previousDesc.Left, 0))) *
                            4);
            }
            // Kept after the previous disposal and before drawing, since this is the state the
            // next frame must go back to.
            if (control.DisposalMode == 3)
                saved = canvas;
            const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : file->SColorMap;
            for (int y = y0; y < y1; ++y) {
                // Pixels are found by the frame's own coordinates, so a part cut off at the left
                // or top is passed over and not shifted in.
                const GifByteType* in = image.RasterBits + size_t(y - desc.Top) * desc.Width;
                uint8_t* out = &canvas[(size_t(y) * w + x0) * 4];
                for (int x = x0; x < x1; ++x, out += 4) {
                    const int index = in[x - desc.Left];
                    // Skipped pixels keep what the canvas held, which lets earlier frames show
                    // through; out still moves on, as the loop header advances it.
                    if (index == control.TransparentColor || !map || index >= map->ColorCount)
                        continue;
                    const GifColorType& c = map->Colors[index];
                    out[0] = c.Red;
                    out[1] = c.Green;
                    out[2] = c.Blue;
                    out[3] = 255;
                }
            }
            benchmark::DoNotOptimize(canvas.data());
            previousDisposal = control.DisposalMode;
            previousDesc = desc;
        }
        DGifCloseFile(file, &error);
    }
    Report(state, path);
}
BENCHMARK(BM_ReadComposeGiflib)->Unit(benchmark::kMillisecond);

#endif

} // namespace
