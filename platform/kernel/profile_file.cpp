/*
 * Parses INI text into sections of lines, answers lookups and edits the lines in memory; reading,
 * writing and locking the file are left to the caller. Each line keeps its text beside the decoded
 * key and value: lookups use the decoded fields, while serialize writes the text, so an edit must
 * keep the two in step. Comments and lines that could not be understood survive a rewrite that
 * way. Section and key names match without regard to ASCII case or surrounding blanks. set does
 * not check its input, so is_writable has to be asked first.
 */
#include "kernel/profile_file.h"

namespace kinemo::kernel {

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

char fold_ascii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The key part of an entry line ends at the first '=' that no backslash escapes.
size_t find_separator(std::string_view line)
{
    // In "a\=b=c" the backslash makes the loop skip the first '=', and the result is 4. A
    // backslash at the very end escapes nothing.
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            ++i;
            continue;
        }
        if (line[i] == '=')
            return i;
    }
    return std::string_view::npos;
}

// Only the escapes the writer produces are taken out; any other backslash is literal, so that a
// hand-written key such as "C:\dir" reads as written.
std::string unescape_key(std::string_view key)
{
    std::string out;
    out.reserve(key.size());
    for (size_t i = 0; i < key.size(); ++i) {
        // The NUL stands for "no next character", so a trailing backslash is kept as it is.
        char next = i + 1 < key.size() ? key[i + 1] : '\0';
        if (key[i] == '\\' && (next == '\\' || next == '=' || next == '[' || next == ';')) {
            out += next;
            ++i;
        } else {
            out += key[i];
        }
    }
    return out;
}

// The inverse of unescape_key: "a=b" becomes "a\=b". '[' and ';' need escaping only in first
// place, where they would make the line a header or a comment.
std::string escape_key(std::string_view key)
{
    std::string out;
    out.reserve(key.size() + 4);
    for (size_t i = 0; i < key.size(); ++i) {
        char c = key[i];
        if (c == '\\' || c == '=' || (i == 0 && (c == '[' || c == ';')))
            out += '\\';
        out += c;
    }
    return out;
}

// The length check keeps a lone quote character from counting as both ends of a pair.
bool is_quoted(std::string_view value)
{
    return value.size() >= 2 && value.front() == value.back() &&
           (value.front() == '"' || value.front() == '\'');
}

// Takes off one pair only, so a value that entry_line wrapped because it had quotes of its own
// gets those back.
std::string_view unquote(std::string_view value)
{
    return is_quoted(value) ? value.substr(1, value.size() - 2) : value;
}

} // namespace

std::string_view trim_blanks(std::string_view text)
{
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Bytes outside A to Z must match exactly, so accented letters in different case are different
// names.
bool equal_ignoring_case(std::string_view left, std::string_view right)
{
    if (left.size() != right.size())
        return false;
    for (size_t i = 0; i < left.size(); ++i) {
        if (fold_ascii(left[i]) != fold_ascii(right[i]))
            return false;
    }
    return true;
}

IniDocument IniDocument::parse(std::string_view text)
{
    IniDocument document;
    // The mark has to go before the lines are read, or a '[' behind it would not be seen as the
    // start of a header. serialize puts it back.
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    if (text.substr(0, byteOrderMark.size()) == byteOrderMark) {
        document.m_byteOrderMark = true;
        text.remove_prefix(byteOrderMark.size());
    }
    // Lines ahead of the first header live in this section without one. find_section passes it
    // over and its lines never become entries, but they are written back.
    document.m_sections.push_back(Section{});
    Section* current = &document.m_sections.back();
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // The carriage return is dropped here and serialize ends each line with '\n', so a
        // rewritten CRLF file comes out with LF.
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);

        Line line;
        line.text = std::string(raw);
        std::string_view trimmed = trim_blanks(raw);
        bool hasNul = raw.find('\0') != std::string_view::npos;
        if (!hasNul && !trimmed.empty() && trimmed.front() == '[') {
            // The name runs to the last ']' so that a name holding ']' survives; a missing ']'
            // is forgiven as the platform forgives it.
            std::string_view name = trimmed.substr(1);
            // "[a]b] x" gives the name "a]b"; what follows the last ']' stays in the line's text
            // only.
            size_t close = name.rfind(']');
            if (close != std::string_view::npos)
                name = name.substr(0, close);
            name = trim_blanks(name);
            // A repeated section joins the first one of that name.
            current = document.find_section(name);
            if (current == nullptr) {
                document.m_sections.push_back(Section{true, std::string(name), {}});
                // push_back may move the sections, so the pointer is taken again.
                current = &document.m_sections.back();
            }
            // A repeated header is kept as a line of the joined section, so its text is written
            // right after the first section's lines.
            current->lines.push_back(std::move(line));
            continue;
        }
        size_t separator = find_separator(raw);
        if (!hasNul && current->hasHeader && !trimmed.empty() && trimmed.front() != ';' &&
            separator != std::string_view::npos) {
            // Any line that fails these tests, including one with a NUL, keeps isEntry false and
            // is carried as plain text.
            line.isEntry = true;
            line.key = unescape_key(trim_blanks(raw.substr(0, separator)));
            line.value = std::string(unquote(trim_blanks(raw.substr(separator + 1))));
        }
        current->lines.push_back(std::move(line));
    }
    return document;
}

