/*
 * Runs a six-step wizard that collects the settings and the file list for a new animation. The
 * sheet owns its pages as members; the caller puts start values in with Seed before the sheet runs
 * and takes the results with Read afterwards. In between, MFC data exchange, click handlers and
 * the number fields' change messages keep the page members current. The size and timing pages
 * replace their seeded numbers with profile values when they are created. The property sheet
 * creates a page on its first display, so a page that is never opened keeps what Seed gave it.
 */
#include <dialogs/new_animation_wizard.h>

#include "resources/new_animation_ids.h"
#include "resources/property_sheets_ids.h"

#include <common_ui/num_edit.h>
#include <common_ui/track_painter.h>
#include <shell/app_services.h>

#include <algorithm>

namespace {

constexpr int kValueLimit = 32767;

// Ties a number field to control id with the range 1 to 32767. The start value is clamped first,
// so a stored 0 becomes 1 and 40000 becomes 32767.
bool AttachNumber(CVNumEdit* field, int id, CWnd* parent, int value, CTrackPainter* painter)
{
    return field->Attach(id, parent, 1, kValueLimit, std::clamp(value, 1, kValueLimit), painter,
                         300, 3, 500, 1, 3, true, true);
}

int ProfileInt(const char* entry, int fallback)
{
    IAppServices* app = GetAppServices();
    return app ? app->GetProfileInt(kNewAnimationSection, entry, fallback) : fallback;
}

// The flags belong to the sheet and stay in force until the next call, whichever page is showing.
void SetButtons(CPropertyPage* page, DWORD flags)
{
    if (CPropertySheet* sheet = page->GetSheet())
        sheet->SetWizardButtons(flags);
}

} // namespace

// ---- Page 1: size -------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CNewSizePage, CPropertyPage)

BEGIN_MESSAGE_MAP(CNewSizePage, CPropertyPage)
ON_BN_CLICKED(IDC_NEW_SIZE_IMAGE, OnChoice)
ON_BN_CLICKED(IDC_NEW_SIZE_VALUES, OnChoice)
ON_EN_CHANGE(IDC_NEW_WIDTH, OnValueChanged)
ON_EN_CHANGE(IDC_NEW_HEIGHT, OnValueChanged)
END_MESSAGE_MAP()

CNewSizePage::CNewSizePage() : CPropertyPage(IDD_NEW_SIZE), m_bitmap(IDB_NEW_ANIMATION_WIZARD) {}

// Defaulted here, where the headers of the number field and the painter are included, so that the
// smart pointers delete complete types.
CNewSizePage::~CNewSizePage() = default;

void CNewSizePage::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Radio(pDX, IDC_NEW_SIZE_IMAGE, m_nSizeChoice);
}

BOOL CNewSizePage::OnInitDialog()
{
    // While the flag is set OnValueChanged does nothing, so filling the first field cannot copy a
    // number from the second before that one is attached.
    m_initialising = true;
    // Has to be settled before the base call, which runs the data exchange: a value other than 1
    // becomes 0, so one button of the pair is checked.
    m_nSizeChoice = m_nSizeChoice == 1 ? 1 : 0;
    CPropertyPage::OnInitDialog();
    m_bitmap.Attach(IDC_WIZARD_PICTURE, this);
    // The stored size wins over what the caller set.
    m_nWidth = ProfileInt(kWizardWidthEntry, 100);
    m_nHeight = ProfileInt(kWizardHeightEntry, 100);
    m_painter = std::make_unique<CTwoColorTrackPainter>();
    m_width = std::make_unique<CVNumEdit>();
    m_height = std::make_unique<CVNumEdit>();
    AttachNumber(m_width.get(), IDC_NEW_WIDTH, this, m_nWidth, m_painter.get());
    AttachNumber(m_height.get(), IDC_NEW_HEIGHT, this, m_nHeight, m_painter.get());
    // The fields may hold clamped numbers, so the members are taken from them and not from the
    // profile.
    m_nWidth = m_width->GetIntValue();
    m_nHeight = m_height->GetIntValue();
    m_initialising = false;
    EnableValues();
    return TRUE;
}

