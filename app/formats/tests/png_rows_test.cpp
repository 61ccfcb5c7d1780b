// The PNG reader's row-by-row decoding (each row inflated into a small buffer, unfiltered and
// put straight into the 24-bit image) against the plain form (the whole data inflated, then
// unfiltered and converted): the same answer and, when read, the same image and mask blocks
// byte for byte. On the sample folder's files, damaged copies of them, and made files of every
// colour type and depth, interlaced or not, with every filter and image data cut into chunks.
#include "png_test_support.h"

#include <formats/png_image_codec.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

using namespace formats_test;

namespace {

// Decodes each file twice, once in the plain form and once row by row, and demands the same code
// and the same bytes. DecodeFile does one of the two and ExpectAlike sets them side by side in
// both reading modes. The tests only differ in where their files come from: the sample folder,
// random filtered data, or rows built to make Paeth's choice hard. Since the plain form is the
// yardstick, a file may be damaged as long as both forms fail alike. The last test does the same
// for writing, comparing two whole files.
struct Decoded
{
    VeloqErrorCode code = VE_SUCCESS;
    Bytes image;
    Bytes mask;
    bool operator==(const Decoded&) const = default;
};

// The switch is set before Open and holds for this codec only. If Open fails, the result carries
// its code and two empty blocks.
Decoded DecodeFile(const std::string& path, bool plain, StreamMode mode = StreamMode::Reading)
{
    Decoded result;
    CPngImageCodec codec;
    codec.SetPlainDecoding(plain);
    result.code = codec.Open(path.c_str(), mode);
    if (result.code != VE_SUCCESS)
        return result;
    result.code = codec.ReadPng();
    // Taken without looking at the code from ReadPng, so after a failed read the two forms must
    // also agree on what they leave behind. The bytes are copied into the result before the blocks
    // are freed.
    MemoryHandle image = codec.TakeImage();
    MemoryHandle mask = codec.TakeMask();
    result.image = test_dibs::BlockBytes(image);
    result.mask = test_dibs::BlockBytes(mask);
    test_dibs::FreeBlock(image);
    test_dibs::FreeBlock(mask);
    return result;
}

void ExpectAlike(const std::string& path)
{
    for (StreamMode mode : {StreamMode::Reading, StreamMode::ReadingFirstFrame}) {
        const Decoded plain = DecodeFile(path, true, mode);
        const Decoded rows = DecodeFile(path, false, mode);
        EXPECT_EQ(rows.code, plain.code) << path;
        // Comparing inside EXPECT_TRUE keeps a failure to one line; EXPECT_EQ would print the
        // contents of both blocks.
        EXPECT_TRUE(rows.image == plain.image) << path;
        EXPECT_TRUE(rows.mask == plain.mask) << path;
    }
}

class PngRows : public PaliskTest
{
};

// Picks the neighbour nearest to a + b - c, where a is left, b above and c above left. Ties go to
// a, then b, then c, and encoder and decoder must agree on that. For a = 66, b = 60, c = 64 the
// estimate is 62 and the distances are 4, 2 and 2, so b wins over c. The sum is an int because it
// can leave the range of a byte.
int PaethPredictor(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

} // namespace

TEST_F(PngRows, TheSampleFolderDecodesAsThePlainForm)
{
    const std::string root = TestData("png");
    if (root.empty())
        GTEST_SKIP() << "no shared sample folder";
    TempFolder folder;
    std::mt19937 generator(58);
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".png")
            continue;
        ++files;
        ExpectAlike(entry.path().string());
        // Damaged copies: cut short, and a few bytes changed past the header.
        const Bytes bytes = ReadBytes(entry.path().string());
        // Below 40 bytes there is little or nothing after the header, and the remainder by size -
        // 33 needs a value above zero. Such a file has already been compared whole.
        if (bytes.size() < 40)
            continue;
        // The first 33 bytes stay: 8 of signature and 25 of the IHDR chunk with its length, type
        // and checksum. At most size - 1 bytes are kept, so the copy is always shorter than the
        // file.
        Bytes cut(bytes.begin(), bytes.begin() + 33 + generator() % (bytes.size() - 33));
        WriteBytes(folder.File("cut.png"), cut);
        ExpectAlike(folder.File("cut.png"));
        Bytes changed = bytes;
        // Flips one bit in each of three places past the header, so the size and colour type stay
        // as they were and the damage lands in the chunks that follow.
        for (int i = 0; i < 3; ++i)
            changed[33 + generator() % (changed.size() - 33)] ^= 1u << (generator() % 8);
        WriteBytes(folder.File("changed.png"), changed);
        ExpectAlike(folder.File("changed.png"));
    }
    // An empty or nearly empty folder would otherwise pass without having compared much.
    EXPECT_GT(files, 100);
}

