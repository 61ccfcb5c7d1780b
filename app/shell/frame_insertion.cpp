/*
 * Adds the layers of a canvas to an animation as new frames at its end. InsertCanvasFrames picks
 * the way by mode: a frame per layer, one frame with the composed picture, or one frame that keeps
 * copies of the layers. The first two ways go through InsertPicture, which takes over the handles
 * it is given, while the last builds a whole frame before appending it. Before adding frames, each
 * way gives an animation without a size that of the canvas. Failures along the way pass through
 * Report, which shows a message unless the caller asked for quiet.
 */
#include <shell/frame_insertion.h>

#include <shell/animation_files.h>
#include <shell/doc_commands.h>
#include <shell/file_messages.h>

#include "resources/file_commands_ids.h"

#include <model/dib_operations.h>
#include <model/frame.h>
#include <model/frame_canvas.h>
#include <model/frame_set.h>
#include <model/image_format.h>
#include <model/layer.h>
#include <model/placed_image.h>
#include <vdibcore/packed_dib.h>

#include <afxwin.h>

namespace {

constexpr const char kUnit[] = "frame_insertion.cpp";

// Accepts null, so failure paths can hand over handles that were never filled.
void Free(MemoryHandle handle)
{
    if (handle)
        PLK_GlobalFree(handle, kUnit, __LINE__);
}

bool Usable(CFrameSet* frames, CFrameCanvas* canvas)
{
    return frames && canvas && canvas->GetLayerCount() > 0;
}

// A canvas without a format answers 0 by 0, which callers take as "size unknown" and leave the
// animation's size alone.
SIZE CanvasSize(CFrameCanvas* canvas)
{
    const CImageFormat* format = canvas->GetImageFormat();
    return format ? SIZE{format->GetWidth(), format->GetHeight()} : SIZE{0, 0};
}

// Frames need a size to paste into: an animation without one takes the picture's.
void SizeFromCanvas(CFrameSet* frames, CFrameCanvas* canvas)
{
    const SIZE size = CanvasSize(canvas);
    // One bad dimension is enough to replace both: an animation of 640 by 0 given a canvas of 320
    // by 200 becomes 320 by 200.
    if ((frames->GetWidth() <= 0 || frames->GetHeight() <= 0) && size.cx > 0 && size.cy > 0)
        frames->SetSize(size.cx, size.cy);
}

// Once a message has been shown the code becomes VE_ALREADY_REPORTED, so callers further up do not
// show another. A quiet caller gets the original code and can still tell the cause.
VeloqErrorCode Report(VeloqErrorCode code, UINT text, const char* fileName, bool quiet)
{
    if (code == VE_SUCCESS || code == VE_CANCELLED || quiet)
        return code;
    ShowFileMessage(text, fileName ? fileName : "", MB_ICONEXCLAMATION);
    return VE_ALREADY_REPORTED;
}

// The picture as a new last frame with its top-left corner at `at`; both handles are taken,
// whatever the answer. A frame left blank by a failed paste is taken out again.
VeloqErrorCode InsertPicture(CFrameSet* frames, MemoryHandle image, MemoryHandle mask, POINT at)
{
    CPlacedImage placed;
    // The handles are passed by address, and after a failure whatever the variables still hold is
    // freed below.
    VeloqErrorCode code = placed.SetImageHandle(&image);
    if (code == VE_SUCCESS && mask)
        code = placed.SetMaskHandle(&mask);
    if (code != VE_SUCCESS) {
        Free(image);
        Free(mask);
        return code;
    }
    placed.SetPlacement(PLACE_AT_POINT, at);
    const int before = frames->GetFrameCount();
    CAnimFrame* frame = nullptr;
    // With 5 frames already there the index passed is 4, that of the last frame; with none it is
    // -1.
    code = frames->InsertFrameFromImage(&placed, before - 1, 4, FALSE, FALSE, &frame);
    // Success without a frame counts as a failure too and is answered as VE_OUT_OF_MEMORY at the
    // end.
    if (code == VE_SUCCESS && frame) {
        frame->SetDelay(NewAnimationFrameDelay());
        return VE_SUCCESS;
    }
    // Deletes from the end until the old count is back: with 5 frames before and 6 now, index 5
    // goes. The frames that were there before are not touched.
    while (frames->GetFrameCount() > before)
        frames->DeleteFrame(frames->GetFrameCount() - 1);
    return code != VE_SUCCESS ? code : VE_OUT_OF_MEMORY;
}

enum class ESource
{
    Own,    // the layer's pictures themselves
    Copies, // copies of them
};

// One frame per layer that has a picture; answers the first failure and how many were made.
VeloqErrorCode InsertEachLayer(CFrameSet* frames, CFrameCanvas* canvas, ESource source,
                               bool atPosition, int* made)
{
    *made = 0;
    SizeFromCanvas(frames, canvas);
    CLayerList& layers = canvas->GetLayers();
    for (int32_t i = 0; i < layers.GetCount(); ++i) {
        CLayer* layer = layers.GetEntry(i);
        if (!layer || !layer->GetImage())
            continue;
        const RECT position = layer->Position();
        MemoryHandle image = nullptr;
        MemoryHandle mask = nullptr;
        // In this mode the canvas gives up its pictures, and a later failure does not put them
        // back. Use Copies when the canvas is still needed afterwards.
        if (source == ESource::Own) {
            image = layer->DetachImage();
            mask = layer->DetachMask();
        } else {
            VeloqErrorCode code = CopyDib(layer->GetImage(), &image);
            if (code == VE_SUCCESS && layer->GetMask())
                code = CopyDib(layer->GetMask(), &mask);
            // If the mask could not be copied, the image copy already exists and has to go; if the
            // image itself failed, Free gets null.
            if (code != VE_SUCCESS) {
                Free(image);
                return code;
            }
        }
        const POINT at = atPosition ? POINT{position.left, position.top} : POINT{0, 0};
        // InsertPicture has taken both handles even when it fails, so freeing them here would free
        // them twice. Frames made from earlier layers stay in the animation.
        VeloqErrorCode code = InsertPicture(frames, image, mask, at);
        if (code != VE_SUCCESS)
            return code;
        ++*made;
    }
    return VE_SUCCESS;
}

// Modes 2 and 3: a frame of copies per layer, at the top-left corner or at the layer's place.
VeloqErrorCode InsertCopiesOfLayers(CFrameSet* frames, CFrameCanvas* canvas, bool atPosition,
                                    bool quiet)
{
    if (!Usable(frames, canvas))
        return VE_INVALID_PARAMETER;
    int made = 0;
    // The number of frames made is not looked at, so layers without pictures give success and no
    // new frame, unlike in InsertLayersAsFrames.
    return Report(InsertEachLayer(frames, canvas, ESource::Copies, atPosition, &made),
                  IDS_FILE_INSERT_FAILED, nullptr, quiet);
}

// A copy of a layer for a frame: its picture in 24 bits, as the frames' layers hold them.
CLayer* CopyLayerForFrame(const CLayer& source)
{
    // The cast also turns a failed clone into null, so one test covers both.
    CLayer* copy = dynamic_cast<CLayer*>(source.Clone());
    if (!copy)
        return nullptr;
    MemoryHandle image = copy->GetImage();
    // An 8-bit picture is replaced by a 24-bit one, while pictures of 24 or 32 bits stay as they
    // are.
    if (image && GetDibBitCount(image) < 24) {
        MemoryHandle deeper = nullptr;
        if (EnsureDib24(image, &deeper, nullptr) != VE_SUCCESS || !deeper) {
            delete copy;
            return nullptr;
        }
        // The old picture is released before the new one is set, so image must not be used from
        // here on.
        copy->FreeImage();
        copy->SetImage(deeper);
    }
    return copy;
}

} // namespace

