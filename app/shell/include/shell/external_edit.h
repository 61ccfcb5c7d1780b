#pragma once
// Editing frames in another program: each selected frame written as a PNG file into a private
// folder (0700), the editor (a setting; xdg-open unless set) started once per file with an
// argument vector, and the file watched. A write that ends with close, or a file renamed over
// the name, reads the picture back into its frame as one undo step; only files of the edit's
// own folder are read, links are not followed, and a picture that is not a sound PNG within
// the size limits leaves the frame as it was.

#include <afxwin.h>
#include <palisk.h>
#include <veloq_error.h>

#include <memory>
#include <string>
#include <vector>

class CFrameSet;

// The strip hears of an item (wParam its entry index, or -1 when its editor closed).
inline constexpr UINT WM_EDIT_ITEM_CHANGED = WM_USER + 4;
// The file watch of the shell room (wParam the watch's id).
inline constexpr UINT WM_EDIT_FILE_CHANGED = WM_USER + 5;
// How often a running editor is looked at.
inline constexpr UINT_PTR IDT_EXTERNAL_EDITOR = 6863;
inline constexpr UINT kEditorPollMilliseconds = 500;

// What a re-read picture may be: its pixels and its file's bytes.
inline constexpr uint64_t kEditedPictureMaxPixels = uint64_t(1) << 26;
inline constexpr uint64_t kEditedFileMaxBytes = uint64_t(1) << 30;

// The editor setting ("External Edit", "Editor"): a program name or path.
CString GetExternalEditor();
void SetExternalEditor(const char* editor);
// Whether the editor setting names a program that can be started: a path to an executable
// file, or a name found in an executable file of a PATH folder.
bool ExternalEditorAvailable();

// A command line that the platform splits back into exactly these arguments; empty when the
// program name cannot stand in one (a quote in it, or empty).
CString BuildCommandLine(const std::vector<std::string>& arguments);

// The picture of a file the edit wrote: a regular file (not a link) of at most
// kEditedFileMaxBytes, a PNG of at most kEditedPictureMaxPixels; the 24-bit image and 8-bit mask
// come back for the caller to free.
VeloqErrorCode ReadEditedPicture(const char* path, MemoryHandle* image, MemoryHandle* mask);

// The picture of such a file as the one frame of made, which takes format's settings; the
// picture is centred when its size differs.
VeloqErrorCode FrameFromEditedPicture(const CFrameSet& format, const char* path, CFrameSet* made);

// One file of an external edit: the window it tells and the entry it stands for.
class CFrameContainerItem
{
  public:
    enum ENotification : int
    {
        kChanged = 0,
        kSaved = 1,
        kClosed = 2,
        kRenamed = 3,
    };
    CFrameContainerItem(HWND notify, int entry) : m_hNotify(notify), m_nEntry(entry) {}

    // Changed or saved: WM_EDIT_ITEM_CHANGED with the entry; closed: with -1; else nothing.
    void OnChange(int notification);

    HWND m_hNotify = nullptr;
    int m_nEntry = -1;
    int m_nFrame = -1;
    CString m_strPath;
    UINT_PTR m_nWatch = 0;
    HANDLE m_hProcess = nullptr;
    bool m_bClosed = false;
};

// The files, watches and editors of one edit. Ending it stops the watches, removes the files
// and the folder and lets go of the editors, which keep running.
class CExternalEditSession
{
  public:
    CExternalEditSession() = default;
    ~CExternalEditSession();
    CExternalEditSession(const CExternalEditSession&) = delete;
    CExternalEditSession& operator=(const CExternalEditSession&) = delete;

    // Writes the frames, watches them and starts the editor on each; on failure nothing stays.
    VeloqErrorCode Start(HWND notify, CFrameSet& frames, const std::vector<int>& indices,
                         const CString& editor);
    void End();

    int GetCount() const { return static_cast<int>(m_items.size()); }
    CFrameContainerItem* GetItem(int entry);
    CFrameContainerItem* FindWatch(UINT_PTR watch);
    const CString& GetFolder() const { return m_strFolder; }
    // Whether the editor ends when its window closes (xdg-open hands the file on and ends).
    bool EditorTracksClose() const { return m_bTracksClose; }
    // Items whose editor has ended are marked closed and told; true when every item is closed.
    bool PollEditors();
    bool AllClosed() const;

  private:
    std::vector<std::unique_ptr<CFrameContainerItem>> m_items;
    CString m_strFolder;
    bool m_bTracksClose = false;
};
