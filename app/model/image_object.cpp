// The image object: a picture and its mask placed on the canvas.
#include <model/layer.h>

#include <model/dib_operations.h>
#include <model/frame_canvas.h>
#include <model/image_format.h>
#include <model/layer_library.h>

#include <afxgeom.h>
#include <palisk_guards.h>

#include "layer_support.h"

using model_detail::AllZero;
using model_detail::ClampToLong;
using model_detail::CutTo;
using model_detail::Distance;
using model_detail::HoldBlock;
using model_detail::Margins;
using model_detail::MarginsBetween;
using model_detail::MaskByteAt;
using model_detail::MovedBy;
using model_detail::ResizeBy;
using model_detail::SizeOf;

namespace {

constexpr const char* kUnit = "layer";

} // namespace

KINEMO_IMPLEMENT_POOLED(CImageObject, kImageObjectsPerBlock, "image objects")

CImageObject::CImageObject()
{
    CLayerFactory* factory = GetLayerFactory();
    m_pImage = factory->NewImageHolder();
    m_pMask = factory->NewMaskHolder();
    // The destructor does not run for an object whose constructor throws, so whichever holder was
    // made has to be deleted here. Once construction succeeds both holders exist until
    // destruction, which is why the other methods use them without a null check.
    if (m_pImage == nullptr || m_pMask == nullptr) {
        delete m_pImage;
        delete m_pMask;
        throw VE_OUT_OF_MEMORY;
    }
}

CImageObject::~CImageObject()
{
    delete m_pImage;
    delete m_pMask;
}

// Without a canvas this is an error even if there is no picture; with a canvas but no picture
// there is nothing to do and it succeeds.
VeloqErrorCode CImageObject::ApplyCanvasPalette()
{
    CImageFormat* format = GetImageFormat();
    if (format == nullptr)
        return VE_NO_IMAGE;
    if (GetImage() == nullptr)
        return VE_SUCCESS;
    return format->ApplyPaletteToDib(GetImage());
}

// Goes further than FreeImageAndMask by also dropping the marker and the canvas. Until a canvas is
// set again GetImageFormat returns null, so CreateBlank and FitToCanvas fail.
void CImageObject::Reset()
{
    FreeImageAndMask();
    m_nMarker = 0;
    SetCanvas(nullptr);
}

// The holders themselves stay, ready for another picture, and so do the canvas and the marker.
void CImageObject::FreeImageAndMask()
{
    m_pImage->Release();
    m_pMask->Release();
    m_rcPosition = {};
    m_rcBounds = {};
    m_nFitState = kFitNone;
}

// Returns false, with the old bounds kept, when the mask cannot be examined or has no content.
bool CImageObject::ComputeBounds()
{
    MemoryHandle mask = GetMask();
    if (mask == nullptr) {
        m_rcBounds = m_rcPosition;
        return true;
    }
    RECT content;
    if (FindContentRect(mask, 0, &content) != VE_SUCCESS || CRect(content).IsRectEmpty())
        return false;
    CRect bounds(content);
    // The content is measured from the mask's own corner, while bounds are in canvas coordinates.
    // With the picture at left 100, content from 5 to 20 gives bounds from 105 to 120.
    bounds.OffsetRect(m_rcPosition.left, m_rcPosition.top);
    m_rcBounds = bounds;
    return true;
}

VeloqErrorCode CImageObject::TakeImage(MemoryHandle* image)
{
    return m_pImage->Take(image);
}

MemoryHandle CImageObject::DetachImage(MemoryHandle* out)
{
    return m_pImage->Detach(out);
}

MemoryHandle CImageObject::GetImage() const
{
    return m_pImage->GetHandle();
}

void CImageObject::SetImage(MemoryHandle image)
{
    HoldBlock(m_pImage, image);
}

void CImageObject::FreeImage()
{
    m_pImage->Release();
}

RECT* CImageObject::GetPosition(RECT* out) const
{
    *out = m_rcPosition;
    return out;
}

RECT* CImageObject::GetBounds(RECT* out) const
{
    *out = m_rcBounds;
    return out;
}

VeloqErrorCode CImageObject::TakeMask(MemoryHandle* mask)
{
    return m_pMask->Take(mask);
}

MemoryHandle CImageObject::DetachMask(MemoryHandle* out)
{
    return m_pMask->Detach(out);
}

MemoryHandle CImageObject::GetMask() const
{
    return m_pMask->GetHandle();
}

void CImageObject::SetMask(MemoryHandle mask)
{
    HoldBlock(m_pMask, mask);
}

void CImageObject::FreeMask()
{
    m_pMask->Release();
}

CImageFormat* CImageObject::GetImageFormat() const
{
    return m_pCanvas != nullptr ? m_pCanvas->GetImageFormat() : nullptr;
}

bool CImageObject::HitTest(POINT point) const
{
    // PtInRect leaves out the right and bottom edges, so the position inside the mask stays below
    // the width and height of the rectangle. Without a mask the whole rectangle is hit.
    if (!CRect(m_rcPosition).PtInRect(point))
        return false;
    if (GetMask() == nullptr)
        return true;
    return MaskByteAt(GetMask(), Distance(point.x, m_rcPosition.left),
                      Distance(point.y, m_rcPosition.top)) > 0;
}

