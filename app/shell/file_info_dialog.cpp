/*
 * Finds out the size, depth, resolution and format of a picture or animation file and shows them
 * in a dialog. Run first has a module fill a block of figures and opens the window only if that
 * worked; the window then turns the block into fourteen texts, where text i belongs to control i.
 * A failure skips the window and is kept as the result code that ShowFileInfoDialog returns. Long
 * paths are shortened, first by length and then by the width their controls have on screen.
 */
#include <shell/file_info_dialog.h>

#include <shell/animation_files.h>

#include "resources/file_commands_ids.h"

#include <formats/catalogue_services.h>
#include <formats/filter_catalogue.h>
#include <formats/format_settings.h>
#include <formats/gif_format.h>
#include <formats/module_interface.h>
#include <formats/module_jobs.h>
#include <model/frame_set.h>

#include <shlwapi.h>
#include <windows.h>

#include <cstring>
#include <vector>

namespace {

CString LoadOr(UINT id, const char* fallback)
{
    CString text;
    if (!text.LoadString(id))
        text = fallback;
    return text;
}

// One %s or %d-free way of putting numbers into our own strings: the string is ours, so its
// conversions are the ones we wrote.
CString FormatTwo(UINT id, const char* fallback, const CString& first, const CString& second)
{
    CString format = LoadOr(id, fallback);
    CString result;
    int at = format.Find("%s");
    // "%s x %s pixels" with 640 and 480 has its marks at 0 and 5, and the pieces join to "640 x
    // 480 pixels". A loaded string lacking either mark gives the plain "640 x 480", where Format
    // would have read an argument too many or dropped one.
    int next = at >= 0 ? format.Find("%s", at + 2) : -1;
    if (at < 0 || next < 0)
        return first + " x " + second;
    return format.Left(at) + first + format.Mid(at + 2, next - at - 2) + second +
           format.Mid(next + 2);
}

CString Integer(long long value)
{
    CString text;
    text.Format("%lld", value);
    return text;
}

CString Real(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

} // namespace

// A depth of 8 gives 256. At 63 the value no longer fits a signed long long and would print as
// negative, so it is formatted unsigned. Above 63 the shift itself is undefined, so the power is
// written out, as in 2^64.
CString ColourCountText(unsigned depth)
{
    if (depth > 63)
        return "2^" + Integer(depth);
    CString digits = Integer(static_cast<long long>(1ULL << depth));
    if (depth == 63) {
        char text[32];
        std::snprintf(text, sizeof text, "%llu", 1ULL << 63);
        digits = text;
    }
    GroupDigits(digits);
    return digits;
}

// count is the number of characters to show; the shell function's limit includes the terminating
// zero, hence the added one. If the call fails, the path comes back in full.
CString CompactPathText(const CString& path, int count)
{
    std::vector<char> out(static_cast<size_t>(path.GetLength()) + count + 8, '\0');
    if (!PathCompactPathExA(out.data(), path, static_cast<UINT>(count + 1), 0))
        return path;
    return out.data();
}

// A bare name is shown with the current folder. "/a.gif" leaves an empty folder, which becomes
// "/", and "C:\a.gif" leaves "C:", which needs its backslash back because a drive alone means the
// current folder there.
void SplitInfoPath(const CString& path, FileInfoTexts* texts)
{
    int cut = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
    if (cut < 0) {
        char folder[MAX_PATH + 1] = {};
        ::GetFullPathNameA(".", MAX_PATH, folder, nullptr);
        texts->text[0] = folder;
        texts->fileName = path;
        return;
    }
    CString folder = path.Left(cut);
    if (folder.IsEmpty())
        folder = "/";
    else if (folder.GetLength() == 2 && folder[1] == ':')
        folder += '\\';
    texts->text[0] = folder;
    texts->fileName = path.Mid(cut + 1);
}

void ComputeInfoFigures(const FileInfoBlock& block, const CString& formatName, FileInfoTexts* texts)
{
    const CString placeholder = LoadOr(IDS_INFO_MISSING, "-");
    const CString suffix = LoadOr(IDS_FILE_INFO_PLACEHOLDER, "");
    // The optional texts: 14, 4 and 7.
    const int textSlots[3] = {13, 3, 6};
    // The numbers above count from one and the slots from zero, so text 14 sits in slot 13. A text
    // that is not present leaves its slot untouched.
    for (int i = 0; i < 3; ++i)
        if (block.present[i])
            texts->text[textSlots[i]] = block.texts[i];
    // The edges are widened before subtracting, so a rectangle with far apart edges cannot
    // overflow.
    const long long width = static_cast<long long>(block.image.right) - block.image.left;
    const long long height = static_cast<long long>(block.image.bottom) - block.image.top;
    if (width <= 0 || height <= 0)
        texts->text[10] = placeholder;
    else
        texts->text[10] =
            FormatTwo(IDS_INFO_PIXEL_SIZE, "%s x %s pixels", Integer(width), Integer(height));
    // Unit 1 is inches and 2 is centimetres: 600 pixels at 300 per inch are shown as 2.00 inches.
    // With any other unit, or no resolution, the printed size in slot 9 is not filled in.
    if (block.resolution > 0 && (block.unit == 1 || block.unit == 2)) {
        const bool inch = block.unit == 1;
        texts->text[12] = Integer(static_cast<long long>(block.resolution));
        texts->text[11] = LoadOr(inch ? IDS_INFO_PER_INCH : IDS_INFO_PER_CM,
                                 inch ? "pixels per inch" : "pixels per centimetre");
        texts->text[9] = FormatTwo(inch ? IDS_INFO_SIZE_INCHES : IDS_INFO_SIZE_CM,
                                   inch ? "%s x %s inches" : "%s x %s cm",
                                   Real(width / block.resolution), Real(height / block.resolution));
    } else {
        texts->text[11] = LoadOr(IDS_INFO_PER_INCH, "pixels per inch");
        texts->text[12] = placeholder;
    }
    texts->text[4] = formatName + " " + suffix;
    // The placeholder may be empty, which would leave a space behind the format name.
    texts->text[4].TrimRight();
    texts->text[2] = Integer(block.depth);
    texts->text[8] = Integer(block.secondCount);
    texts->text[7] = ColourCountText(block.depth);
}

// ---- The catalogue's module --------------------------------------------------------------------

VeloqErrorCode CCatalogueFileInfo::GetFormatFileInfo(const char* path, FileInfoBlock* block)
{
    if (!path || !block)
        return VE_INVALID_PARAMETER;
    *block = FileInfoBlock{};
    // Three routes lead to the same block: the GIF reader, the general animation reader and the
    // catalogue's modules. GIF is tested first, so it takes its own route even if the animation
    // lookup knows it too. Fields that a route does not set keep the default from the reset above.
    if (m_type == kFileTypeGif) {
        CFrameSet frames;
        WORD depth = 0;
        int32_t animated = 0;
        VeloqErrorCode code =
            CGifFormat().Read(path, nullptr, &frames, &depth, &animated, TRUE, FALSE);
        if (code != VE_SUCCESS)
            return code;
        block->image = {0, 0, frames.GetWidth(), frames.GetHeight()};
        block->depth = depth;
        return VE_SUCCESS;
    }
    if (FindAnimationFileType(m_type)) {
        CFrameSet frames;
        // The reader gets the address of the type and might change it, so it is given a copy and
        // m_type keeps its value.
        int type = m_type;
        AnimationFileInfo info;
        VeloqErrorCode code = ReadAnimation(m_catalogue, path, nullptr, &frames, &type,
                                            kInsertKeepingLayers, 1, 2, true, &info);
        if (code != VE_SUCCESS)
            return code;
        block->image = {0, 0, info.width, info.height};
        block->depth = static_cast<uint16_t>(info.depth);
        // The field has 16 bits. Without the limit, 70000 frames would be shown as 4464 instead of
        // 65535.
        block->secondCount = static_cast<uint16_t>(std::min(info.frameCount, 65535));
        return VE_SUCCESS;
    }
    if (!m_catalogue)
        return VE_INVALID_PARAMETER;
    ModuleParamBlock params;
    // The block is cleared first, so a field that the job does not fill reads as zero.
    std::memset(static_cast<void*>(&params), 0, sizeof params);
    int32_t type = 0;
    VeloqErrorCode code = CFormatJobs(m_catalogue).DescribeFile(path, &params, &type);
    if (code != VE_SUCCESS)
        return code;
    block->image = {0, 0, params.file.width, params.file.height};
    block->resolution = params.file.resolution;
    block->unit = params.file.resolutionUnit;
    block->depth = params.file.bitsPerPixel;
    block->secondCount = params.file.secondValue;
    return VE_SUCCESS;
}

CString CCatalogueFileInfo::GetFormatName()
{
    char text[513] = {};
    if (m_catalogue)
        DescribeFileType(m_catalogue, text, m_type, 0);
    return text;
}

// ---- The dialog --------------------------------------------------------------------------------

CFileInfoDlg::CFileInfoDlg(IFileInfoModule* module, const char* path, VeloqErrorCode result,
                           CWnd* parent)
    : CDialog(IDD_FILE_INFO, parent), m_pModule(module), m_strPath(path ? path : ""),
      m_nResult(result)
{
}

CFileInfoDlg::CFileInfoDlg(CFilterCatalogue* catalogue, const char* path, int type, CWnd* parent)
    : CDialog(IDD_FILE_INFO, parent), m_pModule(nullptr), m_strPath(path ? path : ""),
      m_nResult(VE_SUCCESS)
{
    // Type 0 asks for a guess from the file name. If that finds nothing, no module is made and Run
    // answers with an error code.
    if (type == 0 && catalogue && path)
        type = FileTypeOfName(catalogue, path, 0);
    if (type != 0)
        m_pModule = m_pOwnedModule = new CCatalogueFileInfo(catalogue, type);
}

CFileInfoDlg::~CFileInfoDlg()
{
    // Only a module created by the dialog itself is deleted; one passed in by the caller stays the
    // caller's.
    delete m_pOwnedModule;
}

// IDCANCEL can mean a failed read as well as a closed window, so callers tell them apart through
// the result code.
INT_PTR CFileInfoDlg::Run()
{
    if (!m_pModule) {
        m_nResult = VE_INVALID_PARAMETER;
        return IDCANCEL;
    }
    m_block = FileInfoBlock{};
    m_nResult = m_pModule->GetFormatFileInfo(m_strPath, &m_block);
    if (m_nResult != VE_SUCCESS)
        return IDCANCEL;
    return DoModal();
}

void CFileInfoDlg::FillTexts()
{
    m_texts = FileInfoTexts{};
    SplitInfoPath(m_strPath, &m_texts);
    // Slot 1 is a shortened copy of slot 0, so the path must be split first.
    m_texts.text[1] = CompactPathText(m_texts.text[0], 33);
    m_texts.text[5] = CompactPathText(m_strPath, 80);
    ComputeInfoFigures(m_block, m_pModule ? m_pModule->GetFormatName() : CString(), &m_texts);
}

// Drops one character more in each round and takes the first text that fits, which keeps as much
// of the path as this shortening allows. If nothing fits, the first character is returned even
// when it is too wide.
CString FitPathToWidth(const CString& path, int width,
                       const std::function<int(const CString&)>& measure)
{
    if (measure(path) <= width)
        return path;
    for (int count = path.GetLength() - 1; count > 1; --count) {
        const CString shown = CompactPathText(path, count);
        if (measure(shown) <= width)
            return shown;
    }
    return path.Left(1);
}

BEGIN_MESSAGE_MAP(CPathControl, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

CString CPathControl::ShownText()
{
    CString path;
    GetWindowText(path);
    CRect client;
    GetClientRect(&client);
    HDC dc = ::GetDC(m_hWnd);
    if (!dc)
        return path;
    // A fresh device context has the system font selected; measuring with it would give widths
    // that differ from what the control paints.
    auto font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT, 0, 0));
    HGDIOBJ old = font ? ::SelectObject(dc, font) : nullptr;
    const CString shown = FitPathToWidth(path, client.Width(), [dc](const CString& text) {
        SIZE size = {0, 0};
        ::GetTextExtentPoint32A(dc, text, text.GetLength(), &size);
        return static_cast<int>(size.cx);
    });
    // The old font goes back before the context is released, so the control's font is not left
    // selected in it.
    if (old)
        ::SelectObject(dc, old);
    ::ReleaseDC(m_hWnd, dc);
    return shown;
}

