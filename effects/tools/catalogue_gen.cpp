// Writes an effect library's catalogue: the 12-byte header and the array of 1564-byte entries,
// one entry per listing of an effect in a category, in the order the hosts show them. What goes
// in comes from the library's listing file, a text of one item per line:
//   maker <text>                        the last line of every description
//   effect <stem> <options> <name>      options: "-", or customize and flagged joined by ","
//   heading <text>                      the first line of the last effect's description, where
//                                       it is not the effect's name
//   paragraph <text>                    a one-line paragraph of the last effect's description
//   listing <category> <word a> <stem>  an entry; the category is a catalogue category
// Blank lines and lines starting with "#" are skipped.
// Usage: effect_catalogue_gen <listing file> <header file> <entries file>

#include <effects/catalogue_format.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace effects::catalogue;

struct Effect
{
    std::string stem;
    std::string name;
    // The description's first line; the name when empty.
    std::string heading;
    bool customize = false;
    bool flagged = false;
    std::vector<std::string> paragraphs;
};

struct Listing
{
    uint32_t category = 0;
    uint32_t wordA = 0;
    std::string stem;
};

struct Catalogue
{
    std::string maker;
    std::vector<Effect> effects;
    std::vector<Listing> listings;
};

// The first word of text, and text moved past it and the blanks after it.
std::string_view NextWord(std::string_view& text)
{
    size_t end = text.find(' ');
    std::string_view word = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    return word;
}

bool ParseNumber(std::string_view text, uint32_t* value)
{
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

bool ParseOptions(std::string_view options, Effect* effect)
{
    if (options == "-")
        return true;
    while (!options.empty()) {
        size_t comma = options.find(',');
        std::string_view option = options.substr(0, comma);
        if (option == "customize")
            effect->customize = true;
        else if (option == "flagged")
            effect->flagged = true;
        else
            return false;
        options = comma == std::string_view::npos ? std::string_view() : options.substr(comma + 1);
    }
    return true;
}

const Effect* FindEffect(const Catalogue& catalogue, const std::string& stem)
{
    for (const Effect& effect : catalogue.effects) {
        if (effect.stem == stem)
            return &effect;
    }
    return nullptr;
}

// Reads one line into the catalogue; the message says what is wrong with it otherwise.
bool ReadLine(std::string_view line, Catalogue* catalogue, std::string* message)
{
    std::string_view rest = line;
    std::string_view keyword = NextWord(rest);
    if (keyword == "maker") {
        catalogue->maker = rest;
        return true;
    }
    if (keyword == "effect") {
        Effect effect;
        effect.stem = NextWord(rest);
        std::string_view options = NextWord(rest);
        effect.name = rest;
        if (effect.stem.empty() || effect.name.empty() || !ParseOptions(options, &effect)) {
            *message = "an effect needs a stem, options and a name";
            return false;
        }
        if (FindEffect(*catalogue, effect.stem) != nullptr) {
            *message = "effect " + effect.stem + " is described twice";
            return false;
        }
        catalogue->effects.push_back(std::move(effect));
        return true;
    }
    if (keyword == "heading") {
        if (catalogue->effects.empty() || rest.empty()) {
            *message = "a heading needs its effect first and a text";
            return false;
        }
        catalogue->effects.back().heading = rest;
        return true;
    }
    if (keyword == "paragraph") {
        if (catalogue->effects.empty()) {
            *message = "a paragraph before any effect";
            return false;
        }
        catalogue->effects.back().paragraphs.emplace_back(rest);
        return true;
    }
    if (keyword == "listing") {
        Listing listing;
        bool numbers = ParseNumber(NextWord(rest), &listing.category) &&
                       ParseNumber(NextWord(rest), &listing.wordA);
        listing.stem = NextWord(rest);
        if (!numbers || listing.category > kTextSecond || listing.stem.empty() || !rest.empty()) {
            *message = "a listing needs a category of 0 to 4, a number and a stem";
            return false;
        }
        if (FindEffect(*catalogue, listing.stem) == nullptr) {
            *message = "no effect " + listing.stem + " described before its listing";
            return false;
        }
        catalogue->listings.push_back(std::move(listing));
        return true;
    }
    *message = "unknown line \"" + std::string(keyword) + "\"";
    return false;
}

bool ReadCatalogue(const char* path, Catalogue* catalogue)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read\n", path);
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line.front() == '#')
            continue;
        std::string message;
        if (!ReadLine(line, catalogue, &message)) {
            std::fprintf(stderr, "%s:%d: %s\n", path, number, message.c_str());
            return false;
        }
    }
    if (catalogue->listings.empty() || catalogue->listings.size() > 0xFFFF) {
        std::fprintf(stderr, "%s: a catalogue lists 1 to 65535 entries\n", path);
        return false;
    }
    return true;
}

