// Printer DCs and their jobs: each page is a white 24-bit raster of the sheet at the printer's
// resolution, drawn like any DC, and becomes a PDF page through cairo when it ends. The PDF
// goes to the job's output file (replaced only once the job is complete) or to the CUPS queue.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include <cairo-pdf.h>
#include <cairo.h>
#include <cups/cups.h>

#include "gdi/gdi_private.h"
#include "gdi/gdi_seam.h"
#include "gdi/printing.h"
#include "kernel/config_file.h"
#include "winbase.h"

namespace kinemo::gdi {

// Carries a print job from StartDocA to EndDoc, and holds what the printer DC needs between those
// calls. StartDocA opens a cairo PDF surface that streams into a string; StartPage gives the DC a
// white raster to draw on; EndPage paints that raster into the PDF and takes it away again. EndDoc
// finishes the PDF and delivers it to a file or to CUPS, while AbortDoc drops it. The phase
// decides which call is accepted next, and a finished or aborted job returns to Idle, so the same
// DC can print again.
struct PrinterJob
{
    printers::Printer printer;
    printers::Paper paper;
    PageGeometry geometry;
    DEVMODEA mode{};

    // Idle has no document, Document has an open PDF between pages, and Page has a raster attached
    // to the DC as well. StartPage needs Document and EndPage needs Page.
    enum class Phase
    {
        Idle,
        Document,
        Page
    };
    Phase phase = Phase::Idle;
    // Asked before each page starts and after each page is emitted. It is not cleared by
    // discard(), so it stays in force for later documents on the same DC.
    ABORTPROC abortProc = nullptr;
    std::string title;
    std::string output; // print to a file; empty: to the printer's queue
    std::string pdf;    // the document written so far
    // Set when the PDF no longer fits in memory. It stays set until the next StartDocA, so a lost
    // piece of the stream makes EndDoc fail even if later writes succeed.
    bool writeFailed = false;
    cairo_surface_t* pdfSurface = nullptr;
    int pages = 0;
    bool previewOnly = false; // a page to look at: the job functions refuse it

    PrinterJob() = default;
    // The PDF surface keeps this object's address as its stream closure, so a copy would share a
    // surface that writes into the original.
    PrinterJob(const PrinterJob&) = delete;
    PrinterJob& operator=(const PrinterJob&) = delete;
    ~PrinterJob() { discard(); }

