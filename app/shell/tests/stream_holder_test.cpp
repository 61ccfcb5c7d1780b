/*
 * Checks when a stream holder has a stream to give out, and that losing that stream leaves a
 * complete file on disk. A single holder goes through init, a second init and release, with a
 * write before each ending, and every file is read back right after the step that has to close it.
 * The same is then checked for a holder that is destroyed without a release.
 */
#include <shell/stream_holder.h>

#include "shell_test_support.h"

#include <formats/buffered_file_stream.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(StreamHolder, TheStreamLivesFromInitToRelease)
{
    const std::string folder = shell_test::ScratchFolder("stream_holder");
    CStreamHolder holder;
    // InitStreamHelper has to run before Stream() can be used.
    EXPECT_EQ(holder.Stream(), nullptr);
    ASSERT_EQ(holder.InitStreamHelper(), VE_SUCCESS);
    ASSERT_NE(holder.Stream(), nullptr);
    const std::string first = folder + "first.bin";
    ASSERT_EQ(holder.Stream()->OpenFile(first.c_str(), StreamMode::Writing,
                                        CompressionMethod::Stored, ChecksumMethod::None, nullptr),
              VE_SUCCESS);
    ASSERT_EQ(holder.Stream()->Write("abc", 3), VE_SUCCESS);
    // A second init ends the first stream: its file is complete and closed.
    ASSERT_EQ(holder.InitStreamHelper(), VE_SUCCESS);
    // The holder has a stream again, but a closed one, so OpenFile must come before the next
    // Write.
    EXPECT_EQ(holder.Stream()->GetMode(), StreamMode::Closed);
    EXPECT_EQ(shell_test::ReadFileBytes(first), "abc");

    const std::string second = folder + "second.bin";
    ASSERT_EQ(holder.Stream()->OpenFile(second.c_str(), StreamMode::Writing,
                                        CompressionMethod::Stored, ChecksumMethod::None, nullptr),
              VE_SUCCESS);
    ASSERT_EQ(holder.Stream()->Write("de", 2), VE_SUCCESS);
    holder.ReleaseStreamHelper();
    EXPECT_EQ(holder.Stream(), nullptr);
    EXPECT_EQ(shell_test::ReadFileBytes(second), "de");
    // Releasing with nothing held must do no harm.
    holder.ReleaseStreamHelper();

    // The holder's end closes a stream left open.
    const std::string third = folder + "third.bin";
    {
        CStreamHolder scoped;
        ASSERT_EQ(scoped.InitStreamHelper(), VE_SUCCESS);
        ASSERT_EQ(scoped.Stream()->OpenFile(third.c_str(), StreamMode::Writing,
                                            CompressionMethod::Stored, ChecksumMethod::None,
                                            nullptr),
                  VE_SUCCESS);
        ASSERT_EQ(scoped.Stream()->Write("f", 1), VE_SUCCESS);
    }
    EXPECT_EQ(shell_test::ReadFileBytes(third), "f");
}

} // namespace
