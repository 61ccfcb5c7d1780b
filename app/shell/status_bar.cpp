/*
 * Runs a status bar whose panes are swapped as its state changes: one pane for prompts, a progress
 * layout, and a full layout describing the active document. m_nMode names the layout in place and
 * decides which calls take effect, so it must change together with the indicators. WM_SETTEXT
 * switches between the prompt pane and the full layout, but is ignored during progress. The main
 * bar fills the full layout from a document and remembers it in m_pShownDocument; the command
 * update compares that with the active document and refills the panes when they differ.
 */
#include <shell/status_bar.h>

#include <shell/document_classes.h>
#include <shell/document_ids.h>

#include <model/frame_selection.h>

#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

// The single message pane and the progress layout: the stretching pane, the control's pane and
// the operation's text.
const UINT kMessagePaneIds[] = {ID_SEPARATOR};
const UINT kProgressPaneIds[] = {ID_SEPARATOR, ID_INDICATOR_PROGRESS, ID_INDICATOR_OPERATION};
// The main bar's full layout: position, spacer, animation, duration.
const UINT kMainPaneIds[] = {ID_INDICATOR_TOOL_POSITION, ID_INDICATOR_SPACER,
                             ID_INDICATOR_ANIMATION, ID_INDICATOR_DURATION};

// Pixels added to a measured or default pane width to leave room around the text.
constexpr int kTextMargin = 10;

// A missing resource gives an empty text, which used as a format also yields an empty pane.
CString LoadText(UINT id)
{
    CString text;
    if (!text.LoadString(id))
        text.Empty();
    return text;
}

// Measures with the bar's own font, because the device context starts with a different one and the
// pane would get the wrong width. The text must not be null.
int TextWidth(CWnd* bar, const char* text)
{
    CClientDC dc(bar);
    HFONT font = reinterpret_cast<HFONT>(bar->SendMessage(WM_GETFONT));
    HGDIOBJ old = font != nullptr ? ::SelectObject(dc.m_hDC, font) : nullptr;
    SIZE size = {0, 0};
    ::GetTextExtentPoint32A(dc.m_hDC, text, static_cast<int>(std::strlen(text)), &size);
    // The former font goes back before the context is released; the bar still owns its font.
    if (old != nullptr)
        ::SelectObject(dc.m_hDC, old);
    return size.cx;
}

// The document of the frame's active child (MDI), else the frame's own; null when none.
CDocument* ActiveDocumentOf(CFrameWnd* frame)
{
    if (frame == nullptr)
        return nullptr;
    if (auto* mdi = dynamic_cast<CMDIFrameWnd*>(frame)) {
        CMDIChildWnd* child = mdi->MDIGetActive();
        return child != nullptr ? child->GetActiveDocument() : nullptr;
    }
    return frame->GetActiveDocument();
}

} // namespace

// No document gives the "no animation" text, a document of another kind gives an empty one, and an
// animation gives frame count, width and height, in the order the resource's format must expect.
CString FormatSizePane(const CDocument* document)
{
    if (document == nullptr)
        return LoadText(IDS_NO_ANIMATION);
    auto* animation = dynamic_cast<const CAnimationDoc*>(document);
    if (animation == nullptr)
        return CString();
    const CFrameSet& frames = animation->FrameSet();
    CString text;
    text.Format(LoadText(IDS_ANIMATION_SIZE), static_cast<int>(frames.GetFrameCount()),
                static_cast<int>(frames.GetWidth()), static_cast<int>(frames.GetHeight()));
    return text;
}

// Sums the delays as integers and scales once at the end: delays 10, 20 and 30 with the second
// selected give 0.60 and 0.20. A selection takes precedence over the playback flag; with neither,
// the text is empty.
CString FormatDurationPane(const CFrameSet& frames, const CFrameSelection* selection, bool playback)
{
    long long total = 0;
    long long selected = 0;
    for (int i = 0; i < frames.GetFrameCount(); ++i) {
        int delay = frames.GetFrameDelay(i);
        total += delay;
        // The selection may cover fewer frames than the set, so its count is checked before it is
        // asked.
        if (selection != nullptr && i < selection->GetCount() && selection->IsSelected(i))
            selected += delay;
    }
    CString text;
    if (selection != nullptr)
        text.Format(LoadText(IDS_STRIP_DURATION), static_cast<double>(total) * 0.01,
                    static_cast<double>(selected) * 0.01);
    else if (playback)
        text.Format(LoadText(IDS_PLAYBACK_DURATION), static_cast<double>(total) * 0.01);
    return text;
}

// ---- CProgressStatusBar ---------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CProgressStatusBar, CStatusBar)

