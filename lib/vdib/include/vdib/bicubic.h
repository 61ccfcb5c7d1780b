#pragma once
// Scaling of 8-bit grey and 24-bit images by two-dimensional cubic convolution (a = -1) in 16.16
// fixed point. Samples are carried in sixteenths; results are clamped to 0..255. 8-bit images are
// read as grey levels (their palette is ignored) and come back with a grey ramp.
//
// Answers VE_SUCCESS with a new image in *result (owned by the caller), else null there and:
// VE_INVALID_PARAMETER for a null argument, a zero width or height or an unreadable image;
// VE_OUT_OF_MEMORY when memory runs out; VE_NOT_BMP for a compressed image or one of neither 8 nor
// 24 bits; VE_CANCELLED when the callback stops the work. Progress: one report before each output
// row (total = new height), no start or end report.

#include <palisk.h>
#include <veloq_error.h>
#include <windef.h>

class StatusControlBlock;

// BicubicResizeMmx when mmx is set, else BicubicResize.
VeloqErrorCode BicubicResizeDib(StatusControlBlock* status, MemoryHandle image,
                                MemoryHandle* result, WORD width, WORD height, BOOL mmx);

// The plain kernel, in 64-bit integers.
VeloqErrorCode BicubicResize(StatusControlBlock* status, MemoryHandle image, MemoryHandle* result,
                             WORD width, WORD height);

// The lane form of the kernel: the fraction halved and every difference doubled into a
// high-half multiply, four lanes per pixel. It may differ from BicubicResize by one.
VeloqErrorCode BicubicResizeMmx(StatusControlBlock* status, MemoryHandle image,
                                MemoryHandle* result, WORD width, WORD height);
