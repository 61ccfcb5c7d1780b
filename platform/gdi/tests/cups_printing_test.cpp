// Printing through CUPS, against a private cupsd started on a socket in a temporary folder
// with its own configuration: one queue whose device is a file, one that refuses jobs.
#include <cups/cups.h>
#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>

#include <chrono>
#include <thread>

#include "gdi/printing.h"
#include "print_tools.h"

using namespace print_test;

namespace {

constexpr const char* kCupsd = "/usr/sbin/cupsd";

class CupsPrinting : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        if (access(kCupsd, X_OK) != 0 || !have_program("lpadmin") || !have_program("lpstat") ||
            !have_program("cupsreject")) {
            skipReason_ = "cupsd, lpadmin, lpstat or cupsreject is missing (cups-daemon, "
                          "cups-client)";
            return;
        }
        // Sockets take short paths only, so the folder lives in /tmp.
        char name[] = "/tmp/kinemo-cups-XXXXXX";
        if (!mkdtemp(name)) {
            skipReason_ = "no temporary folder for the server";
            return;
        }
        folder_ = name;
        socket_ = folder_ + "/cups.sock";
        for (const char* sub : {"/spool", "/cache", "/state", "/tmp", "/log", "/out", "/bin",
                                "/bin/backend", "/jobs"})
            mkdir((folder_ + sub).c_str(), 0700);
        symlink("/usr/lib/cups/daemon", (folder_ + "/bin/daemon").c_str());
        symlink("/usr/lib/cups/notifier", (folder_ + "/bin/notifier").c_str());
        // The device: a backend that copies the job into the file its URI names.
        std::string backend = folder_ + "/bin/backend/capture";
        std::ofstream(backend) << "#!/bin/sh\n"
                                  "if [ $# -eq 0 ]; then echo 'direct capture \"Unknown\" "
                                  "\"File\"'; exit 0; fi\n"
                                  "out=\"${DEVICE_URI#capture:}\"\n"
                                  "if [ -n \"$6\" ]; then cat \"$6\" > \"$out.part\"; else cat > "
                                  "\"$out.part\"; fi\n"
                                  "mv \"$out.part\" \"$out\"\n";
        chmod(backend.c_str(), 0700);
        std::ofstream(folder_ + "/cupsd.conf")
            << "Listen " << socket_ << "\nLogLevel warn\nBrowsing No\nWebInterface No\n"
            << "DefaultAuthType None\n<Location />\n  Order allow,deny\n  Allow all\n"
            << "</Location>\n<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n";
        std::ofstream(folder_ + "/cups-files.conf")
            << "ServerRoot " << folder_ << "\nRequestRoot " << folder_ << "/spool\nCacheDir "
            << folder_ << "/cache\nStateDir " << folder_ << "/state\nTempDir " << folder_
            << "/tmp\nErrorLog " << folder_ << "/log/error_log\nAccessLog " << folder_
            << "/log/access_log\nPageLog " << folder_ << "/log/page_log\nServerBin " << folder_
            << "/bin\nDataDir /usr/share/cups\n";

        std::string conf = folder_ + "/cupsd.conf", files = folder_ + "/cups-files.conf";
        server_ = fork();
        if (server_ == 0) {
            // The server ends with the test process, however that ends.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
            execl(kCupsd, "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        bool answered = false;
        for (int i = 0; i < 100 && !answered; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            answered = run({"lpstat", "-h", socket_, "-r"}) == 0;
        }
        if (!answered) {
            skipReason_ = "the private cupsd did not answer";
            return;
        }
        bool made = run({"lpadmin", "-h", socket_, "-p", "kinemo-file", "-E", "-v",
                         "capture:" + folder_ + "/out/job.pdf", "-m", "raw"}) == 0 &&
                    run({"lpadmin", "-h", socket_, "-p", "kinemo-refusing", "-E", "-v",
                         "capture:" + folder_ + "/out/refused.pdf", "-m", "raw"}) == 0 &&
                    run({"cupsreject", "-h", socket_, "kinemo-refusing"}) == 0 &&
                    run({"lpadmin", "-h", socket_, "-d", "kinemo-file"}) == 0;
        if (!made) {
            skipReason_ = "the private cupsd refused the test queues";
            return;
        }
        setenv("CUPS_SERVER", socket_.c_str(), 1);
        cupsSetServer(nullptr); // read the variable again
    }

    static void TearDownTestSuite()
    {
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
            server_ = 0;
        }
        unsetenv("CUPS_SERVER");
        cupsSetServer(nullptr);
        if (!folder_.empty())
            run({"rm", "-rf", folder_});
        folder_.clear();
    }

