#include <model/global_handle.h>

#include <model/dib_operations.h>

#include <vdibcore/dib_layout.h>
#include <vdibcore/packed_dib.h>

namespace {

// The positions the library's diagnostics and leak report name for every holder, whatever the
// caller: one per step, as the holder's inline steps have always been named.
constexpr const char* kHolderUnit = "global_handle.h";
constexpr long kLockLine = 299;
constexpr long kUnlockLine = 328;
constexpr long kFreeLine = 203;

} // namespace

KINEMO_IMPLEMENT_POOLED(CGlobalHandle, kHandleHoldersPerBlock, "CGlobalHandle")

void* CHandleHolder::Lock()
{
    // The library is asked again after a refusal, so a later Lock of a readable block succeeds.
    if (m_pData == nullptr && m_hHandle != nullptr)
        m_pData = PLK_GlobalLock(m_hHandle, kHolderUnit, kLockLine);
    ++m_nLockCount;
    return m_pData;
}

void CHandleHolder::Unlock()
{
    if (m_nLockCount <= 0)
        return;
    if (--m_nLockCount == 0 && m_pData != nullptr) {
        m_pData = nullptr;
        PLK_GlobalUnlock(m_hHandle, kHolderUnit, kUnlockLine);
    }
}

void CHandleHolder::DropLock()
{
    if (m_pData != nullptr)
        PLK_GlobalUnlock(m_hHandle, kHolderUnit, kUnlockLine);
    m_pData = nullptr;
}

CHandleHolder::~CHandleHolder()
{
    m_nLockCount = 0;
    Release();
}

void CHandleHolder::Release()
{
    // A block still locked in the library would be unlocked by it with a complaint. The count
    // stays with the nesting: a later Lock inside it locks whatever block is held then, and
    // the Unlock that ends the nesting unlocks that one.
    DropLock();
    if (m_hHandle != nullptr) {
        PLK_GlobalFree(m_hHandle, kHolderUnit, kFreeLine);
        m_hHandle = nullptr;
    }
}

VeloqErrorCode CHandleHolder::Take(MemoryHandle* handle)
{
    if (handle == nullptr || *handle == nullptr)
        return VE_INVALID_PARAMETER;
    if (*handle != m_hHandle) {
        Release();
        m_hHandle = *handle;
    }
    *handle = nullptr;
    return VE_SUCCESS;
}

MemoryHandle CHandleHolder::Detach(MemoryHandle* out)
{
    DropLock();
    MemoryHandle handle = m_hHandle;
    m_hHandle = nullptr;
    if (out != nullptr)
        *out = handle;
    return handle;
}

VeloqErrorCode CHandleHolder::Resize(int width, int height, BOOL keepAspect)
{
    if (m_hHandle == nullptr)
        return VE_INVALID_PARAMETER;
    MemoryHandle scaled = nullptr;
    VeloqErrorCode code = ScaleDib(m_hHandle, width, height, &scaled, keepAspect);
    if (code != VE_SUCCESS)
        return code;
    // The image already has that size.
    if (scaled == nullptr)
        return VE_SUCCESS;
    Release();
    m_hHandle = scaled;
    return VE_SUCCESS;
}

VeloqErrorCode CHandleHolder::Assign(const CHandleHolder& other)
{
    if (&other == this)
        return VE_INVALID_PARAMETER;
    if (other.m_hHandle == nullptr) {
        Release();
        return VE_SUCCESS;
    }
    MemoryHandle copy = nullptr;
    VeloqErrorCode code = CopyDib(other.m_hHandle, &copy);
    if (code != VE_SUCCESS)
        return code;
    Release();
    m_hHandle = copy;
    return VE_SUCCESS;
}

VeloqErrorCode CHandleHolder::CopyDibAtRect(const CHandleHolder& source, int x, int y,
                                            BOOL skipZero)
{
    return CopyDibAt(m_hHandle, source.m_hHandle, x, y, skipZero);
}

unsigned long CHandleHolder::GetSize() const
{
    if (m_hHandle == nullptr)
        return 0;
    return PLK_GlobalSize(m_hHandle, kHolderUnit, __LINE__);
}

CDibLockGuard::CDibLockGuard(CHandleHolder* holder) : m_pHolder(holder)
{
    if (m_pHolder == nullptr)
        return;
    m_pDib = static_cast<BYTE*>(m_pHolder->Lock());
    DibLayout layout;
    if (m_pDib != nullptr &&
        ReadDibLayout(m_pDib, m_pHolder->GetSize(), DibCheck::Pixels, &layout)) {
        m_pRows = DibPixels(m_pDib, layout);
        m_nHeight = layout.height;
        m_nStride = layout.stride;
    }
}

CDibLockGuard::~CDibLockGuard()
{
    if (m_pHolder != nullptr)
        m_pHolder->Unlock();
}

BYTE* CDibLockGuard::RowAt(int y)
{
    if (m_pRows == nullptr || y < 0 || y >= m_nHeight)
        return nullptr;
    if (y != m_nCachedRow) {
        // Rows are stored bottom-up.
        m_pCachedRow = m_pRows + m_nStride * static_cast<uint64_t>(m_nHeight - 1 - y);
        m_nCachedRow = y;
    }
    return m_pCachedRow;
}

BYTE* CDibLockGuard::NextRow()
{
    if (m_pRows == nullptr)
        return nullptr;
    if (m_nCachedRow < 0)
        return RowAt(0);
    if (m_nCachedRow >= m_nHeight - 1)
        return nullptr;
    ++m_nCachedRow;
    m_pCachedRow -= m_nStride;
    return m_pCachedRow;
}
