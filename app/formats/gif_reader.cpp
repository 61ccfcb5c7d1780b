// Graphics Interchange Format 89a (CompuServe, 1990), also read for 87a: the decoder's side of
// the block layer. Every length, count and size the file gives is checked against what the file
// holds and against the model's limits before anything is allocated.
#include <formats/gif_blocks.h>

#include <formats/disk_file.h>
#include <formats/lzw_codec.h>

#include <palisk_guards.h>

#include <afxexcept.h>
#include <vdibcore/status_control_block.h>
#include <windef.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace gif {

namespace {

constexpr const char* kUnit = "formats/gif_reader";
constexpr uint32_t kReadBufferSize = 64 * 1024;
constexpr uint32_t kGatherStep = 64 * 1024;
constexpr uint64_t kPrefixOffset = 128;
constexpr uint32_t kDibHeaderSize = 40;
constexpr uint32_t kDibTableBytes = 256 * 4;
constexpr char kLoopingIdentifier[8] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E'};

// A file read in large pieces; the block layer reads it byte by byte. A failing read of the
// file class ends the input as at its end, so every caller sees a short read.
class Input
{
  public:
    VeloqErrorCode Open(const char* fileName)
    {
        try {
            m_file.Open(fileName, DiskFileAccess::Read);
            m_length = m_file.GetLength();
        } catch (CException* e) {
            e->Delete();
            return VE_FILE_OPEN;
        }
        return VE_SUCCESS;
    }
    void Close() { m_file.Abort(); }
    uint64_t Length() const { return m_length; }
    uint64_t Tell() const { return m_bufferStart + m_position; }

    bool Seek(uint64_t position)
    {
        if (position >= m_bufferStart && position <= m_bufferStart + m_filled) {
            m_position = static_cast<uint32_t>(position - m_bufferStart);
            return true;
        }
        try {
            m_file.Seek(static_cast<int64_t>(position), CFile::begin);
        } catch (CException* e) {
            e->Delete();
            return false;
        }
        m_bufferStart = position;
        m_position = m_filled = 0;
        return true;
    }

    // Answers the bytes read; fewer than count only at the end of the file.
    uint32_t Read(void* buffer, uint32_t count)
    {
        uint8_t* out = static_cast<uint8_t*>(buffer);
        uint32_t done = 0;
        while (done < count) {
            if (m_position == m_filled && !Fill())
                break;
            const uint32_t take = std::min(count - done, m_filled - m_position);
            if (out)
                std::memcpy(out + done, m_buffer + m_position, take);
            m_position += take;
            done += take;
        }
        return done;
    }
    bool ReadByte(uint8_t* value) { return Read(value, 1) == 1; }
    bool Skip(uint32_t count) { return Read(nullptr, count) == count; }

  private:
    bool Fill()
    {
        m_bufferStart += m_filled;
        m_position = m_filled = 0;
        uint32_t got = 0;
        try {
            got = m_file.Read(m_buffer, kReadBufferSize);
        } catch (CException* e) {
            e->Delete();
            got = 0;
        }
        m_filled = got;
        return got != 0;
    }

