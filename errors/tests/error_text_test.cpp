// The text lookup over a string source of the test's own, including sources that misbehave.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "error_text.h"

namespace {

using nuvel::FormatUndefinedText;
using nuvel::LoadErrorText;

// Strings by id; copies the way the resource loader does, and records what was asked.
struct FakeSource
{
    std::map<uint32_t, std::string> strings;
    // Ids in the order of the calls, misses included, so a test can tell a lookup that failed from
    // one that was not made.
    std::vector<uint32_t> asked;
    int claimExtra = 0; // answers this many more characters than it copied

    // A missing id, an empty string and a size of zero or less answer 0. Otherwise at most size -
    // 1 characters are copied and terminated, and the answer is that count plus claimExtra.
    static int Read(void* context, uint32_t id, char* buffer, int size)
    {
        auto* self = static_cast<FakeSource*>(context);
        self->asked.push_back(id);
        auto found = self->strings.find(id);
        if (found == self->strings.end() || size <= 0)
            return 0;
        int count = std::min<int>(static_cast<int>(found->second.size()), size - 1);
        std::memcpy(buffer, found->second.data(), static_cast<size_t>(count));
        buffer[count] = '\0';
        return count == 0 ? 0 : count + self->claimExtra;
    }
};

// Runs one lookup over a buffer prefilled with '#', so bytes that were not written stand out. The
// bounded strnlen keeps a missing terminator from reading past the buffer.
std::string Lookup(FakeSource& source, int32_t code, int size = 512)
{
    std::vector<char> buffer(static_cast<size_t>(std::max(size, 1)), '#');
    LoadErrorText(&FakeSource::Read, &source, static_cast<VeloqErrorCode>(code), buffer.data(),
                  size);
    return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

TEST(LoadErrorText, TextOfTheCodeWhenTheSourceHasOne)
{
    FakeSource source{{{202, "Read failed."}, {65535, "Undefined %u"}}};
    EXPECT_EQ(Lookup(source, 202), "Read failed.");
    // A code with its own text costs one read; the undefined text under id 65535 is not asked for.
    EXPECT_EQ(source.asked, (std::vector<uint32_t>{202}));
}

TEST(LoadErrorText, UndefinedTextOfTheSourceWithTheCodeWhenTheCodeHasNone)
{
    FakeSource source{{{65535, "Undefined (%u)."}}};
    EXPECT_EQ(Lookup(source, 9000), "Undefined (9000).");
    EXPECT_EQ(source.asked, (std::vector<uint32_t>{9000, 65535}));
}

TEST(LoadErrorText, BuiltInFormatWhenTheSourceHasNoUndefinedTextEither)
{
    FakeSource source;
    // The spelling "occured" tells the built-in format from the library's own table, which has
    // "occurred".
    EXPECT_EQ(Lookup(source, 110), "An undefined error has occured - 110");
}

TEST(LoadErrorText, CodesBeyondTextIdsAreNeverLookedUpAndPrintUnsigned)
{
    // 70000 cut to 16 bits is 4464, so a lookup that truncated the code would wrongly find
    // "alias".
    FakeSource source{{{65535, "U%u"}, {70000 & 0xFFFF, "alias"}}};
    EXPECT_EQ(Lookup(source, 70000), "U70000");
    EXPECT_EQ(Lookup(source, -1), "U4294967295");
    // One read for each of the two lookups, both for the undefined text. The codes themselves were
    // not tried, not even -1, whose low 16 bits are 65535.
    EXPECT_EQ(source.asked, (std::vector<uint32_t>{65535, 65535}));
}

TEST(LoadErrorText, CutToTheBufferAndAlwaysTerminated)
{
    FakeSource source{{{12, "0123456789abcdefghijklmnop"}, {65535, "Undefined %u"}}};
    // Size 20 leaves 19 characters. Below, size 14 leaves 13, which cuts the number 9000 after its
    // third digit.
    EXPECT_EQ(Lookup(source, 12, 20), "0123456789abcdefghi");
    EXPECT_EQ(Lookup(source, 9000, 14), "Undefined 900");
    EXPECT_EQ(Lookup(source, 12, 1), "");
}

TEST(LoadErrorText, SizeOfZeroOrLessWritesNothing)
{
    FakeSource source{{{12, "text"}}};
    for (int size : {0, -1, -32768}) {
        char buffer[4] = {'#', '#', '#', '#'};
        LoadErrorText(&FakeSource::Read, &source, VE_SYSTEM_OUT_OF_MEMORY, buffer, size);
        EXPECT_EQ(std::string(buffer, 4), "####") << "size " << size;
    }
    // Checked before the null-buffer call, so it speaks only for the three sizes above. The call
    // after it has no expectation: it only has to return.
    EXPECT_TRUE(source.asked.empty());
    LoadErrorText(&FakeSource::Read, &source, VE_SYSTEM_OUT_OF_MEMORY, nullptr, 10);
}

TEST(LoadErrorText, SourceThatClaimsMoreThanItCopiedStaysInsideTheBuffer)
{
    FakeSource source{{{12, "0123456789"}, {65535, "U%u"}}};
    source.claimExtra = 1000;
    // The source copies five characters and answers 1005; using that answer as a length would run
    // far past the six bytes.
    EXPECT_EQ(Lookup(source, 12, 6), "01234");
    EXPECT_EQ(Lookup(source, 12, 64), "0123456789");
    // A miss still answers 0 despite claimExtra, so the lookup goes on to the undefined text. That
    // read claims 1003 characters, yet formatting has to end at the terminator.
    EXPECT_EQ(Lookup(source, 5, 64), "U5");
}

TEST(LoadErrorText, LongUndefinedTextIsReadUpTo511Characters)
{
    // The "%u" lies behind 600 characters and is cut off by the read limit, so no number appears
    // although the buffer of 1000 has room for it.
    FakeSource source{{{65535, std::string(600, 'x') + "%u"}}};
    std::string text = Lookup(source, 9000, 1000);
    EXPECT_EQ(text, std::string(511, 'x'));
}

struct FormatCase
{
    const char* format;
    int32_t code;
    int size;
    const char* expected;
};

// gtest finds this by argument-dependent lookup and uses it to name the failing case in its
// output.
void PrintTo(const FormatCase& c, std::ostream* out)
{
    *out << '"' << c.format << "\" code " << c.code << " size " << c.size;
}

class FormatUndefined : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P(FormatUndefined, ReplacesOnlyTheFirstPercentU)
{
    const FormatCase& c = GetParam();
    // One byte more than the function is told about; it must still be '#' afterwards.
    std::vector<char> buffer(static_cast<size_t>(c.size) + 1, '#');
    FormatUndefinedText(c.format, static_cast<VeloqErrorCode>(c.code), buffer.data(), c.size);
    EXPECT_EQ(std::string(buffer.data()), c.expected);
    EXPECT_EQ(buffer.back(), '#') << "wrote past the buffer";
}

// Only a plain "%u" is a placeholder: "%s", "%n" and "%5u" stay as they are, and "%%" is passed
// over as a pair, so "%%u" does not count as one. With size 9, "code %u!" and 123456 give the
// eight characters "code 123".
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatUndefined,
    ::testing::Values(FormatCase{"An undefined error has occurred - %u", 9000, 512,
                                 "An undefined error has occurred - 9000"},
                      FormatCase{"%u", 0, 512, "0"}, FormatCase{"%u", -2, 512, "4294967294"},
                      FormatCase{"no number here", 7, 512, "no number here"},
                      FormatCase{"%s and %n then %u", 110, 512, "%s and %n then 110"},
                      FormatCase{"%u and %u", 110, 512, "110 and %u"},
                      FormatCase{"%d %x %5u %u", 3, 512, "%d %x %5u 3"},
                      FormatCase{"100%% %%u %u", 4, 512, "100%% %%u 4"},
                      FormatCase{"ends with %", 4, 512, "ends with %"},
                      FormatCase{"code %u!", 123456, 9, "code 123"},
                      FormatCase{"code %u!", 123456, 1, ""},
                      // Cut inside a two-byte sequence: the whole sequence goes.
                      FormatCase{"caf\xC3\xA9 %u", 5, 5, "caf"},
                      FormatCase{"caf\xC3\xA9 %u", 5, 6, "caf\xC3\xA9"},
                      // A four-byte sequence cut after three bytes.
                      FormatCase{"a\xF0\x9F\x98\x80", 5, 5, "a"}));

TEST(FormatUndefined, SizeOfZeroOrLessWritesNothing)
{
    char buffer[2] = {'#', '#'};
    FormatUndefinedText("%u", VE_PROGRAM_ERROR, buffer, 0);
    FormatUndefinedText("%u", VE_PROGRAM_ERROR, buffer, -5);
    EXPECT_EQ(std::string(buffer, 2), "##");
}

} // namespace
