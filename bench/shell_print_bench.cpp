// One contact-sheet page of 20 frames (160 x 120, two layers) at 300 dpi: drawn by the frame
// strip's OnPrint into the PDF printer's page and written to a file, in pages per second;
// beside it the frame renderer drawing the same 20 cells into a memory DC of the page's size.
#include <benchmark/benchmark.h>

#include "view_bench_support.h"

#include <shell/document_classes.h>
#include <shell/frame_renderer.h>
#include <shell/frame_strip_view.h>
#include <shell/print_geometry.h>
#include <shell/print_services.h>

#include <model/frame.h>
#include <model/frame_set.h>
#include <model/layer.h>

#include <afxprint.h>
#include <afxwin.h>
#include <kinemo_testing_ui.h>
#include <test_dibs.h>
#include <winspool.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Both benchmarks start from a StripHost, which installs a single test printer and shows a strip
// view over a document of two-layer frames. The first opens a printer DC, lets the view print page
// one into it and closes the document, all within the timing. The second bypasses view and printer
// and calls the frame renderer for each cell of a memory page. The folder created here also
// receives the printed file.
const std::string kHome = [] {
    // The 0 leaves an existing value alone. kHome is the temporary folder even if KINEMO_HOME was
    // already set to another one.
    setenv("KINEMO_DISPLAY", "headless", 0);
    std::string home = (std::filesystem::temp_directory_path() / "kinemo-print-bench").string();
    std::filesystem::create_directories(home);
    setenv("KINEMO_HOME", home.c_str(), 0);
    return home;
}();

constexpr LONG kWidth = 160;
constexpr LONG kHeight = 120;
constexpr int kFrames = 20;
// The test printer is registered under this name and CreateDCA opens it by the same name, so the
// two must match.
constexpr char kPrinter[] = "Print to PDF file";

void FillFrames(CFrameSet& frames)
{
    view_bench::FillTwoLayerFrames(frames, kWidth, kHeight, kFrames);
}

struct StripHost
{
    StripHost()
    {
        kinemo::printers::Printer printer;
        printer.name = kPrinter;
        printer.driver = "PDF";
        // Sizes are in tenths of a millimetre with no margins. At 300 dpi, 2100 is 2480 pixels and
        // 2970 is 3508, the page size the renderer benchmark uses.
        printer.papers = {{DMPAPER_A4, "A4", {2100, 2970}, {0, 0, 0, 0}, "iso_a4_210x297mm"}};
        printer.dpi = 300;
        printer.isDefault = true;
        kinemo::printers::SetPrintersForTesting({printer});
        StoreSheetMargins({0, 0, 0, 0});
        document = new CAnimationDoc;
        // Keeps MFC from deleting the document along with its last view; the destructor does that
        // itself.
        document->m_bAutoDelete = FALSE;
        FillFrames(document->FrameSet());
        frame = new CFrameWnd;
        frame->Create(nullptr, "Strip", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 640, 260));
        CRect client;
        frame->GetClientRect(&client);
        view = new CFrameStripView;
        document->AddView(view);
        view->CreateEx(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, client, frame,
                       AFX_IDW_PANE_FIRST);
        view->OnInitialUpdate();
        kinemo::testing::PumpUntilIdle();
    }
    ~StripHost()
    {
        // The window goes first and its messages are drained while the document still exists. The
        // test printers are cleared last, when nothing of the host is left.
        frame->DestroyWindow();
        kinemo::testing::PumpUntilIdle();
        delete document;
        kinemo::printers::ClearPrintersForTesting();
    }
    CAnimationDoc* document = nullptr;
    CFrameWnd* frame = nullptr;
    CFrameStripView* view = nullptr;
};

void BM_ContactSheetPageToPdf(benchmark::State& state)
{
    StripHost host;
    const std::string target = kHome + "/sheet.pdf";
    for (auto _ : state) {
        // Opened and deleted on every pass, so the cost of the DC counts towards the page.
        HDC dc = ::CreateDCA("PDF", kPrinter, nullptr, nullptr);
        if (!dc) {
            state.SkipWithError("no PDF printer DC");
            break;
        }
        DOCINFOA info{sizeof(DOCINFOA), "sheet", target.c_str(), nullptr, 0};
        ::StartDocA(dc, &info);
        ::StartPage(dc);
        CDC cdc;
        cdc.Attach(dc);
        CPrintInfo print;
        // Pages are numbered from 1.
        print.m_nCurPage = 1;
        host.view->OnPrint(&cdc, &print);
        // The CDC destructor would delete an attached DC. Detaching returns it to this loop, which
        // still has to end the page and the document before deleting it.
        cdc.Detach();
        ::EndPage(dc);
        ::EndDoc(dc);
        ::DeleteDC(dc);
    }
    // Reports how many cells the view puts on a page, to compare with the 20 drawn by the
    // renderer.
    state.counters["cells"] = host.view->GetFramesPerPage();
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_ContactSheetPageToPdf)->Unit(benchmark::kMillisecond);

void BM_RendererSameCells(benchmark::State& state)
{
    StripHost host;
    // The cells of an A4 page at 300 dpi: one inch each, the frames at twice their size.
    view_bench::Surface page(CSize(2480, 3508));
    CFrameRenderer renderer;
    renderer.SetAnimation(host.document->FrameSet());
    int columns = 0, rows = 0, offset = 0;
    // The layout is worked out once, outside the timing, and fills in columns, rows and offset.
    LayoutGrid(300, 300, 0, 0, 2480, 3508, &columns, &rows, &offset);
    for (auto _ : state) {
        for (int i = 0; i < kFrames; ++i) {
            // Cells fill row by row: with 8 columns, frame 10 lands in column 2 of row 1, both
            // counted from 0.
            POINT at = GridCellOrigin(i % columns, i / columns, 0, 0, 300, 300, offset);
            renderer.DrawFrame(&page.dc, host.document->FrameSet(), i, 2, CPoint(at));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_RendererSameCells)->Unit(benchmark::kMillisecond);

} // namespace

// Defines main for this program, which runs both page benchmarks.
BENCHMARK_MAIN();
