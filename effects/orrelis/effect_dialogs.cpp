/*
 * Runs the settings dialogs of four effects: noise, scanlines, underwater and page turn. Each
 * dialog works on its own copy of the settings, fills its controls in OnInitDialog and writes the
 * copy back only in OnOK, clamping every number again because a field can hold unfinished typing.
 * Cancelling therefore leaves the copy as it was. The underwater dialog also shares its wave
 * positions with a drawing pane, and the pane and the number fields keep each other up to date
 * through ShowChosen and OnWaveEdited.
 */
#include <effect_dialogs.h>

#include <orrelis_ids.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orrelis {

namespace {

// Bound for a wave's position in both directions, in pixels from the pane's centre.
constexpr int kPaneLimit = 100;
// A pointer this many pixels or fewer from a wave's end, on both axes, counts as touching it.
constexpr int kHoverReach = 3;

} // namespace

// ---- Add Noise --------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CNoiseDlg, CEffectDialog)
ON_BN_CLICKED(IDC_NOISE_RANDOM, OnRandomOpacity)
END_MESSAGE_MAP()

CNoiseDlg::CNoiseDlg(HWND owner, const NoiseSettings& values)
    : CEffectDialog(IDD_NOISE, owner), m_values(values)
{
}

BOOL CNoiseDlg::OnInitDialog()
{
    CEffectDialog::OnInitDialog();
    AttachField(m_intensity, IDC_NOISE_INTENSITY, 1, 255, m_values.intensity);
    AttachField(m_opacity, IDC_NOISE_OPACITY, 1, 255, m_values.opacity);
    CheckDlgButton(IDC_NOISE_RANDOM, m_values.randomOpacity ? BST_CHECKED : BST_UNCHECKED);
    CheckChoice(IDC_NOISE_GREY, IDC_NOISE_HSL, m_values.type);
    EnableOpacity();
    return TRUE;
}

// Takes its answer from the check box itself, so OnInitDialog must set the box before calling it.
void CNoiseDlg::EnableOpacity()
{
    const bool fixed = IsDlgButtonChecked(IDC_NOISE_RANDOM) != BST_CHECKED;
    m_opacity.EnableWindow(fixed);
    if (CWnd* label = GetDlgItem(IDC_NOISE_OPACITY_LABEL))
        label->EnableWindow(fixed);
}

void CNoiseDlg::OnRandomOpacity()
{
    EnableOpacity();
}

void CNoiseDlg::OnOK()
{
    m_values.intensity = std::clamp(m_intensity.GetIntValue(), 1, 255);
    m_values.opacity = std::clamp(m_opacity.GetIntValue(), 1, 255);
    m_values.randomOpacity = IsDlgButtonChecked(IDC_NOISE_RANDOM) == BST_CHECKED;
    const int type = CheckedChoice(IDC_NOISE_GREY, IDC_NOISE_HSL);
    // A negative answer means no type is checked, and the former type is kept.
    if (type >= 0)
        m_values.type = type;
    CEffectDialog::OnOK();
}

// ---- TV Scanlines -----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CScanlinesDlg, CEffectDialog)
ON_EN_CHANGE(IDC_SCANLINES_INTERVAL, OnIntervalChange)
END_MESSAGE_MAP()

CScanlinesDlg::CScanlinesDlg(HWND owner, const ScanlineSettings& values, int height)
    : CEffectDialog(IDD_SCANLINES, owner), m_values(values), m_height(std::max(height, 3))
{
}

BOOL CScanlinesDlg::OnInitDialog()
{
    CEffectDialog::OnInitDialog();
    // The constructor keeps m_height at 3 or more, so the clamp's bounds never cross. The width
    // may then run from 1 to interval - 1, which is 1 to 2 for the smallest interval.
    const int interval = std::clamp(m_values.interval, 3, m_height);
    AttachField(m_interval, IDC_SCANLINES_INTERVAL, 3, m_height, interval);
    AttachField(m_width, IDC_SCANLINES_WIDTH, 1, interval - 1,
                std::clamp(m_values.width, 1, interval - 1));
    AttachField(m_intensity, IDC_SCANLINES_INTENSITY, 1, 255,
                std::clamp(m_values.intensity, 1, 255));
    return TRUE;
}

void CScanlinesDlg::OnIntervalChange()
{
    // The interval field is attached before the width field, so a change notice can arrive while
    // the width has no window yet.
    if (m_width.GetSafeHwnd() == nullptr)
        return;
    const int interval = std::clamp(m_interval.GetIntValue(), 3, m_height);
    // Read before the range changes, so the comparison below uses the width the user had. Cutting
    // the interval from 10 to 5 with a width of 8 allows 1 to 4 and sets the width to 4.
    const int width = m_width.GetIntValue();
    m_width.SetIntRange(1, interval - 1);
    if (width > interval - 1)
        m_width.SetIntValue(interval - 1, true, true);
}

