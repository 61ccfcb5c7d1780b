// The frame passes of the document's resize, rotate, mirror and flip commands and their
// arithmetic. Each pass makes every new picture first and changes the animation only when all
// of them were made, so that a stop or a failure leaves the frames as they were.

#include <shell/animation_doc.h>
#include <shell/doc_commands.h>

#include <model/dib_operations.h>
#include <model/frame.h>
#include <model/frame_set.h>
#include <model/layer.h>
#include <model/layer_list.h>
#include <model/rotation_geometry.h>

#include <palisk_guards.h>
#include <vdib/cpu_features.h>
#include <vdib/resize.h>
#include <vdib/rotate.h>
#include <vdibcore/dib_view.h>
#include <vdibcore/packed_dib.h>
#include <vlayer/masked_merge.h>

#include <afxwin.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace {

constexpr const char kUnit[] = "doc_frame_passes";

// One layer's new pictures until the pass commits them.
struct LayerPieces
{
    // Borrowed from the frame set, while the two blocks below are owned: a pass that returns early
    // frees its new pictures and leaves the layer's own untouched.
    CLayer* layer = nullptr;
    palisk::OwnedBlock image{kUnit};
    palisk::OwnedBlock mask{kUnit};
};

// Every layer of the listed frames, in order.
VeloqErrorCode CollectLayers(CFrameSet& frames, const std::vector<int>& list,
                             std::vector<LayerPieces>& pieces)
{
    // Appends without clearing, so RotateFrames can call it once for each frame and keep what it
    // gathered before. Running out of memory comes back as a code instead of an exception.
    try {
        for (int index : list) {
            CAnimFrame* frame = frames.GetFrame(index);
            if (frame == nullptr)
                return VE_INVALID_PARAMETER;
            // Null entries are skipped, so pieces.size() counts just the layers to be worked on,
            // and the passes derive their number of phases from it.
            for (int32_t i = 0; i < frame->GetLayerCount(); ++i)
                if (CLayer* layer = frame->GetLayers().GetEntry(i)) {
                    pieces.emplace_back();
                    pieces.back().layer = layer;
                }
        }
    } catch (const std::bad_alloc&) {
        return VE_OUT_OF_MEMORY;
    }
    return VE_SUCCESS;
}

std::vector<int> AllFrames(const CFrameSet& frames)
{
    std::vector<int> list;
    for (int i = 0; i < frames.GetFrameCount(); ++i)
        list.push_back(i);
    return list;
}

// The next phase of a record of several; 1 when the user stopped.
int NextPhase(ProgressRecord* progress)
{
    // Without a record nobody can stop the pass, so null means go on.
    if (progress == nullptr)
        return 0;
    ++progress->phase;
    progress->SetStep(0);
    return progress->Update() != 0 ? 1 : 0;
}

// The number of phases must match the NextPhase calls of a complete pass. The passes count two for
// each item, picture and mask, and call NextPhase even where one of them is absent: three layers
// give 6 phases, whatever they hold.
void StartPhases(ProgressRecord* progress, int phases)
{
    if (progress == nullptr)
        return;
    progress->phases = phases;
    progress->phase = 0;
}

// The new pictures go to their layers, which take the canvas rectangle.
void CommitPieces(std::vector<LayerPieces>& pieces, LONG width, LONG height)
{
    // There is no way to report a failure from here, so callers must have finished everything that
    // can fail before they call it.
    const RECT position = {0, 0, width, height};
    for (LayerPieces& piece : pieces) {
        // An empty block means the layer had no such picture, and it then keeps what it has.
        // Release gives up ownership, so that the piece does not free a picture the layer now
        // holds.
        if (piece.image.get() != nullptr)
            piece.layer->SetImage(piece.image.Release());
        if (piece.mask.get() != nullptr)
            piece.layer->SetMask(piece.mask.Release());
        piece.layer->SetPosition(position);
        piece.layer->ComputeBounds();
    }
}

