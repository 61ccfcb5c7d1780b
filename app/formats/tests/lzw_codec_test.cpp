/*
 * Tests an LZW codec of the GIF kind from several sides. Images are encoded and the stream is read
 * back both by the codec and by a deliberately simple decoder written here, so that a mistake
 * shared by encoder and decoder still shows. Streams packed code by code reach cases an encoder
 * need not produce, and random bytes between guard areas check the output bounds. The last tests
 * run the codec's two decoding forms over the same calls and demand equal results, down to the
 * bytes left untouched. A codec is set up in the order image, code size, Reset, then coding;
 * decoding also works with no image set.
 */
#include "formats_test_support.h"

#include <formats/lzw_codec.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <utility>
#include <vector>

using formats_test::Bytes;
using formats_test::PaliskTest;

namespace {

// Codes packed least significant bit first, each with its width.
Bytes PackCodes(const std::vector<std::pair<uint32_t, int>>& codes)
{
    Bytes out;
    uint64_t bit = 0;
    for (auto [code, width] : codes) {
        for (int i = 0; i < width; ++i, ++bit) {
            // A byte is added only when a bit needs it, so the last one is padded with zero bits
            // and a stream that fills its bytes gets no extra one. Codes 4, 1, 2, 3 of three bits
            // and 5 of four make 16 bits: the bytes 140 and 86.
            if (bit / 8 >= out.size())
                out.push_back(0);
            if (code >> i & 1)
                out[bit / 8] |= static_cast<uint8_t>(1 << (bit % 8));
        }
    }
    return out;
}

// The obvious GIF decoder: every string held whole, entries added while fewer than 4096 exist.
struct ReferenceResult
{
    Bytes output;
    int clears = 0;
    bool ended = false;
    bool failed = false;
};

// Follows the format strictly and reports what it saw: ended tells an end code from data that ran
// out, failed marks a code that cannot be in the table yet. It keeps the output decoded before a
// failure.
ReferenceResult ReferenceDecode(const Bytes& data, int n)
{
    ReferenceResult result;
    const uint32_t clear = 1u << n, end = clear + 1;
    std::vector<Bytes> table;
    auto reset = [&] {
        // The clear and end codes get empty strings as place holders, so that a code is also its
        // index and the next free code is the table's size.
        table.clear();
        for (uint32_t i = 0; i < clear + 2; ++i)
            table.push_back(i < clear ? Bytes{static_cast<uint8_t>(i)} : Bytes{});
    };
    reset();
    int width = n + 1;
    // Minus one means that no code has come since the start or the last clear, so there is no
    // string to extend.
    int64_t previous = -1;
    uint64_t bit = 0;
    while (bit / 8 < data.size()) {
        uint32_t code = 0;
        for (int i = 0; i < width; ++i, ++bit) {
            uint64_t byte = bit / 8;
            // Bits past the data read as zero, so a last code that is cut short still gets a
            // value.
            if (byte < data.size() && (data[byte] >> (bit % 8) & 1))
                code |= 1u << i;
        }
        if (code == end) {
            result.ended = true;
            break;
        }
        if (code == clear) {
            ++result.clears;
            reset();
            width = n + 1;
            previous = -1;
            continue;
        }
        Bytes entry;
        if (previous < 0) {
            // The first code has nothing before it to build on, so it must be a single character.
            if (code >= clear) {
                result.failed = true;
                break;
            }
            entry = table[code];
        } else if (code < table.size()) {
            entry = table[code];
            if (table.size() < 4096) {
                Bytes added = table[previous];
                added.push_back(entry[0]);
                table.push_back(added);
            }
        } else if (code == table.size() && table.size() < 4096) {
            // The code names the entry being made right now. That entry is the previous string
            // plus its own first character: after 1, code 6 at n = 2 stands for 1 1.
            entry = table[previous];
            entry.push_back(entry[0]);
            table.push_back(entry);
        } else {
            result.failed = true;
            break;
        }
        result.output.insert(result.output.end(), entry.begin(), entry.end());
        previous = code;
        // The width grows as soon as the next free code no longer fits, and stops at 12. With n =
        // 2 the table starts at 6; the first code adds nothing, the second and third bring it to
        // 8, so the fourth is read with 4 bits.
        if (table.size() >= (1u << width) && width < 12)
            ++width;
    }
    return result;
}

BITMAPINFOHEADER Header8(int width, int height)
{
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 8;
    return header;
}

// Bytes per row, rounded up to a multiple of four: a width of 17 gives 167 / 32 = 5, so 20 bytes,
// three of them padding.
uint32_t Stride8(int width)
{
    return (8 * uint32_t(width) + 31) / 32 * 4;
}

// The image's pixels top row first, and the same pixels laid out as a bottom-up DIB.
struct TestImage
{
    const char* what;
    int n;
    int width;
    int height;
    Bytes topDown;
};

Bytes AsDibRows(const TestImage& image)
{
    const uint32_t stride = Stride8(image.width);
    // Padding is filled with 0xEE rather than zero, so that an encoder which read it as pixels
    // would produce a wrong stream.
    Bytes rows(size_t(stride) * image.height, 0xEE);
    for (int y = 0; y < image.height; ++y)
        std::memcpy(&rows[size_t(image.height - 1 - y) * stride],
                    &image.topDown[size_t(y) * image.width], image.width);
    return rows;
}

// The generator's sequence for a given seed is fixed by the standard, so a failing image can be
// made again. Values stay below 1 << n, and so below the clear code; the limit of 8 is for n = 11,
// where a pixel is still one byte.
TestImage Noise(const char* what, int n, int width, int height, uint32_t seed)
{
    std::mt19937 generator(seed);
    TestImage image{what, n, width, height, Bytes(size_t(width) * height)};
    for (auto& p : image.topDown)
        p = static_cast<uint8_t>(generator() % (1u << std::min(n, 8)));
    return image;
}

// Runs the full set-up and returns a copy of the stream, so the same codec can be used for another
// image afterwards.
Bytes EncodeImage(CLzwCodec& codec, const TestImage& image)
{
    BITMAPINFOHEADER header = Header8(image.width, image.height);
    EXPECT_EQ(codec.SetImage(&header), VE_SUCCESS);
    EXPECT_EQ(codec.SetCodeSize(image.n), VE_SUCCESS);
    EXPECT_EQ(codec.Reset(), VE_SUCCESS);
    Bytes rows = AsDibRows(image);
    uint32_t length = 0;
    EXPECT_EQ(codec.Encode(rows.data(), uint32_t(rows.size()), &length), VE_SUCCESS);
    Bytes stream = test_dibs::BlockBytes(codec.GetOutput());
    // The output block may be larger than the stream in it; only the first length bytes count, and
    // the rest is cut off.
    EXPECT_LE(length, stream.size());
    stream.resize(length);
    return stream;
}

class LzwCodec : public PaliskTest
{
};

} // namespace

