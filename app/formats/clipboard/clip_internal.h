#pragma once
// What the clipboard leaves share inside this folder.

#include <model/frame_set.h>

#include <afxstr.h>
#include <palisk.h>
#include <veloq_error.h>
#include <windef.h>

#include <cstdint>

class CReadBudget;

namespace clip {

inline uint32_t ReadU32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// The start of every Read: the counters 0 (null ones pointed at scratch), then 101 without a
// set and 102 without data.
VeloqErrorCode BeginRead(CFrameSet* frames, bool hasData, int*& readFlag, int*& frameCount,
                         int* extra, int (&scratch)[2]);
// One frame of a packed DIB's bytes (any depth the converter reads) with an opaque mask, to the
// target's start.
VeloqErrorCode ReadDibFrame(const uint8_t* data, uint64_t size, CFrameSet* frames, int* readFlag,
                            int* frameCount);

// A new 24-bit image of a packed DIB of 1, 4, 8, 16, 24 or 32 bits whose header, table and rows
// lie inside size bytes, charged to the read budget before it is made; 101 for anything else or
// above the readers' pixel limit, the budget's code when it is spent.
VeloqErrorCode DibTo24(const uint8_t* data, uint64_t size, CReadBudget& budget, MemoryHandle* out,
                       SIZE* dimensions);
// A new 8-bit mask of an 8-bit packed DIB of exactly the expected size; 101 otherwise.
VeloqErrorCode MaskFrom8(const uint8_t* data, uint64_t size, SIZE expected, MemoryHandle* out);
// An 8-bit mask of 255.
VeloqErrorCode OpaqueMask(SIZE size, MemoryHandle* out);
// A reader's own set: the size given, 24 bits, the target's background and transparency.
void PrepareBuilt(CFrameSet* built, const CFrameSet& target, SIZE size);
// A frame of the image (taken over) through its mask (taken over), centred, at the end of built.
VeloqErrorCode AddImageFrame(CFrameSet* built, MemoryHandle* image, MemoryHandle* mask, int delay,
                             const CString& comment);
// The built frames to the target's start: an empty target takes their size, another size
// re-frames them centred; the whole read is refused past the frame limit.
VeloqErrorCode FinishBuilt(CFrameSet* built, CFrameSet* target, int* readFlag, int* frameCount,
                           int frames);
// The first frame composed over the background (white when transparent) as a 24-bit image.
VeloqErrorCode RenderFirstFrame(CFrameSet* source, MemoryHandle* out);

} // namespace clip
