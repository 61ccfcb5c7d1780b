// Readers and writers as a user's machine meets them: saves under a read-only folder, a full disk,
// a size limit and a kill leave the old file byte for byte; a 0600 file keeps its mode; a planted
// link is never written through; FIFOs are refused at once; files that declare more frames than
// memory holds are refused by the read budget before their blocks are made.
#include "gif_test_support.h"

#include <formats/ani_format.h>
#include <formats/gif_format.h>
#include <formats/png_format.h>

#include <model/animated_cursor_converter.h>
#include <model/frame_set.h>
#include <model/read_budget.h>

#include <kinemo_testing_save.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using formats_test::Bytes;
using formats_test::GifBytes;
using formats_test::ReadBytes;
using formats_test::TempFolder;
using formats_test::WriteBytes;
using kinemo::testing::RunSaveUnderFailure;
using kinemo::testing::SaveFailure;
namespace fs = std::filesystem;

// One call shape for the three formats, so the save tests can loop over them; the name goes into
// the failure trace.
struct Writer
{
    const char* name;
    std::function<VeloqErrorCode(const std::string& path, CFrameSet* frames)> save;
};

// The lambdas build a new format object for each save, so nothing carries over from a failed save
// to the next one. The MNG writer takes its frames in the constructor, the other two as an
// argument.
const Writer kWriters[] = {
    {"GIF", [](const std::string& path,
               CFrameSet* frames) { return CGifFormat().SaveFile(path.c_str(), nullptr, frames); }},
    {"MNG", [](const std::string& path,
               CFrameSet* frames) { return CPngFormat(frames).SaveFile(path.c_str()); }},
    {"ANI",
     [](const std::string& path, CFrameSet* frames) {
         return CAnimatedCursorConverter(NewAniFormat).Export(path.c_str(), nullptr, frames);
     }},
};

// Twenty frames of 32 x 24 noise in 16 colours: every writer's file is several kilobytes.
std::unique_ptr<CFrameSet> NoiseFrames(const TempFolder& folder)
{
    test_dibs::EnsurePalisk();
    Bytes table;
    // Entry i is (16i, 255 - 16i, 7i), for example (240, 15, 105) for 15, so the sixteen colours
    // differ.
    for (int i = 0; i < 16; ++i)
        table.insert(table.end(), {uint8_t(i * 16), uint8_t(255 - i * 16), uint8_t(i * 7)});
    GifBytes file;
    file.Header(32, 24, table, 4).Loop(0);
    for (uint32_t f = 0; f < 20; ++f) {
        Bytes pixels = formats_test::RandomBytes(32 * 24, f + 1);
        // Keeps the low four bits, since the table has 16 entries: 0xA7 becomes index 7. A larger
        // index would not fit the 4-bit image.
        for (uint8_t& p : pixels)
            p &= 15;
        file.Control(uint16_t(5 + f)).Image(0, 0, 32, 24, pixels, 4);
    }
    file.Trailer();
    const std::string path = folder.File("noise.gif");
    WriteBytes(path, file.bytes());
    auto frames = std::make_unique<CFrameSet>();
    WORD depth = 0;
    int32_t animated = 0;
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(
        CGifFormat().Read(path.c_str(), nullptr, frames.get(), &depth, &animated, FALSE, FALSE),
        VE_SUCCESS);
    return frames;
}

TEST(SafeSave, EveryWriterLeavesTheOldFileWhenTheSaveFails)
{
    // The source picture has a folder of its own, so it is not counted among the files a failed
    // save leaves beside the target.
    TempFolder source;
    auto frames = NoiseFrames(source);
    const std::string old = "the user's old file, which must survive every failed save";
    for (const Writer& writer : kWriters) {
        for (SaveFailure failure : {SaveFailure::ReadOnlyFolder, SaveFailure::FullDisk,
                                    SaveFailure::FileSizeLimit, SaveFailure::Killed}) {
            SCOPED_TRACE(std::string(writer.name) + ", " +
                         kinemo::testing::SaveFailureName(failure));
            // A new folder for each writer and failure keeps the leftovers of one case out of the
            // next.
            TempFolder folder;
            // The parent of a file named in the folder is the folder's own path, which the helper
            // needs.
            const fs::path where = fs::path(folder.File("x")).parent_path();
            const auto outcome = RunSaveUnderFailure(
                failure, where.string(), "film", old,
                [&](const std::string& path) {
                    return writer.save(path, frames.get()) == VE_SUCCESS;
                },
                2048);
            // Where a failure cannot be staged, the helper gives a reason. The case is printed and
            // passed over, not counted as a failed save.
            if (!outcome.skipped.empty()) {
                std::cout << "[ skipped ] " << outcome.skipped << "\n";
                continue;
            }
            EXPECT_TRUE(outcome.oldFileIntact);
            if (failure != SaveFailure::Killed) {
                EXPECT_TRUE(outcome.saveReportedFailure);
                // The message is built when the check fails, so otherFiles[0] is not touched while
                // the list is empty.
                EXPECT_TRUE(outcome.otherFiles.empty()) << outcome.otherFiles[0];
                // The checks below are for the killed save alone: a killed process can neither
                // report a failure nor remove its part file.
                continue;
            }
            ASSERT_TRUE(outcome.killed);
            // What the killed save left goes with the next save, once older than the saver.
            ASSERT_EQ(outcome.otherFiles.size(), 1u);
            const std::string leftover = folder.File(outcome.otherFiles[0]);
            // Dating the leftover an hour back makes it older than the next saver without a wait.
            fs::last_write_time(leftover, fs::file_time_type::clock::now() - std::chrono::hours(1));
            // Saves to the same name as the killed save; clearing the leftover is a side effect of
            // this ordinary, successful save.
            EXPECT_EQ(writer.save(folder.File("film"), frames.get()), VE_SUCCESS);
            EXPECT_FALSE(fs::exists(leftover));
        }
    }
}