TEST_F(PngRows, MadeFilesOfEveryFormDecodeAsThePlainForm)
{
    struct Form
    {
        uint8_t colourType;
        uint8_t depth;
        int channels;
    };
    const Form forms[] = {{0, 1, 1}, {0, 2, 1},  {0, 4, 1},  {0, 8, 1}, {0, 16, 1},
                          {2, 8, 3}, {2, 16, 3}, {3, 1, 1},  {3, 2, 1}, {3, 4, 1},
                          {3, 8, 1}, {4, 8, 2},  {4, 16, 2}, {6, 8, 4}, {6, 16, 4}};
    // Widths about the 15- and 16-byte steps of the whole-row routines and their tails.
    const std::pair<uint32_t, uint32_t> sizes[] = {{1, 1},  {3, 2},   {5, 4},   {6, 3},
                                                   {7, 9},  {16, 3},  {17, 5},  {21, 2},
                                                   {64, 3}, {101, 4}, {129, 33}};
    std::mt19937 generator(59);
    TempFolder folder;
    const std::string path = folder.File("made.png");
    for (const Form& form : forms) {
        for (auto [width, height] : sizes) {
            // Each row's filter at random (one case in 40 an unknown filter), or one filter for
            // every row.
            for (int rowFilter = -1; rowFilter < 5; ++rowFilter) {
                for (uint8_t interlace : {0, 1}) {
                    SCOPED_TRACE(testing::Message()
                                 << "type " << int(form.colourType) << " depth " << int(form.depth)
                                 << " " << width << "x" << height << " interlace " << int(interlace)
                                 << " filter " << rowFilter);
                    // The filtered data: random rows, pass by pass.
                    const uint32_t bits = uint32_t(form.depth) * form.channels;
                    Bytes raw;
                    static const uint32_t adam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8},
                                                         {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2},
                                                         {0, 1, 1, 2}};
                    for (int pass = 0; pass < (interlace ? 7 : 1); ++pass) {
                        const uint32_t* p = interlace ? adam7[pass] : nullptr;
                        const uint32_t x0 = p ? p[0] : 0, y0 = p ? p[1] : 0;
                        const uint32_t dx = p ? p[2] : 1, dy = p ? p[3] : 1;
                        // Pixels of this pass in one row, rounded up: a width of 5 with x0 = 4 and
                        // dx = 8 gives (1 + 7) / 8 = 1. The comparison comes first because the
                        // unsigned difference would wrap around when the pass starts beyond the
                        // width.
                        const uint32_t pixels = width > x0 ? (width - x0 + dx - 1) / dx : 0;
                        const uint32_t rows = height > y0 ? (height - y0 + dy - 1) / dy : 0;
                        if (pixels == 0)
                            continue;
                        // Rounded up to whole bytes: 17 pixels of 1 bit take 3. The spare bits in
                        // the last byte are random too, and must not change the result of either
                        // form.
                        const size_t rowBytes = (size_t(bits) * pixels + 7) / 8;
                        for (uint32_t r = 0; r < rows; ++r) {
                            if (rowFilter >= 0)
                                raw.push_back(static_cast<uint8_t>(rowFilter));
                            else
                                raw.push_back(generator() % 40 == 0 ? 5 : uint8_t(generator() % 5));
                            for (size_t i = 0; i < rowBytes; ++i)
                                raw.push_back(static_cast<uint8_t>(generator()));
                        }
                    }
                    // With the right length, a byte short, or a byte over.
                    const int lengthCase = int(generator() % 6);
                    if (lengthCase == 0)
                        raw.pop_back();
                    else if (lengthCase == 1)
                        raw.push_back(0);
                    const Bytes stream = Deflate(raw);
                    Bytes file = kPngSignature;
                    const Bytes header =
                        Ihdr(width, height, form.depth, form.colourType, interlace);
                    file.insert(file.end(), header.begin(), header.end());
                    if (form.colourType == 3) {
                        const Bytes palette =
                            RandomBytes(3 * (1 + generator() % (1u << form.depth)), generator());
                        const Bytes plte = Chunk("PLTE", palette);
                        file.insert(file.end(), plte.begin(), plte.end());
                        // Entries 0 and 2 are transparent. There are three alpha bytes even when
                        // only one or two colours were drawn; the two forms must then still answer
                        // alike.
                        const Bytes trns = Chunk("tRNS", Bytes{0, 255, 0});
                        file.insert(file.end(), trns.begin(), trns.end());
                    } else if (form.colourType == 0 || form.colourType == 2) {
                        // A grey key is one 16-bit value and an RGB key three, hence 2 or 6 bytes.
                        // Colour types 4 and 6 get no tRNS, as they carry their own alpha.
                        const Bytes key = RandomBytes(form.colourType == 0 ? 2 : 6, generator());
                        const Bytes trns = Chunk("tRNS", key);
                        file.insert(file.end(), trns.begin(), trns.end());
                    }
                    // The stream cut into chunks of random sizes, some empty.
                    for (size_t done = 0; done < stream.size();) {
                        // Between 0 and 299 bytes, and no more than what is left. A zero writes an
                        // empty IDAT and leaves the position alone, so the loop just draws again.
                        const size_t part =
                            std::min<size_t>(stream.size() - done, generator() % 300);
                        const Bytes idat = Chunk(
                            "IDAT", Bytes(stream.begin() + done, stream.begin() + done + part));
                        file.insert(file.end(), idat.begin(), idat.end());
                        done += part;
                    }
                    const Bytes end = Chunk("IEND", {});
                    file.insert(file.end(), end.begin(), end.end());
                    WriteBytes(path, file);
                    ExpectAlike(path);
                }
            }
        }
    }
}

