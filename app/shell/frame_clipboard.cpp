// The frame strip's edit commands: Copy, the three Pastes, Cut and Delete, with the data source
// that offers copied frames and the clipboard host of the formats' readers.
#include <shell/frame_clipboard.h>

#include <shell/animation_doc.h>
#include <shell/animation_files.h>
#include <shell/document_ids.h>
#include <shell/frame_dnd.h>
#include <shell/frame_export.h>
#include <shell/frame_strip_ids.h>
#include <shell/frame_strip_view.h>
#include <shell/kinemo_app.h>
#include <shell/main_frame.h>
#include <shell/shell_utilities.h>

#include "resources/frame_clipboard_ids.h"

#include <clipboard/clip_formats.h>
#include <formats/catalogue_services.h>
#include <formats/module_image_block.h>

#include <model/image_services.h>

#include <model/frame.h>
#include <model/layer.h>

#include <afxole.h>
#include <palisk.h>
#include <shellapi.h>
#include <windows.h>
#include <winprocessenv.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kUnit = "frame_clipboard.cpp";

// The application's side of the readers: its main window, profile and file readers.
class CShellClipboardHost : public IClipboardHost
{
  public:
    HDC GetMainWindowDC() override
    {
        CWnd* main = AfxGetMainWnd();
        // Null when there is no main window yet. A DC from here has to go back through
        // ReleaseMainWindowDC.
        return main != nullptr && main->m_hWnd != nullptr ? ::GetDC(main->m_hWnd) : nullptr;
    }
    void ReleaseMainWindowDC(HDC dc) override
    {
        CWnd* main = AfxGetMainWnd();
        ::ReleaseDC(main != nullptr ? main->m_hWnd : nullptr, dc);
    }
    int GetProfileInt(const char* section, const char* entry, int defaultValue) override
    {
        CWinApp* app = AfxGetApp();
        return app != nullptr ? int(app->GetProfileInt(section, entry, defaultValue))
                              : defaultValue;
    }
    int FileTypeOfName(const char* path) override
    {
        CKinemoApp* app = GetKinemoApp();
        return app != nullptr ? ::FileTypeOfName(&app->Catalogue(), path, 0) : 0;
    }
    VeloqErrorCode ReadFileOfType(int type, const char* path, CFrameSet* target) override
    {
        CKinemoApp* app = GetKinemoApp();
        // A local copy, because ReadAnimation takes the type by address and the caller's value
        // should stay as it is.
        int chosen = type;
        return ReadAnimation(app != nullptr ? &app->Catalogue() : nullptr, path, nullptr, target,
                             &chosen, 0, 0, 0, true);
    }
};

std::unique_ptr<CFrameDataSource>& ClipboardSourceSlot()
{
    // The holder itself is never deleted, so no source is destroyed during static destruction at
    // exit. ReleaseClipboardSource is the way to let go of the source earlier.
    static std::unique_ptr<CFrameDataSource>* slot = new std::unique_ptr<CFrameDataSource>;
    return *slot;
}

// The document's strips, this one among them.
template <class Visit> void ForEachStrip(CAnimationDoc* document, Visit visit)
{
    POSITION position = document->GetFirstViewPosition();
    // A document can have other kinds of views; the cast leaves them out.
    while (position)
        if (auto* strip = dynamic_cast<CFrameStripView*>(document->GetNextView(position)))
            visit(strip);
}

// The range first .. first + count - 1 becomes the selection, its first frame current.
void SelectOnly(CFrameSelection& selection, int first, int count)
{
    selection.SelectIndexOrAll(-1, 0);
    // Both ends of the range are included, hence the minus one: first 4 and count 3 select 4 to 6.
    // FlushChanges comes last, when range, current frame and anchor agree.
    selection.SetRange(first, first + count - 1, 1);
    selection.SetCurrent(first);
    selection.SetAnchor(first);
    selection.FlushChanges();
}

// After frames came or went: every strip lays out its row again, the panes follow.
template <class Strip> void RelayoutStrips(CAnimationDoc* document, Strip* active)
{
    ForEachStrip(document, [](CFrameStripView* strip) {
        strip->UpdateStripLayout();
        strip->Invalidate(FALSE);
    });
    document->RefreshStatusPanes(active);
}

// A frame index after the frames at removed (ascending) left: down by one for each before it,
// the previous frame when its own goes.
int FollowRemoval(int index, const std::vector<int>& removed)
{
    if (index < 0)
        return index;
    // Walks from the highest removed index down, so each comparison uses a result already lowered
    // by the later ones. For index 5 with 1, 3 and 5 removed it goes 5, 4, 3, 2, and position 2
    // now holds old frame 4. Index 0 stays 0 even when its frame goes.
    int result = index;
    for (auto it = removed.rbegin(); it != removed.rend(); ++it)
        if (*it < result || (*it == result && result > 0))
            --result;
    return result;
}

} // namespace

