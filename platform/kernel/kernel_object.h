#pragma once
// Kernel objects (files, mappings, processes …) behind HANDLE values of one table, so that
// CloseHandle and WaitForSingleObject serve every kind and a stale or foreign handle is refused.
// Every look-up answers a shared reference: an object closed by one thread stays alive until
// another thread's call on it returns.

#include <windows.h>

#include <memory>

namespace kinemo::kernel {

class KernelObject
{
  public:
    virtual ~KernelObject() = default;

    // WAIT_OBJECT_0 once signalled, WAIT_TIMEOUT, or WAIT_FAILED with the last-error set.
    // Objects that cannot be waited for refuse.
    virtual DWORD wait(DWORD milliseconds);
};

HANDLE insert_kernel_object(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> find_kernel_object(HANDLE handle);

// The object of handle when it is a T; otherwise null with ERROR_INVALID_HANDLE.
template <typename T> std::shared_ptr<T> find_kernel_object_of(HANDLE handle)
{
    std::shared_ptr<T> object = std::dynamic_pointer_cast<T>(find_kernel_object(handle));
    if (!object)
        SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

} // namespace kinemo::kernel
