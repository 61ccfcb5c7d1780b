// Critical sections: the struct holds a pointer to a recursive mutex owned by the layer.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

std::recursive_mutex& mutex_of(LPCRITICAL_SECTION section)
{
    if (section == nullptr || section->impl == nullptr) {
        // Using a section that was never initialised (or already deleted) is a programming
        // error the platform leaves undefined; stop with a clear message instead.
        std::fputs("kinemo: critical section used without InitializeCriticalSection\n", stderr);
        std::abort();
    }
    return *static_cast<std::recursive_mutex*>(section->impl);
}

} // namespace

extern "C" void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section)
{
    section->impl = new std::recursive_mutex;
}

extern "C" void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section)
{
    mutex_of(section).lock();
}

extern "C" BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION section)
{
    return mutex_of(section).try_lock() ? TRUE : FALSE;
}

extern "C" void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section)
{
    mutex_of(section).unlock();
}

extern "C" void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section)
{
    delete static_cast<std::recursive_mutex*>(section->impl);
    section->impl = nullptr;
}
