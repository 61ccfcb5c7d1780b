// Writes the library's effect catalogue: the 12-byte header and the array of 1564-byte entries,
// one entry per listing of an effect in a category, in the order the hosts show them.
// Usage: tessary_catalogue_gen <header file> <entries file>

#include <effects/catalogue_format.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace effects::catalogue;

// Builds a binary catalogue in memory from two tables and writes it as two files. One table holds
// each effect's texts once; the other lists which category shows which effect, so an effect can
// appear in several categories without repeating its texts. For each listing, main looks the
// effect up by stem, derives the remaining words from the category and stem, and fills one
// fixed-size entry through PutWord and PutText. The entries start out zeroed, and the text fields
// depend on that for their terminators. Nothing is written to disk until every entry has been
// filled successfully.
struct Effect
{
    // Key that joins the two tables, and also the prefix of the exported function names written to
    // the entry, so it has to match the library's exports letter for letter.
    const char* stem;
    // Goes into the name field and is also the first line of the description.
    const char* name;
    // When false, the entry's Customize field stays all zeros instead of naming a function.
    bool customize;
    // One-line paragraphs of the description.
    std::vector<const char*> paragraphs;
};

// clang-format off
const Effect kEffects[] = {
    {"BlindsTransition", "Blinds", true,
     {"The second frame appears through slats that open like window blinds.",
      "Choose the number of blinds, their direction and how soft their edges are."}},
    {"CheckerWipeTransition", "Checker Wipe", true,
     {"Squares of a checkerboard wipe across the first frame in alternating bands."}},
    {"ClockTransition", "Clock Wipe", true,
     {"A hand sweeps round like a clock, uncovering the second frame."}},
    {"CurtainsTransition", "Curtains", true,
     {"The first frame parts like curtains to show the second frame."}},
    {"DissolveTransition", "Dissolve", false,
     {"The second frame replaces the first one pixel at a time in random order."}},
    {"DoubleSplitTransition", "Double Split", false,
     {"The first frame splits into four panels that slide apart."}},
    {"FadeTransition", "Fade", false,
     {"The first frame fades smoothly into the second frame."}},
    {"HueWipeTransition", "Hue Wipe", true,
     {"Pixels switch to the second frame in the order of their hue."}},
    {"IrisWipeTransition", "Iris Wipe", true,
     {"A growing shape opens from a point like the iris of a camera."}},
    {"BrightnessWipeTransition", "Luminance Wipe", true,
     {"Pixels switch to the second frame in the order of their brightness."}},
    {"MosaicTransition", "Mosaic", true,
     {"Tiles of the second frame replace the first frame in random order."}},
    {"PinwheelTransition", "Pinwheel", true,
     {"Blades turning round the centre uncover the second frame."}},
    {"SaturationWipeTransition", "Saturation Wipe", true,
     {"Pixels switch to the second frame in the order of their saturation."}},
    {"SlashWipeTransition", "Slash Wipe", true,
     {"Diagonal slashes slide in on a random schedule until they cover the frame."}},
    {"SlatsTransition", "Slats", true,
     {"Slats grow across the frame until the second frame fills it."}},
    {"SlatSpinTransition", "Slat Spin", false,
     {"Slats turn on their axes, showing the second frame on their backs."}},
    {"SlidingBoxesTransition", "Sliding Boxes", true,
     {"Boxes of the second frame slide in from four directions."}},
    {"SpinTransition", "Spin", true,
     {"The first frame spins away to show the second frame."}},
    {"SplitTransition", "Split", true,
     {"The first frame splits in two and the halves slide apart."}},
    {"StarWipeTransition", "Star Wipe", true,
     {"A growing star opens onto the second frame."}},
    {"TwistTransition", "Twist", true,
     {"The first frame twists away round its centre to show the second frame."}},
    {"WedgeTransition", "Wedge Wipe", false,
     {"A wedge opens from the centre, uncovering the second frame."}},
    {"WipeTransition", "Wipe", true,
     {"A straight edge wipes the second frame over the first one."}},
    {"ZoomTransition", "Zoom", true,
     {"The second frame zooms in over the first one, or the first zooms out."}},
    {"CompressTransition", "Compress", true,
     {"The picture is squeezed towards a line or a point."}},
    {"ExplodeTransition", "Explode", true,
     {"The picture bursts apart into flying pieces."}},
    {"FadeToGreyTransition", "Fade To Grey", false,
     {"The colours drain away step by step until the picture is grey."}},
    {"GaussianBlurTransition", "Gaussian Blur", true,
     {"The picture blurs more and more with every step."}},
    {"MotionBlurTransition", "Motion Blur", true,
     {"The picture smears along a direction as if it moved fast."}},
    {"PinchTransition", "Pinch", true, {"The picture is pinched towards its centre."}},
    {"PixelateTransition", "Pixelate", false,
     {"The picture breaks into square blocks that grow by one pixel with every step."}},
    {"PosterizeTransition", "Posterize", true,
     {"The picture is reduced to fewer and fewer colour levels."}},
    {"RotateTransition", "Rotate", true, {"The picture turns round its centre."}},
    {"RotateColorsTransition", "Rotate Colors", false,
     {"The colours of the picture travel round the colour wheel."}},
    {"ShakyCamTransition", "ShakyCam", true,
     {"The picture shakes as if the camera were held by an unsteady hand."}},
    {"ShearTransition", "Shear", true, {"The picture is slanted sideways or upwards."}},
    {"SpiralTransition", "Spiral", true,
     {"The picture is swirled round its centre like water going down a drain."}},
    {"StainedGlassTransition", "Stained Glass", true,
     {"Light shines through the picture as through a stained-glass window."}},
    {"StreamTransition", "Stream", false,
     {"The picture streams away in a shower of pixels."}},
    {"StretchTransition", "Stretch", true,
     {"The picture is stretched across or along the frame."}},
    {"WaveTransition", "Wave", true, {"Waves ripple through the picture."}},
    {"BacklightTransition", "Backlight", true,
     {"Rays of light shine out from behind the text."}},
    {"BounceText", "Bouncing", true, {"The letters of the text bounce into place."}},
    {"DropShadow", "Drop Shadow", true, {"The text casts a soft shadow on the frame."}},
    {"TextFlagWaving", "Flag", true, {"The text waves like a flag in the wind."}},
    {"HighlightText", "Highlight", true, {"A spot of light passes over the text."}},
    {"Marquee", "Marquee", true, {"The text scrolls across the frame like a marquee."}},
    {"TextWheel", "Wheel", true, {"The text turns on a wheel, one character at a time."}},
};

