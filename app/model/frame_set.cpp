/*
 * Holds an animation's frames in order, along with the canvas format, palette and texts they
 * share. Frames enter as blanks, as copies or by transfer from another set, and the set is made
 * their owner before they are inserted. Copies and transferred frames also pass through Adopt,
 * which ties their layers to the new canvas. A frame in the list belongs to the set until
 * RemoveFrameAt hands it out, and m_nLayersPerFrame tells how many layers a new blank frame
 * receives. Reading a file is delegated to a function installed through SetFrameSetFileReader.
 */
#include <model/frame_set.h>

#include <model/frame_selection.h>
#include <model/layer.h>
#include <model/layer_library.h>
#include <model/layer_list.h>
#include <model/placed_image.h>

#include <vdibcore/status_control_block.h>

#include <palisk.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <palisk_guards.h>
#include <vdibcore/dib_view.h>

using vdibcore::DibView;

namespace {

constexpr const char* kUnit = "frame_set.cpp";

// One reader serves all sets; while it is null, ReadFromFile answers VE_UNKNOWN_FILE_TYPE.
FrameSetFileReader g_pfnFileReader = nullptr;

// The frame's layers as a frame of this set holds them: on its canvas, their bounds recomputed
// and, for copies, positioned over the whole animation.
void ReparentLayers(CAnimFrame* frame, const RECT* position)
{
    CLayerList& layers = frame->GetLayers();
    for (int32_t i = 0; i < layers.GetCount(); ++i) {
        CLayer* layer = layers.GetEntry(i);
        if (layer == nullptr)
            continue;
        layer->SetCanvas(frame);
        if (position != nullptr)
            layer->SetPosition(*position);
        layer->ComputeBounds();
    }
}

} // namespace

// The previous reader is returned so that a caller can put it back later; passing null uninstalls
// the reader.
FrameSetFileReader SetFrameSetFileReader(FrameSetFileReader reader)
{
    FrameSetFileReader previous = g_pfnFileReader;
    g_pfnFileReader = reader;
    return previous;
}

CFrameSetFormat::CFrameSetFormat()
{
    // RectOperation works only on layer images of this depth.
    SetBitDepth(24);
}

IMPLEMENT_DYNAMIC(CFrameSet, CObject)

CFrameSet::CFrameSet() : m_frames(kFrameLimit, kFrameCapacity, kFrameGrowth) {}

CFrameSet::~CFrameSet()
{
    m_frames.DeleteAll();
}

// An index of -1 is accepted and leaves no frame current; other values out of range are ignored
// without an error.
void CFrameSet::SetCurrentFrame(int32_t index)
{
    if (index >= -1 && index < m_frames.GetCount())
        m_frames.SetCurrent(index);
}

// A missing frame also gives 0, so the result alone does not tell a bad index from a delay of
// zero.
int CFrameSet::GetFrameDelay(int index) const
{
    CAnimFrame* frame = GetFrame(index);
    return frame != nullptr ? frame->GetDelay() : 0;
}

VeloqErrorCode CFrameSet::SetFrameDelay(int index, int delay)
{
    CAnimFrame* frame = GetFrame(index);
    if (frame == nullptr)
        return VE_INVALID_PARAMETER;
    frame->SetDelay(delay);
    return VE_SUCCESS;
}

CString CFrameSet::GetFrameComment(int index) const
{
    CAnimFrame* frame = GetFrame(index);
    return frame != nullptr ? frame->GetComment() : CString();
}

VeloqErrorCode CFrameSet::SetFrameComment(int index, CString comment)
{
    CAnimFrame* frame = GetFrame(index);
    if (frame == nullptr)
        return VE_INVALID_PARAMETER;
    frame->SetComment(comment);
    return VE_SUCCESS;
}

MemoryHandle CFrameSet::GetFrameImageHandle(int index) const
{
    CAnimFrame* frame = GetFrame(index);
    return frame != nullptr ? frame->GetLayerImageHandle() : nullptr;
}