void CScanlinesDlg::OnOK()
{
    // The interval has to be settled first because it sets the upper bound of the width.
    m_values.interval = std::clamp(m_interval.GetIntValue(), 3, m_height);
    m_values.width = std::clamp(m_width.GetIntValue(), 1, m_values.interval - 1);
    m_values.intensity = std::clamp(m_intensity.GetIntValue(), 1, 255);
    CEffectDialog::OnOK();
}

// ---- Underwater -------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CWavePane, CWnd)
ON_WM_PAINT()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_CAPTURECHANGED()
END_MESSAGE_MAP()

void CWavePane::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
    const CSize half = m_dialog->HalfPane();
    const COLORREF ink = GetSysColor(COLOR_BTNTEXT);
    CBrush brush(ink);
    CBrush* oldBrush = dc.SelectObject(&brush);
    for (int k = 0; k < kWaveCount; ++k) {
        // A wave at the centre is an unused one and is drawn only while it is chosen.
        if (m_dialog->m_x[k] == 0 && m_dialog->m_y[k] == 0 && k != m_dialog->m_chosen)
            continue;
        CPen pen(PS_SOLID, k == m_dialog->m_chosen ? 3 : 1, ink);
        CPen* oldPen = dc.SelectObject(&pen);
        const int x = half.cx + static_cast<int>(std::lround(m_dialog->m_x[k]));
        // Wave positions count y upwards from the centre and the screen counts it downwards, hence
        // the subtraction here and the mirrored one in OnMouseMove.
        const int y = half.cy - static_cast<int>(std::lround(m_dialog->m_y[k]));
        dc.MoveTo(half.cx, half.cy);
        dc.LineTo(x, y);
        dc.Ellipse(x - 2, y - 2, x + 2, y + 2);
        // The pen is destroyed at the end of each pass, and GDI cannot delete an object that is
        // still selected, so the old one goes back first.
        dc.SelectObject(oldPen);
    }
    dc.SelectObject(oldBrush);
    dc.DrawEdge(&client, EDGE_SUNKEN, BF_RECT);
}

void CWavePane::OnMouseMove(UINT flags, CPoint point)
{
    const CSize half = m_dialog->HalfPane();
    const double x = point.x - half.cx;
    const double y = half.cy - point.y;
    // Dragging outside the pane moves the wave to the centre, which removes it. The capture stays,
    // so coming back inside places it again.
    if (m_dragging) {
        CRect client;
        GetClientRect(&client);
        if (client.PtInRect(point))
            m_dialog->SetChosen(x, y);
        else
            m_dialog->SetChosen(0, 0);
        return;
    }
    // Hovering with the button up picks the wave that a press would then drag; moves with the
    // button held from elsewhere change nothing.
    if ((flags & MK_LBUTTON) == 0)
        m_dialog->Choose(m_dialog->WaveAt(x, y));
}

void CWavePane::OnLButtonDown(UINT, CPoint point)
{
    m_dragging = true;
    SetCapture();
    // Treats the press as a first drag step, so the chosen wave jumps to the pointer even if the
    // mouse never moves.
    OnMouseMove(MK_LBUTTON, point);
}

void CWavePane::OnLButtonUp(UINT, CPoint)
{
    if (m_dragging) {
        // Cleared before ReleaseCapture, which itself triggers OnCaptureChanged.
        m_dragging = false;
        ReleaseCapture();
    }
}

void CWavePane::OnCaptureChanged(CWnd*)
{
    // Also ends the drag when another window takes the capture; the wave stays where it last was.
    m_dragging = false;
}

BEGIN_MESSAGE_MAP(CUnderwaterDlg, CEffectDialog)
ON_CBN_SELCHANGE(IDC_UNDERWATER_WAVE, OnWaveChosen)
ON_EN_CHANGE(IDC_UNDERWATER_X, OnWaveEdited)
ON_EN_CHANGE(IDC_UNDERWATER_Y, OnWaveEdited)
ON_BN_CLICKED(IDC_UNDERWATER_REMOVE, OnRemove)
END_MESSAGE_MAP()

CUnderwaterDlg::CUnderwaterDlg(HWND owner, const UnderwaterSettings& values)
    : CEffectDialog(IDD_UNDERWATER, owner), m_values(values)
{
}

