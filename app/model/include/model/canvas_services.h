#pragma once
// What the format-module host and the thumbnails need of a free-standing canvas beside the
// canvas itself: a consistency check, the whole-block replacement of its settings block, and a
// format holder that owns the canvas's image format together with the properties the host keeps
// per picture.

#include <model/frame_canvas.h>
#include <model/image_format.h>

#include <palisk.h>
#include <veloq_error.h>
#include <windef.h>

#include <cstddef>
#include <cstdint>

// 0 when the canvas has a format of a positive size and a depth of 1, 4, 8 or 24 bits, a palette
// that fits the depth, and layers that sit at their own index on this canvas with readable
// pictures. VE_NO_IMAGE without a format, else VE_INVALID_PARAMETER.
VeloqErrorCode CanvasIsValid(CFrameCanvas* canvas);

// The canvas's format takes the image's colour table (CFrameCanvas::TakePaletteFromDib; 0 takes
// the first layer image's). The value is not used.
VeloqErrorCode ReadPaletteFromDib(CFrameCanvas* canvas, MemoryHandle image, int value = 0);

// Replaces the canvas's settings block whole; VE_INVALID_PARAMETER for another size or a null
// block.
VeloqErrorCode ReplaceCanvasSettingsBlock(CFrameCanvas* canvas, const BYTE* block, size_t bytes);

// A length with a block; the block stays its owner's.
struct HostDataRecord
{
    uint32_t length = 0;
    MemoryHandle handle = nullptr;
};

// The owner of a free-standing canvas: its image format and what the format-module host reads
// and writes with each picture.
class CCanvasFormatHolder : public ICanvasOwner
{
  public:
    static constexpr uint32_t kElementBytes = 28;

    CCanvasFormatHolder() = default;

    CImageFormat* GetCanvasFormat() override { return &m_format; }
    LONG_PTR GetOwnerValue() override { return reinterpret_cast<LONG_PTR>(this); }

    CImageFormat& GetFormat() { return m_format; }
    void SetSize(SIZE size) { m_format.SetSize(size.cx, size.cy); }
    void SetBitDepth(uint16_t bits) { m_format.SetBitDepth(bits); }
    // The placement value, two coordinates, a flag and the data record (not taken over).
    void SetPlacementAndData(int32_t value, double x, double y, BYTE flag,
                             const HostDataRecord& data);

    BYTE GetMultiFrameFlag() const { return m_bMultiFrame; }
    void SetMultiFrameFlag(BYTE flag) { m_bMultiFrame = flag; }
    // 0xFFFF for none.
    uint16_t GetTransparentIndex() const { return m_nTransparentIndex; }
    void SetTransparentIndex(uint16_t index) { m_nTransparentIndex = index; }
    double GetResolution() const { return m_dResolution; }
    BYTE GetResolutionUnit() const { return m_bResolutionUnit; }
    void SetResolution(double resolution, BYTE unit)
    {
        m_dResolution = resolution;
        m_bResolutionUnit = unit;
    }
    // The number of the host's 28-byte elements that go with the picture.
    int32_t GetElementCount() const { return m_nElementCount; }
    void SetElementCount(int32_t count) { m_nElementCount = count; }
    int32_t GetPlacementValue() const { return m_nPlacementValue; }
    double GetPlacementX() const { return m_dPlacementX; }
    double GetPlacementY() const { return m_dPlacementY; }
    BYTE GetPlacementFlag() const { return m_bPlacementFlag; }
    const HostDataRecord& GetData() const { return m_data; }

  private:
    CImageFormat m_format;
    BYTE m_bMultiFrame = 0;
    uint16_t m_nTransparentIndex = 0xFFFF;
    double m_dResolution = 72.0;
    BYTE m_bResolutionUnit = 0;
    int32_t m_nElementCount = 0;
    int32_t m_nPlacementValue = 0;
    double m_dPlacementX = 0.0;
    double m_dPlacementY = 0.0;
    BYTE m_bPlacementFlag = 0;
    HostDataRecord m_data;
};
