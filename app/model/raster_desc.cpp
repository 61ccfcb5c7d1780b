/*
 * Describes a pixel buffer by address, type, size and row length, storing the pointer without
 * copying the pixels.
 */
#include <model/raster_desc.h>

VeloqErrorCode CRasterDesc::Init(EImageType type, BYTE* buffer, SIZE size, LONG stride,
                                 LONG_PTR value)
{
    // Cleared first, so a refused call leaves an empty description rather than the previous one.
    Clear();
    // A stride of 0 asks for the row length that follows from width and type.
    int64_t rowBytes = stride != 0 ? stride : RowStride(size.cx, type);
    if (size.cx < 0 || size.cy < 0 || rowBytes > INT32_MAX)
        return VE_INVALID_PARAMETER;
    m_pBuffer = buffer;
    m_eType = type;
    m_nBits = BitsFromImageType(type);
    m_nWidth = size.cx;
    m_nHeight = size.cy;
    m_nStride = static_cast<LONG>(rowBytes);
    m_nValue = value;
    return VE_SUCCESS;
}

void CRasterDesc::Clear()
{
    m_pBuffer = nullptr;
    m_eType = IMAGE_UNSUPPORTED;
    m_nBits = 0;
    m_nWidth = 0;
    m_nHeight = 0;
    m_nStride = 0;
    m_nValue = 0;
}
