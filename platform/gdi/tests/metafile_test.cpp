// Metafiles: recording and replaying gives the pixels of drawing directly; the stored bytes
// are the documented record format; damaged metafiles are refused without harm.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "canvas.h"

using gdi_test::Canvas;

namespace {

// A scene touching most of what a metafile records. source is a DC with a bitmap to copy.
void draw_scene(HDC dc, HDC source)
{
    // The scene is run once on a canvas and once on a recording DC, and the pixels are compared,
    // so it must issue the same calls for both. Anything that depends on the kind of DC would show
    // up as a difference. The background colour is set before SaveDC and so outlives RestoreDC.
    SetBkColor(dc, RGB(250, 240, 200));
    HPEN dash = CreatePen(PS_DASH, 1, RGB(200, 0, 0));
    HPEN wide = CreatePen(PS_SOLID, 3, RGB(0, 90, 0));
    HBRUSH solid = CreateSolidBrush(RGB(30, 60, 220));
    HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(120, 0, 120));
    LOGFONTA lf{};
    lf.lfHeight = -14;
    lf.lfWeight = FW_BOLD;
    std::strcpy(lf.lfFaceName, "DejaVu Sans");
    HFONT font = CreateFontIndirectA(&lf);

    // The save covers the shifted origin, the objects selected below and the fill mode, and
    // RestoreDC drops them together.
    int saved = SaveDC(dc);
    // A negative window origin moves the drawing right by 5 and down by 3, so the rectangle at (2,
    // 2) starts at device (7, 5).
    SetWindowOrgEx(dc, -5, -3, nullptr);
    HGDIOBJ oldPen = SelectObject(dc, dash);
    HGDIOBJ oldBrush = SelectObject(dc, solid);
    Rectangle(dc, 2, 2, 40, 30);
    SelectObject(dc, wide);
    SelectObject(dc, hatch);
    Ellipse(dc, 45, 4, 90, 36);
    POINT star[] = {{20, 40}, {30, 70}, {5, 52}, {35, 52}, {10, 70}};
    // The star's edges cross each other. WINDING fills the middle, which ALTERNATE would leave
    // open, so a lost fill mode changes pixels.
    SetPolyFillMode(dc, WINDING);
    Polygon(dc, star, 5);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    Pie(dc, 50, 40, 90, 80, 90, 60, 70, 40);
    Chord(dc, 95, 40, 130, 80, 95, 60, 130, 60);
    Arc(dc, 95, 2, 130, 36, 130, 20, 95, 20);
    RoundRect(dc, 135, 2, 175, 36, 12, 10);
    POINT zigzag[] = {{135, 45}, {145, 75}, {155, 45}, {165, 75}, {175, 45}};
    Polyline(dc, zigzag, 5);
    MoveToEx(dc, 0, 85, nullptr);
    LineTo(dc, 170, 95);
    RestoreDC(dc, saved);

    // Clipping starts after RestoreDC, which would otherwise undo it, and it limits the rest of
    // the scene. It also stays on the DC when the function returns.
    IntersectClipRect(dc, 0, 0, 150, 140);
    SetTextColor(dc, RGB(10, 10, 10));
    HGDIOBJ oldFont = SelectObject(dc, font);
    TextOutA(dc, 4, 100, "Kinemo", 6);
    RECT box{80, 100, 160, 118};
    SetBkMode(dc, TRANSPARENT);
    // ETO_OPAQUE fills the box with the background colour even though the background mode is
    // TRANSPARENT, and ETO_CLIPPED cuts the text at the box.
    ExtTextOutA(dc, 82, 102, ETO_OPAQUE | ETO_CLIPPED, &box, "clipped text", 12, nullptr);
    SetROP2(dc, R2_XORPEN);
    // White combined by XOR inverts what lies under the line, so the result depends on the order
    // of the earlier drawing. R2_COPYPEN comes back right after, before the later drawing.
    SelectObject(dc, GetStockObject(WHITE_PEN));
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 150, 140);
    SetROP2(dc, R2_COPYPEN);
    // The largest step is 7 * 30 = 210, so both colour parts stay within a byte.
    for (int i = 0; i < 8; ++i)
        SetPixel(dc, 100 + i, 125, RGB(i * 30, 255 - i * 30, 0));
    SelectObject(dc, solid);
    PatBlt(dc, 120, 122, 20, 6, PATINVERT);
    BitBlt(dc, 4, 120, 16, 12, source, 0, 0, SRCCOPY);
    // The copy doubles the width but makes 18 rows out of 12, so the choice of repeated rows has
    // to agree between drawing and replay.
    StretchBlt(dc, 24, 120, 32, 18, source, 0, 0, 16, 12, SRCCOPY);

    RECT edge{60, 120, 90, 138};
    DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT | BF_MIDDLE);
    RECT frame{92, 120, 99, 133};
    // A system colour index plus one is accepted in place of a brush handle, so there is no object
    // to delete here.
    FrameRect(dc, &frame, reinterpret_cast<HBRUSH>(uintptr_t(COLOR_HIGHLIGHT + 1)));
    RECT inverted{60, 98, 76, 112};
    InvertRect(dc, &inverted);

    // The earlier objects go back in before the deletes, because a pen, brush or font should not
    // be deleted while a DC still has it selected.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(dash);
    DeleteObject(wide);
    DeleteObject(solid);
    DeleteObject(hatch);
    DeleteObject(font);
}

