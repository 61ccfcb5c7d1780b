// The framework's drag and drop over the window room's data objects and drag loop.

#include <cstring>

#include "afxfile.h"
#include "afxole.h"
#include "user/global_copy.h"

// Connects the framework's drag-and-drop and clipboard classes to the COM interfaces that OLE
// calls. COleDataSource holds a list of formats, each with a ready block or a promise to render
// later, and its inner DataObject serves them to receivers. Its DoDragDrop first lets the drop
// source wait for a real drag, then runs the OLE loop, which asks COleDropSource whether to go on
// and reaches COleDropTarget's virtual handlers through the inner Target. COleDataObject is the
// receiving side: it wraps an IDataObject, with or without owning a reference.
IMPLEMENT_DYNAMIC(COleDataSource, CCmdTarget)
IMPLEMENT_DYNAMIC(COleDropSource, CCmdTarget)
IMPLEMENT_DYNAMIC(COleDropTarget, CCmdTarget)

namespace {

// A given FORMATETC keeps its aspect, index and medium, but its format is overwritten with cf.
// Without one the result asks for the content aspect, all of the data (index -1), in a global
// block.
FORMATETC format_of(CLIPFORMAT cf, const FORMATETC* given)
{
    if (given) {
        FORMATETC f = *given;
        f.cfFormat = cf;
        return f;
    }
    return FORMATETC{cf, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
}

// A snapshot of formats, handed out one by one.
class FormatList : public IEnumFORMATETC
{
  public:
    explicit FormatList(std::vector<FORMATETC> formats) : m_formats(std::move(formats)) {}
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT Next(ULONG count, FORMATETC* formats, ULONG* fetched) override
    {
        ULONG n = 0;
        // Hands out what is left and reports a short batch with S_FALSE: with 3 formats and a
        // count of 2, the first call gives 2 and S_OK, the second 1 and S_FALSE.
        while (n < count && m_next < m_formats.size())
            formats[n++] = m_formats[m_next++];
        if (fetched)
            *fetched = n;
        return n == count ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG count) override
    {
        m_next = std::min(m_formats.size(), m_next + count);
        return m_next < m_formats.size() ? S_OK : S_FALSE;
    }
    HRESULT Reset() override
    {
        m_next = 0;
        return S_OK;
    }

  private:
    std::vector<FORMATETC> m_formats;
    size_t m_next = 0;
    ULONG m_refs = 1;
};

} // namespace

// ---- COleDataSource -----------------------------------------------------------------------

// The source's data object. Others may keep references past the source: then it answers
// nothing.
class COleDataSource::DataObject : public IDataObject
{
  public:
    explicit DataObject(COleDataSource* owner) : m_owner(owner) {}
    // Called by the source's destructor before it gives up its own reference, so that a receiver
    // still holding the object does not reach a destroyed source.
    void Orphan() { m_owner = nullptr; }

    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override
    {
        ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        if (!format || !medium)
            return E_INVALIDARG;
        // This also covers the orphaned case and makes sure that Find below returns an entry, so
        // neither m_owner nor entry needs a test of its own.
        HRESULT ok = QueryGetData(format);
        if (ok != S_OK)
            return ok;
        const Entry* entry = m_owner->Find(*format);
        *medium = STGMEDIUM{};
        if (entry->cached) {
            // A fresh copy each time: the source keeps no handle it has given away.
            medium->tymed = TYMED_HGLOBAL;
            medium->hGlobal = kinemo::user::copy_global_block(entry->cached);
            return medium->hGlobal ? S_OK : E_OUTOFMEMORY;
        }
        FORMATETC asked = *format;
        asked.tymed &= entry->format.tymed;
        if (!m_owner->OnRenderData(&asked, medium)) {
            ReleaseStgMedium(medium);
            return DV_E_FORMATETC;
        }
        return S_OK;
    }
    HRESULT QueryGetData(FORMATETC* format) override
    {
        if (!format)
            return E_INVALIDARG;
        if (!m_owner)
            return E_UNEXPECTED;
        if (format->dwAspect != DVASPECT_CONTENT)
            return DV_E_DVASPECT;
        return m_owner->Find(*format) ? S_OK : DV_E_FORMATETC;
    }
    HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override
    {
        if (!formats)
            return E_INVALIDARG;
        *formats = nullptr;
        if (direction != DATADIR_GET)
            return E_NOTIMPL;
        // An orphaned object gives an empty list, not an error. The list is a copy, so later
        // changes to the source do not disturb an enumeration under way.
        std::vector<FORMATETC> list;
        if (m_owner)
            for (const Entry& e : m_owner->m_entries)
                list.push_back(e.format);
        *formats = new FormatList(std::move(list));
        return S_OK;
    }

