/*
 * Keeps an ordered list of file paths and shows it in a list box by bare file name. The edits
 * change m_paths alone, so a caller has to run Fill again for the box to follow. Remove, MoveUp
 * and MoveDown return the index to select next, or -1, which can be passed to Fill.
 */
#include <dialogs/file_list.h>

#include <afxcoll.h>
#include <windows.h>

#include <algorithm>

CString FileNameOfPath(const CString& path)
{
    // ReverseFind gives -1 for a missing separator, so a path without one is returned whole from
    // position 0.
    const int slash = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
    return path.Mid(slash + 1);
}

int CFileListModel::Add(const std::vector<CString>& paths, Duplicates duplicates)
{
    int added = 0;
    for (const CString& path : paths) {
        // m_paths grows as the loop runs, so a path given twice in one call is caught too.
        if (duplicates == Duplicates::kSkip &&
            std::find(m_paths.begin(), m_paths.end(), path) != m_paths.end())
            continue;
        m_paths.push_back(path);
        ++added;
    }
    return added;
}

int CFileListModel::Add(const CStringList& paths, Duplicates duplicates)
{
    std::vector<CString> list;
    for (POSITION p = paths.GetHeadPosition(); p;)
        list.push_back(paths.GetNext(p));
    return Add(list, duplicates);
}

int CFileListModel::Remove(int index)
{
    if (index < 0 || index >= GetCount())
        return -1;
    m_paths.erase(m_paths.begin() + index);
    if (m_paths.empty())
        return -1;
    return index >= GetCount() ? GetCount() - 1 : index;
}

int CFileListModel::MoveUp(int index)
{
    if (index < 0 || index >= GetCount())
        return -1;
    // The first entry wraps to the end: [a, b, c] becomes [b, c, a] and the result is 2.
    if (index == 0) {
        std::rotate(m_paths.begin(), m_paths.begin() + 1, m_paths.end());
        return GetCount() - 1;
    }
    std::swap(m_paths[size_t(index)], m_paths[size_t(index - 1)]);
    return index - 1;
}

int CFileListModel::MoveDown(int index)
{
    if (index < 0 || index >= GetCount())
        return -1;
    // Rotating through reverse iterators wraps the last entry to the front: [a, b, c] becomes [c,
    // a, b].
    if (index == GetCount() - 1) {
        std::rotate(m_paths.rbegin(), m_paths.rbegin() + 1, m_paths.rend());
        return 0;
    }
    std::swap(m_paths[size_t(index)], m_paths[size_t(index + 1)]);
    return index + 1;
}

void CFileListModel::CopyTo(CStringList* list) const
{
    list->RemoveAll();
    for (const CString& path : m_paths)
        list->AddTail(path);
}

void CFileListModel::Fill(HWND listBox, int selection) const
{
    if (!listBox)
        return;
    SendMessageA(listBox, LB_RESETCONTENT, 0, 0);
    for (const CString& path : m_paths) {
        const CString name = FileNameOfPath(path);
        SendMessageA(listBox, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(name)));
    }
    SendMessageA(listBox, LB_SETCURSEL, WPARAM(selection), 0);
}
