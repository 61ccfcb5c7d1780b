/*
 * Runs the animation file type dialog against the test catalogue and checks how list positions map
 * to type numbers. A script plays the user inside DoModal, and its results are examined after the
 * dialog closes. A derived dialog logs each request for a description, which shows how often the
 * text is rebuilt.
 */
#include <shell/anim_file_type_dialog.h>

#include "catalogue_test_support.h"
#include "shell_test_support.h"

#include <formats/filter_catalogue.h>

#include <kinemo_testing_ui.h>
#include <palisk.h>
#include <testing/common_dialogs.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class CCountingTypeDlg : public CAnimFileTypeDlg
{
  public:
    using CAnimFileTypeDlg::CAnimFileTypeDlg;
    std::vector<int> described;

  protected:
    void DescribeType(int type, char* buffer) override
    {
        described.push_back(type);
        CAnimFileTypeDlg::DescribeType(type, buffer);
    }
};

class AnimFileType : public shell_test::CatalogueTest
{
  protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        if (HasFatalFailure())
            return;
    }
};

TEST_F(AnimFileType, ThePositionsAndTheirTypes)
{
    const int expected[] = {10, 106, 104, 105, 100, 109};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(AnimFileTypeAtPosition(i), expected[i]);
    // Positions run from 0 to 5; one past either end yields 0 instead of a type.
    EXPECT_EQ(AnimFileTypeAtPosition(6), 0);
    EXPECT_EQ(AnimFileTypeAtPosition(-1), 0);
}

TEST_F(AnimFileType, ASelectionChangeDescribesOnceAndOkChecksTheName)
{
    CCountingTypeDlg dialog(&m_catalogue);
    std::string description;
    kinemo::testing::ScopedDialogScript script([&](HWND window) {
        ASSERT_TRUE(kinemo::testing::ChooseComboItem(window, CAnimFileTypeDlg::kTypeList, 4));
        ASSERT_TRUE(kinemo::testing::ChooseComboItem(window, CAnimFileTypeDlg::kTypeList, 4));
        char text[600] = {};
        ::GetDlgItemTextA(window, CAnimFileTypeDlg::kDescription, text, sizeof text);
        description = text;
        shell_test::ExpectLooksAsStored(kinemo::testing::SnapshotWindow(window), "file_type");
        kinemo::testing::PressDialogButton(window, IDOK); // no name: refused
        ::SetDlgItemTextA(window, CAnimFileTypeDlg::kName, "..");
        kinemo::testing::PressDialogButton(window, IDOK); // refused name
        ::SetDlgItemTextA(window, CAnimFileTypeDlg::kName, "walk.avi");
        kinemo::testing::PressDialogButton(window, IDOK);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    // The 10 comes from the entry selected at the start. Choosing position 4 twice adds a single
    // 100, so selecting the same entry again describes nothing.
    EXPECT_EQ(dialog.described, (std::vector<int>{10, 100}));
    // The chosen index counts from 1, so list position 4 is reported as 5.
    EXPECT_EQ(dialog.GetChosenIndex(), 5);
    EXPECT_EQ(dialog.GetChosenType(), 100);
    EXPECT_FALSE(description.empty());
    // One message for the empty name and one for the dots; the third OK closes the dialog.
    ASSERT_EQ(m_messages.size(), 2u);
    EXPECT_NE(m_messages[1].find(".."), std::string::npos) << m_messages[1];
    EXPECT_EQ(std::string(dialog.m_strName), "walk.avi");
}

} // namespace
