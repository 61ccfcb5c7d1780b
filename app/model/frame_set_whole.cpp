// Operations of the frame set on every frame's pictures at once: counting colours, the content
// and difference areas, cropping, and turning partial frames into full frames.

#include <model/frame_set.h>

#include <model/dib_operations.h>
#include <model/frame_pictures.h>
#include <model/layer.h>
#include <model/layer_library.h>
#include <model/model_host.h>

#include <afxgeom.h>
#include <vdibcore/packed_dib.h>
#include <vdibcore/status_control_block.h>

#include "layer_support.h"
#include <palisk_guards.h>
#include <vdibcore/dib_view.h>

#include <algorithm>
#include <cstring>
#include <vector>

using vdibcore::DibView;

namespace {

// Works over the frames of an animation in three ways: it counts their colours, finds a rectangle
// worth keeping and cuts the layers to it, and redraws partial frames as full ones.
// GetContentBounds and FindCropArea each give a rectangle that CropFrames can take. CropFrames
// wraps CropFramesTo in the busy state, undo and messages of the installed shell, and CropFramesTo
// does the cutting. BuildFullFrames stands apart: it carries one picture and one mask from frame
// to frame and copies them into the layers. Masks here are 8-bit, with 0 as empty and 255 as fully
// opaque.
constexpr const char* kUnit = "frame_set_whole";

// Held but not owned: whoever installs a shell keeps it alive until another one, or null, replaces
// it. Null is a valid state, in which CropFrames works without undo or panels.
ICropFramesShell* g_cropShell = nullptr;

// Tests for the exact value {0, 0, 0, 0}, the mark for "nothing found" in this code. It is
// narrower than IsRectEmpty, which also accepts rectangles such as {5, 5, 5, 9}.
bool IsZero(const RECT& rect)
{
    return rect.left == 0 && rect.top == 0 && rect.right == 0 && rect.bottom == 0;
}

// Plain minimum and maximum, with no special case for an empty rectangle. Widening {10, 20, 30,
// 40} by {0, 0, 0, 0} would give {0, 0, 30, 40}, so callers test for the zero rectangle first.
void Widen(RECT* result, const RECT& rect)
{
    result->left = std::min(result->left, rect.left);
    result->top = std::min(result->top, rect.top);
    result->right = std::max(result->right, rect.right);
    result->bottom = std::max(result->bottom, rect.bottom);
}

// Equal steps per frame, the bar ending at 100.
class BarSteps
{
  public:
    // A count of 0 gets a step of 100 instead of a division by zero. The progress object may be
    // null; the steps are then still added up but not shown.
    BarSteps(IFrameSetProgress* progress, int count)
        : m_progress(progress), m_step(count > 0 ? 100.0 / count : 100.0)
    {
        if (m_progress != nullptr) {
            m_progress->ShowBar();
            m_progress->SetBarPosition(0);
        }
    }
    void Step()
    {
        // The sum is kept as a double and cut to an integer just for display. With 3 frames the
        // first two positions are 33 and 66; adding a rounded 33 each time would drift further
        // from the true share.
        m_value += m_step;
        if (m_progress != nullptr)
            m_progress->SetBarPosition(static_cast<int>(m_value));
    }
    // Sets 100 outright, because rounding in the sum can leave it just below 100, which the cast
    // would show as 99.
    void End()
    {
        if (m_progress != nullptr)
            m_progress->SetBarPosition(100);
    }

  private:
    IFrameSetProgress* m_progress;
    double m_step;
    double m_value = 0.0;
};

void Message(IFrameSetProgress* progress, UINT id)
{
    if (progress != nullptr)
        progress->ShowMessage(id);
}

// A null text is passed on to the callback, not swallowed: the operations here send it as their
// last text, on success and on failure.
void ShowText(StatusControlBlock* status, const char* text)
{
    if (status != nullptr && status->m_pfnText != nullptr)
        status->m_pfnText(status, text);
}

// A new 24-bit or 8-bit grey DIB of the size in one colour.
VeloqErrorCode NewFilled(MemoryHandle* out, LONG width, LONG height, int bits, COLORREF colour)
{
    // NewDib takes WORD sizes, so the range is checked before the casts: a width of 65536 would
    // otherwise wrap to 0.
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535)
        return VE_INVALID_PARAMETER;
    return NewDib(out, static_cast<WORD>(width), static_cast<WORD>(height), bits, bits == 8,
                  GetRValue(colour), GetGValue(colour), GetBValue(colour), nullptr);
}

} // namespace

