/*
 * Turns script text into tokens, running the preprocessor on the way. Open files form a stack of
 * frames; the scanner reads the top one, carries out directives as it meets them and hands over
 * one raw token at a time. That token enters a queue, where macro names at the front are replaced
 * by their bodies until the front is final, and Peek and Next serve from there. Since scanning
 * happens on demand, a macro definition affects only the text scanned after it. The expressions of
 * #if lines take a separate route: they are tokenized and expanded as a whole, then parsed from a
 * TokenList.
 */
#include "lexer.h"

#include "expression.h"
#include "text.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace rc {

namespace fs = std::filesystem;

namespace {

// Counts the script itself as well as its includes, so a file that includes itself ends in an
// error and not in exhausted memory.
constexpr size_t kMaxIncludeDepth = 32;
constexpr size_t kMaxExpansionDepth = 64;

bool IsIdentifierStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsIdentifierChar(char c)
{
    return IsIdentifierStart(c) || (c >= '0' && c <= '9');
}

// The newline is left out on purpose: callers handle it themselves, to count lines and to
// recognise where a directive may start. '\r' is included because files are read in binary mode
// and keep their CRLF endings.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Sets ok to false when the file can't be opened, which lets callers tell that from an empty file.
// A UTF-8 byte order mark is removed, since the lexer would otherwise reject its first byte as an
// unexpected character.
std::string ReadWholeFile(const fs::path& path, bool& ok)
{
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    if (!ok)
        return {};
    std::ostringstream text;
    text << in.rdbuf();
    std::string result = text.str();
    if (result.size() >= 3 && result.compare(0, 3, "\xEF\xBB\xBF") == 0)
        result.erase(0, 3);
    return result;
}

// Scans one token at text[pos]; pos must not be at white space or a comment.
Token LexToken(const std::string& text, size_t& pos, const Location& where)
{
    Token token;
    token.where = where;
    char c = text[pos];
    // Reads past the end give '\0', which matches none of the characters tested for, so lookahead
    // needs no bounds checks of its own.
    auto peekAt = [&](size_t at) { return at < text.size() ? text[at] : '\0'; };

    // The prefix counts only when the quote follows directly; otherwise the L starts an ordinary
    // identifier. From here on c is the quote, so both string forms share the code below.
    if ((c == 'L' || c == 'l') && peekAt(pos + 1) == '"') {
        token.wide = true;
        ++pos;
        c = '"';
    }
    if (c == '"') {
        token.kind = Token::Kind::String;
        ++pos;
        while (true) {
            if (pos >= text.size() || text[pos] == '\n')
                throw Error(where, "unterminated string");
            char ch = text[pos++];
            if (ch == '"') {
                if (peekAt(pos) == '"') { // "" stands for one quote, as in classic scripts
                    token.text.push_back('"');
                    ++pos;
                    continue;
                }
                break;
            }
            if (ch != '\\') {
                token.text.push_back(ch);
                continue;
            }
            if (pos >= text.size())
                throw Error(where, "unterminated string");
            char escape = text[pos++];
            switch (escape) {
            case 'n':
                token.text.push_back('\n');
                break;
            case 't':
                token.text.push_back('\t');
                break;
            case 'r':
                token.text.push_back('\r');
                break;
            case 'a':
                token.text.push_back('\a');
                break;
            case 'b':
                token.text.push_back('\b');
                break;
            case 'f':
                token.text.push_back('\f');
                break;
            case 'v':
                token.text.push_back('\v');
                break;
            case '\\':
                token.text.push_back('\\');
                break;
            case '"':
                token.text.push_back('"');
                break;
            case '\'':
                token.text.push_back('\'');
                break;
            case '?':
                token.text.push_back('?');
                break;
            case 'x':
            case 'X': {
                uint32_t value = 0;
                int digits = 0;
                // The digit limit decides where the escape ends: L"\x41BC" is one character, while
                // "\x41BC" is the byte 0x41 followed by the letters BC.
                int maxDigits = token.wide ? 4 : 2;
                while (digits < maxDigits && HexDigit(peekAt(pos)) >= 0) {
                    value = value * 16 + static_cast<uint32_t>(HexDigit(text[pos++]));
                    ++digits;
                }
                if (digits == 0)
                    throw Error(where, "\\x without hex digits");
                // Wide values are characters and are stored as UTF-8. Narrow ones are raw bytes,
                // so the text of a narrow string need not be valid UTF-8.
                if (token.wide)
                    AppendUtf8(token.text, value);
                else
                    token.text.push_back(static_cast<char>(value));
                break;
            }
            default:
                // Takes up to three octal digits, the first being the escape character itself.
                // "\101" gives (1 * 8 + 0) * 8 + 1 = 65. Three digits can reach 511, so a narrow
                // string keeps the low eight bits.
                if (escape >= '0' && escape <= '7') {
                    uint32_t value = static_cast<uint32_t>(escape - '0');
                    for (int k = 0; k < 2 && peekAt(pos) >= '0' && peekAt(pos) <= '7'; ++k)
                        value = value * 8 + static_cast<uint32_t>(text[pos++] - '0');
                    if (token.wide)
                        AppendUtf8(token.text, value);
                    else
                        token.text.push_back(static_cast<char>(value & 0xFF));
                } else {
                    throw Error(where, std::string("unknown escape \\") + escape);
                }
            }
        }
        return token;
    }
    if (c == '\'') {
        // A character constant stands for its code, as in C.
        token.kind = Token::Kind::Number;
        ++pos;
        if (pos >= text.size() || text[pos] == '\n' || text[pos] == '\'')
            throw Error(where, "malformed character constant");
        char ch = text[pos++];
        if (ch == '\\') {
            if (pos >= text.size())
                throw Error(where, "malformed character constant");
            char escape = text[pos++];
            switch (escape) {
            case 'n':
                ch = '\n';
                break;
            case 't':
                ch = '\t';
                break;
            case 'r':
                ch = '\r';
                break;
            case '0':
                ch = '\0';
                break;
            case '\\':
                ch = '\\';
                break;
            case '\'':
                ch = '\'';
                break;
            default:
                throw Error(where, "unsupported escape in a character constant");
            }
        }
        if (peekAt(pos) != '\'')
            throw Error(where, "malformed character constant");
        ++pos;
        // Going through unsigned char keeps codes from 128 to 255 positive where plain char is
        // signed.
        token.value = static_cast<unsigned char>(ch);
        return token;
    }
    if (c >= '0' && c <= '9') {
        token.kind = Token::Kind::Number;
        uint64_t value = 0;
        size_t start = pos;
        int base = 10;
        if (c == '0' && (peekAt(pos + 1) == 'x' || peekAt(pos + 1) == 'X')) {
            base = 16;
            pos += 2;
        } else if (c == '0') {
            // The leading 0 isn't skipped, so a lone "0" is read as an octal number with one digit
            // and gives 0.
            base = 8;
        }
        size_t digitsStart = pos;
        while (pos < text.size()) {
            int digit = HexDigit(text[pos]);
            if (digit < 0 || digit >= base) {
                // 8 and 9 get their own error, so that 018 isn't split into 01 and a stray 8.
                if (base == 8 && (text[pos] == '8' || text[pos] == '9'))
                    throw Error(where, "bad digit in octal number");
                break;
            }
            value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
            // Tested after every digit, so value is at most 32 bits wide before the next
            // multiplication and the 64-bit arithmetic can't overflow.
            if (value > 0xFFFFFFFFull)
                throw Error(where,
                            "number does not fit 32 bits: " + text.substr(start, pos - start + 1));
            ++pos;
        }
        if (base == 16 && pos == digitsStart)
            throw Error(where, "0x without hex digits");
        while (pos < text.size() &&
               (text[pos] == 'l' || text[pos] == 'L' || text[pos] == 'u' || text[pos] == 'U')) {
            if (text[pos] == 'l' || text[pos] == 'L')
                token.isLong = true;
            ++pos;
        }
        // Catches a letter, digit or underscore stuck to the number, such as 12ab, which would
        // otherwise become the number 12 and a name.
        if (pos < text.size() && IsIdentifierChar(text[pos]))
            throw Error(where, "malformed number: " + text.substr(start, pos - start + 1));
        // Numbers in the upper half of the range become negative: 0xFFFFFFFF is stored as -1, the
        // form that Value uses too.
        token.value = Wrap32(value);
        return token;
    }
    if (IsIdentifierStart(c)) {
        token.kind = Token::Kind::Identifier;
        size_t start = pos;
        while (pos < text.size() && IsIdentifierChar(text[pos]))
            ++pos;
        token.text = text.substr(start, pos - start);
        return token;
    }
    // Tried before the single characters, because "<<" would otherwise come out as two "<" tokens.
    static const char* const kTwoCharacter[] = {"<<", ">>", "<=", ">=", "==", "!=", "&&", "||"};
    for (const char* op : kTwoCharacter) {
        if (c == op[0] && peekAt(pos + 1) == op[1]) {
            token.kind = Token::Kind::Punct;
            token.text = op;
            pos += 2;
            return token;
        }
    }
    if (std::string_view(",|+-*/%&^~()!{}<>=").find(c) != std::string_view::npos) {
        token.kind = Token::Kind::Punct;
        token.text = std::string(1, c);
        ++pos;
        return token;
    }
    throw Error(where, std::string("unexpected character '") + c + "'");
}

} // namespace

