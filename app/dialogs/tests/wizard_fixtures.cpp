/*
 * Turns pixel planes into animations for the dialog tests, brings results back as planes through a
 * GIF file, and keeps the profile in a map instead of on disk. MakeAnimation splits each
 * 0xAARRGGBB plane into a 24-bit image and an 8-bit mask; WriteAndCompose goes the other way, so a
 * test can compare what it put in with what came out. The remaining helpers drive a wizard sheet
 * through window messages and check that a dialog has drawn something.
 */
#include "wizard_fixtures.h"

#include <formats/gif_format.h>
#include <gif_document.h>
#include <model/frame.h>
#include <palisk_guards.h>
#include <vdibcore/dib_layout.h>
#include <vdibcore/packed_dib.h>

#include <afxdlgs.h>
#include <kinemo_testing_ui.h>

#include <gtest/gtest.h>
#include <test_dibs.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

namespace wizard_tests {

namespace {

constexpr const char* kUnit = "dialogs/tests";

// Makes one of the two DIBs a frame needs from the same plane: the alpha bytes as an 8-bit mask,
// or the colour as 24-bit pixels. The plane must hold width * height pixels.
MemoryHandle Picture(const Plane& plane, bool mask)
{
    MemoryHandle image = nullptr;
    EXPECT_EQ(NewDib(&image, WORD(plane.width), WORD(plane.height), mask ? 8 : 24, mask, 0, 0, 0,
                     nullptr),
              VE_SUCCESS);
    palisk::LockedBlock block(image, kUnit);
    DibLayout layout;
    EXPECT_TRUE(ReadDibLayout(block.data(), block.size(), DibCheck::Pixels, &layout));
    // DIB rows run from the bottom up while plane rows run from the top, so in a picture 4 high,
    // row 0 is written to stored row 3. The stride, not width * 3, separates the rows because they
    // are padded.
    for (int y = 0; y < plane.height; ++y) {
        BYTE* row =
            DibPixels(block.data(), layout) + uint64_t(plane.height - 1 - y) * layout.stride;
        for (int x = 0; x < plane.width; ++x) {
            const uint32_t pixel = plane.at(x, y);
            if (mask) {
                row[x] = BYTE(pixel >> 24);
            } else {
                // 24-bit DIB pixels lie as blue, green, red: 0xFF112233 is stored as 33 22 11.
                row[x * 3] = BYTE(pixel);
                row[x * 3 + 1] = BYTE(pixel >> 8);
                row[x * 3 + 2] = BYTE(pixel >> 16);
            }
        }
    }
    return image;
}

} // namespace

Plane Filled(int width, int height, uint32_t argb)
{
    Plane plane;
    plane.width = width;
    plane.height = height;
    plane.pixels.assign(size_t(width) * size_t(height), argb);
    return plane;
}

// The first plane sets the size of the whole animation, and an empty list throws from at(0). The
// background is a COLORREF, with red in the low byte, unlike the planes' pixels.
std::unique_ptr<CFrameSet> MakeAnimation(const std::vector<Plane>& planes, COLORREF background)
{
    test_dibs::EnsurePalisk();
    auto set = std::make_unique<CFrameSet>();
    set->SetSize(planes.at(0).width, planes.at(0).height);
    set->SetBackgroundColour(background);
    for (const Plane& plane : planes) {
        CAnimFrame* frame = set->InsertFrames();
        EXPECT_NE(frame, nullptr);
        frame->SetDelay(plane.delay);
        EXPECT_EQ(frame->SetLayerImageHandle(Picture(plane, false)), VE_SUCCESS);
        EXPECT_EQ(frame->SetLayerMaskHandle(Picture(plane, true)), VE_SUCCESS);
    }
    return set;
}

// Only joins the path; nothing is created or emptied here.
std::string ScratchPath(const char* name)
{
    const char* home = std::getenv("KINEMO_HOME");
    std::filesystem::path folder = home != nullptr ? home : std::filesystem::temp_directory_path();
    return (folder / name).string();
}

// A file that cannot be opened gives an empty list, just as an empty file does.
std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

std::vector<Plane> WriteAndCompose(CFrameSet* result, const std::string& path)
{
    CGifFormat format;
    if (result == nullptr || format.SaveFile(path.c_str(), nullptr, result) != VE_SUCCESS)
        return {};
    gif::Document document;
    if (document.Read(path.c_str()) != VE_SUCCESS)
        return {};
    std::vector<Plane> planes;
    for (const gif::Picture& picture : gif::ComposeFrames(document)) {
        Plane plane = Filled(int(picture.width), int(picture.height), 0);
        for (size_t p = 0; p < plane.pixels.size(); ++p) {
            const uint8_t* rgba = &picture.rgba[p * 4];
            plane.pixels[p] = uint32_t(rgba[3]) << 24 | uint32_t(rgba[0]) << 16 |
                              uint32_t(rgba[1]) << 8 | rgba[2];
            // Colour bytes under zero alpha mean nothing, so they are cleared and a test can
            // compare such pixels with plain 0.
            if (rgba[3] == 0)
                plane.pixels[p] = 0;
        }
        planes.push_back(std::move(plane));
    }
    return planes;
}

CString TestAppServices::GetProfileString(const char* section, const char* entry,
                                          const char* defaultText)
{
    // Section and entry are joined into one key, such as "Text Wizard/Duration", which tests can
    // also set directly in the map.
    auto it = profile.find(std::string(section) + "/" + entry);
    return it != profile.end() ? CString(it->second.c_str()) : CString(defaultText);
}

bool TestAppServices::WriteProfileString(const char* section, const char* entry, const char* text)
{
    profile[std::string(section) + "/" + entry] = text;
    return true;
}

// The default serves only a missing entry; stored text that is not a number reads as 0.
int TestAppServices::GetProfileInt(const char* section, const char* entry, int defaultValue)
{
    auto it = profile.find(std::string(section) + "/" + entry);
    return it != profile.end() ? std::atoi(it->second.c_str()) : defaultValue;
}

bool TestAppServices::WriteProfileInt(const char* section, const char* entry, int value)
{
    profile[std::string(section) + "/" + entry] = std::to_string(value);
    return true;
}

void ExpectDrawn(HWND dialog, const char* name)
{
    const kinemo::testing::Snapshot shot = kinemo::testing::SnapshotWindow(dialog);
    ASSERT_GT(shot.width, 100);
    ASSERT_GT(shot.height, 60);
    int dark = 0;
    // A pixel counts as dark when its three channels add up to less than 200: 0x404040 gives 192
    // and counts, 0x808080 gives 384 and does not.
    for (uint32_t pixel : shot.pixels)
        dark += ((pixel >> 16 & 255) + (pixel >> 8 & 255) + (pixel & 255)) < 200;
    EXPECT_GT(dark, 100) << "text and frames drawn";
    if (const char* folder = std::getenv("KINEMO_SNAPSHOT_FOLDER")) {
        EXPECT_TRUE(
            kinemo::testing::WriteBmp(shot, (std::filesystem::path(folder) / name).string()));
    }
}

HWND CurrentPage(HWND sheet)
{
    return HWND(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

// Sent, not posted, so the click has been handled when this returns.
void Click(HWND dialog, int id)
{
    SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

std::string ShownButtons(HWND sheet)
{
    std::string shown;
    // The order is fixed, so a page offering Back and Next always reads "BN".
    for (auto [id, name] : {std::pair{ID_WIZBACK, "B"}, {ID_WIZNEXT, "N"}, {ID_WIZFINISH, "F"}}) {
        HWND button = GetDlgItem(sheet, id);
        if (button && IsWindowVisible(button) && IsWindowEnabled(button))
            shown += name;
    }
    return shown;
}

} // namespace wizard_tests
