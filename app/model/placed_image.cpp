/*
 * Holds an image and an optional mask together with a rule for where the image goes on a target:
 * at the origin, centred or at a given point. Blocks enter and leave through the two holders, and
 * Resize and EnsureImage24 swap in a new block only after it has been made in full. GetPosition
 * works out the place on demand from the mode and the image's header, and writes it back into the
 * fields that SetPlacement fills.
 */
#include <model/placed_image.h>

#include <model/dib_operations.h>

#include <cstring>

void CPlacedImage::Reset()
{
    m_nPlacementMode = PLACE_AT_ORIGIN;
    m_nX = 0;
    m_nY = 0;
    m_image.Release();
    m_mask.Release();
}

VeloqErrorCode CPlacedImage::SetImageHandle(MemoryHandle* handle)
{
    return m_image.Take(handle);
}

VeloqErrorCode CPlacedImage::SetMaskHandle(MemoryHandle* handle)
{
    return m_mask.Take(handle);
}

MemoryHandle CPlacedImage::DetachImage(MemoryHandle* out)
{
    return m_image.Detach(out);
}

MemoryHandle CPlacedImage::DetachMask(MemoryHandle* out)
{
    return m_mask.Detach(out);
}

void CPlacedImage::SetPlacement(int mode, POINT point)
{
    // A mode out of range changes nothing, so the earlier mode and point stay in force.
    if (mode < 0 || mode > PLACE_AT_POINT)
        return;
    m_nPlacementMode = mode;
    if (mode == PLACE_AT_POINT) {
        m_nX = point.x;
        m_nY = point.y;
    }
}

POINT CPlacedImage::GetPosition(SIZE target)
{
    LONG width = 0;
    LONG height = 0;
    // Nested, so a caller's lock on the image is shared rather than repeated.
    if (const void* dib = m_image.Lock(); dib != nullptr && m_image.GetSize() >= 40) {
        // A BITMAPINFOHEADER takes 40 bytes. A shorter block leaves width and height at 0, and
        // centring then yields the middle of the target.
        BITMAPINFOHEADER header;
        std::memcpy(&header, dib, sizeof header);
        width = header.biWidth;
        height = header.biHeight;
    }
    m_image.Unlock();
    if (m_nPlacementMode == PLACE_AT_ORIGIN) {
        m_nX = 0;
        m_nY = 0;
    } else if (m_nPlacementMode == PLACE_CENTRED) {
        // Differences in 64 bits; C++ division truncates toward zero.
        m_nX = static_cast<int32_t>((int64_t{target.cx} - width) / 2);
        // A target 100 high with an image 31 high gives 69 / 2 = 34; an image 103 high gives -3 /
        // 2 = -1.
        m_nY = static_cast<int32_t>((int64_t{target.cy} - height) / 2);
    }
    return POINT{m_nX, m_nY};
}

VeloqErrorCode CPlacedImage::Resize(int width, int height)
{
    if (m_image.IsEmpty())
        return VE_INVALID_PARAMETER;
    // Both scaled blocks are made before either is taken, so a failure on the mask leaves the old
    // pair in place and the two cannot end up with different sizes.
    MemoryHandle image = nullptr;
    VeloqErrorCode code = ScaleDib(m_image.GetHandle(), width, height, &image, TRUE);
    if (code != VE_SUCCESS)
        return code;
    MemoryHandle mask = nullptr;
    if (HasMask()) {
        code = ScaleDib(m_mask.GetHandle(), width, height, &mask, TRUE);
        if (code != VE_SUCCESS) {
            if (image != nullptr)
                PLK_GlobalFree(image, "placed_image", __LINE__);
            return code;
        }
    }
    // Null: that one already has the size.
    if (image != nullptr)
        m_image.Take(&image);
    if (mask != nullptr)
        m_mask.Take(&mask);
    return VE_SUCCESS;
}

VeloqErrorCode CPlacedImage::EnsureImage24()
{
    if (m_image.IsEmpty())
        return VE_INVALID_PARAMETER;
    // Success with a null result means there is nothing to replace, and the held image stays.
    MemoryHandle converted = nullptr;
    VeloqErrorCode code = EnsureDib24(m_image.GetHandle(), &converted, nullptr);
    if (code == VE_SUCCESS && converted != nullptr)
        m_image.Take(&converted);
    return code;
}
