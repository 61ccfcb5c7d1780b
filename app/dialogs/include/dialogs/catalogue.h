#pragma once
// The catalogue page: an HTML page listing picture files, one block per file, under a header
// with a title, a background colour and the two sizes of a cell. CCatalogWriter collects the
// files of chosen folders whose type is chosen and writes the page; CFolderListDlg (576) asks
// for the folders, the types, the sizes and the colour.

#include <common_ui/colour_cells.h>
#include <common_ui/colour_swatch.h>

#include <afxcoll.h>
#include <afxwin.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class CTwoColorTrackPainter;
class CVNumEdit;

// A file of the page: its name, its kind (0..5), its size class (0..4) and its size in
// kilobytes (the bytes given times kCatalogValueFactor).
inline constexpr float kCatalogValueFactor = 1.0f / 1024.0f;
struct CCatalogRecord
{
    CString name;
    BYTE code1 = 0;
    BYTE code2 = 0;
    float value = 0;
};

// What AddRecord and Run throw.
struct CatalogError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

class CCatalogList
{
  public:
    virtual ~CCatalogList() = default;

    // Throws CatalogError when the record cannot be had.
    void AddRecord(const CString& name, double value, int code1, int code2);
    // The page at path, through a new file beside it that replaces path only when complete;
    // false (path as it was) when it cannot be written.
    bool Write(const CString& path);

    const std::vector<CCatalogRecord>& Records() const { return m_records; }
    const CString& GetFileName() const { return m_strFileName; }
    // The page's text as Write puts it into the file.
    std::string PageText() const;

    CString m_strTitle;
    int m_nFirst = 0;             // cell width
    int m_nSecond = 0;            // cell height
    COLORREF m_colour = 0xFFFFFF; // 0x00RRGGBB

  protected:
    std::vector<CCatalogRecord> m_records;
    CString m_strFileName;
};

// A type the catalogue knows: the key the dialog looks it up by, its name, the extensions of
// its files (";"-separated, lower case) and its kind.
struct CatalogType
{
    BYTE key;
    const char* name;
    const char* extensions;
    BYTE kind;
};

class CCatalogWriter : public CCatalogList
{
  public:
    CCatalogWriter();

    const CatalogType* FindType(BYTE key) const;
    const std::vector<const CatalogType*>& KnownTypes() const { return m_known; }
    // No chosen types and no records.
    void Clear();
    // A type whose files the page lists; non-zero refuses it (already chosen).
    int AddType(const CatalogType* type);
    // One record per regular file of each folder (not its sub-folders) whose extension belongs
    // to a chosen type, in name order per folder; answers the number added.
    int AddFolders(const std::vector<CString>& folders);

    // Loads the title, takes colour and sizes (the second pair when either of it is set) and
    // writes the target; throws CatalogError for an empty list. False when not written.
    bool Run();

    COLORREF m_nColour = 0; // 0x00RRGGBB
    UINT m_nTitleId = 0;
    int m_nFirst1 = 0, m_nSecond1 = 0;
    int m_nFirst2 = 0, m_nSecond2 = 0;
    CString m_strTarget;

  private:
    std::vector<const CatalogType*> m_known;
    std::vector<const CatalogType*> m_chosen;
};

// 0x00BBGGRR to 0x00RRGGBB: how the page writes a COLORREF.
inline COLORREF SwapRedBlue(COLORREF colour)
{
    return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

// Folders 1954 and types 1956 (every item selected at first), cell width 1962 and height 1961
// (1..2000; radio 1958 makes them one square size), the page colour on swatch 1963. Create
// (IDOK) writes the page to m_strTarget: message 59412 without a type, 59428 without a folder.
class CFolderListDlg : public CDialog, public CColorReceiver
{
  public:
    explicit CFolderListDlg(CWnd* pParent = nullptr);
    ~CFolderListDlg() override;

    std::vector<CString> m_folders; // full paths, set by the caller
    CString m_strTarget;
    COLORREF m_colour = RGB(255, 255, 255);
    int m_nWidth = 120;
    int m_nHeight = 90;

    CCatalogWriter& Writer() { return m_writer; }
    CColorSwatch& Swatch() { return m_swatch; }
    CVNumEdit* GetWidthEdit() const { return m_width.get(); }
    CVNumEdit* GetHeightEdit() const { return m_height.get(); }
    void ReceiveColor(COLORREF colour, DWORD second) override;

  protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnSquare();
    afx_msg void OnHelp();
    afx_msg void OnDestroy();
    afx_msg void OnWidthChanged();
    DECLARE_MESSAGE_MAP()

  private:
    std::vector<int> Selected(int listId) const;
    void Message(UINT id, const char* fallback);

    CCatalogWriter m_writer;
    CColorSwatch m_swatch;
    ColorPickerSettings m_settings;
    std::unique_ptr<CTwoColorTrackPainter> m_painter;
    std::unique_ptr<CVNumEdit> m_width;
    std::unique_ptr<CVNumEdit> m_height;
    CStringList m_typeNames;
    int m_nRememberedWidth = 0;
    int m_nRememberedHeight = 0;
};
