// The own animation file on 300 frames of 640 x 480, each with three layers (a 24-bit image with
// its 8-bit mask per layer): written to and read from memory, in megabytes of layer pixels and
// frames per second; beside the MNG format object writing and reading the same frames
// flattened to one layer, and beside zlib alone deflating and inflating the same layer bytes at
// the file's level.
#include <formats/own_animation_format.h>
#include <formats/png_format.h>

#include <model/frame.h>
#include <model/frame_set.h>
#include <model/layer.h>

#include <palisk.h>
#include <zlib.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Height times width at 24 bits gives 921,600 pixel bytes an image, and 307,200 for its 8-bit
// mask.
constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 480;
constexpr int kFrames = 300;
constexpr int kLayers = 3;

std::string TempPath(const char* name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

// A DIB of gradients and a moving disc: compressible as real drawings are, never constant.
MemoryHandle Picture(uint16_t bits, uint32_t salt)
{
    // Rounds the row up to four bytes: 1920 for 24 bits and 640 for 8 bits. The division assumes
    // whole bytes per pixel, so depths below 8 do not fit this function.
    const uint32_t stride = (kWidth * bits / 8 + 3) & ~3u;
    const uint32_t colours = bits == 8 ? 256 : 0;
    // Header, palette and pixels in one block: 40 + 921,600 = 921,640 bytes for an image, and 40 +
    // 1024 + 307,200 = 308,264 for a mask.
    const size_t size = 40 + 4 * colours + size_t(stride) * kHeight;
    MemoryHandle handle =
        PLK_GlobalAlloc(0x42, static_cast<unsigned long>(size), "bench", __LINE__);
    auto* bytes = static_cast<uint8_t*>(PLK_GlobalLock(handle, "bench", __LINE__));
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = LONG(kWidth);
    header.biHeight = LONG(kHeight);
    header.biPlanes = 1;
    header.biBitCount = bits;
    header.biSizeImage = stride * kHeight;
    header.biClrUsed = colours;
    std::memcpy(bytes, &header, sizeof header);
    // A grey ramp: entry i gets blue, green and red equal to i, and its fourth byte is not
    // written.
    for (uint32_t i = 0; i < colours; ++i)
        std::memset(bytes + 40 + 4 * i, int(i), 3);
    uint8_t* pixels = bytes + 40 + 4 * colours;
    for (uint32_t y = 0; y < kHeight; ++y) {
        uint8_t* row = pixels + size_t(y) * stride;
        for (uint32_t x = 0; x < kWidth; ++x) {
            // The disc's centre moves two pixels for each step of salt and wraps at the width, so
            // salt 320 is back at x = 0. The limit of 4000 is a radius of about 63 pixels.
            const int dx = int(x) - int(salt * 2 % kWidth), dy = int(y) - 240;
            const bool disc = dx * dx + dy * dy < 4000;
            if (bits == 8) {
                // The casts keep the low eight bits, so the ramps wrap past 255 and do not
                // saturate.
                row[x] = disc ? 255 : uint8_t((x + y + salt) / 4);
            } else {
                row[3 * x] = uint8_t(x * 255 / kWidth);
                row[3 * x + 1] = disc ? uint8_t(salt) : uint8_t(y * 255 / kHeight);
                row[3 * x + 2] = uint8_t((x ^ y) + salt);
            }
        }
    }
    PLK_GlobalUnlock(handle, "bench", __LINE__);
    // The handle goes back unlocked, and the caller takes it over.
    return handle;
}

// Input shared by all the benchmarks here: the layered frames, the same frames flattened, the own
// file in memory and the MNG on disk. It is costly to build and is treated as read-only
// afterwards.
struct Material
{
    CFrameSet layered;
    CFrameSet flattened;
    std::vector<uint8_t> file;
    // The layers' blocks and their bytes.
    std::vector<MemoryHandle> blocks;
    // The sum of the block sizes, headers and palettes included: about 900 * (921,640 + 308,264)
    // bytes, or 1.1 GB.
    size_t layerBytes = 0;
    std::string mngPath = TempPath("kinemo-bench-own.mng");

    Material()
    {
        PLK_Initialize(0, 1, 0);
        const RECT whole = {0, 0, LONG(kWidth), LONG(kHeight)};
        layered.SetSize(LONG(kWidth), LONG(kHeight));
        flattened.SetSize(LONG(kWidth), LONG(kHeight));
        for (int f = 0; f < kFrames; ++f) {
            auto* frame = new CAnimFrame;
            frame->SetOwner(&layered);
            for (int l = 0; l < kLayers; ++l) {
                CLayer* layer = GetLayerFactory()->NewLayer();
                // Each image has its own salt, f * 3 + l, from 0 to 899, so neither the layers of
                // a frame nor neighbouring frames are identical.
                layer->SetImage(Picture(24, uint32_t(f * kLayers + l)));
                layer->SetMask(Picture(8, uint32_t(f + 7 * l)));
                layer->SetPosition(whole);
                layer->SetBounds(whole);
                layer->SetOpacity(uint8_t(200 + l));
                frame->AddLayer(layer);
                // Takes the handles the layer itself holds, without owning them. They are usable
                // only while the layered frames live, so nothing may delete or replace those
                // layers before the benchmarks finish.
                for (MemoryHandle block : {layer->GetImage(), layer->GetMask()}) {
                    blocks.push_back(block);
                    layerBytes += PLK_GlobalSize(block, "bench", __LINE__);
                }
            }
            frame->GetLayers().SetCurrent(0);
            layered.AppendFrame(frame);

            auto* flat = new CAnimFrame;
            flat->SetOwner(&flattened);
            MemoryHandle image = nullptr, mask = nullptr;
            // Needs all three layers in the frame, as it merges them into one image and mask. Both
            // handles are then passed to the single layer of the flat frame.
            frame->RenderToDib(&image, &mask, nullptr);
            CLayer* layer = GetLayerFactory()->NewLayer();
            layer->SetImage(image);
            layer->SetMask(mask);
            layer->SetPosition(whole);
            layer->SetBounds(whole);
            flat->AddLayer(layer);
            flat->GetLayers().SetCurrent(0);
            flattened.AppendFrame(flat);
        }
        // Produces the bytes that BM_OwnRead parses and whose size BM_OwnWrite reports.
        WriteOwnAnimation(layered, &file, nullptr);
        CPngFormat format(&flattened);
        // Writes the MNG that BM_MngReadFlattened opens, so that benchmark does not depend on the
        // MNG write benchmark having run.
        if (format.Open(mngPath.c_str(), StreamMode::Writing) == VE_SUCCESS)
            format.Write();
        format.Close();
    }
    // Deleting the frames also ends the use of the handles in blocks, which are not freed
    // separately.
    ~Material()
    {
        layered.DeleteAllFrames();
        flattened.DeleteAllFrames();
        std::filesystem::remove(mngPath);
    }
};

Material& TheMaterial()
{
    // Built on first use. The benchmarks call this before their loops, which keeps the long set-up
    // out of the timing.
    static Material material;
    return material;
}

void SetRates(benchmark::State& state, size_t bytes)
{
    // Bytes are those of the uncompressed blocks one pass handles, so compression does not change
    // what the rate means.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["frames/s"] =
        benchmark::Counter(double(kFrames), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_OwnWrite(benchmark::State& state)
{
    Material& material = TheMaterial();
    for (auto _ : state) {
        // A new vector on each pass, so the time includes growing the output from empty.
        std::vector<uint8_t> bytes;
        if (WriteOwnAnimation(material.layered, &bytes, nullptr) != VE_SUCCESS)
            state.SkipWithError("the animation could not be written");
        benchmark::DoNotOptimize(bytes.data());
    }
    SetRates(state, material.layerBytes);
    // The size of the file made during set-up, in units of 1,000,000 bytes.
    state.counters["file MB"] = double(material.file.size()) / 1e6;
}
// The pass count is fixed at two, as a single pass already handles about 1.1 GB of blocks.
BENCHMARK(BM_OwnWrite)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_OwnRead(benchmark::State& state)
{
    Material& material = TheMaterial();
    for (auto _ : state) {
        CFrameSet frames;
        if (ReadOwnAnimation(&frames, material.file.data(), material.file.size(), nullptr, FALSE) !=
            VE_SUCCESS)
            state.SkipWithError("the animation could not be read");
        // Part of the timed work: the frames of one pass are gone before the next begins, so
        // memory holds one extra copy at most.
        frames.DeleteAllFrames();
    }
    SetRates(state, material.layerBytes);
}
BENCHMARK(BM_OwnRead)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_MngWriteFlattened(benchmark::State& state)
{
    Material& material = TheMaterial();
    // A different path from the shared MNG, so removing this file afterwards leaves the read
    // benchmark's input alone.
    const std::string path = TempPath("kinemo-bench-own-write.mng");
    for (auto _ : state) {
        CPngFormat format(&material.flattened);
        // Evaluated left to right and stopped at the first failure. Close is part of the test
        // because an error can still appear while the file is being finished.
        if (format.Open(path.c_str(), StreamMode::Writing) != VE_SUCCESS ||
            format.Write() != VE_SUCCESS || format.Close() != VE_SUCCESS)
            state.SkipWithError("the MNG could not be written");
    }
    std::filesystem::remove(path);
    // Flattening leaves one image and mask a frame instead of three, so a third of the bytes is
    // counted. The frame count is still 300, which makes frames per second the figure to compare
    // with the own file.
    SetRates(state, material.layerBytes / kLayers);
}
BENCHMARK(BM_MngWriteFlattened)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_MngReadFlattened(benchmark::State& state)
{
    Material& material = TheMaterial();
    for (auto _ : state) {
        CFrameSet frames;
        {
            // The inner scope ends the format object, and with it its use of the frame set, before
            // the frames are deleted.
            CPngFormat format(&frames);
            WORD depth = 0;
            if (format.Open(material.mngPath.c_str(), StreamMode::Reading) != VE_SUCCESS ||
                format.Read(&depth) != VE_SUCCESS)
                state.SkipWithError("the MNG could not be read");
        }
        frames.DeleteAllFrames();
    }
    SetRates(state, material.layerBytes / kLayers);
}
BENCHMARK(BM_MngReadFlattened)->Unit(benchmark::kMillisecond)->Iterations(2);

// zlib alone on the layers' blocks, one stream per block as the file makes them.
void BM_ZlibAlone(benchmark::State& state)
{
    Material& material = TheMaterial();
    for (auto _ : state) {
        size_t packedTotal = 0;
        for (MemoryHandle block : material.blocks) {
            const auto* data =
                static_cast<const uint8_t*>(PLK_GlobalLock(block, "bench", __LINE__));
            const uLong size = PLK_GlobalSize(block, "bench", __LINE__);
            // compressBound gives the largest size deflate can need for this input, so even
            // incompressible data fits.
            std::vector<uint8_t> packed(compressBound(size));
            // Goes in as the buffer's capacity and comes back as the compressed length, which
            // uncompress then needs.
            uLongf packedLength = uLongf(packed.size());
            compress2(packed.data(), &packedLength, data, size, 7);
            // The source is not read after compression, so the lock can end before inflating
            // starts.
            PLK_GlobalUnlock(block, "bench", __LINE__);
            std::vector<uint8_t> plain(size);
            uLongf plainLength = size;
            uncompress(plain.data(), &plainLength, packed.data(), packedLength);
            packedTotal += packedLength;
        }
        benchmark::DoNotOptimize(packedTotal);
    }
    // One pass deflates and inflates every block, so this rate covers both directions together,
    // while BM_OwnWrite and BM_OwnRead each time one.
    SetRates(state, material.layerBytes);
}
BENCHMARK(BM_ZlibAlone)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