VeloqErrorCode CFrameSet::SetFrameImageHandle(int index, MemoryHandle image)
{
    CAnimFrame* frame = GetFrame(index);
    if (frame == nullptr)
        return VE_INVALID_PARAMETER;
    return frame->SetLayerImageHandle(image);
}

MemoryHandle CFrameSet::GetFrameMaskHandle(int index) const
{
    CAnimFrame* frame = GetFrame(index);
    return frame != nullptr ? frame->GetLayerMaskHandle() : nullptr;
}

// Delays are counted in hundredths of a second and the result is in seconds: delays of 10 and 25
// give 0.35. The 64-bit sum keeps many long delays from overflowing.
double CFrameSet::GetTotalDuration() const
{
    int64_t hundredths = 0;
    for (int32_t i = 0; i < m_frames.GetCount(); ++i)
        hundredths += m_frames.GetAt(i)->GetDelay();
    return double(hundredths) / 100.0;
}

// Adds to what the record already holds, so one record can gather several sets; a caller that
// wants this set alone must pass a fresh one.
uint64_t CFrameSet::GetMemoryUse(CMemoryUseRecord* record) const
{
    record->m_nObjectBytes += sizeof(CFrameSet);
    for (int32_t i = 0; i < m_frames.GetCount(); ++i)
        m_frames.GetAt(i)->AddMemoryUse(record);
    return record->GetTotal();
}

// Returns -1 when no palette is in use, which keeps that case apart from a palette with zero
// entries.
int CFrameSet::GetColorCount(int unused) const
{
    return m_palette.IsInUse() ? m_palette.GetEntryCount() : -1;
}

// With resetPositions each layer is placed over the whole canvas; without it the layers keep their
// positions and only their canvas and bounds are renewed.
void CFrameSet::Adopt(CAnimFrame* frame, bool resetPositions)
{
    frame->SetOwner(this);
    RECT whole = {0, 0, GetWidth(), GetHeight()};
    ReparentLayers(frame, resetPositions ? &whole : nullptr);
}

// The frame is returned outside the list, so the caller must insert or delete it. If one layer
// cannot be added, the whole frame is discarded, so no frame with too few layers gets out.
CAnimFrame* CFrameSet::MakeBlankFrame()
{
    CAnimFrame* frame = new CAnimFrame;
    if (frame == nullptr)
        return nullptr;
    frame->SetOwner(this);
    for (int32_t i = 0; i < m_nLayersPerFrame; ++i) {
        if (frame->AddLayerFromFormat() != VE_SUCCESS) {
            delete frame;
            return nullptr;
        }
    }
    return frame;
}

CAnimFrame* CFrameSet::InsertNewFrameAt(int index)
{
    CAnimFrame* frame = MakeBlankFrame();
    if (frame == nullptr)
        return nullptr;
    // The index is not checked beforehand: when the list refuses it, the frame still belongs to
    // this method and is deleted.
    if (m_frames.InsertAt(index, frame) != VE_SUCCESS) {
        delete frame;
        return nullptr;
    }
    frame->GetLayers().SetCurrent(m_nCurrentLayer);
    return frame;
}

// The copy is taken from the frame before the insertion point, so index 2 duplicates frame 1.
// Index 0 has no predecessor and gets a blank frame, and an index equal to the frame count appends
// a copy of the last frame.
CAnimFrame* CFrameSet::InsertCopyAt(int index)
{
    if (index < 0 || index > GetFrameCount())
        return nullptr;
    if (index == 0)
        return InsertNewFrameAt(0);
    CAnimFrame* frame = new CAnimFrame;
    if (frame == nullptr)
        return nullptr;
    frame->SetOwner(this);
    // Assigning a frame returns an error code, not a reference. The insertion is tried only after
    // a successful copy, so in either failure the frame is still outside the list and can be
    // deleted.
    if ((*frame = *GetFrame(index - 1)) != VE_SUCCESS ||
        m_frames.InsertAt(index, frame) != VE_SUCCESS) {
        delete frame;
        return nullptr;
    }
    Adopt(frame, true);
    frame->GetLayers().SetCurrent(0);
    return frame;
}

