#pragma once
// What the two-frame transitions share: how a Prep or Step is called once the entry ritual is
// done, the per-pixel copy from one of the two frames, and the mask read that takes a missing
// mask as fully opaque.

#include <effect_frame/record_checks.h>
#include <tessary_library.h>

#include <cstdint>
#include <cstring>

class CWinApp;

namespace effect_frame {
class EffectProfile;
} // namespace effect_frame

namespace tessary {

// A Prep reads its settings from the host's application object (null when the caller has none).
using TransitionPrep = WORD (*)(const HostEffectRecord* record, CWinApp* host);
using TransitionStep = WORD (*)(const HostEffectRecord* record);

// A stored on/off choice: any value but 0 is on, whatever the dialog would have written.
bool ReadFlag(const EffectProfile& profile, const char* key, int defaultValue = 0);

inline constexpr BYTE kOpaqueMask = 255;
inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 6.283185307179586;

inline BYTE MaskByte(const FrameView& mask, int32_t x, int32_t row)
{
    return mask.present() ? mask.row(row)[x] : kOpaqueMask;
}

enum class Source
{
    Start,
    End,
};

// Copies one pixel, and its mask byte when the record has masks, from the start or end frame
// into the output at the same place (stored rows).
inline void CopyPixel(const StepFrames& frames, Source source, int32_t x, int32_t row)
{
    const FrameView& image = source == Source::End ? frames.imageB : frames.imageA;
    std::memcpy(frames.output.row(row) + 3 * x, image.row(row) + 3 * x, 3);
    if (frames.masks) {
        const FrameView& mask = source == Source::End ? frames.maskB : frames.maskA;
        frames.outputMask.row(row)[x] = mask.row(row)[x];
    }
}

// Copies a rectangle (columns from the left, stored rows) of the start or end frame and of its
// mask into the output at another place. Empty rectangles copy nothing.
void CopyFrameRect(const StepFrames& frames, Source source, int32_t sourceX, int32_t sourceRow,
                   int32_t width, int32_t rows, int32_t destinationX, int32_t destinationRow);

// Rectangles below count rows from the top, as the rectangle routines and the merge do. A
// record without masks moves only images.

// A piece cut out of a frame and of its mask; both freed with the object.
class SubFrame
{
  public:
    SubFrame() = default;
    ~SubFrame();
    SubFrame(const SubFrame&) = delete;
    SubFrame& operator=(const SubFrame&) = delete;
    MemoryHandle image = nullptr;
    MemoryHandle mask = nullptr;
};

// Puts the rectangle with the inclusive corners (left, top) and (right, bottom) of a frame and
// its mask into the output at (x, y). False when a copy is refused.
bool PutFrameRect(const StepFrames& frames, Source source, int32_t left, int32_t top, int32_t right,
                  int32_t bottom, int32_t x, int32_t y);

// Takes the rectangle from (left, top) to (right, bottom) excluded of a frame and its mask,
// scaled to width x height. False (nothing left in piece) when a take fails.
bool TakeFrameRect(const StepFrames& frames, Source source, int32_t left, int32_t top,
                   int32_t right, int32_t bottom, int32_t width, int32_t height, SubFrame* piece);

// Merges a piece through its mask into the output and its mask with its top-left pixel at
// (x, y): opacity 255, laid over.
bool MergeIntoOutput(const StepFrames& frames, MemoryHandle image, MemoryHandle mask, int32_t x,
                     int32_t y);

// A frame's size, and the size that a Prep reads its settings against.
struct FrameSize
{
    int32_t width = 0;
    int32_t height = 0;
};
FrameSize SizeOf(const void* image);

} // namespace tessary
