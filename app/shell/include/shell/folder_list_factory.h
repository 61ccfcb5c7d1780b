#pragma once
// The kinds of folder lists and the names of numbered entries of stored lists.

#include <shell/folder_list.h>

#include <afxstr.h>

#include <cstdint>
#include <memory>

// The folder list of kind 8: a plain list with one more flag.
class CFlaggedFolderList : public CFolderList
{
  public:
    explicit CFlaggedFolderList(int capacityHint) : CFolderList(capacityHint) {}
    uint8_t m_bExtraFlag = 0;
};

inline constexpr int kFolderListFlagged = 8;
inline constexpr int kFolderListPlain = 9;

// Kind 8 a CFlaggedFolderList, kind 9 a CFolderList, any other none; throws VE_OUT_OF_MEMORY
// (102) when the list cannot be had.
std::unique_ptr<CFolderList> CreateFolderList(int kind);

// The profile name of entry index of a stored list: "Entry" and the index in decimal.
CString IndexedEntryName(int index);
