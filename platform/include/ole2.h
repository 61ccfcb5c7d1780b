#pragma once
// Drag and drop and the data objects it carries: reference-counted data objects, drop sources
// and drop targets, the drag loop (DoDragDrop) and the media data travels in. A drag runs
// inside the program that starts it; targets are registered per window.

#include "windef.h"
#include "wingdi.h"

// ---- Answers ---------------------------------------------------------------------------------
typedef LONG SCODE;
#ifndef S_OK
#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#endif
#ifndef E_FAIL
#define E_FAIL ((HRESULT)0x80004005u)
#define E_INVALIDARG ((HRESULT)0x80070057u)
#endif
#define E_NOTIMPL ((HRESULT)0x80004001u)
#define E_POINTER ((HRESULT)0x80004003u)
#define E_OUTOFMEMORY ((HRESULT)0x8007000Eu)
#define E_UNEXPECTED ((HRESULT)0x8000FFFFu)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

#define DV_E_FORMATETC ((HRESULT)0x80040064u)
#define DV_E_TYMED ((HRESULT)0x80040069u)
#define DV_E_DVASPECT ((HRESULT)0x8004006Bu)
#define DV_E_LINDEX ((HRESULT)0x80040068u)
#define DRAGDROP_S_DROP ((HRESULT)0x00040100)
#define DRAGDROP_S_CANCEL ((HRESULT)0x00040101)
#define DRAGDROP_S_USEDEFAULTCURSORS ((HRESULT)0x00040102)
#define DRAGDROP_E_NOTREGISTERED ((HRESULT)0x80040100u)
#define DRAGDROP_E_ALREADYREGISTERED ((HRESULT)0x80040101u)
#define DRAGDROP_E_INVALIDHWND ((HRESULT)0x80040102u)

// ---- Effects ---------------------------------------------------------------------------------
#define DROPEFFECT_NONE 0
#define DROPEFFECT_COPY 1
#define DROPEFFECT_MOVE 2
#define DROPEFFECT_LINK 4
#define DROPEFFECT_SCROLL 0x80000000u

// ---- What a data object holds ----------------------------------------------------------------
typedef WORD CLIPFORMAT;

#define DVASPECT_CONTENT 1
#define TYMED_NULL 0
#define TYMED_HGLOBAL 1
#define TYMED_MFPICT 32
#define TYMED_GDI 16

#define DATADIR_GET 1
#define DATADIR_SET 2

typedef struct tagPOINTL
{
    LONG x;
    LONG y;
} POINTL;

typedef struct tagFORMATETC
{
    CLIPFORMAT cfFormat;
    void* ptd; // target device: none here
    DWORD dwAspect;
    LONG lindex;
    DWORD tymed;
} FORMATETC, *LPFORMATETC;

// A metafile picture: a global block of this record, its metafile owned with it.
typedef struct tagMETAFILEPICT
{
    LONG mm;
    LONG xExt;
    LONG yExt;
    HMETAFILE hMF;
} METAFILEPICT, *LPMETAFILEPICT;

struct IUnknown
{
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

  protected:
    virtual ~IUnknown() = default;
};

typedef struct tagSTGMEDIUM
{
    DWORD tymed;
    union {
        HBITMAP hBitmap;
        HGLOBAL hMetaFilePict; // a block holding a METAFILEPICT
        HGLOBAL hGlobal;
    };
    IUnknown* pUnkForRelease; // when set, it frees the medium instead
} STGMEDIUM, *LPSTGMEDIUM;

struct IEnumFORMATETC : IUnknown
{
    // Up to count formats into formats; S_OK when all came, S_FALSE when fewer did.
    virtual HRESULT Next(ULONG count, FORMATETC* formats, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
};

struct IDataObject : IUnknown
{
    // The medium is the caller's: it releases it with ReleaseStgMedium.
    virtual HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual HRESULT QueryGetData(FORMATETC* format) = 0;
    virtual HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) = 0;
};

struct IDropSource : IUnknown
{
    // S_OK goes on, DRAGDROP_S_DROP drops, DRAGDROP_S_CANCEL gives up.
    virtual HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) = 0;
    // S_OK when the source set the cursor, DRAGDROP_S_USEDEFAULTCURSORS for the platform's.
    virtual HRESULT GiveFeedback(DWORD effect) = 0;
};

struct IDropTarget : IUnknown
{
    // Points are screen coordinates; *effect comes in as what the source allows and goes back
    // as what a drop here would do.
    virtual HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) = 0;
    virtual HRESULT DragOver(DWORD keyState, POINTL point, DWORD* effect) = 0;
    virtual HRESULT DragLeave() = 0;
    virtual HRESULT Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) = 0;
};

typedef IDataObject* LPDATAOBJECT;
typedef IDropSource* LPDROPSOURCE;
typedef IDropTarget* LPDROPTARGET;

extern "C" {

HRESULT WINAPI OleInitialize(void* reserved);
void WINAPI OleUninitialize(void);

// The window's target gets the drags over it and its children without a target of their own;
// the window keeps a reference until RevokeDragDrop or its destruction.
HRESULT WINAPI RegisterDragDrop(HWND window, IDropTarget* target);
HRESULT WINAPI RevokeDragDrop(HWND window);

// The drag loop: holds the mouse capture until the source drops or cancels; *effect is what
// the target did (DROPEFFECT_NONE on a cancel). DRAGDROP_S_DROP or DRAGDROP_S_CANCEL.
HRESULT WINAPI DoDragDrop(IDataObject* data, IDropSource* source, DWORD allowedEffects,
                          DWORD* effect);

// The clipboard through a data object: set, its formats are offered and each rendered (GetData)
// only when someone reads it, until another owner takes the clipboard or the object is flushed
// (every format rendered, the object let go). Reading gives a data object whose data is a copy
// the reader owns.
HRESULT WINAPI OleSetClipboard(IDataObject* data);
HRESULT WINAPI OleGetClipboard(IDataObject** data);
HRESULT WINAPI OleFlushClipboard(void);
HRESULT WINAPI OleIsCurrentClipboard(IDataObject* data);

// Frees what the medium's type says (a global block, a bitmap, a metafile picture and its
// metafile) unless it names an object to release it.
void WINAPI ReleaseStgMedium(STGMEDIUM* medium);

} // extern "C"