// The reading state of one open file. Frames are held by pointer, so a reference to one stays
// valid while an #include pushes another. conditionDepth is the number of #if blocks already open
// when the file was entered; the file may neither close those nor leave more open at its end.
// atLineStart holds until something other than white space or a comment is met, and is set again
// by a newline.
struct Lexer::Frame
{
    fs::path path;
    fs::path folder;
    std::string text;
    size_t pos = 0;
    int line = 1;
    bool directivesOnly = false;
    bool atLineStart = true;
    size_t conditionDepth = 0;
};

// Splits a macro body or an #if expression, giving all tokens the one location passed in. Comments
// must already be gone, as LexToken doesn't know them; ScanFromFrames strips them while it
// collects a directive line.
std::vector<Token> Tokenize(const std::string& text, const Location& where)
{
    std::vector<Token> tokens;
    size_t pos = 0;
    while (pos < text.size()) {
        if (IsSpace(text[pos]) || text[pos] == '\n') {
            ++pos;
            continue;
        }
        tokens.push_back(LexToken(text, pos, where));
    }
    return tokens;
}

TokenList::TokenList(std::vector<Token> tokens, Location end) : m_tokens(std::move(tokens))
{
    m_end.where = std::move(end);
}

// Past the last token this keeps returning the end token, as Next does, so a parser may look ahead
// or read on without checking a count.
const Token& TokenList::Peek()
{
    return m_next < m_tokens.size() ? m_tokens[m_next] : m_end;
}

