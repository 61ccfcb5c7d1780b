/*
 * Lets the user edit selected frames in an outside program and brings each saved picture back into
 * the animation. A session writes one PNG per frame into a private folder, watches the files and
 * starts one editor process for each. A file change reaches the view as a message, is matched to
 * its item and posted again with the item's position; the view then reads the picture and replaces
 * the frame as an undoable edit. The document stays busy from the start of a session until it
 * ends, which happens when the tracked editors have closed or the user cancels.
 */
#include <shell/external_edit.h>

#include <shell/frame_export.h>
#include <shell/frame_strip_ids.h>
#include <shell/frame_strip_view.h>
#include <shell/strip_edit_commands.h>
#include <shell/undo_history.h>

#include "resources/strip_commands_ids.h"

#include <formats/module_image_block.h>
#include <formats/png_image_codec.h>

#include <model/frame.h>
#include <model/frame_set.h>
#include <model/placed_image.h>

#include <kinemo_desktop.h>
#include <kinemo_paths.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

constexpr const char kUnit[] = "external_edit.cpp";
constexpr char kSection[] = "External Edit";
constexpr char kDefaultEditor[] = "xdg-open";
constexpr int kPngType = 28;

// PNG stores numbers high byte first: 00 00 01 02 gives 258. Each byte is widened before the
// shift, since a first byte of 0x80 or more would otherwise be shifted into the sign bit of an
// int.
uint32_t BigEndian32(const BYTE* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

// The name part of a program path.
std::string ProgramName(const std::string& program)
{
    size_t slash = program.find_last_of('/');
    return slash == std::string::npos ? program : program.substr(slash + 1);
}

} // namespace

// Never returns an empty name: a missing application, a missing setting and a setting of blanks
// alone all give the default.
CString GetExternalEditor()
{
    CWinApp* app = AfxGetApp();
    CString editor =
        app ? app->GetProfileString(kSection, "Editor", kDefaultEditor) : CString(kDefaultEditor);
    editor.TrimLeft();
    editor.TrimRight();
    return editor.IsEmpty() ? CString(kDefaultEditor) : editor;
}

// Null is stored as empty text, which GetExternalEditor later turns into the default.
void SetExternalEditor(const char* editor)
{
    if (CWinApp* app = AfxGetApp())
        app->WriteProfileString(kSection, "Editor", editor ? editor : "");
}

// The whole setting is taken as one program name, so "editor -n" is looked for as a file with a
// space in its name. A name with a slash is tested as it stands; any other is searched for in the
// PATH folders.
bool ExternalEditorAvailable()
{
    const std::string program = static_cast<LPCSTR>(GetExternalEditor());
    auto executable = [](const std::string& path) {
        namespace fs = std::filesystem;
        // With an error code, a missing or unreadable path counts as not executable instead of
        // throwing.
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        constexpr fs::perms anyExec =
            fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
        return !error && fs::is_regular_file(status) &&
               (status.permissions() & anyExec) != fs::perms::none;
    };
    if (program.find('/') != std::string::npos)
        return executable(program);
    const char* path = std::getenv("PATH");
    if (path == nullptr)
        return false;
    const std::string folders(path);
    // For "/bin:/usr/bin" the rounds start at 0 and 5, and the next start, 14, lies past the
    // length of 13 and ends the loop. Empty entries are skipped, so the current folder is not
    // searched through them.
    for (size_t start = 0; start <= folders.size();) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        if (!folder.empty() && executable(folder + "/" + program))
            return true;
        start = end + 1;
    }
    return false;
}

// Joins the arguments into one line that Windows argument parsing splits back into the same
// pieces. An empty result means that there is no program name or that it holds a quote, which the
// program part has no way to escape.
CString BuildCommandLine(const std::vector<std::string>& arguments)
{
    if (arguments.empty() || arguments[0].empty() || arguments[0].find('"') != std::string::npos)
        return CString();
    // The program ends at the closing quote, without any backslash rule.
    std::string line = "\"" + arguments[0] + "\"";
    for (size_t i = 1; i < arguments.size(); ++i) {
        line += " \"";
        size_t backslashes = 0;
        // Backslashes are held back until the next character is known, because they need doubling
        // only before a quote. In a\"b the one backslash and the quote become three backslashes
        // and a quote, while in a\b the backslash stays single.
        for (char c : arguments[i]) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            if (c == '"') {
                // 2n + 1 backslashes and the quote: n backslashes and a literal quote.
                line.append(2 * backslashes + 1, '\\');
                line += '"';
            } else {
                line.append(backslashes, '\\');
                line += c;
            }
            backslashes = 0;
        }
        // Before the closing quote backslashes are doubled so that it still closes.
        line.append(2 * backslashes, '\\');
        line += '"';
    }
    return CString(line.c_str());
}

