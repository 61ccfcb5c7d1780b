/*
 * Makes an HTML page that lists the files of chosen types in chosen folders, and runs the dialog
 * that asks for them. On OK the dialog empties its writer, hands over the types, size, colour and
 * target, lets AddFolders turn files into records and then calls Run. Run settles title, colour
 * and cell size, and Write renders the records and replaces the target file. An empty result is
 * reported by a CatalogError and a failed write by false; either way the dialog stays open.
 */
#include <dialogs/catalogue.h>

#include "resources/catalogue_ids.h"

#include <common_ui/num_edit.h>
#include <common_ui/track_painter.h>
#include <shell/app_services.h>

#include <kinemo_replace_file.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <new>

namespace {

constexpr DWORD kHelpBase = 0x20000;
constexpr int kCellLimit = 2000;

// The last number indexes kKindTexts. Extensions are in lower case and split by semicolons,
// because HasExtension compares them exactly with a lowered extension. Keys must be unique, since
// FindType returns the first match, and the order here is the order of the dialog's list.
const CatalogType kTypes[] = {
    {'G', "GIF animations", "gif", 1},
    {'K', "Kinemo animations", "kinemo", 1},
    {'F', "FLI/FLC animations", "fli;flc", 1},
    {'A', "AVI videos", "avi", 2},
    {'P', "PNG pictures", "png;apng", 0},
    {'J', "JPEG pictures", "jpg;jpeg", 0},
    {'B', "Bitmaps", "bmp;dib", 0},
    {'T', "TIFF pictures", "tif;tiff", 0},
    {'W', "WebP pictures", "webp", 0},
    {'D', "Drawings", "wmf;plt;hgl", 3},
    {'I', "Icons and cursors", "ico;cur;ani", 4},
};

// The sixth text belongs to kind 5, which AddFolders uses when no chosen type matches.
const char* const kKindTexts[6] = {"Picture", "Animation",      "Video",
                                   "Drawing", "Icon or cursor", "Other"};
const char* const kSizeTexts[5] = {"tiny", "small", "medium", "large", "huge"};

CString LoadText(UINT id, const char* fallback)
{
    CString text;
    if (!text.LoadString(id))
        text = fallback;
    return text;
}

// Names come from the file system: nothing in them may make markup.
std::string Escaped(const char* text)
{
    // Works in one pass over the input, so the ampersands it adds are not escaped again: a<b
    // becomes a&lt;b.
    std::string out;
    for (const char* p = text; *p; ++p) {
        switch (*p) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += *p;
        }
    }
    return out;
}