// Gives each test a freshly filled 16 × 12 bitmap as the source of the scene's block copies.
class Metafiles : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Column and row each have their own byte of the pixel, so no two pixels are equal and a
        // shifted, flipped or badly scaled copy is noticed. The largest values, 240, 220 and 165,
        // fit their bytes.
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x)
                source_.set_raw(x, y, uint32_t((x * 16) << 16 | (y * 20) << 8 | (x * y)));
    }
    Canvas source_{16, 12};
};

TEST_F(Metafiles, ReplayGivesThePixelsOfDrawingDirectly)
{
    Canvas direct(180, 140);
    draw_scene(direct.dc(), source_.dc());

    // Without a file name the metafile is kept in memory. CloseMetaFile ends the recording DC and
    // hands back the metafile, which the caller must delete.
    HDC recording = CreateMetaFileA(nullptr);
    ASSERT_NE(recording, nullptr);
    EXPECT_EQ(GetDeviceCaps(recording, TECHNOLOGY), DT_METAFILE);
    draw_scene(recording, source_.dc());
    HMETAFILE metafile = CloseMetaFile(recording);
    ASSERT_NE(metafile, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(metafile) >> 32, 0u); // fits a 32-bit field

    Canvas replayed(180, 140);
    ASSERT_TRUE(PlayMetaFile(replayed.dc(), metafile));
    // Adding up the mismatches gives one failure with the number of wrong pixels instead of up to
    // 25200 separate ones.
    int different = 0;
    for (int y = 0; y < 140; ++y)
        for (int x = 0; x < 180; ++x)
            different += direct.at(x, y) != replayed.at(x, y);
    EXPECT_EQ(different, 0);
    // Playing leaves the DC's own objects and attributes as they were.
    EXPECT_EQ(GetROP2(replayed.dc()), R2_COPYPEN);
    EXPECT_EQ(GetCurrentObject(replayed.dc(), OBJ_PEN), GetStockObject(BLACK_PEN));
    // And it can be played again.
    ASSERT_TRUE(PlayMetaFile(replayed.dc(), metafile));
    EXPECT_TRUE(DeleteMetaFile(metafile));
    // The handle is dead after the delete, and playing it must fail cleanly.
    EXPECT_FALSE(PlayMetaFile(replayed.dc(), metafile));
}