// Checks run from cheap to costly: the directory entry, the file size, the header, then the
// decoding. On success the image is set and the caller must free it; the mask may be null, and is
// the caller's too when it is not.
VeloqErrorCode ReadEditedPicture(const char* path, MemoryHandle* image, MemoryHandle* mask)
{
    if (!path || !*path || !image || !mask)
        return VE_INVALID_PARAMETER;
    *image = nullptr;
    *mask = nullptr;
    // A listing names the entry itself: a link is seen as one, never followed.
    WIN32_FIND_DATAA entry{};
    HANDLE find = ::FindFirstFileA(path, &entry);
    if (find == INVALID_HANDLE_VALUE)
        return VE_FILE_NOT_FOUND;
    ::FindClose(find);
    if (entry.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))
        return VE_FILE_OPEN;
    // Both halves are needed: a file of exactly 4 GiB has a low part of 0 and would pass a test of
    // that part alone.
    uint64_t bytes = uint64_t(entry.nFileSizeHigh) << 32 | entry.nFileSizeLow;
    if (bytes > kEditedFileMaxBytes)
        return VE_IMAGE_TOO_LARGE;
    // The header first: its size decides before any pixel is decoded.
    BYTE header[24] = {};
    HANDLE file = ::CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return VE_FILE_OPEN;
    DWORD got = 0;
    BOOL read = ::ReadFile(file, header, sizeof header, &got, nullptr);
    ::CloseHandle(file);
    // A PNG starts with 8 signature bytes, then a 4-byte chunk length and the name IHDR at offset
    // 12. Width follows at 16 and height at 20, so 24 bytes are enough to know the size.
    static const BYTE kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (!read || got < sizeof header || std::memcmp(header, kSignature, 8) != 0 ||
        std::memcmp(header + 12, "IHDR", 4) != 0)
        return VE_NOT_PNG;
    uint64_t width = BigEndian32(header + 16);
    uint64_t height = BigEndian32(header + 20);
    // The factors are 64-bit values below 2^32, so the product cannot wrap round and slip under
    // the limit. A zero side is refused with the same code.
    if (width == 0 || height == 0 || width * height > kEditedPictureMaxPixels)
        return VE_IMAGE_TOO_LARGE;
    CPngImageCodec codec;
    VeloqErrorCode code = codec.Open(path, StreamMode::Reading);
    if (code != VE_SUCCESS)
        return code;
    code = codec.ReadPng();
    if (code != VE_SUCCESS)
        return code;
    // The codec opens the file a second time, and an editor may have rewritten it since the header
    // was read. The pixel limit was checked against the header's size, so a picture of another
    // size is dropped.
    if (codec.GetWidth() != width || codec.GetHeight() != height) {
        codec.ReleaseImage();
        return VE_FILE_CORRUPTED;
    }
    *image = codec.TakeImage();
    *mask = codec.TakeMask();
    return *image ? VE_SUCCESS : VE_NO_IMAGE;
}

// The target set is emptied only once the picture has been read, so an unreadable file leaves it
// as it was.
VeloqErrorCode FrameFromEditedPicture(const CFrameSet& format, const char* path, CFrameSet* made)
{
    if (!made)
        return VE_INVALID_PARAMETER;
    MemoryHandle image = nullptr;
    MemoryHandle mask = nullptr;
    VeloqErrorCode code = ReadEditedPicture(path, &image, &mask);
    if (code != VE_SUCCESS)
        return code;
    // The picture becomes a frame of its own, centred when its size differs.
    made->DeleteAllFrames();
    made->CopySettingsFrom(format);
    CPlacedImage placed;
    placed.SetImageHandle(&image);
    if (mask)
        placed.SetMaskHandle(&mask);
    // The setters receive the address of each handle; one that is still set afterwards belongs to
    // this function and is freed here.
    if (image)
        PLK_GlobalFree(image, kUnit, __LINE__);
    if (mask)
        PLK_GlobalFree(mask, kUnit, __LINE__);
    CAnimFrame* frame = nullptr;
    code = made->InsertFrameFromPlacedImage(&placed, -1, 4, FALSE, FALSE, &frame);
    if (code != VE_SUCCESS)
        return code;
    return frame ? VE_SUCCESS : VE_NO_IMAGE;
}

