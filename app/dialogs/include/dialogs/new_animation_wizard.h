#pragma once
// The new-animation wizard (caption 5004): size, background, placement, timing, the image files
// and a closing page. The command seeds the pages from its settings (AnimationWizardValues),
// runs it, builds the animation from the pages after Finish and stores the values back.

#include <dialogs/file_list.h>
#include <dialogs/option_dialogs.h>
#include <dialogs/property_sheets.h>
#include <dialogs/wizard_bitmap.h>

#include <afxdlgs.h>

#include <memory>

class CTwoColorTrackPainter;
class CVNumEdit;

// The eleven values of the pages.
struct AnimationWizardValues
{
    int width = 100;
    int height = 100;
    int sizeChoice = 0; // 1: width and height, else the first file's size
    int backgroundFlag = 0;
    COLORREF backgroundColour = 0;
    int placement = 0; // 0 top left, 1 centred
    int secondChoice = 0;
    int option = 0;
    int delay = 10;
    int repeatCount = 1;
    int repeatChoice = 0; // 1: the repeat count holds, else the animation loops for ever
};

// The command's entries that pages 1 and 4 read again when they are made.
inline constexpr const char kNewAnimationSection[] = "New Animation";
inline constexpr const char kWizardWidthEntry[] = "Width";
inline constexpr const char kWizardHeightEntry[] = "Height";
inline constexpr const char kWizardDelayEntry[] = "WizardDelay";
inline constexpr const char kWizardRepeatEntry[] = "WizardValue1";

class CAnimationWizard;

// Page 1 (105): the size choice (radios 1012 image size, 1013 these values) and width 1087 and
// height 1102 (1..32767), read again from the profile when the page is made.
class CNewSizePage : public CPropertyPage
{
    DECLARE_DYNCREATE(CNewSizePage)
  public:
    CNewSizePage();
    ~CNewSizePage() override;

    int m_nWidth = 100;
    int m_nHeight = 100;
    int m_nSizeChoice = 0;

    CVNumEdit* GetWidthEdit() const { return m_width.get(); }
    CVNumEdit* GetHeightEdit() const { return m_height.get(); }

  protected:
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnChoice();
    afx_msg void OnValueChanged();
    DECLARE_MESSAGE_MAP()

  private:
    void EnableValues();

    CWizardBitmap m_bitmap;
    std::unique_ptr<CTwoColorTrackPainter> m_painter;
    std::unique_ptr<CVNumEdit> m_width;
    std::unique_ptr<CVNumEdit> m_height;
    bool m_initialising = true;
};

// Page 2 (106): the background page of the properties sheet on the wizard's template.
class CNewBackgroundPage : public CBackgroundPage
{
    DECLARE_DYNCREATE(CNewBackgroundPage)
  public:
    CNewBackgroundPage();

  protected:
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;

  private:
    CWizardBitmap m_bitmap;
};

// Page 3 (107): placement (radios 1012, 1013), second choice (1014, 1015), option (1122).
class CNewPlacementPage : public CPropertyPage
{
    DECLARE_DYNCREATE(CNewPlacementPage)
  public:
    CNewPlacementPage();

    int m_nPlacement = 0;
    int m_nSecondChoice = 0;
    int m_nOption = 0;

  protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

  private:
    CWizardBitmap m_bitmap;
};

// Page 4 (108): delay 1009 and repeat count 1007 (1..32767, read again from the profile), the
// repeat choice (radios 1012 for ever, 1013 counted); the count only for the counted choice.
class CNewTimingPage : public CPropertyPage
{
    DECLARE_DYNCREATE(CNewTimingPage)
  public:
    CNewTimingPage();
    ~CNewTimingPage() override;

    int m_nDelay = 10;
    int m_nRepeatCount = 1;
    int m_nRepeatChoice = 0;

    CVNumEdit* GetDelayEdit() const { return m_delay.get(); }
    CVNumEdit* GetRepeatEdit() const { return m_repeat.get(); }

  protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnChoice();
    afx_msg void OnValueChanged();
    DECLARE_MESSAGE_MAP()

  private:
    CWizardBitmap m_bitmap;
    std::unique_ptr<CTwoColorTrackPainter> m_painter;
    std::unique_ptr<CVNumEdit> m_delay;
    std::unique_ptr<CVNumEdit> m_repeat;
    bool m_initialising = true;
};

// Page 5 (109): the image files in order (list 1011; Add 1004, Remove 1003, Up 1001 and Down
// 1002 wrap around). Next only with a file.
class CNewFilesPage : public CPropertyPage
{
    DECLARE_DYNCREATE(CNewFilesPage)
  public:
    CNewFilesPage();

    CFileListModel m_files;
    FilePromptFunction m_pPrompt = PromptForImageFiles;
    void* m_pPromptContext = nullptr;

  protected:
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    afx_msg void OnAdd();
    afx_msg void OnRemove();
    afx_msg void OnUp();
    afx_msg void OnDown();
    DECLARE_MESSAGE_MAP()

  private:
    int Selection() const;
    void Refill(int selection);

    CWizardBitmap m_bitmap;
};

// Page 6 (124): the closing page, Back and Finish.
class CNewFinishPage : public CPropertyPage
{
    DECLARE_DYNCREATE(CNewFinishPage)
  public:
    CNewFinishPage();

  protected:
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;

  private:
    CWizardBitmap m_bitmap;
};

class CAnimationWizard : public CPropertySheet
{
    DECLARE_DYNAMIC(CAnimationWizard)
  public:
    // startPage 4 reopens the wizard on its files.
    explicit CAnimationWizard(CWnd* pParent = nullptr, UINT startPage = 0);
    ~CAnimationWizard() override;

    void Seed(const AnimationWizardValues& values);
    void Read(AnimationWizardValues* values) const;
    // The files in order, after Finish.
    void GetFiles(CStringList* paths) const { m_files.m_files.CopyTo(paths); }

    CNewSizePage m_size;
    CNewBackgroundPage m_background;
    CNewPlacementPage m_placement;
    CNewTimingPage m_timing;
    CNewFilesPage m_files;
    CNewFinishPage m_finish;
};
