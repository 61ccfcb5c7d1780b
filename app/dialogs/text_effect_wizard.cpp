/*
 * Builds the starting material for a text effect through a chain of wizard pages: start
 * background, size, timing, text with font, and end background. The pages work on one CFrameSet
 * fetched through the sheet, so later pages rely on what earlier ones left there: frame 0 is the
 * start image and frame 1, when present, the end image. Opening a page restores its choices from
 * the profile through the effect host, and OnWizardNext checks them, changes the frame set and
 * returns -1 to keep the user on the page. The buttons follow from each page's state through
 * PostButtons. Picture files are read by a function registered with SetWizardFileReader, without
 * which no file can be read.
 */
#include <dialogs/text_effect_wizard.h>

#include "resources/text_wizard_ids.h"

#include <effecthost/chooser_ids.h>

#include <common_ui/num_edit.h>
#include <common_ui/track_painter.h>
#include <effecthost/effect_choice.h>
#include <effecthost/effect_host.h>
#include <model/frame.h>
#include <model/frame_set.h>
#include <model/placed_image.h>
#include <shell/app_services.h>
#include <vdib/cpu_features.h>
#include <vdib/resize.h>

#include <commdlg.h>

#include <algorithm>
#include <climits>

namespace {

// Shared by the whole process and null until SetWizardFileReader is called; ReadFileIntoFrameSet
// tests it before calling.
WizardFileReader g_reader = nullptr;

// The fallback is used when the resource holds no string for the id, so callers get a usable text
// either way.
CString LoadText(UINT id, const char* fallback)
{
    CString text;
    if (!text.LoadString(id))
        text = fallback;
    return text;
}

// Profile values come back unchecked, so callers clamp them or map unknown ones before use.
int ProfileInt(const char* section, const char* entry, int fallback)
{
    return GetEffectHost().GetProfileInt(section, entry, fallback);
}

CString ProfileString(const char* section, const char* entry, const char* fallback)
{
    return GetEffectHost().GetProfileString(section, entry, fallback);
}

// A path names an existing file when a search for it finds one.
bool FileExists(const CString& path)
{
    if (path.IsEmpty())
        return false;
    // The search handle is closed straight away because only the first match matters, and a match
    // that is a directory counts as no file.
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA(path, &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The part after the last '/' (or '\').
CString NamePart(const CString& path)
{
    // ReverseFind gives -1 for a separator that does not occur, so the larger index is the last
    // separator of either kind. For "a/b\c.gif" it is 3 and the name is "c.gif"; with neither, -1
    // returns the path whole.
    const int slash = std::max(path.ReverseFind('/'), path.ReverseFind('\\'));
    return slash >= 0 ? path.Mid(slash + 1) : path;
}

// One file from the application's open prompt; empty when cancelled.
CString PromptForOneFile(UINT titleId)
{
    // Without application services the result is the same empty string as after a cancel, so
    // callers need only one test. When several names come back, the first is used.
    IAppServices* app = GetAppServices();
    CStringList names;
    if (app == nullptr || app->PromptForFiles(&names, titleId, OFN_FILEMUSTEXIST) == 0 ||
        names.IsEmpty())
        return CString();
    return names.GetHead();
}

// The typed value of a numeric field, unclamped.
int FieldValue(CVNumEdit* field)
{
    // A missing field reads as 0, which the pages' lower bounds of 1 then refuse.
    if (field == nullptr)
        return 0;
    const double value = field->ParseText();
    // Clamped as a double first, because converting a double outside the int range is undefined.
    // The value is otherwise left as typed, so that the pages can report a number such as 5000
    // instead of quietly changing it.
    return int(std::clamp(value, double(INT_MIN), double(INT_MAX)));
}

// Attaches a field whose range is 1 to maximum. The start value is forced into that range, so a
// stored width of 5000 with a maximum of 1600 opens as 1600, and a stored 0 as 1.
bool AttachNumber(CVNumEdit* field, int id, CWnd* parent, int maximum, int value, int popup,
                  int scale, CTrackPainter* painter)
{
    return field->Attach(id, parent, 1, maximum, std::clamp(value, 1, maximum), painter, popup, 3,
                         500, scale, 3, true, true);
}

// Works backwards from the last frame, so the indexes of the frames still to go do not shift.
// Frames 0 to first - 1 stay, and a set that is already that short is left alone.
void DeleteFramesFrom(CFrameSet* frames, int first)
{
    while (frames->GetFrameCount() > first)
        frames->DeleteFrame(frames->GetFrameCount() - 1);
}

// Image and mask of a frame resized to the size, inserted as a new frame by placement choice
// after the index (0 at the start); false when either block could not be made.
bool InsertResizedFrame(CAnimFrame* frame, CFrameSet* target, int width, int height, bool mmx,
                        int choice, int index, bool emptyFirst)
{
    // ResizeDib takes the size as WORDs, so a side of 65536 would wrap to 0; anything above 0xFFFF
    // is refused before the casts.
    if (frame == nullptr || width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF)
        return false;
    MemoryHandle image = nullptr;
    if (ResizeDib(nullptr, frame->GetLayerImageHandle(), &image, WORD(width), WORD(height), TRUE,
                  mmx) != VE_SUCCESS ||
        image == nullptr)
        return false;
    MemoryHandle mask = nullptr;
    // A mask is optional: a frame without one is inserted without one, but a mask that cannot be
    // resized fails the whole call.
    if (MemoryHandle source = frame->GetLayerMaskHandle()) {
        if (ResizeDib(nullptr, source, &mask, WORD(width), WORD(height), TRUE, mmx) != VE_SUCCESS ||
            mask == nullptr) {
            // The resized image has not been handed to anything yet, so it has to be freed here.
            PLK_GlobalFree(image, __FILE__, __LINE__);
            return false;
        }
    }
    CPlacedImage placed;
    placed.SetImageHandle(&image);
    if (mask != nullptr)
        placed.SetMaskHandle(&mask);
    // The set is emptied only now, after both copies exist. The source frame may belong to this
    // same set, as it does for ResizeStartFrame, and deleting it earlier would leave nothing to
    // copy. It also means a failed resize leaves the set as it was.
    if (emptyFirst) {
        target->DeleteAllFrames();
        target->SetSize(width, height);
    }
    return target->InsertFrameFromImage(&placed, index, choice, FALSE, FALSE, nullptr) ==
           VE_SUCCESS;
}

} // namespace

// Returns the reader that was in place, so a caller can put it back later. Passing null switches
// file reading off.
WizardFileReader SetWizardFileReader(WizardFileReader reader)
{
    WizardFileReader previous = g_reader;
    g_reader = reader;
    return previous;
}

// Checks its arguments before the reader, so a null path or target is reported as such even when
// no reader is registered. With no reader the answer is VE_UNKNOWN_FILE_TYPE.
VeloqErrorCode ReadFileIntoFrameSet(const char* path, CFrameSet* target)
{
    if (path == nullptr || target == nullptr)
        return VE_INVALID_PARAMETER;
    if (g_reader == nullptr)
        return VE_UNKNOWN_FILE_TYPE;
    return g_reader(path, target);
}

// ---- What the pages share -----------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CTextWizardPage, CPropertyPage)

CTextWizardPage::CTextWizardPage(UINT templateId)
    : CPropertyPage(templateId), m_bitmap(IDB_TEXT_WIZARD)
{
}

// The cast is unchecked, so these pages may only be added to a CTextEffectWizard sheet. A page
// that has no sheet yields null, which callers have to test.
CTextEffectWizard* CTextWizardPage::GetWizard() const
{
    return static_cast<CTextEffectWizard*>(GetSheet());
}

CFrameSet* CTextWizardPage::GetFrameSet() const
{
    CTextEffectWizard* wizard = GetWizard();
    return wizard != nullptr ? wizard->GetFrameSet() : nullptr;
}

// Posted and not sent, so the sheet changes its buttons only after the current handler has
// returned. When one handler posts twice, the later flags win. Does nothing while the sheet has no
// window.
void CTextWizardPage::PostButtons(DWORD flags)
{
    if (CPropertySheet* sheet = GetSheet())
        if (sheet->GetSafeHwnd() != nullptr)
            sheet->PostMessage(PSM_SETWIZBUTTONS, 0, LPARAM(flags));
}

BOOL CTextWizardPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    // The picture control exists only once the base class has created the dialog's controls, so it
    // is attached after that call.
    m_bitmap.Attach(IDC_TEXT_WIZARD_PICTURE, this);
    return TRUE;
}

void CTextWizardPage::ShowReadFailure(const CString& path)
{
    CString text;
    // The path goes through a variable argument list, which is why it is cast to a plain character
    // pointer.
    text.Format(LoadText(IDS_TEXT_WIZARD_READ_FAILED, "The file %s could not be read."),
                static_cast<const char*>(path));
    AfxMessageBox(text, MB_OK, IDS_TEXT_WIZARD_READ_FAILED);
}

// A focus of 0 leaves the focus where it is; any other value names the control to return to once
// the message is closed.
void CTextWizardPage::ShowStop(UINT id, const char* fallback, int focus)
{
    AfxMessageBox(LoadText(id, fallback), MB_OK | MB_ICONSTOP, id);
    if (focus != 0)
        if (CWnd* item = GetDlgItem(focus))
            item->SetFocus();
}

// On true the target holds exactly one frame; on false the user has been told and the target is
// empty, unless it was null, which fails silently. What the target held before is lost in either
// case.
bool CTextWizardPage::ReadFirstFrame(const CString& path, CFrameSet* target)
{
    if (target == nullptr)
        return false;
    target->DeleteAllFrames();
    VeloqErrorCode code = ReadFileIntoFrameSet(path, target);
    // A read that succeeds without delivering a frame counts as a failure. The second emptying
    // removes whatever a reader added before it failed.
    if (code != VE_SUCCESS || target->GetFrameCount() == 0) {
        target->DeleteAllFrames();
        ShowReadFailure(path);
        return false;
    }
    // Only the first picture of an animated file serves as a background.
    DeleteFramesFrom(target, 1);
    return true;
}

// ---- The colour pages' swatch -------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CTextColourPage, CTextWizardPage)

BEGIN_MESSAGE_MAP(CTextColourPage, CTextWizardPage)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CTextColourPage::CTextColourPage(UINT templateId)
    : CTextWizardPage(templateId), m_swatch(IDC_TEXT_SWATCH)
{
}

void CTextColourPage::AttachSwatch(COLORREF colour)
{
    // The default depth, in force when there are no application services to fill in the record.
    m_settings.bitDepth = 24;
    if (IAppServices* app = GetAppServices())
        app->FillSettingsRecord(&m_settings);
    m_swatch.SubclassDlgItem(IDC_TEXT_SWATCH, this);
    m_swatch.SetImageFormat(&m_settings);
    m_swatch.SetColor(colour, true);
    // Registered only after the swatch is subclassed and coloured. OnDestroy undoes this.
    Register(true);
}

void CTextColourPage::OnDestroy()
{
    // Has to come before the base class call, while the page is still whole; the test covers a
    // page whose swatch was never attached.
    if (IsRegistered())
        Register(false);
    CTextWizardPage::OnDestroy();
}

void CTextColourPage::ShowFileName(const CString& path)
{
    SetDlgItemText(IDC_TEXT_FILE_NAME, path.IsEmpty() ? CString() : NamePart(path));
}

BOOL CTextColourPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_TEXT_SWATCH) {
        // A confirmed pick; a cancelled one leaves everything.
        if (!m_swatch.IsChecked())
            TakeSwatchColour();
        return TRUE;
    }
    return CTextWizardPage::OnCommand(wParam, lParam);
}

