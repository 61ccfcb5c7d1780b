// Open and save dialogs in the explorer layout: look-in combo, an owner-drawn file list,
// the name edit and the type combo. A caller's child template becomes a child dialog whose
// procedure is the caller's hook; it hears of every step through WM_NOTIFY (CDN_…) and asks
// the dialog through CDM_… messages.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

#include "comdlg/comdlg_ids.h"
#include "comdlg/comdlg_private.h"
#include "comdlg/file_names.h"
#include "comdlg/user_folders.h"

namespace kinemo::comdlg {
namespace {

// Runs one modal file dialog on a caller's record. RunFileDialog builds the FileDialog on its
// stack, FileDialogProc finds it again through a window property, and OnCommand turns the user's
// actions into steps. Navigate changes the folder and refills the list and the look-in combo,
// whose entries lead back into d.entries and d.lookIn. OnOK resolves and checks the typed names,
// WriteResult puts them into the record, and the hook's window can still refuse them before the
// dialog closes. Errors travel in d.failure, since the number given to EndDialog does not say what
// went wrong.
constexpr const char* kStateProperty = "kinemo.comdlg.file";

bool IsFolder(const std::string& path)
{
    struct stat s;
    return stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

// A failed stat for whatever reason counts as absent, and links are followed, so a link to a
// missing target does not exist here.
bool Exists(const std::string& path)
{
    struct stat s;
    return stat(path.c_str(), &s) == 0;
}

// The state of one run. It lives on RunFileDialog's stack for as long as the modal dialog does;
// ofn belongs to the caller and is written to directly. A typed pattern in typedPatterns overrides
// the chosen filter until another type is picked. An error put into failure wins over the dialog's
// result.
struct FileDialog
{
    OPENFILENAMEA* ofn = nullptr;
    bool save = false;
    std::vector<Filter> filters;
    int filterIndex = 1; // 1-based; 0 when there are no filters
    std::vector<std::string> typedPatterns;
    std::string folder;
    std::string home;
    std::string defExt;
    std::vector<FolderEntry> entries;
    std::vector<std::string> lookIn;
    HWND dialog = nullptr;
    HWND child = nullptr;
    DWORD failure = 0;
};

FileDialog* StateOf(HWND dialog)
{
    return static_cast<FileDialog*>(GetPropA(dialog, kStateProperty));
}

bool Multiple(const FileDialog& d)
{
    return (d.ofn->Flags & OFN_ALLOWMULTISELECT) != 0;
}

// Sends a CDN_ notification to the child window and returns its answer. Without a child the answer
// is 0, which OnOK takes as consent for CDN_FILEOK, so a dialog without a hook needs no special
// case.
LRESULT Notify(FileDialog& d, UINT code, char* file = nullptr)
{
    if (!d.child || !IsWindow(d.child))
        return 0;
    OFNOTIFYA notify{};
    notify.hdr.hwndFrom = d.dialog;
    notify.hdr.idFrom = 0;
    notify.hdr.code = code;
    notify.lpOFN = d.ofn;
    notify.pszFile = file;
    return SendMessageA(d.child, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
}

std::vector<std::string> CurrentPatterns(const FileDialog& d)
{
    if (!d.typedPatterns.empty())
        return d.typedPatterns;
    // The index counts from 1, so 2 picks filters[1]. Without filters it is 0 and the empty list
    // below is returned.
    if (d.filterIndex >= 1 && d.filterIndex <= static_cast<int>(d.filters.size()))
        return d.filters[static_cast<size_t>(d.filterIndex) - 1].patterns;
    return {};
}

// Reads the folder again and rebuilds the list from it. Call it after each change of folder or
// patterns, because the list items hold indexes into d.entries and would otherwise point at the
// wrong entries.
void FillList(FileDialog& d)
{
    HWND list = GetDlgItem(d.dialog, lst1);
    d.entries = ListFolder(d.folder, CurrentPatterns(d), false);
    if (!list)
        return;
    // Redrawing is off while the list is filled, so it is painted once at the end and not after
    // each added item.
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    for (size_t i = 0; i < d.entries.size(); ++i) {
        auto at = SendMessageA(list, LB_ADDSTRING, 0,
                               reinterpret_cast<LPARAM>(d.entries[i].name.c_str()));
        // The list may place a string elsewhere than at the end, so each item carries its entry's
        // index. SelectedEntries and DrawEntry go by that number and not by the position.
        SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i));
    }
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

// The look-in combo: the folder's ancestors from the root down, indented, then the places
// that are not among them.
void FillLookIn(FileDialog& d)
{
    d.lookIn.clear();
    std::vector<std::string> ancestors{"/"};
    // The search starts at 1 to pass over the root's own slash. For "/srv/data/logs" it adds
    // "/srv" and "/srv/data" after "/", and the full folder follows below, which makes four
    // ancestors.
    for (size_t slash = d.folder.find('/', 1); slash != std::string::npos;
         slash = d.folder.find('/', slash + 1))
        ancestors.push_back(d.folder.substr(0, slash));
    if (d.folder != "/")
        ancestors.push_back(d.folder);
    HWND combo = GetDlgItem(d.dialog, cmb2);
    if (combo)
        SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    // Each path goes into d.lookIn at the same position as its label in the combo. OnCommand maps
    // a selection back by that position, so the two must be added to together and the combo must
    // keep the order of insertion.
    auto add = [&](const std::string& path, size_t depth) {
        d.lookIn.push_back(path);
        if (!combo)
            return;
        std::string label = std::string(depth * 2, ' ') + (path == "/" ? "/" : NameOf(path));
        if (path == d.home)
            label = std::string(depth * 2, ' ') + "~ (" + NameOf(path) + ")";
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label.c_str()));
    };
    for (size_t i = 0; i < ancestors.size(); ++i)
        add(ancestors[i], i);
    for (const std::string& place : Places())
        if (std::find(ancestors.begin(), ancestors.end(), place) == ancestors.end())
            add(place, 0);
    // The current folder is the last ancestor, so its index is the ancestor count less one: 3 for
    // "/srv/data/logs". The places come after it and do not shift it.
    if (combo)
        SendMessageA(combo, CB_SETCURSEL, ancestors.size() - 1, 0);
}

// The one way to change folder. It updates the look-in combo and the list together; notify is
// false only during set-up, when there is no child window yet to hear of it.
void Navigate(FileDialog& d, const std::string& folder, bool notify)
{
    d.folder = folder;
    FillLookIn(d);
    FillList(d);
    if (notify)
        Notify(d, CDN_FOLDERCHANGE);
}

// Returns indexes into d.entries, not list positions. A multiple-selection list is asked for its
// selected items and a single one for its current item, since the two kinds answer different
// messages.
std::vector<int> SelectedEntries(FileDialog& d)
{
    HWND list = GetDlgItem(d.dialog, lst1);
    std::vector<int> selected;
    if (!list)
        return selected;
    if (Multiple(d)) {
        auto count = SendMessageA(list, LB_GETSELCOUNT, 0, 0);
        if (count > 0) {
            std::vector<int> items(static_cast<size_t>(count));
            SendMessageA(list, LB_GETSELITEMS, items.size(),
                         reinterpret_cast<LPARAM>(items.data()));
            selected = items;
        }
    } else {
        auto current = SendMessageA(list, LB_GETCURSEL, 0, 0);
        if (current >= 0)
            selected.push_back(static_cast<int>(current));
    }
    std::vector<int> entries;
    for (int item : selected) {
        auto data = SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(item), 0);
        // Negative item data is an error answer from the list, and the upper bound guards the
        // later access to d.entries.
        if (data >= 0 && static_cast<size_t>(data) < d.entries.size())
            entries.push_back(static_cast<int>(data));
    }
    return entries;
}