// Can be called before any clipboard work, as often as needed: a host or format already set is
// left alone. The host is static because its address is handed out and must stay valid.
void EnsureClipboardServices()
{
    static CShellClipboardHost host;
    if (GetClipboardHost() == nullptr)
        SetClipboardHost(&host);
    for (int which = 0; which < kPrivateClipFormatCount; ++which)
        if (GetPrivateClipFormat(which) == 0)
            SetPrivateClipFormat(which, ::RegisterClipboardFormatA(kPrivateClipFormatNames[which]));
}

// Names the one storage medium used for a format. OfferFormats and OnRenderData both ask here, so
// what is offered matches what is delivered.
DWORD ClipMediumOf(UINT format)
{
    if (format == CF_BITMAP)
        return TYMED_GDI;
    if (format == CF_METAFILEPICT)
        return TYMED_MFPICT;
    return TYMED_HGLOBAL;
}

std::vector<UINT> PasteFormatOrder()
{
    // The private formats need their numbers before the list is built. The order is the
    // preference: FirstPasteFormat takes the first one available, so the program's own formats win
    // over bitmaps, and files come last.
    EnsureClipboardServices();
    return {GetPrivateClipFormat(CLIP_DOCUMENT),
            GetPrivateClipFormat(CLIP_FRAME_LIST),
            GetPrivateClipFormat(CLIP_CANVAS_B),
            GetPrivateClipFormat(CLIP_CANVAS_A),
            GetPrivateClipFormat(CLIP_IMAGE_MASK),
            CF_DIB,
            CF_BITMAP,
            CF_METAFILEPICT,
            CF_HDROP};
}

std::vector<UINT> DropFormatOrder()
{
    std::vector<UINT> order = PasteFormatOrder();
    // Puts the two image formats just before CF_HDROP, so the file list stays the last resort for
    // drops too.
    order.insert(order.end() - 1, {ClipMimeFormat(kClipMimeGif), ClipMimeFormat(kClipMimePng)});
    return order;
}

UINT FirstPasteFormat()
{
    for (UINT format : PasteFormatOrder())
        if (format != 0 && ::IsClipboardFormatAvailable(format))
            return format;
    return 0;
}

// ---- the data source ----

CFrameDataSource::CFrameDataSource() = default;

CFrameDataSource::~CFrameDataSource()
{
    // The offers are withdrawn first, before the frames and the rendered block behind them go
    // away.
    Empty();
    if (m_pFrames)
        m_pFrames->DeleteAllFrames();
    if (m_hRendered != nullptr)
        PLK_GlobalFree(m_hRendered, kUnit, __LINE__);
}

CFrameStripView* CFrameDataSource::GetSourceView() const
{
    return m_pDropSource ? m_pDropSource->m_pSourceView : nullptr;
}

void CFrameDataSource::SetDropSource(std::unique_ptr<CFrameDropSource> source)
{
    m_pDropSource = std::move(source);
}

// Copies the selected frames so that later edits to the document do not change what is offered.
// The copy is built aside and stored at the end; on an error or a cancel m_pFrames stays empty.
// With nothing selected the call succeeds with an empty set, which OfferFormats refuses.
VeloqErrorCode CFrameDataSource::CacheFrames(const CFrameSet& frames,
                                             const CFrameSelection& selection,
                                             ProgressRecord* progress)
{
    m_pFrames.reset();
    auto copy = std::make_unique<CFrameSet>();
    if (VeloqErrorCode code = copy->CopySettingsFrom(frames); code != VE_SUCCESS)
        return code;
    if (progress != nullptr) {
        progress->SetSteps(selection.CountSelected());
        progress->SetStep(0);
    }
    // Bounded by both counts, so neither the frame set nor the selection is read past its end if
    // they differ for a moment.
    for (int i = 0; i < frames.GetFrameCount() && i < selection.GetCount(); ++i) {
        if (!selection.IsSelected(i))
            continue;
        if (progress != nullptr) {
            // A nonzero answer means the user cancelled. It is checked before each copy, so no
            // further frame is copied after that.
            if (progress->Update() != 0)
                return VE_CANCELLED;
            progress->SetStep(progress->GetStep() + 1);
        }
        if (VeloqErrorCode code = copy->AppendCopyOfFrame(frames.GetFrame(i)); code != VE_SUCCESS)
            return code;
    }
    m_pFrames = std::move(copy);
    return VE_SUCCESS;
}

// Promises the formats without producing data: DelayRenderData makes OLE come back through
// OnRenderData when a receiver asks for one. CacheFrames must have run first, and the source has
// to outlive the offer.
VeloqErrorCode CFrameDataSource::OfferFormats(bool onClipboard)
{
    if (GetFrameCount() == 0)
        return VE_NO_IMAGE;
    EnsureClipboardServices();
    // Clears earlier offers, so a source used again does not list a format twice or keep CF_HDROP
    // from a drag.
    Empty();
    std::vector<UINT> formats{GetPrivateClipFormat(CLIP_DOCUMENT),
                              GetPrivateClipFormat(CLIP_FRAME_LIST), UINT(CF_DIB), UINT(CF_BITMAP),
                              UINT(CF_METAFILEPICT)};
    // A drag also offers the frames as files, for other programs that take files.
    if (!onClipboard)
        formats.push_back(UINT(CF_HDROP));
    for (UINT format : formats) {
        FORMATETC etc{CLIPFORMAT(format), nullptr, DVASPECT_CONTENT, -1, ClipMediumOf(format)};
        DelayRenderData(CLIPFORMAT(format), &etc);
    }
    m_bOnClipboard = onClipboard;
    if (onClipboard)
        SetClipboard();
    return VE_SUCCESS;
}

