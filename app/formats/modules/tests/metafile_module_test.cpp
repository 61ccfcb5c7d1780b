// The metafile module: files the GDI room records read as its own playback draws them, placeable
// headers give the size, written files read back, damaged files are refused.
#include "module_support.h"
#include "modules_test_support.h"

#include <format_modules/metafile_module.h>
#include <formats/image_file_services.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using modules_test::Picture;

namespace {

// Draws the same shapes into whichever recording context it is given, all within 80 x 48 units.
// The old brush and pen are selected back before the new ones are deleted, because a GDI object
// must not be deleted while a context still has it selected.
void DrawScene(HDC dc)
{
    HBRUSH red = CreateSolidBrush(RGB(220, 30, 40));
    HPEN blue = CreatePen(PS_SOLID, 1, RGB(0, 0, 200));
    HGDIOBJ oldBrush = SelectObject(dc, red);
    HGDIOBJ oldPen = SelectObject(dc, blue);
    Rectangle(dc, 4, 4, 40, 30);
    Ellipse(dc, 30, 10, 70, 44);
    MoveToEx(dc, 0, 47, nullptr);
    LineTo(dc, 79, 20);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(red);
    DeleteObject(blue);
}

// The picture as the GDI room plays it on a white 32-bit DIB.
Picture Played(HANDLE metafile, bool enhanced, int width, int height, const RECT& window)
{
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height makes the rows run top-down, the order Picture uses.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, width, height};
    // A new DIB section starts as zeros, which is black, so the white paper has to be painted
    // before playback.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // An enhanced metafile carries its own frame, which playback fits to the rectangle, so window
    // is used only in the other branch.
    if (enhanced) {
        PlayEnhMetaFile(dc, static_cast<HENHMETAFILE>(metafile), &all);
    } else {
        // The mapping mode has to be set first: in the default MM_TEXT mode, calls that set the
        // extents have no effect. The window is then stretched over the whole bitmap.
        SetMapMode(dc, MM_ANISOTROPIC);
        SetWindowOrgEx(dc, window.left, window.top, nullptr);
        SetWindowExtEx(dc, window.right - window.left, window.bottom - window.top, nullptr);
        SetViewportExtEx(dc, width, height, nullptr);
        PlayMetaFile(dc, static_cast<HMETAFILE>(metafile));
    }
    Picture p{width, height, 3, formats_test::Bytes(size_t(width) * height * 3)};
    // Rows of 32-bit pixels need no padding, so one index runs over the whole bitmap. Each value
    // reads as 0x00RRGGBB, hence the shifts by 16, 8 and 0.
    for (int i = 0; i < width * height; ++i) {
        uint32_t v = static_cast<const uint32_t*>(bits)[i];
        p.samples[3 * size_t(i)] = uint8_t(v >> 16);
        p.samples[3 * size_t(i) + 1] = uint8_t(v >> 8);
        p.samples[3 * size_t(i) + 2] = uint8_t(v);
    }
    // The samples are already copied, since deleting the bitmap also frees the memory behind bits.
    // The bitmap is deselected before it is deleted.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return p;
}

class MetafileModule : public modules_test::ModulesTest
{
  protected:
    void SetUp() override
    {
        ModulesTest::SetUp();
        m_services.SetCatalogue(m_catalogue.get());
    }
    // Turns a thrown error code into a return value, so tests can compare it directly; picture is
    // left as it was in that case. On success the pixels are copied out before the block is freed.
    VeloqErrorCode Read(const std::string& path, Picture* picture)
    {
        MemoryHandle dib = nullptr;
        ImageFileDescription description = {};
        try {
            m_services.ReadImageFile(path.c_str(), 0, 0, description, &dib, nullptr);
        } catch (VeloqErrorCode code) {
            return code;
        }
        *picture = modules_test::PictureOfDib(dib);
        PLK_GlobalFree(dib, __FILE__, __LINE__);
        return VE_SUCCESS;
    }
    CImageFileServices m_services;
};

TEST_F(MetafileModule, EnhancedFilesReadAsPlaybackDrawsThem)
{
    const std::string path = File("scene.emf");
    // The frame is in hundredths of a millimetre: 2090 / 2540 x 96 is about 79 and 1244 / 2540 x
    // 96 about 47, and the inclusive edges add one to each.
    RECT frame{0, 0, 2090, 1244}; // 80 x 48 pixels at 96 DPI (inclusive)
    HDC dc = CreateEnhMetaFileA(nullptr, path.c_str(), &frame, nullptr);
    DrawScene(dc);
    // Closing completes the file on disk, so Read can only come after it. The handle it returns is
    // what Played draws from, and it is deleted separately at the end.
    HENHMETAFILE metafile = CloseEnhMetaFile(dc);
    ASSERT_NE(metafile, nullptr);
    Picture ours;
    ASSERT_EQ(Read(path, &ours), VE_SUCCESS);
    ASSERT_EQ(ours.width, 80);
    ASSERT_EQ(ours.height, 48);
    Picture played = Played(metafile, true, 80, 48, RECT{});
    EXPECT_TRUE(ours.samples == played.samples);
    DeleteEnhMetaFile(metafile);
}

