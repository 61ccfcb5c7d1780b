// The vfw room's AVI reader on any bytes, through a file: the RIFF walk, the indexes and stream
// headers, then every frame of the first video stream decoded, in order and once more from the
// back (random access). The first byte chooses how the rest is used: as the whole file, or as
// the samples of a small RLE8 or Motion JPEG stream in a well-formed file the harness builds, so
// that the room's decoders and the libavcodec glue see the bytes at once.
// Links: kinemo_formats platform
#include <vfw.h>

#include "fuzz_input_file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

const std::string* g_path = nullptr;

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
void PutTag(Bytes& b, const char* tag)
{
    b.insert(b.end(), tag, tag + 4);
}
Bytes Chunk(const char* tag, const Bytes& data)
{
    Bytes out;
    PutTag(out, tag);
    Put32(out, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() & 1)
        out.push_back(0);
    return out;
}
Bytes List(const char* type, const Bytes& data)
{
    Bytes body;
    PutTag(body, type);
    body.insert(body.end(), data.begin(), data.end());
    return Chunk("LIST", body);
}

// A one-stream file of 32 x 24 frames whose samples are the input cut in up to four parts.
Bytes Wrap(const uint8_t* data, size_t size, uint32_t compression, uint16_t bits)
{
    Bytes strh;
    Put32(strh, mmioFOURCC('v', 'i', 'd', 's'));
    Put32(strh, compression);
    for (uint32_t v : {0u, 0u, 0u, 1u, 10u, 0u, 4u, 0u, 0u, 0u})
        Put32(strh, v);
    for (uint32_t v : {0u, 0u, 32u, 24u})
        Put16(strh, v);
    Bytes strf;
    for (uint32_t v : {40u, 32u, 24u})
        Put32(strf, v);
    Put16(strf, 1);
    Put16(strf, bits);
    Put32(strf, compression);
    for (uint32_t v : {0u, 0u, 0u, bits <= 8 ? 256u : 0u, 0u})
        Put32(strf, v);
    if (bits <= 8)
        for (int i = 0; i < 256; ++i)
            Put32(strf, uint32_t(i * 0x010101));
    Bytes avih(56, 0);
    Bytes strl = Chunk("strh", strh);
    const Bytes strfChunk = Chunk("strf", strf);
    strl.insert(strl.end(), strfChunk.begin(), strfChunk.end());
    Bytes hdrl = Chunk("avih", avih);
    const Bytes strlList = List("strl", strl);
    hdrl.insert(hdrl.end(), strlList.begin(), strlList.end());
    Bytes movi;
    Bytes idx1;
    const size_t part = size / 4 + 1;
    for (size_t at = 0, n = 0; at < size && n < 4; at += part, ++n) {
        const Bytes sample(data + at, data + std::min(size, at + part));
        PutTag(idx1, "00dc");
        Put32(idx1, n == 0 ? AVIIF_KEYFRAME : 0);
        Put32(idx1, uint32_t(movi.size() + 4));
        Put32(idx1, uint32_t(sample.size()));
        const Bytes chunk = Chunk("00dc", sample);
        movi.insert(movi.end(), chunk.begin(), chunk.end());
    }
    Bytes body;
    PutTag(body, "AVI ");
    const Bytes hdrlList = List("hdrl", hdrl);
    body.insert(body.end(), hdrlList.begin(), hdrlList.end());
    const Bytes moviList = List("movi", movi);
    body.insert(body.end(), moviList.begin(), moviList.end());
    const Bytes idx1Chunk = Chunk("idx1", idx1);
    body.insert(body.end(), idx1Chunk.begin(), idx1Chunk.end());
    Bytes file;
    PutTag(file, "RIFF");
    Put32(file, uint32_t(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

void DecodeAll(const char* path)
{
    PAVIFILE file = nullptr;
    if (AVIFileOpenA(&file, path, OF_SHARE_DENY_WRITE, nullptr) != AVIERR_OK)
        return;
    AVIFILEINFOA info{};
    AVIFileInfoA(file, &info, sizeof info);
    PAVISTREAM stream = nullptr;
    if (AVIFileGetStream(file, &stream, streamtypeVIDEO, 0) == AVIERR_OK) {
        LONG size = 0;
        AVIStreamReadFormat(stream, 0, nullptr, &size);
        for (int pass = 0; pass < 2; ++pass) {
            PGETFRAME frames = AVIStreamGetFrameOpen(stream, nullptr);
            if (frames == nullptr)
                break;
            const LONG length = std::min<LONG>(AVIStreamLength(stream), 64);
            for (LONG i = 0; i < length; ++i)
                AVIStreamGetFrame(frames, pass == 0 ? i : length - 1 - i);
            AVIStreamGetFrameClose(frames);
        }
        AVIStreamRelease(stream);
    }
    AVIFileRelease(file);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_path = &fuzz_support::StartInputFile("avi", ".avi");
    AVIFileInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t choice = data[0] % 3;
    if (choice == 0) {
        fuzz_support::WriteInputFile(*g_path, data + 1, size - 1);
    } else {
        const Bytes file = choice == 1
                               ? Wrap(data + 1, size - 1, BI_RLE8, 8)
                               : Wrap(data + 1, size - 1, mmioFOURCC('M', 'J', 'P', 'G'), 24);
        fuzz_support::WriteInputFile(*g_path, file.data(), file.size());
    }
    DecodeAll(g_path->c_str());
    return 0;
}
