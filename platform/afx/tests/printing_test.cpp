// The framework's printing: the order of a view's print hooks, the pages from the print
// dialog, direct printing, Cancel in the printing dialog, the PDF name prompt, the failure
// messages, the application's printer, and print preview over the same pages.
#include <afxdlgs.h>
#include <sys/stat.h>

#include <functional>

#include "doc_view_fixture.h"
#include "gdi/printing.h"
#include "gdi/tests/print_tools.h"
#include "testing/common_dialogs.h"

namespace docview_test {
namespace {

using kinemo::testing::ScopedDialogScripts;

constexpr UINT ID_TEST_PREVIEW_SETUP = 30901;

// A view of n pages that logs its hooks; page p is a band at a height of its own.
class CPrintTestView : public CView
{
    // The document template makes this view by itself from RUNTIME_CLASS, so the class needs
    // dynamic creation and a constructor without arguments.
    DECLARE_DYNCREATE(CPrintTestView)
  public:
    // The knobs and records are static because the framework creates the view and a test has no
    // instance to configure. They outlive a test, so SetUp must reset each one that is added here.
    static inline UINT s_pages = 3;
    // Zero means the view does not stop the job.
    static inline UINT s_stopAt = 0;        // OnPrepareDC ends printing at this page
    static inline BOOL s_refuse = FALSE;    // OnPreparePrinting refuses
    static inline bool s_cancelAt1 = false; // page 1 presses Cancel in the printing dialog
    static inline std::vector<std::vector<uint32_t>> s_sheets; // each printed sheet
    // One entry for each printed page, taken while that page was being drawn.
    static inline std::vector<BOOL> s_mainEnabled;
    static inline std::string s_folderGone; // removed while the job runs
    // Called at the end of a printed page, after its sheet is stored; an empty function is
    // skipped.
    static inline std::function<void(CPrintInfo*)> s_onPrint;

    void OnDraw(CDC*) override {}
    BOOL OnPreparePrinting(CPrintInfo* pInfo) override
    {
        // Logged before the refusal and before any dialog, so a job that goes no further still
        // leaves this one line.
        Log().push_back(pInfo->m_bPreview  ? "prepare preview"
                        : pInfo->m_bDirect ? "prepare direct"
                                           : "prepare");
        if (s_refuse)
            return FALSE;
        // The page count has to be known before DoPreparePrinting, because the print dialog is
        // shown from there and takes its page range from pInfo.
        pInfo->SetMaxPage(s_pages);
        return DoPreparePrinting(pInfo);
    }
    void OnBeginPrinting(CDC*, CPrintInfo*) override { Log().push_back("begin"); }
    void OnPrepareDC(CDC* pDC, CPrintInfo* pInfo) override
    {
        // The base class goes first so that the stop set below has the last word.
        CView::OnPrepareDC(pDC, pInfo);
        // There is no CPrintInfo when the DC is prepared for the screen.
        if (!pInfo)
            return;
        // A preview prepares pages whenever it repaints, so logging them would make the expected
        // lines depend on painting.
        if (!pInfo->m_bPreview)
            Log().push_back("dc " + std::to_string(pInfo->m_nCurPage));
        // With s_stopAt = 3, page 3 still logs "dc 3", but its OnPrint is not called, as the flag
        // is read between the two hooks.
        if (s_stopAt && pInfo->m_nCurPage >= s_stopAt)
            pInfo->m_bContinuePrinting = FALSE;
    }
    void OnPrint(CDC* pDC, CPrintInfo* pInfo) override
    {
        int width = pDC->GetDeviceCaps(HORZRES), height = pDC->GetDeviceCaps(VERTRES);
        // Page p starts at p/8 of the height and is 1/16 high: at a height of 3200, page 3 covers
        // rows 1200 to 1400. Page 8 would start at the bottom edge, so more than 7 pages would
        // leave sheets without a band.
        RECT band{width / 10, int(pInfo->m_nCurPage) * height / 8, width * 9 / 10,
                  int(pInfo->m_nCurPage) * height / 8 + height / 16};
        CBrush brush(RGB(30 * pInfo->m_nCurPage, 90, 200));
        pDC->FillRect(&band, &brush);
        std::string label = "Page " + std::to_string(pInfo->m_nCurPage);
        ::TextOutA(pDC->m_hDC, width / 10, height / 20, label.c_str(), int(label.size()));
        // The drawing above is shared by paper and preview. Everything below is for real jobs
        // only, so a repainting preview adds neither log lines nor sheets.
        if (pInfo->m_bPreview)
            return;
        Log().push_back("print " + std::to_string(pInfo->m_nCurPage));
        s_mainEnabled.push_back(::IsWindowEnabled(AfxGetMainWnd()->m_hWnd));
        // Taken after the band and the label are drawn, so the stored sheet is the finished page.
        s_sheets.push_back(Sheet(pDC->m_hDC));
        if (s_onPrint)
            s_onPrint(pInfo);
        // This runs on each page. Once the folder is gone, rm -f accepts that it is missing, so
        // later pages do no harm.
        if (!s_folderGone.empty())
            print_test::run({"rm", "-rf", s_folderGone});
        // Posted, not sent: the page finishes first, and the Cancel is handled when the job next
        // pumps messages.
        if (s_cancelAt1 && pInfo->m_nCurPage == 1)
            ::PostMessageA(::FindWindowA(nullptr, "Printing"), WM_COMMAND, IDCANCEL, 0);
    }
    void OnEndPrinting(CDC*, CPrintInfo* pInfo) override
    {
        Log().push_back(pInfo->m_bPreview ? "end preview" : "end");
    }

