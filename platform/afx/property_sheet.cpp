// Property sheets: a dialog window built in memory around the pages, each page a child dialog
// made from its own template the first time it is shown. Pages hear of the sheet's steps
// through WM_NOTIFY with PSHNOTIFY, as the platform's sheets tell theirs.
#include <afxdlgs.h>

#include <commctrl.h>

#include "user/dialog_template.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

namespace {

// Hands the sheet being created to AfxPropertySheetProc, which must tie the object to its window
// on the first message, before the creation call has returned a handle.
thread_local CPropertySheet* t_sheetInit = nullptr;

// Publishes a sheet for the length of one creation call and then restores the previous value, so a
// sheet opened while another is being created does not lose the outer one.
class SheetInit
{
  public:
    explicit SheetInit(CPropertySheet* sheet) : m_previous(t_sheetInit) { t_sheetInit = sheet; }
    ~SheetInit() { t_sheetInit = m_previous; }
    SheetInit(const SheetInit&) = delete;
    SheetInit& operator=(const SheetInit&) = delete;

  private:
    CPropertySheet* m_previous;
};

// Layout in dialog units.
constexpr int kMargin = 7;
// The row always reserves three buttons: 3 * 50 + 2 * 4 + 2 * 7 = 172 units. A wizard's row, Back
// and Next touching and Cancel one margin away, needs 171 and fits as well.
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;
constexpr int kButtonGap = 4;
constexpr int kTabStrip = 14;
constexpr int kTabInset = 4;

// What the sheet needs of a page's template (either binary form).
struct PageTemplateInfo
{
    bool extended = false;
    // Byte position of the style field, which CreatePageWindow patches in its copy of the
    // template.
    size_t styleOffset = 0;
    int cx = 0;
    int cy = 0;
    std::string title;
    bool hasFont = false;
    WORD pointSize = 8;
    std::string face;
};

// The page's template as the window room reads every dialog template.
bool ReadPageTemplate(const unsigned char* data, size_t size, PageTemplateInfo* info)
{
    std::optional<kinemo::user::DialogTemplate> parsed =
        kinemo::user::parse_dialog_template(data, size);
    if (!parsed)
        return false;
    info->extended = parsed->extended;
    // An extended template puts version, signature, help id and extended style (2 + 2 + 4 + 4
    // bytes) before the style; the plain form starts with it.
    info->styleOffset = parsed->extended ? 12 : 0;
    info->cx = parsed->cx;
    info->cy = parsed->cy;
    info->title = parsed->title;
    info->hasFont = parsed->hasFont;
    if (info->hasFont) {
        info->pointSize = static_cast<WORD>(parsed->pointSize);
        info->face = parsed->face;
    }
    return true;
}

// Low byte first, as templates are stored: 0x1234 goes out as 34 12. PutDword and PutText build on
// this, so they keep the same order.
void PutWord(std::vector<unsigned char>& out, WORD value)
{
    out.push_back((unsigned char)(value & 0xFF));
    out.push_back((unsigned char)(value >> 8));
}

void PutDword(std::vector<unsigned char>& out, DWORD value)
{
    PutWord(out, (WORD)(value & 0xFFFF));
    PutWord(out, (WORD)(value >> 16));
}

// UTF-8 as the template's zero-terminated UTF-16.
void PutText(std::vector<unsigned char>& out, const char* text)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text ? text : "");
    while (*s) {
        uint32_t c = *s++;
        // The lead byte tells how many continuation bytes follow, and the mask below keeps its
        // payload bits. For C3 A9, extra is 1, the mask 0x1F leaves 3, and the next byte gives (3
        // << 6) | 0x29 = 0xE9.
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra)
            c &= 0x3F >> extra;
        // Stops at the first byte that is not a continuation. The terminating zero is not one
        // either, so a sequence cut short at the end cannot run past the string.
        for (; extra > 0 && (*s & 0xC0) == 0x80; --extra)
            c = (c << 6) | (*s++ & 0x3F);
        if (extra > 0 || (c >= 0x80 && c < 0xC0 && c == s[-1]))
            c = 0xFFFD;
        // UTF-16 needs a surrogate pair here. For U+1F600 the remainder is 0xF600: the upper part
        // 0x3D gives D83D and the lower ten bits 0x200 give DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            PutWord(out, (WORD)(0xD800 + (c >> 10)));
            PutWord(out, (WORD)(0xDC00 + (c & 0x3FF)));
        } else {
            PutWord(out, (WORD)c);
        }
    }
    PutWord(out, 0);
}

// A page's template from the current resources, with its size.
bool FindPageTemplate(LPCSTR name, const unsigned char** data, size_t* size)
{
    if (!name)
        return false;
    // Only the current resource module is searched. BuildTemplate and CreatePageWindow both come
    // here, so the resource handle has to be able to find the pages for as long as unseen pages
    // may still be opened.
    HINSTANCE resources = AfxGetResourceHandle();
    HRSRC found = ::FindResourceA(resources, name, RT_DIALOG);
    HGLOBAL loaded = found ? ::LoadResource(resources, found) : nullptr;
    *data = loaded ? static_cast<const unsigned char*>(::LockResource(loaded)) : nullptr;
    *size = found ? ::SizeofResource(resources, found) : 0;
    return *data != nullptr && *size > 0;
}

struct SheetButton
{
    int id;
    const char* text;
};

} // namespace

// ---- Pages --------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)

CPropertyPage::CPropertyPage() = default;

CPropertyPage::CPropertyPage(UINT nIDTemplate, UINT nIDCaption)
{
    Construct(nIDTemplate, nIDCaption);
}

CPropertyPage::CPropertyPage(LPCSTR lpszTemplateName, UINT nIDCaption)
{
    Construct(lpszTemplateName, nIDCaption);
}

void CPropertyPage::Construct(UINT nIDTemplate, UINT nIDCaption)
{
    Construct(MAKEINTRESOURCEA(nIDTemplate), nIDCaption);
}

