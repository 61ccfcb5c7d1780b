// Printers: the catalogue without a CUPS server, printer DCs and their capabilities, and jobs
// written to PDF files read back with poppler-utils.
#include <cups/cups.h>
#include <dirent.h>

#include <set>

#include "canvas.h"
#include "gdi/printing.h"
#include "print_tools.h"

using gdi_test::Canvas;
using namespace print_test;

namespace {

// A CUPS queue as the catalogue reports one: 600 DPI, distinct margins on each side.
kinemo::printers::Printer office_queue()
{
    kinemo::printers::Printer p;
    p.name = "office";
    p.driver = kinemo::gdi::kCupsDriver;
    p.dpi = 600;
    // Margins are in hundredths of a millimetre, in the order left, top, right, bottom: 635 * 600
    // / 2540 is 150 pixels.
    RECT margins{423, 635, 846, 1270}; // 100, 150, 200 and 300 pixels at 600 DPI
    // Paper sizes are in tenths of a millimetre, unlike the margins: 2100 * 600 / 254 rounds to
    // 4961 pixels. A4 is pushed first because a DC made without settings takes the first paper.
    p.papers.push_back({DMPAPER_A4, "A4", {2100, 2970}, margins, "iso_a4_210x297mm"});
    p.papers.push_back({DMPAPER_LETTER, "Letter", {2159, 2794}, margins, "na_letter_8.5x11in"});
    return p;
}

// Swaps the printer catalogue for a fixed list of two printers around each test, so that results
// do not depend on the queues of the machine. TearDown clears the list again, which lets the plain
// PrinterCatalogue test reach the real catalogue.
class Printing : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        kinemo::printers::SetPrintersForTesting({kinemo::gdi::pdf_printer(), office_queue()});
        folder_ = home_folder() + "/print-out";
        // The result is not checked because the folder may already exist from an earlier test of
        // this fixture.
        mkdir(folder_.c_str(), 0700);
    }
    void TearDown() override { kinemo::printers::ClearPrintersForTesting(); }

    // The caller owns the DC and ends it with DeleteDC; a refused printer or paper shows as null.
    // The settings block is a local, so it is only valid during the CreateDCA call.
    HDC pdf_dc(short paper = DMPAPER_A4, short orientation = DMORIENT_PORTRAIT)
    {
        DEVMODEA mode = paper_mode(paper, orientation);
        return CreateDCA("PDF", kinemo::gdi::kPdfPrinterName, nullptr, &mode);
    }
    // Gives the names as a set, so that two listings compare equal whatever order readdir reports
    // them in. A folder that cannot be opened gives an empty set.
    std::set<std::string> folder_entries() const
    {
        std::set<std::string> names;
        if (DIR* d = opendir(folder_.c_str())) {
            while (dirent* e = readdir(d))
                if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                    names.insert(e->d_name);
            closedir(d);
        }
        return names;
    }

    std::string folder_;
};

