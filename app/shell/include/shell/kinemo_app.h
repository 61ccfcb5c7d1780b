#pragma once
// The editor's one application object: start-up, shutdown and the application's commands.

#include <afxwin.h>

class CKinemoApp : public CWinApp
{
  public:
    CKinemoApp();
    ~CKinemoApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

  protected:
    DECLARE_MESSAGE_MAP()
};

// The application object of the process (the one the executable defines).
CKinemoApp* GetKinemoApp();

// The executable's main: the command line rebuilt from the argument vector for the framework,
// then the framework's main over the application object. A display that cannot be opened ends
// the process with a message and a non-zero code.
int KinemoRunApplication(int argc, char** argv);

// The command line the framework parses, made from the argument vector: each argument quoted
// so that splitting it again gives the same arguments.
CString BuildCommandLine(int argc, const char* const* argv);
