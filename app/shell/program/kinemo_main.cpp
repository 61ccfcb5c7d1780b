// The editor's entry: the one application object, then the framework's main with the command
// line rebuilt from the argument vector.
#include <shell/kinemo_app.h>

CKinemoApp theApp;

int main(int argc, char** argv)
{
    return KinemoRunApplication(argc, argv);
}
