// The plotter files of the shared corpus: every one through the bridge, the plotter-unit extremes
// against hp2xx's "Coordinate range", and the drawing against hp2xx's own rendering (skipped,
// saying why, without the corpus or hp2xx).
#include "hpgl_normalise.h"
#include "modules_test_support.h"

#include "hpgl_interpreter.h"

#include <format_modules/metafile_module.h>
#include <formats/image_file_services.h>
#include <kinemo_testing_ui.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path Corpus()
{
    const char* root = std::getenv("KINEMO_TESTDATA");
    return root ? fs::path(root) / "hpgl" : fs::path();
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The MANIFEST's hp2xx ranges: "range (x0,y0)-(x1,y1)" on a file's row, in whole or decimal
// plotter units.
struct Range
{
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool decimal = false;
};

std::map<std::string, Range> ManifestRanges()
{
    std::map<std::string, Range> ranges;
    const char* root = std::getenv("KINEMO_TESTDATA");
    std::ifstream in(fs::path(root ? root : "") / "MANIFEST.md");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("| hpgl/", 0) != 0)
            continue;
        size_t end = line.find(' ', 2);
        std::string name = line.substr(2 + 5, end - 7);
        size_t at = line.find("range (");
        Range r;
        if (at == std::string::npos || std::sscanf(line.c_str() + at, "range (%lf,%lf)-(%lf,%lf)",
                                                   &r.x0, &r.y0, &r.x1, &r.y1) != 4)
            continue;
        const std::string text = line.substr(at, line.find(')', line.find(")-(", at) + 3) - at);
        r.decimal = text.find('.') != std::string::npos;
        ranges[name] = r;
    }
    return ranges;
}

// Width and height of a PNG file from its header; false when it is none.
bool PngSize(const std::string& path, int* width, int* height)
{
    std::string bytes = ReadText(path);
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0)
        return false;
    auto big = [&](size_t at) {
        return int(uint8_t(bytes[at]) << 24 | uint8_t(bytes[at + 1]) << 16 |
                   uint8_t(bytes[at + 2]) << 8 | uint8_t(bytes[at + 3]));
    };
    *width = big(16);
    *height = big(20);
    return *width > 0 && *height > 0;
}

struct Ink
{
    int width = 0, height = 0;
    std::vector<uint8_t> on;
    bool At(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < width && y < height && on[size_t(y) * width + x];
    }
    RECT Bounds() const
    {
        RECT r{width, height, -1, -1};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (At(x, y))
                    r = RECT{std::min<LONG>(r.left, x), std::min<LONG>(r.top, y),
                             std::max<LONG>(r.right, x), std::max<LONG>(r.bottom, y)};
        return r;
    }
    // The usual width of a line: the commonest length of the ink's short runs along rows and
    // columns (hp2xx draws its pens some pixels wide, this filter one).
    int Stroke() const
    {
        std::vector<long> lengths(17, 0);
        auto count = [&](bool rows) {
            const int outer = rows ? height : width, inner = rows ? width : height;
            for (int o = 0; o < outer; ++o) {
                int run = 0;
                for (int i = 0; i <= inner; ++i) {
                    if (i < inner && (rows ? At(i, o) : At(o, i))) {
                        ++run;
                        continue;
                    }
                    if (run > 0 && run < 17)
                        ++lengths[size_t(run)];
                    run = 0;
                }
            }
        };
        count(true);
        count(false);
        return int(std::max_element(lengths.begin() + 1, lengths.end()) - lengths.begin());
    }
};

// hp2xx's "pbm" output: a bitmap (P4), or a colour pixmap (P6, maximum 255) when the file sets
// pen colours; ink is what is not white.
bool ReadPbm(const std::string& path, Ink* ink)
{
    std::string bytes = ReadText(path);
    std::istringstream in(bytes);
    std::string magic;
    int maximum = 1;
    in >> magic >> ink->width >> ink->height;
    if (magic == "P6")
        in >> maximum;
    if ((magic != "P4" && !(magic == "P6" && maximum == 255)) || !in || ink->width <= 0 ||
        ink->height <= 0 || ink->width > 20000 || ink->height > 20000)
        return false;
    size_t at = size_t(in.tellg()) + 1;
    const bool colour = magic == "P6";
    size_t stride = colour ? size_t(ink->width) * 3 : size_t(ink->width + 7) / 8;
    if (bytes.size() < at + stride * size_t(ink->height))
        return false;
    ink->on.assign(size_t(ink->width) * ink->height, 0);
    for (int y = 0; y < ink->height; ++y)
        for (int x = 0; x < ink->width; ++x) {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.data()) + at + stride * y;
            ink->on[size_t(y) * ink->width + x] =
                colour ? (p[3 * x] & p[3 * x + 1] & p[3 * x + 2]) != 255
                       : (p[x / 8] >> (7 - x % 8)) & 1;
        }
    return true;
}