// The settings are loaded on each call, so a changed delay applies to the next frame made. A
// stored delay of 0 or less falls back to the default.
int NewAnimationFrameDelay()
{
    NewAnimationSettings settings;
    settings.Load();
    return settings.wizardDelay > 0 ? settings.wizardDelay : kDefaultFrameDelay;
}

// Moves the pictures out of the canvas instead of copying them, and puts each at its layer's
// place. If no layer had a picture, the answer starts as VE_NO_IMAGE and the message names the
// file.
VeloqErrorCode InsertLayersAsFrames(CFrameSet* frames, CFrameCanvas* canvas, const char* fileName,
                                    bool quiet)
{
    if (!Usable(frames, canvas))
        return VE_INVALID_PARAMETER;
    int made = 0;
    VeloqErrorCode code = InsertEachLayer(frames, canvas, ESource::Own, true, &made);
    if (code != VE_SUCCESS)
        return Report(code, IDS_FILE_INSERT_FAILED, nullptr, quiet);
    if (made == 0)
        return Report(VE_NO_IMAGE, IDS_FILE_NO_FRAME_MADE, fileName, quiet);
    return VE_SUCCESS;
}

VeloqErrorCode InsertComposedCanvas(CFrameSet* frames, CFrameCanvas* canvas, bool quiet)
{
    if (!Usable(frames, canvas))
        return VE_INVALID_PARAMETER;
    SizeFromCanvas(frames, canvas);
    MemoryHandle image = nullptr;
    MemoryHandle mask = nullptr;
    VeloqErrorCode code = canvas->RenderToDib(&image, &mask, nullptr);
    // InsertPicture takes both handles over, so only a failed render has anything to free here.
    if (code == VE_SUCCESS)
        code = InsertPicture(frames, image, mask, POINT{0, 0});
    else {
        Free(image);
        Free(mask);
    }
    return Report(code, IDS_FILE_INSERT_FAILED, nullptr, quiet);
}

