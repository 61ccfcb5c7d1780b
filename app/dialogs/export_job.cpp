// The optimisation job. Frames are composed once into plain colour planes; the palette comes
// from the quantiser over every frame; mapping keeps the previous frame's index wherever the
// source did not change, so a still background never flickers and error diffusion never crosses
// into it; the frame optimisation then simulates the viewer's canvas (disposal, transparency) so
// that every composed frame shows exactly its mapped picture.
#include <dialogs/export_job.h>

#include <formats/flc_format.h>
#include <formats/gif_format.h>
#include <formats/image_file_services.h>
#include <model/frame.h>
#include <model/frame_selection.h>
#include <model/frame_set.h>
#include <model/layer.h>
#include <palisk_guards.h>
#include <vdib/quantize.h>
#include <vdibcore/dib_layout.h>
#include <vdibcore/dither.h>
#include <vdibcore/packed_dib.h>

#include <afxcmn.h>
#include <afxwin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <new>

namespace {

constexpr const char* kUnit = "dialogs/export_job";
// A canvas pixel that shows nothing.
constexpr uint32_t kClear = 0xFF000000u;

// The top byte stays zero, so no real colour, black included, can equal kClear.
uint32_t PackRgb(BYTE red, BYTE green, BYTE blue)
{
    return uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
}

// A COLORREF keeps red in its lowest byte, while the planes keep it in the highest of the three,
// so the two must not be compared without this conversion.
uint32_t ColourOfRef(COLORREF colour)
{
    return PackRgb(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

uint32_t EntryColour(const RGBQUAD& entry)
{
    return PackRgb(entry.rgbRed, entry.rgbGreen, entry.rgbBlue);
}

// Coverage 255 gives the colour itself and 0 gives what lies under it. A channel of 200 over 100
// at coverage 64 becomes (12800 + 19100 + 127) / 255 = 125.
uint32_t Blend(uint32_t colour, uint32_t under, int coverage)
{
    auto channel = [&](int shift) {
        const int top = int(colour >> shift & 255), bottom = int(under >> shift & 255);
        return uint32_t((top * coverage + bottom * (255 - coverage) + 127) / 255) << shift;
    };
    return channel(16) | channel(8) | channel(0);
}

// The cast matters: the callers catch int, and a thrown enum value would pass a handler for int
// by.
[[noreturn]] void Fail(ExportJobFailure code)
{
    throw int(code);
}

// The core's colour cube as DitherDib numbers it: 36 x blue + 6 x green + red, then black.
std::vector<RGBQUAD> CubePalette()
{
    std::vector<RGBQUAD> entries(256, RGBQUAD{0, 0, 0, 0});
    // Entry 100 has blue 100 / 36 = 2, green 100 / 6 % 6 = 4 and red 100 % 6 = 4, which is 102,
    // 204, 204 in steps of 51; 36 x 2 + 6 x 4 + 4 leads back to 100. The ordered mapping computes
    // indices by this formula.
    for (int i = 0; i < 216; ++i)
        entries[size_t(i)] = RGBQUAD{BYTE(i / 36 * 51), BYTE(i / 6 % 6 * 51), BYTE(i % 6 * 51), 0};
    // The black tail is cut, which leaves 40 places of an 8-bit table free, one of them for a
    // transparent entry.
    entries.resize(216);
    return entries;
}

// A new packed DIB; throws kJobOutOfMemory.
MemoryHandle NewImage(int width, int height, int bits, const RGBQUAD* palette)
{
    MemoryHandle image = nullptr;
    if (NewDib(&image, WORD(width), WORD(height), bits, FALSE, 0, 0, 0, palette) != VE_SUCCESS ||
        image == nullptr)
        Fail(kJobOutOfMemory);
    return image;
}

// The frame's layer: the composed picture and its coverage.
void AddPictureLayer(CAnimFrame* frame, const std::vector<uint32_t>& shown, int width, int height)
{
    palisk::OwnedBlock picture(NewImage(width, height, 24, nullptr), kUnit);
    palisk::OwnedBlock mask(NewImage(width, height, 8, nullptr), kUnit);
    {
        // This block ends before the handles are handed to the layer, so neither is still locked
        // at that point.
        palisk::LockedBlock image(picture.get(), kUnit), coverage(mask.get(), kUnit);
        DibLayout imageLayout, maskLayout;
        if (!image || !coverage ||
            !ReadDibLayout(image.data(), image.size(), DibCheck::Pixels, &imageLayout) ||
            !ReadDibLayout(coverage.data(), coverage.size(), DibCheck::Pixels, &maskLayout))
            Fail(kJobOutOfMemory);
        // The mask is an 8-bit image, so its table has to map index i to grey i for 0 and 255 to
        // read as empty and full coverage.
        RGBQUAD* grey = DibColours(coverage.data());
        for (int i = 0; i < 256; ++i)
            grey[i] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
        for (int y = 0; y < height; ++y) {
            // The planes run from the top and the DIB rows from the bottom: with a height of 10,
            // plane row 0 goes to DIB row 9.
            BYTE* row = DibPixels(image.data(), imageLayout) +
                        uint64_t(height - 1 - y) * imageLayout.stride;
            BYTE* maskRow = DibPixels(coverage.data(), maskLayout) +
                            uint64_t(height - 1 - y) * maskLayout.stride;
            for (int x = 0; x < width; ++x) {
                const uint32_t pixel = shown[size_t(y) * size_t(width) + size_t(x)];
                row[x * 3] = BYTE(pixel);
                row[x * 3 + 1] = BYTE(pixel >> 8);
                row[x * 3 + 2] = BYTE(pixel >> 16);
                // A clear pixel has zeros in its low three bytes, so it lies in the picture as
                // black, and the zero written here is what hides it.
                maskRow[x] = pixel == kClear ? 0 : 255;
            }
        }
    }
    CLayer* layer = GetLayerFactory()->NewLayer();
    if (layer == nullptr)
        Fail(kJobOutOfMemory);
    // Release gives both handles up to the layer; from here the guards no longer free them.
    layer->SetImage(picture.Release());
    layer->SetMask(mask.Release());
    const RECT whole = {0, 0, LONG(width), LONG(height)};
    layer->SetPosition(whole);
    layer->SetBounds(whole);
    layer->SetCanvas(frame);
    // Until the frame has accepted the layer it still belongs to this function, which therefore
    // deletes it before throwing.
    if (!frame->AddLayer(layer)) {
        delete layer;
        Fail(kJobOutOfMemory);
    }
    frame->GetLayers().SetCurrent(frame->GetLayerCount() - 1);
}

} // namespace

// Smallest bit depth that holds the given number of colours, capped at 8: 2 gives 1, 3 gives 2, 5
// gives 3, 200 and 1000 both give 8. A count of zero or less gives 7.
int DepthForColourCount(int colours)
{
    if (colours <= 0)
        return 7;
    if (colours <= 2)
        return 1;
    int depth = 2;
    while (depth < 8 && (1 << depth) < colours)
        ++depth;
    return depth;
}

// What the stages hand to each other. RunAnalysis fills the planes and flags, RunPalette the
// palettes, RunMapping the indices, RunFrameOptimisation the output frames, and RunResult reads
// them, so the stages must run in that order. Start replaces the whole object.
struct CExportJob::Work
{
    int width = 0;
    int height = 0;
    int count = 0;
    // Per frame: 0xRRGGBB, or kClear where the frame is transparent.
    std::vector<std::vector<uint32_t>> source;
    std::vector<int> delays;
    std::vector<CString> comments;
    std::vector<bool> unchanged; // equal to the previous frame's source
    std::vector<bool> full;      // drawn whole: first, or after its predecessor is disposed
    CColourHistogram histogram;
    // Set by the first clear pixel, or when unchanged pixels may be written as transparent.
    // RunPalette then keeps one table entry back for it.
    bool needTransparent = false;
    bool trueColour = false;
    // Bits per index, from which the number of colours and the table size follow. It is not
    // updated for true colour.
    int depth = 8;
    int kind = 0;
    // Decides how palettes and transparent are indexed: by source frame when true, at 0 for the
    // whole animation when false.
    bool local = false;
    bool ordered = false;
    // One palette, or one per frame (local); the transparent entry is the last when present.
    std::vector<std::vector<RGBQUAD>> palettes;
    // Holds -1 for a palette without a transparent entry; an index compared with it as int can
    // then never match.
    std::vector<int> transparent;
    // One index per pixel of the whole frame, rows from the top; cropping to a rectangle comes
    // later, in OutFrame.
    std::vector<std::vector<uint8_t>> indices;

    struct OutFrame
    {
        // Position in the source animation, not in the output list. The two drift apart once a
        // frame is dropped, and palettes, delays and comments go by this one.
        int source = 0;
        int delay = 0;
        RECT rect{};
        std::vector<uint8_t> pixels; // rect's indices, rows from the top
        // Settled only when the following frame is processed, since that frame decides whether
        // this one stays (1) or is cleared (2).
        int disposal = 0;
        std::vector<uint32_t> shown; // the canvas once this frame is drawn
    };
    std::vector<OutFrame> out;
    // Source indices of the frames merged into their predecessor, in ascending order.
    std::vector<int32_t> removed;

    const std::vector<RGBQUAD>& PaletteOf(int frame) const
    {
        return palettes[local ? size_t(frame) : 0];
    }
    int TransparentOf(int frame) const { return transparent[local ? size_t(frame) : 0]; }
};

// Keeps the bare pointer. RunAnalysis, RunPalette and RunResult all read through it, so the frame
// set must outlive those calls.
CExportJob::CExportJob(CFrameSet* animation) : m_animation(animation) {}

CExportJob::~CExportJob() = default;

void CExportJob::SetSettings(const OptimizeSettings& settings)
{
    const int type = m_settings.outputType;
    m_settings = settings;
    (void)type;
}

void CExportJob::SetBitDepth(int depth)
{
    m_settings.bitDepth = depth;
}

// Copies at most 256 entries. A null pointer or a count of zero or less leaves the palette empty,
// and palette kind 3 then falls back to the colour cube.
void CExportJob::SetApplicationPalette(const RGBQUAD* entries, int count)
{
    m_appPalette.clear();
    if (entries != nullptr)
        m_appPalette.assign(entries, entries + std::clamp(count, 0, 256));
}

// Clears the stop flag and drops earlier results. It must precede a repeated analysis, because
// RunAnalysis appends its planes to the work it finds and creates one itself only when there is
// none.
void CExportJob::Start()
{
    m_stop = false;
    m_result.reset();
    m_resultSize = 0;
    m_work = std::make_unique<Work>();
}

// Frees the planes and indices but leaves m_result in place. The stages after the analysis fail
// with kJobUnreadableFrame until a new analysis has run.
void CExportJob::Finish()
{
    m_work.reset();
}

// Outside type 1 the answer depends on m_outputDepth, which RunPalette sets, so it must be asked
// after that stage. RunResult stores it with the global palette.
int CExportJob::GetResultPaletteMode() const
{
    if (m_settings.outputType == 1)
        return 5;
    return m_outputDepth > 8 ? 0 : 4;
}

// Types 0 and 1 are the ones WriteForSize saves as GIF, where a frame may cover part of the canvas
// and leave pixels transparent. The other types get whole, opaque frames.
bool CExportJob::AllowsFrameOptimisation() const
{
    return m_settings.outputType <= 1;
}

int CExportJob::BuildAdaptivePalette(const CColourHistogram& histogram, int maxColours,
                                     RGBQUAD* palette)
{
    return BuildQuantizedPalette(histogram, maxColours, palette);
}

// The palette is held to 64 colours whatever the depth allows, and each channel is moved to a
// value that survives six-bit storage.
int CFliExportJob::BuildAdaptivePalette(const CColourHistogram& histogram, int maxColours,
                                        RGBQUAD* palette)
{
    const int count = BuildQuantizedPalette(histogram, std::min(maxColours, 64), palette);
    // The writer keeps six bits of each channel and the reader repeats the top two below.
    for (int i = 0; i < count; ++i) {
        // A channel of 200 keeps its upper six bits, still 200, and gets 200 >> 6 = 3 below them,
        // so it becomes 203; 255 stays 255 and 0 stays 0.
        for (BYTE* channel : {&palette[i].rgbRed, &palette[i].rgbGreen, &palette[i].rgbBlue})
            *channel = BYTE((*channel & 0xFC) | (*channel >> 6));
    }
    return count;
}

// Called between units of work, and it may not return: a stop request leaves by exception. The
// message loop runs without a progress bar too, so handlers can run in the middle of a stage and
// must not disturb m_work.
void CExportJob::Report(CProgressCtrl* bar, int done, int total)
{
    if (bar != nullptr && bar->GetSafeHwnd() != nullptr)
        bar->SetPos(total > 0 ? done * 100 / total : 100);
    // Cancel and Back reach their buttons through this pump.
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    // Tested after the messages are dispatched, so a stop set by one of their handlers takes
    // effect in this very call.
    if (m_stop)
        Fail(kJobStopped);
}

// Renders the frames one after another and reduces each to a plane in which a pixel is either
// kClear or its final opaque colour. Transparency, greyscale and blending are settled here, and
// later stages compare plain numbers.
void CExportJob::RunAnalysis(CProgressCtrl* bar)
{
    if (!m_work)
        Start();
    Work& work = *m_work;
    // A thorough analysis keeps many more colours apart before it bins them.
    work.histogram = CColourHistogram(m_fullAnalysis ? CColourHistogram::kThoroughLimit
                                                     : CColourHistogram::kExactLimit);
    if (m_animation == nullptr)
        Fail(kJobUnreadableFrame);
    work.width = m_animation->GetWidth();
    work.height = m_animation->GetHeight();
    work.count = m_animation->GetFrameCount();
    if (work.width <= 0 || work.height <= 0 || work.count <= 0)
        Fail(kJobUnreadableFrame);
    const OptimizeSettings& s = m_settings;
    // When false, whatever is not fully covered is mixed with the fill colour, and no pixel of the
    // plane becomes kClear.
    const bool keepsTransparency =
        s.outputType <= 1 && s.transparencyOn != 0 && s.transparencyMode != 2;
    const uint32_t fill =
        ColourOfRef(s.colourSet != 0 ? s.fillColour : m_animation->GetBackgroundColour());
    const uint32_t matte = ColourOfRef(s.matteColour);
    const int level = std::clamp(s.transparencyLevel, 0, 255);
    const size_t pixels = size_t(work.width) * size_t(work.height);
    try {
        for (int i = 0; i < work.count; ++i) {
            Report(bar, i, work.count);
            CAnimFrame* frame = m_animation->GetFrame(i);
            if (frame == nullptr)
                Fail(kJobUnreadableFrame);
            palisk::OwnedBlock image(kUnit), mask(kUnit);
            const VeloqErrorCode code =
                frame->RenderToDib(image.address(), mask.address(), nullptr);
            if (code == VE_OUT_OF_MEMORY)
                Fail(kJobOutOfMemory);
            if (code != VE_SUCCESS || !image)
                Fail(kJobUnreadableFrame);
            palisk::LockedBlock picture(image.get(), kUnit), coverage(mask.get(), kUnit);
            DibLayout layout, maskLayout;
            if (!picture ||
                !ReadDibLayout(picture.data(), picture.size(), DibCheck::Pixels, &layout) ||
                layout.bits != 24 || layout.width != work.width || layout.height != work.height)
                Fail(kJobUnreadableFrame);
            // A mask that is not 8-bit or does not match the canvas is left out, and the frame
            // then counts as opaque.
            const bool hasMask =
                coverage &&
                ReadDibLayout(coverage.data(), coverage.size(), DibCheck::Pixels, &maskLayout) &&
                maskLayout.bits == 8 && maskLayout.width == work.width &&
                maskLayout.height == work.height;
            std::vector<uint32_t> plane(pixels);
            for (int y = 0; y < work.height; ++y) {
                // Turns the bottom-up DIB rows over, so that row 0 of the plane is the top of the
                // picture.
                const BYTE* row = DibPixels(picture.data(), layout) +
                                  uint64_t(work.height - 1 - y) * layout.stride;
                const BYTE* maskRow = hasMask
                                          ? DibPixels(coverage.data(), maskLayout) +
                                                uint64_t(work.height - 1 - y) * maskLayout.stride
                                          : nullptr;
                for (int x = 0; x < work.width; ++x) {
                    uint32_t colour = PackRgb(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
                    const int alpha = maskRow != nullptr ? maskRow[x] : 255;
                    if (s.greyscale != 0) {
                        // The weights 77, 150 and 29 add up to 256, so white stays 255; 128 rounds
                        // before the shift. Pure green gives (255 x 150 + 128) >> 8 = 149.
                        const int grey = (int(colour >> 16) * 77 + int(colour >> 8 & 255) * 150 +
                                          int(colour & 255) * 29 + 128) >>
                                         8;
                        colour = PackRgb(BYTE(grey), BYTE(grey), BYTE(grey));
                    }
                    bool clear = false;
                    if (keepsTransparency) {
                        // Mode 0 is a hard cut: level 0 still clears uncovered pixels and level
                        // 255 clears the whole frame. The other mode compares coverage with a
                        // pattern repeating every 16 pixels, so soft edges become scattered holes:
                        // a threshold of 20 clears coverage up to 100, since 100 x 51 = 20 x 255.
                        if (s.transparencyMode == 0)
                            clear = alpha <= level;
                        else
                            clear = alpha * 51 <=
                                    DitherThreshold(8, x & 15, (work.height - 1 - y) & 15) * 255;
                    }
                    // Clear pixels skip the histogram, so the colour hidden beneath them takes no
                    // share of the palette.
                    if (clear) {
                        plane[size_t(y) * size_t(work.width) + size_t(x)] = kClear;
                        work.needTransparent = true;
                        continue;
                    }
                    // Opaque output mixes the missing coverage with the fill colour. Where
                    // transparency is kept, the matte is mixed in only on request; otherwise the
                    // pixel is drawn solid in its own colour.
                    if (alpha < 255) {
                        if (!keepsTransparency)
                            colour = Blend(colour, fill, alpha);
                        else if (s.partialOverMatte != 0)
                            colour = Blend(colour, matte, alpha);
                    }
                    plane[size_t(y) * size_t(work.width) + size_t(x)] = colour;
                    // Weighted by coverage, so a faint edge pixel counts less towards the palette
                    // than a solid one. The floor of 1 keeps an uncovered pixel that is still
                    // drawn from having no weight.
                    work.histogram.Add(BYTE(colour >> 16), BYTE(colour >> 8), BYTE(colour),
                                       uint32_t(std::max(alpha, 1)));
                }
            }
            // Must be compared before the plane is moved into the list, while back() is still the
            // previous frame.
            const bool same = i > 0 && plane == work.source.back();
            // A pixel that was drawn and is now clear cannot be produced by drawing over the old
            // picture; the predecessor has to be erased first.
            bool hole = false;
            if (i > 0 && !same) {
                const std::vector<uint32_t>& previous = work.source.back();
                for (size_t p = 0; p < pixels && !hole; ++p)
                    hole = plane[p] == kClear && previous[p] != kClear;
            }
            work.unchanged.push_back(same);
            // A whole frame cannot leave unchanged pixels to the canvas. That holds for the first
            // frame, after a hole, when predecessors are cleared as a rule (disposalPerFrame is
            // 0), and for the types without frame optimisation.
            work.full.push_back(i == 0 || hole || s.disposalPerFrame == 0 ||
                                !AllowsFrameOptimisation());
            work.source.push_back(std::move(plane));
            work.delays.push_back(frame->GetDelay());
            work.comments.push_back(frame->GetComment());
        }
    } catch (const std::bad_alloc&) {
        Fail(kJobOutOfMemory);
    }
    // Unchanged pixels will be written as transparent, which needs an entry even if the source is
    // opaque throughout. A single frame has no predecessor to compare with.
    if (AllowsFrameOptimisation() && s.differenceTransparency != 0 && work.count > 1)
        work.needTransparent = true;
    Report(bar, work.count, work.count);
}

// Decides between true colour, one shared palette and one palette per frame, then builds the
// tables. RunMapping relies on the transparent entry standing behind the colours.
void CExportJob::RunPalette(CProgressCtrl* bar)
{
    if (!m_work || m_work->source.empty())
        Fail(kJobUnreadableFrame);
    Work& work = *m_work;
    const OptimizeSettings& s = m_settings;
    Report(bar, 0, 1);
    // Above 8 bits no palette is made. The later stages test trueColour and carry the planes on as
    // they are.
    if (s.outputType == 4 && s.bitDepth + s.depthAdjustment > 8) {
        work.trueColour = true;
        m_outputDepth = 24;
        Report(bar, 1, 1);
        return;
    }
    work.depth = std::clamp(s.bitDepth + s.depthAdjustment, 1, MaxDepth());
    m_outputDepth = work.depth;
    work.kind = std::clamp(s.paletteKind, 0, 4);
    // These two kinds bring a fixed table meant for 8 bits; at a smaller depth an adaptive palette
    // is built instead.
    if ((work.kind == 2 || work.kind == 3) && work.depth < 8)
        work.kind = 0;
    // A palette per frame needs a transparent index for pixels kept from the canvas, hence the two
    // extra settings. If one is off, kind 1 gets a single adaptive palette like kind 0.
    work.local = work.kind == 1 && AllowsFrameOptimisation() && s.differenceTransparency != 0 &&
                 s.disposalPerFrame != 0;
    // The ordered pattern calculates indices from the cube's numbering without a search, so it is
    // limited to that palette.
    work.ordered = s.paletteMethod == 0 && work.kind == 2;
    // Leaves room for the transparent entry: 4 bits give 16 colours, or 15 when one is needed.
    const int maxColours = (1 << work.depth) - (work.needTransparent ? 1 : 0);
    const uint32_t background = ColourOfRef(m_animation->GetBackgroundColour());

    // Adds one finished palette and its transparent index together, which keeps the two lists the
    // same length.
    auto finish = [&](std::vector<RGBQUAD> entries, bool adaptive) {
        if (adaptive && s.keepBackgroundEntry != 0 && !entries.empty()) {
            const bool present = std::any_of(entries.begin(), entries.end(), [&](const RGBQUAD& e) {
                return EntryColour(e) == background;
            });
            if (!present) {
                // The nearest entry is overwritten instead of a new one being added, so the table
                // cannot outgrow maxColours.
                CPaletteMapper mapper(entries.data(), int(entries.size()));
                entries[size_t(mapper.Nearest(BYTE(background >> 16), BYTE(background >> 8),
                                              BYTE(background)))] =
                    RGBQUAD{BYTE(background), BYTE(background >> 8), BYTE(background >> 16), 0};
            }
        }
        int transparent = -1;
        // Appended last, so its index equals the number of colours: 255 colours put it at 255. It
        // has the background's colour, but the mapper excludes it from the search.
        if (work.needTransparent) {
            transparent = int(entries.size());
            entries.push_back(
                RGBQUAD{BYTE(background), BYTE(background >> 8), BYTE(background >> 16), 0});
        }
        work.palettes.push_back(std::move(entries));
        work.transparent.push_back(transparent);
    };

    RGBQUAD table[256] = {};
    switch (work.kind) {
    case 2: {
        std::vector<RGBQUAD> cube = CubePalette();
        // Kind 2 gets here with at least 8 bits, so 255 or more colours are allowed and the 216
        // entries stay complete. Cutting the cube would let the ordered mapping produce indices
        // beyond its end.
        if (int(cube.size()) > maxColours)
            cube.resize(size_t(maxColours));
        finish(std::move(cube), false);
        break;
    }
    case 3: {
        std::vector<RGBQUAD> entries = m_appPalette.empty() ? CubePalette() : m_appPalette;
        // An application palette of 256 colours loses its last entry here when 8 bits must also
        // hold a transparent one.
        if (int(entries.size()) > maxColours)
            entries.resize(size_t(maxColours));
        finish(std::move(entries), false);
        break;
    }
    // Takes the palette from an image file: the colour table of an image of up to 8 bits, or a
    // quantised palette of a 24-bit one. Other depths leave entries empty and end in
    // kJobImpossible.
    case 4: {
        if (m_imageFiles == nullptr || s.palettePath.IsEmpty())
            Fail(kJobImpossible);
        palisk::OwnedBlock dib(kUnit);
        ImageFileDescription description = {};
        VeloqErrorCode code = VE_SUCCESS;
        // The reader may report a failure by return value or by exception; both are brought to one
        // code so that a single test below handles them.
        try {
            code = m_imageFiles->ReadImageFile(s.palettePath, 0, 0, description, dib.address(),
                                               nullptr);
        } catch (VeloqErrorCode thrown) {
            code = thrown;
        }
        if (code != VE_SUCCESS || !dib)
            Fail(kJobImpossible);
        palisk::LockedBlock block(dib.get(), kUnit);
        DibLayout layout;
        if (!block || !ReadDibLayout(block.data(), block.size(), DibCheck::Pixels, &layout))
            Fail(kJobImpossible);
        std::vector<RGBQUAD> entries;
        if (layout.bits <= 8) {
            const RGBQUAD* colours = DibColours(block.data());
            entries.assign(colours, colours + std::min<uint64_t>(layout.colours, 256));
        } else if (layout.bits == 24) {
            CColourHistogram histogram;
            // Rows are taken as stored, because the order in which pixels are counted does not
            // matter to a palette.
            for (int64_t y = 0; y < layout.height; ++y) {
                const BYTE* row = DibPixels(block.data(), layout) + uint64_t(y) * layout.stride;
                for (int64_t x = 0; x < layout.width; ++x)
                    histogram.Add(row[x * 3 + 2], row[x * 3 + 1], row[x * 3], 1);
            }
            entries.assign(table, table + BuildAdaptivePalette(histogram, maxColours, table));
        }
        if (entries.empty())
            Fail(kJobImpossible);
        if (int(entries.size()) > maxColours)
            entries.resize(size_t(maxColours));
        finish(std::move(entries), false);
        break;
    }
    default:
        // Kinds 0 and 1 arrive here, with the fallbacks. The shared palette uses the histogram
        // that RunAnalysis gathered over the whole animation.
        if (!work.local) {
            finish(std::vector<RGBQUAD>(
                       table, table + BuildAdaptivePalette(work.histogram, maxColours, table)),
                   true);
            break;
        }
        // One palette per frame over what the frame draws: everything when it is drawn
        // whole, else what changed.
        for (int i = 0; i < work.count; ++i) {
            Report(bar, i, work.count);
            CColourHistogram histogram;
            const std::vector<uint32_t>& plane = work.source[size_t(i)];
            for (size_t p = 0; p < plane.size(); ++p) {
                if (plane[p] == kClear)
                    continue;
                // Frame 0 is marked full, so the look at the previous plane is never made for it.
                if (!work.full[size_t(i)] && plane[p] == work.source[size_t(i) - 1][p])
                    continue;
                // The planes no longer hold the coverage, so every counted pixel has the same
                // weight here.
                histogram.Add(BYTE(plane[p] >> 16), BYTE(plane[p] >> 8), BYTE(plane[p]), 255);
            }
            finish(std::vector<RGBQUAD>(table,
                                        table + BuildAdaptivePalette(histogram, maxColours, table)),
                   true);
        }
        break;
    }
    Report(bar, 1, 1);
}

// Gives each pixel an index into its frame's palette. Settled pixels are filled in first, and the
// rest go through the cube formula or a nearest-colour search, with or without error diffusion.
void CExportJob::RunMapping(CProgressCtrl* bar)
{
    if (!m_work || m_work->source.empty())
        Fail(kJobUnreadableFrame);
    Work& work = *m_work;
    if (work.trueColour) {
        Report(bar, 1, 1);
        return;
    }
    if (work.palettes.empty())
        Fail(kJobUnreadableFrame);
    const int width = work.width, height = work.height;
    const size_t pixels = size_t(width) * size_t(height);
    const bool diffusion = m_settings.paletteMethod == 2;
    std::unique_ptr<CPaletteMapper> mapper;
    try {
        work.indices.assign(size_t(work.count), std::vector<uint8_t>());
        for (int i = 0; i < work.count; ++i) {
            Report(bar, i, work.count);
            const std::vector<RGBQUAD>& palette = work.PaletteOf(i);
            const int transparent = work.TransparentOf(i);
            // A shared palette needs one mapper for the whole run; local palettes need a new one
            // for each frame.
            if (!mapper || work.local) {
                mapper = std::make_unique<CPaletteMapper>(palette.data(), int(palette.size()));
                // Keeps the search from returning the transparent entry for an opaque pixel, which
                // would then show the canvas instead of its colour.
                mapper->Exclude(transparent);
            }
            const std::vector<uint32_t>& plane = work.source[size_t(i)];
            const std::vector<uint32_t>* previous = i > 0 ? &work.source[size_t(i) - 1] : nullptr;
            std::vector<uint8_t>& out = work.indices[size_t(i)];
            out.assign(pixels, 0);
            // Pixels whose index is settled before the search: transparent or unchanged.
            std::vector<bool> fixed(pixels, false);
            for (size_t p = 0; p < pixels; ++p) {
                if (plane[p] == kClear) {
                    out[p] = uint8_t(std::max(transparent, 0));
                    fixed[p] = true;
                } else if (previous != nullptr && (*previous)[p] == plane[p]) {
                    if (work.local) {
                        // Not full implies a second frame, and local mode then has a transparent
                        // entry, so the cast below does not meet -1. In a full frame the pixel
                        // goes to the search, since the canvas beneath may be cleared.
                        if (!work.full[size_t(i)]) {
                            // Shown by the canvas: the frame leaves it transparent.
                            out[p] = uint8_t(transparent);
                            fixed[p] = true;
                        }
                    } else {
                        // Reusing the index is valid because both frames share one palette. It
                        // keeps the dither pattern of the earlier frame, which a new search with
                        // different errors around it could change.
                        out[p] = work.indices[size_t(i) - 1][p];
                        fixed[p] = true;
                    }
                }
            }
            std::vector<float> errors, nextErrors;
            if (diffusion) {
                // One spare cell at each end of the row, with pixel x at cell x + 1. The buffers
                // are made anew for each frame, so no error passes from one picture to the next.
                errors.assign(size_t(width + 2) * 3, 0.0f);
                nextErrors.assign(size_t(width + 2) * 3, 0.0f);
            }
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const size_t p = size_t(y) * size_t(width) + size_t(x);
                    if (fixed[p])
                        continue;
                    const uint32_t colour = plane[p];
                    int red = int(colour >> 16), green = int(colour >> 8 & 255),
                        blue = int(colour & 255);
                    if (work.ordered) {
                        // Rows are counted from the bottom, as in the analysis. With threshold 30
                        // a channel of 130 gives (130 + 30) / 51 = 3, with threshold 10 it gives
                        // 2, so neighbours alternate between 153 and 102.
                        const int t = DitherThreshold(8, x & 15, (height - 1 - y) & 15);
                        auto level = [t](int v) { return std::min((v + t) / 51, 5); };
                        // The cube's own numbering: blue 3, green 2 and red 1 give 108 + 12 + 1 =
                        // 121.
                        out[p] = uint8_t(36 * level(blue) + 6 * level(green) + level(red));
                        continue;
                    }
                    float* e = diffusion ? &errors[size_t(x + 1) * 3] : nullptr;
                    if (e != nullptr) {
                        // The clamp is needed before the cast to BYTE, where 260 would wrap to 4.
                        // It also limits the error that can build up across an area the palette
                        // cannot match.
                        red = std::clamp(int(std::lround(red + e[0])), 0, 255);
                        green = std::clamp(int(std::lround(green + e[1])), 0, 255);
                        blue = std::clamp(int(std::lround(blue + e[2])), 0, 255);
                    }
                    const int index = mapper->Nearest(BYTE(red), BYTE(green), BYTE(blue));
                    out[p] = uint8_t(index);
                    if (e == nullptr)
                        continue;
                    const RGBQUAD& chosen = palette[size_t(index)];
                    // Measured from the adjusted colour, not the source colour, so error received
                    // from earlier pixels is passed on as well.
                    const float error[3] = {float(red - chosen.rgbRed),
                                            float(green - chosen.rgbGreen),
                                            float(blue - chosen.rgbBlue)};
                    // The error goes only to pixels still to be searched.
                    auto give = [&](std::vector<float>& row, int tx, int ty, float share) {
                        if (tx < 0 || tx >= width || ty >= height ||
                            fixed[size_t(ty) * size_t(width) + size_t(tx)])
                            return;
                        for (int c = 0; c < 3; ++c)
                            row[size_t(tx + 1) * 3 + size_t(c)] += error[c] * share;
                    };
                    // The Floyd-Steinberg shares, which add up to one: an error of 16 sends 7 to
                    // the right and 3, 5 and 1 to the row below. What would fall on a settled
                    // pixel or outside the picture is dropped.
                    give(errors, x + 1, y, 7.0f / 16);
                    give(nextErrors, x - 1, y + 1, 3.0f / 16);
                    give(nextErrors, x, y + 1, 5.0f / 16);
                    give(nextErrors, x + 1, y + 1, 1.0f / 16);
                }
                if (diffusion) {
                    // The next row's errors become the current ones, and the old buffer is emptied
                    // for reuse; without the fill, errors from two rows back would be added again.
                    errors.swap(nextErrors);
                    std::fill(nextErrors.begin(), nextErrors.end(), 0.0f);
                }
            }
        }
    } catch (const std::bad_alloc&) {
        Fail(kJobOutOfMemory);
    }
    Report(bar, work.count, work.count);
}

// Replays the viewer's canvas frame by frame. For each kept frame it finds the colours wanted,
// decides how the predecessor is disposed of, and stores the rectangle and indices that turn the
// remaining canvas into the wanted picture.
void CExportJob::RunFrameOptimisation(CProgressCtrl* bar)
{
    if (!m_work || m_work->source.empty())
        Fail(kJobUnreadableFrame);
    Work& work = *m_work;
    const OptimizeSettings& s = m_settings;
    const int width = work.width, height = work.height;
    const size_t pixels = size_t(width) * size_t(height);
    const bool optimise = AllowsFrameOptimisation() && !work.trueColour;
    try {
        // Emptied first, so that the stage can run again on the same mapping without doubling the
        // frames.
        work.out.clear();
        work.removed.clear();
        std::vector<uint32_t> canvas(pixels, kClear);
        for (int i = 0; i < work.count; ++i) {
            Report(bar, i, work.count);
            // The dropped frame's time goes to the last kept one: three equal frames of 10 become
            // one of 30. In a run of equal frames each matches its direct predecessor, so the kept
            // one still stands for them all.
            if (s.dropUnchanged != 0 && i > 0 && work.unchanged[size_t(i)] && !work.out.empty()) {
                work.out.back().delay += work.delays[size_t(i)];
                work.removed.push_back(i);
                continue;
            }
            Work::OutFrame frame;
            frame.source = i;
            frame.delay = work.delays[size_t(i)];
            // No indices exist in true colour. The picture travels in shown, from which RunResult
            // makes the layer.
            if (work.trueColour) {
                frame.rect = {0, 0, width, height};
                frame.shown = work.source[size_t(i)];
                work.out.push_back(std::move(frame));
                continue;
            }
            const std::vector<RGBQUAD>& palette = work.PaletteOf(i);
            const int transparent = work.TransparentOf(i);
            const std::vector<uint8_t>& indices = work.indices[size_t(i)];
            // The colours the frame must show.
            std::vector<uint32_t> wanted(pixels);
            for (size_t p = 0; p < pixels; ++p) {
                if (work.source[size_t(i)][p] == kClear)
                    wanted[p] = kClear;
                else if (int(indices[p]) == transparent)
                    wanted[p] = canvas[p]; // left transparent as unchanged: the canvas shows
                else
                    wanted[p] = EntryColour(palette[indices[p]]);
            }
            // Without optimisation the frame is kept whole, and its disposal stays 0.
            if (!optimise) {
                frame.rect = {0, 0, width, height};
                frame.pixels = indices;
                frame.shown = wanted;
                work.out.push_back(std::move(frame));
                continue;
            }
            // The canvas as it will be when this frame is drawn, that is, after the predecessor's
            // disposal. It starts as a copy because canvas itself is still needed to look for
            // holes.
            std::vector<uint32_t> before = canvas;
            if (!work.out.empty()) {
                Work::OutFrame& previous = work.out.back();
                // With disposalPerFrame at 0 the predecessor is cleared even when no pixel demands
                // it.
                bool hole = s.disposalPerFrame == 0;
                // Starts inside out, with left beyond right, so it counts as empty until a first
                // pixel is added.
                RECT holeBounds = {width, height, 0, 0};
                for (int y = 0; y < height; ++y) {
                    for (int x = 0; x < width; ++x) {
                        const size_t p = size_t(y) * size_t(width) + size_t(x);
                        // Drawing cannot make a shown pixel clear again, so such a pixel has to
                        // lie within the area the predecessor's disposal wipes.
                        if (wanted[p] == kClear && canvas[p] != kClear) {
                            hole = true;
                            holeBounds.left = std::min<LONG>(holeBounds.left, x);
                            holeBounds.top = std::min<LONG>(holeBounds.top, y);
                            holeBounds.right = std::max<LONG>(holeBounds.right, x + 1);
                            holeBounds.bottom = std::max<LONG>(holeBounds.bottom, y + 1);
                        }
                    }
                }
                if (hole) {
                    // The predecessor is cleared to the background, grown over the hole (the
                    // grown part drawn transparent, so it shows what was there).
                    if (holeBounds.right > holeBounds.left) {
                        // If the predecessor covers columns 10 to 19 and the hole is column 25,
                        // the grown rectangle spans 10 to 25. Its indices have to be laid out
                        // again for the new width of 16.
                        RECT grown;
                        grown.left = std::min(previous.rect.left, holeBounds.left);
                        grown.top = std::min(previous.rect.top, holeBounds.top);
                        grown.right = std::max(previous.rect.right, holeBounds.right);
                        grown.bottom = std::max(previous.rect.bottom, holeBounds.bottom);
                        const int oldWidth = previous.rect.right - previous.rect.left;
                        const int newWidth = grown.right - grown.left;
                        std::vector<uint8_t> pixelsGrown(
                            size_t(newWidth) * size_t(grown.bottom - grown.top),
                            uint8_t(std::max(work.TransparentOf(previous.source), 0)));
                        for (LONG y = previous.rect.top; y < previous.rect.bottom; ++y)
                            for (LONG x = previous.rect.left; x < previous.rect.right; ++x)
                                pixelsGrown[size_t(y - grown.top) * size_t(newWidth) +
                                            size_t(x - grown.left)] =
                                    previous
                                        .pixels[size_t(y - previous.rect.top) * size_t(oldWidth) +
                                                size_t(x - previous.rect.left)];
                        previous.rect = grown;
                        previous.pixels = std::move(pixelsGrown);
                    }
                    // Disposal 2 wipes the predecessor's whole rectangle, including what older
                    // frames had drawn there. The loop below does the same to before, so those
                    // pixels count as changed and are drawn again.
                    previous.disposal = 2;
                    for (LONG y = previous.rect.top; y < previous.rect.bottom; ++y)
                        for (LONG x = previous.rect.left; x < previous.rect.right; ++x)
                            before[size_t(y) * size_t(width) + size_t(x)] = kClear;
                } else {
                    previous.disposal = 1;
                }
            }
            // What the frame draws: every pixel that differs from the canvas before it.
            std::vector<uint8_t> full(pixels);
            // Made on first use, since a second search is needed only where a local frame counted
            // on canvas pixels that the disposal has now wiped.
            std::unique_ptr<CPaletteMapper> redraw;
            RECT changed = {width, height, 0, 0};
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const size_t p = size_t(y) * size_t(width) + size_t(x);
                    uint8_t index = indices[p];
                    if (wanted[p] == kClear) {
                        index = uint8_t(transparent);
                    } else if (int(index) == transparent) {
                        // Unchanged in a local frame; after a disposal it must be drawn.
                        if (before[p] != wanted[p]) {
                            if (!redraw) {
                                redraw = std::make_unique<CPaletteMapper>(palette.data(),
                                                                          int(palette.size()));
                                redraw->Exclude(transparent);
                            }
                            index = uint8_t(redraw->Nearest(BYTE(wanted[p] >> 16),
                                                            BYTE(wanted[p] >> 8), BYTE(wanted[p])));
                            // The frame's own palette may lack the exact colour, so the wanted one
                            // is set to what will really be drawn. The comparison with the canvas
                            // just below depends on it.
                            wanted[p] = EntryColour(palette[index]);
                        }
                    }
                    full[p] = index;
                    // Right and bottom are exclusive, hence the + 1. A pixel equal to the canvas
                    // does not widen the rectangle and, with a transparent entry at hand, may be
                    // left undrawn.
                    if (wanted[p] != before[p]) {
                        changed.left = std::min<LONG>(changed.left, x);
                        changed.top = std::min<LONG>(changed.top, y);
                        changed.right = std::max<LONG>(changed.right, x + 1);
                        changed.bottom = std::max<LONG>(changed.bottom, y + 1);
                    } else if (s.differenceTransparency != 0 && transparent >= 0) {
                        full[p] = uint8_t(transparent);
                    }
                }
            }
            // The first frame has no canvas to build on and keeps the full size. If nothing
            // changed, the pixel at the top left stands in for a rectangle that would otherwise be
            // empty.
            if (s.cropToChange == 0 || work.out.empty())
                changed = {0, 0, width, height};
            else if (changed.right <= changed.left)
                changed = {0, 0, 1, 1};
            frame.rect = changed;
            const int rectWidth = changed.right - changed.left;
            for (LONG y = changed.top; y < changed.bottom; ++y)
                for (LONG x = changed.left; x < changed.right; ++x) {
                    const size_t p = size_t(y) * size_t(width) + size_t(x);
                    uint8_t index = full[p];
                    // A pixel equal to the canvas without a transparent entry is drawn as it is.
                    if (wanted[p] != kClear && int(index) == transparent && before[p] == kClear)
                        index = indices[p];
                    frame.pixels.push_back(index);
                }
            (void)rectWidth;
            // Draws the stored indices over the disposed canvas as a viewer would, skipping
            // transparent ones. The result becomes the canvas for the next frame, so differences
            // are measured against what is shown, not against the source.
            frame.shown = before;
            for (LONG y = changed.top; y < changed.bottom; ++y)
                for (LONG x = changed.left; x < changed.right; ++x) {
                    const size_t p = size_t(y) * size_t(width) + size_t(x);
                    const uint8_t index = frame.pixels[size_t(y - changed.top) * size_t(rectWidth) +
                                                       size_t(x - changed.left)];
                    if (int(index) != transparent)
                        frame.shown[p] = EntryColour(palette[index]);
                }
            canvas = frame.shown;
            work.out.push_back(std::move(frame));
        }
        // The last frame has no successor to settle its disposal, so it is set to stay in place.
        if (!work.out.empty() && optimise && work.out.back().disposal == 0)
            work.out.back().disposal = 1;
    } catch (const std::bad_alloc&) {
        Fail(kJobOutOfMemory);
    }
    Report(bar, work.count, work.count);
}

