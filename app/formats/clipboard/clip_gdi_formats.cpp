// The formats of device objects: CF_BITMAP (a device-dependent bitmap, read through GetDIBits)
// and CF_METAFILEPICT (a metafile played into a 24-bit picture of its size).
#include "clip_internal.h"

#include <clipboard/clip_formats.h>

#include <model/frame.h>
#include <model/image_services.h>
#include <model/read_budget.h>

#include <vdibcore/dib_layout.h>

#include <ole2.h>
#include <palisk_guards.h>
#include <windows.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Pictures are carried between frame sets and two kinds of GDI handle. On reading, the handle's
// picture is drawn or converted into a DIB, charged to a read budget and passed to the shared clip
// helpers, which put one frame at the target's start. On writing, the source's first frame is
// rendered to a DIB, which GDI turns into a recorded metafile or a device bitmap. The new handle
// stays with the format object until it is taken, and a flag on that object tells its destructor
// whether to delete it. Work that needs a display DC borrows one for a single scope.
constexpr const char* kUnit = "clip_gdi_formats.cpp";

// The main window's DC, else the screen's.
class MainWindowDc
{
  public:
    MainWindowDc()
    {
        if (IClipboardHost* host = GetClipboardHost())
            m_dc = host->GetMainWindowDC();
        // A host that returns no DC ends up here too, not just a missing host. m_screen remembers
        // the origin, because a DC from GetDC goes back through ReleaseDC and the host's goes back
        // to the host.
        if (m_dc == nullptr) {
            m_dc = ::GetDC(nullptr);
            m_screen = true;
        }
    }
    ~MainWindowDc()
    {
        if (m_dc == nullptr)
            return;
        if (m_screen)
            ::ReleaseDC(nullptr, m_dc);
        else
            GetClipboardHost()->ReleaseMainWindowDC(m_dc);
    }
    // A copy would give the same DC back twice.
    MainWindowDc(const MainWindowDc&) = delete;
    MainWindowDc& operator=(const MainWindowDc&) = delete;
    HDC get() const { return m_dc; }

  private:
    HDC m_dc = nullptr;
    bool m_screen = false;
};

bool SideFits(double side)
{
    return side >= 1.0 && side <= 65535.0;
}

} // namespace

// Multiplies each extent by the mapping mode's factor and rounds to the nearest pixel. With the
// default factor an extent of 2646 gives about 100.008, and adding 0.5 and flooring makes 100.
// *size is written only on success.
bool MetafileFrameSize(LONG mappingMode, LONG xExtent, LONG yExtent, SIZE* size)
{
    double factor;
    switch (mappingMode) {
    case MM_TEXT:
        factor = 1.0;
        break;
    // The fixed physical modes count 72 pixels to an inch: 254 tenths of a millimetre times 72/254
    // is 72, and so is 1440 twips times 0.05.
    case MM_LOMETRIC:
        factor = 72.0 / 254.0;
        break;
    case MM_HIMETRIC:
        factor = 72.0 / 2540.0;
        break;
    case MM_LOENGLISH:
        factor = 0.72;
        break;
    case MM_HIENGLISH:
        factor = 0.072;
        break;
    case MM_TWIPS:
        factor = 0.05;
        break;
    case MM_ISOTROPIC:
        factor = 0.03694126339120798;
        break;
    // MM_ANISOTROPIC, the mode Write records, lands here together with any unknown mode.
    default:
        factor = 0.03779575175750246;
        break;
    }
    const double width = std::floor(double(xExtent) * factor + 0.5);
    const double height = std::floor(double(yExtent) * factor + 0.5);
    // The checks run on doubles, so 65535 by 65535 cannot overflow before it meets the pixel
    // limit. Zero and negative extents fail the lower bound of 1.
    if (!SideFits(width) || !SideFits(height) || width * height > double(kClipMaxPixels))
        return false;
    size->cx = LONG(width);
    size->cy = LONG(height);
    return true;
}

// ---- CF_METAFILEPICT ----