// Both constructors end here. The name is kept as a bare pointer and looked up again when the
// window is made, so a string name must stay valid until then. A numeric id also becomes the help
// id.
void CPropertyPage::Construct(LPCSTR lpszTemplateName, UINT nIDCaption)
{
    m_lpszTemplateName = lpszTemplateName;
    if (IS_INTRESOURCE(lpszTemplateName))
        m_nIDHelp = (UINT)(UINT_PTR)lpszTemplateName;
    m_nIDCaption = nIDCaption;
}

BOOL CPropertyPage::OnSetActive()
{
    return TRUE;
}

// Moves the controls' contents into the members. If validation fails, UpdateData returns FALSE,
// and OnNotify turns that into the answer that keeps the page active.
BOOL CPropertyPage::OnKillActive()
{
    return UpdateData(TRUE);
}

// Runs OnOK so that a page which saves its data there is served by both OK and Apply. The data was
// exchanged earlier, by OnKillActive when the page was left or when ApplyPages asked the active
// one.
BOOL CPropertyPage::OnApply()
{
    OnOK();
    m_bModified = FALSE;
    return TRUE;
}

void CPropertyPage::OnReset()
{
    OnCancel();
}

BOOL CPropertyPage::OnQueryCancel()
{
    return TRUE;
}

// The answer goes back to the sheet unchanged: 0 moves to the neighbouring page, -1 stays, and
// another value is the template id of the page to go to.
LRESULT CPropertyPage::OnWizardBack()
{
    return 0;
}

LRESULT CPropertyPage::OnWizardNext()
{
    return 0;
}

BOOL CPropertyPage::OnWizardFinish()
{
    return TRUE;
}

// Deliberately empty, as is OnCancel: the versions in CDialog would end the dialog, and a page is
// only a child of the sheet that decides when to close.
void CPropertyPage::OnOK() {}

void CPropertyPage::OnCancel() {}

// The flag is kept even while there is no sheet window. With one, the sheet finds the page by its
// handle and updates the Apply button.
void CPropertyPage::SetModified(BOOL bChanged)
{
    m_bModified = bChanged;
    if (m_pSheet && m_pSheet->m_hWnd)
        m_pSheet->SendMessage(bChanged ? PSM_CHANGED : PSM_UNCHANGED, (WPARAM)m_hWnd);
}

void CPropertyPage::CancelToClose()
{
    if (m_pSheet && m_pSheet->m_hWnd)
        m_pSheet->SendMessage(PSM_CANCELTOCLOSE);
}

LRESULT CPropertyPage::QuerySiblings(WPARAM wParam, LPARAM lParam)
{
    if (!m_pSheet || !m_pSheet->m_hWnd)
        return 0;
    return m_pSheet->SendMessage(PSM_QUERYSIBLINGS, wParam, lParam);
}

// Turns the sheet's notifications into virtual calls. Messages from other senders, such as the
// page's own controls, go to the base class. The results are inverted on purpose: the overridables
// return TRUE for "go ahead", while the notifications expect 0 for it, with -1 as the refusal of
// PSN_SETACTIVE.
BOOL CPropertyPage::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    auto* header = (NMHDR*)lParam;
    if (!m_pSheet || header->hwndFrom != m_pSheet->m_hWnd)
        return CDialog::OnNotify(wParam, lParam, pResult);
    switch (header->code) {
    case PSN_SETACTIVE:
        // Coming back shows what the members hold (the page kept them when it was left).
        if (m_bShownBefore)
            UpdateData(FALSE);
        *pResult = OnSetActive() ? 0 : -1;
        // Set only once the page has accepted, so a page that refused its first turn is still
        // treated as new the next time.
        if (*pResult == 0)
            m_bShownBefore = TRUE;
        return TRUE;
    case PSN_KILLACTIVE:
        *pResult = OnKillActive() ? FALSE : TRUE;
        return TRUE;
    case PSN_APPLY:
        *pResult = OnApply() ? PSNRET_NOERROR : PSNRET_INVALID;
        return TRUE;
    case PSN_RESET:
        OnReset();
        *pResult = 0;
        return TRUE;
    case PSN_QUERYCANCEL:
        *pResult = OnQueryCancel() ? FALSE : TRUE;
        return TRUE;
    case PSN_WIZBACK:
        *pResult = OnWizardBack();
        return TRUE;
    case PSN_WIZNEXT:
        *pResult = OnWizardNext();
        return TRUE;
    case PSN_WIZFINISH:
        *pResult = OnWizardFinish() ? FALSE : TRUE;
        return TRUE;
    default:
        return CDialog::OnNotify(wParam, lParam, pResult);
    }
}

// ---- Sheets -------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

BEGIN_MESSAGE_MAP(CPropertySheet, CWnd)
ON_MESSAGE(PSM_SETCURSEL, OnSetCurSel)
ON_MESSAGE(PSM_SETCURSELID, OnSetCurSelId)
ON_MESSAGE(PSM_CHANGED, OnChanged)
ON_MESSAGE(PSM_UNCHANGED, OnUnchanged)
ON_MESSAGE(PSM_SETWIZBUTTONS, OnSetWizButtons)
ON_MESSAGE(PSM_PRESSBUTTON, OnPressButton)
ON_MESSAGE(PSM_CANCELTOCLOSE, OnCancelToClose)
ON_MESSAGE(PSM_QUERYSIBLINGS, OnQuerySiblings)
ON_MESSAGE(PSM_APPLY, OnApplyMessage)
ON_MESSAGE(PSM_SETTITLEA, OnSetTitleMessage)
ON_MESSAGE(PSM_SETFINISHTEXTA, OnSetFinishTextMessage)
ON_MESSAGE(PSM_GETTABCONTROL, OnGetTabControl)
ON_MESSAGE(PSM_GETCURRENTPAGEHWND, OnGetCurrentPageHwnd)
END_MESSAGE_MAP()

CPropertySheet::CPropertySheet() = default;

CPropertySheet::CPropertySheet(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage)
{
    Construct(nIDCaption, pParentWnd, iSelectPage);
}

CPropertySheet::CPropertySheet(LPCSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage)
{
    Construct(pszCaption, pParentWnd, iSelectPage);
}

