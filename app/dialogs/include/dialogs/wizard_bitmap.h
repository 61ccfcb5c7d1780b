#pragma once
// The picture at the side of a wizard page: a bitmap resource shown by a static picture item
// that the page hands over during its initialisation.

#include <afxwin.h>

class CWizardBitmap : public CWnd
{
  public:
    explicit CWizardBitmap(UINT bitmapId) : m_nBitmapId(bitmapId) {}
    ~CWizardBitmap() override;
    CWizardBitmap(const CWizardBitmap&) = delete;
    CWizardBitmap& operator=(const CWizardBitmap&) = delete;

    // Takes over item itemId of page and shows the bitmap on it; false when the item or the
    // bitmap is missing.
    bool Attach(int itemId, CWnd* page);
    HBITMAP GetBitmap() const { return m_hBitmap; }

  private:
    UINT m_nBitmapId;
    HBITMAP m_hBitmap = nullptr;
};
