#pragma once
// 3 x 3 and 5 x 5 integer convolution kernels over 8-bit and 24-bit images, with the filter table
// that names them. Kernel row 0 applies to the row below the pixel as displayed (the previous row
// in storage, rows being stored bottom-up) and kernel column 0 to the pixel's left neighbour.
// Rows and columns beyond the image repeat its edge. The result of a pixel (of each channel) is
// offset + sum / divisor, the division truncating toward zero, clamped to 0..255.

#include <palisk.h>
#include <veloq_error.h>
#include <windef.h>

class StatusControlBlock;

struct KernelSpec
{
    SHORT divisor;
    BYTE offset;
    // Row by row; a 3 x 3 kernel occupies three rows and columns of the grid.
    SHORT coefficients[5][5];
};
static_assert(sizeof(KernelSpec) == 54);

// The kernel of a filter number (every number the table does not list selects its last row);
// answers its size, 3 or 5. The 3 x 3 kernels start at row 0, column 0.
int KernelSpecForFilter(int filter, KernelSpec* spec);

// Runs the filter's kernel with the 24-bit routines when pixelBits is 24, else with the 8-bit
// ones; each refuses an image of another depth, so that a 24-bit routine never walks a
// narrower image's rows. Answers as the routine does.
VeloqErrorCode ApplyKernelFilter(StatusControlBlock* status, MemoryHandle image,
                                 MemoryHandle* result, int pixelBits, int filter);

// The routines: each answers VE_SUCCESS with a filtered copy of the image in *result (owned by the
// caller; 8-bit images are filtered as grey values and keep their colour table), else null
// there and: VE_INVALID_PARAMETER for a null argument, an image of another depth, fewer rows than
// the kernel, a compressed or unreadable image, a divisor of 0 or a 3 x 3 start outside the grid
// (0..2); VE_OUT_OF_MEMORY when memory runs out; VE_CANCELLED when stopped. Progress: a start
// report, one report before each row, an end report.
VeloqErrorCode Apply3x3To8Bpp(StatusControlBlock* status, MemoryHandle image, MemoryHandle* result,
                              const KernelSpec* spec, int startRow, int startColumn);
VeloqErrorCode Apply3x3To24Bpp(StatusControlBlock* status, MemoryHandle image, MemoryHandle* result,
                               const KernelSpec* spec, int startRow, int startColumn);
VeloqErrorCode Apply5x5To8Bpp(StatusControlBlock* status, MemoryHandle image, MemoryHandle* result,
                              const KernelSpec* spec);
VeloqErrorCode Apply5x5To24Bpp(StatusControlBlock* status, MemoryHandle image, MemoryHandle* result,
                               const KernelSpec* spec);