// The pages belong to the caller: the sheet only clears their link back to it. The tab wrapper is
// detached so that its destructor does not act on a handle that belongs to the sheet's window.
CPropertySheet::~CPropertySheet()
{
    if (m_hWnd)
        DestroyWindow();
    m_tabCtrl.Detach();
    for (CPropertyPage* page : m_pages)
        page->m_pSheet = nullptr;
}

void CPropertySheet::Construct(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage)
{
    m_strCaption.LoadString(nIDCaption);
    m_pParentWnd = pParentWnd;
    m_psh.nStartPage = iSelectPage;
}

void CPropertySheet::Construct(LPCSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage)
{
    m_strCaption = pszCaption ? pszCaption : "";
    m_pParentWnd = pParentWnd;
    m_psh.nStartPage = iSelectPage;
}

void CPropertySheet::SetWizardMode()
{
    m_psh.dwFlags |= PSH_WIZARD;
}

// A null page, or one already in the sheet, is ignored. Tab items and m_pages share their indexes,
// which is why the new item goes in at the last position.
void CPropertySheet::AddPage(CPropertyPage* pPage)
{
    if (!pPage || GetPageIndex(pPage) >= 0)
        return;
    pPage->m_pSheet = this;
    m_pages.push_back(pPage);
    m_psh.nPages = (UINT)m_pages.size();
    if (m_hTab) {
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<LPSTR>((LPCSTR)pPage->m_strCaption);
        ::SendMessageA(m_hTab, TCM_INSERTITEMA, m_pages.size() - 1, (LPARAM)&item);
    }
}

void CPropertySheet::RemovePage(CPropertyPage* pPage)
{
    RemovePage(GetPageIndex(pPage));
}

// Removal goes through even when the active page refuses to be left or no other page will show;
// the sheet then has no active page (-1). An index out of range, such as the -1 for an unknown
// page, does nothing.
void CPropertySheet::RemovePage(int nPage)
{
    if (nPage < 0 || nPage >= GetPageCount())
        return;
    CPropertyPage* page = m_pages[nPage];
    if (nPage == m_nActive && m_hWnd) {
        // Another page takes over first; the last one leaves the sheet empty.
        int other = nPage + 1 < GetPageCount() ? nPage + 1 : nPage - 1;
        if (other < 0 || !ShowPage(other, other > nPage ? 1 : -1))
            m_nActive = -1;
    }
    if (page->m_hWnd)
        page->DestroyWindow();
    page->m_pSheet = nullptr;
    m_pages.erase(m_pages.begin() + nPage);
    m_psh.nPages = (UINT)m_pages.size();
    // Later pages move down by one. With pages A, B, C and B active, removing B shows C at index
    // 2, and after the erase C is active at index 1.
    if (m_nActive > nPage)
        --m_nActive;
    if (m_hTab)
        ::SendMessageA(m_hTab, TCM_DELETEITEM, nPage, 0);
    UpdateApplyButton();
}

CPropertyPage* CPropertySheet::GetPage(int nPage) const
{
    return nPage >= 0 && nPage < GetPageCount() ? m_pages[nPage] : nullptr;
}

int CPropertySheet::GetPageIndex(CPropertyPage* pPage) const
{
    auto found = std::find(m_pages.begin(), m_pages.end(), pPage);
    return found == m_pages.end() ? -1 : (int)(found - m_pages.begin());
}

CPropertyPage* CPropertySheet::GetActivePage() const
{
    // Before the window exists the page to start with counts as active.
    return GetPage(GetActiveIndex());
}

int CPropertySheet::GetActiveIndex() const
{
    return m_hWnd ? m_nActive : (int)m_psh.nStartPage;
}

// Before the window exists this only records the page to start with; afterwards it is a real
// change, which the current page may refuse.
BOOL CPropertySheet::SetActivePage(int nPage)
{
    if (!m_hWnd) {
        if (nPage < 0 || nPage >= GetPageCount())
            return FALSE;
        m_psh.nStartPage = (UINT)nPage;
        return TRUE;
    }
    return ShowPage(nPage, 0);
}

BOOL CPropertySheet::SetActivePage(CPropertyPage* pPage)
{
    return SetActivePage(GetPageIndex(pPage));
}

// Sends synchronously and returns the page's answer. A page without a window yields 0, which
// callers read as "no objection". The sender handle is what CPropertyPage::OnNotify uses to
// recognise the sheet.
LRESULT CPropertySheet::NotifyPage(CPropertyPage* pPage, UINT nCode, LPARAM lParam)
{
    if (!pPage || !pPage->m_hWnd)
        return 0;
    PSHNOTIFY notify{};
    notify.hdr.hwndFrom = m_hWnd;
    notify.hdr.idFrom = 0;
    notify.hdr.code = nCode;
    notify.lParam = lParam;
    return ::SendMessageA(pPage->m_hWnd, WM_NOTIFY, 0, (LPARAM)&notify);
}

// Makes the page's window on first use and returns at once when it is already there. A missing or
// unreadable template gives FALSE, and ShowPage then fails.
BOOL CPropertySheet::CreatePageWindow(CPropertyPage* pPage)
{
    if (pPage->m_hWnd)
        return TRUE;
    const unsigned char* data = nullptr;
    size_t size = 0;
    PageTemplateInfo info;
    if (!FindPageTemplate(pPage->m_lpszTemplateName, &data, &size) ||
        !ReadPageTemplate(data, size, &info))
        return FALSE;
    // A child dialog of the sheet whatever the template says; the sheet shows it.
    pPage->m_childTemplate.assign(data, data + size);
    // The style is read and written byte by byte, low byte first, at the offset for the template's
    // form: bytes 12 to 15 in an extended template, 0 to 3 in a plain one.
    unsigned char* styleBytes = pPage->m_childTemplate.data() + info.styleOffset;
    DWORD style = (DWORD)styleBytes[0] | ((DWORD)styleBytes[1] << 8) |
                  ((DWORD)styleBytes[2] << 16) | ((DWORD)styleBytes[3] << 24);
    // The frame bits go because the page sits inside the sheet, and WS_VISIBLE goes so that the
    // page stays hidden until it has accepted PSN_SETACTIVE.
    style &= ~(DWORD)(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
                      DS_MODALFRAME | WS_DISABLED);
    // DS_CONTROL lets the sheet's keyboard navigation step into the page's controls as if they
    // were its own.
    style |= WS_CHILD | DS_CONTROL;
    for (int i = 0; i < 4; ++i)
        styleBytes[i] = (unsigned char)(style >> (8 * i));
    if (!pPage->CreateIndirect((LPCDLGTEMPLATE)pPage->m_childTemplate.data(), this))
        return FALSE;
    // Tab order follows Z order, so placing the page behind the strip makes its controls come
    // right after the tabs. Without a strip the page goes first.
    HWND after = m_hTab ? m_hTab : HWND_TOP;
    ::SetWindowPos(pPage->m_hWnd, after, m_rcPage.left, m_rcPage.top,
                   m_rcPage.right - m_rcPage.left, m_rcPage.bottom - m_rcPage.top, SWP_NOACTIVATE);
    return TRUE;
}