CAnimFrame* CFrameSet::InsertFrame(int index, BOOL copy, BOOL after)
{
    // In an empty set the index and both flags are ignored, as there is nothing to copy or to
    // stand next to.
    if (GetFrameCount() == 0)
        return InsertNewFrameAt(0);
    if (copy && after)
        return InsertCopyAfter(index);
    if (copy)
        return InsertCopyAt(index);
    if (after)
        return InsertNewFrameAfter(index);
    return InsertNewFrameAt(index);
}

// On success the set takes over the frame. On failure the earlier owner is restored and the caller
// still has to dispose of the frame. Layers are not re-attached here; callers that need it use
// Adopt.
VeloqErrorCode CFrameSet::InsertFrameAt(int index, CAnimFrame* frame)
{
    if (frame == nullptr || index < 0 || index > GetFrameCount())
        return VE_INVALID_PARAMETER;
    ICanvasOwner* previous = frame->GetOwner();
    frame->SetOwner(this);
    VeloqErrorCode code = m_frames.InsertAt(index, frame);
    if (code != VE_SUCCESS)
        frame->SetOwner(previous);
    return code;
}

VeloqErrorCode CFrameSet::AppendFrame(CAnimFrame* frame)
{
    if (frame == nullptr)
        return VE_INVALID_PARAMETER;
    return InsertFrameAt(GetFrameCount(), frame);
}

VeloqErrorCode CFrameSet::AppendCopyOfFrame(const CAnimFrame* source)
{
    if (source == nullptr)
        return VE_INVALID_PARAMETER;
    // Checking the limit first avoids copying a whole frame only to have it refused.
    if (GetFrameCount() >= kFrameLimit)
        return VE_OUT_OF_MEMORY;
    CAnimFrame* frame = new CAnimFrame;
    if (frame == nullptr)
        return VE_OUT_OF_MEMORY;
    // Owned by this set before the copy, so that the copy's depth lands in this set's format.
    frame->SetOwner(this);
    VeloqErrorCode code = *frame = *source;
    if (code == VE_SUCCESS)
        code = AppendFrame(frame);
    if (code != VE_SUCCESS) {
        delete frame;
        return code;
    }
    Adopt(frame, false);
    return VE_SUCCESS;
}

// Appends one blank frame. Unless the animation is transparent, each of its layers gets a mask of
// level 255 in the size of the canvas.
CAnimFrame* CFrameSet::InsertFrames(int flags)
{
    CAnimFrame* frame = InsertNewFrameAt(GetFrameCount());
    if (frame == nullptr || GetTransparentFlag() != 0)
        return frame;
    // An opaque animation's blank frames cover the whole picture.
    CLayerList& layers = frame->GetLayers();
    for (int32_t i = 0; i < layers.GetCount(); ++i) {
        CLayer* layer = layers.GetEntry(i);
        MemoryHandle mask = nullptr;
        if (CreateMaskOfLevel(&mask, GetWidth(), GetHeight(), 255) != VE_SUCCESS) {
            // The new frame was appended, so it is the last one; deleting it undoes the insertion,
            // and the caller sees either a complete frame or null.
            DeleteFrame(GetFrameCount() - 1);
            return nullptr;
        }
        layer->SetMask(mask);
    }
    return frame;
}

VeloqErrorCode CFrameSet::PasteImageIntoFrame(int index, int layer, int x, int y,
                                              MemoryHandle image, MemoryHandle mask)
{
    CAnimFrame* frame = GetFrame(index);
    if (frame == nullptr)
        return VE_INVALID_PARAMETER;
    return frame->PasteImage(layer, x, y, image, mask);
}

