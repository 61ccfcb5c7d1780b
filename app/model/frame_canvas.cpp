/*
 * Composes a stack of layers into one picture plus an 8-bit coverage mask, and keeps the state
 * around it: palettes, layer activation, tiles and copies. Flatten passes raw buffers to the
 * composer, which wraps them in raster descriptors and calls back into ComposeLayers, where the
 * layers run from index 0 upward over the same two buffers. ComposeRegion does this for a caller's
 * own buffers, and GetColourAt repeats the blending for a single point. The image format is
 * borrowed from the owner, so a canvas without an owner has nothing to compose. Blending needs the
 * shared division tables, which are built on first need.
 */
#include <model/frame_canvas.h>

#include <model/dib_operations.h>
#include <model/image_format.h>
#include <model/layer_library.h>
#include <model/model_host.h>
#include <model/object_group.h>
#include <model/palette_entries.h>
#include <model/raster_desc.h>

#include <afxgeom.h>
#include <vdibcore/dib_layout.h>
#include <vdibcore/division_tables.h>
#include <vdibcore/packed_dib.h>
#include <vdibcore/status_control_block.h>
#include <vlayer/adjustment_pass.h>
#include <vlayer/blend_engine.h>

#include "layer_support.h"
#include <palisk_guards.h>
#include <vdibcore/dib_view.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

using model_detail::AllZero;
using model_detail::Distance;
using model_detail::ExtentAt;
using model_detail::MaskByteAt;
using model_detail::Product;
using vdibcore::DibView;