// Every change of page passes through here: the old page is asked to let go, the new one is
// created if needed and asked to accept, and only then do m_nActive, the windows and the tab strip
// change. nDirection is 1 or -1 to look further when a page refuses, and 0 to accept only the page
// asked for.
BOOL CPropertySheet::ShowPage(int nPage, int nDirection)
{
    if (nPage < 0 || nPage >= GetPageCount())
        return FALSE;
    if (nPage == m_nActive)
        return TRUE;
    if (m_bChanging) {
        // Asked by a page while the sheet is between pages: done once this change is over.
        PostMessage(PSM_SETCURSEL, (WPARAM)nPage);
        // TRUE here means the request was queued, not that the page is showing.
        return TRUE;
    }
    // A scope guard, because the function has several returns below and a flag left set would turn
    // each later change into a posted message.
    struct Changing
    {
        BOOL& flag;
        explicit Changing(BOOL& f) : flag(f) { flag = TRUE; }
        ~Changing() { flag = FALSE; }
    } changing(m_bChanging);
    CPropertyPage* old = GetPage(m_nActive);
    if (old && NotifyPage(old, PSN_KILLACTIVE))
        return FALSE; // the page keeps the focus on what it refused
    // A page that refuses to be shown passes the turn on in the direction of travel.
    int target = nPage;
    for (;;) {
        CPropertyPage* page = m_pages[target];
        if (!CreatePageWindow(page))
            return FALSE;
        if (NotifyPage(page, PSN_SETACTIVE) == 0)
            break;
        // With four pages and page 0 active, going forward to page 1, a refusal by page 1 makes
        // page 2 the next candidate. The search fails at either end or on coming back to the
        // active page.
        target += nDirection;
        if (nDirection == 0 || target < 0 || target >= GetPageCount() || target == m_nActive)
            return FALSE;
    }
    CPropertyPage* page = m_pages[target];
    m_nActive = target;
    if (old && old->m_hWnd && old != page)
        old->ShowWindow(SW_HIDE);
    page->ShowWindow(SW_SHOW);
    if (m_hTab)
        ::SendMessageA(m_hTab, TCM_SETCURSEL, target, 0);
    // WM_NEXTDLGCTL moves the focus the dialog manager's way, which also keeps the default
    // button's look in step; a bare SetFocus would not.
    if (HWND first = ::GetNextDlgTabItem(page->m_hWnd, nullptr, FALSE))
        ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, (WPARAM)first, TRUE);
    return TRUE;
}

// Fills m_template with a plain dialog template without controls and sets m_rcPage in dialog
// units. It also settles the page captions, which the tab strip shows later. One page whose
// template cannot be read makes the whole sheet fail with null.
const void* CPropertySheet::BuildTemplate()
{
    m_psh.pszCaption = m_strCaption;
    m_psh.hInstance = AfxGetResourceHandle();
    // The page area is the largest page; the font is the first page's, so that the sheet's
    // dialog units are the pages' own.
    int pageCx = 0, pageCy = 0;
    WORD pointSize = 8;
    std::string face = "MS Sans Serif";
    bool fontTaken = false;
    for (CPropertyPage* page : m_pages) {
        const unsigned char* data = nullptr;
        size_t size = 0;
        PageTemplateInfo info;
        if (!FindPageTemplate(page->m_lpszTemplateName, &data, &size) ||
            !ReadPageTemplate(data, size, &info))
            return nullptr;
        pageCx = std::max(pageCx, info.cx);
        pageCy = std::max(pageCy, info.cy);
        // A caption id beats any text set earlier; the template's title is used only when there is
        // neither.
        if (page->m_nIDCaption)
            page->m_strCaption.LoadString(page->m_nIDCaption);
        else if (page->m_strCaption.IsEmpty())
            page->m_strCaption = info.title.c_str();
        if (info.hasFont && !fontTaken) {
            pointSize = info.pointSize;
            face = info.face;
            fontTaken = true;
        }
    }
    int buttons = 3;
    int rowWidth = buttons * kButtonWidth + (buttons - 1) * kButtonGap + 2 * kMargin;
    int areaTop = kMargin;
    int areaLeft = kMargin;
    int contentCx = pageCx, contentCy = pageCy;
    // The tab strip and its inset are added around the page. A 200 by 100 page gives a content
    // area of 208 by 122, a sheet of 222 by 157 and a page rectangle of (11, 25, 211, 125). In a
    // wizard the same page gives 214 by 135 and starts at (7, 7).
    if (!IsWizard()) {
        areaTop += kTabStrip + kTabInset;
        areaLeft += kTabInset;
        contentCx += 2 * kTabInset;
        contentCy += 2 * kTabInset + kTabStrip;
    }
    int cx = std::max(contentCx + 2 * kMargin, rowWidth);
    int cy = kMargin + contentCy + kMargin + kButtonHeight + kMargin;
    m_rcPage = RECT{areaLeft, areaTop, areaLeft + pageCx, areaTop + pageCy};

    DWORD style =
        DS_MODALFRAME | DS_SETFONT | DS_3DLOOK | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    // The fields must follow in exactly this order, as the system reads them by position. Create
    // depends on it too, since it overwrites the first eight bytes, the style and the extended
    // style.
    m_template.clear();
    PutDword(m_template, style);
    PutDword(m_template, WS_EX_CONTROLPARENT);
    PutWord(m_template, 0); // no items: OnInitDialog makes the sheet's controls
    PutWord(m_template, 0);
    PutWord(m_template, 0);
    PutWord(m_template, (WORD)cx);
    PutWord(m_template, (WORD)cy);
    PutWord(m_template, 0); // menu
    PutWord(m_template, 0); // class
    PutText(m_template, m_strCaption);
    // Point size and face are expected here only because the style has DS_SETFONT; without that
    // flag they must not follow.
    PutWord(m_template, pointSize);
    PutText(m_template, face.c_str());
    return m_template.data();
}

