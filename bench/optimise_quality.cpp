// The optimisation job's pictures beside ImageMagick's and gifsicle's on the same true-colour
// frames (a photo pan, a sprite on a gradient, a flat interface with text; 640 x 480, 300
// frames unless KINEMO_BENCH_FRAMES says otherwise): PSNR and mean CIEDE2000 (Sharma, Wu and
// Dalal 2005) of the composed frames against the source, the file's bytes, the static pixels
// that change between frames although the source keeps them, and frames per second. One run
// each, one table. The programs run from the files their Debian packages installed; a missing
// one is reported as such.
#include <dialogs/export_job.h>

#include <formats/gif_format.h>
#include <gif_document.h>
#include <kinemo_desktop.h>
#include <model/frame.h>
#include <model/frame_set.h>
#include <palisk.h>
#include <palisk_guards.h>
#include <vdibcore/dib_layout.h>
#include <vdibcore/packed_dib.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Compares three ways of turning the same generated frames into an optimised GIF: the project's
// export job, ImageMagick and gifsicle. Frames makes each scene once and keeps it, so the tools
// are judged on identical pixels. Each benchmark writes its GIF to a scratch folder and times that
// work with its own clock. Measure then reads the file back, composes its frames and compares them
// with the source, and Report turns the outcome into counters or marks the run as skipped.
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr const char* kConvert = "/usr/bin/convert-im6.q16"; // imagemagick-6.q16
constexpr const char* kGifsicle = "/usr/bin/gifsicle";       // gifsicle

int FrameCount()
{
    const char* text = std::getenv("KINEMO_BENCH_FRAMES");
    const int count = text != nullptr ? std::atoi(text) : 300;
    // Text that is not a number reads as 0, so it falls back to 300, as do 1 and negative values;
    // at least two frames are needed to compare neighbours.
    return count > 1 ? count : 300;
}

using Frame = std::vector<uint32_t>; // 0xRRGGBB, rows from the top

// The values serve as benchmark arguments and as indexes into the three-entry cache in Frames, so
// a new scene needs room there too.
enum Scene
{
    kPhotoPan,
    kSprite,
    kInterface,
};

// The pixels depend only on the scene and the frame number, with no random input, so results can
// be compared between runs.
Frame MakeFrame(Scene scene, int f)
{
    Frame frame(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint32_t pixel = 0;
            switch (scene) {
            case kPhotoPan: {
                // A smooth, busy landscape moving one pixel a frame.
                const double u = (x + f) * 0.013, v = y * 0.017;
                // The amplitudes keep red within 40..200, green within 40..180 and blue within
                // 30..150, so the conversions to integers below cannot go negative or spill into
                // the next channel.
                const double r = 120 + 80 * std::sin(u * 1.7 + std::cos(v * 2.3));
                const double g = 110 + 70 * std::cos(u * 0.9 - v * 1.3);
                const double b = 90 + 60 * std::sin(v * 2.9 + u * 0.4);
                pixel = uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
                break;
            }
            case kSprite: {
                // A disc of radius 40 moves four pixels a frame and starts again after 120 frames.
                // Its centre stays within x = 80..556, so it is never cut off by the border.
                const bool sprite = std::hypot(x - (80 + (f * 4) % 480), y - 240) < 40;
                // The background does not depend on f, so only pixels the disc enters or leaves
                // change between frames. The gradient has far more than 256 colours, which forces
                // a real palette reduction.
                pixel = sprite ? 0xE03020u
                               : uint32_t(x * 255 / kWidth) << 16 |
                                     uint32_t(60 + y * 150 / kHeight) << 8 | 200u;
                break;
            }
            case kInterface: {
                // Flat panels, a caption bar and rows of "text" whose cursor line blinks.
                pixel = y < 24 ? 0x2050A0u : 0xECE9D8u;
                // Text rows fill every other band of 12 lines, and the remainder test darkens 5 of
                // 11 values to give letter-like specks.
                if (x > 20 && x < 620 && y > 40 && y < 460 && (y / 12) % 2 == 0 &&
                    ((x * 7 + y * 3) % 11) < 5)
                    pixel = 0x202020u;
                // The cursor is three pixels wide and is the only thing that moves here. It steps
                // 10 pixels a frame and returns after 40; at f = 5 it covers x = 81 to 83.
                if (y > 440 && y < 452 && x > 30 + (f % 40) * 10 && x < 34 + (f % 40) * 10)
                    pixel = 0x000000u;
                break;
            }
            }
            frame[size_t(y) * kWidth + size_t(x)] = pixel;
        }
    }
    return frame;
}

