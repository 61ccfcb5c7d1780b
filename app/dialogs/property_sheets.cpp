/*
 * Supplies the property pages and sheets for an animation, for its frames and for a set of
 * options. The two Run functions copy the caller's values into the pages, show the sheet and copy
 * them back only after OK. Pages build their numeric fields in OnInitDialog and return values
 * through data exchange, notifications or OnKillActive. A page that is never opened keeps the
 * values it was given. Pages are members of their sheets, so each sheet removes them from its list
 * before they are destroyed.
 */
#include <dialogs/property_sheets.h>

#include "resources/property_sheets_ids.h"

#include <common_ui/num_edit.h>
#include <common_ui/track_painter.h>
#include <shell/app_services.h>

#include <algorithm>

namespace {

// Also the largest int16_t, which the casts of the repeat count rely on.
constexpr int kCountLimit = 32767;

bool AttachNumber(CVNumEdit* field, int id, CWnd* parent, int minimum, int maximum, int value,
                  CTrackPainter* painter)
{
    // Brings the start value into the range first, so 0 in a field that begins at 1 shows as 1.
    return field->Attach(id, parent, minimum, maximum, std::clamp(value, minimum, maximum), painter,
                         300, 3, 500, 1, 3, true, true);
}

} // namespace

void ReleasePages(CPropertySheet* sheet)
{
    // A derived sheet's page members are destroyed before its CPropertySheet base, so the base
    // must not keep pointers to them. Index 0 is always right because the remaining pages move
    // down.
    while (sheet->GetPageCount() > 0)
        sheet->RemovePage(0);
}

bool ParseRepeatCount(const CString& text, int* count)
{
    // Accepts digits only, with no sign or blanks, for a value from 1 to 32767. "007" gives 7,
    // while "0", "+5" and "32768" are refused. count is written only on success.
    if (text.IsEmpty())
        return false;
    long value = 0;
    for (int i = 0; i < text.GetLength(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
        // Tested after each digit, so the value never grows past 327679 and cannot overflow,
        // however long the text is.
        if (value > kCountLimit)
            return false;
    }
    if (value < 1)
        return false;
    *count = static_cast<int>(value);
    return true;
}

// ---- Background ---------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CBackgroundPage, CPropertyPage)

BEGIN_MESSAGE_MAP(CBackgroundPage, CPropertyPage)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CBackgroundPage::CBackgroundPage() : CBackgroundPage(IDD_BACKGROUND_PAGE) {}

// Lets a derived page use its own dialog template, as long as the template has the same control
// ids.
CBackgroundPage::CBackgroundPage(UINT templateId)
    : CPropertyPage(templateId), m_swatch(IDC_BACKGROUND_SWATCH)
{
}

CBackgroundPage::~CBackgroundPage() = default;

BOOL CBackgroundPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    // A nonzero m_bFlag means no background colour. OnCommand keeps the flag in step with the
    // radio buttons, since this page does not exchange them.
    CheckRadioButton(IDC_BACKGROUND_NONE, IDC_BACKGROUND_COLOUR,
                     m_bFlag ? IDC_BACKGROUND_NONE : IDC_BACKGROUND_COLOUR);
    // The background is a free colour unless the application says otherwise.
    m_settings.bitDepth = 24;
    if (IAppServices* app = GetAppServices())
        app->FillSettingsRecord(&m_settings);
    // The swatch needs its window before the format and the colour are set. Registering comes
    // last, when the page is ready to take a colour in ReceiveColor.
    m_swatch.SubclassDlgItem(IDC_BACKGROUND_SWATCH, this);
    m_swatch.SetImageFormat(&m_settings);
    m_swatch.SetColor(m_colour, true);
    Register(true);
    return TRUE;
}

void CBackgroundPage::OnDestroy()
{
    // Ends the registration made in OnInitDialog while the page's window still exists.
    if (IsRegistered())
        Register(false);
    CPropertyPage::OnDestroy();
}

BOOL CBackgroundPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (id == IDC_BACKGROUND_NONE && HIWORD(wParam) == BN_CLICKED) {
        m_bFlag = 1;
    } else if (id == IDC_BACKGROUND_COLOUR && HIWORD(wParam) == BN_CLICKED) {
        m_bFlag = 0;
    } else if (id == IDC_BACKGROUND_SWATCH) {
        // A confirmed pick in the swatch; a cancelled one leaves everything.
        if (!m_swatch.IsChecked())
            TakeSwatchColour();
        // Commands from the swatch stop here and are not passed to the base class.
        return TRUE;
    }
    return CPropertyPage::OnCommand(wParam, lParam);
}

