// The still-image modules on a 1920 x 1080 picture (gradients and a noisy band): each read and
// written through the job runner, as the program saves and opens a file, beside the codec
// library's own calls on the same picture: libjpeg's compress and decompress loops,
// TIFFReadRGBAImage and a scanline write, WebPEncodeBGR and WebPDecodeBGR, and for BMP a plain
// memcpy of the pixels.
#include <empty_profile.h>
#include <format_modules/still_image_modules.h>
#include <formats/filter_catalogue.h>
#include <formats/module_image_block.h>
#include <formats/module_jobs.h>

#include <palisk.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <webp/encode.h>

namespace {

// Every raw row offset and buffer size in these benchmarks follows from these two numbers at three
// bytes a pixel, so one picture is 1920 * 1080 * 3 = 6,220,800 bytes.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

CAppFilterCatalogue& Catalogue()
{
    // Built on the first call and shared by every module benchmark. PLK_Initialize runs before the
    // catalogue is constructed, and the still-image modules are installed only after Init has been
    // given the file types. The object is never deleted, so the reference stays valid until the
    // process ends.
    static CAppFilterCatalogue* catalogue = [] {
        PLK_Initialize(0, 1, 0);
        auto* made = new CAppFilterCatalogue;
        made->SetFolderSource(new CEmptyProfile);
        made->Init(kAppFileTypes, kAppFileTypeCount, 0, nullptr, nullptr);
        InstallStillImageModules();
        return made;
    }();
    return *catalogue;
}

std::string TempPath(const std::string& name)
{
    // The fixed name means a rerun finds and overwrites the same file.
    return (std::filesystem::temp_directory_path() / ("kinemo-bench-" + name)).string();
}

// Blue, green, red per pixel, top row first.
const std::vector<uint8_t>& Picture()
{
    // Filled once, on the first call, and then shared read-only. Callers that want this cost out
    // of their timing have to touch the picture before their loop.
    static const std::vector<uint8_t> bgr = [] {
        std::vector<uint8_t> p(size_t(kWidth) * kHeight * 3);
        // The fixed seed gives the same noise on each run, which keeps encoded sizes and times
        // comparable.
        uint32_t noise = 0x9E3779B9u;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                uint8_t* q = &p[(size_t(y) * kWidth + x) * 3];
                // Unsigned arithmetic wraps at 32 bits, as this linear congruential generator
                // needs. It steps for every pixel, inside the band or not.
                noise = noise * 1664525u + 1013904223u;
                // Both bounds are exclusive: with a height of 1080 the noisy rows are 361 to 539.
                const bool band = y > kHeight / 3 && y < kHeight / 2;
                q[0] = uint8_t(x * 255 / kWidth);
                q[1] = uint8_t(y * 255 / kHeight);
                // The band takes the top byte because the low bits of such a generator repeat
                // after short cycles. Elsewhere the ramp wraps past 255: at x = 1919, y = 1079 the
                // sum 2998 / 8 gives 374, stored as 118.
                q[2] = band ? uint8_t(noise >> 24) : uint8_t((x + y) / 8);
            }
        }
        return p;
    }();
    return bgr;
}

// The picture as a bottom-up 24-bit packed DIB.
MemoryHandle PictureDib()
{
    // DIB rows are padded to four bytes. Here (46080 + 31) / 32 * 4 = 5760, exactly 1920 * 3, so
    // no padding arises at this width, but another width could need it.
    const size_t stride = ((size_t(kWidth) * 24 + 31) / 32) * 4;
    MemoryHandle dib = PLK_GlobalAlloc(0x42, 40 + stride * kHeight, __FILE__, __LINE__);
    auto* bytes = static_cast<uint8_t*>(PLK_GlobalLock(dib, __FILE__, __LINE__));
    // These are the first three fields of a BITMAPINFOHEADER: its size, the width and the height.
    // The positive height marks the rows as stored bottom-up.
    const int32_t header[] = {40, kWidth, kHeight};
    std::memcpy(bytes, header, sizeof header);
    // Low bytes of the two 16-bit fields that follow: one plane at offset 12 and 24 bits a pixel
    // at offset 14.
    bytes[12] = 1;
    bytes[14] = 24;
    // Picture row 0 goes to the last DIB row and row 1079 to the first, straight after the 40-byte
    // header. Both sides use blue, green, red order, so whole rows can be copied.
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(bytes + 40 + stride * size_t(kHeight - 1 - y),
                    &Picture()[size_t(y) * kWidth * 3], size_t(kWidth) * 3);
    PLK_GlobalUnlock(dib, __FILE__, __LINE__);
    // The caller owns the handle and frees it with PLK_GlobalFree.
    return dib;
}

void SetBytes(benchmark::State& state)
{
    // The rate counts raw pixels, not file bytes, so all formats compare directly. The cast comes
    // first because 346 iterations of 6,220,800 bytes already exceed a 32-bit int.
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 3);
}