// The mask's mere presence counts, even if it covers everything. An object without image, position
// or bounds counts as well.
bool CImageObject::HasTransparency() const
{
    if (GetMask() != nullptr)
        return true;
    return GetImage() == nullptr && AllZero(m_rcPosition) && AllZero(m_rcBounds);
}

void CImageObject::CanvasToLayer(RECT* rect, bool clip) const
{
    // Positions come from stored layers: the move and the extent are clamped, never wrapped.
    CRect moved(MovedBy(*rect, ClampToLong(-int64_t{m_rcPosition.left}),
                        ClampToLong(-int64_t{m_rcPosition.top})));
    if (clip) {
        // In layer coordinates the picture starts at 0, 0, so only its width and height limit the
        // result; no overlap gives an empty rectangle.
        CRect extent(0, 0, Distance(m_rcPosition.right, m_rcPosition.left),
                     Distance(m_rcPosition.bottom, m_rcPosition.top));
        moved.IntersectRect(&moved, &extent);
    }
    *rect = moved;
}

void CImageObject::LayerToCanvas(RECT* rect, bool clip) const
{
    *rect = MovedBy(*rect, m_rcPosition.left, m_rcPosition.top);
    // Clipping here is against the canvas, not against the picture as in CanvasToLayer. Without a
    // canvas the rectangle is moved but not clipped.
    if (clip) {
        CImageFormat* format = GetImageFormat();
        if (format != nullptr && !format->ClipRect(rect))
            *rect = {};
    }
}

// The destination must be empty and distinct. A refused destination is left alone, but a failed
// copy resets it, which also takes its canvas and marker.
VeloqErrorCode CImageObject::CopyTo(CImageObject* destination, bool makeMask) const
{
    if (destination == nullptr || destination == this)
        return VE_INVALID_PARAMETER;
    if (destination->GetImage() != nullptr || destination->GetMask() != nullptr)
        return VE_INVALID_PARAMETER;
    // The guards own the copies until both are made, so a failure at the mask also frees the image
    // copy.
    palisk::OwnedBlock image(kUnit), mask(kUnit);
    VeloqErrorCode code = DuplicateHandle(GetImage(), image.place());
    if (code == VE_SUCCESS) {
        // An existing mask is copied whatever makeMask says. The flag matters only for a picture
        // without one, which then gets a mask of level 255 throughout.
        if (GetMask() != nullptr) {
            code = DuplicateHandle(GetMask(), mask.place());
        } else if (makeMask && image.get() != nullptr) {
            SIZE size = GetDibSizeFromHandle(image.get());
            code = CreateMaskOfLevel(mask.place(), size.cx, size.cy, 255);
        }
    }
    if (code != VE_SUCCESS) {
        destination->Reset();
        return code;
    }
    destination->SetImage(image.Release());
    destination->SetMask(mask.Release());
    destination->SetCanvas(m_pCanvas);
    destination->SetPosition(m_rcPosition);
    destination->SetBounds(m_rcBounds);
    destination->m_nFitState = m_nFitState;
    destination->m_nMarker = m_nMarker;
    return VE_SUCCESS;
}

// Gives the picture exactly this rectangle, or makes a new one there if there is no image. Blocks,
// position and bounds change only after every allocation has succeeded.
VeloqErrorCode CImageObject::FitPictureTo(const RECT& rect)
{
    if (CRect(rect).IsRectEmpty())
        return VE_INVALID_PARAMETER;
    if (GetImage() != nullptr) {
        if (CRect(m_rcPosition).EqualRect(&rect)) {
            m_nFitState = kFitFitted;
            return VE_SUCCESS;
        }
        // Margins are taken from the old position, so m_rcPosition must not be updated before
        // this.
        Margins margins = MarginsBetween(m_rcPosition, rect);
        palisk::OwnedBlock image(kUnit), mask(kUnit);
        VeloqErrorCode code = ResizeBy(GetImage(), image.place(), margins, 0);
        if (code == VE_SUCCESS && GetMask() != nullptr)
            code = ResizeBy(GetMask(), mask.place(), margins, 0);
        if (code != VE_SUCCESS)
            return code;
        SetImage(image.Release());
        if (GetMask() != nullptr)
            SetMask(mask.Release());
        CRect bounds;
        // A larger rectangle adds no content, so the bounds can only shrink: bounds from 10 to 90
        // fitted to 0 to 50 become 10 to 50.
        bounds.IntersectRect(&m_rcBounds, &rect);
        m_rcBounds = bounds;
    } else {
        CImageFormat* format = GetImageFormat();
        if (format == nullptr)
            return VE_OPERATION_FAILED;
        SIZE size = SizeOf(rect);
        palisk::OwnedBlock image(kUnit), mask(kUnit);
        VeloqErrorCode code = format->CreateDib(image.place(), &size, 0, 0, 0);
        // The new mask is 0 everywhere, so nothing is covered yet and the bounds below are empty
        // even though the position is not.
        if (code == VE_SUCCESS)
            code = CreateMaskOfLevel(mask.place(), size.cx, size.cy, 0);
        if (code != VE_SUCCESS)
            return code;
        SetImage(image.Release());
        SetMask(mask.Release());
        m_rcBounds = {};
    }
    m_rcPosition = rect;
    m_nFitState = kFitFitted;
    return VE_SUCCESS;
}

