#pragma once
// The common entry of the two scalers.

#include <palisk.h>
#include <veloq_error.h>
#include <windef.h>

class StatusControlBlock;

// BicubicResizeDib (with mmx) when bicubic is non-zero, else ResampleDib; their answers.
VeloqErrorCode ResizeDib(StatusControlBlock* status, MemoryHandle image, MemoryHandle* result,
                         WORD width, WORD height, BOOL bicubic, BOOL mmx);
