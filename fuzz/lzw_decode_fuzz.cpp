// The GIF code-stream decoder on any bytes: the first byte gives the code size, the next two
// the output's capacity and the next four the image's width and height; the rest is the code
// stream. The output is a heap block of exactly that capacity, so that a write past it is
// caught by AddressSanitizer.
#include <formats/lzw_codec.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 7)
        return 0;
    const int codeSize = 2 + data[0] % 10;
    const uint32_t capacity = uint32_t(data[1]) | uint32_t(data[2]) << 8;
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = 1 + (data[3] | data[4] << 8) % 300;
    header.biHeight = 1 + (data[5] | data[6] << 8) % 300;
    header.biPlanes = 1;
    header.biBitCount = 8;

    CLzwCodec codec;
    if (data[0] & 0x80)
        codec.SetImage(&header);
    if (codec.SetCodeSize(codeSize) != VE_SUCCESS || codec.Reset() != VE_SUCCESS)
        std::abort();
    std::vector<BYTE> output(capacity);
    uint32_t produced = 0;
    VeloqErrorCode code = codec.Decode(data + 7, static_cast<uint32_t>(size - 7), 0, output.data(),
                                       capacity, &produced);
    if ((code != VE_SUCCESS && code != VE_INVALID_PARAMETER) || produced > capacity)
        std::abort();
    return 0;
}