// ---- The items and the session --------------------------------------------------------------

void CFrameContainerItem::OnChange(int notification)
{
    if (!m_hNotify)
        return;
    // A save carries the item's position, while a close or rename carries -1, which makes the view
    // ask whether all editors have closed. The message is posted, not sent, because PollEditors
    // calls this while looping over the items and the handler may end the session, which clears
    // them.
    if (notification == kChanged || notification == kSaved)
        ::PostMessageA(m_hNotify, WM_EDIT_ITEM_CHANGED, static_cast<WPARAM>(m_nEntry), 0);
    else if (notification == kClosed || notification == kRenamed)
        ::PostMessageA(m_hNotify, WM_EDIT_ITEM_CHANGED, static_cast<WPARAM>(-1), 0);
}

CExternalEditSession::~CExternalEditSession()
{
    End();
}

// Works in three rounds: write every file, watch every file, start every editor. A failure in any
// round calls End, so the files and watches made so far do not stay behind.
VeloqErrorCode CExternalEditSession::Start(HWND notify, CFrameSet& frames,
                                           const std::vector<int>& indices, const CString& editor)
{
    End();
    if (indices.empty())
        return VE_INVALID_PARAMETER;
    std::string program = static_cast<LPCSTR>(editor);
    if (program.empty() || program.find('"') != std::string::npos)
        return VE_INVALID_ARGUMENT;
    // xdg-open normally exits as soon as it has passed the file on, so its exit tells nothing
    // about the editor. Only the name part is compared, so a full path to it counts as well.
    m_bTracksClose = ProgramName(program) != kDefaultEditor;
    std::string folder = CreatePrivateFolder("kinemo-edit-");
    if (folder.empty())
        return VE_FILE_CREATE;
    m_strFolder = folder.c_str();
    ModuleImageBlock options;
    options.Reset(kPngType);
    CFilterCatalogue* catalogue = AppCatalogue();
    for (size_t k = 0; k < indices.size(); ++k) {
        // k must equal the item's place in m_items, since the posted messages carry it and GetItem
        // looks it up. Selected frames 2 and 5 become entries 0 and 1, with files frame3.png and
        // frame6.png.
        auto item = std::make_unique<CFrameContainerItem>(notify, static_cast<int>(k));
        item->m_nFrame = indices[k];
        item->m_strPath.Format("%s/frame%d.png", static_cast<LPCSTR>(m_strFolder), indices[k] + 1);
        VeloqErrorCode code =
            WriteFrameFile(catalogue, item->m_strPath, options, &frames, indices[k]);
        if (code != VE_SUCCESS) {
            End();
            return code;
        }
        m_items.push_back(std::move(item));
    }
    // Watching begins after the last file is written, so the session's own writes come before any
    // watch and are not meant to count as saves.
    for (auto& item : m_items) {
        item->m_nWatch = kinemo::shell::WatchFile(notify, WM_EDIT_FILE_CHANGED,
                                                  static_cast<LPCSTR>(item->m_strPath));
        if (!item->m_nWatch) {
            End();
            return VE_FILE_OPEN;
        }
    }
    // One editor per file, with the file as its one argument: nothing goes through a shell.
    for (auto& item : m_items) {
        CString line = BuildCommandLine({program, static_cast<LPCSTR>(item->m_strPath)});
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        // CreateProcessA wants a command line it may write to, so it gets a copy of its own.
        std::string buffer = static_cast<LPCSTR>(line);
        if (line.IsEmpty() || !::CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0,
                                                nullptr, nullptr, &startup, &process)) {
            End();
            return VE_LIBRARY_NOT_LOADED;
        }
        // The thread handle is not needed. The process handle is kept until End, because
        // PollEditors reads the exit code through it.
        if (process.hThread)
            ::CloseHandle(process.hThread);
        item->m_hProcess = process.hProcess;
    }
    return VE_SUCCESS;
}

