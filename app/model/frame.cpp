/*
 * Gives an animation frame its layer, mask, palette and copy operations on top of the layered
 * canvas it derives from. The layer accessors go through CurrentLayer and answer null or
 * VE_INVALID_PARAMETER when there is none. Besides its layers the frame holds a delay, a comment
 * and an image holder, m_image, which is copied and reset separately from them. Assignment
 * replaces the frame's contents and also carries the bit depth across, whereas MergeLayersFrom
 * only appends cloned layers. A new layer belongs to the code here until AddLayer accepts it, and
 * is deleted if a step before that fails.
 */
#include <model/frame.h>

#include <model/dib_operations.h>
#include <model/frame_pictures.h>
#include <model/frame_set.h>
#include <model/image_services.h>
#include <model/layer.h>
#include <model/layer_library.h>
#include <model/layer_list.h>

#include <vdibcore/packed_dib.h>

#include <winbase.h>

#include <algorithm>
#include <new>
#include <vector>

namespace {

// The cast gives null for a null format and for one that is not an animation's; both fall back to
// 0, which is black.
COLORREF BackgroundOf(const CImageFormat* format)
{
    const CFrameSetFormat* animation = dynamic_cast<const CFrameSetFormat*>(format);
    return animation != nullptr ? animation->GetBackgroundColour() : 0;
}

} // namespace

KINEMO_IMPLEMENT_POOLED(CAnimFrame, kFramesPerBlock, "CAnimFrame")

CAnimFrame::CAnimFrame() : m_nCreationTick(GetTickCount()), m_pSelf(this) {}

CAnimFrame::~CAnimFrame() = default;

// The qualified name matters: a plain GetImageFormat() would call this method again without end.
// The two forwarders below are written the same way.
CImageFormat* CAnimFrame::GetImageFormat()
{
    return CFrameCanvas::GetImageFormat();
}

LONG_PTR CAnimFrame::GetOwnerValue()
{
    return CFrameCanvas::GetOwnerValue();
}

CNamedEntryTables* CAnimFrame::GetNamedEntries()
{
    return CFrameCanvas::GetNamedEntries();
}

void CAnimFrame::Reset()
{
    m_nDelay = kDefaultFrameDelay;
    m_image.Reset(FALSE);
    CLayerList& layers = GetLayers();
    // Skips the call for an empty list, so RemoveRange is not asked for a range of length 0.
    if (layers.GetCount() > 0)
        layers.RemoveRange(0, layers.GetCount());
}

// The list itself resolves index -1. The answer can be null, which is why the accessors below test
// it.
CLayer* CAnimFrame::CurrentLayer() const
{
    return GetLayers().GetLayer(-1);
}

CImageHandle* CAnimFrame::GetLayerImage() const
{
    CLayer* layer = CurrentLayer();
    return layer != nullptr ? layer->GetImageHolder() : nullptr;
}

MemoryHandle CAnimFrame::GetLayerImageHandle() const
{
    CLayer* layer = CurrentLayer();
    return layer != nullptr ? layer->GetImage() : nullptr;
}

// Without a current layer the handle is not passed on, so it remains the caller's to release.
VeloqErrorCode CAnimFrame::SetLayerImageHandle(MemoryHandle image)
{
    CLayer* layer = CurrentLayer();
    if (layer == nullptr)
        return VE_INVALID_PARAMETER;
    layer->SetImage(image);
    return VE_SUCCESS;
}

CMaskHandle* CAnimFrame::GetLayerMask() const
{
    CLayer* layer = CurrentLayer();
    return layer != nullptr ? layer->GetMaskHolder() : nullptr;
}

MemoryHandle CAnimFrame::GetLayerMaskHandle() const
{
    CLayer* layer = CurrentLayer();
    return layer != nullptr ? layer->GetMask() : nullptr;
}

VeloqErrorCode CAnimFrame::SetLayerMaskHandle(MemoryHandle mask)
{
    CLayer* layer = CurrentLayer();
    if (layer == nullptr)
        return VE_INVALID_PARAMETER;
    layer->SetMask(mask);
    return VE_SUCCESS;
}

// A null palette resets the image holder instead, the same call that MarkPaletteInUse makes for a
// flag of 0.
void CAnimFrame::SetImagePalette(const CPaletteBlock* palette)
{
    if (palette == nullptr) {
        m_image.Reset(FALSE);
        return;
    }
    // The palette alone: the bitmap and the placement stay.
    m_image.CPaletteBlock::CopyFrom(*palette);
}