VeloqErrorCode InsertLayerCopies(CFrameSet* frames, CFrameCanvas* canvas, bool quiet)
{
    return InsertCopiesOfLayers(frames, canvas, false, quiet);
}

VeloqErrorCode InsertLayerCopiesInPlace(CFrameSet* frames, CFrameCanvas* canvas, bool quiet)
{
    return InsertCopiesOfLayers(frames, canvas, true, quiet);
}

VeloqErrorCode InsertCanvasKeepingLayers(CFrameSet* frames, CFrameCanvas* canvas, bool quiet)
{
    if (!Usable(frames, canvas))
        return VE_INVALID_PARAMETER;
    // Only an empty animation takes the picture's size: frames already there keep theirs.
    if (frames->GetFrameCount() == 0) {
        const SIZE size = CanvasSize(canvas);
        if (size.cx > 0 && size.cy > 0)
            frames->SetSize(size.cx, size.cy);
        frames->SetBackgroundColour(RGB(255, 255, 255));
    }
    // Still needed for an animation that has frames but no valid size, which the block above
    // passes over.
    SizeFromCanvas(frames, canvas);
    auto* frame = new CAnimFrame;
    if (!frame)
        return Report(VE_OUT_OF_MEMORY, IDS_FILE_INSERT_FAILED, nullptr, quiet);
    frame->SetOwner(frames);
    const CLayerList& layers = canvas->GetLayers();
    for (int32_t i = 0; i < layers.GetCount(); ++i) {
        const CLayer* source = layers.GetEntry(i);
        CLayer* copy = source ? CopyLayerForFrame(*source) : nullptr;
        // Until AddLayer succeeds the copy belongs to this function, so both it and the frame are
        // deleted. A missing layer ends the whole insertion here, whereas InsertEachLayer passes
        // over it. No partly filled frame reaches the animation, though its size and background
        // may already have changed.
        if (!copy || !frame->AddLayer(copy)) {
            delete copy;
            delete frame;
            return Report(VE_OUT_OF_MEMORY, IDS_FILE_INSERT_FAILED, nullptr, quiet);
        }
        // The copy was cloned from a layer of the source canvas, so it is tied to the new frame
        // before its bounds are computed.
        copy->SetCanvas(frame);
        copy->ComputeBounds();
    }
    frame->GetLayers().SetCurrent(0);
    frame->SetDelay(NewAnimationFrameDelay());
    // The animation has the frame only if this succeeds; otherwise it is still ours to delete.
    VeloqErrorCode code = frames->AppendFrame(frame);
    if (code != VE_SUCCESS) {
        delete frame;
        return Report(code, IDS_FILE_INSERT_FAILED, nullptr, quiet);
    }
    return VE_SUCCESS;
}

VeloqErrorCode InsertCanvasFrames(CFrameSet* frames, CFrameCanvas* canvas, int mode,
                                  const char* fileName, bool quiet)
{
    switch (mode) {
    case kInsertLayersAsFrames:
        return InsertLayersAsFrames(frames, canvas, fileName, quiet);
    case kInsertComposed:
        return InsertComposedCanvas(frames, canvas, quiet);
    case kInsertLayerCopies:
        return InsertLayerCopies(frames, canvas, quiet);
    case kInsertLayersOnFullFrames:
        return InsertLayerCopiesInPlace(frames, canvas, quiet);
    case kInsertKeepingLayers:
        return InsertCanvasKeepingLayers(frames, canvas, quiet);
    // An unknown mode inserts nothing and still answers success, so success alone does not prove
    // that a frame was added.
    default:
        return VE_SUCCESS;
    }
}