// Through the job runner.
void WriteModule(benchmark::State& state, int type, const char* name,
                 std::initializer_list<std::pair<size_t, int32_t>> fields)
{
    // The catalogue, the DIB and the path are made before the loop, so only the block set-up, the
    // job object and the save are timed.
    CAppFilterCatalogue& catalogue = Catalogue();
    MemoryHandle dib = PictureDib();
    const std::string path = TempPath(name);
    for (auto _ : state) {
        ModuleImageBlock block;
        // Reset comes before the fields, which are then written over what it set up for this type.
        // Each pair is an offset into the block and the value stored there.
        block.Reset(type);
        for (auto [offset, value] : fields)
            block.SetI32(offset, value);
        CFormatJobs jobs(&catalogue);
        if (jobs.SaveImage(path.c_str(), &block, dib, nullptr, nullptr, nullptr) != VE_SUCCESS)
            state.SkipWithError("the module's write failed");
    }
    SetBytes(state);
    PLK_GlobalFree(dib, __FILE__, __LINE__);
}

void ReadModule(benchmark::State& state, int type, const char* name,
                std::initializer_list<std::pair<size_t, int32_t>> fields)
{
    CAppFilterCatalogue& catalogue = Catalogue();
    const std::string path = TempPath(name);
    {
        // Makes its own input outside the timed loop, so a read benchmark can run alone, without
        // the matching write benchmark.
        MemoryHandle dib = PictureDib();
        ModuleImageBlock block;
        block.Reset(type);
        for (auto [offset, value] : fields)
            block.SetI32(offset, value);
        CFormatJobs(&catalogue).SaveImage(path.c_str(), &block, dib, nullptr, nullptr, nullptr);
        PLK_GlobalFree(dib, __FILE__, __LINE__);
    }
    for (auto _ : state) {
        ModuleImageBlock block;
        // The load gets a block with only the type set; the fields passed in shape just the file
        // saved above.
        block.Reset(type);
        MemoryHandle image = nullptr;
        CFormatJobs jobs(&catalogue);
        if (jobs.LoadIntoImageHandle(path.c_str(), &block, &image, nullptr) != VE_SUCCESS)
            state.SkipWithError("the module's read failed");
        // The handle starts as null on each pass and is freed here when the load has set it, so
        // images do not pile up over the iterations. The free is part of the measured time.
        if (image)
            PLK_GlobalFree(image, __FILE__, __LINE__);
    }
    SetBytes(state);
}

void BM_BmpModuleWrite(benchmark::State& s)
{
    // The read benchmark passes the same type and fields under another file name. Change both
    // together, or the pair no longer measures the same kind of file.
    WriteModule(s, 1, "w.bmp", {{8, 11}, {12, 1}});
}
void BM_BmpModuleRead(benchmark::State& s)
{
    ReadModule(s, 1, "r.bmp", {{8, 11}, {12, 1}});
}
void BM_JpegModuleWrite(benchmark::State& s)
{
    WriteModule(s, 17, "w.jpg", {{8, 70}});
}
void BM_JpegModuleRead(benchmark::State& s)
{
    ReadModule(s, 17, "r.jpg", {{8, 70}});
}
void BM_TiffModuleWrite(benchmark::State& s)
{
    // With no fields given, the block keeps what Reset puts in it for this type.
    WriteModule(s, 36, "w.tif", {});
}
void BM_TiffModuleRead(benchmark::State& s)
{
    ReadModule(s, 36, "r.tif", {});
}
void BM_WebpModuleWrite(benchmark::State& s)
{
    WriteModule(s, 9, "w.webp", {{12, 2}});
}
void BM_WebpModuleRead(benchmark::State& s)
{
    ReadModule(s, 9, "r.webp", {{12, 2}});
}
void BM_PngModuleWrite(benchmark::State& s)
{
    WriteModule(s, 28, "w.png", {});
}
void BM_PngModuleRead(benchmark::State& s)
{
    ReadModule(s, 28, "r.png", {});
}

// The libraries on their own.
void BM_PlainMemcpy(benchmark::State& state)
{
    // Asking for the size builds the picture before the loop, so the copy alone is timed.
    std::vector<uint8_t> copy(Picture().size());
    for (auto _ : state) {
        std::memcpy(copy.data(), Picture().data(), copy.size());
        benchmark::DoNotOptimize(copy.data());
    }
    SetBytes(state);
}

std::vector<uint8_t> LibjpegCompress()
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer and zero size the library allocates the output itself and enlarges it as
    // needed; the caller has to free it.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = kWidth;
    info.image_height = kHeight;
    info.input_components = 3;
    info.in_color_space = JCS_EXT_BGR;
    // The defaults depend on the input colour space, so that is set first, and the quality comes
    // after because this call would reset it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    // The library advances next_scanline with each row written, which ends the loop. The
    // const_cast only satisfies the row type, as compression reads the row.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(&Picture()[size_t(info.next_scanline) * kWidth * 3]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // The buffer pointer and size are final only after jpeg_finish_compress, so the copy has to
    // wait until then.
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