CClipMetafileFormat::~CClipMetafileFormat()
{
    // A picture written here and never taken still owns its metafile.
    if (m_hData != nullptr && !m_bAdopted) {
        // The block holds just the metafile's handle, so freeing the block would not delete the
        // metafile itself. The size check stops a short block from being read past its end.
        palisk::LockedBlock block(m_hData, kUnit);
        if (block && block.size() >= sizeof(METAFILEPICT)) {
            METAFILEPICT picture;
            std::memcpy(&picture, block.data(), sizeof picture);
            if (picture.hMF != nullptr)
                ::DeleteMetaFile(picture.hMF);
        }
    }
}

HANDLE CClipMetafileFormat::TakeData()
{
    return CClipBlockFormat::TakeData();
}

// Plays the metafile into a temporary DIB section, copies the pixels into a DIB of the frame's
// own, and adds that with an opaque mask. The picture is drawn at the target's size when both its
// sides are positive; only an empty size falls back to the metafile's extents.
VeloqErrorCode CClipMetafileFormat::Read(CFrameSet* frames, int* readFlag, int* frameCount,
                                         int* extra, int mode)
{
    (void)mode;
    int scratch[2];
    if (VeloqErrorCode code =
            clip::BeginRead(frames, m_hData != nullptr, readFlag, frameCount, extra, scratch);
        code != VE_SUCCESS)
        return code;
    // Copied out so that the block is unlocked again before the metafile is played.
    METAFILEPICT picture;
    {
        palisk::LockedBlock block(m_hData, kUnit);
        if (!block)
            return VE_OUT_OF_MEMORY;
        if (block.size() < sizeof(METAFILEPICT))
            return VE_INVALID_PARAMETER;
        std::memcpy(&picture, block.data(), sizeof picture);
    }
    // Without a buffer GetMetaFileBitsEx returns the size it would need, so 0 means the handle is
    // no usable metafile.
    if (picture.hMF == nullptr || ::GetMetaFileBitsEx(picture.hMF, 0, nullptr) == 0)
        return VE_INVALID_PARAMETER;
    SIZE size{frames->GetWidth(), frames->GetHeight()};
    if (size.cx <= 0 || size.cy <= 0) {
        if (!MetafileFrameSize(picture.mm, picture.xExt, picture.yExt, &size))
            return VE_INVALID_PARAMETER;
    }
    // Charged before the image is created, so a size over the budget costs no allocation.
    CReadBudget budget;
    if (VeloqErrorCode code = budget.ChargeImage(uint64_t(size.cx), uint64_t(size.cy), 24, 1);
        code != VE_SUCCESS)
        return code;

    MemoryHandle image = nullptr;
    if (VeloqErrorCode code = CreateDibFilled(&image, size.cx, size.cy, 24, FALSE, 255, 255, 255);
        code != VE_SUCCESS)
        return code;
    // Holds the image through every early return until Release below, just before AddImageFrame
    // takes it over.
    palisk::OwnedBlock ownedImage(image, kUnit);
    {
        MainWindowDc screen;
        HDC dc = ::CreateCompatibleDC(screen.get());
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = size.cx;
        // A positive height makes the section bottom-up. Its 24-bit rows are padded to four bytes
        // (5 pixels take 16), and the single memcpy below relies on the frame's DIB having the
        // same row layout.
        info.bmiHeader.biHeight = size.cy;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        void* bits = nullptr;
        HBITMAP section = dc != nullptr
                              ? ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0)
                              : nullptr;
        if (section == nullptr || bits == nullptr) {
            if (section != nullptr)
                ::DeleteObject(section);
            if (dc != nullptr)
                ::DeleteDC(dc);
            return VE_OUT_OF_MEMORY;
        }
        // The old object is kept because a bitmap must be selected out before it can be deleted.
        // The white fill comes before SetMapMode, while the DC still counts in pixels; afterwards
        // the same numbers would be logical units.
        HGDIOBJ old = ::SelectObject(dc, section);
        ::PatBlt(dc, 0, 0, size.cx, size.cy, WHITENESS);
        ::SetMapMode(dc, picture.mm);
        // GDI ignores viewport extents in the other modes. In these two, the viewport scales the
        // window extents recorded in the metafile to the frame's size.
        if (picture.mm == MM_ANISOTROPIC || picture.mm == MM_ISOTROPIC)
            ::SetViewportExtEx(dc, size.cx, size.cy, nullptr);
        ::PlayMetaFile(dc, picture.hMF);
        ::GdiFlush();
        // GDI batches its drawing, so GdiFlush has to run before the section's pixels are read
        // directly through bits.
        palisk::LockedBlock target(image, kUnit);
        DibLayout layout;
        if (target && ReadDibLayout(target.data(), target.size(), DibCheck::Pixels, &layout))
            std::memcpy(target.data() + layout.pixelOffset, bits, size_t(layout.imageBytes));
        ::SelectObject(dc, old);
        ::DeleteObject(section);
        ::DeleteDC(dc);
    }
    MemoryHandle mask = nullptr;
    if (VeloqErrorCode code = clip::OpaqueMask(size, &mask); code != VE_SUCCESS)
        return code;
    image = ownedImage.Release();
    CFrameSet built;
    clip::PrepareBuilt(&built, *frames, size);
    if (VeloqErrorCode code = clip::AddImageFrame(&built, &image, &mask, kDefaultFrameDelay, "");
        code != VE_SUCCESS)
        return code;
    return clip::FinishBuilt(&built, frames, readFlag, frameCount, 1);
}