// The box of the ink's centre lines: its box less half a line on each side.
RECT CentreBounds(const Ink& ink)
{
    RECT r = ink.Bounds();
    const LONG half = (ink.Stroke() - 1) / 2;
    if (r.right - r.left > 2 * half && r.bottom - r.top > 2 * half)
        r = RECT{r.left + half, r.top + half, r.right - half, r.bottom - half};
    return r;
}

// The share of a's ink that has b's ink within two pixels once the boxes of both drawings'
// centre lines coincide.
double Covered(const Ink& a, const Ink& b)
{
    RECT ra = CentreBounds(a), rb = CentreBounds(b);
    double sx = double(rb.right - rb.left) / std::max<LONG>(1, ra.right - ra.left);
    double sy = double(rb.bottom - rb.top) / std::max<LONG>(1, ra.bottom - ra.top);
    long total = 0, near = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            if (!a.At(x, y))
                continue;
            ++total;
            int bx = int(rb.left + (x - ra.left) * sx + 0.5);
            int by = int(rb.top + (y - ra.top) * sy + 0.5);
            bool found = false;
            for (int dy = -2; dy <= 2 && !found; ++dy)
                for (int dx = -2; dx <= 2 && !found; ++dx)
                    found = b.At(bx + dx, by + dy);
            near += found;
        }
    return total ? double(near) / total : 1.0;
}

class HpglCorpus : public formats_test::PaliskTest
{
};

