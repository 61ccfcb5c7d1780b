#pragma once
// What the processor offers the image routines' fast paths.

// True when the processor runs MMX instructions (asked through CPUID); false off x86.
bool IsMmxAvailable();

// True when the processor and the system run AVX2 instructions; false off x86.
bool IsAvx2Available();