Token TokenList::Next()
{
    return m_next < m_tokens.size() ? m_tokens[m_next++] : m_end;
}

Lexer::Lexer(LexerOptions options) : m_options(std::move(options))
{
    // Bodies are stored as text and tokenized only when the macro is used, so a malformed one
    // raises its error at the place of use.
    for (const auto& [name, body] : m_options.defines)
        m_macros[name] = Macro{body, false, Location{"<command line>", 0}};
}

// Defined here because destroying the frames needs the complete Frame type, which only this file
// has.
Lexer::~Lexer() = default;

void Lexer::OpenFile(const fs::path& script)
{
    bool ok = false;
    std::string text = ReadWholeFile(script, ok);
    if (!ok)
        throw Error(Location{}, "cannot read " + script.string());
    PushFrame(fs::absolute(script).lexically_normal(), std::move(text), false);
}

void Lexer::OpenText(const std::string& name, std::string text, const fs::path& baseDir)
{
    PushFrame(baseDir / name, std::move(text), false);
    // PushFrame records every path as a dependency, but this text was handed over in memory, so
    // its made-up path is taken off again. Files it includes are still recorded.
    m_dependencies.pop_back();
}

void Lexer::PushFrame(const fs::path& path, std::string text, bool directivesOnly)
{
    if (m_frames.size() >= kMaxIncludeDepth)
        throw Error(Location{path.string(), 0}, "includes nested too deeply");
    auto frame = std::make_unique<Frame>();
    frame->path = path;
    frame->folder = path.parent_path();
    frame->text = std::move(text);
    frame->directivesOnly = directivesOnly;
    // Must be taken on entry, before the file's own directives can add conditions.
    frame->conditionDepth = m_conditions.size();
    m_frames.push_back(std::move(frame));
    m_dependencies.push_back(path);
    // Gives the folder a value before the first token is scanned; after that, ScanFromFrames keeps
    // it up to date.
    if (m_lastFolder.empty())
        m_lastFolder = path.parent_path();
}

bool Lexer::Active() const
{
    return m_conditions.empty() || m_conditions.back().active;
}

