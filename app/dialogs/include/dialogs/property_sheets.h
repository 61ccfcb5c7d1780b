#pragma once
// The property sheets of the animation and its frames: COptionsSheet (5007: background,
// information text, repeats), the document's animation properties; CFramePropertiesSheet
// (5008: delay and comment of the selected frames); and COptionPagesSheet (5344), three pages
// of numeric options. The caller sets the pages' members, adds the pages, runs DoModal and
// reads them back after IDOK.

#include <common_ui/colour_cells.h>
#include <common_ui/colour_swatch.h>

#include <afxdlgs.h>

#include <cstdint>
#include <memory>

class CTwoColorTrackPainter;
class CVNumEdit;

// Removes every page from a sheet whose pages are its members, before they go.
void ReleasePages(CPropertySheet* sheet);

// A repeat count as typed: decimal digits only, 1..32767 ("00012" is 12); false otherwise.
bool ParseRepeatCount(const CString& text, int* count);

// Background (190): radio 1248 sets the flag (no colour shows: transparent), 1249 clears it;
// the swatch on 1151 holds the colour, and picking one there or elsewhere in the program (the
// page is the active colour receiver while it exists) chooses 1249.
class CBackgroundPage : public CPropertyPage, public CColorReceiver
{
    DECLARE_DYNCREATE(CBackgroundPage)
  public:
    CBackgroundPage();
    ~CBackgroundPage() override;

    BYTE m_bFlag = 1;
    COLORREF m_colour = 0;

    CColorSwatch& Swatch() { return m_swatch; }
    void ReceiveColor(COLORREF colour, DWORD second) override;

  protected:
    // The same page on another template (the new-animation wizard's).
    explicit CBackgroundPage(UINT templateId);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

  private:
    void TakeSwatchColour();

    CColorSwatch m_swatch;
    ColorPickerSettings m_settings;
};

// Information text (112): edit 1007, at most 254 characters.
class CInfoTextPage : public CPropertyPage
{
    DECLARE_DYNCREATE(CInfoTextPage)
  public:
    CInfoTextPage();

    CString m_strText;

  protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
};

// Repeats (111): radio 1012 repeats without end (choice 0), 1014 a number of times (choice 1)
// given on 1007 (1..32767); leaving the page refuses any other count with message 5354.
class CRepeatPage : public CPropertyPage
{
    DECLARE_DYNCREATE(CRepeatPage)
  public:
    CRepeatPage();
    ~CRepeatPage() override;

    int m_nChoice = -1;
    int16_t m_nCount = 1;

    CVNumEdit* GetCountEdit() const { return m_count.get(); }

  protected:
    BOOL OnInitDialog() override;
    BOOL OnKillActive() override;
    afx_msg void OnEndless();
    afx_msg void OnCounted();
    afx_msg void OnCountChanged();
    DECLARE_MESSAGE_MAP()

  private:
    std::unique_ptr<CTwoColorTrackPainter> m_painter;
    std::unique_ptr<CVNumEdit> m_count;
};

class COptionsSheet : public CPropertySheet
{
    DECLARE_DYNAMIC(COptionsSheet)
  public:
    explicit COptionsSheet(CWnd* pParent = nullptr);
    ~COptionsSheet() override;
    // Background, information text, repeats: the background is the first tab.
    void AddPages();

    CBackgroundPage m_background;
    CInfoTextPage m_infoText;
    CRepeatPage m_repeat;
};

// The animation's own properties as the document keeps them, through the sheet: the loop
// count (counted when limitedLoops, 0 replaced by 1 in the sheet), the background colour and
// its transparency flag, the information text. False when cancelled (values untouched).
struct AnimationPropertyValues
{
    int loopCount = 1;
    bool limitedLoops = false;
    COLORREF background = 0;
    bool transparent = false;
    CString title;
};
bool RunAnimationPropertiesSheet(AnimationPropertyValues* values, CWnd* parent = nullptr);

// Frame delay (119): 1..32767 hundredths on 1007, copied when the page is left.
class CFrameDelayPage : public CPropertyPage
{
    DECLARE_DYNCREATE(CFrameDelayPage)
  public:
    CFrameDelayPage();
    ~CFrameDelayPage() override;

    int m_nDelay = 10;

    CVNumEdit* GetDelayEdit() const { return m_delay.get(); }

  protected:
    BOOL OnInitDialog() override;
    BOOL OnKillActive() override;

  private:
    std::unique_ptr<CTwoColorTrackPainter> m_painter;
    std::unique_ptr<CVNumEdit> m_delay;
};

// Frame comment (134): edit 1242, at most 4096 characters.
class CFrameCommentPage : public CPropertyPage
{
    DECLARE_DYNCREATE(CFrameCommentPage)
  public:
    CFrameCommentPage();

    CString m_strComment;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
};

class CFramePropertiesSheet : public CPropertySheet
{
    DECLARE_DYNAMIC(CFramePropertiesSheet)
  public:
    explicit CFramePropertiesSheet(CWnd* pParent = nullptr);
    ~CFramePropertiesSheet() override;
    void AddPages();

    CString m_strText;
    CFrameDelayPage m_delay;
    CFrameCommentPage m_comment;
};

// The frame properties of the first selected frame through the sheet; false when cancelled.
bool RunFramePropertiesSheet(int* delay, CString* comment, CWnd* parent = nullptr);

// Page 238 of the option pages: one radio choice (1012, 1013, 1014).
class COptionChoicePage : public CPropertyPage
{
    DECLARE_DYNCREATE(COptionChoicePage)
  public:
    COptionChoicePage();
    int m_nChoice = -1;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
};

// Page 315: a value 1..32767 on 1640, checks 1639, 1644, 1643, 1645 and two lists 1642, 1641.
class COptionValuesPage : public CPropertyPage
{
    DECLARE_DYNCREATE(COptionValuesPage)
  public:
    COptionValuesPage();
    ~COptionValuesPage() override;

    int m_nValue = 1;
    int m_nCheck1 = 0; // 1639
    int m_nCheck2 = 0; // 1644
    int m_nCheck3 = 0; // 1643
    int m_nCheck4 = 0; // 1645
    int m_nList1 = -1; // 1642
    int m_nList2 = -1; // 1641

    CVNumEdit* GetValueEdit() const { return m_value.get(); }

  protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

  private:
    std::unique_ptr<CTwoColorTrackPainter> m_painter;
    std::unique_ptr<CVNumEdit> m_value;
};

// Page 194: two values 1..5000 on 1007 and 1008 and a radio choice from 1012.
class COptionRangePage : public CPropertyPage
{
    DECLARE_DYNCREATE(COptionRangePage)
  public:
    COptionRangePage();
    ~COptionRangePage() override;

    int m_nFirst = 1;
    int m_nSecond = 1;
    int m_nChoice = -1;

    CVNumEdit* GetFirstEdit() const { return m_first.get(); }
    CVNumEdit* GetSecondEdit() const { return m_second.get(); }

  protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

  private:
    std::unique_ptr<CTwoColorTrackPainter> m_painter;
    std::unique_ptr<CVNumEdit> m_first;
    std::unique_ptr<CVNumEdit> m_second;
};

class COptionPagesSheet : public CPropertySheet
{
    DECLARE_DYNAMIC(COptionPagesSheet)
  public:
    // The pages are added in the order 238, 315, 194.
    explicit COptionPagesSheet(CWnd* pParent = nullptr);
    ~COptionPagesSheet() override;

    COptionChoicePage m_choice;
    COptionValuesPage m_values;
    COptionRangePage m_range;
};
