// LoadBitmapA from a resource-only module written by the test, field by field.
#include <filesystem>
#include <fstream>

#include "canvas.h"

namespace {

void put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// The project's resource container with one resource: 32-byte header, one 20-byte entry, data.
std::string write_module(const char* file, uint32_t type, uint32_t name,
                         const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> out;
    for (char c : std::string("KRES\r\n\x1a\n"))
        out.push_back(uint8_t(c));
    put16(out, 1);
    put16(out, 32);
    put32(out, 1);
    put32(out, 52);
    put32(out, 0);
    put32(out, 0); // container size, patched below
    put32(out, 0);
    put32(out, type);
    put32(out, name);
    put16(out, 0x0409);
    put16(out, 0);
    put32(out, 52);
    put32(out, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    while (out.size() % 4)
        out.push_back(0);
    for (int k = 0; k < 4; ++k)
        out[24 + size_t(k)] = uint8_t(out.size() >> (8 * k));
    std::string path = (std::filesystem::path(std::getenv("KINEMO_HOME")) / file).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    return path;
}

// A 3 × 2 24-bit packed DIB, bottom-up: the bottom row first, rows padded to 12 bytes.
std::vector<uint8_t> picture()
{
    std::vector<uint8_t> dib;
    put32(dib, 40);
    put32(dib, 3);
    put32(dib, 2);
    put16(dib, 1);
    put16(dib, 24);
    for (int i = 0; i < 6; ++i)
        put32(dib, 0);
    const uint8_t rows[2][12] = {{0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0},        // bottom
                                 {255, 255, 255, 0, 0, 0, 128, 128, 128, 0, 0, 0}}; // top
    for (const auto& row : rows)
        dib.insert(dib.end(), row, row + 12);
    return dib;
}

TEST(LoadBitmap, ReadsTheModulesBitmapResource)
{
    std::string path = write_module("pictures.kres", 2, 7, picture());
    HMODULE module = LoadLibraryA(path.c_str());
    ASSERT_NE(module, nullptr);
    HBITMAP bitmap = LoadBitmapA(module, MAKEINTRESOURCEA(7));
    ASSERT_NE(bitmap, nullptr);
    BITMAP bm{};
    GetObjectA(bitmap, sizeof(bm), &bm);
    EXPECT_EQ(bm.bmWidth, 3);
    EXPECT_EQ(bm.bmHeight, 2);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 2, 0), RGB(128, 128, 128));
    EXPECT_EQ(GetPixel(dc, 0, 1), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(dc, 2, 1), RGB(0, 0, 255));
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
    EXPECT_EQ(LoadBitmapA(module, MAKEINTRESOURCEA(8)), nullptr);
    EXPECT_EQ(LoadBitmapA(nullptr, MAKEINTRESOURCEA(7)), nullptr);
    FreeLibrary(module);
}

TEST(LoadBitmap, TruncatedPicturesAreRefused)
{
    std::vector<uint8_t> whole = picture();
    for (size_t n : {size_t(0), size_t(12), size_t(40), whole.size() - 1}) {
        std::vector<uint8_t> part(whole.begin(), whole.begin() + long(n));
        std::string path = write_module(("cut" + std::to_string(n) + ".kres").c_str(), 2, 7, part);
        HMODULE module = LoadLibraryA(path.c_str());
        ASSERT_NE(module, nullptr) << n;
        EXPECT_EQ(LoadBitmapA(module, MAKEINTRESOURCEA(7)), nullptr) << n;
        FreeLibrary(module);
    }
}

} // namespace