// On the first message the window is not yet known, so the sheet comes from t_sheetInit and is
// attached. The window procedure is then swapped for AfxWndProc, with the old one kept in
// m_pfnSuper so that the dialog manager's handling is still reachable.
INT_PTR CALLBACK AfxPropertySheetProc(HWND hWnd, UINT message, WPARAM, LPARAM)
{
    auto* sheet = dynamic_cast<CPropertySheet*>(CWnd::FromHandlePermanent(hWnd));
    if (!sheet) {
        sheet = t_sheetInit;
        if (!sheet)
            return FALSE;
        // Cleared at once, so that another sheet procedure running during this start-up cannot
        // take the same object.
        t_sheetInit = nullptr;
        if (!sheet->Attach(hWnd))
            return FALSE;
        auto previous = (WNDPROC)::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, (LONG_PTR)&AfxWndProc);
        sheet->m_pfnSuper = previous;
    }
    if (message != WM_INITDIALOG)
        return FALSE;
    // Exceptions end here because they must not travel through the system's frames that called
    // this procedure.
    try {
        return sheet->OnInitDialog();
    } catch (CException* exception) {
        AfxReportException(exception);
    } catch (...) {
    }
    return FALSE;
}

// Returns -1 for a sheet that is already open, has no pages or cannot build its template.
// Otherwise it gives the id that EndDialog passed, such as IDOK, IDCANCEL or ID_WIZFINISH.
INT_PTR CPropertySheet::DoModal()
{
    if (m_hWnd || m_pages.empty())
        return -1;
    const void* dialogTemplate = BuildTemplate();
    if (!dialogTemplate)
        return -1;
    CWnd* parent = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    // The top-level window above the parent becomes the owner, so the whole frame is disabled
    // while the sheet runs, even when the parent is a child view.
    HWND owner =
        parent && ::IsWindow(parent->m_hWnd) ? ::GetAncestor(parent->m_hWnd, GA_ROOT) : nullptr;
    m_bModal = TRUE;
    INT_PTR result;
    {
        SheetInit init(this);
        result = ::DialogBoxIndirectParamA(AfxGetResourceHandle(), (LPCDLGTEMPLATE)dialogTemplate,
                                           owner, &AfxPropertySheetProc, (LPARAM)this);
    }
    m_bModal = FALSE;
    if (m_hWnd)
        Detach();
    m_tabCtrl.Detach();
    // Back to the state before the window, so the same object can be shown again.
    m_nActive = -1;
    m_hTab = nullptr;
    return result;
}

// The modeless form. A dwStyle of -1 selects the default style; a style given by the caller gets
// DS_SETFONT added, since the template carries a font that would otherwise be misread.
BOOL CPropertySheet::Create(CWnd* pParentWnd, DWORD dwStyle, DWORD dwExStyle)
{
    if (m_hWnd || m_pages.empty())
        return FALSE;
    if (pParentWnd)
        m_pParentWnd = pParentWnd;
    if (!BuildTemplate())
        return FALSE;
    DWORD style = dwStyle == (DWORD)-1 ? (DWORD)(DS_MODALFRAME | DS_SETFONT | DS_3DLOOK | WS_POPUP |
                                                 WS_CAPTION | WS_SYSMENU | WS_VISIBLE)
                                       : (dwStyle | DS_SETFONT);
    // Patches both values into the built template, low byte first. WS_EX_CONTROLPARENT is kept
    // whatever the caller passes, as Tab could not enter the pages without it.
    for (int i = 0; i < 4; ++i) {
        m_template[i] = (unsigned char)(style >> (8 * i));
        m_template[4 + i] = (unsigned char)((dwExStyle | WS_EX_CONTROLPARENT) >> (8 * i));
    }
    HWND parent = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
    HWND window;
    {
        SheetInit init(this);
        window =
            ::CreateDialogIndirectParamA(AfxGetResourceHandle(), (LPCDLGTEMPLATE)m_template.data(),
                                         parent, &AfxPropertySheetProc, (LPARAM)this);
    }
    if (!window && m_hWnd)
        Detach();
    return window != nullptr;
}

