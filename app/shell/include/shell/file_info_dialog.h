#pragma once
// The file information dialog (template 237): what a picture or animation file holds, read by
// its format without opening it as a document: folder and name, pixel and physical size, depth
// and colours, the format's name and the texts the format stores. The figures are computed
// apart from the dialog so that they can be checked without a window.

#include <afxwin.h>
#include <veloq_error.h>

#include <cstdint>
#include <functional>

class CFilterCatalogue;

// What a format tells of a file.
struct FileInfoBlock
{
    static constexpr uint32_t kSize = 641;
    uint32_t size = kSize;
    RECT image = {0, 0, 0, 0};
    double resolution = 0;
    int32_t unit = 0; // 1 per inch, 2 per centimetre, else none
    uint16_t depth = 0;
    uint16_t secondCount = 0;
    CString texts[3];
    bool present[3] = {false, false, false};
};

// The format's side: the information call and its name.
class IFileInfoModule
{
  public:
    virtual ~IFileInfoModule() = default;
    virtual VeloqErrorCode GetFormatFileInfo(const char* path, FileInfoBlock* block) = 0;
    virtual CString GetFormatName() = 0;
};

// The module of a type through the catalogue: the animation types by their readers (GIF by its
// header only), the others by their format module's description.
class CCatalogueFileInfo : public IFileInfoModule
{
  public:
    CCatalogueFileInfo(CFilterCatalogue* catalogue, int type) : m_catalogue(catalogue), m_type(type)
    {
    }
    VeloqErrorCode GetFormatFileInfo(const char* path, FileInfoBlock* block) override;
    CString GetFormatName() override;

  private:
    CFilterCatalogue* m_catalogue;
    int m_type;
};

// The fourteen texts of the dialog, text 1 at [0].
struct FileInfoTexts
{
    CString text[14];
    CString fileName;
};

// The folder into text 1 and the name part: split at the last '/' or '\'; without one the folder
// is the current one and the name the whole path; a folder of "X:" gets its "\", the root is "/".
void SplitInfoPath(const CString& path, FileInfoTexts* texts);
// Texts 3 to 5 and 7 to 14 from the block (the colours as 2^depth in 64 bits, grouped).
void ComputeInfoFigures(const FileInfoBlock& block, const CString& formatName,
                        FileInfoTexts* texts);
// 2^depth with thousands grouping; depths past 63 as a power.
CString ColourCountText(unsigned depth);
// The path cut to at most count characters by the platform's path compaction.
CString CompactPathText(const CString& path, int count);

// The longest compaction of the path (the platform's, see CompactPathText) whose width by the
// measure is at most width; the path itself when it fits, and at least its first character.
CString FitPathToWidth(const CString& path, int width,
                       const std::function<int(const CString&)>& measure);

// A static text control that shows its text, a path, compacted to fit its width in its font;
// the window text stays the whole path.
class CPathControl : public CWnd
{
  public:
    // The text as painted now.
    CString ShownText();

  protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()
};

class CFileInfoDlg : public CDialog
{
  public:
    static constexpr int kControls[14] = {1420, 1114, 1159, 1425, 1155, 1169, 1422,
                                          1424, 1423, 1417, 1416, 1418, 1419, 1149};

    CFileInfoDlg(IFileInfoModule* module, const char* path, VeloqErrorCode result,
                 CWnd* parent = nullptr);
    // The catalogue's module of the type (the image prompt's form).
    CFileInfoDlg(CFilterCatalogue* catalogue, const char* path, int type, CWnd* parent = nullptr);
    ~CFileInfoDlg() override;

    // Reads the information, then runs the dialog: 2 at once without a module or when the read
    // fails (GetResult tells why).
    INT_PTR Run();
    VeloqErrorCode GetResult() const { return m_nResult; }
    const FileInfoTexts& GetTexts() const { return m_texts; }

  protected:
    BOOL OnInitDialog() override;
    void FillTexts();

  private:
    IFileInfoModule* m_pModule;
    IFileInfoModule* m_pOwnedModule = nullptr;
    CString m_strPath;
    VeloqErrorCode m_nResult;
    FileInfoBlock m_block;
    FileInfoTexts m_texts;
    // The folder (text 1) and the path (text 6) shown to fit their controls.
    CPathControl m_folder;
    CPathControl m_path;
};

// The image prompt's file-information seam: the dialog for a catalogue, path and type.
VeloqErrorCode ShowFileInfoDialog(CFilterCatalogue* catalogue, const char* name, int type);
