#pragma once
// Small tools the one-image effects share: owning holders of the images a Step makes, a locked
// view of such an image, and copies of pixel rows that never reach past either image.

#include <effect_frame/record_checks.h>
#include <tessary_library.h>

#include <palisk.h>
#include <vdibcore/dib_layout.h>
#include <windef.h>

#include <cstdint>

namespace tessary {

// Frees its block when it goes; place() hands the imaging routines somewhere to put a result.
class OwnedDib
{
  public:
    OwnedDib() = default;
    explicit OwnedDib(MemoryHandle handle) : m_handle(handle) {}
    ~OwnedDib() { Reset(); }
    OwnedDib(const OwnedDib&) = delete;
    OwnedDib& operator=(const OwnedDib&) = delete;

    MemoryHandle get() const { return m_handle; }
    MemoryHandle* place()
    {
        Reset();
        return &m_handle;
    }
    void Reset();
    // Hands the block over to the caller.
    MemoryHandle Release()
    {
        MemoryHandle handle = m_handle;
        m_handle = nullptr;
        return handle;
    }

  private:
    MemoryHandle m_handle = nullptr;
};

// A block locked for as long as the object lives, read as an uncompressed DIB whose rows all
// lie inside the block; view() is empty when the block cannot be read so.
class LockedDib
{
  public:
    explicit LockedDib(MemoryHandle handle);
    ~LockedDib();
    LockedDib(const LockedDib&) = delete;
    LockedDib& operator=(const LockedDib&) = delete;

    const FrameView& view() const { return m_view; }
    bool ok() const { return m_view.present(); }

  private:
    MemoryHandle m_handle;
    void* m_bytes = nullptr;
    FrameView m_view;
};

// Copies the pixel rows of one image over another of the same size and depth, row by row, each
// row within both images (headers and colour tables stay as they are). False, nothing copied,
// when the sizes or depths differ.
bool CopyPixelRows(const FrameView& source, const FrameView& destination);

// Every pixel of a 24-bit image becomes (red, green, blue).
void FillFrame(const FrameView& image, BYTE red, BYTE green, BYTE blue);

// Every byte of an 8-bit image's rows, padding included, becomes value.
void FillMaskBytes(const FrameView& mask, BYTE value);

// A record's fill colour and opacity.
struct FillColour
{
    BYTE opacity = 0;
    BYTE red = 0;
    BYTE green = 0;
    BYTE blue = 0;
};

} // namespace tessary