// May be called repeatedly: handles are zeroed and the folder name emptied, so a second call finds
// nothing to do. Watches are stopped before the folder goes, so that removing the files is not
// taken for an edit.
void CExternalEditSession::End()
{
    for (auto& item : m_items) {
        if (item->m_nWatch)
            kinemo::shell::StopWatchingFile(item->m_nWatch);
        item->m_nWatch = 0;
        // The editor is the user's: it is let go, never ended.
        if (item->m_hProcess)
            ::CloseHandle(item->m_hProcess);
        item->m_hProcess = nullptr;
    }
    m_items.clear();
    if (!m_strFolder.IsEmpty())
        RemovePrivateFolder(static_cast<LPCSTR>(m_strFolder));
    m_strFolder.Empty();
}

CFrameContainerItem* CExternalEditSession::GetItem(int entry)
{
    return entry >= 0 && entry < GetCount() ? m_items[entry].get() : nullptr;
}

// Zero stands for no watch and is never matched, otherwise it would find an item whose watch has
// not been set.
CFrameContainerItem* CExternalEditSession::FindWatch(UINT_PTR watch)
{
    for (auto& item : m_items)
        if (watch != 0 && item->m_nWatch == watch)
            return item.get();
    return nullptr;
}

// m_bClosed is set before the notice goes out and skips the item in later rounds, so each editor's
// end is announced once.
bool CExternalEditSession::PollEditors()
{
    if (!m_bTracksClose)
        return false;
    for (auto& item : m_items) {
        if (item->m_bClosed || !item->m_hProcess)
            continue;
        DWORD exit = STILL_ACTIVE;
        if (::GetExitCodeProcess(item->m_hProcess, &exit) && exit != STILL_ACTIVE) {
            item->m_bClosed = true;
            item->OnChange(CFrameContainerItem::kClosed);
        }
    }
    return AllClosed();
}

// all_of is true for an empty list, so without the first test a session with no items would count
// as finished.
bool CExternalEditSession::AllClosed() const
{
    return !m_items.empty() && std::all_of(m_items.begin(), m_items.end(),
                                           [](const auto& item) { return item->m_bClosed; });
}

// ---- The strip's side -----------------------------------------------------------------------

void CFrameStripView::OnEditInExternalProgram()
{
    CAnimationDoc* document = GetAnimationDoc();
    if (!document || document->IsDocumentBusy() || IsExternalEditRunning())
        return;
    std::vector<int> selected;
    for (int i = 0; i < GetFrameCount(); ++i)
        if (m_selection.IsSelected(i))
            selected.push_back(i);
    if (selected.empty())
        return;
    auto session = std::make_shared<CExternalEditSession>();
    // The busy mark taken here is given back exactly once: below when the start fails, otherwise
    // in EndExternalEditSession.
    document->BeginDocumentBusy();
    VeloqErrorCode code =
        session->Start(m_hWnd, document->FrameSet(), selected, GetExternalEditor());
    if (code != VE_SUCCESS) {
        document->EndDocumentBusy();
        CString format;
        if (!format.LoadString(IDS_EDITOR_NOT_STARTED))
            format = "The frames could not be handed to the editor %s.";
        CString message;
        message.Format(format, static_cast<LPCSTR>(GetExternalEditor()));
        AfxMessageBox(message, MB_OK | MB_ICONSTOP);
        return;
    }
    m_pEditSession = session;
    // Without close tracking no timer runs, and the session goes on until something else ends it,
    // such as the cancel command.
    if (session->EditorTracksClose())
        SetTimer(IDT_EXTERNAL_EDITOR, kEditorPollMilliseconds, nullptr);
}

void CFrameStripView::OnUpdateEditInExternalProgram(CCmdUI* pCmdUI)
{
    CAnimationDoc* document = GetAnimationDoc();
    pCmdUI->Enable(!IsBusy() && document->HasExternalProgram() && !IsExternalEditRunning() &&
                   m_selection.CountSelected() > 0);
}

void CFrameStripView::OnCancelExternalEdit()
{
    if (!IsExternalEditRunning())
        return;
    // In-process clients are told and let go; their windows are not ours to close.
    for (EditEntry& entry : m_editEntries) {
        // Sent, not posted, so the client has handled the notice before its window is forgotten.
        if (entry.window && ::IsWindow(entry.window))
            ::SendMessageA(entry.window, WM_APP + 0xC3, 0, 0);
        entry.window = nullptr;
    }
    m_editEntries.clear();
    m_pEditClient = nullptr;
    EndExternalEditSession();
}