// Produces the frames in one format. On success the new handle belongs to the caller; on failure
// it stays null. Apart from the document format, each request is rendered afresh.
VeloqErrorCode CFrameDataSource::Render(UINT format, HANDLE* handle)
{
    *handle = nullptr;
    if (GetFrameCount() == 0)
        return VE_NO_IMAGE;
    if (format == GetPrivateClipFormat(CLIP_DOCUMENT)) {
        // Rendered once and kept: every request gets a block of its own.
        if (!m_bRendered) {
            CClipDocumentFormat writer;
            if (VeloqErrorCode code = writer.Write(m_pFrames.get()); code != VE_SUCCESS)
                return code;
            m_hRendered = writer.TakeBlock();
            m_bRendered = true;
        }
        *handle = PLK_CopyToGlobal(m_hRendered, kUnit, __LINE__);
        return *handle != nullptr ? VE_SUCCESS : VE_OUT_OF_MEMORY;
    }
    if (format == CF_HDROP)
        return RenderFileList(handle);
    std::unique_ptr<CClipFormat> writer(CreateClipFormat(format));
    // CreateClipFormat has no writer for this format.
    if (!writer)
        return VE_INVALID_PARAMETER;
    if (VeloqErrorCode code = writer->Write(m_pFrames.get()); code != VE_SUCCESS)
        return code;
    *handle = writer->TakeData();
    return *handle != nullptr ? VE_SUCCESS : VE_OUT_OF_MEMORY;
}

VeloqErrorCode CFrameDataSource::RenderFileList(HANDLE* handle)
{
    // Each request writes the frames anew into a folder of its own inside the process's.
    char folder[MAX_PATH] = {};
    // An empty root means no temporary folder could be made, and the request fails before any
    // frame is written.
    const std::string& root = DragFileRoot();
    if (root.empty() || !KinemoCreatePrivateFolder(root.c_str(), "drag-", folder, sizeof folder))
        return VE_FILE_CREATE;
    ModuleImageBlock options;
    options.Reset(kDragFileType);
    std::vector<std::string> files;
    for (int i = 0; i < GetFrameCount(); ++i) {
        char name[32];
        // Numbers start at 1 and have at least three digits: frame_001.png, and frame_1000.png
        // past 999. Names therefore sort in frame order up to 999.
        std::snprintf(name, sizeof name, "/frame_%03d.png", i + 1);
        files.push_back(folder + std::string(name));
        VeloqErrorCode code =
            WriteFrameFile(AppCatalogue(), files.back().c_str(), options, m_pFrames.get(), i);
        if (code != VE_SUCCESS)
            return code;
    }
    // The pointers are gathered after all strings are in place. Taken earlier, they could dangle
    // when the vector grew and moved its strings.
    std::vector<const char*> names;
    for (const std::string& file : files)
        names.push_back(file.c_str());
    *handle =
        KinemoMakeDropFiles(names.data(), static_cast<UINT>(names.size()), POINT{0, 0}, FALSE);
    return *handle != nullptr ? VE_SUCCESS : VE_OUT_OF_MEMORY;
}

const std::string& CFrameDataSource::DragFileRoot()
{
    // Private to the user, made at first use and removed with everything in it at exit.
    struct Root
    {
        std::string path;
        Root()
        {
            char temp[MAX_PATH] = {};
            char made[MAX_PATH] = {};
            // GetTempPathA returns 0 on failure and the size it needs when the buffer is too
            // small, so both ends are checked. If this fails, the path stays empty for the rest of
            // the process, since the static is built once.
            DWORD length = ::GetTempPathA(sizeof temp, temp);
            if (length > 0 && length < sizeof temp &&
                KinemoCreatePrivateFolder(temp, "kinemo-frames-", made, sizeof made))
                path = made;
        }
        ~Root()
        {
            // The error_code form does not throw on file errors, such as a file still held open,
            // which matters in a destructor that runs at exit.
            std::error_code ignored;
            if (!path.empty())
                std::filesystem::remove_all(path, ignored);
        }
    };
    // Built on the first call, so a process that never renders a file list makes no folder.
    static Root root;
    return root.path;
}

BOOL CFrameDataSource::OnRenderData(LPFORMATETC lpFormatEtc, LPSTGMEDIUM lpStgMedium)
{
    // OLE calls this when a receiver asks for a delayed format. The request is refused if it does
    // not accept the medium this format uses; tymed is a set of bits, so a receiver may accept
    // several.
    const DWORD medium = ClipMediumOf(lpFormatEtc->cfFormat);
    if ((lpFormatEtc->tymed & medium) == 0)
        return FALSE;
    HANDLE handle = nullptr;
    if (Render(lpFormatEtc->cfFormat, &handle) != VE_SUCCESS)
        return FALSE;
    lpStgMedium->tymed = medium;
    // Null means the receiver frees the data through ReleaseStgMedium. The handle from Render is
    // thus handed over and must not be freed here.
    lpStgMedium->pUnkForRelease = nullptr;
    if (medium == TYMED_GDI)
        lpStgMedium->hBitmap = static_cast<HBITMAP>(handle);
    else if (medium == TYMED_MFPICT)
        lpStgMedium->hMetaFilePict = static_cast<HGLOBAL>(handle);
    else
        lpStgMedium->hGlobal = static_cast<HGLOBAL>(handle);
    return TRUE;
}

