/*
 * Draws an animation frame at any zoom onto a device context, blended over a plain background or a
 * checkerboard. DrawFrame looks up the frame and hands it to DrawCanvas, which works out the
 * source pixels behind the damaged area. ComposeSource turns these into top-down colour and
 * coverage arrays, the blend fills a 24-bit bottom-up DIB, and MapToPalette reduces it to 8 bits
 * on palette screens. The setters must have supplied background, checker and screen before
 * drawing; PrepareFromApplication does so from the frame set and the application. The working
 * buffers are shared by these steps and overwritten by the next draw.
 */
#include <shell/frame_renderer.h>

#include <shell/kinemo_app.h>

#include <model/frame.h>
#include <model/frame_set.h>
#include <model/image_format.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace {

// Zoom values above 0 enlarge and those below -1 reduce by their magnitude. 0 and -1 both mean
// actual size, so later divisions by z or -z never meet zero.
int NormalZoom(int16_t zoom)
{
    return zoom == 0 || zoom == -1 ? 1 : zoom;
}

// DIB rows are padded to 32 bits. Five pixels of 24 bits need 120 bits, and (120 + 31) / 32 * 4
// gives 16 bytes.
LONG AlignedStride(LONG bits, LONG width)
{
    return (bits * width + 31) / 32 * 4;
}

// a over b by coverage m, rounded as the model's blends round.
BYTE Blend(uint32_t a, uint32_t b, uint32_t m)
{
    // Adding 128 before the division rounds to nearest: 255 over 0 at coverage 2 gives (510 + 128)
    // / 255 = 2.
    return static_cast<BYTE>((a * m + b * (255 - m) + 128) / 255);
}

// The two colours have opposite byte orders: colour is 0x00RRGGBB, a COLORREF is 0x00BBGGRR. The
// channels are therefore taken apart separately, and the result is again 0x00RRGGBB.
uint32_t BlendPixel(uint32_t colour, COLORREF under, uint32_t m)
{
    if (m == 255)
        return colour;
    uint32_t red = Blend((colour >> 16) & 0xFF, GetRValue(under), m);
    uint32_t green = Blend((colour >> 8) & 0xFF, GetGValue(under), m);
    uint32_t blue = Blend(colour & 0xFF, GetBValue(under), m);
    return red << 16 | green << 8 | blue;
}

void PutBgr(BYTE* at, uint32_t colour)
{
    at[0] = static_cast<BYTE>(colour);
    at[1] = static_cast<BYTE>(colour >> 8);
    at[2] = static_cast<BYTE>(colour >> 16);
}

// The leftmost pixel sits in the highest bits of a byte. With 4 bits, x = 3 reads the low half of
// byte 1; with 1 bit, x = 10 reads byte 1 shifted right by 5.
uint32_t PackedIndex(const BYTE* row, LONG x, int bits)
{
    switch (bits) {
    case 8:
        return row[x];
    case 4:
        return (x & 1) ? row[x / 2] & 0x0F : row[x / 2] >> 4;
    case 1:
        return (row[x / 8] >> (7 - x % 8)) & 1;
    default:
        return 0;
    }
}

// A 24-bit bottom-up DIB header, or an 8-bit one with its colour table.
struct DibHeader
{
    // The colour table must follow the header directly, since StretchDIBits receives this struct
    // as a BITMAPINFO.
    BITMAPINFOHEADER header{};
    RGBQUAD colours[256]{};
};

} // namespace

// The composed source pixels, top row first, as 0x00RRGGBB and coverage, and the output rows.
struct CFrameRenderer::Buffers
{
    // image and mask hold composed rows bottom-up with DIB padding; colour and coverage hold the
    // same pixels top-down and unpadded, width by height.
    std::vector<BYTE> image;
    std::vector<BYTE> mask;
    std::vector<uint32_t> colour;
    std::vector<BYTE> coverage;
    std::vector<BYTE> output;
    std::vector<BYTE> indices;
    LONG width = 0;
    LONG height = 0;
    // Nearest palette entry per colour, kept while the palette stays the same.
    std::unordered_map<uint32_t, BYTE> nearest;
    // Copy of the palette's colours; empty means that it has not been read yet.
    std::vector<PALETTEENTRY> entries;
};