namespace {

constexpr const char* kUnit = "frame_canvas";

// Called with 1 when a wait begins and with -1 when it ends, so a counting callback can handle
// nested scopes. Null means that the application shows no cursor.
ModelWaitCursor g_pfnWaitCursor = nullptr;

// Shows the application's wait cursor for a scope, when the application has one.
class WaitCursor
{
  public:
    // The destructor reads the global again, so the callback should not be exchanged while a scope
    // is open: the 1 and the -1 would reach different functions.
    WaitCursor()
    {
        if (g_pfnWaitCursor != nullptr)
            g_pfnWaitCursor(1);
    }
    ~WaitCursor()
    {
        if (g_pfnWaitCursor != nullptr)
            g_pfnWaitCursor(-1);
    }
    // A copy would send a second -1 for a single 1.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// True for 24-bit and for 8-bit grey, the formats that are blended by channel. An 8-bit format
// with a palette, and lower depths, give false and take the palette paths.
bool IsTrueColour(const CImageFormat& format)
{
    return format.GetBitDepth() == 24 || (format.GetBitDepth() == 8 && format.GetGreyFlag() != 0);
}

EImageType TypeOf(const CImageFormat& format)
{
    return ImageTypeFromBits(format.GetBitDepth(), format.GetGreyFlag() != 0);
}

// As the flattening composition decides it: a layer mask with an all-zero rectangle, or one that
// meets none of the layer's picture on the canvas, hides the whole layer (its fill included)
// unless show-outside is set.
bool LayerMaskShowsNothing(const CRasterLayer& layer, const CImageFormat& format)
{
    if (layer.GetShowOutside() != 0)
        return false;
    const RECT& rect = layer.LayerMaskRect();
    if (AllZero(rect))
        return true;
    SIZE picture = GetDibSizeFromHandle(layer.GetImage());
    SIZE mask = GetDibSizeFromHandle(layer.GetLayerMask());
    const RECT& position = layer.Position();
    // Both rectangles are also cut to the real sizes of their DIBs, so a rectangle larger than its
    // bitmap does not count as visible. An intersection that has become empty stays empty: with a
    // picture at columns 0 to 50 and a mask at 60 to 90, the step with the mask rectangle leaves
    // nothing and the layer is hidden.
    CRect area(0, 0, format.GetWidth(), format.GetHeight());
    CRect pictureExtent(ExtentAt(position.left, position.top, picture.cx, picture.cy));
    CRect maskExtent(ExtentAt(rect.left, rect.top, mask.cx, mask.cy));
    area.IntersectRect(&area, &position);
    area.IntersectRect(&area, &pictureExtent);
    area.IntersectRect(&area, &rect);
    area.IntersectRect(&area, &maskExtent);
    return area.IsRectEmpty();
}

// Finds the row function for a mode and falls back to the normal mode when there is none. usedMode
// reports the mode really chosen, and callers must put that one into the blend block so that block
// and function agree.
BlendRowFunction RowFor(int mode, int pixelSize, int* usedMode)
{
    BlendRowFunction row = SelectBlendRow(mode, pixelSize);
    *usedMode = mode;
    if (row == nullptr) {
        *usedMode = kBlendNormal;
        row = SelectBlendRow(kBlendNormal, pixelSize);
    }
    return row;
}

// A new palette object with the other's entries; null when it cannot be made.
CPalette* CopyPalette(const CPalette& source)
{
    // An empty palette is copied as one with a single entry, so the count handed to CreatePalette
    // is at least 1.
    int count = source.GetEntryCount();
    if (count <= 0)
        count = 1;
    // LOGPALETTE already contains one entry, so the buffer is one entry larger than needed: 256
    // entries take 8 + 1024 bytes where 4 + 1024 would do. The vector zeroes it, so entries that
    // the source does not fill in are black.
    std::vector<BYTE> storage(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * count);
    auto* description = reinterpret_cast<LOGPALETTE*>(storage.data());
    // The version number that Windows expects in a LOGPALETTE.
    description->palVersion = 0x300;
    description->palNumEntries = static_cast<WORD>(count);
    source.GetPaletteEntries(0, static_cast<UINT>(count), description->palPalEntry);
    auto* palette = new (std::nothrow) CPalette;
    if (palette == nullptr)
        return nullptr;
    if (!palette->CreatePalette(description)) {
        delete palette;
        return nullptr;
    }
    return palette;
}

} // namespace

// Returns the callback it replaces, so that a caller can put it back afterwards. Null switches the
// wait cursor off.
ModelWaitCursor SetModelWaitCursor(ModelWaitCursor cursor)
{
    ModelWaitCursor previous = g_pfnWaitCursor;
    g_pfnWaitCursor = cursor;
    return previous;
}

// The table is shared and built once, and later calls end at the null test. The composing
// functions and GetColourAt call this before they touch a layer's pixels and give up when it
// fails.
VeloqErrorCode EnsureQuotientTable()
{
    if (DivisionTables.quotients != nullptr)
        return VE_SUCCESS;
    return InitDivisionTables();
}

// Tiles ---------------------------------------------------------------------------------------

VeloqErrorCode CCanvasTile::CopyFrom(const CCanvasTile& other, SIZE size)
{
    // The new picture is made in a local handle first, so a failure leaves this tile's image,
    // rectangle and state as they were.
    MemoryHandle picture = nullptr;
    VeloqErrorCode code = VE_SUCCESS;
    // A source tile without an image gives a black 24-bit picture of the given size, or no picture
    // when the size is empty.
    if (other.m_image.GetHandle() != nullptr)
        code = DuplicateHandle(other.m_image.GetHandle(), &picture);
    else if (size.cx > 0 && size.cy > 0)
        code = NewDib(&picture, static_cast<WORD>(size.cx), static_cast<WORD>(size.cy), 24, FALSE,
                      0, 0, 0, nullptr);
    if (code != VE_SUCCESS)
        return code;
    if (picture != nullptr)
        m_image.Take(&picture);
    else
        m_image.Release();
    m_rect = other.m_rect;
    m_nState = other.m_nState;
    return VE_SUCCESS;
}

// A tile passes when it has no image, when its rectangle is empty, or when the image is at least
// as large as the rectangle. A 64 by 64 rectangle with a 64 by 32 image is refused.
VeloqErrorCode CCanvasTile::Check() const
{
    if (m_image.GetHandle() == nullptr)
        return VE_SUCCESS;
    SIZE size = GetDibSizeFromHandle(m_image.GetHandle());
    CRect rect(m_rect);
    if (rect.IsRectEmpty() || (size.cx >= rect.Width() && size.cy >= rect.Height()))
        return VE_SUCCESS;
    return VE_INVALID_PARAMETER;
}

void CCanvasTile::Clear()
{
    m_image.Release();
    m_rect = {};
    m_nState = 0;
}

// The composer --------------------------------------------------------------------------------

void CCanvasComposer::SetSize(SIZE size)
{
    // An unchanged size must not raise m_bChanged, which stays set until SetupCache clears it.
    if (size.cx == m_nWidth && size.cy == m_nHeight)
        return;
    m_nWidth = size.cx;
    m_nHeight = size.cy;
    m_bChanged = 1;
}

void CCanvasComposer::SetBitDepth(int bits)
{
    if (bits == m_nBitDepth)
        return;
    m_nBitDepth = bits;
    m_bChanged = 1;
    // The depth is mapped with the grey flag set. Compose does not use this type; it derives its
    // own from the canvas format, which knows whether 8 bits means grey or palette.
    m_eImageType = ImageTypeFromBits(bits, true);
}

VeloqErrorCode CCanvasComposer::SetupCache()
{
    m_bChanged = 0;
    return VE_SUCCESS;
}

// Wraps two raw buffers in descriptors and runs the visible layers over them. The buffers must
// already have the size and row length worked out here, and they are not cleared first, so the
// caller decides what the layers are laid on. An empty rectangle succeeds without touching them.
VeloqErrorCode CCanvasComposer::Compose(CFrameCanvas* canvas, BYTE* imageBits, BYTE* maskBits,
                                        const RECT& rect, bool aligned, BYTE useLayerMasks,
                                        bool trueColour, int16_t scale)
{
    if (canvas == nullptr)
        return VE_INVALID_PARAMETER;
    CImageFormat* format = canvas->GetImageFormat();
    if (format == nullptr)
        return VE_NO_IMAGE;
    // Neither cache level is ever enabled: the layers are composed directly.
    m_nBitDepth = format->GetBitDepth();
    EImageType type = TypeOf(*format);
    if (type == IMAGE_UNSUPPORTED)
        return VE_INVALID_PARAMETER;
    // Palette indices cannot be mixed by channel, so a request for true colour is dropped for
    // these formats.
    if (type != IMAGE_24BIT && type != IMAGE_8BIT_GREY)
        trueColour = false;
    CRect area(rect);
    LONG width = area.Width(), height = area.Height();
    if (width <= 0 || height <= 0)
        return VE_SUCCESS;
    // A reduced view's buffers hold every n-th pixel of every n-th row.
    if (scale < 0) {
        // Rounds up so that an incomplete last step still gets its pixel. With a scale of -4 a
        // rectangle 10 wide needs (10 + 3) / 4 = 3 pixels, for columns 0, 4 and 8.
        LONG n = -static_cast<LONG>(scale);
        width = (width + n - 1) / n;
        height = (height + n - 1) / n;
    }
    int64_t bits = m_nBitDepth;
    // Aligned rows are padded to 4 bytes as in a DIB, the others to whole bytes. Five 24-bit
    // pixels are 120 bits, which gives 16 bytes aligned and 15 otherwise; the mask row for them
    // takes 8 or 5 bytes.
    int64_t imageStride = aligned ? (bits * width + 31) / 32 * 4 : (bits * width + 7) / 8;
    int64_t maskStride = aligned ? (8 * int64_t{width} + 31) / 32 * 4 : width;
    CRasterDesc image, mask;
    if (image.Init(type, imageBits, {width, height}, static_cast<LONG>(imageStride), 0) !=
            VE_SUCCESS ||
        mask.Init(IMAGE_8BIT_GREY, maskBits, {width, height}, static_cast<LONG>(maskStride), 0) !=
            VE_SUCCESS)
        return VE_INVALID_PARAMETER;
    // The rectangle stays in canvas pixels even for a reduced view. The reduced size is carried by
    // the two descriptors alone.
    return canvas->ComposeLayers(&image, &mask, 0, canvas->GetLayerCount(), scale, rect,
                                 useLayerMasks, trueColour);
}

// The canvas ----------------------------------------------------------------------------------

CFrameCanvas::CFrameCanvas() = default;

// Frees what the canvas owns: the auxiliary bitmap, the display palette and both drawing trees.
// The owner is only borrowed and is left alone.
CFrameCanvas::~CFrameCanvas()
{
    palisk::Free(&m_hAuxiliary, kUnit);
    m_rect = {};
    m_nAuxiliaryValue = 0;
    if (m_pDisplayPalette != nullptr) {
        m_pDisplayPalette->DeleteObject();
        delete m_pDisplayPalette;
    }
    delete m_pSecondDrawing;
    delete m_pFirstDrawing;
}

// Null while the canvas has no owner, and possibly with one, so callers have to test the result.
CImageFormat* CFrameCanvas::GetImageFormat()
{
    return m_pOwner != nullptr ? m_pOwner->GetCanvasFormat() : nullptr;
}

LONG_PTR CFrameCanvas::GetOwnerValue()
{
    return m_pOwner != nullptr ? m_pOwner->GetOwnerValue() : 0;
}

bool CFrameCanvas::AddLayer(CLayer* layer)
{
    if (!m_layers.Append(layer))
        return false;
    // The back pointer is set after the list has accepted the layer, so a failed append does not
    // leave the layer pointing here.
    layer->SetCanvas(this);
    return true;
}

// Takes ownership of the palette, which must come from new because it is deleted here or in the
// destructor. Null drops the current one. The test for the same pointer is needed, since the
// palette would otherwise be deleted and then stored again.
void CFrameCanvas::SetDisplayPalette(CPalette* palette)
{
    if (palette == m_pDisplayPalette)
        return;
    if (m_pDisplayPalette != nullptr) {
        m_pDisplayPalette->DeleteObject();
        delete m_pDisplayPalette;
    }
    m_pDisplayPalette = palette;
}

// Takes ownership of the handle and frees the previous one. Setting the handle already held does
// nothing, as it would otherwise be freed while still in use.
void CFrameCanvas::SetAuxiliaryBitmap(MemoryHandle bitmap)
{
    if (bitmap == m_hAuxiliary)
        return;
    palisk::Free(&m_hAuxiliary, kUnit);
    m_hAuxiliary = bitmap;
}

void CFrameCanvas::SetTileCount(int32_t count)
{
    // The loops over m_nTileCount index m_tiles without a further test, so the count must stay
    // between 0 and kTileRecords.
    m_nTileCount = count < 0 ? 0 : count > kTileRecords ? kTileRecords : count;
}

// Composes the visible layers into new DIBs that the caller owns on success. With outMask the
// picture and its coverage are returned separately and unfinished; without it the coverage is used
// to finish the picture and is then freed. On failure the outputs stay null.
VeloqErrorCode CFrameCanvas::Flatten(MemoryHandle* outImage, MemoryHandle* outMask,
                                     StatusControlBlock* status)
{
    if (outImage == nullptr)
        return VE_INVALID_PARAMETER;
    *outImage = nullptr;
    if (outMask != nullptr)
        *outMask = nullptr;
    CImageFormat* format = GetImageFormat();
    if (format == nullptr)
        return VE_NO_IMAGE;
    MemoryHandle mask = nullptr, image = nullptr;
    VeloqErrorCode code = format->CreateMaskDib(&mask, nullptr, 0);
    if (code != VE_SUCCESS) {
        palisk::Free(&mask, kUnit);
        return code;
    }
    code = format->CreateDib(&image, nullptr, 0, 0, 0);
    if (code != VE_SUCCESS) {
        palisk::Free(&image, kUnit);
        palisk::Free(&mask, kUnit);
        return code;
    }
    // The search for white further down reads the colour table of this DIB, so the palette has to
    // be in place before it.
    format->ApplyPaletteToDib(image);
    {
        // The inner scope ends both views before the handles are freed, finished or given to the
        // caller.
        DibView picture(image, kUnit);
        DibView coverage(mask, kUnit);
        if (!picture || !coverage) {
            code = VE_OUT_OF_MEMORY;
        } else {
            RECT all = {0, 0, format->GetWidth(), format->GetHeight()};
            // DIB rows are padded to 4 bytes, hence aligned is true. A scale of 1 is not negative
            // and so means full size.
            code = m_composer.Compose(this, DibPixels(picture.data(), picture.layout()),
                                      DibPixels(coverage.data(), coverage.layout()), all, true, 1,
                                      IsTrueColour(*format), 1);
        }
        // Runs after a failed composition too, so the progress reaches its total either way.
        if (status != nullptr && status->m_pfnProgress != nullptr) {
            status->m_nPosition = status->m_nTotal;
            status->m_pfnProgress(status);
        }
    }
    if (code != VE_SUCCESS) {
        palisk::Free(&image, kUnit);
        palisk::Free(&mask, kUnit);
        return code;
    }
    if (outMask != nullptr) {
        *outImage = image;
        *outMask = mask;
        return VE_SUCCESS;
    }
    if (IsTrueColour(*format)) {
        FinishImageAgainstMask(image, mask, 0);
    } else {
        int index = 0;
        {
            // Finds the table entry nearest to white for the finishing step. The index stays 0
            // when the table is empty or cannot be viewed, and a negative search result is also
            // turned into 0. No more than 256 entries are searched.
            DibView picture(image, kUnit, DibCheck::ColourTable);
            if (picture && picture.layout().colours > 0)
                index = FindNearestPaletteEntry(
                    DibColours(picture.data()),
                    static_cast<int>(std::min<uint64_t>(picture.layout().colours, 256)),
                    PALETTE_BGR0, RGB(255, 255, 255), FALSE);
        }
        FinishPaletteImageAgainstMask(image, mask, index < 0 ? 0 : index);
    }
    palisk::Free(&mask, kUnit);
    *outImage = image;
    return VE_SUCCESS;
}

// Flattens and then raises results below 24 bits, 8-bit grey included, to 24. If that conversion
// fails, the flattened image and the mask, when one was asked for, are freed as well.
VeloqErrorCode CFrameCanvas::RenderToDib(MemoryHandle* outImage, MemoryHandle* outMask,
                                         StatusControlBlock* status)
{
    VeloqErrorCode code = Flatten(outImage, outMask, status);
    // The code is tested first because after a failure there is no image whose depth could be
    // read.
    if (code != VE_SUCCESS || GetDibBitCount(*outImage) >= 24)
        return code;
    MemoryHandle raised = nullptr;
    code = ConvertDibDepth(*outImage, 24, &raised, nullptr);
    palisk::Free(outImage, kUnit);
    if (code != VE_SUCCESS) {
        palisk::Free(&raised, kUnit);
        if (outMask != nullptr)
            palisk::Free(outMask, kUnit);
        return code;
    }
    *outImage = raised;
    return VE_SUCCESS;
}

// Runs the visible layers over image and mask from the bottom one upward and stops at the first
// error. The sign of scale chooses between full size and reduced, and trueColour between blending
// and palette composition, which gives the four layer calls below.
VeloqErrorCode CFrameCanvas::ComposeLayers(CRasterDesc* image, CRasterDesc* mask, int32_t first,
                                           int32_t end, int16_t scale, RECT rect,
                                           BYTE useLayerMasks, bool trueColour)
{
    VeloqErrorCode code = EnsureQuotientTable();
    if (code != VE_SUCCESS)
        return code;
    if (image == nullptr || mask == nullptr)
        return VE_INVALID_PARAMETER;
    BYTE* rowImage = nullptr;
    BYTE* rowMask = nullptr;
    CRasterDesc rowImageDesc, rowMaskDesc;
    if (scale < 0) {
        // One scratch row each for picture and coverage, used by the reduced true-colour call. At
        // least one byte is requested, because malloc may answer a size of 0 with null, which
        // would pass for a lack of memory.
        rowImage = static_cast<BYTE*>(std::malloc(image->m_nStride > 0 ? image->m_nStride : 1));
        if (rowImage == nullptr)
            return VE_OUT_OF_MEMORY;
        rowMask = static_cast<BYTE*>(std::malloc(mask->m_nStride > 0 ? mask->m_nStride : 1));
        if (rowMask == nullptr) {
            std::free(rowImage);
            return VE_OUT_OF_MEMORY;
        }
        rowImageDesc.Init(image->m_eType, rowImage, {image->m_nWidth, 1}, image->m_nStride, 0);
        rowMaskDesc.Init(IMAGE_8BIT_GREY, rowMask, {image->m_nWidth, 1}, mask->m_nStride, 0);
    }
    int32_t count = m_layers.GetCount();
    int32_t from = 0, to = count;
    // The range applies to true colour alone; a palette picture runs through the whole list. With
    // 5 layers, first -1 and end 9 become 0 and 5. A negative end composes nothing here, while
    // ComposeRegion takes -1 as up to the last layer.
    if (trueColour) {
        from = first < 0 ? 0 : first;
        to = end > count ? count : end;
    }
    code = VE_SUCCESS;
    // An error ends the loop instead of returning, so that the scratch rows are freed below.
    for (int32_t i = from; i < to && code == VE_SUCCESS; ++i) {
        CLayer* layer = m_layers.GetLayer(i);
        if (layer == nullptr || !layer->IsVisible())
            continue;
        if (scale >= 0 && trueColour)
            code = layer->ComposeTrueColour(image, mask, &rect, useLayerMasks);
        else if (scale >= 0)
            code = layer->ComposePalette(image, mask, &rect);
        else if (trueColour)
            code = layer->ComposeTrueColourReduced(scale, image, mask, &rect, useLayerMasks,
                                                   &rowImageDesc, &rowMaskDesc);
        else
            code = layer->ComposePaletteReduced(scale, image, mask, &rect);
    }
    std::free(rowImage);
    std::free(rowMask);
    return code;
}

// Composes a range of layers for one rectangle into the caller's buffers, for true-colour formats
// only. An end of -1, or one past the list, means up to the last layer. Without clear the layers
// are laid on what the buffers already hold, so a stack can be composed in several calls.
VeloqErrorCode CFrameCanvas::ComposeRegion(BYTE* imageBits, BYTE* maskBits, const RECT& rect,
                                           LONG imageStride, LONG maskStride, BYTE useLayerMasks,
                                           int32_t first, int32_t end, bool clear)
{
    CImageFormat* format = GetImageFormat();
    if (format == nullptr)
        return VE_NO_IMAGE;
    if (!IsTrueColour(*format))
        return VE_INVALID_PARAMETER;
    VeloqErrorCode code = EnsureQuotientTable();
    if (code != VE_SUCCESS)
        return code;
    CRect area(rect);
    LONG width = area.Width(), height = area.Height();
    LONG pixelSize = format->GetBitDepth() / 8;
    // A stride of 0 stands for rows without padding: 10 pixels of 24 bits give 30 bytes of picture
    // and 10 of mask, so 4 rows clear 120 and 40 bytes.
    if (imageStride == 0)
        imageStride = width * pixelSize;
    if (maskStride == 0)
        maskStride = width;
    if (clear && width > 0 && height > 0) {
        std::memset(imageBits, 0, static_cast<size_t>(height) * imageStride);
        std::memset(maskBits, 0, static_cast<size_t>(height) * maskStride);
    }
    if (width <= 0 || height <= 0)
        return VE_SUCCESS;
    CRasterDesc image, mask;
    if (image.Init(TypeOf(*format), imageBits, {width, height}, imageStride, 0) != VE_SUCCESS ||
        mask.Init(IMAGE_8BIT_GREY, maskBits, {width, height}, maskStride, 0) != VE_SUCCESS)
        return VE_INVALID_PARAMETER;
    int32_t count = m_layers.GetCount();
    if (end == -1 || end > count)
        end = count;
    for (int32_t i = first < 0 ? 0 : first; i < end; ++i) {
        CLayer* layer = m_layers.GetLayer(i);
        if (layer == nullptr || !layer->IsVisible())
            continue;
        code = layer->ComposeTrueColour(&image, &mask, &rect, useLayerMasks);
        if (code != VE_SUCCESS)
            return code;
    }
    return VE_SUCCESS;
}

// Set while there is exactly one layer, m_nSingleImage is set and proxy mode is off. The flag is
// derived, so it must be worked out again whenever one of the three changes.
int32_t CFrameCanvas::UpdateSingleLayerFlag()
{
    m_nSingleLayer = (m_nSingleImage != 0 && m_layers.GetCount() == 1 && m_bProxyMode == 0) ? 1 : 0;
    return m_nSingleLayer;
}

// Activates the current layer, deactivates the others and refreshes the layer masks. Errors go to
// ShowModelError and the loop continues, so one bad layer does not hold up the rest and the result
// is VE_SUCCESS.
VeloqErrorCode CFrameCanvas::RefreshLayerStates()
{
    WaitCursor wait;
    for (int32_t i = 0; i < m_layers.GetCount(); ++i) {
        CLayer* layer = m_layers.GetLayer(i);
        if (layer == nullptr)
            continue;
        VeloqErrorCode code = i == m_layers.GetCurrent() ? layer->Activate() : layer->Deactivate();
        if (code != VE_SUCCESS)
            ShowModelError(code);
        if (layer->HasLayerMask() && !layer->IsAdjustment()) {
            code = m_bProxyMode != 0 ? layer->RefreshLayerMask2() : layer->RefreshLayerMask(1);
            if (code != VE_SUCCESS)
                ShowModelError(code);
        }
    }
    return VE_SUCCESS;
}

// Activates each layer, whichever is current, after refreshing its layer mask. A failed refresh
// skips the activation of that layer, and the others are still tried. Errors are reported as they
// occur, and the returned code is that of the last layer handled.
VeloqErrorCode CFrameCanvas::ReactivateLayers()
{
    WaitCursor wait;
    VeloqErrorCode code = VE_SUCCESS;
    for (int32_t i = 0; i < m_layers.GetCount(); ++i) {
        CLayer* layer = m_layers.GetLayer(i);
        if (layer == nullptr)
            continue;
        code = VE_SUCCESS;
        if (layer->HasLayerMask())
            code = layer->RefreshLayerMask2();
        if (code == VE_SUCCESS)
            code = layer->Activate();
        if (code != VE_SUCCESS)
            ShowModelError(code);
    }
    return code;
}

// Brings layer states, palette and single-image flags up to date. Errors of single layers have
// been reported by RefreshLayerStates; the returned code speaks for the palette steps.
VeloqErrorCode CFrameCanvas::Prepare()
{
    UpdateSingleLayerFlag();
    RefreshLayerStates();
    VeloqErrorCode first = VE_SUCCESS;
    CImageFormat* format = GetImageFormat();
    if (format != nullptr && format->GetBitDepth() <= 8) {
        // A format without a palette first takes one from a layer. ApplyPaletteToLayers does
        // nothing while the format has no entries, so the order matters.
        if (format->GetPaletteCount() == 0)
            first = TakePaletteFromDib(nullptr);
        if (first == VE_SUCCESS)
            first = ApplyPaletteToLayers();
    }
    m_nSingleImage = 0;
    if (CLayer* bottom = m_layers.GetEntry(0)) {
        RECT position = bottom->Position(), bounds = bottom->Bounds();
        // A layer without an image still counts as a picture when one of its rectangles is set; it
        // is blank only when all three are missing.
        bool empty = bottom->GetImage() == nullptr && AllZero(position) && AllZero(bounds);
        if (bottom->GetMask() == nullptr && !empty && !bottom->IsAdjustment())
            m_nSingleImage = 1;
    }
    // Repeated because m_nSingleImage, on which the flag depends, has just been set anew.
    UpdateSingleLayerFlag();
    return first;
}

// Brings the layers to the canvas size, depth and grey flag. It stops at the first error, and the
// layers before that one stay converted.
VeloqErrorCode CFrameCanvas::ConformLayers(COLORREF fill)
{
    CImageFormat* format = GetImageFormat();
    if (format == nullptr)
        return VE_NO_IMAGE;
    for (int32_t i = 0; i < m_layers.GetCount(); ++i) {
        CLayer* layer = m_layers.GetLayer(i);
        if (layer == nullptr)
            continue;
        VeloqErrorCode code =
            layer->Conform(format->GetWidth(), format->GetHeight(), format->GetBitDepth(),
                           format->GetGreyFlag() != 0, fill);
        if (code != VE_SUCCESS)
            return code;
    }
    return VE_SUCCESS;
}

// A missing format or an empty palette counts as success, since there is nothing to hand on.
VeloqErrorCode CFrameCanvas::ApplyPaletteToLayers()
{
    CImageFormat* format = GetImageFormat();
    if (format == nullptr || format->GetPaletteCount() == 0)
        return VE_SUCCESS;
    for (int32_t i = 0; i < m_layers.GetCount(); ++i) {
        CLayer* layer = m_layers.GetLayer(i);
        if (layer == nullptr)
            continue;
        VeloqErrorCode code = layer->ApplyCanvasPalette();
        if (code != VE_SUCCESS)
            return code;
    }
    return VE_SUCCESS;
}

VeloqErrorCode CFrameCanvas::TakePaletteFromDib(MemoryHandle image)
{
    CImageFormat* format = GetImageFormat();
    if (format == nullptr)
        return VE_NO_IMAGE;
    // Without a DIB the palette comes from the lowest layer that has an image. That handle still
    // belongs to the layer and is not freed here.
    if (image == nullptr) {
        for (int32_t i = 0; i < m_layers.GetCount() && image == nullptr; ++i) {
            CLayer* layer = m_layers.GetLayer(i);
            if (layer != nullptr)
                image = layer->GetImage();
        }
        if (image == nullptr)
            return VE_INVALID_PARAMETER;
    }
    return format->TakePaletteFromDib(image);
}

VeloqErrorCode CFrameCanvas::SetPalette(const RGBQUAD* entries, int count)
{
    CImageFormat* format = GetImageFormat();
    if (format == nullptr)
        return VE_NO_IMAGE;
    return format->SetPalette(entries, count);
}

int CFrameCanvas::GetPaletteCount()
{
    CImageFormat* format = GetImageFormat();
    return format != nullptr ? format->GetPaletteCount() : 0;
}

void CFrameCanvas::SetPaletteFromLockedDib(MemoryHandle image)
{
    CImageFormat* format = GetImageFormat();
    if (format == nullptr || image == nullptr)
        return;
    // A handle that cannot be locked is left out, and the lock is held until the format has read
    // the palette.
    if (PLK_GlobalLock(image, kUnit, __LINE__) == nullptr)
        return;
    format->TakePaletteFromDib(image);
    PLK_GlobalUnlock(image, kUnit, __LINE__);
}

// The old palette goes first, so after a lack of memory the canvas has no display palette rather
// than an outdated one.
VeloqErrorCode CFrameCanvas::CopyDisplayPalette(const CFrameCanvas& other)
{
    SetDisplayPalette(nullptr);
    if (other.m_pDisplayPalette == nullptr)
        return VE_SUCCESS;
    CPalette* palette = CopyPalette(*other.m_pDisplayPalette);
    if (palette == nullptr)
        return VE_OUT_OF_MEMORY;
    m_pDisplayPalette = palette;
    return VE_SUCCESS;
}

// Copies layers, tiles, drawing tree and settings over this canvas. The auxiliary bitmap is
// duplicated before a member changes, so a failure there leaves those members alone. Later errors
// are not rolled back: copying goes on after a layer error, and the first error is returned.
VeloqErrorCode CFrameCanvas::CopyMembers(const CFrameCanvas& other)
{
    MemoryHandle auxiliary = nullptr;
    VeloqErrorCode code = DuplicateHandle(other.m_hAuxiliary, &auxiliary);
    if (code != VE_SUCCESS)
        return code;
    m_rect = other.m_rect;
    SetAuxiliaryBitmap(auxiliary);
    m_nAuxiliaryValue = other.m_nAuxiliaryValue;
    m_dScale = other.m_dScale;
    m_bSecondFlag = other.m_bSecondFlag;
    m_nWord = other.m_nWord;
    m_nSingleImage = other.m_nSingleImage;
    m_nSingleLayer = other.m_nSingleLayer;
    m_nValue = other.m_nValue;
    m_pOwner = other.m_pOwner;
    VeloqErrorCode first = m_layers.CopyFrom(other.m_layers);
    m_namedEntries.CopyFrom(other.m_namedEntries);
    // The layers are handed this canvas's own entries, so these have to be copied before the two
    // passes.
    m_layers.NotifyAll(CLayerList::kNotifyFirst, &m_namedEntries);
    m_layers.NotifyAll(CLayerList::kNotifySecond, &m_namedEntries);
    for (int32_t i = 0; i < m_layers.GetCount(); ++i) {
        if (CLayer* layer = m_layers.GetEntry(i))
            layer->SetCanvas(this);
    }
    // Read after m_pOwner has been copied, so this is the format of the source's owner. The size
    // is used for tiles that have no image.
    CImageFormat* format = GetImageFormat();
    SIZE size = format != nullptr ? SIZE{format->GetWidth(), format->GetHeight()} : SIZE{0, 0};
    // All records are cleared and the count is 0 while the copies are made, so a failure part way
    // leaves a canvas without tiles, not one with a mixture of old and new.
    for (int i = 0; i < kTileRecords; ++i)
        m_tiles[i].Clear();
    m_nTileCount = 0;
    for (int32_t i = 0; i < other.m_nTileCount; ++i) {
        code = m_tiles[i].CopyFrom(other.m_tiles[i], size);
        if (code != VE_SUCCESS) {
            for (int32_t j = 0; j < i; ++j)
                m_tiles[j].Clear();
            return first != VE_SUCCESS ? first : code;
        }
    }
    m_nTileCount = other.m_nTileCount;
    m_bProxyMode = other.m_bProxyMode;
    std::memcpy(m_settings, other.m_settings, sizeof m_settings);
    // The copy owns a tree of its own: shared objects would be deleted twice.
    CGroupObject* drawing = nullptr;
    if (other.m_pFirstDrawing != nullptr) {
        drawing = dynamic_cast<CGroupObject*>(CloneVectorObject(*other.m_pFirstDrawing, nullptr));
        if (drawing == nullptr && first == VE_SUCCESS)
            first = VE_OUT_OF_MEMORY;
    }
    // The old tree is deleted once the clone has been tried, and it is replaced by null when the
    // source has no tree or cloning failed.
    delete m_pFirstDrawing;
    m_pFirstDrawing = drawing;
    return first;
}

// Makes an empty group on first use if create is set. Null is possible with create too, when
// memory runs out. The canvas keeps ownership, so the pointer is no longer valid after
// DropDrawingTree, after a copy onto this canvas, or after its destruction.
CGroupObject* CFrameCanvas::GetDrawingTree(bool create)
{
    if (m_pFirstDrawing == nullptr && create)
        m_pFirstDrawing = new (std::nothrow) CRecordGroup(nullptr, 0);
    return m_pFirstDrawing;
}

void CFrameCanvas::DropDrawingTree()
{
    delete m_pFirstDrawing;
    m_pFirstDrawing = nullptr;
}

VeloqErrorCode CFrameCanvas::CopyFrom(const CFrameCanvas& other)
{
    // A copy onto itself would delete the display palette and clear the tiles before they were
    // read.
    if (&other == this)
        return VE_SUCCESS;
    VeloqErrorCode code = CopyDisplayPalette(other);
    if (code != VE_SUCCESS)
        return code;
    code = CopyMembers(other);
    return code;
}

// The caller owns the new canvas. One whose copy failed is deleted, so the answer is a successful
// copy or null.
CFrameCanvas* CFrameCanvas::Clone() const
{
    CFrameCanvas* canvas = GetLayerFactory()->NewCanvas();
    if (canvas == nullptr)
        return nullptr;
    if (canvas->CopyFrom(*this) != VE_SUCCESS) {
        delete canvas;
        return nullptr;
    }
    return canvas;
}

CMemoryUseRecord* CFrameCanvas::AddMemoryUse(CMemoryUseRecord* record) const
{
    // The list is counted by capacity, not by layers in use, because the spare slots take memory
    // too. The layers then add their own share to the same record.
    uint64_t bytes =
        sizeof(CFrameCanvas) + sizeof(CLayer*) * static_cast<uint64_t>(m_layers.GetCapacity());
    if (m_pDisplayPalette != nullptr)
        bytes += sizeof(CPalette);
    record->AddObjectBytes(bytes);
    for (int32_t i = 0; i < m_layers.GetCount(); ++i) {
        if (const CLayer* layer = m_layers.GetEntry(i))
            layer->AddMemoryUse(record);
    }
    return record;
}

VeloqErrorCode CFrameCanvas::CheckTiles() const
{
    for (int32_t i = 0; i < m_nTileCount; ++i) {
        VeloqErrorCode code = m_tiles[i].Check();
        if (code != VE_SUCCESS)
            return code;
    }
    return VE_SUCCESS;
}

// Gives the composed colour at one canvas point without rendering the picture. Proxy mode reads
// the proxy's image, palette formats take the topmost layer that covers the point, and true colour
// blends the layers into one pixel. Both outputs are optional. Where nothing covers the point the
// first two routes return 0 and leave the outputs untouched, so a caller must preset them to tell
// this from black.
COLORREF CFrameCanvas::GetColourAt(int x, int y, WORD* outIndex, WORD* outCoverage)
{
    POINT point = {x, y};
    if (m_bProxyMode != 0) {
        CLayer* proxy = m_layers.GetProxy();
        if (proxy == nullptr || !CRect(proxy->Position()).PtInRect(point))
            return 0;
        // Full coverage is 0xFFFF on this route and on the palette route, while the blending route
        // reports a value from 0 to 255.
        if (outCoverage != nullptr)
            *outCoverage = 0xFFFF;
        return ReadDibPoint(proxy->GetImage(), Distance(x, proxy->Position().left),
                            Distance(y, proxy->Position().top), outIndex);
    }
    CImageFormat* format = GetImageFormat();
    if (format == nullptr)
        return 0;
    if (!IsTrueColour(*format)) {
        // Searched from the top down, so the first layer that passes the tests is the one seen.
        for (int32_t i = m_layers.GetCount() - 1; i >= 0; --i) {
            CLayer* layer = m_layers.GetLayer(i);
            if (layer == nullptr || !layer->IsVisible() ||
                !CRect(layer->Position()).PtInRect(point))
                continue;
            LONG lx = Distance(x, layer->Position().left), ly = Distance(y, layer->Position().top);
            // Palette pixels cannot be partly covered, so a mask byte of 254 already lets the
            // layer beneath show.
            if (layer->GetMask() != nullptr && MaskByteAt(layer->GetMask(), lx, ly) != 255)
                continue;
            if (outCoverage != nullptr)
                *outCoverage = 0xFFFF;
            return ReadDibPoint(layer->GetImage(), lx, ly, outIndex);
        }
        return 0;
    }
    if (EnsureQuotientTable() != VE_SUCCESS)
        return 0;
    const int p = format->GetBitDepth() / 8;
    // Pixel and coverage start empty and are updated in place by one row call after another, each
    // one pixel long.
    BYTE pixel[3] = {0, 0, 0};
    BYTE coverage = 0;
    BlendRowParams block;
    for (int32_t i = 0; i < m_layers.GetCount(); ++i) {
        CLayer* layer = m_layers.GetLayer(i);
        if (layer == nullptr || !layer->IsVisible())
            continue;
        const RECT& position = layer->Position();
        bool inside = CRect(position).PtInRect(point);
        if (layer->IsAdjustment()) {
            const AdjustmentRecord* adjustment = layer->GetAdjustment();
            if (adjustment == nullptr)
                continue;
            // Stays -1 when the point lies outside the layer or there is no layer mask.
            // Show-outside then decides between full effect, 255, and none, 0.
            int m = -1;
            if (inside && layer->GetLayerMask() != nullptr)
                m = MaskByteAt(layer->GetLayerMask(), Distance(x, position.left),
                               Distance(y, position.top));
            if (m < 0)
                m = layer->GetShowOutside() != 0 ? 255 : 0;
            BYTE cover = static_cast<BYTE>(m);
            BlendRowFunction row =
                SelectAdjustRow(&block, adjustment->type, layer->GetBlendMode(), p);
            // There is no fallback to the normal mode here as in RowFor; an adjustment without a
            // row function leaves the pixel as it is.
            if (row == nullptr)
                continue;
            // The pixel is both source and target, because an adjustment changes what has been
            // composed so far and brings no picture of its own.
            FillBlendBlock(&block, pixel, &coverage, pixel, &cover, 1, layer->GetOpacity(),
                           layer->GetBlendRanges(), x, y, 0, layer->GetBlendMode(), adjustment, 1);
            row(&block);
            continue;
        }
        bool layerMask = layer->UsesLayerMask();
        if (layerMask && LayerMaskShowsNothing(*layer, *format))
            continue;
        // The fill is laid first, as the composition lays it.
        const CLayerProperties& fill = layer->GetFill();
        // The fill has its own position and may cover points outside the layer's picture, so it is
        // handled before the test of inside.
        if (fill.IsActive() && CRect(fill.GetPosition()).PtInRect(point)) {
            int fm = 255;
            if (fill.GetMaskHandle() != nullptr)
                fm = MaskByteAt(fill.GetMaskHandle(), Distance(x, fill.GetPosition().left),
                                Distance(y, fill.GetPosition().top));
            // A mask byte of 0, or a negative answer from MaskByteAt, leaves the fill out.
            if (fm > 0) {
                BYTE cover = Product(static_cast<unsigned>(fm), fill.GetValue());
                BYTE colour[3];
                fill.GetColour(&colour[0], &colour[1], &colour[2]);
                // Grey formats need one value, weighted 11, 59 and 30 for blue, green and red. The
                // weights add up to 100, so white stays 255, while pure red gives 30 * 255 / 100 =
                // 76.
                if (p == 1)
                    colour[0] =
                        static_cast<BYTE>((11 * colour[0] + 59 * colour[1] + 30 * colour[2]) / 100);
                int mode = 0;
                BlendRowFunction row = RowFor(fill.GetBlendMode(), p, &mode);
                FillBlendBlock(&block, pixel, &coverage, colour, &cover, 1, layer->GetOpacity(),
                               layer->GetBlendRanges(), x, y, 0, mode, nullptr, 1);
                row(&block);
            }
        }
        if (!inside)
            continue;
        LONG lx = Distance(x, position.left), ly = Distance(y, position.top);
        // The position rectangle can be larger than the bitmap, so the point is also held against
        // the real size.
        SIZE size = GetDibSizeFromHandle(layer->GetImage());
        if (lx >= size.cx || ly >= size.cy)
            continue;
        COLORREF colour = ReadDibPoint(layer->GetImage(), lx, ly, nullptr);
        // Blue, green, red is the byte order of DIB pixels; COLORREF starts with red.
        BYTE source[3] = {GetBValue(colour), GetGValue(colour), GetRValue(colour)};
        int m = 255;
        // A negative answer from the mask counts as not covered.
        if (layer->GetMask() != nullptr)
            m = std::max(0, MaskByteAt(layer->GetMask(), lx, ly));
        if (layerMask) {
            const RECT& lmRect = layer->LayerMaskRect();
            // Stays -1 when the point is outside the layer mask. With show-outside a cover of 200
            // then remains 200, and without it it becomes 0.
            int lm = -1;
            if (CRect(lmRect).PtInRect(point))
                lm = MaskByteAt(layer->GetLayerMask(), Distance(x, lmRect.left),
                                Distance(y, lmRect.top));
            if (lm >= 0)
                m = Product(static_cast<unsigned>(m), static_cast<unsigned>(lm));
            else if (layer->GetShowOutside() == 0)
                m = 0;
        }
        BYTE cover = static_cast<BYTE>(m);
        int mode = 0;
        BlendRowFunction row = RowFor(layer->GetBlendMode(), p, &mode);
        FillBlendBlock(&block, pixel, &coverage, source, &cover, 1, layer->GetOpacity(),
                       layer->GetBlendRanges(), x, y, 0, mode, nullptr, 1);
        row(&block);
    }
    // Grey blending works on the first byte alone, so it is copied to the other two for a neutral
    // colour.
    if (p == 1)
        pixel[1] = pixel[2] = pixel[0];
    if (outCoverage != nullptr)
        *outCoverage = coverage;
    // A blended colour has no palette index, and 0xFFFF says so.
    if (outIndex != nullptr)
        *outIndex = 0xFFFF;
    return RGB(pixel[2], pixel[1], pixel[0]);
}