// Returns the shell that was installed before, so that a caller can put it back afterwards.
ICropFramesShell* SetCropFramesShell(ICropFramesShell* shell)
{
    ICropFramesShell* previous = g_cropShell;
    g_cropShell = shell;
    return previous;
}

// On failure neither output is written. On success an empty mask gives exactly {0, 0, 0, 0} and a
// flag of 0, whatever empty shape FindContentRect reported, so callers can rely on IsZero. The
// flag may be null.
VeloqErrorCode GetMaskBounds(MemoryHandle mask, RECT* bounds, BYTE* flag)
{
    if (bounds == nullptr)
        return VE_INVALID_PARAMETER;
    RECT content = {};
    VeloqErrorCode code = FindContentRect(mask, 0, &content);
    if (code != VE_SUCCESS)
        return code;
    if (CRect(content).IsRectEmpty())
        content = {0, 0, 0, 0};
    *bounds = content;
    if (flag != nullptr)
        *flag = IsZero(content) ? 0 : 1;
    return VE_SUCCESS;
}

// Answers false just for a readable 8-bit mask whose pixels are all 255. A mask that cannot be
// read or has another depth counts as transparent, and a single 254 is enough for true.
bool MaskHasTransparency(MemoryHandle mask)
{
    DibView dib(mask, kUnit);
    if (!dib || dib.bits() != 8)
        return true;
    for (int64_t y = 0; y < dib.height(); ++y) {
        const BYTE* row = dib.RowFromTop(y);
        for (int64_t x = 0; x < dib.width(); ++x)
            if (row[x] != 255)
                return true;
    }
    return false;
}

// Returns the number of distinct colours over the frames, or 257 for "more than 256". The colours
// are stored in the order they are first met, at most 256 of them, so a non-null buffer needs room
// for 256. Frames without an image, or whose picture is not 24-bit, add nothing.
int CFrameSet::CountColours(COLORREF* colours) const
{
    // One slot more than the limit: the 257th colour is stored too, and n reaching 257 is what
    // stops the three loops.
    COLORREF found[257];
    int n = 0;
    for (int32_t f = 0; f < GetFrameCount() && n <= 256; ++f) {
        CLayer* layer = GetFrame(f)->GetLayers().GetLayer(-1);
        if (layer == nullptr || layer->GetImage() == nullptr)
            continue;
        CDibHandle composed;
        MemoryHandle picture = layer->GetImage();
        // In an animation that is not transparent, masked pixels show the background colour, so
        // the colours are counted on the composed picture. If composing fails, the bare image is
        // counted instead.
        if (GetTransparentFlag() == 0 && layer->GetMask() != nullptr) {
            if (composed.ComposeOverColour(layer->GetImageHolder(), layer->GetMaskHolder(),
                                           GetBackgroundColour()) == VE_SUCCESS)
                picture = composed.GetHandle();
        }
        DibView dib(picture, kUnit);
        if (!dib || dib.bits() != 24)
            continue;
        // The flag is needed because the initial value of last is black: without it, a frame
        // starting with black pixels would skip them as already seen. Comparing with the previous
        // pixel spares the search through the list in runs of one colour.
        bool cached = false;
        COLORREF last = 0;
        for (int64_t y = 0; y < dib.height() && n <= 256; ++y) {
            const BYTE* row = dib.RowFromTop(y);
            for (int64_t x = 0; x < dib.width(); ++x) {
                // DIB pixels are stored blue, green, red, hence the reversed indexes.
                COLORREF c = RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
                if (cached && c == last)
                    continue;
                cached = true;
                last = c;
                if (std::find(found, found + n, c) != found + n)
                    continue;
                found[n++] = c;
                if (n == 257)
                    break;
            }
        }
    }
    if (colours != nullptr)
        std::copy(found, found + std::min(n, 256), colours);
    return n;
}