    void SetUp() override
    {
        if (!skipReason_.empty())
            GTEST_SKIP() << skipReason_;
    }

    static bool wait_for(const std::string& path)
    {
        for (int i = 0; i < 100; ++i) {
            if (file_exists(path))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    static int print_one_page(const char* printer)
    {
        DEVMODEA mode = paper_mode(DMPAPER_A4);
        HDC dc = CreateDCA("CUPS", printer, nullptr, &mode);
        if (!dc)
            return -100;
        DOCINFOA info{sizeof(DOCINFOA), "Queued page", nullptr, nullptr, 0};
        int answer = StartDocA(dc, &info);
        if (answer > 0)
            answer = StartPage(dc);
        if (answer > 0) {
            RECT r{100, 100, 900, 600};
            FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            answer = EndPage(dc);
        }
        if (answer > 0)
            answer = EndDoc(dc);
        DeleteDC(dc);
        return answer;
    }

    static inline std::string skipReason_;
    static inline std::string folder_;
    static inline std::string socket_;
    static inline pid_t server_ = 0;
};

TEST_F(CupsPrinting, TheQueuesAreListedBesideThePdfPrinter)
{
    std::vector<kinemo::printers::Printer> list = kinemo::printers::Printers();
    auto find = [&](const std::string& name) {
        return std::find_if(list.begin(), list.end(), [&](auto& p) { return p.name == name; });
    };
    auto queue = find("kinemo-file");
    ASSERT_NE(queue, list.end());
    EXPECT_EQ(queue->driver, "CUPS");
    EXPECT_TRUE(queue->isDefault); // the CUPS default
    EXPECT_FALSE(queue->papers.empty());
    EXPECT_NE(find("kinemo-refusing"), list.end());
    auto pdf = find(kinemo::gdi::kPdfPrinterName);
    ASSERT_NE(pdf, list.end());
    EXPECT_FALSE(pdf->isDefault);
    char name[64];
    DWORD size = sizeof name;
    ASSERT_TRUE(GetDefaultPrinterA(name, &size));
    EXPECT_STREQ(name, "kinemo-file");
}

TEST_F(CupsPrinting, AJobLandsInTheQueuesFileAsOurPdf)
{
    std::string tempFolder = folder_ + "/jobs";
    std::string saved = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    setenv("TMPDIR", tempFolder.c_str(), 1);
    int answer = print_one_page("kinemo-file");
    if (saved.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", saved.c_str(), 1);
    ASSERT_GT(answer, 0);
    std::string out = folder_ + "/out/job.pdf";
    ASSERT_TRUE(wait_for(out)) << "the queue's device file did not appear";
    std::string pdf = read_file(out);
    EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
    if (have_program("pdfinfo")) {
        std::string facts;
        ASSERT_EQ(run({"pdfinfo", out}, &facts), 0);
        EXPECT_NE(facts.find("Pages:           1"), std::string::npos) << facts;
        EXPECT_NE(facts.find("(A4)"), std::string::npos) << facts;
    }
    // The temporary copy handed to CUPS is gone.
    DIR* d = opendir(tempFolder.c_str());
    ASSERT_NE(d, nullptr);
    int entries = 0;
    while (dirent* e = readdir(d))
        entries += e->d_name[0] != '.';
    closedir(d);
    EXPECT_EQ(entries, 0);
}

TEST_F(CupsPrinting, ARefusedJobAnswersSpError)
{
    EXPECT_EQ(print_one_page("kinemo-refusing"), SP_ERROR);
    EXPECT_FALSE(file_exists(folder_ + "/out/refused.pdf"));
}

} // namespace