// Delivers the next raw token, not yet macro-expanded, or false when every frame is used up. Each
// turn of the loop handles one piece of input and looks up the top frame again, because a
// directive may have pushed a new file and the end of a file pops one. When an included file ends,
// its parent continues at the newline after the #include.
bool Lexer::ScanFromFrames(Token& out)
{
    while (!m_frames.empty()) {
        Frame& f = *m_frames.back();
        const std::string& text = f.text;
        Location here{f.path.string(), f.line};
        if (f.pos >= text.size()) {
            if (m_conditions.size() > f.conditionDepth)
                throw Error(m_conditions.back().where, "#if without #endif");
            m_frames.pop_back();
            continue;
        }
        char c = text[f.pos];
        char next = f.pos + 1 < text.size() ? text[f.pos + 1] : '\0';
        if (c == '\n') {
            ++f.line;
            ++f.pos;
            f.atLineStart = true;
            continue;
        }
        if (IsSpace(c)) {
            ++f.pos;
            continue;
        }
        if (c == '/' && next == '/') {
            while (f.pos < text.size() && text[f.pos] != '\n')
                ++f.pos;
            continue;
        }
        if (c == '/' && next == '*') {
            size_t end = text.find("*/", f.pos + 2);
            if (end == std::string::npos)
                throw Error(here, "unterminated comment");
            // Newlines inside the comment have to be counted here, or later error locations would
            // be too low. atLineStart is left alone, so a directive may follow a comment at the
            // start of a line.
            for (size_t k = f.pos; k < end; ++k) {
                if (text[k] == '\n')
                    ++f.line;
            }
            f.pos = end + 2;
            continue;
        }
        // Collects the directive's logical line: continuations and block comments become a space,
        // so the words around them don't join, and a line comment ends it. The closing newline
        // stays unread for the main loop, which counts it and sets atLineStart. Errors use here,
        // the line of the '#', even if the directive runs over several lines.
        if (c == '#' && f.atLineStart) {
            ++f.pos;
            std::string line;
            while (f.pos < text.size() && text[f.pos] != '\n') {
                char ch = text[f.pos];
                if (ch == '\\' && f.pos + 1 < text.size() &&
                    (text[f.pos + 1] == '\n' ||
                     (text[f.pos + 1] == '\r' && f.pos + 2 < text.size() &&
                      text[f.pos + 2] == '\n'))) {
                    f.pos += text[f.pos + 1] == '\r' ? 3 : 2;
                    ++f.line;
                    line.push_back(' ');
                    continue;
                }
                if (ch == '/' && f.pos + 1 < text.size() && text[f.pos + 1] == '/') {
                    while (f.pos < text.size() && text[f.pos] != '\n')
                        ++f.pos;
                    break;
                }
                if (ch == '/' && f.pos + 1 < text.size() && text[f.pos + 1] == '*') {
                    size_t end = text.find("*/", f.pos + 2);
                    if (end == std::string::npos)
                        throw Error(here, "unterminated comment");
                    for (size_t k = f.pos; k < end; ++k) {
                        if (text[k] == '\n')
                            ++f.line;
                    }
                    f.pos = end + 2;
                    line.push_back(' ');
                    continue;
                }
                if (ch == '"') {
                    // Keep quoted text whole, so that "//" inside an include name stays.
                    line.push_back(ch);
                    ++f.pos;
                    while (f.pos < text.size() && text[f.pos] != '\n' && text[f.pos] != '"') {
                        if (text[f.pos] == '\\' && f.pos + 1 < text.size() &&
                            text[f.pos + 1] != '\n')
                            line.push_back(text[f.pos++]);
                        line.push_back(text[f.pos++]);
                    }
                    if (f.pos < text.size() && text[f.pos] == '"')
                        line.push_back(text[f.pos++]);
                    continue;
                }
                line.push_back(ch);
                ++f.pos;
            }
            HandleDirective(f, line, here);
            continue;
        }
        f.atLineStart = false;
        if (!Active() || f.directivesOnly) {
            // Skipped text and the C declarations of headers are passed over loosely.
            if (c == '"' || c == '\'') {
                ++f.pos;
                while (f.pos < text.size() && text[f.pos] != '\n' && text[f.pos] != c) {
                    if (text[f.pos] == '\\' && f.pos + 1 < text.size() && text[f.pos + 1] != '\n')
                        ++f.pos;
                    ++f.pos;
                }
                if (f.pos < text.size() && text[f.pos] == c)
                    ++f.pos;
            } else {
                ++f.pos;
            }
            continue;
        }
        out = LexToken(text, f.pos, here);
        // Tells which file's folder the latest scanned token came from. A Peek that scans moves it
        // too, while tokens out of a macro body leave it as it was.
        m_lastFolder = f.folder;
        return true;
    }
    return false;
}

