#pragma once
// The fill tool: which pixels a fill reaches (the work mask) and the fill of the layer's image
// or mask through it.

#include <veloq_error.h>
#include <windows.h>

#include <cstdint>
#include <vector>

class CToolContext;

enum EFillMode : int
{
    // The 4-connected area whose colours lie within the tolerance of the start's.
    kFillConnected = 0,
    // Every pixel within the tolerance.
    kFillSimilar = 1,
    // The connected area of the start's mask coverage.
    kFillEqualMask = 2,
    // The whole layer.
    kFillLayer = 3,
};

// A picture the fill reads: rows top first, 3 bytes (blue, green, red) or 1 per pixel, and an
// optional 8-bit mask of the same size.
struct FillSource
{
    const BYTE* pixels = nullptr;
    int64_t stride = 0;
    int bytesPerPixel = 3;
    const BYTE* mask = nullptr;
    int64_t maskStride = 0;
    int width = 0;
    int height = 0;
    const BYTE* Row(int y) const { return pixels + stride * y; }
    const BYTE* MaskRow(int y) const { return mask != nullptr ? mask + maskStride * y : nullptr; }
};

// 255 for every pixel the fill reaches, 0 elsewhere (width x height, top row first). Spans run
// on an explicit stack, so any area is filled without recursion. False for a mode outside
// 0 .. 3 or a start outside the picture.
bool MakeFillMask(const FillSource& source, POINT start, int mode, int tolerance,
                  std::vector<BYTE>* work);

// The fill tool's operation: the colour through GetFillColour, the mode, tolerance and mask
// flag from the settings, the start at the context's position.
class CFillOperation
{
  public:
    explicit CFillOperation(UINT nameId = 0) : m_nNameId(nameId) {}
    virtual ~CFillOperation() = default;

    // VE_INVALID_PARAMETER for a missing context or frame or a mode above 3 (nothing changes).
    VeloqErrorCode RunFill(CToolContext* context);

  protected:
    virtual COLORREF GetFillColour(const CToolContext& context) const;

  private:
    UINT m_nNameId;
};