// GCC takes the attribute in this position on a declaration but not on a definition, hence the two
// lines. It makes the compiler check arguments against literal patterns.
std::string Formatted(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string Formatted(const char* pattern, ...)
{
    va_list args;
    va_start(args, pattern);
    char buffer[1024];
    const int n = std::vsnprintf(buffer, sizeof buffer, pattern, args);
    va_end(args);
    // vsnprintf returns the length it would have needed, so a result of 1500 is cut to the 1023
    // characters that were stored. File names and the title are joined to the page outside this
    // function and are not cut.
    return n < 0 ? std::string()
                 : std::string(buffer, std::min<size_t>(size_t(n), sizeof buffer - 1));
}

int SizeClass(double kilobytes)
{
    // Each limit belongs to the class above it: 9.9 is tiny, 10 is small, 1024 is large and 10240
    // is huge.
    return kilobytes < 10      ? 0
           : kilobytes < 100   ? 1
           : kilobytes < 1024  ? 2
           : kilobytes < 10240 ? 3
                               : 4;
}

std::string Lower(std::string text)
{
    // Changes ASCII letters alone and ignores the locale; bytes of other characters pass
    // unchanged.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

bool HasExtension(const CatalogType* type, const std::string& extension)
{
    // The added semicolon lets the last extension end like the others. Whole items are compared,
    // so "jp" does not match "jpg", and an empty item never matches.
    std::string list = std::string(type->extensions) + ";";
    size_t start = 0;
    for (size_t end; (end = list.find(';', start)) != std::string::npos; start = end + 1)
        if (list.compare(start, end - start, extension) == 0 && end > start)
            return true;
    return false;
}

} // namespace

// ---- The list and its page ----------------------------------------------------------------------

void CCatalogList::AddRecord(const CString& name, double value, int code1, int code2)
{
    try {
        CCatalogRecord record;
        record.name = name;
        // Clamped to the ranges of kKindTexts and kSizeTexts, so an odd code still leads to a
        // text.
        record.code1 = BYTE(std::clamp(code1, 0, 5));
        record.code2 = BYTE(std::clamp(code2, 0, 4));
        // The caller passes bytes; the record keeps the scaled value that PageText prints as
        // kilobytes.
        record.value = float(value * kCatalogValueFactor);
        m_records.push_back(record);
    } catch (const std::bad_alloc&) {
        throw CatalogError("no memory for a catalogue record");
    }
}

std::string CCatalogList::PageText() const
{
    const std::string title = Escaped(m_strTitle);
    // Expected as red, green, blue from the highest byte down, the order of an HTML colour; a
    // COLORREF has to be swapped before it is stored here.
    const COLORREF rgb = m_colour & 0xFFFFFF;
    // A dark page gets light text.
    const char* ink = rgb <= 0x808080u ? "#FFFFFF" : "#000000";
    std::string page =
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + title +
        "</title>\n<style>\nbody { background: " + Formatted("#%06X", unsigned(rgb)) +
        "; color: " + ink + "; font-family: sans-serif; }\n.cell { display: inline-block; " +
        Formatted("width: %dpx; min-height: %dpx;", m_nFirst, m_nSecond) +
        " margin: 4px; vertical-align: top; border: 1px solid " + ink +
        "; }\n</style>\n</head>\n<body>\n<h1>" + title + "</h1>\n";
    // The three texts serve as printf patterns. A changed or translated resource must keep the
    // conversions of the fallback: one %s for kind and class, two floating-point ones for the
    // size.
    const CString kind = LoadText(IDS_CATALOGUE_KIND, "<p class=kind>%s</p>");
    const CString size = LoadText(IDS_CATALOGUE_SIZE, "<p class=size>%.1f KB (%.2f MB)</p>");
    const CString sizeClass = LoadText(IDS_CATALOGUE_CLASS, "<p class=class>%s file</p>");
    for (const CCatalogRecord& record : m_records) {
        CString name = record.name;
        // ReverseFind gives -1 when nothing is found, so a name without a separator starts at 0
        // and is shown whole.
        const int slash = std::max(name.ReverseFind('/'), name.ReverseFind('\\'));
        const std::string shown = Escaped(name.Mid(slash + 1));
        page += record.code1 == 1
                    ? Formatted("<div class=\"cell animation\" data-size=\"%dx%d\">\n", m_nFirst,
                                m_nSecond)
                    : Formatted("<div class=\"cell\" data-size=\"%dx%d\">\n", m_nFirst, m_nSecond);
        page += "<p class=\"name\">" + shown + "</p>\n";
        page += Formatted(kind, kKindTexts[record.code1 % 6]) + "\n";
        // A value of 2048 prints as 2048.0 KB (2.00 MB) with the fallback text.
        page += Formatted(size, double(record.value), double(record.value) / 1024.0) + "\n";
        page += Formatted(sizeClass, kSizeTexts[record.code2 % 5]) + "\n";
        page += "</div>\n";
    }
    page += Formatted("<p class=\"count\">%zu files</p>\n</body>\n</html>\n", m_records.size());
    return page;
}

bool CCatalogList::Write(const CString& path)
{
    if (path.IsEmpty())
        return false;
    const std::string page = PageText();
    // Written through the handle of the new file that replaces the target when complete.
    const DWORD code = KinemoReplaceFile(path, [&](HANDLE file) -> DWORD {
        DWORD written = 0;
        // A short write counts as a failure even if WriteFile reports success. The last error may
        // then be NO_ERROR, and returning that would let an incomplete page replace the target, so
        // a full disk is reported instead.
        if (!::WriteFile(file, page.data(), DWORD(page.size()), &written, nullptr) ||
            written != page.size())
            return ::GetLastError() != NO_ERROR ? ::GetLastError() : DWORD(ERROR_DISK_FULL);
        return NO_ERROR;
    });
    if (code != NO_ERROR)
        return false;
    // Remembered only once the file is in place; a failed write keeps the earlier name.
    m_strFileName = path;
    return true;
}

// ---- The writer ---------------------------------------------------------------------------------

CCatalogWriter::CCatalogWriter()
{
    // The pointers lead into the static table, so they stay valid for the whole run and can be
    // compared by address.
    for (const CatalogType& type : kTypes)
        m_known.push_back(&type);
}

const CatalogType* CCatalogWriter::FindType(BYTE key) const
{
    for (const CatalogType* type : m_known)
        if (type->key == key)
            return type;
    return nullptr;
}

void CCatalogWriter::Clear()
{
    // The known types stay; only the choice and its results are dropped.
    m_chosen.clear();
    m_records.clear();
}

int CCatalogWriter::AddType(const CatalogType* type)
{
    // Returns 1 for null or for a type already chosen, 0 when it was added. The comparison is by
    // address, so pass pointers that came from FindType or KnownTypes.
    if (!type || std::find(m_chosen.begin(), m_chosen.end(), type) != m_chosen.end())
        return 1;
    m_chosen.push_back(type);
    return 0;
}

// Adds a record for each matching file directly inside the folders, without going into subfolders,
// and returns how many were added. The types must have been chosen first, or nothing matches.
int CCatalogWriter::AddFolders(const std::vector<CString>& folders)
{
    namespace fs = std::filesystem;
    int added = 0;
    for (const CString& folder : folders) {
        std::vector<std::pair<std::string, double>> files;
        std::error_code error;
        // With the error code instead of exceptions, a folder that cannot be opened adds no files
        // and the next one is still read.
        for (fs::directory_iterator it(static_cast<const char*>(folder), error), end;
             !error && it != end; it.increment(error)) {
            // Kept apart from the loop's error, so trouble with one file does not end the listing.
            std::error_code statError;
            if (!it->is_regular_file(statError))
                continue;
            const std::string extension = Lower(it->path().extension().string());
            // The extension includes its dot, so fewer than two characters means there is none;
            // this also makes the substr(1) calls valid.
            if (extension.size() < 2)
                continue;
            const CatalogType* type = nullptr;
            for (const CatalogType* chosen : m_chosen)
                if (HasExtension(chosen, extension.substr(1)))
                    type = chosen;
            if (!type)
                continue;
            const auto bytes = it->file_size(statError);
            // A file whose size cannot be read is still listed, with size 0.
            files.emplace_back(it->path().string(), statError ? 0.0 : double(bytes));
        }
        // The order of a directory listing is unspecified. Sorting folder by folder makes the page
        // repeatable and keeps the folders in the order given.
        std::sort(files.begin(), files.end());
        for (const auto& [path, bytes] : files) {
            const std::string extension = Lower(fs::path(path).extension().string()).substr(1);
            int kind = 5;
            for (const CatalogType* chosen : m_chosen)
                if (HasExtension(chosen, extension))
                    kind = chosen->kind;
            // AddRecord scales the bytes itself, while SizeClass needs them already scaled.
            AddRecord(path.c_str(), bytes, kind, SizeClass(bytes * kCatalogValueFactor));
            ++added;
        }
    }
    return added;
}

bool CCatalogWriter::Run()
{
    // Thrown before anything is written, so an existing target file survives an empty choice.
    if (m_records.empty())
        throw CatalogError("the catalogue has no files");
    m_strTitle = LoadText(m_nTitleId, "Catalogue");
    m_colour = m_nColour;
    // One nonzero value is enough to select the second pair, and then both of its values are used.
    // The dialog fills in the first pair.
    const bool second = m_nFirst2 != 0 || m_nSecond2 != 0;
    m_nFirst = second ? m_nFirst2 : m_nFirst1;
    m_nSecond = second ? m_nSecond2 : m_nSecond1;
    return Write(m_strTarget);
}

// ---- The dialog ---------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CFolderListDlg, CDialog)
ON_BN_CLICKED(IDC_CATALOGUE_SQUARE, OnSquare)
ON_BN_CLICKED(IDHELP, OnHelp)
ON_EN_CHANGE(IDC_CATALOGUE_WIDTH, OnWidthChanged)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CFolderListDlg::CFolderListDlg(CWnd* pParent)
    : CDialog(IDD_FOLDER_LIST, pParent), m_swatch(IDC_CATALOGUE_COLOUR)
{
    // Taken in the order of KnownTypes, because OnOK uses the positions chosen in the list box as
    // indexes into it. The list box must therefore not sort.
    for (const CatalogType* type : m_writer.KnownTypes())
        m_typeNames.AddTail(type->name);
}

CFolderListDlg::~CFolderListDlg() = default;

BOOL CFolderListDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Made before the two edits, which receive a pointer to it when they are attached.
    m_painter = std::make_unique<CTwoColorTrackPainter>();
    m_width = std::make_unique<CVNumEdit>();
    m_height = std::make_unique<CVNumEdit>();
    m_width->Attach(IDC_CATALOGUE_WIDTH, this, 1, kCellLimit, std::clamp(m_nWidth, 1, kCellLimit),
                    m_painter.get(), 300, 3, 500, 0, 3, true, true);
    m_height->Attach(IDC_CATALOGUE_HEIGHT, this, 1, kCellLimit,
                     std::clamp(m_nHeight, 1, kCellLimit), m_painter.get(), 300, 3, 500, 0, 3, true,
                     true);
    HWND folders = ::GetDlgItem(m_hWnd, IDC_CATALOGUE_FOLDERS);
    for (const CString& folder : m_folders) {
        // "C:\Pictures" shows as Pictures. After "C:\Pictures\" nothing follows the last
        // separator, so the test below falls back to the whole path.
        const int slash = std::max(folder.ReverseFind('/'), folder.ReverseFind('\\'));
        // A folder ending in a separator shows its whole path.
        CString name = folder.Mid(slash + 1);
        if (name.IsEmpty())
            name = folder;
        ::SendMessageA(folders, LB_ADDSTRING, 0, LPARAM(static_cast<LPCSTR>(name)));
    }
    HWND types = ::GetDlgItem(m_hWnd, IDC_CATALOGUE_TYPES);
    for (POSITION p = m_typeNames.GetHeadPosition(); p;) {
        const CString& name = m_typeNames.GetNext(p);
        ::SendMessageA(types, LB_ADDSTRING, 0, LPARAM(static_cast<LPCSTR>(name)));
    }
    ::SendMessageA(folders, LB_SETSEL, TRUE, -1);
    ::SendMessageA(types, LB_SETSEL, TRUE, -1);
    // The depth to use when there are no application services to fill in the record.
    m_settings.bitDepth = 24;
    if (IAppServices* app = GetAppServices())
        app->FillSettingsRecord(&m_settings);
    m_swatch.SubclassDlgItem(IDC_CATALOGUE_COLOUR, this);
    m_swatch.SetImageFormat(&m_settings);
    m_swatch.SetColor(m_colour, true);
    m_swatch.EnableWindow(TRUE);
    // Comes last, so that colours start to arrive when the swatch can show them.
    Register(true);
    return TRUE;
}