void Lexer::HandleDirective(Frame& frame, const std::string& line, const Location& where)
{
    size_t pos = 0;
    while (pos < line.size() && IsSpace(line[pos]))
        ++pos;
    size_t nameStart = pos;
    while (pos < line.size() && IsIdentifierChar(line[pos]))
        ++pos;
    std::string name = line.substr(nameStart, pos - nameStart);
    std::string rest = line.substr(pos);
    auto trim = [](std::string s) {
        size_t first = 0;
        while (first < s.size() && IsSpace(s[first]))
            ++first;
        size_t last = s.size();
        while (last > first && IsSpace(s[last - 1]))
            --last;
        return s.substr(first, last - first);
    };
    auto firstIdentifier = [&](const std::string& text) {
        std::string t = trim(text);
        size_t end = 0;
        while (end < t.size() && IsIdentifierChar(t[end]))
            ++end;
        if (end == 0 || !IsIdentifierStart(t[0]))
            throw Error(where, "#" + name + " needs a name");
        return t.substr(0, end);
    };

    // Conditionals are handled before the test for skipped text further down, because nested #if
    // and #endif must be matched there as well.
    if (name == "if" || name == "ifdef" || name == "ifndef") {
        Condition condition;
        condition.where = where;
        condition.parentActive = Active();
        bool value = false;
        // Inside skipped text the expression isn't evaluated, so neither a malformed one nor a
        // missing name raises an error. The condition is still pushed, for its #endif to remove.
        if (condition.parentActive) {
            if (name == "if")
                value = EvaluateCondition(rest, where) != 0;
            else
                value = (m_macros.count(firstIdentifier(rest)) != 0) == (name == "ifdef");
        }
        condition.active = condition.parentActive && value;
        condition.taken = condition.active;
        m_conditions.push_back(condition);
        return;
    }
    if (name == "elif" || name == "else" || name == "endif") {
        // Comparing with the frame's own depth, not with zero, keeps an included file from closing
        // or switching an #if of the file that includes it.
        if (m_conditions.size() <= frame.conditionDepth)
            throw Error(where, "#" + name + " without #if");
        Condition& condition = m_conditions.back();
        if (name == "endif") {
            m_conditions.pop_back();
            return;
        }
        if (condition.seenElse)
            throw Error(where, "#" + name + " after #else");
        if (name == "else") {
            condition.seenElse = true;
            // taken records whether some branch has already been chosen. For #if 0, #elif 1,
            // #else, the #elif sets it and the #else therefore stays inactive.
            condition.active = condition.parentActive && !condition.taken;
            condition.taken = true;
            return;
        }
        bool value = false;
        // Once a branch has been taken, later #elif expressions are passed over unevaluated and
        // value stays false, which makes them inactive.
        if (condition.parentActive && !condition.taken)
            value = EvaluateCondition(rest, where) != 0;
        condition.active = value;
        condition.taken = condition.taken || value;
        return;
    }
    if (!Active())
        return;

    if (name.empty())
        return;
    if (name == "include") {
        Include(trim(rest), where);
        return;
    }
    if (name == "define") {
        std::string t = trim(rest);
        std::string macroName = firstIdentifier(t);
        Macro macro;
        macro.where = where;
        size_t after = macroName.size();
        // Only a parenthesis directly after the name makes a macro function-like: "A(x)" does,
        // while "A (1)" defines plain A with the body "(1)". Such macros are stored without
        // complaint, since headers may define them for C code, and #ifdef sees them; using one in
        // a script or an #if is the error. A second definition of a name replaces the first.
        if (after < t.size() && t[after] == '(') {
            macro.functionLike = true;
            size_t close = t.find(')', after);
            macro.body = close == std::string::npos ? std::string() : trim(t.substr(close + 1));
        } else {
            macro.body = trim(t.substr(after));
        }
        m_macros[macroName] = std::move(macro);
        return;
    }
    if (name == "undef") {
        m_macros.erase(firstIdentifier(rest));
        return;
    }
    if (name == "pragma") {
        // Works together with Include, which looks up the same path before it opens a file again.
        if (trim(rest) == "once")
            m_onceFiles.insert(frame.path);
        return;
    }
    if (name == "error")
        throw Error(where, "#error " + trim(rest));
    if (frame.directivesOnly)
        return; // #line, #warning and the like in a header: nothing a script needs
    throw Error(where, "unknown directive #" + name);
}