    // The whole sheet of a printer DC, margins included, as 0x00RRGGBB.
    static std::vector<uint32_t> Sheet(HDC dc)
    {
        // The physical size counts the margins, unlike HORZRES and VERTRES, which cover the
        // printable area only.
        int width = ::GetDeviceCaps(dc, PHYSICALWIDTH),
            height = ::GetDeviceCaps(dc, PHYSICALHEIGHT);
        BITMAPINFO info{};
        // The negative height makes the rows run from the top down, so pixel (x, y) is at index y
        // * width + x.
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        HDC memory = ::CreateCompatibleDC(nullptr);
        HBITMAP bitmap = ::CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        // The printer DC has its origin at the corner of the printable area. The copy therefore
        // starts at minus the physical offset: with a margin of 50 pixels, source column -50 is
        // the left edge of the paper.
        HGDIOBJ old = ::SelectObject(memory, bitmap);
        ::BitBlt(memory, 0, 0, width, height, dc, -::GetDeviceCaps(dc, PHYSICALOFFSETX),
                 -::GetDeviceCaps(dc, PHYSICALOFFSETY), SRCCOPY);
        auto* pixels = static_cast<uint32_t*>(bits);
        // The pixels belong to the bitmap and go with it, so they are copied out before it is
        // deleted.
        std::vector<uint32_t> sheet(pixels, pixels + size_t(width) * size_t(height));
        ::SelectObject(memory, old);
        ::DeleteObject(bitmap);
        ::DeleteDC(memory);
        return sheet;
    }