    CDiskFile m_file;
    uint64_t m_length = 0;
    uint64_t m_bufferStart = 0;
    uint32_t m_position = 0;
    uint32_t m_filled = 0;
    uint8_t m_buffer[kReadBufferSize];
};

uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Skips zero bytes between blocks; false at the end of the file.
bool ReadBlockIntroducer(Input& input, uint8_t* introducer)
{
    do {
        if (!input.ReadByte(introducer))
            return false;
    } while (*introducer == 0);
    return true;
}

// Reads a chain of data sub-blocks up to its terminator, storing whole sub-blocks while they
// fit in capacity (buffer null: skips everything); *stored is the number of bytes kept. False
// when a length byte or a sub-block's data cannot be read.
bool ReadSubBlocks(Input& input, uint8_t* buffer, uint32_t capacity, uint32_t* stored)
{
    uint32_t kept = 0;
    for (;;) {
        uint8_t length = 0;
        if (!input.ReadByte(&length))
            return false;
        if (length == 0)
            break;
        if (buffer && length <= capacity - kept) {
            if (input.Read(buffer + kept, length) != length)
                return false;
            kept += length;
        } else if (!input.Skip(length)) {
            return false;
        }
    }
    if (stored)
        *stored = kept;
    return true;
}

bool ReadColourTable(Input& input, int bits, ColourTable* table)
{
    table->bits = bits;
    table->bytes = 3u << bits;
    return input.Read(table->rgb, table->bytes) == table->bytes;
}

// The RGB triples as the RGBQUADs (blue, green, red, 0) after a packed DIB's 40-byte header.
void ExpandColourTable(uint8_t* dib, const uint8_t* rgb, uint32_t count)
{
    uint8_t* quad = dib + kDibHeaderSize;
    for (uint32_t i = 0; i < count && i < 256; ++i, quad += 4, rgb += 3) {
        quad[0] = rgb[2];
        quad[1] = rgb[1];
        quad[2] = rgb[0];
        quad[3] = 0;
    }
}

uint64_t Stride8(uint32_t width)
{
    return (uint64_t(width) * 8 + 31) / 32 * 4;
}

// Gathers one image's code stream from its sub-blocks; VE_FILE_READ when the file ends inside them.
VeloqErrorCode GatherCodeStream(Input& input, std::vector<uint8_t>* data)
{
    for (;;) {
        uint8_t length = 0;
        if (!input.ReadByte(&length))
            return VE_FILE_READ;
        if (length == 0)
            return VE_SUCCESS;
        const size_t start = data->size();
        if (data->capacity() < start + length)
            data->reserve(data->capacity() + kGatherStep);
        data->resize(start + length);
        if (input.Read(data->data() + start, length) != length)
            return VE_FILE_READ;
    }
}

// The most indices a code stream of length bytes can decode to: each code adds one entry to
// the table, so the n-th code's string is at most n long (and never longer than 4096).
uint64_t MostDecodedBytes(uint64_t length, int codeSize)
{
    const uint64_t codes = length * 8 / uint64_t(codeSize + 1) + 1;
    constexpr uint64_t kLongest = 4096;
    if (codes <= kLongest)
        return codes * (codes + 1) / 2;
    return kLongest * (kLongest + 1) / 2 + (codes - kLongest) * kLongest;
}

// One image's indices, one byte per pixel and width bytes per row, as far as its LZW data
// reaches: the buffer is never larger than what the data can decode to, so an image that only
// declares its size costs nothing.
struct DecodedIndices
{
    std::vector<uint8_t> pixels;
    uint32_t produced = 0;
};

VeloqErrorCode DecodeIndices(Input& input, uint32_t width, uint32_t height, DecodedIndices* out)
{
    uint8_t codeSize = 0;
    if (!input.ReadByte(&codeSize))
        return VE_FILE_READ;
    std::vector<uint8_t> data;
    try {
        data.reserve(kGatherStep);
        VeloqErrorCode code = GatherCodeStream(input, &data);
        if (code != VE_SUCCESS)
            return code;
        const uint64_t capacity =
            std::min(uint64_t(width) * height, MostDecodedBytes(data.size(), codeSize));
        out->pixels.assign(static_cast<size_t>(capacity), 0);
    } catch (const std::bad_alloc&) {
        return VE_OUT_OF_MEMORY;
    }
    CLzwCodec codec;
    if (codec.SetCodeSize(codeSize) != VE_SUCCESS || codec.Reset() != VE_SUCCESS ||
        codec.Decode(data.data(), static_cast<uint32_t>(data.size()), 0, out->pixels.data(),
                     static_cast<uint32_t>(out->pixels.size()), &out->produced) != VE_SUCCESS)
        return VE_NOT_GIF;
    out->produced = std::min<uint32_t>(out->produced, uint32_t(out->pixels.size()));
    return VE_SUCCESS;
}

// Fills the DIB's pixels (rows bottom-up, as a DIB keeps them) from the decoded indices; rows the
// data did not reach stay as the zeroed block has them.
void StoreIndices(const DecodedIndices& decoded, uint8_t* dib, uint32_t width, uint32_t height,
                  bool interlaced)
{
    const uint64_t stride = Stride8(width);
    uint8_t* bits = dib + kDibHeaderSize + kDibTableBytes;
    auto copyRow = [&](uint32_t sourceRow, uint32_t imageRow) {
        const uint64_t start = uint64_t(sourceRow) * width;
        if (start >= decoded.produced)
            return;
        const uint64_t take = std::min<uint64_t>(width, decoded.produced - start);
        std::memcpy(bits + stride * (height - 1 - imageRow), &decoded.pixels[size_t(start)],
                    size_t(take));
    };
    if (!interlaced) {
        for (uint32_t row = 0; row < height && uint64_t(row) * width < decoded.produced; ++row)
            copyRow(row, row);
    } else {
        static constexpr uint32_t kPasses[4][2] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
        uint32_t sourceRow = 0;
        for (const auto& pass : kPasses) {
            for (uint32_t row = pass[0]; row < height; row += pass[1])
                copyRow(sourceRow++, row);
        }
    }
}

struct Reader
{
    Input input;
    StatusControlBlock* progress = nullptr;
    ReadSink* sink = nullptr;
    Screen screen;
    Image pending;
    uint32_t imageWidth = 0;
    uint32_t imageHeight = 0;
    uint32_t animationWidth = 0;
    uint32_t animationHeight = 0;
    uint32_t frames = 0;
    int32_t* animated = nullptr;

