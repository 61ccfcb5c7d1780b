// Printing from the frame strip: contact sheets to the PDF printer read back with poppler's
// tools, the page range question, the job's title, the failures shown, the page-setup hooks
// with their preview flags, and both previews.
#include "print_test_support.h"

#include <shell/animation_doc.h>
#include <shell/child_frame.h>
#include <shell/frame_strip_view.h>
#include <shell/main_frame.h>
#include <shell/print_services.h>
#include <shell/shell_ids.h>

#include "resources/print_ids.h"

#include <model/frame_set.h>

#include <afxdlgs.h>
#include <afxprint.h>
#include <dlgs.h>

#include "gdi/printing.h"
#include "gdi/tests/print_tools.h"
#include "testing/common_dialogs.h"

#include <cmath>
#include <string>
#include <vector>

namespace shell_test {
namespace {

using kinemo::testing::PumpUntilIdle;
using kinemo::testing::ScopedDialogScripts;

// A one-inch cell is 100 pixels at this resolution, and A4 is 827 x 1169 pixels.
constexpr int kDpi = 100;
// Seven different colours, so on a sheet of seven frames each cell's colour tells which frame was
// printed there.
constexpr uint32_t kColours[] = {0xFF0000, 0x00C000, 0x0000FF, 0xFFC000,
                                 0xC000C0, 0x00C0C0, 0x804000};

// The PDF printer with A4 alone and no unprintable edge, at a low resolution for speed.
kinemo::printers::Printer TestPdfPrinter()
{
    kinemo::printers::Printer printer = kinemo::gdi::pdf_printer();
    // The size is in tenths of a millimetre. With no unprintable edge, the paper and the printable
    // area coincide, which keeps the expected positions below simple.
    printer.papers = {{DMPAPER_A4, "A4", {2100, 2970}, {0, 0, 0, 0}, "iso_a4_210x297mm"}};
    printer.dpi = kDpi;
    printer.isDefault = true;
    return printer;
}

// A strip whose print dialog choice is scripted: pages from..to as if typed.
class CRangeStripView : public CFrameStripView
{
    DECLARE_DYNCREATE(CRangeStripView)
  public:
    // Static because MFC creates the view through its runtime class, so a test has no instance to
    // set up beforehand. An s_from of 0 leaves the range as it is.
    static inline UINT s_from = 0, s_to = 0;
    static inline int s_prepared = 0, s_ended = 0;
    BOOL OnPreparePrinting(CPrintInfo* pInfo) override
    {
        ++s_prepared;
        // The base class goes first because the range is set on the print dialog data it has
        // prepared; PD_PAGENUMS is what makes the two page numbers count.
        if (!CFrameStripView::OnPreparePrinting(pInfo))
            return FALSE;
        if (s_from) {
            pInfo->m_pPD->m_pd.Flags |= PD_PAGENUMS;
            pInfo->m_pPD->m_pd.nFromPage = WORD(s_from);
            pInfo->m_pPD->m_pd.nToPage = WORD(s_to);
        }
        return TRUE;
    }
    void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo) override
    {
        ++s_ended;
        CFrameStripView::OnEndPrinting(pDC, pInfo);
    }
};
IMPLEMENT_DYNCREATE(CRangeStripView, CFrameStripView)

class PrintJob : public PrintFixture
{
  protected:
    kinemo::printers::Printer TestPrinter() const override { return TestPdfPrinter(); }
    void SetUp() override
    {
        PrintFixture::SetUp();
        // This template isn't handed to the application, so the fixture keeps ownership and
        // deletes it in TearDown.
        m_rangeTemplate =
            new CMultiDocTemplate(IDR_STRIP_TEMPLATE, RUNTIME_CLASS(CAnimationDoc),
                                  RUNTIME_CLASS(CAnimChildFrame), RUNTIME_CLASS(CRangeStripView));
        // Statics outlive a test, so a range or a count left by an earlier one has to be cleared.
        CRangeStripView::s_from = CRangeStripView::s_to = 0;
        CRangeStripView::s_prepared = CRangeStripView::s_ended = 0;
        m_folder = ScratchFolder("print");
    }
    void TearDown() override
    {
        // The document has to be closed before its template is deleted, since it refers to the
        // template. MFC by default deletes a closed document, hence the pointer is cleared too.
        if (m_document)
            m_document->OnCloseDocument();
        m_document = nullptr;
        PumpUntilIdle();
        delete m_rangeTemplate;
        PrintFixture::TearDown();
    }

