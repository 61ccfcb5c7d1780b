#include <shell/kinemo_app.h>

#include <shell/main_frame.h>
#include <shell/shell_ids.h>

#include <cstdio>

BEGIN_MESSAGE_MAP(CKinemoApp, CWinApp)
ON_COMMAND(ID_APP_EXIT, OnAppExit)
END_MESSAGE_MAP()

CKinemoApp::CKinemoApp() = default;

CKinemoApp::~CKinemoApp() = default;

CKinemoApp* GetKinemoApp()
{
    return dynamic_cast<CKinemoApp*>(AfxGetApp());
}

BOOL CKinemoApp::InitInstance()
{
    SetRegistryKey("Veloq");
    auto* frame = new CMainFrame;
    if (!frame->LoadFrame(IDR_MAINFRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) {
        delete frame;
        return FALSE;
    }
    m_pMainWnd = frame;
    frame->ShowWindow(m_nCmdShow);
    frame->UpdateWindow();
    return TRUE;
}

int CKinemoApp::ExitInstance()
{
    return CWinApp::ExitInstance();
}

CString BuildCommandLine(int argc, const char* const* argv)
{
    CString line;
    for (int i = 0; i < argc; ++i) {
        if (i)
            line += ' ';
        line += '"';
        const char* text = argv[i] ? argv[i] : "";
        int backslashes = 0;
        for (const char* p = text; *p; ++p) {
            if (*p == '\\') {
                ++backslashes;
                continue;
            }
            // Backslashes before a quote are doubled, the quote escaped.
            int repeat = *p == '"' ? backslashes * 2 + 1 : backslashes;
            for (int k = 0; k < repeat; ++k)
                line += '\\';
            backslashes = 0;
            line += *p;
        }
        // Before the closing quote, too.
        for (int k = 0; k < backslashes * 2; ++k)
            line += '\\';
        line += '"';
    }
    return line;
}

int KinemoRunApplication(int argc, char** argv)
{
    // The framework's line holds the arguments after the program's name.
    CString line = argc > 1 ? BuildCommandLine(argc - 1, argv + 1) : CString();
    HINSTANCE instance = ::GetModuleHandleA(nullptr);
    return AfxWinMain(instance, nullptr, line.GetBuffer(line.GetLength()), SW_SHOWNORMAL);
}