// hp2xx's PNG of the file, the size the comparison renders at, and its pixels (through its PBM
// of the same drawing, whose rows are padded to whole bytes: cut to the PNG's width); with
// range, its log's "Coordinate range" too.
bool Hp2xxInk(const std::string& file, Ink* ink, Range* range = nullptr)
{
    const std::string stem =
        (fs::temp_directory_path() / ("kinemo-hp2xx-" + std::to_string(getpid()))).string();
    int width = 0, height = 0;
    const bool made = formats_test::RunProgram(
                          {"/usr/bin/hp2xx", "-q", "-m", "png", "-f", stem + ".png", file}) == 0 &&
                      PngSize(stem + ".png", &width, &height) &&
                      formats_test::RunProgram({"/usr/bin/hp2xx", "-m", "pbm", "-l", stem + ".log",
                                                "-f", stem + ".pbm", file}) == 0;
    Ink padded;
    const bool read = made && ReadPbm(stem + ".pbm", &padded);
    const std::string log = ReadText(stem + ".log");
    std::remove((stem + ".png").c_str());
    std::remove((stem + ".pbm").c_str());
    std::remove((stem + ".log").c_str());
    if (!read || padded.width < width || padded.height != height)
        return false;
    ink->width = width;
    ink->height = height;
    ink->on.assign(size_t(width) * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ink->on[size_t(y) * width + x] = padded.At(x, y);
    if (range) {
        const size_t at = log.rfind("Coordinate range: (");
        if (at == std::string::npos ||
            std::sscanf(log.c_str() + at, "Coordinate range: (%lf, %lf) ... (%lf, %lf)", &range->x0,
                        &range->y0, &range->x1, &range->y1) != 4)
            return false;
        range->decimal = true;
    }
    return true;
}

// One run of the filter's interpreter over plotter text.
hpgl::RunResult Import(const std::string& text, std::vector<uint8_t>& prefs)
{
    hpgl::InitialiseBlock(prefs.data());
    hpgl::SetMessageSink([](unsigned, const char*) {});
    hpgl::MemorySource source(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return hpgl::RunImport(source, prefs.data());
}

// The box as the filter hands it over: ordered and widened by 25, so that lines on its edges
// stay in.
RECT Widened(const RECT& box)
{
    return RECT{std::min(box.left, box.right) - 25, std::min(box.top, box.bottom) - 25,
                std::max(box.left, box.right) + 25, std::max(box.top, box.bottom) + 25};
}

// The ink of a rendered picture: what is not (nearly) white.
Ink InkOf(const modules_test::Picture& picture)
{
    Ink ink{picture.width, picture.height,
            std::vector<uint8_t>(size_t(picture.width) * picture.height)};
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            ink.on[size_t(y) * picture.width + x] =
                picture.At(x, y, 0) + picture.At(x, y, 1) + picture.At(x, y, 2) < 3 * 250;
    return ink;
}

// The filter's drawing of text rendered at the size of hp2xx's.
bool OurInk(const std::string& text, int width, int height, Ink* ink)
{
    std::vector<uint8_t> prefs(hpgl::block::kSize);
    hpgl::RunResult run = Import(text, prefs);
    if (run.code != 0 || !run.metafile)
        return false;
    MetafilePicture picture;
    picture.handle = run.metafile;
    picture.box = Widened(run.box);
    MemoryHandle image = nullptr;
    const bool rendered =
        RenderMetafile(picture, width, height, false, &image, nullptr) == VE_SUCCESS;
    DeleteMetaFile(run.metafile);
    if (!rendered)
        return false;
    modules_test::Picture ours = modules_test::PictureOfDib(image);
    PLK_GlobalFree(image, __FILE__, __LINE__);
    *ink = InkOf(ours);
    return ours.width == width && ours.height == height;
}

// Text written where hp2xx can read it, removed when the object goes.
struct ScratchFile
{
    std::string path;
    ScratchFile(const std::string& name, const std::string& text)
        : path((fs::temp_directory_path() / (name + "-" + std::to_string(getpid()) + ".hp"))
                   .string())
    {
        std::ofstream(path, std::ios::binary) << text;
    }
    ~ScratchFile() { std::remove(path.c_str()); }
};

using namespace hpgl_normalise;

TEST(HpglNormalise, TakesOutWhatItIsToldAndNothingElse)
{
    struct Case
    {
        const char* text;
        unsigned strip;
        const char* expected;
    };
    const Case cases[] = {
        // Label text is not read as instructions, up to the terminator DT sets.
        {"IN;LBPW PD SP\3PD1,2;", kLabels | kPenWidths, "IN;PD1,2;"},
        {"DT#;LBa;PW1#PW0.5;PA0,0", kLabels | kPenWidths, "DT#;PA0,0"},
        {"SP1PW 0.35,1\nPD0,0", kPenWidths, "SP1PD0,0"},
        {"PW0.35;PD0,0", kLabels, "PW0.35;PD0,0"},
        {"FT3,80,30;RR1,2;FP1;RF2,8,4,0;", kSolidFills | kFillMethod, "FT;RR1,2;FP0;"},
        {"IN;PS4000,2000;IN\n", kPaperPoints | kPaperSize,
         "IP0,0,10365,7962;IN;IP0,0,10365,7962;IN\nIP0,0,10365,7962;"},
        {"BLtext XT\3PB;XT;PA1,1", kLabels | kTicks, "PA1,1"},
        {"SM*;PA1,1;SM;PD", kSymbols, "PA1,1;PD"},
        {"BZ1,2,3,4,5,6,7,8,9,10,11,12;", kCurves, "PD1,2,5,6,11,12;"},
        {"\33.@1;2:IWPG;IN", kWindow | kPages, "\33.@1;2:IN"},
        {"COPW in a comment;PW1", kPenWidths, "COPW in a comment;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Normalise(c.text, c.strip), c.expected) << c.text;
}

TEST_F(HpglCorpus, EveryFileImportsAndMatchesHp2xx)
{
    const fs::path corpus = Corpus();
    if (corpus.empty() || !fs::exists(corpus))
        GTEST_SKIP() << "the shared corpus (KINEMO_TESTDATA/hpgl) is missing";
    const bool oracle = fs::exists("/usr/bin/hp2xx");
    const std::map<std::string, Range> ranges = ManifestRanges();
    // What each file's copy leaves out, the same on both sides, so that the geometry can be
    // compared; a file not listed goes as it stands. hp2xx draws pen widths, dash patterns, hatch
    // spacing, clipping, rotation and symbols; this filter's pens are one pixel wide and solid
    // unless LT, its hatches are the DC's, IW and RO have no effect and SM only stores its
    // character. Labels are hp2xx's strokes against the system's fonts. PG: the pages drawn over
    // each other, as this filter draws them. hp2xx fills even-odd whatever FP asks, and its range
    // holds the page PS sets.
    const std::map<std::string, unsigned> strip = {
        {"hp2xx/acad.hp", kPages},
        {"hp2xx/at.hpg", kPaperSize},
        {"hp2xx/bz.hp", kCurves | kPaperSize},
        {"hp2xx/charsize.hp", kLabels | kPenWidths},
        {"hp2xx/ci.hp", kPenWidths},
        {"hp2xx/cp.hp", kLabels | kTicks},
        {"hp2xx/di.hp", kLabels},
        {"hp2xx/dv.hpg", kLabels},
        {"hp2xx/fill.plt", kWindow | kSolidFills | kFillMethod | kLabels | kPaperSize},
        {"hp2xx/ft.hp", kSolidFills},
        {"hp2xx/iw.hp", kWindow | kPaperSize},
        {"hp2xx/la.hp", kPenWidths},
        {"hp2xx/lo.hp", kLabels},
        {"hp2xx/lt.hp", kLineTypes},
        {"hp2xx/pages.hp", kPages | kLabels},
        {"hp2xx/pw.hpg", kPenWidths | kWindow | kLineTypes},
        {"hp2xx/rf.plt", kSolidFills},
        {"hp2xx/spectrum.plt", kRotation | kLabels},
        {"hp2xx/symbols.hp", kSymbols},
        {"hp2xx/thick.hp", kPenWidths | kLineTypes},
        {"hp2xx/ul.hp", kLineTypes | kLabels | kPaperSize},
        {"hp2xx/win_1.hp", kLabels},
        {"vk2bea/HP8595E-FM.hpgl", kLabels},
        {"vk2bea/tektronix.hpgl", kLabels | kPaperPoints},
        {"vk2bea/R+S-analyzer.hpgl", kLabels | kPaperPoints},
        {"vk2bea/hp.hpgl", kPaperPoints},
        {"hp2xx/arcs.hp", kPaperPoints},
    };
    // Left out of the drawing comparison.
    const std::map<std::string, std::string> drawingDiffers = {
        {"hp2xx/dt.plt", "labels only (the bridge's test compares their ink box)"},
        {"hp2xx/di.hp", "labels only (the bridge's test compares their ink box)"},
        {"hp2xx/dv.hpg", "labels only (the bridge's test compares their ink box)"},
        {"hp2xx/pm.hp", "hp2xx leaves a subpolygon that PM1 ends open: EP draws three sides of "
                        "the outer square and FP fills only the inner subpolygons; this filter "
                        "closes it as PM1 says"},
    };
    // Files whose box is compared with the range hp2xx reports for the same copy, run now: the
    // MANIFEST gives none, or one of the file as it stands (labels, pen-up moves, the page).
    const std::map<std::string, std::string> rangeOfCopy = {
        {"hp2xx/acad.hp", "no MANIFEST range"},
        {"hp2xx/iw.hp", "no MANIFEST range; hp2xx counts the PS page"},
        {"hp2xx/pages.hp", "no MANIFEST range"},
        {"hp2xx/spectrum.plt", "no MANIFEST range"},
        {"hp2xx/symbols.hp", "no MANIFEST range"},
        {"hp2xx/at.hpg", "hp2xx counts the PS page"},
        {"hp2xx/bz.hp", "hp2xx counts the PS page"},
        {"hp2xx/fill.plt", "hp2xx counts the PS page and the labels"},
        {"hp2xx/ul.hp", "hp2xx counts the PS page and the labels"},
        {"hp2xx/pw.hpg", "the IW window"},
        {"hp2xx/charsize.hp", "labels"},
        {"hp2xx/lo.hp", "labels"},
        {"hp2xx/win_1.hp", "labels"},
        {"vk2bea/HP8595E-FM.hpgl", "labels"},
        {"vk2bea/hp.hpgl", "hp2xx's own default P1/P2"},
        {"vk2bea/R+S-analyzer.hpgl", "hp2xx's own default P1/P2"},
        {"vk2bea/tektronix.hpgl", "hp2xx's own default P1/P2"},
    };
    // Boxes compared with no range, and why.
    const std::map<std::string, std::string> rangeDiffers = {
        {"hp2xx/arcs.hp", "an arc grows this filter's box by its circle's whole square (AA0,0,-90 "
                          "reaches x = -100), hp2xx's range by the arc"},
        {"hp2xx/ew.hpg", "an edged wedge grows this filter's box by its circle's whole square"},
        {"hp2xx/fwedges.plt", "a wedge grows this filter's box by its circle's whole square "
                              "(y = -50), hp2xx's range by the wedge"},
        {"hp2xx/cp.hp", "no MANIFEST range; hp2xx counts a pen-down dot (PD at the pen), this "
                        "filter draws nothing for a point on the one before"},
        {"hp2xx/dt.plt", "labels only"},
        {"hp2xx/dv.hpg", "labels only"},
        {"hp2xx/di.hp", "labels only, no MANIFEST range"},
    };
    int files = 0, ranged = 0, drawn = 0;
    for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
        if (!entry.is_regular_file() || entry.path().filename() == "readme")
            continue;
        const std::string name = fs::relative(entry.path(), corpus).string();
        SCOPED_TRACE(name);
        ++files;
        const std::string text = ReadText(entry.path());
        std::vector<uint8_t> prefs(hpgl::block::kSize);
        hpgl::RunResult run = Import(text, prefs);
        ASSERT_EQ(run.code, 0u);
        ASSERT_NE(run.metafile, nullptr);
        DeleteMetaFile(run.metafile);
        // Plotter y is turned in the box; a decimal range is whole units apart at most.
        auto expectRange = [&](const RECT& box, const Range& r) {
            const double slack = r.decimal ? 1.0 : 0.0;
            EXPECT_NEAR(box.left, r.x0, slack);
            EXPECT_NEAR(box.right, r.x1, slack);
            EXPECT_NEAR(-box.bottom, r.y0, slack);
            EXPECT_NEAR(-box.top, r.y1, slack);
            ++ranged;
        };
        auto range = ranges.find(name);
        if (range != ranges.end() && !rangeDiffers.count(name) && !rangeOfCopy.count(name))
            expectRange(run.box, range->second);
        if (!oracle || (drawingDiffers.count(name) && !rangeOfCopy.count(name)))
            continue;
        auto how = strip.find(name);
        const std::string compared = Normalise(text, how == strip.end() ? 0 : how->second);
        ScratchFile copy("kinemo-hpgl-copy", compared);
        Ink theirs, mine;
        Range theirRange;
        ASSERT_TRUE(Hp2xxInk(copy.path, &theirs, &theirRange));
        std::vector<uint8_t> again(hpgl::block::kSize);
        hpgl::RunResult ours = Import(compared, again);
        ASSERT_EQ(ours.code, 0u);
        DeleteMetaFile(ours.metafile);
        if (rangeOfCopy.count(name))
            expectRange(ours.box, theirRange);
        if (drawingDiffers.count(name))
            continue;
        ASSERT_TRUE(OurInk(compared, theirs.width, theirs.height, &mine))
            << theirs.width << " x " << theirs.height;
        // Both drawings hold ink: an empty pair proves nothing.
        EXPECT_NE(std::count(theirs.on.begin(), theirs.on.end(), 1), 0);
        EXPECT_NE(std::count(mine.on.begin(), mine.on.end(), 1), 0);
        const double ourShare = Covered(mine, theirs), theirShare = Covered(theirs, mine);
        EXPECT_GE(ourShare, 0.95) << "ours in theirs";
        EXPECT_GE(theirShare, 0.95) << "theirs in ours";
        std::printf("%-26s %.3f of ours near theirs, %.3f of theirs near ours\n", name.c_str(),
                    ourShare, theirShare);
        ++drawn;
    }
    EXPECT_GT(files, 30);
    std::printf("%d files, %d ranges compared, %d drawings compared\n", files, ranged, drawn);
}

// Every file of the corpus as the program opens it: through the catalogue, the bridge and the
// built HpglImport, at the size the bridge's rule gives the filter's box.
class HpglCorpusThroughTheBridge : public modules_test::ModulesTest
{
};

TEST_F(HpglCorpusThroughTheBridge, EveryFileOpens)
{
    const fs::path corpus = Corpus();
    if (corpus.empty() || !fs::exists(corpus))
        GTEST_SKIP() << "the shared corpus (KINEMO_TESTDATA/hpgl) is missing";
    fs::create_directories(File("filters"));
    fs::copy_file(HPGL_IMPORT_MODULE, File("filters/HpglImport.so"),
                  fs::copy_options::overwrite_existing);
    // The catalogue lists the filter it finds in the program folder when it is made.
    m_catalogue = std::make_unique<CAppFilterCatalogue>();
    ASSERT_EQ(m_catalogue->SetFolderSource(m_profile.get()), VE_SUCCESS);
    ASSERT_EQ(m_catalogue->Init(kAppFileTypes, kAppFileTypeCount, 0, nullptr, nullptr), VE_SUCCESS);
    CImageFileServices services;
    services.SetCatalogue(m_catalogue.get());
    // The filter's paper-size dialog comes up before each import: OK.
    kinemo::testing::ScopedDialogScript script(
        [](HWND dialog) { SendMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0); });
    // Files of labels only, and a character cell of theirs in plotter units (SR1,2 on a P1/P2
    // of 10160 x 7620; SI .3,.5): where their ink lies against hp2xx's. dv.hpg is not among
    // them: DV (vertical stacking) is no instruction of this filter's, and its CR returns to
    // the point DI, DR or the last line set (here the origin), not to the label's start.
    const std::map<std::string, double> labelsOnly = {
        {"hp2xx/dt.plt", 1.5 * 101.6},
        {"hp2xx/di.hp", 1.5 * 120},
    };
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
        if (!entry.is_regular_file() || entry.path().filename() == "readme")
            continue;
        const std::string name = fs::relative(entry.path(), corpus).string();
        SCOPED_TRACE(name);
        ++files;
        // The catalogue knows plotter files by .plt.
        const std::string copy = File("plot" + std::to_string(files) + ".plt");
        fs::copy_file(entry.path(), copy, fs::copy_options::overwrite_existing);
        const std::string text = ReadText(entry.path());
        std::vector<uint8_t> prefs(hpgl::block::kSize);
        hpgl::RunResult run = Import(text, prefs);
        ASSERT_EQ(run.code, 0u);
        DeleteMetaFile(run.metafile);
        // The filter's box in plotter units; 936 units an inch become 96 pixels.
        const RECT widened = Widened(run.box);
        const int64_t left = widened.left, right = widened.right;
        const int64_t top = widened.top, bottom = widened.bottom;
        MemoryHandle dib = nullptr;
        ImageFileDescription description = {};
        try {
            services.ReadImageFile(copy.c_str(), 0, 0, description, &dib, nullptr);
        } catch (VeloqErrorCode code) {
            ADD_FAILURE() << "the bridge answered " << code;
            continue;
        }
        modules_test::Picture picture = modules_test::PictureOfDib(dib);
        PLK_GlobalFree(dib, __FILE__, __LINE__);
        EXPECT_EQ(picture.width, int((right * 96 - left * 96) / 936));
        EXPECT_EQ(picture.height, int((bottom * 96 - top * 96) / 936));
        const Ink mine = InkOf(picture);
        EXPECT_NE(std::count(mine.on.begin(), mine.on.end(), 1), 0) << name << ": something drawn";
        auto cell = labelsOnly.find(name);
        if (cell == labelsOnly.end() || !fs::exists("/usr/bin/hp2xx"))
            continue;
        // Where the text is, in plotter units: ours from the picture's box, hp2xx's from the
        // range its picture spans (plotter y up).
        Ink theirs;
        Range range;
        ASSERT_TRUE(Hp2xxInk(entry.path().string(), &theirs, &range));
        const RECT a = mine.Bounds(), b = theirs.Bounds();
        const double ux = double(right - left) / picture.width;
        const double uy = double(bottom - top) / picture.height;
        const double ours[4] = {left + (a.left + 0.5) * ux, -(top + (a.bottom + 0.5) * uy),
                                left + (a.right + 0.5) * ux, -(top + (a.top + 0.5) * uy)};
        const double tx = (range.x1 - range.x0) / std::max(1, theirs.width - 1);
        const double ty = (range.y1 - range.y0) / std::max(1, theirs.height - 1);
        const double hers[4] = {range.x0 + b.left * tx, range.y1 - b.bottom * ty,
                                range.x0 + b.right * tx, range.y1 - b.top * ty};
        // Text in a system face at the file's character height runs up to half as long as
        // hp2xx's strokes (a cell of 1.5 character widths each) and no longer: ours lies within
        // hp2xx's box grown by a cell and spans at least 40 % of it each way.
        const double grow = cell->second;
        EXPECT_GE(ours[0], hers[0] - grow);
        EXPECT_GE(ours[1], hers[1] - grow);
        EXPECT_LE(ours[2], hers[2] + grow);
        EXPECT_LE(ours[3], hers[3] + grow);
        EXPECT_GE(ours[2] - ours[0], 0.4 * (hers[2] - hers[0]));
        EXPECT_GE(ours[3] - ours[1], 0.4 * (hers[3] - hers[1]));
        std::printf("%s: text at %.0f,%.0f-%.0f,%.0f, hp2xx's at %.0f,%.0f-%.0f,%.0f\n",
                    name.c_str(), ours[0], ours[1], ours[2], ours[3], hers[0], hers[1], hers[2],
                    hers[3]);
    }
    EXPECT_GT(files, 30);
}

} // namespace
