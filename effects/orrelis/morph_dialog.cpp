/*
 * Shows Morph's frames, lets the user drag grid points over them and renders the morph between
 * them. The dialog owns both grids and the result pictures; the grid windows hold pointers to
 * those grids, so a drag edits the dialog's data in place and then posts kGridPointMoved. Edits of
 * the grids, fade or warp end in Changed, which renders at once while Autoproof is checked. Render
 * writes into the result pictures that the middle window already refers to, so repainting that
 * window is enough to show them. Both grids must keep the same size, or RenderMeshWarp refuses
 * them.
 */
#include <morph_dialog.h>

#include <orrelis_ids.h>

#include <palisk_guards.h>
#include <vdibcore/dib_layout.h>
#include <vdibcore/packed_dib.h>

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace orrelis {

namespace {

constexpr const char* kUnit = "morph_dialog.cpp";
// Reach on each side, so a point at pixel 100 is hit from 97 to 103.
constexpr int kPointReach = 3;
constexpr int kCircleRadius = 5; // 11 pixels across
constexpr int kCheckerSquare = 8;

// A locked view of a picture for as long as the object lives.
struct LockedPicture
{
    explicit LockedPicture(MemoryHandle handle) : block(handle, kUnit)
    {
        // The bytes are handed to the view only once the layout has been read with its pixels
        // checked against the block's size. Users test view.present() before they touch a row.
        if (block && ReadDibLayout(block.data(), block.size(), DibCheck::Pixels, &view.layout))
            view.bytes = block.data();
        view.handle = handle;
    }
    // Holds the lock that view.bytes depends on, so a view must not be used after its
    // LockedPicture is gone.
    palisk::LockedBlock block;
    effect_frame::FrameView view;
};

// Bytes in a 24-bit row, rounded up to a multiple of four as Windows bitmaps require. A width of 5
// gives 15 + 3 = 18, and clearing the two low bits leaves 16. The 64-bit type keeps the product
// with the height from overflowing an int.
int64_t Stride24(int width)
{
    return (int64_t{width} * 3 + 3) & ~int64_t{3};
}

} // namespace

// ---- Picture window ---------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CVWndDib, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

void CVWndDib::SetPicture(MemoryHandle image, MemoryHandle mask)
{
    // Only the handles are kept, so both pictures must outlive their use here. The call also works
    // before the window exists, when there is nothing to repaint.
    m_image = image;
    m_mask = mask;
    if (GetSafeHwnd() != nullptr)
        Invalidate(FALSE);
}

// Blends each pixel with the checkerboard by its mask value. Both sizes stay 0 and the result is
// empty unless the image is readable and 24-bit; PaintPicture relies on that to choose its plain
// background.
std::vector<BYTE> CVWndDib::Composed(int* width, int* height) const
{
    *width = *height = 0;
    if (m_image == nullptr)
        return {};
    LockedPicture image(m_image);
    if (!image.view.present() || image.view.layout.bits != 24)
        return {};
    const int w = image.view.width();
    const int h = image.view.height();
    std::unique_ptr<LockedPicture> mask;
    // A mask that can't be read, isn't 8-bit or differs in size from the image is dropped, and the
    // picture is then drawn opaque.
    if (m_mask != nullptr) {
        mask = std::make_unique<LockedPicture>(m_mask);
        if (!mask->view.present() || mask->view.layout.bits != 8 ||
            !effect_frame::SameSize(mask->view, image.view))
            mask.reset();
    }
    const int64_t stride = Stride24(w);
    std::vector<BYTE> out(static_cast<size_t>(stride * h));
    for (int y = 0; y < h; ++y) {
        const BYTE* p = image.view.row(y);
        const BYTE* m = mask ? mask->view.row(y) : nullptr;
        BYTE* o = out.data() + stride * y;
        // Squares counted from the top left as the picture shows.
        const int fromTop = h - 1 - y;
        for (int x = 0; x < w; ++x) {
            const int checker = ((x / kCheckerSquare + fromTop / kCheckerSquare) % 2) ? 192 : 255;
            const int alpha = m != nullptr ? m[x] : 255;
            // Adding 127 before the division rounds to the nearest value. With a picture byte of
            // 100, alpha 128 and a white square, (12800 + 32385 + 127) / 255 gives 177.
            for (int c = 0; c < 3; ++c)
                o[3 * x + c] =
                    static_cast<BYTE>((p[3 * x + c] * alpha + checker * (255 - alpha) + 127) / 255);
        }
    }
    *width = w;
    *height = h;
    return out;
}

void CVWndDib::PaintPicture(CDC& dc, const CRect& client)
{
    int width = 0, height = 0;
    std::vector<BYTE> bits = Composed(&width, &height);
    if (bits.empty()) {
        dc.FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
        return;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A positive height tells GDI that the first row is the bottom one, which matches the row
    // order Composed keeps.
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    StretchDIBits(dc.GetSafeHdc(), 0, 0, client.Width(), client.Height(), 0, 0, width, height,
                  bits.data(), &info, DIB_RGB_COLORS, SRCCOPY);
}

void CVWndDib::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    PaintPicture(dc, client);
}

// Reports the background as erased because PaintPicture covers the whole client area; erasing
// first would only add flicker.
BOOL CVWndDib::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

// ---- Grid window ------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CGridEditWnd, CVWndDib)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

CVector2 CGridEditWnd::FractionOf(CPoint position) const
{
    CRect client;
    GetClientRect(&client);
    // At least 1, so an empty client area can't cause a division by zero. In a 200 x 100 window,
    // position (50, 25) becomes (0.25, 0.75). Positions outside the window give fractions outside
    // 0..1, which ConstrainDrag clamps.
    const double w = std::max(1, client.Width());
    const double h = std::max(1, client.Height());
    return {position.x / w, (h - position.y) / h};
}

bool CGridEditWnd::PointAt(CPoint position, int* i, int* j) const
{
    if (m_grid == nullptr)
        return false;
    CRect client;
    GetClientRect(&client);
    const int w = client.Width();
    const int h = client.Height();
    // Rows counted from the bottom, as the grid's y is.
    const int fromBottom = h - position.y;
    // The first match in grid order wins when several points lie within reach of the position.
    for (int a = 0; a < m_grid->size(); ++a) {
        for (int b = 0; b < m_grid->size(); ++b) {
            const CVector2& p = m_grid->at(a, b);
            const int px = static_cast<int>(p.x * w);
            const int py = static_cast<int>(p.y * h);
            if (std::abs(px - position.x) <= kPointReach &&
                std::abs(py - fromBottom) <= kPointReach) {
                *i = a;
                *j = b;
                return true;
            }
        }
    }
    return false;
}

void CGridEditWnd::PaintPicture(CDC& dc, const CRect& client)
{
    CVWndDib::PaintPicture(dc, client);
    if (m_grid == nullptr)
        return;
    const int n = m_grid->size();
    auto place = [&](int i, int j) {
        const CVector2& p = m_grid->at(i, j);
        return CPoint(static_cast<int>(p.x * client.Width()),
                      static_cast<int>((1 - p.y) * client.Height()));
    };
    // R2_NOT inverts what is already on the screen, so the colours of the pen and brush have no
    // effect.
    const int oldMode = dc.SetROP2(R2_NOT);
    CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
    CPen* oldPen = dc.SelectObject(&pen);
    CBrush brush(RGB(0, 0, 0));
    CBrush* oldBrush = dc.SelectObject(&brush);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const CPoint from = place(i, j);
            // Each point draws only the lines to its next neighbours, so no segment is drawn
            // twice; a second pass would invert it back and make it vanish.
            if (i + 1 < n) {
                dc.MoveTo(from.x, from.y);
                const CPoint to = place(i + 1, j);
                dc.LineTo(to.x, to.y);
            }
            if (j + 1 < n) {
                dc.MoveTo(from.x, from.y);
                const CPoint to = place(i, j + 1);
                dc.LineTo(to.x, to.y);
            }
        }
    }
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const CPoint at = place(i, j);
            dc.Ellipse(at.x - kCircleRadius, at.y - kCircleRadius, at.x + kCircleRadius + 1,
                       at.y + kCircleRadius + 1);
        }
    }
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
    dc.SetROP2(oldMode);
}

