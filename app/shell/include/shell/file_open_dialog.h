#pragma once
// The program's open dialog: the file dialog with a panel that tells the selected file's size
// and colours, an Info button for its information and a Close button that ends the dialog with a
// marker the caller tests. The chosen names are checked before the dialog closes.

#include <afxdlgs.h>
#include <veloq_error.h>

#include <memory>

class CFilterCatalogue;
class CFrameSet;

// The panel's two lines of a picture's header: size, and bits per sample times samples per
// pixel (at most 24) as colours.
void DescribePictureHeader(int width, int height, int bitsPerSample, int samples, CString* line1,
                           CString* line2);

class CFileOpenDialog : public CFileDialog
{
    DECLARE_DYNAMIC(CFileOpenDialog)
  public:
    enum : int
    {
        kInfoButton = 1333,
        kFirstLine = 1336,
        kFolderKnown = 1343,
        kSecondLine = 1344,
        kCloseButton = 1345,
    };

    CFileOpenDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt, LPCSTR lpszFileName, DWORD dwFlags,
                    LPCSTR lpszFilter, CWnd* pParentWnd, CFilterCatalogue* catalogue);
    ~CFileOpenDialog() override;

    bool WasClosed() const { return m_nClosed != 0; }
    bool LastSelectionRead() const { return m_nReadStatus != 0; }
    CFrameSet* GetFrames() const { return m_pFrames.get(); }
    const CString& GetFolder() const { return m_strFolder; }
    // The panel's lines after the last selection.
    const CString& GetFirstLine() const { return m_strLine1; }
    const CString& GetSecondLine() const { return m_strLine2; }

    // Reads the selected file far enough for the panel (public for the tests' fake selections).
    void ReadFileInformation(const CString& path);

  protected:
    BOOL OnInitDialog() override;
    void OnFileNameChange() override;
    void OnFolderChange() override;
    BOOL OnFileNameOK() override;
    // The type of a filter index (1-based; 1 is every file) and its first extension.
    int TypeOfFilter(int filterIndex) const;

    afx_msg void OnInfo();
    afx_msg void OnCloseButton();
    DECLARE_MESSAGE_MAP()

  private:
    VeloqErrorCode ReadInto(const CString& path);

    CFilterCatalogue* m_pCatalogue;
    int m_nClosed = 0;
    CString m_strFolder;
    int m_nReadStatus = 0;
    int m_nReadType = 0;
    std::unique_ptr<CFrameSet> m_pFrames;
    CString m_strLine1;
    CString m_strLine2;
};
