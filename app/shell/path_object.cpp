// The application's path object.
#include "shell/path_object.h"

#include <new>

CPathObject::~CPathObject()
{
    FreeOwned();
}

// Borrowed buffers are only forgotten, owned ones deleted. Either way the object ends up empty and
// owning nothing.
void CPathObject::FreeOwned()
{
    if (m_bOwnsBuffers)
        for (char*& buffer : m_pBuffers)
            delete[] buffer;
    for (char*& buffer : m_pBuffers)
        buffer = nullptr;
    m_bOwnsBuffers = false;
    m_nSize = 0;
}

// All or nothing: the three zero-filled buffers are made before the old ones go, so a failure
// leaves the object as it was.
bool CPathObject::AllocateBuffers(size_t size)
{
    if (size == 0)
        return false;
    char* made[3] = {};
    for (char*& buffer : made) {
        buffer = new (std::nothrow) char[size]();
        if (!buffer) {
            for (char* done : made)
                delete[] done;
            return false;
        }
    }
    FreeOwned();
    for (int i = 0; i < 3; ++i)
        m_pBuffers[i] = made[i];
    m_nSize = size;
    m_bOwnsBuffers = true;
    return true;
}

// The buffers stay the caller's to free. They must not be ones this object owns, since those are
// deleted first.
void CPathObject::SetBuffers(char* first, char* second, char* third, size_t size)
{
    FreeOwned();
    m_pBuffers[0] = first;
    m_pBuffers[1] = second;
    m_pBuffers[2] = third;
    m_nSize = size;
}

char* CPathObject::Buffer(int index) const
{
    return index >= 0 && index < 3 ? m_pBuffers[index] : nullptr;
}