BOOL CNewSizePage::OnSetActive()
{
    SetButtons(this, PSWIZB_NEXT);
    return CPropertyPage::OnSetActive();
}

void CNewSizePage::OnChoice()
{
    m_nSizeChoice = IsDlgButtonChecked(IDC_NEW_SIZE_VALUES) == BST_CHECKED ? 1 : 0;
    EnableValues();
}

// Only input is blocked: the numbers stay in the fields and members, so Read returns a width and
// height even for choice 0, and its caller has to look at sizeChoice.
void CNewSizePage::EnableValues()
{
    const bool values = m_nSizeChoice == 1;
    if (m_width)
        m_width->EnableWindow(values);
    if (m_height)
        m_height->EnableWindow(values);
}

// Changes while the fields are made are not the user's.
void CNewSizePage::OnValueChanged()
{
    if (m_initialising || !m_width || !m_height)
        return;
    m_nWidth = m_width->GetIntValue();
    m_nHeight = m_height->GetIntValue();
}

// ---- Page 2: background -------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CNewBackgroundPage, CBackgroundPage)

CNewBackgroundPage::CNewBackgroundPage()
    : CBackgroundPage(IDD_NEW_BACKGROUND), m_bitmap(IDB_NEW_ANIMATION_WIZARD)
{
    m_bFlag = 0;
}

BOOL CNewBackgroundPage::OnInitDialog()
{
    CBackgroundPage::OnInitDialog();
    m_bitmap.Attach(IDC_WIZARD_PICTURE, this);
    return TRUE;
}

BOOL CNewBackgroundPage::OnSetActive()
{
    SetButtons(this, PSWIZB_BACK | PSWIZB_NEXT);
    // The flag runs against the button order: nonzero checks IDC_BACKGROUND_NONE, zero checks
    // IDC_BACKGROUND_COLOUR. Repeating this at each activation brings the buttons back in line
    // with m_bFlag.
    CheckRadioButton(IDC_BACKGROUND_NONE, IDC_BACKGROUND_COLOUR,
                     m_bFlag ? IDC_BACKGROUND_NONE : IDC_BACKGROUND_COLOUR);
    return CBackgroundPage::OnSetActive();
}

// ---- Page 3: placement --------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CNewPlacementPage, CPropertyPage)

CNewPlacementPage::CNewPlacementPage()
    : CPropertyPage(IDD_NEW_PLACEMENT), m_bitmap(IDB_NEW_ANIMATION_WIZARD)
{
}

BOOL CNewPlacementPage::OnInitDialog()
{
    // Both indexes are clamped before the base call hands them to DDX_Radio, which checks no
    // button for an index outside the group; a seeded 5 becomes 1, a seeded -1 becomes 0.
    m_nPlacement = std::clamp(m_nPlacement, 0, 1);
    m_nSecondChoice = std::clamp(m_nSecondChoice, 0, 1);
    CPropertyPage::OnInitDialog();
    m_bitmap.Attach(IDC_WIZARD_PICTURE, this);
    return TRUE;
}

void CNewPlacementPage::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Radio(pDX, IDC_NEW_PLACE_TOP_LEFT, m_nPlacement);
    DDX_Radio(pDX, IDC_NEW_SECOND_FIRST, m_nSecondChoice);
    DDX_Check(pDX, IDC_NEW_OPTION, m_nOption);
}

// ---- Page 4: timing -----------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CNewTimingPage, CPropertyPage)

BEGIN_MESSAGE_MAP(CNewTimingPage, CPropertyPage)
ON_BN_CLICKED(IDC_NEW_REPEAT_ENDLESS, OnChoice)
ON_BN_CLICKED(IDC_NEW_REPEAT_COUNTED, OnChoice)
ON_EN_CHANGE(IDC_NEW_DELAY, OnValueChanged)
ON_EN_CHANGE(IDC_NEW_REPEAT, OnValueChanged)
END_MESSAGE_MAP()

CNewTimingPage::CNewTimingPage() : CPropertyPage(IDD_NEW_TIMING), m_bitmap(IDB_NEW_ANIMATION_WIZARD)
{
}