  private:
    COleDataSource* m_owner;
    ULONG m_refs = 1;
};

COleDataSource::COleDataSource() : m_dataObject(new DataObject(this)) {}

COleDataSource::~COleDataSource()
{
    // The data object is cut off before it is released, because this release need not be the last
    // one: a receiver may keep it alive.
    Empty();
    m_dataObject->Orphan();
    m_dataObject->Release();
}

IDataObject* COleDataSource::GetDataObject()
{
    return m_dataObject;
}

// The first entry with the same clipboard format, at least one common medium and a fitting index
// wins. An index of -1 in the request matches any entry, while an entry's own -1 matches only a
// request for -1. The result points into m_entries and is good until the list changes.
const COleDataSource::Entry* COleDataSource::Find(const FORMATETC& format) const
{
    for (const Entry& e : m_entries)
        if (e.format.cfFormat == format.cfFormat && (e.format.tymed & format.tymed) != 0 &&
            (format.lindex == -1 || format.lindex == e.format.lindex))
            return &e;
    return nullptr;
}

// Takes over hGlobal, which is freed when its format is replaced, by Empty or with the source.
// Entries are told apart by cfFormat alone, so a second call with another index still replaces the
// first entry.
void COleDataSource::CacheGlobalData(CLIPFORMAT cfFormat, HGLOBAL hGlobal, LPFORMATETC lpFormatEtc)
{
    FORMATETC format = format_of(cfFormat, lpFormatEtc);
    format.tymed = TYMED_HGLOBAL;
    for (Entry& e : m_entries) {
        if (e.format.cfFormat == cfFormat) {
            if (e.cached)
                GlobalFree(e.cached);
            e = Entry{format, hGlobal};
            return;
        }
    }
    m_entries.push_back(Entry{format, hGlobal});
}

void COleDataSource::DelayRenderData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc)
{
    FORMATETC format = format_of(cfFormat, lpFormatEtc);
    for (Entry& e : m_entries) {
        if (e.format.cfFormat == cfFormat) {
            if (e.cached)
                GlobalFree(e.cached);
            // A null block marks the entry as delayed: GetData then calls OnRenderData for each
            // request and caches nothing.
            e = Entry{format, nullptr};
            return;
        }
    }
    m_entries.push_back(Entry{format, nullptr});
}

void COleDataSource::SetClipboard()
{
    ::OleSetClipboard(m_dataObject);
}

void COleDataSource::Empty()
{
    for (Entry& e : m_entries)
        if (e.cached)
            GlobalFree(e.cached);
    m_entries.clear();
}

// Default rendering goes down a chain: this asks OnRenderGlobalData for a block, which in turn
// asks OnRenderFileData to write into a memory file. A derived class overrides the step that suits
// its data; with none overridden the request fails.
BOOL COleDataSource::OnRenderData(LPFORMATETC lpFormatEtc, LPSTGMEDIUM lpStgMedium)
{
    if (!(lpFormatEtc->tymed & TYMED_HGLOBAL))
        return FALSE;
    HGLOBAL block = nullptr;
    if (!OnRenderGlobalData(lpFormatEtc, &block) || !block)
        return FALSE;
    lpStgMedium->tymed = TYMED_HGLOBAL;
    lpStgMedium->hGlobal = block;
    lpStgMedium->pUnkForRelease = nullptr;
    return TRUE;
}

BOOL COleDataSource::OnRenderGlobalData(LPFORMATETC lpFormatEtc, HGLOBAL* phGlobal)
{
    CMemFile file;
    if (!OnRenderFileData(lpFormatEtc, &file))
        return FALSE;
    const ULONGLONG length = file.GetLength();
    // The length has to fit the UINT count that Read takes, so anything larger is refused before
    // the cast could cut it.
    if (length > 0x7FFFFFFF)
        return FALSE;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(length));
    if (!block)
        return FALSE;
    file.SeekToBegin();
    void* to = GlobalLock(block);
    const UINT read = length ? file.Read(to, static_cast<UINT>(length)) : 0;
    GlobalUnlock(block);
    if (read != length) {
        GlobalFree(block);
        return FALSE;
    }
    *phGlobal = block;
    return TRUE;
}

BOOL COleDataSource::OnRenderFileData(LPFORMATETC, CFile*)
{
    return FALSE;
}

// ---- COleDropSource ------------------------------------------------------------------------

