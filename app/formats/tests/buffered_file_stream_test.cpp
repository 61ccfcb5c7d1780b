/*
 * Exercises a file stream that writes and reads raw bytes and deflated blocks, using real files in
 * a temporary folder. Most tests prepare a file, open the stream in one mode, then check the
 * returned code, the output arguments and the bytes on disk. A count passed to a block write goes
 * in as the raw length and comes back as the stored length, which a later compressed read needs.
 * Block reads start from a null handle and size 0, and the test frees what it receives. Later
 * tests add the running checksum, progress callbacks and a file owned by the caller.
 */
#include "formats_test_support.h"

#include <formats/buffered_file_stream.h>

#include <vdibcore/status_control_block.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

using formats_test::Bytes;
using formats_test::PaliskTest;
using formats_test::ReadBytes;
using formats_test::TempFolder;
using formats_test::WriteBytes;

namespace {

// Compares the real allocation with the size the stream reported, so a block left larger than its
// contents is noticed. The check does not stop the test, and the bytes are returned for comparison
// either way.
Bytes BlockContents(MemoryHandle block, uint32_t size)
{
    Bytes bytes = test_dibs::BlockBytes(block);
    EXPECT_EQ(bytes.size(), size) << "the block is shrunk to what it holds";
    return bytes;
}

// Mixed data that deflates to about half.
Bytes HalfCompressible(size_t size)
{
    // Only the odd positions keep their random bytes, so 20000 bytes carry about 10000
    // unpredictable ones. Fully random data would not shrink, and a single value would shrink to
    // too little to cut into useful parts.
    Bytes bytes = formats_test::RandomBytes(size, 11);
    for (size_t i = 0; i < size; i += 2)
        bytes[i] = 'k';
    return bytes;
}

class BufferedFileStream : public PaliskTest
{
  protected:
    // The test framework builds a new fixture for each test, so file names have to be unique only
    // within one test.
    TempFolder folder;
};

} // namespace

TEST_F(BufferedFileStream, CompressedBlocksComeBackAsTheyWere)
{
    struct Case
    {
        const char* what;
        Bytes data;
    };
    // The tiny and the random blocks gain nothing from deflate and may be stored larger than they
    // were, while the last one shrinks enormously. Together they cover both directions of size
    // change.
    const Case cases[] = {
        {"1 byte", {0x42}},
        {"2 bytes", {0x01, 0x02}},
        {"3 bytes", {0xFF, 0x00, 0x7F}},
        {"random 50000", formats_test::RandomBytes(50000, 5)},
        {"1 MB of one value", Bytes(1 << 20, 0x33)},
    };
    const std::string path = folder.File("blocks.bin");
    // The blocks lie back to back in the file with no length in front of them. The sizes must
    // therefore be remembered here, in writing order, or the reader could not tell where one block
    // ends.
    std::vector<uint32_t> stored;
    {
        CBufferedFileStream stream;
        ASSERT_EQ(stream.OpenFile(path.c_str(), StreamMode::Writing, CompressionMethod::Zlib,
                                  ChecksumMethod::None, nullptr),
                  VE_SUCCESS);
        for (const Case& c : cases) {
            // Set again for each case, because WriteBlock replaces the raw length with the number
            // of bytes it stored.
            uint32_t count = static_cast<uint32_t>(c.data.size());
            ASSERT_EQ(stream.WriteBlock(c.data.data(), &count, true), VE_SUCCESS) << c.what;
            EXPECT_GT(count, 0u) << c.what;
            stored.push_back(count);
        }
        ASSERT_EQ(stream.Close(), VE_SUCCESS);
    }
    // The highly compressible block inflates to far more than 1.5 times its stored size, so it
    // is read through many growth steps.
    EXPECT_LT(stored.back() * 15, (1u << 20)) << "1 MB of one value deflates well";

    CBufferedFileStream stream;
    ASSERT_EQ(stream.OpenFile(path.c_str(), StreamMode::Reading, CompressionMethod::Zlib,
                              ChecksumMethod::None, nullptr),
              VE_SUCCESS);
    // Reading follows the writing order. Each call has to consume exactly stored[i] bytes,
    // otherwise the next block would start in the middle of a deflate stream and fail.
    for (size_t i = 0; i < std::size(cases); ++i) {
        MemoryHandle block = nullptr;
        uint32_t size = 0;
        ASSERT_EQ(stream.ReadBlock(&block, &size, stored[i], true), VE_SUCCESS) << cases[i].what;
        EXPECT_EQ(BlockContents(block, size), cases[i].data) << cases[i].what;
        test_dibs::FreeBlock(block);
    }
}