void CTextColourPage::ReceiveColor(COLORREF colour, DWORD)
{
    // Skips a swatch that has no window or is disabled. A colour equal to the current one is
    // ignored too, so it neither repaints nor changes the page's choice.
    if (!m_swatch.m_hWnd || !m_swatch.m_enabled || colour == m_swatch.GetColor())
        return;
    m_swatch.SetColor(colour, true);
    m_swatch.Invalidate();
    if (!m_swatch.IsChecked())
        TakeSwatchColour();
}

// ---- Page 1: the start background ---------------------------------------------------------------

IMPLEMENT_DYNCREATE(CTextBackgroundPage, CTextColourPage)

CTextBackgroundPage::CTextBackgroundPage() : CTextColourPage(IDD_TEXT_BACKGROUND) {}

BOOL CTextBackgroundPage::OnInitDialog()
{
    CTextWizardPage::OnInitDialog();
    // The choice is 0 for no background, 1 for a colour and 2 for a picture. The end page numbers
    // its choices differently.
    m_nChoice = ProfileInt(kTextWizardSection, kTextWizardStartChoice, 1);
    m_colour =
        COLORREF(ProfileInt(kTextWizardSection, kTextWizardStartColour, 0xFFFFFF)) & 0xFFFFFF;
    CString path = ProfileString(kTextWizardSection, kTextWizardStartImage, "");
    AttachSwatch(m_colour);
    if (m_nChoice == 2) {
        // A remembered picture is taken up only if its file is still there; otherwise the page
        // falls back to the colour.
        if (FileExists(path)) {
            m_strPath = path;
            ShowFileName(m_strPath);
        } else {
            m_nChoice = 1;
        }
    }
    // Any stored value other than 0 or 2 becomes 1, so a stored 7 opens with the colour.
    SetChoice(m_nChoice == 0 || m_nChoice == 2 ? m_nChoice : 1);
    return TRUE;
}