TEST_F(PngRows, PaethRowsOfFewLevelsDecodeAsThePlainForm)
{
    // Pixels of a few levels about 0, 128 and 255, so that Paeth's distances tie often, filtered
    // here with Paeth on every row (rows in pairs) or with Paeth, Sub and Average mixed.
    struct Form
    {
        uint8_t colourType;
        uint8_t depth;
        int channels;
    };
    const Form forms[] = {{2, 8, 3}, {6, 8, 4}, {4, 16, 2}, {0, 8, 1}, {2, 16, 3}};
    const std::pair<uint32_t, uint32_t> sizes[] = {{1, 1}, {2, 3}, {33, 17}, {300, 12}};
    const uint8_t levels[] = {0, 1, 2, 3, 64, 127, 128, 129, 191, 253, 254, 255};
    std::mt19937 generator(62);
    TempFolder folder;
    const std::string path = folder.File("paeth.png");
    for (const Form& form : forms) {
        for (auto [width, height] : sizes) {
            for (bool mixed : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << "type " << int(form.colourType) << " depth " << int(form.depth)
                             << " " << width << "x" << height << (mixed ? " mixed" : ""));
                // Bytes per pixel. No rounding is needed, as the forms above have at least 8 bits
                // per sample.
                const size_t step = size_t(form.channels) * form.depth / 8;
                const size_t rowBytes = step * width;
                // Stands for the row above the first one, which PNG takes as zeros.
                Bytes above(rowBytes, 0);
                Bytes raw;
                for (uint32_t y = 0; y < height; ++y) {
                    Bytes line(rowBytes);
                    for (uint8_t& byte : line)
                        byte = levels[generator() % sizeof levels];
                    // PNG's numbers for Paeth, Sub and Average, so mixed images break up the runs
                    // of Paeth rows.
                    const uint8_t filters[] = {4, 1, 3};
                    const uint8_t filter = mixed ? filters[generator() % 3] : 4;
                    raw.push_back(filter);
                    for (size_t i = 0; i < rowBytes; ++i) {
                        // Neighbours to the left of the first pixel count as 0. Both are read from
                        // unfiltered rows, as the decoder will have them when it undoes the
                        // filter.
                        const int left = i >= step ? line[i - step] : 0;
                        const int upLeft = i >= step ? above[i - step] : 0;
                        // Average adds in int, so 255 and 254 give 254 and no carry is lost.
                        const int predictor = filter == 4   ? PaethPredictor(left, above[i], upLeft)
                                              : filter == 1 ? left
                                                            : (left + above[i]) / 2;
                        // The difference is kept modulo 256. A byte of 1 with a predictor of 255
                        // is stored as 2, and 2 + 255 comes back to 1.
                        raw.push_back(static_cast<uint8_t>(line[i] - predictor));
                    }
                    above = line;
                }
                WriteBytes(path,
                           SimplePng(Ihdr(width, height, form.depth, form.colourType), {}, raw));
                ExpectAlike(path);
            }
        }
    }
}

