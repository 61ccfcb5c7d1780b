#pragma once
// The record checks the Preps and Steps share, and the view of a record's image they hand on.
// Records come from the host, so every image pointer is mapped back to its Palisk block and its
// header is read against the block's real size before any pixel is touched.

#include <effects/effect_records.h>

#include <palisk.h>
#include <vdibcore/dib_layout.h>

namespace effect_frame {

// One image of a record: its block, its locked bytes and its layout.
struct FrameView
{
    MemoryHandle handle = nullptr;
    BYTE* bytes = nullptr;
    DibLayout layout;

    bool present() const { return bytes != nullptr; }
    int32_t width() const { return static_cast<int32_t>(layout.width); }
    int32_t height() const { return static_cast<int32_t>(layout.height); }
    // Stored row y (row 0 is the bottom row of the picture).
    BYTE* row(int32_t y) const
    {
        return bytes + layout.pixelOffset + static_cast<uint64_t>(y) * layout.stride;
    }
};

// Reads the image whose first byte a record points at: it must be a locked Palisk block holding
// an uncompressed bottom-up DIB whose rows all lie inside the block, at most 65535 pixels each
// way (the imaging core's sizes). False (and an empty view) otherwise, a null pointer included.
bool ReadFrame(const void* image, FrameView* view);
// A pointer that must be an image of the given depth; view holds it.
bool RequiredImage(const void* image, uint32_t bits, FrameView* view);
// A pointer that is either null or an image of the given depth; view holds it when present.
bool OptionalImage(const void* image, uint32_t bits, FrameView* view);
bool SameSize(const FrameView& a, const FrameView& b);
// The step lies in the run, or the Steps' weights and block sizes lose their meaning.
bool StepInRun(const HostEffectRecord* record);

enum class StampRule
{
    None,
    // cbSize must be 69.
    HostRecord,
};

enum class ContextRule
{
    NotNeeded,
    // stepContext must be non-zero in Step.
    Required,
};

// What a passing Step check hands to the Step: views of every image of the record. Masks are
// all present or all missing.
struct StepFrames
{
    FrameView imageA;
    FrameView maskA;
    FrameView imageB;
    FrameView maskB;
    FrameView output;
    FrameView outputMask;
    bool masks = false;
};

bool CheckTwoFramePrep(const HostEffectRecord* record, StampRule stamp);
bool CheckOneImagePrep(const HostEffectRecord* record, StampRule stamp);
bool CheckTwoFrameStep(const HostEffectRecord* record, StampRule stamp, ContextRule context,
                       StepFrames* frames);
bool CheckOneImageStep(const HostEffectRecord* record, StampRule stamp, ContextRule context,
                       StepFrames* frames);

} // namespace effect_frame
