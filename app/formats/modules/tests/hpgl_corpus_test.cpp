// The plotter files of the shared corpus: every one through the bridge, the plotter-unit extremes
// against hp2xx's "Coordinate range", and the drawing against hp2xx's own rendering (skipped,
// saying why, without the corpus or hp2xx).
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

// The plotter file without its labels (LB up to the label terminator, DT followed): what is
// compared where the MANIFEST says to compare geometry, not glyphs.
std::string WithoutLabels(const std::string& text)
{
    std::string out;
    char terminator = 3;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == 'D' && i + 2 < text.size() && text[i + 1] == 'T') {
            terminator = text[i + 2] == ';' ? char(3) : text[i + 2];
        } else if (c == 'L' && i + 1 < text.size() && text[i + 1] == 'B') {
            size_t stop = text.find(terminator, i + 2);
            i = stop == std::string::npos ? text.size() : stop;
            continue;
        }
        out += c;
    }
    return out;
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
};

bool ReadPbm(const std::string& path, Ink* ink)
{
    std::string bytes = ReadText(path);
    std::istringstream in(bytes);
    std::string magic;
    in >> magic >> ink->width >> ink->height;
    if (magic != "P4" || ink->width <= 0 || ink->height <= 0)
        return false;
    size_t at = size_t(in.tellg()) + 1;
    size_t stride = size_t(ink->width + 7) / 8;
    if (bytes.size() < at + stride * size_t(ink->height))
        return false;
    ink->on.assign(size_t(ink->width) * ink->height, 0);
    for (int y = 0; y < ink->height; ++y)
        for (int x = 0; x < ink->width; ++x)
            ink->on[size_t(y) * ink->width + x] =
                (uint8_t(bytes[at + stride * y + x / 8]) >> (7 - x % 8)) & 1;
    return true;
}