void SetCanvasSize(CFrameSet& frames, LONG width, LONG height)
{
    // The size is held by the frame set and again by the composer of each frame; both must change
    // together or frames would be composed at the old size.
    frames.SetSize(width, height);
    for (int i = 0; i < frames.GetFrameCount(); ++i)
        if (CAnimFrame* frame = frames.GetFrame(i))
            frame->GetComposer().SetSize(SIZE{width, height});
}

// An opaque 8-bit mask of the picture's size, for a layer that has none and is about to get
// transparent parts.
VeloqErrorCode OpaqueMaskFor(MemoryHandle image, palisk::OwnedBlock& mask)
{
    // NewDib takes its sides as WORD, so anything above 65535 has to be refused before the cast:
    // 65536 would turn into 0.
    const SIZE size = GetDibSizeFromHandle(image);
    if (size.cx <= 0 || size.cy <= 0 || size.cx > 65535 || size.cy > 65535)
        return VE_INVALID_PARAMETER;
    return NewDib(mask.place(), static_cast<WORD>(size.cx), static_cast<WORD>(size.cy), 8, TRUE,
                  255, 255, 255, nullptr);
}

// The picture centred on a new one of width x height of its depth, the rest zero (for a mask:
// transparent).
VeloqErrorCode CentreOn(MemoryHandle picture, LONG width, LONG height, palisk::OwnedBlock& result)
{
    const SIZE size = GetDibSizeFromHandle(picture);
    // Even a picture that already fits is copied, because the caller commits the result as its own
    // while the source may still belong to the layer.
    if (size.cx == width && size.cy == height)
        return CopyDib(picture, result.place());
    MemoryHandle blank = CreateCompatibleDib(picture, width, height);
    if (blank == nullptr)
        return VE_OUT_OF_MEMORY;
    // Owned before the copy, so that a failing CopyDibAt does not leak the blank picture; the
    // handle stays usable through blank.
    result.Reset(blank);
    // Halves of odd differences fall to the left and top alike for picture and mask.
    const int x = static_cast<int>((width - size.cx) / 2);
    // Negative when the picture is larger than the canvas, as after a turn without fitting: 141
    // rows on a canvas of 100 give (100 - 141) / 2 = -20, the division dropping the half.
    const int y = static_cast<int>((height - size.cy) / 2);
    return CopyDibAt(blank, picture, x, y, FALSE);
}

} // namespace

// ---- Resize -------------------------------------------------------------------------------

int ResizePercentage(DWORD oldWidth, DWORD oldHeight, DWORD newWidth, DWORD newHeight)
{
    // Guards the divisions below. The 0 returned here does not count as an enlargement in
    // ResizeUsesBicubic.
    if (oldWidth == 0 || oldHeight == 0)
        return 0;
    // Unsigned integer quotients, knowingly: 150 / 100 counts as 1.
    const DWORD across = newWidth / oldWidth;
    const DWORD down = newHeight / oldHeight;
    const double reference = 1.0;
    const double farAcross = std::fabs(static_cast<double>(across) - reference);
    const double farDown = std::fabs(static_cast<double>(down) - reference);
    // The side whose quotient lies farther from 1 decides. From 200 x 100 to 500 x 100 the
    // quotients are 2 and 1, so the result is 200. On a tie the height wins: 2 across and 0 down
    // are both 1 away, which gives 0.
    const DWORD chosen = farAcross > farDown ? across : down;
    return static_cast<int>(std::lround(static_cast<double>(chosen) * 100.0));
}

bool ResizeUsesBicubic(int method, int percentage)
{
    // ResizePercentage yields multiples of 100, so with its value the automatic method turns
    // bicubic from a doubling on: 100 to 199 pixels still counts as 100, 100 to 200 counts as 200.
    return method == kResizeBicubic || (method == kResizeAutomatic && percentage > 100);
}

