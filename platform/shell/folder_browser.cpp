// The folder browser: a list in the classic style (the chosen folder's ancestors, its
// subfolders indented below it, then the places of the file dialogs), a title, an optional
// status line, and the caller's callback hearing of the start and of each selection. Item lists
// are blocks of the shell's allocator holding the path.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "comdlg/comdlg_ids.h"
#include "comdlg/comdlg_private.h"
#include "comdlg/file_names.h"
#include "comdlg/user_folders.h"
#include "shlobj.h"

namespace kinemo::shell {
namespace {

// Shows a modal folder chooser and returns the choice as an item list, a header followed by the
// path. SHBrowseForFolderA keeps the state on its stack and passes it to the dialog procedure,
// which attaches it to the window as a property. Clicks and the caller's BFFM messages both end in
// Select, which checks the folder, rebuilds the list and tells the callback. Item lists come from
// the same allocator that SHGetMalloc hands out, so callers can free them through it or through
// CoTaskMemFree.
constexpr const char* kStateProperty = "kinemo.shell.browser";
constexpr uint32_t kItemMagic = 0x4449504B; // "KPID"
constexpr size_t kPathLimit = 4096;

// Stands at the start of each item list. The length counts the path without the zero byte that
// follows it.
struct ItemHeader
{
    uint32_t magic;
    uint32_t length;
};

bool IsFolder(const std::string& path)
{
    struct stat s;
    return !path.empty() && stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

class ShellMalloc final : public IMalloc
{
  public:
    // A size of 0 still gets a block of its own, so a null result means that memory ran out.
    void* Alloc(SIZE_T size) override { return std::malloc(size ? size : 1); }
    void* Realloc(void* block, SIZE_T size) override
    {
        // Asking for at least 1 byte keeps size 0 from acting as a free in some C libraries.
        return std::realloc(block, size ? size : 1);
    }
    void Free(void* block) override { std::free(block); }
    SIZE_T GetSize(void*) override { return static_cast<SIZE_T>(-1); }
    // The one instance is static, so the counts are fixed and a caller's Release destroys nothing.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
};

ShellMalloc g_malloc;

// Lives for one run of the dialog. The row number in the list box is the index into items, and
// notifying is set while the callback hears of a selection.
struct Browser
{
    BROWSEINFOA* info = nullptr;
    HWND dialog = nullptr;
    std::string selected;
    std::vector<std::string> items; // path of each list item
    bool notifying = false;
};

Browser* StateOf(HWND dialog)
{
    return static_cast<Browser*>(GetPropA(dialog, kStateProperty));
}

// A caller without a callback gets the answer 0.
int Callback(Browser& b, UINT message, LPARAM lParam)
{
    if (!b.info->lpfn)
        return 0;
    return b.info->lpfn(b.dialog, message, lParam, b.info->lParam);
}

// The list for a folder: its ancestors from the root, the folder, its subfolders, then the
// places that are not among them.
void Fill(Browser& b)
{
    HWND list = GetDlgItem(b.dialog, lst1);
    b.items.clear();
    std::vector<std::string> ancestors{"/"};
    // For /srv/data/img the loop adds /srv and /srv/data after the root, and the folder itself
    // follows, which gives depths 0 to 3 and depth 4 for its subfolders. The search begins at 1 to
    // pass the leading slash.
    for (size_t slash = b.selected.find('/', 1); slash != std::string::npos;
         slash = b.selected.find('/', slash + 1))
        ancestors.push_back(b.selected.substr(0, slash));
    if (b.selected != "/")
        ancestors.push_back(b.selected);
    std::vector<std::pair<std::string, size_t>> rows;
    for (size_t i = 0; i < ancestors.size(); ++i)
        rows.emplace_back(ancestors[i], i);
    for (const comdlg::FolderEntry& entry : comdlg::ListFolder(b.selected, {}, true))
        rows.emplace_back(b.selected == "/" ? "/" + entry.name : b.selected + "/" + entry.name,
                          ancestors.size());
    for (const std::string& place : comdlg::Places())
        if (std::none_of(rows.begin(), rows.end(), [&](auto& row) { return row.first == place; }))
            rows.emplace_back(place, 0);
    if (!list)
        return;
    // Redrawing is off while the rows are replaced, and the whole list is repainted once at the
    // end.
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    int chosen = -1;
    for (auto& [path, depth] : rows) {
        std::string label =
            std::string(depth * 2, ' ') + (path == "/" ? "/" : comdlg::NameOf(path));
        // Rows must stay in the order they are added, or they would no longer match items; the
        // list box must therefore not sort.
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label.c_str()));
        if (path == b.selected)
            chosen = static_cast<int>(b.items.size());
        b.items.push_back(path);
    }
    // Setting the selection from code sends no LBN_SELCHANGE, so this does not lead back into
    // Select.
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

// A path that is not a folder leaves the selection as it was, and this includes the empty path.
void Select(Browser& b, const std::string& folder)
{
    if (!IsFolder(folder))
        return;
    b.selected = folder;
    Fill(b);
    // A callback may answer a selection by sending BFFM_SETSELECTIONA. That nested call still
    // changes the folder and the list but is not reported, which would otherwise recurse.
    if (b.notifying)
        return;
    b.notifying = true;
    LPITEMIDLIST item = ILCreateFromPathA(folder.c_str());
    Callback(b, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(item));
    // The item list belongs to this function and is gone once the callback returns; a callback
    // that wants the path must copy it.
    CoTaskMemFree(item);
    b.notifying = false;
}

std::string StartFolder()
{
    std::string documents = comdlg::UserFolder("DOCUMENTS");
    return IsFolder(documents) ? documents : comdlg::HomeFolder();
}

INT_PTR CALLBACK BrowserProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto* b = reinterpret_cast<Browser*>(lParam);
        b->dialog = dialog;
        // Set before the callback hears BFFM_INITIALIZED, because the messages it may send back
        // find their state through this property.
        SetPropA(dialog, kStateProperty, b);
        if (b->info->lpszTitle)
            SetDlgItemTextA(dialog, stc1, b->info->lpszTitle);
        comdlg::ShowItem(dialog, stc2, (b->info->ulFlags & BIF_STATUSTEXT) != 0);
        b->selected = StartFolder();
        Fill(*b);
        Callback(*b, BFFM_INITIALIZED, 0);
        return TRUE;
    }
    Browser* b = StateOf(dialog);
    // Some messages reach a dialog before WM_INITDIALOG, when no state is attached yet.
    if (!b)
        return FALSE;
    // A dialog procedure's own return value says just whether the message was handled; the
    // sender's result goes through DWLP_MSGRESULT.
    auto answer = [&](LRESULT result) {
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, result);
        return TRUE;
    };
    switch (message) {
    case BFFM_SETSELECTIONA: {
        std::string path;
        // A nonzero wParam means that lParam is a path string, zero that it is an item list. If
        // neither yields a path, the empty one is turned down in Select and the answer is still
        // TRUE.
        if (wParam) {
            const char* text = reinterpret_cast<const char*>(lParam);
            if (text)
                path = comdlg::ResolveTypedName("/", std::string(text, strnlen(text, kPathLimit)),
                                                comdlg::HomeFolder());
        } else {
            char buffer[MAX_PATH];
            if (SHGetPathFromIDListA(reinterpret_cast<LPCITEMIDLIST>(lParam), buffer))
                path = buffer;
        }
        Select(*b, path);
        return answer(TRUE);
    }
    case BFFM_ENABLEOK:
        if (HWND ok = GetDlgItem(dialog, IDOK))
            EnableWindow(ok, lParam != 0);
        return answer(TRUE);
    case BFFM_SETSTATUSTEXTA:
        SetDlgItemTextA(dialog, stc2, reinterpret_cast<LPCSTR>(lParam));
        return answer(TRUE);
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            // The 1 is what SHBrowseForFolderA takes as a choice; other results count as
            // cancelled.
            EndDialog(dialog, 1);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        case lst1:
            if (HIWORD(wParam) == LBN_SELCHANGE || HIWORD(wParam) == LBN_DBLCLK) {
                auto at = SendDlgItemMessageA(dialog, lst1, LB_GETCURSEL, 0, 0);
                // LB_GETCURSEL gives a negative value when no row is selected.
                if (at >= 0 && static_cast<size_t>(at) < b->items.size()) {
                    // A copy, not a reference: Select has Fill clear items, which would destroy
                    // the string while it is still in use.
                    std::string folder = b->items[static_cast<size_t>(at)];
                    Select(*b, folder);
                }
            }
            return TRUE;
        default:
            return FALSE;
        }
    case WM_DESTROY:
        // The state is on the stack of SHBrowseForFolderA, so the window must not keep a pointer
        // to it.
        RemovePropA(dialog, kStateProperty);
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace
} // namespace kinemo::shell