    // Ends the document without output.
    void discard()
    {
        // The surface goes before the string is cleared: destroying an unfinished PDF surface
        // makes cairo write the rest of the document through append_pdf, which would otherwise
        // leave those bytes in the string.
        if (pdfSurface)
            cairo_surface_destroy(pdfSurface);
        pdfSurface = nullptr;
        pdf.clear();
        pdf.shrink_to_fit();
        phase = Phase::Idle;
        pages = 0;
    }
};

namespace {

constexpr int kMaxPaperTenths = 100000; // ten metres

// Rounds to the nearest pixel. perInch is the number of length units in an inch: 254 for tenths of
// a millimetre, 2540 for hundredths. A width of 2100 tenths at 300 dpi gives 2480.3, so 2480
// pixels.
int to_pixels(double length, double perInch, int dpi)
{
    return static_cast<int>(std::lround(length * dpi / perInch));
}

cairo_status_t append_pdf(void* closure, const unsigned char* data, unsigned int length)
{
    auto* job = static_cast<PrinterJob*>(closure);
    // cairo calls this from C code, which an exception must not cross, so a failed allocation
    // becomes a cairo status.
    try {
        job->pdf.append(reinterpret_cast<const char*>(data), length);
    } catch (const std::bad_alloc&) {
        job->writeFailed = true;
        return CAIRO_STATUS_WRITE_ERROR;
    }
    return CAIRO_STATUS_SUCCESS;
}

// The caller's settings block: its own size says how much of it there is.
DEVMODEA read_mode(const void* initData)
{
    DEVMODEA mode{};
    if (!initData)
        return mode;
    DEVMODEA head{};
    // Only the part before dmFields is read at first, since dmSize lies in it. The caller's block
    // must be at least that long.
    std::memcpy(&head, initData, offsetof(DEVMODEA, dmFields));
    // A block longer than DEVMODEA is cut to what fits, and a shorter one leaves the remaining
    // members zero. A block too short to contain dmFields counts as one with no settings.
    size_t size = std::min<size_t>(head.dmSize, sizeof(DEVMODEA));
    if (size >= offsetof(DEVMODEA, dmFields) + sizeof(DWORD))
        std::memcpy(&mode, initData, size);
    return mode;
}

// The gate for the job functions: information DCs fail the kind test and preview pages fail the
// previewOnly test, so neither can start a document. dcOut is written only on success.
std::shared_ptr<PrinterJob> job_of(HDC handle, std::shared_ptr<Dc>* dcOut = nullptr)
{
    auto dc = lookup_dc(handle);
    if (!dc || dc->kind != DcKind::Printer || !dc->printer || dc->printer->previewOnly)
        return nullptr;
    if (dcOut)
        *dcOut = dc;
    return dc->printer;
}

// A white page of the sheet with the device origin at the printable corner, drawing limited
// to the printable area.
bool attach_page(Dc& dc, const PageGeometry& g)
{
    // Multiplied in 64 bits because the sides can be large: ten metres at 600 dpi is 236220
    // pixels, and the square of that overflows an int.
    if (int64_t(g.pageWidth) * g.pageHeight * 3 > kMaxPageBytes)
        return false;
    std::shared_ptr<Surface> page;
    try {
        page = make_surface(g.pageWidth, g.pageHeight, 24, true, true);
    } catch (const std::bad_alloc&) {
        page.reset();
    }
    if (!page)
        return false;
    std::memset(page->storage.get(), 0xFF, page->storage_bytes);
    dc.surface = std::move(page);
    dc.origin = {g.offsetX, g.offsetY};
    dc.visible = Region::from_rect(0, 0, g.printableWidth, g.printableHeight);
    dc.invalidate_clip();
    return true;
}

// Undoes attach_page, so that the DC has no raster between pages. The clip must be recomputed
// because the visible region has changed.
void end_page_surface(Dc& dc)
{
    dc.surface.reset();
    dc.visible.reset();
    dc.origin = {0, 0};
    dc.invalidate_clip();
}

// The page raster as the next PDF page, at the sheet's size in points.
bool emit_page(PrinterJob& job, const Surface& page)
{
    const PageGeometry& g = job.geometry;
    cairo_surface_t* image =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, page.width, page.height);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return false;
    }
    // cairo requires a flush before its pixels are touched directly and mark_dirty afterwards.
    // Rows are stepped by cairo's stride, which may be wider than the pixels.
    cairo_surface_flush(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    int stride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < page.height; ++y)
        page.load(0, y, page.width,
                  reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride));
    cairo_surface_mark_dirty(image);

    // The size has to be set before anything is drawn on the page.
    cairo_pdf_surface_set_size(job.pdfSurface, g.pointsWidth, g.pointsHeight);
    cairo_t* cr = cairo_create(job.pdfSurface);
    // Maps raster pixels to points, 72 to the inch. A4 at 300 dpi is 2480 pixels for about 595.3
    // points, a scale of about 0.24.
    cairo_scale(cr, g.pointsWidth / page.width, g.pointsHeight / page.height);
    cairo_set_source_surface(cr, image, 0, 0);
    // Keeps each raster pixel a hard-edged square instead of blending it with its neighbours.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_show_page(cr);
    // The context must be checked before it is destroyed, and writeFailed covers a stream that
    // broke on this page or an earlier one.
    bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS && !job.writeFailed;
    cairo_destroy(cr);
    cairo_surface_destroy(image);
    return ok;
}