CFrameRenderer::CFrameRenderer() : m_buffers(std::make_unique<Buffers>()) {}

CFrameRenderer::~CFrameRenderer() = default;

void CFrameRenderer::SetChecker(COLORREF first, COLORREF second, int size)
{
    m_crChecker[0] = first;
    m_crChecker[1] = second;
    // At least 1, because DrawCanvas divides by it.
    m_nCheckerSize = std::max(size, 1);
}

void CFrameRenderer::SetBackground(COLORREF colour, bool enabled)
{
    m_crBackground = colour;
    m_bBackground = enabled;
}

// The cached entries and nearest matches belong to one palette object, recognised by its pointer.
// A different pointer drops both, and MapToPalette reads them anew when it next runs.
void CFrameRenderer::SetScreen(int depth, CPalette* palette)
{
    m_nScreenDepth = depth;
    if (palette != m_pPalette) {
        m_buffers->nearest.clear();
        m_buffers->entries.clear();
    }
    m_pPalette = palette;
}

void CFrameRenderer::SetAnimation(const CFrameSet& frames)
{
    // A plain background is used only when the transparent flag is 0; otherwise the picture is
    // drawn over the checker.
    SetBackground(frames.GetBackgroundColour(), frames.GetTransparentFlag() == 0);
}

// The background comes from the frame set, checker and screen from the application. Without an
// application object only the background is updated, and the other settings stay as they were.
void CFrameRenderer::PrepareFromApplication(const CFrameSet& frames)
{
    SetAnimation(frames);
    CKinemoApp* app = GetKinemoApp();
    if (!app)
        return;
    // Stored interleaved: red, red, green, green, blue, blue.
    const BYTE* checker = app->CheckerColours();
    SetChecker(RGB(checker[0], checker[2], checker[4]), RGB(checker[1], checker[3], checker[5]),
               app->CheckerSize());
    CPalette* palette = nullptr;
    // A palette is asked for only at 8 bits or fewer. If that fails it stays null, DrawsInPalette
    // then answers false, and drawing goes on with 24-bit pixels.
    if (app->GetScreenDepth() <= 8 && app->GetAppPalette(&palette) != VE_SUCCESS)
        palette = nullptr;
    SetScreen(app->GetScreenDepth(), palette);
}

bool CFrameRenderer::DrawsInPalette() const
{
    // MapToPalette dereferences the palette, so all three conditions must hold before it is
    // called.
    return m_nScreenDepth <= 8 && m_pPalette && m_pPalette->m_hObject;
}

CSize CFrameRenderer::ZoomedSize(LONG width, LONG height, int16_t zoom)
{
    int z = NormalZoom(zoom);
    // Reduction rounds down: 100 pixels at zoom -3 give 33. A picture narrower than the divisor
    // gets width 0, and DrawCanvas then draws nothing.
    return z >= 1 ? CSize(width * z, height * z) : CSize(width / -z, height / -z);
}