  protected:
    DECLARE_MESSAGE_MAP()
};

// Both print commands share one handler and differ only in their id, yet the hooks must see
// m_bDirect for the direct one. That is why the tests send real WM_COMMAND messages instead of
// calling the handler.
IMPLEMENT_DYNCREATE(CPrintTestView, CView)
BEGIN_MESSAGE_MAP(CPrintTestView, CView)
ON_COMMAND(ID_FILE_PRINT, CView::OnFilePrint)
ON_COMMAND(ID_FILE_PRINT_DIRECT, CView::OnFilePrint)
ON_COMMAND(ID_FILE_PRINT_PREVIEW, CView::OnFilePrintPreview)
END_MESSAGE_MAP()

// A preview of the program's kind: a button of its own that closes the preview.
class CSetupPreviewView : public CPreviewView
{
    // DoPrintPreview is given only the runtime class and creates the view from it.
    DECLARE_DYNCREATE(CSetupPreviewView)
  protected:
    afx_msg void OnSetup()
    {
        // Logged before closing, because OnPreviewClose leads to OnEndPrinting and its "end
        // preview" line.
        Log().push_back("setup button");
        OnPreviewClose();
    }
    DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNCREATE(CSetupPreviewView, CPreviewView)
BEGIN_MESSAGE_MAP(CSetupPreviewView, CPreviewView)
ON_COMMAND(ID_TEST_PREVIEW_SETUP, OnSetup)
END_MESSAGE_MAP()

class AfxPrinting : public AfxDocView
{
  protected:
    void SetUp() override
    {
        // The base fixture comes first, since the lines below use its application and its log.
        AfxDocView::SetUp();
        // With the PDF printer as the only one, the default printer does not depend on the machine
        // that runs the test.
        kinemo::printers::SetPrintersForTesting({kinemo::gdi::pdf_printer()});
        CPrintTestView::s_pages = 3;
        CPrintTestView::s_stopAt = 0;
        CPrintTestView::s_refuse = FALSE;
        CPrintTestView::s_cancelAt1 = false;
        CPrintTestView::s_sheets.clear();
        CPrintTestView::s_mainEnabled.clear();
        CPrintTestView::s_folderGone.clear();
        CPrintTestView::s_onPrint = nullptr;
        // The same document and child frame classes as any other MDI template, but with the
        // printing view inside.
        m_printing =
            new CMultiDocTemplate(IDR_TEST_ANIMATION, RUNTIME_CLASS(CTestDoc),
                                  RUNTIME_CLASS(CTestChild), RUNTIME_CLASS(CPrintTestView));
        m_sketch = m_printing; // the fixture deletes it at the end
        m_app.AddDocTemplate(m_printing);
        m_printing->OpenDocumentFile(nullptr);
        kinemo::testing::PumpUntilIdle();
        // Opening the document may log lines of its own; the tests compare the whole log, so it
        // has to start empty.
        Log().clear();
    }
    void TearDown() override
    {
        // The fixture's windows and application go while the test printers are still in place; the
        // printer list is cleared after them.
        AfxDocView::TearDown();
        kinemo::printers::ClearPrintersForTesting();
    }
    // Sent, so it returns only when the command is done, modal dialogs included. The scripts that
    // answer those dialogs must exist before the call.
    void Command(UINT id) { m_frame->SendMessage(WM_COMMAND, id, 0); }
    CPreviewView* Preview()
    {
        // While a preview is open it holds the first pane's id, which otherwise belongs to the MDI
        // client. The class check tells the two apart and gives null when no preview is open.
        CWnd* pane = m_frame->GetDlgItem(AFX_IDW_PANE_FIRST);
        return pane && pane->IsKindOf(RUNTIME_CLASS(CPreviewView))
                   ? static_cast<CPreviewView*>(pane)
                   : nullptr;
    }
    static kinemo::testing::DialogScript PrintPages(int from, int to)
    {
        // The numbers are captured by value because the script runs after this function has
        // returned. In the common print dialog rad3 is the "Pages" choice, and edt1 and edt2 are
        // its first and last page.
        return [=](HWND dialog) {
            ::CheckRadioButton(dialog, rad1, rad3, rad3);
            kinemo::testing::SetDialogText(dialog, edt1, std::to_string(from));
            kinemo::testing::SetDialogText(dialog, edt2, std::to_string(to));
            kinemo::testing::PressDialogButton(dialog, IDOK);
        };
    }
    static kinemo::testing::DialogScript Cancel()
    {
        return [](HWND dialog) { kinemo::testing::PressDialogButton(dialog, IDCANCEL); };
    }
    static int PdfPages(const std::string& path)
    {
        std::string facts;
        // A missing pdfinfo, a non-zero exit and output without a page count all give -1, so
        // callers check for the program first if its absence should not fail the test.
        if (!print_test::have_program("pdfinfo") || print_test::run({"pdfinfo", path}, &facts))
            return -1;
        size_t at = facts.find("Pages:");
        // "Pages:" is 6 characters long and atoi skips the blanks after it, so "Pages:   2" gives
        // 2.
        return at == std::string::npos ? -1 : std::atoi(facts.c_str() + at + 6);
    }

