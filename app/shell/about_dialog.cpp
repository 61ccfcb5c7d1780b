/*
 * Shows the program's about box: a picture that sets the size of the window, with a credits line
 * and a version line drawn over it in white. Positions come from string resources holding four
 * numbers each, parsed by ReadRectString. OnInitDialog loads the picture, sizes the window, moves
 * the controls and prepares the rectangles and fonts that OnPaint uses on each repaint.
 */
#include <shell/about_dialog.h>

#include <shell/kinemo_app.h>
#include <shell/shell_ids.h>

#include <cstdio>

// Writes *rect only when all four numbers were read, so a caller can fall back to its own default.
// "10 60 300 90" gives left 10, top 60, right 300, bottom 90.
bool ReadRectString(UINT id, CRect* rect)
{
    CString text;
    if (!rect || !text.LoadString(id))
        return false;
    int left = 0, top = 0, right = 0, bottom = 0;
    if (std::sscanf(text, "%d %d %d %d", &left, &top, &right, &bottom) != 4)
        return false;
    rect->SetRect(left, top, right, bottom);
    return true;
}

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
ON_WM_PAINT()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CAboutDlg::CAboutDlg(CWnd* parent) : CDialog(IDD_ABOUT, parent) {}

CAboutDlg::~CAboutDlg() = default;

BOOL CAboutDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    BITMAP info{};
    if (m_picture.LoadBitmap(IDB_ABOUT) && m_picture.GetBitmap(&info)) {
        // The box takes the picture's size; OK and the second control sit where string 5465
        // says.
        CRect window, client;
        GetWindowRect(&window);
        GetClientRect(&client);
        // Window size minus client size is the border and caption. Adding it makes the client area
        // as large as the picture: 400 pixels of picture with a window of 206 and a client of 200
        // give 406.
        SetWindowPos(nullptr, 0, 0, info.bmWidth + window.Width() - client.Width(),
                     info.bmHeight + window.Height() - client.Height(), SWP_NOMOVE | SWP_NOZORDER);
        // Used as two points, not as a rectangle: left and top place OK, right and bottom place
        // the second control.
        CRect buttons;
        if (ReadRectString(IDS_ABOUT_LAYOUT, &buttons)) {
            if (CWnd* ok = GetDlgItem(IDOK))
                ok->SetWindowPos(nullptr, buttons.left, buttons.top, 0, 0,
                                 SWP_NOSIZE | SWP_NOZORDER);
            if (CWnd* second = GetDlgItem(IDC_ABOUT_COPYRIGHT))
                second->SetWindowPos(nullptr, buttons.right, buttons.bottom, 0, 0,
                                     SWP_NOSIZE | SWP_NOZORDER);
        }
    }
    if (!ReadRectString(IDS_ABOUT_CREDITS_RECT, &m_creditsRect))
        m_creditsRect.SetRect(10, 10, 300, 50);
    if (!ReadRectString(IDS_ABOUT_VERSION_RECT, &m_versionRect))
        m_versionRect.SetRect(10, 60, 300, 90);
    m_titleFont.CreateFont(28, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0,
                           "Sans");
    m_versionFont.CreateFont(18, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0,
                             "Sans");
    return TRUE;
}

void CAboutDlg::OnPaint()
{
    CPaintDC dc(this);
    if (m_picture.m_hObject) {
        CDC memory;
        memory.CreateCompatibleDC(&dc);
        CBitmap* old = memory.SelectObject(&m_picture);
        BITMAP info{};
        m_picture.GetBitmap(&info);
        dc.BitBlt(0, 0, info.bmWidth, info.bmHeight, &memory, 0, 0, SRCCOPY);
        // A bitmap still selected into a device context cannot be deleted, so it is taken out
        // before the memory context goes.
        memory.SelectObject(old);
    }
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(RGB(255, 255, 255));
    CString credits;
    credits.LoadString(IDS_ABOUT_CREDITS);
    credits += " Kinemo";
    CFont* old = dc.SelectObject(&m_titleFont);
    dc.DrawText(credits, &m_creditsRect, DT_RIGHT | DT_SINGLELINE | DT_NOPREFIX);
    dc.SelectObject(&m_versionFont);
    CString version = GetKinemoApp() ? GetKinemoApp()->GetVersionText() : CString();
    dc.DrawText(version, &m_versionRect, DT_RIGHT | DT_SINGLELINE | DT_NOPREFIX);
    dc.SelectObject(old);
}

void CAboutDlg::OnDestroy()
{
    m_picture.DeleteObject();
    CDialog::OnDestroy();
}
