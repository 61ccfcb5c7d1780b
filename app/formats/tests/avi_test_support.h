/*
 * Turns stream descriptions into the bytes of an AVI file and brings two independent decodes of a
 * file into one comparable form. BuildAvi assembles its output from the inside out with the Put
 * and Chunk helpers, which append to a byte vector, so the order of the calls is the layout in the
 * file. A test writes those bytes to disk and decodes them with DecodeWithRoom, whose Video
 * supplies the width and height DecodeWithFfmpeg needs. Both yield unpadded RGB rows from the top,
 * which Psnr and MaxDifference compare byte by byte.
 */
#pragma once
// What the AVI tests share: a builder of small AVI files (streams, samples, idx1 or OpenDML
// pieces with ix## indexes, or no index), the room's decode of a file as RGB rows from the top,
// and Debian's ffmpeg and ffprobe as the reference (skipped where they are missing).

#include "formats_test_support.h"

#include <vfw.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace avi_test {

using formats_test::Bytes;

// Little-endian; bits above the low 16 are dropped. Put32 and Put64 build on this, low half first,
// so Put32 of 0x12345678 appends 78 56 34 12.
inline void Put16(Bytes& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
inline void Put64(Bytes& b, uint64_t v)
{
    Put32(b, uint32_t(v));
    Put32(b, uint32_t(v >> 32));
}
// Copies exactly four characters and no terminator, so tag must have at least four.
inline void PutTag(Bytes& b, const char* tag)
{
    b.insert(b.end(), tag, tag + 4);
}
inline void Append(Bytes& b, const Bytes& more)
{
    b.insert(b.end(), more.begin(), more.end());
}
// The size field gives the length of the data without the padding byte that keeps the next chunk
// at an even offset: 3 bytes of data store size 3 and take 8 + 3 + 1 = 12 bytes.
inline Bytes Chunk(const char* tag, const Bytes& data)
{
    Bytes out;
    PutTag(out, tag);
    Put32(out, uint32_t(data.size()));
    Append(out, data);
    if (data.size() & 1)
        out.push_back(0);
    return out;
}
// The list type belongs to the chunk's data, so the stored size is 4 more than that of the
// content.
inline Bytes List(const char* type, const Bytes& data)
{
    Bytes body;
    PutTag(body, type);
    Append(body, data);
    return Chunk("LIST", body);
}
inline uint32_t Le32(const Bytes& b, size_t at)
{
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

// Writes a 40-byte BITMAPINFOHEADER and its palette. A negative height passes through as two's
// complement, -2 becoming 0xFFFFFFFE, and marks rows stored from the top. Palette entries go out
// as blue, green, red, zero. Masks for BI_BITFIELDS are left to the caller to append.
inline Bytes Bih(int32_t width, int32_t height, uint16_t bits, uint32_t compression,
                 const std::vector<RGBQUAD>& colours = {}, uint32_t sizeImage = 0)
{
    Bytes b;
    Put32(b, 40);
    Put32(b, uint32_t(width));
    Put32(b, uint32_t(height));
    Put16(b, 1);
    Put16(b, bits);
    Put32(b, compression);
    Put32(b, sizeImage);
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, uint32_t(colours.size()));
    Put32(b, 0);
    for (const RGBQUAD& q : colours)
        b.insert(b.end(), {q.rgbBlue, q.rgbGreen, q.rgbRed, 0});
    return b;
}

// One stream as BuildAvi takes it. keys is read by sample number without a check, so it must be
// empty or at least as long as samples.
struct StreamSpec
{
    uint32_t type = streamtypeVIDEO;
    uint32_t handler = 0;
    Bytes format;
    // Samples per second are rate / scale, 10 by default.
    uint32_t rate = 10;
    uint32_t scale = 1;
    int16_t width = 0;
    int16_t height = 0;
    std::vector<Bytes> samples;
    std::vector<bool> keys; // empty: every sample a key frame
    // Follows the two-digit stream number in the chunk id; it needs two characters, since PutTag
    // copies four in all.
    const char* chunkKind = "dc";
};

enum class IndexKind
{
    Idx1,
    None,
    OpenDml, // the samples split over RIFF AVI and RIFF AVIX, each piece with its ix00
};

// Writes the 56 bytes of an AVI stream header in their fixed order, so a field added or dropped
// would shift those behind it. Length counts samples, in units of scale / rate seconds.
inline Bytes StreamHeader(const StreamSpec& s, uint32_t length)
{
    Bytes strh;
    Put32(strh, s.type);
    Put32(strh, s.handler);
    Put32(strh, 0);
    Put32(strh, 0);
    Put32(strh, 0);
    Put32(strh, s.scale);
    Put32(strh, s.rate);
    Put32(strh, 0);
    Put32(strh, length);
    Put32(strh, 0);
    // Minus one asks for the default quality. The zero after it is the sample size, meaning that
    // samples vary in size and have a chunk each.
    Put32(strh, 0xFFFFFFFF);
    Put32(strh, 0);
    Put16(strh, 0);
    Put16(strh, 0);
    Put16(strh, uint16_t(s.width));
    Put16(strh, uint16_t(s.height));
    return strh;
}

// Two decimal digits, then the kind: stream 12 with "dc" gives "12dc". Streams above 99 do not
// fit.
inline std::string ChunkId(size_t stream, const char* kind)
{
    std::string id = "00";
    id[0] = char('0' + stream / 10);
    id[1] = char('0' + stream % 10);
    return id + kind;
}

// A file of the streams; samples interleaved by index, streams in order.
inline Bytes BuildAvi(const std::vector<StreamSpec>& streams, IndexKind index = IndexKind::Idx1)
{
    size_t most = 0;
    for (const StreamSpec& s : streams)
        most = std::max(most, s.samples.size());
    struct Placed
    {
        size_t stream;
        size_t sample;
    };
    // File order of the samples. Streams with 3 and 1 samples give (0, 0), (1, 0), (0, 1), (0, 2)
    // as stream and sample; a stream that has run out is passed over.
    std::vector<Placed> order;
    for (size_t i = 0; i < most; ++i)
        for (size_t s = 0; s < streams.size(); ++s)
            if (i < streams[s].samples.size())
                order.push_back({s, i});
    auto key = [&](const Placed& p) {
        const auto& keys = streams[p.stream].keys;
        return keys.empty() || keys[p.sample];
    };

    // Builds the header list. The four arguments fill the super index, which is written for
    // OpenDML alone; the other layouts pass zeros.
    auto headers = [&](uint64_t superIndexAt0, uint64_t superIndexAt1, uint32_t len0,
                       uint32_t len1) {
        Bytes avih;
        // Microseconds per frame: 100000 is 10 frames a second, which fits the default rate and
        // scale of StreamSpec.
        Put32(avih, 100000);
        for (int i = 0; i < 2; ++i)
            Put32(avih, 0);
        Put32(avih, index == IndexKind::Idx1 ? AVIF_HASINDEX : 0);
        Put32(avih, uint32_t(most));
        Put32(avih, 0);
        Put32(avih, uint32_t(streams.size()));
        Put32(avih, 0);
        Put32(avih, streams.empty() ? 0 : uint32_t(streams[0].width));
        Put32(avih, streams.empty() ? 0 : uint32_t(streams[0].height));
        for (int i = 0; i < 4; ++i)
            Put32(avih, 0);
        Bytes hdrl = Chunk("avih", avih);
        for (size_t s = 0; s < streams.size(); ++s) {
            Bytes strl =
                Chunk("strh", StreamHeader(streams[s], uint32_t(streams[s].samples.size())));
            Append(strl, Chunk("strf", streams[s].format));
            if (index == IndexKind::OpenDml && s == 0) {
                Bytes indx;
                // An entry is four 32-bit words: a 64-bit file offset of an ix00 chunk, its size
                // and the number of samples it covers. Two entries follow, one for each RIFF
                // piece.
                Put16(indx, 4);
                indx.push_back(0);
                indx.push_back(0); // index of indexes
                Put32(indx, 2);
                PutTag(indx, ChunkId(0, streams[0].chunkKind).c_str());
                for (int i = 0; i < 3; ++i)
                    Put32(indx, 0);
                Put64(indx, superIndexAt0);
                Put32(indx, 0);
                Put32(indx, len0);
                Put64(indx, superIndexAt1);
                Put32(indx, 0);
                Put32(indx, len1);
                Append(strl, Chunk("indx", indx));
            }
            Append(hdrl, List("strl", strl));
        }
        return List("hdrl", hdrl);
    };

    if (index != IndexKind::OpenDml) {
        Bytes movi;
        Bytes idx1;
        for (const Placed& p : order) {
            const Bytes& data = streams[p.stream].samples[p.sample];
            PutTag(idx1, ChunkId(p.stream, streams[p.stream].chunkKind).c_str());
            Put32(idx1, key(p) ? AVIIF_KEYFRAME : 0);
            // Offsets count from the "movi" tag, hence the 4. This must run before the chunk is
            // appended, while movi.size() is still where it will start: an 8-byte sample at offset
            // 4 takes 16 bytes, so the next one is at 20.
            Put32(idx1, uint32_t(movi.size() + 4));
            Put32(idx1, uint32_t(data.size()));
            Append(movi, Chunk(ChunkId(p.stream, streams[p.stream].chunkKind).c_str(), data));
        }
        Bytes body;
        PutTag(body, "AVI ");
        Append(body, headers(0, 0, 0, 0));
        Append(body, List("movi", movi));
        // The index is gathered in either case but written just for Idx1, in step with the
        // AVIF_HASINDEX flag in the header.
        if (index == IndexKind::Idx1)
            Append(body, Chunk("idx1", idx1));
        Bytes file;
        PutTag(file, "RIFF");
        Put32(file, uint32_t(body.size()));
        Append(file, body);
        return file;
    }

    // OpenDML, one video stream: the first half of its samples in RIFF AVI, the rest in AVIX.
    const StreamSpec& video = streams.at(0);
    // The first piece takes the odd sample: 5 samples split into 3 and 2. Samples of streams other
    // than the first are not written in this layout.
    const size_t half = (video.samples.size() + 1) / 2;
    const std::string id = ChunkId(0, video.chunkKind);
    // Returns the content of one movi list for samples from up to, but not including, to. It
    // stores the file offset of the ix00 chunk in *ixAt, for the super index.
    auto piece = [&](size_t from, size_t to, uint64_t moviDataAt, uint64_t* ixAt) {
        // movi list data: samples then ix00; moviDataAt is the file offset of the first sample.
        Bytes data;
        std::vector<uint32_t> offsets;
        for (size_t i = from; i < to; ++i) {
            // Points past the 8-byte chunk header to the sample itself, unlike idx1, which points
            // to the header. Two samples of 8 bytes get 8 and 24.
            offsets.push_back(uint32_t(data.size() + 8));
            Append(data, Chunk(id.c_str(), video.samples[i]));
        }
        Bytes ix;
        // Two 32-bit words an entry: the offset from the base written below, and the size.
        Put16(ix, 2);
        ix.push_back(0);
        ix.push_back(1); // index of chunks
        Put32(ix, uint32_t(to - from));
        PutTag(ix, id.c_str());
        Put64(ix, moviDataAt);
        Put32(ix, 0);
        for (size_t i = from; i < to; ++i) {
            Put32(ix, offsets[i - from]);
            const bool isKey = video.keys.empty() || video.keys[i];
            // The top bit marks a sample that is not a key frame; the size is in the lower 31
            // bits.
            Put32(ix, uint32_t(video.samples[i].size()) | (isKey ? 0 : 0x80000000u));
        }
        *ixAt = moviDataAt + data.size();
        Append(data, Chunk("ix00", ix));
        return data;
    };
    // Two passes: the header's size does not depend on the offsets it holds.
    uint64_t ix0 = 0, ix1 = 0;
    Bytes file;
    // The first pass writes zeros into the super index and learns where the ix00 chunks land; the
    // second writes the same layout with those offsets in place. headers has to run before piece
    // in a pass, as it sits ahead of the data.
    for (int pass = 0; pass < 2; ++pass) {
        const Bytes hdrl = headers(ix0, ix1, uint32_t(half), uint32_t(video.samples.size() - half));
        // 12 bytes for "RIFF", size and "AVI ", then the header list, then 12 for "LIST", size and
        // "movi".
        const uint64_t movi0 = 12 + hdrl.size() + 12;
        const Bytes data0 = piece(0, half, movi0, &ix0);
        Bytes body0;
        PutTag(body0, "AVI ");
        Append(body0, hdrl);
        Bytes movi0List;
        PutTag(movi0List, "movi");
        Append(movi0List, data0);
        Append(body0, Chunk("LIST", movi0List));
        // The second RIFF starts after the first one's 8-byte header and body; its samples come 12
        // + 12 bytes later, behind the AVIX and movi headers.
        const uint64_t second = 8 + body0.size();
        const uint64_t movi1 = second + 12 + 12;
        const Bytes data1 = piece(half, video.samples.size(), movi1, &ix1);
        Bytes body1;
        PutTag(body1, "AVIX");
        Bytes movi1List;
        PutTag(movi1List, "movi");
        Append(movi1List, data1);
        Append(body1, Chunk("LIST", movi1List));
        file.clear();
        PutTag(file, "RIFF");
        Put32(file, uint32_t(body0.size()));
        Append(file, body0);
        PutTag(file, "RIFF");
        Put32(file, uint32_t(body1.size()));
        Append(file, body1);
    }
    return file;
}

// ---------------------------------------------------------------------------------------------
// Decoded frames

struct Video
{
    // Size of the stream's frame rectangle, set before the first frame is read.
    int width = 0;
    int height = 0;
    std::vector<Bytes> frames; // RGB, rows from the top
};

// The room's decode of the first video stream, 24 bits; backwards asks for the frames from the
// last to the first (each a random access), stored in frame order.
inline bool DecodeWithRoom(const std::string& path, Video* video, bool backwards = false)
{
    PAVIFILE file = nullptr;
    if (AVIFileOpenA(&file, path.c_str(), OF_SHARE_DENY_WRITE, nullptr) != AVIERR_OK)
        return false;
    PAVISTREAM stream = nullptr;
    bool ok = AVIFileGetStream(file, &stream, streamtypeVIDEO, 0) == AVIERR_OK;
    AVISTREAMINFOA info{};
    PGETFRAME frames = nullptr;
    if (ok) {
        AVIStreamInfoA(stream, &info, sizeof info);
        video->width = info.rcFrame.right - info.rcFrame.left;
        video->height = info.rcFrame.bottom - info.rcFrame.top;
        BITMAPINFOHEADER wanted{};
        wanted.biSize = 40;
        wanted.biWidth = video->width;
        wanted.biHeight = video->height;
        wanted.biPlanes = 1;
        wanted.biBitCount = 24;
        // Asks for 24-bit frames whatever the stream stores, so the copy loop handles one layout.
        // A null result means no decoder could deliver that.
        frames = AVIStreamGetFrameOpen(stream, &wanted);
        ok = frames != nullptr;
    }
    const LONG length = ok ? AVIStreamLength(stream) : 0;
    if (ok)
        video->frames.resize(size_t(std::max<LONG>(length, 0)));
    for (LONG n = 0; ok && n < length; ++n) {
        // Reading backwards maps n = 0 of 5 frames to frame 4; the result still goes to its own
        // place in video->frames.
        const LONG i = backwards ? length - 1 - n : n;
        // The frame memory belongs to the GetFrame object and may be overwritten by the next call,
        // so the pixels are copied out at once.
        const auto* dib = static_cast<const BITMAPINFOHEADER*>(AVIStreamGetFrame(frames, i));
        if (dib == nullptr) {
            ok = false;
            break;
        }
        // A 24-bit frame has no palette, so the pixels follow the 40-byte header directly.
        const uint8_t* bits = reinterpret_cast<const uint8_t*>(dib) + 40;
        // Rows are padded to four bytes: 6 pixels take 18 bytes and occupy 20.
        const size_t stride = (size_t(dib->biWidth) * 3 + 3) / 4 * 4;
        Bytes rgb;
        // Rows are stored from the bottom as blue, green, red. Counting y down and swapping the
        // bytes gives RGB from the top, without padding.
        for (LONG y = dib->biHeight - 1; y >= 0; --y)
            for (LONG x = 0; x < dib->biWidth; ++x) {
                const uint8_t* p = bits + size_t(y) * stride + size_t(x) * 3;
                rgb.insert(rgb.end(), {p[2], p[1], p[0]});
            }
        video->frames[size_t(i)] = std::move(rgb);
    }
    // Reached after a failure too, so what was opened is released: the decoder before its stream,
    // the stream before its file.
    if (frames)
        AVIStreamGetFrameClose(frames);
    if (stream)
        AVIStreamRelease(stream);
    AVIFileRelease(file);
    return ok;
}

// Both programs have to be there, at the same fixed paths Probe and DecodeWithFfmpeg run.
inline bool HaveFfmpeg()
{
    return std::filesystem::exists("/usr/bin/ffmpeg") &&
           std::filesystem::exists("/usr/bin/ffprobe");
}

// ffprobe's facts of the first video stream: key=value lines.
inline std::map<std::string, std::string> Probe(const std::string& path, const std::string& scratch)
{
    const std::string out = scratch + ".probe";
    // "-count_frames" makes ffprobe decode the stream, which is what fills nb_read_frames. The
    // exit code is not looked at; without output the map has no entries.
    formats_test::RunProgram(
        {"/usr/bin/ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
         "-show_entries",
         "stream=codec_name,codec_tag_string,width,height,r_frame_rate,nb_read_frames", "-of",
         "default=noprint_wrappers=1", "-o", out, path});
    std::map<std::string, std::string> facts;
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            facts[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return facts;
}

// ffmpeg's decode of the first video stream as RGB frames.
inline bool DecodeWithFfmpeg(const std::string& path, const std::string& scratch, int width,
                             int height, std::vector<Bytes>* frames)
{
    const std::string out = scratch + ".rgb";
    // Passthrough keeps ffmpeg from repeating or dropping frames to even out the rate, so the
    // count can be compared with the room's.
    if (formats_test::RunProgram({"/usr/bin/ffmpeg", "-v", "error", "-y", "-i", path, "-map",
                                  "0:v:0", "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt",
                                  "rgb24", out}) != 0)
        return false;
    const Bytes all = formats_test::ReadBytes(out);
    // The raw file has no headers, so frames are cut by size: 64 x 48 takes 9216 bytes. A
    // remainder means wrong dimensions or a broken frame and fails; an empty file gives success
    // with no frames, which the caller's count check has to catch.
    const size_t size = size_t(width) * height * 3;
    if (size == 0 || all.size() % size != 0)
        return false;
    frames->clear();
    for (size_t at = 0; at < all.size(); at += size)
        frames->emplace_back(all.begin() + long(at), all.begin() + long(at + size));
    return true;
}

// Peak signal-to-noise ratio in decibels, higher being closer. Empty or unequally sized input
// gives 0, which fails any positive limit; identical input gives 99 in place of a division by
// zero.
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
    // If all bytes differ by 8, the mean square is 64 and the result 10 * log10(65025 / 64), about
    // 30.1.
    return 10 * std::log10(255.0 * 255.0 * double(a.size()) / sum);
}

// Two bytes differ by 255 at most, so 256 for unequal sizes is beyond any tolerance in that range.
// Two empty inputs give 0.
inline int MaxDifference(const Bytes& a, const Bytes& b)
{
    if (a.size() != b.size())
        return 256;
    int most = 0;
    for (size_t i = 0; i < a.size(); ++i)
        most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    return most;
}

} // namespace avi_test