// Builds the buttons and the tab strip, then shows the first page. It returns FALSE because
// ShowPage has already placed the focus; TRUE would let the system move it.
BOOL CPropertySheet::OnInitDialog()
{
    m_nActive = -1;
    m_bCancelToClose = FALSE;
    HFONT font = (HFONT)SendMessage(WM_GETFONT);
    RECT client;
    GetClientRect(&client);
    // One rectangle converts two lengths: the margin on the horizontal scale and the button height
    // on the vertical one.
    RECT unit{0, 0, kMargin, kButtonHeight};
    ::MapDialogRect(m_hWnd, &unit);
    RECT button{0, 0, kButtonWidth, kButtonGap};
    ::MapDialogRect(m_hWnd, &button);
    int margin = unit.right, height = unit.bottom, width = button.right, gap = button.bottom;
    int y = client.bottom - margin - height;

    // Right to left along the bottom row.
    auto make = [&](int id, const char* text, int x, DWORD style) {
        HWND control =
            ::CreateWindowExA(0, "BUTTON", text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, x, y,
                              width, height, m_hWnd, (HMENU)(UINT_PTR)id, nullptr, nullptr);
        if (control && font)
            ::SendMessageA(control, WM_SETFONT, (WPARAM)font, FALSE);
        return control;
    };
    int x = client.right - margin - width;
    if (IsWizard()) {
        make(IDCANCEL, "Cancel", x, BS_PUSHBUTTON);
        x -= width + margin;
        // Finish is made at the same place as Next and hidden at first; OnSetWizButtons decides
        // which of the two is seen.
        HWND finish =
            make(ID_WIZFINISH, m_strFinishText.IsEmpty() ? "Finish" : (LPCSTR)m_strFinishText, x,
                 BS_PUSHBUTTON);
        make(ID_WIZNEXT, "&Next >", x, BS_DEFPUSHBUTTON);
        ::ShowWindow(finish, SW_HIDE);
        make(ID_WIZBACK, "< &Back", x - width, BS_PUSHBUTTON);
        m_hTab = nullptr;
    } else {
        // With PSH_NOAPPLYNOW there is no Apply button, and Cancel and OK move one place to the
        // right.
        if (!(m_psh.dwFlags & PSH_NOAPPLYNOW)) {
            HWND apply = make(ID_APPLY_NOW, "&Apply", x, BS_PUSHBUTTON);
            ::EnableWindow(apply, FALSE);
            x -= width + gap;
        }
        make(IDCANCEL, "Cancel", x, BS_PUSHBUTTON);
        x -= width + gap;
        make(IDOK, "OK", x, BS_DEFPUSHBUTTON);
        // The tab strip over the page area, when the window room offers the control.
        RECT tab{m_rcPage.left - kTabInset, m_rcPage.top - kTabInset - kTabStrip,
                 m_rcPage.right + kTabInset, m_rcPage.bottom + kTabInset};
        ::MapDialogRect(m_hWnd, &tab);
        m_hTab = ::CreateWindowExA(0, WC_TABCONTROLA, "",
                                   WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS, tab.left,
                                   tab.top, tab.right - tab.left, tab.bottom - tab.top, m_hWnd,
                                   (HMENU)(UINT_PTR)AFX_IDC_TAB_CONTROL, nullptr, nullptr);
        if (m_hTab && font)
            ::SendMessageA(m_hTab, WM_SETFONT, (WPARAM)font, FALSE);
        // One tab per page in the order of m_pages, because TCM_GETCURSEL results are used
        // directly as page indexes. If the control could not be made, the sheet carries on without
        // it.
        for (size_t i = 0; m_hTab && i < m_pages.size(); ++i) {
            TCITEMA item{};
            item.mask = TCIF_TEXT;
            item.pszText = const_cast<LPSTR>((LPCSTR)m_pages[i]->m_strCaption);
            ::SendMessageA(m_hTab, TCM_INSERTITEMA, i, (LPARAM)&item);
        }
    }
    ::MapDialogRect(m_hWnd, &m_rcPage);
    // By now m_rcPage is in pixels. The tab rectangle had to be worked out before that conversion,
    // and pages may be created only after it, since CreatePageWindow uses the rectangle as it
    // stands.
    SendMessage(DM_SETDEFID, IsWizard() ? ID_WIZNEXT : IDOK);
    // Applies the flags that SetWizardButtons stored while there was no window.
    if (IsWizard())
        OnSetWizButtons(0, (LPARAM)m_dwWizButtons);

    // A start index past the end falls back to the last page: 9 with three pages gives 2. If no
    // page from there onwards accepts, the search runs back towards the first.
    int start = std::min((int)m_psh.nStartPage, GetPageCount() - 1);
    if (!ShowPage(start, 1) && !ShowPage(start, -1))
        return TRUE; // no page would show; the sheet still answers Cancel
    return FALSE;
}

// A modal sheet leaves its loop with this id. A modeless one is only hidden, so its window and
// pages live on until someone destroys it.
void CPropertySheet::EndDialog(int nEndID)
{
    if (!m_hWnd)
        return;
    if (m_bModal)
        ::EndDialog(m_hWnd, nEndID);
    else
        ::ShowWindow(m_hWnd, SW_HIDE);
}

// Serves both OK (bClosing TRUE) and Apply. The active page is validated first through
// PSN_KILLACTIVE, then each page that has a window gets PSN_APPLY in order. The first refusal
// stops the run, but pages before it have already applied. Pages that were not opened have no
// window and are passed over.
BOOL CPropertySheet::ApplyPages(BOOL bClosing)
{
    if (CPropertyPage* active = GetPage(m_nActive); active && NotifyPage(active, PSN_KILLACTIVE))
        return FALSE;
    for (int i = 0; i < GetPageCount(); ++i) {
        CPropertyPage* page = m_pages[i];
        if (!page->m_hWnd)
            continue;
        LRESULT answer = NotifyPage(page, PSN_APPLY, bClosing);
        if (answer == PSNRET_INVALID) {
            // Brings the refusing page forward so that the user sees what to correct;
            // PSNRET_INVALID_NOCHANGEPAGE asks for this not to happen.
            ShowPage(i, 0);
            return FALSE;
        }
        if (answer == PSNRET_INVALID_NOCHANGEPAGE)
            return FALSE;
    }
    for (CPropertyPage* page : m_pages)
        page->m_bModified = FALSE;
    UpdateApplyButton();
    return TRUE;
}

void CPropertySheet::UpdateApplyButton()
{
    if (!m_hWnd)
        return;
    bool modified = std::any_of(m_pages.begin(), m_pages.end(),
                                [](const CPropertyPage* page) { return page->m_bModified; });
    if (HWND apply = ::GetDlgItem(m_hWnd, ID_APPLY_NOW))
        ::EnableWindow(apply, modified);
}

// Asks the current page where to go, then leaves the move to ShowPage, which still validates the
// page before leaving it. Next on the last page gives an index past the end, which ShowPage turns
// down.
void CPropertySheet::OnWizardButton(int nDirection)
{
    CPropertyPage* page = GetPage(m_nActive);
    if (!page)
        return;
    LRESULT answer = NotifyPage(page, nDirection > 0 ? PSN_WIZNEXT : PSN_WIZBACK);
    if (answer == -1)
        return;
    int target = m_nActive + nDirection;
    if (answer != 0) {
        // A template id: the page made from it.
        target = -1;
        for (int i = 0; i < GetPageCount(); ++i) {
            LPCSTR name = m_pages[i]->m_lpszTemplateName;
            if (IS_INTRESOURCE(name) && (LRESULT)(UINT_PTR)name == answer)
                target = i;
        }
    }
    ShowPage(target, nDirection);
}

