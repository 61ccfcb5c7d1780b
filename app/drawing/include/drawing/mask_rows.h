#pragma once
// The mask brush's two row operations on a layer mask and its drawing object (type 9): the
// brush row weighed by the opacity lowers the mask (erase) or raises it towards 255 (paint),
// through the imaging core's division table, which must be built.

#include <model/vector_object.h>

#include <veloq_error.h>
#include <windef.h>

// One row of a mask-brush job.
struct MaskRowJob
{
    BYTE* destination = nullptr;  // the mask row
    const BYTE* source = nullptr; // the brush row
    int count = 0;
    int opacity = 255; // 0..255
    BYTE skip = 0;     // set: the row is left alone
};

// Nothing when skip is set, a row is missing or count is not positive; else per byte
// v = t[source x opacity] and, when v is not 0, destination = t[(255 - v) x destination]
// (erase) or t[(255 - v) x destination + 255 x v] (paint).
void EraseMaskRow(const MaskRowJob& job);
void PaintMaskRow(const MaskRowJob& job);

// The drawing object of the mask brush: its mode and opacity, and the row operation they
// choose. Allocated from a process-wide pool of 672-byte slots; its name is string 8.
class CMaskBrushObject : public CVectorObject
{
  public:
    enum Mode : int
    {
        kPaint = 0,
        kErase = 1,
    };
    static constexpr size_t kPoolSlotBytes = 672;

    explicit CMaskBrushObject(CGroupObject* parent = nullptr);
    int GetType() const override { return VECTOR_KIND_MASK_BRUSH; }

    // (mode, opacity): VE_INVALID_PARAMETER for another mode or an opacity outside 0..255,
    // the object unchanged.
    VeloqErrorCode SetBrush(LPARAM mode, LPARAM opacity);
    int GetMode() const { return m_nMode; }
    int GetOpacity() const { return m_nOpacity; }
    // The mode's row operation with the object's opacity.
    void ApplyRow(BYTE* destination, const BYTE* source, int count, BYTE skip = 0) const;

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* object) noexcept;

  private:
    int m_nMode = kPaint;
    int m_nOpacity = 255;
};

// A new object initialised with (a, b) (see SetBrush); null when the pool has no slot or the
// initialisation refuses the values (the object is then deleted).
CMaskBrushObject* CreateType9Object(LPARAM a, LPARAM b);
// VE_INVALID_PARAMETER (101) unless object is a vector object of type 9; else its SetBrush(a, b).
VeloqErrorCode CheckType9(CVectorObject* object, LPARAM a, LPARAM b);