CFrameDataSource* GetClipboardSource()
{
    return ClipboardSourceSlot().get();
}

void SetClipboardSource(std::unique_ptr<CFrameDataSource> source)
{
    // Storing a source destroys the one held before it.
    ClipboardSourceSlot() = std::move(source);
}

void ReleaseClipboardSource()
{
    // Flushing has OLE render the delayed formats now, so the copied frames can still be pasted
    // once the source is gone. It must happen before the reset, and just while the clipboard is
    // still ours; otherwise another program's data is there and needs nothing.
    if (ClipboardSourceSlot() &&
        ::OleIsCurrentClipboard(ClipboardSourceSlot()->GetDataObject()) == S_OK)
        ::OleFlushClipboard();
    ClipboardSourceSlot().reset();
}

// ---- the strip's commands ----

VeloqErrorCode CFrameStripView::CopyFramesToClipboard()
{
    CAnimationDoc* document = GetAnimationDoc();
    if (document == nullptr || document->IsDocumentBusy())
        return VE_FUNCTION_BUSY;
    if (m_selection.CountSelected() == 0)
        return VE_NO_IMAGE;
    // Clears the old contents before the frames are cached. A copy that is then cancelled or fails
    // leaves the clipboard empty, not with the earlier data.
    if (::OpenClipboard(m_hWnd)) {
        ::EmptyClipboard();
        ::CloseClipboard();
    }
    auto source = std::make_unique<CFrameDataSource>();
    ProgressRecord record;
    CAnimationDoc::SetupProgressById(&record, 0, 0, 0, document, 0);
    VeloqErrorCode code = source->CacheFrames(document->FrameSet(), m_selection, &record);
    if (code == VE_SUCCESS)
        code = source->OfferFormats(true);
    if (code != VE_SUCCESS) {
        // A cancel was the user's own choice and needs no message. Other errors are shown here, so
        // callers should not show them again.
        if (code != VE_CANCELLED)
            ShowErrorCode(code);
        return code;
    }
    // The source has to stay alive as long as its formats may be asked for, so it moves into the
    // global slot.
    SetClipboardSource(std::move(source));
    return VE_SUCCESS;
}

VeloqErrorCode CFrameStripView::ReadClipboardFrames(CFrameSet* frames)
{
    CAnimationDoc* document = GetAnimationDoc();
    EnsureClipboardServices();
    CWnd* main = AfxGetMainWnd();
    // The main window is preferred as owner, with the strip's own window when there is none.
    HWND owner = main != nullptr && main->m_hWnd != nullptr ? main->m_hWnd : m_hWnd;
    if (!::OpenClipboard(owner)) {
        AfxMessageBox(IDS_CLIPBOARD_BUSY, MB_ICONINFORMATION | MB_SYSTEMMODAL);
        // The user has just seen a message; this code tells PasteFrames not to show a second one.
        return VE_ALREADY_REPORTED;
    }
    const UINT format = FirstPasteFormat();
    HANDLE handle = format != 0 ? ::GetClipboardData(format) : nullptr;
    if (handle == nullptr) {
        ::CloseClipboard();
        // Nothing to paste is treated like a cancel, so PasteFrames returns without a message.
        return VE_CANCELLED;
    }
    VeloqErrorCode code;
    {
        // The handle belongs to the clipboard and is valid while it is open. The inner block ends
        // the reader and the progress record before CloseClipboard, so nothing uses the handle
        // afterwards.
        std::unique_ptr<CClipFormat> reader(CreateClipFormat(format));
        int readFlag = 0, frameCount = 0, extra = 0;
        ProgressRecord record;
        CAnimationDoc::SetupProgressById(&record, 0, IDS_PASTE_READING, 0, document, 0);
        code = reader ? reader->SetData(handle) : VE_UNKNOWN_FILE_TYPE;
        if (code == VE_SUCCESS)
            code = reader->Read(frames, &readFlag, &frameCount, &extra, CLIP_READ_ALL);
        if (document != nullptr)
            document->SetProgressText(&record, nullptr);
    }
    ::CloseClipboard();
    return code;
}