TEST(SafeSave, ASavedFileKeepsItsModeAndLinksBesideItAreNeverWrittenThrough)
{
    TempFolder source;
    auto frames = NoiseFrames(source);
    for (const Writer& writer : kWriters) {
        SCOPED_TRACE(writer.name);
        TempFolder folder;
        const std::string path = folder.File("private");
        const std::string victim = folder.File("victim");
        WriteBytes(path, {'o', 'l', 'd'});
        // One known byte: a save that followed the planted link would change it.
        WriteBytes(victim, {'v'});
        // Mode 0600, set before the save. A new file that takes the old one's place has to be
        // given this mode, or it would get the process's default.
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
        // The part-file name the earlier MNG writer opened by name, planted as a link.
        fs::create_symlink(victim, path + ".kinemo-part");
        fs::last_write_time(path, fs::file_time_type::clock::now());

        ASSERT_EQ(writer.save(path, frames.get()), VE_SUCCESS);
        EXPECT_EQ(ReadBytes(victim), Bytes{'v'});
        // The old file had three bytes, so more than 100 shows that the save really replaced it.
        EXPECT_GT(ReadBytes(path).size(), 100u);
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        // The planted link may stay or go, but another name here would be a temporary file left by
        // a successful save.
        for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "private" || name == "victim" || name == "private.kinemo-part")
                << name;
        }
    }
}

// A FIFO without a writer would block an open for ever; each reader refuses it with a code.
TEST(SafeRead, EveryReaderRefusesAFifoAtOnce)
{
    test_dibs::EnsurePalisk();
    TempFolder folder;
    const std::string fifo = folder.File("pipe");
    ASSERT_TRUE(kinemo::testing::MakeFifo(fifo));
    // The readers differ in their calls, so each is wrapped to answer just its code. Frames and
    // format are made inside and are gone when the call returns.
    const std::pair<const char*, std::function<VeloqErrorCode()>> readers[] = {
        {"GIF",
         [&] {
             CFrameSet frames;
             WORD depth = 0;
             int32_t animated = 0;
             return CGifFormat().Read(fifo.c_str(), nullptr, &frames, &depth, &animated, FALSE,
                                      FALSE);
         }},
        {"MNG and PNG",
         [&] {
             CFrameSet frames;
             CPngFormat format(&frames);
             // Read needs an opened file. The refusal may come from Open, and then its code is the
             // answer and Read is not called.
             VeloqErrorCode code = format.Open(fifo.c_str(), StreamMode::Reading);
             return code == VE_SUCCESS ? format.Read(nullptr) : code;
         }},
        {"ANI",
         [&] {
             CFrameSet frames;
             return CAnimatedCursorConverter(NewAniFormat)
                 .Import(fifo.c_str(), nullptr, &frames, nullptr, TRUE, FALSE);
         }},
    };
    for (const auto& [name, read] : readers) {
        SCOPED_TRACE(name);
        // The code may differ from reader to reader. A reader that waits for a writer would hang
        // the test here instead of failing the check.
        EXPECT_NE(read(), VE_SUCCESS);
    }
}

// Restores the process's budget setting.
class ReadBudgetBomb : public ::testing::Test
{
  protected:
    // TearDown also runs after a fatal failure, so the small limit does not reach later tests in
    // the same process.
    void TearDown() override { SetReadBudgetLimit(0); }

