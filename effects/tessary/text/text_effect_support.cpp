/*
 * Validates the host's text records and supplies the stages by which a text effect builds its
 * output. CheckTextStep turns a record into a TextFrames, and the later helpers rely on the
 * formats and sizes it has checked without testing them again. A Step then copies the background
 * with BaseCopy, gets a frame-sized mask from StampedTextMask, CopiedTextMask or its own code, and
 * merges the fill with PaintThroughMask. The copy has to come before the merge, which works on
 * what the output already holds. Intermediate bitmaps sit in owning guards, so the early returns
 * need no clean-up of their own.
 */
#include <text/text_effect_support.h>

#include <effect_frame/dib_helper.h>
#include <tessary_library.h>

#include <palisk_guards.h>
#include <vdibcore/packed_dib.h>
#include <vlayer/masked_merge.h>

#include <algorithm>
#include <cstring>

namespace tessary {

namespace {

constexpr const char* kUnit = "text_effect_support.cpp";
constexpr unsigned kMovable = 2;

// The null test must stay first, as the rest reads the record. A positive stepCount is what lets
// the Steps divide by it.
bool CommonChecks(const TextEffectRecord* record, TextStamp stamp)
{
    if (record == nullptr || record->host.stepCount <= 0)
        return false;
    if (stamp == TextStamp::Required && record->host.cbSize != kTextRecordStamp)
        return false;
    return record->textWidth > 0 && record->textHeight > 0;
}

} // namespace

VeloqErrorCode InvertDIB(void* /*status*/, MemoryHandle image, MemoryHandle* result)
{
    if (image == nullptr || result == nullptr)
        return VE_INVALID_PARAMETER;
    LockedDib source(image, kUnit);
    if (!source.ok() || source.view().layout.bits != 8)
        return VE_INVALID_PARAMETER;
    // The size is that of the whole block, so one copy carries the header, the colour table and
    // the pixels; only the pixels are changed afterwards.
    const unsigned long size = PLK_GlobalSize(image, kUnit, __LINE__);
    MemoryHandle copy = PLK_GlobalAlloc(kMovable, size, kUnit, __LINE__);
    if (copy == nullptr)
        return VE_OUT_OF_MEMORY;
    auto* bytes = static_cast<BYTE*>(PLK_GlobalLock(copy, kUnit, __LINE__));
    if (bytes == nullptr) {
        // The new block has no guard here, so this path must free it by hand.
        PLK_GlobalFree(copy, kUnit, __LINE__);
        return VE_OUT_OF_MEMORY;
    }
    const FrameView& in = source.view();
    std::memcpy(bytes, in.bytes, size);
    // At 8 bits a pixel is one byte, so the width is also the number of bytes to invert. The
    // padding up to the stride keeps its copied values: with width 5 and stride 8, bytes 5 to 7
    // are left alone.
    const uint64_t rowBytes = static_cast<uint64_t>(in.layout.width);
    for (int32_t y = 0; y < in.height(); ++y) {
        BYTE* row = bytes + in.layout.pixelOffset + static_cast<uint64_t>(y) * in.layout.stride;
        for (uint64_t x = 0; x < rowBytes; ++x)
            row[x] = static_cast<BYTE>(255 - row[x]);
    }
    // The copy is unlocked before its handle is handed over; from then on the caller owns it.
    PLK_GlobalUnlock(copy, kUnit, __LINE__);
    *result = copy;
    return VE_SUCCESS;
}

// Looks only at what exists before a run: imageB, the outputs and the matching of sizes are left
// to CheckTextStep. The views are local, so a Prep that needs the frame's size reads it again.
bool CheckTextPrep(const TextEffectRecord* record, TextStamp stamp)
{
    if (!CommonChecks(record, stamp))
        return false;
    FrameView imageA, maskA, text;
    return RequiredImage(record->host.imageA, 24, &imageA) &&
           OptionalImage(record->host.maskA, 8, &maskA) &&
           RequiredImage(record->textImage, 8, &text);
}

bool CheckTextStep(const TextEffectRecord* record, TextStamp stamp, TextFrames* text)
{
    *text = TextFrames{};
    if (!CommonChecks(record, stamp))
        return false;
    const HostEffectRecord& host = record->host;
    if (!StepInRun(&host))
        return false;
    // The result is gathered in a local and copied out at the very end, so a refused record leaves
    // the caller with an empty TextFrames, not a half-filled one.
    TextFrames t;
    StepFrames& f = t.frames;
    if (!RequiredImage(host.imageA, 24, &f.imageA) || !OptionalImage(host.maskA, 8, &f.maskA) ||
        !RequiredImage(host.imageB, 24, &f.imageB) || !OptionalImage(host.maskB, 8, &f.maskB) ||
        !RequiredImage(host.outputImage, 24, &f.output) ||
        !OptionalImage(host.outputMask, 8, &f.outputMask) ||
        !RequiredImage(record->textImage, 8, &t.text))
        return false;
    // The background's mask and the output's mask come together or not at all. This lets the masks
    // flag alone decide whether both are used; maskB is independent of them.
    if (f.maskA.present() != f.outputMask.present())
        return false;
    f.masks = f.maskA.present();
    if (!SameSize(f.output, f.imageA) || !SameSize(f.imageB, f.imageA))
        return false;
    if (f.masks && (!SameSize(f.maskA, f.imageA) || !SameSize(f.outputMask, f.imageA)))
        return false;
    if (f.maskB.present() && !SameSize(f.maskB, f.imageA))
        return false;
    // The stated text size must be the text image's, so that no look-up leaves it.
    if (t.text.layout.width != record->textWidth || t.text.layout.height != record->textHeight)
        return false;
    t.width = f.imageA.width();
    t.height = f.imageA.height();
    t.textWidth = record->textWidth;
    t.textHeight = record->textHeight;
    *text = t;
    return true;
}

std::string RecordText(const TextEffectRecord& record)
{
    const char* first = record.text;
    // The search stops at the field's size, so a text that fills the field completely is taken
    // whole, without reading past it.
    const char* end = std::find(first, first + sizeof record.text, '\0');
    return std::string(first, end);
}

Point TextOrigin(const TextFrames& text, bool centred, int32_t left, int32_t top)
{
    if (!centred)
        return Point{left, top};
    // Integer division drops the half pixel: (640 - 203) / 2 gives 218. A text larger than the
    // frame gets a negative corner.
    return Point{(text.width - text.textWidth) / 2, (text.height - text.textHeight) / 2};
}

int32_t MovingPoint(int32_t start, int32_t end, int32_t stepIndex, int32_t stepCount)
{
    // The path is cut into stepCount + 1 parts, so the point visits neither end. From 0 to 100 in
    // 4 steps, step 0 gives 1 * -100 / 5 = -20 and the point 20; step 3 gives 80. The product is
    // formed in 64 bits so that it does not overflow with large positions.
    const int64_t travelled =
        (int64_t{stepIndex} + 1) * (int64_t{start} - end) / (int64_t{stepCount} + 1);
    return static_cast<int32_t>(start - travelled);
}

void BaseCopy(const TextFrames& text)
{
    const StepFrames& f = text.frames;
    CopyDibRect(f.imageA.bytes, f.output.bytes, 0, 0, text.width, text.height, 0, 0);
    if (f.masks)
        CopyDibRect(f.maskA.bytes, f.outputMask.bytes, 0, 0, text.width, text.height, 0, 0);
}

// White is the neutral value when multiplying, so inverted coverage can be placed on it unchanged:
// coverage 200 becomes 55, stays 55 on white and is inverted back to 200, while untouched white
// becomes 0. Unlike CopiedTextMask, this one takes no account of maskB.
VeloqErrorCode StampedTextMask(const TextFrames& text, Point origin, palisk::OwnedBlock* mask)
{
    palisk::OwnedBlock inverted(kUnit), white(kUnit), placed(kUnit);
    VeloqErrorCode code = InvertDIB(nullptr, text.text.handle, inverted.place());
    if (code != VE_SUCCESS)
        return code;
    code = NewDib(white.place(), static_cast<WORD>(text.width), static_cast<WORD>(text.height), 8,
                  TRUE, 255, 255, 255, nullptr);
    if (code != VE_SUCCESS)
        return code;
    const RECT frame{0, 0, text.width, text.height};
    const RECT source{origin.x, origin.y, origin.x + text.textWidth, origin.y + text.textHeight};
    code = PlaceDib(white.get(), inverted.get(), placed.place(), frame, source, FALSE, FALSE);
    if (code != VE_SUCCESS)
        return code;
    return InvertDIB(nullptr, placed.get(), mask->place());
}

VeloqErrorCode CopiedTextMask(const TextFrames& text, Point origin, palisk::OwnedBlock* mask)
{
    palisk::OwnedBlock coverage(kUnit);
    VeloqErrorCode code = NewDib(coverage.place(), static_cast<WORD>(text.width),
                                 static_cast<WORD>(text.height), 8, TRUE, 0, 0, 0, nullptr);
    if (code != VE_SUCCESS)
        return code;
    // The visible part, rows from the top, bounds excluded here.
    const int64_t left = std::max<int64_t>(0, -int64_t{origin.x});
    const int64_t right = std::min<int64_t>(int64_t{text.width} - origin.x, text.textWidth);
    const int64_t top = std::max<int64_t>(0, -int64_t{origin.y});
    const int64_t bottom = std::min<int64_t>(int64_t{text.height} - origin.y, text.textHeight);
    // Empty bounds must stop here, since the copy length below is their difference cast to an
    // unsigned size.
    if (left >= right || top >= bottom)
        return kNothingVisible;
    {
        LockedDib out(coverage.get(), kUnit);
        if (!out.ok())
            return VE_OUT_OF_MEMORY;
        // The text's bytes are coverage as they stand; its colour table is not consulted.
        const FrameView& in = text.text;
        for (int64_t row = top; row < bottom; ++row) {
            // Rows are stored from the bottom up, so row 0 of a text 50 high is stored row 49; the
            // target row is turned round in the same way.
            const BYTE* from = in.row(static_cast<int32_t>(in.height() - 1 - row)) + left;
            const int64_t y = origin.y + row;
            BYTE* to = out.view().row(static_cast<int32_t>(text.height - 1 - y)) + origin.x + left;
            std::memcpy(to, from, static_cast<size_t>(right - left));
        }
    }
    // With nothing to multiply by, the coverage itself becomes the result. Release gives up the
    // guard's ownership, so the block is not freed on return.
    if (!text.frames.maskB.present()) {
        *mask->place() = coverage.Release();
        return VE_SUCCESS;
    }
    const RECT frame{0, 0, text.width, text.height};
    code = PlaceDib(coverage.get(), text.frames.maskB.handle, mask->place(), frame, frame, FALSE,
                    FALSE);
    return code;
}

bool PaintThroughMask(const TextFrames& text, MemoryHandle fill, MemoryHandle mask)
{
    const StepFrames& f = text.frames;
    // The output's mask is passed only when the record has masks; otherwise the merge changes the
    // picture alone.
    return MergeDib(f.output.handle, f.masks ? f.outputMask.handle : nullptr, fill, mask, 255, 0, 0,
                    0, text.width, text.height) == VE_SUCCESS;
}

} // namespace tessary