// Builds the new frame set in a local pointer and moves it to m_result once complete, so an
// exception part-way leaves no half-filled result.
void CExportJob::RunResult(CProgressCtrl* bar, const char* targetName)
{
    if (!m_work || m_work->out.empty())
        Fail(kJobUnreadableFrame);
    Work& work = *m_work;
    const OptimizeSettings& s = m_settings;
    auto result = std::make_unique<CFrameSet>();
    if (result->CopySettingsFrom(*m_animation) != VE_SUCCESS)
        Fail(kJobOutOfMemory);
    result->SetSize(work.width, work.height);
    // Copied settings bring the source's text along, so it is blanked when comments are not to be
    // kept.
    if (s.keepComments == 0)
        result->SetInfoText1(CString());
    if (s.outputType == 0 && s.loop == 0)
        result->SetLoopCount(1);

    // Which entries the kept frames use, for the compact table.
    const size_t tables = work.trueColour ? 0 : work.palettes.size();
    std::vector<std::vector<int>> remap(tables);
    std::vector<std::vector<RGBQUAD>> finalPalettes(tables);
    std::vector<int> finalTransparent(tables, -1);
    for (size_t t = 0; t < tables; ++t) {
        // Without a compact table all entries start as used, and the renumbering below changes
        // nothing.
        std::vector<bool> used(work.palettes[t].size(), s.compactTable == 0);
        for (const auto& frame : work.out)
            if (!work.local || size_t(frame.source) == t)
                for (uint8_t index : frame.pixels)
                    if (index < used.size())
                        used[index] = true;
        remap[t].assign(work.palettes[t].size(), 0);
        for (size_t e = 0; e < used.size(); ++e) {
            if (!used[e])
                continue;
            // Entries move up over the unused ones: if 0, 3 and 7 are used, they become 0, 1 and
            // 2. The pixels written below must pass through remap to match.
            remap[t][e] = int(finalPalettes[t].size());
            // Follows the transparent entry to its new place. It stays at -1 when the compact
            // table has dropped the entry because no pixel uses it.
            if (int(e) == work.transparent[t])
                finalTransparent[t] = int(finalPalettes[t].size());
            finalPalettes[t].push_back(work.palettes[t][e]);
        }
        // The local palette of a dropped frame ends up without used entries in a compact table; a
        // black one keeps it from being empty.
        if (finalPalettes[t].empty())
            finalPalettes[t].push_back(RGBQUAD{0, 0, 0, 0});
    }
    // Smallest table that holds the entries, starting from 1 bit when fitting and from the chosen
    // depth otherwise. For 20 colours at depth 8 that is 5 bits when fitted and 8 when not.
    auto bitsFor = [&](size_t count) {
        int bits = s.fitTable != 0 ? 1 : work.depth;
        while ((size_t(1) << bits) < count)
            ++bits;
        return std::min(bits, 8);
    };
    // Tables have a power-of-two length, so the rest is filled with black: 20 colours at 5 bits
    // become 32 entries, or 128 bytes.
    auto blockOf = [&](const std::vector<RGBQUAD>& entries, CPaletteBlock* block, int bits) {
        std::vector<RGBQUAD> padded(size_t(1) << bits, RGBQUAD{0, 0, 0, 0});
        std::copy(entries.begin(), entries.begin() + long(std::min(entries.size(), padded.size())),
                  padded.begin());
        block->SetByteSize(DWORD(padded.size() * 4));
        block->SetEntries(padded.data());
        block->SetTableBits(bits);
        block->Reset(TRUE);
    };
    // A shared palette goes into the frame set. Otherwise the global one is removed, and local
    // palettes are attached to their frames in the loop below.
    if (!work.trueColour && !work.local) {
        CPaletteBlock global;
        blockOf(finalPalettes[0], &global, bitsFor(finalPalettes[0].size()));
        result->SetGlobalPalette(&global, GetResultPaletteMode());
        result->GetGlobalPalette()->SetBackgroundIndex(std::max(finalTransparent[0], 0));
    } else {
        result->SetGlobalPalette(nullptr, work.trueColour ? 0 : 1);
    }

    for (size_t n = 0; n < work.out.size(); ++n) {
        Report(bar, int(n), int(work.out.size()));
        const Work::OutFrame& out = work.out[n];
        auto* frame = new CAnimFrame;
        // Until it has been appended the frame belongs to this function and is deleted on failure;
        // afterwards the result holds it.
        if (result->AppendFrame(frame) != VE_SUCCESS) {
            delete frame;
            Fail(kJobOutOfMemory);
        }
        frame->SetDelay(out.delay);
        frame->SetComment(s.keepComments != 0 ? work.comments[size_t(out.source)] : CString());
        // The layer holds the full composed canvas, while the image further down holds just the
        // rectangle to be stored.
        AddPictureLayer(frame, out.shown, work.width, work.height);
        if (work.trueColour)
            continue;
        // Local tables are looked up by source frame, because dropped frames keep their place in
        // the list.
        const size_t t = work.local ? size_t(out.source) : 0;
        const std::vector<RGBQUAD>& entries = finalPalettes[t];
        const int bits = bitsFor(entries.size());
        CPaletteImage* image = frame->GetImage();
        if (work.local)
            blockOf(entries, image, bits);
        const int rectWidth = out.rect.right - out.rect.left;
        const int rectHeight = out.rect.bottom - out.rect.top;
        // The DIB has 8 bits whatever the table depth, so NewImage is given a full 256 entries to
        // read.
        std::vector<RGBQUAD> padded(256, RGBQUAD{0, 0, 0, 0});
        std::copy(entries.begin(), entries.end(), padded.begin());
        palisk::OwnedBlock dib(NewImage(rectWidth, rectHeight, 8, padded.data()), kUnit);
        {
            palisk::LockedBlock block(dib.get(), kUnit);
            DibLayout layout;
            if (!block || !ReadDibLayout(block.data(), block.size(), DibCheck::Pixels, &layout))
                Fail(kJobOutOfMemory);
            for (int y = 0; y < rectHeight; ++y) {
                BYTE* row =
                    DibPixels(block.data(), layout) + uint64_t(rectHeight - 1 - y) * layout.stride;
                for (int x = 0; x < rectWidth; ++x)
                    row[x] = BYTE(remap[t][out.pixels[size_t(y) * size_t(rectWidth) + size_t(x)]]);
            }
        }
        image->SetXOffset(out.rect.left);
        image->SetYOffset(out.rect.top);
        image->SetPartWidth(rectWidth);
        image->SetPartHeight(rectHeight);
        image->SetDisposal(out.disposal);
        // The renumbered index, matching the pixels just written; -1 stands for no transparency.
        image->SetTransparentIndex(finalTransparent[t]);
        image->ReplaceDib(dib.Release());
        image->Reset(TRUE);
    }
    for (auto it = work.removed.rbegin(); it != work.removed.rend(); ++it)
        result->AddRemovedIndex(*it);
    m_result = std::move(result);
    // Has to follow the assignment to m_result, which is what it measures.
    WriteForSize(targetName);
    // With no source size known, the uncompressed frames serve for comparison: 10 frames of 100 x
    // 50 count as 150000 bytes.
    if (m_sourceSize == 0)
        m_sourceSize = uint64_t(work.width) * uint64_t(work.height) * 3 * uint64_t(work.count);
    Report(bar, 1, 1);
}

