// The GIF files of the shared sample folder read as its MANIFEST and the suites' expectation
// files describe them: screen, frames, delays, loop counts and the composed pixels, with every
// malformed file refused with a code and nothing left behind.
#include "gif_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

using namespace formats_test;

namespace {

// One test case of the pygif suite's .conf form: [config] and one section per frame.
struct SuiteCase
{
    std::string name;
    // Section name, then key, then value, all trimmed by ReadCase.
    std::map<std::string, std::map<std::string, std::string>> sections;

    // Returns a reference to a static string when the section or key is missing, so callers may
    // keep the reference. A missing key and an empty value therefore look the same.
    const std::string& Config(const std::string& key) const
    {
        static const std::string none;
        auto section = sections.find("config");
        if (section == sections.end())
            return none;
        auto value = section->second.find(key);
        return value == section->second.end() ? none : value->second;
    }
    // Splits the comma-separated list and drops empty pieces. The pieces are not trimmed, so each
    // has to equal a section heading exactly for the lookup in the test to find it.
    std::vector<std::string> Frames() const
    {
        std::vector<std::string> names;
        std::stringstream list(Config("frames"));
        std::string name;
        while (std::getline(list, name, ','))
            if (!name.empty())
                names.push_back(name);
        return names;
    }
};

std::string Trim(const std::string& text)
{
    // The carriage return is in the set because getline leaves it at the end of lines from CRLF
    // files.
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// A file that cannot be opened gives a case without sections, not an error; the test then finds no
// frames and fails on that.
SuiteCase ReadCase(const std::string& folder, const std::string& name)
{
    SuiteCase result;
    result.name = name;
    std::ifstream in(folder + "/" + name + ".conf");
    std::string line;
    std::string section;
    while (std::getline(in, line)) {
        line = Trim(line);
        // Skipping empty lines first is what makes front and back below valid.
        if (line.empty() || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            // The index operator creates the section, so a heading without keys is still present
            // in the map.
            result.sections[section];
            continue;
        }
        // Splits at the first equals sign only, so a value may contain others. A repeated key
        // keeps its last value.
        const size_t equals = line.find('=');
        if (equals != std::string::npos)
            result.sections[section][Trim(line.substr(0, equals))] = Trim(line.substr(equals + 1));
    }
    return result;
}

// Runs while GoogleTest registers the tests. Without the sample folder the list is empty and no
// case is created; a name without its .conf file is left out.
std::vector<std::string> SuiteNames()
{
    std::vector<std::string> names;
    const std::string folder = TestData("gif/pygif-suite");
    if (folder.empty())
        return names;
    std::ifstream in(folder + "/TESTS");
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (!line.empty() && std::filesystem::exists(folder + "/" + line + ".conf"))
            names.push_back(line);
    }
    return names;
}

// The cases whose expectation file shows no frame, and those where the suite's readers and this
// one part ways: what this reader answers and why.
struct Outcome
{
    const char* name;
    VeloqErrorCode code;
    int frames;
    const char* why;
};
// An entry here replaces the expectation file altogether: the test checks the code and the frame
// count and returns. Adding a name thus turns off its size, loop, comment and pixel checks.
const Outcome kOutcomes[] = {
    {"invalid-code", VE_NOT_GIF, 0, "a code the table cannot resolve makes the data undecodable"},
    {"overflow-codes", VE_NOT_GIF, 0, "codes past the full table cannot be resolved"},
    {"overflow-codes-max", VE_NOT_GIF, 0, "codes past the full table cannot be resolved"},
    {"max-size", VE_OUT_OF_MEMORY, 0, "a 65535 x 65535 screen passes the model's pixel limit"},
    {"invalid-colors", VE_SUCCESS, 1, "indices past the table are read; they show as black"},
    {"plain-text", VE_SUCCESS, 1, "plain text is skipped; the image after it is read"},
    {"zero-size", VE_SUCCESS, 0, "a zero screen without images is an empty animation"},
    {"zero-width", VE_SUCCESS, 0, "a zero screen without images is an empty animation"},
    {"zero-height", VE_SUCCESS, 0, "a zero screen without images is an empty animation"},
    {"no-data", VE_SUCCESS, 0, "a file without image blocks gives no frame"},
    {"image-zero-width", VE_FILE_READ, 0, "the descriptor is followed by no image data"},
    {"image-zero-height", VE_FILE_READ, 0, "the descriptor is followed by no image data"},
    {"image-zero-size", VE_FILE_READ, 0, "the descriptor is followed by no image data"},
};

// Null means that the expectation file applies.
const Outcome* OutcomeOf(const std::string& name)
{
    for (const Outcome& outcome : kOutcomes)
        if (name == outcome.name)
            return &outcome;
    return nullptr;
}

// "\x00" in a .conf text is the byte 0.
std::string Unescape(const std::string& text)
{
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        // Both hex digits must be there, so a cut-off escape is copied as it stands. Adding 3 here
        // and 1 in the loop passes over the four characters: \x41b becomes Ab.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            result.push_back(static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16)));
            i += 3;
        } else {
            result.push_back(text[i]);
        }
    }
    return result;
}