TEST_F(LzwCodec, DecodesWhatItsEncoderWrites)
{
    TestImage gradient{"8-bit gradient", 8, 300, 20, Bytes(6000)};
    for (size_t i = 0; i < gradient.topDown.size(); ++i)
        gradient.topDown[i] = static_cast<uint8_t>(i % 300 * 255 / 299);
    // The runs of three are counted over the whole image, not per row. As 17 is no multiple of 3,
    // they cross the row ends and the bars shift from row to row. Two colours still use n = 2, the
    // smallest size SetCodeSize takes.
    TestImage bars{"1-bit bars with n = 2", 2, 17, 5, Bytes(85)};
    for (size_t i = 0; i < bars.topDown.size(); ++i)
        bars.topDown[i] = static_cast<uint8_t>(i / 3 % 2);
    const TestImage images[] = {
        bars,
        Noise("4-bit noise", 4, 64, 64, 1),
        Noise("8-bit noise that clears the table", 8, 256, 256, 2),
        Noise("8-bit noise with n = 11", 11, 100, 100, 3),
        TestImage{"single pixel", 2, 1, 1, Bytes{3}},
        TestImage{"5000 identical pixels in a row", 8, 5000, 1, Bytes(5000, 200)},
        gradient,
    };
    for (const TestImage& image : images) {
        SCOPED_TRACE(image.what);
        CLzwCodec encoder;
        Bytes stream = EncodeImage(encoder, image);

        // A round trip alone would pass if encoder and decoder shared the same error, so the
        // stream is first read by the independent decoder.
        ReferenceResult reference = ReferenceDecode(stream, image.n);
        EXPECT_FALSE(reference.failed);
        EXPECT_TRUE(reference.ended);
        EXPECT_EQ(reference.output, image.topDown) << "the obvious decoder agrees";

        // A fresh codec, so that nothing but the stream itself can carry the image over.
        CLzwCodec decoder;
        BITMAPINFOHEADER header = Header8(image.width, image.height);
        ASSERT_EQ(decoder.SetImage(&header), VE_SUCCESS);
        ASSERT_EQ(decoder.SetCodeSize(image.n), VE_SUCCESS);
        ASSERT_EQ(decoder.Reset(), VE_SUCCESS);
        Bytes output(image.topDown.size(), 0xEE);
        uint32_t produced = 0;
        ASSERT_EQ(decoder.Decode(stream.data(), uint32_t(stream.size()), 0, output.data(),
                                 uint32_t(output.size()), &produced),
                  VE_SUCCESS);
        EXPECT_EQ(produced, image.topDown.size());
        // Encode takes the padded bottom-up rows of a DIB, while Decode gives the pixels top row
        // first and without padding; this is why the result is compared with topDown and not with
        // the rows.
        EXPECT_EQ(output, image.topDown);
    }
}