VeloqErrorCode ResizeFrames(CFrameSet& frames, LONG width, LONG height, bool bicubic,
                            ProgressRecord* progress)
{
    // The upper limit keeps the WORD casts below from losing bits.
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535)
        return VE_INVALID_PARAMETER;
    std::vector<LayerPieces> pieces;
    VeloqErrorCode code = CollectLayers(frames, AllFrames(frames), pieces);
    if (code != VE_SUCCESS)
        return code;
    StartPhases(progress, static_cast<int>(2 * pieces.size()));
    const WORD w = static_cast<WORD>(width), h = static_cast<WORD>(height);
    for (LayerPieces& piece : pieces) {
        MemoryHandle image = piece.layer->GetImage();
        MemoryHandle mask = piece.layer->GetMask();
        const WORD bits = image != nullptr ? GetDibBitCount(image) : 0;
        // Weighting pairs picture and mask pixel by pixel, so both must have the same size. The
        // depth test also shields the size calls from a null image, for which bits is 0.
        const bool blend = mask != nullptr && (bits == 8 || bits == 24) &&
                           GetDibSizeFromHandle(mask).cx == GetDibSizeFromHandle(image).cx &&
                           GetDibSizeFromHandle(mask).cy == GetDibSizeFromHandle(image).cy;
        if (image != nullptr) {
            // The weighting changes pixels in place, so it works on a copy; the layer's own image
            // must survive a stop or a failure.
            palisk::OwnedBlock copy(kUnit);
            code = CopyDib(image, copy.place());
            // Transparent pixels weigh nothing in the scaled picture.
            if (code == VE_SUCCESS && blend)
                code = PremultiplyDibMask(copy.get(), mask, 0);
            if (code == VE_SUCCESS)
                code = ResizeDib(progress, copy.get(), piece.image.place(), w, h,
                                 bicubic ? TRUE : FALSE, IsMmxAvailable() ? TRUE : FALSE);
            if (code != VE_SUCCESS)
                return code;
        }
        if (NextPhase(progress))
            return VE_CANCELLED;
        if (mask != nullptr) {
            // The mask is scaled with the same method as the image, so that their edges keep
            // matching.
            code = ResizeDib(progress, mask, piece.mask.place(), w, h, bicubic ? TRUE : FALSE,
                             IsMmxAvailable() ? TRUE : FALSE);
            if (code != VE_SUCCESS)
                return code;
            if (blend) {
                // Takes the weighting back with the scaled mask, so it has to wait until both
                // pictures are resized. Roughly, a value of 200 under a mask of 128 was scaled as
                // 100 and returns to 200 here.
                code = UnpremultiplyDibMask(piece.image.get(), piece.mask.get(), 0);
                if (code != VE_SUCCESS)
                    return code;
            }
        }
        if (NextPhase(progress))
            return VE_CANCELLED;
    }
    // Nothing before this point has touched the frames; from here on the pass can no longer be
    // stopped.
    CommitPieces(pieces, width, height);
    SetCanvasSize(frames, width, height);
    return VE_SUCCESS;
}

// ---- Rotate -------------------------------------------------------------------------------

int RotateChoiceOf(double angle)
{
    // The comparison is exact: 90.0 selects the preset, 90.5 is a custom angle.
    if (angle == 90.0)
        return kRotate90;
    if (angle == 180.0)
        return kRotate180;
    if (angle == 270.0)
        return kRotate270;
    return kRotateCustom;
}

double ClampCustomAngle(double angle)
{
    // Written as a negated comparison so that a NaN, which fails every ordered comparison, also
    // ends up at the smallest angle.
    if (!(angle >= kSmallestCustomAngle))
        return kSmallestCustomAngle;
    if (angle > kLargestCustomAngle)
        return kLargestCustomAngle;
    return angle;
}

double RotateSettings::EffectiveAngle() const
{
    // The presets ignore customAngle and return exact constants, which is what lets
    // RotatedCanvasSize and RotatesSelectedOnly compare with ==.
    switch (choice) {
    case kRotate90:
        return 90.0;
    case kRotate180:
        return 180.0;
    case kRotate270:
        return 270.0;
    default:
        return ClampCustomAngle(customAngle);
    }
}