void CPathControl::OnPaint()
{
    CString path;
    GetWindowText(path);
    const CString shown = ShownText();
    if (shown == path) {
        Default();
        return;
    }
    // The static paints the fitted text in its own font and colours; the whole path comes back.
    SetWindowText(shown);
    Default();
    SetWindowText(path);
    // Putting the text back marks the control as needing a repaint. Without this call another
    // paint message would follow, and the swap would repeat without end.
    ValidateRect(nullptr);
}

BOOL CFileInfoDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Both path controls are subclassed before they receive their texts, so their first paint
    // already uses the fitting code.
    m_folder.SubclassDlgItem(kControls[0], this);
    m_path.SubclassDlgItem(kControls[5], this);
    FillTexts();
    SetWindowText(m_texts.fileName);
    for (int i = 0; i < 14; ++i)
        SetDlgItemText(kControls[i], m_texts.text[i]);
    return TRUE;
}

VeloqErrorCode ShowFileInfoDialog(CFilterCatalogue* catalogue, const char* name, int type)
{
    CWinApp* app = AfxGetApp();
    CFileInfoDlg dialog(catalogue, name, type, app ? app->m_pMainWnd : nullptr);
    dialog.Run();
    // Closing the window in any way still counts as success; only a failed read gives another
    // code.
    return dialog.GetResult();
}
