/*
 * Shows a bitmap resource in a static control of a wizard page, loading it once on first
 * attachment and keeping ownership of the handle until destruction.
 */
#include <dialogs/wizard_bitmap.h>

CWizardBitmap::~CWizardBitmap()
{
    // The window is released first, so the control no longer reports to this object when the
    // bitmap goes.
    if (m_hWnd)
        UnsubclassWindow();
    if (m_hBitmap)
        ::DeleteObject(m_hBitmap);
}

bool CWizardBitmap::Attach(int itemId, CWnd* page)
{
    if (!page || !SubclassDlgItem(itemId, page))
        return false;
    // A later attachment reuses the bitmap already loaded.
    if (!m_hBitmap)
        m_hBitmap = ::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(m_nBitmapId));
    if (!m_hBitmap)
        return false;
    SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(m_hBitmap));
    return true;
}
