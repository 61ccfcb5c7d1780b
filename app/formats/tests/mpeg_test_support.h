#pragma once
// What the MPEG tests share: clips made by Debian's ffmpeg at test time (the tests skip when it
// is missing), ffmpeg's own decoding of them as the oracle, the project decoder's planes and
// RGB of a file, and the peak signal-to-noise ratio between the two.

#include "formats_test_support.h"

#include <mpeg1/decoder.h>
#include <mpeg1/stream.h>
#include <mpeg1/vlc.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace mpeg_test {

using formats_test::Bytes;

inline bool HaveProgram(const char* name)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (!folder.empty() && std::filesystem::exists(std::filesystem::path(folder) / name))
            return true;
    }
    return false;
}

inline bool HaveFfmpeg()
{
    return HaveProgram("ffmpeg") && HaveProgram("ffprobe");
}

// ffmpeg with its arguments after "-v error -y", no shell.
inline bool Ffmpeg(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), {"ffmpeg", "-nostdin", "-v", "error", "-y"});
    return formats_test::RunProgram(arguments) == 0;
}

// ffprobe's count of decoded video frames.
inline int FfprobeFrameCount(const std::string& file, const std::string& scratch)
{
    if (formats_test::RunProgram({"ffprobe", "-v", "error", "-count_frames", "-select_streams",
                                  "v:0", "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0",
                                  "-o", scratch, file}) != 0)
        return -1;
    std::ifstream in(scratch);
    int count = -1;
    in >> count;
    return count;
}

// The planes of every picture, one buffer each: Y, then Cb, then Cr, rows packed.
struct DecodedFrames
{
    int width = 0;
    int height = 0;
    std::vector<Bytes> yuv;
    std::vector<Bytes> rgb;
    std::vector<char> types;
    VeloqErrorCode code = VE_SUCCESS;
};

inline DecodedFrames DecodeBytes(const Bytes& file, mpeg1::DecoderLimits limits = {})
{
    static const mpeg1::VlcTables tables;
    mpeg1::CMpeg1Decoder decoder(tables, limits);
    mpeg1::MemorySource source(file.data(), file.size());
    DecodedFrames out;
    out.code = decoder.Decode(&source, [&](const mpeg1::DecodedPicture& picture, bool*) {
        out.width = picture.y.width;
        out.height = picture.y.height;
        Bytes planes;
        for (const mpeg1::PlaneView* plane : {&picture.y, &picture.cb, &picture.cr}) {
            for (int row = 0; row < plane->height; ++row)
                planes.insert(planes.end(), plane->data + row * plane->stride,
                              plane->data + row * plane->stride + plane->width);
        }
        out.yuv.push_back(std::move(planes));
        Bytes bgr(size_t(picture.y.width) * picture.y.height * 3);
        mpeg1::ConvertToBgr(picture, bgr.data(), picture.y.width * 3);
        for (size_t p = 0; p < bgr.size(); p += 3)
            std::swap(bgr[p], bgr[p + 2]);
        out.rgb.push_back(std::move(bgr));
        out.types.push_back(picture.type);
        return VE_SUCCESS;
    });
    return out;
}

// ffmpeg's frames of the file: yuv420p or rgb24 (chroma interpolated), split per frame.
inline std::vector<Bytes> FfmpegFrames(const std::string& file, const std::string& scratch,
                                       bool rgb, int width, int height)
{
    std::vector<std::string> arguments = {"-i",        file,          "-map", "0:v",
                                          "-fps_mode", "passthrough", "-f",   "rawvideo"};
    if (rgb)
        arguments.insert(arguments.end(),
                         {"-pix_fmt", "rgb24", "-sws_flags", "accurate_rnd+full_chroma_int"});
    else
        arguments.insert(arguments.end(), {"-pix_fmt", "yuv420p"});
    arguments.push_back(scratch);
    if (!Ffmpeg(arguments))
        return {};
    const Bytes all = formats_test::ReadBytes(scratch);
    const size_t frame =
        rgb ? size_t(width) * height * 3
            : size_t(width) * height + 2 * size_t((width + 1) / 2) * size_t((height + 1) / 2);
    std::vector<Bytes> frames;
    for (size_t at = 0; frame != 0 && at + frame <= all.size(); at += frame)
        frames.emplace_back(all.begin() + long(at), all.begin() + long(at + frame));
    return frames;
}

inline double Psnr(const Bytes& a, const Bytes& b)
{
    if (a.size() != b.size() || a.empty())
        return 0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    if (sum == 0)
        return 99;
    return 10 * std::log10(255.0 * 255.0 * double(a.size()) / sum);
}

} // namespace mpeg_test