void CFolderListDlg::OnDestroy()
{
    if (IsRegistered())
        Register(false);
    CDialog::OnDestroy();
}

void CFolderListDlg::ReceiveColor(COLORREF colour, DWORD)
{
    if (m_swatch.m_hWnd && colour != m_swatch.GetColor()) {
        m_swatch.SetColor(colour, true);
        m_swatch.Invalidate();
    }
}

void CFolderListDlg::OnSquare()
{
    // The edits exist only after OnInitDialog has made them.
    if (!m_width || !m_height)
        return;
    if (IsDlgButtonChecked(IDC_CATALOGUE_SQUARE) == BST_CHECKED) {
        // Both values are remembered so that unchecking brings them back. From 160 x 120, checking
        // gives 160 x 160; unchecking returns to 160 x 120 even if another width was typed
        // meanwhile.
        m_nRememberedWidth = m_width->GetIntValue();
        m_nRememberedHeight = m_height->GetIntValue();
        m_height->SetIntValue(m_nRememberedWidth, true, false);
        m_height->EnableWindow(FALSE);
    } else {
        m_width->SetIntValue(m_nRememberedWidth, true, false);
        m_height->SetIntValue(m_nRememberedHeight, true, false);
        m_height->EnableWindow(TRUE);
    }
}