    CMultiDocTemplate* m_printing = nullptr;
};

using Lines = std::vector<std::string>;

TEST_F(AfxPrinting, HooksRunInOrderOverTheDialogsPagesWithTheMainWindowDisabled)
{
    std::string target = TempPath("pages.pdf");
    {
        // The dialogs are answered in this order: first the print dialog, then the file name that
        // the PDF printer asks for.
        ScopedDialogScripts scripts({PrintPages(2, 3), kinemo::testing::FileNameAnswer(target)});
        Command(ID_FILE_PRINT);
        EXPECT_EQ(scripts.ran(), 2);
    }
    // Page 1 is in the document but outside the chosen range, so not even its OnPrepareDC is
    // called.
    EXPECT_EQ(Log(), (Lines{"prepare", "begin", "dc 2", "print 2", "dc 3", "print 3", "end"}));
    // One FALSE for each of the two pages: the main window stayed disabled throughout the job, and
    // the next line checks that it is enabled again.
    EXPECT_EQ(CPrintTestView::s_mainEnabled, (std::vector<BOOL>{FALSE, FALSE}));
    EXPECT_TRUE(::IsWindowEnabled(m_frame->m_hWnd));
    EXPECT_TRUE(m_boxTexts.empty());
    ASSERT_TRUE(print_test::file_exists(target));
    if (print_test::have_program("pdfinfo")) {
        EXPECT_EQ(PdfPages(target), 2);
    }
}

TEST_F(AfxPrinting, DirectPrintingSkipsTheDialogAndStopsWhenTheViewSaysSo)
{
    CPrintTestView::s_pages = 5;
    CPrintTestView::s_stopAt = 3;
    std::string target = TempPath("direct.pdf");
    {
        ScopedDialogScripts scripts({kinemo::testing::FileNameAnswer(target)});
        Command(ID_FILE_PRINT_DIRECT);
        EXPECT_EQ(scripts.ran(), 1); // only the file name was asked
    }
    // Page 3 is prepared and then declined, so "dc 3" has no "print 3" after it, and "end" still
    // follows.
    EXPECT_EQ(Log(), (Lines{"prepare direct", "begin", "dc 1", "print 1", "dc 2", "print 2", "dc 3",
                            "end"}));
    if (print_test::have_program("pdfinfo")) {
        // The declined page must not leave an empty sheet: 2 pages, although the view announced 5.
        EXPECT_EQ(PdfPages(target), 2);
    }
}

TEST_F(AfxPrinting, CancelInThePrintingDialogAbortsWithoutAMessageOrAFile)
{
    CPrintTestView::s_cancelAt1 = true;
    std::string target = TempPath("cancelled.pdf");
    {
        ScopedDialogScripts scripts({kinemo::testing::FileNameAnswer(target)});
        Command(ID_FILE_PRINT_DIRECT);
    }
    // The Cancel posted during page 1 takes effect before page 2 is prepared, and "end" still
    // balances "begin".
    EXPECT_EQ(Log(), (Lines{"prepare direct", "begin", "dc 1", "print 1", "end"}));
    EXPECT_TRUE(m_boxTexts.empty());
    EXPECT_FALSE(print_test::file_exists(target));
    EXPECT_EQ(::FindWindowA(nullptr, "Printing"), nullptr);
    EXPECT_TRUE(::IsWindowEnabled(m_frame->m_hWnd));
}

TEST_F(AfxPrinting, CancellingTheFileNameEndsQuietly)
{
    {
        ScopedDialogScripts scripts({Cancel()});
        Command(ID_FILE_PRINT_DIRECT);
        EXPECT_EQ(scripts.ran(), 1);
    }
    // The file name is asked for before OnBeginPrinting. A cancelled prompt therefore leaves no
    // "begin", and no "end" is owed.
    EXPECT_EQ(Log(), (Lines{"prepare direct"}));
    EXPECT_TRUE(m_boxTexts.empty());
}

TEST_F(AfxPrinting, JobsThatCannotStartOrFinishSayWhy)
{
    // A printer that is neither a queue nor the PDF printer has nowhere to put the job.
    kinemo::printers::Printer plotter;
    plotter.name = "plotter";
    // The paper size is in tenths of a millimetre: 2100 by 2970 is A4, 210 by 297 mm.
    plotter.papers.push_back({DMPAPER_A4, "A4", {2100, 2970}});
    kinemo::printers::SetPrintersForTesting({plotter});
    Command(ID_FILE_PRINT_DIRECT);
    // The job fails after OnBeginPrinting, so OnEndPrinting must still run to release what the
    // view set up, though no page was prepared.
    EXPECT_EQ(Log(), (Lines{"prepare direct", "begin", "end"}));
    ASSERT_EQ(m_boxTexts.size(), 1u);
    // The first comparison ties the message to its string id, the second pins the wording itself.
    EXPECT_EQ(m_boxTexts[0], std::string(AfxLoadFrameworkString(AFX_IDP_FAILED_TO_START_PRINT)));
    EXPECT_EQ(m_boxTexts[0], "Failed to start print.");

    // A file that cannot be written fails at the end, and is reported, not shown as done.
    AfxGetApp()->SelectPrinter(nullptr, nullptr);
    // The application holds on to the printer it last used, so a new list alone would leave it
    // with the plotter. Selecting null blocks beforehand makes it look up the default again.
    kinemo::printers::SetPrintersForTesting({kinemo::gdi::pdf_printer()});
    Log().clear();
    m_boxTexts.clear();
    std::string folder = TempPath("gone");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // The folder exists when the file name is chosen and disappears during page 1, so the job
    // starts normally and fails only when the file is written.
    CPrintTestView::s_folderGone = folder;
    {
        ScopedDialogScripts scripts({kinemo::testing::FileNameAnswer(folder + "/x.pdf")});
        Command(ID_FILE_PRINT_DIRECT);
    }
    ASSERT_EQ(m_boxTexts.size(), 1u);
    EXPECT_EQ(m_boxTexts[0], std::string(AfxLoadFrameworkString(AFX_IDP_FAILED_TO_PRINT)));
}

TEST_F(AfxPrinting, TheApplicationKeepsItsPrinterUntilAnotherIsSelected)
{
    // A copy of the PDF printer with another name and resolution. The 600 DPI against 300 is how
    // the test later sees which printer a DC belongs to.
    kinemo::printers::Printer office = kinemo::gdi::pdf_printer();
    office.name = "office";
    office.driver = "CUPS";
    office.dpi = 600;
    office.isDefault = false;
    kinemo::printers::SetPrintersForTesting({kinemo::gdi::pdf_printer(), office});
    PRINTDLGA pd{};
    // The handles put into pd are the application's own blocks, not copies, which the ownership
    // checks below depend on.
    ASSERT_TRUE(m_app.GetPrinterDeviceDefaults(&pd));
    // The offsets in DEVNAMES count from the start of the block, so the name is found by adding
    // them to the block's address.
    auto* names = static_cast<DEVNAMES*>(::GlobalLock(pd.hDevNames));
    EXPECT_STREQ(reinterpret_cast<const char*>(names) + names->wDeviceOffset,
                 kinemo::gdi::kPdfPrinterName);
    EXPECT_STREQ(reinterpret_cast<const char*>(names) + names->wDriverOffset, "PDF");
    ::GlobalUnlock(pd.hDevNames);
    CDC dc;
    ASSERT_TRUE(m_app.CreatePrinterDC(dc));
    EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSX), 300);
    dc.DeleteDC();

