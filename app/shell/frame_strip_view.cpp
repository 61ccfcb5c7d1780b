#include <shell/frame_strip_view.h>

#include <shell/frame_strip_ids.h>
#include <shell/shell_utilities.h>

#include <algorithm>

const char kStripSettingsSection[] = "Frame Strip";
const char kOnionSettingsSection[] = "Onion Skin";

namespace {

COLORREF ProfileColour(CWinApp* app, const char* prefix, COLORREF fallback)
{
    CString red = CString(prefix) + "Red";
    CString green = CString(prefix) + "Green";
    CString blue = CString(prefix) + "Blue";
    int r = app->GetProfileInt(kStripSettingsSection, red, GetRValue(fallback));
    int g = app->GetProfileInt(kStripSettingsSection, green, GetGValue(fallback));
    int b = app->GetProfileInt(kStripSettingsSection, blue, GetBValue(fallback));
    return RGB(r & 0xFF, g & 0xFF, b & 0xFF);
}

} // namespace

IMPLEMENT_DYNCREATE(CFrameStripView, CAnimationViewBase)

BEGIN_MESSAGE_MAP(CFrameStripView, CAnimationViewBase)
ON_WM_SIZE()
END_MESSAGE_MAP()

CFrameStripView::CFrameStripView()
{
    m_selection.SetOwner(this);
    LoadOnionSettings();
    if (CWinApp* app = AfxGetApp())
        m_bConfirmFlag =
            static_cast<BYTE>(app->GetProfileInt(kStripSettingsSection, "Confirm", 1) != 0);
}

CFrameStripView::~CFrameStripView()
{
    m_selection.SetOwner(nullptr);
}

int CFrameStripView::GetFrameCount() const
{
    CAnimationDoc* document = GetAnimationDoc();
    return document ? document->FrameSet().GetFrameCount() : 0;
}

void CFrameStripView::LoadOnionSettings()
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    const char* s = kOnionSettingsSection;
    m_onion.enabled = app->GetProfileInt(s, "Enabled", 0) == 1;
    m_onion.mode = std::clamp(static_cast<int>(app->GetProfileInt(s, "Mode", 0)), 0, 2);
    // One weight per distance: more neighbours than levels would have no opacity to show with.
    m_onion.count =
        std::clamp(static_cast<int>(app->GetProfileInt(s, "Count", 1)), 1, m_nOnionLevels);
    static const int defaults[3] = {30, 20, 10};
    static const char* const names[3] = {"Level1", "Level2", "Level3"};
    for (int k = 0; k < 3; ++k)
        m_onion.levels[k] =
            OnionLevelFromPercent(static_cast<int>(app->GetProfileInt(s, names[k], defaults[k])));
    m_onion.wrap = app->GetProfileInt(s, "Wrap", 0) != 0;
}

void CFrameStripView::LoadStripSettings()
{
    if (CWinApp* app = AfxGetApp()) {
        m_bShowLabels = app->GetProfileInt(kStripSettingsSection, "ShowLabels", 1);
        m_crSelected = ProfileColour(app, "Selected", RGB(0, 0, 255));
        m_crCurrent = ProfileColour(app, "Current", RGB(255, 0, 0));
        m_crCell = ProfileColour(app, "Cell", RGB(96, 96, 96));
    }
    m_nLabelHeight = MeasureLabelHeight();
    SyncGeometry();
    m_sizeCell = m_geometry.GetCellSize();
    int count = GetFrameCount();
    if (m_selection.GetCount() != count) {
        m_selection.Init(count);
        if (count > 0)
            m_selection.Select(0, 1);
    }
}

int CFrameStripView::MeasureLabelHeight()
{
    if (m_bShowLabels != 1)
        return 0;
    CString format;
    format.LoadString(IDS_FRAME_LABEL);
    CString text;
    text.Format(format, 1, 10);
    CClientDC dc(m_hWnd ? this : nullptr);
    CFont* old = dc.SelectObject(&InterfaceFont());
    CSize extent = dc.GetTextExtent(text);
    TEXTMETRIC metrics = {};
    dc.GetTextMetrics(&metrics);
    dc.SelectObject(old);
    return StripLabelHeight(true, extent.cy, metrics.tmHeight, metrics.tmExternalLeading);
}

