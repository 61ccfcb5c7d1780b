// What the model reads of its application: the stand-in, a replacement, and the error display.
#include <model/model_host.h>

#include <kinemo_debug.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Swaps the application object and the error display that the model consults, and checks what it
// then reads or shows. Both setters return what was installed before, with nullptr for the
// built-in one. What they set outlasts a test, so a test that installs something puts nullptr back
// before it ends.
class TestApplication : public IModelApplication
{
  public:
    bool GetMmxSetting() const override { return true; }
    const char* GetAppName() const override { return "Other"; }
};

TEST(ModelHost, TheStandInUntilAnApplicationIsSet)
{
    const IModelApplication& standIn = GetModelApplication();
    EXPECT_FALSE(standIn.GetMmxSetting());
    EXPECT_STREQ(standIn.GetAppName(), "Kinemo");

    TestApplication application;
    EXPECT_EQ(SetModelApplication(&application), nullptr);
    EXPECT_EQ(&GetModelApplication(), &application);
    EXPECT_TRUE(GetModelApplication().GetMmxSetting());
    EXPECT_EQ(SetModelApplication(nullptr), &application);
    EXPECT_STREQ(GetModelApplication().GetAppName(), "Kinemo");
}

std::string g_shown;

void Display(VeloqErrorCode code, const char* caption)
{
    g_shown = std::string(caption) + ":" + std::to_string(code);
}

TEST(ModelHost, ErrorsGoToTheInstalledDisplayWithTheApplicationsName)
{
    g_shown.clear();
    EXPECT_EQ(SetModelErrorDisplay(Display), nullptr);
    ShowModelError(VE_OUT_OF_MEMORY);
    EXPECT_EQ(g_shown, "Kinemo:102");
    TestApplication application;
    SetModelApplication(&application);
    ShowModelError(VE_FILE_READ);
    EXPECT_EQ(g_shown, "Other:202");
    // The model holds the address of the local application, so it has to be taken out before the
    // scope ends.
    SetModelApplication(nullptr);
    EXPECT_EQ(SetModelErrorDisplay(nullptr), Display);
}

TEST(ModelHost, TheStandInDisplayWritesToTheDebuggerOutput)
{
    kinemo::DebugOutputCapture capture;
    ShowModelError(VE_INVALID_PARAMETER);
    EXPECT_NE(capture.Text().find("Kinemo: error 101"), std::string::npos) << capture.Text();
}

} // namespace