SIZE RotatedCanvasSize(LONG width, LONG height, double angle)
{
    // Quarter turns swap the sides without going through trigonometry and its rounding: 320 x 200
    // becomes exactly 200 x 320.
    if (angle == 90.0 || angle == 270.0)
        return SIZE{height, width};
    if (angle == 180.0)
        return SIZE{width, height};
    return RotatedBoundingSize(static_cast<double>(width), static_cast<double>(height), angle);
}

bool RotatesSelectedOnly(const RotateSettings& settings)
{
    // A fitted half turn keeps the canvas, so the selection can stand. With a custom angle it can
    // stand too, since RotateFrames centres the frames that do not turn on the new canvas.
    const double angle = settings.EffectiveAngle();
    const bool quarter = angle == 90.0 || angle == 270.0;
    // A quarter turn that fits the canvas swaps its sides: every frame must turn with it.
    return settings.selectedOnly && !(quarter && settings.fitCanvas);
}

VeloqErrorCode RotateFrames(CFrameSet& frames, const std::vector<int>& list, double angle, bool fit,
                            bool edgeBlend, ProgressRecord* progress)
{
    if (frames.GetFrameCount() == 0 || list.empty())
        return VE_INVALID_PARAMETER;
    const LONG width = frames.GetWidth(), height = frames.GetHeight();
    const SIZE canvas = fit ? RotatedCanvasSize(width, height, angle) : SIZE{width, height};
    // Flags by frame index, so a frame listed twice is still turned only once.
    std::vector<bool> turned(static_cast<size_t>(frames.GetFrameCount()), false);
    for (int index : list) {
        if (index < 0 || index >= frames.GetFrameCount())
            return VE_INVALID_PARAMETER;
        turned[static_cast<size_t>(index)] = true;
    }
    std::vector<LayerPieces> pieces;
    std::vector<bool> pieceTurns;
    for (int f = 0; f < frames.GetFrameCount(); ++f) {
        // Frames that do not turn change only when the canvas grows.
        if (!turned[static_cast<size_t>(f)] && !fit)
            continue;
        VeloqErrorCode code = CollectLayers(frames, {f}, pieces);
        if (code != VE_SUCCESS)
            return code;
        // Only the entries added by this call take the frame's flag; resize leaves the earlier
        // ones alone. The two vectors therefore stay parallel, one flag for each piece.
        pieceTurns.resize(pieces.size(), turned[static_cast<size_t>(f)]);
    }
    StartPhases(progress, static_cast<int>(2 * pieces.size()));
    const COLORREF background = frames.GetBackgroundColour();
    for (size_t i = 0; i < pieces.size(); ++i) {
        LayerPieces& piece = pieces[i];
        MemoryHandle image = piece.layer->GetImage();
        // Declared outside the condition below because mask may point into it until both pictures
        // of this piece are made. The committed mask is a separate block, so this one can go at
        // the end of the round.
        palisk::OwnedBlock ownMask(kUnit);
        MemoryHandle mask = piece.layer->GetMask();
        VeloqErrorCode code = VE_SUCCESS;
        // With a fitted canvas this also reaches layers that do not turn: the border CentreOn
        // leaves around them is zero, and only a mask makes it transparent.
        if (mask == nullptr && image != nullptr) {
            // The corners become transparent: the layer needs a mask for them.
            code = OpaqueMaskFor(image, ownMask);
            if (code != VE_SUCCESS)
                return code;
            mask = ownMask.get();
        }
        for (int which = 0; which < 2; ++which) {
            MemoryHandle source = which == 0 ? image : mask;
            palisk::OwnedBlock& into = which == 0 ? piece.image : piece.mask;
            if (source != nullptr) {
                palisk::OwnedBlock turnedPicture(kUnit);
                // A layer that does not turn is centred straight from its source, and
                // turnedPicture stays empty. It owns the intermediate picture only until CentreOn
                // has made the final one.
                MemoryHandle placed = source;
                if (pieceTurns[i]) {
                    // The mask's corners are 0; the image's the background colour.
                    const BYTE red = which == 0 ? GetRValue(background) : 0;
                    const BYTE green = which == 0 ? GetGValue(background) : 0;
                    const BYTE blue = which == 0 ? GetBValue(background) : 0;
                    // Image and mask get the same angle and blending, so that their outlines
                    // agree; just the fill differs.
                    code = RotateDib(progress, source, turnedPicture.place(), angle, 1, red, green,
                                     blue, edgeBlend ? TRUE : FALSE);
                    if (code != VE_SUCCESS)
                        return code;
                    placed = turnedPicture.get();
                }
                code = CentreOn(placed, canvas.cx, canvas.cy, into);
                if (code != VE_SUCCESS)
                    return code;
            }
            if (NextPhase(progress))
                return VE_CANCELLED;
        }
    }
    CommitPieces(pieces, canvas.cx, canvas.cy);
    // Without fitting, the canvas keeps its size and the frames left out keep their layers as they
    // were.
    if (fit)
        SetCanvasSize(frames, canvas.cx, canvas.cy);
    return VE_SUCCESS;
}

