// Nuvel's exports in the first language: silent codes, buffers, the undefined-error text, the
// message box and the version check.

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "kinemo_testing_ui.h"
#include "nuvel.h"
#include "nuvel_test_support.h"
#include "winuser.h"

namespace {

using kinemo::testing::MessageBoxCall;
using kinemo::testing::ScopedMessageBoxResponder;
using nuvel_test::ReturnedText;
using nuvel_test::UndefinedText;
using nuvel_test::Variant;

// Long enough to be cut by a buffer of 20 and short enough to fit whole in one of 32767, which the
// truncation test relies on.
constexpr char kOutOfMemory[] =
    "Not enough memory to complete this operation; close one or more documents or applications "
    "and try again.  If this does not correct the problem, you may need to adjust your memory "
    "settings or work on a smaller document.";

// Language and focus are state of the process, not of a test. The fixture therefore selects the
// first language before each test and clears the focused window after it, so that one test's
// window does not become the owner of the next test's box.
class Exports : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_EQ(SetNuvelLanguage(""), VE_SUCCESS); }
    void TearDown() override { kinemo::testing::SetFocusForTesting(nullptr); }

    // Every box shown while `action` runs.
    template <typename Action> std::vector<MessageBoxCall> BoxesShownBy(Action action)
    {
        std::vector<MessageBoxCall> calls;
        // Declared after calls, so it is destroyed first and cannot write to a vector that is
        // gone. It answers IDOK at once, so a box does not wait for a user.
        ScopedMessageBoxResponder responder([&](const MessageBoxCall& call) {
            calls.push_back(call);
            return IDOK;
        });
        action();
        return calls;
    }
};

// Which codes each export keeps quiet about.
struct SilentCase
{
    int code;
    bool messageShows;
    bool debugShows;
    bool returnedHasText;
    bool returnedDebugHasText;
};

void PrintTo(const SilentCase& c, std::ostream* out)
{
    *out << "code " << c.code;
}

// Exports already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class SilentCodes : public Exports, public ::testing::WithParamInterface<SilentCase>
{
};

TEST_P(SilentCodes, EachExportKeepsQuietAboutItsOwnSilentCodes)
{
    const SilentCase& c = GetParam();
    auto code = static_cast<VeloqErrorCode>(c.code);

    EXPECT_EQ(BoxesShownBy([&] { VeloqLibErrorMessage("Kinemo", code); }).size(),
              c.messageShows ? 1u : 0u);
    EXPECT_EQ(BoxesShownBy([&] { VeloqLibErrorMessageDebug("Kinemo", code); }).size(),
              c.debugShows ? 1u : 0u);
    EXPECT_EQ(!ReturnedText(code, 512, Variant::Release).empty(), c.returnedHasText);
    EXPECT_EQ(!ReturnedText(code, 512, Variant::Debug).empty(), c.returnedDebugHasText);
}

// 100 is silent everywhere, 101 and 106 only in the release functions. 0, 110 and 9000 have no
// text of their own but still show, with the undefined text.
INSTANTIATE_TEST_SUITE_P(Codes, SilentCodes,
                         ::testing::Values(SilentCase{100, false, false, false, false},
                                           SilentCase{101, false, true, false, true},
                                           SilentCase{106, false, true, false, true},
                                           SilentCase{102, true, true, true, true},
                                           SilentCase{104, true, true, true, true},
                                           SilentCase{110, true, true, true, true},
                                           SilentCase{0, true, true, true, true},
                                           SilentCase{9000, true, true, true, true}));

TEST_F(Exports, SilentCodeWritesOnlyTheTerminator)
{
    for (int code : {100, 101, 106}) {
        char buffer[4] = {'#', '#', '#', '#'};
        VeloqLibErrorMessageReturned(static_cast<VeloqErrorCode>(code), buffer, 4);
        // The explicit length matters: the literal starts with a null character and would
        // otherwise make an empty string.
        EXPECT_EQ(std::string(buffer, 4), std::string("\0###", 4)) << "code " << code;
    }
    char buffer[4] = {'#', '#', '#', '#'};
    VeloqLibErrorMessageReturnedDebug(VE_CANCELLED, buffer, 4);
    EXPECT_EQ(std::string(buffer, 4), std::string("\0###", 4));
}

TEST_F(Exports, DebugBoxShowsTheInvalidParameterText)
{
    auto calls = BoxesShownBy([] { VeloqLibErrorMessageDebug("Kinemo", VE_INVALID_PARAMETER); });
    // An assertion, not an expectation, because the next line indexes the vector.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, "DEBUG: An invalid parameter has been passed to a function");
}

TEST_F(Exports, TextIsCutToTheBufferAndTerminated)
{
    std::vector<char> buffer(32, '#');
    // The function is told 20 of the 32 bytes: 19 characters and the terminator fill indexes 0 to
    // 19, so index 20 must be untouched.
    VeloqLibErrorMessageReturned(VE_SYSTEM_OUT_OF_MEMORY, buffer.data(), 20);
    EXPECT_EQ(std::string(buffer.data()), std::string(kOutOfMemory, 19));
    EXPECT_EQ(buffer[20], '#') << "wrote past the buffer";

    EXPECT_EQ(ReturnedText(VE_PROGRAM_ERROR, 20), UndefinedText(9000).substr(0, 19));
    // 32767 is the largest size a short can carry.
    EXPECT_EQ(ReturnedText(VE_SYSTEM_OUT_OF_MEMORY, 32767), kOutOfMemory);
}

struct SmallBufferCase
{
    int code;
    short size;
};