using namespace kinemo::shell;

extern "C" {

LPVOID WINAPI CoTaskMemAlloc(SIZE_T size)
{
    return g_malloc.Alloc(size);
}

void WINAPI CoTaskMemFree(LPVOID block)
{
    g_malloc.Free(block);
}

// The caller gets the shared allocator and may call Release on it without effect.
HRESULT WINAPI SHGetMalloc(LPMALLOC* malloc)
{
    if (!malloc)
        return E_INVALIDARG;
    *malloc = &g_malloc;
    return S_OK;
}

// Returns null for a null or empty path, for one of 4096 bytes or more, and when memory runs out.
// The caller owns the block.
LPITEMIDLIST WINAPI ILCreateFromPathA(LPCSTR path)
{
    if (!path)
        return nullptr;
    size_t length = strnlen(path, kPathLimit);
    if (length == 0 || length >= kPathLimit)
        return nullptr;
    auto* block = static_cast<uint8_t*>(CoTaskMemAlloc(sizeof(ItemHeader) + length + 1));
    if (!block)
        return nullptr;
    ItemHeader header{kItemMagic, static_cast<uint32_t>(length)};
    std::memcpy(block, &header, sizeof header);
    std::memcpy(block + sizeof header, path, length);
    block[sizeof header + length] = 0;
    return reinterpret_cast<LPITEMIDLIST>(block);
}

// The output buffer must hold MAX_PATH characters. An item list can carry up to 4095 bytes of
// path, but one of 260 or more is refused here rather than cut. On refusal the output is set to an
// empty string, unless an argument was null.
BOOL WINAPI SHGetPathFromIDListA(LPCITEMIDLIST list, LPSTR path)
{
    if (!list || !path)
        return FALSE;
    ItemHeader header;
    std::memcpy(&header, list, sizeof header);
    if (header.magic != kItemMagic || header.length == 0 || header.length >= MAX_PATH) {
        path[0] = '\0';
        return FALSE;
    }
    const char* text = reinterpret_cast<const char*>(list) + sizeof header;
    // The zero byte must sit exactly where the header says; the scan stops one byte after the
    // stated length.
    if (strnlen(text, header.length + 1) != header.length) {
        path[0] = '\0';
        return FALSE;
    }
    std::memcpy(path, text, header.length + 1);
    return TRUE;
}

LPITEMIDLIST WINAPI SHBrowseForFolderA(LPBROWSEINFOA info)
{
    if (!info)
        return nullptr;
    LPCDLGTEMPLATEA tmpl =
        kinemo::comdlg::FindTemplate(false, nullptr, nullptr, MAKEINTRESOURCEA(IDD_COMDLG_FOLDER));
    if (!tmpl)
        return nullptr;
    Browser b;
    b.info = info;
    INT_PTR result = DialogBoxIndirectParamA(kinemo::comdlg::OwnModule(), tmpl, info->hwndOwner,
                                             BrowserProc, reinterpret_cast<LPARAM>(&b));
    if (result != 1 || b.selected.empty())
        return nullptr;
    if (info->pszDisplayName) {
        // The root has no last component to show, so an empty name becomes "/".
        std::string name = kinemo::comdlg::NameOf(b.selected);
        if (name.empty())
            name = "/";
        if (!kinemo::comdlg::CopyOut(name, info->pszDisplayName, MAX_PATH))
            info->pszDisplayName[0] = '\0';
    }
    // The caller frees this block.
    return ILCreateFromPathA(b.selected.c_str());
}

} // extern "C"