    ~Reader() { palisk::Free(&pending.dib, kUnit); }

    void NewPending()
    {
        palisk::Free(&pending.dib, kUnit);
        pending = Image{};
    }

    VeloqErrorCode ReadHeader()
    {
        uint8_t header[13];
        if (input.Read(header, sizeof header) != sizeof header)
            return VE_FILE_READ;
        auto isGif = [](const uint8_t* h) {
            return h[0] == 'G' && h[1] == 'I' && h[2] == 'F' && h[3] == '8' && h[5] == 'a';
        };
        if (!isGif(header)) {
            // Files with a 128-byte prefix (a resource fork) are accepted.
            if (!input.Seek(kPrefixOffset) || input.Read(header, sizeof header) != sizeof header ||
                !isGif(header))
                return VE_NOT_GIF;
        }
        screen.width = Le16(header + 6);
        screen.height = Le16(header + 8);
        const uint8_t flags = header[10];
        screen.colourResolution = ((flags >> 4) & 7) + 1;
        screen.tableBits = (flags & 7) + 1;
        screen.depth = std::max(screen.colourResolution, screen.tableBits);
        screen.backgroundIndex = header[11];
        screen.global.bits = screen.tableBits;
        if (flags & 0x80) {
            if (!ReadColourTable(input, screen.tableBits, &screen.global))
                return VE_FILE_READ;
        }
        if (uint64_t(screen.width) * screen.height > kMaxPixels)
            return VE_OUT_OF_MEMORY;
        imageWidth = animationWidth = screen.width;
        imageHeight = animationHeight = screen.height;
        return VE_SUCCESS;
    }