// Records one StretchDIBits call of the rendered first frame into a memory metafile and wraps its
// handle in a METAFILEPICT block. The recorded window extents equal the pixel size, so a player
// only has to set its viewport to scale the picture.
VeloqErrorCode CClipMetafileFormat::Write(CFrameSet* source)
{
    MemoryHandle image = nullptr;
    if (VeloqErrorCode code = clip::RenderFirstFrame(source, &image); code != VE_SUCCESS)
        return code;
    palisk::OwnedBlock ownedImage(image, kUnit);
    // Declared after ownedImage, so it is destroyed first and the block is unlocked before it is
    // freed.
    palisk::LockedBlock dib(image, kUnit);
    DibLayout layout;
    if (!dib || !ReadDibLayout(dib.data(), dib.size(), DibCheck::Pixels, &layout))
        return VE_OUT_OF_MEMORY;
    const int width = int(layout.width);
    const int height = int(layout.height);
    HDC recorder = ::CreateMetaFileA(nullptr);
    if (recorder == nullptr)
        return VE_OUT_OF_MEMORY;
    ::SetWindowOrgEx(recorder, 0, 0, nullptr);
    ::SetWindowExtEx(recorder, width, height, nullptr);
    ::StretchDIBits(recorder, 0, 0, width, height, 0, 0, width, height,
                    dib.data() + layout.pixelOffset, reinterpret_cast<BITMAPINFO*>(dib.data()),
                    DIB_RGB_COLORS, SRCCOPY);
    // Closing ends the recorder DC and yields a metafile that nothing owns yet, so the failure
    // path below must delete it.
    HMETAFILE metafile = ::CloseMetaFile(recorder);
    if (metafile == nullptr)
        return VE_OUT_OF_MEMORY;
    MemoryHandle block = palisk::Allocate(sizeof(METAFILEPICT), palisk::kMoveableZeroed, kUnit);
    palisk::LockedBlock locked(block, kUnit);
    if (!locked) {
        palisk::Free(&block, kUnit);
        ::DeleteMetaFile(metafile);
        return VE_OUT_OF_MEMORY;
    }
    // Extents in 0.01 mm at 96 dots an inch, which the reader's factor turns back into pixels.
    METAFILEPICT picture;
    // A width of 640 gives 16933.33, stored as 16933; MetafileFrameSize multiplies that to about
    // 639.995 and rounds it back to 640.
    picture.mm = MM_ANISOTROPIC;
    picture.xExt = LONG(std::llround(double(width) * 2540.0 / 96.0));
    picture.yExt = LONG(std::llround(double(height) * 2540.0 / 96.0));
    picture.hMF = metafile;
    std::memcpy(locked.data(), &picture, sizeof picture);
    // Unlocked before the block is handed over. From SetWritten on, the destructor's rule for
    // pictures never taken covers the metafile.
    locked.Unlock();
    SetWritten(block);
    return VE_SUCCESS;
}