// Choice 0 inserts at the front, 1 before the index, 2 pastes onto the existing frame, 3 inserts
// after the index and 4 after the last frame. A non-null placed image is reset on each way out,
// even on failure, so the caller cannot use it again. The out pointer is set only on success.
VeloqErrorCode CFrameSet::InsertFrameFromImage(CPlacedImage* placed, int index, int choice,
                                               BOOL copy, BOOL fit, CAnimFrame** outFrame)
{
    if (outFrame != nullptr)
        *outFrame = nullptr;
    if (placed == nullptr)
        return VE_INVALID_PARAMETER;
    int count = GetFrameCount();
    bool inside = index >= 0 && index < count;
    // These choices refer to an existing frame, whereas 0 and 4 ignore the index and so also work
    // in an empty set.
    if ((choice == 1 || choice == 2 || choice == 3) && !inside) {
        placed->Reset();
        return VE_INVALID_PARAMETER;
    }
    CAnimFrame* frame = nullptr;
    switch (choice) {
    case 0:
        frame = InsertFrame(0, copy, FALSE);
        break;
    case 1:
        frame = InsertFrame(index, copy, FALSE);
        break;
    case 2:
        frame = GetFrame(index);
        break;
    case 4:
        // With no frames this passes -1, which does no harm because InsertFrame ignores the index
        // of an empty set.
        frame = InsertFrame(count - 1, copy, TRUE);
        break;
    default:
        frame = InsertFrame(index, copy, TRUE);
        break;
    }
    if (frame == nullptr) {
        placed->Reset();
        return VE_OUT_OF_MEMORY;
    }
    VeloqErrorCode code = VE_SUCCESS;
    // Fitting comes before the position is worked out, because the position depends on the size of
    // the picture.
    if (fit)
        code = placed->Resize(GetWidth(), GetHeight());
    if (code == VE_SUCCESS)
        code = placed->EnsureImage24();
    if (code != VE_SUCCESS) {
        placed->Reset();
        return code;
    }
    POINT at = placed->GetPosition({GetWidth(), GetHeight()});
    // The paste lays a copy of both pictures into the layer, so they are freed afterwards.
    MemoryHandle image = placed->DetachImage();
    // Detaching makes this method responsible for both handles, so the Reset below does not
    // release them while they are still in use.
    MemoryHandle mask = placed->HasMask() ? placed->DetachMask() : nullptr;
    code = frame->PasteImage(-1, at.x, at.y, image, mask);
    placed->Reset();
    if (image != nullptr)
        PLK_GlobalFree(image, kUnit, __LINE__);
    if (mask != nullptr)
        PLK_GlobalFree(mask, kUnit, __LINE__);
    // The result is looked at only after the handles are freed, so a failed paste does not leak
    // them.
    if (code != VE_SUCCESS)
        return code;
    if (outFrame != nullptr)
        *outFrame = frame;
    return VE_SUCCESS;
}

// A position outside the set appends after the last frame, and a valid one inserts before that
// frame. The flags go on as the copy and fit arguments of InsertFrameFromImage.
VeloqErrorCode CFrameSet::InsertFrameFromPlacedImage(CPlacedImage* placed, int position,
                                                     int placementMode, BOOL flagA, BOOL flagB,
                                                     CAnimFrame** outFrame)
{
    if (placed == nullptr)
        return VE_INVALID_PARAMETER;
    placed->SetPlacement(placementMode, {0, 0});
    int count = GetFrameCount();
    if (position < 0 || position >= count)
        return InsertFrameFromImage(placed, count - 1, 4, flagA, flagB, outFrame);
    return InsertFrameFromImage(placed, position, 1, flagA, flagB, outFrame);
}