void CAnimFrame::MarkPaletteInUse(int flag)
{
    m_image.Reset(flag != 0 ? TRUE : FALSE);
}

// Returns a code rather than a reference, so callers have to check it; assigning a frame to itself
// is an error. The delay and comment are already replaced when a later copy fails.
VeloqErrorCode CAnimFrame::operator=(const CAnimFrame& other)
{
    if (&other == this)
        return VE_INVALID_PARAMETER;
    m_nDelay = other.m_nDelay;
    m_strComment = other.m_strComment;
    VeloqErrorCode code = m_image.CopyFrom(other.m_image);
    if (code != VE_SUCCESS)
        return code;

    // The canvas copy takes the other's owner too; a frame stays with its own set.
    ICanvasOwner* owner = GetOwner();
    code = CFrameCanvas::CopyFrom(other);
    // Put back before the code is looked at, so the frame keeps its own set after a failed copy
    // too.
    SetOwner(owner);

    // The other frame's bit depth becomes this frame's format's. Inside a set that format is the
    // set's own, so a frame of an 8-bit animation copied into a frame of a 24-bit one makes the
    // whole 24-bit animation 8 bits deep; whole-set copies (CFrameSet::CloneFrom) rely on it to
    // bring the depth across.
    CImageFormat* source = const_cast<CAnimFrame&>(other).GetImageFormat();
    CImageFormat* target = GetImageFormat();
    // Two frames that share one format already agree on the depth, so nothing is set for them.
    if (source != nullptr && target != nullptr && target != source) {
        target->SetBitDepth(source->GetBitDepth());
        GetComposer().SetBitDepth(source->GetBitDepth());
    }

    // Drops the bitmap copied above, so that it does not stay beside layers that failed to copy.
    if (code != VE_SUCCESS)
        m_image.GetBitmap().Release();
    return code;
}

// Adds a layer as large as the format, filled with the animation's background colour or black,
// with a newly created mask of the same size.
VeloqErrorCode AddLayerFromFormat(CFrameCanvas* canvas)
{
    if (canvas == nullptr)
        return VE_INVALID_PARAMETER;
    CImageFormat* format = canvas->GetImageFormat();
    if (format == nullptr)
        return VE_INVALID_PARAMETER;
    CLayer* layer = GetLayerFactory()->NewLayer();
    if (layer == nullptr)
        return VE_OUT_OF_MEMORY;
    LONG width = format->GetWidth();
    LONG height = format->GetHeight();
    // The starting value is the answer for a layer that comes without an image or mask holder.
    VeloqErrorCode code = VE_OUT_OF_MEMORY;
    CImageHandle* image = layer->GetImageHolder();
    CMaskHandle* mask = layer->GetMaskHolder();
    if (image != nullptr && mask != nullptr) {
        code = image->CreateFilled(width, height, BackgroundOf(format));
        if (code == VE_SUCCESS)
            code = mask->CreateEmpty({width, height});
    }
    if (code != VE_SUCCESS) {
        delete layer;
        return code;
    }
    // Right and bottom are exclusive, so a 100 x 50 format gives {0, 0, 100, 50}, the whole
    // canvas.
    RECT whole = {0, 0, width, height};
    layer->SetPosition(whole);
    layer->SetBounds(whole);
    layer->SetCanvas(canvas);
    // A refused layer was not taken by the canvas and must be deleted here.
    if (!canvas->AddLayer(layer)) {
        delete layer;
        return VE_OUT_OF_MEMORY;
    }
    return VE_SUCCESS;
}

VeloqErrorCode CAnimFrame::AddLayerFromFormat()
{
    // Without the leading :: the name would find this member, which takes no argument, and not the
    // free function.
    return ::AddLayerFromFormat(this);
}