void CBackgroundPage::TakeSwatchColour()
{
    // Keeps the three colour bytes and drops the top one, so 0x02336699 becomes 0x336699.
    m_colour = m_swatch.GetColor() & 0xFFFFFF;
    // A picked colour also switches the choice to "colour". CheckRadioButton sends no click
    // notification, so the flag has to be set by hand.
    CheckRadioButton(IDC_BACKGROUND_NONE, IDC_BACKGROUND_COLOUR, IDC_BACKGROUND_COLOUR);
    m_bFlag = 0;
}

void CBackgroundPage::ReceiveColor(COLORREF colour, DWORD)
{
    // A colour is ignored before the page has been shown, while the swatch is disabled, or when it
    // matches the current one. In the last case a "none" choice stays as it is.
    if (!m_swatch.m_hWnd || !m_swatch.m_enabled || colour == m_swatch.GetColor())
        return;
    m_swatch.SetColor(colour, true);
    m_swatch.Invalidate();
    TakeSwatchColour();
}

// ---- Information text ---------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CInfoTextPage, CPropertyPage)

CInfoTextPage::CInfoTextPage() : CPropertyPage(IDD_INFO_TEXT_PAGE) {}

BOOL CInfoTextPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    // Limits what the user can type; a longer text set by the program is not shortened.
    SendDlgItemMessage(IDC_INFO_TEXT, EM_LIMITTEXT, 254, 0);
    return TRUE;
}

void CInfoTextPage::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_INFO_TEXT, m_strText);
}

// ---- Repeats ------------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CRepeatPage, CPropertyPage)

BEGIN_MESSAGE_MAP(CRepeatPage, CPropertyPage)
ON_BN_CLICKED(IDC_REPEAT_ENDLESS, OnEndless)
ON_BN_CLICKED(IDC_REPEAT_COUNTED, OnCounted)
ON_EN_CHANGE(IDC_REPEAT_COUNT, OnCountChanged)
END_MESSAGE_MAP()

CRepeatPage::CRepeatPage() : CPropertyPage(IDD_REPEAT_PAGE) {}

CRepeatPage::~CRepeatPage() = default;

BOOL CRepeatPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    // The field begins at 1, so an unset count starts there.
    if (m_nCount <= 0)
        m_nCount = 1;
    // Any other choice leaves both radio buttons clear.
    if (m_nChoice == 0 || m_nChoice == 1)
        CheckRadioButton(IDC_REPEAT_ENDLESS, IDC_REPEAT_COUNTED,
                         m_nChoice == 0 ? IDC_REPEAT_ENDLESS : IDC_REPEAT_COUNTED);
    m_painter = std::make_unique<CTwoColorTrackPainter>();
    m_count = std::make_unique<CVNumEdit>();
    // Attaching the field can raise EN_CHANGE, and OnCountChanged then writes m_nCount. The
    // starting value is therefore held here and put back afterwards.
    const int16_t count = m_nCount;
    AttachNumber(m_count.get(), IDC_REPEAT_COUNT, this, 1, kCountLimit, count, m_painter.get());
    m_nCount = count;
    m_count->EnableWindow(m_nChoice == 1);
    return TRUE;
}

void CRepeatPage::OnEndless()
{
    // Only the field's state changes here; m_nChoice is settled in OnKillActive.
    if (m_count)
        m_count->EnableWindow(FALSE);
}

void CRepeatPage::OnCounted()
{
    if (m_count)
        m_count->EnableWindow(TRUE);
}

void CRepeatPage::OnCountChanged()
{
    if (m_count)
        m_nCount = static_cast<int16_t>(m_count->GetIntValue());
}