TEST_F(MetafileModule, PlaceableAndPlainWindowsMetafiles)
{
    // Without a file name the metafile is recorded in memory, and its bytes are fetched below to
    // build both files from one recording.
    HDC dc = CreateMetaFileA(nullptr);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetWindowExtEx(dc, 80, 48, nullptr);
    DrawScene(dc);
    HMETAFILE metafile = CloseMetaFile(dc);
    ASSERT_NE(metafile, nullptr);
    // The first call, without a buffer, returns only the size needed; the second one fills the
    // vector.
    std::vector<uint8_t> bits(GetMetaFileBitsEx(metafile, 0, nullptr));
    GetMetaFileBitsEx(metafile, UINT(bits.size()), bits.data());
    // Plain: the window the records set is the picture, in pixels.
    formats_test::WriteBytes(File("plain.wmf"), bits);
    Picture plain;
    ASSERT_EQ(Read(File("plain.wmf"), &plain), VE_SUCCESS);
    EXPECT_EQ(plain.width, 80);
    EXPECT_EQ(plain.height, 48);
    EXPECT_TRUE(plain.samples == Played(metafile, false, 80, 48, RECT{0, 0, 80, 48}).samples);
    // Placeable at 48 units an inch: twice the size.
    std::vector<uint8_t> placeable = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 80,
                                      0,    48,   0,    48,   0, 0, 0, 0, 0, 0, 0};
    // The checksum is the XOR of the ten little-endian words before it. Here 0xCDD7 ^ 0x9AC6 ^ 80
    // ^ 48 ^ 48 gives 0x5741, stored low byte first at 20 and 21.
    uint16_t sum = 0;
    for (size_t i = 0; i < 20; i += 2)
        sum ^= uint16_t(placeable[i] | placeable[i + 1] << 8);
    placeable[20] = uint8_t(sum);
    placeable[21] = uint8_t(sum >> 8);
    placeable.insert(placeable.end(), bits.begin(), bits.end());
    formats_test::WriteBytes(File("placeable.wmf"), placeable);
    Picture large;
    ASSERT_EQ(Read(File("placeable.wmf"), &large), VE_SUCCESS);
    // 80 units at 48 an inch are 80 / 48 inches, which is 160 pixels at 96 DPI; the height goes
    // from 48 to 96 in the same way.
    EXPECT_EQ(large.width, 160);
    EXPECT_EQ(large.height, 96);
    EXPECT_TRUE(large.samples == Played(metafile, false, 160, 96, RECT{0, 0, 80, 48}).samples);
    DeleteMetaFile(metafile);
}

TEST_F(MetafileModule, WrittenFilesReadBack)
{
    modules::NewDib dib;
    ASSERT_EQ(dib.Create(23, 11, 24, 0), VE_SUCCESS);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 23; ++x) {
            // The largest values are 22 x 11 = 242, 10 x 23 = 230 and 32 x 5 = 160, so nothing
            // wraps and each pixel has its own colour. A shifted, flipped or mirrored result can't
            // pass as equal.
            uint8_t* p = dib.Row(y) + 3 * x;
            p[0] = uint8_t(x * 11);
            p[1] = uint8_t(y * 23);
            p[2] = uint8_t((x + y) * 5);
        }
    // Release hands the block over to the test, which uses it for both file types and frees it
    // after the loop.
    MemoryHandle image = dib.Release();
    // The expected picture is read from the DIB itself, so the comparison doesn't depend on which
    // way its rows are stored.
    Picture source = modules_test::PictureOfDib(image);
    for (int type : {7, 37}) {
        SCOPED_TRACE(type);
        const std::string path = File(type == 7 ? "out.wmf" : "out.emf");
        ModuleImageBlock block;
        block.Reset(type);
        CFormatJobs jobs(m_catalogue.get());
        ASSERT_EQ(jobs.SaveImage(path.c_str(), &block, image, nullptr, nullptr, nullptr),
                  VE_SUCCESS);
        Picture back;
        ASSERT_EQ(Read(path, &back), VE_SUCCESS);
        ASSERT_EQ(back.width, 23);
        ASSERT_EQ(back.height, 11);
        EXPECT_TRUE(back.samples == source.samples);
    }
    PLK_GlobalFree(image, __FILE__, __LINE__);
}

TEST_F(MetafileModule, DamagedFilesAreRefused)
{
    // The first file is shorter than the 18-byte header of a Windows metafile. The second is a
    // placeable header with a zero checksum and no metafile after it. The third is long enough for
    // an enhanced header but repeats one byte throughout.
    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"short.wmf", {1, 0, 9, 0}},
        {"placeable-only.wmf",
         {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 80, 0, 48, 0, 48, 0, 0, 0, 0, 0, 0, 0}},
        {"noise.emf", std::vector<uint8_t>(300, 0x41)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        formats_test::WriteBytes(File(c.name), c.bytes);
        Picture p;
        // Any error code will do here; the test doesn't fix which one each file gives.
        EXPECT_NE(Read(File(c.name), &p), VE_SUCCESS);
    }
}

} // namespace