// Moves the frames out of the given set into the document as one undoable step and selects them.
// The set is emptied by success; what is left in it after a failure is the caller's to delete. An
// index out of range means the end.
VeloqErrorCode CFrameStripView::InsertFramesAt(CFrameSet& frames, int index, UINT undoName,
                                               UINT undoDescription, bool whileBusy)
{
    CAnimationDoc* document = GetAnimationDoc();
    if (document == nullptr)
        return VE_INVALID_PARAMETER;
    CFrameSet& target = document->FrameSet();
    const int count = frames.GetFrameCount();
    if (count == 0)
        return VE_NO_IMAGE;
    // All or nothing: a paste that would pass the limit is refused whole.
    if (target.GetFrameCount() + count > CFrameSet::kFrameLimit)
        return VE_OUT_OF_MEMORY;
    if (index < 0 || index > target.GetFrameCount())
        index = target.GetFrameCount();
    // An empty document without a size takes that of the pasted frames. Otherwise they are resized
    // to the document, so every frame has the same dimensions.
    if (target.GetFrameCount() == 0 && (target.GetWidth() <= 0 || target.GetHeight() <= 0))
        target.SetSize(frames.GetWidth(), frames.GetHeight());
    if (VeloqErrorCode code =
            ResizeFramesTo(&frames, {target.GetWidth(), target.GetHeight()}, TRUE);
        code != VE_SUCCESS)
        return code;
    FrameCommandInfo info;
    info.undoName = undoName;
    info.undoDescription = undoDescription;
    info.undoScope = kUndoAllFrames;
    // The whole change runs inside the document's command, which gets the undo texts and the
    // selection. Each strip's selection must grow by the same items as the frame set, or its
    // indexes would point at the wrong frames.
    auto change = [&]() {
        if (VeloqErrorCode code = target.TransferFrames(FALSE, index, &frames, 0, count - 1);
            code != VE_SUCCESS)
            return code;
        ForEachStrip(document,
                     [&](CFrameStripView* strip) { strip->m_selection.InsertItems(count, index); });
        SelectOnly(m_selection, index, count);
        return VE_SUCCESS;
    };
    // The two calls serve different states: RunFrameCommand for a free document, RecordFrameChange
    // for a caller such as a drop that works while the document is marked busy.
    VeloqErrorCode code = whileBusy ? document->RecordFrameChange(info, &m_selection, change)
                                    : document->RunFrameCommand(info, &m_selection, change);
    if (code != VE_SUCCESS)
        return code;
    RelayoutStrips(document, this);
    return VE_SUCCESS;
}

// Reads the clipboard into a temporary set, then inserts its frames or lays the first of them over
// the selected ones. Errors are reported here, apart from a cancel and those already shown.
VeloqErrorCode CFrameStripView::PasteFrames(int where)
{
    CAnimationDoc* document = GetAnimationDoc();
    if (document == nullptr || document->IsDocumentBusy())
        return VE_FUNCTION_BUSY;
    CFrameSet frames;
    if (VeloqErrorCode code = frames.CopySettingsFrom(document->FrameSet()); code != VE_SUCCESS) {
        ShowErrorCode(code);
        return code;
    }
    VeloqErrorCode code = ReadClipboardFrames(&frames);
    if (code == VE_CANCELLED || code == VE_ALREADY_REPORTED)
        return code;
    if (code == VE_SUCCESS && where == PASTE_INTO_FRAMES)
        code = PasteIntoSelectedFrames(frames);
    else if (code == VE_SUCCESS) {
        const int count = document->FrameSet().GetFrameCount();
        const int current = m_selection.GetCurrent();
        // Without a valid current frame the paste goes to the end. With current frame 2, pasting
        // before gives index 2 and pasting after gives 3.
        int index = count;
        if (current >= 0 && current < count)
            index = where == PASTE_BEFORE_CURRENT ? current : current + 1;
        code = InsertFramesAt(frames, index, IDS_UNDO_PASTE, IDS_UNDO_PASTE_INFO, false);
    }
    // Frames that were not moved into the document, after a paste into frames or a failure, are
    // still held here and must be freed.
    frames.DeleteAllFrames();
    if (code != VE_SUCCESS && code != VE_CANCELLED)
        ShowErrorCode(code);
    return code;
}

VeloqErrorCode CFrameStripView::DeleteSelectedFrames(bool whileBusy)
{
    CAnimationDoc* document = GetAnimationDoc();
    if (document == nullptr)
        return VE_INVALID_PARAMETER;
    CFrameSet& frames = document->FrameSet();
    // The indexes are noted first, in ascending order, because the selection itself changes during
    // the deletion. An empty selection returns success and records no undo step.
    std::vector<int> removed;
    for (int i = 0; i < frames.GetFrameCount() && i < m_selection.GetCount(); ++i)
        if (m_selection.IsSelected(i))
            removed.push_back(i);
    if (removed.empty())
        return VE_SUCCESS;
    FrameCommandInfo info;
    info.undoName = IDS_UNDO_DELETE_FRAMES;
    info.undoDescription = IDS_FRAME_CHANGE_UNDO;
    info.undoScope = kUndoAllFrames;
    auto change = [&]() {
        // Goes from the last to the first, so the remaining indexes stay right. With 1 and 3 to
        // delete, removing 1 first would shift the other to 2.
        for (auto it = removed.rbegin(); it != removed.rend(); ++it)
            if (VeloqErrorCode code = frames.DeleteFrame(*it); code != VE_SUCCESS)
                return code;
        ForEachStrip(document, [&](CFrameStripView* strip) {
            CFrameSelection& selection = strip->m_selection;
            // Worked out before RemoveItems, while the indexes still refer to the old row.
            const int current = FollowRemoval(selection.GetCurrent(), removed);
            const int anchor = FollowRemoval(selection.GetAnchor(), removed);
            for (auto it = removed.rbegin(); it != removed.rend(); ++it)
                selection.RemoveItems(1, *it);
            // When every frame is deleted last is -1, and the current frame and anchor become -1,
            // meaning none.
            const int last = selection.GetCount() - 1;
            selection.SetCurrent(std::min(current, last));
            selection.SetAnchor(std::min(anchor, last));
            selection.FlushChanges();
        });
        return VE_SUCCESS;
    };
    VeloqErrorCode code = whileBusy ? document->RecordFrameChange(info, &m_selection, change)
                                    : document->RunFrameCommand(info, &m_selection, change);
    if (code != VE_SUCCESS)
        return code;
    RelayoutStrips(document, this);
    return VE_SUCCESS;
}