// The one place where choice, transparency flag, radio buttons and dependent controls are changed
// together. The flag is 0 only for a colour background; no background and a picture both set it to
// 1.
void CTextBackgroundPage::SetChoice(int choice)
{
    m_nChoice = choice;
    m_bTransparent = BYTE(choice == 1 ? 0 : 1);
    const int radio = choice == 0   ? IDC_TEXT_START_NONE
                      : choice == 2 ? IDC_TEXT_IMAGE_RADIO
                                    : IDC_TEXT_COLOUR_RADIO;
    CheckRadioButton(IDC_TEXT_START_NONE, IDC_TEXT_IMAGE_RADIO, radio);
    UpdateControls();
}

void CTextBackgroundPage::UpdateControls()
{
    const bool image = m_nChoice == 2;
    if (CWnd* browse = GetDlgItem(IDC_TEXT_BROWSE))
        browse->EnableWindow(image);
    if (CWnd* name = GetDlgItem(IDC_TEXT_FILE_NAME))
        name->EnableWindow(image);
    // A picture choice without a path leaves no button to go on with. This is the first page, so
    // Back is not offered.
    PostButtons(image && m_strPath.IsEmpty() ? kTextWizardNone : kTextWizardNext);
}

// Handles its own buttons first and passes the rest on, which is how clicks on the swatch reach
// CTextColourPage.
BOOL CTextBackgroundPage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const bool clicked = HIWORD(wParam) == BN_CLICKED;
    if (clicked && id == IDC_TEXT_START_NONE) {
        SetChoice(0);
        return TRUE;
    }
    if (clicked && id == IDC_TEXT_COLOUR_RADIO) {
        SetChoice(1);
        return TRUE;
    }
    if (clicked && id == IDC_TEXT_IMAGE_RADIO) {
        SetChoice(2);
        return TRUE;
    }
    if (clicked && id == IDC_TEXT_BROWSE) {
        OnBrowse();
        return TRUE;
    }
    return CTextColourPage::OnCommand(wParam, lParam);
}

