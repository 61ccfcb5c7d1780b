/*
 * Chooses the resizing method: a non-zero bicubic goes to BicubicResizeDib, otherwise ResampleDib
 * runs and mmx has no effect.
 */
#include <vdib/bicubic.h>
#include <vdib/resample.h>
#include <vdib/resize.h>

VeloqErrorCode ResizeDib(StatusControlBlock* status, MemoryHandle image, MemoryHandle* result,
                         WORD width, WORD height, BOOL bicubic, BOOL mmx)
{
    if (bicubic)
        return BicubicResizeDib(status, image, result, width, height, mmx);
    return ResampleDib(status, image, result, width, height);
}