    // Blocks of another printer, as the page-setup dialog hands them over.
    CPrintDialog other(FALSE);
    {
        ScopedDialogScripts scripts({[](HWND dialog) {
            kinemo::testing::ChooseComboText(dialog, cmb4, "office");
            kinemo::testing::PressDialogButton(dialog, IDOK);
        }});
        // Without this flag the dialog creates no printer DC, which the test would otherwise have
        // to delete.
        other.m_pd.Flags &= ~static_cast<DWORD>(PD_RETURNDC);
        ASSERT_EQ(other.DoModal(), IDOK);
    }
    // Without freeing, the old blocks stay the caller's.
    m_app.SelectPrinter(other.m_pd.hDevNames, other.m_pd.hDevMode, FALSE);
    // GlobalSize gives 0 for a freed handle, so a non-zero size shows the block is still alive.
    // The test then frees both blocks, as nobody else will.
    EXPECT_NE(::GlobalSize(pd.hDevNames), 0u);
    ::GlobalFree(pd.hDevNames);
    ::GlobalFree(pd.hDevMode);
    ASSERT_TRUE(m_app.CreatePrinterDC(dc));
    EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSX), 600);
    dc.DeleteDC();
    PRINTDLGA again{};
    ASSERT_TRUE(m_app.GetPrinterDeviceDefaults(&again));
    // The same handle comes back: the application adopted the dialog's blocks, so they are no
    // longer the test's to free.
    EXPECT_EQ(again.hDevNames, other.m_pd.hDevNames);

    // Selecting with freeing lets the old blocks go.
    PRINTDLGA fresh{};
    fresh.lStructSize = sizeof fresh;
    // PD_RETURNDEFAULT fills in the default printer without showing a dialog, so no script is
    // needed. It requires both handles to be null on entry, which the zeroed structure ensures.
    fresh.Flags = PD_RETURNDEFAULT;
    ASSERT_TRUE(::PrintDlgA(&fresh));
    m_app.SelectPrinter(fresh.hDevNames, fresh.hDevMode);
    // The handles in "other" are stale from here on; only their size may be asked for.
    EXPECT_EQ(::GlobalSize(other.m_pd.hDevNames), 0u);
    EXPECT_EQ(::GlobalSize(other.m_pd.hDevMode), 0u);
    ASSERT_TRUE(m_app.CreatePrinterDC(dc));
    EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSX), 300);
}