// Picking a colour also selects the colour background, even if none or a picture was chosen
// before.
void CTextBackgroundPage::TakeSwatchColour()
{
    m_colour = m_swatch.GetColor() & 0xFFFFFF;
    SetChoice(1);
}

void CTextBackgroundPage::OnBrowse()
{
    CString path = PromptForOneFile(IDS_TEXT_WIZARD_START_TITLE);
    if (path.IsEmpty())
        return;
    m_strPath = path;
    ShowFileName(m_strPath);
    // Read at once, so that an unreadable file is reported while the user is still choosing;
    // OnWizardNext reads it again.
    if (ReadFirstFrame(path, GetFrameSet()))
        PostButtons(kTextWizardNext);
}

BOOL CTextBackgroundPage::OnSetActive()
{
    // Coming back here discards the frames made so far.
    if (CFrameSet* frames = GetFrameSet())
        frames->DeleteAllFrames();
    UpdateControls();
    return CTextWizardPage::OnSetActive();
}

LRESULT CTextBackgroundPage::OnWizardNext()
{
    CFrameSet* frames = GetFrameSet();
    if (frames == nullptr)
        return -1;
    if (m_nChoice != 2) {
        frames->DeleteAllFrames();
        // A provisional size. For backgrounds other than a picture the size page empties the set
        // and makes the frame again at the size chosen there.
        frames->SetSize(234, 60);
        frames->SetBitDepth(24);
        frames->SetBackgroundColour(m_colour);
        frames->SetTransparentFlag(m_bTransparent);
        if (frames->InsertFrames() == nullptr)
            return -1;
    } else if (!m_strPath.IsEmpty()) {
        // Read again because activating this page, or choosing another kind of background, may
        // have emptied the set since the browse. The set then has the picture's own size, which
        // the next page can offer.
        if (!ReadFirstFrame(m_strPath, frames))
            return -1;
        PostButtons(kTextWizardNext);
    }
    return CTextWizardPage::OnWizardNext();
}

// ---- Page 2: the size ---------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CTextSizePage, CTextWizardPage)

BEGIN_MESSAGE_MAP(CTextSizePage, CTextWizardPage)
ON_COMMAND_RANGE(IDC_TEXT_SIZE_PRESET, IDC_TEXT_SIZE_CUSTOM, OnChoice)
ON_LBN_SELCHANGE(IDC_TEXT_PRESETS, OnPresetChange)
END_MESSAGE_MAP()

CTextSizePage::CTextSizePage() : CTextWizardPage(IDD_TEXT_SIZE) {}

// Defined here, where the number field and painter headers are included, because destroying a
// unique_ptr needs the complete type.
CTextSizePage::~CTextSizePage() = default;

BOOL CTextSizePage::OnInitDialog()
{
    CTextWizardPage::OnInitDialog();
    // The choice is 0 for a preset, 1 for the picture's own size and 2 for a typed size.
    m_nSizeChoice = std::clamp(ProfileInt(kTextWizardSection, kTextWizardSizeChoice, 0), 0, 2);
    const int width = ProfileInt(kTextWizardSection, kTextWizardWidth, 234);
    const int height = ProfileInt(kTextWizardSection, kTextWizardHeight, 60);
    m_painter = std::make_unique<CTwoColorTrackPainter>(0x8000000D, 0x8000000F);
    m_width = std::make_unique<CVNumEdit>();
    m_height = std::make_unique<CVNumEdit>();
    AttachNumber(m_width.get(), IDC_TEXT_WIDTH, this, 1600, width, 400, 0, m_painter.get());
    AttachNumber(m_height.get(), IDC_TEXT_HEIGHT, this, 1200, height, 300, 0, m_painter.get());
    // The order has to match kTextWizardPresets, since OnWizardNext uses the list position as an
    // index into it. For the same reason the list must not sort its entries.
    static const char* const captions[6] = {"468 x 60  Banner",         "234 x 60  Half banner",
                                            "72 x 392  Tall column",    "120 x 240  Column",
                                            "125 x 125  Square button", "88 x 31  Small button"};
    for (const char* caption : captions)
        SendDlgItemMessage(IDC_TEXT_PRESETS, LB_ADDSTRING, 0, LPARAM(caption));
    m_nPreset = std::clamp(ProfileInt(kTextWizardSection, kTextWizardPreset, 0), 0, 5);
    SendDlgItemMessage(IDC_TEXT_PRESETS, LB_SETCURSEL, WPARAM(m_nPreset), 0);
    UpdateControls();
    return TRUE;
}

void CTextSizePage::OnChoice(UINT id)
{
    // The choice is the distance from the first radio button, so the ids must be consecutive and
    // in the order 0, 1, 2.
    m_nSizeChoice = int(id - IDC_TEXT_SIZE_PRESET);
    UpdateControls();
}

