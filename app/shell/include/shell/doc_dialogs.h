#pragma once
// The dialogs of the document's new-animation, resize and rotate commands. Each edits the
// settings record it is given and writes it back only on OK.

#include <shell/doc_commands.h>

#include <afxwin.h>

class CNewAnimationDlg : public CDialog
{
  public:
    explicit CNewAnimationDlg(NewAnimationSettings& settings, CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    // Refused (the dialog stays) for a side outside 1 .. 32767.
    void OnOK() override;

  private:
    NewAnimationSettings& m_settings;
};

class CResizeDlg : public CDialog
{
  public:
    // The settings' width and height start as the current size.
    CResizeDlg(ResizeSettings& settings, CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    // Refused for a size outside 1 .. 32767 or a percentage that gives one.
    void OnOK() override;

  protected:
    afx_msg void OnWidthChanged();
    afx_msg void OnHeightChanged();
    afx_msg void OnPercentChanged();
    afx_msg void OnUnitChanged();
    DECLARE_MESSAGE_MAP()

  private:
    void EnableFields();
    // The size the percentage field gives.
    void ApplyPercent();

    ResizeSettings& m_settings;
    DWORD m_nOldWidth;
    DWORD m_nOldHeight;
    bool m_bCoupling = false;
};

class CRotateDlg : public CDialog
{
  public:
    explicit CRotateDlg(RotateSettings& settings, CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    // A custom angle that is not a number is refused; one outside 0.01 .. 359.99 is held there.
    void OnOK() override;

  protected:
    afx_msg void OnChoiceChanged();
    DECLARE_MESSAGE_MAP()

  private:
    RotateSettings& m_settings;
};

// Numbers as the profile keeps them: C-locale text, two decimals.
CString FormatStoredDouble(double value);
// The text as a number; false when it is not one.
bool ParseStoredDouble(const char* text, double* value);
