#pragma once
// Small tools the one-image effects share: a locked view of an image a Step makes, and copies of
// pixel rows that never reach past either image.

#include <effect_frame/record_checks.h>
#include <tessary_library.h>

#include <palisk.h>
#include <palisk_guards.h>
#include <vdibcore/dib_layout.h>
#include <vdibcore/dib_view.h>
#include <windef.h>

#include <cstdint>

namespace tessary {

// A block locked for as long as the object lives, read as an uncompressed DIB whose rows all
// lie inside the block; view() is empty when the block cannot be read so. The images a Step
// makes are held by palisk::OwnedBlock.
class LockedDib
{
  public:
    LockedDib(MemoryHandle handle, const char* unit,
              palisk::SourceLocation where = palisk::SourceLocation::current())
        : m_dib(handle, unit, DibCheck::Pixels, where)
    {
        if (m_dib)
            m_view = FrameView{handle, m_dib.data(), m_dib.layout()};
    }

    const FrameView& view() const { return m_view; }
    bool ok() const { return m_view.present(); }

  private:
    vdibcore::DibView m_dib;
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
