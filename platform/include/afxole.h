#pragma once
// The framework's drag and drop: a data source offering data cached or rendered on request, a
// data object reading what another side offers, the drop source that decides when a drag
// starts and ends, and the drop target a window registers.

#include <vector>

#include "afxwin.h"
#include "ole2.h"

typedef DWORD DROPEFFECT;

class COleDropSource;

class KINEMO_AFX_EXPORT COleDataSource : public CCmdTarget
{
    DECLARE_DYNAMIC(COleDataSource)
  public:
    COleDataSource();
    ~COleDataSource() override;
    COleDataSource(const COleDataSource&) = delete;
    COleDataSource& operator=(const COleDataSource&) = delete;

    // Offers a block the source now owns; each request gets a copy of its own.
    void CacheGlobalData(CLIPFORMAT cfFormat, HGLOBAL hGlobal, LPFORMATETC lpFormatEtc = nullptr);
    // Offers a format rendered only when asked (OnRenderData), in the order offered.
    void DelayRenderData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc = nullptr);
    // Forgets every format offered.
    void Empty();

    // Renders a format into a medium the requester then owns; FALSE when it cannot. The default
    // goes to OnRenderGlobalData for TYMED_HGLOBAL.
    virtual BOOL OnRenderData(LPFORMATETC lpFormatEtc, LPSTGMEDIUM lpStgMedium);
    // The default renders through OnRenderFileData into a new block.
    virtual BOOL OnRenderGlobalData(LPFORMATETC lpFormatEtc, HGLOBAL* phGlobal);
    virtual BOOL OnRenderFileData(LPFORMATETC lpFormatEtc, CFile* pFile);

    // The drag: the source (a default one when none) decides whether it starts from the press
    // inside the start rectangle (screen coordinates); answers what the target did.
    DROPEFFECT DoDragDrop(DWORD dwEffects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK,
                          LPCRECT lpRectStartDrag = nullptr, COleDropSource* pDropSource = nullptr);

    // Puts the source on the clipboard: each format is rendered when someone reads it.
    void SetClipboard();

    // The data object others read; its references keep nothing of the source alive.
    IDataObject* GetDataObject();

  private:
    struct Entry
    {
        FORMATETC format;
        HGLOBAL cached; // null for one rendered on request
    };
    class DataObject;
    friend class DataObject;
    const Entry* Find(const FORMATETC& format) const;

    std::vector<Entry> m_entries;
    DataObject* m_dataObject;
};

class KINEMO_AFX_EXPORT COleDataObject
{
  public:
    COleDataObject() = default;
    ~COleDataObject();
    COleDataObject(const COleDataObject&) = delete;
    COleDataObject& operator=(const COleDataObject&) = delete;

    // With bAutoRelease the object's reference is given back by Release or the destructor.
    void Attach(IDataObject* lpDataObject, BOOL bAutoRelease = TRUE);
    IDataObject* Detach();
    void Release();
    IDataObject* GetIDataObject(BOOL bAddRef);
    // Reads what is on the clipboard now.
    BOOL AttachClipboard();

    BOOL IsDataAvailable(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc = nullptr);
    // The medium is the caller's (ReleaseStgMedium).
    BOOL GetData(CLIPFORMAT cfFormat, LPSTGMEDIUM lpStgMedium, LPFORMATETC lpFormatEtc = nullptr);
    // A block the caller owns; null when the format is not there as a block.
    HGLOBAL GetGlobalData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc = nullptr);
    void BeginEnumFormats();
    BOOL GetNextFormat(LPFORMATETC lpFormatEtc);

  private:
    IDataObject* m_object = nullptr;
    BOOL m_autoRelease = FALSE;
    IEnumFORMATETC* m_enum = nullptr;
};

class KINEMO_AFX_EXPORT COleDropSource : public CCmdTarget
{
    DECLARE_DYNAMIC(COleDropSource)
  public:
    COleDropSource();
    ~COleDropSource() override;

    // Whether the drag starts: TRUE once the pointer leaves the start rectangle or the drag
    // delay passes with the button held, FALSE when the button comes up first or Escape.
    virtual BOOL OnBeginDrag(CWnd* pWnd);
    virtual SCODE QueryContinueDrag(BOOL bEscapePressed, DWORD dwKeyState);
    virtual SCODE GiveFeedback(DROPEFFECT dropEffect);

    CRect m_rectStartDrag;      // screen coordinates; empty: around the press point
    DWORD m_dwButtonCancel = 0; // another button that cancels the drag
    DWORD m_dwButtonDrop = 0;   // the button whose release drops
    UINT m_nDragDelay = 200;    // milliseconds

  private:
    friend class COleDataSource;
    class Source;
    Source* m_source;
};

class KINEMO_AFX_EXPORT COleDropTarget : public CCmdTarget
{
    DECLARE_DYNAMIC(COleDropTarget)
  public:
    COleDropTarget();
    ~COleDropTarget() override;

    BOOL Register(CWnd* pWnd);
    void Revoke();

    // Points are the window's client coordinates.
    virtual DROPEFFECT OnDragEnter(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState,
                                   CPoint point);
    virtual DROPEFFECT OnDragOver(CWnd* pWnd, COleDataObject* pDataObject, DWORD dwKeyState,
                                  CPoint point);
    virtual void OnDragLeave(CWnd* pWnd);
    virtual BOOL OnDrop(CWnd* pWnd, COleDataObject* pDataObject, DROPEFFECT dropEffect,
                        CPoint point);

  private:
    class Target;
    Target* m_target;
    HWND m_hWnd = nullptr;
};

KINEMO_AFX_EXPORT BOOL AFXAPI AfxOleInit();