// Moves or copies this strip's selected frames to the gap before position and selects them there.
// It uses RecordFrameChange directly, so it suits a caller that has the document marked busy, as
// DuplicateSelectedFrames does.
VeloqErrorCode CFrameStripView::MoveDroppedFrames(int position, bool copy)
{
    CAnimationDoc* document = GetAnimationDoc();
    if (document == nullptr)
        return VE_INVALID_PARAMETER;
    CFrameSet& frames = document->FrameSet();
    std::vector<int> picked;
    for (int i = 0; i < frames.GetFrameCount() && i < m_selection.GetCount(); ++i)
        if (m_selection.IsSelected(i))
            picked.push_back(i);
    const int count = int(picked.size());
    if (count == 0)
        return VE_NO_IMAGE;
    if (position < 0 || position > frames.GetFrameCount())
        position = frames.GetFrameCount();
    // The limit matters for copies alone, since a move keeps the number of frames.
    if (copy && frames.GetFrameCount() + count > CFrameSet::kFrameLimit)
        return VE_OUT_OF_MEMORY;
    // Where the frames land once the moved ones left their places.
    int landing = position;
    if (!copy)
        for (int index : picked)
            if (index < position)
                --landing;
    FrameCommandInfo info;
    info.undoName = IDS_UNDO_DROP;
    info.undoDescription = IDS_UNDO_DROP_INFO;
    info.undoScope = kUndoAllFrames;
    VeloqErrorCode code = document->RecordFrameChange(info, &m_selection, [&]() {
        // The frames in flight belong to this set until they are in place again.
        CFrameSet held;
        if (VeloqErrorCode made = held.CopySettingsFrom(frames); made != VE_SUCCESS)
            return made;
        VeloqErrorCode result = VE_SUCCESS;
        if (copy) {
            for (int index : picked)
                if (result = held.AppendCopyOfFrame(frames.GetFrame(index)); result != VE_SUCCESS)
                    return result;
        } else {
            // The k frames already taken have closed the row, hence the minus k. For 1 and 3 the
            // calls take index 1, then 3 - 1 = 2.
            for (int k = 0; k < count && result == VE_SUCCESS; ++k)
                result = held.TransferFrames(FALSE, held.GetFrameCount(), &frames, picked[k] - k,
                                             picked[k] - k);
        }
        if (result == VE_SUCCESS)
            result = frames.TransferFrames(FALSE, landing, &held, 0, count - 1);
        if (result != VE_SUCCESS) {
            // Back into their old places, in order.
            const int taken = copy ? 0 : held.GetFrameCount();
            // Goes upward, so when a frame is put back those before it are already there and its
            // old index is right again. For copies the originals never left, and the held ones are
            // simply deleted.
            for (int k = 0; k < taken; ++k)
                frames.TransferFrames(FALSE, picked[k], &held, 0, 0);
            held.DeleteAllFrames();
            return result;
        }
        ForEachStrip(document, [&](CFrameStripView* strip) {
            CFrameSelection& selection = strip->m_selection;
            // Items are removed from the highest index down and then inserted at landing, which
            // counts in the row without the moved frames. The order mirrors what happened to the
            // frame set.
            if (!copy)
                for (auto it = picked.rbegin(); it != picked.rend(); ++it)
                    selection.RemoveItems(1, *it);
            selection.InsertItems(count, landing);
        });
        SelectOnly(m_selection, landing, count);
        return VE_SUCCESS;
    });
    if (code != VE_SUCCESS)
        return code;
    RelayoutStrips(document, this);
    return VE_SUCCESS;
}