// Joins the content rectangles of the frames. False with a zero rectangle means that no frame has
// content; if a mask cannot be examined, a message is shown and the result is left as it was.
bool CFrameSet::GetContentBounds(RECT* result, IFrameSetProgress* progress)
{
    if (result == nullptr)
        return false;
    BarSteps bar(progress, GetFrameCount());
    // Starts inside out, so the first rectangle found replaces it whole. In a 100 by 80 animation,
    // {100, 80, 0, 0} widened by {10, 20, 30, 40} becomes {10, 20, 30, 40}. If nothing widens it,
    // left stays at or above right, which is the test for "nothing found" after the loop.
    RECT area = {GetWidth(), GetHeight(), 0, 0};
    for (int32_t f = 0; f < GetFrameCount(); ++f) {
        CLayer* layer = GetFrame(f)->GetLayers().GetLayer(-1);
        MemoryHandle mask = layer != nullptr ? layer->GetMask() : nullptr;
        RECT bounds = {};
        BYTE flag = 0;
        if (layer != nullptr && mask == nullptr && layer->GetImage() != nullptr) {
            // Without a mask the whole picture is content.
            CRect whole;
            whole.IntersectRect(&layer->Position(), CRect(0, 0, GetWidth(), GetHeight()));
            bounds = whole;
        } else if (GetMaskBounds(mask, &bounds, &flag) != VE_SUCCESS) {
            Message(progress, kCropFailedMessage);
            return false;
        }
        if (!IsZero(bounds) && !CRect(bounds).IsRectEmpty())
            Widen(&area, bounds);
        bar.Step();
    }
    bar.End();
    if (area.left >= area.right) {
        *result = {0, 0, 0, 0};
        return false;
    }
    *result = area;
    return true;
}

// Finds the area in which neighbouring frames differ, by composing each frame in full and joining
// the bounds of the differences. It needs two frames at least. If no frame differs from the one
// before it, the result is zero and the answer false.
bool CFrameSet::FindCropArea(RECT* result, IFrameSetProgress* progress)
{
    if (result == nullptr || GetFrameCount() < 2)
        return false;
    BarSteps bar(progress, GetFrameCount());
    const LONG width = GetWidth(), height = GetHeight();
    RECT area = {width, height, 0, 0};
    CMaskHandle difference;
    CDibHandle pictures[2];
    CMaskHandle masks[2];
    if (difference.CreateEmpty({width, height}) != VE_SUCCESS)
        return false;
    for (int s = 0; s < 2; ++s) {
        if (pictures[s].CreateFilled(width, height, 0) != VE_SUCCESS ||
            masks[s].CreateEmpty({width, height}) != VE_SUCCESS)
            return false;
    }
    const RECT whole = {0, 0, width, height};
    for (int32_t f = 0; f < GetFrameCount(); ++f) {
        // Two buffers take turns: frame 2 overwrites frame 0 in buffer 0 and is compared with
        // frame 1, still in buffer 1. The order of the two in the comparison therefore changes
        // from frame to frame.
        int s = f % 2;
        {
            // The views live in a block of their own, so that they are gone before
            // MakeDifferenceMask works on the same pictures through their holders.
            DibView picture(pictures[s].GetHandle(), kUnit);
            DibView mask(masks[s].GetHandle(), kUnit);
            if (!picture || !mask)
                return false;
            // A frame that cannot be composed compares as empty.
            GetFrame(f)->ComposeRegion(picture.StorageRow(0), mask.StorageRow(0), whole,
                                       static_cast<LONG>(picture.layout().stride),
                                       static_cast<LONG>(mask.layout().stride), 1, 0, -1, true);
        }
        if (f > 0) {
            RECT bounds = {};
            BYTE flag = 0;
            if (MakeDifferenceMask(&difference, &pictures[0], &pictures[1], &masks[0], &masks[1]) !=
                    VE_SUCCESS ||
                GetMaskBounds(difference.GetHandle(), &bounds, &flag) != VE_SUCCESS) {
                Message(progress, kCropFailedMessage);
                return false;
            }
            if (!IsZero(bounds))
                Widen(&area, bounds);
        }
        bar.Step();
    }
    bar.End();
    if (area.left >= area.right) {
        *result = {0, 0, 0, 0};
        return false;
    }
    *result = area;
    return true;
}