void CGridEditWnd::OnLButtonDown(UINT flags, CPoint point)
{
    int i = 0, j = 0;
    if (!PointAt(point, &i, &j)) {
        CVWndDib::OnLButtonDown(flags, point);
        return;
    }
    Drag(i, j);
}

// Runs its own message loop until the button is released or the capture is lost, so OnLButtonDown
// returns only after the drag. Other messages are still dispatched meanwhile. The capture, the
// cursor clip and the hidden cursor are undone after the loop on each way out of it.
void CGridEditWnd::Drag(int i, int j)
{
    ShowCursor(FALSE);
    SetCapture();
    CRect confine;
    GetWindowRect(&confine);
    ClipCursor(&confine);
    MSG msg;
    bool quit = false;
    for (;;) {
        // GetMessageA returns 0 for WM_QUIT, which this loop has then taken from the queue. It is
        // posted again at the end so that the outer loops see it as well.
        if (!GetMessageA(&msg, nullptr, 0, 0)) {
            quit = true;
            break;
        }
        if (msg.message == WM_MOUSEMOVE && msg.hwnd == m_hWnd) {
            const CPoint at(GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam));
            // Writes straight into the dialog's grid. The dialog hears of it only after the drag,
            // so the morph isn't rendered on every mouse move.
            m_grid->at(i, j) = ConstrainDrag(m_grid->size(), i, j, FractionOf(at));
            Invalidate(FALSE);
            UpdateWindow();
            continue;
        }
        if (msg.message == WM_LBUTTONUP || msg.message == WM_CLOSE || msg.message == WM_KILLFOCUS ||
            msg.message == WM_CAPTURECHANGED)
            break;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        // A sent capture change or focus loss ends the drag too.
        if (::GetCapture() != m_hWnd)
            break;
    }
    // Posted rather than sent, so the render it may start runs after the capture and the cursor
    // have been restored.
    if (CWnd* parent = GetParent())
        parent->PostMessage(kGridPointMoved, reinterpret_cast<WPARAM>(m_hWnd), 0);
    ReleaseCapture();
    ClipCursor(nullptr);
    ShowCursor(TRUE);
    if (quit)
        PostQuitMessage(static_cast<int>(msg.wParam));
}

