/*
 * Blends a row of mask values into a destination row, raising it towards 255 when painting or
 * lowering it towards 0 when erasing, and wraps this in a drawing object with a mode and an
 * opacity. SetBrush checks and stores the two; ApplyRow passes them with the row pointers to the
 * matching row function. The objects come from one shared block pool.
 */
#include <drawing/mask_rows.h>

#include <model/fixed_block_pool.h>

#include <vdibcore/division_tables.h>

#include <afxstr.h>

#include <algorithm>

namespace {

template <bool kPaint> void RunMaskRow(const MaskRowJob& job)
{
    if (job.skip || !job.destination || !job.source || job.count <= 0)
        return;
    const uint32_t opacity = uint32_t(std::clamp(job.opacity, 0, 255));
    for (int x = 0; x < job.count; ++x) {
        const uint32_t v = DivisionQuotient(job.source[x] * opacity);
        if (v == 0)
            continue;
        // With v = 255 the old value drops out: erasing divides 0, painting divides 65025, the
        // largest value the sum can reach.
        const uint32_t kept = (255 - v) * job.destination[x];
        job.destination[x] = DivisionQuotient(kPaint ? kept + 255 * v : kept);
    }
}

CFixedBlockPool& MaskBrushPool()
{
    // Slots of the object's own size when that is larger than the record it had.
    static CFixedBlockPool pool(
        uint32_t(std::max(CMaskBrushObject::kPoolSlotBytes, sizeof(CMaskBrushObject))),
        kDrawingObjectsPerBlock, "CMaskBrushObject");
    return pool;
}

} // namespace

void EraseMaskRow(const MaskRowJob& job)
{
    RunMaskRow<false>(job);
}

void PaintMaskRow(const MaskRowJob& job)
{
    RunMaskRow<true>(job);
}

CMaskBrushObject::CMaskBrushObject(CGroupObject* parent) : CVectorObject(parent)
{
    CString name;
    if (!name.LoadString(8))
        name = "Mask";
    SetName(name);
}

VeloqErrorCode CMaskBrushObject::SetBrush(LPARAM mode, LPARAM opacity)
{
    // Both values are checked as LPARAM, before the casts to int and before either is stored, so a
    // refusal leaves the brush unchanged.
    if ((mode != kPaint && mode != kErase) || opacity < 0 || opacity > 255)
        return VE_INVALID_PARAMETER;
    m_nMode = int(mode);
    m_nOpacity = int(opacity);
    return VE_SUCCESS;
}

void CMaskBrushObject::ApplyRow(BYTE* destination, const BYTE* source, int count, BYTE skip) const
{
    MaskRowJob job{destination, source, count, m_nOpacity, skip};
    if (m_nMode == kErase)
        EraseMaskRow(job);
    else
        PaintMaskRow(job);
}

void* CMaskBrushObject::operator new(size_t size) noexcept
{
    CFixedBlockPool& pool = MaskBrushPool();
    // A null from this noexcept operator makes the new expression yield null without running the
    // constructor; CreateType9Object relies on that.
    return size <= pool.GetObjectSize() ? pool.Alloc(pool.GetObjectSize()) : nullptr;
}

void CMaskBrushObject::operator delete(void* object) noexcept
{
    MaskBrushPool().Free(object);
}

CMaskBrushObject* CreateType9Object(LPARAM a, LPARAM b)
{
    auto* object = new CMaskBrushObject(nullptr);
    if (!object)
        return nullptr;
    if (object->SetBrush(a, b) != VE_SUCCESS) {
        delete object;
        return nullptr;
    }
    return object;
}

VeloqErrorCode CheckType9(CVectorObject* object, LPARAM a, LPARAM b)
{
    if (!object || object->GetType() != VECTOR_KIND_MASK_BRUSH)
        return VE_INVALID_PARAMETER;
    return static_cast<CMaskBrushObject*>(object)->SetBrush(a, b);
}