// Works in two passes. The first cuts each image and mask into new blocks and can fail or be
// cancelled; the second hands the blocks to the layers and has no error return. Anything added
// that can fail belongs in the first pass. The rectangle is in animation coordinates.
VeloqErrorCode CFrameSet::CropFramesTo(const RECT& rect, StatusControlBlock* status)
{
    CRect cut(rect);
    if (cut.IsRectEmpty() || GetFrameCount() == 0)
        return VE_INVALID_PARAMETER;
    // Every layer of every frame is cut first, so a cancel or a failure changes nothing.
    struct Piece
    {
        // A plain pointer into the frame's layer list, so no layer may be removed between the two
        // passes, not even from the progress callback.
        CLayer* layer;
        palisk::OwnedBlock image{kUnit};
        palisk::OwnedBlock mask{kUnit};
    };
    std::vector<Piece> pieces;
    try {
        for (int32_t f = 0; f < GetFrameCount(); ++f) {
            CAnimFrame* frame = GetFrame(f);
            for (int32_t i = 0; i < frame->GetLayerCount(); ++i) {
                CLayer* layer = frame->GetLayers().GetEntry(i);
                if (layer != nullptr)
                    pieces.push_back({layer, palisk::OwnedBlock(kUnit), palisk::OwnedBlock(kUnit)});
            }
        }
    } catch (const std::bad_alloc&) {
        return VE_OUT_OF_MEMORY;
    }
    // Called once for each image or mask that has been cut. A non-zero answer from the progress
    // callback cancels; without a callback the work runs on.
    auto step = [status]() {
        if (status == nullptr)
            return 0;
        ++status->m_nPosition;
        return status->m_pfnProgress != nullptr ? status->m_pfnProgress(status) : 0;
    };
    for (Piece& piece : pieces) {
        const RECT& at = piece.layer->Position();
        CRect local = cut;
        // Moves the cut from animation to layer coordinates. For a layer at (10, 5), the cut {20,
        // 20, 50, 60} becomes {10, 15, 40, 55}.
        local.OffsetRect(-at.left, -at.top);
        for (int which = 0; which < 2; ++which) {
            MemoryHandle source = which == 0 ? piece.layer->GetImage() : piece.layer->GetMask();
            if (source == nullptr)
                continue;
            palisk::OwnedBlock& into = which == 0 ? piece.image : piece.mask;
            VeloqErrorCode code = ExtractSubDibRect(source, into.place(), local);
            if (code != VE_SUCCESS)
                return code;
            if (step() != 0)
                return VE_CANCELLED;
        }
    }
    for (Piece& piece : pieces) {
        // Release passes ownership of the block to the layer. Pieces left empty because the layer
        // had no image or no mask are skipped, so a missing mask stays missing.
        if (piece.image.get() != nullptr)
            piece.layer->SetImage(piece.image.Release());
        if (piece.mask.get() != nullptr)
            piece.layer->SetMask(piece.mask.Release());
    }
    SetSize(cut.Width(), cut.Height());
    const RECT position = {0, 0, cut.Width(), cut.Height()};
    for (int32_t f = 0; f < GetFrameCount(); ++f) {
        CAnimFrame* frame = GetFrame(f);
        for (int32_t i = 0; i < frame->GetLayerCount(); ++i) {
            CLayer* layer = frame->GetLayers().GetEntry(i);
            if (layer == nullptr)
                continue;
            layer->SetPosition(position);
            layer->ComputeBounds();
        }
    }
    return VE_SUCCESS;
}