void BM_LibjpegCompress(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(LibjpegCompress());
    SetBytes(state);
}

void BM_LibjpegDecompress(benchmark::State& state)
{
    // Compressed once before the loop, so the timing covers decoding from memory only.
    const std::vector<uint8_t> file = LibjpegCompress();
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 3);
    for (auto _ : state) {
        jpeg_decompress_struct info{};
        jpeg_error_mgr errors{};
        info.err = jpeg_std_error(&errors);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, file.data(), file.size());
        jpeg_read_header(&info, TRUE);
        // Reading the header picks a default output colour space, so the override belongs between
        // it and jpeg_start_decompress.
        info.out_color_space = JCS_EXT_BGR;
        jpeg_start_decompress(&info);
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = &pixels[size_t(info.output_scanline) * kWidth * 3];
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
    }
    SetBytes(state);
}

void BM_LibtiffWrite(benchmark::State& state)
{
    const std::string path = TempPath("plain.tif");
    std::vector<uint8_t> row(size_t(kWidth) * 3);
    for (auto _ : state) {
        TIFF* tiff = TIFFOpen(path.c_str(), "w");
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(kWidth));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(kHeight));
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        // The strip size is asked for last because libtiff works it out from the row length, which
        // needs the width, samples and bits set above.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
        for (int y = 0; y < kHeight; ++y) {
            // The row goes through a scratch buffer, so the shared picture is never handed to the
            // library as writable memory.
            std::memcpy(row.data(), &Picture()[size_t(y) * kWidth * 3], row.size());
            TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0);
        }
        // Closing writes out what is still buffered and the directory, so it belongs inside the
        // timed loop. The file stays on disk for BM_LibtiffReadRgba.
        TIFFClose(tiff);
    }
    SetBytes(state);
}

void BM_LibtiffReadRgba(benchmark::State& state)
{
    const std::string path = TempPath("plain.tif");
    // The library delivers four bytes a pixel, while SetBytes still counts three, in line with the
    // other benchmarks.
    std::vector<uint32_t> rgba(size_t(kWidth) * kHeight);
    for (auto _ : state) {
        TIFF* tiff = TIFFOpen(path.c_str(), "r");
        if (!tiff) {
            state.SkipWithError("run the TIFF write first");
            // The break is needed because a range-based benchmark loop does not stop by itself
            // after SkipWithError.
            break;
        }
        TIFFReadRGBAImage(tiff, kWidth, kHeight, rgba.data(), 0);
        TIFFClose(tiff);
    }
    SetBytes(state);
}

void BM_WebpEncodeBgr(benchmark::State& state)
{
    for (auto _ : state) {
        uint8_t* out = nullptr;
        WebPEncodeBGR(Picture().data(), kWidth, kHeight, kWidth * 3, 80.0f, &out);
        // The encoder allocates the output, so it is released with WebPFree on each pass.
        WebPFree(out);
    }
    SetBytes(state);
}

void BM_WebpDecodeBgr(benchmark::State& state)
{
    uint8_t* file = nullptr;
    const size_t size = WebPEncodeBGR(Picture().data(), kWidth, kHeight, kWidth * 3, 80.0f, &file);
    for (auto _ : state) {
        int w = 0, h = 0;
        uint8_t* pixels = WebPDecodeBGR(file, size, &w, &h);
        WebPFree(pixels);
    }
    WebPFree(file);
    SetBytes(state);
}

} // namespace

// Benchmarks run in the order registered by default, which puts each library figure next to its
// module's.
BENCHMARK(BM_PlainMemcpy);
BENCHMARK(BM_BmpModuleWrite);
BENCHMARK(BM_BmpModuleRead);
BENCHMARK(BM_LibjpegCompress);
BENCHMARK(BM_JpegModuleWrite);
BENCHMARK(BM_LibjpegDecompress);
BENCHMARK(BM_JpegModuleRead);
BENCHMARK(BM_LibtiffWrite);
BENCHMARK(BM_TiffModuleWrite);
// Has to stay after BM_LibtiffWrite, which leaves the plain.tif read here.
BENCHMARK(BM_LibtiffReadRgba);
BENCHMARK(BM_TiffModuleRead);
BENCHMARK(BM_WebpEncodeBgr);
BENCHMARK(BM_WebpModuleWrite);
BENCHMARK(BM_WebpDecodeBgr);
BENCHMARK(BM_WebpModuleRead);
// PNG has no plain library counterpart among these benchmarks.
BENCHMARK(BM_PngModuleWrite);
BENCHMARK(BM_PngModuleRead);