// Puts the selected files into the name edit, where OnOK will read them. Folders are left out, and
// when only folders are selected the edit keeps its text. One file appears plain; two become
// "a.txt" "b.txt", each in quotes with a space between.
void OnSelectionChange(FileDialog& d)
{
    std::vector<std::string> files;
    for (int entry : SelectedEntries(d))
        if (!d.entries[static_cast<size_t>(entry)].folder)
            files.push_back(d.entries[static_cast<size_t>(entry)].name);
    if (!files.empty()) {
        std::string text;
        if (files.size() == 1) {
            text = files[0];
        } else {
            for (const std::string& name : files)
                text += (text.empty() ? "\"" : " \"") + name + "\"";
        }
        SetDlgItemTextA(d.dialog, edt1, text.c_str());
    }
    Notify(d, CDN_SELCHANGE);
}

// The path a hook asks for: the folder and the typed name (CDM_GETFILEPATH).
std::string TypedPath(FileDialog& d)
{
    // With several names typed, only the first one counts for the path.
    std::vector<std::string> names = SplitTypedNames(ItemText(d.dialog, edt1), Multiple(d));
    if (names.empty())
        return d.folder;
    return ResolveTypedName(d.folder, names[0], d.home);
}

// Fills the caller's record from names that OnOK has already checked. It returns false only when
// the buffer is too small, and then d.failure is set and OnOK closes the dialog without a choice.
bool WriteResult(FileDialog& d, const std::string& folder, const std::vector<std::string>& names)
{
    OPENFILENAMEA& ofn = *d.ofn;
    FileResult result = MakeResult(folder, names);
    // With multiple selection a single name ends in two NULs too, so that a reader of the
    // list never takes what an earlier answer left after it for further names.
    if (Multiple(d) && names.size() == 1)
        result.bytes += 1;
    if (result.bytes > ofn.nMaxFile) {
        // The caller learns the size it needs, never a cut name.
        if (ofn.nMaxFile >= 2) {
            // The size goes into the first two bytes of the buffer as a WORD, hence the test for
            // at least 2 bytes. A need of 70000 is stored as 65535, the largest value that fits.
            WORD needed = static_cast<WORD>(std::min<size_t>(result.bytes, 0xFFFF));
            std::memcpy(ofn.lpstrFile, &needed, sizeof needed);
        }
        d.failure = FNERR_BUFFERTOOSMALL;
        return false;
    }
    std::memcpy(ofn.lpstrFile, result.block.data(), result.block.size());
    // Clears the closing bytes that are counted in result.bytes but are not part of the block,
    // including the extra one added above.
    std::memset(ofn.lpstrFile + result.block.size(), 0, result.bytes - result.block.size());
    ofn.nFileOffset = result.fileOffset;
    ofn.nFileExtension = result.extensionOffset;
    if (ofn.lpstrFileTitle && ofn.nMaxFileTitle > 0) {
        // Several names have no single title, so the title becomes empty. A title that does not
        // fit is also emptied rather than cut.
        std::string title = names.size() == 1 ? names[0] : std::string();
        if (!CopyOut(title, ofn.lpstrFileTitle, ofn.nMaxFileTitle))
            ofn.lpstrFileTitle[0] = '\0';
    }
    // A hidden check box was never the user's to set, so the read-only flag then stays as the
    // caller passed it.
    if (HWND check = GetDlgItem(d.dialog, chx1); check && IsWindowVisible(check)) {
        if (IsDlgButtonChecked(d.dialog, chx1) == BST_CHECKED)
            ofn.Flags |= OFN_READONLY;
        else
            ofn.Flags &= ~static_cast<DWORD>(OFN_READONLY);
    }
    // The flag is cleared first because it may be left over from an earlier run with the same
    // record. With the default extension "txt", "a.TXT" leaves it clear, while "a.doc" and plain
    // "a" set it.
    ofn.Flags &= ~static_cast<DWORD>(OFN_EXTENSIONDIFFERENT);
    if (names.size() == 1 && !d.defExt.empty()) {
        size_t extension = ExtensionOffset(names[0]);
        if (extension == std::string::npos ||
            strcasecmp(names[0].c_str() + extension, d.defExt.c_str()) != 0)
            ofn.Flags |= OFN_EXTENSIONDIFFERENT;
    }
    return true;
}