// Moves the frames first to last, both included, out of the source. The source must be another
// set, since removing and inserting in the same list would shift the indexes in use. Both ranges
// are checked before anything changes.
VeloqErrorCode CFrameSet::TransferFrames(BOOL after, int index, CFrameSet* source, int first,
                                         int last, BOOL reserved)
{
    if (source == nullptr || source == this || first < 0 || last < first ||
        last >= source->GetFrameCount())
        return VE_INVALID_PARAMETER;
    // This is the index that the first moved frame will have: before index 2 gives 2, after it
    // gives 3. A start equal to the frame count appends.
    int start = index + (after ? 1 : 0);
    if (start < 0 || start > GetFrameCount())
        return VE_INVALID_PARAMETER;
    // Room for every frame first, so that no frame leaves the source without a place here.
    int moving = last - first + 1;
    if (GetFrameCount() + moving > kFrameLimit || !m_frames.Reserve(GetFrameCount() + moving))
        return VE_OUT_OF_MEMORY;
    for (int k = 0; k < moving; ++k) {
        // Always the same index: each removal slides the next wanted frame down into this place.
        CAnimFrame* frame = source->RemoveFrameAt(first);
        Adopt(frame, false);
        m_frames.InsertAt(start + k, frame);
    }
    return VE_SUCCESS;
}

// Works like TransferFrames but leaves the source as it was, which is why the source may be this
// same set.
VeloqErrorCode CFrameSet::InsertFramesFrom(BOOL after, int index, const CFrameSet* source,
                                           int first, int last, int reserved)
{
    if (source == nullptr || first < 0 || last < first || last >= source->GetFrameCount())
        return VE_INVALID_PARAMETER;
    int start = index + (after ? 1 : 0);
    if (start < 0 || start > GetFrameCount())
        return VE_INVALID_PARAMETER;
    int copies = last - first + 1;
    if (GetFrameCount() + copies > kFrameLimit || !m_frames.Reserve(GetFrameCount() + copies))
        return VE_OUT_OF_MEMORY;
    // Copies are made first (from this very set too), then inserted together.
    std::vector<CAnimFrame*> made;
    VeloqErrorCode code = VE_SUCCESS;
    for (int i = first; i <= last && code == VE_SUCCESS; ++i) {
        CAnimFrame* frame = new CAnimFrame;
        if (frame == nullptr) {
            code = VE_OUT_OF_MEMORY;
            break;
        }
        frame->SetOwner(this);
        code = *frame = *source->GetFrame(i);
        // The frame is stored even if its copy failed, so that the cleanup below deletes it with
        // the others.
        made.push_back(frame);
    }
    if (code != VE_SUCCESS) {
        for (CAnimFrame* frame : made)
            delete frame;
        return code;
    }
    // The copies take consecutive places: three of them starting at 2 become frames 2, 3 and 4.
    for (size_t k = 0; k < made.size(); ++k) {
        Adopt(made[k], false);
        m_frames.InsertAt(start + int(k), made[k]);
    }
    return VE_SUCCESS;
}

VeloqErrorCode CFrameSet::DeleteFrame(int index)
{
    CAnimFrame* frame = m_frames.RemoveAt(index);
    if (frame == nullptr)
        return VE_INVALID_PARAMETER;
    delete frame;
    return VE_SUCCESS;
}

// Ownership passes to the caller. The frame still names this set as its owner, so it must be given
// a new one, as TransferFrames does through Adopt.
CAnimFrame* CFrameSet::RemoveFrameAt(int index)
{
    return m_frames.RemoveAt(index);
}

// Besides removing the frames, this puts the loop count, layer count, canvas size, background and
// transparency back to starting values. Title, author and palette are left as they are.
void CFrameSet::DeleteAllFrames()
{
    m_nLoopCount = 0;
    m_nReservedValue = 0;
    m_nCurrentLayer = 0;
    m_nLayersPerFrame = kInitialLayersPerFrame;
    m_frames.DeleteAll();
    m_format.SetSize(0, 0);
    m_format.SetBackgroundColour(0);
    m_format.SetTransparentFlag(1);
}

