#pragma once
// The application's path object: three text buffers it may own, freed with it when it does.

#include <cstddef>

class CPathObject
{
  public:
    CPathObject() = default;
    ~CPathObject();
    CPathObject(const CPathObject&) = delete;
    CPathObject& operator=(const CPathObject&) = delete;

    // Three new buffers of size bytes each, emptied, owned by the object (the earlier ones it
    // owned are freed); false when size is 0 or memory is short, and nothing changes.
    bool AllocateBuffers(size_t size);
    // Three buffers of the caller's, which stay the caller's.
    void SetBuffers(char* first, char* second, char* third, size_t size);
    // Buffer 0, 1 or 2; null before any is set.
    char* Buffer(int index) const;
    size_t BufferSize() const { return m_nSize; }
    bool OwnsBuffers() const { return m_bOwnsBuffers; }

  private:
    void FreeOwned();

    char* m_pBuffers[3] = {};
    size_t m_nSize = 0;
    bool m_bOwnsBuffers = false;
};