// Decides what OK means, in this order: enter a selected folder when nothing is typed, apply a
// typed wildcard, enter a typed folder, and only then accept file names. Whatever is refused
// returns without EndDialog, so the dialog stays open for another try.
void OnOK(FileDialog& d)
{
    OPENFILENAMEA& ofn = *d.ofn;
    std::string typed = ItemText(d.dialog, edt1);
    std::vector<std::string> names = SplitTypedNames(typed, Multiple(d));
    if (names.empty()) {
        std::vector<int> selected = SelectedEntries(d);
        if (selected.size() == 1 && d.entries[static_cast<size_t>(selected[0])].folder)
            Navigate(d,
                     ResolveTypedName(d.folder, d.entries[static_cast<size_t>(selected[0])].name,
                                      d.home),
                     true);
        return;
    }
    for (const std::string& name : names) {
        if (HasControlCharacters(name)) {
            Message(d.dialog, Text(IDS_BAD_NAME), MB_OK | MB_ICONEXCLAMATION);
            return;
        }
    }
    // Patterns and folders are handled only for a single name; several names must all be files.
    if (names.size() == 1) {
        std::string path = ResolveTypedName(d.folder, names[0], d.home);
        if (HasWildcards(NameOf(path))) {
            // A pattern filters the list, in its own folder when it names one.
            d.typedPatterns = SplitPatterns(NameOf(path));
            std::string folder = FolderOf(path);
            if (folder != d.folder && IsFolder(folder))
                Navigate(d, folder, true);
            else
                FillList(d);
            return;
        }
        if (IsFolder(path)) {
            SetDlgItemTextA(d.dialog, edt1, "");
            Navigate(d, path, true);
            return;
        }
    }
    std::vector<std::string> paths;
    for (const std::string& name : names) {
        std::string path = ResolveTypedName(d.folder, name, d.home);
        // A name without an extension gets the default one: "report" becomes "report.txt" for
        // "txt". When opening, an existing file called "report" keeps its name, so that files
        // without an extension can still be opened.
        if (!d.defExt.empty() && ExtensionOffset(NameOf(path)) == std::string::npos &&
            (d.save || !Exists(path)))
            path += "." + d.defExt;
        paths.push_back(path);
    }
    std::string folder = FolderOf(paths[0]);
    std::vector<std::string> files;
    for (const std::string& path : paths) {
        // The result holds one folder for all the names, so names that resolve to different
        // folders cannot be returned together.
        if (FolderOf(path) != folder) {
            Message(d.dialog, Text(IDS_BAD_NAME), MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        files.push_back(NameOf(path));
        bool mustExist = (ofn.Flags & OFN_FILEMUSTEXIST) != 0;
        if ((mustExist || (ofn.Flags & OFN_PATHMUSTEXIST)) && !IsFolder(folder)) {
            Message(d.dialog, Text(IDS_PATH_NOT_FOUND, path), MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        if (mustExist && !Exists(path)) {
            Message(d.dialog, Text(IDS_FILE_NOT_FOUND, path), MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        if (IsFolder(path)) {
            Message(d.dialog, Text(IDS_BAD_NAME), MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        // This comes last for each name, so the user is asked about overwriting only after that
        // name has passed the other checks. Any answer but yes returns to the dialog.
        if (d.save && (ofn.Flags & OFN_OVERWRITEPROMPT) && Exists(path) &&
            Message(d.dialog, Text(IDS_OVERWRITE, path), MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
            return;
    }
    // The record is filled before CDN_FILEOK is sent, so the hook can read the chosen names in it.
    // A refusal leaves those names in the record, and the next OK writes over them.
    if (!WriteResult(d, folder, files)) {
        EndDialog(d.dialog, 0);
        return;
    }
    if (Notify(d, CDN_FILEOK) != 0)
        return;
    // The working directory follows the chosen folder unless the caller asked for it to stay. This
    // happens only after the hook has agreed.
    if (!(ofn.Flags & OFN_NOCHANGEDIR) && chdir(folder.c_str()) != 0) {
        // The folder vanished meanwhile; the chosen name still stands.
    }
    EndDialog(d.dialog, 1);
}

void DrawFolderIcon(HDC dc, int x, int y, int size)
{
    HBRUSH fill = CreateSolidBrush(RGB(240, 200, 80));
    RECT tab{x, y + 1, x + size / 2, y + 3};
    RECT body{x, y + 3, x + size, y + size - 1};
    FillRect(dc, &tab, fill);
    FillRect(dc, &body, fill);
    FrameRect(dc, &body, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    DeleteObject(fill);
}

void DrawFileIcon(HDC dc, int x, int y, int size)
{
    RECT page{x + 2, y, x + size - 2, y + size};
    FillRect(dc, &page, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    FrameRect(dc, &page, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
}

// Name, size and date in three columns of the list's width.
void DrawEntry(FileDialog& d, const DRAWITEMSTRUCT& item)
{
    HDC dc = item.hDC;
    RECT r = item.rcItem;
    bool selected = (item.itemState & ODS_SELECTED) != 0;
    FillRect(dc, &r, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    // An item ID of -1 stands for an empty list that still has the focus, so only the background
    // and the focus frame are drawn. The second test covers item data beyond the current entries.
    if (item.itemID == static_cast<UINT>(-1) || item.itemData >= d.entries.size()) {
        if (item.itemState & ODS_FOCUS)
            DrawFocusRect(dc, &r);
        return;
    }
    const FolderEntry& entry = d.entries[item.itemData];
    int height = r.bottom - r.top;
    // The icon leaves 2 pixels above and below: a row 18 high gives an icon of 14. It never gets
    // smaller than 8.
    int icon = std::max(8, height - 4);
    if (entry.folder)
        DrawFolderIcon(dc, r.left + 2, r.top + (height - icon) / 2, icon);
    else
        DrawFileIcon(dc, r.left + 2, r.top + (height - icon) / 2, icon);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    int width = r.right - r.left;
    // In a list 400 wide the name ends at 220, the size takes 220 to 288 and the date starts at
    // 300. DT_NOPREFIX keeps an ampersand in a file name from turning into an underline.
    RECT name{r.left + icon + 6, r.top, r.left + width * 55 / 100, r.bottom};
    DrawTextA(dc, entry.name.c_str(), -1, &name,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    char size[48];
    if (entry.folder) {
        std::snprintf(size, sizeof size, "%s", Text(IDS_COLUMN_FOLDER).c_str());
    } else {
        // Rounds up to whole kilobytes: 1 byte shows as 1 KB, 1025 bytes as 2 KB and an empty file
        // as 0 KB.
        std::snprintf(size, sizeof size, "%llu KB",
                      static_cast<unsigned long long>((entry.size + 1023) / 1024));
    }
    RECT sizeColumn{r.left + width * 55 / 100, r.top, r.left + width * 72 / 100, r.bottom};
    DrawTextA(dc, size, -1, &sizeColumn, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (!entry.folder) {
        char date[32] = "";
        time_t when = static_cast<time_t>(entry.modified);
        tm local{};
        if (localtime_r(&when, &local))
            std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", &local);
        RECT dateColumn{r.left + width * 75 / 100, r.top, r.right - 2, r.bottom};
        DrawTextA(dc, date, -1, &dateColumn, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    if (item.itemState & ODS_FOCUS)
        DrawFocusRect(dc, &r);
}

// Places the child template's window: around stc32 when it has one (the standard controls
// move to stc32's place), else below the standard controls; the dialog grows to hold both.
void LayOutChild(FileDialog& d)
{
    HWND child = d.child;
    LONG style = GetWindowLongA(child, GWL_STYLE);
    // A template made as a popup is turned into a child window without caption or frame, since it
    // has to sit inside the dialog and move with it.
    if (!(style & WS_CHILD)) {
        SetWindowLongA(child, GWL_STYLE,
                       (style & ~static_cast<LONG>(WS_POPUP | WS_CAPTION | WS_THICKFRAME)) |
                           WS_CHILD);
        SetParent(child, d.dialog);
    }
    // The child can lie under the standard controls, so it must not paint over them. Clipping
    // siblings and the place at the bottom of the order, set further down, ensure this together.
    SetWindowLongA(child, GWL_STYLE, GetWindowLongA(child, GWL_STYLE) | WS_CLIPSIBLINGS);
    RECT own, inner;
    GetClientRect(d.dialog, &own);
    GetClientRect(child, &inner);
    int width = own.right, height = own.bottom;
    int childWidth = inner.right, childHeight = inner.bottom;
    int newWidth, newHeight, childY;
    if (HWND placeholder = GetDlgItem(child, stc32)) {
        RECT at;
        GetWindowRect(placeholder, &at);
        // The placeholder's position is needed in the child's client coordinates, because the
        // child's corner is put at the dialog's corner and the same numbers then serve as offsets
        // for the standard controls.
        MapWindowPoints(nullptr, child, reinterpret_cast<POINT*>(&at), 2);
        ShowWindow(placeholder, SW_HIDE);
        // The walk follows the window order while the controls are moved, so SWP_NOZORDER is
        // needed to keep that order unchanged. The child itself is skipped.
        for (HWND item = GetWindow(d.dialog, GW_CHILD); item; item = GetWindow(item, GW_HWNDNEXT)) {
            if (item == child)
                continue;
            RECT r;
            GetWindowRect(item, &r);
            MapWindowPoints(nullptr, d.dialog, reinterpret_cast<POINT*>(&r), 2);
            SetWindowPos(item, nullptr, r.left + at.left, r.top + at.top, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        // With standard controls of 400 by 300, a placeholder at 0, 40 and a child of 420 by 380,
        // the controls move down by 40 and the client area becomes 420 by 380, the larger of each
        // pair.
        newWidth = std::max<int>(childWidth, at.left + width);
        newHeight = std::max<int>(childHeight, at.top + height);
        childY = 0;
    } else {
        // Here a child of 380 by 60 under a 400 by 300 dialog starts at 300, and the client area
        // becomes 400 by 360.
        newWidth = std::max(width, childWidth);
        newHeight = height + childHeight;
        childY = height;
    }
    SetWindowPos(child, HWND_BOTTOM, 0, childY, newWidth, childY == 0 ? newHeight : childHeight,
                 SWP_NOACTIVATE);
    // The sizes so far are client sizes. The frame and caption are added here, because
    // SetWindowPos takes the outer size.
    RECT frame{0, 0, newWidth, newHeight};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongA(d.dialog, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongA(d.dialog, GWL_EXSTYLE)));
    SetWindowPos(d.dialog, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(child, SW_SHOW);
}

// Leaves everything but WM_INITDIALOG to the default handling, so it answers 0 to notifications
// and never refuses CDN_FILEOK.
INT_PTR CALLBACK EmptyChildProc(HWND, UINT message, WPARAM, LPARAM)
{
    return message == WM_INITDIALOG;
}

// Creates the child window that Notify talks to. It returns true without one when the caller asked
// for neither a template nor a hook; false always comes with d.failure set, which RunFileDialog
// reports.
bool CreateChild(FileDialog& d)
{
    OPENFILENAMEA& ofn = *d.ofn;
    bool byHandle = (ofn.Flags & OFN_ENABLETEMPLATEHANDLE) != 0;
    bool byName = !byHandle && (ofn.Flags & OFN_ENABLETEMPLATE) != 0;
    if (!byHandle && !byName && !(ofn.Flags & OFN_ENABLEHOOK))
        return true; // no child window at all
    // A hook without a template of its own gets an empty child window.
    RunTemplate tmpl = ChooseTemplate(byHandle, reinterpret_cast<HGLOBAL>(ofn.hInstance), byName,
                                      ofn.hInstance, ofn.lpTemplateName, IDD_COMDLG_CHILD_EMPTY);
    if (!tmpl.data) {
        d.failure = CommDlgExtendedError();
        return false;
    }
    DLGPROC proc = (ofn.Flags & OFN_ENABLEHOOK) && ofn.lpfnHook
                       ? reinterpret_cast<DLGPROC>(ofn.lpfnHook)
                       : EmptyChildProc;
    if ((ofn.Flags & OFN_ENABLEHOOK) && !ofn.lpfnHook) {
        ReleaseTemplate(tmpl);
        d.failure = CDERR_NOHOOK;
        return false;
    }
    // The hook gets the caller's own record in the lParam of its WM_INITDIALOG. The template is
    // released right after this call, on success and on failure alike.
    d.child = CreateDialogIndirectParamA(tmpl.instance, tmpl.data, d.dialog, proc,
                                         reinterpret_cast<LPARAM>(d.ofn));
    ReleaseTemplate(tmpl);
    if (!d.child) {
        d.failure = CDERR_DIALOGFAILURE;
        return false;
    }
    LayOutChild(d);
    return true;
}

// Tries the caller's initial folder, then the folder part of the preset file name, then the user's
// documents, and falls back on the home folder. Relative paths are resolved against the home
// folder.
std::string StartFolder(FileDialog& d)
{
    OPENFILENAMEA& ofn = *d.ofn;
    if (ofn.lpstrInitialDir && *ofn.lpstrInitialDir) {
        std::string folder = ResolveTypedName(d.home, ofn.lpstrInitialDir, d.home);
        if (IsFolder(folder))
            return folder;
    }
    // The length is bounded by nMaxFile because the caller's buffer need not hold a terminator.
    std::string file(ofn.lpstrFile, strnlen(ofn.lpstrFile, ofn.nMaxFile));
    if (!file.empty() && !HasControlCharacters(file)) {
        std::string path = ResolveTypedName(d.home, file, d.home);
        std::replace(file.begin(), file.end(), '\\', '/');
        // A bare name such as "a.txt" says nothing about a folder, so it counts only when it has a
        // slash. Backslashes were turned into slashes just above for this test.
        if (file.find('/') != std::string::npos && IsFolder(FolderOf(path)))
            return FolderOf(path);
    }
    std::string documents = UserFolder("DOCUMENTS");
    if (IsFolder(documents))
        return documents;
    return d.home;
}

bool OnInitDialog(FileDialog& d)
{
    OPENFILENAMEA& ofn = *d.ofn;
    HWND dialog = d.dialog;
    if (ofn.lpstrTitle)
        SetWindowTextA(dialog, ofn.lpstrTitle);
    else
        SetWindowTextA(dialog, Text(d.save ? IDS_SAVE_TITLE : IDS_OPEN_TITLE).c_str());
    SetDlgItemTextA(dialog, IDOK, Text(d.save ? IDS_SAVE_BUTTON : IDS_OPEN_BUTTON).c_str());
    ShowItem(dialog, pshHelp, (ofn.Flags & OFN_SHOWHELP) != 0);
    ShowItem(dialog, chx1, !d.save && !(ofn.Flags & OFN_HIDEREADONLY));
    CheckDlgButton(dialog, chx1, (ofn.Flags & OFN_READONLY) ? BST_CHECKED : BST_UNCHECKED);
    if (HWND list = GetDlgItem(dialog, lst1); list && Multiple(d))
        SetWindowLongA(list, GWL_STYLE, GetWindowLongA(list, GWL_STYLE) | LBS_EXTENDEDSEL);
    if (HWND types = GetDlgItem(dialog, cmb1)) {
        for (const Filter& filter : d.filters)
            SendMessageA(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(filter.label.c_str()));
        // Without filters the index is 0, so this passes -1, which leaves the combo with nothing
        // selected.
        SendMessageA(types, CB_SETCURSEL, static_cast<WPARAM>(d.filterIndex - 1), 0);
    }
    d.folder = StartFolder(d);
    std::string file(ofn.lpstrFile, strnlen(ofn.lpstrFile, ofn.nMaxFile));
    std::replace(file.begin(), file.end(), '\\', '/');
    if (!HasControlCharacters(file))
        SetDlgItemTextA(dialog, edt1, NameOf(file).c_str());
    // The standard controls are filled before the child exists, so a hook finds a complete dialog
    // when it starts. The folder change that was not announced here is sent after CDN_INITDONE
    // below.
    Navigate(d, d.folder, false);
    if (!CreateChild(d))
        return false;
    Notify(d, CDN_INITDONE);
    Notify(d, CDN_FOLDERCHANGE);
    return true;
}

// Answers a CDM_ message: copies text into the caller's buffer when it fits and answers the
// size it needs, terminator included.
LRESULT AnswerText(const std::string& text, WPARAM size, LPARAM buffer)
{
    CopyOut(text, reinterpret_cast<char*>(buffer), size);
    return static_cast<LRESULT>(text.size() + 1);
}

// Returns true when the message was one of these requests and leaves its answer in result.
// FileDialogProc passes that on, and handles the message itself when this returns false.
bool HandleCdm(FileDialog& d, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    switch (message) {
    case CDM_GETSPEC:
        *result = AnswerText(ItemText(d.dialog, edt1), wParam, lParam);
        return true;
    case CDM_GETFILEPATH:
        *result = AnswerText(TypedPath(d), wParam, lParam);
        return true;
    case CDM_GETFOLDERPATH:
        *result = AnswerText(d.folder, wParam, lParam);
        return true;
    case CDM_SETCONTROLTEXT:
        *result =
            SetDlgItemTextA(d.dialog, static_cast<int>(wParam), reinterpret_cast<LPCSTR>(lParam));
        return true;
    case CDM_HIDECONTROL:
        ShowItem(d.dialog, static_cast<int>(wParam), false);
        *result = TRUE;
        return true;
    case CDM_SETDEFEXT: {
        const char* text = reinterpret_cast<LPCSTR>(lParam);
        // Reads at most 32 characters and drops one leading dot, so ".txt" and "txt" mean the
        // same, as in RunFileDialog.
        d.defExt = text ? std::string(text, strnlen(text, 32)) : std::string();
        if (!d.defExt.empty() && d.defExt[0] == '.')
            d.defExt.erase(0, 1);
        *result = TRUE;
        return true;
    }
    default:
        return false;
    }
}

void OnCommand(FileDialog& d, WPARAM wParam, LPARAM lParam)
{
    int id = LOWORD(wParam);
    int code = HIWORD(wParam);
    switch (id) {
    case IDOK:
        OnOK(d);
        return;
    case IDCANCEL:
        EndDialog(d.dialog, 0);
        return;
    case pshHelp:
        if (code == BN_CLICKED) {
            SendHelp(d.ofn->hwndOwner, d.dialog, reinterpret_cast<LPARAM>(d.ofn));
            Notify(d, CDN_HELP);
        }
        return;
    case cmb1:
        if (code == CBN_SELCHANGE) {
            auto selection = SendDlgItemMessageA(d.dialog, cmb1, CB_GETCURSEL, 0, 0);
            if (selection >= 0) {
                d.filterIndex = static_cast<int>(selection) + 1;
                d.ofn->nFilterIndex = static_cast<DWORD>(d.filterIndex);
                // Choosing a type ends a typed pattern, which CurrentPatterns would otherwise
                // still prefer to the new filter.
                d.typedPatterns.clear();
                FillList(d);
                Notify(d, CDN_TYPECHANGE);
            }
        }
        break;
    case cmb2:
        if (code == CBN_SELCHANGE) {
            auto selection = SendDlgItemMessageA(d.dialog, cmb2, CB_GETCURSEL, 0, 0);
            if (selection >= 0 && static_cast<size_t>(selection) < d.lookIn.size()) {
                // A copy is needed, because Navigate rebuilds d.lookIn while it still uses the
                // folder it was given.
                std::string folder = d.lookIn[static_cast<size_t>(selection)];
                if (IsFolder(folder))
                    Navigate(d, folder, true);
            }
        }
        break;
    case lst1:
        if (code == LBN_SELCHANGE) {
            OnSelectionChange(d);
        } else if (code == LBN_DBLCLK) {
            std::vector<int> selected = SelectedEntries(d);
            // The caret marks the item that was double-clicked, even when several are selected. If
            // it is a folder it is opened whatever the name edit says; otherwise OnOK takes the
            // names from the edit.
            auto caret = SendDlgItemMessageA(d.dialog, lst1, LB_GETCARETINDEX, 0, 0);
            auto data = caret >= 0 ? SendDlgItemMessageA(d.dialog, lst1, LB_GETITEMDATA,
                                                         static_cast<WPARAM>(caret), 0)
                                   : -1;
            if (data >= 0 && static_cast<size_t>(data) < d.entries.size() &&
                d.entries[static_cast<size_t>(data)].folder) {
                Navigate(
                    d,
                    ResolveTypedName(d.folder, d.entries[static_cast<size_t>(data)].name, d.home),
                    true);
            } else if (!selected.empty()) {
                OnOK(d);
            }
        }
        break;
    default:
        break;
    }
    // The standard controls' notifications reach the hook's window after the dialog's own
    // handling, so a caller's message map can follow the type or name.
    if (d.child && IsWindow(d.child) && lParam != 0 && IsWindow(d.dialog))
        SendMessageA(d.child, WM_COMMAND, wParam, lParam);
}

INT_PTR CALLBACK FileDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        auto* d = reinterpret_cast<FileDialog*>(lParam);
        d->dialog = dialog;
        // Set before the rest of the set-up, because a hook may send CDM_ messages while its
        // window is being created and these need the state.
        SetPropA(dialog, kStateProperty, d);
        if (!OnInitDialog(*d)) {
            EndDialog(dialog, -1);
            return TRUE;
        }
        if (HWND edit = GetDlgItem(dialog, edt1)) {
            SetFocus(edit);
            // FALSE tells the dialog manager to leave the focus on the name edit, where it was
            // just put.
            return FALSE;
        }
        return TRUE;
    }
    FileDialog* d = StateOf(dialog);
    if (!d)
        return FALSE;
    LRESULT result = 0;
    if (HandleCdm(*d, message, wParam, lParam, &result)) {
        // A dialog procedure's return value only says that the message was handled, so the real
        // answer has to go through DWLP_MSGRESULT.
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, result);
        return TRUE;
    }
    switch (message) {
    case WM_COMMAND:
        OnCommand(*d, wParam, lParam);
        return TRUE;
    case WM_MEASUREITEM: {
        auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        if (measure->CtlID != lst1)
            return FALSE;
        HDC dc = GetDC(dialog);
        HGDIOBJ old =
            SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(dialog, WM_GETFONT, 0, 0)));
        TEXTMETRICA tm{};
        GetTextMetricsA(dc, &tm);
        SelectObject(dc, old);
        ReleaseDC(dialog, dc);
        measure->itemHeight = static_cast<UINT>(std::max<LONG>(16, tm.tmHeight + 2));
        return TRUE;
    }
    case WM_DRAWITEM: {
        auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        if (item->CtlID != lst1)
            return FALSE;
        DrawEntry(*d, *item);
        return TRUE;
    }
    // Later messages find no state and get the default handling.
    case WM_DESTROY:
        RemovePropA(dialog, kStateProperty);
        return FALSE;
    default:
        return FALSE;
    }
}

// Checks the record, prepares the state and runs the dialog until it ends. It returns TRUE only
// for an accepted choice; a cancel returns FALSE with the extended error still 0, which is how the
// caller tells it from a failure.
BOOL RunFileDialog(LPOPENFILENAMEA ofn, bool save)
{
    if (!BeginRun(ofn, ofn ? ofn->lStructSize : 0))
        return FALSE;
    if (!ofn->lpstrFile || ofn->nMaxFile == 0) {
        SetExtendedError(CDERR_INITIALIZATION);
        return FALSE;
    }
    FileDialog d;
    d.ofn = ofn;
    d.save = save;
    d.home = HomeFolder();
    d.filters = ParseFilters(ofn->lpstrFilter);
    // With three filters, 0 becomes 1 and 9 becomes 3. The empty case is kept apart because clamp
    // needs a lower bound no greater than the upper one.
    d.filterIndex =
        d.filters.empty()
            ? 0
            : static_cast<int>(std::clamp<DWORD>(ofn->nFilterIndex, 1, d.filters.size()));
    if (ofn->lpstrDefExt)
        d.defExt = std::string(ofn->lpstrDefExt, strnlen(ofn->lpstrDefExt, 32));
    if (!d.defExt.empty() && d.defExt[0] == '.')
        d.defExt.erase(0, 1);
    LPCDLGTEMPLATEA tmpl = FindTemplate(false, nullptr, nullptr, MAKEINTRESOURCEA(IDD_COMDLG_OPEN));
    if (!tmpl)
        return FALSE;
    INT_PTR result = DialogBoxIndirectParamA(OwnModule(), tmpl, ofn->hwndOwner, FileDialogProc,
                                             reinterpret_cast<LPARAM>(&d));
    // Checked before the result, since a buffer that is too small ends the dialog with 0, just
    // like a cancel.
    if (d.failure) {
        SetExtendedError(d.failure);
        return FALSE;
    }
    if (result < 0) {
        SetExtendedError(CDERR_DIALOGFAILURE);
        return FALSE;
    }
    if (result == 1 && d.filterIndex > 0)
        ofn->nFilterIndex = static_cast<DWORD>(d.filterIndex);
    return result == 1;
}

} // namespace
} // namespace kinemo::comdlg

extern "C" {

BOOL WINAPI GetOpenFileNameA(LPOPENFILENAMEA ofn)
{
    return kinemo::comdlg::RunFileDialog(ofn, false);
}

BOOL WINAPI GetSaveFileNameA(LPOPENFILENAMEA ofn)
{
    return kinemo::comdlg::RunFileDialog(ofn, true);
}

// Returns 0 when the title was copied, a negative number for an unusable name, and otherwise the
// size needed with the terminator: "/tmp/notes.txt" with no buffer gives 10.
short WINAPI GetFileTitleA(LPCSTR file, LPSTR title, WORD count)
{
    if (!file)
        return -1;
    std::string path(file, strnlen(file, 0x10000));
    std::replace(path.begin(), path.end(), '\\', '/');
    std::string name = kinemo::comdlg::NameOf(path);
    if (name.empty() || kinemo::comdlg::HasControlCharacters(name))
        return -1;
    if (!title || name.size() + 1 > count)
        return static_cast<short>(std::min<size_t>(name.size() + 1, 0x7FFF));
    std::memcpy(title, name.c_str(), name.size() + 1);
    return 0;
}

} // extern "C"
