/*
 * Exercises CZlibStream and ZlibAdler32, in large part by holding them to what zlib itself
 * answers. Round trips pair the wrapper on one side with the formats_test helpers on the other,
 * while the misuse, corruption and early-close tests look at return codes and at the state left
 * behind. For inflating, ReferenceTrace drives a bare z_stream and WrapperTrace drives the class
 * over the same bytes and step sizes, and the two per-call records must be equal. The calls follow
 * one order throughout: Begin, then Deflate or Inflate with running done counts, then End.
 */
#include "formats_test_support.h"

#include <formats/zlib_stream.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

using formats_test::Bytes;

namespace {

// Offers the whole input on every call and lets inputDone carry the position. While inputDone is
// below the input size, Deflate compresses; the first call that finds it equal makes Deflate
// finish the stream, and the loop runs on until IsEnded. outputStep must be above 0, or no call
// could move any output.
Bytes DeflateAll(const Bytes& input, uint32_t outputStep)
{
    CZlibStream zlib;
    EXPECT_EQ(zlib.BeginDeflate(), VE_SUCCESS);
    Bytes out;
    uint32_t inputDone = 0;
    Bytes buffer(outputStep);
    while (!zlib.IsEnded()) {
        // Starts from 0 on every round because the same buffer is refilled from its beginning; a
        // carried count would be taken as space already used.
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
    // 20000 random bytes hardly compress and 30000 equal ones shrink to very little, so one stream
    // covers both extremes. A step of 1 makes zlib stop after every output byte, while 100000
    // leaves room for the whole result in one buffer.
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
    // Growing the vector may move it, which is fine between calls: Inflate works out its pointers
    // afresh from the base address and outputDone. With outputDone at 100, the second call writes
    // from out[100] and the first 100 bytes stay as they are.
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
    // Half the stream with ample output space: zlib takes every byte given, then can make no
    // progress, which comes back as a stall rather than as corrupt data. EndInflate still
    // succeeds, since it does not ask for a finished stream.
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
    // Nothing has been begun, so Deflate and Inflate answer with the parameter code even though
    // the arguments are valid, whereas the End calls use the zlib failure code.
    EXPECT_EQ(zlib.Deflate(&byte, 1, &inputDone, &byte, 1, &outputDone), VE_INVALID_PARAMETER);
    EXPECT_EQ(zlib.Inflate(&byte, 1, &inputDone, &byte, 1, &outputDone), VE_INVALID_PARAMETER);
    EXPECT_EQ(zlib.EndDeflate(), VE_ZLIB_FAILED);
    EXPECT_EQ(zlib.EndInflate(), VE_ZLIB_FAILED);

    ASSERT_EQ(zlib.BeginDeflate(), VE_SUCCESS);
    EXPECT_EQ(zlib.BeginDeflate(), VE_ZLIB_FAILED) << "begun twice";
    EXPECT_EQ(zlib.Deflate(nullptr, 5, &inputDone, &byte, 1, &outputDone), VE_INVALID_PARAMETER);
    EXPECT_EQ(zlib.Deflate(&byte, 1, &inputDone, nullptr, 5, &outputDone), VE_INVALID_PARAMETER);
    // Counts equal to their lengths pass the argument check, which refuses only larger ones, and
    // so reach the separate answer for a call that has nothing to read and nowhere to write.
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
    // A data error leaves the stream open, so it still has to be closed, and closing it succeeds.
    EXPECT_EQ(zlib.EndInflate(), VE_SUCCESS);
}

TEST(ZlibStream, EndDeflateFinishesAStreamLeftOpen)
{
    CZlibStream zlib;
    ASSERT_EQ(zlib.BeginDeflate(), VE_SUCCESS);
    Bytes input(3000, 'q');
    Bytes out(8);
    uint32_t inputDone = 0, outputDone = 0;
    // Eight bytes cannot hold the finished stream, so it is still open here. EndDeflate has to
    // produce the remainder itself and throws it away; IsEnded stays true afterwards because only
    // a new Begin clears it.
    ASSERT_EQ(zlib.Deflate(input.data(), 3000, &inputDone, out.data(), 8, &outputDone), VE_SUCCESS);
    EXPECT_EQ(zlib.EndDeflate(), VE_SUCCESS);
    EXPECT_TRUE(zlib.IsEnded());
    EXPECT_FALSE(zlib.IsDeflating());
}

TEST(ZlibStream, Adler32IsZlibsOverEverySizeAndStart)
{
    std::mt19937 generator(1950);
    Bytes data(40000);
    for (uint8_t& byte : data)
        byte = static_cast<uint8_t>(generator());
    const Bytes full(12000, 255);
    // The lengths sit around the places where the code changes path: 15, 16 and 17 around one
    // vector step, 5551 to 5553 around one block, 11104 as two blocks and 11120 as two blocks and
    // one step.
    for (size_t length : {0, 1, 15, 16, 17, 31, 100, 5551, 5552, 5553, 11104, 11120, 39990}) {
        // 0xFFF0FFF0 has both halves at 65520, the largest value that is already reduced modulo
        // 65521.
        for (uint32_t start : {1u, 0u, 0xFFF0FFF0u, uint32_t(generator() % 65521) << 16 | 7}) {
            // An offset of 0 to 7 makes the data start unaligned. The furthest byte read is below
            // 7 + 39990 = 39997, inside the 40000.
            const size_t offset = generator() % 8;
            EXPECT_EQ(ZlibAdler32(start, data.data() + offset, length),
                      adler32(start, data.data() + offset, uInt(length)))
                << length << " from " << start;
            // Bytes of 255 drive the sums to their highest, where a 32-bit overflow would show.
            // The length 39990 is skipped because full holds only 12000 bytes.
            if (length <= full.size()) {
                EXPECT_EQ(ZlibAdler32(start, full.data(), length),
                          adler32(start, full.data(), uInt(length)))
                    << length << " bytes of 255";
            }
        }
    }
}

namespace {

// What Inflate answered per call: code, input and output taken, ended, zlib's last result.
using InflateTrace = std::vector<std::array<int64_t, 5>>;

// zlib with its own check, in the wrapper's loop: the form Inflate's answers are held to.
InflateTrace ReferenceTrace(const Bytes& stream, size_t inputStep, size_t outputStep)
{
    InflateTrace trace;
    z_stream z{};
    EXPECT_EQ(inflateInit(&z), Z_OK);
    Bytes out(outputStep);
    bool ended = false;
    int last = Z_OK;
    // The round limit ends a run that keeps stalling. WrapperTrace must keep the same limit and
    // the same exit conditions, otherwise the traces would differ in length even when the answers
    // agree.
    for (size_t at = 0, round = 0; at <= stream.size() && round < 4 * stream.size() + 8; ++round) {
        const size_t part = std::min(inputStep, stream.size() - at);
        z.next_in = const_cast<Bytef*>(stream.data() + at);
        z.avail_in = uInt(part);
        z.next_out = out.data();
        z.avail_out = uInt(outputStep);
        int code = VE_SUCCESS;
        if (!ended) {
            while (z.avail_in > 0 || z.avail_out > 0) {
                last = inflate(&z, Z_NO_FLUSH);
                if (last == Z_STREAM_END) {
                    ended = true;
                    break;
                }
                if (last == Z_OK)
                    continue;
                code = last == Z_BUF_ERROR ? VE_ZLIB_STALLED : VE_ZLIB_FAILED;
                break;
            }
        }
        const size_t taken = part - z.avail_in;
        // Records the counts of this round alone, since the pointers and the space were set anew
        // at its start.
        trace.push_back({code, int64_t(taken), int64_t(outputStep - z.avail_out), ended, last});
        at += taken;
        if (ended || (code != VE_SUCCESS && code != VE_ZLIB_STALLED) || (part == 0 && taken == 0))
            break;
    }
    inflateEnd(&z);
    return trace;
}

InflateTrace WrapperTrace(const Bytes& stream, size_t inputStep, size_t outputStep)
{
    InflateTrace trace;
    CZlibStream zlib;
    EXPECT_EQ(zlib.BeginInflate(), VE_SUCCESS);
    Bytes out(outputStep);
    for (size_t at = 0, round = 0; at <= stream.size() && round < 4 * stream.size() + 8; ++round) {
        const size_t part = std::min(inputStep, stream.size() - at);
        uint32_t inputDone = 0, outputDone = 0;
        // Passes null once no input is left, so the pairing of a null pointer with length 0 is
        // tried as well.
        const int code = zlib.Inflate(part ? stream.data() + at : nullptr, uint32_t(part),
                                      &inputDone, out.data(), uint32_t(outputStep), &outputDone);
        trace.push_back({code, inputDone, outputDone, zlib.IsEnded(), zlib.GetLastResult()});
        at += inputDone;
        if (zlib.IsEnded() || (code != VE_SUCCESS && code != VE_ZLIB_STALLED) ||
            (part == 0 && inputDone == 0))
            break;
    }
    EXPECT_EQ(zlib.EndInflate(), VE_SUCCESS);
    return trace;
}

} // namespace

TEST(ZlibStream, InflatesAndChecksAsZlibDoesInEveryStep)
{
    // A stream as it is and with each byte of its header, its last data byte and its check
    // changed, fed and drained in steps that cut the check apart.
    std::mt19937 generator(1951);
    Bytes input(3000);
    // Every seventh byte is random and the others rise slowly, so the stream mixes data that
    // repeats with data that does not.
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<uint8_t>(i % 7 == 0 ? generator() : i / 11);
    const Bytes stream = DeflateAll(input, 4096);
    ASSERT_GT(stream.size(), 10u);
    std::vector<Bytes> cases = {stream};
    // Offsets 0 and 1 are the two header bytes, size - 5 is the last byte before the check and
    // size - 4 to size - 1 are the check itself.
    for (size_t at : {size_t(0), size_t(1), stream.size() - 5, stream.size() - 4, stream.size() - 3,
                      stream.size() - 2, stream.size() - 1}) {
        Bytes changed = stream;
        changed[at] ^= 0x21;
        cases.push_back(changed);
    }
    // Cuts the check in half, so the stream must stall and never end. The next case adds a byte
    // after the end, which must be left untaken.
    cases.push_back(Bytes(stream.begin(), stream.end() - 2));
    Bytes longer = stream;
    longer.push_back(0x5A);
    cases.push_back(longer);
    // Ten cases by six input steps by four output steps give 240 pairs of traces. Input steps of
    // 1, 2 and 3 spread the four check bytes over several calls.
    for (size_t c = 0; c < cases.size(); ++c) {
        for (size_t inputStep : {1, 2, 3, 7, 64, 100000}) {
            for (size_t outputStep : {1, 5, 700, 8192}) {
                EXPECT_EQ(WrapperTrace(cases[c], inputStep, outputStep),
                          ReferenceTrace(cases[c], inputStep, outputStep))
                    << "case " << c << " input step " << inputStep << " output step " << outputStep;
            }
        }
    }
}

TEST(ZlibStream, AFailedCheckFailsEveryCallAfter)
{
    const Bytes input(500, 'k');
    Bytes stream = DeflateAll(input, 4096);
    // Flips one bit in the last check byte, so all 500 bytes inflate correctly and only the final
    // comparison can fail. That is why both counts are expected to be full while IsEnded is false.
    stream.back() ^= 1;
    CZlibStream zlib;
    ASSERT_EQ(zlib.BeginInflate(), VE_SUCCESS);
    Bytes out(1000);
    uint32_t inputDone = 0, outputDone = 0;
    EXPECT_EQ(zlib.Inflate(stream.data(), uint32_t(stream.size()), &inputDone, out.data(),
                           uint32_t(out.size()), &outputDone),
              VE_ZLIB_FAILED);
    EXPECT_EQ(inputDone, stream.size());
    EXPECT_EQ(outputDone, input.size());
    EXPECT_FALSE(zlib.IsEnded());
    EXPECT_EQ(zlib.GetLastResult(), Z_DATA_ERROR);
    const uint8_t more = 0;
    uint32_t moreDone = 0;
    outputDone = 0;
    EXPECT_EQ(zlib.Inflate(&more, 1, &moreDone, out.data(), uint32_t(out.size()), &outputDone),
              VE_ZLIB_FAILED);
    // The failure is remembered, so the later call must return before it touches its input or
    // output.
    EXPECT_EQ(moreDone, 0u);
    EXPECT_EQ(outputDone, 0u);
    EXPECT_EQ(zlib.EndInflate(), VE_SUCCESS);
}