VeloqErrorCode CImageObject::FitToCanvas()
{
    CImageFormat* format = GetImageFormat();
    if (format == nullptr)
        return VE_OPERATION_FAILED;
    return FitPictureTo({0, 0, format->GetWidth(), format->GetHeight()});
}

VeloqErrorCode CImageObject::FitToRect(const RECT& rect)
{
    // Unlike FitPictureTo, a picture already in place keeps its fit state, so one marked
    // kFitCropped stays marked that way.
    if (GetImage() != nullptr && CRect(m_rcPosition).EqualRect(&rect))
        return VE_SUCCESS;
    return FitPictureTo(rect);
}

// Cuts image and mask down to the mask's content. Without a mask it succeeds and changes nothing,
// the fit state included.
VeloqErrorCode CImageObject::CropToMask()
{
    MemoryHandle mask = GetMask();
    if (mask == nullptr)
        return VE_SUCCESS;
    RECT content;
    VeloqErrorCode code = FindContentRect(mask, 0, &content);
    if (code != VE_SUCCESS)
        return code;
    SIZE size = GetDibSizeFromHandle(mask);
    if (CRect(content).IsRectEmpty()) {
        // Nothing is covered: the picture becomes empty.
        FreeImageAndMask();
        // Must follow FreeImageAndMask, which sets the state to kFitNone.
        m_nFitState = kFitCropped;
        return VE_SUCCESS;
    }
    // Content that fills the mask needs no new blocks; only the bounds and the fit state are
    // updated then.
    if (content.left != 0 || content.top != 0 || content.right != size.cx ||
        content.bottom != size.cy) {
        Margins margins = CutTo(content, size);
        // Both cuts are finished before either block is replaced, so image and mask cannot end up
        // with different sizes after an error.
        palisk::OwnedBlock image(kUnit), cutMask(kUnit);
        if (GetImage() != nullptr)
            code = ResizeBy(GetImage(), image.place(), margins, 0);
        if (code == VE_SUCCESS)
            code = ResizeBy(mask, cutMask.place(), margins, 0);
        if (code != VE_SUCCESS)
            return code;
        if (GetImage() != nullptr)
            SetImage(image.Release());
        SetMask(cutMask.Release());
        // The new position is the content moved by the old corner: content from 5 to 20 in a
        // picture at left 100 now lies from 105 to 120.
        m_rcPosition = MovedBy(content, m_rcPosition.left, m_rcPosition.top);
    }
    m_rcBounds = m_rcPosition;
    m_nFitState = kFitCropped;
    return VE_SUCCESS;
}

VeloqErrorCode CImageObject::CreateBlank(const RECT& rect, bool withMask, BYTE red, BYTE green,
                                         BYTE blue, BYTE value)
{
    // Refuses to replace a picture; the caller has to free the old image and mask first.
    if (GetImage() != nullptr || GetMask() != nullptr)
        return VE_INVALID_PARAMETER;
    CImageFormat* format = GetImageFormat();
    if (format == nullptr)
        return VE_NO_IMAGE;
    SIZE size = SizeOf(rect);
    palisk::OwnedBlock image(kUnit), mask(kUnit);
    VeloqErrorCode code = format->CreateDib(image.place(), &size, red, green, blue);
    if (code == VE_SUCCESS && withMask)
        code = format->CreateMaskDib(mask.place(), &size, value);
    if (code != VE_SUCCESS)
        return code;
    SetImage(image.Release());
    SetMask(mask.Release());
    m_rcPosition = rect;
    // A mask of value 0 covers nothing, so the bounds are empty. Without a mask, or with another
    // value, they are the whole rectangle.
    m_rcBounds = (withMask && value == 0) ? RECT{} : rect;
    return VE_SUCCESS;
}

void CImageObject::ForgetPicture()
{
    // Both holders give up their blocks before Reset calls Release on them. In the other order
    // Release would act on the very blocks that are to be left alone.
    m_pImage->Detach();
    m_pMask->Detach();
    Reset();
}

// Adds to the totals instead of setting them, so one pair of counters can run over several
// objects; the caller must start them at zero.
void CImageObject::AddHandleSizes(uint64_t* imageBytes, uint64_t* maskBytes) const
{
    if (imageBytes != nullptr)
        *imageBytes += m_pImage->GetSize();
    if (maskBytes != nullptr)
        *maskBytes += m_pMask->GetSize();
}

CMemoryUseRecord* CImageObject::AddMemoryUse(CMemoryUseRecord* record) const
{
    uint64_t image = 0, mask = 0;
    AddHandleSizes(&image, &mask);
    record->AddObjectBytes(sizeof(CImageObject));
    record->AddHandleBytes(image + mask);
    return record;
}
