// The folder list of the folder-scanning dialogs: records, pending changes, the default folder
// and the walk over the folders' files.
#include "shell/folder_list.h"

#include "resources/shell_services_ids.h"
#include "shell/folder_scan_dialog.h"

#include <shell/app_services.h>

#include <afxwin.h>

#include <strings.h>

#include <cstring>
#include <new>
#include <vector>

namespace {

// A lone slash is kept, so the root stays a valid path: "a//" becomes "a" and "///" becomes "/".
void StripTrailingSlashes(CString& text)
{
    while (text.GetLength() > 1 && text[text.GetLength() - 1] == '/')
        text = text.Left(text.GetLength() - 1);
}

bool IsDotEntry(const char* name)
{
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// An empty or null ending matches nothing, so a caller can leave out one of two endings. Case is
// ignored.
bool EndsWith(const char* name, const char* ending)
{
    if (!ending || !*ending)
        return false;
    size_t length = std::strlen(name), tail = std::strlen(ending);
    return length >= tail && strcasecmp(name + length - tail, ending) == 0;
}

// Returns 0 with path set at the first match, otherwise 1 with path untouched. Files of a folder
// are tried before its subfolders, whose names are collected so that the find handle is closed
// before the recursion. The start has depth 0, and folders down to depth kFolderSearchDepth are
// searched.
int SearchFolder(const CString& folder, const char* firstEnding, const char* secondEnding,
                 bool recurse, int depth, CString& path)
{
    WIN32_FIND_DATAA entry{};
    HANDLE find = FindFirstFileA(folder + "/*", &entry);
    if (find == INVALID_HANDLE_VALUE)
        return 1;
    std::vector<CString> folders;
    int answer = 1;
    do {
        // In a do loop, continue jumps to the condition, so FindNextFileA still moves on to the
        // next entry.
        if (IsDotEntry(entry.cFileName) || (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            continue; // links are never followed, to files or folders
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (recurse && depth < kFolderSearchDepth)
                folders.push_back(folder + "/" + entry.cFileName);
        } else if (EndsWith(entry.cFileName, firstEnding) ||
                   EndsWith(entry.cFileName, secondEnding)) {
            path = folder + "/" + entry.cFileName;
            answer = 0;
        }
    } while (answer != 0 && FindNextFileA(find, &entry));
    FindClose(find);
    for (size_t i = 0; answer != 0 && i < folders.size(); ++i)
        answer = SearchFolder(folders[i], firstEnding, secondEnding, true, depth + 1, path);
    return answer;
}

// Whether the folder holds anything besides its own two entries.
bool FolderHasEntries(const CString& folder)
{
    WIN32_FIND_DATAA entry{};
    HANDLE find = FindFirstFileA(folder + "/*", &entry);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    bool found = false;
    do
        found = !IsDotEntry(entry.cFileName);
    while (!found && FindNextFileA(find, &entry));
    FindClose(find);
    return found;
}

} // namespace

CFolderList::CFolderList(int capacityHint, CFolderScanDlg* dialog)
    : m_nCapacityHint(capacityHint), m_pDialog(dialog)
{
}

CFolderList::~CFolderList()
{
    delete m_pOwned;
    RemoveAllRecords();
}

void CFolderList::SetOwnedObject(CObject* object)
{
    // Passing the object already held must not delete it; another pointer, null included, releases
    // the old one, since the list owns it.
    if (object != m_pOwned)
        delete m_pOwned;
    m_pOwned = object;
}

int CFolderList::AddRecord(const char* path, uint8_t include, uint8_t second)
{
    auto* record = new (std::nothrow) FolderRecord;
    if (!record)
        throw kFolderListError;
    record->path = path ? path : "";
    record->include = include;
    record->second = second;
    m_records.AddTail(record);
    return 1;
}

// The cursor m_position marks the record returned last, and null means the walk starts at the
// head. After the last record the call throws without moving the cursor.
FolderRecord* CFolderList::NextRecord()
{
    POSITION next = m_position;
    if (!next) {
        next = m_records.GetHeadPosition();
    } else {
        m_records.GetNext(next);
    }
    if (!next)
        throw kFolderListError;
    m_position = next;
    return static_cast<FolderRecord*>(m_records.GetAt(next));
}

FolderRecord* CFolderList::RecordAt(int index) const
{
    if (index < 0)
        return nullptr;
    POSITION position = m_records.FindIndex(index);
    return position ? static_cast<FolderRecord*>(m_records.GetAt(position)) : nullptr;
}

// With extend set, an index equal to the count appends one blank record and returns its empty
// path; for three records that is index 3. An index that still has no record throws.
CString CFolderList::GetFolderRecordPath(int index, int extend)
{
    if (extend && index >= m_records.GetCount())
        AddRecord("", 0, 0);
    FolderRecord* record = RecordAt(index);
    if (!record)
        throw kFolderListError;
    return record->path;
}

int CFolderList::RemoveRecordAt(int index)
{
    if (m_records.IsEmpty())
        return 0;
    POSITION position = index < 0 ? nullptr : m_records.FindIndex(index);
    if (!position)
        return 1;
    // A cursor left on the removed record would dangle; cleared, it makes NextRecord start again
    // at the head.
    if (position == m_position)
        m_position = nullptr;
    delete static_cast<FolderRecord*>(m_records.GetAt(position));
    m_records.RemoveAt(position);
    return 1;
}

int CFolderList::RemoveAllRecords()
{
    while (!m_records.IsEmpty())
        delete static_cast<FolderRecord*>(m_records.RemoveHead());
    m_position = nullptr;
    return 1;
}

namespace {

// A name waiting in the opposite queue is cancelled instead of queued: adding "a" and then
// removing it leaves both queues without it. Returns 0 only for a null name.
int QueueName(CStringList& queue, CStringList& opposite, const char* name)
{
    if (!name)
        return 0;
    if (POSITION waiting = opposite.Find(name)) {
        opposite.RemoveAt(waiting);
        return 1;
    }
    queue.AddTail(name);
    return 1;
}

} // namespace

int CFolderList::QueueAdded(const char* name)
{
    return QueueName(m_added, m_removed, name);
}

int CFolderList::QueueRemoved(const char* name)
{
    return QueueName(m_removed, m_added, name);
}

void CFolderList::ClearQueues()
{
    m_added.RemoveAll();
    m_removed.RemoveAll();
}

// Takes one name off the removal queue and copies the data of its record, so the record must still
// be in the list when this is called. An already empty queue also gives VE_SUCCESS, with last set
// to 1 and path left alone.
VeloqErrorCode CFolderList::NextRemoved(CString& path, uint8_t* include, uint8_t* second, int* last)
{
    if (m_removed.IsEmpty()) {
        if (last)
            *last = 1;
        return VE_SUCCESS;
    }
    if (m_records.IsEmpty())
        return VE_NO_IMAGE;
    CString name = m_removed.GetHead();
    for (POSITION position = m_records.GetHeadPosition(); position;) {
        auto* record = static_cast<FolderRecord*>(m_records.GetNext(position));
        if (!record)
            throw VE_NO_IMAGE;
        if (record->path == name) {
            path = record->path;
            if (include)
                *include = record->include;
            if (second)
                *second = record->second;
            break;
        }
    }
    m_removed.RemoveHead();
    if (last)
        *last = m_removed.IsEmpty() ? 1 : 0;
    return VE_SUCCESS;
}

// A record marked as default wins. Otherwise the folder is a sibling of the working folder: with
// "/home/work" and the name "scans", Left(slash + 1) gives "/home/" and the result is
// "/home/scans", created if missing. The result is empty when no such folder can be named or made.
void CFolderList::GetDefaultFolder(CString& folder)
{
    folder.Empty();
    for (POSITION position = m_records.GetHeadPosition(); position;) {
        auto* record = static_cast<FolderRecord*>(m_records.GetNext(position));
        if (record && record->isDefault) {
            folder = record->path;
            break;
        }
    }
    if (folder.IsEmpty()) {
        CString working = GetAppServices() ? GetAppServices()->GetWorkingFolder() : CString();
        int slash = working.ReverseFind('/');
        CString name = m_pDialog ? m_pDialog->GetDefaultSubFolderName() : CString();
        if (slash < 0 || name.IsEmpty())
            return;
        folder = working.Left(slash + 1) + name;
        DWORD attributes = GetFileAttributesA(folder);
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            if (!CreateDirectoryA(folder, nullptr))
                folder.Empty();
        } else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            folder.Empty(); // a file of that name stands in the way
        }
    }
    StripTrailingSlashes(folder);
}