TEST_F(Printing, DeviceCapsFollowPaperOrientationAndMargins)
{
    // The resolutions, physical sizes and offsets are in pixels, and the last two values are the
    // printable area in millimetres.
    struct Case
    {
        const char* printer;
        short paper;
        short orientation;
        int horzRes, vertRes, physWidth, physHeight, offsetX, offsetY, dpi, horzSize, vertSize;
    };
    // The PDF printer has no margins, so its printable and physical sizes agree: 2100 * 300 / 254
    // gives 2480. For the office queue the margins come off: 4961 - 100 - 200 leaves 4661 pixels,
    // which is 197 mm at 600 DPI. In landscape the right margin of 200 becomes the top offset.
    const Case cases[] = {
        {kinemo::gdi::kPdfPrinterName, DMPAPER_A4, DMORIENT_PORTRAIT, 2480, 3508, 2480, 3508, 0, 0,
         300, 210, 297},
        {kinemo::gdi::kPdfPrinterName, DMPAPER_A4, DMORIENT_LANDSCAPE, 3508, 2480, 3508, 2480, 0, 0,
         300, 297, 210},
        {kinemo::gdi::kPdfPrinterName, DMPAPER_LETTER, DMORIENT_PORTRAIT, 2550, 3300, 2550, 3300, 0,
         0, 300, 216, 279},
        {kinemo::gdi::kPdfPrinterName, DMPAPER_LETTER, DMORIENT_LANDSCAPE, 3300, 2550, 3300, 2550,
         0, 0, 300, 279, 216},
        // Landscape turns the sheet a quarter to the left: the top margin goes to the left.
        {"office", DMPAPER_A4, DMORIENT_PORTRAIT, 4661, 6566, 4961, 7016, 100, 150, 600, 197, 278},
        {"office", DMPAPER_A4, DMORIENT_LANDSCAPE, 6566, 4661, 7016, 4961, 150, 200, 600, 278, 197},
        {"office", DMPAPER_LETTER, DMORIENT_PORTRAIT, 4800, 6150, 5100, 6600, 100, 150, 600, 203,
         260},
        {"office", DMPAPER_LETTER, DMORIENT_LANDSCAPE, 6150, 4800, 6600, 5100, 150, 200, 600, 260,
         203},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.printer) + " paper " + std::to_string(c.paper) +
                     (c.orientation == DMORIENT_LANDSCAPE ? " landscape" : " portrait"));
        DEVMODEA mode = paper_mode(c.paper, c.orientation);
        // An information DC has to answer the same capabilities as a printing DC, so each case
        // runs through both ways of creating one.
        for (bool information : {false, true}) {
            HDC dc = information ? CreateICA(nullptr, c.printer, nullptr, &mode)
                                 : CreateDCA(nullptr, c.printer, nullptr, &mode);
            ASSERT_NE(dc, nullptr);
            EXPECT_EQ(GetDeviceCaps(dc, HORZRES), c.horzRes);
            EXPECT_EQ(GetDeviceCaps(dc, VERTRES), c.vertRes);
            EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), c.physWidth);
            EXPECT_EQ(GetDeviceCaps(dc, PHYSICALHEIGHT), c.physHeight);
            EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETX), c.offsetX);
            EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETY), c.offsetY);
            EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), c.dpi);
            EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), c.dpi);
            EXPECT_EQ(GetDeviceCaps(dc, HORZSIZE), c.horzSize);
            EXPECT_EQ(GetDeviceCaps(dc, VERTSIZE), c.vertSize);
            EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 24);
            EXPECT_EQ(GetDeviceCaps(dc, PLANES), 1);
            EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
            // RASTERCAPS is a set of flags, so single bits are tested and the others stay free to
            // change. A palette flag would contradict the 24 bits per pixel expected above.
            int raster = GetDeviceCaps(dc, RASTERCAPS);
            EXPECT_TRUE(raster & RC_STRETCHDIB);
            EXPECT_FALSE(raster & RC_PALETTE);
            EXPECT_TRUE(DeleteDC(dc));
        }
    }
}