    VeloqErrorCode ReadImage()
    {
        uint8_t descriptor[9];
        if (input.Read(descriptor, sizeof descriptor) != sizeof descriptor)
            return VE_FILE_READ;
        if (Le16(descriptor + 4) != 0)
            imageWidth = Le16(descriptor + 4);
        if (Le16(descriptor + 6) != 0)
            imageHeight = Le16(descriptor + 6);
        const uint8_t flags = descriptor[8];
        pending.left = Le16(descriptor);
        pending.top = Le16(descriptor + 2);
        pending.width = imageWidth;
        pending.height = imageHeight;
        pending.interlaced = (flags & 0x40) != 0;
        if (flags & 0x80) {
            if (!ReadColourTable(input, (flags & 7) + 1, &pending.local))
                return VE_FILE_READ;
        }
        // An image with no size anywhere would decode into nothing.
        if (imageWidth == 0 || imageHeight == 0)
            return VE_NOT_GIF;
        if (uint64_t(imageWidth) * imageHeight > kMaxPixels)
            return VE_OUT_OF_MEMORY;
        // The animation grows to the widest and the tallest image: its area has the same limit.
        animationWidth = std::max(animationWidth, imageWidth);
        animationHeight = std::max(animationHeight, imageHeight);
        if (uint64_t(animationWidth) * animationHeight > kMaxPixels)
            return VE_OUT_OF_MEMORY;
        if (frames >= kMaxFrames)
            return VE_OUT_OF_MEMORY;

        VeloqErrorCode code = sink->OnImageSize(imageWidth, imageHeight);
        if (code != VE_SUCCESS)
            return code;
        // The data first: the image's block is made only for data that is there.
        DecodedIndices decoded;
        code = DecodeIndices(input, imageWidth, imageHeight, &decoded);
        if (code != VE_SUCCESS)
            return code;

        const uint64_t stride = Stride8(imageWidth);
        const uint64_t imageBytes = stride * imageHeight;
        pending.dib = palisk::Allocate(kDibHeaderSize + kDibTableBytes + imageBytes,
                                       palisk::kMoveableZeroed, kUnit);
        if (!pending.dib)
            return VE_OUT_OF_MEMORY;
        {
            palisk::LockedBlock dib(pending.dib, kUnit);
            if (!dib)
                return VE_OUT_OF_MEMORY;
            BITMAPINFOHEADER header{};
            header.biSize = kDibHeaderSize;
            header.biWidth = static_cast<LONG>(imageWidth);
            header.biHeight = static_cast<LONG>(imageHeight);
            header.biPlanes = 1;
            header.biBitCount = 8;
            header.biCompression = 0;
            header.biSizeImage = static_cast<DWORD>(imageBytes);
            header.biClrUsed = 256;
            header.biClrImportant = 256;
            std::memcpy(dib.data(), &header, sizeof header);
            const ColourTable& table = pending.local.bytes ? pending.local : screen.global;
            ExpandColourTable(dib.data(), table.rgb, table.bytes / 3);
            StoreIndices(decoded, dib.data(), imageWidth, imageHeight, pending.interlaced);
        }
        code = sink->OnImage(pending);
        if (code != VE_SUCCESS)
            return code;
        ++frames;
        if (frames > 1)
            *animated = 1;
        NewPending();
        if (progress) {
            progress->m_nPosition =
                static_cast<int32_t>(std::min<uint64_t>(input.Tell(), INT32_MAX));
            if (progress->m_pfnProgress(progress) == 1)
                return VE_CANCELLED;
        }
        return VE_SUCCESS;
    }

    // The first sub-block of an extension, whose fixed fields follow its length byte; the rest
    // of the chain is skipped. Fields a short first sub-block lacks read as zero.
    VeloqErrorCode ReadFixedBlock(uint8_t* fields, uint32_t capacity)
    {
        std::memset(fields, 0, capacity);
        uint8_t length = 0;
        if (!input.ReadByte(&length))
            return VE_FILE_READ;
        if (length == 0)
            return VE_SUCCESS;
        const uint32_t keep = std::min<uint32_t>(length, capacity);
        if (input.Read(fields, keep) != keep || !input.Skip(length - keep))
            return VE_FILE_READ;
        return ReadSubBlocks(input, nullptr, 0, nullptr) ? VE_SUCCESS : VE_FILE_READ;
    }