// ---- Print preview ----------------------------------------------------------------------------

TEST_F(AfxPrinting, PreviewPagesTheDocumentAndCloseRestoresTheFrame)
{
    // Kept so that the end of the test can check that the very same menu returns, not just some
    // menu.
    HMENU menu = ::GetMenu(m_frame->m_hWnd);
    ASSERT_NE(menu, nullptr);
    HWND client = m_frame->m_hWndMDIClient;
    Command(ID_FILE_PRINT_PREVIEW);
    CPreviewView* preview = Preview();
    ASSERT_NE(preview, nullptr);
    // There is no "end preview" yet, because the job stays open for as long as the preview is
    // shown.
    EXPECT_EQ(Log(), (Lines{"prepare preview", "begin"}));
    EXPECT_EQ(::GetMenu(m_frame->m_hWnd), nullptr);
    EXPECT_FALSE(::IsWindowVisible(client));
    ASSERT_NE(preview->m_pToolBar, nullptr);
    EXPECT_TRUE(preview->m_pToolBar->IsWindowVisible());
    kinemo::testing::PumpUntilIdle();
    // The toolbar's buttons are enabled and disabled by idle processing, which has to run before
    // their state is read.
    m_app.OnIdle(0);
    CWnd* next = preview->m_pToolBar->GetDlgItem(AFX_ID_PREVIEW_NEXT);
    CWnd* prev = preview->m_pToolBar->GetDlgItem(AFX_ID_PREVIEW_PREV);
    ASSERT_TRUE(next && prev);
    EXPECT_EQ(preview->GetCurrentPage(), 1u);
    EXPECT_TRUE(next->IsWindowEnabled());
    EXPECT_FALSE(prev->IsWindowEnabled());

    // A press is handled at once, but the button states follow only in idle time, so each press is
    // followed by one idle call.
    auto press = [&](UINT id) {
        kinemo::testing::PressDialogButton(preview->m_pToolBar->m_hWnd, int(id));
        m_app.OnIdle(0);
    };
    press(AFX_ID_PREVIEW_NEXT);
    press(AFX_ID_PREVIEW_NEXT);
    EXPECT_EQ(preview->GetCurrentPage(), 3u);
    EXPECT_FALSE(next->IsWindowEnabled()); // the last page
    press(AFX_ID_PREVIEW_PREV);
    EXPECT_EQ(preview->GetCurrentPage(), 2u);
    press(AFX_ID_PREVIEW_NUMPAGE);
    EXPECT_EQ(preview->GetPagesShown(), 2u);
    EXPECT_FALSE(preview->GetPageRect(1).IsRectEmpty());
    CString label;
    preview->m_pToolBar->GetDlgItemText(AFX_ID_PREVIEW_NUMPAGE, label);
    // The label names what the next press would do: with two pages shown it offers one.
    EXPECT_EQ(std::string(label), "&One Page");
    press(AFX_ID_PREVIEW_ZOOMIN);
    EXPECT_EQ(preview->GetZoomState(), 1u);
    EXPECT_TRUE(preview->GetPageRect(1).IsRectEmpty()); // one page when magnified
    press(AFX_ID_PREVIEW_ZOOMOUT);
    EXPECT_EQ(preview->GetZoomState(), 0u);

    // Escape closes it: menu, client and the view come back.
    preview->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(::GetMenu(m_frame->m_hWnd), menu);
    EXPECT_TRUE(::IsWindowVisible(client));
    // The MDI client has its pane id back, without which the frame would not lay it out.
    EXPECT_EQ(::GetDlgItem(m_frame->m_hWnd, AFX_IDW_PANE_FIRST), client);
    EXPECT_EQ(Log().back(), "end preview");
    kinemo::testing::PumpUntilIdle();
    // Checked after pumping, so that whatever closing leaves for the message loop has been done.
    EXPECT_EQ(Preview(), nullptr);
    EXPECT_EQ(m_frame->GetControlBar(AFX_IDW_PREVIEW_BAR), nullptr);
}

