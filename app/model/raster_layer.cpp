// The raster layer: an image object with a fill, blend ranges and a layer mask.
#include <model/layer.h>

#include <model/dib_operations.h>
#include <model/image_format.h>
#include <model/layer_library.h>

#include <afxgeom.h>
#include <palisk_guards.h>
#include <vdibcore/dib_view.h>
#include <vdibcore/packed_dib.h>

#include "layer_support.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

using model_detail::ClampToLong;
using model_detail::CutTo;
using model_detail::Distance;
using model_detail::HoldBlock;
using model_detail::Margins;
using model_detail::MarginsBetween;
using model_detail::MaskByteAt;
using model_detail::MovedBy;
using model_detail::Product;
using model_detail::ResizeBy;
using vdibcore::DibView;

namespace {

constexpr const char* kUnit = "layer";

} // namespace

// Being noexcept, a null from here makes the new expression yield null without running the
// constructor. Callers therefore test the pointer, as CloneInto does, instead of catching
// bad_alloc.
void* CRasterLayer::operator new(size_t size) noexcept
{
    return std::malloc(size);
}

void CRasterLayer::operator delete(void* object) noexcept
{
    std::free(object);
}

// A constructor has no code to return, so a missing mask holder is reported by throwing a
// VeloqErrorCode. Code that creates a layer must test for null and catch this as well.
CRasterLayer::CRasterLayer()
{
    m_pLayerMask = GetLayerFactory()->NewMaskHolder();
    if (m_pLayerMask == nullptr)
        throw VE_OUT_OF_MEMORY;
    ResetRasterLayer();
}

CRasterLayer::~CRasterLayer()
{
    delete m_pLayerMask;
}

void CRasterLayer::ResetRasterLayer()
{
    ResetLayer();
    if (m_pLayerMask != nullptr)
        m_pLayerMask->Release();
    m_nIndex = -1;
    m_nMarker = 0;
    m_bKeepExtent = 0;
    m_strName.Empty();
    m_rcLayerMask = {};
    m_nVisible = 1;
    m_nValue = 1;
    m_nLayerMaskState = kLayerMaskNone;
    m_bBlendMode = 0;
    m_bOpacity = 255;
    m_bFlag = 0;
    m_nLayerMaskOff = 0;
    m_nShowOutside = 0;
    m_nRangeEnable = 0;
    for (BlendRangeSetting& setting : m_rangeSettings)
        setting = {{0, 0, 255, 255}, {0, 0, 255, 255}};
    // Has to follow the loop: it derives the compiled ranges from the settings just written and
    // replaces the zero put into m_nRangeEnable above.
    CompileBlendRanges();
}

void CRasterLayer::SetBlendRangeSettings(const BlendRangeSetting settings[kBlendRangeSettings])
{
    // The array parameter is really a pointer, so the size is taken from the member; the caller
    // must supply all kBlendRangeSettings entries.
    std::memcpy(m_rangeSettings, settings, sizeof m_rangeSettings);
    CompileBlendRanges();
}

// Derives m_compiledRanges and m_nRangeEnable from the raw settings. Code that changes
// m_rangeSettings must call this afterwards, or the three disagree.
void CRasterLayer::CompileBlendRanges()
{
    BuildBlendRanges(m_rangeSettings, &m_compiledRanges);
    m_nRangeEnable = static_cast<uint16_t>(m_compiledRanges.ranges.enableCount);
}

// Combines the opacity with the mask byte and the layer mask byte under the point, and reports a
// hit when the result is not zero. The picture's colours play no part.
bool CRasterLayer::HitTest(POINT point) const
{
    // PtInRect leaves out the right and bottom edges: a position from 0 to 10 can be hit at x = 9
    // but not at x = 10.
    if (!IsVisible() || !CRect(m_rcPosition).PtInRect(point))
        return false;
    int m = 255;
    // A negative answer from MaskByteAt counts as 0 here, so the point is missed.
    if (GetMask() != nullptr)
        m = std::max(0, MaskByteAt(GetMask(), Distance(point.x, m_rcPosition.left),
                                   Distance(point.y, m_rcPosition.top)));
    if (UsesLayerMask()) {
        // -1 stands for "no layer mask byte here". It must stay distinct from 0, because outside
        // the layer mask m_nShowOutside decides: non-zero leaves m as it is, zero makes it a miss.
        int lm = -1;
        if (CRect(m_rcLayerMask).PtInRect(point))
            lm = MaskByteAt(GetLayerMask(), Distance(point.x, m_rcLayerMask.left),
                            Distance(point.y, m_rcLayerMask.top));
        if (lm >= 0)
            m = Product(m, lm);
        else if (m_nShowOutside == 0)
            m = 0;
    }
    return Product(m_bOpacity, m) != 0;
}

