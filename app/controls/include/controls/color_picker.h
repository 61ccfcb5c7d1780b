#pragma once
// The editor's colour-picker window: the palette dialog of the controls library with a cell
// view of its own, an entry editor (a double click on a cell opens the colour dialog on that
// entry and writes the palette) and a revert to the palette as it was.

#include <common_ui/palette_dialog.h>

#include <memory>

// The palette the window edits, when the caller gives one: count live entries, a modified
// flag the window sets on an edit and clears on a revert, and what the application applies
// the palette to.
struct EditedPalette
{
    int count = 0;
    RGBQUAD* entries = nullptr;
    BYTE modified = 0;
    void* target = nullptr;
};

class CColorPickerWnd : public CPaletteEditDlg
{
  public:
    explicit CColorPickerWnd(CWnd* parent = nullptr);
    ~CColorPickerWnd() override;

    // Runs the window modally as the current picker; 1 on OK.
    INT_PTR RunColorPickerDialog();
    void EnableRevert(bool enable);
    // The entry editor at a client point: a cell takes the selection and, when the colour
    // dialog confirms, a new colour.
    void EditEntryAt(CPoint point);
    void Revert();

    // The picker being run, null when none is.
    static CColorPickerWnd* GetCurrentPicker();

    // Fields after the palette dialog's, in order.
    CWnd* m_pCellView = nullptr;
    int m_bCorrectionActive = 0;
    RGBQUAD m_savedPalette[256] = {};
    int m_bEdited = 0;
    EditedPalette* m_pEdited = nullptr;

  protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    afx_msg void OnLButtonDblClk(UINT nFlags, CPoint point);
    afx_msg void OnRevert();
    DECLARE_MESSAGE_MAP()

  private:
    void InvalidateCells();
    int m_nExchanged = 0; // item 285
};

// A picker window with no parent (the chooser's), its cell view not made yet.
std::unique_ptr<CColorPickerWnd> CreateColorPickerWnd(CWnd* parent);

// The palette the next pickers edit (null: they only pick); the caller keeps it alive.
void SetPickerEditedPalette(EditedPalette* palette);

// Sets the editor's choices in the controls library of this module: the palette branch of the
// swatches runs the colour-picker window, swatches show cursor 224, colour radios use tips
// 61446-61449.
void InstallEditorColorControls();
