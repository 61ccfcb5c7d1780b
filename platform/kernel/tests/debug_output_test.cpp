/*
 * Checks where OutputDebugStringA sends its text: to the live DebugOutputCapture objects, and to
 * standard error when KINEMO_DEBUG_OUTPUT asks for it. Captures cover the whole process and may
 * nest, each collecting from its construction on.
 */
#include <windows.h>

#include <kinemo_debug.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using kinemo::DebugOutputCapture;

TEST(DebugOutput, CaptureSeesEveryMessageInOrder)
{
    OutputDebugStringA("before\n");
    DebugOutputCapture capture;
    OutputDebugStringA("one\n");
    OutputDebugStringA("two");
    // A null message is accepted and leaves no entry, not even an empty one.
    OutputDebugStringA(nullptr);
    // The join fixes the order, so the other thread's message is certain to be third.
    std::thread([] { OutputDebugStringA("from another thread\n"); }).join();
    EXPECT_EQ(capture.Messages(),
              (std::vector<std::string>{"one\n", "two", "from another thread\n"}));
    EXPECT_EQ(capture.Text(), "one\ntwofrom another thread\n");
    capture.Clear();
    EXPECT_TRUE(capture.Messages().empty());
}

TEST(DebugOutput, NestedCapturesEachSeeTheirPart)
{
    DebugOutputCapture outer;
    OutputDebugStringA("a");
    {
        DebugOutputCapture inner;
        OutputDebugStringA("b");
        EXPECT_EQ(inner.Text(), "b");
    }
    OutputDebugStringA("c");
    // The inner capture did not take "b" away from the outer one.
    EXPECT_EQ(outer.Text(), "abc");
}

TEST(DebugOutput, GoesToStandardErrorOnlyWhenAsked)
{
    unsetenv("KINEMO_DEBUG_OUTPUT");
    testing::internal::CaptureStderr();
    OutputDebugStringA("dropped\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // The variable changes between calls in one process, so its value must not be remembered from
    // the first call.
    setenv("KINEMO_DEBUG_OUTPUT", "1", 1);
    testing::internal::CaptureStderr();
    OutputDebugStringA("shown\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "shown\n");

    setenv("KINEMO_DEBUG_OUTPUT", "0", 1);
    testing::internal::CaptureStderr();
    OutputDebugStringA("dropped again\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    unsetenv("KINEMO_DEBUG_OUTPUT");
}