VeloqErrorCode CRasterLayer::FitToCanvas()
{
    // A layer that keeps its extent is only marked as fitted; its blocks, rectangles and fill are
    // left alone.
    if (m_bKeepExtent != 0) {
        m_nFitState = kFitFitted;
        return VE_SUCCESS;
    }
    VeloqErrorCode code = CImageObject::FitToCanvas();
    if (code != VE_SUCCESS)
        return code;
    if (m_fill.IsActive()) {
        CImageFormat* format = GetImageFormat();
        code = m_fill.Clip({0, 0, format->GetWidth(), format->GetHeight()});
    }
    return code;
}

VeloqErrorCode CRasterLayer::CropToMask()
{
    VeloqErrorCode code = CImageObject::CropToMask();
    if (code != VE_SUCCESS)
        return code;
    // The state spares a second scan of a layer mask that has already been cropped.
    if (HasLayerMask() && m_nLayerMaskState != kLayerMaskCropped) {
        code = RefreshLayerMask(1);
        if (code != VE_SUCCESS)
            return code;
    }
    if (m_fill.IsActive())
        code = m_fill.Trim();
    return code;
}

void CRasterLayer::ForgetPicture()
{
    // Flag 1 drops the rectangle and the state too; otherwise HasLayerMask could go on answering
    // true after the bytes are gone.
    FreeLayerMask(1);
    CImageObject::ForgetPicture();
}

// Copies the base part first, then the layer mask, then the plain fields. The fill is not handled
// in this body; CloneInto copies it as a second step. Failure can arrive as a code or as a thrown
// VeloqErrorCode, so a caller must be ready for both.
VeloqErrorCode CRasterLayer::CopyRasterLayer(CRasterLayer* destination, bool makeMask) const
{
    if (destination == nullptr)
        return VE_INVALID_PARAMETER;
    VeloqErrorCode code = CopyTo(destination, makeMask);
    if (code != VE_SUCCESS)
        return code;
    if (destination->m_pLayerMask == nullptr) {
        destination->m_pLayerMask = GetLayerFactory()->NewMaskHolder();
        if (destination->m_pLayerMask == nullptr)
            throw VE_OUT_OF_MEMORY;
    }
    palisk::OwnedBlock layerMask(kUnit);
    code = DuplicateHandle(GetLayerMask(), layerMask.place());
    if (code != VE_SUCCESS) {
        // The base part has already been copied by now, so the destination is reset rather than
        // left half filled.
        destination->Reset();
        return code;
    }
    HoldBlock(destination->m_pLayerMask, layerMask.Release());
    destination->m_nIndex = m_nIndex;
    destination->m_bKeepExtent = m_bKeepExtent;
    destination->m_strName = m_strName;
    destination->m_bOpacity = m_bOpacity;
    destination->m_bBlendMode = m_bBlendMode;
    destination->m_rcLayerMask = m_rcLayerMask;
    destination->m_nVisible = m_nVisible;
    destination->m_bFlag = m_bFlag;
    destination->m_nValue = m_nValue;
    destination->m_nLayerMaskOff = m_nLayerMaskOff;
    destination->m_nShowOutside = m_nShowOutside;
    destination->m_nKind = m_nKind;
    destination->m_nLayerMaskState = m_nLayerMaskState;
    destination->m_nRangeEnable = m_nRangeEnable;
    if (m_nRangeEnable != 0)
        std::memcpy(destination->m_rangeSettings, m_rangeSettings, sizeof m_rangeSettings);
    destination->m_compiledRanges = m_compiledRanges;
    return VE_SUCCESS;
}