void CFolderListDlg::OnWidthChanged()
{
    // Square cells: the height follows the width.
    if (m_width && m_height && IsDlgButtonChecked(IDC_CATALOGUE_SQUARE) == BST_CHECKED)
        m_height->SetIntValue(m_width->GetIntValue(), true, false);
}

void CFolderListDlg::OnHelp()
{
    if (CWinApp* app = AfxGetApp())
        app->WinHelp(kHelpBase + IDD_FOLDER_LIST, HELP_CONTEXT);
    else
        ::WinHelpA(m_hWnd, nullptr, HELP_CONTEXT, kHelpBase + IDD_FOLDER_LIST);
}

std::vector<int> CFolderListDlg::Selected(int listId) const
{
    HWND list = ::GetDlgItem(m_hWnd, listId);
    const int count = int(::SendMessageA(list, LB_GETSELCOUNT, 0, 0));
    // The count is negative when the list box reports an error, and the result is then empty.
    std::vector<int> items(size_t(std::max(count, 0)));
    if (count > 0)
        ::SendMessageA(list, LB_GETSELITEMS, WPARAM(count), LPARAM(items.data()));
    return items;
}

void CFolderListDlg::Message(UINT id, const char* fallback)
{
    IAppServices* app = GetAppServices();
    MessageBox(LoadText(id, fallback), app ? app->GetAppName() : "", MB_OK | MB_ICONSTOP);
}