TEST_F(Metafiles, DiskMetafilesAreStandardRecordsThatReadBack)
{
    // KINEMO_HOME has to be set before this test runs, as the path is built directly from what
    // getenv returns.
    std::string path = (std::filesystem::path(std::getenv("KINEMO_HOME")) / "scene.wmf").string();
    HDC recording = CreateMetaFileA(path.c_str());
    draw_scene(recording, source_.dc());
    HMETAFILE written = CloseMetaFile(recording);
    ASSERT_NE(written, nullptr);
    ASSERT_TRUE(std::filesystem::exists(path));

    // A null buffer asks only for the size, and the second call fills a buffer of exactly that
    // size.
    UINT size = GetMetaFileBitsEx(written, 0, nullptr);
    std::vector<uint8_t> bytes(size);
    ASSERT_EQ(GetMetaFileBitsEx(written, size, bytes.data()), size);
    EXPECT_EQ(std::filesystem::file_size(path), size);
    // Reads a 16-bit little-endian value at a byte offset; the caller keeps at + 1 inside the
    // buffer.
    auto word = [&](size_t at) { return unsigned(bytes[at] | bytes[at + 1] << 8); };
    EXPECT_EQ(word(0), 2u);     // a disk metafile
    EXPECT_EQ(word(2), 9u);     // header words
    EXPECT_EQ(word(4), 0x300u); // version
    // The length is stored in 16-bit words, split into a low and a high half, hence the halved
    // byte count.
    EXPECT_EQ(word(6) | word(8) << 16, size / 2);
    EXPECT_GE(word(10), 3u); // objects in use at once: pen, brush and font at least
    // Records chain up to META_EOF at the very end.
    size_t at = 18, records = 0;
    unsigned last = 0xFFFF;
    while (at + 6 <= size) {
        unsigned words = word(at) | word(at + 2) << 16;
        last = word(at + 4);
        // A record holds at least its two size words and the function word. The check also
        // guarantees that the walk moves forward, as a size of zero would loop for ever.
        ASSERT_GE(words, 3u);
        at += 2 * size_t(words);
        ++records;
    }
    // Landing exactly on the end shows that no record overruns the data and that nothing follows
    // the last one.
    EXPECT_EQ(at, size);
    EXPECT_EQ(last, 0u);
    EXPECT_GT(records, 40u);

    // This reads the file back, so what is played below comes from the disk and not from the
    // handle that CloseMetaFile returned.
    HMETAFILE read = GetMetaFileA(path.c_str());
    ASSERT_NE(read, nullptr);
    Canvas direct(180, 140), replayed(180, 140);
    draw_scene(direct.dc(), source_.dc());
    ASSERT_TRUE(PlayMetaFile(replayed.dc(), read));
    EXPECT_EQ(direct.snapshot(), replayed.snapshot());
    DeleteMetaFile(read);
    DeleteMetaFile(written);
}

// A handmade metafile: header, SETBKCOLOR-free rectangle with a created brush, EOF.
std::vector<uint8_t> tiny_metafile()
{
    std::vector<uint16_t> w = {
        1, 9, 0x300,  0, 0,      1, 7, 0, 0, // header; size and max record patched below
        7, 0, 0x02FC, 0, 0x00FF, 0, 0,       // CREATEBRUSHINDIRECT solid RGB(255,0,0)
        4, 0, 0x012D, 0,                     // SELECTOBJECT 0
        7, 0, 0x041B, 6, 8,      3, 2,       // RECTANGLE bottom 6 right 8 top 3 left 2
        3, 0, 0x0000,                        // EOF
    };
    // The table has 9 + 7 + 4 + 7 + 3 = 30 words, which fit the low half of the size field; the
    // high half stays 0. The largest record, 7 words, already stands in the table. A changed
    // record needs its own size word adjusted by hand.
    w[3] = static_cast<uint16_t>(w.size());
    std::vector<uint8_t> bytes;
    for (uint16_t v : w) {
        // The low byte goes first whatever the byte order of the host.
        bytes.push_back(uint8_t(v));
        bytes.push_back(uint8_t(v >> 8));
    }
    return bytes;
}

TEST_F(Metafiles, HandmadeRecordsPlayAsDocumented)
{
    std::vector<uint8_t> bytes = tiny_metafile();
    HMETAFILE metafile = SetMetaFileBitsEx(UINT(bytes.size()), bytes.data());
    ASSERT_NE(metafile, nullptr);
    Canvas canvas(10, 8);
    ASSERT_TRUE(PlayMetaFile(canvas.dc(), metafile));
    // The rectangle leaves out its right and bottom edges and so covers columns 2 to 7 and rows 3
    // to 5. The picture marks only black, the outline from the DC's default pen; the red inside
    // shows as dots and is checked separately below.
    EXPECT_EQ(canvas.picture(RGB(0, 0, 0)), "..........\n"
                                            "..........\n"
                                            "..........\n"
                                            "..######..\n"
                                            "..#....#..\n"
                                            "..######..\n"
                                            "..........\n"
                                            "..........\n");
    EXPECT_EQ(canvas.at(3, 4), RGB(255, 0, 0));
    DeleteMetaFile(metafile);
}