// ---- CF_BITMAP ----

CClipBitmapFormat::~CClipBitmapFormat()
{
    // m_bMade is set only for a bitmap that Write created. One given through SetData is not
    // deleted here.
    if (m_bMade && m_hBitmap != nullptr)
        ::DeleteObject(m_hBitmap);
}

// Borrows the handle: a bitmap made by an earlier Write is deleted first, and m_bMade is cleared
// so that the new one is left to its giver. A null handle is refused before anything changes.
VeloqErrorCode CClipBitmapFormat::SetData(HANDLE handle)
{
    if (handle == nullptr)
        return VE_INVALID_PARAMETER;
    if (m_bMade && m_hBitmap != nullptr)
        ::DeleteObject(m_hBitmap);
    m_hBitmap = static_cast<HBITMAP>(handle);
    m_bMade = false;
    return VE_SUCCESS;
}

// The caller gets the handle, and clearing both fields keeps the destructor from deleting it as
// well.
HANDLE CClipBitmapFormat::TakeData()
{
    HBITMAP bitmap = m_hBitmap;
    m_hBitmap = nullptr;
    m_bMade = false;
    return bitmap;
}

// Builds a packed DIB (header, colour table, rows) in one block, lets GetDIBits fill it from the
// bitmap and passes it to ReadDibFrame. An out-of-memory answer from BeginRead is reported as
// VE_INVALID_PARAMETER.
VeloqErrorCode CClipBitmapFormat::Read(CFrameSet* frames, int* readFlag, int* frameCount,
                                       int* extra, int mode)
{
    (void)mode;
    int scratch[2];
    if (VeloqErrorCode code =
            clip::BeginRead(frames, m_hBitmap != nullptr, readFlag, frameCount, extra, scratch);
        code != VE_SUCCESS)
        return code == VE_OUT_OF_MEMORY ? VE_INVALID_PARAMETER : code;
    BITMAP object{};
    // GetObjectA returns the number of bytes it stored, so a handle of another kind or a dead one
    // fails the comparison.
    if (::GetObjectA(m_hBitmap, sizeof object, &object) != int(sizeof object) ||
        object.bmWidth <= 0 || object.bmHeight <= 0 || object.bmWidth > 0xFFFF ||
        object.bmHeight > 0xFFFF ||
        uint64_t(object.bmWidth) * uint64_t(object.bmHeight) > kClipMaxPixels)
        return VE_INVALID_PARAMETER;
    // Planes count towards the depth: 4 planes of 1 bit make 4. Anything above 8 bits, such as 16
    // or 32, is fetched as 24 without a colour table, while 8 bits bring 256 entries.
    const int planeBits = int(object.bmPlanes) * int(object.bmBitsPixel);
    const uint32_t depth = planeBits <= 1 ? 1 : planeBits <= 4 ? 4 : planeBits <= 8 ? 8 : 24;
    const uint64_t colours = depth < 24 ? uint64_t(1) << depth : 0;
    const uint64_t bytes =
        PackedDibBytes(uint64_t(object.bmWidth), uint64_t(object.bmHeight), depth, colours);
    CReadBudget budget;
    if (bytes == 0)
        return VE_INVALID_PARAMETER;
    if (VeloqErrorCode code = budget.Charge(bytes); code != VE_SUCCESS)
        return code;
    // Zeroed memory leaves the header fields not set below at 0. The owner is declared before the
    // lock, so the unlocking comes first on return.
    palisk::OwnedBlock packed(palisk::Allocate(bytes, palisk::kMoveableZeroed, kUnit), kUnit);
    if (packed.get() == nullptr)
        return VE_OUT_OF_MEMORY;
    palisk::LockedBlock dib(packed.get(), kUnit);
    if (!dib)
        return VE_OUT_OF_MEMORY;
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
    header->biSize = kDibHeaderBytes;
    header->biWidth = object.bmWidth;
    header->biHeight = object.bmHeight;
    header->biPlanes = 1;
    header->biBitCount = WORD(depth);
    header->biCompression = BI_RGB;
    header->biClrUsed = DWORD(colours);

    MainWindowDc screen;
    HDC dc = ::CreateCompatibleDC(screen.get());
    if (dc == nullptr)
        return VE_OUT_OF_MEMORY;
    // On a palette display the system palette gives the bitmap's colours.
    HPALETTE palette = nullptr;
    HPALETTE oldPalette = nullptr;
    if (::GetDeviceCaps(screen.get(), SIZEPALETTE) == 256) {
        // A LOGPALETTE needs 4 bytes of head and 256 entries of 4 bytes, 1028 in all, which fits.
        palisk::OwnedBlock logical(palisk::Allocate(1032, palisk::kMoveableZeroed, kUnit), kUnit);
        palisk::LockedBlock entries(logical.get(), kUnit);
        if (!entries) {
            ::DeleteDC(dc);
            return VE_OUT_OF_MEMORY;
        }
        auto* table = reinterpret_cast<LOGPALETTE*>(entries.data());
        table->palVersion = 0x300;
        table->palNumEntries = 256;
        ::GetSystemPaletteEntries(screen.get(), 0, 256, table->palPalEntry);
        palette = ::CreatePalette(table);
        if (palette != nullptr) {
            oldPalette = ::SelectPalette(dc, palette, FALSE);
            ::RealizePalette(dc);
        }
    }
    // The rows start after the header and the table, 1024 bytes past the header at 8 bits.
    // GetDIBits requires that the bitmap is not selected into a DC, so it is passed by handle
    // only.
    const int lines = ::GetDIBits(dc, m_hBitmap, 0, UINT(object.bmHeight),
                                  dib.data() + kDibHeaderBytes + 4 * colours,
                                  reinterpret_cast<BITMAPINFO*>(dib.data()), DIB_RGB_COLORS);
    // The palette is selected out before it is deleted, because a DC must not keep using it.
    if (palette != nullptr) {
        ::SelectPalette(dc, oldPalette, FALSE);
        ::DeleteObject(palette);
    }
    ::DeleteDC(dc);
    if (lines <= 0)
        return VE_INVALID_PARAMETER;
    // GetDIBits may have rewritten the header: the converter checks it again.
    header->biSize = kDibHeaderBytes;
    return clip::ReadDibFrame(dib.data(), dib.size(), frames, readFlag, frameCount);
}