namespace model_detail {

// Takes over the copy: it comes back filled, or it is deleted and null is returned. A null copy is
// what new gives when memory runs out, and it is passed straight on.
CRasterLayer* CloneInto(const CRasterLayer& source, CRasterLayer* copy)
{
    if (copy == nullptr)
        return nullptr;
    try {
        if (source.CopyRasterLayer(copy, false) == VE_SUCCESS &&
            copy->GetFill().CopyFrom(source.GetFill()) == VE_SUCCESS)
            return copy;
    } catch (VeloqErrorCode) {
    }
    // Reached after a failed code and after a caught throw alike, which is why the handler above
    // can be empty.
    delete copy;
    return nullptr;
}

} // namespace model_detail

CRasterLayer* CRasterLayer::Clone() const
{
    try {
        // The new layer is built before CloneInto is entered, so a throw from its constructor
        // escapes the try block there and has to be caught here.
        return model_detail::CloneInto(*this, new CRasterLayer);
    } catch (VeloqErrorCode) {
        return nullptr;
    }
}

// With trim 1, cuts the layer mask down to the part that differs from the outside value and moves
// its rectangle along. With other values the bytes stay and at most the state changes.
VeloqErrorCode CRasterLayer::RefreshLayerMask(int trim)
{
    MemoryHandle layerMask = GetLayerMask();
    if (trim == 1 && layerMask != nullptr) {
        RECT content;
        // What is cut away must equal what the layer takes for points outside the layer mask, or
        // trimming would change the picture.
        BYTE background = m_nShowOutside != 0 ? 255 : 0;
        VeloqErrorCode code = FindContentRect(layerMask, background, &content);
        if (code != VE_SUCCESS)
            return code;
        SIZE size = GetDibSizeFromHandle(layerMask);
        if (CRect(content).IsRectEmpty()) {
            // Nothing but the outside value: the layer mask says what its absence says.
            m_pLayerMask->Release();
            m_rcLayerMask = {};
        } else if (content.left != 0 || content.top != 0 || content.right != size.cx ||
                   content.bottom != size.cy) {
            palisk::OwnedBlock cut(kUnit);
            // The content rectangle counts from the mask's own corner, the stored one from the
            // canvas. Content from 2 to 6 in a mask whose left is 5 therefore ends up at 7 to 11.
            code = ResizeBy(layerMask, cut.place(), CutTo(content, size), background);
            if (code != VE_SUCCESS)
                return code;
            HoldBlock(m_pLayerMask, cut.Release());
            m_rcLayerMask = MovedBy(content, m_rcLayerMask.left, m_rcLayerMask.top);
        }
        // Also set when the block was released above, so HasLayerMask stays true and
        // RefreshLayerMask2 can build the mask again.
        m_nLayerMaskState = kLayerMaskCropped;
    } else if (HasLayerMask()) {
        m_nLayerMaskState = kLayerMaskCropped;
    }
    return VE_SUCCESS;
}

