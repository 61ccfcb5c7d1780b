// Frames per second of CFrameCanvas::Flatten on a 1920 x 1080 canvas of 8 layers, each a
// 1600 x 900 picture at its own offset with an 8-bit mask (a soft-edged disc), in three forms:
// all layers normal; blend modes cycling through the mode classes; and normal with a layer mask
// on every layer. A 24-bit and an 8-bit grey canvas.
#include <model/frame_canvas.h>
#include <model/image_format.h>
#include <model/layer.h>

#include <vdibcore/packed_dib.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

namespace {

// Times the flattening of a stack of eight overlapping, partly transparent layers. A Scene does
// all the preparation outside the timed loop: it starts the memory library, describes the canvas
// format through the owner, then fills the canvas with generated pictures and masks. FlattenCanvas
// flattens that same scene again and again, and the small benchmark functions only choose the form
// and the bit depth.
constexpr LONG kWidth = 1920;
constexpr LONG kHeight = 1080;
constexpr LONG kLayerWidth = 1600;
constexpr LONG kLayerHeight = 900;
constexpr int kLayers = 8;
constexpr const char* kUnit = "bench";

class Owner : public ICanvasOwner
{
  public:
    CImageFormat* GetCanvasFormat() override { return &format; }
    LONG_PTR GetOwnerValue() override { return 0; }
    CImageFormat format;
};

// Allocates a DIB and sets each byte from fill(x, y, channel), where y counts from the top. The
// handle comes back unlocked, and the caller takes it over.
template <class Fill> MemoryHandle MakeImage(LONG width, LONG height, int bits, Fill fill)
{
    MemoryHandle image = nullptr;
    NewDib(&image, static_cast<WORD>(width), static_cast<WORD>(height), bits, bits == 8, 0, 0, 0,
           nullptr);
    auto* block = static_cast<BYTE*>(PLK_GlobalLock(image, kUnit, __LINE__));
    const int channels = bits / 8;
    // Rows are padded to four bytes; 1600 pixels of 24 bits give 4800.
    const size_t stride = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
    // Pixels follow the 40-byte header and, at 8 bits, a colour table of 256 entries of four
    // bytes.
    BYTE* rows = block + 40 + (bits == 8 ? 1024 : 0);
    for (LONG y = 0; y < height; ++y) {
        // The DIB is stored bottom-up, so the top row, y = 0, goes to the last stride.
        BYTE* row = rows + static_cast<size_t>(height - 1 - y) * stride;
        for (LONG x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c)
                row[x * channels + c] = fill(x, y, c);
        }
    }
    PLK_GlobalUnlock(image, kUnit, __LINE__);
    return image;
}

// A disc filling most of the picture, opaque inside, fading over 40 pixels at its edge.
BYTE Disc(LONG x, LONG y, LONG width, LONG height)
{
    // Both axes are scaled to -1..1, so the shape is an ellipse that follows the picture. Distance
    // is then counted in horizontal pixels: at 1600 x 900, the point (20, 450) lies 20 pixels
    // inside the edge and gets 20 * 255 / 40 = 127.
    double dx = (x - width / 2.0) / (width / 2.0), dy = (y - height / 2.0) / (height / 2.0);
    double distance = std::sqrt(dx * dx + dy * dy) * (width / 2.0);
    double edge = width / 2.0 - distance;
    return static_cast<BYTE>(std::clamp(edge * 255.0 / 40.0, 0.0, 255.0));
}

enum class Form
{
    Normal,
    Modes,
    LayerMasks,
};

struct Scene
{
    // The canvas is given this object's address, so the owner is declared first and therefore
    // destroyed after the canvas.
    Owner owner;
    std::unique_ptr<CFrameCanvas> canvas;

