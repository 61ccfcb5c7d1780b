#pragma once
// The kernel object behind a file handle, shared by the file and file-mapping functions.

#include "kernel/kernel_object.h"

#include <sys/types.h>

namespace kinemo::kernel {

class FileObject final : public KernelObject
{
  public:
    // Takes ownership of descriptor, already registered for share checks under (device, inode).
    FileObject(int descriptor, DWORD access, dev_t device, ino_t inode);
    ~FileObject() override;

    FileObject(const FileObject&) = delete;
    FileObject& operator=(const FileObject&) = delete;

    int descriptor() const { return m_descriptor; }
    bool can_read() const { return (m_access & GENERIC_READ) != 0; }
    bool can_write() const { return (m_access & GENERIC_WRITE) != 0; }
    bool is_pipe() const { return m_pipe; }
    void set_pipe(bool pipe) { m_pipe = pipe; }

  private:
    int m_descriptor;
    DWORD m_access;
    dev_t m_device;
    ino_t m_inode;
    bool m_pipe = false;
};

// A handle on the descriptor of a file this process has just created, which it takes: with
// access, and sharing nothing, so no other open joins it.
HANDLE insert_created_file(int descriptor, DWORD access);

} // namespace kinemo::kernel
