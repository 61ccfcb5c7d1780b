// File mappings: a mapping object keeps its own descriptor of the file, and every view is a
// shared mmap of it, so that what one view writes the file and every later view holds.
#include "kernel/file.h"
#include "kernel/system_error.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kinemo::kernel {
namespace {

// Owns its duplicate descriptor and closes it on destruction. Views hold no reference to this
// object, because an mmap outlives the descriptor it was made from, so a view stays usable after
// the mapping handle is closed. Copying is deleted since two copies would close the same
// descriptor twice.
class FileMappingObject final : public KernelObject
{
  public:
    FileMappingObject(int descriptor, uint64_t size, bool writable)
        : descriptor(descriptor), size(size), writable(writable)
    {
    }
    ~FileMappingObject() override { close(descriptor); }

    FileMappingObject(const FileMappingObject&) = delete;
    FileMappingObject& operator=(const FileMappingObject&) = delete;

    const int descriptor;
    const uint64_t size;
    const bool writable;
};

// What UnmapViewOfFile needs of a view: the page-aligned start and length of the real mapping.
struct View
{
    void* start;
    size_t length;
};

// Keyed by the address handed to the caller, which is all that UnmapViewOfFile gets back.
struct ViewRegistry
{
    std::mutex lock;
    std::map<const void*, View> views;
};

ViewRegistry& view_registry()
{
    // Allocated once and never destroyed, so that views can still be unmapped while static
    // destructors run.
    static ViewRegistry* registry = new ViewRegistry;
    return *registry;
}

} // namespace
} // namespace kinemo::kernel

using namespace kinemo::kernel;

extern "C" HANDLE WINAPI CreateFileMappingA(HANDLE fileHandle, LPSECURITY_ATTRIBUTES, DWORD protect,
                                            DWORD sizeHigh, DWORD sizeLow, LPCSTR name)
{
    std::shared_ptr<FileObject> file = find_kernel_object_of<FileObject>(fileHandle);
    if (!file)
        return nullptr;
    if (name != nullptr || (protect != PAGE_READWRITE && protect != PAGE_READONLY)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool writable = protect == PAGE_READWRITE;
    // Read access is required even for a writable mapping, since mmap needs a descriptor open for
    // reading.
    if (!file->can_read() || (writable && !file->can_write())) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    struct stat status;
    if (fstat(file->descriptor(), &status) != 0) {
        SetLastError(error_from_errno(errno));
        return nullptr;
    }
    uint64_t fileSize = static_cast<uint64_t>(status.st_size);
    // The two halves form one 64-bit size: high 1 and low 0 give 4294967296. Zero means the file's
    // current size, so an empty file has nothing to map and is refused below.
    uint64_t size = (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow;
    if (size == 0)
        size = fileSize;
    if (size == 0) {
        SetLastError(ERROR_FILE_INVALID);
        return nullptr;
    }
    // Touching a mapped page wholly past the end of the file raises SIGBUS, so the file is first
    // grown to the mapping's size. A read-only mapping may not do that and fails instead.
    if (size > fileSize) {
        if (!writable) {
            SetLastError(ERROR_ACCESS_DENIED);
            return nullptr;
        }
        if (ftruncate(file->descriptor(), static_cast<off_t>(size)) != 0) {
            SetLastError(error_from_errno(errno));
            return nullptr;
        }
    }
    // The duplicate lets the caller close the file handle while the mapping lives on.
    int descriptor = fcntl(file->descriptor(), F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0) {
        SetLastError(error_from_errno(errno));
        return nullptr;
    }
    SetLastError(NO_ERROR);
    return insert_kernel_object(std::make_shared<FileMappingObject>(descriptor, size, writable));
}

extern "C" LPVOID WINAPI MapViewOfFile(HANDLE mappingHandle, DWORD access, DWORD offsetHigh,
                                       DWORD offsetLow, SIZE_T bytes)
{
    std::shared_ptr<FileMappingObject> mapping =
        find_kernel_object_of<FileMappingObject>(mappingHandle);
    if (!mapping)
        return nullptr;
    bool write = (access & FILE_MAP_WRITE) != 0;
    if (write && !mapping->writable) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    uint64_t offset = (static_cast<uint64_t>(offsetHigh) << 32) | offsetLow;
    // The first test keeps the subtraction from wrapping. With size 10000 and offset 8192, 1808
    // bytes remain, so a request for 2000 is refused.
    if (offset >= mapping->size || bytes > mapping->size - offset) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (bytes == 0)
        bytes = static_cast<SIZE_T>(mapping->size - offset);

    // mmap wants a page-aligned offset; the view answered may start inside the first page.
    uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
    // With 4096-byte pages, offset 5000 aligns down to 4096 and lead is 904. A request for 100
    // bytes then maps 1004, and the caller gets start + 904.
    uint64_t alignedOffset = offset - offset % page;
    size_t lead = static_cast<size_t>(offset - alignedOffset);
    size_t length = lead + bytes;
    void* start = mmap(nullptr, length, write ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED,
                       mapping->descriptor, static_cast<off_t>(alignedOffset));
    if (start == MAP_FAILED) {
        SetLastError(error_from_errno(errno));
        return nullptr;
    }
    void* view = static_cast<char*>(start) + lead;
    ViewRegistry& views = view_registry();
    std::lock_guard guard(views.lock);
    views.views[view] = View{start, length};
    return view;
}

// Only the exact address MapViewOfFile answered is accepted; a pointer into the middle of a view
// is not found.
extern "C" BOOL WINAPI UnmapViewOfFile(LPCVOID base)
{
    View view;
    {
        ViewRegistry& views = view_registry();
        std::lock_guard guard(views.lock);
        auto found = views.views.find(base);
        if (found == views.views.end())
            return fail(ERROR_INVALID_ADDRESS);
        view = found->second;
        // The entry goes before munmap: once the range is free, another thread's mmap may get the
        // same address, and a later erase would drop that new view's entry.
        views.views.erase(found);
    }
    if (munmap(view.start, view.length) != 0)
        return fail(error_from_errno(errno));
    return TRUE;
}
