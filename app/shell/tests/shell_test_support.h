#pragma once
// What the shell's tests share: an application whose questions to the system and the user are
// scripted, started the way the framework starts one, and the stored pictures.

#include <shell/kinemo_app.h>

#include <kinemo_testing_ui.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace shell_test {

class TestApp : public CKinemoApp
{
  public:
    LANGID userLanguage = 0x0409;
    int dialogAnswer = -1;
    int dialogRuns = 0;
    int refusingCheck = 0;
    bool noMainFrame = false;
    std::vector<CString> browserAnswers; // consumed in order; none left: cancelled
    std::vector<CString> browserStarts;
    std::vector<int> checksAsked;

    using CKinemoApp::CheckWorkingFolder;
    using CKinemoApp::ChooseLanguage;

  protected:
    LANGID QueryUserLanguage() override { return userLanguage; }
    int RunLanguageDialog() override
    {
        ++dialogRuns;
        return dialogAnswer;
    }
    bool BrowseForWorkingFolder(CString& folder, UINT) override
    {
        browserStarts.push_back(folder);
        if (browserAnswers.empty())
            return false;
        folder = browserAnswers.front();
        browserAnswers.erase(browserAnswers.begin());
        return true;
    }
    bool CheckLibraryVersion(int order, unsigned long major) override
    {
        checksAsked.push_back(order);
        if (order == refusingCheck)
            return false;
        return CKinemoApp::CheckLibraryVersion(order, major);
    }
    CMainFrame* CreateMainFrame() override
    {
        return noMainFrame ? nullptr : CKinemoApp::CreateMainFrame();
    }
};

// Prepares the application's names and command line as the framework's entry does.
void PrepareApp(CKinemoApp& app, const char* commandLine = "");
// Ends an application as the framework does after its loop, and takes the quit message its
// main window's end posted, so that the next application's loop runs.
void EndApp(CKinemoApp& app);
// A fresh folder under KINEMO_HOME, ending in '/'.
std::string ScratchFolder(const std::string& name);
// A file's bytes (empty when it cannot be read), and a file made of bytes.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
// Compares a picture with tests/snapshots/<name>.bmp; KINEMO_UPDATE_IMAGES=1 (or a missing
// file) writes it instead.
void ExpectLooksAsStored(const kinemo::testing::Snapshot& shot, const std::string& name);

} // namespace shell_test