void CPropertySheet::OnFinish()
{
    // The page's data is exchanged and checked before the wizard may finish.
    CPropertyPage* page = GetPage(m_nActive);
    if (page && NotifyPage(page, PSN_KILLACTIVE))
        return;
    if (page && NotifyPage(page, PSN_WIZFINISH))
        return;
    EndDialog(ID_WIZFINISH);
}

void CPropertySheet::OnSheetOK()
{
    if (ApplyPages(TRUE))
        EndDialog(IDOK);
}

// The active page may veto with PSN_QUERYCANCEL. After that nothing can stop the closing, and each
// page with a window gets PSN_RESET so that it can undo its work.
void CPropertySheet::OnSheetCancel()
{
    if (CPropertyPage* active = GetPage(m_nActive); active && NotifyPage(active, PSN_QUERYCANCEL))
        return;
    for (CPropertyPage* page : m_pages)
        if (page->m_hWnd)
            NotifyPage(page, PSN_RESET, TRUE);
    EndDialog(IDCANCEL);
}

// The base class gets the command first, so a handler in a derived sheet's message map takes
// precedence over the standard buttons.
BOOL CPropertySheet::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (CWnd::OnCommand(wParam, lParam))
        return TRUE;
    UINT code = HIWORD(wParam);
    if (code != BN_CLICKED)
        return FALSE;
    // Visibility matters as well as the enabled state: Next stays enabled behind Finish when both
    // flags are given, and a hidden button must not act.
    auto enabled = [this](int id) {
        HWND button = ::GetDlgItem(m_hWnd, id);
        return button && ::IsWindowVisible(button) && ::IsWindowEnabled(button);
    };
    switch (LOWORD(wParam)) {
    case IDOK:
        // Enter in a wizard presses whichever of Next and Finish is there.
        if (IsWizard()) {
            if (enabled(ID_WIZFINISH))
                OnFinish();
            else if (enabled(ID_WIZNEXT))
                OnWizardButton(1);
        } else {
            OnSheetOK();
        }
        return TRUE;
    case IDCANCEL:
        OnSheetCancel();
        return TRUE;
    case ID_APPLY_NOW:
        if (!IsWizard())
            ApplyPages(FALSE);
        return TRUE;
    case ID_WIZBACK:
        if (enabled(ID_WIZBACK))
            OnWizardButton(-1);
        return TRUE;
    case ID_WIZNEXT:
        if (enabled(ID_WIZNEXT))
            OnWizardButton(1);
        return TRUE;
    case ID_WIZFINISH:
        if (enabled(ID_WIZFINISH))
            OnFinish();
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL CPropertySheet::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    auto* header = (NMHDR*)lParam;
    if (m_hTab && header->hwndFrom == m_hTab && header->code == TCN_SELCHANGE) {
        // The control has already moved its selection when this arrives, so a refused change has
        // to set it back to the active page. TCM_SETCURSEL sends no TCN_SELCHANGE, so this does
        // not start over.
        int selected = (int)::SendMessageA(m_hTab, TCM_GETCURSEL, 0, 0);
        if (!ShowPage(selected, 0))
            ::SendMessageA(m_hTab, TCM_SETCURSEL, m_nActive, 0);
        *pResult = 0;
        return TRUE;
    }
    return CWnd::OnNotify(wParam, lParam, pResult);
}

LRESULT CPropertySheet::OnSetCurSel(WPARAM wParam, LPARAM)
{
    return ShowPage((int)wParam, 0);
}

LRESULT CPropertySheet::OnSetCurSelId(WPARAM, LPARAM lParam)
{
    for (int i = 0; i < GetPageCount(); ++i) {
        LPCSTR name = m_pages[i]->m_lpszTemplateName;
        if (IS_INTRESOURCE(name) && (LPARAM)(UINT_PTR)name == lParam)
            return ShowPage(i, 0);
    }
    return FALSE;
}

LRESULT CPropertySheet::OnChanged(WPARAM wParam, LPARAM)
{
    for (CPropertyPage* page : m_pages)
        if (page->m_hWnd == (HWND)wParam)
            page->m_bModified = TRUE;
    UpdateApplyButton();
    return 0;
}

LRESULT CPropertySheet::OnUnchanged(WPARAM wParam, LPARAM)
{
    for (CPropertyPage* page : m_pages)
        if (page->m_hWnd == (HWND)wParam)
            page->m_bModified = FALSE;
    UpdateApplyButton();
    return 0;
}

LRESULT CPropertySheet::OnSetWizButtons(WPARAM, LPARAM lParam)
{
    // Stored before the window test, so flags that arrive early are still there for OnInitDialog.
    m_dwWizButtons = (DWORD)lParam;
    if (!m_hWnd || !IsWizard())
        return 0;
    HWND back = ::GetDlgItem(m_hWnd, ID_WIZBACK);
    HWND next = ::GetDlgItem(m_hWnd, ID_WIZNEXT);
    HWND finish = ::GetDlgItem(m_hWnd, ID_WIZFINISH);
    ::EnableWindow(back, (lParam & PSWIZB_BACK) != 0);
    // Finish takes Next's place when either Finish flag is given.
    bool showFinish = (lParam & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
    ::ShowWindow(finish, showFinish ? SW_SHOWNA : SW_HIDE);
    ::EnableWindow(finish, (lParam & PSWIZB_FINISH) != 0);
    ::ShowWindow(next, showFinish ? SW_HIDE : SW_SHOWNA);
    ::EnableWindow(next, (lParam & PSWIZB_NEXT) != 0);
    // The default button follows the one that is there.
    int defId = showFinish ? ID_WIZFINISH : ID_WIZNEXT;
    ::SendMessageA(next, BM_SETSTYLE, defId == ID_WIZNEXT ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    ::SendMessageA(finish, BM_SETSTYLE, defId == ID_WIZFINISH ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON,
                   TRUE);
    SendMessage(DM_SETDEFID, defId);
    return 0;
}

LRESULT CPropertySheet::OnPressButton(WPARAM wParam, LPARAM)
{
    // The order is that of the PSBTN_ constants, which callers pass as the index. A negative
    // number turns into a huge WPARAM and fails the range test below.
    static const int kIds[] = {ID_WIZBACK,   ID_WIZNEXT, ID_WIZFINISH, IDOK,
                               ID_APPLY_NOW, IDCANCEL,   ID_HELP};
    if (wParam >= sizeof kIds / sizeof kIds[0])
        return FALSE;
    int id = kIds[wParam];
    HWND button = ::GetDlgItem(m_hWnd, id);
    if (!button || !::IsWindowEnabled(button))
        return FALSE;
    if (m_bChanging) {
        // A page pressing a button while it becomes active (or is left) would act on the page
        // the sheet is leaving: the press waits until the change is over.
        PostMessage(PSM_PRESSBUTTON, wParam);
        return TRUE;
    }
    // Goes through WM_COMMAND like a real click, so a derived sheet's handlers see it too.
    SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)button);
    return TRUE;
}

