#pragma once
// An ordered list of image file paths behind a list box that shows each file's name: adding,
// removing and moving with wrap-around, as the new-animation wizard and the insert-from-files
// dialog use it. The list box holds only the names; the paths stay here, so nothing the list
// box carries can dangle.

#include <afxstr.h>
#include <windef.h>

#include <vector>

class CStringList;

class CFileListModel
{
  public:
    enum class Duplicates
    {
        kKeep,
        kSkip,
    };

    // Appends the paths in order (with kSkip, those already listed are left out); answers the
    // number appended.
    int Add(const CStringList& paths, Duplicates duplicates);
    int Add(const std::vector<CString>& paths, Duplicates duplicates);
    // Removes the item at index; answers the new selection: the item before when the last one
    // went, else the same index; -1 when the list is empty or the index outside.
    int Remove(int index);
    // Moves the item one place up (the first goes to the end) or down (the last goes to the
    // top); answers its new index, -1 outside.
    int MoveUp(int index);
    int MoveDown(int index);
    void Clear() { m_paths.clear(); }

    int GetCount() const { return static_cast<int>(m_paths.size()); }
    const CString& GetPath(int index) const { return m_paths[static_cast<size_t>(index)]; }
    const std::vector<CString>& Paths() const { return m_paths; }
    void CopyTo(CStringList* list) const;

    // Empties the list box and fills it with the names in order, then selects an item.
    void Fill(HWND listBox, int selection) const;

  private:
    std::vector<CString> m_paths;
};

// The part of a path after the last '/' (or '\').
CString FileNameOfPath(const CString& path);