// Finds the size by saving the result to a temporary file and measuring it, or by adding up the
// frames for types other than 0 to 3. If the save fails, the size stays 0.
void CExportJob::WriteForSize(const char* targetName)
{
    (void)targetName;
    m_resultSize = 0;
    char folder[MAX_PATH] = {};
    char path[MAX_PATH] = {};
    // With 0 as its number GetTempFileNameA creates the file at once, so it has to be removed
    // below even when nothing was written to it.
    if (GetTempPathA(sizeof folder, folder) == 0 || GetTempFileNameA(folder, "kop", 0, path) == 0)
        return;
    VeloqErrorCode code = VE_OPERATION_FAILED;
    switch (m_settings.outputType) {
    case 0:
    case 1: {
        CGifFormat gif;
        code = gif.SaveFile(path, nullptr, m_result.get());
        break;
    }
    case 2:
    case 3: {
        CFlcFormat flc(m_result.get());
        flc.SetFli(m_settings.outputType == 2);
        code = flc.SaveFile(path, nullptr);
        break;
    }
    default: {
        // Frames as the video stores them uncompressed.
        uint64_t bytes = 0;
        for (int i = 0; i < m_result->GetFrameCount(); ++i) {
            const MemoryHandle image = m_result->GetFrame(i)->GetImage()->GetBitmapHandle();
            // True-colour frames have no indexed image, so they are counted at three bytes per
            // pixel.
            bytes += image != nullptr
                         ? palisk::SizeOf(image, kUnit)
                         : uint64_t(m_result->GetWidth()) * uint64_t(m_result->GetHeight()) * 3;
        }
        m_resultSize = bytes;
        break;
    }
    }
    std::error_code error;
    // The default branch leaves code at its initial failure value, so the sum computed there is
    // not replaced by the size of the empty temporary file.
    if (code == VE_SUCCESS)
        m_resultSize = std::filesystem::file_size(path, error);
    std::filesystem::remove(path, error);
}