TEST_F(LzwCodec, TheEncoderClearsOnlyWhenTheTableIsFull)
{
    CLzwCodec encoder;
    // 1600 pixels make at most 1600 codes, fewer than the 3838 entries free at n = 8 (4096 - 258),
    // so the table cannot fill.
    ReferenceResult small = ReferenceDecode(EncodeImage(encoder, Noise("", 8, 40, 40, 4)), 8);
    EXPECT_EQ(small.clears, 1) << "only the opening clear";
    ReferenceResult large = ReferenceDecode(EncodeImage(encoder, Noise("", 8, 256, 256, 5)), 8);
    // 65536 noise pixels make about 60000 codes, some 3838 per table.
    EXPECT_GE(large.clears, 10);
    EXPECT_LE(large.clears, 20);
}

namespace {

// Decodes a stream given as codes, with no image set, so the capacity is the only limit. The
// buffer is cut to the produced count, which leaves the caller just the decoded characters.
VeloqErrorCode DecodeCodes(const std::vector<std::pair<uint32_t, int>>& codes, int n, Bytes* output,
                           uint32_t capacity)
{
    CLzwCodec codec;
    EXPECT_EQ(codec.SetCodeSize(n), VE_SUCCESS);
    EXPECT_EQ(codec.Reset(), VE_SUCCESS);
    Bytes stream = PackCodes(codes);
    Bytes buffer(capacity, 0xEE);
    uint32_t produced = 0;
    VeloqErrorCode code =
        codec.Decode(stream.data(), uint32_t(stream.size()), 0, buffer.data(), capacity, &produced);
    buffer.resize(produced);
    *output = buffer;
    return code;
}

} // namespace