// ---- Mirror and flip ----------------------------------------------------------------------

VeloqErrorCode TransformDib(StatusControlBlock* status, MemoryHandle source, MemoryHandle* result,
                            int transform)
{
    if (result == nullptr)
        return VE_INVALID_PARAMETER;
    *result = nullptr;
    if (transform != kMirrorImage && transform != kFlipImage)
        return VE_INVALID_PARAMETER;
    {
        // Depth and validity are checked before the copy is made, so a picture that cannot be
        // handled costs no allocation.
        vdibcore::DibView check(source, kUnit);
        if (!check)
            return VE_INVALID_PARAMETER;
        const uint32_t bits = check.bits();
        // These are the depths the mirror loop tells apart: byte triples, single bytes and pixels
        // packed into a byte.
        if (bits != 1 && bits != 4 && bits != 8 && bits != 24)
            return VE_INVALID_PARAMETER;
    }
    palisk::OwnedBlock copy(kUnit);
    VeloqErrorCode code = CopyDib(source, copy.place());
    if (code != VE_SUCCESS)
        return code;
    {
        vdibcore::DibView dib(copy.get(), kUnit);
        if (!dib)
            return VE_INVALID_PARAMETER;
        const int64_t width = dib.width(), height = dib.height();
        const uint32_t bits = dib.bits();
        if (status != nullptr) {
            status->m_nTotal = static_cast<int32_t>(height);
            status->m_nPosition = 0;
        }
        if (transform == kFlipImage) {
            // One spare row is enough to swap in place. Whole strides move, padding included, so
            // no depth needs special care. With a height of 5, rows 0 and 4 and rows 1 and 3
            // change places and row 2 stays.
            std::vector<uint8_t> row(dib.stride());
            for (int64_t y = 0; y < height / 2; ++y) {
                uint8_t* top = dib.RowFromTop(y);
                uint8_t* bottom = dib.RowFromTop(height - 1 - y);
                std::memcpy(row.data(), top, row.size());
                std::memcpy(top, bottom, row.size());
                std::memcpy(bottom, row.data(), row.size());
            }
        } else {
            for (int64_t y = 0; y < height; ++y) {
                uint8_t* row = dib.RowFromTop(y);
                if (bits == 24) {
                    // The three bytes of a pixel keep their order while the pixels swap; reversing
                    // the row byte by byte would exchange red and blue.
                    for (int64_t l = 0, r = width - 1; l < r; ++l, --r)
                        for (int c = 0; c < 3; ++c)
                            std::swap(row[3 * l + c], row[3 * r + c]);
                } else if (bits == 8) {
                    for (int64_t l = 0, r = width - 1; l < r; ++l, --r)
                        std::swap(row[l], row[r]);
                } else {
                    // Packed pixels, most significant first.
                    const int perByte = 8 / static_cast<int>(bits);
                    // Covers one pixel at the low end of a byte: 1 for 1 bit, 15 for 4 bits.
                    const unsigned mask = (1u << bits) - 1;
                    auto get = [&](int64_t x) {
                        // Pixel 0 sits in the highest bits. At 4 bits, pixel 3 lies in byte 1 with
                        // shift 8 - 4 * 2 = 0; at 1 bit, pixel 10 lies in byte 1 with shift 8 - 1
                        // * 3 = 5.
                        const int shift = static_cast<int>(8 - bits * (x % perByte + 1));
                        return (row[x / perByte] >> shift) & mask;
                    };
                    auto set = [&](int64_t x, unsigned value) {
                        const int shift = static_cast<int>(8 - bits * (x % perByte + 1));
                        uint8_t& byte = row[x / perByte];
                        // Clears the pixel's old bits first and leaves its neighbours in the byte
                        // alone.
                        byte = static_cast<uint8_t>((byte & ~(mask << shift)) | (value << shift));
                    };
                    for (int64_t l = 0, r = width - 1; l < r; ++l, --r) {
                        // Both pixels are read before either is written, since they may share a
                        // byte and the first write destroys the left value. Two 4-bit pixels
                        // stored as 0xAB give a = 0xA and b = 0xB, and the byte becomes 0xBA.
                        const unsigned a = get(l), b = get(r);
                        set(l, b);
                        set(r, a);
                    }
                }
                if (status != nullptr) {
                    // Counts finished rows, so the last report equals m_nTotal. A nonzero answer
                    // drops the half-mirrored copy, and the caller's result stays null.
                    status->m_nPosition = static_cast<int32_t>(y + 1);
                    if (status->m_pfnProgress != nullptr && status->m_pfnProgress(status) != 0)
                        return VE_CANCELLED;
                }
            }
        }
    }
    *result = copy.Release();
    return VE_SUCCESS;
}

