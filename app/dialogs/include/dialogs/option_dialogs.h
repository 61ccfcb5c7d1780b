#pragma once
// The small modal dialogs of the frame commands: insert frames (122), insert frames from files
// (189), go to frame (120), thin out frames (223), the question with answers for all (282) and a
// text with a copy button (247). The caller sets the members, runs DoModal and reads them back
// after IDOK.

#include <dialogs/file_list.h>

#include <afxcoll.h>
#include <afxwin.h>

#include <memory>
#include <vector>

class CFrameSelection;
class CTwoColorTrackPainter;
class CVNumEdit;

// Where the insert-frames count and choice are kept.
inline constexpr const char kInsertFramesSection[] = "Insert Frames";
inline constexpr const char kInsertCountEntry[] = "Count";
inline constexpr const char kInsertChoiceEntry[] = "Choice";

// Insert frames (122): count 1..5000 - N (the animation's limit), position 1..N + 1, delay
// 1..32767 and the insertion choice (radios 1013, 1014). The constructor reads count (1) and
// choice (0) from the profile; IDOK writes them back.
class CNumericOptionsDlg : public CDialog
{
  public:
    explicit CNumericOptionsDlg(CWnd* pParent = nullptr);
    ~CNumericOptionsDlg() override;

    int m_nFrameCount = 0;    // N, the frames the animation has
    int m_nPositionLimit = 1; // N + 1
    int m_nPosition = 1;      // 1-based; 1 in an empty animation
    int m_nDelay = 10;        // hundredths of a second; 10 in an empty animation
    int m_nCount = 1;
    int m_nChoice = 0;

    // The largest count the animation still takes (at least 1).
    int CountLimit() const;
    CVNumEdit* GetCountEdit() const { return m_count.get(); }
    CVNumEdit* GetPositionEdit() const { return m_position.get(); }
    CVNumEdit* GetDelayEdit() const { return m_delay.get(); }

  protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    afx_msg void OnValueChanged();
    DECLARE_MESSAGE_MAP()

  private:
    std::unique_ptr<CTwoColorTrackPainter> m_painter;
    std::unique_ptr<CVNumEdit> m_count;
    std::unique_ptr<CVNumEdit> m_position;
    std::unique_ptr<CVNumEdit> m_delay;
    bool m_initialising = true;
};

// Asks for image files to add: appends the chosen full paths; false when none was chosen. The
// application's multi-selection open dialog by default (title 5211).
using FilePromptFunction = bool (*)(CStringList* paths, void* context);
bool PromptForImageFiles(CStringList* paths, void* context);

// Insert frames from files (189): the file list (add 1001 skips paths already listed, up 1000
// and down 1003 wrap around, remove 1002), position 1..count (1008), delay 1..32767 (1009), the
// placement (radios 1012, 1013), a second choice (radios 1016, 1017) and the option (1122).
// OK is enabled with a file; a position or delay outside its range is refused with a message
// and the focus on its field.
class CStringListDlg : public CDialog
{
  public:
    explicit CStringListDlg(CWnd* pParent = nullptr);
    ~CStringListDlg() override;

    int m_nFrameCount = 1; // the position's limit
    int m_nPosition = 1;
    int m_nDelay = 10;
    int m_nPlacement = 0;
    int m_nSecondChoice = 0;
    int m_nOption = 0;
    CStringList m_strFiles; // in order, after IDOK

    FilePromptFunction m_pPrompt = PromptForImageFiles;
    void* m_pPromptContext = nullptr;

    const CFileListModel& Files() const { return m_files; }
    CVNumEdit* GetPositionEdit() const { return m_position.get(); }
    CVNumEdit* GetDelayEdit() const { return m_delay.get(); }

  protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    afx_msg void OnAdd();
    afx_msg void OnRemove();
    afx_msg void OnUp();
    afx_msg void OnDown();
    afx_msg void OnValueChanged();
    DECLARE_MESSAGE_MAP()

  private:
    int Selection() const;
    void Refill(int selection);

    CFileListModel m_files;
    std::unique_ptr<CTwoColorTrackPainter> m_painter;
    std::unique_ptr<CVNumEdit> m_position;
    std::unique_ptr<CVNumEdit> m_delay;
    bool m_initialising = true;
};