TEST_F(Metafiles, DamagedMetafilesAreRefusedOrPlayOnlyWhatIsWhole)
{
    std::vector<uint8_t> good = tiny_metafile();
    // Every truncation: never a crash, and no end record means no metafile.
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_EQ(SetMetaFileBitsEx(UINT(n), good.data()), nullptr) << n;
    // A record size running past the end.
    std::vector<uint8_t> bad = good;
    // Bytes 18 and 19 are the low size word of the first record. It now claims 0x7FFF words, or
    // 65534 bytes, in a file of 60.
    bad[18] = 0xFF;
    bad[19] = 0x7F;
    EXPECT_EQ(SetMetaFileBitsEx(UINT(bad.size()), bad.data()), nullptr);
    // A record too short for its function is skipped; the records around it still play.
    std::vector<uint8_t> shortened(good.begin(), good.begin() + 40);       // header, brush, select
    // The 40 bytes kept are the 18 of the header, 14 of the brush and 8 of the selection. The
    // header still gives 30 words although the data now has 41, and loading is expected to succeed
    // all the same. Each size here matches its record's bytes, so only the parameter counts of the
    // first two are too small.
    shortened.insert(shortened.end(), {4, 0, 0, 0, 0x1B, 0x04, 6, 0,       // RECTANGLE, 1 parameter
                                       4, 0, 0, 0, 0x1F, 0x04, 1, 0,       // SETPIXEL, 1 parameter
                                       5, 0, 0, 0, 0x14, 0x02, 2, 0, 0, 0, // MOVETO y 2 x 0
                                       5, 0, 0, 0, 0x13, 0x02, 2, 0, 9, 0, // LINETO y 2 x 9
                                       3, 0, 0, 0, 0,    0});              // EOF
    HMETAFILE partial = SetMetaFileBitsEx(UINT(shortened.size()), shortened.data());
    ASSERT_NE(partial, nullptr);
    Canvas canvas(10, 8);
    EXPECT_TRUE(PlayMetaFile(canvas.dc(), partial));
    // The line runs from x 0 to x 9 without its end point, which leaves nine black pixels. A
    // rectangle or pixel drawn from the short records would spoil the picture.
    EXPECT_EQ(canvas.picture(RGB(0, 0, 0)), "..........\n"
                                            "..........\n"
                                            "#########.\n"
                                            "..........\n"
                                            "..........\n"
                                            "..........\n"
                                            "..........\n"
                                            "..........\n");
    DeleteMetaFile(partial);
    // Wrong header.
    bad = good;
    // The header length becomes 8 words instead of 9.
    bad[2] = 8;
    EXPECT_EQ(SetMetaFileBitsEx(UINT(bad.size()), bad.data()), nullptr);
    EXPECT_EQ(GetMetaFileA("/nonexistent/none.wmf"), nullptr);
}

} // namespace

