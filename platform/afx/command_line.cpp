// The command line's shell command: parsing the arguments and carrying the command out.
#include <afxwin.h>

#include "kernel/command_line.h"

#include <string>

namespace {

// Turns the application's command line into a CCommandLineInfo and then acts on it.
// ParseCommandLine splits the line and passes the arguments to ParseParam, which files each as a
// flag or a plain argument; ParseLast settles the command after the final one. ProcessShellCommand
// reads the result, so it has to run after the parse. The names below must match those tested in
// ParseParamFlag: one missing here would still work as -name, but /name would be taken for a file.
const char* const kKnownFlags[] = {"p",         "pt",         "dde",
                                   "embedding", "automation", "register",
                                   "regserver", "unregister", "unregserver"};

// Flags are told apart without regard to ASCII case.
bool Is(LPCSTR param, const char* flag)
{
    return CString(flag).CompareNoCase(param) == 0;
}

} // namespace

BOOL PASCAL CCommandLineInfo::IsKnownFlag(LPCSTR pszParam)
{
    if (!pszParam)
        return FALSE;
    for (const char* flag : kKnownFlags)
        if (Is(pszParam, flag))
            return TRUE;
    return FALSE;
}

void CCommandLineInfo::ParseParam(LPCSTR pszParam, BOOL bFlag, BOOL bLast)
{
    if (!pszParam)
        pszParam = "";
    if (bFlag)
        ParseParamFlag(pszParam);
    else
        ParseParamNotFlag(pszParam);
    ParseLast(bLast);
}

// Whole names are compared, so "pt" is never mistaken for "p". A name that matches nothing is
// dropped silently. When several commands are given, the last one wins.
void CCommandLineInfo::ParseParamFlag(LPCSTR pszParam)
{
    if (Is(pszParam, "pt"))
        m_nShellCommand = FilePrintTo;
    else if (Is(pszParam, "p"))
        m_nShellCommand = FilePrint;
    else if (Is(pszParam, "dde"))
        m_nShellCommand = FileDDE;
    else if (Is(pszParam, "embedding"))
        m_bRunEmbedded = TRUE;
    else if (Is(pszParam, "automation"))
        m_bRunAutomated = TRUE;
    else if (Is(pszParam, "register") || Is(pszParam, "regserver"))
        m_nShellCommand = AppRegister;
    else if (Is(pszParam, "unregister") || Is(pszParam, "unregserver"))
        m_nShellCommand = AppUnregister;
}

// The command is tested as each argument arrives, so the print-to flag must come before the
// printer's name: "a.txt -pt lp" fills the printer, while in "a.txt lp -pt" the "lp" is dropped.
void CCommandLineInfo::ParseParamNotFlag(LPCSTR pszParam)
{
    // The file first; print-to then takes the printer, its driver and its port.
    if (m_strFileName.IsEmpty())
        m_strFileName = pszParam;
    else if (m_nShellCommand == FilePrintTo && m_strPrinterName.IsEmpty())
        m_strPrinterName = pszParam;
    else if (m_nShellCommand == FilePrintTo && m_strDriverName.IsEmpty())
        m_strDriverName = pszParam;
    else if (m_nShellCommand == FilePrintTo && m_strPortName.IsEmpty())
        m_strPortName = pszParam;
}

void CCommandLineInfo::ParseLast(BOOL bLast)
{
    if (!bLast)
        return;
    // A file name alone means open; a command set by a flag, such as print, is kept.
    if (m_nShellCommand == FileNew && !m_strFileName.IsEmpty())
        m_nShellCommand = FileOpen;
    m_bShowSplash = !m_bRunEmbedded && !m_bRunAutomated;
}

void CWinApp::ParseCommandLine(CCommandLineInfo& rCmdInfo)
{
    // The splitter takes its first argument for the program; the line here has none.
    std::string line = "program ";
    if (m_lpCmdLine)
        line += m_lpCmdLine;
    std::vector<std::string> arguments = kinemo::kernel::split_command_line(line);
    if (arguments.size() <= 1) {
        // No arguments still settles the flags that depend on the whole line.
        rCmdInfo.m_bShowSplash = !rCmdInfo.m_bRunEmbedded && !rCmdInfo.m_bRunAutomated;
        return;
    }
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        BOOL last = i + 1 == arguments.size();
        // A lone "-" is too short to be a flag and counts as a file name.
        bool dash = argument.size() > 1 && argument[0] == '-';
        // A slash may also begin an absolute path, so it marks a flag only before a known name:
        // "/p" is a flag, "/home/a.txt" a file.
        bool slash = argument.size() > 1 && argument[0] == '/' &&
                     CCommandLineInfo::IsKnownFlag(argument.c_str() + 1);
        if (dash || slash)
            rCmdInfo.ParseParam(argument.c_str() + 1, TRUE, last);
        else
            rCmdInfo.ParseParam(argument.c_str(), FALSE, last);
    }
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& rCmdInfo)
{
    switch (rCmdInfo.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
        OnFileNew();
        return TRUE;
    case CCommandLineInfo::FileOpen:
        return OpenDocumentFile(rCmdInfo.m_strFileName) != nullptr;
    case CCommandLineInfo::FilePrint:
    case CCommandLineInfo::FilePrintTo:
        if (!OpenDocumentFile(rCmdInfo.m_strFileName))
            return FALSE;
        // Sent rather than posted, so the command has been handled before this method returns.
        // FALSE then tells the caller not to go on into a normal interactive run.
        if (CWnd* main = GetMainWnd(); main && main->m_hWnd)
            main->SendMessage(WM_COMMAND, ID_FILE_PRINT_DIRECT);
        return FALSE;
    case CCommandLineInfo::AppRegister:
    case CCommandLineInfo::AppUnregister:
        return FALSE;
    case CCommandLineInfo::FileDDE:
    case CCommandLineInfo::FileNothing:
    default:
        return TRUE;
    }
}

void CWinApp::AddDocTemplate(CDocTemplate* pTemplate)
{
    // Null and repeated templates are ignored; the rest keep the order in which they were added.
    if (pTemplate && !m_templateList.Find(pTemplate))
        m_templateList.AddTail(pTemplate);
}