void CTextSizePage::OnPresetChange()
{
    // With nothing selected the list answers with a negative value, and the last valid preset
    // stays.
    LRESULT item = SendDlgItemMessage(IDC_TEXT_PRESETS, LB_GETCURSEL, 0, 0);
    if (item >= 0 && item < 6)
        m_nPreset = int(item);
}

// The list is usable only for a preset and the two number fields only for a typed size. The fields
// are tested because they exist only after OnInitDialog.
void CTextSizePage::UpdateControls()
{
    if (CWnd* list = GetDlgItem(IDC_TEXT_PRESETS))
        list->EnableWindow(m_nSizeChoice == 0);
    if (m_width)
        m_width->EnableWindow(m_nSizeChoice == 2);
    if (m_height)
        m_height->EnableWindow(m_nSizeChoice == 2);
}

BOOL CTextSizePage::OnSetActive()
{
    PostButtons(kTextWizardBackNext);
    CTextEffectWizard* wizard = GetWizard();
    // Looked up on each activation, because the user may have gone back and changed the kind of
    // background. A choice of 1 left from a picture then turns into 0.
    const bool image = wizard != nullptr && wizard->m_background.GetChoice() == 2;
    // A picture's own size exists only for a picture background.
    if (!image && m_nSizeChoice == 1)
        m_nSizeChoice = 0;
    CheckRadioButton(IDC_TEXT_SIZE_PRESET, IDC_TEXT_SIZE_CUSTOM,
                     IDC_TEXT_SIZE_PRESET + m_nSizeChoice);
    for (int id : {IDC_TEXT_SIZE_IMAGE, IDC_TEXT_IMAGE_SIZE}) {
        if (CWnd* item = GetDlgItem(id)) {
            item->EnableWindow(image);
            item->ShowWindow(image ? SW_SHOW : SW_HIDE);
        }
    }
    if (image) {
        CFrameSet* frames = GetFrameSet();
        CString size;
        size.Format("%d x %d pixels", frames ? int(frames->GetWidth()) : 0,
                    frames ? int(frames->GetHeight()) : 0);
        SetDlgItemText(IDC_TEXT_IMAGE_SIZE, size);
    }
    UpdateControls();
    return CTextWizardPage::OnSetActive();
}

// Replaces the whole set by a resized copy of its frame 0, so an end frame added on a later page
// goes as well.
bool CTextSizePage::ResizeStartFrame(int width, int height)
{
    CFrameSet* frames = GetFrameSet();
    if (frames == nullptr || frames->GetFrameCount() == 0)
        return false;
    return InsertResizedFrame(frames->GetFrame(0), frames, width, height, IsMmxAvailable(), 0, 0,
                              true);
}

LRESULT CTextSizePage::OnWizardNext()
{
    CFrameSet* frames = GetFrameSet();
    CTextEffectWizard* wizard = GetWizard();
    if (frames == nullptr || wizard == nullptr)
        return -1;
    // Takes the selection from the list itself, so the result does not depend on a change
    // notification having arrived.
    OnPresetChange();
    // The -1 fails the width test below, so a choice that sets no size cannot pass.
    int width = -1, height = -1;
    if (m_nSizeChoice == 0) {
        width = int(kTextWizardPresets[m_nPreset].cx);
        height = int(kTextWizardPresets[m_nPreset].cy);
    } else if (m_nSizeChoice == 1) {
        width = int(frames->GetWidth());
        height = int(frames->GetHeight());
    } else if (m_nSizeChoice == 2) {
        width = FieldValue(m_width.get());
        height = FieldValue(m_height.get());
    }
    // Applies to all three choices. A picture 2000 pixels wide is therefore refused at its own
    // size and has to be given another one.
    if (m_nSizeChoice < 0 || m_nSizeChoice > 2 || width < 1 || width > 1600) {
        ShowStop(IDS_TEXT_WIZARD_WIDTH, "The width must lie between 1 and 1600 pixels.", 0);
        return -1;
    }
    if (height < 1 || height > 1200) {
        ShowStop(IDS_TEXT_WIZARD_HEIGHT, "The height must lie between 1 and 1200 pixels.", 0);
        return -1;
    }
    const CTextBackgroundPage& start = wizard->m_background;
    if (start.GetChoice() == 2) {
        // At its own size the picture is already right and is not touched; for the other choices
        // it is stretched to exactly the requested size.
        if (m_nSizeChoice != 1 && !ResizeStartFrame(width, height))
            return -1;
    } else {
        // The frame from the first page is thrown away and made again, because the blank frame has
        // to be created at the final size. Colour, flag, depth and size are set before
        // InsertFrames for that reason.
        frames->DeleteAllFrames();
        frames->SetBackgroundColour(start.GetColour());
        frames->SetTransparentFlag(start.GetTransparentFlag());
        frames->SetBitDepth(24);
        frames->SetSize(width, height);
        if (frames->InsertFrames() == nullptr)
            return -1;
    }
    return CTextWizardPage::OnWizardNext();
}

// ---- Page 3: the timing -------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CTextTimingPage, CTextWizardPage)

BEGIN_MESSAGE_MAP(CTextTimingPage, CTextWizardPage)
ON_COMMAND_RANGE(IDC_TEXT_NO_COUNT, IDC_TEXT_COUNTED, OnChoice)
END_MESSAGE_MAP()

