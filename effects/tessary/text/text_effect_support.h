#pragma once
// What the text effects share: their record checks, the text's place on the frame, the moving
// light, the copy of the background, the two ways of turning the host's text coverage into a
// frame-sized mask, and the painting of the fill through such a mask.

#include <effect_frame/record_checks.h>
#include <image/image_effect_support.h>
#include <tessary_library.h>

#include <effects/effect_records.h>

#include <palisk.h>
#include <palisk_guards.h>
#include <veloq_error.h>

#include <cstdint>
#include <string>

namespace tessary {

// The image-filter library's inversion: a new block of the same size and depth in *result in
// which every pixel byte v of the 8-bit source became 255 - v (header and colour table copied).
// 0, or 101 for a null or unreadable argument or another depth, 102 when memory is short; *result
// is written only on success.
VeloqErrorCode InvertDIB(void* status, MemoryHandle image, MemoryHandle* result);

// A text record's images as a passing check hands them on.
struct TextFrames
{
    StepFrames frames;
    FrameView text;
    int32_t width = 0;
    int32_t height = 0;
    int32_t textWidth = 0;
    int32_t textHeight = 0;
};

enum class TextStamp
{
    // cbSize must be 404.
    Required,
    // Bouncing reads records of any stamp.
    Ignored,
};

// The Prep check: stamp, stepCount > 0, imageA 24-bit, maskA null or 8-bit, textImage present
// and 8-bit, the text size positive.
bool CheckTextPrep(const TextEffectRecord* record, TextStamp stamp);
// The full check, with every mask and imageB of imageA's size, maskB null or 8-bit, stepIndex
// in the run, and textImage an 8-bit image of exactly textWidth x textHeight pixels.
bool CheckTextStep(const TextEffectRecord* record, TextStamp stamp, TextFrames* text);

// The record's text up to its field's end, whether or not the host terminated it.
std::string RecordText(const TextEffectRecord& record);

struct Point
{
    int32_t x = 0;
    int32_t y = 0;
};

// ((w - tw) / 2, (h - th) / 2) when centred, else the stored corner.
Point TextOrigin(const TextFrames& text, bool centred, int32_t left, int32_t top);
// start - trunc((i + 1)(start - end) / (n + 1)) on one axis.
int32_t MovingPoint(int32_t start, int32_t end, int32_t stepIndex, int32_t stepCount);

// The background and its mask into the output (with no masks only the picture).
void BaseCopy(const TextFrames& text);

// A w x h grey mask holding the text's coverage with its corner at origin (rows from the top)
// and 0 elsewhere, made by inverting, multiplying into white and inverting again.
VeloqErrorCode StampedTextMask(const TextFrames& text, Point origin, palisk::OwnedBlock* mask);

// A w x h grey mask holding the visible part of the text at origin, multiplied by maskB (a
// record without maskB keeps the plain coverage). 0 with the mask; kNothingVisible (and no
// mask) for a text wholly outside the frame; other codes for failures.
inline constexpr VeloqErrorCode kNothingVisible = static_cast<VeloqErrorCode>(-1);
VeloqErrorCode CopiedTextMask(const TextFrames& text, Point origin, palisk::OwnedBlock* mask);

// Merges fill through mask over the output (and its mask when present) at opacity 255.
bool PaintThroughMask(const TextFrames& text, MemoryHandle fill, MemoryHandle mask);

// Byte clamps of the lighting arithmetic.
inline BYTE ClampByte(int64_t value)
{
    return static_cast<BYTE>(value < 0 ? 0 : value > 255 ? 255 : value);
}

} // namespace tessary
