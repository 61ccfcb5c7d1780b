// The text entry dialog over the common font dialog, and the list of installed faces.

#include <drawing/text_entry_dlg.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The text a new dialog starts with.
constexpr const char kDefaultText[] = "Text";

// Copies at most size - 1 characters and terminates (the buffers start zeroed).
template <size_t N> void CopyName(char (&to)[N], const char* from, size_t fromSize)
{
    // Bounded by both buffers, so a source without a terminator is not read past its end. With 32
    // bytes on both sides, min(32, 31) lets at most 31 characters through and leaves room for the
    // zero.
    const size_t length = strnlen(from, std::min(fromSize, N - 1));
    std::memcpy(to, from, length);
    to[length] = '\0';
}

// What the outer enumeration hands to AddFamily through its LPARAM. It lives on FillFontList's
// stack and is valid only during that call.
struct FillState
{
    CFontList* list;
    HDC dc;
};

// The inner callback, run for the styles and scripts of one family. It returns 1 on each path,
// because 0 would stop the enumeration and lose the remaining faces.
int CALLBACK AddFaceScript(const LOGFONTA* font, const TEXTMETRICA*, DWORD type, LPARAM data)
{
    auto* list = reinterpret_cast<CFontList*>(data);
    // EnumFontFamiliesExA passes the extended structure behind the LOGFONTA pointer, which is
    // where the script name is. The callback must therefore not be used with the plain
    // EnumFontFamiliesA.
    const auto* full = reinterpret_cast<const ENUMLOGFONTEXA*>(font);
    const char* script = reinterpret_cast<const char*>(full->elfScript);
    // Every style of a face answers; the list keeps one entry per face and script.
    for (const CFontEntry* entry : list->m_entries) {
        // Compares only as many characters as CopyName stores, so a name that was cut short still
        // matches its own entry.
        if (std::strncmp(entry->faceName, font->lfFaceName, sizeof entry->faceName - 1) == 0 &&
            std::strncmp(entry->script, script, sizeof entry->script - 1) == 0)
            return 1;
    }
    auto* entry = new (std::nothrow) CFontEntry;
    if (entry == nullptr)
        return 1;
    CopyName(entry->faceName, font->lfFaceName, LF_FACESIZE);
    CopyName(entry->script, script, LF_FACESIZE);
    entry->fontType = int(type);
    entry->logFont = *font;
    // An exception must not travel through the system's enumeration, so it is caught here and the
    // entry that found no place is freed.
    try {
        list->m_entries.push_back(entry);
    } catch (const std::bad_alloc&) {
        delete entry;
    }
    return 1;
}

int CALLBACK AddFamily(const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM data)
{
    auto* state = reinterpret_cast<FillState*>(data);
    LOGFONTA every = *font;
    // With DEFAULT_CHARSET the inner enumeration reports the face in each character set it
    // supports, not only in the one the outer call happened to give.
    every.lfCharSet = DEFAULT_CHARSET;
    EnumFontFamiliesExA(state->dc, &every, &AddFaceScript, reinterpret_cast<LPARAM>(state->list),
                        0);
    return 1;
}

BOOL CALLBACK SetGuiFont(HWND window, LPARAM font)
{
    SendMessageA(window, WM_SETFONT, WPARAM(font), FALSE);
    return TRUE;
}

// The module of the resource: the language resources when they hold it, else the program's own
// (a language library that does not translate the dialog leaves it in English).
HINSTANCE ResourcesWith(LPCSTR name, LPCSTR type)
{
    HINSTANCE resources = AfxGetResourceHandle();
    // The search is by name and type, so a language library that has the dialog but not a bitmap
    // still supplies the dialog, and only the bitmap comes from the program.
    if (resources != nullptr && FindResourceA(resources, name, type) != nullptr)
        return resources;
    return AfxGetInstanceHandle();
}

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

} // namespace

// Orders names without regard to ASCII case, so "Arial" and "arial" compare equal and "arial"
// comes before "Batang". The unsigned comparison puts bytes from 0x80 up after the ASCII letters
// whether or not char is signed.
int CompareFaceNames(const CFontEntry* a, const CFontEntry* b)
{
    for (size_t i = 0; i < sizeof a->faceName; ++i) {
        const char x = LowerAscii(a->faceName[i]);
        const char y = LowerAscii(b->faceName[i]);
        if (x != y)
            return (unsigned char)x < (unsigned char)y ? -1 : 1;
        if (x == '\0')
            return 0;
    }
    return 0;
}

// A Shell sort in place over the pointers, with gaps 1, 4, 13, 40 and so on. Entries that compare
// equal may end up in either order.
void SortFontEntries(CFontEntry** entries, int count, FontEntryCompare compare)
{
    if (entries == nullptr || compare == nullptr || count < 2)
        return;
    // The gap grows past the count and is divided by 3 before each pass. For 10 entries it reaches
    // 13, and the passes use 4 and then 1; the last pass with gap 1 is what completes the order.
    int h = 1;
    while (h <= count)
        h = 3 * h + 1;
    while (h > 2) {
        h /= 3;
        for (int i = h; i < count; ++i) {
            CFontEntry* moving = entries[i];
            int j = i;
            while (j >= h && compare(moving, entries[j - h]) < 0) {
                entries[j] = entries[j - h];
                j -= h;
            }
            entries[j] = moving;
        }
    }
}

