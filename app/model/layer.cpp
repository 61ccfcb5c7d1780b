// The layer factory, a layer's fill properties and the layer of a frame; the image object and the
// raster layer it builds on are in image_object.cpp and raster_layer.cpp.
#include <model/layer.h>

#include <model/dib_operations.h>
#include <model/frame_canvas.h>
#include <model/layer_library.h>

#include <afxgeom.h>
#include <palisk_guards.h>
#include <vdibcore/dib_view.h>

#include "layer_support.h"

#include <new>

using model_detail::CutTo;
using model_detail::Distance;
using model_detail::HoldBlock;
using model_detail::Margins;
using model_detail::MarginsBetween;
using model_detail::MaskByteAt;
using model_detail::MovedBy;
using model_detail::ResizeBy;
using vdibcore::DibView;

namespace {

constexpr const char* kUnit = "layer";

// Null means that no factory was installed and GetLayerFactory falls back to the built-in one.
// Nothing here deletes the installed object, so whoever installs a factory keeps it alive while it
// is in use.
CLayerFactory* g_pInstalledFactory = nullptr;

// Built on the first call, so it is also ready for code that runs during static initialisation.
CLayerFactory& BuiltInFactory()
{
    static CLayerFactory factory;
    return factory;
}

} // namespace

namespace model_detail {

// The answer -1 stands for "no such byte": not a readable 8-bit picture, or a point outside it. It
// cannot be mistaken for a stored 0.
int MaskByteAt(MemoryHandle mask, LONG x, LONG y)
{
    DibView dib(mask, kUnit);
    if (!dib || dib.bits() != 8 || x < 0 || y < 0 || x >= dib.width() || y >= dib.height())
        return -1;
    return dib.RowFromTop(y)[x];
}

// Handing over the block already held changes nothing, and null empties the holder. The holder
// itself must not be null.
void HoldBlock(CHandleHolder* holder, MemoryHandle handle)
{
    if (holder->GetHandle() == handle)
        return;
    if (handle == nullptr) {
        holder->Release();
        return;
    }
    holder->Take(&handle);
}

Margins MarginsBetween(const RECT& from, const RECT& to)
{
    // The arguments swap for right and bottom because growth there raises the coordinate, while at
    // left and top it lowers it.
    return {Distance(from.left, to.left), Distance(from.top, to.top),
            Distance(to.right, from.right), Distance(to.bottom, from.bottom)};
}

VeloqErrorCode ResizeBy(MemoryHandle source, MemoryHandle* result, const Margins& margins,
                        DWORD fill)
{
    return ResizeDibMargins(source, result, margins.left, margins.top, margins.right,
                            margins.bottom, fill);
}

// The content rectangle is in the picture's own coordinates. Content {2, 3, 8, 9} in a 10 x 12
// picture gives -2, -3, -2, -3: negative margins, which cut.
Margins CutTo(const RECT& content, SIZE size)
{
    return {-content.left, -content.top, content.right - size.cx, content.bottom - size.cy};
}

} // namespace model_detail

// The factory ---------------------------------------------------------------------------------

CFrameCanvas* CLayerFactory::NewCanvas()
{
    try {
        return new (std::nothrow) CFrameCanvas;
    } catch (VeloqErrorCode) {
        return nullptr;
    }
}

CLayer* CLayerFactory::NewLayer()
{
    // The constructor of a layer's fill throws VE_OUT_OF_MEMORY when it gets no mask holder;
    // callers see that as null.
    try {
        return new CLayer;
    } catch (VeloqErrorCode) {
        return nullptr;
    }
}

CImageHandle* CLayerFactory::NewImageHolder()
{
    return new CImageHandle;
}

CMaskHandle* CLayerFactory::NewFillHolder()
{
    return new (std::nothrow) CMaskHandle;
}

CMaskHandle* CLayerFactory::NewMaskHolder()
{
    return new (std::nothrow) CMaskHandle;
}

CLayerFactory* GetLayerFactory()
{
    return g_pInstalledFactory != nullptr ? g_pInstalledFactory : &BuiltInFactory();
}

// Returns what was installed, null if the built-in factory was in use, so passing the result back
// restores the earlier state.
CLayerFactory* SetLayerFactory(CLayerFactory* factory)
{
    CLayerFactory* previous = g_pInstalledFactory;
    g_pInstalledFactory = factory;
    return previous;
}

// The fill ------------------------------------------------------------------------------------

