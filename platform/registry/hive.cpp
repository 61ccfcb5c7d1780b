// The text form of a hive. Line by line:
//   kinemo-registry-hive 1 <hive name>        first line, the format and its version
//   # ...                                      a comment; blank lines are ignored too
//   [Software\Maker\Program]                   a key, by its path from the hive's root ([] is
//                                              the root); the name runs to the line's last ']'
//   "name"=sz:"text"                           a value of the key above: REG_SZ (expand_sz for
//   "name"=dword:0000002a                      REG_EXPAND_SZ), REG_DWORD, REG_BINARY, or any type
//   "name"=binary:00,ff,10                     with any bytes as hex(type)
//   "name"=hex(7):61,00,00
// Quoted text escapes \\ \" \n \r \t and \xHH (control bytes); other bytes are written as they
// are, so UTF-8 stays readable. The empty name "" is the key's default value.
#include "registry/hive.h"

#include <winreg.h>

#include <cstdio>

namespace kinemo::registry {

namespace {

// The version number is part of the compared text, so parse_hive refuses a file with a different
// one.
constexpr std::string_view kSignature = "kinemo-registry-hive 1";

// Takes an unsigned char because a signed one would make UTF-8 bytes from 0x80 up negative and
// count them as control bytes.
bool is_control(unsigned char c)
{
    return c < 0x20 || c == 0x7F;
}

// Returns -1 for a character that is no hex digit. LineReader::number also uses it for decimal and
// rejects digits at or above the base.
int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The inverse of LineReader::quoted. No raw line break reaches the output, which keeps each value
// on the single line that parse_hive expects.
void append_quoted(std::string& out, std::string_view text)
{
    static const char digits[] = "0123456789abcdef";
    out += '"';
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (is_control(byte)) {
                // Exactly two digits are written, so a following character that looks like a hex
                // digit is not drawn into the escape: byte 0x1B before "f" becomes \x1bf and reads
                // back as two characters.
                out += "\\x";
                out += digits[byte >> 4];
                out += digits[byte & 15];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void append_hex_bytes(std::string& out, const std::vector<BYTE>& data)
{
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < data.size(); ++i) {
        if (i != 0)
            out += ',';
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
}

// A string value with exactly one NUL, at its end, has the readable form.
bool has_text_form(const Value& value)
{
    // Strings that fail these tests fall back to hex(type) and keep their exact bytes. REG_SZ data
    // 61 00 is written as sz:"a", but 61 alone becomes hex(1):61 and no data at all becomes
    // hex(1): with nothing after it.
    if (value.type != REG_SZ && value.type != REG_EXPAND_SZ)
        return false;
    if (value.data.empty() || value.data.back() != 0)
        return false;
    for (size_t i = 0; i + 1 < value.data.size(); ++i) {
        if (value.data[i] == 0)
            return false;
    }
    return true;
}

// Picks the most readable form that loses nothing. The type alone is not enough: a REG_DWORD that
// is not four bytes long goes to the hex form, as hex(4).
void append_value(std::string& out, const Value& value)
{
    append_quoted(out, value.name);
    out += '=';
    if (has_text_form(value)) {
        out += value.type == REG_SZ ? "sz:" : "expand_sz:";
        // The final NUL is left out here and put back by parse_value_line.
        append_quoted(out, std::string_view(reinterpret_cast<const char*>(value.data.data()),
                                            value.data.size() - 1));
    } else if (value.type == REG_DWORD && value.data.size() == 4) {
        char text[16];
        // The data is little-endian whatever the machine: bytes 2a 00 00 00 give 0000002a. Each
        // byte is widened before the shift so that a high top byte does not overflow a signed int.
        DWORD number = static_cast<DWORD>(value.data[0]) | static_cast<DWORD>(value.data[1]) << 8 |
                       static_cast<DWORD>(value.data[2]) << 16 |
                       static_cast<DWORD>(value.data[3]) << 24;
        std::snprintf(text, sizeof text, "dword:%08x", static_cast<unsigned>(number));
        out += text;
    } else if (value.type == REG_BINARY) {
        out += "binary:";
        append_hex_bytes(out, value.data);
    } else {
        out += "hex(" + std::to_string(value.type) + "):";
        append_hex_bytes(out, value.data);
    }
    out += '\n';
}

// Writes a key ahead of its children, depth first. Keys without values get their line too, as an
// empty key would otherwise vanish on the next load.
void append_key(std::string& out, const Key& key, const std::string& path)
{
    // Returning here leaves out the whole subtree, so nothing below a volatile key is saved
    // either.
    if (key.isVolatile)
        return;
    // Only the root has no parent. Its [] line is needed just when it has values, since child
    // lines carry full paths.
    if (key.parent != nullptr || !key.values.empty()) {
        out += '[';
        out += path;
        out += "]\n";
        for (const Value& value : key.values)
            append_value(out, value);
    }
    // The map is keyed by the folded name, so the path uses child->name to keep the spelling. A
    // child of the root gets no leading backslash, which parse_hive would reject as an empty name.
    for (const auto& [folded, child] : key.children)
        append_key(out, *child, path.empty() ? child->name : path + "\\" + child->name);
}

// A cursor over one line with the small readers the format needs.
class LineReader
{
  public:
    explicit LineReader(std::string_view text) : m_text(text) {}

    bool at_end() const { return m_at == m_text.size(); }
    bool take(char c)
    {
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    // Leaves the cursor in place on a mismatch, so the caller can try one word after another.
    bool take_word(std::string_view word)
    {
        if (m_text.substr(m_at).substr(0, word.size()) != word)
            return false;
        m_at += word.size();
        return true;
    }
    void skip_blanks()
    {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t'))
            ++m_at;
    }

    // Appends the unescaped text to out and stops just past the closing quote. On failure,
    // including a missing closing quote, out may hold part of the text.
    bool quoted(std::string& out)
    {
        if (!take('"'))
            return false;
        while (m_at < m_text.size()) {
            char c = m_text[m_at++];
            if (c == '"')
                return true;
            // A raw tab is accepted although append_quoted writes \t; other control bytes must be
            // escaped.
            if (c != '\t' && is_control(static_cast<unsigned char>(c)))
                return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_at >= m_text.size())
                return false;
            char escape = m_text[m_at++];
            switch (escape) {
            case '\\':
            case '"':
                out += escape;
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'x': {
                // Both digits must be there before they are read; \x4 at the end of the line
                // fails.
                if (m_at + 2 > m_text.size())
                    return false;
                int high = hex_digit(m_text[m_at]);
                int low = hex_digit(m_text[m_at + 1]);
                if (high < 0 || low < 0)
                    return false;
                out += static_cast<char>(high << 4 | low);
                m_at += 2;
                break;
            }
            default:
                return false;
            }
        }
        return false;
    }

    // Comma-separated two-digit hex bytes, possibly none, to the end of the line.
    bool hex_bytes(std::vector<BYTE>& out)
    {
        skip_blanks();
        if (at_end())
            return true;
        for (;;) {
            skip_blanks();
            // Reached again after each comma, so a trailing comma as in "00," fails instead of
            // being ignored.
            if (m_at + 2 > m_text.size())
                return false;
            int high = hex_digit(m_text[m_at]);
            int low = hex_digit(m_text[m_at + 1]);
            if (high < 0 || low < 0)
                return false;
            out.push_back(static_cast<BYTE>(high << 4 | low));
            m_at += 2;
            skip_blanks();
            if (at_end())
                return true;
            if (!take(','))
                return false;
        }
    }

    // 1 to digitsMax digits of the given base, no sign.
    bool number(unsigned base, size_t digitsMax, unsigned long long& out)
    {
        // Stops at the digit limit without an error and leaves further digits unread; the caller
        // notices them when the next character or the end of the line does not match. The limits
        // used here, 8 hex and 10 decimal digits, cannot overflow out.
        size_t start = m_at;
        out = 0;
        while (m_at < m_text.size() && m_at - start < digitsMax) {
            int digit = hex_digit(m_text[m_at]);
            if (digit < 0 || static_cast<unsigned>(digit) >= base)
                break;
            out = out * base + static_cast<unsigned>(digit);
            ++m_at;
        }
        return m_at > start;
    }

  private:
    std::string_view m_text;
    size_t m_at = 0;
};

// Expects an empty value, since name and data are appended to. On failure problem is set and value
// may be half filled, so the caller must drop it.
bool parse_value_line(std::string_view line, Value& value, std::string& problem)
{
    LineReader reader(line);
    if (!reader.quoted(value.name)) {
        problem = "a value name must be quoted text";
        return false;
    }
    // The functions take names as C strings, so such a value could never be reached.
    if (value.name.find('\0') != std::string::npos) {
        problem = "a value name holds a NUL";
        return false;
    }
    reader.skip_blanks();
    if (!reader.take('=')) {
        problem = "'=' expected after the value name";
        return false;
    }
    reader.skip_blanks();
    bool ok = false;
    bool plainText = reader.take_word("sz:");
    if (plainText || reader.take_word("expand_sz:")) {
        value.type = plainText ? REG_SZ : REG_EXPAND_SZ;
        std::string text;
        ok = reader.quoted(text);
        value.data.assign(text.begin(), text.end());
        // The text form has no terminator, so sz:"" becomes one zero byte, not empty data.
        value.data.push_back(0);
    } else if (reader.take_word("dword:")) {
        unsigned long long number = 0;
        // Fewer than eight digits are fine: dword:2a gives bytes 2a 00 00 00. A ninth digit stays
        // unread and fails the end-of-line check below.
        ok = reader.number(16, 8, number);
        value.type = REG_DWORD;
        for (int shift = 0; shift < 32; shift += 8)
            value.data.push_back(static_cast<BYTE>(number >> shift));
    } else if (reader.take_word("binary:")) {
        value.type = REG_BINARY;
        ok = reader.hex_bytes(value.data);
    } else if (reader.take_word("hex(")) {
        unsigned long long type = 0;
        // Ten decimal digits can exceed a DWORD, so the range is checked before the cast:
        // 4294967295 passes and 4294967296 fails.
        ok = reader.number(10, 10, type) && type <= 0xFFFFFFFFull && reader.take(')') &&
             reader.take(':') && reader.hex_bytes(value.data);
        value.type = static_cast<DWORD>(type);
    } else {
        problem = "unknown value type";
        return false;
    }
    reader.skip_blanks();
    // One check serves all the forms: the reader must have succeeded and nothing but blanks may
    // follow the data.
    if (!ok || !reader.at_end()) {
        problem = "malformed value data";
        return false;
    }
    return true;
}

} // namespace

// Children are stored under their folded names, so the lookup ignores ASCII case. Code that adds a
// child must use fold_case for the map key, as parse_hive does.
Key* Key::find_child(std::string_view childName) const
{
    auto found = children.find(fold_case(childName));
    return found != children.end() ? found->second.get() : nullptr;
}

// Values keep their order in a plain sequence, so this searches from the front and folds each
// name. An empty name finds the default value.
Value* Key::find_value(std::string_view valueName)
{
    std::string folded = fold_case(valueName);
    for (Value& value : values) {
        if (fold_case(value.name) == folded)
            return &value;
    }
    return nullptr;
}

// Folds only A to Z, independent of the locale. UTF-8 bytes pass unchanged, so accented letters
// that differ in case stay different names.
std::string fold_case(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The length counts bytes, not characters. A backslash would split the name when its path is read
// back, and a control byte such as a newline would break the key line. A ']' is allowed, because
// the parser looks only at the last one.
bool is_valid_key_name(std::string_view name)
{
    if (name.empty() || name.size() > kMaximumKeyNameLength)
        return false;
    for (char c : name) {
        if (c == '\\' || is_control(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

// The signature must come first, as parse_hive accepts nothing before it, not even a blank line or
// a comment.
std::string serialize_hive(const Key& root, std::string_view hiveName)
{
    std::string out(kSignature);
    out += ' ';
    out += hiveName;
    out += "\n# Written by the program on every change; edit only while it is not running.\n";
    append_key(out, root, std::string());
    return out;
}

// Adds to root as it reads, so after a failure root holds what came before the bad line;
// outcome.ok tells whether the tree is complete. outcome.line counts from 1 and names the line
// where reading stopped.
ParseOutcome parse_hive(std::string_view text, Key& root)
{
    ParseOutcome outcome;
    Key* current = nullptr;
    size_t lineNumber = 0;
    bool signed_ = false;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        outcome.line = lineNumber;
        // Accepts files with CRLF line ends.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // No data is lost by this, since quoted text ends in a quote and a key path in a bracket.
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);

        if (!signed_) {
            // The character after the signature must be a space or the line's end, so a version
            // such as 12 is not taken for 1. The hive name that follows is not compared.
            if (line.substr(0, kSignature.size()) != kSignature ||
                (line.size() > kSignature.size() && line[kSignature.size()] != ' ')) {
                outcome.problem = "not a hive file of this format";
                return outcome;
            }
            signed_ = true;
            continue;
        }
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '#')
            continue;
        line.remove_prefix(first);

        if (line.front() == '[') {
            // A lone "[" fails here too, so the line has at least two characters when its size is
            // reduced by 2 below.
            if (line.back() != ']') {
                outcome.problem = "a key line must end with ']'";
                return outcome;
            }
            std::string_view path = line.substr(1, line.size() - 2);
            // Each path starts again from the root, whatever key came before. For [] the loop does
            // not run and the root stays current.
            current = &root;
            size_t depth = 0;
            while (!path.empty()) {
                // Counts the components of the path, so one of exactly kMaximumKeyDepth names is
                // still accepted.
                if (++depth > kMaximumKeyDepth) {
                    outcome.problem = "keys nested too deeply";
                    return outcome;
                }
                size_t slash = path.find('\\');
                std::string_view name = path.substr(0, slash);
                path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
                // The second test catches a trailing backslash: for [a\] the name is "a" and
                // nothing is left, which would otherwise pass as [a]. Leading and doubled
                // backslashes give an empty name and fail the first test.
                if (!is_valid_key_name(name) || (slash != std::string_view::npos && path.empty())) {
                    outcome.problem = "invalid key name";
                    return outcome;
                }
                // Parents that had no line of their own are created on the way. A key that is
                // already there is reused with its first spelling, so [Software] followed by
                // [SOFTWARE\Maker] builds one branch.
                Key* child = current->find_child(name);
                if (child == nullptr) {
                    auto made = std::make_shared<Key>();
                    made->name = std::string(name);
                    made->parent = current;
                    // The raw pointer is taken before the move below empties made; the map then
                    // owns the key.
                    child = made.get();
                    current->children.emplace(fold_case(name), std::move(made));
                }
                current = child;
            }
            continue;
        }
        if (current == nullptr) {
            outcome.problem = "a value before any key";
            return outcome;
        }
        Value value;
        if (!parse_value_line(line, value, outcome.problem))
            return outcome;
        // A repeated value is taken as a later edit of the first.
        if (Value* existing = current->find_value(value.name)) {
            // The first entry keeps its place and the spelling of its name; only type and data are
            // replaced.
            existing->type = value.type;
            existing->data = std::move(value.data);
        } else {
            current->values.push_back(std::move(value));
        }
    }
    if (!signed_) {
        outcome.line = 1;
        outcome.problem = "not a hive file of this format";
        return outcome;
    }
    outcome.ok = true;
    return outcome;
}

} // namespace kinemo::registry
