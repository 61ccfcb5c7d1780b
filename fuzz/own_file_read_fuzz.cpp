// The own animation file reader on any bytes, in memory, both as a full read and as the
// first-frame read. Each input is read as it is and once more with every chunk's CRC made
// right, so that mutations reach the fields behind the checksums. Every input must end with a
// code and an empty target on failure, and once the frames are deleted no Palisk block may be
// left behind.
#include <formats/own_animation_format.h>

#include <model/frame_set.h>

#include "fuzz_input_file.h"

#include <palisk.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

// Links: kinemo_formats z

namespace {

uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The chunks after the 16-byte header, each CRC recomputed where the chunk is whole.
std::vector<uint8_t> WithRightCrcs(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    size_t at = 16;
    while (at + 8 <= bytes.size()) {
        const uint64_t length = Le32(&bytes[at + 4]);
        if (at + 12 + length > bytes.size())
            break;
        const uint32_t crc =
            static_cast<uint32_t>(crc32_z(crc32(0L, &bytes[at], 4), &bytes[at + 8], length));
        for (int i = 0; i < 4; ++i)
            bytes[at + 8 + length + i] = uint8_t(crc >> (8 * i));
        at += 12 + length;
    }
    return bytes;
}

void ReadBoth(const uint8_t* data, size_t size)
{
    for (BOOL firstFrameOnly : {FALSE, TRUE}) {
        CFrameSet frames;
        const VeloqErrorCode code = ReadOwnAnimation(&frames, data, size, nullptr, firstFrameOnly);
        if (code != VE_SUCCESS && frames.GetFrameCount() != 0)
            std::abort();
        if (frames.GetFrameCount() > (firstFrameOnly ? 1 : CFrameSet::kFrameLimit))
            std::abort();
        frames.DeleteAllFrames();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    PLK_Initialize(0, 1, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int before = fuzz_support::LiveBlocks();
    ReadBoth(data, size);
    const std::vector<uint8_t> fixed = WithRightCrcs(data, size);
    ReadBoth(fixed.data(), fixed.size());
    if (fuzz_support::LiveBlocks() != before)
        std::abort();
    return 0;
}
