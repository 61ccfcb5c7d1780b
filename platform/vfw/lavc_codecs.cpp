// The codecs this room does not decode itself, through libavcodec: one decoding thread, input
// copied into padded packets, the decoder's picture converted here into the canvas (BT.601,
// limited or full range). Encoders for the offered compressors.

#include "vfw/codecs.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

namespace kinemo::vfw {
namespace {

// Connects AVI streams to libavcodec in both directions. For decoding, a four-character code
// selects the library's decoder, Send passes packets in, and Receive turns a finished frame into
// bottom-up BGR through FrameToCanvas. For encoding, a frame goes through InputToBgr24, is
// rewritten by Fill in the pixel format chosen at Open, and comes back as one packet. The Make
// functions hand out an object once its Open has succeeded, because the other methods use the
// library context without checking it.
struct CodeEntry
{
    // Written in upper case, since CodecOfCode raises the case before comparing. The fifth
    // character holds the literal's closing null.
    char code[5];
    AVCodecID id;
};

// The codes AVI files carry, to the decoder that reads them.
constexpr CodeEntry kCodes[] = {
    {"CRAM", AV_CODEC_ID_MSVIDEO1},   {"MSVC", AV_CODEC_ID_MSVIDEO1},
    {"WHAM", AV_CODEC_ID_MSVIDEO1},   {"CVID", AV_CODEC_ID_CINEPAK},
    {"MJPG", AV_CODEC_ID_MJPEG},      {"AVRN", AV_CODEC_ID_MJPEG},
    {"DMB1", AV_CODEC_ID_MJPEG},      {"MJPA", AV_CODEC_ID_MJPEG},
    {"AVDJ", AV_CODEC_ID_MJPEG},      {"JPEG", AV_CODEC_ID_MJPEG},
    {"FFV1", AV_CODEC_ID_FFV1},       {"HFYU", AV_CODEC_ID_HUFFYUV},
    {"FFVH", AV_CODEC_ID_FFVHUFF},    {"FMP4", AV_CODEC_ID_MPEG4},
    {"DIVX", AV_CODEC_ID_MPEG4},      {"DX50", AV_CODEC_ID_MPEG4},
    {"XVID", AV_CODEC_ID_MPEG4},      {"MP4V", AV_CODEC_ID_MPEG4},
    {"3IV2", AV_CODEC_ID_MPEG4},      {"M4S2", AV_CODEC_ID_MPEG4},
    {"DIV3", AV_CODEC_ID_MSMPEG4V3},  {"MP43", AV_CODEC_ID_MSMPEG4V3},
    {"MP42", AV_CODEC_ID_MSMPEG4V2},  {"MPG4", AV_CODEC_ID_MSMPEG4V1},
    {"H264", AV_CODEC_ID_H264},       {"X264", AV_CODEC_ID_H264},
    {"AVC1", AV_CODEC_ID_H264},       {"DAVC", AV_CODEC_ID_H264},
    {"HEVC", AV_CODEC_ID_HEVC},       {"H265", AV_CODEC_ID_HEVC},
    {"DVSD", AV_CODEC_ID_DVVIDEO},    {"DVHD", AV_CODEC_ID_DVVIDEO},
    {"DVSL", AV_CODEC_ID_DVVIDEO},    {"DV25", AV_CODEC_ID_DVVIDEO},
    {"DV50", AV_CODEC_ID_DVVIDEO},    {"CDVC", AV_CODEC_ID_DVVIDEO},
    {"IV31", AV_CODEC_ID_INDEO3},     {"IV32", AV_CODEC_ID_INDEO3},
    {"IV41", AV_CODEC_ID_INDEO4},     {"IV50", AV_CODEC_ID_INDEO5},
    {"MPG1", AV_CODEC_ID_MPEG1VIDEO}, {"MPG2", AV_CODEC_ID_MPEG2VIDEO},
    {"WMV1", AV_CODEC_ID_WMV1},       {"WMV2", AV_CODEC_ID_WMV2},
    {"WMV3", AV_CODEC_ID_WMV3},       {"WVC1", AV_CODEC_ID_VC1},
    {"VP80", AV_CODEC_ID_VP8},        {"TSCC", AV_CODEC_ID_TSCC},
    {"ZMBV", AV_CODEC_ID_ZMBV},       {"MSZH", AV_CODEC_ID_MSZH},
    {"ZLIB", AV_CODEC_ID_ZLIB},       {"CSCD", AV_CODEC_ID_CSCD},
    {"ASV1", AV_CODEC_ID_ASV1},       {"ASV2", AV_CODEC_ID_ASV2},
    {"FPS1", AV_CODEC_ID_FRAPS},      {"CLJR", AV_CODEC_ID_CYUV},
    {"YUY2", AV_CODEC_ID_RAWVIDEO},   {"UYVY", AV_CODEC_ID_RAWVIDEO},
    {"YV12", AV_CODEC_ID_RAWVIDEO},   {"I420", AV_CODEC_ID_RAWVIDEO},
    {"IYUV", AV_CODEC_ID_RAWVIDEO},   {"Y800", AV_CODEC_ID_RAWVIDEO},
};

// The code's characters in upper case, so "xvid" and "XVID" meet.
AVCodecID CodecOfCode(DWORD code)
{
    char text[5] = {};
    // The first character is the low byte: "xvid" is 0x64697678, so 0x78 is read first. Numeric
    // values such as BI_RGB match no entry, and MakeLavcDecoder then turns to the handler.
    for (int i = 0; i < 4; ++i)
        text[i] = char(std::toupper(int((code >> (8 * i)) & 0xFF)));
    for (const CodeEntry& entry : kCodes)
        if (std::memcmp(entry.code, text, 4) == 0)
            return entry.id;
    return AV_CODEC_ID_NONE;
}

// Malformed input is answered by null frames, not by the library's messages on stderr.
void QuietLibrary()
{
    // The log level belongs to the whole process, so it is set a single time and a later change by
    // the host is not undone when another codec is made.
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

uint8_t Clip(int v)
{
    return uint8_t(std::clamp(v, 0, 255));
}

// One BT.601 pixel, 16.16 fixed point.
inline void YuvToBgr(int y, int u, int v, bool full, uint8_t* out)
{
    // Chroma is stored with 128 as its zero, so grey leaves nothing to add below.
    u -= 128;
    v -= 128;
    int r, g, b;
    if (full) {
        // Full range uses luma as it stands, 0 to 255.
        const int c = y << 16;
        r = c + 91881 * v;
        g = c - 22554 * u - 46802 * v;
        b = c + 116130 * u;
    } else {
        // Limited range runs from 16 to 235 and is stretched: luma 235 gives 219 * 76309 =
        // 16711671, which rounds to 255, and luma 16 gives 0.
        const int c = (y - 16) * 76309;
        r = c + 104597 * v;
        g = c - 25675 * u - 53279 * v;
        b = c + 132201 * u;
    }
    // Adding 32768, one half in 16.16, rounds to nearest. Strong chroma can push a channel below 0
    // or above 255, hence the clipping.
    out[0] = Clip((b + 32768) >> 16);
    out[1] = Clip((g + 32768) >> 16);
    out[2] = Clip((r + 32768) >> 16);
}

// The J formats mean full range by their name alone, whatever color_range says; other formats go
// by the frame's own mark.
bool IsFullRange(const AVFrame* frame)
{
    switch (frame->format) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
        return true;
    default:
        return frame->color_range == AVCOL_RANGE_JPEG;
    }
}

// The decoder's picture into the 24-bit canvas, turned bottom-up. False for pixel formats this
// room does not convert.
bool FrameToCanvas(const AVFrame* frame, Canvas* canvas)
{
    // Covers the area common to picture and canvas, since the stream may carry another size than
    // the AVI header. The canvas beyond it is left as it was. A negative size counts as 0 and does
    // not wrap to a huge unsigned one.
    const uint32_t w = std::min<uint32_t>(canvas->width, uint32_t(std::max(frame->width, 0)));
    const uint32_t h = std::min<uint32_t>(canvas->height, uint32_t(std::max(frame->height, 0)));
    const size_t stride = canvas->Stride();
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(AVPixelFormat(frame->format));
    // An unknown format number has no descriptor, and the planar case below reads its chroma
    // shifts from there.
    if (desc == nullptr)
        return false;
    const bool full = IsFullRange(frame);
    // Maps a top-down picture row to its bottom-up place. It counts from the canvas height, not
    // from h, so a shorter picture sits at the top: in a canvas of 240 rows, row 0 goes to row
    // 239.
    auto row = [&](uint32_t y) {
        return canvas->pixels.data() + size_t(canvas->height - 1 - y) * stride;
    };
    switch (frame->format) {
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUV422P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUV444P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUV411P:
    case AV_PIX_FMT_YUV410P:
    case AV_PIX_FMT_YUV440P:
    case AV_PIX_FMT_YUVJ440P: {
        // The shifts let one loop serve these planar layouts: 4:2:0 has 1 and 1, 4:1:1 has 2 and
        // 0. In 4:1:1, pixel 5 takes chroma sample 5 >> 2 = 1. The nearest sample is used, without
        // smoothing.
        const int cw = desc->log2_chroma_w;
        const int ch = desc->log2_chroma_h;
        for (uint32_t y = 0; y < h; ++y) {
            // The row offset is signed because libavcodec allows a negative linesize for pictures
            // stored upside down.
            const uint8_t* py = frame->data[0] + ptrdiff_t(y) * frame->linesize[0];
            const uint8_t* pu = frame->data[1] + ptrdiff_t(y >> ch) * frame->linesize[1];
            const uint8_t* pv = frame->data[2] + ptrdiff_t(y >> ch) * frame->linesize[2];
            uint8_t* out = row(y);
            for (uint32_t x = 0; x < w; ++x)
                YuvToBgr(py[x], pu[x >> cw], pv[x >> cw], full, out + size_t(x) * 3);
        }
        return true;
    }
    case AV_PIX_FMT_NV12:
        for (uint32_t y = 0; y < h; ++y) {
            const uint8_t* py = frame->data[0] + ptrdiff_t(y) * frame->linesize[0];
            const uint8_t* puv = frame->data[1] + ptrdiff_t(y >> 1) * frame->linesize[1];
            uint8_t* out = row(y);
            // U and V alternate in one plane, so pixels 4 and 5 share bytes 4 and 5 of the chroma
            // row.
            for (uint32_t x = 0; x < w; ++x)
                YuvToBgr(py[x], puv[(x >> 1) * 2], puv[(x >> 1) * 2 + 1], full,
                         out + size_t(x) * 3);
        }
        return true;
    case AV_PIX_FMT_YUYV422:
    case AV_PIX_FMT_UYVY422: {
        const bool yFirst = frame->format == AV_PIX_FMT_YUYV422;
        for (uint32_t y = 0; y < h; ++y) {
            const uint8_t* p = frame->data[0] + ptrdiff_t(y) * frame->linesize[0];
            uint8_t* out = row(y);
            for (uint32_t x = 0; x < w; ++x) {
                // Four bytes carry two pixels that share their chroma. For x = 3 the group starts
                // at byte 4, and its luma is at offset 2 in YUYV or 3 in UYVY.
                const uint8_t* pair = p + (x >> 1) * 4;
                const int luma = yFirst ? pair[(x & 1) * 2] : pair[1 + (x & 1) * 2];
                const int u = yFirst ? pair[1] : pair[0];
                const int v = yFirst ? pair[3] : pair[2];
                YuvToBgr(luma, u, v, full, out + size_t(x) * 3);
            }
        }
        return true;
    }
    case AV_PIX_FMT_GRAY8:
        for (uint32_t y = 0; y < h; ++y) {
            const uint8_t* p = frame->data[0] + ptrdiff_t(y) * frame->linesize[0];
            uint8_t* out = row(y);
            // Grey is copied as it is, without the limited-range stretch given to the YUV formats.
            for (uint32_t x = 0; x < w; ++x)
                out[x * 3] = out[x * 3 + 1] = out[x * 3 + 2] = p[x];
        }
        return true;
    case AV_PIX_FMT_PAL8: {
        // The second plane is a table of 256 native 32-bit ARGB words, so blue is the low byte
        // after the load on either byte order.
        const auto* palette = reinterpret_cast<const uint32_t*>(frame->data[1]);
        for (uint32_t y = 0; y < h; ++y) {
            const uint8_t* p = frame->data[0] + ptrdiff_t(y) * frame->linesize[0];
            uint8_t* out = row(y);
            for (uint32_t x = 0; x < w; ++x) {
                const uint32_t c = palette[p[x]];
                out[x * 3] = uint8_t(c);
                out[x * 3 + 1] = uint8_t(c >> 8);
                out[x * 3 + 2] = uint8_t(c >> 16);
            }
        }
        return true;
    }
    case AV_PIX_FMT_RGB555LE:
    case AV_PIX_FMT_RGB565LE:
        for (uint32_t y = 0; y < h; ++y) {
            const uint8_t* p = frame->data[0] + ptrdiff_t(y) * frame->linesize[0];
            uint8_t* out = row(y);
            const bool five = frame->format == AV_PIX_FMT_RGB555LE;
            for (uint32_t x = 0; x < w; ++x) {
                const unsigned v = unsigned(p[x * 2]) | unsigned(p[x * 2 + 1]) << 8;
                const unsigned r = five ? (v >> 10) & 31 : (v >> 11) & 31;
                const unsigned g = five ? (v >> 5) & 31 : (v >> 5) & 63;
                const unsigned b = v & 31;
                // The top bits are repeated in the gap, so full strength stays full: 31 becomes
                // 248 | 7 = 255, and a 6-bit 63 becomes 252 | 3 = 255.
                out[x * 3] = uint8_t(b << 3 | b >> 2);
                out[x * 3 + 1] = five ? uint8_t(g << 3 | g >> 2) : uint8_t(g << 2 | g >> 4);
                out[x * 3 + 2] = uint8_t(r << 3 | r >> 2);
            }
        }
        return true;
    default:
        break;
    }
    // Packed 8-bit RGB orders.
    int rOff = -1, gOff = -1, bOff = -1, step = 0;
    // Finds where the three colours sit within a pixel. Formats with alpha share a case with those
    // that have a filler byte, because the fourth byte is not read. Unlisted formats leave with
    // false, so step is set when the loop below runs.
    switch (frame->format) {
    case AV_PIX_FMT_BGR24:
        bOff = 0, gOff = 1, rOff = 2, step = 3;
        break;
    case AV_PIX_FMT_RGB24:
        rOff = 0, gOff = 1, bOff = 2, step = 3;
        break;
    case AV_PIX_FMT_BGRA:
    case AV_PIX_FMT_BGR0:
        bOff = 0, gOff = 1, rOff = 2, step = 4;
        break;
    case AV_PIX_FMT_RGBA:
    case AV_PIX_FMT_RGB0:
        rOff = 0, gOff = 1, bOff = 2, step = 4;
        break;
    case AV_PIX_FMT_ARGB:
    case AV_PIX_FMT_0RGB:
        rOff = 1, gOff = 2, bOff = 3, step = 4;
        break;
    case AV_PIX_FMT_ABGR:
    case AV_PIX_FMT_0BGR:
        bOff = 1, gOff = 2, rOff = 3, step = 4;
        break;
    case AV_PIX_FMT_GBRP: {
        // The library keeps these planes in the order green, blue, red.
        for (uint32_t y = 0; y < h; ++y) {
            const uint8_t* pg = frame->data[0] + ptrdiff_t(y) * frame->linesize[0];
            const uint8_t* pb = frame->data[1] + ptrdiff_t(y) * frame->linesize[1];
            const uint8_t* pr = frame->data[2] + ptrdiff_t(y) * frame->linesize[2];
            uint8_t* out = row(y);
            for (uint32_t x = 0; x < w; ++x) {
                out[x * 3] = pb[x];
                out[x * 3 + 1] = pg[x];
                out[x * 3 + 2] = pr[x];
            }
        }
        return true;
    }
    default:
        return false;
    }
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* p = frame->data[0] + ptrdiff_t(y) * frame->linesize[0];
        uint8_t* out = row(y);
        for (uint32_t x = 0; x < w; ++x) {
            out[x * 3] = p[x * step + bOff];
            out[x * 3 + 1] = p[x * step + gOff];
            out[x * 3 + 2] = p[x * step + rOff];
        }
    }
    return true;
}

// Unlike SampleDecoder, the library may hold pictures back, so a Send can be followed by a Receive
// that answers 0. Those pictures come out after a null Send.
class LavcDecoder final : public Decoder
{
  public:
    // The library's free functions accept null, so an object whose Open stopped halfway is
    // released here too.
    ~LavcDecoder() override
    {
        av_frame_free(&m_frame);
        avcodec_free_context(&m_context);
    }
    bool Open(const StreamFormat& format, AVCodecID id)
    {
        const AVCodec* codec = avcodec_find_decoder(id);
        if (codec == nullptr)
            return false;
        m_context = avcodec_alloc_context3(codec);
        m_frame = av_frame_alloc();
        if (m_context == nullptr || m_frame == nullptr)
            return false;
        // Some codecs do not carry the picture size in their data, so the AVI header's size is
        // given beforehand.
        m_context->width = int(format.width);
        m_context->height = int(format.height);
        m_context->coded_width = int(format.width);
        m_context->coded_height = int(format.height);
        // Some decoders tell variants apart by this tag: raw video needs it to distinguish YUY2
        // from YV12.
        m_context->codec_tag = format.header.biCompression;
        m_context->bits_per_coded_sample = format.header.biBitCount;
        m_context->thread_count = 1;
        if (!format.extra.empty()) {
            // Bounds the copied header data at 1 MiB, 1 << 20 bytes, which also keeps the size
            // within an int.
            const size_t size = std::min<size_t>(format.extra.size(), 1u << 20);
            // The library's readers may run past the end of the data, so zeroed padding must
            // follow it. The context owns the block and frees it, hence the library's own
            // allocator.
            m_context->extradata =
                static_cast<uint8_t*>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
            if (m_context->extradata == nullptr)
                return false;
            std::memcpy(m_context->extradata, format.extra.data(), size);
            m_context->extradata_size = int(size);
        }
        if (format.header.biBitCount <= 8 && format.colours > 0) {
            // Sized to 256 entries whatever the colour count, because Send copies the full
            // AVPALETTE_SIZE. Entries past the count stay zero.
            m_palette.assign(256 * 4, 0);
            for (uint32_t i = 0; i < format.colours; ++i) {
                const RGBQUAD q = format.palette[i];
                // Packed as a native ARGB word with opaque alpha, the layout that palette side
                // data uses: pure red is 0xFFFF0000.
                const uint32_t argb =
                    0xFF000000u | uint32_t(q.rgbRed) << 16 | uint32_t(q.rgbGreen) << 8 | q.rgbBlue;
                std::memcpy(&m_palette[i * 4], &argb, 4);
            }
        }
        AVDictionary* options = nullptr;
        av_dict_set(&options, "threads", "1", 0);
        const int opened = avcodec_open2(m_context, codec, &options);
        // On return the dictionary holds the options the codec did not take, so it is freed on
        // success and failure alike.
        av_dict_free(&options);
        return opened >= 0;
    }
    int Bits() const override { return 24; }
    void Reset() override
    {
        // Drops the reference pictures and delayed output, and also ends draining, so that packets
        // are accepted again after a null Send.
        avcodec_flush_buffers(m_context);
        // The palette is sent again after a flush, with the next packet.
        m_sendPalette = !m_palette.empty();
        m_ended = false;
    }
    bool Send(const uint8_t* data, size_t size) override
    {
        if (data == nullptr) {
            // Remembered so that Receive can tell "needs more input" from "nothing more will
            // come".
            m_ended = true;
            return avcodec_send_packet(m_context, nullptr) >= 0;
        }
        // The library takes packet sizes as int and adds padding, so larger samples are refused
        // before the cast.
        if (size > INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE)
            return false;
        AVPacket* packet = av_packet_alloc();
        if (packet == nullptr || av_new_packet(packet, int(size)) < 0) {
            av_packet_free(&packet);
            return false;
        }
        // The packet has its own padded buffer, so the caller may reuse its data as soon as Send
        // returns.
        std::memcpy(packet->data, data, size);
        if (m_sendPalette) {
            // The side data belongs to the packet and is freed with it.
            uint8_t* side = av_packet_new_side_data(packet, AV_PKT_DATA_PALETTE, AVPALETTE_SIZE);
            if (side != nullptr)
                std::memcpy(side, m_palette.data(), AVPALETTE_SIZE);
            m_sendPalette = false;
        }
        const int sent = avcodec_send_packet(m_context, packet);
        av_packet_free(&packet);
        return sent >= 0 || sent == AVERROR(EAGAIN);
    }
    int Receive(Canvas* canvas) override
    {
        // Answers like SampleDecoder: 1 for a picture, 0 when another sample is needed, -1 at the
        // end or on failure.
        const int got = avcodec_receive_frame(m_context, m_frame);
        // EAGAIN means that the decoder wants input. Once the end has been sent none will follow,
        // so it becomes -1 and the caller does not wait.
        if (got == AVERROR(EAGAIN))
            return m_ended ? -1 : 0;
        if (got < 0)
            return -1;
        const bool converted = FrameToCanvas(m_frame, canvas);
        // Gives the picture's buffers back whether or not the conversion worked.
        av_frame_unref(m_frame);
        return converted ? 1 : -1;
    }

