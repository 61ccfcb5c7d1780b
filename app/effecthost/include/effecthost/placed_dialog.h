#pragma once
// The base of the effect choosers: an ordinary modal dialog that can also be created from its
// own template as a borderless child window at a rectangle of another window.

#include <afxwin.h>

#include <cstddef>
#include <cstdint>

// What CreateAt does to the copy of a template (a DLGTEMPLATEEX, or a classic DLGTEMPLATE): keeps
// the style bits of 0x1E30FB7D and adds WS_CHILD | DS_CONTROL; by mode, 0 and 3 record the
// template's WS_VISIBLE in *visible (3 also clears WS_CAPTION), 1 and 2 set it to 0, others leave
// it; WS_VISIBLE is cleared; the position becomes left x 4 / base unit x, top x 8 / base unit y.
// False (nothing changed) when the bytes are too short for a header.
bool RewritePlacedTemplate(uint8_t* bytes, size_t size, int mode, const RECT& rect,
                           LONG dialogBaseUnits, int* visible);

class CPlacedDialog : public CDialog
{
  public:
    CPlacedDialog(UINT nIDTemplate, CWnd* pParentWnd);

    // Creates the dialog hidden as a child of the parent and shows it at the rectangle (client
    // coordinates of the parent) during initialisation. Non-zero when the window exists.
    BOOL CreateAt(const RECT& rect, CWnd* parent, int mode);

    BOOL OnInitDialog() override;

    int GetVisibleFlag() const { return m_nVisible; }
    int GetPlacedFlag() const { return m_nPlaced; }
    int GetMode() const { return m_nMode; }
    const RECT& GetPlacedRect() const { return m_rectPlaced; }

  protected:
    DECLARE_MESSAGE_MAP()

  private:
    int m_nVisible = 0;
    int m_nPlaced = 0;
    int m_nMode = 0;
    RECT m_rectPlaced = {0, 0, 0, 0};
};