// Converts the rendered first frame into a bitmap in the colour format of the window's or screen's
// DC, with CBM_INIT copying the pixels in at creation.
VeloqErrorCode CClipBitmapFormat::Write(CFrameSet* source)
{
    MemoryHandle image = nullptr;
    if (VeloqErrorCode code = clip::RenderFirstFrame(source, &image); code != VE_SUCCESS)
        return code;
    palisk::OwnedBlock owned(image, kUnit);
    palisk::LockedBlock dib(image, kUnit);
    DibLayout layout;
    if (!dib || !ReadDibLayout(dib.data(), dib.size(), DibCheck::Pixels, &layout))
        return VE_OUT_OF_MEMORY;
    MainWindowDc screen;
    HBITMAP bitmap = ::CreateDIBitmap(screen.get(), reinterpret_cast<BITMAPINFOHEADER*>(dib.data()),
                                      CBM_INIT, dib.data() + layout.pixelOffset,
                                      reinterpret_cast<BITMAPINFO*>(dib.data()), DIB_RGB_COLORS);
    if (bitmap == nullptr)
        return VE_OUT_OF_MEMORY;
    // The earlier bitmap goes only after the new one exists, so a failed Write keeps the old
    // result.
    if (m_bMade && m_hBitmap != nullptr)
        ::DeleteObject(m_hBitmap);
    m_hBitmap = bitmap;
    m_bMade = true;
    return VE_SUCCESS;
}
