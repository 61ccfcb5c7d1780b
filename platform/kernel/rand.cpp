// The original run-time library's rand/srand: a linear congruential generator with RAND_MAX
// 32767 and its state per thread. Exported from the platform library, these definitions come
// before the C library's in symbol look-up for every binary that links the platform.
#include <windows.h>

#include <cstdint>

namespace {
thread_local uint32_t t_seed = 1;
}

extern "C" void srand(unsigned int seed) noexcept
{
    t_seed = seed;
}

extern "C" int rand(void) noexcept
{
    t_seed = t_seed * 214013u + 2531011u;
    return static_cast<int>((t_seed >> 16) & 0x7FFF);
}
