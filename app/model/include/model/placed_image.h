#pragma once
// An image with an optional 8-bit mask and a placement rule: what file readers, the clipboard and
// the frame-insertion commands hand to the animation model.

#include <model/global_handle.h>

#include <palisk.h>
#include <veloq_error.h>
#include <windef.h>

#include <cstdint>

// Placement modes: at the origin, centred on the target, at an explicit point. The modes between
// are accepted and keep the position last set.
enum EPlacementMode : int32_t
{
    PLACE_AT_ORIGIN = 0,
    PLACE_CENTRED = 4,
    PLACE_AT_POINT = 9,
};

class CPlacedImage
{
  public:
    CPlacedImage() = default;
    virtual ~CPlacedImage() = default;
    CPlacedImage(const CPlacedImage&) = delete;
    CPlacedImage& operator=(const CPlacedImage&) = delete;

    // Mode, x and y 0; image and mask freed.
    void Reset();
    // Take over *handle (Take of the holders): VE_INVALID_PARAMETER for a null handle.
    VeloqErrorCode SetImageHandle(MemoryHandle* handle);
    VeloqErrorCode SetMaskHandle(MemoryHandle* handle);
    MemoryHandle DetachImage(MemoryHandle* out = nullptr);
    MemoryHandle DetachMask(MemoryHandle* out = nullptr);
    bool HasMask() const { return !m_mask.IsEmpty(); }

    // Modes outside 0..9 are ignored; 9 also takes the point.
    void SetPlacement(int mode, POINT point);
    // The image's top-left corner on a target of that size: (0, 0) at the origin, centred
    // (truncating toward zero) in mode 4, else the stored point. The answer is also stored.
    POINT GetPosition(SIZE target);
    // Scales image and mask with their proportions kept to fit width x height. Both are scaled
    // before either is replaced, so they keep one size; the first error is answered.
    VeloqErrorCode Resize(int width, int height);
    // Brings the image to 24 bits when it has fewer.
    VeloqErrorCode EnsureImage24();

    int GetPlacementMode() const { return m_nPlacementMode; }
    CImageHandle& GetImage() { return m_image; }
    CMaskHandle& GetMask() { return m_mask; }

  private:
    int32_t m_nPlacementMode = PLACE_AT_ORIGIN;
    int32_t m_nX = 0;
    int32_t m_nY = 0;
    CImageHandle m_image;
    CMaskHandle m_mask;
};
