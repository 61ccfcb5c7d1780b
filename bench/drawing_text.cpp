// Glyph bitmaps of 1000 characters at 12 and 72 pixels in 2 and 64 levels beside FreeType's
// FT_Load_Char + FT_Render_Glyph; a 2000-pixel stroke of a 64-pixel brush beside a plain loop
// blending the same dabs; a 4096 x 4096 fill beside a plain queue fill.
#include <drawing/antialias_text.h>
#include <drawing/flood_fill.h>
#include <drawing/paint_tools.h>

#include <model/frame.h>
#include <model/frame_set.h>

#include <palisk.h>
#include <palisk_guards.h>
#include <vdibcore/dib_view.h>
#include <vdibcore/division_tables.h>

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
#include <deque>
#include <memory>
#include <vector>

namespace {

// CAntialiasText takes a face name while FT_New_Face takes a path. Both must lead to the same
// font, or the two glyph benchmarks no longer draw the same shapes.
constexpr const char kFace[] = "DejaVu Sans";
constexpr const char kFaceFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kCharacters = 1000;

void StartPalisk()
{
    // The glyph and stroke benchmarks both call this, and the library may run a benchmark function
    // several times while it settles the iteration count. PLK_Initialize is therefore reached only
    // while the reported capacity is still 0.
    unsigned long capacity = 0;
    PLK_GetTableState(&capacity, nullptr);
    if (capacity == 0)
        PLK_Initialize(0, 1, 0);
}

UINT CharacterAt(int i)
{
    // Cycles through the codes 33 to 126, the printable ASCII characters without the space: i = 0
    // gives '!', i = 93 gives '~' and i = 94 is '!' again. A run of 1000 is ten full rounds and 60
    // more.
    return UINT(33 + i % 94);
}

void RenderGlyphs(benchmark::State& state)
{
    StartPalisk();
    const int pixels = int(state.range(0));
    const int levels = int(state.range(1));
    for (auto _ : state) {
        for (int i = 0; i < kCharacters; ++i) {
            // The object is built anew for every character, so its construction and setup are in
            // the measured time, whereas FreeTypeGlyphs opens its face once before the loop.
            CAntialiasText text;
            text.m_pszFaceName = kFace;
            // A size of 12 is passed as -12. In a LOGFONT a negative height means the em size
            // without internal leading, which is also the measure FT_Set_Pixel_Sizes sets.
            text.m_nHeight = -pixels;
            text.m_nLevels = levels;
            text.m_nPositiveMask = 1;
            benchmark::DoNotOptimize(text.RenderGlyph(CharacterAt(i)));
        }
    }
    state.SetItemsProcessed(state.iterations() * kCharacters);
}
// The arguments are pixel size, then levels. FreeTypeGlyphs registers the same four pairs, so the
// results can be compared row by row.
BENCHMARK(RenderGlyphs)->Args({12, 2})->Args({12, 64})->Args({72, 2})->Args({72, 64});

void FreeTypeGlyphs(benchmark::State& state)
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    // The || keeps FT_New_Face from being called with a null library when the initialisation
    // fails.
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, kFaceFile, 0, &face) != 0) {
        state.SkipWithError("no DejaVu Sans");
        return;
    }
    // A width of 0 tells FreeType to use the height for both directions.
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(state.range(0)));
    // Two levels become the 1-bit renderer; the other registered count, 64, becomes FreeType's
    // normal 256-level antialiasing.
    const FT_Render_Mode mode = state.range(1) == 2 ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL;
    for (auto _ : state) {
        for (int i = 0; i < kCharacters; ++i) {
            // Loading and rendering both work in the face's single glyph slot, so the bitmap lasts
            // until the next FT_Load_Char.
            FT_Load_Char(face, CharacterAt(i), FT_LOAD_DEFAULT);
            FT_Render_Glyph(face->glyph, mode);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCharacters);
    // The face belongs to the library and has to go first; after FT_Done_FreeType its handle would
    // be dead.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(FreeTypeGlyphs)->Args({12, 2})->Args({12, 64})->Args({72, 2})->Args({72, 64});

// Plays a prepared mouse drag to the tracker, so a stroke can run without a window or a user. One
// object serves one drag, because Next empties the queue.
class Moves : public IToolMessageSource
{
  public:
    explicit Moves(int length)
    {
        // A length of 2000 gives 251 moves, from x = 32 to x = 2032 in steps of 8, at y = 64. The
        // first one lies on the start position that StrokeFrame sets.
        for (int x = 0; x <= length; x += 8) {
            MSG m{};
            m.message = WM_MOUSEMOVE;
            m.lParam = MAKELPARAM(WORD(32 + x), WORD(64));
            m_queue.push_back(m);
        }
        // The button release must come last, since it is what ends the drag.
        MSG up{};
        up.message = WM_LBUTTONUP;
        m_queue.push_back(up);
    }
    bool Next(MSG* message) override
    {
        // With the queue empty, *message is left untouched.
        if (m_queue.empty())
            return false;
        *message = m_queue.front();
        m_queue.pop_front();
        return true;
    }
    void Dispatch(const MSG&) override {}
    POINT CursorPosition(HWND) override { return {0, 0}; }
    bool IsShiftDown() override { return false; }

  private:
    std::deque<MSG> m_queue;
};

constexpr int kStrokeLength = 2000;
constexpr int kBrush = 64;

// Setup shared by the tracker's stroke and the plain loop, so both paint an image of the same size
// with the same brush.
struct StrokeFrame
{
    StrokeFrame()
    {
        StartPalisk();
        // The dabs are centred on x = 32 to 2032 and y = 64 and reach 32 pixels to either side.
        // They cover columns 0 to 2063 of 2128 and rows 32 to 95 of 128, so PlainDabLoop can do
        // without clipping.
        set.SetSize(kStrokeLength + 128, 128);
        frame = set.InsertNewFrameAt(0);
        frame->EnsureLayerMask(0, 0);
        settings.SetBrushSize(kBrush);
        context.SetSettings(&settings);
        context.SetFrame(frame);
        context.m_position = {32, 64};
    }
    // Members are destroyed in reverse order: context, which was given pointers to settings and
    // frame, goes before them, and set goes last.
    CFrameSet set;
    CAnimFrame* frame = nullptr;
    CToolSettings settings;
    CToolContext context;
};

void BrushStroke(benchmark::State& state)
{
    StrokeFrame s;
    for (auto _ : state) {
        // A drag uses up its source, so each iteration needs a new one.
        Moves moves(kStrokeLength);
        CPaintTracker tracker(&moves);
        tracker.TrackMouseDrag(&s.context, RGB(10, 20, 30), 0);
        benchmark::DoNotOptimize(tracker.GetDabCount());
    }
    // The items are pixels of stroke length, not dabs, which gives both stroke benchmarks the same
    // unit whatever the spacing.
    state.SetItemsProcessed(state.iterations() * kStrokeLength);
}
BENCHMARK(BrushStroke);

// The same dabs blended by a plain loop: no mask products, no clipping, no walk.
void PlainDabLoop(benchmark::State& state)
{
    StrokeFrame s;
    const int spacing = s.settings.SpacingPixels();
    vdibcore::DibView image(s.frame->GetLayerImageHandle(), "bench");
    palisk::LockedBlock brush(s.settings.m_hBrushMask, "bench");
    // The mask is read as 64 x 64 values of 16 bits without row padding: column i of row y is at y
    // * 64 + i. The loop keeps the low byte of each.
    const auto* values = reinterpret_cast<const uint16_t*>(brush.data());
    std::vector<BYTE> row(kBrush);
    for (auto _ : state) {
        for (int x = 32; x <= 32 + kStrokeLength; x += spacing) {
            for (int y = 0; y < kBrush; ++y) {
                for (int i = 0; i < kBrush; ++i)
                    row[size_t(i)] = BYTE(values[y * kBrush + i]);
                // Turns the dab's centre into its top left corner. For x = 32 the first byte is
                // column 0, and y = 0 to 63 gives the rows 32 to 95, centred on 64.
                BlendPaintRow(image.RowFromTop(32 + y) + 3 * (x - kBrush / 2), 3, nullptr,
                              row.data(), kBrush, 255, RGB(10, 20, 30));
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kStrokeLength);
}
BENCHMARK(PlainDabLoop);

constexpr int kFillSide = 4096;

const std::vector<BYTE>& Checkerboard()
{
    // Built on the first call and then shared by both fills, whose first call comes before their
    // timed loops.
    static const std::vector<BYTE> pixels = [] {
        std::vector<BYTE> made(size_t(kFillSide) * kFillSide);
        // Squares of 64 pixels: (0, 0) gets 20, (64, 0) gets 200 and (64, 64) gets 20 again.
        for (int y = 0; y < kFillSide; ++y)
            for (int x = 0; x < kFillSide; ++x)
                made[size_t(y) * kFillSide + x] = ((x / 64 + y / 64) % 2) ? 200 : 20;
        return made;
    }();
    return pixels;
}

void SpanFill(benchmark::State& state)
{
    FillSource source;
    // The source holds a bare pointer, which stays valid because the static vector is never
    // changed or freed during the run.
    source.pixels = Checkerboard().data();
    source.stride = kFillSide;
    source.bytesPerPixel = 1;
    source.width = kFillSide;
    source.height = kFillSide;
    std::vector<BYTE> work;
    for (auto _ : state)
        benchmark::DoNotOptimize(MakeFillMask(source, {0, 0}, kFillConnected, 255, &work));
    state.SetItemsProcessed(state.iterations() * int64_t(kFillSide) * kFillSide);
}
BENCHMARK(SpanFill)->Unit(benchmark::kMillisecond);

// A plain 4-connected queue fill of the same area.
void QueueFill(benchmark::State& state)
{
    const std::vector<BYTE>& pixels = Checkerboard();
    // Kept outside the loop so that later iterations reuse the allocation; assign still pays for
    // clearing 16 MB each time.
    std::vector<BYTE> work;
    for (auto _ : state) {
        work.assign(size_t(kFillSide) * kFillSide, 0);
        std::deque<std::pair<int, int>> queue = {{0, 0}};
        // The seed is marked before the loop, otherwise its neighbours would queue it a second
        // time.
        work[0] = 255;
        while (!queue.empty()) {
            const auto [x, y] = queue.front();
            queue.pop_front();
            const int near[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& n : near) {
                // This test has to precede the casts to size_t below, where a coordinate of -1
                // would become a huge index.
                if (n[0] < 0 || n[1] < 0 || n[0] >= kFillSide || n[1] >= kFillSide)
                    continue;
                BYTE& seen = work[size_t(n[1]) * kFillSide + size_t(n[0])];
                // Both square values, 20 and 200, are below 255, so the fill crosses the edges of
                // the squares and reaches all 16,777,216 pixels.
                if (seen == 0 && pixels[size_t(n[1]) * kFillSide + size_t(n[0])] < 255) {
                    // Marked when queued, not when taken out: a pixel reached from two neighbours
                    // would otherwise enter the queue twice.
                    seen = 255;
                    queue.push_back({n[0], n[1]});
                }
            }
        }
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kFillSide) * kFillSide);
}
BENCHMARK(QueueFill)->Unit(benchmark::kMillisecond);

} // namespace