bool CFrameSet::CropFrames(const RECT* rect, StatusControlBlock* status)
{
    // A right edge of 0 also catches the zero rectangle that the two area searches give when they
    // find nothing.
    if (rect == nullptr || rect->right == 0 || GetFrameCount() == 0)
        return false;
    // One local copy serves the whole call, so BeginBusy and EndBusy, and the undo calls, reach
    // the same shell even if another is installed meanwhile. A refused BeginBusy returns before
    // anything has been switched, so nothing needs to be restored.
    ICropFramesShell* shell = g_cropShell;
    if (shell != nullptr && !shell->BeginBusy())
        return false;
    if (shell != nullptr) {
        shell->EnableToolPanels(false);
        shell->CreateUndo(this);
    }
    // The undo step is created before this call, while the frames are still whole; afterwards it
    // is either committed or destroyed, according to the code returned.
    VeloqErrorCode code = CropFramesTo(*rect, status);
    if (code != VE_SUCCESS) {
        if (shell != nullptr)
            shell->DestroyUndo();
        ShowText(status, nullptr);
        // A cancel is the user's own choice and gets no message, though the method still returns
        // false.
        if (code != VE_CANCELLED) {
            if (shell != nullptr)
                shell->ShowMessage(kCropFailedMessage);
            else
                ShowModelError(code);
        }
    } else {
        if (shell != nullptr) {
            shell->CommitUndo();
            shell->AfterCrop(*rect);
        }
        ShowText(status, nullptr);
    }
    // Both outcomes pass through here, so an early return added above would leave the panels
    // disabled and the shell busy.
    if (shell != nullptr) {
        shell->EnableToolPanels(true);
        shell->EndBusy();
    }
    return code == VE_SUCCESS;
}

namespace {

// The layer's image (or mask) becomes a copy of the built picture: written over the layer's own
// block when that is as large (a frame that already covered the animation), else a new block.
VeloqErrorCode StoreWholePicture(MemoryHandle built, CLayer* layer, bool isMask)
{
    // The layer needs its own copy because the built picture goes on being drawn on for later
    // frames. A size of 0 or a failed lock falls through to the new block.
    MemoryHandle own = isMask ? layer->GetMask() : layer->GetImage();
    const unsigned long size = PLK_GlobalSize(built, kUnit, __LINE__);
    if (own != nullptr && own != built && size != 0 &&
        PLK_GlobalSize(own, kUnit, __LINE__) == size) {
        palisk::LockedBlock from(built, kUnit);
        palisk::LockedBlock to(own, kUnit);
        if (from && to) {
            std::memcpy(to.data(), from.data(), size);
            return VE_SUCCESS;
        }
    }
    palisk::OwnedBlock copy(kUnit);
    VeloqErrorCode code = CopyDib(built, copy.place());
    if (code != VE_SUCCESS)
        return code;
    if (isMask)
        layer->SetMask(copy.Release());
    else
        layer->SetImage(copy.Release());
    return VE_SUCCESS;
}

} // namespace

