// The plotter files of the shared corpus: every one through the bridge, the plotter-unit extremes
// against hp2xx's "Coordinate range", and the drawing against hp2xx's own rendering (skipped,
// saying why, without the corpus or hp2xx).
#include "modules_test_support.h"

#include "hpgl_interpreter.h"

#include <format_modules/metafile_module.h>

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

// The MANIFEST's hp2xx ranges: "range (x0,y0)-(x1,y1)" on a file's row.
std::map<std::string, RECT> ManifestRanges()
{
    std::map<std::string, RECT> ranges;
    const char* root = std::getenv("KINEMO_TESTDATA");
    std::ifstream in(fs::path(root ? root : "") / "MANIFEST.md");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("| hpgl/", 0) != 0)
            continue;
        size_t end = line.find(' ', 2);
        std::string name = line.substr(2 + 5, end - 7);
        size_t at = line.find("range (");
        long x0, y0, x1, y1;
        if (at != std::string::npos &&
            std::sscanf(line.c_str() + at, "range (%ld,%ld)-(%ld,%ld)", &x0, &y0, &x1, &y1) == 4)
            ranges[name] = RECT{int(x0), int(y0), int(x1), int(y1)};
    }
    return ranges;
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

TEST_F(HpglCorpus, EveryFileImportsAndMatchesHp2xx)
{
    const fs::path corpus = Corpus();
    if (corpus.empty() || !fs::exists(corpus))
        GTEST_SKIP() << "the shared corpus (KINEMO_TESTDATA/hpgl) is missing";
    const bool oracle = fs::exists("/usr/bin/hp2xx");
    const std::map<std::string, RECT> ranges = ManifestRanges();
    // hp2xx counts pen-up moves and the scaled window in its range, or draws what this filter
    // leaves out (text as strokes, IW clipping, several pages): these files are compared with
    // hp2xx only as far as said here.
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
    };
    const std::map<std::string, std::string> drawingDiffers = {
        {"hp2xx/acad.hp", "two pages"},
        {"hp2xx/pages.hp", "three pages"},
        {"hp2xx/charsize.hp", "labels"},
        {"hp2xx/cp.hp", "labels"},
        {"hp2xx/di.hp", "labels"},
        {"hp2xx/dt.plt", "labels"},
        {"hp2xx/dv.hpg", "labels"},
        {"hp2xx/lo.hp", "labels"},
        {"hp2xx/ul.hp", "labels"},
        {"hp2xx/symbols.hp", "symbol mode"},
        {"hp2xx/iw.hp", "IW clipping"},
        {"hp2xx/fill.plt", "IW clipping"},
        {"hp2xx/spectrum.plt", "labels"},
        {"vk2bea/HP8595E-FM.hpgl", "labels"},
        {"hp2xx/rf.plt", "raster fill"},
        {"vk2bea/tektronix.hpgl", "labels"},
        {"vk2bea/R+S-analyzer.hpgl", "labels"},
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
    int files = 0;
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
        auto range = ranges.find(name);
        if (range != ranges.end() && !rangeDiffers.count(name)) {
            // Plotter y is turned in the box.
            EXPECT_EQ(run.box.left, range->second.left);
            EXPECT_EQ(run.box.right, range->second.right);
            EXPECT_EQ(-run.box.bottom, range->second.top);
            EXPECT_EQ(-run.box.top, range->second.bottom);
        }
        if (oracle && !drawingDiffers.count(name)) {
            const std::string pbm =
                (fs::temp_directory_path() / ("kinemo-hp2xx-" + std::to_string(getpid()) + ".pbm"))
                    .string();
            ASSERT_EQ(formats_test::RunProgram(
                          {"/usr/bin/hp2xx", "-q", "-m", "pbm", "-f", pbm, entry.path().string()}),
                      0u);
            Ink theirs;
            ASSERT_TRUE(ReadPbm(pbm, &theirs));
            std::remove(pbm.c_str());
            MetafilePicture picture;
            picture.handle = run.metafile;
            picture.box = run.box;
            MemoryHandle image = nullptr;
            ASSERT_EQ(RenderMetafile(picture, theirs.width, theirs.height, false, &image, nullptr),
                      VE_SUCCESS)
                << theirs.width << " x " << theirs.height;
            modules_test::Picture ours = modules_test::PictureOfDib(image);
            PLK_GlobalFree(image, __FILE__, __LINE__);
            Ink mine{ours.width, ours.height,
                     std::vector<uint8_t>(size_t(ours.width) * ours.height)};
            for (int y = 0; y < ours.height; ++y)
                for (int x = 0; x < ours.width; ++x)
                    mine.on[size_t(y) * ours.width + x] =
                        ours.At(x, y, 0) + ours.At(x, y, 1) + ours.At(x, y, 2) < 3 * 250;
            EXPECT_GE(Covered(mine, theirs), 0.95) << "ours in theirs";
            EXPECT_GE(Covered(theirs, mine), 0.95) << "theirs in ours";
        }
        DeleteMetaFile(run.metafile);
    }
    EXPECT_GT(files, 30);
}

} // namespace