  private:
    AVCodecContext* m_context = nullptr;
    AVFrame* m_frame = nullptr;
    std::vector<uint8_t> m_palette;
    // Raised by Reset when there is a palette and lowered by the first packet sent after that.
    bool m_sendPalette = false;
    bool m_ended = false;
};

struct EncoderEntry
{
    DWORD handler;
    AVCodecID id;
};
constexpr EncoderEntry kEncoders[] = {
    {mmioFOURCC('M', 'S', 'V', 'C'), AV_CODEC_ID_MSVIDEO1},
    {mmioFOURCC('c', 'v', 'i', 'd'), AV_CODEC_ID_CINEPAK},
    {mmioFOURCC('M', 'J', 'P', 'G'), AV_CODEC_ID_MJPEG},
    {mmioFOURCC('F', 'F', 'V', '1'), AV_CODEC_ID_FFV1},
    {mmioFOURCC('H', 'F', 'Y', 'U'), AV_CODEC_ID_HUFFYUV},
};

// Compares the handler exactly, letter case included, unlike CodecOfCode: 'cvid' is found and
// 'CVID' is not.
AVCodecID EncoderOf(DWORD handler)
{
    for (const EncoderEntry& entry : kEncoders)
        if (entry.handler == handler)
            return entry.id;
    return AV_CODEC_ID_NONE;
}

// What the encoders are fed, in the order tried: exact RGB first, so that the lossless codecs
// stay exact.
constexpr AVPixelFormat kInputOrder[] = {AV_PIX_FMT_BGR24,    AV_PIX_FMT_RGB24,
                                         AV_PIX_FMT_BGR0,     AV_PIX_FMT_BGRA,
                                         AV_PIX_FMT_RGB555LE, AV_PIX_FMT_YUVJ420P};

class LavcEncoder final : public Encoder
{
  public:
    ~LavcEncoder() override
    {
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_context);
    }
    bool Open(DWORD handler, const StreamFormat& input, const AVICOMPRESSOPTIONS& options,
              DWORD rate, DWORD scale)
    {
        m_input = input;
        m_handler = handler;
        const AVCodec* codec = avcodec_find_encoder(EncoderOf(handler));
        // Covers a handler outside the table, a library built without this encoder, and an encoder
        // that does not list its pixel formats.
        if (codec == nullptr || codec->pix_fmts == nullptr)
            return false;
        AVPixelFormat chosen = AV_PIX_FMT_NONE;
        // The outer loop follows our order and the inner one the encoder's list, so our preference
        // decides when several formats fit.
        for (AVPixelFormat wanted : kInputOrder) {
            for (const AVPixelFormat* p = codec->pix_fmts; *p != AV_PIX_FMT_NONE; ++p)
                if (*p == wanted)
                    chosen = wanted;
            if (chosen != AV_PIX_FMT_NONE)
                break;
        }
        if (chosen == AV_PIX_FMT_NONE)
            return false;
        m_context = avcodec_alloc_context3(codec);
        m_frame = av_frame_alloc();
        m_packet = av_packet_alloc();
        if (m_context == nullptr || m_frame == nullptr || m_packet == nullptr)
            return false;
        m_context->width = int(input.width);
        m_context->height = int(input.height);
        m_context->pix_fmt = chosen;
        m_context->codec_tag = handler;
        m_context->thread_count = 1;
        // A zero in either would give an unusable time base, so the pair falls back to one frame a
        // second.
        if (rate == 0 || scale == 0)
            rate = scale = 1;
        // AVI states the speed as rate / scale, and the time base is its inverse: 30000 and 1001
        // give 1001/30000 seconds a frame. The limits keep large DWORDs from turning negative as
        // int.
        m_context->time_base = AVRational{int(std::min<DWORD>(scale, INT32_MAX)),
                                          int(std::min<DWORD>(rate, INT32_MAX))};
        m_context->framerate = AVRational{m_context->time_base.den, m_context->time_base.num};
        // Zero leaves the choice to us, 12 frames; larger requests are held to 1000.
        m_context->gop_size =
            options.dwKeyFrameEvery > 0 ? int(std::min<DWORD>(options.dwKeyFrameEvery, 1000)) : 12;
        if (chosen == AV_PIX_FMT_YUVJ420P)
            m_context->color_range = AVCOL_RANGE_JPEG;
        // Quality 0..10000 onto the quantiser 31..2 of the lossy codecs.
        const bool lossless =
            m_context->codec_id == AV_CODEC_ID_FFV1 || m_context->codec_id == AV_CODEC_ID_HUFFYUV;
        // A value above 10000, such as ICQUALITY_DEFAULT, leaves the encoder's own setting. The
        // test also keeps the unsigned subtraction below from wrapping.
        if (!lossless && options.dwQuality <= 10000) {
            // 10000 gives 2, the finest; 5000 gives 2 + 14 = 16; 0 gives 31, the coarsest.
            const int q = 2 + int((10000 - options.dwQuality) * 29 / 10000);
            m_context->flags |= AV_CODEC_FLAG_QSCALE;
            m_context->global_quality = FF_QP2LAMBDA * q;
        }
        // The data rate counts when its flag is set. It is in bytes, while the library wants bits.
        if (!lossless && options.dwBytesPerSecond > 0 &&
            (options.dwFlags & AVICOMPRESSF_DATARATE) != 0)
            m_context->bit_rate = int64_t(options.dwBytesPerSecond) * 8;
        AVDictionary* dictionary = nullptr;
        av_dict_set(&dictionary, "threads", "1", 0);
        const int opened = avcodec_open2(m_context, codec, &dictionary);
        av_dict_free(&dictionary);
        if (opened < 0)
            return false;
        // The format and size must be set before the buffer is requested, as they determine its
        // layout. Encode then reuses this one frame.
        m_frame->format = chosen;
        m_frame->width = m_context->width;
        m_frame->height = m_context->height;
        return av_frame_get_buffer(m_frame, 0) >= 0;
    }
    // Gives the 40-byte header followed by the encoder's extradata. Read back, ParseStreamFormat
    // puts those bytes in extra, and the decoder's Open returns them to the library. It needs an
    // opened context, since encoders fill in the extradata while opening.
    std::vector<uint8_t> OutputFormat() const override
    {
        BITMAPINFOHEADER header{};
        header.biSize = 40;
        header.biWidth = LONG(m_input.width);
        // Positive even for top-down input, because InputToBgr24 has already put the rows in
        // bottom-up order.
        header.biHeight = LONG(m_input.height);
        header.biPlanes = 1;
        // The depth reported by the encoder comes first; without one it follows from the pixels
        // fed in.
        header.biBitCount = WORD(m_context->bits_per_coded_sample > 0
                                     ? m_context->bits_per_coded_sample
                                     : (m_context->pix_fmt == AV_PIX_FMT_RGB555LE ? 16 : 24));
        header.biCompression = m_handler;
        // The uncompressed size, with the depth rounded up to whole bytes: 15 bits count as 2.
        header.biSizeImage =
            DWORD(size_t(m_input.width) * m_input.height * ((header.biBitCount + 7) / 8));
        const size_t extra = m_context->extradata != nullptr && m_context->extradata_size > 0
                                 ? size_t(m_context->extradata_size)
                                 : 0;
        std::vector<uint8_t> format(40 + extra);
        std::memcpy(format.data(), &header, 40);
        if (extra > 0)
            std::memcpy(format.data() + 40, m_context->extradata, extra);
        return format;
    }
    bool Encode(const uint8_t* pixels, size_t size, std::vector<uint8_t>* sample,
                bool* key) override
    {
        Canvas bgr;
        // The encoder may still hold a reference to the previous frame, so the buffer is replaced
        // if it is shared and not overwritten under it.
        if (!InputToBgr24(m_input, pixels, size, &bgr) || av_frame_make_writable(m_frame) < 0)
            return false;
        Fill(bgr);
        // Counts frames in units of the time base, which gives the encoder the rising timestamps
        // it expects.
        m_frame->pts = m_count++;
        if (avcodec_send_frame(m_context, m_frame) < 0)
            return false;
        // One frame must yield one packet at once. An encoder that delays its output answers
        // EAGAIN here, and that counts as failure.
        const int got = avcodec_receive_packet(m_context, m_packet);
        if (got < 0)
            return false;
        // Copied out, since the packet's data is released just below.
        sample->assign(m_packet->data, m_packet->data + m_packet->size);
        *key = (m_packet->flags & AV_PKT_FLAG_KEY) != 0;
        av_packet_unref(m_packet);
        return true;
    }