// The counterpart of trimming: grows or cuts the layer mask towards the canvas, filling new area
// with the outside value. A layer that keeps its extent, or has no layer mask, is left as it is.
VeloqErrorCode CRasterLayer::RefreshLayerMask2()
{
    CImageFormat* format = GetImageFormat();
    if (format == nullptr)
        return VE_NO_IMAGE;
    if (m_bKeepExtent != 0 || !HasLayerMask())
        return VE_SUCCESS;
    LONG width = format->GetWidth(), height = format->GetHeight();
    BYTE outside = m_nShowOutside != 0 ? 255 : 0;
    if (CRect(m_rcLayerMask).EqualRect(CRect(0, 0, width, height))) {
        m_nLayerMaskState = kLayerMaskFitted;
        return VE_SUCCESS;
    }
    if (GetLayerMask() == nullptr) {
        // Trimming may have released the block, and ResizeBy needs something to start from. One
        // pixel of the outside value in the last corner serves: on a 100 x 50 canvas it lies at
        // {99, 49, 100, 50}, and the margins below grow it to the full canvas.
        palisk::OwnedBlock dot(kUnit);
        VeloqErrorCode code = CreateMaskOfLevel(dot.place(), 1, 1, outside);
        if (code != VE_SUCCESS)
            return code;
        HoldBlock(m_pLayerMask, dot.Release());
        m_rcLayerMask = {width - 1, height - 1, width, height};
    }
    CRect r(m_rcLayerMask);
    RECT content;
    VeloqErrorCode code = FindContentRect(GetLayerMask(), outside, &content);
    if (code != VE_SUCCESS)
        return code;
    CRect b(content);
    if (!b.IsRectEmpty())
        b = MovedBy(content, r.left, r.top);
    // Every edge moves to the canvas edge, except where both the rectangle and its content lie
    // beyond that edge: there it moves to the content's edge.
    Margins margins;
    // A positive margin adds and a negative one cuts. With r.left = 20 the margin is 20 and the
    // new left is 0. With r.left = -30 and content from -10 it is -20, and the new left is -10, so
    // content beyond the canvas survives.
    margins.left = (r.left > 0 || b.left > 0) ? r.left : Distance(r.left, b.left);
    margins.top = (r.top > 0 || b.top > 0) ? r.top : Distance(r.top, b.top);
    // On a canvas 100 wide, r.right = 80 gives 20 and a new right of 100; r.right = 130 with
    // content up to 120 gives -10 and a new right of 120.
    margins.right = (r.right > width && b.right > width) ? Distance(b.right, r.right)
                                                         : Distance(width, r.right);
    margins.bottom = (r.bottom > height && b.bottom > height) ? Distance(b.bottom, r.bottom)
                                                              : Distance(height, r.bottom);
    if (!margins.IsZero()) {
        palisk::OwnedBlock resized(kUnit);
        code = ResizeBy(GetLayerMask(), resized.place(), margins, outside);
        if (code != VE_SUCCESS)
            return code;
        HoldBlock(m_pLayerMask, resized.Release());
        // Left and top move against their margins, right and bottom with them. The sums are made
        // in 64 bits and clamped, since a LONG could overflow.
        m_rcLayerMask = {Distance(r.left, margins.left), Distance(r.top, margins.top),
                         ClampToLong(int64_t{r.right} + margins.right),
                         ClampToLong(int64_t{r.bottom} + margins.bottom)};
    }
    m_nLayerMaskState = kLayerMaskFitted;
    return VE_SUCCESS;
}

// The state alone can make this true: a layer mask that was trimmed away entirely still counts.
// GetLayerMask may then be null, so callers test the handle before reading bytes.
bool CRasterLayer::HasLayerMask() const
{
    return (m_pLayerMask != nullptr && m_pLayerMask->GetHandle() != nullptr) ||
           m_nLayerMaskState == kLayerMaskFitted || m_nLayerMaskState == kLayerMaskCropped;
}

void CRasterLayer::SetLayerMaskArea(const RECT& rect)
{
    ApplyLayerMaskRect(rect);
    SetLayerMaskRect(rect.left, rect.top, rect.right, rect.bottom);
    CImageFormat* format = GetImageFormat();
    // Without an image format there is no canvas to compare with, and the state becomes cropped.
    m_nLayerMaskState =
        (format != nullptr && format->CoversRect(rect)) ? kLayerMaskFitted : kLayerMaskCropped;
}

// Resizes the bytes to the new rectangle and stores that rectangle only once they have been
// replaced. Without a block it succeeds and leaves the stored rectangle unchanged.
VeloqErrorCode CRasterLayer::ApplyLayerMaskRect(const RECT& rect)
{
    MemoryHandle layerMask = GetLayerMask();
    if (layerMask == nullptr || CRect(m_rcLayerMask).EqualRect(&rect))
        return VE_SUCCESS;
    palisk::OwnedBlock resized(kUnit);
    VeloqErrorCode code = ResizeBy(layerMask, resized.place(), MarginsBetween(m_rcLayerMask, rect),
                                   m_nShowOutside != 0 ? 255 : 0);
    if (code != VE_SUCCESS)
        return code;
    HoldBlock(m_pLayerMask, resized.Release());
    m_rcLayerMask = rect;
    return VE_SUCCESS;
}