// Finds the file and pushes it as a frame; its text is scanned when control returns to
// ScanFromFrames. The quoted form tries the including file's folder before the include
// directories, the angle form only the latter. The argument isn't macro-expanded, so it must start
// with a quote or '<'.
void Lexer::Include(const std::string& argument, const Location& where)
{
    if (argument.size() < 2)
        throw Error(where, "#include needs a file name");
    char open = argument[0];
    char close = open == '"' ? '"' : open == '<' ? '>' : '\0';
    size_t end = close ? argument.find(close, 1) : std::string::npos;
    if (end == std::string::npos)
        throw Error(where, "#include needs \"file\" or <file>");
    std::string name = argument.substr(1, end - 1);

    std::vector<fs::path> candidates;
    if (open == '"' && !m_frames.empty())
        candidates.push_back(m_frames.back()->folder / name);
    for (const fs::path& dir : m_options.includeDirs)
        candidates.push_back(dir / name);
    for (const fs::path& candidate : candidates) {
        std::error_code error;
        if (!fs::is_regular_file(candidate, error))
            continue;
        fs::path path = fs::weakly_canonical(candidate, error);
        if (error)
            path = candidate;
        if (m_onceFiles.count(path))
            return;
        bool ok = false;
        std::string text = ReadWholeFile(path, ok);
        if (!ok)
            throw Error(where, "cannot read " + path.string());
        // The extension decides how a file is read: these C and C++ ones contribute only their
        // directives, any other is read as script text. The upper-case form makes "resource.h" and
        // "RESOURCE.H" alike.
        std::string extension = ToUpperAscii(path.extension().string());
        bool directivesOnly = extension == ".H" || extension == ".HH" || extension == ".HPP" ||
                              extension == ".HXX" || extension == ".C" || extension == ".CPP";
        PushFrame(path, std::move(text), directivesOnly);
        return;
    }
    // The platform headers that classic scripts include: their constants are built in.
    static const char* const kBuiltInHeaders[] = {"windows.h", "winres.h", "winresrc.h",
                                                  "winuser.h", "winver.h", "commctrl.h"};
    // Reached only when the search found nothing, so a real file of that name in an include
    // directory takes precedence.
    if (open == '<') {
        for (const char* header : kBuiltInHeaders) {
            if (EqualsNoCase(name, header))
                return;
        }
    }
    throw Error(where, "cannot find include file " + name);
}

int64_t Lexer::EvaluateCondition(const std::string& expression, const Location& where)
{
    std::vector<Token> raw = Tokenize(expression, where);
    std::vector<Token> tokens;
    for (size_t i = 0; i < raw.size(); ++i) {
        // Has to be settled before macros are expanded, or the name after defined would be
        // replaced by its body. With A defined as 3, "defined(A) && A > 2" becomes "1 && A > 2"
        // here and "1 && 3 > 2" after ExpandInto.
        if (raw[i].kind == Token::Kind::Identifier && raw[i].text == "defined") {
            size_t k = i + 1;
            bool parenthesised = k < raw.size() && raw[k].IsPunct("(");
            if (parenthesised)
                ++k;
            if (k >= raw.size() || raw[k].kind != Token::Kind::Identifier)
                throw Error(where, "defined needs a name");
            Token value;
            value.kind = Token::Kind::Number;
            value.value = m_macros.count(raw[k].text) ? 1 : 0;
            value.where = where;
            if (parenthesised) {
                ++k;
                if (k >= raw.size() || !raw[k].IsPunct(")"))
                    throw Error(where, "defined( without )");
            }
            tokens.push_back(value);
            // k is at the last token used, the name or the closing parenthesis, and the loop's
            // increment steps past it.
            i = k;
            continue;
        }
        tokens.push_back(raw[i]);
    }
    ExpandInto(tokens, true);
    TokenList list(std::move(tokens), where);
    Value value = ParseExpression(list, ExpressionMode::Condition);
    if (list.Peek().kind != Token::Kind::End)
        throw Error(where, "unexpected text after the #if expression");
    return value.value;
}