std::string IniDocument::serialize() const
{
    std::string out = m_byteOrderMark ? "\xEF\xBB\xBF" : "";
    for (const Section& section : m_sections) {
        for (const Line& line : section.lines) {
            out += line.text;
            out += '\n';
        }
    }
    return out;
}

// The pointer is good only until a section is added or removed.
IniDocument::Section* IniDocument::find_section(std::string_view name)
{
    name = trim_blanks(name);
    for (Section& section : m_sections) {
        if (section.hasHeader && equal_ignoring_case(section.name, name))
            return &section;
    }
    return nullptr;
}

const IniDocument::Section* IniDocument::find_section(std::string_view name) const
{
    return const_cast<IniDocument*>(this)->find_section(name);
}

// The first match wins when a key is repeated. The result points into the document and must not be
// used after a change to it.
const std::string* IniDocument::find(std::string_view section, std::string_view key) const
{
    const Section* found = find_section(section);
    if (found == nullptr)
        return nullptr;
    key = trim_blanks(key);
    for (const Line& line : found->lines) {
        if (line.isEntry && equal_ignoring_case(line.key, key))
            return &line.value;
    }
    return nullptr;
}

std::vector<std::string> IniDocument::section_names() const
{
    std::vector<std::string> names;
    for (const Section& section : m_sections) {
        if (section.hasHeader)
            names.push_back(section.name);
    }
    return names;
}

std::vector<std::string> IniDocument::key_names(std::string_view section) const
{
    std::vector<std::string> names;
    const Section* found = find_section(section);
    if (found == nullptr)
        return names;
    for (const Line& line : found->lines) {
        if (!line.isEntry)
            continue;
        // A hand-written section may repeat a key; it is listed once, in its first spelling.
        bool seen = false;
        for (const std::string& name : names)
            seen = seen || equal_ignoring_case(name, line.key);
        if (!seen)
            names.push_back(line.key);
    }
    return names;
}

bool IniDocument::is_writable(std::string_view text)
{
    // The explicit length 2 limits the search to CR and LF; NUL is looked for separately.
    return text.find_first_of("\r\n", 0, 2) == std::string_view::npos &&
           text.find('\0') == std::string_view::npos;
}

std::string IniDocument::entry_line(std::string_view key, std::string_view value)
{
    // Reading trims blanks and removes one pair of quotes, so such values are wrapped: " x" is
    // written as k=" x" and reads back with its blank.
    bool needsQuotes =
        !value.empty() && (is_blank(value.front()) || is_blank(value.back()) || is_quoted(value));
    std::string line = escape_key(trim_blanks(key));
    line += '=';
    if (needsQuotes)
        line += '"';
    line += value;
    if (needsQuotes)
        line += '"';
    return line;
}

void IniDocument::set(std::string_view section, std::string_view key, std::string_view value)
{
    key = trim_blanks(key);
    Section* found = find_section(section);
    if (found == nullptr) {
        std::string name(trim_blanks(section));
        m_sections.push_back(Section{true, name, {}});
        // Taken after push_back, which may have moved the sections.
        found = &m_sections.back();
        found->lines.push_back(Line{"[" + name + "]", false, {}, {}});
    }
    Line entry{entry_line(key, value), true, std::string(key), std::string(value)};
    // Only the first match is replaced, which is the one find reads.
    for (Line& line : found->lines) {
        if (line.isEntry && equal_ignoring_case(line.key, key)) {
            // The first spelling of the name stays.
            entry.key = line.key;
            entry.text = entry_line(line.key, value);
            line = std::move(entry);
            return;
        }
    }
    // New keys go after the section's last entry, before trailing blank lines and comments.
    size_t at = found->lines.size();
    // Index 0 is the section's header, and stopping at 1 keeps it first. A section without entries
    // gets the new key right below its header.
    while (at > 1 && !found->lines[at - 1].isEntry)
        --at;
    found->lines.insert(found->lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
}

bool IniDocument::delete_key(std::string_view section, std::string_view key)
{
    Section* found = find_section(section);
    if (found == nullptr)
        return false;
    key = trim_blanks(key);
    size_t before = found->lines.size();
    // Removes all repeats of the key; if one stayed, find would return its value after the
    // deletion.
    std::erase_if(found->lines, [&](const Line& line) {
        return line.isEntry && equal_ignoring_case(line.key, key);
    });
    return found->lines.size() != before;
}

bool IniDocument::delete_section(std::string_view section)
{
    Section* found = find_section(section);
    if (found == nullptr)
        return false;
    // The pointer's distance from data() is the section's index. Its comments and any joined
    // repeats go with it.
    m_sections.erase(m_sections.begin() + (found - m_sections.data()));
    return true;
}

} // namespace kinemo::kernel