// Type 2 gets the subclass with the 64-colour limit; any other number gets the general job. The
// animation stays the caller's and must live as long as the job uses it.
std::unique_ptr<CExportJob> MakeExportJob(int outputType, CFrameSet* animation)
{
    std::unique_ptr<CExportJob> job;
    if (outputType == 2)
        job = std::make_unique<CFliExportJob>(animation);
    else
        job = std::make_unique<CExportJob>(animation);
    job->SetOutputType(outputType);
    return job;
}

// Brings the selection in line with a result that has lost frames. Each index is applied to the
// selection as it stands at that moment, so the list has to run from high to low: removing 2
// before 5 would take out the original 6.
void FixSelectionForRemovedFrames(CFrameSelection* selection, std::list<int32_t>* removed)
{
    if (selection == nullptr || removed == nullptr)
        return;
    for (const int32_t index : *removed) {
        if (index < 0 || index >= selection->GetCount())
            continue;
        int current = selection->GetCurrent();
        int anchor = selection->GetAnchor();
        const bool wasSelected = selection->IsSelected(index);
        // A removed frame passes its selection to the one before it, into which the job merged it.
        // Index 0 has no such neighbour.
        if (wasSelected && index > 0)
            selection->Select(index - 1, 1);
        // Current and anchor were read before this call, so they still count in the old numbering
        // and are corrected by hand below.
        selection->RemoveItems(1, index);
        // With current at 5, removing 3 moves it to 4 and it stays on the same frame; removing 5
        // also gives 4, the frame before. Zero is left alone so that it does not turn into -1.
        if (current >= 0 && index <= current && current > 0)
            --current;
        if (anchor >= 0 && index <= anchor && anchor > 0)
            --anchor;
        // When the last item is gone this is -1, which pulls current and anchor below zero, and
        // neither is set again.
        const int last = selection->GetCount() - 1;
        if (current > last)
            current = last;
        if (anchor > last)
            anchor = last;
        if (current >= 0)
            selection->SetCurrent(current);
        if (anchor >= 0)
            selection->SetAnchor(anchor);
    }
    // Emptied so that a second call cannot apply the same indices to the selection that has
    // already shrunk.
    removed->clear();
}