// Wraps the source frames as 24-bit pictures in a new frame set, which is the input the export job
// takes.
std::unique_ptr<CFrameSet> MakeAnimation(const std::vector<Frame>& frames)
{
    auto set = std::make_unique<CFrameSet>();
    set->SetSize(kWidth, kHeight);
    set->SetTransparentFlag(0);
    for (const Frame& pixels : frames) {
        CAnimFrame* frame = set->InsertFrames();
        MemoryHandle image = nullptr;
        NewDib(&image, kWidth, kHeight, 24, FALSE, 0, 0, 0, nullptr);
        {
            // The inner braces end this guard's life before the handle is passed to the frame.
            palisk::LockedBlock block(image, "bench");
            DibLayout layout;
            ReadDibLayout(block.data(), block.size(), DibCheck::Pixels, &layout);
            for (int y = 0; y < kHeight; ++y) {
                // Source rows run from the top and DIB rows from the bottom, so row 0 is written
                // last in memory.
                BYTE* row =
                    DibPixels(block.data(), layout) + uint64_t(kHeight - 1 - y) * layout.stride;
                for (int x = 0; x < kWidth; ++x) {
                    const uint32_t p = pixels[size_t(y) * kWidth + size_t(x)];
                    // A 24-bit DIB stores blue first; 0xE03020 becomes the bytes 20, 30, E0.
                    row[x * 3] = BYTE(p);
                    row[x * 3 + 1] = BYTE(p >> 8);
                    row[x * 3 + 2] = BYTE(p >> 16);
                }
            }
        }
        frame->SetLayerImageHandle(image);
    }
    return set;
}

// Converts an sRGB colour to CIELAB by way of linear light and XYZ, the space in which the colour
// difference below is defined.
void Lab(uint32_t rgb, double* l, double* a, double* b)
{
    auto linear = [](double c) {
        c /= 255;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const double r = linear(rgb >> 16 & 255), g = linear(rgb >> 8 & 255), bl = linear(rgb & 255);
    // Dividing by the white point brings white to about 1 on all three axes, so that greys come
    // out with a and b close to 0.
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * bl) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * bl;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * bl) / 1.08883;
    auto f = [](double t) {
        // The cube root is too steep near zero, so dark values use a straight line. Black gives 16
        // / 116 here, which makes its lightness exactly 0.
        return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
    };
    *l = 116 * f(y) - 16;
    *a = 500 * (f(x) - f(y));
    *b = 200 * (f(y) - f(z));
}

