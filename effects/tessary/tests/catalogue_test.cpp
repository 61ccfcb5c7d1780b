// The effect catalogue read back from the built library as a host reads it, entry by entry,
// against the catalogue the hosts expect, with every export name it gives bound by name.
#include "effect_table.h"
#include "host_harness.h"

#include <effects/catalogue_format.h>
#include <effects/catalogue_reader.h>

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace tessary_test {
namespace {

// One row of the expected catalogue. wordA, wordB and inputs are compared with the record's kindA,
// kindB and inputFrames; the tag and variant are the same for every row, so the test checks them
// as constants instead.
struct ExpectedEntry
{
    // Used as the subscript into the catalogue read back, so a row must carry its entry's position
    // there, counted from zero.
    int index;
    uint32_t category;
    const char* name;
    uint32_t wordA;
    uint32_t wordB;
    uint32_t inputs;
    uint32_t flag;
    // The export names are built from this: "Prep", "Step" and "End" are appended, and "Customize"
    // when the flag below is set. It can differ from the display name, as Luminance Wipe's
    // BrightnessWipeTransition does.
    const char* stem;
    bool customize;
};

// The rows run in catalogue order: 24 of category 0, 17 each of 1 and 2, and 7 each of 3 and 4,
// which makes 72. Categories 1 and 2 give the same names and stems, as do 3 and 4, so a name alone
// does not identify an entry.
const ExpectedEntry kExpected[] = {
    {0, 0, "Blinds", 11, 11, 2, 0, "BlindsTransition", true},
    {1, 0, "Checker Wipe", 11, 11, 2, 0, "CheckerWipeTransition", true},
    {2, 0, "Clock Wipe", 11, 11, 2, 0, "ClockTransition", true},
    {3, 0, "Curtains", 11, 11, 2, 0, "CurtainsTransition", true},
    {4, 0, "Dissolve", 11, 11, 2, 1, "DissolveTransition", false},
    {5, 0, "Double Split", 11, 11, 2, 0, "DoubleSplitTransition", false},
    {6, 0, "Fade", 11, 11, 2, 0, "FadeTransition", false},
    {7, 0, "Hue Wipe", 11, 11, 2, 0, "HueWipeTransition", true},
    {8, 0, "Iris Wipe", 11, 11, 2, 0, "IrisWipeTransition", true},
    {9, 0, "Luminance Wipe", 11, 11, 2, 0, "BrightnessWipeTransition", true},
    {10, 0, "Mosaic", 11, 11, 2, 1, "MosaicTransition", true},
    {11, 0, "Pinwheel", 11, 11, 2, 0, "PinwheelTransition", true},
    {12, 0, "Saturation Wipe", 11, 11, 2, 0, "SaturationWipeTransition", true},
    {13, 0, "Slash Wipe", 11, 11, 2, 0, "SlashWipeTransition", true},
    {14, 0, "Slats", 11, 11, 2, 0, "SlatsTransition", true},
    {15, 0, "Slat Spin", 11, 11, 2, 0, "SlatSpinTransition", false},
    {16, 0, "Sliding Boxes", 11, 11, 2, 0, "SlidingBoxesTransition", true},
    {17, 0, "Spin", 11, 11, 2, 0, "SpinTransition", true},
    {18, 0, "Split", 11, 11, 2, 0, "SplitTransition", true},
    {19, 0, "Star Wipe", 11, 11, 2, 0, "StarWipeTransition", true},
    {20, 0, "Twist", 11, 11, 2, 0, "TwistTransition", true},
    {21, 0, "Wedge Wipe", 11, 11, 2, 0, "WedgeTransition", false},
    {22, 0, "Wipe", 11, 11, 2, 0, "WipeTransition", true},
    {23, 0, "Zoom", 11, 11, 2, 0, "ZoomTransition", true},
    {24, 1, "Compress", 11, 16, 1, 0, "CompressTransition", true},
    {25, 1, "Explode", 11, 16, 1, 0, "ExplodeTransition", true},
    {26, 1, "Fade To Grey", 11, 16, 1, 0, "FadeToGreyTransition", false},
    {27, 1, "Gaussian Blur", 1, 16, 1, 0, "GaussianBlurTransition", true},
    {28, 1, "Motion Blur", 1, 16, 1, 0, "MotionBlurTransition", true},
    {29, 1, "Pinch", 1, 16, 1, 0, "PinchTransition", true},
    {30, 1, "Pixelate", 1, 16, 1, 0, "PixelateTransition", false},
    {31, 1, "Posterize", 1, 16, 1, 0, "PosterizeTransition", true},
    {32, 1, "Rotate", 11, 16, 1, 0, "RotateTransition", true},
    {33, 1, "Rotate Colors", 11, 16, 1, 0, "RotateColorsTransition", false},
    {34, 1, "ShakyCam", 11, 16, 1, 0, "ShakyCamTransition", true},
    {35, 1, "Shear", 11, 16, 1, 0, "ShearTransition", true},
    {36, 1, "Spiral", 1, 16, 1, 0, "SpiralTransition", true},
    {37, 1, "Stained Glass", 1, 16, 1, 0, "StainedGlassTransition", true},
    {38, 1, "Stream", 11, 16, 1, 0, "StreamTransition", false},
    {39, 1, "Stretch", 1, 16, 1, 0, "StretchTransition", true},
    {40, 1, "Wave", 1, 16, 1, 0, "WaveTransition", true},
    {41, 2, "Compress", 1, 16, 1, 0, "CompressTransition", true},
    {42, 2, "Explode", 1, 16, 1, 0, "ExplodeTransition", true},
    {43, 2, "Fade To Grey", 1, 16, 1, 0, "FadeToGreyTransition", false},
    {44, 2, "Gaussian Blur", 1, 16, 1, 0, "GaussianBlurTransition", true},
    {45, 2, "Motion Blur", 1, 16, 1, 0, "MotionBlurTransition", true},
    {46, 2, "Pinch", 1, 16, 1, 0, "PinchTransition", true},
    {47, 2, "Pixelate", 1, 16, 1, 0, "PixelateTransition", false},
    {48, 2, "Posterize", 1, 16, 1, 0, "PosterizeTransition", true},
    {49, 2, "Rotate", 1, 16, 1, 0, "RotateTransition", true},
    {50, 2, "Rotate Colors", 1, 16, 1, 0, "RotateColorsTransition", false},
    {51, 2, "ShakyCam", 1, 16, 1, 0, "ShakyCamTransition", true},
    {52, 2, "Shear", 1, 16, 1, 0, "ShearTransition", true},
    {53, 2, "Spiral", 1, 16, 1, 0, "SpiralTransition", true},
    {54, 2, "Stained Glass", 1, 16, 1, 0, "StainedGlassTransition", true},
    {55, 2, "Stream", 1, 16, 1, 0, "StreamTransition", false},
    {56, 2, "Stretch", 1, 16, 1, 0, "StretchTransition", true},
    {57, 2, "Wave", 1, 16, 1, 0, "WaveTransition", true},
    {58, 3, "Backlight", 11, 11, 2, 0, "BacklightTransition", true},
    {59, 3, "Bouncing", 11, 11, 2, 0, "BounceText", true},
    {60, 3, "Drop Shadow", 11, 11, 2, 0, "DropShadow", true},
    {61, 3, "Flag", 11, 11, 2, 0, "TextFlagWaving", true},
    {62, 3, "Highlight", 11, 11, 2, 0, "HighlightText", true},
    {63, 3, "Marquee", 11, 11, 2, 0, "Marquee", true},
    {64, 3, "Wheel", 11, 11, 2, 0, "TextWheel", true},
    {65, 4, "Backlight", 11, 11, 2, 0, "BacklightTransition", true},
    {66, 4, "Bouncing", 11, 11, 2, 0, "BounceText", true},
    {67, 4, "Drop Shadow", 11, 11, 2, 0, "DropShadow", true},
    {68, 4, "Flag", 11, 11, 2, 0, "TextFlagWaving", true},
    {69, 4, "Highlight", 11, 11, 2, 0, "HighlightText", true},
    {70, 4, "Marquee", 11, 11, 2, 0, "Marquee", true},
    {71, 4, "Wheel", 11, 11, 2, 0, "TextWheel", true},
};

using Catalogue = std::vector<CatalogueEntryText>;

TEST(TessaryCatalogue, HeaderCountsTheEntries)
{
    Catalogue catalogue;
    EffectCatalogueHeader header{};
    ASSERT_TRUE(ReadModuleEffectCatalogue(TessaryModule(), &catalogue, &header));
    EXPECT_EQ(header.tag, 0x0ABACDEDu);
    EXPECT_EQ(header.secondWord, 0x10000000u);
    // The low 16 bits are the count: 0x0048 is 72, the size checked next. Adding or removing an
    // entry changes this word, the size and kExpected together.
    EXPECT_EQ(header.countWord, 0x78000048u);
    EXPECT_EQ(catalogue.size(), 72u);
}

TEST(TessaryCatalogue, EveryEntryReadsBackAsExpected)
{
    Catalogue catalogue;
    ASSERT_TRUE(ReadModuleEffectCatalogue(TessaryModule(), &catalogue));
    // A fatal check, because the loop subscripts the catalogue with each row's index and a shorter
    // one would be read past its end.
    ASSERT_EQ(catalogue.size(), std::size(kExpected));
    for (const ExpectedEntry& expected : kExpected) {
        SCOPED_TRACE(testing::Message() << "entry " << expected.index << " " << expected.name);
        const CatalogueEntryText& entry = catalogue[size_t(expected.index)];
        const std::string stem = expected.stem;
        EXPECT_EQ(entry.record.tag, 0xF0102343u);
        EXPECT_EQ(entry.record.category, expected.category);
        EXPECT_EQ(entry.name, expected.name);
        // The name comes twice: as a string of the full field and as the record's own
        // zero-terminated array. Matching both shows that no name here is long enough to lose its
        // last character in the record.
        EXPECT_STREQ(entry.record.name, expected.name);
        EXPECT_EQ(entry.record.kindA, expected.wordA);
        EXPECT_EQ(entry.record.kindB, expected.wordB);
        EXPECT_EQ(entry.record.inputFrames, expected.inputs);
        EXPECT_EQ(entry.record.variant, 0u);
        EXPECT_EQ(entry.record.flag, expected.flag);
        EXPECT_EQ(entry.prep, stem + "Prep");
        EXPECT_EQ(entry.step, stem + "Step");
        EXPECT_EQ(entry.end, stem + "End");
        EXPECT_EQ(entry.customize, expected.customize ? stem + "Customize" : "");
        // The description: the name (Sliding Boxes's written as one word), an empty line,
        // one-line paragraphs between empty lines, and a closing line naming the maker, with
        // CR LF line ends.
        const std::string& text = entry.description;
        const std::string heading =
            stem == "SlidingBoxesTransition" ? "SlidingBoxes" : std::string(expected.name);
        // rfind from position 0 can match only at the very start, so this is a prefix test.
        EXPECT_EQ(text.rfind(heading + "\r\n\r\n", 0), 0u) << text;
        // The first line feed must belong to the first CR LF pair; the next check then rules out
        // two line feeds in a row anywhere in the text.
        EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1);
        EXPECT_EQ(text.find("\n\n"), std::string::npos);
        // Looks for a second empty line, starting after the four characters of the first. For
        // "Fade" the first stands at 4, so the search begins at 8.
        EXPECT_NE(text.find("\r\n\r\n", text.find("\r\n\r\n") + 4), std::string::npos) << text;
        EXPECT_NE(text.substr(text.rfind("\r\n") + 2).find("Veloq"), std::string::npos) << text;
    }
}

TEST(TessaryCatalogue, EveryExportNameItGivesResolves)
{
    Catalogue catalogue;
    ASSERT_TRUE(ReadModuleEffectCatalogue(TessaryModule(), &catalogue));
    // A set, since an effect listed in two categories would otherwise count twice: 13 entries lack
    // a dialog but they share 9 stems, FadeToGreyTransition being one that comes from categories 1
    // and 2.
    std::set<std::string> withoutDialog;
    for (const CatalogueEntryText& entry : catalogue) {
        for (const std::string* name : {&entry.prep, &entry.step, &entry.end})
            EXPECT_NE(Export(name->c_str()), nullptr) << *name;
        // The cut below takes the four letters of "Prep" off to get the stem back:
        // "FadeTransitionPrep" becomes "FadeTransition", which can be compared with the effect
        // table.
        if (entry.customize.empty())
            withoutDialog.insert(entry.prep.substr(0, entry.prep.size() - 4));
        else
            EXPECT_NE(Export(entry.customize.c_str()), nullptr) << entry.customize;
    }
    // The effects without a settings dialog, and only they, have no Customize name.
    std::set<std::string> expected;
    // This side comes from the tests' effect table rather than the catalogue, so set equality
    // finds both a missing Customize name and one given too many.
    for (const EffectInfo& effect : Effects()) {
        if (!effect.customize)
            expected.insert(effect.stem);
    }
    EXPECT_EQ(expected.size(), 9u);
    EXPECT_EQ(withoutDialog, expected);
    // Underwater is published but never listed.
    for (const CatalogueEntryText& entry : catalogue)
        EXPECT_EQ(entry.prep.find("Underwater"), std::string::npos);
}

// A catalogue built byte by byte for the reader's bounds.
struct RawCatalogue
{
    std::vector<uint8_t> header = std::vector<uint8_t>(12, 0);
    std::vector<uint8_t> entries;

    // The count word and the number of entries are separate arguments so that they can disagree.
    // Entries start as zero bytes and get only a name, "Effect 0", "Effect 1" and so on.
    explicit RawCatalogue(uint32_t countWord, size_t entryCount)
        : entries(entryCount * effects::catalogue::kEntryBytes, 0)
    {
        std::memcpy(header.data() + 8, &countWord, 4);
        for (size_t i = 0; i < entryCount; ++i) {
            std::string name = "Effect " + std::to_string(i);
            // Copies the letters without a terminator; the zero bytes already in the field end the
            // name.
            std::memcpy(entries.data() + i * effects::catalogue::kEntryBytes +
                            effects::catalogue::kNameOffset,
                        name.data(), name.size());
        }
    }
    // Passes the vectors' present sizes, so a test can change or shorten the bytes after
    // construction and have the reader see exactly that.
    bool Read(Catalogue* catalogue, EffectCatalogueHeader* words = nullptr) const
    {
        return ReadEffectCatalogue(header.data(), header.size(), entries.data(), entries.size(),
                                   catalogue, words);
    }
};

TEST(TessaryCatalogue, ReaderTrustsOnlyTheSizes)
{
    // One catalogue object serves every read here, so the falling sizes, 3 and then 2, also show
    // that a read replaces the earlier entries instead of adding to them.
    Catalogue catalogue;
    EffectCatalogueHeader words{};
    // A count larger than the entries yields the entries there are.
    EXPECT_TRUE(RawCatalogue(0x78000005, 3).Read(&catalogue));
    EXPECT_EQ(catalogue.size(), 3u);
    EXPECT_EQ(catalogue[2].name, "Effect 2");
    // Another top byte (and bits 16-23) still give the count from the low 16 bits.
    EXPECT_TRUE(RawCatalogue(0x12FF0002, 4).Read(&catalogue, &words));
    // 0x12FF0002 has 0x0002 in its low half, so two entries are taken although the bytes hold
    // four.
    EXPECT_EQ(catalogue.size(), 2u);
    EXPECT_EQ(words.countWord, 0x12FF0002u);
    // A name field with no zero byte is cut at the field's end; so is an export name. The
    // record keeps them cut by one byte, with a terminator.
    RawCatalogue full(1, 1);
    std::memset(full.entries.data() + effects::catalogue::kNameOffset, 'N',
                effects::catalogue::kNameBytes);
    std::memset(full.entries.data() + effects::catalogue::kCustomizeOffset, 'C',
                effects::catalogue::kExportNameBytes);
    EXPECT_TRUE(full.Read(&catalogue));
    ASSERT_EQ(catalogue.size(), 1u);
    EXPECT_EQ(catalogue[0].name, std::string(effects::catalogue::kNameBytes, 'N'));
    EXPECT_EQ(catalogue[0].customize, std::string(effects::catalogue::kExportNameBytes, 'C'));
    EXPECT_EQ(std::string(catalogue[0].record.name),
              std::string(effects::catalogue::kNameBytes - 1, 'N'));
    // A part of an entry is not an entry; a short header is no catalogue.
    RawCatalogue partial(2, 2);
    // Leaves one byte less than two entries. The header still says 2, but only one whole entry
    // fits, so one is read.
    partial.entries.pop_back();
    EXPECT_TRUE(partial.Read(&catalogue));
    EXPECT_EQ(catalogue.size(), 1u);
    // Eleven bytes is one short of the three words. The entries are the same as in the read that
    // just succeeded, so the header alone causes the refusal.
    EXPECT_FALSE(ReadEffectCatalogue(partial.header.data(), 11, partial.entries.data(),
                                     partial.entries.size(), &catalogue));
}

} // namespace
} // namespace tessary_test