CFontList::~CFontList()
{
    DeleteEntries();
}

// m_entries owns the entries, while the base list holds the same pointers. The base list is
// therefore only emptied, since deleting through it too would free each entry twice.
void CFontList::DeleteEntries()
{
    for (CFontEntry* entry : m_entries)
        delete entry;
    m_entries.clear();
    RemoveAll();
}

// Sorts m_entries alone. The base list keeps the order it was filled in, so FillFontList sorts
// before it adds.
void CFontList::SortFontEntries(FontEntryCompare compare)
{
    ::SortFontEntries(m_entries.data(), int(m_entries.size()), compare);
}

void CFontList::FillFontList(HDC dc)
{
    DeleteEntries();
    m_hDC = dc;
    // Without a device context the list stays empty, as the old entries are already gone.
    if (dc == nullptr)
        return;
    FillState state{this, dc};
    EnumFontFamiliesA(dc, nullptr, &AddFamily, reinterpret_cast<LPARAM>(&state));
    SortFontEntries(&CompareFaceNames);
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (i == 0)
            AddHead(m_entries[i]);
        else
            AddTail(m_entries[i]);
    }
}

// The match is exact, including case. A face with several scripts has several entries, and the
// first one is returned; null means the face is not listed.
const CFontEntry* CFontList::FindFace(const char* faceName) const
{
    if (faceName == nullptr)
        return nullptr;
    for (const CFontEntry* entry : m_entries) {
        if (std::strncmp(entry->faceName, faceName, sizeof entry->faceName) == 0)
            return entry;
    }
    return nullptr;
}

// Skips leading blanks and line ends, then takes text up to the next carriage return. For "\r\n
// Hello\r\nWorld" start is 4 and end is 9, giving "Hello". Text made up of blanks alone gives an
// empty string.
CString PreviewFirstLine(const CString& text)
{
    const char* chars = text;
    int length = text.GetLength();
    int start = 0;
    while (start < length && (chars[start] == '\r' || chars[start] == ' ' || chars[start] == '\n'))
        ++start;
    int end = start + 1;
    while (end < length && chars[end] != '\r')
        ++end;
    return start < length ? CString(chars + start, std::min(end, length) - start) : CString();
}

int RadioOfAlignment(BYTE alignment)
{
    switch (alignment) {
    case kAlignCentre:
        return kTextEntryCentre;
    case kAlignRight:
        return kTextEntryRight;
    default:
        return kTextEntryLeft;
    }
}

// The reverse of RadioOfAlignment. A value that is neither centre nor right becomes left, which
// includes the 0 that stands for no button checked.
BYTE AlignmentOfRadio(int radio)
{
    switch (radio) {
    case kTextEntryCentre:
        return kAlignCentre;
    case kTextEntryRight:
        return kAlignRight;
    default:
        return kAlignLeft;
    }
}