// The physical width tells which paper was chosen: at 600 DPI an A4 sheet is 4961 pixels wide and
// a Letter sheet 5100.
TEST_F(Printing, SettingsBlocksChoosePapersAndBadOnesAreRefused)
{
    // No settings: the printer's first paper, portrait.
    HDC plain = CreateDCA(nullptr, "office", nullptr, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(GetDeviceCaps(plain, PHYSICALWIDTH), 4961);
    DeleteDC(plain);
    // Its own width and length when the code is not one of the printer's.
    DEVMODEA custom = paper_mode(0);
    // Assigning the fields outright leaves only width and length marked as valid, so the size must
    // come from these two values. They are in tenths of a millimetre: 1000 * 300 / 254 gives 1181
    // pixels and 1500 gives 1772.
    custom.dmFields = DM_PAPERWIDTH | DM_PAPERLENGTH;
    custom.dmPaperWidth = 1000;
    custom.dmPaperLength = 1500;
    HDC own = CreateDCA(nullptr, kinemo::gdi::kPdfPrinterName, nullptr, &custom);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(GetDeviceCaps(own, PHYSICALWIDTH), 1181);
    EXPECT_EQ(GetDeviceCaps(own, PHYSICALHEIGHT), 1772);
    DeleteDC(own);
    // The length of 1500 is still valid here, so the negative width alone must make the creation
    // fail.
    custom.dmPaperWidth = -5;
    EXPECT_EQ(CreateDCA(nullptr, kinemo::gdi::kPdfPrinterName, nullptr, &custom), nullptr);
    // A block that says it is shorter than its paper fields is read only as far as it goes.
    DEVMODEA shortBlock = paper_mode(DMPAPER_LETTER);
    // The size stops just before dmFields, so the flags that would announce the Letter paper lie
    // outside the block. If they were read anyway, the width would be 5100 instead of 4961.
    shortBlock.dmSize = offsetof(DEVMODEA, dmFields);
    HDC defaults = CreateDCA(nullptr, "office", nullptr, &shortBlock);
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(GetDeviceCaps(defaults, PHYSICALWIDTH), 4961); // A4, the first paper
    DeleteDC(defaults);
    // The error code has to be read directly after the failed call, before another call can
    // replace it.
    EXPECT_EQ(CreateDCA(nullptr, "no such printer", nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
}

// Uses no fixture on purpose: with a test list installed, Printers would not have to look for a
// server at all.
TEST(PrinterCatalogue, WithoutACupsServerThePdfPrinterIsTheDefault)
{
    std::string socket = home_folder() + "/no-cups-here.sock";
    // CUPS takes a value that starts with a slash as the path of a local socket. The variable must
    // be set before the server is reset below, because that reset makes the library work out its
    // default again.
    setenv("CUPS_SERVER", socket.c_str(), 1);
    cupsSetServer(nullptr);
    std::vector<kinemo::printers::Printer> list = kinemo::printers::Printers();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, kinemo::gdi::kPdfPrinterName);
    EXPECT_EQ(list[0].driver, "PDF");
    EXPECT_TRUE(list[0].isDefault);
    char name[64];
    // The size goes in as the room in the buffer, counted with the terminating null.
    DWORD size = sizeof name;
    ASSERT_TRUE(GetDefaultPrinterA(name, &size));
    EXPECT_STREQ(name, kinemo::gdi::kPdfPrinterName);
    // The C locale's paper is A4, so it comes first; the US sizes are there too.
    WORD papers[16];
    // For DC_PAPERS the answer is the number of WORD codes written, so it also bounds the search
    // below.
    int count = DeviceCapabilitiesA(name, "", DC_PAPERS, reinterpret_cast<LPSTR>(papers), nullptr);
    ASSERT_GE(count, 2);
    EXPECT_EQ(papers[0], DMPAPER_A4);
    EXPECT_NE(std::find(papers, papers + count, WORD(DMPAPER_LETTER)), papers + count);
    // The variable goes first and the reset second; the other way round, the library could pick up
    // the test socket again for later tests.
    unsetenv("CUPS_SERVER");
    cupsSetServer(nullptr);
}

// The two pages differ in block colour, ellipse height and bar length, so swapped or repeated
// pages are noticed. The coordinates suit A4 at 300 DPI, 2480 by 3508 pixels; on a smaller sheet
// such as A5 the parts beyond the edge are clipped.
void draw_page(HDC dc, int page)
{
    RECT block{200, 300, 1400, 1100};
    HBRUSH red = CreateSolidBrush(page == 1 ? RGB(200, 30, 40) : RGB(20, 150, 60));
    FillRect(dc, &block, red);
    DeleteObject(red);
    HBRUSH blue = CreateSolidBrush(RGB(30, 60, 220));
    HGDIOBJ old = SelectObject(dc, blue);
    Ellipse(dc, 1000, 1500, 2200, 2600 + page * 100);
    // A brush must be out of the DC before it is deleted, so the old one is selected back first.
    SelectObject(dc, old);
    DeleteObject(blue);
    PatBlt(dc, 100, 3200, 2000 + page * 100, 40, BLACKNESS);
}

// Keeps a copy of each page's raster while printing, then renders the finished PDF at the same
// resolution and compares the two pixel by pixel.
TEST_F(Printing, TwoPagesBecomeAPdfOfThePaperSizeEqualToTheirRasters)
{
    if (!have_program("pdfinfo") || !have_program("pdftoppm"))
        GTEST_SKIP() << "poppler-utils (pdfinfo, pdftoppm) are not installed";
    std::string target = folder_ + "/two pages.pdf";
    HDC dc = pdf_dc();
    ASSERT_NE(dc, nullptr);
    int width = GetDeviceCaps(dc, HORZRES), height = GetDeviceCaps(dc, VERTRES);
    // The title is looked up again in the output of pdfinfo, which shows that it reached the
    // document's metadata.
    DOCINFOA info{sizeof(DOCINFOA), "Two pages", target.c_str(), nullptr, 0};
    ASSERT_GT(StartDocA(dc, &info), 0);
    std::vector<std::vector<uint32_t>> rasters;
    for (int page = 1; page <= 2; ++page) {
        ASSERT_GT(StartPage(dc), 0);
        draw_page(dc, page);
        // The page is copied before EndPage, while its pixels can still be read back through the
        // printer DC.
        Canvas copy(width, height);
        ASSERT_TRUE(BitBlt(copy.dc(), 0, 0, width, height, dc, 0, 0, SRCCOPY));
        rasters.push_back(copy.snapshot());
        ASSERT_GT(EndPage(dc), 0);
    }
    EXPECT_FALSE(file_exists(target)) << "the file appears only once the job is complete";
    ASSERT_GT(EndDoc(dc), 0);
    DeleteDC(dc);

    std::string facts;
    ASSERT_EQ(run({"pdfinfo", target}, &facts), 0);
    // The run of spaces is the column padding of pdfinfo, so this text has to match its layout
    // exactly.
    EXPECT_NE(facts.find("Pages:           2"), std::string::npos) << facts;
    // The page size must come from the paper and not from the rounded raster: 210 mm is 595.276
    // points, while 2480 pixels at 300 DPI would be 595.2.
    EXPECT_NE(facts.find("595.276 x 841.89 pts (A4)"), std::string::npos) << facts;
    EXPECT_NE(facts.find("Two pages"), std::string::npos) << facts;

    std::string prefix = folder_ + "/page";
    // Rendering at the printer's own 300 DPI gives one output pixel for each raster pixel, so no
    // scaling is needed for the comparison. With two pages the output names end in -1.ppm and
    // -2.ppm.
    ASSERT_EQ(run({"pdftoppm", "-r", "300", target, prefix}), 0);
    for (int page = 1; page <= 2; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        Picture rendered;
        ASSERT_TRUE(read_ppm(prefix + "-" + std::to_string(page) + ".ppm", &rendered));
        // The exact sheet is 2480.3 pixels wide, so the renderer may round it one pixel
        // differently; only the common area is compared.
        ASSERT_LE(std::abs(rendered.width - width), 1);
        ASSERT_LE(std::abs(rendered.height - height), 1);
        const std::vector<uint32_t>& raster = rasters[size_t(page - 1)];
        int w = std::min(width, rendered.width), h = std::min(height, rendered.height);
        int64_t total = 0, differing = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int d = channel_difference(raster[size_t(y) * size_t(width) + size_t(x)],
                                           rendered.at(x, y));
                total += d;
                differing += d > 64;
            }
        // Edges may move by a pixel in the renderer's sampling; the rest is the raster.
        EXPECT_LT(double(total) / (double(w) * h), 1.0);
        // For A4 this allows (2480 + 3508) * 4 = 23952 clearly different pixels out of about 8.7
        // million, enough for shifted edges but not for a missing shape.
        EXPECT_LT(differing, int64_t(w + h) * 4);
        // This point is the middle of the coloured block, far from its edges, so the colour must
        // come back exactly.
        EXPECT_EQ(rendered.at(800, 700), raster[size_t(700) * size_t(width) + 800]);
    }
}

enum class Stop
{
    // Ends the job in the EndPage of the first page, where the procedure is called for the second
    // time.
    AbortProcAtSecondPage,
    AbortDocAfterAPage,
    // Has no branch of its own in the test: the page is still open when the common DeleteDC is
    // reached.
    DeleteDcInThePage
};

// An abort procedure gets no user pointer, so its count lives in a global, which each round must
// set back to zero.
int g_abortCalls = 0;
// Lets the job go on at the first call, when the count becomes 1, and asks to stop from the second
// call on.
BOOL CALLBACK stop_at_second_call(HDC, int)
{
    return ++g_abortCalls < 2;
}

// Runs each way of stopping twice, with and without a file already at the target, and compares the
// folder before and after.
TEST_F(Printing, StoppedJobsLeaveNoFileAndExistingFilesUnchanged)
{
    for (Stop stop :
         {Stop::AbortProcAtSecondPage, Stop::AbortDocAfterAPage, Stop::DeleteDcInThePage})
        for (bool existing : {false, true}) {
            SCOPED_TRACE("stop " + std::to_string(int(stop)) + (existing ? " over a file" : ""));
            std::string target = folder_ + "/stopped.pdf";
            unlink(target.c_str());
            // The stream is a temporary that closes at the end of its statement, so the old text
            // is on disk before the job starts.
            if (existing)
                std::ofstream(target) << "the old document";
            // Must be taken after the old file is written, otherwise that file would count as
            // something the job left behind.
            std::set<std::string> before = folder_entries();
            HDC dc = pdf_dc(DMPAPER_A5);
            ASSERT_NE(dc, nullptr);
            DOCINFOA info{sizeof(DOCINFOA), "Stopped", target.c_str(), nullptr, 0};
            ASSERT_GT(StartDocA(dc, &info), 0);
            g_abortCalls = 0;
            if (stop == Stop::AbortProcAtSecondPage) {
                EXPECT_EQ(SetAbortProc(dc, stop_at_second_call), 1);
            }
            ASSERT_GT(StartPage(dc), 0);
            draw_page(dc, 1);
            if (stop == Stop::AbortProcAtSecondPage) {
                // SP_APPABORT tells a stop asked for by the program apart from a failure, which
                // would be SP_ERROR.
                EXPECT_EQ(EndPage(dc), SP_APPABORT); // the procedure's second call
                EXPECT_EQ(g_abortCalls, 2);
                EXPECT_EQ(StartPage(dc), SP_ERROR); // the job is gone
                EXPECT_EQ(EndDoc(dc), SP_ERROR);
            } else if (stop == Stop::AbortDocAfterAPage) {
                ASSERT_GT(EndPage(dc), 0);
                EXPECT_EQ(AbortDoc(dc), 1);
                EXPECT_EQ(EndDoc(dc), SP_ERROR);
            }
            // With a page still open this call has to drop the whole job; in the other two cases
            // the job has already ended and only the DC goes.
            DeleteDC(dc);
            // Comparing the whole listing also finds leftovers under other names, such as a
            // temporary file beside the target.
            EXPECT_EQ(folder_entries(), before);
            if (existing) {
                EXPECT_EQ(read_file(target), "the old document");
            } else {
                EXPECT_FALSE(file_exists(target));
            }
        }
}

// Walks one DC through calls in the wrong order. A refused call must leave the state as it was,
// which the successful calls that follow each refusal confirm.
TEST_F(Printing, JobErrorsAnswerSpError)
{
    HDC dc = pdf_dc();
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(StartPage(dc), SP_ERROR); // no document
    EXPECT_EQ(EndDoc(dc), SP_ERROR);
    DOCINFOA noOutput{sizeof(DOCINFOA), "Nowhere", nullptr, nullptr, 0};
    EXPECT_EQ(StartDocA(dc, &noOutput), SP_ERROR); // the PDF printer needs a file name
    // The parent folder does not exist, yet StartDocA is expected to succeed; the failure only
    // comes out when EndDoc has to produce the file.
    std::string unreachable = folder_ + "/missing folder/out.pdf";
    DOCINFOA info{sizeof(DOCINFOA), "Unreachable", unreachable.c_str(), nullptr, 0};
    ASSERT_GT(StartDocA(dc, &info), 0);
    EXPECT_EQ(StartDocA(dc, &info), SP_ERROR); // one document at a time
    ASSERT_GT(StartPage(dc), 0);
    // A page is already open. The refusal must not close it, since EndPage still has to succeed
    // next.
    EXPECT_EQ(StartPage(dc), SP_ERROR);
    ASSERT_GT(EndPage(dc), 0);
    EXPECT_EQ(EndDoc(dc), SP_ERROR); // the file cannot be written: never reported as done
    DeleteDC(dc);

    // An information DC answers the capabilities but prints nothing.
    DEVMODEA a4 = paper_mode(DMPAPER_A4);
    HDC ic = CreateICA(nullptr, kinemo::gdi::kPdfPrinterName, nullptr, &a4);
    ASSERT_NE(ic, nullptr);
    std::string target = folder_ + "/ic.pdf";
    DOCINFOA icInfo{sizeof(DOCINFOA), "IC", target.c_str(), nullptr, 0};
    EXPECT_EQ(StartDocA(ic, &icInfo), SP_ERROR);
    DeleteDC(ic);

    // A sheet whose raster would pass the limit is refused at StartPage, not allocated.
    DEVMODEA huge = paper_mode(0);
    huge.dmFields = DM_PAPERWIDTH | DM_PAPERLENGTH;
    huge.dmPaperWidth = 30000; // three metres square
    // At 300 DPI each side is 35433 pixels, which makes more than 1.2 billion pixels for one page.
    huge.dmPaperLength = 30000;
    HDC big = CreateDCA(nullptr, kinemo::gdi::kPdfPrinterName, nullptr, &huge);
    // Creating the DC and starting the document need no raster, so the size limit does not apply
    // to them yet.
    ASSERT_NE(big, nullptr);
    ASSERT_GT(StartDocA(big, &icInfo), 0);
    EXPECT_EQ(StartPage(big), SP_ERROR);
    // Refusing the page leaves the document open, so there is still a job to abort.
    EXPECT_EQ(AbortDoc(big), 1);
    DeleteDC(big);
    // Both the information DC and the oversized job named this target, so one check covers the
    // two.
    EXPECT_FALSE(file_exists(target));
}

} // namespace