CLayerProperties::CLayerProperties()
{
    for (int i = 0; i < 256; ++i)
        m_record.palette[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
    // HoldBlock uses the holder unchecked, so no fill may exist without one.
    m_record.mask = GetLayerFactory()->NewFillHolder();
    if (m_record.mask == nullptr)
        throw VE_OUT_OF_MEMORY;
}

CLayerProperties::~CLayerProperties()
{
    delete m_record.mask;
}

void CLayerProperties::GetColour(BYTE* blue, BYTE* green, BYTE* red) const
{
    *blue = GetBValue(m_record.colour);
    *green = GetGValue(m_record.colour);
    *red = GetRValue(m_record.colour);
}

MemoryHandle CLayerProperties::GetMaskHandle() const
{
    return m_record.mask != nullptr ? m_record.mask->GetHandle() : nullptr;
}

// The position is stored even when the mask is null; the fill then covers the whole rectangle
// evenly.
void CLayerProperties::SetMask(MemoryHandle mask, const RECT& position)
{
    HoldBlock(m_record.mask, mask);
    m_record.position = position;
}

bool CLayerProperties::ClipToPosition(RECT* rect) const
{
    CRect clipped;
    clipped.IntersectRect(rect, &m_record.position);
    *rect = clipped;
    // Without an overlap the caller's rectangle has become all zero.
    return !clipped.IsRectEmpty();
}

VeloqErrorCode CLayerProperties::Trim()
{
    MemoryHandle mask = GetMaskHandle();
    if (mask != nullptr) {
        RECT content;
        VeloqErrorCode code = FindContentRect(mask, 0, &content);
        if (code != VE_SUCCESS)
            return code;
        SIZE size = GetDibSizeFromHandle(mask);
        RECT& position = m_record.position;
        // Mask and position must go together: a released mask with its old position would turn an
        // empty fill into one that covers the whole rectangle.
        if (CRect(content).IsRectEmpty()) {
            m_record.mask->Release();
            position = {};
        } else if (content.left != 0 || content.top != 0 || content.right != size.cx ||
                   content.bottom != size.cy) {
            // The cut is made in a block of its own, so a failure leaves mask, position and state
            // as they were.
            palisk::OwnedBlock cut(kUnit);
            code = ResizeBy(mask, cut.place(), CutTo(content, size), 0);
            if (code != VE_SUCCESS)
                return code;
            HoldBlock(m_record.mask, cut.Release());
            // Content is relative to the mask, so it moves by the old corner: {2, 3, 8, 9} at
            // (100, 50) becomes {102, 53, 108, 59}.
            position = MovedBy(content, position.left, position.top);
        }
    }
    m_record.state = 2;
    return VE_SUCCESS;
}

// Brings the mask to the given rectangle, with 0 in any added part. A fill without a mask keeps
// its position; only clipRect and state change.
VeloqErrorCode CLayerProperties::Clip(const RECT& rect)
{
    MemoryHandle mask = GetMaskHandle();
    if (mask != nullptr && !CRect(m_record.position).EqualRect(&rect)) {
        palisk::OwnedBlock resized(kUnit);
        VeloqErrorCode code =
            ResizeBy(mask, resized.place(), MarginsBetween(m_record.position, rect), 0);
        if (code != VE_SUCCESS)
            return code;
        HoldBlock(m_record.mask, resized.Release());
        m_record.earlierPosition = m_record.position;
        m_record.position = rect;
    }
    m_record.clipRect = rect;
    m_record.state = 1;
    return VE_SUCCESS;
}

VeloqErrorCode CLayerProperties::CopyFrom(const CLayerProperties& other)
{
    if (&other == this)
        return VE_SUCCESS;
    palisk::OwnedBlock mask(kUnit);
    // Duplicated before any member changes, so a failure leaves this fill intact.
    VeloqErrorCode code = DuplicateHandle(other.GetMaskHandle(), mask.place());
    if (code != VE_SUCCESS)
        return code;
    // Assigning the record also copies the other fill's holder pointer. The own holder is put back
    // afterwards; otherwise both destructors would delete the same one.
    CMaskHandle* holder = m_record.mask;
    m_bActive = other.m_bActive;
    m_bSecond = other.m_bSecond;
    m_nValue = other.m_nValue;
    m_record = other.m_record;
    m_record.mask = holder;
    HoldBlock(holder, mask.Release());
    return VE_SUCCESS;
}

// The layer -----------------------------------------------------------------------------------

CLayer::CLayer() = default;

CLayer::CLayer(int32_t ownIndex, int32_t kind) : m_nOwnIndex(ownIndex)
{
    m_nKind = kind;
}

CLayer::~CLayer() = default;

CRasterLayer* CLayer::Clone() const
{
    try {
        auto* copy = new CLayer;
        if (model_detail::CloneInto(*this, copy) == nullptr)
            return nullptr;
        copy->m_nOwnIndex = m_nOwnIndex;
        return copy;
    } catch (VeloqErrorCode) {
        return nullptr;
    }
}