  private:
    // The bottom-up BGR canvas into the frame, top-down in the encoder's format.
    void Fill(const Canvas& bgr)
    {
        const uint32_t w = bgr.width;
        const uint32_t h = bgr.height;
        const size_t stride = bgr.Stride();
        // Reads the canvas from its last row upwards, the mirror of the row mapping in
        // FrameToCanvas.
        auto src = [&](uint32_t y) { return bgr.pixels.data() + size_t(h - 1 - y) * stride; };
        switch (m_frame->format) {
        case AV_PIX_FMT_YUVJ420P:
            for (uint32_t y = 0; y < h; ++y) {
                const uint8_t* s = src(y);
                uint8_t* py = m_frame->data[0] + ptrdiff_t(y) * m_frame->linesize[0];
                // The three weights add up to 65536, so white stays exactly 255 in this full-range
                // format.
                for (uint32_t x = 0; x < w; ++x)
                    py[x] = Clip(
                        (19595 * s[x * 3 + 2] + 38470 * s[x * 3 + 1] + 7471 * s[x * 3] + 32768) >>
                        16);
            }
            // Chroma has half the size, rounded up, so that an odd last column or row still gets a
            // sample.
            for (uint32_t y = 0; y < (h + 1) / 2; ++y) {
                uint8_t* pu = m_frame->data[1] + ptrdiff_t(y) * m_frame->linesize[1];
                uint8_t* pv = m_frame->data[2] + ptrdiff_t(y) * m_frame->linesize[2];
                for (uint32_t x = 0; x < (w + 1) / 2; ++x) {
                    int r = 0, g = 0, b = 0, n = 0;
                    for (uint32_t dy = 0; dy < 2; ++dy)
                        for (uint32_t dx = 0; dx < 2; ++dx) {
                            const uint32_t sx = x * 2 + dx, sy = y * 2 + dy;
                            // At an odd edge part of the 2 by 2 block lies outside: with w = 5,
                            // block 2 covers columns 4 and 5, and column 5 is skipped. The block's
                            // first pixel is inside, so n is at least 1 for the division.
                            if (sx >= w || sy >= h)
                                continue;
                            const uint8_t* p = src(sy) + size_t(sx) * 3;
                            b += p[0], g += p[1], r += p[2], ++n;
                        }
                    r /= n, g /= n, b /= n;
                    // The weights cancel for grey, which gives 128. Pure blue comes to 128 + 128 =
                    // 256, so the clipping is needed here as well.
                    pu[x] = Clip(((-11059 * r - 21709 * g + 32768 * b + 32768) >> 16) + 128);
                    pv[x] = Clip(((32768 * r - 27439 * g - 5329 * b + 32768) >> 16) + 128);
                }
            }
            break;
        case AV_PIX_FMT_RGB555LE:
            for (uint32_t y = 0; y < h; ++y) {
                const uint8_t* s = src(y);
                uint8_t* d = m_frame->data[0] + ptrdiff_t(y) * m_frame->linesize[0];
                for (uint32_t x = 0; x < w; ++x) {
                    // Keeps the top 5 bits of a channel, red highest: pure red is 31 << 10 =
                    // 0x7C00, stored low byte first as 00 7C.
                    const unsigned v = unsigned(s[x * 3 + 2] >> 3) << 10 |
                                       unsigned(s[x * 3 + 1] >> 3) << 5 | unsigned(s[x * 3] >> 3);
                    d[x * 2] = uint8_t(v);
                    d[x * 2 + 1] = uint8_t(v >> 8);
                }
            }
            break;
        default: {
            const bool rgb = m_frame->format == AV_PIX_FMT_RGB24;
            // The formats left over from kInputOrder are the packed 8-bit ones, which differ in
            // pixel size and in whether red or blue comes first.
            const int step =
                m_frame->format == AV_PIX_FMT_BGR0 || m_frame->format == AV_PIX_FMT_BGRA ? 4 : 3;
            for (uint32_t y = 0; y < h; ++y) {
                const uint8_t* s = src(y);
                uint8_t* d = m_frame->data[0] + ptrdiff_t(y) * m_frame->linesize[0];
                for (uint32_t x = 0; x < w; ++x) {
                    uint8_t* o = d + size_t(x) * step;
                    o[0] = rgb ? s[x * 3 + 2] : s[x * 3];
                    o[1] = s[x * 3 + 1];
                    o[2] = rgb ? s[x * 3] : s[x * 3 + 2];
                    // Opaque alpha for BGRA; in BGR0 the byte is filler.
                    if (step == 4)
                        o[3] = 255;
                }
            }
            break;
        }
        }
    }