// clang-format on

const char kMakerLine[] = "Tessary effects by Veloq";

// One entry of the catalogue. The position in kListings is the position in the file, so moving a
// row changes the order the hosts show.
struct Listing
{
    // Also decides the entry's word b and its input count, through the comparison with the
    // one-image categories in main.
    uint32_t category;
    // Copied into the entry unchanged. It belongs to the listing and not to the effect, because
    // the same effect can carry different values in different categories: RotateTransition has 11
    // in category 1 and 1 in category 2.
    uint32_t wordA;
    // Has to equal a stem in kEffects exactly, case included; a mismatch is not found until the
    // tool runs, and then ends it with exit code 1.
    const char* stem;
};

// In resource order. Word b, the input count and the flag follow from the category and stem.
// clang-format off
const Listing kListings[] = {
    {0, 11, "BlindsTransition"},        {0, 11, "CheckerWipeTransition"},
    {0, 11, "ClockTransition"},         {0, 11, "CurtainsTransition"},
    {0, 11, "DissolveTransition"},      {0, 11, "DoubleSplitTransition"},
    {0, 11, "FadeTransition"},          {0, 11, "HueWipeTransition"},
    {0, 11, "IrisWipeTransition"},      {0, 11, "BrightnessWipeTransition"},
    {0, 11, "MosaicTransition"},        {0, 11, "PinwheelTransition"},
    {0, 11, "SaturationWipeTransition"}, {0, 11, "SlashWipeTransition"},
    {0, 11, "SlatsTransition"},         {0, 11, "SlatSpinTransition"},
    {0, 11, "SlidingBoxesTransition"},  {0, 11, "SpinTransition"},
    {0, 11, "SplitTransition"},         {0, 11, "StarWipeTransition"},
    {0, 11, "TwistTransition"},         {0, 11, "WedgeTransition"},
    {0, 11, "WipeTransition"},          {0, 11, "ZoomTransition"},
    {1, 11, "CompressTransition"},      {1, 11, "ExplodeTransition"},
    {1, 11, "FadeToGreyTransition"},    {1, 1, "GaussianBlurTransition"},
    {1, 1, "MotionBlurTransition"},     {1, 1, "PinchTransition"},
    {1, 1, "PixelateTransition"},       {1, 1, "PosterizeTransition"},
    {1, 11, "RotateTransition"},        {1, 11, "RotateColorsTransition"},
    {1, 11, "ShakyCamTransition"},      {1, 11, "ShearTransition"},
    {1, 1, "SpiralTransition"},         {1, 1, "StainedGlassTransition"},
    {1, 11, "StreamTransition"},        {1, 1, "StretchTransition"},
    {1, 1, "WaveTransition"},           {2, 1, "CompressTransition"},
    {2, 1, "ExplodeTransition"},        {2, 1, "FadeToGreyTransition"},
    {2, 1, "GaussianBlurTransition"},   {2, 1, "MotionBlurTransition"},
    {2, 1, "PinchTransition"},          {2, 1, "PixelateTransition"},
    {2, 1, "PosterizeTransition"},      {2, 1, "RotateTransition"},
    {2, 1, "RotateColorsTransition"},   {2, 1, "ShakyCamTransition"},
    {2, 1, "ShearTransition"},          {2, 1, "SpiralTransition"},
    {2, 1, "StainedGlassTransition"},   {2, 1, "StreamTransition"},
    {2, 1, "StretchTransition"},        {2, 1, "WaveTransition"},
    {3, 11, "BacklightTransition"},     {3, 11, "BounceText"},
    {3, 11, "DropShadow"},              {3, 11, "TextFlagWaving"},
    {3, 11, "HighlightText"},           {3, 11, "Marquee"},
    {3, 11, "TextWheel"},               {4, 11, "BacklightTransition"},
    {4, 11, "BounceText"},              {4, 11, "DropShadow"},
    {4, 11, "TextFlagWaving"},          {4, 11, "HighlightText"},
    {4, 11, "Marquee"},                 {4, 11, "TextWheel"},
};
// clang-format on