class COleDropSource::Source : public IDropSource
{
  public:
    explicit Source(COleDropSource* owner) : m_owner(owner) {}
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override { return --m_refs; } // lives with its owner
    HRESULT QueryContinueDrag(BOOL escape, DWORD keys) override
    {
        return m_owner->QueryContinueDrag(escape, keys);
    }
    HRESULT GiveFeedback(DWORD effect) override { return m_owner->GiveFeedback(effect); }

  private:
    COleDropSource* m_owner;
    ULONG m_refs = 1;
};

COleDropSource::COleDropSource() : m_source(new Source(this)) {}

COleDropSource::~COleDropSource()
{
    delete m_source;
}

// Waits until a press becomes a drag and then returns TRUE. The delay running out or the pointer
// leaving the start rectangle begins the drag; a button change, Escape, a quit message or the loss
// of the capture ends the wait with FALSE. m_rectStartDrag has to be set or emptied beforehand, as
// DoDragDrop does.
BOOL COleDropSource::OnBeginDrag(CWnd* pWnd)
{
    // The button held now is the one whose release drops; the other cancels.
    m_dwButtonDrop =
        ::GetKeyState(VK_RBUTTON) < 0 && ::GetKeyState(VK_LBUTTON) >= 0 ? MK_RBUTTON : MK_LBUTTON;
    m_dwButtonCancel = m_dwButtonDrop == MK_LBUTTON ? MK_RBUTTON : MK_LBUTTON;
    const int button = m_dwButtonDrop == MK_LBUTTON ? VK_LBUTTON : VK_RBUTTON;
    if (::GetKeyState(button) >= 0)
        return FALSE;
    if (m_rectStartDrag.IsRectEmpty()) {
        POINT p{};
        ::GetCursorPos(&p);
        const int cx = ::GetSystemMetrics(SM_CXDRAG), cy = ::GetSystemMetrics(SM_CYDRAG);
        // PtInRect leaves out the right and bottom edges, hence the + 1: with the pointer at x 100
        // and cx 4 the rectangle runs from 96 to 105, and 96 to 104 count as inside.
        m_rectStartDrag.SetRect(p.x - cx, p.y - cy, p.x + cx + 1, p.y + cy + 1);
    }
    HWND window = pWnd ? pWnd->GetSafeHwnd() : nullptr;
    // Without a window there is nothing to hold the capture or the timer, so the drag begins at
    // once.
    if (!window)
        return TRUE;
    ::SetCapture(window);
    // The drag delay runs as a timer of the window, so that a virtual clock drives it too.
    constexpr UINT_PTR kDelayTimer = 0xE0D7;
    ::SetTimer(window, kDelayTimer, m_nDragDelay, nullptr);
    BOOL begin = FALSE;
    MSG msg;
    // Messages are pumped here so that other windows go on working. The capture is checked before
    // each fetch, since a dispatched message may have taken it away.
    while (::GetCapture() == window && ::GetMessageA(&msg, nullptr, 0, 0)) {
        if (msg.message == WM_TIMER && msg.hwnd == window && msg.wParam == kDelayTimer) {
            begin = TRUE;
            break;
        }
        if (msg.message == WM_MOUSEMOVE) {
            // The signed casts matter: with the mouse captured the pointer may lie left of or
            // above the window, and 0xFFFF has to become -1, not 65535.
            POINT p{static_cast<SHORT>(LOWORD(msg.lParam)), static_cast<SHORT>(HIWORD(msg.lParam))};
            ::ClientToScreen(msg.hwnd, &p);
            if (!m_rectStartDrag.PtInRect(p)) {
                begin = TRUE;
                break;
            }
            continue;
        }
        if (msg.message == WM_LBUTTONUP || msg.message == WM_RBUTTONUP ||
            msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN ||
            msg.message == WM_MBUTTONDOWN)
            break; // the button came up first, or another came down
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE)
            break;
        if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST)
            continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    // GetMessageA has taken the quit message off the queue; it is posted again so that the outer
    // message loop ends too.
    if (msg.message == WM_QUIT)
        ::PostQuitMessage(static_cast<int>(msg.wParam));
    ::KillTimer(window, kDelayTimer);
    if (!begin && ::GetCapture() == window)
        ::ReleaseCapture();
    return begin;
}

SCODE COleDropSource::QueryContinueDrag(BOOL bEscapePressed, DWORD dwKeyState)
{
    // Cancel is tested before drop: if the drag button is released while the other one is down,
    // nothing is dropped.
    if (bEscapePressed || (dwKeyState & m_dwButtonCancel))
        return DRAGDROP_S_CANCEL;
    if (!(dwKeyState & m_dwButtonDrop))
        return DRAGDROP_S_DROP;
    return S_OK;
}

