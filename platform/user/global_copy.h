#pragma once
// A copy of a global block of its own, for data handed to a reader who frees it: the clipboard's
// and the framework's data objects give out copies, never the block they keep.

#include <cstring>

#include "winbase.h"

namespace kinemo::user {

inline HGLOBAL copy_global_block(HGLOBAL from)
{
    const SIZE_T size = GlobalSize(from);
    const void* bytes = GlobalLock(from);
    if (!bytes && size != 0)
        return nullptr;
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
    if (copy && size != 0) {
        if (void* to = GlobalLock(copy)) {
            std::memcpy(to, bytes, size);
            GlobalUnlock(copy);
        } else {
            GlobalFree(copy);
            copy = nullptr;
        }
    }
    if (bytes)
        GlobalUnlock(from);
    return copy;
}

} // namespace kinemo::user