CTextTimingPage::CTextTimingPage() : CTextWizardPage(IDD_TEXT_TIMING) {}

// Defined here for the same reason as the size page's destructor.
CTextTimingPage::~CTextTimingPage() = default;

BOOL CTextTimingPage::OnInitDialog()
{
    CTextWizardPage::OnInitDialog();
    m_nRate = ProfileInt(kTextWizardSection, kTextWizardRate, 10);
    m_nDuration = ProfileInt(kTextWizardSection, kTextWizardDuration, 10);
    // A stored -1 means no count. Any other value selects the counted choice, and one below 1
    // shows as 1 in the field.
    const int stored = ProfileInt(kTextWizardSection, kTextWizardRepeat, -1);
    m_nRepeatChoice = stored == -1 ? 1 : 0;
    m_painter = std::make_unique<CTwoColorTrackPainter>(0x8000000D, 0x8000000F);
    m_rate = std::make_unique<CVNumEdit>();
    m_duration = std::make_unique<CVNumEdit>();
    m_repeat = std::make_unique<CVNumEdit>();
    AttachNumber(m_rate.get(), IDC_TEXT_RATE, this, 50, m_nRate, 300, 0, m_painter.get());
    AttachNumber(m_duration.get(), IDC_TEXT_DURATION, this, 100, m_nDuration, 300, 0,
                 m_painter.get());
    AttachNumber(m_repeat.get(), IDC_TEXT_REPEAT, this, 32767, stored > 0 ? stored : 1, 300, 1,
                 m_painter.get());
    CheckRadioButton(IDC_TEXT_NO_COUNT, IDC_TEXT_COUNTED,
                     m_nRepeatChoice == 1 ? IDC_TEXT_NO_COUNT : IDC_TEXT_COUNTED);
    m_repeat->EnableWindow(m_nRepeatChoice != 1);
    return TRUE;
}

void CTextTimingPage::OnChoice(UINT id)
{
    // The choice is 1 for no count and 0 for a count, so the field is enabled only for 0.
    m_nRepeatChoice = id == IDC_TEXT_NO_COUNT ? 1 : 0;
    if (m_repeat)
        m_repeat->EnableWindow(m_nRepeatChoice != 1);
}

BOOL CTextTimingPage::OnSetActive()
{
    PostButtons(kTextWizardBackNext);
    return CTextWizardPage::OnSetActive();
}

// Runs all three checks before it answers, and stores values only if none failed. The focus ends
// on the last field reported.
LRESULT CTextTimingPage::OnWizardNext()
{
    bool failed = false;
    // Stays 0 when no count is wanted, and 0 is then what the frame set receives as its loop
    // count.
    int count = 0;
    if (IsDlgButtonChecked(IDC_TEXT_NO_COUNT) != BST_CHECKED) {
        count = FieldValue(m_repeat.get());
        if (count < 1 || count > 32767) {
            ShowStop(IDS_TEXT_WIZARD_REPEAT, "The count must lie between 1 and 32767.",
                     IDC_TEXT_REPEAT);
            failed = true;
        }
    }
    // The lower bounds only while nothing before has failed; the upper ones always.
    const int duration = FieldValue(m_duration.get());
    // With a count of 0 already reported, a duration of 0 passes without a second message, while
    // one of 150 is still reported. The unit is tenths of a second, so 15 stands for 1.5 seconds.
    if (duration > 100 || (!failed && duration < 1)) {
        ShowStop(IDS_TEXT_WIZARD_DURATION,
                 "The duration must lie between 1 and 100 tenths of a second.", IDC_TEXT_DURATION);
        failed = true;
    }
    const int rate = FieldValue(m_rate.get());
    if (rate > 50 || (!failed && rate < 1)) {
        ShowStop(IDS_TEXT_WIZARD_RATE, "The frame rate must lie between 1 and 50 frames a second.",
                 IDC_TEXT_RATE);
        failed = true;
    }
    if (failed)
        return -1;
    m_nRepeatChoice = IsDlgButtonChecked(IDC_TEXT_NO_COUNT) == BST_CHECKED ? 1 : 0;
    m_nRepeatCount = count;
    m_nDuration = duration;
    m_nRate = rate;
    // The cast loses nothing, because the count was limited to 32767, the largest int16_t.
    if (CFrameSet* frames = GetFrameSet())
        frames->SetLoopCount(int16_t(count));
    return CTextWizardPage::OnWizardNext();
}

// ---- Page 4: the text and its font --------------------------------------------------------------

IMPLEMENT_DYNCREATE(CTextFontPage, CTextWizardPage)

BEGIN_MESSAGE_MAP(CTextFontPage, CTextWizardPage)
ON_EN_CHANGE(IDC_TEXT_EDIT, OnTextChange)
ON_BN_CLICKED(IDC_TEXT_FONT_BUTTON, OnFontButton)
ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CTextFontPage::CTextFontPage() : CTextWizardPage(IDD_TEXT_FONT) {}