    StreamFormat m_input;
    DWORD m_handler = 0;
    AVCodecContext* m_context = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    int64_t m_count = 0;
};

} // namespace

std::unique_ptr<Decoder> MakeLavcDecoder(const StreamFormat& format, DWORD handler)
{
    // The format's own compression code goes first, and the stream's handler is asked when the
    // table does not know it.
    AVCodecID id = CodecOfCode(format.header.biCompression);
    if (id == AV_CODEC_ID_NONE)
        id = CodecOfCode(handler);
    if (id == AV_CODEC_ID_NONE)
        return nullptr;
    QuietLibrary();
    auto decoder = std::make_unique<LavcDecoder>();
    // On failure the half-opened decoder is destroyed here and frees what it had obtained.
    if (!decoder->Open(format, id))
        return nullptr;
    return decoder;
}

// True when the handler is in our table and the linked library was built with that encoder. Open
// can still fail, for example over the pixel format.
bool LavcHasEncoder(DWORD handler)
{
    const AVCodecID id = EncoderOf(handler);
    return id != AV_CODEC_ID_NONE && avcodec_find_encoder(id) != nullptr;
}

// Null when Open fails. The rate and scale are those of the AVI stream, frames a second being rate
// / scale.
std::unique_ptr<Encoder> MakeLavcEncoder(DWORD handler, const StreamFormat& input,
                                         const AVICOMPRESSOPTIONS& options, DWORD rate, DWORD scale)
{
    QuietLibrary();
    auto encoder = std::make_unique<LavcEncoder>();
    if (!encoder->Open(handler, input, options, rate, scale))
        return nullptr;
    return encoder;
}

} // namespace kinemo::vfw