// Goes from the last selected frame to the first, so a deletion shifts only frames already dealt
// with: with 1 and 3 selected, 3 goes first and 1 still names the right frame. The selection
// itself is not updated; that is left to the caller.
void CFrameSet::DeleteSelectedFrames(const CFrameSelection* selection)
{
    if (selection == nullptr)
        return;
    for (int i = selection->PrevSelected(-1); i >= 0; i = selection->PrevSelected(i))
        DeleteFrame(i);
}

void CFrameSet::ReverseSelectedFrames(const CFrameSelection* selection, StatusControlBlock* status)
{
    if (selection == nullptr)
        return;
    bool textShown = false;
    if (status != nullptr) {
        status->m_nTotal = selection->CountSelected();
        status->m_nPosition = 0;
        if (status->m_pfnText != nullptr) {
            CString text;
            if (!text.LoadString(kReverseText))
                text = "Reversing frames";
            status->m_pfnText(status, text);
            textShown = true;
        }
    }
    int first = selection->NextSelected(-1);
    int last = selection->PrevSelected(-1);
    // Swaps the outermost selected pair and works inwards, while unselected frames stay in place.
    // With 1, 3, 4 and 6 selected, 1 trades with 6 and 3 with 4. A middle frame of an odd
    // selection needs no swap.
    while (first >= 0 && first < last) {
        m_frames.Swap(first, last);
        if (status != nullptr) {
            status->m_nPosition += 2;
            // The reversal always finishes: a half-reversed strip helps nobody.
            if (status->m_pfnProgress != nullptr)
                status->m_pfnProgress(status);
        }
        first = selection->NextSelected(first);
        last = selection->PrevSelected(last);
    }
    // A null text tells the callback that the operation is over; it is sent only if a text was
    // shown before.
    if (textShown)
        status->m_pfnText(status, nullptr);
}

// Copying from itself is refused, because the set's own frames are deleted first. Bit depth and
// grey flag are not copied here; CopyFrom sets them itself.
VeloqErrorCode CFrameSet::CopySettingsFrom(const CFrameSet& other)
{
    if (&other == this)
        return VE_INVALID_PARAMETER;
    while (GetFrameCount() > 0)
        DeleteFrame(0);
    m_format.SetBackgroundColour(other.GetBackgroundColour());
    m_format.SetSize(other.GetWidth(), other.GetHeight());
    m_nLoopCount = other.m_nLoopCount;
    m_strTitle = other.m_strTitle;
    m_palette.CopyFrom(other.m_palette);
    m_format.SetTransparentFlag(other.GetTransparentFlag());
    m_strAuthor = other.m_strAuthor;
    m_strThirdText = other.m_strThirdText;
    m_nExtraValue = other.m_nExtraValue;
    return VE_SUCCESS;
}

// Takes the frames away from the other set, which is left empty on success; CloneFrom is the
// variant that leaves it intact.
VeloqErrorCode CFrameSet::CopyFrom(CFrameSet& other)
{
    VeloqErrorCode code = CopySettingsFrom(other);
    // An empty source is finished at this point, since TransferFrames would refuse a last index of
    // -1.
    if (code != VE_SUCCESS || other.GetFrameCount() == 0)
        return code;
    // The frames keep the depth they were made for.
    m_format.SetBitDepth(other.GetBitDepth());
    m_format.SetGreyFlag(other.GetFormat().GetGreyFlag());
    return TransferFrames(FALSE, 0, &other, 0, other.GetFrameCount() - 1);
}

// Stops at the first frame that cannot be copied and keeps those already appended, so after an
// error the set may hold only part of the animation.
VeloqErrorCode CFrameSet::CloneFrom(const CFrameSet& other)
{
    VeloqErrorCode code = CopySettingsFrom(other);
    for (int i = 0; code == VE_SUCCESS && i < other.GetFrameCount(); ++i)
        code = AppendCopyOfFrame(other.GetFrame(i));
    return code;
}