BOOL CRepeatPage::OnKillActive()
{
    // Runs when the user leaves the page or presses OK. With endless repeats chosen, whatever
    // stands in the count field is not checked.
    if (IsDlgButtonChecked(IDC_REPEAT_COUNTED) != BST_CHECKED) {
        m_nChoice = 0;
        return CPropertyPage::OnKillActive();
    }
    // Checks the text as typed, so a wrong entry is reported and not adjusted. A missing field
    // leaves the text empty, which is refused too.
    CString text;
    if (m_count && m_count->GetEditPart())
        m_count->GetEditPart()->GetWindowText(text);
    int count = 0;
    if (!ParseRepeatCount(text, &count)) {
        CString message;
        if (!message.LoadString(IDS_REPEAT_RANGE))
            message = "Please enter a number of repeats between 1 and 32767.";
        IAppServices* app = GetAppServices();
        MessageBox(message, app ? app->GetAppName() : "", MB_OK | MB_ICONSTOP);
        if (m_count)
            m_count->FocusEditPart();
        // FALSE keeps the page active and the sheet open.
        return FALSE;
    }
    m_nChoice = 1;
    m_nCount = static_cast<int16_t>(count);
    return CPropertyPage::OnKillActive();
}

// ---- The animation's sheet ----------------------------------------------------------------------

IMPLEMENT_DYNAMIC(COptionsSheet, CPropertySheet)

COptionsSheet::COptionsSheet(CWnd* pParent) : CPropertySheet(IDS_OPTIONS_SHEET_CAPTION, pParent) {}

// The sheet lets go of its pages before they go.
COptionsSheet::~COptionsSheet()
{
    ReleasePages(this);
}

void COptionsSheet::AddPages()
{
    // Kept apart from the constructor, so that the caller can fill the page members first.
    AddPage(&m_background);
    AddPage(&m_infoText);
    AddPage(&m_repeat);
}

bool RunAnimationPropertiesSheet(AnimationPropertyValues* values, CWnd* parent)
{
    COptionsSheet sheet(parent);
    // A count of 0 or less appears as 1, and 40000 is cut to 32767. The page thus has a usable
    // number ready if the user switches from endless to counted.
    sheet.m_repeat.m_nCount =
        static_cast<int16_t>(std::clamp(values->loopCount, 0, kCountLimit) == 0
                                 ? 1
                                 : std::clamp(values->loopCount, 1, kCountLimit));
    sheet.m_repeat.m_nChoice = values->limitedLoops ? 1 : 0;
    sheet.m_infoText.m_strText = values->title;
    sheet.m_background.m_colour = values->background;
    sheet.m_background.m_bFlag = values->transparent ? 1 : 0;
    sheet.AddPages();
    // On cancel the caller's values stay exactly as they were.
    if (sheet.DoModal() != IDOK)
        return false;
    values->limitedLoops = sheet.m_repeat.m_nChoice == 1;
    // Endless repeats are handed back as a count of 0, whatever number was left in the field.
    values->loopCount = values->limitedLoops ? sheet.m_repeat.m_nCount : 0;
    values->title = sheet.m_infoText.m_strText;
    values->background = sheet.m_background.m_colour;
    values->transparent = sheet.m_background.m_bFlag != 0;
    return true;
}

// ---- The frames' sheet --------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CFrameDelayPage, CPropertyPage)

CFrameDelayPage::CFrameDelayPage() : CPropertyPage(IDD_FRAME_DELAY_PAGE) {}

CFrameDelayPage::~CFrameDelayPage() = default;

BOOL CFrameDelayPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    m_painter = std::make_unique<CTwoColorTrackPainter>();
    m_delay = std::make_unique<CVNumEdit>();
    // The painter is passed as a plain pointer and stays owned by the page.
    AttachNumber(m_delay.get(), IDC_FRAME_DELAY_VALUE, this, 1, kCountLimit, m_nDelay,
                 m_painter.get());
    return TRUE;
}

BOOL CFrameDelayPage::OnKillActive()
{
    // The delay is read when the page loses focus or the sheet is confirmed. If the page was never
    // opened there is no field, and m_nDelay keeps the caller's value.
    if (m_delay)
        m_nDelay = m_delay->GetIntValue();
    return CPropertyPage::OnKillActive();
}

IMPLEMENT_DYNCREATE(CFrameCommentPage, CPropertyPage)

CFrameCommentPage::CFrameCommentPage() : CPropertyPage(IDD_FRAME_COMMENT_PAGE)
{
    // The tab shows the template's caption.
    m_strCaption.Empty();
}

void CFrameCommentPage::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_FRAME_COMMENT_TEXT, m_strComment);
    // Placed right after the text exchange, because it applies its limit to the control exchanged
    // last.
    DDV_MaxChars(pDX, m_strComment, 4096);
}

IMPLEMENT_DYNAMIC(CFramePropertiesSheet, CPropertySheet)

CFramePropertiesSheet::CFramePropertiesSheet(CWnd* pParent)
    : CPropertySheet(IDS_FRAME_SHEET_CAPTION, pParent)
{
}