    VeloqErrorCode ReadExtension()
    {
        uint8_t label = 0;
        if (!input.ReadByte(&label))
            return VE_FILE_READ;
        switch (label) {
        case 0xF9: {
            uint8_t control[4];
            VeloqErrorCode code = ReadFixedBlock(control, sizeof control);
            if (code != VE_SUCCESS)
                return code;
            *animated = 1;
            pending.hasControl = true;
            if (control[0] & 1) {
                pending.transparentIndex = control[3];
                pending.backgroundFlag = control[3] == screen.backgroundIndex;
                if (pending.backgroundFlag)
                    sink->OnTransparentBackground();
            } else {
                pending.transparentIndex = -1;
                pending.backgroundFlag = false;
            }
            pending.delay = Le16(control + 1);
            pending.disposal = (control[0] >> 2) & 7;
            return VE_SUCCESS;
        }
        case 0xFE: {
            char text[kMaxCommentLength];
            uint32_t stored = 0;
            if (!ReadSubBlocks(input, reinterpret_cast<uint8_t*>(text), sizeof text, &stored))
                return VE_FILE_READ;
            pending.comment.assign(text, stored);
            return VE_SUCCESS;
        }
        case 0xFF: {
            uint8_t identifier[11];
            uint8_t length = 0;
            if (!input.ReadByte(&length))
                return VE_FILE_READ;
            const uint32_t keep = std::min<uint32_t>(length, sizeof identifier);
            std::memset(identifier, 0, sizeof identifier);
            if (input.Read(identifier, keep) != keep || !input.Skip(length - keep))
                return VE_FILE_READ;
            if (length != 0 && std::memcmp(identifier, kLoopingIdentifier, 8) == 0) {
                uint8_t loop[3] = {};
                uint32_t stored = 0;
                if (!ReadSubBlocks(input, loop, sizeof loop, &stored))
                    return VE_FILE_READ;
                if (stored == sizeof loop) {
                    const uint16_t count = Le16(loop + 1);
                    sink->OnPlayCount(count == 0 ? 0 : static_cast<uint16_t>(count + 1));
                }
                return VE_SUCCESS;
            }
            if (length == 0)
                return VE_SUCCESS;
            return ReadSubBlocks(input, nullptr, 0, nullptr) ? VE_SUCCESS : VE_FILE_READ;
        }
        default:
            // Plain text and unknown labels: their sub-blocks are skipped.
            return ReadSubBlocks(input, nullptr, 0, nullptr) ? VE_SUCCESS : VE_FILE_READ;
        }
    }

    VeloqErrorCode Run(ReadScope scope)
    {
        VeloqErrorCode code = ReadHeader();
        if (code != VE_SUCCESS)
            return code;
        code = sink->OnScreen(screen);
        if (code != VE_SUCCESS || scope == ReadScope::HeaderOnly)
            return code;
        for (;;) {
            if (scope == ReadScope::FirstFrameOnly && frames > 0)
                return VE_SUCCESS;
            uint8_t introducer = 0;
            if (!ReadBlockIntroducer(input, &introducer))
                return VE_FILE_READ;
            if (introducer == 0x2C)
                code = ReadImage();
            else if (introducer == 0x21)
                code = ReadExtension();
            else if (introducer == 0x3B)
                return sink->OnTrailer(pending.comment, *animated != 0);
            else
                continue; // other introducer bytes are ignored
            if (code != VE_SUCCESS)
                return code;
        }
    }
};

} // namespace

int TableBitsFor(uint32_t colours)
{
    int bits = 1;
    while (bits < 8 && (1u << bits) < colours)
        ++bits;
    return bits;
}

VeloqErrorCode ReadFile(const char* fileName, StatusControlBlock* progress, ReadSink& sink,
                        ReadScope scope, int32_t* animated, uint16_t* depth)
{
    if (animated == nullptr)
        return VE_INVALID_PARAMETER;
    *animated = 0;
    if (fileName == nullptr || *fileName == '\0')
        return VE_INVALID_PARAMETER;
    std::unique_ptr<Reader> reader(new (std::nothrow) Reader);
    if (!reader)
        return VE_OUT_OF_MEMORY;
    VeloqErrorCode code = reader->input.Open(fileName);
    if (code != VE_SUCCESS)
        return code;
    reader->sink = &sink;
    reader->animated = animated;
    if (progress && progress->m_pfnProgress) {
        reader->progress = progress;
        progress->m_nPosition = 0;
        progress->m_nTotal =
            static_cast<int32_t>(std::min<uint64_t>(reader->input.Length(), INT32_MAX));
    }
    sink.OnPlayCount(1);
    code = reader->Run(scope);
    // The header-only read stores the screen's size and nothing else.
    if (depth && reader->screen.depth != 0 && scope != ReadScope::HeaderOnly)
        *depth = static_cast<uint16_t>(reader->screen.depth);
    reader->input.Close();
    return code;
}

} // namespace gif