TEST_F(BufferedFileStream, StoredBlocksAreWrittenAsTheyAre)
{
    const std::string path = folder.File("stored.bin");
    Bytes data = formats_test::RandomBytes(1000, 9);
    {
        // There is no explicit Close in this scope. Destroying the stream at its end has to
        // complete the file before ReadBytes looks at it.
        CBufferedFileStream stream;
        ASSERT_EQ(stream.OpenFile(path.c_str(), StreamMode::Writing, CompressionMethod::Zlib,
                                  ChecksumMethod::None, nullptr),
                  VE_SUCCESS);
        uint32_t count = 1000;
        ASSERT_EQ(stream.WriteBlock(data.data(), &count, false), VE_SUCCESS);
        EXPECT_EQ(count, 1000u);
        // Without the zlib method the compress flag changes nothing.
        ASSERT_EQ(stream.CreateCompressor(CompressionMethod::Stored), VE_SUCCESS);
        // The count still holds 1000 from the first write, since a stored block reports the same
        // length that went in.
        ASSERT_EQ(stream.WriteBlock(data.data(), &count, true), VE_SUCCESS);
        EXPECT_EQ(count, 1000u);
    }
    // Two plain copies, 2000 bytes in total, with no header or separator around either block.
    Bytes expected = data;
    expected.insert(expected.end(), data.begin(), data.end());
    EXPECT_EQ(ReadBytes(path), expected);
}

