// Pattern images tiled over an area.

#include <model/pattern_tiling.h>

#include <model/depth_converter.h>
#include <model/image_conversions.h>
#include <model/model_host.h>

#include <palisk_guards.h>
#include <vdib/resize.h>
#include <vdibcore/dib_view.h>
#include <vdibcore/packed_dib.h>

#include <cstring>

namespace {

constexpr const char* kUnit = "model/pattern_tiling";

// While this is null, CPattern::Load refuses any name that is not empty.
ModelImageReader g_pfnImageReader = nullptr;

// An image that cannot be viewed gives 0, so AtDepth and the mask test in TileDib turn it away
// together with the depths they do not support.
int DepthOf(MemoryHandle image)
{
    vdibcore::DibView view(image, kUnit);
    return view ? static_cast<int>(view.bits()) : 0;
}

// The image at the depth: the image itself (*temporary null) or a converted temporary one.
VeloqErrorCode AtDepth(MemoryHandle image, int depth, palisk::OwnedBlock* temporary,
                       MemoryHandle* use)
{
    const int bits = DepthOf(image);
    if (bits != 8 && bits != 24)
        return VE_INVALID_PARAMETER;
    *use = image;
    if (bits == depth)
        return VE_SUCCESS;
    VeloqErrorCode code;
    if (depth == 24) {
        code = RaiseDibDepth(nullptr, image, temporary->place(), 24);
    } else {
        static const char* const kNoTexts[3] = {nullptr, nullptr, nullptr};
        code = ReduceTo256Colours(image, temporary->place(), nullptr, kNoTexts);
    }
    if (code != VE_SUCCESS) {
        // Drops whatever a failed conversion may have left behind, so the caller never sees a
        // partial image.
        temporary->Reset(nullptr);
        return code;
    }
    *use = temporary->get();
    return VE_SUCCESS;
}

// Wraps row and column by modulo, so the pattern starts at the top left and is cut off at the
// right and bottom edges: a source 3 pixels wide fills a row of 8 with columns 0 1 2 0 1 2 0 1.
// Both images must use the given number of bytes per pixel, and the source needs at least one
// pixel each way, or the modulo would divide by zero.
void TileInto(const vdibcore::DibView& source, const vdibcore::DibView& target, int bytes)
{
    const int64_t width = source.width();
    const int64_t height = source.height();
    for (int64_t r = 0; r < target.height(); ++r) {
        const uint8_t* in = source.RowFromTop(r % height);
        uint8_t* out = target.RowFromTop(r);
        for (int64_t c = 0; c < target.width(); ++c)
            std::memcpy(out + c * bytes, in + (c % width) * bytes, bytes);
    }
}

} // namespace

// Returns the reader that was installed before, so a caller can put it back; null uninstalls.
ModelImageReader SetModelImageReader(ModelImageReader reader)
{
    ModelImageReader previous = g_pfnImageReader;
    g_pfnImageReader = reader;
    return previous;
}

CPattern::~CPattern()
{
    Release();
}

void CPattern::Release()
{
    palisk::Free(&m_hImage, kUnit);
    palisk::Free(&m_hMask, kUnit);
}

// The old pattern is dropped before anything is copied, so after a failure the pattern is empty
// but already carries the new name. For the same reason the arguments must not be this pattern's
// own handles. The caller keeps its blocks, as only copies are stored.
VeloqErrorCode CPattern::Set(MemoryHandle image, MemoryHandle mask, const char* name)
{
    Release();
    m_strFileName = name != nullptr ? name : "";
    // Both copies stay in their guards until the last one has succeeded, so a failed mask copy
    // does not leave an image stored without it.
    palisk::OwnedBlock imageCopy(kUnit), maskCopy(kUnit);
    if (image != nullptr) {
        VeloqErrorCode code = CopyDib(image, imageCopy.place());
        if (code != VE_SUCCESS)
            return code;
    }
    if (mask != nullptr) {
        VeloqErrorCode code = CopyDib(mask, maskCopy.place());
        if (code != VE_SUCCESS)
            return code;
    }
    m_hImage = imageCopy.Release();
    m_hMask = maskCopy.Release();
    return VE_SUCCESS;
}

// Replaces the pattern by a file's image and leaves it without a mask. An empty name simply clears
// the pattern and succeeds. Images of 24 bits or more are kept as read, shallower ones are raised
// to 24.
VeloqErrorCode CPattern::Load(const char* name)
{
    Release();
    m_strFileName = name != nullptr ? name : "";
    if (m_strFileName.IsEmpty())
        return VE_SUCCESS;
    if (g_pfnImageReader == nullptr)
        return VE_UNKNOWN_FILE_TYPE;
    palisk::OwnedBlock read(kUnit);
    VeloqErrorCode code = g_pfnImageReader(m_strFileName, read.place());
    if (code != VE_SUCCESS)
        return code;
    // Covers a reader that reports success without delivering a block.
    if (!read)
        return VE_INVALID_PARAMETER;
    if (DepthOf(read.get()) >= 24) {
        m_hImage = read.Release();
        return VE_SUCCESS;
    }
    palisk::OwnedBlock converted(kUnit);
    code = RaiseDibDepth(nullptr, read.get(), converted.place(), 24);
    if (code == VE_SUCCESS)
        m_hImage = converted.Release();
    return code;
}