// Replays the animation on a canvas. For each frame the disposal of the frame before is applied,
// the frame is drawn at its offset, and the canvas is copied into the frame's layer. With no
// frames, or with none of the conditions below met, it returns success and changes nothing.
VeloqErrorCode CFrameSet::BuildFullFrames(StatusControlBlock* status)
{
    const int32_t count = GetFrameCount();
    if (count == 0)
        return VE_SUCCESS;
    bool work = false;
    if (GetPaletteMode() == 1) {
        for (int32_t f = 0; f < count && !work; ++f) {
            const CPaletteImage* image = GetFrame(f)->GetImage();
            work = image->GetXOffset() != 0 || image->GetYOffset() != 0;
        }
    } else if (GetPaletteMode() == 0) {
        work = UsesGlobalPalette(0);
    }
    if (!work)
        return VE_SUCCESS;

    if (status != nullptr) {
        status->m_nTotal = count;
        status->m_nPosition = 0;
    }
    ShowText(status, "Building full frames");
    const LONG width = GetWidth(), height = GetHeight();
    const COLORREF background = GetBackgroundColour();
    const CRect animation(0, 0, width, height);
    palisk::OwnedBlock picture(kUnit), mask(kUnit), savedPicture(kUnit), savedMask(kUnit);
    auto fail = [status](VeloqErrorCode code) {
        ShowText(status, nullptr);
        return code;
    };
    // The canvas starts as background colour with an empty mask, the state before the first frame
    // is drawn.
    VeloqErrorCode code = NewFilled(picture.place(), width, height, 24, background);
    if (code == VE_SUCCESS)
        code = NewFilled(mask.place(), width, height, 8, 0);
    if (code != VE_SUCCESS)
        return fail(code);

    int32_t previousDisposal = 0;
    CRect previousRect;
    for (int32_t f = 0; f < count; ++f) {
        CAnimFrame* frame = GetFrame(f);
        if (status != nullptr) {
            status->m_nPosition = f;
            if (status->m_pfnProgress != nullptr)
                status->m_pfnProgress(status);
        }
        // Disposal 3 takes back the canvas saved before the previous frame was drawn. The swap
        // avoids a copy, and the resets then free the canvas that was drawn over.
        if (f > 0 && previousDisposal == 3 && savedPicture.get() != nullptr) {
            picture.swap(savedPicture);
            mask.swap(savedMask);
            savedPicture.Reset();
            savedMask.Reset();
        } else if (f > 0 && previousDisposal == 2) {
            // The rectangle comes from the file: only its part inside the animation is cleared.
            CRect clear;
            clear.IntersectRect(&previousRect, &animation);
            if (!clear.IsRectEmpty()) {
                palisk::OwnedBlock zero(kUnit), fill(kUnit);
                // The area loses its mask and returns to the background colour. For a previous
                // rectangle {90, 70, 120, 90} in a 100 by 80 animation, the fill blocks are 10 by
                // 10 and go to (90, 70). The last argument must be FALSE here, since zeros have to
                // be written: skipping them would leave the old mask in place.
                code = NewFilled(zero.place(), clear.Width(), clear.Height(), 8, 0);
                if (code == VE_SUCCESS)
                    code = NewFilled(fill.place(), clear.Width(), clear.Height(), 24, background);
                if (code == VE_SUCCESS)
                    code = CopyDibAt(mask.get(), zero.get(), clear.left, clear.top, FALSE);
                if (code == VE_SUCCESS)
                    code = CopyDibAt(picture.get(), fill.get(), clear.left, clear.top, FALSE);
                if (code != VE_SUCCESS)
                    return fail(code);
            }
        }
        const CPaletteImage* placement = frame->GetImage();
        const int32_t x = placement->GetXOffset(), y = placement->GetYOffset();
        const int32_t disposal = placement->GetDisposal();
        // Saved before this frame is drawn, because the next frame must start from the canvas
        // without it.
        if (disposal == 3) {
            code = CopyDib(picture.get(), savedPicture.place());
            if (code == VE_SUCCESS)
                code = CopyDib(mask.get(), savedMask.place());
            if (code != VE_SUCCESS)
                return fail(code);
        }
        CLayer* layer = frame->GetLayers().GetLayer(-1);
        if (layer != nullptr && layer->GetImage() != nullptr) {
            MemoryHandle layerMask = layer->GetMask();
            code = layerMask != nullptr
                       ? CopyDibMasked(picture.get(), layer->GetImage(), layerMask, x, y)
                       : CopyDibAt(picture.get(), layer->GetImage(), x, y, FALSE);
            // Drawing comes before storing, since storing may overwrite the layer's own block,
            // which is the source of the drawing. The mask below keeps the same order.
            if (code == VE_SUCCESS)
                code = StoreWholePicture(picture.get(), layer, false);
            if (code != VE_SUCCESS)
                return fail(code);
            if (layerMask != nullptr) {
                // TRUE skips zero pixels, so the empty parts of this frame's mask leave standing
                // what earlier frames made opaque.
                code = CopyDibAt(mask.get(), layerMask, x, y, TRUE);
                if (code == VE_SUCCESS)
                    code = StoreWholePicture(mask.get(), layer, true);
                if (code != VE_SUCCESS)
                    return fail(code);
            }
            // The pictures now cover the whole animation.
            layer->SetPosition(animation);
            layer->ComputeBounds();
        }
        // Kept for the start of the next round, as a frame's disposal takes effect when its
        // successor is drawn. That of the last frame is therefore not applied.
        previousDisposal = disposal;
        previousRect =
            model_detail::ExtentAt(x, y, placement->GetPartWidth(), placement->GetPartHeight());
    }
    picture.Reset();
    mask.Reset();
    ShowText(status, nullptr);
    // One full-size mask with a pixel other than 255 makes the animation transparent. The flag is
    // just set here, not cleared, when no such mask is found.
    for (int32_t f = 0; f < count; ++f) {
        CLayer* layer = GetFrame(f)->GetLayers().GetLayer(-1);
        if (layer != nullptr && layer->GetMask() != nullptr &&
            MaskHasTransparency(layer->GetMask())) {
            SetTransparentFlag(1);
            break;
        }
    }
    return VE_SUCCESS;
}