// Expands in passes, each replacing the macro names present by their bodies, until a pass changes
// nothing. With A as "B + 1" and B as 2, the passes give "B + 1", then "2 + 1", then no change. In
// a condition, a name that can't be expanded becomes 0, so ParseExpression gets numbers and
// operators only.
void Lexer::ExpandInto(std::vector<Token>& tokens, bool conditionContext)
{
    for (size_t guard = 0; guard < kMaxExpansionDepth; ++guard) {
        bool changed = false;
        std::vector<Token> out;
        for (Token& token : tokens) {
            if (token.kind != Token::Kind::Identifier) {
                out.push_back(std::move(token));
                continue;
            }
            auto found = m_macros.find(token.text);
            // A name that came out of its own expansion isn't expanded again, so "#define X X"
            // ends after one replacement and doesn't loop.
            bool inside = token.expandedFrom &&
                          std::find(token.expandedFrom->begin(), token.expandedFrom->end(),
                                    token.text) != token.expandedFrom->end();
            if (found == m_macros.end() || inside) {
                if (conditionContext) {
                    Token zero;
                    zero.kind = Token::Kind::Number;
                    zero.where = token.where;
                    out.push_back(zero);
                } else {
                    out.push_back(std::move(token));
                }
                continue;
            }
            if (found->second.functionLike)
                throw Error(token.where, "macro " + token.text +
                                             " takes arguments, which scripts "
                                             "do not support");
            // A fresh list is made because the old one is shared by all tokens of the body this
            // token came from.
            auto chain = std::make_shared<std::vector<std::string>>();
            if (token.expandedFrom)
                *chain = *token.expandedFrom;
            chain->push_back(token.text);
            for (Token& piece : Tokenize(found->second.body, token.where)) {
                piece.expandedFrom = chain;
                out.push_back(std::move(piece));
            }
            changed = true;
        }
        tokens = std::move(out);
        if (!changed)
            return;
    }
    throw Error(tokens.empty() ? Location{} : tokens.front().where, "macros nested too deeply");
}

// Ensures that the front of the queue is a final token. New text is scanned only when the queue is
// empty, so the rest of a macro body comes before whatever follows the macro in the file. A macro
// with an empty body adds nothing, and the loop moves on to the next token.
void Lexer::Fill()
{
    while (true) {
        if (m_queue.empty()) {
            Token token;
            if (!ScanFromFrames(token)) {
                token = Token{};
                token.where = Location{
                    m_dependencies.empty() ? std::string() : m_dependencies.front().string(), 0};
            }
            m_queue.push_back(std::move(token));
        }
        Token& front = m_queue.front();
        if (front.kind != Token::Kind::Identifier)
            return;
        auto found = m_macros.find(front.text);
        if (found == m_macros.end())
            return;
        if (front.expandedFrom && std::find(front.expandedFrom->begin(), front.expandedFrom->end(),
                                            front.text) != front.expandedFrom->end())
            return;
        if (found->second.functionLike)
            throw Error(front.where,
                        "macro " + front.text + " takes arguments, which scripts do not support");
        if (front.expandedFrom && front.expandedFrom->size() >= kMaxExpansionDepth)
            throw Error(front.where, "macros nested too deeply");
        auto chain = std::make_shared<std::vector<std::string>>();
        if (front.expandedFrom)
            *chain = *front.expandedFrom;
        chain->push_back(front.text);
        // Copied before pop_front destroys the token that front refers to. The pieces of the body
        // all carry this location, so errors point to where the macro is used, not where it is
        // defined.
        Location where = front.where;
        m_queue.pop_front();
        std::vector<Token> body = Tokenize(found->second.body, where);
        // Pushing to the front in reverse order leaves the body in its written order, ahead of
        // tokens already queued.
        for (auto piece = body.rbegin(); piece != body.rend(); ++piece) {
            piece->expandedFrom = chain;
            m_queue.push_front(std::move(*piece));
        }
    }
}

// The reference points into the queue, so it must not be kept across a call to Next.
const Token& Lexer::Peek()
{
    Fill();
    return m_queue.front();
}

Token Lexer::Next()
{
    Fill();
    Token token = std::move(m_queue.front());
    if (token.kind != Token::Kind::End)
        m_queue.pop_front();
    else
        m_queue.front() = token;
    // The end token was put back after the move above, so further calls return it again without
    // scanning.
    return token;
}

} // namespace rc