// Appends copies of the frames behind those the target already has, without touching the target's
// settings.
VeloqErrorCode CFrameSet::CopyFrames(CFrameSet* target) const
{
    if (target == nullptr || target == this)
        return VE_INVALID_PARAMETER;
    if (GetFrameCount() == 0)
        return VE_SUCCESS;
    return target->InsertFramesFrom(FALSE, target->GetFrameCount(), this, 0, GetFrameCount() - 1);
}

void CFrameSet::SetGlobalPalette(const CPaletteBlock* palette, int mode)
{
    // The qualified call copies just the CPaletteBlock part; the mode is then set separately from
    // the argument.
    if (palette != nullptr)
        m_palette.CPaletteBlock::CopyFrom(*palette);
    else
        m_palette.SetSource(nullptr);
    m_palette.SetMode(mode);
    // The frames receive the same pointer, null included, so that they follow the set's palette.
    for (int32_t i = 0; i < GetFrameCount(); ++i)
        GetFrame(i)->SetImagePalette(palette);
}

void CFrameSet::MarkGlobalPaletteInUse(int flag, int mode)
{
    m_palette.Reset(flag != 0 ? TRUE : FALSE);
    m_palette.SetMode(mode);
    for (int32_t i = 0; i < GetFrameCount(); ++i)
        GetFrame(i)->MarkPaletteInUse(flag);
}

// Requires a matching mode and a palette in use both in the set and in the image of each frame. A
// set without frames passes on its own palette alone.
bool CFrameSet::UsesGlobalPalette(int mode) const
{
    if (!m_palette.IsInUse() || m_palette.GetMode() != mode)
        return false;
    for (int32_t i = 0; i < GetFrameCount(); ++i) {
        if (!GetFrame(i)->GetImage()->IsInUse())
            return false;
    }
    return true;
}

// Adds the layer to all frames or to none, so that the frames keep matching layer counts. An index
// equal to m_nLayersPerFrame adds it at the end.
VeloqErrorCode CFrameSet::InsertLayerAt(int index)
{
    if (index < 0 || index > m_nLayersPerFrame)
        return VE_INVALID_PARAMETER;
    int count = GetFrameCount();
    VeloqErrorCode code = VE_SUCCESS;
    int done = 0;
    for (; done < count; ++done) {
        CAnimFrame* frame = GetFrame(done);
        if (frame == nullptr) {
            code = VE_OUT_OF_MEMORY;
            break;
        }
        CLayerList& layers = frame->GetLayers();
        int32_t layerCount = layers.GetCount();
        if (layerCount >= CLayerList::kLimit || index > layerCount) {
            code = layerCount >= CLayerList::kLimit ? VE_OUT_OF_MEMORY : VE_INVALID_PARAMETER;
            break;
        }
        CLayer* layer = GetLayerFactory()->NewLayer();
        if (layer == nullptr) {
            code = VE_OUT_OF_MEMORY;
            break;
        }
        if (!layers.InsertAt(index, layer)) {
            // The list did not accept the layer, so it is still owned here.
            delete layer;
            code = VE_OUT_OF_MEMORY;
            break;
        }
        layer->SetCanvas(frame);
    }
    if (code != VE_SUCCESS) {
        // The frame at done never received its layer, so the undo starts one before it.
        for (int k = done - 1; k >= 0; --k) {
            CAnimFrame* frame = GetFrame(k);
            CLayerList& layers = frame->GetLayers();
            // The current layer is read before the removal and lowered by one if it lay above the
            // removed layer, so it stays on the same layer: with layer 1 removed, 3 becomes 2.
            int32_t current = layers.GetCurrent();
            layers.RemoveRange(index, 1);
            if (current > index)
                layers.SetCurrent(current - 1);
        }
        return code;
    }
    // Raised only once each frame has the layer, because MakeBlankFrame builds new frames from
    // this count.
    ++m_nLayersPerFrame;
    return VE_SUCCESS;
}