const Effect* FindEffect(const char* stem)
{
    // The first match wins, so a second effect with the same stem would never be reached. The
    // pointer refers to the static table and stays valid for the whole run; a null result means
    // the stem is unknown.
    for (const Effect& effect : kEffects) {
        if (std::strcmp(effect.stem, stem) == 0)
            return &effect;
    }
    return nullptr;
}

void PutWord(std::vector<char>& bytes, size_t offset, uint32_t value)
{
    // Writes the lowest byte first whatever the byte order of the building machine: 0x00010203 is
    // stored as 03 02 01 00. There is no bounds check, so offset + 4 must lie within the vector.
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>(value >> (8 * i));
}

// Copies text into a zero-padded field; false when it would not leave room for the zero.
bool PutText(std::vector<char>& bytes, size_t offset, uint32_t width, const std::string& text)
{
    // The width counts the terminating zero, so a field of 32 bytes takes at most 31 characters. A
    // text that is too long is rejected whole rather than cut, and nothing is written.
    if (text.size() >= width)
        return false;
    // No terminator is written here: it is the zero already in the buffer. A field must therefore
    // be filled only once, or the tail of a longer earlier text would show after a shorter one.
    std::memcpy(bytes.data() + offset, text.data(), text.size());
    return true;
}

std::string Description(const Effect& effect)
{
    // Each paragraph brings a line break before and after it, which leaves one blank line between
    // neighbouring parts. An effect with one paragraph gives the name, a blank line, the
    // paragraph, a blank line and the maker line, with no break at the end.
    std::string text = std::string(effect.name) + "\r\n";
    for (const char* paragraph : effect.paragraphs)
        text += std::string("\r\n") + paragraph + "\r\n";
    return text + "\r\n" + kMakerLine;
}

bool WriteFile(const char* path, const std::vector<char>& bytes)
{
    // Binary mode matters on Windows, where text mode would put a carriage return before each byte
    // of value 10 and shift everything behind it.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the stream's buffer, so a full disk may show up only now. The state is
    // tested afterwards and covers a failed open, write or close alike, since an error bit stays
    // set once raised.
    out.close();
    return static_cast<bool>(out);
}

} // namespace