TEST_F(LzwCodec, HandMadeStreams)
{
    // n = 2: clear 4, end 5, first free 6; widths 3 until the next free code reaches 8.
    struct Case
    {
        const char* what;
        std::vector<std::pair<uint32_t, int>> codes;
        VeloqErrorCode code;
        Bytes output;
    };
    // In the row without an end code, 1 and 2 make entry 6 = 1 2, so code 6 gives 1 2 and fills
    // entry 7; the next free code is then 8 and the final 3 takes 4 bits. The two refused rows
    // start with a code that is no single character, and there is no previous code to fall back
    // on.
    const Case cases[] = {
        {"plain codes", {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {5, 4}}, VE_SUCCESS, {1, 2, 3}},
        {"code equal to the next free one (KwKwK)",
         {{4, 3}, {1, 3}, {6, 3}, {7, 3}, {5, 4}},
         VE_SUCCESS,
         {1, 1, 1, 1, 1, 1}},
        // 16 bits exactly, so that no padding bits are left to read as a code.
        {"no end code", {{4, 3}, {1, 3}, {2, 3}, {6, 3}, {3, 4}}, VE_SUCCESS, {1, 2, 1, 2, 3}},
        {"no clear code in front", {{0, 3}, {3, 3}, {5, 3}}, VE_SUCCESS, {0, 3}},
        {"code past the next free one repeats the previous code",
         {{4, 3}, {1, 3}, {7, 3}, {5, 3}},
         VE_SUCCESS,
         {1, 1}},
        {"clear in the middle",
         {{4, 3}, {2, 3}, {6, 3}, {4, 3}, {3, 3}, {5, 3}},
         VE_SUCCESS,
         {2, 2, 2, 3}},
        {"first code past the table", {{4, 3}, {7, 3}}, VE_INVALID_PARAMETER, {}},
        {"first code not in the table", {{4, 3}, {6, 3}}, VE_INVALID_PARAMETER, {}},
        {"empty stream", {}, VE_SUCCESS, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes output;
        EXPECT_EQ(DecodeCodes(c.codes, 2, &output, 64), c.code);
        EXPECT_EQ(output, c.output);
        if (c.code == VE_SUCCESS && !c.codes.empty()) {
            ReferenceResult reference = ReferenceDecode(PackCodes(c.codes), 2);
            // The simple decoder gives up on a code past the next free one, where the codec
            // repeats the previous string, so the two cannot be compared on that row.
            if (!reference.failed) {
                EXPECT_EQ(reference.output, c.output) << "the obvious decoder agrees";
            }
        }
    }
}

TEST_F(LzwCodec, AFullTableWithoutClearKeepsDecoding)
{
    // Code 0 again and again fills the table (strings of growing runs of 0); once 4096 codes
    // exist the stream goes on with 12-bit codes and no clear, as GIF allows.
    const int n = 2;
    std::vector<std::pair<uint32_t, int>> codes = {{4, 3}, {0, 3}};
    uint32_t nextFree = 6;
    int width = 3;
    // Sends each code at the moment it is the next free one. Code 6 is a run of two zeros, code 7
    // of three, so code c is a run of c - 4.
    while (nextFree < 4096) {
        codes.push_back({nextFree, width}); // KwKwK: each adds the next longer run
        ++nextFree;
        if (nextFree >= (1u << width) && width < 12)
            ++width;
    }
    for (int i = 0; i < 300; ++i)
        codes.push_back({uint32_t(i % 4), 12});
    // The last entry made, a run of 4091 zeros. Asking for it after 300 more codes shows that a
    // full table is left as it was.
    codes.push_back({4095, 12});
    codes.push_back({5, 12});
    Bytes stream = PackCodes(codes);
    ReferenceResult reference = ReferenceDecode(stream, n);
    ASSERT_FALSE(reference.failed);
    ASSERT_TRUE(reference.ended);

    CLzwCodec codec;
    ASSERT_EQ(codec.SetCodeSize(n), VE_SUCCESS);
    ASSERT_EQ(codec.Reset(), VE_SUCCESS);
    // The 16 spare bytes let a decoder that produces too much show it in the count, instead of
    // being stopped by the capacity.
    Bytes output(reference.output.size() + 16, 0xEE);
    uint32_t produced = 0;
    ASSERT_EQ(codec.Decode(stream.data(), uint32_t(stream.size()), 0, output.data(),
                           uint32_t(output.size()), &produced),
              VE_SUCCESS);
    ASSERT_EQ(produced, reference.output.size());
    output.resize(produced);
    EXPECT_EQ(output, reference.output);
}

TEST_F(LzwCodec, NeverWritesPastTheOutput)
{
    // 6 + 1 + 2 + ... characters from a few codes; outputs of every small capacity.
    const std::vector<std::pair<uint32_t, int>> codes = {{4, 3}, {1, 3}, {6, 3}, {7, 3},
                                                         {8, 4}, {9, 4}, {2, 4}, {5, 4}};
    // The strings are 1, 2, 3, 4 and 5 ones and then a single 2, 16 characters in all.
    const Bytes full = ReferenceDecode(PackCodes(codes), 2).output;
    ASSERT_GT(full.size(), 12u);
    const Bytes stream = PackCodes(codes);
    // Running through each capacity makes the limit fall at the end of a string as well as inside
    // one: 6 stops just after code 7, while 8 cuts the four characters of code 8 in half. The two
    // largest leave room to spare.
    for (uint32_t capacity = 0; capacity <= full.size() + 2; ++capacity) {
        SCOPED_TRACE(capacity);
        constexpr size_t kGuard = 16;
        Bytes buffer(capacity + 2 * kGuard, 0xA5);
        CLzwCodec codec;
        ASSERT_EQ(codec.SetCodeSize(2), VE_SUCCESS);
        ASSERT_EQ(codec.Reset(), VE_SUCCESS);
        // A value the stream cannot give, so a count that was never written would be noticed.
        uint32_t produced = 99;
        EXPECT_EQ(codec.Decode(stream.data(), uint32_t(stream.size()), 0, buffer.data() + kGuard,
                               capacity, &produced),
                  VE_SUCCESS);
        // Running out of capacity is no error: the call succeeds and the count stops at the
        // capacity.
        EXPECT_EQ(produced, std::min<size_t>(capacity, full.size()));
        for (size_t i = 0; i < kGuard; ++i) {
            EXPECT_EQ(buffer[i], 0xA5) << "guard before, byte " << i;
            EXPECT_EQ(buffer[kGuard + capacity + i], 0xA5) << "guard after, byte " << i;
        }
        EXPECT_TRUE(
            std::equal(buffer.begin() + kGuard, buffer.begin() + kGuard + produced, full.begin()));
    }
}

TEST_F(LzwCodec, CharactersPastTheImageAreCountedButNotStored)
{
    // A 4 x 2 image of 8 bits has 8 bytes; the stream holds 12 characters.
    CLzwCodec codec;
    BITMAPINFOHEADER header = Header8(4, 2);
    ASSERT_EQ(codec.SetImage(&header), VE_SUCCESS);
    ASSERT_EQ(codec.SetCodeSize(2), VE_SUCCESS);
    ASSERT_EQ(codec.Reset(), VE_SUCCESS);
    std::vector<std::pair<uint32_t, int>> codes;
    codes.push_back({4, 3});
    // Every code after the first adds an entry; the width grows when the next free code
    // reaches the next power of two.
    uint32_t nextFree = 6;
    int width = 3;
    for (int i = 0; i < 12; ++i) {
        codes.push_back({uint32_t(i % 3), width});
        if (i > 0)
            ++nextFree;
        if (nextFree >= (1u << width))
            ++width;
    }
    codes.push_back({5, width});
    Bytes stream = PackCodes(codes);
    Bytes output(20, 0xEE);
    uint32_t produced = 0;
    ASSERT_EQ(codec.Decode(stream.data(), uint32_t(stream.size()), 0, output.data(), 20, &produced),
              VE_SUCCESS);
    // Unlike the capacity, the image size does not stop the count. All 12 characters fit the
    // capacity of 20, so all are counted, though only the image's 8 bytes are written.
    EXPECT_EQ(produced, 12u);
    EXPECT_EQ(Bytes(output.begin(), output.begin() + 8), (Bytes{0, 1, 2, 0, 1, 2, 0, 1}));
    EXPECT_EQ(Bytes(output.begin() + 8, output.end()), Bytes(12, 0xEE));
}

TEST_F(LzwCodec, GarbageNeverReachesOutsideTheOutput)
{
    std::mt19937 generator(1234);
    for (int round = 0; round < 400; ++round) {
        // Covers the sizes 2 to 11 that SetCodeSize takes. The fixed seed makes a round number in
        // a failure message enough to find the same data again.
        const int n = 2 + int(generator() % 10);
        const size_t length = generator() % 3000;
        const uint32_t capacity = generator() % 5000;
        Bytes data = formats_test::RandomBytes(length, generator());
        constexpr size_t kGuard = 32;
        Bytes buffer(capacity + 2 * kGuard, 0x5A);
        CLzwCodec codec;
        ASSERT_EQ(codec.SetCodeSize(n), VE_SUCCESS);
        ASSERT_EQ(codec.Reset(), VE_SUCCESS);
        uint32_t produced = 0;
        VeloqErrorCode code = codec.Decode(data.data(), uint32_t(length), 0, buffer.data() + kGuard,
                                           capacity, &produced);
        EXPECT_TRUE(code == VE_SUCCESS || code == VE_INVALID_PARAMETER) << code;
        EXPECT_LE(produced, capacity);
        for (size_t i = 0; i < kGuard; ++i) {
            ASSERT_EQ(buffer[i], 0x5A) << "round " << round;
            ASSERT_EQ(buffer[kGuard + capacity + i], 0x5A) << "round " << round;
        }
    }
}

TEST_F(LzwCodec, SetUpIsChecked)
{
    // One codec goes through the whole test, so each check builds on the state left by the ones
    // before it and their order matters.
    CLzwCodec codec;
    BITMAPINFOHEADER header = Header8(4, 4);
    header.biSize = 12;
    EXPECT_EQ(codec.SetImage(&header), VE_INVALID_PARAMETER);
    EXPECT_EQ(codec.SetImage(nullptr), VE_INVALID_PARAMETER);
    EXPECT_EQ(codec.Reset(), VE_INVALID_PARAMETER) << "no code size yet";
    for (int n : {-1, 0, 1, 12, 13})
        EXPECT_EQ(codec.SetCodeSize(n), VE_INVALID_PARAMETER) << n;
    EXPECT_EQ(codec.SetCodeSize(8), VE_SUCCESS);
    EXPECT_EQ(codec.SetCodeSize(12), VE_INVALID_PARAMETER);
    EXPECT_EQ(codec.Reset(), VE_SUCCESS) << "a refused size changes nothing";
    uint32_t produced = 5;
    EXPECT_EQ(codec.Decode(nullptr, 0, 0, nullptr, 0, &produced), VE_SUCCESS);
    EXPECT_EQ(produced, 0u);
    // A null pointer is accepted above with a length of zero, but not with bytes to read.
    EXPECT_EQ(codec.Decode(nullptr, 4, 0, nullptr, 0, &produced), VE_INVALID_PARAMETER);

    uint32_t length = 0;
    Bytes pixels(16, 1);
    // Neither refused SetImage call has left an image behind, so there is nothing to encode.
    EXPECT_EQ(codec.Encode(pixels.data(), 16, &length), VE_OPERATION_FAILED) << "no image";
    header.biSize = 40;
    ASSERT_EQ(codec.SetImage(&header), VE_SUCCESS);
    // A 4 x 4 image of 8 bits takes 16 bytes, one more than offered.
    EXPECT_EQ(codec.Encode(pixels.data(), 15, &length), VE_INVALID_PARAMETER) << "short pixels";
    ASSERT_EQ(codec.SetCodeSize(2), VE_SUCCESS);
    // With n = 2 the pixels may be 0 to 3, and 4 is the clear code. Written as a pixel it would
    // reset the decoder's table.
    pixels[5] = 4;
    EXPECT_EQ(codec.Encode(pixels.data(), 16, &length), VE_OPERATION_FAILED)
        << "a pixel at the clear code";
    // A failed run leaves no partial stream to be picked up.
    EXPECT_EQ(codec.GetOutput(), nullptr);
    pixels[5] = 3;
    EXPECT_EQ(codec.Encode(pixels.data(), 16, &length), VE_SUCCESS);
    EXPECT_NE(codec.GetOutput(), nullptr);
    EXPECT_EQ(codec.ReleaseOutput(), VE_SUCCESS);
    EXPECT_EQ(codec.GetOutput(), nullptr);
}

TEST_F(LzwCodec, TheOutputBlockGrowsForLargeStreams)
{
    // Noise of 8 bits needs about 1.5 bytes per pixel: several 65791-byte steps.
    CLzwCodec codec;
    TestImage image = Noise("", 8, 512, 512, 8);
    Bytes stream = EncodeImage(codec, image);
    EXPECT_GT(stream.size(), 3u * 65791);
    // Bytes written before a growth step must survive it; decoding the whole stream would show a
    // loss at any of the steps.
    EXPECT_EQ(ReferenceDecode(stream, 8).output, image.topDown);
}

namespace {

// All that a decoding call leaves behind. The output keeps its full capacity instead of being cut
// to produced, so the comparison also covers bytes that should not have been written.
struct DecodeOutcome
{
    VeloqErrorCode code = VE_SUCCESS;
    uint32_t produced = 0;
    Bytes output;
    bool operator==(const DecodeOutcome&) const = default;
};

// One codec per form, each given the same calls: the streams one after another (without a
// reset between them, so the table left by one is what the next starts from), both forms
// writing into buffers primed alike.
std::vector<DecodeOutcome> DecodeSeries(bool fast, const std::vector<Bytes>& streams, int n,
                                        uint32_t capacity, int imageRows, int imageWidth)
{
    CLzwCodec codec;
    // Zero rows means that no image is set, and only the capacity limits the output.
    if (imageRows > 0) {
        BITMAPINFOHEADER header = Header8(imageWidth, imageRows);
        EXPECT_EQ(codec.SetImage(&header), VE_SUCCESS);
    }
    EXPECT_EQ(codec.SetCodeSize(n), VE_SUCCESS);
    EXPECT_EQ(codec.Reset(), VE_SUCCESS);
    std::vector<DecodeOutcome> outcomes;
    for (const Bytes& stream : streams) {
        DecodeOutcome outcome;
        outcome.output.assign(capacity, 0xA5);
        auto decode = fast ? &CLzwCodec::Decode : &CLzwCodec::DecodeReference;
        // The result code is stored, not checked: damaged streams may fail, and what matters is
        // that both forms fail alike and go on alike with the next stream.
        outcome.code = (codec.*decode)(stream.data(), uint32_t(stream.size()), 0,
                                       outcome.output.data(), capacity, &outcome.produced);
        outcomes.push_back(outcome);
    }
    return outcomes;
}

} // namespace

TEST_F(LzwCodec, TheFastDecoderMatchesThePlainOne)
{
    std::mt19937 generator(58);
    struct Shape
    {
        int n;
        int width;
        int height;
        bool runs;
    };
    const Shape shapes[] = {{2, 1, 1, false},   {2, 3, 5, false},      {3, 17, 9, true},
                            {4, 63, 31, false}, {6, 640, 3, true},     {8, 257, 300, false},
                            {8, 255, 64, true}, {11, 100, 100, false}, {5, 1, 4000, true}};
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(testing::Message() << shape.n << " " << shape.width << "x" << shape.height);
        TestImage image = Noise("", shape.n, shape.width, shape.height, generator());
        if (shape.runs) {
            // Replaces the noise with runs of 37 equal pixels, which give long strings, where
            // noise gives mostly short ones.
            for (size_t i = 0; i < image.topDown.size(); ++i)
                image.topDown[i] = static_cast<uint8_t>((i / 37) % (1u << std::min(shape.n, 8)));
        }
        CLzwCodec encoder;
        const Bytes stream = EncodeImage(encoder, image);
        Bytes flipped = stream;
        // Flips up to three single bits, so the stream begins like a good one and goes wrong at
        // some point inside.
        for (int k = 0; k < 3 && !flipped.empty(); ++k)
            flipped[generator() % flipped.size()] ^= static_cast<uint8_t>(1u << (generator() % 8));
        const Bytes truncated(stream.begin(), stream.begin() + stream.size() / 2);
        const Bytes garbage = formats_test::RandomBytes(1 + generator() % 2000, generator());
        // The last series sends a good stream after garbage and again after a damaged one, through
        // one codec, so the state left by a bad stream is part of the comparison.
        const std::vector<std::vector<Bytes>> series = {
            {stream}, {flipped}, {truncated}, {garbage}, {garbage, stream, flipped, stream}};
        const uint32_t pixels = uint32_t(image.topDown.size());
        // Exact room, about a third too little, some to spare, a single byte and none. For 17 x 9
        // pixels these are 153, 102, 162, 1 and 0.
        for (uint32_t capacity : {pixels, pixels - pixels / 3, pixels + 9, 1u, 0u}) {
            // Half the height makes the image smaller than the stream, so characters past its end
            // must be dropped by both forms in the same way. A height of 1 halves to 0 and repeats
            // the run without an image.
            for (int rows : {0, shape.height / 2}) {
                for (const std::vector<Bytes>& streams : series) {
                    const auto fast =
                        DecodeSeries(true, streams, shape.n, capacity, rows, shape.width);
                    const auto plain =
                        DecodeSeries(false, streams, shape.n, capacity, rows, shape.width);
                    ASSERT_EQ(fast.size(), plain.size());
                    for (size_t i = 0; i < fast.size(); ++i) {
                        EXPECT_EQ(fast[i].code, plain[i].code) << "capacity " << capacity;
                        EXPECT_EQ(fast[i].produced, plain[i].produced) << "capacity " << capacity;
                        EXPECT_TRUE(fast[i].output == plain[i].output) << "capacity " << capacity;
                    }
                }
            }
        }
    }
}