// Create: the chosen types and folders become the page.
void CFolderListDlg::OnOK()
{
    // Each refusal below returns without EndDialog, so the user can correct the choice and try
    // again.
    const std::vector<int> types = Selected(IDC_CATALOGUE_TYPES);
    if (types.empty()) {
        Message(IDS_CATALOGUE_NO_TYPE, "Please choose at least one type of file.");
        return;
    }
    const std::vector<int> folders = Selected(IDC_CATALOGUE_FOLDERS);
    if (folders.empty()) {
        Message(IDS_CATALOGUE_NO_FOLDER, "Please choose at least one folder.");
        return;
    }
    m_colour = m_swatch.GetColor() & 0xFFFFFF;
    // Each Create starts from nothing: a refused one leaves no types or records behind.
    m_writer.Clear();
    const auto& known = m_writer.KnownTypes();
    for (int index : types) {
        if (index < 0 || size_t(index) >= known.size())
            return;
        const CatalogType* type = m_writer.FindType(known[size_t(index)]->key);
        if (!type)
            return;
        if (m_writer.AddType(type) != 0)
            break;
    }
    m_nWidth = m_width->GetIntValue();
    m_nHeight = m_height->GetIntValue();
    m_writer.m_nTitleId = IDS_CATALOGUE_TITLE;
    // The page wants red in the highest byte, a COLORREF has it in the lowest: RGB(255, 128, 0) is
    // 0x0080FF, becomes 0xFF8000 and is written as #FF8000.
    m_writer.m_nColour = SwapRedBlue(m_colour);
    m_writer.m_nFirst1 = m_nWidth;
    m_writer.m_nSecond1 = m_nHeight;
    m_writer.m_strTarget = m_strTarget;
    std::vector<CString> chosen;
    // The list shows just the last part of each path, so the full one is taken from m_folders by
    // position.
    for (int index : folders)
        if (index >= 0 && size_t(index) < m_folders.size())
            chosen.push_back(m_folders[size_t(index)]);
    try {
        // Has to come before Run, which throws when there are no records.
        m_writer.AddFolders(chosen);
        if (!m_writer.Run()) {
            Message(IDS_CATALOGUE_NOT_WRITTEN, "The page could not be written.");
            return;
        }
    } catch (const CatalogError&) {
        Message(IDS_CATALOGUE_EMPTY, "The chosen folders hold no file of the chosen types.");
        return;
    }
    // Reached only when the page has been written.
    EndDialog(IDOK);
}