SCODE COleDropSource::GiveFeedback(DROPEFFECT)
{
    return DRAGDROP_S_USEDEFAULTCURSORS;
}

DROPEFFECT COleDataSource::DoDragDrop(DWORD dwEffects, LPCRECT lpRectStartDrag,
                                      COleDropSource* pDropSource)
{
    COleDropSource fallback;
    COleDropSource* source = pDropSource ? pDropSource : &fallback;
    // Set on each call, so that a drop source used again does not keep the last drag's rectangle.
    // An empty one makes OnBeginDrag build its own around the pointer.
    if (lpRectStartDrag)
        source->m_rectStartDrag = *lpRectStartDrag;
    else
        source->m_rectStartDrag.SetRectEmpty();
    CWnd* window = CWnd::GetCapture();
    if (!window) {
        POINT p{};
        ::GetCursorPos(&p);
        window = CWnd::FromHandle(::WindowFromPoint(p));
    }
    if (!source->OnBeginDrag(window))
        return DROPEFFECT_NONE;
    DWORD effect = DROPEFFECT_NONE;
    ::DoDragDrop(m_dataObject, source->m_source, dwEffects, &effect);
    return effect;
}

// ---- COleDataObject ------------------------------------------------------------------------

COleDataObject::~COleDataObject()
{
    Release();
}

// With bAutoRelease the wrapper takes over the caller's reference; without it the caller must keep
// the object alive while it is attached. No AddRef is made here in either case.
void COleDataObject::Attach(IDataObject* lpDataObject, BOOL bAutoRelease)
{
    Release();
    m_object = lpDataObject;
    m_autoRelease = bAutoRelease;
}

IDataObject* COleDataObject::Detach()
{
    if (m_enum) {
        m_enum->Release();
        m_enum = nullptr;
    }
    IDataObject* object = m_object;
    m_object = nullptr;
    m_autoRelease = FALSE;
    return object;
}

void COleDataObject::Release()
{
    if (m_enum) {
        m_enum->Release();
        m_enum = nullptr;
    }
    if (m_object && m_autoRelease)
        m_object->Release();
    m_object = nullptr;
    m_autoRelease = FALSE;
}

IDataObject* COleDataObject::GetIDataObject(BOOL bAddRef)
{
    if (m_object && bAddRef)
        m_object->AddRef();
    return m_object;
}

BOOL COleDataObject::AttachClipboard()
{
    Release();
    IDataObject* object = nullptr;
    if (::OleGetClipboard(&object) != S_OK || !object)
        return FALSE;
    Attach(object, TRUE);
    return TRUE;
}

BOOL COleDataObject::IsDataAvailable(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc)
{
    if (!m_object)
        return FALSE;
    FORMATETC format = format_of(cfFormat, lpFormatEtc);
    return m_object->QueryGetData(&format) == S_OK;
}

BOOL COleDataObject::GetData(CLIPFORMAT cfFormat, LPSTGMEDIUM lpStgMedium, LPFORMATETC lpFormatEtc)
{
    if (!m_object || !lpStgMedium)
        return FALSE;
    FORMATETC format = format_of(cfFormat, lpFormatEtc);
    *lpStgMedium = STGMEDIUM{};
    return m_object->GetData(&format, lpStgMedium) == S_OK;
}

HGLOBAL COleDataObject::GetGlobalData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc)
{
    FORMATETC format = format_of(cfFormat, lpFormatEtc);
    format.tymed = TYMED_HGLOBAL;
    STGMEDIUM medium{};
    if (!GetData(cfFormat, &medium, &format))
        return nullptr;
    if (medium.tymed != TYMED_HGLOBAL || !medium.hGlobal) {
        ReleaseStgMedium(&medium);
        return nullptr;
    }
    if (!medium.pUnkForRelease)
        return medium.hGlobal; // the caller's now
    // Another object owns this block, so it is copied before ReleaseStgMedium lets it go. The
    // caller frees the result in both cases.
    HGLOBAL copy = kinemo::user::copy_global_block(medium.hGlobal);
    ReleaseStgMedium(&medium);
    return copy;
}

void COleDataObject::BeginEnumFormats()
{
    if (m_enum) {
        m_enum->Release();
        m_enum = nullptr;
    }
    if (m_object && m_object->EnumFormatEtc(DATADIR_GET, &m_enum) != S_OK)
        m_enum = nullptr;
}