CNewTimingPage::~CNewTimingPage() = default;

void CNewTimingPage::DoDataExchange(CDataExchange* pDX)
{
    CPropertyPage::DoDataExchange(pDX);
    DDX_Radio(pDX, IDC_NEW_REPEAT_ENDLESS, m_nRepeatChoice);
}

BOOL CNewTimingPage::OnInitDialog()
{
    m_initialising = true;
    m_nRepeatChoice = m_nRepeatChoice == 1 ? 1 : 0;
    CPropertyPage::OnInitDialog();
    m_bitmap.Attach(IDC_WIZARD_PICTURE, this);
    // The fallbacks 10 and 1 apply when the profile has no entry; the seeded delay and repeat
    // count are replaced either way.
    m_nDelay = ProfileInt(kWizardDelayEntry, 10);
    m_nRepeatCount = ProfileInt(kWizardRepeatEntry, 1);
    m_painter = std::make_unique<CTwoColorTrackPainter>();
    m_delay = std::make_unique<CVNumEdit>();
    m_repeat = std::make_unique<CVNumEdit>();
    AttachNumber(m_delay.get(), IDC_NEW_DELAY, this, m_nDelay, m_painter.get());
    AttachNumber(m_repeat.get(), IDC_NEW_REPEAT, this, m_nRepeatCount, m_painter.get());
    m_nDelay = m_delay->GetIntValue();
    m_nRepeatCount = m_repeat->GetIntValue();
    m_initialising = false;
    m_repeat->EnableWindow(m_nRepeatChoice == 1);
    return TRUE;
}

void CNewTimingPage::OnChoice()
{
    m_nRepeatChoice = IsDlgButtonChecked(IDC_NEW_REPEAT_COUNTED) == BST_CHECKED ? 1 : 0;
    if (m_repeat)
        m_repeat->EnableWindow(m_nRepeatChoice == 1);
}

void CNewTimingPage::OnValueChanged()
{
    if (m_initialising || !m_delay || !m_repeat)
        return;
    m_nDelay = m_delay->GetIntValue();
    m_nRepeatCount = m_repeat->GetIntValue();
}

// ---- Page 5: files ------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CNewFilesPage, CPropertyPage)

BEGIN_MESSAGE_MAP(CNewFilesPage, CPropertyPage)
ON_BN_CLICKED(IDC_NEW_FILES_ADD, OnAdd)
ON_BN_CLICKED(IDC_NEW_FILES_REMOVE, OnRemove)
ON_BN_CLICKED(IDC_NEW_FILES_UP, OnUp)
ON_BN_CLICKED(IDC_NEW_FILES_DOWN, OnDown)
END_MESSAGE_MAP()

CNewFilesPage::CNewFilesPage() : CPropertyPage(IDD_NEW_FILES), m_bitmap(IDB_NEW_ANIMATION_WIZARD) {}

BOOL CNewFilesPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    m_bitmap.Attach(IDC_WIZARD_PICTURE, this);
    Refill(m_files.GetCount() - 1);
    return TRUE;
}

// Refill also sets the wizard buttons, so it runs on both paths, even when the list box already
// has the right count; the current selection is kept in that case.
BOOL CNewFilesPage::OnSetActive()
{
    // Coming back, the list box shows the list again.
    if (SendDlgItemMessage(IDC_NEW_FILES_LIST, LB_GETCOUNT, 0, 0) != m_files.GetCount())
        Refill(m_files.GetCount() - 1);
    else
        Refill(Selection());
    return CPropertyPage::OnSetActive();
}

int CNewFilesPage::Selection() const
{
    return static_cast<int>(SendDlgItemMessage(IDC_NEW_FILES_LIST, LB_GETCURSEL, 0, 0));
}

// Common last step of the list operations: rebuilds the box from m_files, then lets the buttons
// follow the count. Removing and Next need one item, moving needs two.
void CNewFilesPage::Refill(int selection)
{
    m_files.Fill(::GetDlgItem(m_hWnd, IDC_NEW_FILES_LIST), selection);
    const int count = m_files.GetCount();
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_NEW_FILES_REMOVE), count >= 1);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_NEW_FILES_UP), count >= 2);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_NEW_FILES_DOWN), count >= 2);
    SetButtons(this, count >= 1 ? PSWIZB_BACK | PSWIZB_NEXT : PSWIZB_BACK);
}