// The share of a's ink that has b's ink within two pixels once both ink boxes coincide.
double Covered(const Ink& a, const Ink& b)
{
    RECT ra = a.Bounds(), rb = b.Bounds();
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
// of the same drawing, whose rows are padded to whole bytes: cut to the PNG's width).
bool Hp2xxInk(const std::string& file, Ink* ink)
{
    const std::string stem =
        (fs::temp_directory_path() / ("kinemo-hp2xx-" + std::to_string(getpid()))).string();
    int width = 0, height = 0;
    const bool made = formats_test::RunProgram(
                          {"/usr/bin/hp2xx", "-q", "-m", "png", "-f", stem + ".png", file}) == 0 &&
                      PngSize(stem + ".png", &width, &height) &&
                      formats_test::RunProgram(
                          {"/usr/bin/hp2xx", "-q", "-m", "pbm", "-f", stem + ".pbm", file}) == 0;
    Ink padded;
    const bool read = made && ReadPbm(stem + ".pbm", &padded);
    std::remove((stem + ".png").c_str());
    std::remove((stem + ".pbm").c_str());
    if (!read || padded.width < width || padded.height != height)
        return false;
    ink->width = width;
    ink->height = height;
    ink->on.assign(size_t(width) * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ink->on[size_t(y) * width + x] = padded.At(x, y);
    return true;
}

TEST_F(HpglCorpus, EveryFileImportsAndMatchesHp2xx)
{
    const fs::path corpus = Corpus();
    if (corpus.empty() || !fs::exists(corpus))
        GTEST_SKIP() << "the shared corpus (KINEMO_TESTDATA/hpgl) is missing";
    const bool oracle = fs::exists("/usr/bin/hp2xx");
    const std::map<std::string, Range> ranges = ManifestRanges();
    // hp2xx counts pen-up moves and the scaled window in its range, or labels this filter
    // measures otherwise: these files' boxes are not compared with its range.
    const std::map<std::string, std::string> rangeDiffers = {
        {"hp2xx/arcs.hp", "SC window"},
        {"hp2xx/at.hpg", "pen-up moves"},
        {"hp2xx/bz.hp", "pen-up moves"},
        {"hp2xx/charsize.hp", "labels"},
        {"hp2xx/dt.plt", "labels"},
        {"hp2xx/dv.hpg", "labels"},
        {"hp2xx/ew.hpg", "SC window"},
        {"hp2xx/fill.plt", "IW window"},
        {"hp2xx/fwedges.plt", "pen-up moves"},
        {"hp2xx/lo.hp", "labels"},
        {"hp2xx/pw.hpg", "IW window"},
        {"hp2xx/ul.hp", "labels"},
        {"hp2xx/win_1.hp", "labels"},
        {"vk2bea/HP8595E-FM.hpgl", "labels"},
        {"vk2bea/hp.hpgl", "SC window"},
        {"vk2bea/tektronix.hpgl", "SC window"},
        {"vk2bea/R+S-analyzer.hpgl", "box clamped to 16 bits"},
    };
    // Files whose labels are left out of the drawing comparison (on both sides): hp2xx draws
    // text as its own strokes, this filter in the system's fonts.
    const std::map<std::string, std::string> labelsLeftOut = {
        {"hp2xx/di.hp", "labels"},
        {"hp2xx/dv.hpg", "labels"},
        {"hp2xx/lo.hp", "labels"},
        {"hp2xx/win_1.hp", "labels"},
        {"vk2bea/HP8595E-FM.hpgl", "MANIFEST: geometry, not glyphs"},
        {"vk2bea/tektronix.hpgl", "labels"},
        {"vk2bea/R+S-analyzer.hpgl", "labels"},
    };
    const std::map<std::string, std::string> drawingDiffers = {
        {"hp2xx/acad.hp", "two pages"},
        {"hp2xx/pages.hp", "three pages"},
        {"hp2xx/symbols.hp", "symbol mode"},
        // Labels that move the pen (CP) or frame the drawing: nothing left to compare without
        // them, and hp2xx's strokes are not the system's fonts.
        {"hp2xx/cp.hp", "labels move the pen"},
        {"hp2xx/charsize.hp", "labels"},
        {"hp2xx/dt.plt", "labels"},
        {"hp2xx/ul.hp", "user line types"},
        {"hp2xx/spectrum.plt", "rotated subplots (RO)"},
        {"hp2xx/iw.hp", "IW clipping"},
        {"hp2xx/fill.plt", "IW clipping"},
        {"hp2xx/rf.plt", "raster fill"},
        // Pens are drawn one pixel wide whatever PW says; hp2xx draws their widths.
        {"hp2xx/ci.hp", "pen widths"},
        {"hp2xx/la.hp", "pen widths"},
        {"hp2xx/thick.hp", "pen widths"},
        {"hp2xx/pw.hpg", "pen widths"},
        {"hp2xx/colors.hp", "pen widths"},
        {"hp2xx/at.hpg", "pen widths"},
        {"hp2xx/lt.hp", "dash patterns"},
        {"hp2xx/ft.hp", "hatch spacing"},
        {"hp2xx/pm.hp", "hp2xx leaves FP unfilled"},
        {"hp2xx/bz.hp", "curves as straight segments"},
        {"hp2xx/ew.hpg", "isotropic SC"},
        {"hp2xx/arcs.hp", "SC window"},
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
        hpgl::InitialiseBlock(prefs.data());
        hpgl::SetMessageSink([](unsigned, const char*) {});
        hpgl::MemorySource source(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        hpgl::RunResult run = hpgl::RunImport(source, prefs.data());
        ASSERT_EQ(run.code, 0u);
        ASSERT_NE(run.metafile, nullptr);
        DeleteMetaFile(run.metafile);
        auto range = ranges.find(name);
        if (range != ranges.end() && !rangeDiffers.count(name)) {
            // Plotter y is turned in the box; a decimal range is whole units apart at most.
            const Range& r = range->second;
            const double slack = r.decimal ? 1.0 : 0.0;
            EXPECT_NEAR(run.box.left, r.x0, slack);
            EXPECT_NEAR(run.box.right, r.x1, slack);
            EXPECT_NEAR(-run.box.bottom, r.y0, slack);
            EXPECT_NEAR(-run.box.top, r.y1, slack);
            ++ranged;
        }
        if (!oracle || drawingDiffers.count(name))
            continue;
        // The same file for both sides: without labels where they are left out.
        std::string compared = text;
        std::string file = entry.path().string();
        if (labelsLeftOut.count(name)) {
            compared = WithoutLabels(text);
            file = (fs::temp_directory_path() /
                    ("kinemo-nolabels-" + std::to_string(getpid()) + ".hp"))
                       .string();
            std::ofstream(file, std::ios::binary) << compared;
        }
        Ink theirs;
        const bool made = Hp2xxInk(file, &theirs);
        if (file != entry.path().string())
            std::remove(file.c_str());
        ASSERT_TRUE(made);
        hpgl::InitialiseBlock(prefs.data());
        hpgl::MemorySource again(reinterpret_cast<const uint8_t*>(compared.data()),
                                 compared.size());
        hpgl::RunResult drawnRun = hpgl::RunImport(again, prefs.data());
        ASSERT_EQ(drawnRun.code, 0u);
        MetafilePicture picture;
        picture.handle = drawnRun.metafile;
        picture.box = drawnRun.box;
        MemoryHandle image = nullptr;
        ASSERT_EQ(RenderMetafile(picture, theirs.width, theirs.height, false, &image, nullptr),
                  VE_SUCCESS)
            << theirs.width << " x " << theirs.height;
        DeleteMetaFile(drawnRun.metafile);
        modules_test::Picture ours = modules_test::PictureOfDib(image);
        PLK_GlobalFree(image, __FILE__, __LINE__);
        ASSERT_EQ(ours.width, theirs.width);
        ASSERT_EQ(ours.height, theirs.height);
        Ink mine{ours.width, ours.height, std::vector<uint8_t>(size_t(ours.width) * ours.height)};
        for (int y = 0; y < ours.height; ++y)
            for (int x = 0; x < ours.width; ++x)
                mine.on[size_t(y) * ours.width + x] =
                    ours.At(x, y, 0) + ours.At(x, y, 1) + ours.At(x, y, 2) < 3 * 250;
        EXPECT_GE(Covered(mine, theirs), 0.95) << "ours in theirs";
        EXPECT_GE(Covered(theirs, mine), 0.95) << "theirs in ours";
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
        hpgl::InitialiseBlock(prefs.data());
        hpgl::SetMessageSink([](unsigned, const char*) {});
        hpgl::MemorySource source(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        hpgl::RunResult run = hpgl::RunImport(source, prefs.data());
        ASSERT_EQ(run.code, 0u);
        DeleteMetaFile(run.metafile);
        // The filter widens the ordered box by 25 units; 936 units an inch become 96 pixels.
        const int64_t left = std::min(run.box.left, run.box.right) - 25;
        const int64_t right = std::max(run.box.left, run.box.right) + 25;
        const int64_t top = std::min(run.box.top, run.box.bottom) - 25;
        const int64_t bottom = std::max(run.box.top, run.box.bottom) + 25;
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
        int ink = 0;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                ink += picture.At(x, y, 0) + picture.At(x, y, 1) + picture.At(x, y, 2) < 3 * 250;
        EXPECT_GT(ink, 0) << name << ": something drawn";
    }
    EXPECT_GT(files, 30);
}

} // namespace