// Fills colour and coverage for the source rectangle, given in unzoomed pixels. A negative zoom
// makes the result smaller by that factor; enlargement is left to DrawCanvas, which passes 1 for
// it. On failure the earlier width and height remain, so the buffers may be read only after
// VE_SUCCESS.
VeloqErrorCode CFrameRenderer::ComposeSource(CFrameCanvas* canvas, const RECT& source, int16_t zoom)
{
    CImageFormat* format = canvas->GetImageFormat();
    Buffers& b = *m_buffers;
    LONG width = source.right - source.left, height = source.bottom - source.top;
    if (zoom < 0) {
        LONG n = -zoom;
        // Rounded up so that a partial last step still has its pixel: 10 source pixels at zoom -3
        // give (10 + 2) / 3 = 4.
        width = (width + n - 1) / n;
        height = (height + n - 1) / n;
    }
    int bits = format->GetBitDepth();
    bool palette = bits <= 8 && !format->GetGreyFlag();
    // Other depths have no unpacking below, so they are refused before any buffer is sized.
    if (bits != 24 && bits != 8 && bits != 4 && bits != 1)
        return VE_INVALID_PARAMETER;
    // The mask is one byte per pixel whatever the picture's depth, and so needs its own stride.
    LONG imageStride = AlignedStride(bits, width), maskStride = AlignedStride(8, width);
    b.image.assign(static_cast<size_t>(imageStride) * height, 0);
    b.mask.assign(static_cast<size_t>(maskStride) * height, 0);
    VeloqErrorCode code = canvas->GetComposer().Compose(canvas, b.image.data(), b.mask.data(),
                                                        source, true, 1, !palette, zoom);
    if (code != VE_SUCCESS)
        return code;
    b.width = width;
    b.height = height;
    b.colour.resize(static_cast<size_t>(width) * height);
    b.coverage.resize(static_cast<size_t>(width) * height);
    const RGBQUAD* table = format->GetPaletteEntries();
    // Without a table the count is 0, and each palette index then falls to black below instead of
    // reading through a null pointer.
    uint32_t tableCount = table ? static_cast<uint32_t>(format->GetPaletteCount()) : 0;
    for (LONG y = 0; y < height; ++y) {
        // The composed rows are bottom-up.
        const BYTE* row = b.image.data() + static_cast<size_t>(height - 1 - y) * imageStride;
        const BYTE* cover = b.mask.data() + static_cast<size_t>(height - 1 - y) * maskStride;
        uint32_t* out = b.colour.data() + static_cast<size_t>(y) * width;
        std::memcpy(b.coverage.data() + static_cast<size_t>(y) * width, cover, width);
        for (LONG x = 0; x < width; ++x) {
            if (bits == 24) {
                // DIB pixels are stored blue, green, red; the shifts turn them into 0x00RRGGBB.
                out[x] = row[3 * x] | row[3 * x + 1] << 8 | row[3 * x + 2] << 16;
            } else if (!palette) {
                // The multiplication copies the grey value into all three channels: 0x80 becomes
                // 0x808080.
                out[x] = row[x] * 0x010101u;
            } else {
                uint32_t index = PackedIndex(row, x, bits);
                out[x] = index < tableCount ? static_cast<uint32_t>(table[index].rgbRed << 16 |
                                                                    table[index].rgbGreen << 8 |
                                                                    table[index].rgbBlue)
                                            : 0;
            }
        }
    }
    return VE_SUCCESS;
}

// Converts 24-bit rows to 8-bit palette indices in b.indices, keeping the row order, so bottom-up
// input stays bottom-up. Each distinct colour is searched once and then served from the nearest
// map, which lives on between draws while the palette is unchanged.
void CFrameRenderer::MapToPalette(std::vector<BYTE>& rows, int width, int height, int stride)
{
    Buffers& b = *m_buffers;
    if (b.entries.empty()) {
        UINT count = std::min<UINT>(m_pPalette->GetEntryCount(), 256);
        // One black entry stands in for an empty palette, so index 0 exists and biClrUsed is not
        // 0, which for 8 bits would mean a full table of 256.
        b.entries.resize(std::max<UINT>(count, 1));
        if (count)
            m_pPalette->GetPaletteEntries(0, count, b.entries.data());
    }
    LONG indexStride = AlignedStride(8, width);
    b.indices.assign(static_cast<size_t>(indexStride) * height, 0);
    for (int y = 0; y < height; ++y) {
        const BYTE* row = rows.data() + static_cast<size_t>(y) * stride;
        BYTE* out = b.indices.data() + static_cast<size_t>(y) * indexStride;
        for (int x = 0; x < width; ++x) {
            uint32_t key = row[3 * x] | row[3 * x + 1] << 8 | row[3 * x + 2] << 16;
            auto found = b.nearest.find(key);
            if (found == b.nearest.end()) {
                int best = 0;
                long bestDistance = -1;
                for (size_t i = 0; i < b.entries.size(); ++i) {
                    long dr = long(b.entries[i].peRed) - row[3 * x + 2];
                    long dg = long(b.entries[i].peGreen) - row[3 * x + 1];
                    long db = long(b.entries[i].peBlue) - row[3 * x];
                    long distance = dr * dr + dg * dg + db * db;
                    // The strict comparison gives ties to the lowest index; the starting -1 marks
                    // that no entry has been measured yet.
                    if (bestDistance < 0 || distance < bestDistance) {
                        bestDistance = distance;
                        best = static_cast<int>(i);
                    }
                }
                found = b.nearest.emplace(key, static_cast<BYTE>(best)).first;
            }
            out[x] = found->second;
        }
    }
}