void CRasterLayer::ReleasePictures()
{
    FreeImageAndMask();
    FreeLayerMask(1);
}

namespace {

// The table entry nearest to the colour: smallest squared distance, lowest index on a tie.
DWORD NearestIndexOf(MemoryHandle image, COLORREF colour)
{
    DibView dib(image, kUnit, DibCheck::ColourTable);
    if (!dib || dib.layout().colours == 0)
        return 0;
    const RGBQUAD* table = DibColours(dib.data());
    DWORD best = 0;
    // Negative means that no entry has been measured yet, so the first one is taken whatever its
    // distance. The largest distance, 3 x 255 x 255 = 195075, fits a 32-bit long.
    long bestDistance = -1;
    for (uint64_t i = 0; i < dib.layout().colours && i < 256; ++i) {
        long dr = long{table[i].rgbRed} - GetRValue(colour);
        long dg = long{table[i].rgbGreen} - GetGValue(colour);
        long db = long{table[i].rgbBlue} - GetBValue(colour);
        long distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<DWORD>(i);
            if (distance == 0)
                break;
        }
    }
    return best;
}

// Turns a colour into the pixel value the image stores: the colour itself at 24 bits, a table
// index otherwise. COLORREF keeps red in its low byte and the DIB pixel keeps blue there, so
// RGB(1, 2, 3) becomes 0x010203.
DWORD FillValueOf(MemoryHandle image, COLORREF colour)
{
    if (GetDibBitCount(image) == 24)
        return GetBValue(colour) | DWORD{GetGValue(colour)} << 8 | DWORD{GetRValue(colour)} << 16;
    return NearestIndexOf(image, colour);
}

} // namespace

// Brings image, mask and layer mask to exactly the canvas size. Every new block is made before the
// first is set, so an error while making them leaves the layer as it was. Helpers throw their
// code, and the handler at the end turns it back into a return value.
VeloqErrorCode CRasterLayer::Conform(int width, int height, int depth, bool grey, COLORREF colour)
{
    try {
        COLORREF fill = HasTransparency() ? RGB(0, 0, 0) : colour;
        CRect canvas(0, 0, width, height);
        if (canvas.IsRectEmpty())
            throw VE_INVALID_PARAMETER;
        // Leaves the output empty when there is no source or it already fills the canvas; the code
        // further down reads an empty output as "keep the present block".
        auto place = [&](MemoryHandle source, const RECT& at, DWORD value,
                         palisk::OwnedBlock* out) {
            if (source == nullptr || CRect(at).EqualRect(&canvas))
                return;
            VeloqErrorCode code =
                PasteIntoNewDib(source, out->place(), width, height, at.left, at.top, value);
            if (code != VE_SUCCESS)
                throw code;
        };
        palisk::OwnedBlock mask(kUnit), image(kUnit), layerMask(kUnit);
        // Area added around the mask gets 0, so enlarging the layer does not make its new border
        // visible.
        place(GetMask(), m_rcPosition, 0, &mask);
        place(GetImage(), m_rcPosition, FillValueOf(GetImage(), fill), &image);
        place(GetLayerMask(), m_rcLayerMask, m_nShowOutside != 0 ? 255 : 0, &layerMask);
        if (GetImage() == nullptr) {
            const RGBQUAD* palette = nullptr;
            CImageFormat* format = GetImageFormat();
            // The palette is used only if it has an entry for every index: at depth 8 that is 256.
            // The depth test stands first and keeps the shift small.
            if (format != nullptr && depth <= 8 && format->GetPaletteCount() >= (1 << depth))
                palette = format->GetPaletteEntries();
            VeloqErrorCode code = NewDib(
                image.place(), static_cast<WORD>(width), static_cast<WORD>(height), depth,
                grey ? TRUE : FALSE, GetRValue(fill), GetGValue(fill), GetBValue(fill), palette);
            if (code != VE_SUCCESS)
                throw code;
            // A layer without image or mask needs a mask made here: 0 keeps a transparent layer
            // invisible, 255 shows the plain fill.
            if (GetMask() == nullptr) {
                code = CreateMaskOfLevel(mask.place(), width, height, HasTransparency() ? 0 : 255);
                if (code != VE_SUCCESS)
                    throw code;
            }
        }
        if (mask.get() != nullptr)
            SetMask(mask.Release());
        if (image.get() != nullptr)
            SetImage(image.Release());
        if (layerMask.get() != nullptr) {
            HoldBlock(m_pLayerMask, layerMask.Release());
            m_rcLayerMask = canvas;
        }
        m_rcPosition = canvas;
        m_rcBounds = canvas;
        return VE_SUCCESS;
    } catch (VeloqErrorCode code) {
        return code;
    }
}