// ---- The dialog -------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CMorphDlg, CEffectDialog)
ON_BN_CLICKED(IDC_MORPH_SHOW_START, OnShowView)
ON_BN_CLICKED(IDC_MORPH_SHOW_RESULT, OnShowView)
ON_BN_CLICKED(IDC_MORPH_SHOW_END, OnShowView)
ON_EN_CHANGE(IDC_MORPH_FADE, OnFadeChange)
ON_EN_CHANGE(IDC_MORPH_WARP, OnWarpChange)
ON_BN_CLICKED(IDC_MORPH_AUTOPROOF, OnAutoproof)
ON_BN_CLICKED(IDC_MORPH_RENDER, OnRender)
ON_BN_CLICKED(IDC_MORPH_RESET, OnReset)
ON_BN_CLICKED(IDC_MORPH_INCREASE, OnIncrease)
ON_BN_CLICKED(IDC_MORPH_DECREASE, OnDecrease)
ON_MESSAGE(kGridPointMoved, OnPointMoved)
END_MESSAGE_MAP()

CMorphDlg::CMorphDlg(HWND owner, const CMorphGrid& start, const CMorphGrid& end,
                     MemoryHandle imageA, MemoryHandle maskA, MemoryHandle imageB,
                     MemoryHandle maskB)
    : CEffectDialog(IDD_MORPH, owner), m_start(start), m_end(end), m_imageA(imageA), m_maskA(maskA),
      m_imageB(imageB), m_maskB(maskB)
{
    // The result takes its size from picture A. Its mask starts at 255, fully opaque, and stays so
    // unless both frames have masks, because only then does Render write to it.
    const int w = PictureWidth();
    const int h = PictureHeight();
    if (w > 0 && h > 0) {
        NewDib(&m_result, static_cast<WORD>(w), static_cast<WORD>(h), 24, FALSE, 255, 255, 255,
               nullptr);
        NewDib(&m_resultMask, static_cast<WORD>(w), static_cast<WORD>(h), 8, TRUE, 255, 255, 255,
               nullptr);
    }
}

