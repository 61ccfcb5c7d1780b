#pragma once
// A raster buffer described so that the compositor treats image and mask rows alike.

#include <model/image_type.h>

#include <veloq_error.h>
#include <windef.h>

#include <cstdint>

class CRasterDesc
{
  public:
    CRasterDesc() = default;
    virtual ~CRasterDesc() { Clear(); }
    CRasterDesc(const CRasterDesc&) = default;
    CRasterDesc& operator=(const CRasterDesc&) = default;

    // Describes the buffer; a stride of 0 takes RowStride(width, type). VE_INVALID_PARAMETER
    // (everything cleared) for a negative size or a stride that does not fit 32 bits.
    VeloqErrorCode Init(EImageType type, BYTE* buffer, SIZE size, LONG stride, LONG_PTR value);
    void Clear();

    BYTE* m_pBuffer = nullptr;
    EImageType m_eType = IMAGE_UNSUPPORTED;
    int m_nBits = 0;
    LONG m_nWidth = 0;
    LONG m_nHeight = 0;
    LONG m_nStride = 0;
    // The caller's.
    LONG_PTR m_nValue = 0;
};