BOOL CTextFontPage::OnInitDialog()
{
    CTextWizardPage::OnInitDialog();
    // The system's dialog font is handed over as the default for the stored font.
    LOGFONTA defaults{};
    GetObject(GetStockObject(DEFAULT_GUI_FONT), sizeof(defaults), &defaults);
    const CString text = LoadText(IDS_DEFAULT_EFFECT_TEXT, "Text");
    m_strText = ProfileString(kEffectProfileSection, kProfileText, text);
    const int alignment = ProfileInt(kEffectProfileSection, kProfileTextAlignment, 0);
    // Only 1 and 2 are taken over; anything else becomes 0. The result of the font dialog is
    // treated the same way.
    m_bAlignment = BYTE(alignment == 1 || alignment == 2 ? alignment : 0);
    m_nRenderingOption = ProfileInt(kEffectProfileSection, kProfileTextOption, 1);
    m_logFont = ReadProfileFont(defaults);
    // This limits what the user can type, not text set by the program, which is why OnFontButton
    // cuts its result to 256 itself.
    SendDlgItemMessage(IDC_TEXT_EDIT, EM_LIMITTEXT, 256, 0);
    SetDlgItemText(IDC_TEXT_EDIT, m_strText);
    SendDlgItemMessage(IDC_TEXT_EDIT, EM_SETSEL, 0, -1);
    SendDlgItemMessage(IDC_TEXT_EDIT, EM_SCROLLCARET, 0, 0);
    ApplyFont();
    return TRUE;
}

// The edit control uses the font without owning it, so the font has to live in a member. The old
// one is deleted first because a CFont holds a single handle.
void CTextFontPage::ApplyFont()
{
    m_font.DeleteObject();
    if (m_font.CreateFontIndirect(&m_logFont))
        SendDlgItemMessage(IDC_TEXT_EDIT, WM_SETFONT, WPARAM(m_font.GetSafeHandle()), TRUE);
}

HBRUSH CTextFontPage::OnCtlColor(CDC* pDC, CWnd* pWnd, UINT nCtlColor)
{
    HBRUSH brush = CTextWizardPage::OnCtlColor(pDC, pWnd, nCtlColor);
    // The base class still decides the colours and the brush; only the font in the edit control's
    // device context is replaced.
    if (pWnd != nullptr && pWnd->GetDlgCtrlID() == IDC_TEXT_EDIT && m_font.GetSafeHandle())
        pDC->SelectObject(&m_font);
    return brush;
}

// Reads the control and not m_strText, so the buttons match what is on the screen. An empty text
// allows only Back.
void CTextFontPage::UpdateButtons()
{
    CString text;
    GetDlgItemText(IDC_TEXT_EDIT, text);
    PostButtons(text.IsEmpty() ? kTextWizardBack : kTextWizardBackNext);
}

BOOL CTextFontPage::OnSetActive()
{
    ApplyFont();
    UpdateButtons();
    return CTextWizardPage::OnSetActive();
}

void CTextFontPage::OnTextChange()
{
    GetDlgItemText(IDC_TEXT_EDIT, m_strText);
    UpdateButtons();
}

void CTextFontPage::OnFontButton()
{
    // The setter is the means of asking for the current runner: it hands back the old one, which
    // is put back at once, before the runner is called.
    TextEntryRunner runner = SetTextEntryRunner(nullptr);
    SetTextEntryRunner(runner);
    GetDlgItemText(IDC_TEXT_EDIT, m_strText);
    TextEntryRequest request{m_logFont, m_strText, m_bAlignment, m_nRenderingOption, 256};
    // With no runner or after a cancel the font, alignment and option stay as they were.
    if (!runner || !runner(this, &request))
        return;
    // The result is bounded in the same way a dialog result has to be before it is kept: font
    // through BoundStoredFont, text cut to 256 characters, unknown alignments to 0.
    m_logFont = BoundStoredFont(request.font);
    m_strText = request.text.Left(256);
    m_bAlignment = BYTE(request.alignment == 1 || request.alignment == 2 ? request.alignment : 0);
    m_nRenderingOption = request.option;
    ApplyFont();
    SetDlgItemText(IDC_TEXT_EDIT, m_strText);
    UpdateButtons();
    if (CWnd* edit = GetDlgItem(IDC_TEXT_EDIT))
        edit->Invalidate();
}

LRESULT CTextFontPage::OnWizardNext()
{
    CString text;
    // Checked again although the buttons already follow the text, and the control's content is
    // what gets stored.
    GetDlgItemText(IDC_TEXT_EDIT, text);
    if (text.IsEmpty()) {
        AfxMessageBox(LoadText(IDS_TEXT_WIZARD_EMPTY, "Please type a text."), MB_OK,
                      IDS_TEXT_WIZARD_EMPTY);
        if (CWnd* edit = GetDlgItem(IDC_TEXT_EDIT))
            edit->SetFocus();
        return -1;
    }
    m_strText = text;
    return CTextWizardPage::OnWizardNext();
}

// ---- Page 5: the end background -----------------------------------------------------------------

IMPLEMENT_DYNCREATE(CTextEndImagePage, CTextColourPage)

CTextEndImagePage::CTextEndImagePage() : CTextColourPage(IDD_TEXT_END) {}

