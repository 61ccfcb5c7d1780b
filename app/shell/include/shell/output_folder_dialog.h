#pragma once
// Where the export commands write numbered frame files (template 335): the folder with a
// Browse button, the first file's full name as it will be, the first number, all or the
// selected frames, the frames' file type and the number's digits, and flattening over the
// background.

#include <afxwin.h>

#include <vector>

// A folder name is refused when empty or when it holds a control character; any other byte
// may stand in a Linux name.
bool IsAcceptableFolderName(const CString& folder);

class COutputFolderDialog : public CDialog
{
  public:
    // The start number shows the smaller of first and second.
    COutputFolderDialog(CWnd* parent, int firstNumber = 1, int secondNumber = 1);

    // The full name of the first file: folder, '/', stem and extension.
    CString BuildTargetText() const;

    CString m_strFolder;            // at most 260 characters
    CString m_strStem;              // the file names' stem
    CString m_strExtension;         // with its '.', of the chosen type
    int m_nStartNumber = 1;         // 1 .. 2147483647
    int m_bFlatten = 1;             // 1719: flatten over the background
    int m_nFileType = 0;            // 1458: index into the types
    int m_nDigits = 0;              // 1459: index, digits = index + 1
    int m_nFrames = 0;              // 1718: 0 all frames, 1 the selected ones
    bool m_bSelectedPreset = false; // which preset 1718 starts with
    // The types offered in 1458, PNG first, with their extensions.
    std::vector<CString> m_typeNames = {"PNG", "BMP"};
    std::vector<CString> m_typeExtensions = {".png", ".bmp"};

  protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    afx_msg void OnFolderChange();
    afx_msg void OnTypeChange();
    afx_msg void OnBrowse();
    DECLARE_MESSAGE_MAP()

  private:
    void UpdateTargetText();
    int m_nFirstNumber;
    int m_nSecondNumber;
};
