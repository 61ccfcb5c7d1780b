#include <vdib/cpu_features.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

bool IsMmxAvailable()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0)
        return false;
    return (edx & bit_MMX) != 0;
#else
    return false;
#endif
}

bool IsAvx2Available()
{
#if defined(__x86_64__) || defined(__i386__)
    // The compiler's check asks the system too, so that the wide registers are saved.
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}