int submit_to_cups(const PrinterJob& job)
{
    const char* folder = std::getenv("TMPDIR");
    std::string path = std::string(folder && *folder ? folder : "/tmp") + "/kinemo-print-XXXXXX";
    // mkostemp replaces the six X characters in path itself, so path names the real file from here
    // on.
    int fd = mkostemp(path.data(), O_CLOEXEC); // exclusive, 0600
    if (fd < 0) {
        OutputDebugStringA("Printing: no temporary file for the job\n");
        return SP_ERROR;
    }
    bool written = true;
    // write may take only part of the data, so the loop goes on from what is done. An interrupted
    // call is repeated; any other error, or a write of zero bytes, ends the loop as a failure.
    for (size_t done = 0; written && done < job.pdf.size();) {
        ssize_t n = write(fd, job.pdf.data() + done, job.pdf.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        done += written ? static_cast<size_t>(n) : 0;
    }
    // close comes first in the expression so that the descriptor is closed even after a failed
    // write. Its own result counts too, as a delayed write error can surface there.
    written = close(fd) == 0 && written;
    if (!written) {
        unlink(path.c_str());
        OutputDebugStringA("Printing: the job could not be written to a temporary file\n");
        return SP_ERROR;
    }

    cups_option_t* options = nullptr;
    int count = 0;
    const DEVMODEA& m = job.mode;
    // Settings count only when their dmFields bit is set. Without one there is a single copy, and
    // collation is on unless the block turns it off.
    int copies = (m.dmFields & DM_COPIES) && m.dmCopies > 1 ? m.dmCopies : 1;
    count = cupsAddOption("copies", std::to_string(copies).c_str(), count, &options);
    bool collate = !(m.dmFields & DM_COLLATE) || m.dmCollate != DMCOLLATE_FALSE;
    count = cupsAddOption("multiple-document-handling",
                          collate ? "separate-documents-collated-copies"
                                  : "separate-documents-uncollated-copies",
                          count, &options);
    std::string media = job.paper.media;
    // A paper taken from the block's own width and length has no media name, so one is built in
    // whole millimetres: 2100 by 2970 tenths becomes "Custom.210x297mm".
    if (media.empty())
        media = "Custom." + std::to_string(job.paper.tenthsOfMm.x / 10) + "x" +
                std::to_string(job.paper.tenthsOfMm.y / 10) + "mm";
    count = cupsAddOption("media", media.c_str(), count, &options);
    bool landscape = (m.dmFields & DM_ORIENTATION) && m.dmOrientation == DMORIENT_LANDSCAPE;
    count = cupsAddOption("orientation-requested", landscape ? "4" : "3", count, &options);

    // The file can be removed right after this call, whether it worked or not, because CUPS has
    // read it by then. A job id of 0 means refusal.
    int id = cupsPrintFile2(CUPS_HTTP_DEFAULT, job.printer.name.c_str(), path.c_str(),
                            job.title.c_str(), count, options);
    cupsFreeOptions(count, options);
    unlink(path.c_str());
    if (id == 0) {
        std::string message = "Printing: CUPS refused the job for " + job.printer.name + ": " +
                              (cupsLastErrorString() ? cupsLastErrorString() : "") + "\n";
        OutputDebugStringA(message.c_str());
        return SP_ERROR;
    }
    return 1;
}

std::atomic<int> g_jobNumber{0};

} // namespace

// *geometry is written only on success, but *paper may already have changed when the answer is
// false.
bool choose_page(const printers::Printer& printer, const DEVMODEA* mode, printers::Paper* paper,
                 PageGeometry* geometry)
{
    if (printer.papers.empty())
        return false;
    *paper = printer.papers.front();
    if (mode) {
        const printers::Paper* chosen = nullptr;
        // The paper code has priority. A code that this printer does not list falls through to the
        // block's width and length, and without those to the printer's first paper.
        if (mode->dmFields & DM_PAPERSIZE)
            for (const printers::Paper& p : printer.papers)
                if (p.id == static_cast<WORD>(mode->dmPaperSize))
                    chosen = &p;
        if (chosen) {
            *paper = *chosen;
        } else if ((mode->dmFields & DM_PAPERWIDTH) && (mode->dmFields & DM_PAPERLENGTH)) {
            if (mode->dmPaperWidth <= 0 || mode->dmPaperLength <= 0)
                return false;
            *paper = printers::Paper{DMPAPER_USER,
                                     "Custom",
                                     {mode->dmPaperWidth, mode->dmPaperLength},
                                     {0, 0, 0, 0},
                                     ""};
        }
    }
    // Applies to the printer's own papers too, and bounds the pixel sizes computed below.
    if (paper->tenthsOfMm.x <= 0 || paper->tenthsOfMm.y <= 0 ||
        paper->tenthsOfMm.x > kMaxPaperTenths || paper->tenthsOfMm.y > kMaxPaperTenths)
        return false;

    PageGeometry g;
    // A resolution that is not positive becomes 300, and 1200 is lowered to 600, which keeps page
    // rasters within reach of the size limit.
    g.dpi = printer.dpi > 0 ? std::min(printer.dpi, kMaxDpi) : kDefaultDpi;
    int width = to_pixels(paper->tenthsOfMm.x, 254.0, g.dpi);
    int height = to_pixels(paper->tenthsOfMm.y, 254.0, g.dpi);
    const RECT& mm = paper->margins;
    // Margins are in hundredths of a millimetre while the paper is in tenths, hence 2540 here and
    // 254 above. A margin of 423 at 300 dpi is 50 pixels.
    int left = to_pixels(mm.left, 2540.0, g.dpi), top = to_pixels(mm.top, 2540.0, g.dpi);
    int right = to_pixels(mm.right, 2540.0, g.dpi), bottom = to_pixels(mm.bottom, 2540.0, g.dpi);
    double pointsWidth = paper->tenthsOfMm.x * 72.0 / 254.0;
    double pointsHeight = paper->tenthsOfMm.y * 72.0 / 254.0;
    bool landscape =
        mode && (mode->dmFields & DM_ORIENTATION) && mode->dmOrientation == DMORIENT_LANDSCAPE;
    if (landscape) {
        // The sheet turned a quarter to the left: its top edge is now on the left.
        std::swap(width, height);
        std::swap(pointsWidth, pointsHeight);
        // All four values are taken before any is overwritten. Portrait margins of left 10, top
        // 20, right 30, bottom 40 become left 20, top 30, right 40, bottom 10.
        int l = top, t = right, r = bottom, b = left;
        left = l, top = t, right = r, bottom = b;
    }
    g.pageWidth = width;
    g.pageHeight = height;
    g.offsetX = left;
    g.offsetY = top;
    g.printableWidth = width - left - right;
    g.printableHeight = height - top - bottom;
    g.pointsWidth = pointsWidth;
    g.pointsHeight = pointsHeight;
    // Also refuses margins that leave nothing to print on.
    if (g.pageWidth <= 0 || g.pageHeight <= 0 || g.printableWidth <= 0 || g.printableHeight <= 0)
        return false;
    *geometry = g;
    return true;
}