// origin is where the picture's top left corner lands on the device, and damaged, if given, limits
// the work to that part. An area that ends up empty counts as success. The palette and device
// context state changed here are put back before returning.
VeloqErrorCode CFrameRenderer::DrawCanvas(CDC* pDC, CFrameCanvas* canvas, int16_t zoom,
                                          CPoint origin, const RECT* damaged)
{
    if (!pDC || !pDC->m_hDC || !canvas)
        return VE_INVALID_PARAMETER;
    CImageFormat* format = canvas->GetImageFormat();
    if (!format)
        return VE_NO_IMAGE;
    int z = NormalZoom(zoom);
    LONG width = format->GetWidth(), height = format->GetHeight();
    CRect picture(origin, ZoomedSize(width, height, static_cast<int16_t>(z)));
    CRect area = picture;
    if (damaged)
        area.IntersectRect(&area, damaged);
    if (area.IsRectEmpty())
        return VE_SUCCESS;

    // The source pixels behind the area, and where they land. Enlarged, whole source pixels
    // (z screen pixels each); reduced, every n-th pixel from the area's own corner.
    CRect source, target;
    if (z >= 1) {
        // The left edge rounds down and the right edge up, so partly covered source pixels are
        // included. At zoom 4 with origin 0, an area from 5 to 10 needs source pixels 1 to 3 and
        // lands on 4 to 12.
        source.left = (area.left - origin.x) / z;
        source.top = (area.top - origin.y) / z;
        source.right = (area.right - origin.x + z - 1) / z;
        source.bottom = (area.bottom - origin.y + z - 1) / z;
        target = CRect(origin.x + source.left * z, origin.y + source.top * z,
                       origin.x + source.right * z, origin.y + source.bottom * z);
    } else {
        LONG n = -z;
        // At zoom -3, screen pixels 10 to 33 span source pixels 30 to 99, which ComposeSource
        // brings back to 23, the width of the area.
        source.left = (area.left - origin.x) * n;
        source.top = (area.top - origin.y) * n;
        source.right = std::min<LONG>((area.right - origin.x) * n, width);
        source.bottom = std::min<LONG>((area.bottom - origin.y) * n, height);
        target = area;
    }
    VeloqErrorCode code = ComposeSource(canvas, source, static_cast<int16_t>(z >= 1 ? 1 : z));
    if (code != VE_SUCCESS)
        return code;
    Buffers& b = *m_buffers;

    // Over a plain background the blend is made per source pixel and stretched; over the
    // checker it is made per screen pixel, since the squares are screen pixels.
    int outWidth, outHeight;
    if (m_bBackground) {
        outWidth = b.width;
        outHeight = b.height;
    } else {
        outWidth = target.Width();
        outHeight = target.Height();
    }
    // Over the checker each source pixel is repeated z times while blending. Otherwise the output
    // has the composed size, and any enlargement happens in StretchDIBits.
    int zoomIn = z >= 1 && !m_bBackground ? z : 1;
    LONG stride = AlignedStride(24, outWidth);
    b.output.assign(static_cast<size_t>(stride) * outHeight, 0);
    for (int y = 0; y < outHeight; ++y) {
        // Rows go into the DIB bottom-up.
        BYTE* out = b.output.data() + static_cast<size_t>(outHeight - 1 - y) * stride;
        const uint32_t* colour = b.colour.data() + static_cast<size_t>(y / zoomIn) * b.width;
        const BYTE* cover = b.coverage.data() + static_cast<size_t>(y / zoomIn) * b.width;
        if (m_bBackground) {
            for (int x = 0; x < outWidth; ++x)
                PutBgr(out + 3 * x, BlendPixel(colour[x], m_crBackground, cover[x]));
            continue;
        }
        // Squares are counted from the picture's origin, not from the damaged area, so a partial
        // repaint meets the pattern already on screen. With squares of 8, the pixel at (20, 9) is
        // in square 2 + 1 = 3, which is odd and takes the second colour.
        int squareY = (target.top + y - origin.y) / m_nCheckerSize;
        for (int x = 0; x < outWidth; ++x) {
            int squareX = (target.left + x - origin.x) / m_nCheckerSize;
            COLORREF under = m_crChecker[(squareX + squareY) & 1];
            PutBgr(out + 3 * x, BlendPixel(colour[x / zoomIn], under, cover[x / zoomIn]));
        }
    }

    DibHeader dib;
    dib.header.biSize = sizeof(BITMAPINFOHEADER);
    dib.header.biWidth = outWidth;
    dib.header.biHeight = outHeight;
    dib.header.biPlanes = 1;
    dib.header.biBitCount = 24;
    dib.header.biCompression = BI_RGB;
    const void* bits = b.output.data();
    CPalette* oldPalette = nullptr;
    bool inPalette = DrawsInPalette();
    if (inPalette) {
        MapToPalette(b.output, outWidth, outHeight, stride);
        dib.header.biBitCount = 8;
        dib.header.biClrUsed = static_cast<DWORD>(b.entries.size());
        for (size_t i = 0; i < b.entries.size(); ++i)
            dib.colours[i] = {b.entries[i].peBlue, b.entries[i].peGreen, b.entries[i].peRed, 0};
        bits = b.indices.data();
        // Selected before SaveDC, so RestoreDC leaves this palette in place and the old one has to
        // be selected back separately at the end.
        oldPalette = pDC->SelectPalette(m_pPalette, FALSE);
        pDC->RealizePalette();
    }
    int saved = pDC->SaveDC();
    // Whole enlarged source pixels can reach past the damaged area; the clip keeps them from
    // painting over what lies outside it.
    if (target != area)
        pDC->IntersectClipRect(&area);
    // This mode repeats pixels when enlarging and does not mix neighbours, so enlarged pixels keep
    // hard edges.
    pDC->SetStretchBltMode(COLORONCOLOR);
    ::StretchDIBits(pDC->m_hDC, target.left, target.top, target.Width(), target.Height(), 0, 0,
                    outWidth, outHeight, bits, reinterpret_cast<const BITMAPINFO*>(&dib),
                    DIB_RGB_COLORS, SRCCOPY);
    pDC->RestoreDC(saved);
    if (inPalette)
        pDC->SelectPalette(oldPalette, FALSE);
    return VE_SUCCESS;
}

VeloqErrorCode CFrameRenderer::DrawFrame(CDC* pDC, const CFrameSet& frames, int index, int16_t zoom,
                                         CPoint origin, const RECT* damaged)
{
    if (index < 0 || index >= frames.GetFrameCount())
        return VE_INVALID_PARAMETER;
    CAnimFrame* frame = frames.GetFrame(index);
    if (!frame)
        return VE_INVALID_PARAMETER;
    return DrawCanvas(pDC, frame, zoom, origin, damaged);
}