void PutWord(std::vector<char>& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>(value >> (8 * i));
}

// Copies text into a zero-padded field; false when it would not leave room for the zero.
bool PutText(std::vector<char>& bytes, size_t offset, uint32_t width, const std::string& text)
{
    if (text.size() >= width)
        return false;
    std::memcpy(bytes.data() + offset, text.data(), text.size());
    return true;
}

std::string Description(const Effect& effect, const std::string& maker)
{
    std::string text = (effect.heading.empty() ? effect.name : effect.heading) + "\r\n";
    for (const std::string& paragraph : effect.paragraphs)
        text += "\r\n" + paragraph + "\r\n";
    return text + "\r\n" + maker;
}

bool WriteFile(const char* path, const std::vector<char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <listing file> <header file> <entries file>\n", argv[0]);
        return 2;
    }
    Catalogue catalogue;
    if (!ReadCatalogue(argv[1], &catalogue))
        return 1;
    const auto count = static_cast<uint32_t>(catalogue.listings.size());
    std::vector<char> entries(count * size_t{kEntryBytes}, 0);
    for (uint32_t i = 0; i < count; ++i) {
        const Listing& listing = catalogue.listings[i];
        const Effect& effect = *FindEffect(catalogue, listing.stem);
        const bool oneImage =
            listing.category == kOneImageFirst || listing.category == kOneImageSecond;
        size_t base = size_t{i} * kEntryBytes;
        PutWord(entries, base + kTagOffset, kEntryTag);
        PutWord(entries, base + kCategoryOffset, listing.category);
        PutWord(entries, base + kWordAOffset, listing.wordA);
        PutWord(entries, base + kWordBOffset, oneImage ? 16 : 11);
        PutWord(entries, base + kInputsOffset, oneImage ? 1 : 2);
        PutWord(entries, base + kVariantOffset, 0);
        PutWord(entries, base + kFlagOffset, effect.flagged ? 1 : 0);
        const std::string& stem = listing.stem;
        bool fits = PutText(entries, base + kNameOffset, kNameBytes, effect.name) &&
                    PutText(entries, base + kDescriptionOffset, kDescriptionBytes,
                            Description(effect, catalogue.maker)) &&
                    PutText(entries, base + kPrepOffset, kExportNameBytes, stem + "Prep") &&
                    PutText(entries, base + kStepOffset, kExportNameBytes, stem + "Step") &&
                    PutText(entries, base + kEndOffset, kExportNameBytes, stem + "End") &&
                    (!effect.customize || PutText(entries, base + kCustomizeOffset,
                                                  kExportNameBytes, stem + "Customize"));
        if (!fits) {
            std::fprintf(stderr, "%s: a text of %s does not fit its field\n", argv[1],
                         stem.c_str());
            return 1;
        }
    }
    std::vector<char> header(kHeaderBytes, 0);
    PutWord(header, 0, kHeaderTag);
    PutWord(header, 4, kHeaderSecondWord);
    PutWord(header, 8, kCountTopByte << 24 | count);
    if (!WriteFile(argv[2], header) || !WriteFile(argv[3], entries)) {
        std::fprintf(stderr, "%s: cannot write the catalogue\n", argv[0]);
        return 1;
    }
    return 0;
}