// An information DC and a printing DC carry the same measurements and a job; only the kind
// differs. No raster exists yet, it comes with StartPage. The name must match a catalogue entry
// exactly.
HDC create_printer_dc(LPCSTR, LPCSTR device, const void* initData, bool information)
{
    if (!device || !*device) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<printers::Printer> list = printers::Printers();
    auto found = std::find_if(list.begin(), list.end(),
                              [&](const printers::Printer& p) { return p.name == device; });
    if (found == list.end()) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return nullptr;
    }
    auto job = std::make_shared<PrinterJob>();
    job->printer = *found;
    job->mode = read_mode(initData);
    if (!choose_page(job->printer, initData ? &job->mode : nullptr, &job->paper, &job->geometry)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto dc = std::make_shared<Dc>(information ? DcKind::Info : DcKind::Printer);
    const PageGeometry& g = job->geometry;
    dc->caps.technology = DT_RASPRINTER;
    // Width and height describe the printable area, the physical values the whole sheet. Drawing
    // coordinates start at the printable corner, so the offsets lead from the sheet's corner to
    // it.
    dc->caps.width = g.printableWidth;
    dc->caps.height = g.printableHeight;
    dc->caps.bitsPerPixel = 24;
    dc->caps.dpiX = dc->caps.dpiY = g.dpi;
    dc->caps.physicalWidth = g.pageWidth;
    dc->caps.physicalHeight = g.pageHeight;
    dc->caps.physicalOffsetX = g.offsetX;
    dc->caps.physicalOffsetY = g.offsetY;
    dc->printer = std::move(job);
    return static_cast<HDC>(register_object(dc));
}

// Makes a separate DC with the same paper, resolution and settings and a white page attached at
// once. It gets its own job object, so drawing on it leaves the source's document alone.
HDC create_printer_page_dc(HDC printer)
{
    auto source = job_of(printer);
    if (!source)
        return nullptr;
    auto dc = std::make_shared<Dc>(DcKind::Printer);
    dc->caps = lookup_dc(printer)->caps;
    auto job = std::make_shared<PrinterJob>();
    job->printer = source->printer;
    job->paper = source->paper;
    job->geometry = source->geometry;
    job->mode = source->mode;
    job->previewOnly = true;
    dc->printer = std::move(job);
    if (!attach_page(*dc, dc->printer->geometry))
        return nullptr;
    return static_cast<HDC>(register_object(dc));
}

} // namespace kinemo::gdi

using namespace kinemo::gdi;

