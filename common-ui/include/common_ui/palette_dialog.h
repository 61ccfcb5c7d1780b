#pragma once
// The "Edit Palette" dialog: the palette of the settings record as a grid of cells in one of
// three orders; the user picks one entry, whose index and colour the dialog answers.

#include <common_ui/color_picker_settings.h>

#include <palisk.h>

#include <afxwin.h>

// The grid's columns and rows for a bit depth: 2 x 1, 16 x 1, 16 x 16; 0 x 0 for others.
SIZE PaletteGridSize(int bitDepth);

// The grid picture as a packed DIB block: each cell of 18 x 18 pixels holds the index
// order[p] of its position; the colour table is the palette, padded to 2^depth entries with
// pad (at most 2^depth entries are used). Null for depths other than 1, 4 and 8, or when
// memory is short.
MemoryHandle BuildPaletteGridDib(int bitDepth, const RGBQUAD* palette, int count,
                                 const int order[256], COLORREF pad);

// The texts of the information items for an entry: index, components, HTML code.
struct PaletteEntryTexts
{
    CString index;
    CString components;
    CString html;
};
PaletteEntryTexts DescribePaletteEntry(int index, const RGBQUAD& entry, int colorMode,
                                       int displayMode);

class CPaletteEditDlg : public CDialog
{
  public:
    explicit CPaletteEditDlg(CWnd* parent = nullptr);
    ~CPaletteEditDlg() override;

    void SetSettings(ColorPickerSettings* settings);
    void ApplySortOrder();
    void DrawSelectionFrame(int position, bool on);
    // The display position under a client point, -1 outside the cells.
    int HitTest(int x, int y) const;
    void UpdateColorInfo();
    // The top-left corner of the grid area (item 1170) in client coordinates.
    POINT GridOrigin() const;

    // The dialog being run modally (this module's), null when none is.
    static CPaletteEditDlg* GetCurrent();

    INT_PTR DoModal() override;

    int m_sortOrder = 0;
    int m_displayOrder[256];
    int m_selectedIndex = -1;
    int m_selectedPosition = -1;
    COLORREF m_selectedColor = 0;
    int m_cellWidth = 18;
    int m_cellHeight = 18;
    int m_entryCount = 0;
    int m_paletteSize = 0;
    const RGBQUAD* m_palette = nullptr;
    ColorPickerSettings* m_settings = nullptr;

  protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnSortChanged();
    DECLARE_MESSAGE_MAP()

  private:
    void FindSelectedPosition();
    int BitDepth() const;
};