// Gives layer 0 a new mask chosen by kind. The opaque and clear kinds ignore the mask argument,
// the copy kind duplicates it, and any other kind hands the caller's own handle to the layer.
VeloqErrorCode CAnimFrame::CreateBottomLayerMask(int kind, MemoryHandle mask)
{
    CLayer* layer = GetLayers().GetLayer(0);
    if (layer == nullptr)
        return VE_INVALID_PARAMETER;
    // Stays 0 x 0 when the layer has no image, which the opaque and clear kinds then refuse.
    SIZE size = {0, 0};
    if (layer->GetImage() != nullptr)
        size = GetDibSizeFromHandle(layer->GetImage());
    MemoryHandle made = nullptr;
    VeloqErrorCode code = VE_SUCCESS;
    switch (kind) {
    case BOTTOM_MASK_OPAQUE:
    case BOTTOM_MASK_CLEAR: {
        BYTE level = kind == BOTTOM_MASK_OPAQUE ? 255 : 0;
        // The sizes are narrowed to WORD below, where 65536 would become 0.
        if (size.cx < 1 || size.cy < 1 || size.cx > 0xFFFF || size.cy > 0xFFFF)
            return VE_INVALID_PARAMETER;
        code = NewDib(&made, WORD(size.cx), WORD(size.cy), 8, TRUE, level, level, level, nullptr);
        break;
    }
    case BOTTOM_MASK_COPY:
        code = CopyDib(mask, &made);
        break;
    default:
        made = mask;
        break;
    }
    // A failed creation is answered; the layer keeps the mask it had.
    if (code != VE_SUCCESS)
        return code;
    layer->SetMask(made);
    return VE_SUCCESS;
}

// Merges into the image and mask the layer already holds instead of giving it new handles. An
// index of -1 picks the same layer as CurrentLayer.
VeloqErrorCode CAnimFrame::PasteImage(int layerIndex, int x, int y, MemoryHandle image,
                                      MemoryHandle mask)
{
    CLayer* layer = GetLayers().GetLayer(layerIndex);
    if (layer == nullptr)
        return VE_INVALID_PARAMETER;
    return MergeThroughMask(layer->GetImage(), layer->GetMask(), image, mask, x, y);
}

// Adds this frame's own share, then lets the canvas add to the same record. The record must not be
// null.
CMemoryUseRecord* CAnimFrame::AddMemoryUse(CMemoryUseRecord* record) const
{
    record->m_nObjectBytes += sizeof(CAnimFrame);
    record->m_nHandleBytes += m_image.GetBitmap().GetSize();
    return CFrameCanvas::AddMemoryUse(record);
}

// All or nothing: the other frame's layers are cloned onto the end of this one's list, and a
// failure part way takes the added ones off again.
VeloqErrorCode CAnimFrame::MergeLayersFrom(const CAnimFrame& other)
{
    if (&other == this)
        return VE_INVALID_PARAMETER;
    const CLayerList& theirs = other.GetLayers();
    CLayerList& mine = GetLayers();
    int32_t before = mine.GetCount();
    // Tested before anything is cloned; ending at exactly kLimit layers is allowed.
    if (before + theirs.GetCount() > CLayerList::kLimit)
        return VE_OUT_OF_MEMORY;
    for (int32_t i = 0; i < theirs.GetCount(); ++i) {
        CLayer* source = theirs.GetLayer(i);
        CLayer* copy = source != nullptr ? dynamic_cast<CLayer*>(source->Clone()) : nullptr;
        if (copy == nullptr || !AddLayer(copy)) {
            // Either the clone failed and copy is null, for which delete does nothing, or the list
            // refused it and it still belongs here.
            delete copy;
            // With 3 layers before and 2 already added, this removes 2 starting at index 3.
            if (mine.GetCount() > before)
                mine.RemoveRange(before, mine.GetCount() - before);
            return VE_OUT_OF_MEMORY;
        }
        copy->SetCanvas(this);
        copy->ComputeBounds();
    }
    return VE_SUCCESS;
}

// Gives the current layer a mask of level 255 in the size of its image. A mask already there is
// kept, whatever its size or content.
VeloqErrorCode CAnimFrame::EnsureLayerMask(int first, int second)
{
    CLayer* layer = CurrentLayer();
    if (layer == nullptr)
        return VE_INVALID_PARAMETER;
    if (layer->GetMask() != nullptr)
        return VE_SUCCESS;
    // A layer without an image yields 0 x 0 here and is refused by the next test.
    SIZE size = GetDibSizeFromHandle(layer->GetImage());
    if (size.cx < 1 || size.cy < 1)
        return VE_INVALID_PARAMETER;
    MemoryHandle mask = nullptr;
    VeloqErrorCode code = CreateMaskOfLevel(&mask, size.cx, size.cy, 255);
    if (code != VE_SUCCESS)
        return code;
    layer->SetMask(mask);
    return VE_SUCCESS;
}