CMorphDlg::~CMorphDlg()
{
    // Only the two result pictures are freed here, since the four input pictures belong to the
    // host.
    if (m_result != nullptr)
        PLK_GlobalFree(m_result, kUnit, __LINE__);
    if (m_resultMask != nullptr)
        PLK_GlobalFree(m_resultMask, kUnit, __LINE__);
}

int CMorphDlg::PictureWidth() const
{
    LockedPicture a(m_imageA);
    return a.view.present() ? a.view.width() : 0;
}

int CMorphDlg::PictureHeight() const
{
    LockedPicture a(m_imageA);
    return a.view.present() ? a.view.height() : 0;
}

BOOL CMorphDlg::OnInitDialog()
{
    CEffectDialog::OnInitDialog();
    m_startView.SubclassDlgItem(IDC_MORPH_START_VIEW, this);
    m_resultView.SubclassDlgItem(IDC_MORPH_RESULT_VIEW, this);
    m_endView.SubclassDlgItem(IDC_MORPH_END_VIEW, this);
    m_startView.SetPicture(m_imageA, m_maskA);
    m_startView.SetGrid(&m_start);
    m_resultView.SetPicture(m_result, m_resultMask);
    m_endView.SetPicture(m_imageB, m_maskB);
    m_endView.SetGrid(&m_end);
    // The rectangles of the dialog template become the three places: the start view's is the one
    // Arrange gives to the view chosen as large, and the other two views share the rest.
    CWnd* views[3] = {&m_startView, &m_resultView, &m_endView};
    for (int k = 0; k < 3; ++k) {
        views[k]->GetWindowRect(&m_places[k]);
        ScreenToClient(&m_places[k]);
    }
    CheckRadioButton(IDC_MORPH_SHOW_START, IDC_MORPH_SHOW_END, IDC_MORPH_SHOW_START);
    AttachField(m_fadeField, IDC_MORPH_FADE, 0, 100, m_fade);
    AttachField(m_warpField, IDC_MORPH_WARP, 0, 100, m_warp);
    CheckDlgButton(IDC_MORPH_LINK, BST_CHECKED);
    CheckDlgButton(IDC_MORPH_AUTOPROOF, BST_CHECKED);
    OnAutoproof();
    EnableButtons();
    // Posted, so the first render runs once the message loop gets to it and not inside the
    // initialisation. It reaches OnRender even though OnAutoproof has just disabled the button,
    // because the message goes to the dialog itself.
    PostMessage(WM_COMMAND, MAKEWPARAM(IDC_MORPH_RENDER, BN_CLICKED), 0);
    return TRUE;
}

void CMorphDlg::Arrange(int large)
{
    CWnd* views[3] = {&m_startView, &m_resultView, &m_endView};
    int place = 1;
    // The large view takes place 0 and the others fill places 1 and 2 in their usual order. With
    // large = 2, the end view goes to 0, the start view to 1 and the result to 2.
    for (int k = 0; k < 3; ++k) {
        const CRect& to = k == large ? m_places[0] : m_places[place++];
        views[k]->MoveWindow(&to, TRUE);
    }
    m_large = large;
}

void CMorphDlg::OnShowView()
{
    const int checked = GetCheckedRadioButton(IDC_MORPH_SHOW_START, IDC_MORPH_SHOW_END);
    // The radio button's offset from the first one serves as the view index, so the three ids must
    // stay consecutive in the order start, result, end.
    if (checked != 0 && checked - IDC_MORPH_SHOW_START != m_large)
        Arrange(checked - IDC_MORPH_SHOW_START);
}