void PrintTo(const SmallBufferCase& c, std::ostream* out)
{
    *out << "code " << c.code << " size " << c.size;
}

class SmallBuffers : public Exports, public ::testing::WithParamInterface<SmallBufferCase>
{
};

// The three codes take different ways: 12 has its own text, 9000 falls back to the undefined text
// and 100 is silent. None of them may touch the buffer when the size is zero or negative.
TEST_P(SmallBuffers, SizeOfOneWritesTheTerminatorAndLessWritesNothing)
{
    const SmallBufferCase& c = GetParam();
    auto code = static_cast<VeloqErrorCode>(c.code);
    std::string expected = c.size == 1 ? std::string("\0##", 3) : std::string("###");
    for (auto function : {&VeloqLibErrorMessageReturned, &VeloqLibErrorMessageReturnedDebug}) {
        char buffer[3] = {'#', '#', '#'};
        function(code, buffer, c.size);
        EXPECT_EQ(std::string(buffer, 3), expected);
        // A null buffer has to be tolerated at these sizes too, including size 1, where a
        // terminator would otherwise be written.
        function(code, nullptr, c.size);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, SmallBuffers,
                         ::testing::Values(SmallBufferCase{12, 1}, SmallBufferCase{9000, 1},
                                           SmallBufferCase{100, 1}, SmallBufferCase{12, 0},
                                           SmallBufferCase{9000, 0}, SmallBufferCase{100, 0},
                                           SmallBufferCase{12, -1}, SmallBufferCase{9000, -32768}));

TEST_F(Exports, CodesWithoutATextGiveTheUndefinedTextWithTheCode)
{
    // Mostly gaps between the ranges of ids that have a text. 65534 sits just below the id of the
    // undefined text, and 70000 lies beyond 16 bits.
    for (int code : {0, 110, 117, 118, 214, 1100, 1201, 5310, 9000, 12345, 65534, 70000})
        EXPECT_EQ(ReturnedText(code), UndefinedText(static_cast<unsigned>(code)))
            << "code " << code;
    // The code prints as unsigned. Cut to 16 bits, -1 would be 65535 and find the undefined format
    // itself.
    EXPECT_EQ(ReturnedText(-1), UndefinedText(4294967295u));
}

TEST_F(Exports, MessageBoxHasTheCaptionTextAndInformationIcon)
{
    auto calls = BoxesShownBy([] { VeloqLibErrorMessage("Kinemo", VE_FILE_CORRUPTED); });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].caption, "Kinemo");
    EXPECT_EQ(calls[0].text, "The file has been corrupted.");
    // MB_OK is zero, so this is the same style the owner test compares with MB_ICONINFORMATION
    // alone.
    EXPECT_EQ(calls[0].style, UINT(MB_ICONINFORMATION | MB_OK));
    EXPECT_EQ(calls[0].owner, nullptr);
}

TEST_F(Exports, MessageBoxIsOwnedByTheFocusedWindow)
{
    // Not a real window; the test only compares the handle with the owner that was recorded.
    HWND focused = reinterpret_cast<HWND>(uintptr_t{0x5150});
    kinemo::testing::SetFocusForTesting(focused);
    auto calls = BoxesShownBy([] {
        VeloqLibErrorMessage("Kinemo", VE_PROGRAM_ERROR);
        VeloqLibErrorMessageDebug("Other caption", VE_OPERATION_FAILED);
    });
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].owner, focused);
    EXPECT_EQ(calls[0].text, UndefinedText(9000));
    EXPECT_EQ(calls[1].owner, focused);
    EXPECT_EQ(calls[1].caption, "Other caption");
    EXPECT_EQ(calls[1].style, UINT(MB_ICONINFORMATION));
}

// With no responder installed, the box goes to stderr as "caption: text" and a line break.
TEST_F(Exports, HeadlessBoxWithoutResponderWritesCaptionAndText)
{
    ::testing::internal::CaptureStderr();
    VeloqLibErrorMessage("Kinemo", VE_FILE_OPEN);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Kinemo: Unable to open the file.\n");
}

struct VersionCase
{
    unsigned long major, minor, build, revision;
    bool strict;
    bool accepted;
};

void PrintTo(const VersionCase& c, std::ostream* out)
{
    *out << c.major << '.' << c.minor << '.' << c.build << '.' << c.revision
         << (c.strict ? " strict" : "");
}

class CheckVersion : public ::testing::TestWithParam<VersionCase>
{
};

// Major must be 9 and minor 0 in both modes. Build and revision count only when strict.
TEST_P(CheckVersion, AcceptsMajorNineMinorZeroAndStrictlyBuildZeroRevisionAtMostOne)
{
    const VersionCase& c = GetParam();
    EXPECT_EQ(NuvelCheckVersion(c.major, c.minor, c.build, c.revision, c.strict), c.accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, CheckVersion,
    ::testing::Values(VersionCase{9, 0, 7, 7, false, true}, VersionCase{9, 0, 0, 1, true, true},
                      VersionCase{9, 0, 0, 1, false, true}, VersionCase{9, 0, 0, 0, true, true},
                      VersionCase{9, 0, 0, 2, true, false}, VersionCase{9, 0, 1, 0, true, false},
                      VersionCase{9, 0, 7, 7, true, false}, VersionCase{8, 0, 0, 1, false, false},
                      VersionCase{10, 0, 0, 1, false, false}, VersionCase{9, 1, 0, 1, false, false},
                      VersionCase{9, 1, 0, 0, true, false}));

} // namespace