CFramePropertiesSheet::~CFramePropertiesSheet()
{
    ReleasePages(this);
}

void CFramePropertiesSheet::AddPages()
{
    AddPage(&m_delay);
    AddPage(&m_comment);
}

bool RunFramePropertiesSheet(int* delay, CString* comment, CWnd* parent)
{
    CFramePropertiesSheet sheet(parent);
    // A delay of 0 enters as 1, so OK writes back 1 even if the user changed nothing.
    sheet.m_delay.m_nDelay = std::clamp(*delay, 1, kCountLimit);
    sheet.m_comment.m_strComment = *comment;
    sheet.AddPages();
    if (sheet.DoModal() != IDOK)
        return false;
    *delay = sheet.m_delay.m_nDelay;
    *comment = sheet.m_comment.m_strComment;
    return true;
}

// ---- The option pages ---------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(COptionChoicePage, CPropertyPage)

COptionChoicePage::COptionChoicePage() : CPropertyPage(IDD_OPTION_CHOICE_PAGE) {}

void COptionChoicePage::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Radio(pDX, IDC_OPTION_CHOICE_FIRST, m_nChoice);
}

IMPLEMENT_DYNCREATE(COptionValuesPage, CPropertyPage)

COptionValuesPage::COptionValuesPage() : CPropertyPage(IDD_OPTION_VALUES_PAGE) {}

COptionValuesPage::~COptionValuesPage() = default;

BOOL COptionValuesPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    m_painter = std::make_unique<CTwoColorTrackPainter>();
    m_value = std::make_unique<CVNumEdit>();
    AttachNumber(m_value.get(), IDC_OPTION_VALUE, this, 1, kCountLimit, m_nValue, m_painter.get());
    return TRUE;
}

void COptionValuesPage::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_OPTION_CHECK1, m_nCheck1);
    DDX_Check(pDX, IDC_OPTION_CHECK2, m_nCheck2);
    DDX_Check(pDX, IDC_OPTION_CHECK3, m_nCheck3);
    DDX_Check(pDX, IDC_OPTION_CHECK4, m_nCheck4);
    DDX_CBIndex(pDX, IDC_OPTION_LIST1, m_nList1);
    DDX_CBIndex(pDX, IDC_OPTION_LIST2, m_nList2);
    // The numeric field has no exchange routine, so it is read by hand when saving. The first
    // exchange, made by the base OnInitDialog before the field exists, only loads.
    if (pDX->m_bSaveAndValidate && m_value)
        m_nValue = m_value->GetIntValue();
}

IMPLEMENT_DYNCREATE(COptionRangePage, CPropertyPage)

COptionRangePage::COptionRangePage() : CPropertyPage(IDD_OPTION_RANGE_PAGE) {}

COptionRangePage::~COptionRangePage() = default;

BOOL COptionRangePage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    m_painter = std::make_unique<CTwoColorTrackPainter>();
    m_first = std::make_unique<CVNumEdit>();
    m_second = std::make_unique<CVNumEdit>();
    // The two numbers share one painter and the same range of 1 to 5000, and each is bounded on
    // its own.
    AttachNumber(m_first.get(), IDC_OPTION_RANGE_FIRST, this, 1, 5000, m_nFirst, m_painter.get());
    AttachNumber(m_second.get(), IDC_OPTION_RANGE_SECOND, this, 1, 5000, m_nSecond,
                 m_painter.get());
    return TRUE;
}

void COptionRangePage::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Radio(pDX, IDC_OPTION_RANGE_CHOICE, m_nChoice);
    // Both fields must exist before either is read, so the pair is updated together or not at all.
    if (pDX->m_bSaveAndValidate && m_first && m_second) {
        m_nFirst = m_first->GetIntValue();
        m_nSecond = m_second->GetIntValue();
    }
}

IMPLEMENT_DYNAMIC(COptionPagesSheet, CPropertySheet)

COptionPagesSheet::COptionPagesSheet(CWnd* pParent)
    : CPropertySheet(IDS_OPTION_PAGES_CAPTION, pParent)
{
    // Here the pages are added at once. Their members can still be filled until the sheet is
    // shown, because a page reads them only when its window is created.
    AddPage(&m_choice);
    AddPage(&m_values);
    AddPage(&m_range);
}

COptionPagesSheet::~COptionPagesSheet()
{
    ReleasePages(this);
}