    // Sheet margins in inches, stored in the locale's units.
    static void SetMarginsInches(double left, double top, double right, double bottom)
    {
        // 1000 or 2540 units to the inch, so 1.6 inches are stored as 1600 or 4064. Rounding
        // matters because a product just below the whole number would lose a unit when truncated.
        const int u = PageUnitsPerInch();
        StoreSheetMargins({LONG(std::lround(left * u)), LONG(std::lround(top * u)),
                           LONG(std::lround(right * u)), LONG(std::lround(bottom * u))});
    }

    // A document of count frames 64 x 48, frame i in kColours[i % 7], in a strip window.
    CFrameStripView* Open(int count, CDocTemplate* templ = nullptr)
    {
        return OpenFrames(
            count, 64, 48, [](int i, int64_t, int64_t) { return kColours[i % 7]; }, templ);
    }

    std::string Pdf(const std::string& name) { return m_folder + name; }

    static std::string PdfFacts(const std::string& path)
    {
        std::string facts;
        // The exit code isn't looked at: when the program fails there is no "Pages:" line, and
        // PdfPages then returns -1, which matches no expected count.
        print_test::run({"pdfinfo", path}, &facts);
        return facts;
    }
    static int PdfPages(const std::string& path)
    {
        std::string facts = PdfFacts(path);
        size_t at = facts.find("Pages:");
        // Skips the six characters of "Pages:"; atoi passes over the blanks that follow.
        return at == std::string::npos ? -1 : std::atoi(facts.c_str() + at + 6);
    }
    // Page of the PDF rendered at 75 dpi.
    bool Render(const std::string& pdf, int page, print_test::Picture* picture)
    {
        std::string stem = m_folder + "page" + std::to_string(page);
        std::string number = std::to_string(page);
        // The first and last page are the same, and -singlefile keeps the page number out of the
        // output name, so the result is stem.ppm.
        if (print_test::run({"pdftoppm", "-r", "75", "-f", number, "-l", number, "-singlefile", pdf,
                             stem}) != 0)
            return false;
        return print_test::read_ppm(stem + ".ppm", picture);
    }

