// PNG throughput on a 1920 x 1080 RGBA picture (gradients, soft discs and a noisy band, with an
// alpha ramp): the codec encoding it and decoding the file back, in megabytes of pixels per
// second, beside libpng doing the same work on the same file where it is installed; and a
// 20-frame 640 x 480 MNG animation written and read through the format object.
#include <formats/png_format.h>
#include <formats/png_image_codec.h>

#include <model/frame.h>
#include <model/frame_set.h>
#include <model/layer.h>

#include <palisk.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#if KINEMO_BENCH_LIBPNG
#include <png.h>
#endif

namespace {

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;

// Runs PLK_Initialize once for this file's rows. The constructors of Source, Corpus and Animation
// call it before they use the codec or a PLK block.
void EnsurePalisk()
{
    static bool ready = PLK_Initialize(0, 1, 0);
    (void)ready;
}

std::string TempPath(const char* name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

// Red, green, blue, alpha per pixel, top row first.
std::vector<uint8_t> MakePicture(uint32_t width, uint32_t height, uint32_t salt)
{
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    // A fixed start, so every run draws the same noise; the salt gives each MNG frame its own.
    uint32_t noise = 0x9E3779B9u ^ salt;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
            // The salt shifts the ramp left by 7 columns a step, and sums past the width wrap in
            // the byte: 640 wide with salt 19, x = 639 gives 772 * 255 / 640 = 307, stored as 51.
            p[0] = static_cast<uint8_t>((x + salt * 7) * 255 / width);
            p[1] = static_cast<uint8_t>(y * 255 / height);
            p[2] = static_cast<uint8_t>((x + y) / 8);
            p[3] = static_cast<uint8_t>(x * 255 / width);
            // Discs of radius 80 (6400 = 80 * 80) sit at the centre of 240-pixel tiles. Their blue
            // falls from 255 in the middle to 56 at the rim, where 6385 / 32 = 199 is taken off.
            const int dx = int(x % 240) - 120, dy = int(y % 240) - 120;
            if (dx * dx + dy * dy < 6400)
                p[2] = static_cast<uint8_t>(255 - (dx * dx + dy * dy) / 32);
            // The noisy band is the 79 rows below the middle, 541 to 619 of 1080. The generator
            // moves on just for its pixels, and the top byte is used because the low bits of such
            // a generator repeat soon.
            if (y > height / 2 && y < height / 2 + 80) {
                noise = noise * 1664525u + 1013904223u;
                p[0] = static_cast<uint8_t>(noise >> 24);
            }
        }
    }
    return rgba;
}

MemoryHandle NewDib(uint32_t width, uint32_t height, uint16_t bits)
{
    // Rows are padded to four bytes: 5 pixels of 24 bits take 15 bytes and get 16. PictureIntoDibs
    // works out its strides by the same rule and must stay in step with this one.
    const uint32_t stride = (width * bits / 8 + 3) & ~3u;
    // An 8-bit DIB needs its 256 palette entries between header and rows; a 24-bit one has none,
    // so its rows start at byte 40.
    const uint32_t colours = bits == 8 ? 256 : 0;
    const size_t size = 40 + 4 * colours + size_t(stride) * height;
    MemoryHandle handle =
        PLK_GlobalAlloc(0x42, static_cast<unsigned long>(size), "bench", __LINE__);
    auto* bytes = static_cast<uint8_t*>(PLK_GlobalLock(handle, "bench", __LINE__));
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = LONG(width);
    header.biHeight = LONG(height);
    header.biPlanes = 1;
    header.biBitCount = bits;
    header.biSizeImage = stride * height;
    header.biClrUsed = colours;
    std::memcpy(bytes, &header, sizeof header);
    // A grey ramp, entry i being the level i, so a mask byte stands for its own value.
    for (uint32_t i = 0; i < colours; ++i) {
        uint8_t* entry = bytes + 40 + 4 * i;
        entry[0] = entry[1] = entry[2] = static_cast<uint8_t>(i);
    }
    PLK_GlobalUnlock(handle, "bench", __LINE__);
    return handle;
}

