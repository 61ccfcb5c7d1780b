/*
 * Makes a folder list of the requested kind, null for an unknown kind and a thrown
 * VE_OUT_OF_MEMORY when allocation fails, and builds numbered entry names such as "Entry3".
 */
#include <shell/folder_list_factory.h>

#include <veloq_error.h>

#include <new>

std::unique_ptr<CFolderList> CreateFolderList(int kind)
{
    CFolderList* list = nullptr;
    if (kind == kFolderListFlagged)
        list = new (std::nothrow) CFlaggedFolderList(16);
    else if (kind == kFolderListPlain)
        list = new (std::nothrow) CFolderList(16);
    else
        return nullptr;
    if (!list)
        throw VE_OUT_OF_MEMORY;
    return std::unique_ptr<CFolderList>(list);
}

CString IndexedEntryName(int index)
{
    CString name;
    name.Format("Entry%d", index);
    return name;
}
