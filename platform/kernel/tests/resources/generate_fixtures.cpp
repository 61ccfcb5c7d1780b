// Writes the files the test modules' resource scripts name, at build time: a computed table for
// a custom resource type, an icon, a cursor and a bitmap. The tests recompute what they expect.
//   generate_fixtures <folder>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

namespace {

class Bytes
{
  public:
    void U8(uint32_t value) { data.push_back(static_cast<uint8_t>(value)); }
    void u16(uint32_t value)
    {
        U8(value & 0xFF);
        U8(value >> 8);
    }
    void u32(uint32_t value)
    {
        u16(value & 0xFFFF);
        u16(value >> 16);
    }
    std::vector<uint8_t> data;
};

// A 1-bit DIB as icons and cursors hold it: the height counts the image and its mask.
std::vector<uint8_t> MonochromeImage(uint32_t size)
{
    Bytes image;
    uint32_t rowBytes = ((size + 31) / 32) * 4;
    image.u32(40);
    image.u32(size);
    image.u32(2 * size);
    image.u16(1);
    image.u16(1);
    image.u32(0);
    image.u32(2 * rowBytes * size);
    image.u32(0);
    image.u32(0);
    image.u32(2);
    image.u32(0);
    image.u32(0x00000000); // palette: black, white
    image.u32(0x00FFFFFF);
    for (uint32_t row = 0; row < size; ++row) { // image: stripes
        for (uint32_t k = 0; k < rowBytes; ++k)
            image.U8(row % 2 ? 0xAA : 0x55);
    }
    for (uint32_t row = 0; row < size; ++row) { // mask: all opaque
        for (uint32_t k = 0; k < rowBytes; ++k)
            image.U8(0);
    }
    return image.data;
}

// An .ico (type 1) or .cur (type 2) file of the given images.
std::vector<uint8_t> IconFile(uint32_t type, const std::vector<uint32_t>& sizes, uint32_t hotX,
                              uint32_t hotY)
{
    Bytes file;
    file.u16(0);
    file.u16(type);
    file.u16(static_cast<uint32_t>(sizes.size()));
    uint32_t offset = 6 + 16 * static_cast<uint32_t>(sizes.size());
    std::vector<std::vector<uint8_t>> images;
    for (uint32_t size : sizes) {
        images.push_back(MonochromeImage(size));
        file.U8(size);
        file.U8(size);
        file.U8(2);
        file.U8(0);
        file.u16(type == 1 ? 1 : hotX);
        file.u16(type == 1 ? 1 : hotY);
        file.u32(static_cast<uint32_t>(images.back().size()));
        file.u32(offset);
        offset += static_cast<uint32_t>(images.back().size());
    }
    for (const auto& image : images)
        file.data.insert(file.data.end(), image.begin(), image.end());
    return file.data;
}

std::vector<uint8_t> BitmapFile()
{
    // 2 x 2, 24 bits, rows of 8 bytes, bottom-up.
    Bytes file;
    uint32_t bitsSize = 2 * 8;
    file.U8('B');
    file.U8('M');
    file.u32(14 + 40 + bitsSize);
    file.u32(0);
    file.u32(14 + 40);
    file.u32(40);
    file.u32(2);
    file.u32(2);
    file.u16(1);
    file.u16(24);
    file.u32(0);
    file.u32(bitsSize);
    file.u32(2835);
    file.u32(2835);
    file.u32(0);
    file.u32(0);
    const uint8_t pixels[2][8] = {{0, 0, 255, 0, 255, 0, 0, 0}, {255, 0, 0, 255, 255, 255, 0, 0}};
    for (const auto& row : pixels) {
        for (uint8_t byte : row)
            file.U8(byte);
    }
    return file.data;
}

std::vector<uint8_t> Table()
{
    std::vector<uint8_t> table(256);
    for (uint32_t i = 0; i < table.size(); ++i)
        table[i] = static_cast<uint8_t>(i * 37 + 11);
    return table;
}

bool Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: generate_fixtures <folder>\n";
        return 2;
    }
    std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    bool ok = Write(folder / "table.bin", Table()) &&
              Write(folder / "icon.ico", IconFile(1, {16, 32}, 0, 0)) &&
              Write(folder / "pointer.cur", IconFile(2, {32}, 5, 7)) &&
              Write(folder / "picture.bmp", BitmapFile());
    if (!ok) {
        std::cerr << "generate_fixtures: cannot write into " << folder.string() << "\n";
        return 1;
    }
    return 0;
}
