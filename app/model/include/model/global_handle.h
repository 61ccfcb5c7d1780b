#pragma once
// Holders of one memory-handle block each: the holder owns the block, counts its own nested locks
// and takes a single library lock for the whole nesting, so that every lock guard on one holder
// shares one address. CDibLockGuard locks a holder for a scope and walks a packed DIB's rows.

#include <model/fixed_block_pool.h>

#include <palisk.h>
#include <veloq_error.h>
#include <windef.h>

#include <cstdint>

class StatusControlBlock;

// The plain holder: objects from the general heap. The library holds a lock on the block exactly
// while the pointer is set, so nesting never reaches the library more than once.
class CHandleHolder
{
  public:
    CHandleHolder() = default;
    // Unlocks the block once when it is locked, then frees it.
    virtual ~CHandleHolder();
    CHandleHolder(const CHandleHolder&) = delete;
    CHandleHolder& operator=(const CHandleHolder&) = delete;

    // The block's address, locking it in the library on the outermost lock; null when the holder
    // is empty or the library refuses. Counted either way, so every Lock takes its Unlock.
    void* Lock();
    // Undoes one Lock; the last one unlocks the block in the library. Without a lock, nothing.
    void Unlock();
    // Frees the block (unlocking it first when the holder has it locked) and leaves the holder
    // empty. The lock count is the nesting's and stays.
    void Release();
    // Takes over *handle (set to null): VE_INVALID_PARAMETER for a null handle; the held block is
    // freed unless it is the same one.
    VeloqErrorCode Take(MemoryHandle* handle);
    // Hands the block to the caller, unlocked, and leaves the holder empty (the lock count
    // stays); answers it and also stores it in *out when out is given.
    MemoryHandle Detach(MemoryHandle* out = nullptr);
    // Scales the DIB into a new block that replaces the held one; VE_INVALID_PARAMETER when empty.
    // On an error the held block stays.
    VeloqErrorCode Resize(int width, int height, BOOL keepAspect);
    // Holds a duplicate of the other's block: VE_INVALID_PARAMETER for the holder itself; an empty
    // other empties this one. On an error nothing changes.
    VeloqErrorCode Assign(const CHandleHolder& other);
    // Copies the source's picture into this one's at (x, y) (CopyDibAt).
    VeloqErrorCode CopyDibAtRect(const CHandleHolder& source, int x, int y, BOOL skipZero = FALSE);
    VeloqErrorCode CopyDibAtRect(const CHandleHolder& source, POINT at)
    {
        return CopyDibAtRect(source, at.x, at.y, FALSE);
    }

    // The block's size; 0 when the holder is empty.
    unsigned long GetSize() const;
    // The format modules' name for GetSize.
    unsigned long GetBlockSize() const { return GetSize(); }
    MemoryHandle GetHandle() const { return m_hHandle; }
    bool IsEmpty() const { return m_hHandle == nullptr; }
    int32_t GetLockCount() const { return m_nLockCount; }

  protected:
    MemoryHandle m_hHandle = nullptr;
    int32_t m_nLockCount = 0;
    void* m_pData = nullptr;

  private:
    void DropLock();
};

// The holder of most of the model's blocks; its objects and those of its subclasses come from
// one pool of 32 per block.
class CGlobalHandle : public CHandleHolder
{
    KINEMO_DECLARE_POOLED(CGlobalHandle)

  public:
    CGlobalHandle() = default;
};

// A holder whose block is a packed DIB.
class CDibHandle : public CGlobalHandle
{
  public:
    CDibHandle() = default;

    // A new 24-bit image of that size in the colour replaces the held one; on an error
    // (answered) the held one stays. frame_pictures.cpp.
    VeloqErrorCode CreateFilled(int width, int height, COLORREF colour);
    // A new 24-bit image: the 24-bit image seen through the 8-bit mask (same size, else
    // VE_INVALID_PARAMETER) over the colour.
    VeloqErrorCode ComposeOverColour(CHandleHolder* image, CHandleHolder* mask, COLORREF colour);
    // The held image raised to 24 bits (EnsureDib24); VE_INVALID_PARAMETER when empty.
    VeloqErrorCode ConvertInPlace(StatusControlBlock* status);
};

// The image of a placed image and the element of image arrays.
class CImageHandle : public CDibHandle
{
  public:
    CImageHandle() = default;
};

// The 8-bit mask of a placed image; a plain holder in every respect.
class CMaskHandle : public CHandleHolder
{
  public:
    CMaskHandle() = default;

    // A new 8-bit mask of that size, every value 0, replaces the held one. frame_pictures.cpp.
    VeloqErrorCode CreateEmpty(SIZE size);
};

// The pool serves one object size: subclasses of CGlobalHandle add no fields.
static_assert(sizeof(CDibHandle) == sizeof(CGlobalHandle));
static_assert(sizeof(CImageHandle) == sizeof(CGlobalHandle));

// Locks a holder (nested) for its lifetime and addresses the rows of the packed DIB it holds,
// counted from the top. Rows are addressed only when the header, colour table and every row lie
// inside the block; otherwise RowAt and NextRow answer null.
class CDibLockGuard
{
  public:
    explicit CDibLockGuard(CHandleHolder* holder);
    virtual ~CDibLockGuard();
    CDibLockGuard(const CDibLockGuard&) = delete;
    CDibLockGuard& operator=(const CDibLockGuard&) = delete;

    // The locked packed DIB; null when the holder is empty or cannot be locked.
    BYTE* GetDib() const { return m_pDib; }
    // Row y from the top; null outside 0..height-1.
    BYTE* RowAt(int y);
    // The row below the one RowAt or NextRow answered last (row 0 when none); null past the last.
    BYTE* NextRow();

  private:
    CHandleHolder* m_pHolder;
    BYTE* m_pDib = nullptr;
    int32_t m_nCachedRow = -1;
    BYTE* m_pCachedRow = nullptr;
    // From the header, when the rows can be addressed.
    BYTE* m_pRows = nullptr;
    int64_t m_nHeight = 0;
    uint64_t m_nStride = 0;
};