// The picture as the program holds it: a 24-bit DIB and an 8-bit mask.
void PictureIntoDibs(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height,
                     MemoryHandle* image, MemoryHandle* mask)
{
    *image = NewDib(width, height, 24);
    *mask = NewDib(width, height, 8);
    // The rows begin after the 40-byte header, and in the mask after another 1024 bytes of
    // palette.
    auto* pixels = static_cast<uint8_t*>(PLK_GlobalLock(*image, "bench", __LINE__)) + 40;
    auto* alpha = static_cast<uint8_t*>(PLK_GlobalLock(*mask, "bench", __LINE__)) + 40 + 1024;
    const uint32_t stride = (width * 3 + 3) & ~3u;
    const uint32_t maskStride = (width + 3) & ~3u;
    for (uint32_t y = 0; y < height; ++y) {
        // NewDib sets a positive height, which means bottom row first, so picture row 0 is written
        // to the last stored row.
        uint8_t* row = pixels + size_t(height - 1 - y) * stride;
        uint8_t* maskRow = alpha + size_t(height - 1 - y) * maskStride;
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
            // DIB pixels are blue, green, red, the reverse of the picture's order; the alpha goes
            // to the mask alone.
            row[x * 3] = p[2];
            row[x * 3 + 1] = p[1];
            row[x * 3 + 2] = p[0];
            maskRow[x] = p[3];
        }
    }
    PLK_GlobalUnlock(*image, "bench", __LINE__);
    PLK_GlobalUnlock(*mask, "bench", __LINE__);
}

// The picture as a 1920 x 1080 file: with its alpha ramp (RGBA) or opaque (RGB: written
// without a mask, so without alpha).
struct Source
{
    bool opaque;
    std::vector<uint8_t> rgba = MakePicture(kWidth, kHeight, 0);
    MemoryHandle image = nullptr;
    MemoryHandle mask = nullptr;
    std::string path;

    explicit Source(bool isOpaque) : opaque(isOpaque)
    {
        EnsurePalisk();
        if (opaque) {
            // Done before the DIBs are made and on the kept pixels, so the mask and the libpng
            // input are opaque too.
            for (size_t i = 3; i < rgba.size(); i += 4)
                rgba[i] = 255;
        }
        // A name for each kind, since TheSource builds both and both files are needed at the same
        // time.
        path = TempPath(opaque ? "kinemo-bench-png-rgb.png" : "kinemo-bench-png.png");
        PictureIntoDibs(rgba, kWidth, kHeight, &image, &mask);
        Encode(path);
    }
    bool Encode(const std::string& to) const
    {
        CPngImageCodec codec;
        if (codec.Open(to.c_str(), StreamMode::Writing) != VE_SUCCESS)
            return false;
        PngWriteSource source;
        source.image = image;
        source.mask = opaque ? nullptr : mask;
        // Close runs after a good write only, and its result counts too: a file that could not be
        // finished is a failure.
        return codec.WritePng(source) == VE_SUCCESS && codec.Close() == VE_SUCCESS;
    }
};

const Source& TheSource(bool opaque)
{
    // Both pictures are built and encoded on the first call, whichever is asked for. The rows call
    // this ahead of their loops, so none of it is timed.
    static const Source rgba(false);
    static const Source rgb(true);
    return opaque ? rgb : rgba;
}

void SetPixelBytes(benchmark::State& state, uint32_t width, uint32_t height, int images)
{
    // Four bytes per pixel even for the opaque rows, so RGB and RGBA speeds compare by pixels:
    // 1920 * 1080 * 4 = 8,294,400 bytes an image. The 64-bit factor comes first to keep the
    // product from overflowing.
    state.SetBytesProcessed(int64_t(state.iterations()) * width * height * 4 * images);
}