// Height comes before width in the parameters. The output handles are written only once both
// tilings are done, so a failure leaves them unchanged, and outMask is also left alone when there
// is no mask.
VeloqErrorCode TileDib(MemoryHandle image, MemoryHandle mask, int targetHeight, int targetWidth,
                       MemoryHandle* outImage, MemoryHandle* outMask, int depth, BOOL grey)
{
    // The upper bound keeps the WORD casts below exact; 65536 would turn into 0.
    if (outImage == nullptr || (depth != 8 && depth != 24) || targetWidth < 1 || targetHeight < 1 ||
        targetWidth > 65535 || targetHeight > 65535 || (mask != nullptr && outMask == nullptr))
        return VE_INVALID_PARAMETER;
    if (mask != nullptr && DepthOf(mask) != 8)
        return VE_INVALID_PARAMETER;
    // Must live until the tiling is finished: source is either the caller's image or the converted
    // block held here.
    palisk::OwnedBlock temporary(kUnit);
    MemoryHandle source = nullptr;
    VeloqErrorCode code = AtDepth(image, depth, &temporary, &source);
    if (code != VE_SUCCESS)
        return code;

    palisk::OwnedBlock tiled(kUnit), tiledMask(kUnit);
    // The grey flag means a grey table, which only 8-bit images have.
    code = NewDib(tiled.place(), WORD(targetWidth), WORD(targetHeight), depth,
                  depth == 8 ? grey : FALSE, 0, 0, 0, nullptr);
    if (code == VE_SUCCESS && mask != nullptr)
        code = NewDib(tiledMask.place(), WORD(targetWidth), WORD(targetHeight), 8, TRUE, 0, 0, 0,
                      nullptr);
    if (code != VE_SUCCESS)
        return code;
    {
        // The views end with this block, before the finished handles are passed to the caller.
        vdibcore::DibView in(source, kUnit);
        vdibcore::DibView out(tiled.get(), kUnit);
        if (!in || !out || in.width() < 1 || in.height() < 1)
            return VE_INVALID_PARAMETER;
        // One byte per pixel at depth 8, three at depth 24. The mask below always takes one.
        TileInto(in, out, depth / 8);
        if (mask != nullptr) {
            vdibcore::DibView maskIn(mask, kUnit);
            vdibcore::DibView maskOut(tiledMask.get(), kUnit);
            if (!maskIn || !maskOut || maskIn.width() < 1 || maskIn.height() < 1)
                return VE_INVALID_PARAMETER;
            TileInto(maskIn, maskOut, 1);
        }
    }
    *outImage = tiled.Release();
    if (mask != nullptr)
        *outMask = tiledMask.Release();
    return VE_SUCCESS;
}

// Scale is a percentage, and 100 skips the resampling. Otherwise image and mask are both resized
// to the image's scaled size and then tiled, so the two repeat in step.
VeloqErrorCode ScaledTile(const TileRequest& request)
{
    if (request.scale == 100)
        return TileDib(request.image, request.mask, request.targetHeight, request.targetWidth,
                       request.outImage, request.outMask, request.depth, request.grey);
    short width = 0, height = 0;
    VeloqErrorCode code = DibStats(request.image, &width, &height, nullptr, nullptr);
    if (code != VE_SUCCESS)
        return code;
    // A scale that leaves no pixel, or more than the resampler's sizes, is refused before it
    // reaches the resampler.
    const int64_t scaledWidth = int64_t(WORD(width)) * request.scale / 100;
    // The WORD cast undoes the sign of the short, so a height of 40000 does not count as -25536.
    // The division drops the fraction: at 50 percent 15 pixels become 7, and a single pixel
    // becomes 0 and is refused.
    const int64_t scaledHeight = int64_t(WORD(height)) * request.scale / 100;
    if (scaledWidth < 1 || scaledHeight < 1 || scaledWidth > 65535 || scaledHeight > 65535)
        return VE_INVALID_PARAMETER;
    const BOOL mmx = GetModelApplication().GetMmxSetting() ? TRUE : FALSE;
    palisk::OwnedBlock scaled(kUnit), scaledMask(kUnit);
    code = ResizeDib(nullptr, request.image, scaled.place(), WORD(scaledWidth), WORD(scaledHeight),
                     FALSE, mmx);
    if (code == VE_SUCCESS && request.mask != nullptr)
        code = ResizeDib(nullptr, request.mask, scaledMask.place(), WORD(scaledWidth),
                         WORD(scaledHeight), FALSE, mmx);
    if (code != VE_SUCCESS)
        return code;
    // Without a requested mask scaledMask was never filled, and TileDib then gets no mask either.
    // The guards hold the scaled blocks until the tiling returns.
    return TileDib(scaled.get(), scaledMask.get(), request.targetHeight, request.targetWidth,
                   request.outImage, request.outMask, request.depth, request.grey);
}