    Scene(Form form, int bits)
    {
        // A local static, so the library is started once however many scenes are built, and before
        // the first image is allocated.
        static bool ready = [] { return PLK_Initialize(0, 1, 0); }();
        (void)ready;
        EnsureQuotientTable();
        owner.format.SetSize(kWidth, kHeight);
        owner.format.SetBitDepth(static_cast<WORD>(bits));
        owner.format.SetGreyFlag(bits == 8 ? 1 : 0);
        canvas = std::make_unique<CFrameCanvas>();
        canvas->SetOwner(&owner);
        const int modes[kLayers] = {0, 7, 8, 12, 1, 13, 10, 16};
        for (int i = 0; i < kLayers; ++i) {
            auto* layer = new CLayer;
            layer->SetImage(MakeImage(kLayerWidth, kLayerHeight, bits, [i](LONG x, LONG y, int c) {
                // The layer number changes the slope and the start, so no two layers share a
                // picture; layer 2 at x = 100, y = 50, channel 1 gives 412 & 0xFF = 156.
                return static_cast<BYTE>((x * (c + 1) + y * (i + 1) + 31 * i) & 0xFF);
            }));
            layer->SetMask(MakeImage(kLayerWidth, kLayerHeight, 8, [](LONG x, LONG y, int) {
                return Disc(x, y, kLayerWidth, kLayerHeight);
            }));
            // The remainders keep the layer inside the canvas: left stays below 320 and top below
            // 180. Layer 7 lands at 329 % 320 = 9 and 203 % 180 = 23.
            LONG left = (i * 47) % (kWidth - kLayerWidth),
                 top = (i * 29) % (kHeight - kLayerHeight);
            layer->SetPosition({left, top, left + kLayerWidth, top + kLayerHeight});
            // Opacity falls from 255 for the first layer to 115 for the last.
            layer->SetOpacity(static_cast<BYTE>(255 - 20 * i));
            if (form == Form::Modes)
                layer->SetBlendMode(static_cast<BYTE>(modes[i]));
            if (form == Form::LayerMasks) {
                // The mask rectangle is the layer's own position drawn in by 100 and 50 pixels a
                // side, which leaves 1400 x 800.
                RECT rect = {left + 100, top + 50, left + kLayerWidth - 100,
                             top + kLayerHeight - 50};
                layer->SetLayerMask(MakeImage(rect.right - rect.left, rect.bottom - rect.top, 8,
                                              [](LONG x, LONG y, int) {
                                                  // Setting the top bit keeps the mask between 128 and
                                                  // 255, so it dims the layer without hiding any of
                                                  // it.
                                                  return static_cast<BYTE>((x ^ y) | 0x80);
                                              }),
                                    &rect);
                layer->SetShowOutside(i % 2);
            }
            canvas->AddLayer(layer);
        }
    }
};

void FlattenCanvas(benchmark::State& state, Form form, int bits)
{
    Scene scene(form, bits);
    for (auto _ : state) {
        MemoryHandle image = nullptr, mask = nullptr;
        if (scene.canvas->Flatten(&image, &mask, nullptr) != VE_SUCCESS) {
            // SkipWithError does not leave the loop by itself, hence the break.
            state.SkipWithError("flatten failed");
            break;
        }
        benchmark::DoNotOptimize(image);
        // The results are freed inside the timed loop, so the figure includes their release; kept,
        // they would pile up with every pass.
        PLK_GlobalFree(image, kUnit, __LINE__);
        PLK_GlobalFree(mask, kUnit, __LINE__);
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FlattenNormal24(benchmark::State& state)
{
    FlattenCanvas(state, Form::Normal, 24);
}
void BM_FlattenModes24(benchmark::State& state)
{
    FlattenCanvas(state, Form::Modes, 24);
}
void BM_FlattenLayerMasks24(benchmark::State& state)
{
    FlattenCanvas(state, Form::LayerMasks, 24);
}
void BM_FlattenNormalGrey(benchmark::State& state)
{
    FlattenCanvas(state, Form::Normal, 8);
}

BENCHMARK(BM_FlattenNormal24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlattenModes24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlattenLayerMasks24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlattenNormalGrey)->Unit(benchmark::kMillisecond);

} // namespace