TEST_F(LzwCodec, TheFastDecoderMatchesThePlainOneAfterTheCodeSizeChanges)
{
    // A smaller code size reuses entries that were single characters of the larger one.
    std::mt19937 generator(59);
    CLzwCodec encoder;
    const Bytes wide = EncodeImage(encoder, Noise("", 6, 90, 90, generator()));
    const Bytes narrow = EncodeImage(encoder, Noise("", 2, 90, 90, generator()));
    std::vector<DecodeOutcome> results[2];
    for (int form = 0; form < 2; ++form) {
        CLzwCodec codec;
        auto decode = form ? &CLzwCodec::Decode : &CLzwCodec::DecodeReference;
        // Goes back and forth without a Reset in between. Codes 6 to 63 are single characters at n
        // = 6 and strings at n = 2, so each change has to give them their other meaning.
        for (auto [stream, n] : {std::pair{&wide, 6}, {&narrow, 2}, {&wide, 6}, {&narrow, 2}}) {
            EXPECT_EQ(codec.SetCodeSize(n), VE_SUCCESS);
            DecodeOutcome outcome;
            outcome.output.assign(8100, 0xA5);
            outcome.code = (codec.*decode)(stream->data(), uint32_t(stream->size()), 0,
                                           outcome.output.data(), 8100, &outcome.produced);
            results[form].push_back(outcome);
        }
    }
    EXPECT_TRUE(results[0] == results[1]);
}