// Asks for files through the callback; without one the button does nothing, and a false result
// leaves list and selection alone. Files already listed may be added again. If at least one was
// added the last item is selected, otherwise the selection stays.
void CNewFilesPage::OnAdd()
{
    if (!m_pPrompt)
        return;
    CStringList chosen;
    if (!m_pPrompt(&chosen, m_pPromptContext))
        return;
    const int added = m_files.Add(chosen, CFileListModel::Duplicates::kKeep);
    Refill(added > 0 ? m_files.GetCount() - 1 : Selection());
}

void CNewFilesPage::OnRemove()
{
    Refill(m_files.Remove(Selection()));
}

// A negative result leaves the box as it is; otherwise the returned index is selected, so repeated
// clicks keep moving the same item.
void CNewFilesPage::OnUp()
{
    const int moved = m_files.MoveUp(Selection());
    if (moved >= 0)
        Refill(moved);
}

void CNewFilesPage::OnDown()
{
    const int moved = m_files.MoveDown(Selection());
    if (moved >= 0)
        Refill(moved);
}

// ---- Page 6: finish -----------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CNewFinishPage, CPropertyPage)

CNewFinishPage::CNewFinishPage() : CPropertyPage(IDD_NEW_FINISH), m_bitmap(IDB_NEW_ANIMATION_WIZARD)
{
}

BOOL CNewFinishPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    m_bitmap.Attach(IDC_WIZARD_PICTURE, this);
    return TRUE;
}

BOOL CNewFinishPage::OnSetActive()
{
    SetButtons(this, PSWIZB_BACK | PSWIZB_FINISH);
    return CPropertyPage::OnSetActive();
}

// ---- The sheet ----------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CAnimationWizard, CPropertySheet)

CAnimationWizard::CAnimationWizard(CWnd* pParent, UINT startPage)
    : CPropertySheet(IDS_WIZARD_CAPTION, pParent, startPage)
{
    // The order of these calls is the order of the steps and fixes what startPage means: 0 is the
    // size page, 5 the finish page. The sheet keeps pointers to the members, not copies.
    AddPage(&m_size);
    AddPage(&m_background);
    AddPage(&m_placement);
    AddPage(&m_timing);
    AddPage(&m_files);
    AddPage(&m_finish);
    SetWizardMode();
}

CAnimationWizard::~CAnimationWizard()
{
    ReleasePages(this);
}

// Choices are copied unchecked and corrected only when their page initialises, so Read hands back
// the raw value for a page that was never opened. The file list is not part of the record.
void CAnimationWizard::Seed(const AnimationWizardValues& s)
{
    m_size.m_nWidth = s.width;
    m_size.m_nHeight = s.height;
    m_size.m_nSizeChoice = s.sizeChoice;
    m_background.m_bFlag = s.backgroundFlag ? 1 : 0;
    m_background.m_colour = s.backgroundColour;
    m_placement.m_nPlacement = s.placement;
    m_placement.m_nSecondChoice = s.secondChoice;
    m_placement.m_nOption = s.option;
    m_timing.m_nDelay = s.delay;
    m_timing.m_nRepeatCount = s.repeatCount;
    m_timing.m_nRepeatChoice = s.repeatChoice;
}

void CAnimationWizard::Read(AnimationWizardValues* s) const
{
    s->width = m_size.m_nWidth;
    s->height = m_size.m_nHeight;
    s->sizeChoice = m_size.m_nSizeChoice;
    s->backgroundFlag = m_background.m_bFlag ? 1 : 0;
    s->backgroundColour = m_background.m_colour;
    s->placement = m_placement.m_nPlacement;
    s->secondChoice = m_placement.m_nSecondChoice;
    s->option = m_placement.m_nOption;
    s->delay = m_timing.m_nDelay;
    s->repeatCount = m_timing.m_nRepeatCount;
    s->repeatChoice = m_timing.m_nRepeatChoice;
}