// Perceived difference between two 0xRRGGBB colours; 0 means equal, and larger values are easier
// to see.
double Ciede2000(uint32_t first, uint32_t second)
{
    double l1, a1, b1, l2, a2, b2;
    Lab(first, &l1, &a1, &b1);
    Lab(second, &l2, &a2, &b2);
    const double pi = 3.14159265358979323846;
    const double c1 = std::hypot(a1, b1), c2 = std::hypot(a2, b2), cm = (c1 + c2) / 2;
    // Stretches the a axis for weak colours: g is 0.5 at zero chroma and tends to 0 as chroma
    // grows.
    const double g = 0.5 * (1 - std::sqrt(std::pow(cm, 7) / (std::pow(cm, 7) + std::pow(25, 7))));
    const double ap1 = a1 * (1 + g), ap2 = a2 * (1 + g);
    const double cp1 = std::hypot(ap1, b1), cp2 = std::hypot(ap2, b2);
    auto hue = [&](double b, double ap) {
        // A pure grey has no hue; 0 stands in for it, and the mean hue further down depends on
        // that.
        if (b == 0 && ap == 0)
            return 0.0;
        double h = std::atan2(b, ap) * 180 / pi;
        // Brings the angle from atan2 into 0..360, so -90 becomes 270.
        return h < 0 ? h + 360 : h;
    };
    const double hp1 = hue(b1, ap1), hp2 = hue(b2, ap2);
    const double dl = l2 - l1, dc = cp2 - cp1;
    double dh = 0;
    // With a grey on either side the hue difference stays 0. Otherwise it is taken the short way
    // round: from 350 to 10 is -340, corrected to 20.
    if (cp1 * cp2 != 0) {
        dh = hp2 - hp1;
        if (dh > 180)
            dh -= 360;
        else if (dh < -180)
            dh += 360;
    }
    // dh is in degrees, so dividing by 360 rather than 180 gives the half angle in radians.
    const double dH = 2 * std::sqrt(cp1 * cp2) * std::sin(dh * pi / 360);
    const double lm = (l1 + l2) / 2, cpm = (cp1 + cp2) / 2;
    // The mean hue also has to respect the wrap: 340 and 10 add up to 350, become 710 and give
    // 355, not 175. With a grey, the sum is left unhalved and is simply the other colour's hue.
    double hm = hp1 + hp2;
    if (cp1 * cp2 != 0) {
        if (std::abs(hp1 - hp2) > 180)
            hm += hm < 360 ? 360 : -360;
        hm /= 2;
    }
    const double t = 1 - 0.17 * std::cos((hm - 30) * pi / 180) +
                     0.24 * std::cos(2 * hm * pi / 180) + 0.32 * std::cos((3 * hm + 6) * pi / 180) -
                     0.20 * std::cos((4 * hm - 63) * pi / 180);
    // Lightness differences count fully at a mean lightness of 50 and less towards black and
    // white.
    const double sl = 1 + 0.015 * (lm - 50) * (lm - 50) / std::sqrt(20 + (lm - 50) * (lm - 50));
    const double sc = 1 + 0.045 * cpm, sh = 1 + 0.015 * cpm * t;
    // This term couples chroma and hue differences, and matters only for strong colours with a hue
    // near 275 degrees, the blues.
    const double rt = -2 * std::sqrt(std::pow(cpm, 7) / (std::pow(cpm, 7) + std::pow(25, 7))) *
                      std::sin(60 * std::exp(-std::pow((hm - 275) / 25, 2)) * pi / 180);
    return std::sqrt(std::pow(dl / sl, 2) + std::pow(dc / sc, 2) + std::pow(dH / sh, 2) +
                     rt * (dc / sc) * (dH / sh));
}

struct Quality
{
    double psnr = 0;
    double deltaE = 0;
    double unstable = 0; // share of source-static pixels that change in the output
    // Stays false unless Measure gets through the whole comparison, so an unreadable GIF is never
    // reported with zeros as its scores.
    bool valid = false;
};

// Every source frame against the composed output frame shown at its time (frames dropped by
// the optimiser are covered by the frame before them through the delays).
Quality Measure(const std::vector<Frame>& source, const std::string& gif)
{
    Quality quality;
    gif::Document document;
    if (document.Read(gif.c_str()) != VE_SUCCESS)
        return quality;
    const std::vector<gif::Picture> pictures = gif::ComposeFrames(document);
    if (pictures.empty())
        return quality;
    std::vector<size_t> shownAt; // output picture per source frame, by delays
    for (size_t i = 0; i < pictures.size(); ++i) {
        // A delay of 10 stands for one source frame, matching the -delay 10 given to ImageMagick.
        // A picture with delay 30 therefore covers three source frames, and a shorter delay still
        // counts as one.
        const int delay = std::max<int>(document.frames[i].image.delay / 10, 1);
        for (int d = 0; d < delay; ++d)
            shownAt.push_back(i);
    }
    double squared = 0, delta = 0;
    uint64_t samples = 0, statics = 0, changed = 0;
    uint32_t previousOut = 0;
    for (size_t f = 0; f < source.size(); ++f) {
        // If the delays add up to fewer frames than the source has, the last picture is held. The
        // list has at least one entry, because there is at least one picture and each adds one or
        // more.
        const gif::Picture& picture = pictures[shownAt[std::min(f, shownAt.size() - 1)]];
        const gif::Picture* previous =
            f > 0 ? &pictures[shownAt[std::min(f - 1, shownAt.size() - 1)]] : nullptr;
        // That makes 43,886 samples a frame. As 640 is not a multiple of 7, the sampled columns
        // shift from row to row instead of forming stripes.
        for (size_t p = 0; p < source[f].size(); p += 7) { // a sample of every 7th pixel
            const uint8_t* rgba = &picture.rgba[p * 4];
            const uint32_t out = uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2];
            const uint32_t in = source[f][p];
            for (int c = 0; c < 3; ++c) {
                // The shifts 16, 8 and 0 pick red, green and blue in turn, and the casts to int
                // allow a negative difference.
                const double d =
                    double(int(out >> (16 - 8 * c) & 255) - int(in >> (16 - 8 * c) & 255));
                squared += d * d;
            }
            delta += Ciede2000(in, out);
            ++samples;
            // Counts a pixel only where the source kept its colour from the previous frame; any
            // change in the output there is flicker brought in by the conversion.
            if (previous != nullptr && source[f - 1][p] == in) {
                ++statics;
                const uint8_t* before = &previous->rgba[p * 4];
                previousOut = uint32_t(before[0]) << 16 | uint32_t(before[1]) << 8 | before[2];
                changed += previousOut != out;
            }
        }
    }
    const double mse = squared / double(samples * 3);
    // Identical pictures have no error to divide by, so 99 is used as a ceiling. A mean squared
    // error of 65.025 gives 30 dB.
    quality.psnr = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
    quality.deltaE = delta / double(samples);
    quality.unstable = statics > 0 ? double(changed) / double(statics) : 0;
    quality.valid = true;
    return quality;
}

