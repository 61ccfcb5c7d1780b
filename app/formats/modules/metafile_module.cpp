// The metafile module and renderer: files are read whole and bounded, handed to the GDI room
// (which checks every record), and played onto a DIB section.

#include "module_support.h"

#include <format_modules/metafile_module.h>

#include <algorithm>
#include <cstring>

namespace {

// The first four bytes of a placeable file. The write entry stores the same value as two 16-bit
// halves.
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
// The placeable header sits in front of the plain metafile and is not part of it, so it is cut off
// before GDI gets the data.
constexpr size_t kPlaceableSize = 22;
constexpr int kScreenDpi = 96;

// Builds the value from bytes, so the position in the file need not be aligned: 34 12 gives
// 0x1234.
uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t Le32(const uint8_t* p)
{
    // Each byte is widened to unsigned first; a top byte of 0x80 or more shifted by 24 as an int
    // would reach the sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A 32-bit top-down DIB section on a memory DC, filled with one colour.
class Canvas
{
  public:
    Canvas(int32_t width, int32_t height, COLORREF fill) : m_width(width), m_height(height)
    {
        m_dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        // The negative height makes row 0 the top row, which Row depends on.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        m_bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &m_bits, nullptr, 0);
        // On a failure m_old stays null, so Ok reports false, and the destructor releases whatever
        // was created.
        if (!m_dc || !m_bitmap || !m_bits)
            return;
        m_old = SelectObject(m_dc, m_bitmap);
        RECT all{0, 0, width, height};
        HBRUSH brush = CreateSolidBrush(fill);
        FillRect(m_dc, &all, brush);
        DeleteObject(brush);
    }
    // The old bitmap goes back into the DC first, because a bitmap still selected into a DC must
    // not be deleted.
    ~Canvas()
    {
        if (m_old)
            SelectObject(m_dc, m_old);
        if (m_bitmap)
            DeleteObject(m_bitmap);
        if (m_dc)
            DeleteDC(m_dc);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    bool Ok() const { return m_old != nullptr; }
    HDC Dc() const { return m_dc; }
    // At 32 bits a pixel the rows need no padding, so row y starts y * width pixels in. The row is
    // not checked; callers stay within 0 to height - 1.
    const uint32_t* Row(int32_t y) const
    {
        return static_cast<const uint32_t*>(m_bits) + size_t(y) * size_t(m_width);
    }

  private:
    int32_t m_width, m_height;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    void* m_bits = nullptr;
};

// Scales the picture to the whole canvas. An enhanced metafile is fitted to the target rectangle
// by GDI, while a plain one needs the mapping set by hand from its box.
bool Play(const MetafilePicture& picture, Canvas& canvas, int32_t width, int32_t height)
{
    HDC dc = canvas.Dc();
    if (picture.enhanced) {
        RECT target{0, 0, width, height};
        return PlayEnhMetaFile(dc, static_cast<HENHMETAFILE>(picture.handle), &target) != FALSE;
    }
    const RECT& box = picture.box;
    // The extents below take effect only in a mapping mode that allows free scaling, so the mode
    // comes first.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, box.left, box.top, nullptr);
    SetWindowExtEx(dc, box.right - box.left, box.bottom - box.top, nullptr);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    // Window and viewport together set the scale: a box 1000 units wide on a 200-pixel canvas puts
    // 5 units in each pixel.
    SetViewportExtEx(dc, width, height, nullptr);
    return PlayMetaFile(dc, static_cast<HMETAFILE>(picture.handle)) != FALSE;
}

// The pixel size of a box of units at unitsPerInch, at the screen's 96 DPI.
bool PixelSize(int64_t units, int64_t unitsPerInch, int32_t* pixels)
{
    // Guards the division below against a missing or negative scale.
    if (unitsPerInch <= 0)
        return false;
    // Rounded to the nearest pixel, with the sign dropped so that a mirrored box still has a size.
    // 21000 units at 2540 an inch give (2016000 + 1270) / 2540 = 794.
    int64_t value = (std::abs(units) * kScreenDpi + unitsPerInch / 2) / unitsPerInch;
    // A size that rounds to nothing is refused: 10 units at 2540 an inch come to 0.
    if (value <= 0 || value > 65535)
        return false;
    *pixels = static_cast<int32_t>(value);
    return true;
}

// The first window origin and extent a plain metafile sets: its picture box.
bool WindowOfRecords(const uint8_t* data, size_t size, RECT* box)
{
    // A plain metafile's header is 18 bytes, and its size field is read next.
    if (size < 18)
        return false;
    // The header gives its own length in 16-bit words: 9 words put the first record at byte 18.
    size_t at = size_t(Le16(data + 2)) * 2;
    bool origin = false, extent = false;
    POINT org{0, 0};
    SIZE ext{0, 0};
    // Each record starts with a 4-byte length and a 2-byte function number, so six bytes must
    // remain to read one.
    while (at + 6 <= size && !(origin && extent)) {
        uint32_t words = Le32(data + at);
        // Three words is the smallest record. A length of 0 would keep the loop in place, and one
        // beyond the rest of the data would take it past the end; either stops the search with
        // what was found so far.
        if (words < 3 || words > (size - at) / 2)
            break;
        uint16_t function = Le16(data + at + 4);
        if (words >= 5 && function == 0x020B && !origin) { // SETWINDOWORG: y, x
            // Coordinates are signed 16-bit values, so the cast turns 0xFF9C into -100. The test
            // for five words covers both parameters read here.
            org.y = static_cast<int16_t>(Le16(data + at + 6));
            org.x = static_cast<int16_t>(Le16(data + at + 8));
            origin = true;
        } else if (words >= 5 && function == 0x020C && !extent) { // SETWINDOWEXT: y, x
            ext.cy = static_cast<int16_t>(Le16(data + at + 6));
            ext.cx = static_cast<int16_t>(Le16(data + at + 8));
            extent = true;
        }
        at += size_t(words) * 2;
    }
    // The extent is required, while a missing origin counts as 0, 0. Origin -100, -50 with extent
    // 200, 100 gives the box -100, -50, 100, 50. A negative extent is allowed and gives a mirrored
    // box.
    if (!extent || ext.cx == 0 || ext.cy == 0)
        return false;
    *box = RECT{org.x, org.y, org.x + ext.cx, org.y + ext.cy};
    return true;
}

// Owns the metafile handle and deletes it with the call that matches its kind. A copy would delete
// the handle a second time, so it is passed by pointer.
struct OpenedMetafile
{
    MetafilePicture picture;
    int32_t width = 0;
    int32_t height = 0;
    ~OpenedMetafile()
    {
        if (!picture.handle)
            return;
        if (picture.enhanced)
            DeleteEnhMetaFile(static_cast<HENHMETAFILE>(picture.handle));
        else
            DeleteMetaFile(static_cast<HMETAFILE>(picture.handle));
    }
};

// Makes a GDI metafile from the bytes and works out its pixel size. The handle goes into out as
// soon as it exists, so a later failure still has it deleted by the caller's OpenedMetafile.
VeloqErrorCode OpenMetafile(const std::vector<uint8_t>& file, bool enhanced, OpenedMetafile* out)
{
    // GDI takes the length as a 32-bit UINT, so a longer file would be cut by the casts below.
    if (file.size() > UINT32_MAX)
        return VE_OUT_OF_MEMORY;
    if (enhanced) {
        HENHMETAFILE handle = SetEnhMetaFileBits(static_cast<UINT>(file.size()), file.data());
        if (!handle)
            return VE_FILE_CORRUPTED;
        out->picture.handle = handle;
        // Set together with the handle, because the destructor picks the delete call by this flag.
        out->picture.enhanced = true;
        ENHMETAHEADER header{};
        if (!GetEnhMetaFileHeader(handle, sizeof header, &header))
            return VE_FILE_CORRUPTED;
        // The frame is inclusive, in hundredths of a millimetre.
        int64_t w = int64_t(header.rclFrame.right) - header.rclFrame.left;
        int64_t h = int64_t(header.rclFrame.bottom) - header.rclFrame.top;
        // The frame is converted at 2540 units an inch. Sizes of 65535 are refused here so that
        // adding one below cannot pass that limit.
        if (!PixelSize(w, 2540, &out->width) || !PixelSize(h, 2540, &out->height) ||
            out->width >= 65535 || out->height >= 65535)
            return VE_FILE_CORRUPTED;
        // An inclusive frame ends at the last pixel, one short of the full size: a width of 2514
        // units converts to 95, and the image is 96 pixels wide.
        ++out->width;
        ++out->height;
        return VE_SUCCESS;
    }
    const uint8_t* data = file.data();
    size_t size = file.size();
    RECT box{};
    int32_t inch = 0;
    // The length is tested before the key, so a short file is not read past its end.
    if (size >= kPlaceableSize && Le32(data) == kPlaceableKey) {
        // The box follows the 4-byte key and a 2-byte field, as left, top, right and bottom, each
        // signed.
        box = RECT{static_cast<int16_t>(Le16(data + 6)), static_cast<int16_t>(Le16(data + 8)),
                   static_cast<int16_t>(Le16(data + 10)), static_cast<int16_t>(Le16(data + 12))};
        inch = Le16(data + 14);
        data += kPlaceableSize;
        size -= kPlaceableSize;
    }
    HMETAFILE handle = SetMetaFileBitsEx(static_cast<UINT>(size), data);
    if (!handle)
        return VE_FILE_CORRUPTED;
    out->picture.handle = handle;
    // Without a placeable header, or with one that gives 0 units an inch, the size comes from the
    // window records instead, and they replace the box.
    if (inch > 0) {
        if (!PixelSize(int64_t(box.right) - box.left, inch, &out->width) ||
            !PixelSize(int64_t(box.bottom) - box.top, inch, &out->height))
            return VE_FILE_CORRUPTED;
    } else {
        // A plain metafile's window is in its device's pixels.
        if (!WindowOfRecords(data, size, &box))
            return VE_FILE_CORRUPTED;
        // Mirrored windows have negative extents; the box keeps the sign for Play while the image
        // size drops it.
        out->width = std::abs(box.right - box.left);
        out->height = std::abs(box.bottom - box.top);
    }
    out->picture.box = box;
    return VE_SUCCESS;
}

VeloqErrorCode ReadEntry(FormatModuleRecord* record, bool enhanced)
{
    if (CheckModuleRecord(record))
        return VE_INVALID_PARAMETER;
    std::vector<uint8_t> file;
    VeloqErrorCode code = modules::ReadWholeFile(record->firstPath, &file);
    if (code)
        return code;
    // Lives to the end of the function, because RenderMetafile plays the handle and does not take
    // it over.
    OpenedMetafile opened;
    code = OpenMetafile(file, enhanced, &opened);
    if (code)
        return code;
    // The size pair wins over the picture's own when the job asked for a size (the runner then
    // puts it into fields 45 and 49; otherwise they hold the type's defaults).
    const bool sized = (record->sizeA[0] != 0 && record->sizeA[1] != 0) ||
                       (record->sizeB[0] != 0 && record->sizeB[1] != 0);
    int32_t height = sized ? modules::ImageBlockField(record, 45, 4) : 0;
    int32_t width = sized ? modules::ImageBlockField(record, 49, 4) : 0;
    // Width and height are replaced as a pair: if either is missing, both come from the picture,
    // so the two sources are never mixed.
    if (width <= 0 || height <= 0) {
        width = opened.width;
        height = opened.height;
    }
    // Checked before the facts go out, so a facts-only job fails for the same sizes as a full one.
    if (uint64_t(width) * uint64_t(height) > modules::kMaxPixels)
        return VE_OUT_OF_MEMORY;
    modules::ImageFacts facts;
    facts.width = width;
    facts.height = height;
    facts.bits = 24;
    facts.resolution = kScreenDpi;
    facts.unit = 1;
    facts.fileBytes = file.size();
    if (!modules::WantsImage(record))
        return modules::Deliver(record, facts, nullptr);
    MemoryHandle image = nullptr;
    code = RenderMetafile(opened.picture, width, height, false, &image, nullptr);
    if (code)
        return code;
    return modules::Deliver(record, facts, image);
}

} // namespace

// Plays the picture onto a white canvas, copies that into a 24-bit DIB and, for a mask, plays it
// again on black to compare the two. Results are handed over only after the last step that can
// fail, so on an error both outputs are null and the caller has nothing to free.
VeloqErrorCode RenderMetafile(const MetafilePicture& picture, int32_t width, int32_t height,
                              bool withMask, MemoryHandle* image, MemoryHandle* mask)
{
    if (!picture.handle || !image || width <= 0 || height <= 0 || (withMask && !mask))
        return VE_INVALID_PARAMETER;
    *image = nullptr;
    if (mask)
        *mask = nullptr;
    if (uint64_t(width) * uint64_t(height) > modules::kMaxPixels)
        return VE_OUT_OF_MEMORY;
    Canvas white(width, height, RGB(255, 255, 255));
    if (!white.Ok())
        return VE_OUT_OF_MEMORY;
    if (!Play(picture, white, width, height))
        return VE_FILE_READ;
    modules::NewDib dib;
    VeloqErrorCode code = dib.Create(width, height, 24, 0);
    if (code)
        return code;
    // 96 dots an inch divided by 0.0254 metres is 3779.5, rounded up.
    dib.SetResolution(3780, 3780); // 96 DPI
    for (int32_t y = 0; y < height; ++y) {
        const uint32_t* from = white.Row(y);
        // Both sides count rows from the top here; NewDib turns that into its bottom-up storage.
        uint8_t* to = dib.Row(y);
        for (int32_t x = 0; x < width; ++x) {
            uint32_t p = from[x];
            // A canvas pixel is 0x00RRGGBB, so the lowest byte is blue, the first byte of a 24-bit
            // DIB pixel.
            to[3 * x] = static_cast<uint8_t>(p);
            to[3 * x + 1] = static_cast<uint8_t>(p >> 8);
            to[3 * x + 2] = static_cast<uint8_t>(p >> 16);
        }
    }
    if (withMask) {
        // Drawn pixels are those a black background does not keep black or a white one white.
        Canvas black(width, height, RGB(0, 0, 0));
        if (!black.Ok() || !Play(picture, black, width, height))
            return VE_FILE_READ;
        modules::NewDib bits;
        code = bits.Create(width, height, 8, 256);
        if (code)
            return code;
        bits.SetGreyColours();
        for (int32_t y = 0; y < height; ++y) {
            const uint32_t* w = white.Row(y);
            const uint32_t* b = black.Row(y);
            uint8_t* to = bits.Row(y);
            // An untouched pixel is white on one canvas and black on the other and gets 0. A pixel
            // drawn red differs from white on the first, and one drawn white differs from black on
            // the second, so both get 255. The top byte holds no colour and is left out.
            for (int32_t x = 0; x < width; ++x)
                to[x] = ((w[x] & 0xFFFFFF) != 0xFFFFFF || (b[x] & 0xFFFFFF) != 0) ? 255 : 0;
        }
        *mask = bits.Release();
    }
    *image = dib.Release();
    return VE_SUCCESS;
}

VeloqErrorCode MetafileReadEntry(FormatModuleRecord* record)
{
    int32_t type = 0;
    // The record is used for the type query before ReadEntry checks it, so null has to be caught
    // here.
    if (!record)
        return VE_INVALID_PARAMETER;
    CallModuleEntry(record, 23, reinterpret_cast<ModuleArg>(&type));
    // Type 7 is read as a plain metafile; any other answer, including the initial 0, as an
    // enhanced one.
    return ReadEntry(record, type != 7);
}

VeloqErrorCode MetafileWriteEntry(FormatModuleRecord* record)
{
    if (CheckModuleRecord(record))
        return VE_INVALID_PARAMETER;
    int32_t type = 0;
    CallModuleEntry(record, 23, reinterpret_cast<ModuleArg>(&type));
    const bool enhanced = type != 7;
    modules::SourceDib dib;
    VeloqErrorCode code = dib.Take(record);
    if (code)
        return code;
    const int32_t width = dib.Width(), height = dib.Height();
    // Plain metafiles store coordinates as signed 16-bit numbers, so 32767 is the largest extent;
    // the same limit is used for both kinds.
    if (width > 32767 || height > 32767)
        return VE_INVALID_PARAMETER;
    // The image as one StretchDIBits record of 24-bit bottom-up rows.
    const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
    // Rows are padded to four bytes: a width of 5 needs 15 bytes and takes (15 + 3) & ~3 = 16.
    std::vector<uint8_t> pixels(stride * size_t(height));
    // Row 0 of the buffer is the bottom of the picture, matching the positive biHeight below.
    for (int32_t r = 0; r < height; ++r)
        dib.RowAsBgr(height - 1 - r, pixels.data() + stride * size_t(r));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    std::vector<uint8_t> bytes;
    if (enhanced) {
        // Inclusive: the last pixel's edge.
        RECT frame{0, 0, int32_t((int64_t(width - 1) * 2540 + 48) / kScreenDpi),
                   int32_t((int64_t(height - 1) * 2540 + 48) / kScreenDpi)};
        // The frame is the inverse of the size taken in OpenMetafile: 96 pixels give (95 * 2540 +
        // 48) / 96 = 2514 units, which reads back as 96. A null file name keeps the metafile in
        // memory.
        HDC dc = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
        if (!dc)
            return VE_OUT_OF_MEMORY;
        StretchDIBits(dc, 0, 0, width, height, 0, 0, width, height, pixels.data(), &info,
                      DIB_RGB_COLORS, SRCCOPY);
        HENHMETAFILE handle = CloseEnhMetaFile(dc);
        if (!handle)
            return VE_OUT_OF_MEMORY;
        // The first call only asks for the size; the second fills the buffer, after which the
        // handle is no longer needed.
        UINT size = GetEnhMetaFileBits(handle, 0, nullptr);
        bytes.resize(size);
        GetEnhMetaFileBits(handle, size, bytes.data());
        DeleteEnhMetaFile(handle);
    } else {
        HDC dc = CreateMetaFileA(nullptr);
        if (!dc)
            return VE_OUT_OF_MEMORY;
        // These two calls become records in the metafile, so the picture box can be found from the
        // records alone, as WindowOfRecords does.
        SetWindowOrgEx(dc, 0, 0, nullptr);
        SetWindowExtEx(dc, width, height, nullptr);
        StretchDIBits(dc, 0, 0, width, height, 0, 0, width, height, pixels.data(), &info,
                      DIB_RGB_COLORS, SRCCOPY);
        HMETAFILE handle = CloseMetaFile(dc);
        if (!handle)
            return VE_OUT_OF_MEMORY;
        UINT size = GetMetaFileBitsEx(handle, 0, nullptr);
        // A placeable header at 96 units an inch keeps the size for any reader.
        bytes.resize(kPlaceableSize + size);
        // The body goes in behind the space left for the header, which is filled in below.
        GetMetaFileBitsEx(handle, size, bytes.data() + kPlaceableSize);
        DeleteMetaFile(handle);
        uint8_t* h = bytes.data();
        auto put16 = [&](size_t at, uint16_t v) {
            h[at] = static_cast<uint8_t>(v);
            h[at + 1] = static_cast<uint8_t>(v >> 8);
        };
        // Low half first, which gives the bytes D7 CD C6 9A that Le32 reads back as kPlaceableKey.
        put16(0, 0xCDD7);
        put16(2, 0x9AC6);
        put16(4, 0);
        put16(6, 0);
        put16(8, 0);
        put16(10, static_cast<uint16_t>(width));
        put16(12, static_cast<uint16_t>(height));
        // At 96 units an inch and 96 DPI one unit is one pixel, so reading the file back gives the
        // same width and height.
        put16(14, kScreenDpi);
        // The checksum is the XOR of the ten 16-bit words before it, so every other header field
        // must be set first. Bytes 16 to 19 remain zero from the resize.
        uint16_t sum = 0;
        for (size_t i = 0; i < 20; i += 2)
            sum ^= static_cast<uint16_t>(h[i] | h[i + 1] << 8);
        put16(20, sum);
    }
    return modules::WriteWholeFile(record->firstPath, bytes);
}