void SetFileBytes(benchmark::State& state, const std::string& path)
{
    std::error_code ignored;
    state.counters["file bytes"] = double(std::filesystem::file_size(path, ignored));
}

void EncodeKinemo(benchmark::State& state, bool opaque)
{
    const Source& source = TheSource(opaque);
    // A file of its own, so that the input of the decoding rows is left alone.
    const std::string path = TempPath("kinemo-bench-png-encode.png");
    for (auto _ : state) {
        if (!source.Encode(path))
            state.SkipWithError("the codec could not write the image");
    }
    SetPixelBytes(state, kWidth, kHeight, 1);
    SetFileBytes(state, path);
}

void DecodeKinemo(benchmark::State& state, bool opaque)
{
    const Source& source = TheSource(opaque);
    for (auto _ : state) {
        CPngImageCodec codec;
        if (codec.Open(source.path.c_str(), StreamMode::Reading) != VE_SUCCESS ||
            codec.ReadPng() != VE_SUCCESS) {
            state.SkipWithError("the codec could not read the image");
            break;
        }
        // Taking hands the blocks over, so they must be freed here or memory would grow with the
        // iterations. The freeing is part of the timed work.
        PLK_GlobalFree(codec.TakeImage(), "bench", __LINE__);
        // An opaque image comes without a mask.
        if (MemoryHandle mask = codec.TakeMask())
            PLK_GlobalFree(mask, "bench", __LINE__);
    }
    SetPixelBytes(state, kWidth, kHeight, 1);
}

void BM_EncodeKinemo(benchmark::State& state)
{
    EncodeKinemo(state, false);
}
void BM_EncodeKinemoRgb(benchmark::State& state)
{
    EncodeKinemo(state, true);
}
void BM_DecodeKinemo(benchmark::State& state)
{
    DecodeKinemo(state, false);
}
void BM_DecodeKinemoRgb(benchmark::State& state)
{
    DecodeKinemo(state, true);
}
BENCHMARK(BM_EncodeKinemo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeKinemoRgb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeKinemo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeKinemoRgb)->Unit(benchmark::kMillisecond);

// The sample folder's PNGs that the codec reads, each written back by the codec: the bytes of
// all the files together.
std::vector<std::string> CorpusFiles()
{
    std::vector<std::string> files;
    const char* root = std::getenv("KINEMO_TESTDATA");
    const std::filesystem::path folder =
        std::filesystem::path(root ? root : "/work/shared/testdata") / "png";
    std::error_code error;
    // With the error_code a folder that is absent gives an empty range instead of an exception,
    // and the corpus rows then run on no files.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
        if (entry.path().extension() == ".png")
            files.push_back(entry.path().string());
    }
    // Directory order is unspecified, and the numbers in the written names follow this list, so
    // sorting keeps them the same from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

// Each corpus PNG as the codec reads it (a 24-bit image and a mask, none when opaque), and where
// the codec wrote it back.
struct Corpus
{
    struct Item
    {
        MemoryHandle image = nullptr;
        MemoryHandle mask = nullptr;
        std::string written;
    };
    std::vector<Item> items;
    Corpus()
    {
        EnsurePalisk();
        int n = 0;
        for (const std::string& file : CorpusFiles()) {
            CPngImageCodec codec;
            // A file the codec can't read is left out and takes no number, as n goes up only for a
            // kept one.
            if (codec.Open(file.c_str(), StreamMode::Reading) != VE_SUCCESS ||
                codec.ReadPng() != VE_SUCCESS)
                continue;
            Item item;
            item.image = codec.TakeImage();
            item.mask = codec.TakeMask();
            // Only the name is settled here. BM_CorpusWriteBackKinemo creates the file, and
            // BM_CorpusWriteBackLibpng reads it afterwards.
            item.written =
                TempPath(("kinemo-bench-corpus-" + std::to_string(n++) + ".png").c_str());
            items.push_back(item);
        }
    }
};

const Corpus& TheCorpus()
{
    static const Corpus corpus;
    return corpus;
}