namespace {

// The frame of a picture of width × height pixels at 96 DPI, in 0.01 mm, right and bottom
// inclusive.
RECT frame_of(int width, int height)
{
    // A pixel is 2540 / 96 hundredths of a millimetre, and a remainder of 48 or more rounds up.
    // For 180 pixels, 179 * 2540 / 96 leaves 4, giving 4736; for 140, 139 * 2540 / 96 leaves 68,
    // giving 3678. The last pixel is counted as inclusive, hence the minus one.
    return RECT{0, 0, (width - 1) * 2540 / 96 + ((width - 1) * 2540 % 96 >= 48 ? 1 : 0),
                (height - 1) * 2540 / 96 + ((height - 1) * 2540 % 96 >= 48 ? 1 : 0)};
}

TEST_F(Metafiles, EnhancedReplayGivesThePixelsOfDrawingDirectly)
{
    Canvas direct(180, 140);
    draw_scene(direct.dc(), source_.dc());

    // The frame has the size of the canvas and of the target rectangle below, so playback neither
    // stretches nor shrinks and pixels can be compared one to one.
    RECT frame = frame_of(180, 140);
    HDC screen = GetDC(nullptr);
    // The literal's own terminator supplies the second closing zero of the description. The screen
    // DC serves only as the reference for creating the recording and is released straight after.
    HDC recording = CreateEnhMetaFileA(screen, nullptr, &frame, "Kinemo\0Scene\0");
    ReleaseDC(nullptr, screen);
    ASSERT_NE(recording, nullptr);
    draw_scene(recording, source_.dc());
    HENHMETAFILE metafile = CloseEnhMetaFile(recording);
    ASSERT_NE(metafile, nullptr);

    ENHMETAHEADER header{};
    ASSERT_EQ(GetEnhMetaFileHeader(metafile, sizeof(header), &header), sizeof(header));
    EXPECT_EQ(header.iType, 1u);
    EXPECT_EQ(header.dSignature, DWORD(ENHMETA_SIGNATURE));
    EXPECT_EQ(header.nBytes, GetEnhMetaFileBits(metafile, 0, nullptr));
    // Handle 0 stands for the metafile itself, so a pen, a brush and a font in use together make
    // at least four.
    EXPECT_GE(header.nHandles, 4);
    EXPECT_EQ(header.rclFrame.right, frame.right);
    EXPECT_EQ(header.nDescription, 14u); // "Kinemo", a zero, "Scene", two zeros

    Canvas replayed(180, 140);
    RECT target{0, 0, 180, 140};
    ASSERT_TRUE(PlayEnhMetaFile(replayed.dc(), metafile, &target));
    int different = 0;
    for (int y = 0; y < 140; ++y)
        for (int x = 0; x < 180; ++x)
            different += direct.at(x, y) != replayed.at(x, y);
    EXPECT_EQ(different, 0);

    // Records chain to EMR_EOF, every size a multiple of four.
    std::vector<uint8_t> bytes(header.nBytes);
    GetEnhMetaFileBits(metafile, UINT(bytes.size()), bytes.data());
    // The walk starts at 0 because the header is itself a record, which is also counted in
    // nRecords.
    size_t at = 0;
    uint32_t type = 0, records = 0;
    while (at + 8 <= bytes.size()) {
        uint32_t size;
        std::memcpy(&type, &bytes[at], 4);
        std::memcpy(&size, &bytes[at + 4], 4);
        ASSERT_EQ(size % 4, 0u);
        // Type and size alone take eight bytes; a smaller size would be malformed, and a size of
        // zero would keep the loop in place.
        ASSERT_GE(size, 8u);
        at += size;
        ++records;
    }
    EXPECT_EQ(at, bytes.size());
    EXPECT_EQ(type, 14u);
    EXPECT_EQ(records, header.nRecords);
    DeleteEnhMetaFile(metafile);
}

TEST_F(Metafiles, EnhancedPlaybackMapsTheFrameOntoTheRectangle)
{
    RECT frame = frame_of(100, 50);
    HDC recording = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
    SelectObject(recording, GetStockObject(BLACK_BRUSH));
    // Without a pen only the fill is drawn, so the pixels at the edges below depend on the mapping
    // and not on a scaled outline.
    SelectObject(recording, GetStockObject(NULL_PEN));
    Rectangle(recording, 10, 10, 51, 31);
    HENHMETAFILE metafile = CloseEnhMetaFile(recording);
    ASSERT_NE(metafile, nullptr);
    Canvas canvas(220, 120);
    // The 100 × 50 pixel frame spreads over 200 × 100, so a coordinate v lands on 2 * v + 10: 10
    // becomes 30 and 51 becomes 112.
    RECT target{10, 10, 210, 110}; // twice the size, moved by 10
    ASSERT_TRUE(PlayEnhMetaFile(canvas.dc(), metafile, &target));
    // The corners map to (30, 30) and (112, 72); without a pen the fill stops one short.
    EXPECT_EQ(canvas.at(30, 30), RGB(0, 0, 0));
    EXPECT_EQ(canvas.at(110, 70), RGB(0, 0, 0));
    EXPECT_EQ(canvas.at(111, 70), RGB(255, 255, 255));
    EXPECT_EQ(canvas.at(110, 71), RGB(255, 255, 255));
    EXPECT_EQ(canvas.at(29, 29), RGB(255, 255, 255));
    DeleteEnhMetaFile(metafile);
}

TEST_F(Metafiles, DamagedEnhancedMetafilesAreRefusedWithoutHarm)
{
    // With no frame given, the metafile takes its frame from the extent of what is drawn.
    HDC recording = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    draw_scene(recording, source_.dc());
    HENHMETAFILE metafile = CloseEnhMetaFile(recording);
    std::vector<uint8_t> bytes(GetEnhMetaFileBits(metafile, 0, nullptr));
    GetEnhMetaFileBits(metafile, UINT(bytes.size()), bytes.data());
    DeleteEnhMetaFile(metafile);
    // The bound keeps at least one byte missing from each cut, so none of them is the whole file.
    for (size_t n = 0; n + 1 < bytes.size(); n += 7) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(n));
        // The header's own byte count says more than there is.
        EXPECT_EQ(SetEnhMetaFileBits(UINT(cut.size()), cut.data()), nullptr) << n;
    }
    // Flipped bytes: refused or played, never a crash.
    Canvas canvas(180, 140);
    RECT target{0, 0, 180, 140};
    // A step of 13 is one more than a multiple of four, so the flips take turns over the four byte
    // positions of the 32-bit fields.
    for (size_t at = 0; at < bytes.size(); at += 13) {
        std::vector<uint8_t> flipped = bytes;
        // XOR with a nonzero value is certain to change the byte.
        flipped[at] ^= 0xA5;
        if (HENHMETAFILE damaged = SetEnhMetaFileBits(UINT(flipped.size()), flipped.data())) {
            // The result is ignored because a damaged file may also fail to play. The canvas is
            // shared by the passes and its pixels are not checked.
            PlayEnhMetaFile(canvas.dc(), damaged, &target);
            DeleteEnhMetaFile(damaged);
        }
    }
}

} // namespace

