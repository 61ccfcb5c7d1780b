// One A4 page at 300 DPI with twenty frame cells (a 4 × 5 grid of 80 × 60 pictures stretched to
// their cells, each with a label), rendered and written to PDF, beside compressing the same
// raster with zlib alone; and one preview page (the page rendered and shrunk by area averaging)
// beside one StretchDIBits of the finished raster to the same size.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <windows.h>
#include <winspool.h>

#include "gdi/gdi_seam.h"

namespace {

// Four benchmarks work on the same contact sheet, which DrawCells paints into whatever DC it is
// given. BM_PageToPdf hands it the printer DC itself, while RenderedPage and BM_PreviewPage hand
// it a page DC made from the printer. RenderedPage copies that page into plain memory, which feeds
// the zlib and StretchDIBits timings. Both preview timings draw into a bitmap prepared by
// PreviewTarget, so their results have the same size and stretch mode.
constexpr int kColumns = 4;
constexpr int kRows = 5;
constexpr int kPreviewWidth = 420;
constexpr int kPreviewHeight = 594;

struct Picture
{
    BITMAPINFO info{};
    std::vector<uint8_t> bits;
    Picture(int width, int height)
    {
        // A positive height makes this a bottom-up DIB: row 0 of the buffer is the lowest line of
        // the picture.
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        // DIB rows are padded to a multiple of four bytes. A width of 80 needs 240 bytes and stays
        // at 240; a width of 81 needs 243 and takes 244.
        int stride = (width * 3 + 3) & ~3;
        bits.resize(size_t(stride) * size_t(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t* p = &bits[size_t(y) * size_t(stride) + size_t(x) * 3];
                // Bytes run blue, green, red. The casts keep the low eight bits, so red wraps near
                // the far corner: at x 79, y 59 it is 276, stored as 20.
                p[0] = uint8_t(x * 3);
                p[1] = uint8_t(y * 4);
                p[2] = uint8_t((x + y) * 2);
            }
    }
};

// The caller owns the returned DC and must release it with DeleteDC.
HDC PdfPrinter()
{
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    // Only members flagged in dmFields count as set, so paper size and orientation both need their
    // bit here.
    mode.dmFields = DM_PAPERSIZE | DM_ORIENTATION;
    mode.dmPaperSize = DMPAPER_A4;
    mode.dmOrientation = DMORIENT_PORTRAIT;
    return CreateDCA("PDF", "Print to PDF file", nullptr, &mode);
}

// The contact sheet: twenty cells, each picture stretched into its cell with a label under it.
void DrawCells(HDC dc)
{
    // Built on the first call and reused, so later pages don't pay for filling the pattern again.
    static const Picture picture(80, 60);
    int width = GetDeviceCaps(dc, HORZRES), height = GetDeviceCaps(dc, VERTRES);
    // Integer division gives 4 * 3 / 2 + 1 = 7 parts across and 5 * 3 / 2 + 2 = 9 down. An area of
    // 2480 by 3508 yields cells of 354 by 389; the last column then starts at 1770 and ends at
    // 2124, inside the width.
    int cellWidth = width / (kColumns * 3 / 2 + 1), cellHeight = height / (kRows * 3 / 2 + 2);
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column) {
            int x = cellWidth / 2 + column * cellWidth * 3 / 2;
            int y = cellHeight + row * cellHeight * 3 / 2;
            StretchDIBits(dc, x, y, cellWidth, cellHeight * 3 / 4, 0, 0, 80, 60,
                          picture.bits.data(), &picture.info, DIB_RGB_COLORS, SRCCOPY);
            std::string label = "Frame " + std::to_string(row * kColumns + column + 1);
            // The picture fills three quarters of the cell height and the text starts at four
            // fifths: for a cell of 389 that is 291 and 311, leaving a gap of 20.
            TextOutA(dc, x, y + cellHeight * 4 / 5, label.c_str(), int(label.size()));
        }
}

std::string Output()
{
    // An unset TMPDIR and an empty one both fall back to /tmp.
    const char* folder = std::getenv("TMPDIR");
    return std::string(folder && *folder ? folder : "/tmp") + "/kinemo-printing-bench.pdf";
}

// The finished page as a 32-bit top-down raster.
struct Raster
{
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    BITMAPINFO info{};
};

Raster RenderedPage()
{
    Raster r;
    HDC printer = PdfPrinter();
    HDC page = kinemo::gdi::create_printer_page_dc(printer);
    DrawCells(page);
    // The physical size covers the whole sheet, whereas DrawCells lays out its grid within HORZRES
    // and VERTRES.
    r.width = GetDeviceCaps(page, PHYSICALWIDTH);
    r.height = GetDeviceCaps(page, PHYSICALHEIGHT);
    // The negative height puts the top line first in memory; r.info is later passed along with
    // r.pixels, so the two must agree.
    r.info.bmiHeader = {sizeof(BITMAPINFOHEADER), r.width, -r.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC memory = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(memory, &r.info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, r.width, r.height, page, 0, 0, SRCCOPY);
    auto* p = static_cast<uint32_t*>(bits);
    // The section's memory belongs to the bitmap, so the pixels have to be copied out before
    // DeleteObject.
    r.pixels.assign(p, p + size_t(r.width) * size_t(r.height));
    // A bitmap can't be deleted while it is selected into a DC, hence the old object goes back
    // first.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    DeleteDC(page);
    DeleteDC(printer);
    return r;
}

void BM_PageToPdf(benchmark::State& state)
{
    std::string output = Output();
    HDC dc = PdfPrinter();
    // The DC is created once outside the timing; each pass is a complete document, including the
    // work done in EndDoc.
    for (auto _ : state) {
        DOCINFOA info{sizeof(DOCINFOA), "Contact sheet", output.c_str(), nullptr, 0};
        StartDocA(dc, &info);
        StartPage(dc);
        DrawCells(dc);
        EndPage(dc);
        benchmark::DoNotOptimize(EndDoc(dc));
    }
    DeleteDC(dc);
    std::remove(output.c_str());
}
BENCHMARK(BM_PageToPdf)->Unit(benchmark::kMillisecond);

void BM_RasterThroughZlib(benchmark::State& state)
{
    Raster r = RenderedPage();
    std::vector<uint8_t> rgb(r.pixels.size() * 3);
    for (size_t i = 0; i < r.pixels.size(); ++i) {
        // Each pixel holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, so
        // 0x00112233 becomes the bytes 11, 22, 33 (hex). The unused top byte is dropped.
        rgb[i * 3] = uint8_t(r.pixels[i] >> 16);
        rgb[i * 3 + 1] = uint8_t(r.pixels[i] >> 8);
        rgb[i * 3 + 2] = uint8_t(r.pixels[i]);
    }
    // compressBound gives the worst-case output size, so compress2 has room even if the page
    // doesn't shrink.
    std::vector<uint8_t> out(compressBound(uLong(rgb.size())));
    for (auto _ : state) {
        // compress2 takes the capacity in size and overwrites it with the compressed length, so it
        // must be reset on every pass.
        uLongf size = uLongf(out.size());
        benchmark::DoNotOptimize(compress2(out.data(), &size, rgb.data(), uLong(rgb.size()), 6));
    }
}
BENCHMARK(BM_RasterThroughZlib)->Unit(benchmark::kMillisecond);

// Hands back the DC, its bitmap and the object the bitmap displaced. The caller must select old
// again, then delete the bitmap and the DC.
HDC PreviewTarget(HBITMAP* bitmap, HGDIOBJ* old)
{
    BITMAPINFO info{};
    info.bmiHeader = {
        sizeof(BITMAPINFOHEADER), kPreviewWidth, -kPreviewHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC memory = CreateCompatibleDC(nullptr);
    *bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    *old = SelectObject(memory, *bitmap);
    // HALFTONE averages the source pixels that fall on one target pixel; the default mode would
    // combine them with a bitwise AND.
    SetStretchBltMode(memory, HALFTONE);
    return memory;
}

void BM_PreviewPage(benchmark::State& state)
{
    HDC printer = PdfPrinter();
    HBITMAP bitmap;
    HGDIOBJ old;
    HDC target = PreviewTarget(&bitmap, &old);
    for (auto _ : state) {
        // A new page is made and drawn on every pass, so the timing covers rendering as well as
        // shrinking.
        HDC page = kinemo::gdi::create_printer_page_dc(printer);
        DrawCells(page);
        StretchBlt(target, 0, 0, kPreviewWidth, kPreviewHeight, page, 0, 0,
                   GetDeviceCaps(page, PHYSICALWIDTH), GetDeviceCaps(page, PHYSICALHEIGHT),
                   SRCCOPY);
        DeleteDC(page);
    }
    SelectObject(target, old);
    DeleteObject(bitmap);
    DeleteDC(target);
    DeleteDC(printer);
}
BENCHMARK(BM_PreviewPage)->Unit(benchmark::kMillisecond);

void BM_StretchDIBitsOfTheRaster(benchmark::State& state)
{
    // Rendering happens before the loop, leaving only the stretch to be timed.
    Raster r = RenderedPage();
    HBITMAP bitmap;
    HGDIOBJ old;
    HDC target = PreviewTarget(&bitmap, &old);
    for (auto _ : state)
        benchmark::DoNotOptimize(StretchDIBits(target, 0, 0, kPreviewWidth, kPreviewHeight, 0, 0,
                                               r.width, r.height, r.pixels.data(), &r.info,
                                               DIB_RGB_COLORS, SRCCOPY));
    SelectObject(target, old);
    DeleteObject(bitmap);
    DeleteDC(target);
}
BENCHMARK(BM_StretchDIBitsOfTheRaster)->Unit(benchmark::kMillisecond);

} // namespace