void CFrameStripView::OnUpdateCancelExternalEdit(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(IsExternalEditRunning());
}

void CFrameStripView::EndExternalEditSession()
{
    if (!m_pEditSession)
        return;
    KillTimer(IDT_EXTERNAL_EDITOR);
    // The member is emptied before the work starts, so a nested call returns at the top and the
    // busy mark is not given back twice.
    std::shared_ptr<CExternalEditSession> session = std::move(m_pEditSession);
    session->End();
    if (CAnimationDoc* document = GetAnimationDoc())
        document->EndDocumentBusy();
}

// wParam is the watch number. A late message from a session that has ended matches no item and is
// dropped.
LRESULT CFrameStripView::OnEditFileChanged(WPARAM wParam, LPARAM)
{
    if (m_pEditSession)
        if (CFrameContainerItem* item = m_pEditSession->FindWatch(static_cast<UINT_PTR>(wParam)))
            item->OnChange(CFrameContainerItem::kSaved);
    return 0;
}

LRESULT CFrameStripView::OnEditItemChanged(WPARAM wParam, LPARAM)
{
    if (!m_pEditSession)
        return 0;
    // The detour through a signed type brings back the -1 that OnChange packed into an unsigned
    // WPARAM.
    int entry = static_cast<int>(static_cast<LONG_PTR>(wParam));
    if (entry == -1) {
        if (m_pEditSession->AllClosed())
            EndExternalEditSession();
        return 0;
    }
    CFrameContainerItem* item = m_pEditSession->GetItem(entry);
    if (!item)
        return 0;
    // The session goes on after a refused picture, so the user can correct the file and save
    // again.
    VeloqErrorCode code = ApplyEditedFile(item->m_nFrame, item->m_strPath);
    if (code != VE_SUCCESS && code != VE_ALREADY_REPORTED) {
        CString format;
        if (!format.LoadString(IDS_EDITED_PICTURE_REFUSED))
            format = "The edited picture %s could not be read; the frame stays as it was.";
        CString message;
        message.Format(format, static_cast<LPCSTR>(item->m_strPath));
        AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
    }
    return 0;
}

void CFrameStripView::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == IDT_EXTERNAL_EDITOR) {
        // The return value is not needed here: each close also posts a message, and
        // OnEditItemChanged ends the session once all have closed.
        if (m_pEditSession)
            m_pEditSession->PollEditors();
        return;
    }
    CZoomView::OnTimer(nIDEvent);
}

// Builds the new frame in a set of its own first, so an unreadable picture returns before the
// document or its undo history is touched.
VeloqErrorCode CFrameStripView::ApplyEditedFile(int index, const CString& path)
{
    CAnimationDoc* document = GetAnimationDoc();
    if (!document)
        return VE_INVALID_PARAMETER;
    CFrameSet& frames = document->FrameSet();
    if (index < 0 || index >= frames.GetFrameCount())
        return VE_INVALID_PARAMETER;
    CFrameSet made;
    VeloqErrorCode code = FrameFromEditedPicture(frames, path, &made);
    if (code != VE_SUCCESS)
        return code;
    CAnimFrame* frame = made.GetFrame(0);
    // Delay and comment are taken over from the frame being replaced, since the edited file is
    // used only for its picture.
    frame->SetDelay(frames.GetFrameDelay(index));
    frame->SetComment(frames.GetFrameComment(index));
    code = RecordEdit(
        IDS_EDIT_APPLY_UNDO, IDS_EDIT_APPLY_UNDO_DESCRIPTION, kUndoOneFrame, EUndoMissing::GoOn,
        [&]() {
            // The new frame goes in before the old one comes out. With index 3 it lands at 3 and
            // pushes the old frame to 4, which is then deleted. A failed transfer returns before
            // the deletion, and a set of one frame is never empty in between.
            VeloqErrorCode moved = frames.TransferFrames(FALSE, index, &made, 0, 0);
            if (moved != VE_SUCCESS)
                return moved;
            return frames.DeleteFrame(index + 1);
        },
        index);
    if (code == VE_SUCCESS) {
        QueueRefresh(index, index, 2);
        AfterFramesEdited(-1);
    }
    return code;
}