TEST_F(PngRows, FilterChoiceByTheSumsWritesThePlainFormsFile)
{
    // The writer's forms: 24-bit with and without a mask, an 8-bit grey ramp, and indexed
    // images of 1, 4 and 8 bits; widths around the row padding; smooth and noisy content, so
    // that every filter wins some rows.
    std::mt19937 generator(61);
    TempFolder folder;
    struct Form
    {
        WORD bits;
        bool mask;
        bool grey;
    };
    const Form forms[] = {{24, false, false}, {24, true, false}, {8, false, true}, {8, true, true},
                          {8, false, false},  {4, false, false}, {1, false, false}};
    const std::pair<int, int> sizes[] = {{1, 1}, {2, 5}, {3, 3}, {7, 2}, {33, 17}, {256, 9}};
    for (const Form& form : forms) {
        for (auto [width, height] : sizes) {
            SCOPED_TRACE(testing::Message()
                         << form.bits << " bits" << (form.mask ? " mask" : "")
                         << (form.grey ? " grey" : "") << " " << width << "x" << height);
            const uint32_t colours = form.bits <= 8 ? 1u << form.bits : 0;
            // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, so (72 + 31) / 32 * 4 =
            // 12 bytes. The block is the 40-byte header, 4 bytes per colour, then the rows.
            const uint32_t stride = (uint32_t(width) * form.bits + 31) / 32 * 4;
            Bytes dib(40 + 4 * colours + size_t(stride) * height);
            BITMAPINFOHEADER header{};
            header.biSize = 40;
            header.biWidth = width;
            header.biHeight = height;
            header.biPlanes = 1;
            header.biBitCount = form.bits;
            header.biClrUsed = colours;
            std::memcpy(dib.data(), &header, sizeof header);
            for (uint32_t i = 0; i < colours; ++i) {
                // Spreads the entries evenly from 0 to 255. For the 256 colours of the grey forms
                // the level equals the index.
                const uint8_t level = static_cast<uint8_t>(i * 255 / std::max(1u, colours - 1));
                for (int c = 0; c < 3; ++c)
                    dib[40 + 4 * i + c] = form.grey ? level : static_cast<uint8_t>(generator());
            }
            for (int y = 0; y < height; ++y) {
                for (uint32_t i = 0; i < stride; ++i) {
                    // One row in three is noise and the rest rise by 3 per byte, so neighbouring
                    // rows favour different filters. The padding bytes are filled as well.
                    const bool noisy = y % 3 == 0;
                    dib[40 + 4 * colours + size_t(y) * stride + i] =
                        noisy ? static_cast<uint8_t>(generator())
                              : static_cast<uint8_t>(i * 3 + y * 5);
                }
            }
            MemoryHandle image = test_dibs::BlockOf(dib);
            MemoryHandle mask = nullptr;
            if (form.mask) {
                const uint32_t maskStride = (uint32_t(width) + 3) / 4 * 4;
                // The mask has its own layout: 8 bits per pixel, a table of 256 entries of 4 bytes
                // left at zero, and a row length of its own. Its header is copied from the image,
                // so the two sizes agree.
                Bytes maskDib(40 + 1024 + size_t(maskStride) * height);
                BITMAPINFOHEADER maskHeader = header;
                maskHeader.biBitCount = 8;
                maskHeader.biClrUsed = 256;
                std::memcpy(maskDib.data(), &maskHeader, sizeof maskHeader);
                for (size_t i = 40 + 1024; i < maskDib.size(); ++i)
                    maskDib[i] = static_cast<uint8_t>(generator() % 2 ? 255 : generator());
                mask = test_dibs::BlockOf(maskDib);
            }
            Bytes files[2];
            // Both turns write from the same two blocks, which may therefore be freed only after
            // the loop.
            for (int plain = 0; plain < 2; ++plain) {
                const std::string path = folder.File(plain ? "plain.png" : "sums.png");
                CPngImageCodec codec;
                codec.SetPlainEncoding(plain != 0);
                ASSERT_EQ(codec.Open(path.c_str(), StreamMode::Writing), VE_SUCCESS);
                PngWriteSource source;
                source.image = image;
                source.mask = mask;
                source.tableBits = form.bits == 24 ? 24 : form.bits;
                ASSERT_EQ(codec.WritePng(source), VE_SUCCESS);
                // Closed before the file is read back, so that the comparison sees the complete
                // file.
                ASSERT_EQ(codec.Close(), VE_SUCCESS);
                files[plain] = ReadBytes(path);
            }
            // Two empty files would be equal too, so equality alone would not show that something
            // was written.
            EXPECT_FALSE(files[0].empty());
            EXPECT_TRUE(files[0] == files[1]);
            test_dibs::FreeBlock(image);
            test_dibs::FreeBlock(mask);
        }
    }
}