// Uses the first pasted frame alone, as a new layer on each selected frame. The layers start
// centred, then follow the mouse until the user sets them down.
VeloqErrorCode CFrameStripView::PasteIntoSelectedFrames(CFrameSet& pasted)
{
    CAnimationDoc* document = GetAnimationDoc();
    if (pasted.GetFrameCount() == 0 || m_selection.CountSelected() == 0)
        return VE_NO_IMAGE;
    MemoryHandle image = nullptr, mask = nullptr;
    if (VeloqErrorCode code = pasted.GetFrame(0)->RenderToDib(&image, &mask, nullptr);
        code != VE_SUCCESS)
        return code;
    CFrameSet& frames = document->FrameSet();
    const SIZE size{pasted.GetWidth(), pasted.GetHeight()};
    // A 100 pixel wide picture on a 300 pixel wide frame starts at 100. A picture larger than the
    // frame gets a negative start and hangs over on both sides.
    const POINT start{(frames.GetWidth() - size.cx) / 2, (frames.GetHeight() - size.cy) / 2};
    std::vector<CLayer*> floating;
    FrameCommandInfo info;
    info.undoName = IDS_UNDO_PASTE;
    info.undoDescription = IDS_UNDO_PASTE_INFO;
    info.undoScope = kUndoAllFrames;
    VeloqErrorCode code = document->RunFrameCommand(info, &m_selection, [&]() {
        for (int i = 0; i < frames.GetFrameCount() && i < m_selection.GetCount(); ++i) {
            if (!m_selection.IsSelected(i))
                continue;
            auto* layer = new CLayer;
            MemoryHandle imageCopy = nullptr, maskCopy = nullptr;
            // Every layer needs an image and mask of its own, as each frame keeps its layer. If
            // the second copy fails, the first has not been handed to the layer yet and is freed
            // by hand.
            if (CopyBlock(image, &imageCopy) != VE_SUCCESS ||
                CopyBlock(mask, &maskCopy) != VE_SUCCESS) {
                if (imageCopy != nullptr)
                    PLK_GlobalFree(imageCopy, kUnit, __LINE__);
                delete layer;
                return VE_OUT_OF_MEMORY;
            }
            layer->SetImage(imageCopy);
            layer->SetMask(maskCopy);
            RECT at{start.x, start.y, start.x + size.cx, start.y + size.cy};
            layer->SetPosition(at);
            layer->SetBounds(at);
            // A frame that accepts the layer keeps it, and floating holds a plain pointer for the
            // mouse loop. A refused layer still belongs to this function.
            if (!frames.GetFrame(i)->AddLayer(layer)) {
                delete layer;
                return VE_TOO_MANY_LAYERS;
            }
            floating.push_back(layer);
        }
        return VE_SUCCESS;
    });
    // The layers work on copies, so the rendered originals are freed whether or not the command
    // succeeded.
    PLK_GlobalFree(image, kUnit, __LINE__);
    PLK_GlobalFree(mask, kUnit, __LINE__);
    if (code != VE_SUCCESS)
        return code;
    RunFloatingLayerLoop(floating, size);
    document->UpdateAllViews(nullptr, kHintFramesChanged, nullptr);
    return VE_SUCCESS;
}