void CRasterLayer::Offset(int dx, int dy)
{
    for (RECT* rect : {&m_rcPosition, &m_rcBounds, &m_rcLayerMask}) {
        CRect moved(*rect);
        // An empty rectangle stands for an absent part. Moving it would turn {0, 0, 0, 0} into
        // something that no longer equals the reset value.
        if (moved.IsRectEmpty())
            continue;
        moved.OffsetRect(dx, dy);
        *rect = moved;
    }
}

CMemoryUseRecord* CRasterLayer::AddMemoryUse(CMemoryUseRecord* record) const
{
    uint64_t image = 0, mask = 0;
    AddHandleSizes(&image, &mask);
    // Counted with the mask; the split does not matter, as the record receives the sum.
    if (m_pLayerMask != nullptr)
        mask += m_pLayerMask->GetSize();
    record->AddObjectBytes(sizeof(CRasterLayer));
    record->AddHandleBytes(image + mask);
    return record;
}

// Replaces the bytes only. The rectangle and the state keep their values, so the caller has to
// bring them into line.
VeloqErrorCode CRasterLayer::TakeLayerMask(MemoryHandle* mask)
{
    if (m_pLayerMask == nullptr) {
        m_pLayerMask = GetLayerFactory()->NewMaskHolder();
        if (m_pLayerMask == nullptr)
            return VE_OUT_OF_MEMORY;
    }
    return m_pLayerMask->Take(mask);
}

MemoryHandle CRasterLayer::DetachLayerMask(MemoryHandle* out)
{
    if (m_pLayerMask == nullptr) {
        if (out != nullptr)
            *out = nullptr;
        return nullptr;
    }
    return m_pLayerMask->Detach(out);
}

MemoryHandle CRasterLayer::GetLayerMask() const
{
    return m_pLayerMask != nullptr ? m_pLayerMask->GetHandle() : nullptr;
}

// False means that no holder could be made; the mask has then not been handed over and the
// rectangle is unchanged. A null rect keeps the old rectangle, and m_nLayerMaskState is not
// touched in either case.
bool CRasterLayer::SetLayerMask(MemoryHandle mask, const RECT* rect)
{
    if (m_pLayerMask == nullptr) {
        m_pLayerMask = GetLayerFactory()->NewMaskHolder();
        if (m_pLayerMask == nullptr)
            return false;
    }
    HoldBlock(m_pLayerMask, mask);
    if (rect != nullptr)
        m_rcLayerMask = *rect;
    return true;
}

// Flag 1 also clears the rectangle and the state. With another flag a fitted or cropped state
// survives, and HasLayerMask goes on answering true without a block.
void CRasterLayer::FreeLayerMask(int flag)
{
    if (m_pLayerMask != nullptr)
        m_pLayerMask->Release();
    if (flag == 1) {
        m_rcLayerMask = {};
        m_nLayerMaskState = kLayerMaskNone;
    }
}

RECT* CRasterLayer::GetLayerMaskRect(RECT* out) const
{
    *out = m_rcLayerMask;
    return out;
}

// Stores the rectangle without touching the bytes, unlike ApplyLayerMaskRect, which resizes them
// to match.
void CRasterLayer::SetLayerMaskRect(LONG left, LONG top, LONG right, LONG bottom)
{
    m_rcLayerMask = {left, top, right, bottom};
}
