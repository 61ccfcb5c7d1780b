// The MPEG-1 reader on any bytes: the decoder straight on the bytes (demultiplexer, start-code
// units, every layer of the video syntax), and the format object through a file as the program
// reads one. An input may start as a system stream or as a video elementary stream; the first
// byte picks a prefix that makes either form likely. Limits are low, so that no input can ask
// for much memory; every input must end with a code, and once the frames are deleted no Palisk
// block may be left behind.
// Links: kinemo_formats kinemo_mpeg1
#include <formats/import_options.h>
#include <formats/mpeg_format.h>

#include <model/frame_set.h>

#include <mpeg1/decoder.h>
#include <mpeg1/stream.h>
#include <mpeg1/vlc.h>

#include "fuzz_input_file.h"

#include <palisk.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const std::string* g_path = nullptr;

mpeg1::DecoderLimits Limits()
{
    mpeg1::DecoderLimits limits;
    limits.maxPixels = 1u << 16;
    limits.maxFrames = 32;
    limits.maxUnitBytes = 1u << 16;
    return limits;
}

// A pack header and a video packet header, or a 32 x 32 sequence header, before the input.
std::vector<uint8_t> WithPrefix(const uint8_t* data, size_t size)
{
    static const uint8_t kSystem[] = {0, 0, 1, 0xBA, 0x21, 0, 1, 0, 1, 0x80, 0, 1};
    static const uint8_t kElementary[] = {0,    0,    1,    0xB3, 0x02, 0x00,
                                          0x20, 0x13, 0xFF, 0xFF, 0xE0, 0x18};
    std::vector<uint8_t> bytes;
    if (size > 0 && data[0] % 3 == 1)
        bytes.assign(kSystem, kSystem + sizeof kSystem);
    else if (size > 0 && data[0] % 3 == 2)
        bytes.assign(kElementary, kElementary + sizeof kElementary);
    if (size > 0)
        bytes.insert(bytes.end(), data + 1, data + size);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_path = &fuzz_support::StartInputFile("mpeg", ".mpg");
    SetImportOptionsChooser([](ImportSource, int count, const char*, ImportOptions* options) {
        *options = ImportOptions{1, count, 1, false};
        return true;
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const mpeg1::VlcTables tables;
    const std::vector<uint8_t> bytes = WithPrefix(data, size);
    {
        mpeg1::CMpeg1Decoder decoder(tables, Limits());
        mpeg1::MemorySource source(bytes.data(), bytes.size());
        int count = 0;
        decoder.CountPictures(&source, &count);
        source.Rewind();
        std::vector<uint8_t> bgr;
        int delivered = 0;
        decoder.Decode(&source, [&](const mpeg1::DecodedPicture& picture, bool*) {
            if (picture.y.width <= 0 || picture.y.height <= 0 || ++delivered > 32)
                std::abort();
            bgr.resize(size_t(picture.y.width) * size_t(picture.y.height) * 3);
            mpeg1::ConvertToBgr(picture, bgr.data(), picture.y.width * 3);
            return VE_SUCCESS;
        });
    }

    fuzz_support::WriteInputFile(*g_path, bytes.data(), bytes.size());
    const int before = fuzz_support::LiveBlocks();
    {
        CFrameSet frames;
        {
            CMpegFormat format;
            format.SetLimits(Limits());
            const StreamMode mode =
                size % 2 ? StreamMode::ReadingFirstFrame : StreamMode::ReadingKeepTotals;
            if (format.Open(g_path->c_str(), &frames, mode, nullptr) != VE_SUCCESS)
                std::abort();
            int depth = 0;
            format.Read(&depth);
            format.Finish();
        }
        if (frames.GetFrameCount() > 32)
            std::abort();
        frames.DeleteAllFrames();
    }
    if (fuzz_support::LiveBlocks() != before)
        std::abort();
    return 0;
}