void BM_CorpusWriteBackKinemo(benchmark::State& state)
{
    const Corpus& corpus = TheCorpus();
    for (auto _ : state) {
        for (const Corpus::Item& item : corpus.items) {
            CPngImageCodec codec;
            PngWriteSource source;
            source.image = item.image;
            source.mask = item.mask;
            if (codec.Open(item.written.c_str(), StreamMode::Writing) != VE_SUCCESS ||
                codec.WritePng(source) != VE_SUCCESS || codec.Close() != VE_SUCCESS)
                state.SkipWithError("the codec could not write a corpus image");
        }
    }
    double bytes = 0;
    for (const Corpus::Item& item : corpus.items)
        bytes += double(std::filesystem::file_size(item.written));
    state.counters["files"] = double(corpus.items.size());
    state.counters["file bytes"] = bytes;
}
BENCHMARK(BM_CorpusWriteBackKinemo)->Unit(benchmark::kMillisecond);

#if KINEMO_BENCH_LIBPNG

// libpng at the codec's settings: zlib level 7, every filter tried per row (the filtered
// strategy is its default then).
void EncodeLibpng(benchmark::State& state, bool opaque)
{
    const Source& source = TheSource(opaque);
    const std::string path = TempPath("kinemo-bench-png-libpng.png");
    // libpng takes RGB rows as three packed bytes a pixel, so the alpha is dropped here, ahead of
    // the timed loop.
    std::vector<uint8_t> rgb;
    std::vector<png_bytep> rows(kHeight);
    if (opaque) {
        rgb.resize(size_t(kWidth) * kHeight * 3);
        for (size_t i = 0, j = 0; i < source.rgba.size(); i += 4, j += 3)
            std::memcpy(&rgb[j], &source.rgba[i], 3);
    }
    // The row pointers go into source.rgba or rgb, neither of which may be resized from here on.
    // The cast is needed as libpng's row type is not const.
    for (uint32_t y = 0; y < kHeight; ++y)
        rows[y] = opaque ? &rgb[size_t(y) * kWidth * 3]
                         : const_cast<png_bytep>(&source.rgba[size_t(y) * kWidth * 4]);
    for (auto _ : state) {
        FILE* file = std::fopen(path.c_str(), "wb");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // libpng reports an error by jumping back here with a non-zero value. file, png and info
        // are set before this line and not changed until the clean-up, so they still hold after
        // the jump.
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, &info);
            std::fclose(file);
            state.SkipWithError("libpng could not write the image");
            break;
        }
        png_init_io(png, file);
        png_set_compression_level(png, 7);
        png_set_filter(png, 0, PNG_ALL_FILTERS);
        png_set_IHDR(png, info, kWidth, kHeight, 8,
                     opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        png_write_image(png, rows.data());
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
    }
    SetPixelBytes(state, kWidth, kHeight, 1);
    SetFileBytes(state, path);
}

void DecodeLibpng(benchmark::State& state, bool opaque)
{
    const Source& source = TheSource(opaque);
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    std::vector<png_bytep> rows(kHeight);
    for (uint32_t y = 0; y < kHeight; ++y)
        rows[y] = &pixels[size_t(y) * kWidth * 4];
    for (auto _ : state) {
        FILE* file = std::fopen(source.path.c_str(), "rb");
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_read_struct(&png, &info, nullptr);
            std::fclose(file);
            state.SkipWithError("libpng could not read the image");
            break;
        }
        png_init_io(png, file);
        // No conversions are asked for, so the rows arrive in the file's own layout, top row
        // first, with no DIB made from them.
        png_read_info(png, info);
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(file);
        benchmark::DoNotOptimize(pixels.data());
    }
    SetPixelBytes(state, kWidth, kHeight, 1);
}