// A null or missing path gives 0 silently, a read-only folder gives 0 with a message.
int CFolderList::CheckFolderWritable(const char* path)
{
    DWORD attributes = path ? GetFileAttributesA(path) : INVALID_FILE_ATTRIBUTES;
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return 0;
    // The kernel marks what this user cannot write as read-only.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && (attributes & FILE_ATTRIBUTE_READONLY)) {
        CString text;
        text.Format(CString(MAKEINTRESOURCE(IDS_FOLDER_NOT_WRITABLE)), path);
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    return 1;
}

// Returns true when ScanFolder stopped the walk by answering false, and false when the walk
// reached the end. Records that are not included, have no path or name an empty folder are
// skipped. The position is local, so the cursor of NextRecord is not disturbed.
bool CFolderList::EnumerateFolders(LPARAM first, LPARAM second)
{
    for (POSITION position = m_records.GetHeadPosition(); position;) {
        auto* record = static_cast<FolderRecord*>(m_records.GetNext(position));
        if (!record || !record->include || record->path.IsEmpty())
            continue;
        CString folder = record->path;
        StripTrailingSlashes(folder);
        if (!FolderHasEntries(folder))
            continue;
        if (m_pDialog && !m_pDialog->ScanFolder(folder, first, second))
            return true;
    }
    return false;
}

// Answers as SearchFolder does, 0 for a match and 1 for none; a null or empty folder counts as
// none.
int CFolderList::FindFileWithEnding(const char* folder, const char* firstEnding,
                                    const char* secondEnding, bool recurse, CString& path)
{
    if (!folder || !*folder)
        return 1;
    CString start = folder;
    StripTrailingSlashes(start);
    return SearchFolder(start, firstEnding, secondEnding, recurse, 0, path);
}
