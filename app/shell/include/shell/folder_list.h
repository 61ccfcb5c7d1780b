#pragma once
// The folders a folder-scanning dialog keeps, each with three flags, two queues of pending
// additions and removals, and the search and scan of the folders' files.
//
// The list reports a missing record or a failed allocation by throwing kFolderListError, and
// inconsistent queues by throwing VE_NO_IMAGE (110); its callers catch them.

#include <afxcoll.h>
#include <afxstr.h>
#include <veloq_error.h>

#include <cstdint>

class CFolderScanDlg;

struct FolderRecord
{
    CString path;
    uint8_t include = 0; // the folder's files are scanned
    uint8_t second = 0;
    uint8_t isDefault = 0; // the dialog's default folder
};

inline constexpr VeloqErrorCode kFolderListError = VE_SUCCESS;

// Folders deeper than this below the one searched are not entered.
inline constexpr int kFolderSearchDepth = 16;

class CFolderList
{
  public:
    // The scanning dialog supplies the default sub-folder's name and the scan routine; without
    // one there is neither.
    explicit CFolderList(int capacityHint, CFolderScanDlg* dialog = nullptr);
    virtual ~CFolderList();
    CFolderList(const CFolderList&) = delete;
    CFolderList& operator=(const CFolderList&) = delete;

    // An object the list owns and deletes; the previous one is deleted.
    void SetOwnedObject(CObject* object);

    int AddRecord(const char* path, uint8_t include, uint8_t second);
    // The record after the iteration position, the head after a restart; throws when none.
    FolderRecord* NextRecord();
    void RestartIteration() { m_position = nullptr; }
    // The path at index; past the end with extend set an empty record is appended first.
    // Throws when there is no record at the index.
    CString GetFolderRecordPath(int index, int extend);
    int RemoveRecordAt(int index);
    int RemoveAllRecords();
    int GetRecordCount() const { return m_records.GetCount(); }
    // The record at index, null past the end.
    FolderRecord* RecordAt(int index) const;

    // A name waiting in the opposite queue is taken out of it instead.
    int QueueAdded(const char* name);
    int QueueRemoved(const char* name);
    void ClearQueues();
    int AddedCount() const { return m_added.GetCount(); }
    int RemovedCount() const { return m_removed.GetCount(); }
    // The head of the removed queue with its record's flags; last is set once the queue is
    // empty. 110 when there are no records; throws 110 when a slot holds no record.
    VeloqErrorCode NextRemoved(CString& path, uint8_t* include, uint8_t* second, int* last);

    // The first default record's path, else the working folder's sub-folder of the dialog's
    // name (made when missing; empty when it cannot be made), without a trailing '/'.
    void GetDefaultFolder(CString& folder);
    // 0 when nothing of that name exists, or (after a message) when it is a folder that cannot
    // be written; 1 otherwise.
    int CheckFolderWritable(const char* path);
    // Each included folder with a file in it goes to the dialog's scan routine with the two
    // values; true when a scan asked to stop.
    bool EnumerateFolders(LPARAM first, LPARAM second);

    // Searches folder (with recurse its sub-folders too, at most kFolderSearchDepth deep, links
    // never followed) for a file whose name ends with one of the two texts, without regard to
    // case: 0 and its path when one is found, 1 otherwise.
    static int FindFileWithEnding(const char* folder, const char* firstEnding,
                                  const char* secondEnding, bool recurse, CString& path);

  private:
    CObject* m_pOwned = nullptr;
    CPtrList m_records{10};
    int m_nCapacityHint = 10;
    POSITION m_position = nullptr;
    CStringList m_added{10};
    CStringList m_removed{10};
    CString m_strText;
    CFolderScanDlg* m_pDialog = nullptr;
};