// Exit codes tell a build step what happened: 0 for success, 2 for a wrong argument count, 1 for
// an unknown stem, a text that is too long or a file that could not be written.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <header file> <entries file>\n", argv[0]);
        return 2;
    }
    // Taken from the table, so adding a listing needs no second edit. The present 72 rows give a
    // count of 72.
    constexpr uint32_t count = sizeof kListings / sizeof kListings[0];
    // The count shares its header word with a value in the top byte. Keeping it within 16 bits
    // guarantees that the two cannot overlap when they are combined.
    static_assert(count <= 0xFFFF);
    // The braces make the multiplication run in size_t. The zero fill supplies the terminators,
    // the padding and the empty Customize fields.
    std::vector<char> entries(count * size_t{kEntryBytes}, 0);
    for (uint32_t i = 0; i < count; ++i) {
        const Listing& listing = kListings[i];
        const Effect* effect = FindEffect(listing.stem);
        // Reached when a listing names a stem that kEffects lacks, for example after renaming it
        // in one table alone.
        if (effect == nullptr) {
            std::fprintf(stderr, "%s: no effect %s\n", argv[0], listing.stem);
            return 1;
        }
        // Decided by the category and not by the effect, so one effect listed under both kinds of
        // category would get different words in each entry.
        const bool oneImage =
            listing.category == kOneImageFirst || listing.category == kOneImageSecond;
        // These stems are spelled out a third time here. Renaming either effect in both tables but
        // not in this test would clear its flag without any error.
        const bool flagged = std::strcmp(listing.stem, "DissolveTransition") == 0 ||
                             std::strcmp(listing.stem, "MosaicTransition") == 0;
        size_t base = size_t{i} * kEntryBytes;
        PutWord(entries, base + kTagOffset, kEntryTag);
        PutWord(entries, base + kCategoryOffset, listing.category);
        PutWord(entries, base + kWordAOffset, listing.wordA);
        PutWord(entries, base + kWordBOffset, oneImage ? 16 : 11);
        PutWord(entries, base + kInputsOffset, oneImage ? 1 : 2);
        PutWord(entries, base + kVariantOffset, 0);
        PutWord(entries, base + kFlagOffset, flagged ? 1 : 0);
        // Held as a std::string so that the suffixes below can be appended with +. ClockTransition
        // yields ClockTransitionPrep, ClockTransitionStep, ClockTransitionEnd and
        // ClockTransitionCustomize.
        std::string stem = listing.stem;
        // The chain stops at the first text that does not fit; the fields after it stay empty,
        // which does no harm because the run then ends without writing. For an effect that cannot
        // be customized, the last term is true without a PutText call.
        bool fits =
            PutText(entries, base + kNameOffset, kNameBytes, effect->name) &&
            PutText(entries, base + kDescriptionOffset, kDescriptionBytes, Description(*effect)) &&
            PutText(entries, base + kPrepOffset, kExportNameBytes, stem + "Prep") &&
            PutText(entries, base + kStepOffset, kExportNameBytes, stem + "Step") &&
            PutText(entries, base + kEndOffset, kExportNameBytes, stem + "End") &&
            (!effect->customize ||
             PutText(entries, base + kCustomizeOffset, kExportNameBytes, stem + "Customize"));
        // The message names the effect but not the field. The description is the one assembled
        // from several parts, so it also grows with the name and the maker line.
        if (!fits) {
            std::fprintf(stderr, "%s: a text of %s does not fit its field\n", argv[0],
                         listing.stem);
            return 1;
        }
    }
    // Three words at offsets 0, 4 and 8 fill the 12-byte header.
    std::vector<char> header(kHeaderBytes, 0);
    PutWord(header, 0, kHeaderTag);
    PutWord(header, 4, kHeaderSecondWord);
    // The shift binds tighter than the bitwise or, so the top byte is moved into place first and
    // the count is then added below it.
    PutWord(header, 8, kCountTopByte << 24 | count);
    // The header goes first, and the entries are not attempted if it fails. One message and one
    // exit code cover both files.
    if (!WriteFile(argv[1], header) || !WriteFile(argv[2], entries)) {
        std::fprintf(stderr, "%s: cannot write the catalogue\n", argv[0]);
        return 1;
    }
    return 0;
}