    // Reads the file with a budget of 32 times its size: the refusal must come before the
    // blocks, so the peak memory grows by a small multiple of the file at most.
    void ExpectRefused(const std::string& path, const std::function<VeloqErrorCode()>& read)
    {
        const uint64_t size = fs::file_size(path);
        SetReadBudgetLimit(size * 32);
        const int blocks = test_dibs::LiveBlocks();
        // The peak has to be reset before the baseline is taken, or memory used while building the
        // file would hide what the read adds.
        kinemo::testing::ResetPeakMemory();
        const unsigned long long before = kinemo::testing::PeakMemoryBytes();
        EXPECT_EQ(read(), VE_READ_BUDGET_EXCEEDED);
        const unsigned long long peak = kinemo::testing::PeakMemoryBytes();
        // Taking the smaller value first keeps the unsigned difference from wrapping when the peak
        // is below the start. The allowance is eight times the file plus 8 MiB: a file of 100,000
        // bytes may add 9,188,608.
        EXPECT_LT(peak - std::min(peak, before), 8 * size + (8u << 20)) << "bytes above the start";
        EXPECT_EQ(test_dibs::LiveBlocks(), blocks) << "nothing leaked";
    }
};

TEST_F(ReadBudgetBomb, ATinyGifOfFiveThousandLargeFramesIsRefused)
{
    test_dibs::EnsurePalisk();
    TempFolder folder;
    GifBytes file;
    // One frame has 64,000,000 pixels. The file is under 150 KiB, so the budget stays below
    // 4,915,200 bytes and not even one frame at a byte per pixel would fit.
    file.Header(8000, 8000);
    for (int i = 0; i < 5001; ++i)
        file.Control(1).Image(0, 0, 8000, 8000, {}, 2);
    file.Trailer();
    const std::string path = folder.File("bomb.gif");
    WriteBytes(path, file.bytes());
    ASSERT_LT(file.bytes().size(), 150u * 1024);
    ExpectRefused(path, [&] {
        CFrameSet frames;
        WORD depth = 0;
        int32_t animated = 0;
        const VeloqErrorCode code =
            CGifFormat().Read(path.c_str(), nullptr, &frames, &depth, &animated, FALSE, FALSE);
        // Frames made before the refusal are released here, since the fixture compares the live
        // blocks as soon as this returns.
        frames.DeleteAllFrames();
        return code;
    });
}

TEST_F(ReadBudgetBomb, AnMngOfFortyHugeFramesIsRefused)
{
    test_dibs::EnsurePalisk();
    TempFolder folder;
    // One image of zeros, deflated once in pieces and repeated forty times.
    constexpr uint32_t kSide = 8192;
    // A PNG row is one filter byte, 0 for none, and three bytes per pixel: 24,577 bytes here.
    const Bytes row(kSide * 3 + 1, 0);
    z_stream stream{};
    ASSERT_EQ(deflateInit(&stream, 9), Z_OK);
    Bytes deflated;
    Bytes out(1 << 16);
    // Feeding one row at a time avoids holding the raw image, 8192 * 24,577 = 201,334,784 bytes,
    // in memory.
    for (uint32_t y = 0; y < kSide; ++y) {
        stream.next_in = const_cast<Bytef*>(row.data());
        stream.avail_in = uInt(row.size());
        // The last row must go in with Z_FINISH, or the stream would lack its end.
        const int flush = y + 1 == kSide ? Z_FINISH : Z_NO_FLUSH;
        // A full output buffer means deflate may have more to give, so it is called again until it
        // leaves room.
        do {
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            deflate(&stream, flush);
            deflated.insert(deflated.end(), out.data(),
                            out.data() + (out.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    using formats_test::Chunk;
    using formats_test::Concat;
    auto BE32 = [](uint32_t value) {
        Bytes bytes;
        formats_test::AppendBE32(bytes, value);
        return bytes;
    };
    // Behind the sides: 8 bits a sample, colour type 2 (RGB), then compression, filter and
    // interlace 0. This must match the rows built above.
    const Bytes header = Concat({BE32(kSide), BE32(kSide), {8, 2, 0, 0, 0}});
    Bytes file = {0x8A, 'M', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto append = [&](const Bytes& bytes) { file.insert(file.end(), bytes.begin(), bytes.end()); };
    // The seven MHDR numbers are width, height, 100 ticks a second, layer count, frame count and
    // play time left at 0 for unspecified, and simplicity profile 1.
    append(Chunk(
        "MHDR", Concat({BE32(kSide), BE32(kSide), BE32(100), BE32(0), BE32(0), BE32(0), BE32(1)})));
    for (int i = 0; i < 40; ++i) {
        append(Chunk("IHDR", header));
        append(Chunk("IDAT", deflated));
        append(Chunk("IEND", {}));
    }
    append(Chunk("MEND", {}));
    const std::string path = folder.File("bomb.mng");
    WriteBytes(path, file);
    // Assigning empty vectors gives back the test's own copies before the baseline is measured.
    file = Bytes();
    deflated = Bytes();
    ExpectRefused(path, [&] {
        CFrameSet frames;
        CPngFormat format(&frames);
        VeloqErrorCode code = format.Open(path.c_str(), StreamMode::Reading);
        if (code == VE_SUCCESS)
            code = format.Read(nullptr);
        // Runs whether or not Open or Read succeeded, so the file is closed before the frames are
        // released and the blocks counted.
        format.Close();
        frames.DeleteAllFrames();
        return code;
    });
}

} // namespace
