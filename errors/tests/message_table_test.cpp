// The first language's string table: exactly the ids of the system's error texts, each text
// as the system words it (its spellings included).

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "nuvel.h"
#include "nuvel_test_support.h"

namespace {

using nuvel_test::ReturnedText;
using nuvel_test::UndefinedText;
using nuvel_test::Variant;

// The ids that carry a text, as ranges of first and last id.
constexpr std::pair<int, int> kTextIdRanges[] = {
    {1, 2},       {5, 5},       {12, 12},     {24, 24},       {101, 108},   {111, 116},
    {200, 207},   {216, 216},   {300, 304},   {306, 337},     {339, 342},   {500, 540},
    {542, 563},   {568, 569},   {571, 580},   {600, 603},     {700, 707},   {800, 806},
    {808, 809},   {900, 910},   {1000, 1011}, {5200, 5202},   {5301, 5306}, {5309, 5309},
    {5311, 5313}, {5315, 5315}, {5341, 5343}, {65535, 65535},
};

// Expands the ranges, both ends included, so {101, 108} gives eight ids and {5, 5} gives one.
std::set<int> ExpectedIds()
{
    std::set<int> ids;
    for (auto [first, last] : kTextIdRanges)
        for (int id = first; id <= last; ++id)
            ids.insert(id);
    return ids;
}

// The table is read through the exported functions, so the first language has to be selected
// before anything is compared.
class MessageTable : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_EQ(SetNuvelLanguage(""), VE_SUCCESS); }
};

TEST_F(MessageTable, IdsAreExactlyTheSystemsTextIds)
{
    // A code has a text of its own exactly when its text is not the undefined-error text.
    std::set<int> found;
    // Walks the whole 16-bit range, so a text that was added shows up as well as one that was
    // lost.
    for (int id = 0; id <= 65535; ++id) {
        // The debug function, because the release one is silent about 101 and 106, which do have
        // texts. Code 100 is silent here too and is left out by the empty check.
        std::string text = ReturnedText(id, 512, Variant::Debug);
        // 65535 counts as found: its text ends in a literal "%u", while the undefined text for
        // that code would end in "65535".
        if (!text.empty() && text != UndefinedText(static_cast<unsigned>(id)))
            found.insert(id);
    }
    std::set<int> expected = ExpectedIds();
    // Checks the range list itself, so that a slip in it is reported apart from a difference in
    // the table.
    EXPECT_EQ(expected.size(), 206u);
    EXPECT_EQ(found, expected);
}

struct TextCase
{
    int code;
    const char* text;
};

void PrintTo(const TextCase& c, std::ostream* out)
{
    *out << "code " << c.code;
}

// Takes the language reset from MessageTable, which is already a gtest Test, and adds only the
// parameter interface.
class MessageText : public MessageTable, public ::testing::WithParamInterface<TextCase>
{
};

TEST_P(MessageText, LetterForLetter)
{
    EXPECT_EQ(ReturnedText(GetParam().code, 512, Variant::Debug), GetParam().text);
}

// Two ids, 12 and 102, carry this same text. The double space after "again." belongs to it.
constexpr char kOutOfMemory[] =
    "Not enough memory to complete this operation; close one or more documents or applications "
    "and try again.  If this does not correct the problem, you may need to adjust your memory "
    "settings or work on a smaller document.";

// Spellings such as "compatable", "inverval", "unkown" and "chunck" are the expected wording.
// Correcting them here would make the test fail against the table.
INSTANTIATE_TEST_SUITE_P(
    Texts, MessageText,
    ::testing::Values(
        TextCase{1, "Permission denied."}, TextCase{12, kOutOfMemory}, TextCase{102, kOutOfMemory},
        TextCase{101, "DEBUG: An invalid parameter has been passed to a function"},
        TextCase{106, "An untrapped \"Function was unable to complete desired operation\" error "
                      "has occurred."},
        TextCase{113, "An unknown error occurred."}, TextCase{114, "An unknown error occurred."},
        TextCase{315, "This is not a valid PICTOR/PC PAINT PIC file."},
        TextCase{501, "The bitmap in this file is not compatable with your system."},
        TextCase{510, "The length of the restart inverval in wrong."},
        TextCase{516, "Sorry, I don't know how to do fractional subsampling."},
        TextCase{536, "The predictor in this file is unkown."},
        TextCase{538, "Unable to set the image's bits."},
        TextCase{549, "This is not a version 4 CDR file.\nOnly version 4 CDR files are supported."},
        TextCase{800, "Unable to locate file KTR.DAT in the current application directory."},
        TextCase{1000, "This AVI does not contain an AVI header chunck."},
        TextCase{1011, "Unable to load the file - MSVIDEO.DLL."},
        TextCase{5313, "Metafile is too big"}, TextCase{5343, "Unsupported color depth."},
        // Its own text is the format itself, shown as it stands.
        TextCase{65535, "An undefined error has occurred - %u"}));

TEST_F(MessageTable, LineBreakTextHasTwoLines)
{
    std::string text = ReturnedText(VE_CDR_VERSION);
    size_t first = text.find('\n');
    // Must stop the test when there is no line break: npos + 1 wraps to 0, and the next search
    // would start over from the beginning.
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(text.find('\n', first + 1), std::string::npos);
    // The break is a bare line feed, with no carriage return before it.
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

} // namespace