BOOL CTextEndImagePage::OnInitDialog()
{
    CTextWizardPage::OnInitDialog();
    m_colour = COLORREF(ProfileInt(kTextWizardSection, kTextWizardEndColour, 0)) & 0xFFFFFF;
    AttachSwatch(m_colour);
    // Here 2 stands for the colour and 0 for a picture, unlike the start page where 2 is the
    // picture. Any stored value other than 0 counts as the colour.
    m_nChoice = ProfileInt(kEffectProfileSection, kProfileSecondSource, 2) != 0 ? 2 : 0;
    if (m_nChoice == 0) {
        CString path = ProfileString(kTextWizardSection, kTextWizardEndImage, "");
        // If the remembered file is gone the choice stays on the picture but the path stays empty,
        // so only Back is offered until the user browses or chooses the colour.
        if (FileExists(path)) {
            m_strPath = path;
            ShowFileName(m_strPath);
        }
    }
    CheckRadioButton(IDC_TEXT_COLOUR_RADIO, IDC_TEXT_IMAGE_RADIO,
                     m_nChoice == 2 ? IDC_TEXT_COLOUR_RADIO : IDC_TEXT_IMAGE_RADIO);
    UpdateControls();
    return TRUE;
}

void CTextEndImagePage::UpdateControls()
{
    if (CWnd* browse = GetDlgItem(IDC_TEXT_BROWSE))
        browse->EnableWindow(m_nChoice == 0);
    PostButtons(m_nChoice == 0 && m_strPath.IsEmpty() ? kTextWizardBack : kTextWizardBackNext);
}

BOOL CTextEndImagePage::OnSetActive()
{
    UpdateControls();
    return CTextWizardPage::OnSetActive();
}

BOOL CTextEndImagePage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const bool clicked = HIWORD(wParam) == BN_CLICKED;
    if (clicked && (id == IDC_TEXT_COLOUR_RADIO || id == IDC_TEXT_IMAGE_RADIO)) {
        m_nChoice = id == IDC_TEXT_COLOUR_RADIO ? 2 : 0;
        UpdateControls();
        return TRUE;
    }
    if (clicked && id == IDC_TEXT_BROWSE) {
        OnBrowse();
        return TRUE;
    }
    return CTextColourPage::OnCommand(wParam, lParam);
}

void CTextEndImagePage::TakeSwatchColour()
{
    m_colour = m_swatch.GetColor() & 0xFFFFFF;
    // The radio button, the choice and the buttons are brought into line with the picked colour.
    CheckRadioButton(IDC_TEXT_COLOUR_RADIO, IDC_TEXT_IMAGE_RADIO, IDC_TEXT_COLOUR_RADIO);
    m_nChoice = 2;
    UpdateControls();
}

// Puts the chosen picture behind the start frame, resized to the size of the set. On success the
// set holds exactly two frames. On failure the start frame is untouched, the path is cleared and
// the user is told.
bool CTextEndImagePage::AppendEndImage()
{
    CFrameSet* frames = GetFrameSet();
    bool done = false;
    if (frames != nullptr && frames->GetFrameCount() > 0) {
        // Read into a set of its own, because reading straight into the shared one would endanger
        // the start frame.
        CFrameSet picture;
        if (ReadFileIntoFrameSet(m_strPath, &picture) == VE_SUCCESS &&
            picture.GetFrameCount() > 0) {
            IEffectHost& host = GetEffectHost();
            // The end image follows the start frame; an earlier one moves behind it and goes.
            done = InsertResizedFrame(picture.GetFrame(0), frames, int(frames->GetWidth()),
                                      int(frames->GetHeight()), host.GetMmxFlag(), 3, 0, false);
            // With frames {start, old end} the insertion gives {start, new end, old end}, and
            // cutting from index 2 leaves the first two.
            if (done)
                DeleteFramesFrom(frames, 2);
        }
    }
    if (done) {
        PostButtons(kTextWizardBackNext);
        return true;
    }
    // Copied before the member is emptied, since the message still has to name the file.
    const CString path = m_strPath;
    m_strPath.Empty();
    ShowFileName(m_strPath);
    PostButtons(kTextWizardBack);
    ShowReadFailure(path);
    return false;
}

void CTextEndImagePage::OnBrowse()
{
    CString path = PromptForOneFile(IDS_TEXT_WIZARD_END_TITLE);
    if (path.IsEmpty()) {
        PostButtons(kTextWizardBack);
        return;
    }
    m_strPath = path;
    ShowFileName(m_strPath);
    // The result is not needed here, because AppendEndImage has already set the buttons and
    // reported a failure.
    AppendEndImage();
}

LRESULT CTextEndImagePage::OnWizardNext()
{
    CFrameSet* frames = GetFrameSet();
    if (frames == nullptr)
        return -1;
    if (m_nChoice == 0 && !m_strPath.IsEmpty()) {
        // One frame means that the end image is not in the set yet. This happens when the path
        // came from the profile, or when going back to an earlier page rebuilt the set after the
        // picture had been read.
        if (frames->GetFrameCount() <= 1 && !AppendEndImage())
            return -1;
    } else if (m_nChoice == 2) {
        // An end image read before the choice went to the colour is no frame to render from.
        DeleteFramesFrom(frames, 1);
    }
    return CTextWizardPage::OnWizardNext();
}