POINT CFrameStripView::StripScrollPosition() const
{
    if (!m_hWnd)
        return {0, 0};
    return {GetScrollPos(SB_HORZ), GetScrollPos(SB_VERT)};
}

void CFrameStripView::SyncGeometry()
{
    CAnimationDoc* document = GetAnimationDoc();
    if (document)
        m_geometry.SetPicture(document->FrameSet().GetWidth(), document->FrameSet().GetHeight());
    m_geometry.SetFrameCount(GetFrameCount());
    m_geometry.SetZoom(m_nZoom);
    m_geometry.SetLabelHeight(m_nLabelHeight);
    CRect client(0, 0, 0, 0);
    if (m_hWnd)
        GetClientRect(&client);
    m_geometry.SetClientSize({client.Width(), client.Height()});
    m_geometry.SetScrollPosition(StripScrollPosition());
    m_geometry.SetOrigin(m_ptOrigin);
}

const CStripGeometry& CFrameStripView::Geometry()
{
    SyncGeometry();
    return m_geometry;
}

void CFrameStripView::ScrollToFrame(int index)
{
    if (!m_hWnd || !(GetStyle() & WS_HSCROLL) || index < 0)
        return;
    SetScrollPos(SB_HORZ, GetCellSize().cx * index);
}

void CFrameStripView::QueueRefresh(int first, int last, int kind)
{
    for (int index = first; index <= last; ++index)
        m_refreshQueue.push_back({index, kind, 0});
}

void CFrameStripView::QueueStripRefresh(const StripRefresh& refresh)
{
    m_refreshQueue.push_back(refresh);
}

void CFrameStripView::RepaintWindow()
{
    if (m_hWnd)
        Invalidate(FALSE);
}

void CFrameStripView::UpdateColumns()
{
    SyncGeometry();
    bool changed = m_geometry.UpdateColumns();
    m_nColumns = m_geometry.GetColumns();
    if (changed && GetDocument())
        GetDocument()->UpdateAllViews(nullptr, 0, nullptr);
}

POINT CFrameStripView::GetRowOrigin()
{
    return Geometry().GetRowOrigin();
}

void CFrameStripView::UpdateStripLayout()
{
    // A command that changed the frame count keeps the selection in step through here.
    int count = GetFrameCount();
    if (m_selection.GetCount() != count)
        m_selection.ResizeItems(count);
    SyncGeometry();
    m_geometry.UpdateColumns();
    m_nColumns = m_geometry.GetColumns();
    m_scroll = m_geometry.ComputeScrollLayout();
    if (m_hWnd)
        Invalidate(FALSE);
}

void CFrameStripView::SetSelectionRect(const RECT& rect)
{
    m_rcSelection = rect;
    m_bHasSelectionRect = true;
}

void CFrameStripView::RemoveSelectionRect()
{
    m_bHasSelectionRect = false;
    m_rcSelection = {0, 0, 0, 0};
}

void CFrameStripView::OnInitialUpdate()
{
    LoadStripSettings();
    CAnimationViewBase::OnInitialUpdate();
    ScrollToFrame(m_selection.GetCurrent());
}

void CFrameStripView::OnUpdate(CView*, LPARAM, CObject*)
{
    if (!m_refreshQueue.empty()) {
        m_refreshQueue.clear();
        Invalidate(FALSE);
        return;
    }
    m_ptOrigin = GetRowOrigin();
    UpdateColumns();
    UpdateStripLayout();
}

void CFrameStripView::OnSize(UINT nType, int cx, int cy)
{
    CAnimationViewBase::OnSize(nType, cx, cy);
    m_ptOrigin = GetRowOrigin();
    UpdateStripLayout();
}