BEGIN_MESSAGE_MAP(CProgressStatusBar, CStatusBar)
ON_WM_SIZE()
ON_MESSAGE(WM_SETTEXT, OnSetText)
ON_MESSAGE(CProgressStatusBar::kSetProgressMessage, OnSetProgressMessage)
END_MESSAGE_MAP()

CProgressStatusBar::CProgressStatusBar() = default;

CProgressStatusBar::~CProgressStatusBar()
{
    if (m_progress.m_hWnd != nullptr)
        m_progress.DestroyWindow();
}

// The ids are copied, so the caller's array need not outlive the call. They are not shown yet: the
// bar starts with the prompt pane, and EndProgress installs them.
BOOL CProgressStatusBar::Create(CWnd* pParentWnd, const UINT* lpIDArray, int nIDCount)
{
    if (nIDCount < 0 || (nIDCount > 0 && lpIDArray == nullptr))
        return FALSE;
    m_indicators.assign(lpIDArray, lpIDArray + nIDCount);
    m_nIndicators = static_cast<int16_t>(nIDCount);
    if (!m_strIdle.LoadString(AFX_IDS_IDLEMESSAGE))
        return FALSE;
    if (!CStatusBar::Create(pParentWnd, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, AFX_IDW_STATUS_BAR))
        return FALSE;
    if (!CreateProgressControl())
        return FALSE;
    m_nMode = kCreating;
    ShowMessagePane();
    return TRUE;
}