// An enhanced metafile whose header gives extreme frame and device sizes plays (or refuses to)
// without its arithmetic overflowing.
TEST(EnhancedMetafiles, ExtremeHeaderSizesPlayWithoutOverflow)
{
    HDC recorder = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(recorder, nullptr);
    Rectangle(recorder, 1, 1, 6, 6);
    HENHMETAFILE recorded = CloseEnhMetaFile(recorder);
    ASSERT_NE(recorded, nullptr);
    std::vector<BYTE> bytes(GetEnhMetaFileBits(recorded, 0, nullptr));
    GetEnhMetaFileBits(recorded, static_cast<UINT>(bytes.size()), bytes.data());
    DeleteEnhMetaFile(recorded);
    ENHMETAHEADER header;
    std::memcpy(&header, bytes.data(), sizeof header);
    // The frame is 2^32 - 1 units wide and high, which does not fit a signed 32-bit difference.
    // Together with a device of INT_MAX pixels on a single millimetre, this pushes the scaling of
    // playback to its limits. Only the header is overwritten; the records after it stay as
    // recorded.
    header.rclFrame = RECTL{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
    header.szlDevice = SIZEL{INT_MAX, INT_MAX};
    header.szlMillimeters = SIZEL{1, 1};
    header.szlMicrometers = SIZEL{1, 1};
    std::memcpy(bytes.data(), &header, sizeof header);
    HENHMETAFILE extreme = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
    // Loading must succeed, or the playback arithmetic would not be reached at all.
    ASSERT_NE(extreme, nullptr);
    gdi_test::Canvas canvas(8, 8);
    RECT into{0, 0, 8, 8};
    // Either result is accepted, as the test only requires that the call comes back.
    PlayEnhMetaFile(canvas.dc(), extreme, &into);
    DeleteEnhMetaFile(extreme);
}

// Enhanced metafiles that once made playback allocate gigabytes, overflow or run for minutes:
// each is read and played into a small canvas, and the canvas's DC stays usable.
TEST(EnhancedMetafiles, OnceHarmfulFilesPlayHarmlessly)
{
    // The folder is found through the source path given at compile time, so that path must still
    // be valid from where the test runs.
    std::filesystem::path folder = std::filesystem::path(__FILE__).parent_path() / "found";
    int played = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".emf")
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // The stream buffer iterators take the bytes raw, without skipping whitespace. The extra
        // parentheses keep the line from being parsed as a function declaration.
        std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty()) << entry.path();
        HENHMETAFILE metafile = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
        ASSERT_NE(metafile, nullptr) << entry.path();
        gdi_test::Canvas canvas(48, 48);
        RECT into{2, 3, 45, 40};
        PlayEnhMetaFile(canvas.dc(), metafile, &into);
        DeleteEnhMetaFile(metafile);
        RECT box{};
        // Whether the picture played is left open, but ERROR here would mean that playback left
        // the DC unusable.
        EXPECT_NE(GetClipBox(canvas.dc(), &box), ERROR) << entry.path();
        ++played;
    }
    // The count stops the test from passing on a folder without samples, and it has to change
    // whenever an .emf file is added or removed.
    EXPECT_EQ(played, 5);
}
