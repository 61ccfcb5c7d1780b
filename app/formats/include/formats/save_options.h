#pragma once
// The save-option dialogs: a type's remembered writing options loaded into a ModuleImageBlock,
// shown as radio groups (and a quality value) in the type's small modal dialog, and written back
// on OK. One runner serves every template from a table of its groups; RunSaveOptions161 ...
// RunSaveOptions177 are its entries. Also the format-name dialog, its file-name edit and the
// option record of the format-module runners.

#include <afxctl.h>
#include <afxwin.h>
#include <veloq_error.h>

#include <cstdint>

class CProfileSettings;
class CToolTipCtrl;
struct ModuleImageBlock;

inline constexpr int kQualityMinimum = 1;
inline constexpr int kQualityMaximum = 99;
inline constexpr uint16_t kQualityOffset = 20;

// One radio group: its first button, the block field it edits, the stored value of each index,
// and the index a value not in the list shows. A flag group compares "set" (non-zero) and
// "clear" (zero) rather than values.
struct SaveOptionsGroup
{
    int firstControl;
    uint16_t offset;
    uint8_t width; // bits: 8, 16 or 32
    bool flag;
    int count;
    int values[5];
    int otherIndex;
};

struct SaveOptionsTemplate
{
    int templateId;
    int types[3];
    int groupCount;
    SaveOptionsGroup groups[2];
    bool quality;                  // slider 1251 and edit 1264 on field 20 (16-bit), 1..99
    bool extraButton;              // control 1664, hidden unless allowed
    bool qualityOnlyForFirstIndex; // quality enabled only while group 0 shows index 0
};

// The template of a type, null for a type without a dialog (types 7 and 37 included).
const SaveOptionsTemplate* SaveOptionsTemplateOfType(int type);
const SaveOptionsTemplate* SaveOptionsTemplateById(int templateId);
// The index a field's value shows, and the value an index stores.
int SaveOptionsIndexOf(const SaveOptionsGroup& group, const ModuleImageBlock& block);
void SaveOptionsStore(const SaveOptionsGroup& group, int index, ModuleImageBlock& block);
// A quality text or number clamped to 1..99 (empty or no number: 1).
int ClampQuality(int value);
int ClampQualityText(const char* text);

// 0 stored, 100 cancelled, 101 no dialog for the type or a null block, 570 the extra button
// ended the dialog, or the profile's error. Types 7 and 37 have no dialog: their options are
// loaded and stored back unchanged.
VeloqErrorCode ShowSaveOptions(CProfileSettings* profile, int type, ModuleImageBlock* block,
                               const char* section, bool show, bool allowExtra);

VeloqErrorCode RunSaveOptions(const SaveOptionsTemplate& options, ModuleImageBlock* block,
                              bool allowExtra);
VeloqErrorCode RunSaveOptions161(ModuleImageBlock* block);
VeloqErrorCode RunSaveOptions162(ModuleImageBlock* block);
VeloqErrorCode RunSaveOptions163(ModuleImageBlock* block);
VeloqErrorCode RunSaveOptions164(ModuleImageBlock* block);
VeloqErrorCode RunSaveOptions165(ModuleImageBlock* block);
VeloqErrorCode RunSaveOptions166(ModuleImageBlock* block);
VeloqErrorCode RunSaveOptions167(ModuleImageBlock* block);
VeloqErrorCode RunSaveOptions168(ModuleImageBlock* block, bool allowExtra);
VeloqErrorCode RunSaveOptions169(ModuleImageBlock* block, bool allowExtra);
VeloqErrorCode RunSaveOptions170(ModuleImageBlock* block, bool allowExtra);
VeloqErrorCode RunSaveOptions171(ModuleImageBlock* block);
VeloqErrorCode RunSaveOptions172(ModuleImageBlock* block);
VeloqErrorCode RunSaveOptions173(ModuleImageBlock* block);
VeloqErrorCode RunSaveOptions174(ModuleImageBlock* block);
VeloqErrorCode RunSaveOptions175(ModuleImageBlock* block);
VeloqErrorCode RunSaveOptions177(ModuleImageBlock* block);

class CSaveOptionsDlg : public CDialog
{
  public:
    CSaveOptionsDlg(const SaveOptionsTemplate& options, CWnd* parent);

    int m_nIndex[2] = {-1, -1};
    int m_nQuality = kQualityMinimum;
    uint8_t m_bExtraUsed = 0;
    uint8_t m_bExtraAllowed = 0;

  protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    afx_msg void OnHScroll(UINT code, UINT position, CScrollBar* scrollBar);
    afx_msg void OnQualityChange();
    afx_msg void OnQualityKillFocus();
    afx_msg void OnGroupClicked(UINT id);
    afx_msg void OnExtra();
    DECLARE_MESSAGE_MAP()

  private:
    void SetQuality(int value, bool updateEdit, bool updateSlider);
    void UpdateQualityEnabling();
    const SaveOptionsTemplate& m_options;
    bool m_bSettingText = false;
};

// An edit that refuses the characters a file name cannot hold: " * . / : ; < > ? \ |. A refused
// character beeps and shows a tip below the edit, made on first use.
class CFileNameEdit : public CEdit
{
  public:
    ~CFileNameEdit() override;
    static bool IsRefusedCharacter(unsigned int character);
    CToolTipCtrl* Tip() const { return m_pTip; }
    int Beeps() const { return m_nBeeps; }

  protected:
    afx_msg void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);
    virtual void Beep();
    DECLARE_MESSAGE_MAP()

  private:
    void ShowTip();
    CToolTipCtrl* m_pTip = nullptr;
    int m_nBeeps = 0;
};

inline constexpr int kLongestFormatName = 79;

class CFormatNameDlg : public CDialog
{
  public:
    explicit CFormatNameDlg(CWnd* parent);
    CString m_strName;
    CFileNameEdit& Edit() { return m_edit; }

  protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;

  private:
    CFileNameEdit m_edit;
};

// The option record of the format-module runners: a pointer to its body, then the 60-byte body.
struct ModuleOptionBody
{
    int32_t size;
    int32_t cleared[3];
    int32_t inputValue;
    int32_t flag;
    int32_t firstDefault;
    int32_t secondDefault;
    int32_t mode;
    int32_t count;
    int32_t values[5];
};
static_assert(sizeof(ModuleOptionBody) == 60);

class ModuleOptionRecord
{
  public:
    ModuleOptionRecord();
    ModuleOptionRecord(const ModuleOptionRecord&) = delete;
    ModuleOptionRecord& operator=(const ModuleOptionRecord&) = delete;
    void Clear();
    // Keeps the value and flag, then works out the mode with the flag cleared: the second
    // default, or 0 when that is 3 (always 0 with the defaults the record starts with).
    void SetInputs(int32_t value, int32_t flag);
    int32_t ValueAt(int index) const;

    ModuleOptionBody* m_pBody;
    ModuleOptionBody m_body;
};