TEST_F(BufferedFileStream, ModeMisuseIsRefused)
{
    const std::string path = folder.File("mode.bin");
    WriteBytes(path, Bytes(64, 1));
    struct Case
    {
        StreamMode mode;
        VeloqErrorCode writeBlock, readBlock, skip;
    };
    // Each row lists the answers for writing a block, reading a block and skipping.
    // ReadingFirstFrame is the mixed case: it may read blocks but refuses to skip in either
    // direction.
    const Case cases[] = {
        {StreamMode::Closed, VE_STREAM_NOT_WRITABLE, VE_STREAM_NOT_READABLE,
         VE_STREAM_NOT_READABLE},
        {StreamMode::Writing, VE_SUCCESS, VE_STREAM_NOT_READABLE, VE_STREAM_NOT_READABLE},
        {StreamMode::Reading, VE_STREAM_NOT_WRITABLE, VE_SUCCESS, VE_SUCCESS},
        {StreamMode::ReadingKeepTotals, VE_STREAM_NOT_WRITABLE, VE_SUCCESS, VE_SUCCESS},
        {StreamMode::ReadingFirstFrame, VE_STREAM_NOT_WRITABLE, VE_SUCCESS, VE_STREAM_NOT_READABLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        CBufferedFileStream stream;
        if (c.mode != StreamMode::Closed) {
            // The writing case gets a file of its own, so the 64 bytes in the shared file are
            // still there for the reading modes that follow.
            const std::string file = c.mode == StreamMode::Writing ? folder.File("out.bin") : path;
            ASSERT_EQ(stream.OpenFile(file.c_str(), c.mode, CompressionMethod::Zlib,
                                      ChecksumMethod::Crc, nullptr),
                      VE_SUCCESS);
        }
        uint8_t byte = 7;
        uint32_t count = 1;
        EXPECT_EQ(stream.WriteBlock(&byte, &count, false), c.writeBlock);
        // Restored to 1, because the compressed flag of the next call must be tested with a valid
        // count whatever the first call left here.
        count = 1;
        EXPECT_EQ(stream.WriteBlock(&byte, &count, true), c.writeBlock);
        MemoryHandle block = nullptr;
        uint32_t size = 0;
        EXPECT_EQ(stream.ReadBlock(&block, &size, 4, false), c.readBlock);
        test_dibs::FreeBlock(block);
        // In the modes that allow it, the block read has moved the position to 4, so these two
        // skips go to 5 and back to 4, well inside the 64 bytes.
        EXPECT_EQ(stream.SkipForward(1), c.skip);
        EXPECT_EQ(stream.SkipBack(1), c.skip);
    }
}

TEST_F(BufferedFileStream, BadArgumentsAreRefused)
{
    const std::string path = folder.File("args.bin");
    WriteBytes(path, Bytes(16, 1));
    CBufferedFileStream stream;
    ASSERT_EQ(stream.OpenFile(path.c_str(), StreamMode::Reading, CompressionMethod::Zlib,
                              ChecksumMethod::None, nullptr),
              VE_SUCCESS);
    // An open stream must be closed before it can be opened again, even with the very same
    // arguments.
    EXPECT_EQ(stream.OpenFile(path.c_str(), StreamMode::Reading, CompressionMethod::Zlib,
                              ChecksumMethod::None, nullptr),
              VE_INVALID_PARAMETER)
        << "already open";
    MemoryHandle block = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(stream.ReadBlock(&block, &size, 0, false), VE_INVALID_PARAMETER);
    EXPECT_EQ(stream.ReadBlock(nullptr, &size, 4, false), VE_INVALID_PARAMETER);
    // The handle is null but the size is stale. ReadBlock refuses this instead of overwriting it,
    // which is why callers must clear both outputs before each new block.
    size = 3;
    EXPECT_EQ(stream.ReadBlock(&block, &size, 4, false), VE_INVALID_PARAMETER)
        << "size output not empty";
    EXPECT_EQ(block, nullptr);
    uint32_t count = 0;
    CBufferedFileStream writer;
    ASSERT_EQ(writer.OpenFile(folder.File("w.bin").c_str(), StreamMode::Writing,
                              CompressionMethod::Zlib, ChecksumMethod::None, nullptr),
              VE_SUCCESS);
    uint8_t byte = 1;
    EXPECT_EQ(writer.WriteBlock(&byte, &count, true), VE_INVALID_PARAMETER) << "count 0";
    // A valid count leaves the null data pointer as the only reason for the refusal.
    count = 1;
    EXPECT_EQ(writer.WriteBlock(nullptr, &count, true), VE_INVALID_PARAMETER);
}

TEST_F(BufferedFileStream, AStoredBlockShortInTheFileComesBackShrunk)
{
    const std::string path = folder.File("short.bin");
    Bytes data = formats_test::RandomBytes(10, 1);
    WriteBytes(path, data);
    CBufferedFileStream stream;
    ASSERT_EQ(stream.OpenFile(path.c_str(), StreamMode::Reading, CompressionMethod::Stored,
                              ChecksumMethod::None, nullptr),
              VE_SUCCESS);
    MemoryHandle block = nullptr;
    uint32_t size = 0;
    // Asking for 100 bytes when the file holds 10 is not an error for a stored block: the call
    // succeeds and delivers 10. Callers that need the full amount must compare the returned size.
    ASSERT_EQ(stream.ReadBlock(&block, &size, 100, false), VE_SUCCESS);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(BlockContents(block, size), data);
    test_dibs::FreeBlock(block);

    // At the end of the file: no block and size 0.
    block = nullptr;
    // The old size of 10 has to be cleared, or the call would be refused as a bad argument before
    // the end of the file could be tested.
    size = 0;
    EXPECT_EQ(stream.ReadBlock(&block, &size, 100, false), VE_SUCCESS);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(size, 0u);
}

TEST_F(BufferedFileStream, AHugeStoredSizeAllocatesNoMoreThanTheFileHolds)
{
    const std::string path = folder.File("liar.bin");
    WriteBytes(path, Bytes(5, 9));
    CBufferedFileStream stream;
    ASSERT_EQ(stream.OpenFile(path.c_str(), StreamMode::Reading, CompressionMethod::Zlib,
                              ChecksumMethod::None, nullptr),
              VE_SUCCESS);
    MemoryHandle block = nullptr;
    uint32_t size = 0;
    // The requested size is 2147483647 bytes while the file has 5. The request has to be bounded
    // by what is left in the file, so that a wrong length field cannot cause a huge allocation.
    ASSERT_EQ(stream.ReadBlock(&block, &size, 0x7FFFFFFF, false), VE_SUCCESS);
    EXPECT_EQ(size, 5u);
    // Asks the memory block itself, since the reported size alone would not reveal an oversized
    // allocation.
    EXPECT_EQ(PLK_GlobalSize(block, "test", __LINE__), 5u);
    test_dibs::FreeBlock(block);
}

TEST_F(BufferedFileStream, ATruncatedCompressedBlockIsRefusedAndReleased)
{
    const std::string path = folder.File("cut.bin");
    Bytes data = HalfCompressible(20000);
    // Holds 20000 for the write and afterwards the compressed length, which the read below still
    // asks for although only half of it remains in the file.
    uint32_t stored = static_cast<uint32_t>(data.size());
    {
        CBufferedFileStream stream;
        ASSERT_EQ(stream.OpenFile(path.c_str(), StreamMode::Writing, CompressionMethod::Zlib,
                                  ChecksumMethod::None, nullptr),
                  VE_SUCCESS);
        ASSERT_EQ(stream.WriteBlock(data.data(), &stored, true), VE_SUCCESS);
    }
    Bytes file = ReadBytes(path);
    file.resize(file.size() / 2);
    WriteBytes(path, file);

    CBufferedFileStream stream;
    ASSERT_EQ(stream.OpenFile(path.c_str(), StreamMode::Reading, CompressionMethod::Zlib,
                              ChecksumMethod::None, nullptr),
              VE_SUCCESS);
    MemoryHandle block = nullptr;
    uint32_t size = 0;
    // The input ends before the deflate stream does. ReadBlock treats that as final and releases
    // its partial block, so nothing is left to free here. ReadInflated returns the same code but
    // keeps the block.
    EXPECT_EQ(stream.ReadBlock(&block, &size, stored, true), VE_ZLIB_STALLED);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(size, 0u);
}

TEST_F(BufferedFileStream, InflatedOutputIsCappedAtTheLimit)
{
    const std::string path = folder.File("bomb.bin");
    Bytes data(100000, 0);
    Bytes compressed = formats_test::Deflate(data);
    // One complete stream for each of the three reads below, so that each can begin at the start
    // of a stream without seeking.
    WriteBytes(path, formats_test::Concat({compressed, compressed, compressed}));
    const uint32_t stored = static_cast<uint32_t>(compressed.size());
    CBufferedFileStream stream;
    ASSERT_EQ(stream.OpenFile(path.c_str(), StreamMode::Reading, CompressionMethod::Zlib,
                              ChecksumMethod::None, nullptr),
              VE_SUCCESS);
    MemoryHandle block = nullptr;
    uint32_t size = 0;
    // The data inflates to 100000 bytes, one more than this limit. The failure must also leave the
    // size at 0, because the next call passes both outputs on without clearing them.
    EXPECT_EQ(stream.ReadBlock(&block, &size, stored, true, 99999), VE_DATA_ERROR);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(stream.ReadBlock(&block, &size, stored, true, 100000), VE_SUCCESS)
        << "exactly the limit is allowed";
    EXPECT_EQ(size, 100000u);
    test_dibs::FreeBlock(block);
    block = nullptr;
    size = 0;
    // Going over the limit ends a ReadInflated for good. Unlike a stall, it releases the block, so
    // the handle is null again.
    EXPECT_EQ(stream.ReadInflated(&block, &size, stored, 50000), VE_DATA_ERROR);
    EXPECT_EQ(block, nullptr);
}

TEST_F(BufferedFileStream, OneStreamInThreeStoredPartsBecomesOneBlock)
{
    const std::string path = folder.File("parts.bin");
    Bytes data = HalfCompressible(60000);
    Bytes compressed = formats_test::Deflate(data);
    WriteBytes(path, compressed);
    // The division rounds down and the last part takes the remainder. A stream of 30002 bytes, for
    // example, would be split into 10000, 10000 and 10002.
    const uint32_t third = static_cast<uint32_t>(compressed.size() / 3);
    const uint32_t parts[3] = {third, third, static_cast<uint32_t>(compressed.size()) - 2 * third};

    CBufferedFileStream stream;
    ASSERT_EQ(stream.OpenFile(path.c_str(), StreamMode::Reading, CompressionMethod::Zlib,
                              ChecksumMethod::None, nullptr),
              VE_SUCCESS);
    MemoryHandle block = nullptr;
    uint32_t size = 0;
    // Here VE_ZLIB_STALLED means that more input is wanted, not that the data is bad. The same
    // handle and size must be passed to the following calls, because they carry the output
    // produced so far.
    EXPECT_EQ(stream.ReadInflated(&block, &size, parts[0]), VE_ZLIB_STALLED);
    ASSERT_NE(block, nullptr) << "kept for the next part";
    EXPECT_EQ(stream.ReadInflated(&block, &size, parts[1]), VE_ZLIB_STALLED);
    EXPECT_EQ(stream.ReadInflated(&block, &size, parts[2]), VE_SUCCESS);
    ASSERT_EQ(size, data.size());
    // BlockContents is not used, because a block grown by ReadInflated may be larger than its
    // contents. Only the first size bytes count, so the copy is trimmed before comparing.
    Bytes produced = test_dibs::BlockBytes(block);
    produced.resize(size);
    EXPECT_EQ(produced, data);
    test_dibs::FreeBlock(block);
}

TEST_F(BufferedFileStream, AnAbandonedInflateIsCancelledWithoutLeaks)
{
    const std::string path = folder.File("abandon.bin");
    Bytes compressed = formats_test::Deflate(HalfCompressible(10000));
    WriteBytes(path, compressed);
    CBufferedFileStream stream;
    ASSERT_EQ(stream.OpenFile(path.c_str(), StreamMode::Reading, CompressionMethod::Zlib,
                              ChecksumMethod::None, nullptr),
              VE_SUCCESS);
    MemoryHandle block = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(stream.ReadInflated(&block, &size, 100), VE_ZLIB_STALLED);
    // Someone who gives up after a stall has to cancel, since the stream is still in the middle of
    // an inflate. The call releases the block and clears both outputs, so they can be used
    // directly for another read.
    stream.CancelInflated(&block, &size);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(size, 0u);
    // A new stream can begin afterwards.
    ASSERT_EQ(stream.SkipBack(100), VE_SUCCESS);
    // The skip returned to offset 0, so the whole stream is read again. A size of exactly 10000
    // shows that no output or inflate state from the abandoned attempt was carried over.
    EXPECT_EQ(stream.ReadInflated(&block, &size, static_cast<uint32_t>(compressed.size())),
              VE_SUCCESS);
    EXPECT_EQ(size, 10000u);
    test_dibs::FreeBlock(block);
}

TEST_F(BufferedFileStream, TheChecksumCoversWhatWasWrittenSinceItWasLastTaken)
{
    const std::string path = folder.File("crc.bin");
    CBufferedFileStream stream;
    ASSERT_EQ(stream.OpenFile(path.c_str(), StreamMode::Writing, CompressionMethod::Zlib,
                              ChecksumMethod::Crc, nullptr),
              VE_SUCCESS);
    ASSERT_EQ(stream.Write("123456789", 9), VE_SUCCESS);
    // This is the well-known CRC-32 check value for the nine digits. Taking it also restarts the
    // checksum.
    EXPECT_EQ(stream.TakeChecksum(), 0xCBF43926u);
    // Restarted: the next value covers only what follows.
    Bytes data = HalfCompressible(5000);
    // A PNG chunk checksum covers the chunk type and its data, so the plain write and the block
    // write must feed the same running value.
    ASSERT_EQ(stream.Write("IDAT", 4), VE_SUCCESS);
    uint32_t count = static_cast<uint32_t>(data.size());
    ASSERT_EQ(stream.WriteBlock(data.data(), &count, true), VE_SUCCESS);
    const uint32_t taken = stream.TakeChecksum();
    ASSERT_EQ(stream.Close(), VE_SUCCESS);
    Bytes file = ReadBytes(path);
    ASSERT_EQ(file.size(), 9 + 4 + count);
    // The first 9 bytes belong to the checksum already taken, so they are skipped. The comparison
    // runs over the file's own bytes, which shows that a compressed block is summed in its stored
    // form, not its raw form.
    EXPECT_EQ(taken, static_cast<uint32_t>(::crc32(0, file.data() + 9, uInt(4 + count))));

    CBufferedFileStream none;
    ASSERT_EQ(none.OpenFile(path.c_str(), StreamMode::Writing, CompressionMethod::Zlib,
                            ChecksumMethod::None, nullptr),
              VE_SUCCESS);
    ASSERT_EQ(none.Write("123456789", 9), VE_SUCCESS);
    EXPECT_EQ(none.TakeChecksum(), 0u);
}

namespace {

// Deriving from the status block lets the callback reach the counters through the one pointer it
// is given.
struct CountingProgress : StatusControlBlock
{
    int calls = 0;
    int answer = 0;
};

int AnswerProgress(StatusControlBlock* block)
{
    // The cast is valid only because this callback is installed solely on CountingProgress
    // objects. Setting it on a plain StatusControlBlock would read past its end.
    auto* progress = static_cast<CountingProgress*>(block);
    ++progress->calls;
    return progress->answer;
}

} // namespace

TEST_F(BufferedFileStream, ReadingReportsProgressAndOnlyAnAnswerOfOneStops)
{
    const std::string path = folder.File("progress.bin");
    WriteBytes(path, Bytes(1000, 4));
    struct Case
    {
        int answer;
        VeloqErrorCode expected;
    };
    for (Case c :
         {Case{0, VE_SUCCESS}, Case{2, VE_SUCCESS}, Case{-1, VE_SUCCESS}, Case{1, VE_CANCELLED}}) {
        SCOPED_TRACE(c.answer);
        CountingProgress progress;
        // A leftover position from an earlier operation, which opening in Reading mode must
        // replace with 0, along with setting the total to the file length.
        progress.m_nPosition = 77;
        progress.m_pfnProgress = AnswerProgress;
        progress.answer = c.answer;
        CBufferedFileStream stream;
        ASSERT_EQ(stream.OpenFile(path.c_str(), StreamMode::Reading, CompressionMethod::Stored,
                                  ChecksumMethod::None, &progress),
                  VE_SUCCESS);
        EXPECT_EQ(progress.m_nPosition, 0);
        EXPECT_EQ(progress.m_nTotal, 1000);
        uint8_t buffer[300];
        uint32_t count = 300;
        // The callback is asked after the bytes have arrived. Even a cancelled read has therefore
        // filled the buffer, set the count to 300 and moved the position.
        EXPECT_EQ(stream.Read(buffer, &count), c.expected);
        EXPECT_EQ(count, 300u);
        EXPECT_EQ(progress.m_nPosition, 300);
        EXPECT_EQ(progress.calls, 1);
        MemoryHandle block = nullptr;
        uint32_t size = 0;
        // Cancelling does not close the stream: this read still takes its 500 bytes, moving the
        // position from 300 to 800, and only then asks the callback again.
        EXPECT_EQ(stream.ReadBlock(&block, &size, 500, false), c.expected);
        EXPECT_EQ(progress.m_nPosition, 800);
        if (c.expected == VE_SUCCESS)
            EXPECT_EQ(size, 500u);
        else
            EXPECT_EQ(block, nullptr) << "a stopped read leaves no block";
        test_dibs::FreeBlock(block);
    }
}

TEST_F(BufferedFileStream, AProgressBlockWithoutCallbackIsDropped)
{
    const std::string path = folder.File("quiet.bin");
    WriteBytes(path, Bytes(100, 4));
    StatusControlBlock progress;
    // The values 5 and 6 are markers. With no callback set, neither opening nor reading may touch
    // them.
    progress.m_nPosition = 5;
    progress.m_nTotal = 6;
    CBufferedFileStream stream;
    ASSERT_EQ(stream.OpenFile(path.c_str(), StreamMode::Reading, CompressionMethod::Stored,
                              ChecksumMethod::None, &progress),
              VE_SUCCESS);
    EXPECT_EQ(stream.GetProgress(), nullptr);
    uint8_t buffer[10];
    EXPECT_EQ(stream.ReadExact(buffer, 10), VE_SUCCESS);
    EXPECT_EQ(progress.m_nPosition, 5);
    EXPECT_EQ(progress.m_nTotal, 6);

    // ReadingKeepTotals leaves the caller's totals alone.
    CountingProgress counted;
    // The position continues from 40, so ten bytes bring it to 50, and the total stays at 50
    // although the file has 100 bytes. This lets one progress range span several files.
    counted.m_nPosition = 40;
    counted.m_nTotal = 50;
    counted.m_pfnProgress = AnswerProgress;
    CBufferedFileStream kept;
    ASSERT_EQ(kept.OpenFile(path.c_str(), StreamMode::ReadingKeepTotals, CompressionMethod::Stored,
                            ChecksumMethod::None, &counted),
              VE_SUCCESS);
    EXPECT_EQ(kept.ReadExact(buffer, 10), VE_SUCCESS);
    EXPECT_EQ(counted.m_nPosition, 50);
    EXPECT_EQ(counted.m_nTotal, 50);
}

TEST_F(BufferedFileStream, ReadExactAndSkipsMoveThroughTheFile)
{
    const std::string path = folder.File("skip.bin");
    Bytes data(256);
    // Each byte equals its own offset, so any byte read tells where the stream was.
    for (int i = 0; i < 256; ++i)
        data[i] = static_cast<uint8_t>(i);
    WriteBytes(path, data);
    CBufferedFileStream stream;
    ASSERT_EQ(stream.OpenFile(path.c_str(), StreamMode::Reading, CompressionMethod::Stored,
                              ChecksumMethod::None, nullptr),
              VE_SUCCESS);
    uint8_t byte = 0;
    // Skipping 100 and reading one byte leaves the position at 101. Going back 51 gives 50, and
    // the next read moves to 51, which leaves 256 - 51 = 205 bytes.
    ASSERT_EQ(stream.SkipForward(100), VE_SUCCESS);
    ASSERT_EQ(stream.ReadExact(&byte, 1), VE_SUCCESS);
    EXPECT_EQ(byte, 100);
    ASSERT_EQ(stream.SkipBack(51), VE_SUCCESS);
    ASSERT_EQ(stream.ReadExact(&byte, 1), VE_SUCCESS);
    EXPECT_EQ(byte, 50);
    EXPECT_EQ(stream.BytesLeft(), 205u);
    uint8_t rest[300];
    // ReadExact treats a short read as a failure, whereas a stored ReadBlock would return the 205
    // bytes with success.
    EXPECT_EQ(stream.ReadExact(rest, 300), VE_FILE_READ) << "fewer bytes than asked";
}

TEST_F(BufferedFileStream, FileFailuresBecomeCodes)
{
    CBufferedFileStream stream;
    EXPECT_EQ(stream.OpenFile(folder.File("missing.bin").c_str(), StreamMode::Reading,
                              CompressionMethod::Stored, ChecksumMethod::None, nullptr),
              VE_FILE_NOT_ACCESSIBLE);
    // A failed open leaves the stream closed, which is what allows the same object to be opened
    // again below.
    EXPECT_EQ(stream.GetMode(), StreamMode::Closed);
    const std::string file = folder.File("plain.bin");
    WriteBytes(file, Bytes(4, 0));
    EXPECT_EQ(stream.OpenFile((file + "/below").c_str(), StreamMode::Writing,
                              CompressionMethod::Stored, ChecksumMethod::None, nullptr),
              VE_INVALID_PARAMETER)
        << "a path through a file is a bad path";
}

TEST_F(BufferedFileStream, AnAttachedFileStaysOpenAfterClose)
{
    const std::string path = folder.File("attached.bin");
    // The test owns this file and declares it outside the stream's scope, so it outlives the
    // stream that borrows it.
    CDiskFile file;
    file.Open(path.c_str(), DiskFileAccess::Write);
    {
        CBufferedFileStream stream;
        ASSERT_EQ(stream.AttachFile(&file, StreamMode::Writing, CompressionMethod::Stored,
                                    ChecksumMethod::None, nullptr),
                  VE_SUCCESS);
        EXPECT_FALSE(stream.IsOnEmbeddedFile());
        EXPECT_EQ(stream.Write("abc", 3), VE_SUCCESS);
        EXPECT_EQ(stream.Close(), VE_SUCCESS);
    }
    EXPECT_TRUE(file.IsOpen());
    // Written directly to the file after the stream has gone. The letters end up in order only if
    // Close passed the stream's bytes on and left the file position behind them.
    file.Write("de", 2);
    file.Close();
    EXPECT_EQ(ReadBytes(path), (Bytes{'a', 'b', 'c', 'd', 'e'}));

    CBufferedFileStream own;
    ASSERT_EQ(own.OpenFile(path.c_str(), StreamMode::Reading, CompressionMethod::Stored,
                           ChecksumMethod::None, nullptr),
              VE_SUCCESS);
    EXPECT_TRUE(own.IsOnEmbeddedFile());
    EXPECT_STREQ(own.GetFileName(), path.c_str());
}