// Returns whether anything was changed. Cropping applies to the whole set and ignores the
// selection; for the other kinds a null selection means all frames. Frames without a suitable
// 24-bit image, or whose picture the rectangle misses, are skipped.
bool CFrameSet::RectOperation(const FrameRectOperation* operation, const RECT& rect)
{
    if (operation == nullptr)
        return false;
    if (operation->kind == FrameRectOperation::kCrop)
        return CropFrames(&rect, operation->status);
    bool changed = false;
    for (int32_t i = 0; i < GetFrameCount(); ++i) {
        if (operation->selection != nullptr && !operation->selection->IsSelected(i))
            continue;
        CAnimFrame* frame = GetFrame(i);
        CLayer* layer = frame->GetLayers().GetLayer(-1);
        if (layer == nullptr)
            continue;
        RECT position = layer->Position();
        RECT area = rect;
        // Into the layer's picture coordinates, clipped to the picture.
        OffsetRect(&area, -position.left, -position.top);
        DibView image(layer->GetImage(), kUnit);
        DibView mask(layer->GetMask(), kUnit);
        if (!image || image.bits() != 24)
            continue;
        RECT whole = {0, 0, LONG(image.width()), LONG(image.height())};
        // For a layer at left 10 with a picture 12 wide, a rectangle from 15 to 30 becomes 5 to 20
        // and is clipped to 5 to 12. Without the clipping the loops would write outside the rows.
        RECT clipped;
        if (!IntersectRect(&clipped, &area, &whole))
            continue;
        // A mask of another depth or size is left alone, because the rectangle was clipped to the
        // image's dimensions.
        bool maskFits = mask && mask.bits() == 8 && mask.width() == image.width() &&
                        mask.height() == image.height();
        for (LONG y = clipped.top; y < clipped.bottom; ++y) {
            if (operation->kind == FrameRectOperation::kFill) {
                BYTE* row = image.RowFromTop(y);
                for (LONG x = clipped.left; x < clipped.right; ++x) {
                    // Rows of a 24-bit DIB store blue first, then green, then red.
                    row[3 * x] = GetBValue(operation->colour);
                    row[3 * x + 1] = GetGValue(operation->colour);
                    row[3 * x + 2] = GetRValue(operation->colour);
                }
            }
            if (maskFits) {
                // Kinds other than fill leave the pixels alone and write 0 into the mask.
                BYTE value =
                    operation->kind == FrameRectOperation::kFill ? operation->maskValue : 0;
                std::memset(mask.RowFromTop(y) + clipped.left, value,
                            size_t(clipped.right - clipped.left));
            }
        }
        // The clipped area is not empty here, so a fill always counts as a change, while the other
        // kinds count only if there was a fitting mask to write.
        changed = changed || operation->kind == FrameRectOperation::kFill || maskFits;
    }
    return changed;
}

// Visits the frames in order and stops at the first code other than success, which is handed back
// to the caller; this also lets a visitor end the walk early.
VeloqErrorCode CFrameSet::ForEachFrameImage(FrameImageVisitor visitor, void* context)
{
    if (visitor == nullptr)
        return VE_INVALID_PARAMETER;
    for (int32_t i = 0; i < GetFrameCount(); ++i) {
        CAnimFrame* frame = GetFrame(i);
        VeloqErrorCode code =
            visitor(context, i, frame, frame->GetLayerImageHandle(), frame->GetLayerMaskHandle());
        if (code != VE_SUCCESS)
            return code;
    }
    return VE_SUCCESS;
}

// The installed reader does the loading into this set, and its result is returned unchanged. A
// null or empty path is refused before the reader is looked up.
VeloqErrorCode CFrameSet::ReadFromFile(const char* path, StatusControlBlock* status,
                                       BOOL firstFrameOnly)
{
    if (path == nullptr || *path == '\0')
        return VE_INVALID_PARAMETER;
    if (g_pfnFileReader == nullptr)
        return VE_UNKNOWN_FILE_TYPE;
    return g_pfnFileReader(this, path, status, firstFrameOnly);
}
