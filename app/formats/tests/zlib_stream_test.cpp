#include "formats_test_support.h"

#include <formats/zlib_stream.h>

#include <gtest/gtest.h>

using formats_test::Bytes;

namespace {

Bytes DeflateAll(const Bytes& input, uint32_t outputStep)
{
    CZlibStream zlib;
    EXPECT_EQ(zlib.BeginDeflate(), VE_SUCCESS);
    Bytes out;
    uint32_t inputDone = 0;
    Bytes buffer(outputStep);
    while (!zlib.IsEnded()) {
        uint32_t outputDone = 0;
        EXPECT_EQ(zlib.Deflate(input.data(), uint32_t(input.size()), &inputDone, buffer.data(),
                               outputStep, &outputDone),
                  VE_SUCCESS);
        out.insert(out.end(), buffer.begin(), buffer.begin() + outputDone);
    }
    EXPECT_EQ(zlib.EndDeflate(), VE_SUCCESS);
    return out;
}

} // namespace

TEST(ZlibStream, DeflatesWhatZlibInflatesInAnyOutputStep)
{
    Bytes input = formats_test::RandomBytes(20000, 3);
    input.insert(input.end(), 30000, 'a');
    for (uint32_t step : {1u, 17u, 4096u, 100000u}) {
        Bytes compressed = DeflateAll(input, step);
        EXPECT_EQ(formats_test::Inflate(compressed, input.size()), input) << "step " << step;
    }
}

TEST(ZlibStream, InflatesWhatZlibDeflatedAndStallsForInputOrOutput)
{
    Bytes input(5000, 'x');
    Bytes compressed = formats_test::Deflate(input);
    CZlibStream zlib;
    ASSERT_EQ(zlib.BeginInflate(), VE_SUCCESS);
    Bytes out(100);
    uint32_t inputDone = 0, outputDone = 0;
    // Output full before the end: the loop stops on the buffer error.
    EXPECT_EQ(zlib.Inflate(compressed.data(), uint32_t(compressed.size()), &inputDone, out.data(),
                           100, &outputDone),
              VE_ZLIB_STALLED);
    EXPECT_EQ(outputDone, 100u);
    EXPECT_FALSE(zlib.IsEnded());
    out.resize(5000);
    EXPECT_EQ(zlib.Inflate(compressed.data(), uint32_t(compressed.size()), &inputDone, out.data(),
                           5000, &outputDone),
              VE_SUCCESS);
    EXPECT_TRUE(zlib.IsEnded());
    EXPECT_EQ(outputDone, 5000u);
    EXPECT_EQ(out, input);
    EXPECT_EQ(zlib.EndInflate(), VE_SUCCESS);

    // Input used up before the end.
    CZlibStream cut;
    ASSERT_EQ(cut.BeginInflate(), VE_SUCCESS);
    inputDone = outputDone = 0;
    EXPECT_EQ(cut.Inflate(compressed.data(), uint32_t(compressed.size() / 2), &inputDone,
                          out.data(), 5000, &outputDone),
              VE_ZLIB_STALLED);
    EXPECT_EQ(inputDone, compressed.size() / 2);
    EXPECT_EQ(cut.EndInflate(), VE_SUCCESS);
}

TEST(ZlibStream, RefusesMisuse)
{
    CZlibStream zlib;
    uint8_t byte = 0;
    uint32_t inputDone = 0, outputDone = 0;
    EXPECT_EQ(zlib.Deflate(&byte, 1, &inputDone, &byte, 1, &outputDone), VE_INVALID_PARAMETER);
    EXPECT_EQ(zlib.Inflate(&byte, 1, &inputDone, &byte, 1, &outputDone), VE_INVALID_PARAMETER);
    EXPECT_EQ(zlib.EndDeflate(), VE_ZLIB_FAILED);
    EXPECT_EQ(zlib.EndInflate(), VE_ZLIB_FAILED);

    ASSERT_EQ(zlib.BeginDeflate(), VE_SUCCESS);
    EXPECT_EQ(zlib.BeginDeflate(), VE_ZLIB_FAILED) << "begun twice";
    EXPECT_EQ(zlib.Deflate(nullptr, 5, &inputDone, &byte, 1, &outputDone), VE_INVALID_PARAMETER);
    EXPECT_EQ(zlib.Deflate(&byte, 1, &inputDone, nullptr, 5, &outputDone), VE_INVALID_PARAMETER);
    inputDone = 1;
    outputDone = 1;
    EXPECT_EQ(zlib.Deflate(&byte, 1, &inputDone, &byte, 1, &outputDone), VE_FILE_NOT_ACCESSIBLE)
        << "neither input nor output space";
    EXPECT_EQ(zlib.EndDeflate(), VE_SUCCESS);
}

TEST(ZlibStream, CorruptDataIsAZlibFailure)
{
    Bytes garbage = {0x78, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x12};
    CZlibStream zlib;
    ASSERT_EQ(zlib.BeginInflate(), VE_SUCCESS);
    Bytes out(64);
    uint32_t inputDone = 0, outputDone = 0;
    EXPECT_EQ(zlib.Inflate(garbage.data(), uint32_t(garbage.size()), &inputDone, out.data(), 64,
                           &outputDone),
              VE_ZLIB_FAILED);
    EXPECT_EQ(zlib.EndInflate(), VE_SUCCESS);
}

TEST(ZlibStream, EndDeflateFinishesAStreamLeftOpen)
{
    CZlibStream zlib;
    ASSERT_EQ(zlib.BeginDeflate(), VE_SUCCESS);
    Bytes input(3000, 'q');
    Bytes out(8);
    uint32_t inputDone = 0, outputDone = 0;
    ASSERT_EQ(zlib.Deflate(input.data(), 3000, &inputDone, out.data(), 8, &outputDone), VE_SUCCESS);
    EXPECT_EQ(zlib.EndDeflate(), VE_SUCCESS);
    EXPECT_TRUE(zlib.IsEnded());
    EXPECT_FALSE(zlib.IsDeflating());
}