// File names are fixed, so a later run overwrites the files of an earlier one.
std::string Scratch(const char* name)
{
    const auto folder = std::filesystem::temp_directory_path() / "kinemo-optimise-bench";
    std::filesystem::create_directories(folder);
    return (folder / name).string();
}

// Binary PPM is a short text header followed by RGB triples from the top row down, without
// padding, so the frame can be written in its own order.
void WritePpm(const Frame& frame, const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
    for (uint32_t p : frame) {
        const char rgb[3] = {char(p >> 16), char(p >> 8), char(p)};
        out.write(rgb, 3);
    }
}

// Filled on first use and kept until the program ends. At the default 300 frames, one scene takes
// about 369 million bytes.
const std::vector<Frame>& Frames(Scene scene)
{
    static std::vector<Frame> cache[3];
    if (cache[scene].empty())
        for (int f = 0; f < FrameCount(); ++f)
            cache[scene].push_back(MakeFrame(scene, f));
    return cache[scene];
}

void Report(benchmark::State& state, const Quality& quality, const std::string& gif, double seconds,
            int frames)
{
    if (!quality.valid) {
        state.SkipWithError("no readable result");
        return;
    }
    // The error_code form keeps file_size from throwing.
    std::error_code error;
    state.counters["PSNR_dB"] = quality.psnr;
    state.counters["dE2000"] = quality.deltaE;
    state.counters["bytes"] = double(std::filesystem::file_size(gif, error));
    state.counters["static_changed_%"] = 100 * quality.unstable;
    // Counts source frames, including any the optimiser dropped, so the tools' speeds share one
    // basis.
    state.counters["frames_per_s"] = seconds > 0 ? frames / seconds : 0;
}

void Ours(benchmark::State& state)
{
    static bool palisk = PLK_Initialize(0, 1, 0);
    (void)palisk;
    const Scene scene = Scene(state.range(0));
    const std::vector<Frame>& frames = Frames(scene);
    for (auto _ : state) {
        auto animation = MakeAnimation(frames);
        OptimizeSettings settings;
        settings.bitDepth = 8;
        settings.depthAdjustment = 0;
        settings.paletteMethod = 2;
        // All four frame optimisations are on here, in contrast to the input prepared for
        // gifsicle.
        settings.dropUnchanged = settings.differenceTransparency = settings.disposalPerFrame =
            settings.cropToChange = 1;
        CExportJob job(animation.get());
        job.SetSettings(settings);
        // This clock covers the job and the saving of the file, but neither building the animation
        // nor measuring the result. The benchmark's own time column includes all of it.
        const auto start = std::chrono::steady_clock::now();
        try {
            // The stages run in this fixed order on one job object, and a failure arrives as a
            // thrown int, which ends the benchmark.
            job.Start();
            job.RunAnalysis(nullptr);
            job.RunPalette(nullptr);
            job.RunMapping(nullptr);
            job.RunFrameOptimisation(nullptr);
            job.RunResult(nullptr, "bench.gif");
        } catch (int code) {
            state.SkipWithError("the job failed");
            return;
        }
        const std::string gif = Scratch("ours.gif");
        CGifFormat format;
        format.SaveFile(gif.c_str(), nullptr, job.GetResult());
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        Report(state, Measure(frames, gif), gif, seconds, int(frames.size()));
    }
}

// Writes one PPM per frame and collects the paths in frame order, which becomes the order on
// ImageMagick's command line.
void WriteSequence(const std::vector<Frame>& frames, std::vector<std::string>* names)
{
    for (size_t f = 0; f < frames.size(); ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "frame%04zu.ppm", f);
        names->push_back(Scratch(name));
        WritePpm(frames[f], names->back());
    }
}

