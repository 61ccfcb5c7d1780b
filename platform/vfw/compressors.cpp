// The compressor manager: the room's RLE8 encoder and libavcodec's encoders of the offered codecs.
// Uncompressed frames ("DIB ") are no entry of it; the caller offers them itself.

#include "vfw/codecs.h"

#include <cstring>

using namespace kinemo::vfw;

// What an HIC points to: ICOpen allocates it and ICClose deletes it. The entry is a copy, and its
// strings are literals, so they outlive the handle.
struct KinemoCompressor
{
    CompressorEntry entry;
};

namespace kinemo::vfw {

const std::vector<CompressorEntry>& OfferedCompressors()
{
    // Built once, on the first call, so the order stays fixed and ICInfo can use it as its index.
    // RLE8 is always first; the others appear only if libavcodec has the encoder. With just MJPEG
    // and FFV1 present, the valid indices are 0 to 2.
    static const std::vector<CompressorEntry> offered = [] {
        std::vector<CompressorEntry> list;
        list.push_back({mmioFOURCC('M', 'R', 'L', 'E'), "RLE8", "Run-length encoding (8 bits)"});
        const CompressorEntry encoded[] = {
            {mmioFOURCC('M', 'S', 'V', 'C'), "MSVC", "Microsoft Video 1"},
            {mmioFOURCC('c', 'v', 'i', 'd'), "Cinepak", "Cinepak"},
            {mmioFOURCC('M', 'J', 'P', 'G'), "MJPEG", "Motion JPEG"},
            {mmioFOURCC('F', 'F', 'V', '1'), "FFV1", "FFV1 lossless"},
            {mmioFOURCC('H', 'F', 'Y', 'U'), "HuffYUV", "HuffYUV lossless"},
        };
        for (const CompressorEntry& entry : encoded)
            if (LavcHasEncoder(entry.handler))
                list.push_back(entry);
        return list;
    }();
    return offered;
}

std::unique_ptr<Encoder> MakeEncoder(DWORD handler, const std::vector<uint8_t>& input,
                                     const AVICOMPRESSOPTIONS& options, DWORD rate, DWORD scale)
{
    StreamFormat format;
    if (!ParseStreamFormat(input, &format) || format.header.biCompression != BI_RGB ||
        format.topDown)
        return nullptr;
    // Handled before the depth check below, so which depths suit RLE8 is left to MakeRle8Encoder.
    if (handler == mmioFOURCC('M', 'R', 'L', 'E'))
        return MakeRle8Encoder(format);
    const WORD bits = format.header.biBitCount;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return nullptr;
    return MakeLavcEncoder(handler, format, options, rate, scale);
}

bool CompressorAccepts(DWORD handler, const BITMAPINFOHEADER& input)
{
    // The encoder itself is the test: it refuses sizes its codec cannot take.
    std::vector<uint8_t> format(40 + (input.biBitCount <= 8 ? 256 * 4 : 0));
    BITMAPINFOHEADER header = input;
    // The caller's header may state a larger size, but only these 40 bytes are copied.
    header.biSize = 40;
    header.biClrUsed = input.biBitCount <= 8 ? 256 : 0;
    std::memcpy(format.data(), &header, 40);
    AVICOMPRESSOPTIONS options{};
    options.fccType = streamtypeVIDEO;
    options.fccHandler = handler;
    options.dwQuality = 10000;
    // The rate of 10/1 and the quality serve only this trial. The encoder is destroyed at once, so
    // each query costs a full encoder setup.
    return MakeEncoder(handler, format, options, 10, 1) != nullptr;
}

} // namespace kinemo::vfw

// Callers enumerate by raising index from 0 until FALSE comes back. A type of 0 is taken as video.
BOOL WINAPI ICInfo(DWORD fccType, DWORD index, ICINFO* info)
{
    if (info == nullptr || (fccType != 0 && fccType != ICTYPE_VIDEO))
        return FALSE;
    const auto& offered = OfferedCompressors();
    if (index >= offered.size())
        return FALSE;
    std::memset(info, 0, sizeof *info);
    info->dwSize = sizeof *info;
    info->fccType = ICTYPE_VIDEO;
    info->fccHandler = offered[index].handler;
    info->dwVersionICM = 0x0104;
    // The struct was zeroed and the copy stops one short, so a long name is cut but still
    // terminated.
    std::strncpy(info->szName, offered[index].name, sizeof info->szName - 1);
    std::strncpy(info->szDescription, offered[index].description, sizeof info->szDescription - 1);
    return TRUE;
}

HIC WINAPI ICOpen(DWORD fccType, DWORD fccHandler, UINT mode)
{
    // At least one of the query and compress bits must be set; a mode with neither gets null.
    if ((fccType != 0 && fccType != ICTYPE_VIDEO) || (mode & (ICMODE_QUERY | ICMODE_COMPRESS)) == 0)
        return nullptr;
    for (const CompressorEntry& entry : OfferedCompressors())
        if (entry.handler == fccHandler)
            return new KinemoCompressor{entry};
    return nullptr;
}

LRESULT WINAPI ICSendMessage(HIC compressor, UINT message, DWORD_PTR p1, DWORD_PTR p2)
{
    (void)p2;
    if (compressor == nullptr)
        return ICERR_UNSUPPORTED;
    // The acceptance query is the one message answered. It rests on the input format in p1 alone;
    // an output format in p2 has no effect.
    if (message != ICM_COMPRESS_QUERY)
        return ICERR_UNSUPPORTED;
    const auto* input = reinterpret_cast<const BITMAPINFOHEADER*>(p1);
    if (input == nullptr)
        return ICERR_BADFORMAT;
    return CompressorAccepts(compressor->entry.handler, *input) ? ICERR_OK : ICERR_BADFORMAT;
}

LRESULT WINAPI ICGetInfo(HIC compressor, ICINFO* info, DWORD size)
{
    if (compressor == nullptr || info == nullptr)
        return 0;
    ICINFO full{};
    full.dwSize = sizeof full;
    full.fccType = ICTYPE_VIDEO;
    full.fccHandler = compressor->entry.handler;
    full.dwVersionICM = 0x0104;
    std::strncpy(full.szName, compressor->entry.name, sizeof full.szName - 1);
    std::strncpy(full.szDescription, compressor->entry.description, sizeof full.szDescription - 1);
    // A short buffer gets the leading part of the struct, and the return value says how much: a
    // size of 16 copies 16 bytes, while dwSize still holds the full size.
    const DWORD copied = size < sizeof full ? size : DWORD(sizeof full);
    std::memcpy(info, &full, copied);
    return LRESULT(copied);
}

LRESULT WINAPI ICClose(HIC compressor)
{
    // Deleting null does nothing, so a null handle also returns ICERR_OK. Any other handle is
    // invalid from here on.
    delete compressor;
    return ICERR_OK;
}
