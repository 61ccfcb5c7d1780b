#pragma once
// The frame range of an image sequence (template 155): all frames or a range, every frame or
// every n-th, and one option. Changing first or last pushes the other along; the step follows
// the range. The sequence writer also names its files with BuildSequenceFileName.

#include <afxwin.h>

#include <memory>

class CVNumEdit;
class CTwoColorTrackPainter;

class CFrameRangeDlg : public CDialog
{
  public:
    explicit CFrameRangeDlg(CWnd* pParent = nullptr);
    ~CFrameRangeDlg() override;

    // Set by the caller before DoModal.
    int m_nFrameCount = 1;
    CString m_strPath;
    // The caption and the option's text, when the caller has its own (the FLI/FLC import).
    CString m_strCaption;
    CString m_strOptionText;

    // The option (check box 1282): 1 at construction; the results after IDOK.
    int m_nOption = 1;
    int m_bAllFrames = 1;
    int m_nFirst = 1;
    int m_nLast = 1;
    int m_nStep = 1;

    // The numeric controls, for tests: first 1272, last 1273, step 1276.
    CVNumEdit* GetFirstEdit() const { return m_first.get(); }
    CVNumEdit* GetLastEdit() const { return m_last.get(); }
    CVNumEdit* GetStepEdit() const { return m_step.get(); }

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnRangeRadio();
    afx_msg void OnStepRadio();
    afx_msg void OnFirstChanged();
    afx_msg void OnLastChanged();
    DECLARE_MESSAGE_MAP()

  private:
    void LimitStep();

    std::unique_ptr<CTwoColorTrackPainter> m_painter;
    std::unique_ptr<CVNumEdit> m_first;
    std::unique_ptr<CVNumEdit> m_last;
    std::unique_ptr<CVNumEdit> m_step;
    bool m_coupling = false;
};

// The byte flags of the sequence-writing settings that the shell fills.
struct SequenceNameFlags
{
    BYTE numbering = 1;
    BYTE longNames = 1;
    BYTE leadingZeros = 1;
    BYTE separator = 0;   // "_" between the name and its number
    BYTE lengthLimit = 0; // keep names with an extension within 256 characters
};

// The file name of image index (0-based) of count images: base (a path or a name) with the
// number, a dot and extension. Numbers have d + 1 digits with leading zeros, d the integer part
// of log10(count) (0 for count <= 1). 8.3 names: the base's name part cleaned, cut to 8 minus
// the number's length and upper-cased. Long names: cut to keep the whole path within 259
// characters (256 with the length limit and an extension).
void BuildSequenceFileName(const SequenceNameFlags& flags, const char* base, int index, int count,
                           const char* extension, CString* result);

// Keeps the characters of an 8.3 name (letters, digits and _-$~!#%&{}()@'`^), turns spaces and
// dots into "_" and drops the rest.
void CleanFileNameChars(CString* text);
// For long names: control characters dropped, "/" and \ : * ? " < > | turned into "_", the rest
// (UTF-8 included) kept.
void CleanLongFileNameChars(CString* text);
