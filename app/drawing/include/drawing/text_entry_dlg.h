#pragma once
// The dialog in which the user types a text, picks its alignment, an option and its font: the
// common font dialog on a template of its own, with the face list drawn behind small icons of
// the font kinds and the sample showing the first line of the text.

#include <afxcoll.h>
#include <afxdlgs.h>

#include <cstdint>
#include <vector>

// The template, its controls and pictures (resources/drawing_ids.h holds the same numbers for
// the script).
inline constexpr UINT kTextEntryTemplate = 1152;
inline constexpr int kTextEntryEdit = 1582;
inline constexpr int kTextEntryOption = 1578;
inline constexpr int kTextEntryLeft = 1311;
inline constexpr int kTextEntryCentre = 1312;
inline constexpr int kTextEntryRight = 1313;
inline constexpr int kTextEntryPreview = 1092; // the font dialog's sample
inline constexpr int kTextEntryFaces = 1136;   // the font dialog's face names
inline constexpr UINT kTrueTypeFontBitmap = 322;
inline constexpr UINT kDeviceFontBitmap = 323;

// Alignment codes.
inline constexpr BYTE kAlignLeft = 12;
inline constexpr BYTE kAlignCentre = 1;
inline constexpr BYTE kAlignRight = 2;

class CFontEntry
{
  public:
    CFontEntry() = default;
    virtual ~CFontEntry() = default;

    char faceName[32] = "";
    char script[32] = "";
    int fontType = 0;
    LOGFONTA logFont{};
};

// Shell sort of entry pointers by the comparison (gaps 1, 4, 13 ...; a before b when it
// answers below zero). Equal entries may change places.
using FontEntryCompare = int (*)(const CFontEntry* a, const CFontEntry* b);
void SortFontEntries(CFontEntry** entries, int count, FontEntryCompare compare);
// Face names compared without regard to ASCII case.
int CompareFaceNames(const CFontEntry* a, const CFontEntry* b);

// The installed faces, one entry per face and script, in face-name order.
class CFontList : public CPtrList
{
  public:
    CFontList() : CPtrList(10) {}
    ~CFontList() override;
    CFontList(const CFontList&) = delete;
    CFontList& operator=(const CFontList&) = delete;

    void FillFontList(HDC dc);
    void SortFontEntries(FontEntryCompare compare);
    // The first entry of the face; null when none.
    const CFontEntry* FindFace(const char* faceName) const;
    void DeleteEntries();

    // The entries, owned here; the list holds the same pointers.
    std::vector<CFontEntry*> m_entries;
    HDC m_hDC = nullptr;
};

// The first line the preview shows: leading CR, space and LF dropped, then cut at the next CR.
CString PreviewFirstLine(const CString& text);
// The radio button of an alignment code (1311 for 12 and any unknown value) and back.
int RadioOfAlignment(BYTE alignment);
BYTE AlignmentOfRadio(int radio);

class CTextEntryDlg;

// The preview control, subclassed so that its painting shows the text's first line.
class CTextPreviewWnd : public CWnd
{
  public:
    CTextEntryDlg* m_pOwner = nullptr;

  protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()
};

class CTextEntryDlg : public CFontDialog
{
  public:
    // The first four go to the font dialog; maxLength limits the text (none at 0 or less).
    CTextEntryDlg(LPLOGFONTA lplfInitial, DWORD dwFlags, CDC* pdcPrinter, CWnd* pParentWnd,
                  int maxLength);

    BOOL OnInitDialog() override;
    void OnOK() override;
    // Paints the preview through the default handling with the first line as its text.
    void UpdatePreview();
    void InvalidatePreview();

    CString m_strText;
    BYTE m_nAlignment = kAlignLeft;
    int m_nOption = 0;
    int m_nMaxLength = 0;
    CTextPreviewWnd m_preview;
    RECT m_rcPreview{};
    CFontList m_fonts;

  protected:
    afx_msg void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct);
    afx_msg void OnTextChanged();
    DECLARE_MESSAGE_MAP()
};