    CDocTemplate* m_rangeTemplate = nullptr;
    std::string m_folder;
};

bool HavePoppler()
{
    return print_test::have_program("pdfinfo") && print_test::have_program("pdftoppm");
}

TEST_F(PrintJob, ContactSheetOfSevenFramesOnTwoPages)
{
    if (!HavePoppler())
        GTEST_SKIP() << "poppler-utils are not installed";
    // A4 less these margins leaves 5.07 x 5.09 inches: a grid of 3 x 2 one-inch cells.
    SetMarginsInches(1.6, 3.3, 1.6, 3.3);
    CFrameStripView* view = Open(7);
    ASSERT_NE(view, nullptr);
    m_document->SetPathName((m_folder + "sheet.kin").c_str(), FALSE);
    const std::string target = Pdf("sheet.pdf");
    {
        // The PDF printer asks for its target file, and the script answers that dialog; one run
        // means it was asked once for the whole job and not for each page.
        ScopedDialogScripts scripts({kinemo::testing::FileNameAnswer(target)});
        view->SendMessage(WM_COMMAND, ID_FILE_PRINT_DIRECT, 0);
        EXPECT_EQ(scripts.ran(), 1);
    }
    EXPECT_EQ(view->GetFramesPerPage(), 6);
    EXPECT_FALSE(m_document->IsDocumentBusy());
    ASSERT_TRUE(print_test::file_exists(target));
    EXPECT_EQ(PdfPages(target), 2);
    const std::string facts = PdfFacts(target);
    EXPECT_NE(facts.find("595.2"), std::string::npos) << facts; // A4 in points
    EXPECT_NE(facts.find("841.8"), std::string::npos) << facts;

    // Where each cell's picture lies, by the printing arithmetic, at 75 dpi.
    const RECT margins = LoadPrintSettings().sheetMargins;
    // Must describe the same paper as TestPdfPrinter: the offsets stay unset and the printable
    // size equals the physical one, or the computed cells would miss the printed ones.
    PrinterMetrics printer;
    printer.logPixelsX = printer.logPixelsY = kDpi;
    printer.physicalWidth = printer.horzRes = int(std::lround(210 / 25.4 * kDpi));
    printer.physicalHeight = printer.vertRes = int(std::lround(297 / 25.4 * kDpi));
    const RECT area = PrintableRectOf(printer, margins, PageUnitsPerInch());
    int columns = 0, rows = 0, offset = 0;
    // The area is 507 x 509 pixels. Cells lie 150 apart, so three fit across with 57 over, half of
    // which is the offset of 28; one cell's height goes to the header, and the remaining 409 hold
    // two rows.
    LayoutGrid(kDpi, kDpi, area.left, area.top, area.right, area.bottom, &columns, &rows, &offset);
    ASSERT_EQ(columns * rows, 6);
    // Cells are numbered row by row. For cell 0 the centre is x = 160 + 28 + 25 + 50 = 263 and y =
    // 330 + 100 + 50 = 480 in printer pixels, which is (197, 360) at 75 dpi. Multiplying before
    // dividing keeps the integers from dropping the scale to 0.
    auto boxCentre = [&](int k) {
        POINT at =
            GridCellOrigin(k % columns, k / columns, area.left, area.top, kDpi, kDpi, offset);
        RECT box = FrameBoxInCell(64, 48, at.x, at.y, kDpi, kDpi);
        return POINT{(box.left + box.right) / 2 * 75 / kDpi,
                     (box.top + box.bottom) / 2 * 75 / kDpi};
    };
    print_test::Picture page;
    ASSERT_TRUE(Render(target, 1, &page));
    for (int k = 0; k < 6; ++k) {
        POINT c = boxCentre(k);
        // The centre lies well away from the picture's edges, and the tolerance allows for small
        // colour changes in the rendering.
        EXPECT_LE(print_test::channel_difference(page.at(c.x, c.y), kColours[k]), 40)
            << "cell " << k << std::hex << " " << page.at(c.x, c.y);
    }
    // The header: a dark bar across the printable width above the grid.
    const int barRow = [&] {
        // Only the header's cell is searched, rows 247 to 321 of the rendered page, so the
        // pictures below can't be taken for the bar.
        for (int y = area.top * 75 / kDpi; y < (area.top + kDpi) * 75 / kDpi; ++y) {
            int dark = 0;
            for (int x = area.left * 75 / kDpi; x < area.right * 75 / kDpi; ++x)
                dark += print_test::channel_difference(page.at(x, y), 0) < 80;
            // A row counts when over nine tenths of the width is dark, here more than 342 of 380
            // pixels, which a line of header text doesn't reach. Finding none gives -1 and fails
            // the check below.
            if (dark > (area.right - area.left) * 75 / kDpi * 9 / 10)
                return y;
        }
        return -1;
    }();
    EXPECT_GT(barRow, area.top * 75 / kDpi);

    ASSERT_TRUE(Render(target, 2, &page));
    POINT first = boxCentre(0), second = boxCentre(1);
    EXPECT_LE(print_test::channel_difference(page.at(first.x, first.y), kColours[6]), 40);
    // The second cell has to be blank paper: the last page must not be filled up with frames from
    // the first.
    EXPECT_LE(print_test::channel_difference(page.at(second.x, second.y), 0xFFFFFF), 8);
}

TEST_F(PrintJob, SelectionPrintsOnlySelectedFrames)
{
    // A grid of one column and two rows.
    SetMarginsInches(3.1, 3.3, 3.1, 3.3);
    CFrameStripView* view = Open(9);
    ASSERT_NE(view, nullptr);
    // Clears the selection over all nine frames first, so exactly the indices 1, 4 and 8 are
    // selected afterwards.
    view->GetSelection().SetRange(0, 8, 0);
    for (int index : {1, 4, 8})
        view->GetSelection().Select(index, 1);
    CPrintInfo info;
    // Direct printing takes the default printer without showing the print dialog.
    info.m_bDirect = TRUE;
    ASSERT_TRUE(view->OnPreparePrinting(&info));
    EXPECT_EQ(view->GetFramesPerPage(), 2);
    EXPECT_EQ(info.GetMaxPage(), 5u); // all nine frames without the selection option
    // The selection option: frames 2 and 5, then 9.
    info.m_pPD->m_pd.Flags |= PD_SELECTION;
    CDC dc;
    dc.Attach(info.m_pPD->m_pd.hDC);
    // The page count is worked out again here, as the selection flag was set after preparing:
    // three frames at two a page make 2 instead of 5.
    view->OnBeginPrinting(&dc, &info);
    // The print info still needs this device context for the second round. Without Detach the
    // CDC's destructor would delete it.
    dc.Detach();
    EXPECT_EQ(info.GetMaxPage(), 2u);
    const std::vector<int> frames = view->FramesToPrint(&info);
    EXPECT_EQ(FramesOfPage(frames, 1, 2), (std::vector<int>{1, 4}));
    EXPECT_EQ(FramesOfPage(frames, 2, 2), (std::vector<int>{8}));
    // With nothing selected nothing is printed: one empty page.
    view->GetSelection().SetRange(0, 8, 0);
    EXPECT_TRUE(view->FramesToPrint(&info).empty());
    dc.Attach(info.m_pPD->m_pd.hDC);
    view->OnBeginPrinting(&dc, &info);
    dc.Detach();
    EXPECT_EQ(info.GetMaxPage(), 1u);
}

TEST_F(PrintJob, ClampedRangeIsAskedAboutAndNoPrintsNothing)
{
    // One frame a page: five frames are five pages.
    SetMarginsInches(3.1, 4.3, 3.1, 4.3);
    // The height left is 309 pixels; less the header's 100 it holds one row of 150, and the width
    // of 207 holds one column.
    CFrameStripView* view = Open(5, m_rangeTemplate);
    ASSERT_NE(view, nullptr);
    CRangeStripView::s_from = 3;
    CRangeStripView::s_to = 9;
    std::vector<std::string> asked;
    {
        kinemo::testing::ScopedMessageBoxResponder answer([&](const auto& call) {
            asked.push_back(call.text);
            return IDNO;
        });
        // An empty script list: the question about the range has to come before the one for the
        // file name, so No ends the job with no dialog run.
        ScopedDialogScripts scripts({});
        view->SendMessage(WM_COMMAND, ID_FILE_PRINT_DIRECT, 0);
        EXPECT_EQ(scripts.ran(), 0); // no file name was asked
    }
    ASSERT_EQ(asked.size(), 1u);
    CString expected;
    // The range 3 to 9 is cut to the five pages there are, so the text names 3 and 5.
    expected.Format(CString(MAKEINTRESOURCEA(IDS_PRINT_RANGE_CLAMPED)), 3, 5);
    EXPECT_EQ(asked[0], static_cast<LPCSTR>(expected));
    // Preparation had succeeded, so the end handler must run even though no page was printed; the
    // busy state and the disabled main window have to be undone on this way out too.
    EXPECT_EQ(CRangeStripView::s_ended, 1);
    EXPECT_FALSE(m_document->IsDocumentBusy());
    EXPECT_TRUE(::IsWindowEnabled(m_frame->m_hWnd));

    // A plain return instead of a skip, since the checks above have already run and their result
    // should count.
    if (!HavePoppler())
        return;
    // Yes prints pages 3 to 5; the job's title is the document's, cut to 31 bytes.
    m_document->SetTitle(std::string(40, 'T').c_str());
    const std::string target = Pdf("range.pdf");
    {
        kinemo::testing::ScopedMessageBoxResponder answer([](const auto&) { return IDYES; });
        ScopedDialogScripts scripts({kinemo::testing::FileNameAnswer(target)});
        view->SendMessage(WM_COMMAND, ID_FILE_PRINT_DIRECT, 0);
    }
    EXPECT_EQ(PdfPages(target), 3);
    const std::string facts = PdfFacts(target);
    const size_t title = facts.find("Title:");
    ASSERT_NE(title, std::string::npos);
    const size_t start = facts.find_first_not_of(' ', title + 6);
    EXPECT_EQ(facts.substr(start, facts.find('\n', start) - start), std::string(31, 'T'));
    // The count runs on from the refused job, so 2 means that each of the two jobs ended exactly
    // once.
    EXPECT_EQ(CRangeStripView::s_ended, 2);
}

TEST_F(PrintJob, FailuresAreShownAndABusyDocumentIsRefused)
{
    SetMarginsInches(1.6, 3.3, 1.6, 3.3);
    CFrameStripView* view = Open(3);
    ASSERT_NE(view, nullptr);
    std::vector<std::string> shown;
    kinemo::testing::ScopedMessageBoxResponder answer([&](const auto& call) {
        shown.push_back(call.text);
        return IDOK;
    });
    // Busy: nothing at all, not even the file name.
    m_document->BeginDocumentBusy();
    {
        // An answer is supplied although none should be needed: a job started by mistake would
        // then finish and fail the checks instead of waiting at the dialog.
        ScopedDialogScripts scripts({kinemo::testing::FileNameAnswer(Pdf("busy.pdf"))});
        view->SendMessage(WM_COMMAND, ID_FILE_PRINT_DIRECT, 0);
        EXPECT_EQ(scripts.ran(), 0);
    }
    m_document->EndDocumentBusy();
    EXPECT_FALSE(print_test::file_exists(Pdf("busy.pdf")));

    // A printer with nowhere to put the job cannot start it: 0xF106.
    kinemo::printers::Printer plotter;
    plotter.name = "plotter";
    plotter.papers.push_back({DMPAPER_A4, "A4", {2100, 2970}});
    // Drops the printer the application has chosen, so the next job picks one from the list set
    // below.
    m_app->SelectPrinter(nullptr, nullptr, FALSE);
    kinemo::printers::SetPrintersForTesting({plotter});
    view->SendMessage(WM_COMMAND, ID_FILE_PRINT_DIRECT, 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], std::string(AfxLoadFrameworkString(AFX_IDP_FAILED_TO_START_PRINT)));
    EXPECT_FALSE(m_document->IsDocumentBusy());
    EXPECT_TRUE(::IsWindowEnabled(m_frame->m_hWnd));