LRESULT CPropertySheet::OnCancelToClose(WPARAM, LPARAM)
{
    if (IsWizard())
        return 0;
    m_bCancelToClose = TRUE;
    ::SetDlgItemTextA(m_hWnd, IDOK, "Close");
    ::EnableWindow(::GetDlgItem(m_hWnd, IDCANCEL), FALSE);
    return 0;
}

LRESULT CPropertySheet::OnQuerySiblings(WPARAM wParam, LPARAM lParam)
{
    for (CPropertyPage* page : m_pages) {
        if (!page->m_hWnd)
            continue;
        // Asks the pages in order, and the first nonzero answer ends the round; later pages then
        // do not hear the query.
        if (LRESULT answer = ::SendMessageA(page->m_hWnd, PSM_QUERYSIBLINGS, wParam, lParam))
            return answer;
    }
    return 0;
}

LRESULT CPropertySheet::OnApplyMessage(WPARAM, LPARAM)
{
    return ApplyPages(FALSE);
}

LRESULT CPropertySheet::OnSetTitleMessage(WPARAM wParam, LPARAM lParam)
{
    CString title = (LPCSTR)lParam ? (LPCSTR)lParam : "";
    // The prefixed text is what is stored, so m_strCaption matches the title bar.
    if (wParam & PSH_PROPTITLE)
        title = CString("Properties for ") + title;
    m_strCaption = title;
    ::SetWindowTextA(m_hWnd, title);
    return 0;
}

LRESULT CPropertySheet::OnSetFinishTextMessage(WPARAM, LPARAM lParam)
{
    m_strFinishText = (LPCSTR)lParam ? (LPCSTR)lParam : "";
    if (!IsWizard())
        return 0;
    HWND finish = ::GetDlgItem(m_hWnd, ID_WIZFINISH);
    ::SetWindowTextA(finish, m_strFinishText);
    // As documented: Finish shown and enabled, Back and Next hidden.
    ::ShowWindow(::GetDlgItem(m_hWnd, ID_WIZBACK), SW_HIDE);
    ::ShowWindow(::GetDlgItem(m_hWnd, ID_WIZNEXT), SW_HIDE);
    ::ShowWindow(finish, SW_SHOWNA);
    ::EnableWindow(finish, TRUE);
    SendMessage(DM_SETDEFID, ID_WIZFINISH);
    return 0;
}

LRESULT CPropertySheet::OnGetTabControl(WPARAM, LPARAM)
{
    return (LRESULT)m_hTab;
}

LRESULT CPropertySheet::OnGetCurrentPageHwnd(WPARAM, LPARAM)
{
    CPropertyPage* page = GetPage(m_nActive);
    return (LRESULT)(page ? page->m_hWnd : nullptr);
}

// With a window the message does the work; before that the same prefix rule is applied to the
// member, and BuildTemplate puts it into the title.
void CPropertySheet::SetTitle(LPCSTR lpszText, UINT nStyle)
{
    if (m_hWnd) {
        SendMessage(PSM_SETTITLEA, nStyle, (LPARAM)lpszText);
        return;
    }
    m_strCaption = lpszText ? lpszText : "";
    if (nStyle & PSH_PROPTITLE)
        m_strCaption = CString("Properties for ") + m_strCaption;
}

void CPropertySheet::SetWizardButtons(DWORD dwFlags)
{
    if (m_hWnd)
        SendMessage(PSM_SETWIZBUTTONS, 0, (LPARAM)dwFlags);
    else
        m_dwWizButtons = dwFlags;
}

void CPropertySheet::SetFinishText(LPCSTR lpszText)
{
    if (m_hWnd)
        SendMessage(PSM_SETFINISHTEXTA, 0, (LPARAM)lpszText);
    else
        m_strFinishText = lpszText ? lpszText : "";
}

BOOL CPropertySheet::PressButton(int nButton)
{
    return m_hWnd && (BOOL)SendMessage(PSM_PRESSBUTTON, (WPARAM)nButton);
}

// Returns the sheet's own wrapper object, attached on first request and again if the strip's
// handle has changed. The pointer stays the sheet's, and null means there is no window or no
// strip, as in a wizard.
CTabCtrl* CPropertySheet::GetTabControl() const
{
    if (!m_hWnd || !m_hTab || !::IsWindow(m_hTab))
        return nullptr;
    if (m_tabCtrl.m_hWnd != m_hTab) {
        m_tabCtrl.Detach();
        m_tabCtrl.Attach(m_hTab);
    }
    return &m_tabCtrl;
}

void CPropertySheet::PostNcDestroy()
{
    // The tab control went with the sheet; its object lets go of the handle.
    m_tabCtrl.Detach();
    // Clears the last traces of the window before the base class runs, whose override may delete
    // the object.
    m_hTab = nullptr;
    m_nActive = -1;
    CWnd::PostNcDestroy();
}