class GifSuite : public PaliskTest, public testing::WithParamInterface<std::string>
{
};

TEST_P(GifSuite, ReadsAsTheExpectationFileSays)
{
    const std::string folder = TestData("gif/pygif-suite");
    const SuiteCase suiteCase = ReadCase(folder, GetParam());
    const std::string input = folder + "/" + suiteCase.Config("input");
    const std::vector<std::string> expectedFrames = suiteCase.Frames();

    gif::Document document;
    const VeloqErrorCode code = document.Read(input.c_str());
    SCOPED_TRACE(suiteCase.name + ": code " + std::to_string(code));
    // Comes before the check for expected frames because some of these cases list none.
    if (const Outcome* outcome = OutcomeOf(suiteCase.name)) {
        EXPECT_EQ(code, outcome->code) << outcome->why;
        EXPECT_EQ(document.frames.size(), size_t(outcome->frames)) << outcome->why;
        return;
    }
    ASSERT_FALSE(expectedFrames.empty());
    ASSERT_EQ(code, VE_SUCCESS);
    // Every image block is a frame here; the suite shows images without a delay between them
    // as one frame, so each of its frames is the picture of the image that ends it.
    std::vector<size_t> ends;
    // Delays of 0, 0, 5, 0 give the ends 2 and 3: the third image has a delay, and the last image
    // closes a frame whatever its delay.
    for (size_t i = 0; i < document.frames.size(); ++i) {
        if (document.frames[i].image.delay != 0 || i + 1 == document.frames.size())
            ends.push_back(i);
    }
    // Here the suite counts each image as a frame, delay or not, so the grouping is thrown away.
    if (suiteCase.Config("force-animation") == "yes") {
        ends.clear();
        for (size_t i = 0; i < document.frames.size(); ++i)
            ends.push_back(i);
    }
    // Must hold before the loop below, which uses ends[i] for each expected frame. As that list is
    // not empty, it also guarantees a first frame for the comment check.
    ASSERT_EQ(ends.size(), expectedFrames.size());
    EXPECT_EQ(document.screen.width, uint32_t(std::stoul(suiteCase.Config("width"))));
    EXPECT_EQ(document.screen.height, uint32_t(std::stoul(suiteCase.Config("height"))));

    // The suite's loop count is the looping extension's value; "0" means there is none.
    const std::string& loops = suiteCase.Config("loop-count");
    // The play count includes the first play, so a loop count of 3 is expected as 4, while 0
    // stands for endless.
    const uint16_t expectedPlayCount = loops == "infinite" ? 0
                                       : loops == "0"
                                           ? 1
                                           : static_cast<uint16_t>(std::stoul(loops) + 1);
    // Only the "NETSCAPE" identifier loops; a GIF87a file has no extensions at all.
    if (suiteCase.name == "loop-animexts" || suiteCase.name == "gif87a-animation") {
        EXPECT_EQ(document.playCount, 1);
    } else {
        EXPECT_EQ(document.playCount, expectedPlayCount) << "loop-count " << loops;
    }
    const std::string& comment = suiteCase.Config("comment");
    // The value is in single quotes, so its length is size - 2; testing for at least 2 first keeps
    // that from wrapping. Longer comments are left out because the reader keeps no more than 4096
    // characters.
    if (comment.size() >= 2 && comment.front() == '\'' && comment.size() - 2 <= 4096) {
        EXPECT_EQ(document.infoText.empty() ? document.frames.front().image.comment
                                            : document.infoText,
                  Unescape(comment.substr(1, comment.size() - 2)));
    }

    // Composes one picture per image block, so the pictures are indexed through ends and not by
    // the suite's frame number.
    const std::vector<gif::Picture> pictures = gif::ComposeFrames(document);
    for (size_t i = 0; i < expectedFrames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const auto& section = suiteCase.sections.at(expectedFrames[i]);
        const size_t image = ends[i];
        if (section.count("delay")) {
            EXPECT_EQ(document.frames[image].image.delay, std::stoi(section.at("delay")));
        }
        gif::Picture expected;
        // The raw RGBA file is read with the document's size, while a PNG needs none passed. A
        // section with neither has only its delay checked.
        if (section.count("pixels"))
            expected = PictureFromRgbaFile(folder + "/" + section.at("pixels"), document.width,
                                           document.height);
        else if (section.count("image"))
            expected = PictureFromPng(folder + "/" + section.at("image"));
        else
            continue;
        EXPECT_EQ(PictureDifference(expected, pictures[image]), "");
    }
}

INSTANTIATE_TEST_SUITE_P(PygifSuite, GifSuite, testing::ValuesIn(SuiteNames()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             // GoogleTest accepts only letters, digits and underscores in test
                             // names, so gif87a-animation becomes gif87a_animation. Names that
                             // differ only in punctuation would collide.
                             std::replace_if(
                                 name.begin(), name.end(),
                                 [](char c) {
                                     return !std::isalnum(static_cast<unsigned char>(c));
                                 },
                                 '_');
                             return name;
                         });
// Without the sample folder no case exists, which GoogleTest would otherwise report as a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(GifSuite);

} // namespace