VeloqErrorCode TransformFrames(CFrameSet& frames, const std::vector<int>& list, int transform,
                               ProgressRecord* progress)
{
    struct Pair
    {
        CAnimFrame* frame = nullptr;
        palisk::OwnedBlock image{kUnit};
        palisk::OwnedBlock mask{kUnit};
    };
    std::vector<Pair> pairs;
    try {
        // Sized up front, so pairs[i] belongs to list[i] and no allocation for the vector can fail
        // halfway through the pass.
        pairs.resize(list.size());
    } catch (const std::bad_alloc&) {
        return VE_OUT_OF_MEMORY;
    }
    StartPhases(progress, static_cast<int>(2 * list.size()));
    for (size_t i = 0; i < list.size(); ++i) {
        Pair& pair = pairs[i];
        // The frames change only in the last loop, so a frame listed twice is transformed twice
        // from its original picture and does not turn back.
        pair.frame = frames.GetFrame(list[i]);
        if (pair.frame == nullptr)
            return VE_INVALID_PARAMETER;
        // Image and mask go through the same routine, so that they stay in step.
        for (int which = 0; which < 2; ++which) {
            MemoryHandle source =
                which == 0 ? pair.frame->GetLayerImageHandle() : pair.frame->GetLayerMaskHandle();
            if (source != nullptr) {
                VeloqErrorCode code = TransformDib(
                    progress, source, (which == 0 ? pair.image : pair.mask).place(), transform);
                if (code != VE_SUCCESS)
                    return code;
            }
            if (NextPhase(progress))
                return VE_CANCELLED;
        }
    }
    // Reached only when all pictures were made. An empty block leaves the frame's picture as it
    // is.
    for (Pair& pair : pairs) {
        if (pair.image.get() != nullptr)
            pair.frame->SetLayerImageHandle(pair.image.Release());
        if (pair.mask.get() != nullptr)
            pair.frame->SetLayerMaskHandle(pair.mask.Release());
    }
    return VE_SUCCESS;
}