bool CProgressStatusBar::CreateProgressControl()
{
    // Created without WS_VISIBLE, so it stays hidden until BeginProgress. The rectangle is
    // provisional; PlaceProgressControl sets the real one.
    if (!m_progress.Create(WS_CHILD, CRect(200, 0, 400, 200), this, kProgressControlId))
        return false;
    // Positions given to SetProgress therefore run from 0 to 100.
    m_progress.SendMessage(PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    m_progress.ModifyStyleEx(WS_EX_STATICEDGE, 0);
    return true;
}

void CProgressStatusBar::ShowMessagePane()
{
    if (m_nMode == kProgressLayout)
        m_progress.ShowWindow(SW_HIDE);
    SetIndicators(kMessagePaneIds, 1);
    m_nMode = kMessagePane;
    Invalidate();
    UpdateWindow();
}

// The control lies over the stretching separator pane, not over the ID_INDICATOR_PROGRESS pane. It
// is inset by 2 pixels at the sides and 3 at top and bottom: a pane of 200 by 22 holds a control
// of 196 by 16.
void CProgressStatusBar::PlaceProgressControl()
{
    int index = CommandToIndex(ID_SEPARATOR);
    if (index < 0)
        return;
    CRect pane;
    GetItemRect(index, &pane);
    m_progress.SetWindowPos(nullptr, pane.left + 2, pane.top + 3, pane.Width() - 4,
                            pane.Height() - 6, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CProgressStatusBar::BeginProgress(const char* text)
{
    // Reset before the control appears, so that it does not show the end of the previous
    // operation.
    SetProgress(0);
    m_strOperation = text != nullptr ? text : "";
    // Installing indicators resets the panes, so widths, styles and texts have to be set after
    // this call.
    SetIndicators(kProgressPaneIds, 3);
    UINT id = 0;
    UINT style = 0;
    int width = 0;
    int index = CommandToIndex(ID_INDICATOR_PROGRESS);
    if (index >= 0) {
        GetPaneInfo(index, id, style, width);
        SetPaneInfo(index, id, style, width + kTextMargin);
    }
    int textWidth = TextWidth(this, m_strOperation);
    index = CommandToIndex(ID_INDICATOR_OPERATION);
    if (index >= 0) {
        GetPaneInfo(index, id, style, width);
        // A text 80 pixels wide gets a pane of 90.
        SetPaneInfo(index, id, style, textWidth + kTextMargin);
        CStatusBar::SetPaneText(index, m_strOperation, TRUE);
    }
    index = CommandToIndex(ID_SEPARATOR);
    if (index >= 0) {
        GetPaneInfo(index, id, style, width);
        SetPaneInfo(index, id, SBPS_NOBORDERS | SBPS_STRETCH, width);
    }
    // Placed only now, because the separator's rectangle depends on the widths just given to the
    // other panes.
    PlaceProgressControl();
    m_progress.ShowWindow(SW_SHOWNOACTIVATE);
    m_nMode = kProgressLayout;
    Invalidate();
    UpdateWindow();
}

void CProgressStatusBar::SetProgress(int position)
{
    if (m_progress.m_hWnd != nullptr)
        m_progress.SendMessage(PBM_SETPOS, static_cast<WPARAM>(position));
}

// The message form of SetProgress: wParam carries the position.
LRESULT CProgressStatusBar::OnSetProgressMessage(WPARAM wParam, LPARAM)
{
    SetProgress(static_cast<int>(wParam));
    return 0;
}

// Takes no index and hides the base method of the same name, hence the qualified base calls.
// Outside the progress layout the text is merely stored; inside it, the pane keeps the width that
// BeginProgress measured.
void CProgressStatusBar::SetPaneText(const char* text)
{
    m_strOperation = text != nullptr ? text : "";
    if (m_nMode != kProgressLayout)
        return;
    int index = CommandToIndex(ID_INDICATOR_OPERATION);
    if (index >= 0)
        CStatusBar::SetPaneText(index, m_strOperation, TRUE);
    Invalidate();
    UpdateWindow();
}

// Restores the ids given to Create, or the prompt pane if there were none. The document is not
// used and no texts are set; in the main bar RefreshPanes does that.
void CProgressStatusBar::EndProgress(CDocument*)
{
    if (m_nMode == kProgressLayout)
        m_progress.ShowWindow(SW_HIDE);
    SetIndicators(m_indicators.empty() ? kMessagePaneIds : m_indicators.data(),
                  m_indicators.empty() ? 1 : static_cast<int>(m_indicators.size()));
    m_nMode = kFullLayout;
}

void CProgressStatusBar::OnSize(UINT nType, int cx, int cy)
{
    // The base class lays out the panes first; the control is a separate child window and has to
    // be moved after them.
    CStatusBar::OnSize(nType, cx, cy);
    if (m_nMode != kProgressLayout)
        return;
    int index = CommandToIndex(ID_SEPARATOR);
    if (index >= 0) {
        UINT id = 0;
        UINT style = 0;
        int width = 0;
        GetPaneInfo(index, id, style, width);
        SetPaneInfo(index, id, SBPS_NOBORDERS | SBPS_STRETCH, width);
    }
    PlaceProgressControl();
}

LRESULT CProgressStatusBar::OnSetText(WPARAM wParam, LPARAM lParam)
{
    // Menu prompts and the idle text never disturb a running progress display.
    if (m_nMode == kProgressLayout)
        return 0;
    const char* text = reinterpret_cast<const char*>(lParam);
    // The idle text counts as the end of a prompt, just like an empty one. A menu prompt thus
    // brings up the prompt pane, and the idle text that follows restores the full layout.
    if (text != nullptr && *text != '\0' && m_strIdle != text) {
        if (m_nMode != kMessagePane)
            ShowMessagePane();
        return CStatusBar::OnSetText(wParam, lParam);
    }
    if (m_nMode == kFullLayout)
        return TRUE;
    CFrameWnd* frame = GetDockingFrame();
    if (frame == nullptr)
        return -1;
    EndProgress(ActiveDocumentOf(frame));
    return 0;
}

// ---- CMainStatusBar -------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CMainStatusBar, CProgressStatusBar)

CMainStatusBar::CMainStatusBar() = default;

CMainStatusBar::~CMainStatusBar() = default;

BOOL CMainStatusBar::CreateFor(CFrameWnd* parent)
{
    return Create(parent, kMainPaneIds, static_cast<int>(std::size(kMainPaneIds)));
}

void CMainStatusBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler)
{
    CProgressStatusBar::OnUpdateCmdUI(pTarget, bDisableIfNoHndler);
    if (m_nMode != kFullLayout)
        return;
    // Compares addresses only, so the panes are not rebuilt on every update. DocumentClosing has
    // to forget a closing document for this to work.
    CDocument* active = ActiveDocumentOf(GetDockingFrame());
    if (active != m_pShownDocument)
        ActivateDocument(active);
}

void CMainStatusBar::ActivateDocument(CDocument* document)
{
    // RefreshPanes does nothing outside the full layout, so that layout must be restored first;
    // this also takes down a progress display.
    if (m_nMode != kFullLayout)
        CProgressStatusBar::EndProgress(document);
    auto* animation = dynamic_cast<CAnimationDoc*>(document);
    RefreshPanes(document, animation != nullptr ? animation->FindFrameStripView() : nullptr,
                 nullptr);
}

void CMainStatusBar::BeginDocumentProgress(CAnimationDoc* document)
{
    // If progress is already shown, its text and position are left alone.
    if (m_nMode != kProgressLayout)
        BeginProgress(document != nullptr ? static_cast<LPCSTR>(document->GetProgressText()) : "");
    RefreshPanes(document, nullptr, nullptr);
}

void CMainStatusBar::EndDocumentProgress(CAnimationDoc* document)
{
    // The panes show the active document again, whichever document's operation ended.
    CDocument* active = ActiveDocumentOf(GetDockingFrame());
    // With no active document, the one whose operation ended is shown.
    ActivateDocument(active != nullptr ? active : document);
}

void CMainStatusBar::RefreshDocumentPanes(CAnimationDoc* document, CView* view)
{
    RefreshPanes(document, view, nullptr);
}

void CMainStatusBar::DocumentClosing(CAnimationDoc* document)
{
    // Its address may come back with the next document.
    if (m_pShownDocument == document)
        m_pShownDocument = nullptr;
    // Progress that belongs to another document stays on screen when this one closes.
    if (m_pProgressOwner != nullptr && m_pProgressOwner != document)
        return;
    m_pProgressOwner = nullptr;
    if (m_nMode == kProgressLayout || m_nMode == kMessagePane)
        CProgressStatusBar::EndProgress(nullptr);
    // Leaves the panes without a document; the next command update brings in the active one, if
    // any.
    RefreshPanes(nullptr, nullptr, nullptr);
}

void CMainStatusBar::RefreshPanes(CDocument* document, CView* view, const POINT* pair)
{
    // Returns before m_pShownDocument is set, so that a skipped refresh does not mark the document
    // as shown.
    if (m_nMode != kFullLayout || m_hWnd == nullptr)
        return;
    m_pShownDocument = document;
    auto* animation = dynamic_cast<CAnimationDoc*>(document);
    IFrameStripServices* strip = CAnimationDoc::StripServices(view);
    CString suffix = LoadText(IDS_PANE_SUFFIX);

    CString position;
    if (pair != nullptr && animation != nullptr && strip != nullptr)
        position.Format(LoadText(IDS_POSITION_PAIR), static_cast<int>(pair->x),
                        static_cast<int>(pair->y));
    // The idle text fills the pane when there is no pair to show or its format is missing.
    if (position.IsEmpty())
        position = m_strIdle;
    SetStatusPane(ID_INDICATOR_TOOL_POSITION, SBPS_NOBORDERS, TextWidth(this, position), position);
    // With width 0 and the stretch style the spacer takes up the free room and pushes the last two
    // panes to the right.
    SetStatusPane(ID_INDICATOR_SPACER, SBPS_STRETCH | SBPS_NOBORDERS, 0, "");

    CString size = FormatSizePane(document);
    // An empty text gets no suffix, so that its pane shrinks to width 0. The suffix must be added
    // before the width is measured.
    if (!size.IsEmpty())
        size += suffix;
    SetStatusPane(ID_INDICATOR_ANIMATION, SBPS_NORMAL, TextWidth(this, size), size);

    CString duration;
    if (animation != nullptr)
        duration = FormatDurationPane(
            animation->FrameSet(), strip != nullptr ? &strip->GetFrameSelection() : nullptr,
            view != nullptr && view->IsKindOf(RUNTIME_CLASS(CPlaybackView)));
    if (!duration.IsEmpty())
        duration += suffix;
    SetStatusPane(ID_INDICATOR_DURATION, SBPS_NORMAL, TextWidth(this, duration), duration);
    Invalidate();
    UpdateWindow();
}

// A null rectangle shows the idle text. The last two numbers are absolute differences, so a
// rectangle dragged leftwards from 50 to 20 still has width 30.
void CMainStatusBar::UpdateToolStatusPane(const RECT* rect)
{
    if (m_nMode != kFullLayout)
        return;
    CString text = m_strIdle;
    if (rect != nullptr)
        text.Format(LoadText(IDS_TOOL_RECT), static_cast<int>(rect->left),
                    static_cast<int>(rect->top), static_cast<int>(rect->right),
                    static_cast<int>(rect->bottom),
                    static_cast<int>(std::labs(rect->right - rect->left)),
                    static_cast<int>(std::labs(rect->bottom - rect->top)));
    SetStatusPane(ID_INDICATOR_TOOL_POSITION, SBPS_NOBORDERS, TextWidth(this, text), text);
}

void CMainStatusBar::UpdateToolStatusPaneB()
{
    if (m_nMode != kFullLayout)
        return;
    SetStatusPane(ID_INDICATOR_TOOL_POSITION, SBPS_NOBORDERS, TextWidth(this, m_strIdle),
                  m_strIdle);
}

void CMainStatusBar::SetStatusPane(UINT paneId, UINT style, int width, const char* text)
{
    int index = CommandToIndex(paneId);
    if (index < 0)
        return;
    UINT id = 0;
    UINT oldStyle = 0;
    int oldWidth = 0;
    // SetPaneInfo writes id, style and width together, so the present id is read back and passed
    // through.
    GetPaneInfo(index, id, oldStyle, oldWidth);
    SetPaneInfo(index, id, style, width);
    CStatusBar::SetPaneText(index, text != nullptr ? text : "", TRUE);
}