BOOL COleDataObject::GetNextFormat(LPFORMATETC lpFormatEtc)
{
    if (!m_enum || !lpFormatEtc)
        return FALSE;
    ULONG fetched = 0;
    return m_enum->Next(1, lpFormatEtc, &fetched) == S_OK && fetched == 1;
}

// ---- COleDropTarget ------------------------------------------------------------------------

// The registered interface: points become the window's client coordinates, the data object a
// COleDataObject for the length of the drag.
class COleDropTarget::Target : public IDropTarget
{
  public:
    explicit Target(COleDropTarget* owner) : m_owner(owner) {}
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override { return --m_refs; } // lives with its owner
    HRESULT DragEnter(IDataObject* data, DWORD keys, POINTL p, DWORD* effect) override
    {
        m_data.Release();
        // Attach with TRUE takes over a reference, and this one is OLE's; the AddRef balances the
        // Release made on leave or drop.
        data->AddRef();
        m_data.Attach(data, TRUE);
        m_last = m_owner->OnDragEnter(window(), &m_data, keys, client(p));
        *effect &= m_last;
        return S_OK;
    }
    HRESULT DragOver(DWORD keys, POINTL p, DWORD* effect) override
    {
        m_last = m_owner->OnDragOver(window(), &m_data, keys, client(p));
        *effect &= m_last;
        return S_OK;
    }
    HRESULT DragLeave() override
    {
        m_owner->OnDragLeave(window());
        m_data.Release();
        m_last = DROPEFFECT_NONE;
        return S_OK;
    }
    HRESULT Drop(IDataObject* data, DWORD, POINTL p, DWORD* effect) override
    {
        // The drop does what the last answer during the drag said.
        COleDataObject object;
        data->AddRef();
        object.Attach(data, TRUE);
        // If the source allows copy and move (1 | 2 = 3) and the last answer was copy (1), chosen
        // is 1. If nothing is left in common, OnDrop is not called.
        DWORD chosen = *effect & m_last;
        if (chosen != DROPEFFECT_NONE && !m_owner->OnDrop(window(), &object, chosen, client(p)))
            chosen = DROPEFFECT_NONE;
        *effect = chosen;
        m_data.Release();
        m_last = DROPEFFECT_NONE;
        return S_OK;
    }
    // One reference is the owner's; OLE adds its own for as long as the window is registered.
    bool registered() const { return m_refs > 1; }

  private:
    CWnd* window() const { return CWnd::FromHandle(m_owner->m_hWnd); }
    CPoint client(POINTL p) const
    {
        POINT q{p.x, p.y};
        ::ScreenToClient(m_owner->m_hWnd, &q);
        return CPoint(q.x, q.y);
    }

    COleDropTarget* m_owner;
    COleDataObject m_data;
    DWORD m_last = DROPEFFECT_NONE;
    ULONG m_refs = 1;
};

COleDropTarget::COleDropTarget() : m_target(new Target(this)) {}

COleDropTarget::~COleDropTarget()
{
    // Revoke comes first, because OLE gives back its reference through m_target, which must still
    // exist then.
    Revoke();
    delete m_target;
}

BOOL COleDropTarget::Register(CWnd* pWnd)
{
    if (!pWnd || !pWnd->GetSafeHwnd() || m_hWnd)
        return FALSE;
    if (::RegisterDragDrop(pWnd->GetSafeHwnd(), m_target) != S_OK)
        return FALSE;
    m_hWnd = pWnd->GetSafeHwnd();
    return TRUE;
}

void COleDropTarget::Revoke()
{
    // A destroyed window has let its target go already; its handle may name another by now.
    if (m_hWnd && m_target->registered() && ::IsWindow(m_hWnd))
        ::RevokeDragDrop(m_hWnd);
    m_hWnd = nullptr;
}

// Refusing is the default. A class that overrides only OnDragEnter has its answer replaced by the
// next DragOver, and the drop then does nothing.
DROPEFFECT COleDropTarget::OnDragEnter(CWnd*, COleDataObject*, DWORD, CPoint)
{
    return DROPEFFECT_NONE;
}

DROPEFFECT COleDropTarget::OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint)
{
    return DROPEFFECT_NONE;
}

void COleDropTarget::OnDragLeave(CWnd*) {}

BOOL COleDropTarget::OnDrop(CWnd*, COleDataObject*, DROPEFFECT, CPoint)
{
    return FALSE;
}

BOOL AFXAPI AfxOleInit()
{
    // OleInitialize answers S_FALSE when the thread is initialized already; SUCCEEDED counts that
    // as success too.
    return SUCCEEDED(::OleInitialize(nullptr));
}
