#pragma once
// The animation file type dialog: one of the six animation types for a new file name, with the
// type's description below the list. OK checks the name first.

#include <formats/module_image_block.h>

#include <afxwin.h>

class CFilterCatalogue;

// The list's positions 0..5 as types: 10, 106, 104, 105, 100, 109 (0 outside).
int AnimFileTypeAtPosition(int position);

class CAnimFileTypeDlg : public CDialog
{
  public:
    static constexpr int kTypeList = 1136;
    static constexpr int kDescription = 1152;
    static constexpr int kName = 1153;
    static constexpr int kDescriptionLength = 513;

    CAnimFileTypeDlg(CFilterCatalogue* catalogue, CWnd* parent = nullptr);

    // 1..6: the list position + 1.
    int GetChosenIndex() const { return m_nChosen; }
    void SetChosenIndex(int index) { m_nChosen = index; }
    int GetChosenType() const { return m_nType; }
    CString m_strName;

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    // The description of a type into the 513-byte buffer (the catalogue's).
    virtual void DescribeType(int type, char* buffer);
    void UpdateDescription();

    afx_msg void OnSelChange();
    DECLARE_MESSAGE_MAP()

  private:
    CFilterCatalogue* m_pCatalogue;
    int m_nChosen = 1;
    int m_nType = 10;
    ModuleImageBlock m_info;
};
