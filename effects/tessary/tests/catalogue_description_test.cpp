// The catalogue's descriptions: where an effect's own documentation quotes the sentence that
// describes it, that sentence (or those paragraphs) is the description, word for word, in every
// entry the effect has. One row per effect; effects without a quoted sentence keep their texts.
#include "host_harness.h"

#include <effects/catalogue_reader.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tessary_test {
namespace {

// One expected description, matched to catalogue entries by the name of their Prep export.
struct QuotedDescription
{
    // The Prep export's name without its closing "Prep", so "WaveTransition" stands for
    // "WaveTransitionPrep".
    const char* stem;
    // Compared as a whole with what Paragraphs returns, so number, order and text must all agree.
    std::vector<std::string> paragraphs;
    // The entries the effect has: one-image effects are listed twice, transitions once.
    int listings = 2;
};

// The strings are compared exactly, so oddities such as "transtion" in Sliding Boxes, the double
// space in Pinch and the trailing space in Compress must stay as long as the catalogue has them.
// Rows that leave out the last value expect two listings. Each stem may appear only once, because
// a second row would count its entries again.
const QuotedDescription kQuoted[] = {
    // Transitions.
    {"CheckerWipeTransition",
     {"The Checker Wipe transition wipes between frames in the pattern of a checkerboard."},
     1},
    {"ClockTransition",
     {"The Clock transition wipes between frames like the hand of a clock sweeping around the "
      "dial."},
     1},
    {"CurtainsTransition",
     {"The Curtains transition simulates the effect of an image on curtains being opened or "
      "closed."},
     1},
    {"DissolveTransition",
     {"The Dissolve transition randomly replaces pixels of the start frame with pixels from the "
      "end frame."},
     1},
    {"DoubleSplitTransition",
     {"The Double Split transition slides quarters of the first frame diagonally off the frame, "
      "revealing the last frame."},
     1},
    {"IrisWipeTransition",
     {"The Iris Wipe transition wipes between frames in the shape of a symmetric polygon."},
     1},
    {"MosaicTransition",
     {"The Mosaic transition replaces tiles of the first image with tiles from the last in a "
      "random pattern."},
     1},
    {"PinwheelTransition",
     {"The Pinwheel transition wipes between frames much like hand of a clock from multiple "
      "spots simultaneously."},
     1},
    {"SlashWipeTransition",
     {"The Slash Wipe transition slides diagonal strips of the end frame over the start frame in "
      "random order and speed."},
     1},
    {"SlatSpinTransition",
     {"The Slat Spin transition rotates strips of the start frame around, revealing the end "
      "frame."},
     1},
    {"SlatsTransition",
     {"The Slats transition slides strips of the start frame off the end frame."},
     1},
    {"SlidingBoxesTransition",
     {"The Sliding Boxes transtion slides strips of the end frame over the start frame."},
     1},
    {"SpinTransition",
     {"The Spin transition rotates the start frame about the center of a frame, revealing the "
      "end frame."},
     1},
    {"SplitTransition",
     {"The Split transition slides halves of one frame into another from opposite directions."},
     1},
    {"StarWipeTransition",
     {"The Star Wipe transition wipes between frames in the shape of a symmetric star."},
     1},
    {"TwistTransition",
     {"The Twist transition switches between frames by twisting the first frame over, revealing "
      "the end frame."},
     1},
    {"WedgeTransition",
     {"The Wedge transition wipes between frames like the hands of a clock moving in opposite "
      "directions."},
     1},
    {"WipeTransition", {"The Wipe transition slides one frame over another."}, 1},
    {"ZoomTransition", {"The Zoom effect zooms in on the center of the frame."}, 1},
    // One-image effects.
    {"StreamTransition", {"The Stream effect smears an image in to or out of view."}},
    {"ExplodeTransition",
     {"The Explode effect scatters the pixels of the start frame in random directions."}},
    {"StainedGlassTransition",
     {"The Stained Glass effect creates the look of light shining through a stained glass "
      "window.",
      "The Stained Glass transition is very computationally intensive and time consuming with "
      "large images or high values for the number of steps in the render."}},
    {"GaussianBlurTransition",
     {"The Gaussian Blur effect blurs a start frame in increasing amounts until the maximum is "
      "reached."}},
    {"MotionBlurTransition",
     {"The Motion Blur effect blurs the start frame in a specific direction in increasing "
      "amounts until the maximum is reached."}},
    {"ShakyCamTransition",
     {"The ShakyCam effect causes the first frame to appear as if it were filmed by a person "
      "with shaky hands."}},
    {"PinchTransition",
     {"The Pinch effect compresses an image toward the center of a frame.  The center of the "
      "image will be compressed more than the edges."}},
    {"CompressTransition",
     {"The Compress effect compresses an image toward the center of the frame. "}},
    {"ShearTransition",
     {"A Shear effect moves the pixels of the start frame to create a tilted image."}},
    {"StretchTransition",
     {"The Stretch effect stretches an image in the horizontal and vertical directions."}},
    {"SpiralTransition",
     {"The Spiral effect rotates the pixels of the start frame by an amount which increases as "
      "the distance from the center of the image decreases."}},
    {"RotateTransition", {"A Rotate effect rotates an image about the center of the frame."}},
    {"WaveTransition", {"The Wave effect distorts the start frame in the shape of a sine wave."}},
};

// The paragraphs of a description: the lines between its name line and its closing line.
std::vector<std::string> Paragraphs(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // The test is <= so that a text ending in a line break still yields its last, empty line:
    // "A\r\nB\r\n" gives "A", "B" and "". An empty text gives one empty line.
    while (start <= text.size()) {
        const size_t end = text.find("\r\n", start);
        lines.push_back(
            text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        // Steps over both characters of the line break.
        start = end + 2;
    }
    std::vector<std::string> paragraphs;
    // Starts at 1 to skip the name line and stops before the last line, the closing one. The lines
    // "Name", "", "First", "Second", "Closing" give "First" and "Second", while a text of one or
    // two lines gives nothing. A line break after the closing line would make the empty line the
    // last, and the closing line would then count as a paragraph.
    for (size_t k = 1; k + 1 < lines.size(); ++k) {
        // Blank lines only separate paragraphs, so the comparison does not depend on how many
        // there are.
        if (!lines[k].empty())
            paragraphs.push_back(lines[k]);
    }
    return paragraphs;
}

// Checks two things: that every catalogue entry with a row in kQuoted carries the quoted text, and
// that each row is met as many times as it says. Entries without a row are passed over.
TEST(TessaryCatalogueDescriptions, QuotedSentencesAreTheDescriptionsWordForWord)
{
    std::vector<CatalogueEntryText> catalogue;
    // An assertion, since without the catalogue every count below would fail and hide the real
    // cause.
    ASSERT_TRUE(ReadModuleEffectCatalogue(TessaryModule(), &catalogue));
    // Counts the entries met for each stem across the whole catalogue.
    std::map<std::string, int> entries;
    for (const CatalogueEntryText& entry : catalogue) {
        // Cuts the last four characters without checking that they are "Prep". For a name shorter
        // than four the subtraction wraps to a huge count, and substr then returns the whole name,
        // which matches no row.
        const std::string stem = entry.prep.substr(0, entry.prep.size() - 4);
        for (const QuotedDescription& quoted : kQuoted) {
            if (stem != quoted.stem)
                continue;
            // Counted before the text is compared, so a wrong description does not also show up as
            // a missing entry.
            ++entries[stem];
            // An expectation rather than an assertion, so one run reports every description that
            // differs; the stem names the effect at fault.
            EXPECT_EQ(Paragraphs(entry.description), quoted.paragraphs) << stem;
        }
    }
    // This pass catches effects the loop above never met: indexing the map with an unknown stem
    // gives 0, which differs from the 1 or 2 expected. It also catches an entry listed too often.
    for (const QuotedDescription& quoted : kQuoted)
        EXPECT_EQ(entries[quoted.stem], quoted.listings) << quoted.stem;
}

} // namespace
} // namespace tessary_test
