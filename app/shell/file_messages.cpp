#include <shell/file_messages.h>

#include <afxstr.h>
#include <afxwin.h>

int ShowFileMessage(UINT stringId, const char* text, UINT icon)
{
    CString format;
    if (!format.LoadString(stringId))
        format.Format("%u: %%s", stringId);
    CString message;
    // The string is ours, the name is data: it never becomes a format.
    int at = format.Find("%s");
    if (at >= 0)
        message = format.Left(at) + (text ? text : "") + format.Mid(at + 2);
    else
        message = format;
    CWinApp* app = AfxGetApp();
    HWND owner = app && app->m_pMainWnd ? app->m_pMainWnd->m_hWnd : nullptr;
    return ::MessageBoxA(owner, message, AfxGetAppName(), MB_OK | icon);
}