TEST_F(AfxPrinting, ThePreviewShowsThePrintedPageScaledByAreaAveraging)
{
    std::string target = TempPath("page.pdf");
    {
        ScopedDialogScripts scripts({kinemo::testing::FileNameAnswer(target)});
        Command(ID_FILE_PRINT_DIRECT);
    }
    ASSERT_EQ(CPrintTestView::s_sheets.size(), 3u);
    // The reference stays valid through the preview below, because OnPrint returns before storing
    // a sheet when previewing.
    const std::vector<uint32_t>& sheet = CPrintTestView::s_sheets[0];

    Command(ID_FILE_PRINT_PREVIEW);
    CPreviewView* preview = Preview();
    ASSERT_NE(preview, nullptr);
    kinemo::testing::PumpUntilIdle();
    CRect page = preview->GetPageRect(0);
    ASSERT_GT(page.Width(), 50);

    // The printed sheet scaled the same way.
    int width = 2480, height = 3508; // A4 at 300 DPI
    // StretchDIBits below reads width * height pixels from the vector, so a sheet of another size
    // must stop the test here.
    ASSERT_EQ(sheet.size(), size_t(width) * size_t(height));
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    BITMAPINFO small = info;
    small.bmiHeader.biWidth = page.Width();
    small.bmiHeader.biHeight = -page.Height();
    void* bits = nullptr;
    HDC memory = ::CreateCompatibleDC(nullptr);
    HBITMAP bitmap = ::CreateDIBSection(memory, &small, DIB_RGB_COLORS, &bits, nullptr, 0);
    // The bitmap has exactly the size of the page on screen. HALFTONE averages the source pixels
    // behind each target pixel, while the default mode would drop rows and columns and could not
    // match.
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::SetStretchBltMode(memory, HALFTONE);
    ::StretchDIBits(memory, 0, 0, page.Width(), page.Height(), 0, 0, width, height, sheet.data(),
                    &info, DIB_RGB_COLORS, SRCCOPY);
    kinemo::testing::Snapshot shot = kinemo::testing::SnapshotWindow(preview->m_hWnd);
    ASSERT_GE(shot.width, page.right);
    int differing = 0;
    auto* expected = static_cast<uint32_t*>(bits);
    // Snapshot coordinates are offset by the page's corner, while the expected bitmap starts at 0.
    // The masks drop the top byte, which holds no colour.
    for (int y = 0; y < page.Height(); ++y)
        for (int x = 0; x < page.Width(); ++x)
            differing += (shot.at(page.left + x, page.top + y) & 0xFFFFFF) !=
                         (expected[size_t(y) * size_t(page.Width()) + size_t(x)] & 0xFFFFFF);
    EXPECT_EQ(differing, 0);
    ::SelectObject(memory, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    // The preview is closed before the fixture is torn down, as it has taken over the frame's menu
    // and pane.
    preview->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    kinemo::testing::PumpUntilIdle();
}

TEST_F(AfxPrinting, ThePrintingDialogAndThePreviewLookAsTheirStoredImages)
{
    kinemo::testing::Snapshot dialog;
    // The callback refers to a local variable, so it may run only while this test does. The
    // preview does not reach it, and SetUp clears it for the next test.
    CPrintTestView::s_onPrint = [&](CPrintInfo* info) {
        if (info->m_nCurPage == 2) {
            // Pumping lets the printing dialog paint its current text before it is captured.
            kinemo::testing::PumpUntilIdle();
            dialog = kinemo::testing::SnapshotWindow(::FindWindowA(nullptr, "Printing"));
        }
    };
    {
        ScopedDialogScripts scripts({kinemo::testing::FileNameAnswer(TempPath("look.pdf"))});
        Command(ID_FILE_PRINT_DIRECT);
    }
    ExpectLooksAsStored(dialog, "printing_dialog.bmp");

    Command(ID_FILE_PRINT_PREVIEW);
    CPreviewView* preview = Preview();
    ASSERT_NE(preview, nullptr);
    kinemo::testing::PumpUntilIdle();
    m_app.OnIdle(0);
    kinemo::testing::PressDialogButton(preview->m_pToolBar->m_hWnd, AFX_ID_PREVIEW_NUMPAGE);
    m_app.OnIdle(0);
    kinemo::testing::PumpUntilIdle();
    CString label;
    preview->m_pToolBar->GetDlgItemText(AFX_ID_PREVIEW_NUMPAGE, label);
    // Checked before the image is compared, so that a press that did nothing is reported as such
    // and not as a difference in pixels.
    EXPECT_EQ(std::string(label), "&One Page");
    ExpectLooksAsStored(kinemo::testing::SnapshotWindow(m_frame->m_hWnd), "print_preview.bmp");
    preview->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    kinemo::testing::PumpUntilIdle();
}

TEST_F(AfxPrinting, ADerivedPreviewsOwnButtonClosesIt)
{
    auto* view = static_cast<CView*>(m_frame->GetActiveView());
    ASSERT_NE(view, nullptr);
    // On the heap because the preview goes on using it after DoPrintPreview has returned; once
    // that call succeeds the framework deletes it.
    auto* state = new CPrintPreviewState;
    ASSERT_TRUE(view->DoPrintPreview(AFX_IDD_PREVIEW_TOOLBAR, view,
                                     RUNTIME_CLASS(CSetupPreviewView), state));
    CPreviewView* preview = Preview();
    ASSERT_NE(preview, nullptr);
    // The command is sent to the toolbar, as a click on a button there would do, and must find its
    // way to the derived view's message map.
    EXPECT_TRUE(preview->IsKindOf(RUNTIME_CLASS(CSetupPreviewView)));
    ::SendMessageA(preview->m_pToolBar->m_hWnd, WM_COMMAND,
                   MAKEWPARAM(ID_TEST_PREVIEW_SETUP, BN_CLICKED), 0);
    EXPECT_EQ(Log(), (Lines{"prepare preview", "begin", "setup button", "end preview"}));
    EXPECT_TRUE(::IsWindowVisible(m_frame->m_hWndMDIClient));
    kinemo::testing::PumpUntilIdle();
    EXPECT_EQ(Preview(), nullptr);
}

TEST_F(AfxPrinting, PrintInThePreviewClosesItAndThenPrints)
{
    Command(ID_FILE_PRINT_PREVIEW);
    CPreviewView* preview = Preview();
    ASSERT_NE(preview, nullptr);
    // In place before the button is pressed, and kept to the end of the test, because the print
    // dialog opens only in the pump below.
    ScopedDialogScripts scripts({Cancel()}); // the print dialog that follows
    kinemo::testing::PressDialogButton(preview->m_pToolBar->m_hWnd, AFX_ID_PREVIEW_PRINT);
    // No "prepare" yet: the press closes the preview and leaves the printing itself to a later
    // message.
    EXPECT_EQ(Log(), (Lines{"prepare preview", "begin", "end preview"}));
    EXPECT_TRUE(::IsWindowVisible(m_frame->m_hWndMDIClient));
    kinemo::testing::PumpUntilIdle();
    EXPECT_EQ(Preview(), nullptr);
    EXPECT_EQ(scripts.ran(), 1);
    EXPECT_EQ(Log().back(), "prepare");
}

TEST_F(AfxPrinting, APreviewThatCannotStartSaysTheCommandFailed)
{
    // The refusal comes from OnPreparePrinting, before the frame is changed, so the menu must
    // still be there at the end.
    CPrintTestView::s_refuse = TRUE;
    Command(ID_FILE_PRINT_PREVIEW);
    EXPECT_EQ(Preview(), nullptr);
    ASSERT_EQ(m_boxTexts.size(), 1u);
    EXPECT_EQ(m_boxTexts[0], "Command failed.");
    EXPECT_NE(::GetMenu(m_frame->m_hWnd), nullptr);
}

} // namespace
} // namespace docview_test