void ImageMagick(benchmark::State& state)
{
    if (!std::filesystem::exists(kConvert)) {
        state.SkipWithError("ImageMagick (imagemagick-6.q16) is not installed");
        return;
    }
    const std::vector<Frame>& frames = Frames(Scene(state.range(0)));
    std::vector<std::string> names;
    // The frames are written before the clock starts, but the time for convert to launch and read
    // them does count.
    WriteSequence(frames, &names);
    for (auto _ : state) {
        const std::string gif = Scratch("magick.gif");
        // The delay comes before the file names because it is a setting that applies to images
        // read after it.
        std::vector<std::string> arguments = {kConvert, "-delay", "10"};
        arguments.insert(arguments.end(), names.begin(), names.end());
        for (const char* option : {"-colors", "256", "-layers", "Optimize"})
            arguments.push_back(option);
        arguments.push_back(gif);
        const auto start = std::chrono::steady_clock::now();
        if (kinemo::shell::RunProgram(arguments, 3600000) != 0) {
            state.SkipWithError("convert failed");
            return;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        Report(state, Measure(frames, gif), gif, seconds, int(frames.size()));
    }
}

// gifsicle reads GIF only: -O3 on frames that fit 256 colours (our reduction, unoptimised),
// --colors 64 on a 256-colour GIF of the frames.
void Gifsicle(benchmark::State& state)
{
    if (!std::filesystem::exists(kGifsicle)) {
        state.SkipWithError("gifsicle (Debian gifsicle) is not installed");
        return;
    }
    // The second argument chooses between the two cases, with and without the reduction to 64
    // colours.
    const bool reduce = state.range(1) != 0;
    const std::vector<Frame>& frames = Frames(Scene(state.range(0)));
    auto animation = MakeAnimation(frames);
    OptimizeSettings settings;
    settings.bitDepth = 8;
    settings.depthAdjustment = 0;
    // With every frame optimisation off, the job only reduces the colours, so the savings measured
    // afterwards are gifsicle's own. This step lies outside the loop and is not timed.
    settings.dropUnchanged = settings.differenceTransparency = settings.disposalPerFrame =
        settings.cropToChange = 0;
    CExportJob job(animation.get());
    job.SetSettings(settings);
    try {
        job.Start();
        job.RunAnalysis(nullptr);
        job.RunPalette(nullptr);
        job.RunMapping(nullptr);
        job.RunFrameOptimisation(nullptr);
        job.RunResult(nullptr, "");
    } catch (int) {
        state.SkipWithError("no input GIF");
        return;
    }
    const std::string input = Scratch("gifsicle-in.gif");
    CGifFormat format;
    format.SaveFile(input.c_str(), nullptr, job.GetResult());
    for (auto _ : state) {
        const std::string gif = Scratch("gifsicle.gif");
        std::vector<std::string> arguments = {kGifsicle, "-O3"};
        // Replaces the whole list, so the program and -O3 have to be repeated.
        if (reduce)
            arguments = {kGifsicle, "-O3", "--colors", "64"};
        arguments.insert(arguments.end(), {input, "-o", gif});
        const auto start = std::chrono::steady_clock::now();
        if (kinemo::shell::RunProgram(arguments, 3600000) != 0) {
            state.SkipWithError("gifsicle failed");
            return;
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        Report(state, Measure(frames, gif), gif, seconds, int(frames.size()));
    }
}

void Scenes(benchmark::internal::Benchmark* bench)
{
    // A single iteration is fixed; otherwise the library would choose the number of repeats
    // itself, and each one would repeat the slow measuring.
    bench->ArgNames({"scene"})->Iterations(1)->Unit(benchmark::kSecond);
    for (int scene : {kPhotoPan, kSprite, kInterface})
        bench->Arg(scene);
}

void GifsicleCases(benchmark::internal::Benchmark* bench)
{
    // Every scene runs with and without the colour reduction, six cases in all.
    bench->ArgNames({"scene", "colors64"})->Iterations(1)->Unit(benchmark::kSecond);
    for (int scene : {kPhotoPan, kSprite, kInterface})
        for (int reduce : {0, 1})
            bench->Args({scene, reduce});
}

} // namespace

BENCHMARK(Ours)->Apply(Scenes);
BENCHMARK(ImageMagick)->Apply(Scenes);
BENCHMARK(Gifsicle)->Apply(GifsicleCases);
