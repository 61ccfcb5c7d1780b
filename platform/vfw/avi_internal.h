#pragma once
// The objects behind the room's handles: a file read into its stream list and sample indexes, or
// a file being written; streams of either; get-frame objects with their decoder.

#include <vfw.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kinemo::vfw {

// What a reader accepts at most.
constexpr uint32_t kMaxStreams = 64;
constexpr uint32_t kMaxDimension = 32768;
constexpr uint64_t kMaxPixels = uint64_t(1) << 26;
constexpr uint32_t kMaxSamples = 10'000'000;
// A written file stays below this (RIFF AVI 1.0 sizes and idx1 offsets are 32-bit).
constexpr uint64_t kMaxWrittenBytes = uint64_t(1) << 30;

struct Sample
{
    uint64_t offset = 0; // of the data, from the start of the file
    uint32_t size = 0;
    bool key = false;
};

struct StreamData
{
    AVISTREAMINFOA info{};
    std::vector<uint8_t> format; // strf
    std::vector<Sample> samples;
    bool indexed = false;
};

// Reads the RIFF structure of an AVI file (RIFF AVI and its AVIX pieces) through readAt, every
// size checked against its parent and the file. AVIERR_OK, AVIERR_FILEREAD, AVIERR_BADFORMAT.
class ByteSource
{
  public:
    virtual ~ByteSource() = default;
    virtual uint64_t Size() const = 0;
    // All count bytes at offset, or false.
    virtual bool ReadAt(uint64_t offset, void* buffer, uint32_t count) = 0;
};
struct AviContents
{
    uint32_t microSecPerFrame = 0;
    uint32_t flags = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<StreamData> streams;
};
HRESULT ReadAviContents(ByteSource& source, AviContents* contents);

class FileSource;
class AviWriter;
class Encoder;

} // namespace kinemo::vfw

struct KinemoAviFile
{
    std::atomic<long> references{1};
    std::string path;
    bool writing = false;
    AVIFILEINFOA info{};
    std::unique_ptr<kinemo::vfw::FileSource> source;
    kinemo::vfw::AviContents contents;
    std::unique_ptr<kinemo::vfw::AviWriter> writer;
    ~KinemoAviFile();
};

struct KinemoAviStream
{
    enum class Kind
    {
        Read,
        Write,
        Compressed,
    };
    std::atomic<long> references{1};
    Kind kind = Kind::Read;
    KinemoAviFile* file = nullptr; // one reference held
    int index = 0;
    // Compressed: the stream written into (one reference held) and the encoder.
    KinemoAviStream* target = nullptr;
    AVICOMPRESSOPTIONS options{};
    std::vector<uint8_t> inputFormat;
    std::unique_ptr<kinemo::vfw::Encoder> encoder;
    long written = 0;
    ~KinemoAviStream();
};
