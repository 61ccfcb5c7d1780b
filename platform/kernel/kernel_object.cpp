/*
 * Maps HANDLE values to shared references through one table behind one mutex, created on first
 * use. Inserting stores a reference and answers the table's key as the HANDLE. A look-up copies
 * the reference out under the lock, and closing takes the entry out under the lock but drops its
 * reference afterwards. Waiting looks the object up first and then calls its virtual wait with the
 * lock released.
 */
#include "kernel/kernel_object.h"

#include "kernel/handle_table.h"
#include "kernel/system_error.h"

#include <mutex>

namespace kinemo::kernel {
namespace {

struct ObjectTable
{
    std::mutex lock;
    HandleTable<std::shared_ptr<KernelObject>> objects{HandleKind::KernelObject};
};

ObjectTable& object_table()
{
    // Never destroyed, so that handles closed by other libraries' exit code still work.
    static ObjectTable* table = new ObjectTable;
    return *table;
}

} // namespace

DWORD KernelObject::wait(DWORD)
{
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
}

HANDLE insert_kernel_object(std::shared_ptr<KernelObject> object)
{
    ObjectTable& table = object_table();
    std::lock_guard guard(table.lock);
    return reinterpret_cast<HANDLE>(table.objects.insert(std::move(object)));
}

std::shared_ptr<KernelObject> find_kernel_object(HANDLE handle)
{
    ObjectTable& table = object_table();
    std::lock_guard guard(table.lock);
    // This points into the table and holds only under the lock; the return value is copied before
    // the guard lets go.
    std::shared_ptr<KernelObject>* object = table.objects.find(reinterpret_cast<uintptr_t>(handle));
    return object ? *object : nullptr;
}

} // namespace kinemo::kernel

extern "C" BOOL WINAPI CloseHandle(HANDLE handle)
{
    using namespace kinemo::kernel;
    // Declared outside the locked block: a destructor that closes another handle would otherwise
    // lock the same non-recursive mutex twice.
    std::shared_ptr<KernelObject> object;
    {
        ObjectTable& table = object_table();
        std::lock_guard guard(table.lock);
        if (!table.objects.remove(reinterpret_cast<uintptr_t>(handle), &object))
            return fail(ERROR_INVALID_HANDLE);
    }
    // The object ends here, outside the table's lock, unless a call on another thread holds it.
    object.reset();
    return TRUE;
}

extern "C" DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    std::shared_ptr<kinemo::kernel::KernelObject> object =
        kinemo::kernel::find_kernel_object(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    // The local reference keeps the object alive throughout the wait, and other handles stay
    // usable meanwhile.
    return object->wait(milliseconds);
}