void BM_EncodeLibpng(benchmark::State& state)
{
    EncodeLibpng(state, false);
}
void BM_EncodeLibpngRgb(benchmark::State& state)
{
    EncodeLibpng(state, true);
}
void BM_DecodeLibpng(benchmark::State& state)
{
    DecodeLibpng(state, false);
}
void BM_DecodeLibpngRgb(benchmark::State& state)
{
    DecodeLibpng(state, true);
}
BENCHMARK(BM_EncodeLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeLibpngRgb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeLibpngRgb)->Unit(benchmark::kMillisecond);

// The codec's written-back corpus files rewritten by libpng with the same header, palette and
// rows, at level 7 with every filter (indexed and low-depth rows unfiltered, as the codec and
// libpng's own default keep them).
void BM_CorpusWriteBackLibpng(benchmark::State& state)
{
    const Corpus& corpus = TheCorpus();
    // The codec's files must exist: the Kinemo run above wrote them.
    double bytes = 0;
    int files = 0;
    for (auto _ : state) {
        bytes = 0;
        files = 0;
        for (const Corpus::Item& item : corpus.items) {
            FILE* in = std::fopen(item.written.c_str(), "rb");
            if (!in)
                continue;
            png_structp reader =
                png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
            png_infop readInfo = png_create_info_struct(reader);
            std::vector<uint8_t> pixels;
            std::vector<png_bytep> rows;
            png_uint_32 width = 0, height = 0;
            int depth = 0, colourType = 0;
            png_colorp palette = nullptr;
            int paletteCount = 0;
            // The palette pointer leads into readInfo, which is destroyed before the writing
            // starts, so the entries are copied.
            std::vector<png_color> paletteCopy;
            if (setjmp(png_jmpbuf(reader))) {
                png_destroy_read_struct(&reader, &readInfo, nullptr);
                std::fclose(in);
                continue;
            }
            png_init_io(reader, in);
            png_read_info(reader, readInfo);
            png_get_IHDR(reader, readInfo, &width, &height, &depth, &colourType, nullptr, nullptr,
                         nullptr);
            if (png_get_PLTE(reader, readInfo, &palette, &paletteCount) == PNG_INFO_PLTE)
                paletteCopy.assign(palette, palette + paletteCount);
            // The packed length in the file's own depth: 10 pixels of 1 bit make 2 bytes. The rows
            // then go to the writer unchanged, with the same depth and colour type.
            const size_t rowBytes = png_get_rowbytes(reader, readInfo);
            pixels.resize(rowBytes * height);
            rows.resize(height);
            for (png_uint_32 y = 0; y < height; ++y)
                rows[y] = &pixels[y * rowBytes];
            png_read_image(reader, rows.data());
            png_destroy_read_struct(&reader, &readInfo, nullptr);
            std::fclose(in);

            // One name for the whole corpus: each image overwrites the one before, so its size is
            // added before the next begins.
            const std::string path = TempPath("kinemo-bench-corpus-libpng.png");
            FILE* out = std::fopen(path.c_str(), "wb");
            png_structp writer =
                png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
            png_infop writeInfo = png_create_info_struct(writer);
            if (setjmp(png_jmpbuf(writer))) {
                png_destroy_write_struct(&writer, &writeInfo);
                std::fclose(out);
                continue;
            }
            png_init_io(writer, out);
            png_set_compression_level(writer, 7);
            png_set_filter(writer, 0,
                           colourType == PNG_COLOR_TYPE_PALETTE ? PNG_FILTER_NONE
                                                                : PNG_ALL_FILTERS);
            png_set_IHDR(writer, writeInfo, width, height, depth, colourType, PNG_INTERLACE_NONE,
                         PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            // An indexed image needs its palette set before png_write_info, which writes it out.
            if (!paletteCopy.empty())
                png_set_PLTE(writer, writeInfo, paletteCopy.data(), int(paletteCopy.size()));
            png_write_info(writer, writeInfo);
            png_write_image(writer, rows.data());
            png_write_end(writer, nullptr);
            png_destroy_write_struct(&writer, &writeInfo);
            std::fclose(out);
            // After fclose, when the buffered bytes have reached the file; earlier the size could
            // come out short.
            bytes += double(std::filesystem::file_size(path));
            ++files;
        }
    }
    state.counters["files"] = files;
    state.counters["file bytes"] = bytes;
}
BENCHMARK(BM_CorpusWriteBackLibpng)->Unit(benchmark::kMillisecond);

#endif // KINEMO_BENCH_LIBPNG

// ---------------------------------------------------------------------------------------------
// MNG

constexpr uint32_t kMngWidth = 640;
constexpr uint32_t kMngHeight = 480;
constexpr int kMngFrames = 20;

// An MNG source of 20 frames, each with one layer that covers the canvas. It is built and written
// to path once; BM_MngWrite writes it again from memory and BM_MngRead reads the file.
struct Animation
{
    CFrameSet frames;
    std::string path = TempPath("kinemo-bench-mng.mng");

    Animation()
    {
        EnsurePalisk();
        frames.SetSize(LONG(kMngWidth), LONG(kMngHeight));
        for (int f = 0; f < kMngFrames; ++f) {
            auto* frame = new CAnimFrame;
            CLayer* layer = GetLayerFactory()->NewLayer();
            MemoryHandle image = nullptr;
            MemoryHandle mask = nullptr;
            // The frame number is the salt, so the ramp and the noise differ from frame to frame
            // and no two pictures are equal.
            PictureIntoDibs(MakePicture(kMngWidth, kMngHeight, uint32_t(f)), kMngWidth, kMngHeight,
                            &image, &mask);
            layer->SetImage(image);
            layer->SetMask(mask);
            // Right and bottom lie one past the last pixel, so 0 to 640 is the full width.
            // Position and bounds are the same rectangle.
            const RECT whole = {0, 0, LONG(kMngWidth), LONG(kMngHeight)};
            layer->SetPosition(whole);
            layer->SetBounds(whole);
            layer->SetCanvas(frame);
            frame->AddLayer(layer);
            frame->GetLayers().SetCurrent(0);
            frames.AppendFrame(frame);
        }
        Write(path);
    }
    // The frames were made with new, and this is where the set deletes them.
    ~Animation() { frames.DeleteAllFrames(); }
    // Not const because the format object takes a pointer to the frame set; TheAnimation returns a
    // plain reference for the same reason. A failed step stops the chain, so Close is reached
    // after a good write alone.
    bool Write(const std::string& to)
    {
        CPngFormat format(&frames);
        return format.Open(to.c_str(), StreamMode::Writing) == VE_SUCCESS &&
               format.Write() == VE_SUCCESS && format.Close() == VE_SUCCESS;
    }
};

Animation& TheAnimation()
{
    static Animation animation;
    return animation;
}

void BM_MngWrite(benchmark::State& state)
{
    Animation& animation = TheAnimation();
    const std::string path = TempPath("kinemo-bench-mng-write.mng");
    for (auto _ : state) {
        if (!animation.Write(path))
            state.SkipWithError("the animation could not be written");
    }
    SetPixelBytes(state, kMngWidth, kMngHeight, kMngFrames);
}
BENCHMARK(BM_MngWrite)->Unit(benchmark::kMillisecond);

void BM_MngRead(benchmark::State& state)
{
    Animation& animation = TheAnimation();
    for (auto _ : state) {
        CFrameSet frames;
        {
            // The inner scope ends the format object, which points at frames, before the frames
            // are deleted.
            CPngFormat format(&frames);
            WORD depth = 0;
            if (format.Open(animation.path.c_str(), StreamMode::Reading) != VE_SUCCESS ||
                format.Read(&depth) != VE_SUCCESS)
                state.SkipWithError("the animation could not be read");
        }
        // Runs after a failed read too, so no pass leaves frames behind.
        frames.DeleteAllFrames();
    }
    SetPixelBytes(state, kMngWidth, kMngHeight, kMngFrames);
}
BENCHMARK(BM_MngRead)->Unit(benchmark::kMillisecond);

} // namespace