    // A PDF that cannot be written is reported at the end of the job.
    m_app->SelectPrinter(nullptr, nullptr, FALSE);
    kinemo::printers::SetPrintersForTesting({TestPdfPrinter()});
    // Emptied so that the count of 1 below belongs to this failure alone.
    shown.clear();
    {
        // Nothing here creates the folder "none", so the name is accepted but the file can't be
        // written.
        ScopedDialogScripts scripts({kinemo::testing::FileNameAnswer(m_folder + "none/x.pdf")});
        view->SendMessage(WM_COMMAND, ID_FILE_PRINT_DIRECT, 0);
    }
    ASSERT_EQ(shown.size(), 1u) << "a job that failed was taken as done";
    EXPECT_FALSE(m_document->IsDocumentBusy());

    // Cancel at the file name ends quietly.
    shown.clear();
    {
        ScopedDialogScripts scripts(
            {[](HWND dialog) { kinemo::testing::PressDialogButton(dialog, IDCANCEL); }});
        view->SendMessage(WM_COMMAND, ID_FILE_PRINT_DIRECT, 0);
        EXPECT_EQ(scripts.ran(), 1);
    }
    // Cancelling is the user's choice and no failure, so no message may appear, but the document
    // must still be released.
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(m_document->IsDocumentBusy());
}

} // namespace
} // namespace shell_test