// Runs a message loop of its own, during which the layers move together with the mouse. It returns
// after a click, when the capture is lost or when the program quits; the layers then stay where
// they are.
void CFrameStripView::RunFloatingLayerLoop(const std::vector<CLayer*>& layers, SIZE size)
{
    if (layers.empty() || m_hWnd == nullptr)
        return;
    const int zoom = GetZoom();
    // Picture pixels to view pixels and back: a negative zoom is 1:n.
    auto toView = [zoom](int value) {
        // At zoom -2 a picture length of 100 shows as 50, and toPicture turns 50 back into 100. At
        // zoom 3 it shows as 300. Zoom 0 is treated as 1, which avoids a division by zero.
        return zoom < 0 ? value / -zoom : value * std::max(zoom, 1);
    };
    auto toPicture = [zoom](int value) {
        return zoom < 0 ? value * -zoom : value / std::max(zoom, 1);
    };
    RECT first;
    layers.front()->GetPosition(&first);
    POINT origin{0, 0};
    // View coordinates are measured from the current frame's cell, or the first cell when no frame
    // is current.
    GetCellOrigin(std::max(m_selection.GetCurrent(), 0), &origin, FALSE);
    POINT centre{origin.x + toView(first.left + size.cx / 2),
                 origin.y + toView(first.top + size.cy / 2)};
    // The cursor is set on the middle of the layers, the point the mouse moves them by. Without
    // this they would jump at the first movement.
    POINT screen = centre;
    ::ClientToScreen(m_hWnd, &screen);
    ::SetCursorPos(screen.x, screen.y);
    ::SetCapture(m_hWnd);
    MSG message;
    bool quit = false;
    WPARAM quitCode = 0;
    for (;;) {
        if (!::GetMessageA(&message, nullptr, 0, 0)) {
            quit = true;
            quitCode = message.wParam;
            break;
        }
        // The message that ends the loop is not dispatched, so the click that sets the layers down
        // does not also select a frame in the strip.
        if (message.message == WM_LBUTTONDOWN || message.message == WM_LBUTTONUP ||
            message.message == WM_KILLFOCUS || ::GetCapture() != m_hWnd)
            break;
        if (message.message == WM_MOUSEMOVE && message.hwnd == m_hWnd) {
            // With the mouse captured the position can lie left of or above the window. These
            // macros keep the sign, which LOWORD and HIWORD would lose.
            POINT at{GET_X_LPARAM(message.lParam), GET_Y_LPARAM(message.lParam)};
            // With the origin at 30, zoom 1 and a width of 40, a mouse at 130 gives 100 - 20 = 80,
            // so the layer stays centred under the cursor.
            const int left = toPicture(at.x - origin.x) - size.cx / 2;
            const int top = toPicture(at.y - origin.y) - size.cy / 2;
            for (CLayer* layer : layers) {
                RECT moved{left, top, left + size.cx, top + size.cy};
                layer->SetPosition(moved);
                layer->SetBounds(moved);
            }
            Invalidate(FALSE);
            continue;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
    }
    ::ReleaseCapture();
    Invalidate(FALSE);
    // The quit belongs to the program's own loop.
    if (quit)
        ::PostQuitMessage(int(quitCode));
}

// ---- handlers ----

void CFrameStripView::OnEditCopy()
{
    CopyFramesToClipboard();
}

void CFrameStripView::OnEditCut()
{
    // Deletes just what was copied successfully: a cancelled or failed copy must not cost the user
    // the frames.
    if (CopyFramesToClipboard() == VE_SUCCESS)
        DeleteSelectedFrames(false);
}

void CFrameStripView::OnEditPaste()
{
    PasteFrames(PASTE_BEFORE_CURRENT);
}

void CFrameStripView::OnPasteAfter()
{
    PasteFrames(PASTE_AFTER_CURRENT);
}

void CFrameStripView::OnPasteInto()
{
    PasteFrames(PASTE_INTO_FRAMES);
}

void CFrameStripView::OnFrameDelete()
{
    CAnimationDoc* document = GetAnimationDoc();
    // DeleteSelectedFrames does not test for a busy document itself, as it also serves callers
    // that hold it busy, so the command tests here.
    if (document == nullptr || document->IsDocumentBusy())
        return;
    VeloqErrorCode code = DeleteSelectedFrames(false);
    if (code != VE_SUCCESS && code != VE_FUNCTION_BUSY)
        ShowErrorCode(code);
}

VeloqErrorCode CFrameStripView::DuplicateSelectedFrames()
{
    CAnimationDoc* document = GetAnimationDoc();
    if (document == nullptr || document->IsDocumentBusy())
        return VE_FUNCTION_BUSY;
    // The copies go behind the last selected frame, in one block. With frames 1 and 3 selected the
    // position is 4, and the copies become 4 and 5.
    int last = -1;
    for (int i = 0; i < m_selection.GetCount() && i < GetFrameCount(); ++i)
        if (m_selection.IsSelected(i))
            last = i;
    if (last < 0)
        return VE_NO_IMAGE;
    // Marks the document busy for the time of the change, after the busy test above, which would
    // otherwise refuse this very call.
    CDocumentBusyScope busy(document);
    return MoveDroppedFrames(last + 1, true);
}

VeloqErrorCode CFrameStripView::NewAnimationFromFrames()
{
    CAnimationDoc* document = GetAnimationDoc();
    if (document == nullptr || document->IsDocumentBusy())
        return VE_FUNCTION_BUSY;
    // Serves as a holder for the copied frames alone, without offering any format. Its destructor
    // deletes whatever frames it still has on each way out.
    CFrameDataSource copy;
    VeloqErrorCode code = copy.CacheFrames(document->FrameSet(), m_selection, nullptr);
    if (code == VE_SUCCESS && copy.GetFrameCount() == 0)
        code = VE_NO_IMAGE;
    if (code != VE_SUCCESS) {
        ShowErrorCode(code);
        return code;
    }
    CWaitCursor wait;
    if (CAnimationDoc::OpenDocumentOnFrames(*copy.GetFrames()) == nullptr) {
        ShowErrorCode(VE_OUT_OF_MEMORY);
        return VE_OUT_OF_MEMORY;
    }
    return VE_SUCCESS;
}

void CFrameStripView::OnFrameDuplicate()
{
    VeloqErrorCode code = DuplicateSelectedFrames();
    // No selection and a busy document pass without a message; other errors are shown here, since
    // DuplicateSelectedFrames shows none.
    if (code != VE_SUCCESS && code != VE_FUNCTION_BUSY && code != VE_NO_IMAGE)
        ShowErrorCode(code);
}

void CFrameStripView::OnUpdateEditCopy(CCmdUI* pCmdUI)
{
    CAnimationDoc* document = GetAnimationDoc();
    // The same conditions that CopyFramesToClipboard checks again when the command runs.
    pCmdUI->Enable(document != nullptr && !document->IsDocumentBusy() && GetFrameCount() > 0 &&
                   m_selection.CountSelected() > 0);
}

void CFrameStripView::OnUpdateEditPaste(CCmdUI* pCmdUI)
{
    CAnimationDoc* document = GetAnimationDoc();
    // Serves several paste commands. Pasting before the current frame also works in an empty
    // document, so it needs no frames; pasting after needs one, and pasting into needs a
    // selection.
    bool enable = document != nullptr && !document->IsDocumentBusy() && FirstPasteFormat() != 0;
    if (pCmdUI->m_nID == ID_FRAME_PASTE_AFTER)
        enable = enable && GetFrameCount() > 0;
    if (pCmdUI->m_nID == ID_FRAME_PASTE_INTO)
        enable = enable && m_selection.CountSelected() > 0;
    pCmdUI->Enable(enable);
}