BEGIN_MESSAGE_MAP(CTextPreviewWnd, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

void CTextPreviewWnd::OnPaint()
{
    // The owner is set only after the control has been subclassed. Without one the control paints
    // itself as usual.
    if (m_pOwner != nullptr)
        m_pOwner->UpdatePreview();
    else
        Default();
}

BEGIN_MESSAGE_MAP(CTextEntryDlg, CFontDialog)
ON_WM_DRAWITEM()
ON_EN_CHANGE(kTextEntryEdit, OnTextChanged)
END_MESSAGE_MAP()

CTextEntryDlg::CTextEntryDlg(LPLOGFONTA lplfInitial, DWORD dwFlags, CDC* pdcPrinter,
                             CWnd* pParentWnd, int maxLength)
    : CFontDialog(lplfInitial, dwFlags, pdcPrinter, pParentWnd), m_strText(kDefaultText),
      m_nMaxLength(maxLength)
{
    // The template is found by name in hInstance. The handle flag must be off, because with it the
    // common dialog would take hInstance for a template in memory.
    m_cf.Flags |= CF_ENABLETEMPLATE;
    m_cf.Flags &= ~CF_ENABLETEMPLATEHANDLE;
    m_cf.lpTemplateName = MAKEINTRESOURCEA(kTextEntryTemplate);
    m_cf.hInstance = ResourcesWith(MAKEINTRESOURCEA(kTextEntryTemplate), RT_DIALOG);
}

BOOL CTextEntryDlg::OnInitDialog()
{
    CFontDialog::OnInitDialog();
    if (CWnd* preview = GetDlgItem(kTextEntryPreview)) {
        CRect rect;
        preview->GetWindowRect(&rect);
        // Kept in the dialog's client coordinates, because InvalidatePreview passes it to the
        // dialog's own InvalidateRect.
        ScreenToClient(&rect);
        m_rcPreview = rect;
    }
    CheckRadioButton(kTextEntryLeft, kTextEntryRight, RadioOfAlignment(m_nAlignment));
    SetDlgItemText(kTextEntryEdit, m_strText);
    if (CWnd* edit = GetDlgItem(kTextEntryEdit)) {
        edit->SetFocus();
        edit->SendMessage(EM_SETSEL, 0, -1);
        // A limit of 0 or less leaves the control's own limit in force.
        if (m_nMaxLength > 0)
            edit->SendMessage(EM_LIMITTEXT, WPARAM(m_nMaxLength), 0);
    }
    CheckDlgButton(kTextEntryOption, m_nOption ? BST_CHECKED : BST_UNCHECKED);
    HGDIOBJ font = GetStockObject(DEFAULT_GUI_FONT);
    SendMessage(WM_SETFONT, WPARAM(font), FALSE);
    EnumChildWindows(m_hWnd, &SetGuiFont, LPARAM(font));
    if (m_preview.m_hWnd == nullptr && m_preview.SubclassDlgItem(kTextEntryPreview, this))
        m_preview.m_pOwner = this;
    // The device context is needed only while the fonts are enumerated. The list's copy of the
    // handle is cleared after the release so that no stale handle stays behind.
    HDC dc = ::GetDC(m_hWnd);
    m_fonts.FillFontList(dc);
    ::ReleaseDC(m_hWnd, dc);
    m_fonts.m_hDC = nullptr;
    return TRUE;
}

void CTextEntryDlg::OnOK()
{
    // The controls are read before the base OnOK, which ends the dialog.
    GetDlgItemText(kTextEntryEdit, m_strText);
    m_nOption = IsDlgButtonChecked(kTextEntryOption) == BST_CHECKED ? 1 : 0;
    m_nAlignment = AlignmentOfRadio(GetCheckedRadioButton(kTextEntryLeft, kTextEntryRight));
    CFontDialog::OnOK();
}

// Runs inside the sample's WM_PAINT: Default passes the message being handled to the control's
// original procedure. The control draws its own window text, so the first line is put there for
// the painting and the previous text is restored after it.
void CTextEntryDlg::UpdatePreview()
{
    CString text;
    GetDlgItemText(kTextEntryEdit, text);
    if (text.IsEmpty() || m_preview.m_hWnd == nullptr) {
        m_preview.Default();
        return;
    }
    CString previous;
    m_preview.GetWindowText(previous);
    m_preview.SetWindowText(PreviewFirstLine(text));
    m_preview.Default();
    m_preview.SetWindowText(previous);
    // Putting the text back must not ask for another paint.
    m_preview.ValidateRect(nullptr);
}

void CTextEntryDlg::InvalidatePreview()
{
    InvalidateRect(&m_rcPreview, FALSE);
    // The sample is a child window: it paints itself.
    if (m_preview.m_hWnd != nullptr)
        m_preview.InvalidateRect(nullptr, FALSE);
}

void CTextEntryDlg::OnTextChanged()
{
    InvalidatePreview();
}

void CTextEntryDlg::OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT item)
{
    // An itemID of -1 means the combo box has no item to draw. That case and other controls go to
    // the default handling.
    if (nIDCtl != kTextEntryFaces || item == nullptr || item->itemID == UINT(-1)) {
        Default();
        return;
    }
    char face[LF_FACESIZE * 2] = "";
    ::SendMessageA(item->hwndItem, CB_GETLBTEXT, item->itemID, LPARAM(face));
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    HDC dc = item->hDC;
    ::FillRect(dc, &item->rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    const CFontEntry* entry = m_fonts.FindFace(face);
    UINT picture = 0;
    if (entry != nullptr && entry->fontType == TRUETYPE_FONTTYPE)
        picture = kTrueTypeFontBitmap;
    else if (entry != nullptr && entry->fontType == DEVICE_FONTTYPE)
        picture = kDeviceFontBitmap;
    if (picture != 0) {
        if (HBITMAP bitmap = LoadBitmapA(ResourcesWith(MAKEINTRESOURCEA(picture), RT_BITMAP),
                                         MAKEINTRESOURCEA(picture))) {
            BITMAP info{};
            GetObjectA(bitmap, sizeof info, &info);
            HDC memory = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(memory, bitmap);
            // Centres the picture in the row: a bitmap 12 high in a row of 16 starts (16 - 12) / 2
            // = 2 below the row's top.
            const int top =
                item->rcItem.top + (item->rcItem.bottom - item->rcItem.top - info.bmHeight) / 2;
            BitBlt(dc, item->rcItem.left + 1, top, info.bmWidth, info.bmHeight, memory, 0, 0,
                   SRCCOPY);
            // The bitmap must leave the memory context before either is deleted.
            SelectObject(memory, old);
            DeleteDC(memory);
            DeleteObject(bitmap);
        }
    }
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    RECT text = item->rcItem;
    // The indent applies with or without a picture, so the names line up. DT_NOPREFIX below keeps
    // an ampersand in a name from turning into an underline.
    text.left += 18;
    DrawTextA(dc, face, -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, oldFont);
}