// Go to frame (120): a frame number 1..m_nMaximum (1007); Help opens its help topic.
class CGoToFrameDlg : public CDialog
{
  public:
    explicit CGoToFrameDlg(CWnd* pParent = nullptr);
    ~CGoToFrameDlg() override;

    int m_nMaximum = 1;
    int m_nValue = 1; // 1-based

    CVNumEdit* GetFrameEdit() const { return m_frame.get(); }

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnHelp();
    afx_msg void OnValueChanged();
    DECLARE_MESSAGE_MAP()

  private:
    std::unique_ptr<CTwoColorTrackPainter> m_painter;
    std::unique_ptr<CVNumEdit> m_frame;
    bool m_initialising = true;
};

// The frames thinning out removes: every n-th frame (i + 1 divisible by n) of the animation, or
// of the selected frames in their order when selected lists any; n <= 0 removes nothing.
std::vector<int> FramesToThinOut(int frameCount, const std::vector<int>& selected, int step);

// Thin out frames (223): the step n on 1430 (2..M, M the selected frames or the frame count);
// 1434 shows M, 1435 the frames removed, 1436 those left. OK accepts 1 < n <= M (else message
// 21447) and only then removes the listed frames from its copy of the selection.
class CFrameNumberDialog : public CDialog
{
  public:
    // selection: the view's (null for none); it is copied.
    CFrameNumberDialog(const CFrameSelection* selection, int frameCount, int step,
                       CWnd* pParent = nullptr);
    ~CFrameNumberDialog() override;

    int m_nStep;
    // After IDOK: the frames to delete in rising order, and the selection without them.
    std::vector<int> m_framesToRemove;
    const CFrameSelection& GetSelection() const { return *m_selection; }
    int GetSelectedCount() const { return static_cast<int>(m_selected.size()); }
    int GetLimit() const;

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnStepChanged();
    DECLARE_MESSAGE_MAP()

  private:
    void Recount();

    std::unique_ptr<CFrameSelection> m_selection;
    std::vector<int> m_selected;
    int m_nFrameCount;
    int m_nTyped; // the step as typed (1 stands for none removed)
};

// The question with answers for the rest of a series (282): item 1616's text formatted with
// the two texts; IDYES (6), IDNO (7), 10 yes to all, 11 no to all, IDCANCEL.
class CQuestionDlg : public CDialog
{
    DECLARE_DYNAMIC(CQuestionDlg)
  public:
    enum : int
    {
        kCancel = IDCANCEL,
        kYes = IDYES,
        kNo = IDNO,
        kYesToAll = 10,
        kNoToAll = 11,
    };
    CQuestionDlg(const CString& first, const CString& second, CWnd* pParent = nullptr);

    const CString& GetFirst() const { return m_strFirst; }
    const CString& GetSecond() const { return m_strSecond; }

  protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  private:
    CString m_strFirst;
    CString m_strSecond;
};

// A series of questions: once 10 or 11 was answered, that answer stands for every further
// item without asking; IDCANCEL ends the series (the caller stops).
class CQuestionSeries
{
  public:
    template <typename Ask> int Answer(Ask&& ask)
    {
        if (m_standing == CQuestionDlg::kYesToAll || m_standing == CQuestionDlg::kNoToAll)
            return m_standing;
        const int answer = ask();
        if (answer == CQuestionDlg::kYesToAll || answer == CQuestionDlg::kNoToAll)
            m_standing = answer;
        return answer;
    }
    int Standing() const { return m_standing; }
    // Yes for IDYES and 10.
    static bool IsYes(int answer)
    {
        return answer == CQuestionDlg::kYes || answer == CQuestionDlg::kYesToAll;
    }

  private:
    int m_standing = 0;
};

// A text with a copy button (247): edit 1594 holds at most 1000 characters; Copy (1595) puts it
// on the clipboard as CF_TEXT.
class CTextCopyDialog : public CDialog
{
  public:
    explicit CTextCopyDialog(const CString& text = CString(), CWnd* pParent = nullptr);

    CString m_strText;

    // The text on the clipboard as CF_TEXT, owned by window; false (nothing copied) when the
    // clipboard cannot be opened or the block cannot be had.
    static bool CopyTextToClipboard(HWND window, const CString& text);

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnCopy();
    DECLARE_MESSAGE_MAP()
};
