#pragma once
// The animated cursor file: a RIFF form "ACON" with an optional LIST "INFO" of texts, the "anih"
// header, optional "rate" (display time of each step in jiffies of 1/60 s) and "seq " (frame of
// each step) tables, and a LIST "fram" of "icon" chunks, each a complete icon or cursor file
// image. The object keeps deep copies of these chunks and the frames' icon directories.
//
// Reading checks every count against what is there: the frames "anih" names must exist
// (VE_FILE_CORRUPTED), at most kLargestAniFrames frames and steps (VE_OUT_OF_MEMORY), "rate" and
// "seq " tables of whole entries (VE_FILE_CORRUPTED), and every "seq " entry must name an existing
// frame (VE_FILE_CORRUPTED). A "seq " chunk is honoured whatever the header's flag says. A RIFF
// file of another form reads without error and holds no frames.
//
// The animation as the program sees it (Open, GetFrame, GetRates) is the sequence of steps: step
// i shows the frame that "seq " names (frame i without one), for the step's rate.

#include <model/animated_cursor_converter.h>

#include <palisk.h>
#include <veloq_error.h>
#include <windef.h>

#include <cstdint>
#include <memory>
#include <vector>

class CIconDirectory;
class RiffChunk;

// The animated cursor's number in the file-type catalogue.
inline constexpr int kAnimatedCursorFileType = 108;
inline constexpr int kLargestAniFrames = 5000;
// The display rate of a header made for writing when no rate is given, in jiffies.
inline constexpr DWORD kDefaultAniRate = 10;

struct AniHeader
{
    DWORD cbSize = 36;
    DWORD nFrames = 0;
    DWORD nSteps = 0;
    DWORD iWidth = 0;
    DWORD iHeight = 0;
    DWORD iBitCount = 0;
    DWORD nPlanes = 0;
    DWORD iDispRate = 0;
    DWORD bfAttributes = 0;
};
static_assert(sizeof(AniHeader) == 36);
inline constexpr DWORD kAniFramesAreIcons = 1;
inline constexpr DWORD kAniHasSequence = 2;

// The chunks the object keeps. The third text is "ICMT".
enum class AniChunk
{
    Title,
    Artist,
    ThirdText,
    Header,
    Rate,
    Sequence,
    Frames,
};

class CAniFormat : public IAnimatedCursorFile
{
  public:
    CAniFormat();
    ~CAniFormat() override;
    CAniFormat(const CAniFormat&) = delete;
    CAniFormat& operator=(const CAniFormat&) = delete;

    // Reads a file (VE_INVALID_PARAMETER for a null path); on failure the object is left empty.
    VeloqErrorCode Read(const char* path);
    VeloqErrorCode ReadMemory(const uint8_t* bytes, uint64_t size);
    // The tree to write: VE_ALREADY_REPORTED with neither header nor frames; a header is made when
    // none is kept.
    VeloqErrorCode BuildTree(std::unique_ptr<RiffChunk>* root) const;
    // Frame index (0 to the count) from a colour image and a 1-bit mask of the same size in
    // Palisk blocks; type 1 icon, 2 cursor. A new frame's entry words are 0.
    VeloqErrorCode SetFrame(int index, MemoryHandle image, MemoryHandle mask, WORD type);
    // A kept chunk, or null.
    const RiffChunk* GetChunk(AniChunk which) const;
    // Keeps a deep copy (null removes the chunk).
    VeloqErrorCode SetChunk(AniChunk which, const RiffChunk* chunk);
    int FrameCount() const;
    const CIconDirectory* FrameDirectory(int frame) const;

    // What the animated-cursor conversion calls.
    // Reads the file; the count is that of the steps.
    VeloqErrorCode Open(const char* fileName, int* frameCount) override;
    // New packed DIBs (freed by the caller with delete[]) of step index: the colour image at its
    // stored depth and the 1-bit AND mask (bit 1 transparent).
    VeloqErrorCode GetFrame(int index, BYTE** image, BYTE** mask, DWORD* imageSize = nullptr,
                            DWORD* maskSize = nullptr) const override;
    // The hot spot of the step's cursor image (0, 0 for an icon).
    VeloqErrorCode GetHotSpot(int index, int* x, int* y) const;
    // One rate per step, at most; 0 entries without a "rate" chunk. Valid until the next read.
    VeloqErrorCode GetRates(int* count, const DWORD** rates) const override;
    VeloqErrorCode GetDefaultRate(int* rate) const override;
    // The text and its length without the terminator; length 0 and an empty text for none.
    VeloqErrorCode GetTitle(const char** text, int* length) const override;
    VeloqErrorCode GetAuthor(const char** text, int* length) const override;
    VeloqErrorCode GetThirdText(const char** text, int* length) const override;

    // Cursor frame index (0 to the count) from packed DIBs: a colour image and a 1-bit AND mask
    // of its size. hotSpot is x in the low word, y in the high word.
    VeloqErrorCode AddFrame(int index, DWORD hotSpot, const BYTE* image, const BYTE* mask) override;
    // One rate per step in jiffies; missing entries take the first, 0 becomes 1.
    VeloqErrorCode SetRates(int count, const DWORD* rates) override;
    // The frame of each step; written as "seq ", every entry checked against the frames.
    VeloqErrorCode SetSequence(int count, const DWORD* frames);
    // A text of size - 1 characters and its terminator (the text ends at its first 0 byte);
    // an empty text removes the chunk.
    VeloqErrorCode SetTitle(const char* text, int size) override;
    VeloqErrorCode SetAuthor(const char* text, int size) override;
    VeloqErrorCode SetThirdText(const char* text, int size) override;
    VeloqErrorCode Write(const char* fileName) override;
    VeloqErrorCode WriteMemory(std::vector<uint8_t>* bytes);

  private:
    struct State;
    std::unique_ptr<State> m_state;

    VeloqErrorCode TakeTree(const RiffChunk& root);
    VeloqErrorCode TakeChildren(const RiffChunk& list);
    VeloqErrorCode Prepare();
    VeloqErrorCode SetFrameBytes(int index, const void* image, uint64_t imageSize, const void* mask,
                                 uint64_t maskSize, WORD type);
    VeloqErrorCode SetText(AniChunk which, const char* text, int size);
    VeloqErrorCode GetText(AniChunk which, const char** text, int* length) const;
    VeloqErrorCode Sync();
};

// A new reader and writer for the animated-cursor conversion (null without memory); installed
// with SetAnimatedCursorFileFactory or passed to a converter.
IAnimatedCursorFile* NewAniFormat();