extern "C" {

// Only an idle job can start. An empty output is accepted for CUPS printers alone, and EndDoc
// relies on that when it sends every job without an output file to the queue.
int WINAPI StartDocA(HDC handle, const DOCINFOA* info)
{
    auto job = job_of(handle);
    if (!job || !info || job->phase != PrinterJob::Phase::Idle) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    std::string output = info->lpszOutput ? info->lpszOutput : "";
    // The PDF printer has no place of its own to put the document.
    if (output.empty() && job->printer.driver != kCupsDriver) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return SP_ERROR;
    }
    job->discard();
    // discard() leaves this flag as it is, so a failure in an earlier document has to be cleared
    // here.
    job->writeFailed = false;
    job->title = info->lpszDocName ? info->lpszDocName : "";
    job->output = std::move(output);
    job->pdfSurface = cairo_pdf_surface_create_for_stream(
        append_pdf, job.get(), job->geometry.pointsWidth, job->geometry.pointsHeight);
    if (cairo_surface_status(job->pdfSurface) != CAIRO_STATUS_SUCCESS) {
        job->discard();
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return SP_ERROR;
    }
    cairo_pdf_surface_set_metadata(job->pdfSurface, CAIRO_PDF_METADATA_TITLE, job->title.c_str());
    job->phase = PrinterJob::Phase::Document;
    int number = ++g_jobNumber;
    // The counter is shared by all DCs. Should it run past the largest int and wrap, 1 is
    // returned, since callers read values of zero or less as errors.
    return number > 0 ? number : 1;
}

int WINAPI SetAbortProc(HDC handle, ABORTPROC proc)
{
    auto job = job_of(handle);
    if (!job)
        return SP_ERROR;
    job->abortProc = proc;
    return 1;
}

int WINAPI StartPage(HDC handle)
{
    std::shared_ptr<Dc> dc;
    auto job = job_of(handle, &dc);
    if (!job || job->phase != PrinterJob::Phase::Document)
        return SP_ERROR;
    // A zero answer from the callback cancels the whole document, not just this page.
    if (job->abortProc && !job->abortProc(handle, 0)) {
        job->discard();
        return SP_APPABORT;
    }
    if (!attach_page(*dc, job->geometry)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return SP_ERROR;
    }
    job->phase = PrinterJob::Phase::Page;
    return 1;
}

int WINAPI EndPage(HDC handle)
{
    std::shared_ptr<Dc> dc;
    auto job = job_of(handle, &dc);
    if (!job || job->phase != PrinterJob::Phase::Page || !dc->surface)
        return SP_ERROR;
    bool ok = emit_page(*job, *dc->surface);
    end_page_surface(*dc);
    // The job leaves the page phase even if the page failed, so the caller can still end or abort
    // the document.
    job->phase = PrinterJob::Phase::Document;
    if (!ok) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return SP_ERROR;
    }
    ++job->pages;
    if (job->abortProc && !job->abortProc(handle, 0)) {
        job->discard();
        return SP_APPABORT;
    }
    return 1;
}

int WINAPI EndDoc(HDC handle)
{
    std::shared_ptr<Dc> dc;
    auto job = job_of(handle, &dc);
    if (!job || job->phase == PrinterJob::Phase::Idle)
        return SP_ERROR;
    // A page left open is ended as if the caller had called EndPage, abort callback included. If
    // that fails, nothing is delivered.
    if (job->phase == PrinterJob::Phase::Page) {
        int ended = EndPage(handle);
        if (ended < 0) {
            job->discard();
            return ended;
        }
    }
    // Finishing writes the last parts of the PDF through append_pdf, so the string is complete,
    // and writeFailed final, only after this line.
    cairo_surface_finish(job->pdfSurface);
    bool ok = cairo_surface_status(job->pdfSurface) == CAIRO_STATUS_SUCCESS && !job->writeFailed;
    int answer = ok ? 1 : SP_ERROR;
    if (ok && !job->output.empty()) {
        DWORD error = kinemo::kernel::replace_file_atomically(
            job->output, job->pdf, kinemo::kernel::NewFileAccess::kByUmask);
        if (error != ERROR_SUCCESS) {
            SetLastError(error);
            answer = SP_ERROR;
        }
    } else if (ok) {
        answer = submit_to_cups(*job);
    }
    // Runs after failed deliveries as well, so the DC is ready for another StartDocA.
    job->discard();
    return answer;
}

int WINAPI AbortDoc(HDC handle)
{
    std::shared_ptr<Dc> dc;
    auto job = job_of(handle, &dc);
    if (!job || job->phase == PrinterJob::Phase::Idle)
        return SP_ERROR;
    // Only an open page has a raster to take from the DC.
    if (job->phase == PrinterJob::Phase::Page)
        end_page_surface(*dc);
    job->discard();
    return 1;
}

} // extern "C"
