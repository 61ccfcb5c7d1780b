#pragma once
// Conversion between a frame set and an animated cursor file. The file itself is read and written
// by an object of the file formats behind IAnimatedCursorFile; the model only knows that
// interface and the factory the formats install (or a caller passes).
//
// Delays are hundredths of a second, cursor rates jiffies: a frame's rate is its delay / 2 and a
// rate read back gives a delay of 2 x rate (at least 1).

#include <afxobj.h>
#include <palisk.h>
#include <veloq_error.h>
#include <windef.h>

#include <cstdint>

class CFrameSet;
class StatusControlBlock;

// One animated cursor file, opened for reading or filled for writing.
class IAnimatedCursorFile
{
  public:
    virtual ~IAnimatedCursorFile() = default;

    // Reads the file; the count is that of the animation's steps.
    virtual VeloqErrorCode Open(const char* fileName, int* frameCount) = 0;
    // New packed DIBs of a step (freed by the caller with delete[]): the colour image and its
    // 1-bit AND mask (bit 1 transparent), with their sizes in bytes.
    virtual VeloqErrorCode GetFrame(int index, BYTE** image, BYTE** mask, DWORD* imageSize,
                                    DWORD* maskSize) const = 0;
    // The rate of each step in jiffies (0 entries without a table), valid until the next read.
    virtual VeloqErrorCode GetRates(int* count, const DWORD** rates) const = 0;
    virtual VeloqErrorCode GetDefaultRate(int* rate) const = 0;
    // A zero-terminated text and its length (0 for none).
    virtual VeloqErrorCode GetTitle(const char** text, int* length) const = 0;
    virtual VeloqErrorCode GetAuthor(const char** text, int* length) const = 0;
    virtual VeloqErrorCode GetThirdText(const char** text, int* length) const = 0;

    // Cursor frame index from a packed colour DIB and a 1-bit AND mask of its size; the caller
    // keeps its buffers. hotSpot is x in the low word, y in the high word.
    virtual VeloqErrorCode AddFrame(int index, DWORD hotSpot, const BYTE* image,
                                    const BYTE* mask) = 0;
    virtual VeloqErrorCode SetRates(int count, const DWORD* rates) = 0;
    // A zero-terminated text and its length + 1.
    virtual VeloqErrorCode SetTitle(const char* text, int size) = 0;
    virtual VeloqErrorCode SetAuthor(const char* text, int size) = 0;
    virtual VeloqErrorCode SetThirdText(const char* text, int size) = 0;
    virtual VeloqErrorCode Write(const char* fileName) = 0;
};

// Makes a new file object (null without memory); deleted by the converter.
typedef IAnimatedCursorFile* (*AnimatedCursorFileFactory)();
// The factory converters use when they are given none; answers the one before.
AnimatedCursorFileFactory SetAnimatedCursorFileFactory(AnimatedCursorFileFactory factory);

class CAnimatedCursorConverter : public CObject
{
  public:
    // Null: the installed factory.
    explicit CAnimatedCursorConverter(AnimatedCursorFileFactory factory = nullptr)
        : m_pfnFactory(factory)
    {
    }

    // 40 + colour table + rows of a packed DIB whose header is plausible (VE_INVALID_DIB
    // otherwise); VE_INVALID_PARAMETER for a null pointer.
    static VeloqErrorCode GetDibSize(const BYTE* dib, DWORD* size);
    // A new Palisk block (moveable, zeroed) holding the DIB; the handle is 0 on any failure.
    static VeloqErrorCode CopyDibToHandle(const BYTE* dib, MemoryHandle* handle);
    // A heap copy of the block (delete[] by the caller), and its size when asked.
    static VeloqErrorCode CopyHandleToBuffer(MemoryHandle handle, BYTE** buffer,
                                             DWORD* size = nullptr);
    // A new 1-bit AND mask (delete[] by the caller) of a packed mask DIB: bit 1 where the
    // coverage is below 128. A 1-bit mask is copied as it is; 2-, 4- and 8-bit masks are scaled
    // to 0..255 first; other depths are refused with VE_INVALID_DIB.
    static VeloqErrorCode MakeAndMask(const BYTE* mask, BYTE** andMask);
    // Blackens the pixels of a 24- or 32-bit image under AND bits of 1, so that the screen shows
    // through unchanged; other depths and masks of another size are left alone.
    static void ClearMaskedPixels(BYTE* image, const BYTE* andMask);

    // Appends the file's frames to the set. depth (when given) is zeroed first and receives the
    // first frame's bit depth with sizeFromFile, which also gives the set the first frame's size.
    VeloqErrorCode Import(const char* fileName, StatusControlBlock* status, CFrameSet* frames,
                          WORD* depth, BOOL sizeFromFile, BOOL firstFrameOnly);
    // Writes every frame's current layer as a cursor frame.
    VeloqErrorCode Export(const char* fileName, StatusControlBlock* status, CFrameSet* frames);

  private:
    IAnimatedCursorFile* MakeFile() const;

    AnimatedCursorFileFactory m_pfnFactory;
};
