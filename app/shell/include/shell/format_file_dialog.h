#pragma once
// The save dialogs over the catalogue's types. CFormatFileDialog: choosing a type loads that
// type's default save options into the dialog's 641-byte record, enables Options for types that
// have options and gives the typed name the type's extension; the name is checked before the
// dialog closes. CNumberedSaveDialog adds the numbering of a series of frame files and a sample
// of the names it will write.

#include <formats/module_image_block.h>

#include <afxdlgs.h>

#include <cstdint>
#include <vector>

class CFilterCatalogue;
struct SequenceNameFlags;

// One entry of a save dialog's type list.
struct SaveTypeChoice
{
    int type = 0;
    CString label;
    CString pattern;   // "*.gif;*.GIF"
    CString extension; // without the dot
    bool hasOptions = false;
};

// The save table's types in its order, then the animation types it leaves out (100, 104, 105,
// 106, 108) when withAnimations is set; each with its label, patterns and first extension.
std::vector<SaveTypeChoice> FillChoiceList(CFilterCatalogue* catalogue, bool withAnimations);
// The '|'-separated filter string of the choices.
CString SaveChoiceFilter(const std::vector<SaveTypeChoice>& choices);
// The 1-based position of a type in the choices; 1 when it is not there.
int SaveChoicePosition(const std::vector<SaveTypeChoice>& choices, int type);
// The name with its extension replaced by (or given) the extension; the folder part is kept.
CString ReplaceNameExtension(const CString& name, const CString& extension);

class CFormatFileDialog : public CFileDialog
{
    DECLARE_DYNAMIC(CFormatFileDialog)
  public:
    static constexpr int kOptionsButton = 1067;
    static constexpr int kTypeCombo = 1136;
    static constexpr int kNameLength = 513;

    CFormatFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt = nullptr,
                      LPCSTR lpszFileName = nullptr,
                      DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                      LPCSTR lpszFilter = nullptr, CWnd* pParentWnd = nullptr);

    // The types the dialog offers (before DoModal); the chosen type starts at initialType.
    void SetChoices(CFilterCatalogue* catalogue, std::vector<SaveTypeChoice> choices,
                    int initialType);
    const std::vector<SaveTypeChoice>& GetChoices() const { return m_choices; }
    // The chosen type (the options record's type).
    int GetChosenType() const { return m_options.Type(); }
    ModuleImageBlock& GetOptions() { return m_options; }
    const ModuleImageBlock& GetOptions() const { return m_options; }

  protected:
    BOOL OnInitDialog() override;
    void OnTypeChange() override;
    BOOL OnFileNameOK() override;
    // The type's defaults, the Options button, the name's extension.
    virtual void OnTypeChanged();
    // After the options dialog changed the record.
    virtual void OnOptionsChanged() {}
    const SaveTypeChoice* CurrentChoice() const;

    afx_msg void OnOptions();
    afx_msg void OnTypeCombo();
    DECLARE_MESSAGE_MAP()

    CFilterCatalogue* m_pCatalogue = nullptr;
    std::vector<SaveTypeChoice> m_choices;
    ModuleImageBlock m_options;
};

class CNumberedSaveDialog : public CFormatFileDialog
{
    DECLARE_DYNAMIC(CNumberedSaveDialog)
  public:
    enum : int
    {
        kSample = 1605,
        kLongNames = 1606,
        kShortNames = 1607,
        kNumberPattern = 1610,
        kSeparator = 1611,
        kNumbering = 1612,
        kLengthLimit = 1006,
        kLayered = 1689,
        kSampleTimer = 25,
        kSampleTimerPeriod = 250,
        kLayeredType = 31,
    };
    static constexpr char kSection[] = "Numbered Save";

    CNumberedSaveDialog(LPCSTR lpszFileName, DWORD dwFlags, LPCSTR lpszFilter, CWnd* pParentWnd,
                        bool fixedNumbering);

    bool IsNumbering() const { return m_bNumbering; }
    bool IsShortNames() const { return m_bSecondLayout; }
    bool IsLayered() const { return m_bLayered && m_bFixedNumbering && m_bType31; }
    // The name of frame index (0-based) of count under the dialog's options.
    CString BuildName(const CString& base, int index, int count, const CString& extension) const;
    const CString& GetSampleText() const { return m_strSample; }

  protected:
    BOOL OnInitDialog() override;
    void OnOptionsChanged() override;
    void OnTypeChanged() override;

    afx_msg void OnOptionClicked();
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

  private:
    void ReadControls();
    void ApplyEnableRule();
    void UpdateSample();
    SequenceNameFlags NameFlags() const;

    bool m_bFixedNumbering;
    bool m_bNumbering = true;
    bool m_bSecondLayout = false;
    bool m_bNumberPattern = true;
    bool m_bSeparator = false;
    bool m_bLengthLimit = true;
    bool m_bLayered = false;
    bool m_bType31 = false;
    CString m_strLastName;
    CString m_strSample;
};