void CMorphDlg::OnFadeChange()
{
    // The change handlers can run before both fields are attached, and m_linking marks a change
    // that the other handler is making. Without that flag, linked fields would call each other
    // back and render twice.
    if (m_linking || m_warpField.GetSafeHwnd() == nullptr)
        return;
    // Clamped here because RenderMeshWarp refuses fractions outside 0..1.
    m_fade = std::clamp(m_fadeField.GetIntValue(), 0, 100);
    if (IsDlgButtonChecked(IDC_MORPH_LINK) == BST_CHECKED) {
        m_linking = true;
        m_warp = m_fade;
        m_warpField.SetIntValue(m_warp, true, false);
        m_linking = false;
    }
    Changed();
}

void CMorphDlg::OnWarpChange()
{
    if (m_linking || m_fadeField.GetSafeHwnd() == nullptr)
        return;
    m_warp = std::clamp(m_warpField.GetIntValue(), 0, 100);
    if (IsDlgButtonChecked(IDC_MORPH_LINK) == BST_CHECKED) {
        m_linking = true;
        m_fade = m_warp;
        m_fadeField.SetIntValue(m_fade, true, false);
        m_linking = false;
    }
    Changed();
}

void CMorphDlg::OnAutoproof()
{
    if (CWnd* render = GetDlgItem(IDC_MORPH_RENDER))
        render->EnableWindow(IsDlgButtonChecked(IDC_MORPH_AUTOPROOF) != BST_CHECKED);
}

void CMorphDlg::Changed()
{
    if (IsDlgButtonChecked(IDC_MORPH_AUTOPROOF) == BST_CHECKED)
        Render();
}

bool CMorphDlg::Render()
{
    ++m_renders;
    LockedPicture a(m_imageA), b(m_imageB), out(m_result);
    const int n = m_start.size();
    const bool image = RenderMeshWarp(n, &m_start, &m_end, &a.view, &out.view, &b.view,
                                      m_warp / 100.0, m_fade / 100.0) == 0;
    // The masks are warped with the same grids and amounts as the pictures, so they stay aligned.
    // The outcome of this pass doesn't affect the return value.
    if (m_maskA != nullptr && m_maskB != nullptr) {
        LockedPicture ma(m_maskA), mb(m_maskB), mo(m_resultMask);
        RenderMeshWarp(n, &m_start, &m_end, &ma.view, &mo.view, &mb.view, m_warp / 100.0,
                       m_fade / 100.0);
    }
    if (image && m_resultView.GetSafeHwnd() != nullptr)
        m_resultView.Invalidate(FALSE);
    return image;
}

void CMorphDlg::OnRender()
{
    Render();
}

void CMorphDlg::EnableButtons()
{
    if (CWnd* more = GetDlgItem(IDC_MORPH_INCREASE))
        more->EnableWindow(CanIncrease(m_start.size(), PictureWidth(), PictureHeight()));
    if (CWnd* fewer = GetDlgItem(IDC_MORPH_DECREASE))
        fewer->EnableWindow(CanDecrease(m_start.size()));
    // The callers may have just changed the grids, so both editing windows are redrawn along with
    // the button states.
    m_startView.Invalidate(FALSE);
    m_endView.Invalidate(FALSE);
}

void CMorphDlg::OnReset()
{
    m_start.MakeRegular(4);
    m_end.MakeRegular(4);
    EnableButtons();
    Changed();
}

void CMorphDlg::OnIncrease()
{
    if (!CanIncrease(m_start.size(), PictureWidth(), PictureHeight()))
        return;
    m_start.Increase();
    m_end.Increase();
    EnableButtons();
    Changed();
}

void CMorphDlg::OnDecrease()
{
    // Works on copies, so if either grid refuses, both stay as they were and their sizes still
    // agree.
    CMorphGrid start = m_start;
    CMorphGrid end = m_end;
    if (!start.Decrease() || !end.Decrease())
        return;
    m_start = std::move(start);
    m_end = std::move(end);
    EnableButtons();
    Changed();
}

LRESULT CMorphDlg::OnPointMoved(WPARAM, LPARAM)
{
    Changed();
    return 0;
}

} // namespace orrelis
