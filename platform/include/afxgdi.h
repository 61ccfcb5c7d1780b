#pragma once
// The framework's wrappers of GDI objects: CGdiObject owns one object handle and deletes it with
// itself; CPalette is a logical palette. Only what the model needs so far; the window half adds
// pens, brushes, fonts, bitmaps, regions and the handle maps.

#include "afxobj.h"
#include "wingdi.h"

class KINEMO_AFX_EXPORT CGdiObject : public CObject
{
    DECLARE_DYNCREATE(CGdiObject)

  public:
    CGdiObject() = default;
    // Deletes the object it still holds.
    ~CGdiObject() override;

    HGDIOBJ m_hObject = nullptr;

    operator HGDIOBJ() const { return GetSafeHandle(); }
    HGDIOBJ GetSafeHandle() const { return m_hObject; }

    // Holds the handle; FALSE for a null handle or while another is held.
    BOOL Attach(HGDIOBJ hObject);
    // Gives the handle up without deleting it.
    HGDIOBJ Detach();
    // Deletes the held object; FALSE when none is held or the system refuses (the handle is
    // given up either way).
    BOOL DeleteObject();

    int GetObject(int nCount, LPVOID lpObject) const;
    UINT GetObjectType() const;
};

class KINEMO_AFX_EXPORT CPalette : public CGdiObject
{
    DECLARE_DYNCREATE(CPalette)

  public:
    CPalette() = default;

    operator HPALETTE() const { return static_cast<HPALETTE>(GetSafeHandle()); }

    // A new logical palette, held by this object; FALSE when one is held already or the
    // system refuses the description.
    BOOL CreatePalette(const LOGPALETTE* lpLogPalette);
    // Entries of the palette; 0 when none is held.
    int GetEntryCount() const;
    UINT GetPaletteEntries(UINT nStartIndex, UINT nNumEntries,
                           LPPALETTEENTRY lpPaletteColors) const;
    UINT SetPaletteEntries(UINT nStartIndex, UINT nNumEntries, const PALETTEENTRY* lpPaletteColors);
};