CSize CUnderwaterDlg::HalfPane() const
{
    CRect client(0, 0, 0, 0);
    // Before the pane is subclassed both halves are 0, so code that divides by them must check.
    if (m_pane.GetSafeHwnd() != nullptr)
        m_pane.GetClientRect(&client);
    return CSize(client.Width() / 2, client.Height() / 2);
}

BOOL CUnderwaterDlg::OnInitDialog()
{
    CEffectDialog::OnInitDialog();
    m_pane.SubclassDlgItem(IDC_UNDERWATER_PANE, this);
    const CSize half = HalfPane();
    for (int k = 0; k < kWaveCount; ++k) {
        // Settings hold positions as fractions of half the pane, so they do not depend on its
        // size: 0.5 with a half width of 80 becomes 40 pixels, and OnOK divides 40 by 80 again.
        m_x[k] = std::clamp(m_values.waveX[k] * half.cx, double(-kPaneLimit), double(kPaneLimit));
        m_y[k] = std::clamp(m_values.waveY[k] * half.cy, double(-kPaneLimit), double(kPaneLimit));
    }
    // The choices are 0 for refraction, 1 for dappling and 2 for both; settings with neither also
    // show as 1.
    const int effect = m_values.refraction && m_values.dappling ? 2 : m_values.refraction ? 0 : 1;
    CheckChoice(IDC_UNDERWATER_REFRACTION, IDC_UNDERWATER_BOTH, effect);
    AttachField(m_intensity, IDC_UNDERWATER_INTENSITY, 1, 100,
                std::clamp(m_values.intensity, 1, 100));
    AttachField(m_depth, IDC_UNDERWATER_DEPTH, 1, 100, std::clamp(m_values.depth, 1, 100));
    for (int k = 1; k <= kWaveCount; ++k) {
        char text[8];
        std::snprintf(text, sizeof text, "%d", k);
        SendDlgItemMessage(IDC_UNDERWATER_WAVE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    SendDlgItemMessage(IDC_UNDERWATER_WAVE, CB_SETCURSEL, 0, 0);
    // Attaching the fields can raise change notices, and the flag keeps OnWaveEdited from writing
    // half-set values into wave 0.
    m_showing = true;
    AttachField(m_waveX, IDC_UNDERWATER_X, -kPaneLimit, kPaneLimit, static_cast<int>(m_x[0]));
    AttachField(m_waveY, IDC_UNDERWATER_Y, -kPaneLimit, kPaneLimit, static_cast<int>(m_y[0]));
    m_showing = false;
    return TRUE;
}

void CUnderwaterDlg::ShowChosen()
{
    // Without the flag, setting the fields would call OnWaveEdited, which would replace the exact
    // position with the rounded one, and would do so while Y still shows the previous wave.
    m_showing = true;
    SendDlgItemMessage(IDC_UNDERWATER_WAVE, CB_SETCURSEL, static_cast<WPARAM>(m_chosen), 0);
    if (m_waveX.GetSafeHwnd() != nullptr) {
        m_waveX.SetIntValue(static_cast<int>(std::lround(m_x[m_chosen])), true, false);
        m_waveY.SetIntValue(static_cast<int>(std::lround(m_y[m_chosen])), true, false);
    }
    m_showing = false;
    m_pane.Invalidate(FALSE);
}

void CUnderwaterDlg::Choose(int wave)
{
    // Leaving early for the wave already chosen spares a repaint on every mouse move.
    if (wave < 0 || wave >= kWaveCount || wave == m_chosen)
        return;
    m_chosen = wave;
    ShowChosen();
}

void CUnderwaterDlg::SetChosen(double x, double y)
{
    m_x[m_chosen] = std::clamp(x, double(-kPaneLimit), double(kPaneLimit));
    m_y[m_chosen] = std::clamp(y, double(-kPaneLimit), double(kPaneLimit));
    ShowChosen();
    // Paints at once, so the line follows the pointer during a drag.
    m_pane.UpdateWindow();
}

// Searches in three passes: a placed wave within reach, then the first unused wave, then the
// nearest one. With a single wave at (40, 30), the point (42, 28) is 2 away on both axes and finds
// it, while (50, 30) gets the first unused wave, so a press there adds a new one.
int CUnderwaterDlg::WaveAt(double x, double y) const
{
    for (int k = 0; k < kWaveCount; ++k) {
        if (std::fabs(m_x[k] - x) <= kHoverReach && std::fabs(m_y[k] - y) <= kHoverReach &&
            (m_x[k] != 0 || m_y[k] != 0))
            return k;
    }
    for (int k = 0; k < kWaveCount; ++k) {
        if (m_x[k] == 0 && m_y[k] == 0)
            return k;
    }
    int nearest = 0;
    double best = HUGE_VAL;
    for (int k = 0; k < kWaveCount; ++k) {
        // Squared distances order the waves just as real ones would, and on a tie the lower index
        // wins.
        const double d = (m_x[k] - x) * (m_x[k] - x) + (m_y[k] - y) * (m_y[k] - y);
        if (d < best) {
            best = d;
            nearest = k;
        }
    }
    return nearest;
}

void CUnderwaterDlg::OnWaveChosen()
{
    const auto chosen =
        static_cast<int>(SendDlgItemMessage(IDC_UNDERWATER_WAVE, CB_GETCURSEL, 0, 0));
    // The combo box answers -1 when nothing is selected.
    if (chosen >= 0 && chosen < kWaveCount) {
        m_chosen = chosen;
        ShowChosen();
    }
}

void CUnderwaterDlg::OnWaveEdited()
{
    // Ignores changes made by the dialog itself and those that arrive before both fields exist.
    if (m_showing || m_waveX.GetSafeHwnd() == nullptr || m_waveY.GetSafeHwnd() == nullptr)
        return;
    m_x[m_chosen] = m_waveX.GetIntValue();
    m_y[m_chosen] = m_waveY.GetIntValue();
    m_pane.Invalidate(FALSE);
}

void CUnderwaterDlg::OnRemove()
{
    SetChosen(0, 0);
}

void CUnderwaterDlg::OnOK()
{
    const int effect = CheckedChoice(IDC_UNDERWATER_REFRACTION, IDC_UNDERWATER_BOTH);
    if (effect >= 0) {
        // Choice 0 gives refraction alone, 1 dappling alone and 2 both, the reverse of the mapping
        // in OnInitDialog.
        m_values.refraction = effect != 1;
        m_values.dappling = effect != 0;
    }
    m_values.intensity = std::clamp(m_intensity.GetIntValue(), 1, 100);
    m_values.depth = std::clamp(m_depth.GetIntValue(), 1, 100);
    const CSize half = HalfPane();
    for (int k = 0; k < kWaveCount; ++k) {
        // A pane without width or height stores 0, an unused wave, instead of dividing by zero.
        m_values.waveX[k] = half.cx > 0 ? m_x[k] / half.cx : 0.0;
        m_values.waveY[k] = half.cy > 0 ? m_y[k] / half.cy : 0.0;
    }
    CEffectDialog::OnOK();
}

// ---- Page Turn --------------------------------------------------------------------------

int CornerButton(double angle)
{
    // Exact comparison works for the whole values ButtonCorner returns; every angle other than 0,
    // 90 and 180, such as 45, falls to the bottom left.
    if (angle == 0)
        return IDC_PAGE_TURN_TOP_LEFT;
    if (angle == 90)
        return IDC_PAGE_TURN_TOP_RIGHT;
    if (angle == 180)
        return IDC_PAGE_TURN_BOTTOM_RIGHT;
    return IDC_PAGE_TURN_BOTTOM_LEFT;
}

double ButtonCorner(int button)
{
    switch (button) {
    case IDC_PAGE_TURN_TOP_LEFT:
        return 0;
    case IDC_PAGE_TURN_TOP_RIGHT:
        return 90;
    case IDC_PAGE_TURN_BOTTOM_RIGHT:
        return 180;
    default:
        return 270;
    }
}

CPageTurnDlg::CPageTurnDlg(HWND owner, const PageTurnSettings& values, int width)
    : CEffectDialog(IDD_PAGE_TURN, owner), m_values(values), m_width(std::max(width, 10))
{
}

BOOL CPageTurnDlg::OnInitDialog()
{
    CEffectDialog::OnInitDialog();
    CheckRadioButton(IDC_PAGE_TURN_TOP_LEFT, IDC_PAGE_TURN_BOTTOM_RIGHT,
                     CornerButton(m_values.angle));
    // The constructor raises the width to at least 10, so the range is valid even for a very
    // narrow image.
    AttachField(m_radius, IDC_PAGE_TURN_RADIUS, 10, m_width,
                std::clamp(m_values.radius, 10, m_width));
    return TRUE;
}

void CPageTurnDlg::OnOK()
{
    const int button = GetCheckedRadioButton(IDC_PAGE_TURN_TOP_LEFT, IDC_PAGE_TURN_BOTTOM_RIGHT);
    // With no corner checked the former angle stays; passing 0 on would turn it into 270.
    if (button != 0)
        m_values.angle = ButtonCorner(button);
    m_values.radius = std::clamp(m_radius.GetIntValue(), 10, m_width);
    CEffectDialog::OnOK();
}

} // namespace orrelis
