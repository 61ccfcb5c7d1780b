#pragma once
// What the format tests share: a fresh folder per test for the files they write, byte files
// in and out, Palisk started and its live blocks counted, the shared sample folder, and a small
// PNG builder (chunks with their real CRC, data deflated by zlib) for hand-made fixtures.

#include <palisk_test.h>
#include <test_dibs.h>

#include <gtest/gtest.h>
#include <windows.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace formats_test {

using Bytes = std::vector<uint8_t>;

// A folder of its own under the test run's temporary folder, removed afterwards.
class TempFolder
{
  public:
    TempFolder()
    {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("kinemo-formats-") + (info ? info->test_suite_name() : "") +
                           "-" + (info ? info->name() : "") + "-" +
                           std::to_string(std::random_device{}());
        for (char& c : name) {
            if (c == '/')
                c = '_';
        }
        m_path = std::filesystem::temp_directory_path() / name;
        std::filesystem::create_directories(m_path);
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    std::string File(const std::string& name) const { return (m_path / name).string(); }

  private:
    std::filesystem::path m_path;
};

inline void WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline Bytes ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The shared sample folder, or empty when it is not there.
inline std::string TestData(const std::string& relative)
{
    const char* root = std::getenv("KINEMO_TESTDATA");
    if (root == nullptr || *root == '\0')
        return {};
    std::filesystem::path path = std::filesystem::path(root) / relative;
    return std::filesystem::exists(path) ? path.string() : std::string();
}

// Runs a peer program with its arguments (each quoted for the platform's own splitting, no
// shell), waits up to two minutes and answers its exit code (0xFFFFFFFF when it cannot start).
inline DWORD RunProgram(const std::vector<std::string>& arguments)
{
    std::string line;
    for (const std::string& argument : arguments)
        line += (line.empty() ? "\"" : " \"") + argument + "\"";
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr,
                        &process))
        return 0xFFFFFFFF;
    WaitForSingleObject(process.hProcess, 120000);
    DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

inline Bytes RandomBytes(size_t count, uint32_t seed)
{
    std::mt19937 generator(seed);
    Bytes bytes(count);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(generator());
    return bytes;
}

// Counts the Palisk blocks a test leaves behind.
using PaliskTest = test_dibs::PaliskTest;

// ---------------------------------------------------------------------------------------------
// PNG fixtures

inline void AppendBE32(Bytes& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 24));
    out.push_back(static_cast<uint8_t>(value >> 16));
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

inline uint32_t ReadBE32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

inline const Bytes kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// One chunk: length, type, data and the CRC of type and data (or the CRC given).
inline Bytes Chunk(const char* type, const Bytes& data, const uint32_t* crcOverride = nullptr)
{
    Bytes out;
    AppendBE32(out, static_cast<uint32_t>(data.size()));
    Bytes covered(type, type + 4);
    covered.insert(covered.end(), data.begin(), data.end());
    out.insert(out.end(), covered.begin(), covered.end());
    uint32_t crc = static_cast<uint32_t>(::crc32(0, covered.data(), uInt(covered.size())));
    AppendBE32(out, crcOverride ? *crcOverride : crc);
    return out;
}

inline Bytes Ihdr(uint32_t width, uint32_t height, uint8_t depth, uint8_t colourType,
                  uint8_t interlace = 0, uint8_t compression = 0, uint8_t filter = 0)
{
    Bytes data;
    AppendBE32(data, width);
    AppendBE32(data, height);
    data.push_back(depth);
    data.push_back(colourType);
    data.push_back(compression);
    data.push_back(filter);
    data.push_back(interlace);
    return Chunk("IHDR", data);
}

inline Bytes Deflate(const Bytes& raw)
{
    uLongf size = compressBound(uLong(raw.size()));
    Bytes out(size);
    compress2(out.data(), &size, raw.data(), uLong(raw.size()), 9);
    out.resize(size);
    return out;
}

inline Bytes Inflate(const Bytes& compressed, size_t expected)
{
    Bytes out(expected + 1);
    uLongf size = uLongf(out.size());
    if (uncompress(out.data(), &size, compressed.data(), uLong(compressed.size())) != Z_OK)
        return {};
    out.resize(size);
    return out;
}

inline Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A whole file: signature, IHDR, the chunks between, one IDAT of the raw scan lines, IEND.
inline Bytes SimplePng(const Bytes& ihdr, const Bytes& between, const Bytes& rawRows)
{
    return Concat(
        {kPngSignature, ihdr, between, Chunk("IDAT", Deflate(rawRows)), Chunk("IEND", {})});
}

// The chunks of a PNG file: type and data, in file order.
struct ParsedChunk
{
    std::string type;
    Bytes data;
    uint32_t crc;
};

inline std::vector<ParsedChunk> ParseChunks(const Bytes& file)
{
    std::vector<ParsedChunk> chunks;
    size_t at = 8;
    while (at + 12 <= file.size()) {
        uint32_t length = ReadBE32(&file[at]);
        if (at + 12 + length > file.size())
            break;
        ParsedChunk chunk;
        chunk.type.assign(reinterpret_cast<const char*>(&file[at + 4]), 4);
        chunk.data.assign(file.begin() + at + 8, file.begin() + at + 8 + length);
        chunk.crc = ReadBE32(&file[at + 8 + length]);
        chunks.push_back(chunk);
        at += 12 + length;
    }
    return chunks;
}

} // namespace formats_test
