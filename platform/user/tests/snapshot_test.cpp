/*
 * Checks the snapshot tools and a dialog's drawing together. One test creates a real dialog,
 * brings it into a known state, takes its pixels and compares them with a stored BMP, then with
 * the same spot of the screen. The other writes a small made-up snapshot, reads it back, and feeds
 * the reader a shortened and an absent file. Both lean on WriteBmp and ReadBmp, and the first
 * needs the window idle before its shot.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kinemo_testing_ui.h"
#include "resources/user_test_ids.h"
#include "windows.h"

namespace {

// The expected look is a file beside the tests; KINEMO_UPDATE_IMAGES=1 writes it anew (look at
// it before committing it).
std::string ImagePath(const char* name)
{
    return std::string(KINEMO_USER_TEST_IMAGES) + "/" + name;
}

int Differences(const kinemo::testing::Snapshot& a, const kinemo::testing::Snapshot& b)
{
    // Snapshots of different sizes give -1, which fails the caller's comparison with 0 and keeps
    // the loop from pairing unrelated pixels.
    if (a.width != b.width || a.height != b.height)
        return -1;
    int count = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        count += a.pixels[i] != b.pixels[i];
    return count;
}

TEST(UserSnapshots, ADialogLooksAsItsStoredImage)
{
    HWND dialog =
        CreateDialogParamA(KinemoThisModule(), MAKEINTRESOURCEA(IDD_SMALL), nullptr, nullptr, 0);
    ASSERT_NE(dialog, nullptr);
    // The check mark and the focus both change pixels, so they are set before the shot to match
    // the stored image.
    CheckDlgButton(dialog, IDC_CHECK, BST_CHECKED);
    ShowWindow(dialog, SW_SHOW);
    SetFocus(GetDlgItem(dialog, IDOK));
    kinemo::testing::PumpUntilIdle();
    kinemo::testing::Snapshot shot = kinemo::testing::SnapshotWindow(dialog);
    // An empty shot ends the test here, before update mode could store it as the expected image.
    ASSERT_GT(shot.width, 0);
    std::string path = ImagePath("small_dialog.bmp");
    // Update mode doesn't return early: the file just written is read back and compared below.
    if (const char* update = std::getenv("KINEMO_UPDATE_IMAGES"); update && *update == '1') {
        ASSERT_TRUE(kinemo::testing::WriteBmp(shot, path));
    }
    kinemo::testing::Snapshot expected;
    ASSERT_TRUE(kinemo::testing::ReadBmp(path, &expected)) << path;
    EXPECT_EQ(Differences(shot, expected), 0);

    // The screen shows the same pixels where the window is.
    kinemo::testing::Snapshot screen = kinemo::testing::SnapshotScreen();
    RECT r;
    GetWindowRect(dialog, &r);
    EXPECT_EQ(screen.width, 1280);
    // A window snapshot counts from the window's own corner and the screen from its origin, so (5,
    // 30) becomes (r.left + 5, r.top + 30).
    EXPECT_EQ(screen.at(r.left + 5, r.top + 30), shot.at(5, 30));
    DestroyWindow(dialog);
}

TEST(UserSnapshots, BmpFilesRoundTripAndMalformedOnesAreRefused)
{
    kinemo::testing::Snapshot s;
    s.width = 3;
    s.height = 2;
    // Six different values, so that swapped rows, columns or colour channels would show in the
    // comparison.
    s.pixels = {0x112233, 0x445566, 0x778899, 0xAABBCC, 0xDDEEFF, 0x000001};
    std::string path = std::string(std::getenv("KINEMO_HOME")) + "/round.bmp";
    ASSERT_TRUE(kinemo::testing::WriteBmp(s, path));
    kinemo::testing::Snapshot back;
    ASSERT_TRUE(kinemo::testing::ReadBmp(path, &back));
    EXPECT_EQ(back.pixels, s.pixels);
    // Truncated: the pixel rows are not all there.
    std::string bytes;
    {
        FILE* in = std::fopen(path.c_str(), "rb");
        char buffer[256];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            bytes.append(buffer, n);
        std::fclose(in);
    }
    std::string cut = path + ".cut";
    FILE* out = std::fopen(cut.c_str(), "wb");
    // The header at the front stays whole and still promises the full rows, so the reader has to
    // notice the four lost bytes itself.
    std::fwrite(bytes.data(), 1, bytes.size() - 4, out);
    std::fclose(out);
    EXPECT_FALSE(kinemo::testing::ReadBmp(cut, &back));
    EXPECT_FALSE(kinemo::testing::ReadBmp(path + ".missing", &back));
}

} // namespace
