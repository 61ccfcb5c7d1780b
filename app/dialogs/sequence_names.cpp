/*
 * Builds the path of one image in a numbered sequence from a base path, an index and a count. The
 * path is split at its last slash, so the character rules touch the name and the folder passes
 * through unchanged. Each rule judges one byte, and a shared loop applies it to a CString in
 * place. The short form fits name and number into eight characters; the long form shortens the
 * name to what a path limit leaves.
 */
#include <dialogs/frame_range_dialog.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The longest path, and the longest with the length limit and an extension.
constexpr size_t kLongestPath = 259;
constexpr size_t kLimitedPath = 256;
constexpr const char* kSeparator = "_";

enum class Keep : char
{
    Drop,
    Keep,
    Underscore,
};

Keep ShortNameRule(unsigned char c)
{
    if (std::isalnum(c))
        return Keep::Keep;
    if (c == ' ' || c == '.')
        return Keep::Underscore;
    // strchr also finds the terminator, so without the test for 0 a zero byte would count as kept.
    return c != 0 && std::strchr("_-$~!#%&{}()@'`^", c) ? Keep::Keep : Keep::Drop;
}

Keep LongNameRule(unsigned char c)
{
    // This also catches 0, which strchr below would find as the end of its set. Bytes from 0x80 up
    // are kept, so UTF-8 characters stay whole.
    if (c < 0x20 || c == 0x7F)
        return Keep::Drop;
    return std::strchr("/\\:*?\"<>|", c) ? Keep::Underscore : Keep::Keep;
}

void Clean(CString* text, Keep (*rule)(unsigned char))
{
    std::string out;
    for (const char* p = static_cast<const char*>(*text); *p; ++p) {
        switch (rule(static_cast<unsigned char>(*p))) {
        case Keep::Keep:
            out += *p;
            break;
        case Keep::Underscore:
            out += '_';
            break;
        case Keep::Drop:
            break;
        }
    }
    *text = CString(out.c_str());
}

int DigitsBelow(int count)
{
    // The integer part of log10(count), without a logarithm of 0.
    int digits = 0;
    // Counts up to 9 give 0, 10 gives 1 and 100 gives 2; the caller adds one for the width.
    for (int value = count; value >= 10; value /= 10)
        ++digits;
    return digits;
}

// A UTF-8 text cut to at most length bytes, never inside a character.
std::string CutUtf8(const std::string& text, size_t length)
{
    if (text.size() <= length)
        return text;
    size_t end = length;
    // text[end] is the first byte to go; while it continues a character, the cut moves back. A
    // two-byte character cut to length 1 leaves nothing.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

} // namespace

void CleanFileNameChars(CString* text)
{
    Clean(text, ShortNameRule);
}

void CleanLongFileNameChars(CString* text)
{
    Clean(text, LongNameRule);
}

void BuildSequenceFileName(const SequenceNameFlags& flags, const char* base, int index, int count,
                           const char* extension, CString* result)
{
    const std::string whole = base ? base : "";
    const std::string ext = extension ? extension : "";
    // The folder stays as it is ("/" for the root); the rules apply to the name.
    const size_t slash = whole.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : whole.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? whole : whole.substr(slash + 1);

    std::string number;
    if (flags.numbering) {
        char text[32];
        if (flags.leadingZeros)
            std::snprintf(text, sizeof text, "%0*d", DigitsBelow(count) + 1, index + 1);
        else
            std::snprintf(text, sizeof text, "%d", index + 1);
        number = text;
    }
    const std::string dotted = ext.empty() ? "" : "." + ext;

    std::string file;
    if (!flags.longNames) {
        CString cleaned(name.c_str());
        CleanFileNameChars(&cleaned);
        name = static_cast<const char*>(cleaned);
        // Name and number share eight characters: the fifth of 100 files is 005, so abcdefghij
        // becomes ABCDE005.
        name = name.substr(0, number.size() < 8 ? 8 - number.size() : 0);
        for (char& c : name)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        file = folder + name + number + dotted;
    } else {
        CString cleaned(name.c_str());
        CleanLongFileNameChars(&cleaned);
        name = static_cast<const char*>(cleaned);
        const std::string tail = (flags.separator && !number.empty() ? kSeparator : "") + number;
        const size_t limit = flags.lengthLimit && !ext.empty() ? kLimitedPath : kLongestPath;
        const size_t fixed = folder.size() + tail.size() + dotted.size();
        // The comparison keeps the unsigned subtraction from wrapping. With the folder /, the tail
        // 1 and .bmp, fixed is 6 and 253 bytes of the name fit into 259.
        name = CutUtf8(name, fixed < limit ? limit - fixed : 0);
        file = folder + name + tail + dotted;
    }
    *result = CString(file.c_str());
}
