/*
 * Parses a resource script into a list of encoded resources, looking one token ahead. The main
 * loop reads a name and a type, then calls the reader for that type, which consumes the rest of
 * the statement and passes finished bytes to a single function that refuses duplicates. Strings
 * are the exception: they are gathered over the whole script and encoded after the last statement.
 * The current language and the icon and cursor counters carry over between statements, so their
 * order matters. Syntax and range errors are thrown with a script location, and the first one ends
 * the run.
 */
#include "script.h"

#include "byte_writer.h"
#include "dialog.h"
#include "expression.h"
#include "image_files.h"
#include "menu.h"
#include "text.h"
#include "version_info.h"

#include <fstream>
#include <iterator>
#include <map>
#include <set>

namespace rc {

namespace fs = std::filesystem;

namespace {

// In force until the script's first LANGUAGE statement. It is packed as Language() packs its
// result: primary 9 and sub-language 1 give (1 << 10) | 9 = 0x0409.
constexpr uint16_t kDefaultLanguage = 0x0409;
// 256 MiB, compared with the file size before anything is read into memory.
constexpr uint64_t kMaxResourceFile = 256u * 1024 * 1024;

constexpr uint32_t kChildVisible = 0x40000000 | 0x10000000; // WS_CHILD | WS_VISIBLE
// Used only when a dialog has no STYLE statement; a given STYLE starts from 0 instead.
constexpr uint32_t kDefaultDialogStyle = 0x80000000u | 0x00800000 | 0x00080000;
// Joined to the default style when a dialog has a CAPTION but no STYLE.
constexpr uint32_t kCaptionStyle = 0x00C00000;

// Ordinals of the predefined control classes.
constexpr uint16_t kButton = 0x0080;
constexpr uint16_t kEdit = 0x0081;
constexpr uint16_t kStatic = 0x0082;
constexpr uint16_t kListBox = 0x0083;
constexpr uint16_t kScrollBar = 0x0084;
constexpr uint16_t kComboBox = 0x0085;

// How a short control statement begins. Required means a text and a comma before the id, None
// means the statement starts with the id, and Icon is like Required but also takes a bare name as
// its text and lets the width and height be left out.
enum class ControlText
{
    Required,
    None,
    Icon
};

// One row of the table that drives the short control statements. Control() reads the syntax choice
// from text and the rest of the item from the other fields, so a new statement of the same shape
// needs only a new row.
struct ControlKind
{
    const char* keyword;
    uint16_t windowClass;
    uint32_t defaultStyle;
    ControlText text;
};

// The short control statements, each a predefined class with a default style on top of
// WS_CHILD | WS_VISIBLE; the style a statement gives is added to it (NOT removes bits).
const ControlKind kControlKinds[] = {
    {"LTEXT", kStatic, 0x0000 | 0x00020000, ControlText::Required},
    {"RTEXT", kStatic, 0x0002 | 0x00020000, ControlText::Required},
    {"CTEXT", kStatic, 0x0001 | 0x00020000, ControlText::Required},
    {"PUSHBUTTON", kButton, 0x0000 | 0x00010000, ControlText::Required},
    {"DEFPUSHBUTTON", kButton, 0x0001 | 0x00010000, ControlText::Required},
    {"CHECKBOX", kButton, 0x0002 | 0x00010000, ControlText::Required},
    {"AUTOCHECKBOX", kButton, 0x0003 | 0x00010000, ControlText::Required},
    {"RADIOBUTTON", kButton, 0x0004, ControlText::Required},
    {"STATE3", kButton, 0x0005 | 0x00010000, ControlText::Required},
    {"AUTO3STATE", kButton, 0x0006 | 0x00010000, ControlText::Required},
    {"GROUPBOX", kButton, 0x0007, ControlText::Required},
    {"AUTORADIOBUTTON", kButton, 0x0009, ControlText::Required},
    {"EDITTEXT", kEdit, 0x0000 | 0x00800000 | 0x00010000, ControlText::None},
    {"LISTBOX", kListBox, 0x0001 | 0x00800000, ControlText::None},
    {"SCROLLBAR", kScrollBar, 0x0000, ControlText::None},
    {"COMBOBOX", kComboBox, 0x0001 | 0x00010000, ControlText::None},
    {"ICON", kStatic, 0x0003, ControlText::Icon},
};

// Maps a class name written in a CONTROL statement to its predefined ordinal; names outside the
// table are stored as text.
struct ClassName
{
    const char* name;
    uint16_t ordinal;
};

const ClassName kClassNames[] = {{"BUTTON", kButton},       {"EDIT", kEdit},
                                 {"STATIC", kStatic},       {"LISTBOX", kListBox},
                                 {"SCROLLBAR", kScrollBar}, {"COMBOBOX", kComboBox}};

// Keywords reach the parser as plain identifiers and are compared without regard to case. A quoted
// string has another token kind, so "MENU" in quotes does not match the keyword.
bool IsKeyword(const Token& token, const char* keyword)
{
    return token.kind == Token::Kind::Identifier && EqualsNoCase(token.text, keyword);
}

// BEGIN and '{' are interchangeable, as are END and '}' below; nothing checks that the closing
// form matches the opening one.
bool IsBegin(const Token& token)
{
    return IsKeyword(token, "BEGIN") || token.IsPunct("{");
}

bool IsEnd(const Token& token)
{
    return IsKeyword(token, "END") || token.IsPunct("}");
}

// Names a token for error messages. Identifiers and punctuation are quoted as written, while
// numbers and strings are named by kind only.
std::string Describe(const Token& token)
{
    switch (token.kind) {
    case Token::Kind::End:
        return "the end of the script";
    case Token::Kind::Number:
        return "a number";
    case Token::Kind::String:
        return "a string";
    default:
        return "'" + token.text + "'";
    }
}

// Recursive descent over the lexer's tokens. An instance is good for one Run(), which moves the
// collected resources out. The readers for bodies are entered after the type keyword has been
// consumed and leave the lexer just past the closing END.
class ScriptParser
{
  public:
    explicit ScriptParser(Lexer& lexer) : m_lexer(lexer) {}

    CompileResult Run();

  private:
    // The location serves twice: it tells where a string was first defined when an id is repeated,
    // and it stands for the whole block when the block is added.
    struct StringEntry
    {
        std::u16string text;
        Location where;
    };

    const Token& Peek() { return m_lexer.Peek(); }
    Token Next() { return m_lexer.Next(); }
    // Reports at the given token, which is often an earlier one than the lexer's current position.
    // Being noreturn, it lets callers use it as the last statement of a function with a result.
    [[noreturn]] void Fail(const Token& at, const std::string& message)
    {
        throw Error(at.where, message);
    }

    // Consumes the next token whether or not it matches; a mismatch throws, so the consumed token
    // is not missed.
    void Expect(const char* punct)
    {
        Token token = Next();
        if (!token.IsPunct(punct))
            Fail(token, std::string("expected '") + punct + "', found " + Describe(token));
    }
    // Consumes the token only on a match, which makes it the test for optional commas and the
    // fields that follow them.
    bool Accept(const char* punct)
    {
        if (!Peek().IsPunct(punct))
            return false;
        Next();
        return true;
    }
    void ExpectBegin()
    {
        Token token = Next();
        if (!IsBegin(token))
            Fail(token, "expected BEGIN, found " + Describe(token));
    }
    Token ExpectString(const char* what)
    {
        Token token = Next();
        if (token.kind != Token::Kind::String)
            Fail(token, std::string("expected ") + what + " in quotes, found " + Describe(token));
        return token;
    }

    // Checks that an expression can start here before parsing it, so that the message can name
    // what was expected instead of reporting a general expression error.
    int64_t Number(const char* what)
    {
        const Token& at = Peek();
        if (!StartsExpression(at))
            Fail(at, std::string("expected ") + what + ", found " + Describe(at));
        return ParseExpression(m_lexer, ExpressionMode::Script).value;
    }
    // Reads a value for an unsigned 16-bit field and refuses one that does not fit, so 65535
    // passes and 65536 or -1 throws. The location is taken first because parsing the expression
    // consumes its tokens.
    uint16_t Word(const char* what, int64_t low = 0)
    {
        Location where = Peek().where;
        int64_t value = Number(what);
        if (value < low || value > 0xFFFF)
            throw Error(where, std::string(what) + " out of range: " + std::to_string(value));
        return static_cast<uint16_t>(value);
    }
    // The signed counterpart of Word(), for coordinates and sizes: -32768 to 32767.
    int16_t Short(const char* what)
    {
        Location where = Peek().where;
        int64_t value = Number(what);
        if (value < -32768 || value > 32767)
            throw Error(where, std::string(what) + " out of range: " + std::to_string(value));
        return static_cast<int16_t>(value);
    }
    // Keeps the low 32 bits without a range check, so -1 becomes 0xFFFFFFFF, a common way to write
    // a control id.
    uint32_t Dword(const char* what) { return static_cast<uint32_t>(Number(what)); }

    // Converts a token's UTF-8 bytes and reports invalid ones at that token.
    std::u16string Utf16(const Token& token)
    {
        auto text = Utf8ToUtf16(token.text);
        if (!text)
            Fail(token, "string is not valid UTF-8");
        return *text;
    }

    // Operands joined by '|', each adding its bits, or removing them after NOT.
    uint32_t StyleList(uint32_t start)
    {
        // The start value holds the defaults that NOT can take away. From 0x50000000, "NOT
        // 0x10000000 | 0x1" first clears a bit, giving 0x40000000, and then sets one, giving
        // 0x40000001.
        uint32_t value = start;
        do {
            bool remove = false;
            if (IsKeyword(Peek(), "NOT")) {
                Next();
                remove = true;
            }
            if (!StartsExpression(Peek()))
                Fail(Peek(), "expected a style, found " + Describe(Peek()));
            // One operand is read at a time and the loop condition consumes the '|', so that NOT
            // reaches only the operand after it.
            uint32_t bits =
                static_cast<uint32_t>(ParseBitOperand(m_lexer, ExpressionMode::Script).value);
            // Operands apply from left to right, so a bit that is removed and named again later
            // ends up set.
            value = remove ? value & ~bits : value | bits;
        } while (Accept("|"));
        return value;
    }

    ResourceId NameOrId(const char* what);
    uint16_t Language();
    void SkipMemoryOptions();
    bool CommonOption(uint16_t& language);
    std::vector<uint8_t> ReadFile(const Token& name);
    // Every resource goes through here, whichever reader made it, which is what makes the
    // duplicate check cover the whole script.
    void Add(ResourceId type, ResourceId name, uint16_t language, std::vector<uint8_t> data,
             const Location& where);

    void StringTable();
    void Dialog(const ResourceId& name, const Location& where);
    DialogItem Control(const Token& keyword);
    void Menu(const ResourceId& name, bool extended, const Location& where);
    std::vector<MenuItem> MenuItems(bool extended);
    void Accelerators(const ResourceId& name, const Location& where);
    void Icon(const ResourceId& name, IconKind kind, const Location& where);
    void VersionInfo(const ResourceId& name, const Location& where);
    std::vector<VersionNode> VersionBlock();
    void DialogInit(const ResourceId& name, const Location& where);
    void ToolBar(const ResourceId& name, const Location& where);
    void Data(const ResourceId& type, const ResourceId& name, const Location& where);
    void FinishStringTables();

    Lexer& m_lexer;
    uint16_t m_language = kDefaultLanguage;
    std::vector<Resource> m_resources;
    // Keys already added, as (type, name, language); the same name may be reused under another
    // type or language.
    std::set<std::tuple<ResourceId, ResourceId, uint16_t>> m_defined;
    // Collects the strings of all the STRINGTABLE statements, since ids of one 16-string block may
    // be spread over several of them.
    std::map<std::pair<uint16_t, uint16_t>, StringEntry> m_strings; // (language, id)
    // Next id for a single icon image. It runs on across the whole script, because the images of
    // different groups share one set of numbered resources of the icon type.
    uint16_t m_nextIconId = 1;
    uint16_t m_nextCursorId = 1;
    // Files read by ReadFile(), such as bitmaps and icons. The lexer does not know of them, so
    // Run() appends them to its own list of dependencies.
    std::vector<fs::path> m_files;
};

// Reads a name or number in one of three forms: a quoted string, a bare identifier, or a numeric
// expression. Names are put in upper case, so that ones differing only in ASCII case compare equal
// in the duplicate check.
ResourceId ScriptParser::NameOrId(const char* what)
{
    const Token& token = Peek();
    if (token.kind == Token::Kind::String) {
        Token name = Next();
        if (name.text.empty())
            Fail(name, std::string("empty ") + what);
        if (name.text[0] == '#') {
            // "#123" names the number 123.
            std::string digits = name.text.substr(1);
            // At most five digits reach std::stoul, so it cannot overflow, and the last test then
            // narrows the range: "#65535" is accepted, while "#65536" and a lone "#" are refused.
            if (digits.empty() || digits.size() > 5 ||
                digits.find_first_not_of("0123456789") != std::string::npos ||
                std::stoul(digits) > 0xFFFF)
                Fail(name, "bad numbered name " + name.text);
            return ResourceId::Number(static_cast<uint16_t>(std::stoul(digits)));
        }
        return ResourceId::Name(ToUpperAscii(name.text));
    }
    // An identifier that is a built-in constant is not a name; it falls through and is read as the
    // start of a number.
    if (token.kind == Token::Kind::Identifier && !BuiltinConstant(token.text))
        return ResourceId::Name(ToUpperAscii(Next().text));
    return ResourceId::Number(Word(what));
}

// Reads "primary, sub" and packs them into one word, the sub-language in the upper 6 bits and the
// primary language in the lower 10. For example, 7 and 2 give (2 << 10) | 7 = 0x0807.
uint16_t ScriptParser::Language()
{
    Location where = Peek().where;
    int64_t primary = Number("a primary language");
    Expect(",");
    int64_t sub = Number("a sub-language");
    // These limits are the widths of the two bit fields; a larger primary value would spill into
    // the sub-language.
    if (primary < 0 || primary > 0x3FF || sub < 0 || sub > 0x3F)
        throw Error(where, "language out of range");
    return static_cast<uint16_t>((sub << 10) | primary);
}

// Reads past the old memory attributes, in any order and number, and drops them. The first
// identifier that is not one of them stays in the lexer for the caller.
void ScriptParser::SkipMemoryOptions()
{
    static const char* const kOptions[] = {"DISCARDABLE", "MOVEABLE", "FIXED",
                                           "PURE",        "IMPURE",   "PRELOAD",
                                           "LOADONCALL",  "SHARED",   "NONSHARED"};
    while (Peek().kind == Token::Kind::Identifier) {
        bool known = false;
        for (const char* option : kOptions)
            known = known || IsKeyword(Peek(), option);
        if (!known)
            return;
        Next();
    }
}

// Reads one optional statement that may stand between a resource's type and its body. It returns
// true when it consumed something, so callers repeat it until it returns false; with several
// LANGUAGE statements the last one wins. Callers pass a local copy of the language, which keeps
// the script-wide one unchanged.
bool ScriptParser::CommonOption(uint16_t& language)
{
    if (IsKeyword(Peek(), "LANGUAGE")) {
        Next();
        language = Language();
        return true;
    }
    if (IsKeyword(Peek(), "CHARACTERISTICS") || IsKeyword(Peek(), "VERSION")) {
        Next();
        Dword("a number"); // kept by classic tools for their own use; nothing reads it
        return true;
    }
    return false;
}

// Finds a file named in the script and returns its bytes. A relative name is tried first in the
// folder of the file it was written in, then in the include folders in their given order, and the
// first regular file found is used.
std::vector<uint8_t> ScriptParser::ReadFile(const Token& name)
{
    fs::path given(name.text);
    std::vector<fs::path> candidates;
    if (given.is_absolute()) {
        candidates.push_back(given);
    } else {
        candidates.push_back(m_lexer.CurrentFolder() / given);
        for (const fs::path& dir : m_lexer.IncludeDirs())
            candidates.push_back(dir / given);
    }
    for (const fs::path& candidate : candidates) {
        std::error_code error;
        // The overload with an error code does not throw, so a missing folder or file just moves
        // the search on to the next candidate.
        if (!fs::is_regular_file(candidate, error))
            continue;
        uintmax_t size = fs::file_size(candidate, error);
        if (error || size > kMaxResourceFile)
            Fail(name, "resource file too large: " + candidate.string());
        std::ifstream in(candidate, std::ios::binary);
        if (!in)
            Fail(name, "cannot read " + candidate.string());
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
        // Stored as an absolute, normalized path, so the dependency list does not depend on how
        // the script spelled the name.
        m_files.push_back(fs::absolute(candidate).lexically_normal());
        return bytes;
    }
    Fail(name, "cannot find resource file " + name.text);
}

void ScriptParser::Add(ResourceId type, ResourceId name, uint16_t language,
                       std::vector<uint8_t> data, const Location& where)
{
    // The set copies type and name here, which must happen before they are moved into the resource
    // below.
    if (!m_defined.emplace(type, name, language).second)
        throw Error(where, "resource " + name.Describe() + " of type " + type.Describe() +
                               " defined twice for one language");
    // Keeps the size of a resource within 32 bits.
    if (data.size() > 0xFFFFFFF0u)
        throw Error(where, "resource too large");
    m_resources.push_back(
        Resource{std::move(type), std::move(name), language, std::move(data), where});
}

// Handles one statement per turn. LANGUAGE and STRINGTABLE have no name in front, so they are
// tested before a name is read; in all other statements the name comes first and the type second.
CompileResult ScriptParser::Run()
{
    while (Peek().kind != Token::Kind::End) {
        // A copy, because its location is reported for the whole resource after the lexer has
        // moved on.
        Token first = Peek();
        if (IsKeyword(first, "LANGUAGE")) {
            Next();
            // Changes the script-wide language, which applies to the statements that follow and
            // not to resources already added.
            m_language = Language();
            continue;
        }
        if (IsKeyword(first, "STRINGTABLE")) {
            Next();
            StringTable();
            continue;
        }
        ResourceId name = NameOrId("resource name");
        Token kind = Next();
        if (kind.kind == Token::Kind::End)
            Fail(kind, "resource " + name.Describe() + " without a type");
        if (IsKeyword(kind, "DIALOGEX")) {
            Dialog(name, first.where);
        } else if (IsKeyword(kind, "DIALOG")) {
            // Refused outright instead of being read as DIALOGEX, so the script has to say which
            // layout it means.
            Fail(kind, "write dialogs as DIALOGEX: templates use the extended layout");
        } else if (IsKeyword(kind, "MENU")) {
            Menu(name, false, first.where);
        } else if (IsKeyword(kind, "MENUEX")) {
            Menu(name, true, first.where);
        } else if (IsKeyword(kind, "ACCELERATORS")) {
            Accelerators(name, first.where);
        } else if (IsKeyword(kind, "BITMAP")) {
            SkipMemoryOptions();
            Token file = ExpectString("a bitmap file name");
            std::vector<uint8_t> bytes;
            try {
                // A FormatError is turned into an Error at the file name's token, so the message
                // points into the script as well as naming the file.
                bytes = BitmapResource(ReadFile(file));
            } catch (const FormatError& error) {
                Fail(file, file.text + ": " + error.what());
            }
            Add(ResourceId::Number(type::kBitmap), name, m_language, std::move(bytes), first.where);
        } else if (IsKeyword(kind, "ICON")) {
            Icon(name, IconKind::Icon, first.where);
        } else if (IsKeyword(kind, "CURSOR")) {
            Icon(name, IconKind::Cursor, first.where);
        } else if (IsKeyword(kind, "VERSIONINFO")) {
            VersionInfo(name, first.where);
        } else if (IsKeyword(kind, "DLGINIT")) {
            DialogInit(name, first.where);
        } else if (IsKeyword(kind, "TOOLBAR")) {
            ToolBar(name, first.where);
        } else if (IsKeyword(kind, "RCDATA")) {
            Data(ResourceId::Number(type::kRcData), name, first.where);
        } else if (kind.kind == Token::Kind::Identifier) {
            // An identifier that matched no keyword above is a custom type name, so a misspelled
            // keyword followed by a valid body compiles as custom data.
            Data(ResourceId::Name(ToUpperAscii(kind.text)), name, first.where);
        } else if (kind.kind == Token::Kind::String) {
            if (kind.text.empty())
                Fail(kind, "empty resource type");
            Data(ResourceId::Name(ToUpperAscii(kind.text)), name, first.where);
        } else if (kind.kind == Token::Kind::Number) {
            // Only a single number token is taken as a type here, not an expression, and 0 is
            // refused. The body is then read as raw data even if the number is that of a known
            // type.
            if (kind.value < 1 || kind.value > 0xFFFF)
                Fail(kind, "resource type out of range");
            Data(ResourceId::Number(static_cast<uint16_t>(kind.value)), name, first.where);
        } else {
            Fail(kind, "expected a resource type, found " + Describe(kind));
        }
    }
    // Blocks can be built only now, when no later STRINGTABLE can add to them.
    FinishStringTables();
    CompileResult result;
    result.resources = std::move(m_resources);
    result.dependencies = m_lexer.Dependencies();
    // The lexer supplies the script and its headers; the files pulled in by resources follow them.
    result.dependencies.insert(result.dependencies.end(), m_files.begin(), m_files.end());
    return result;
}

// Reads "id, text" pairs into m_strings without encoding them. The language holds for the whole
// table, from its own LANGUAGE statement if it has one.
void ScriptParser::StringTable()
{
    SkipMemoryOptions();
    uint16_t language = m_language;
    while (CommonOption(language)) {
    }
    ExpectBegin();
    while (!IsEnd(Peek())) {
        // Checked first so that a table cut short is reported as such and not as a missing string
        // id.
        if (Peek().kind == Token::Kind::End)
            Fail(Peek(), "STRINGTABLE without END");
        Location where = Peek().where;
        uint16_t id = Word("string id");
        // The comma between id and text is optional.
        Accept(",");
        Token text = ExpectString("the text");
        std::u16string units = Utf16(text);
        // The length is stored in a 16-bit count of UTF-16 units, so it is checked after
        // conversion and not on the UTF-8 bytes.
        if (units.size() > 0xFFFF)
            Fail(text, "string longer than 65535 characters");
        // On a repeated id nothing is inserted and entry points at the earlier string, whose line
        // goes into the message.
        auto [entry, added] =
            m_strings.emplace(std::make_pair(language, id), StringEntry{std::move(units), where});
        if (!added)
            throw Error(where, "string " + std::to_string(id) + " defined twice (first at line " +
                                   std::to_string(entry->second.where.line) + ")");
    }
    Next();
}

void ScriptParser::FinishStringTables()
{
    // Strings travel in blocks of 16: block b holds ids 16(b-1) .. 16(b-1)+15, each a 16-bit
    // count of UTF-16 units and the units, no terminator; an absent string has count 0.
    std::map<std::pair<uint16_t, uint16_t>, std::vector<const StringEntry*>> blocks;
    for (const auto& [key, entry] : m_strings) {
        // Id 20 goes to block 20 / 16 + 1 = 2, slot 20 % 16 = 4. Blocks start at 1, so id 0 is
        // slot 0 of block 1.
        auto& block = blocks[{key.first, static_cast<uint16_t>(key.second / 16 + 1)}];
        // Creates 16 empty slots the first time and changes nothing after that, so slots already
        // filled survive.
        block.resize(16, nullptr);
        // The pointers stay valid because m_strings is not changed while the blocks are in use.
        block[key.second % 16] = &entry;
    }
    for (const auto& [key, entries] : blocks) {
        ByteWriter out;
        Location where;
        for (const StringEntry* entry : entries) {
            if (entry == nullptr) {
                out.U16(0);
                continue;
            }
            // A block has no statement of its own, so it takes the location of its first present
            // string. One exists, since a block is created only for a string.
            if (where.file.empty())
                where = entry->where;
            out.U16(static_cast<uint32_t>(entry->text.size()));
            out.Utf16(entry->text, false);
        }
        // The block number becomes the resource name. A raw resource of the string type with the
        // same number and language would be reported as a duplicate here.
        Add(ResourceId::Number(type::kString), ResourceId::Number(key.second), key.first,
            out.Take(), where);
    }
}

// Reads the position and size, then option statements in any order until BEGIN, then one control
// per turn until END. The style is settled only after all the options, because it depends on which
// of them were present.
void ScriptParser::Dialog(const ResourceId& name, const Location& where)
{
    SkipMemoryOptions();
    DialogTemplate dialog;
    dialog.x = Short("x");
    Expect(",");
    dialog.y = Short("y");
    Expect(",");
    dialog.cx = Short("width");
    Expect(",");
    dialog.cy = Short("height");
    if (Accept(","))
        dialog.helpId = Dword("help id");

    uint16_t language = m_language;
    bool styleGiven = false;
    bool captionGiven = false;
    bool fontGiven = false;
    while (!IsBegin(Peek())) {
        Token option = Next();
        if (IsKeyword(option, "STYLE")) {
            // Starts from 0, so a given STYLE replaces the defaults instead of adding to them.
            dialog.style = StyleList(0);
            styleGiven = true;
        } else if (IsKeyword(option, "EXSTYLE")) {
            dialog.exStyle = StyleList(0);
        } else if (IsKeyword(option, "CAPTION")) {
            dialog.title = Utf16(ExpectString("the caption"));
            captionGiven = true;
        } else if (IsKeyword(option, "FONT")) {
            dialog.pointSize = Word("point size");
            Expect(",");
            dialog.typeface = Utf16(ExpectString("the typeface"));
            // Weight, italic and character set are nested because each can be given only after the
            // one before it.
            if (Accept(",")) {
                dialog.weight = Word("weight");
                if (Accept(",")) {
                    dialog.italic = Number("italic flag") != 0;
                    if (Accept(","))
                        dialog.charset = static_cast<uint8_t>(Word("character set"));
                }
            }
            fontGiven = true;
        } else if (IsKeyword(option, "MENU")) {
            // Kept for the error below, since NameOrId() consumes the token.
            Token at = Peek();
            ResourceId menu = NameOrId("menu name");
            if (menu.IsName()) {
                auto text = Utf8ToUtf16(menu.name);
                if (!text)
                    Fail(at, "menu name is not valid UTF-8");
                dialog.menu = NameOrOrdinal::Text(*text);
            } else {
                dialog.menu = NameOrOrdinal::Ordinal(menu.number);
            }
        } else if (IsKeyword(option, "CLASS")) {
            if (Peek().kind == Token::Kind::String)
                dialog.windowClass = NameOrOrdinal::Text(Utf16(Next()));
            else
                dialog.windowClass = NameOrOrdinal::Ordinal(Word("class ordinal"));
        } else if (IsKeyword(option, "LANGUAGE")) {
            language = Language();
        } else if (IsKeyword(option, "CHARACTERISTICS") || IsKeyword(option, "VERSION")) {
            Dword("a number");
        } else {
            Fail(option, "unknown dialog statement " + Describe(option));
        }
    }
    // A caption needs its style bits to show, but they are supplied only along with the default
    // style; an explicit STYLE keeps the caption bits as the script wrote them.
    if (!styleGiven) {
        dialog.style = kDefaultDialogStyle;
        if (captionGiven)
            dialog.style |= kCaptionStyle;
    }
    // The style bit announces that the template carries font fields, so the two must agree: FONT
    // sets the bit, and the bit without FONT is an error because there would be no font to write.
    if (fontGiven)
        dialog.style |= kDialogSetFont;
    else if (dialog.style & kDialogSetFont)
        throw Error(where, "DS_SETFONT without a FONT statement");

    ExpectBegin();
    while (!IsEnd(Peek())) {
        Token keyword = Next();
        if (keyword.kind != Token::Kind::Identifier)
            Fail(keyword, "expected a control, found " + Describe(keyword));
        dialog.items.push_back(Control(keyword));
    }
    Next();
    // The encoder reports a length it cannot store without knowing the script, so the location is
    // added here.
    try {
        Add(ResourceId::Number(type::kDialog), name, language, EncodeDialog(dialog), where);
    } catch (const std::length_error& error) {
        throw Error(where, error.what());
    }
}

// Reads one control whose keyword is already consumed. The short statements take class and default
// style from kControlKinds and end with the style; CONTROL spells out its class and has the style
// before the rectangle. The lambdas hold the parts that the two forms share or that vary by kind,
// and the last two write directly into item.
DialogItem ScriptParser::Control(const Token& keyword)
{
    DialogItem item;
    const ControlKind* kind = nullptr;
    for (const ControlKind& candidate : kControlKinds) {
        if (IsKeyword(keyword, candidate.keyword))
            kind = &candidate;
    }
    bool generic = IsKeyword(keyword, "CONTROL");
    if (!kind && !generic)
        Fail(keyword, "unknown control " + Describe(keyword));

    // Returns a quoted text, a name or an ordinal. Only ICON accepts a bare identifier, which is
    // put in upper case as resource names are; for the others it has to be part of a number.
    auto controlText = [&](bool iconName) {
        const Token& token = Peek();
        if (token.kind == Token::Kind::String)
            return NameOrOrdinal::Text(Utf16(Next()));
        if (iconName && token.kind == Token::Kind::Identifier && !BuiltinConstant(token.text)) {
            auto name = Utf8ToUtf16(ToUpperAscii(Next().text));
            return NameOrOrdinal::Text(*name);
        }
        return NameOrOrdinal::Ordinal(Word("control text ordinal"));
    };
    auto rectangle = [&](bool sizeOptional) {
        item.x = Short("x");
        Expect(",");
        item.y = Short("y");
        // For ICON, no comma after y means that the size was left out and stays at the item's
        // default. A comma there commits the statement to both width and height.
        if (sizeOptional && !Peek().IsPunct(","))
            return;
        if (sizeOptional) {
            // ICON's width and height may be left out; a style cannot follow without them.
            Next();
            item.cx = Short("width");
        } else {
            Expect(",");
            item.cx = Short("width");
        }
        Expect(",");
        item.cy = Short("height");
    };
    // Optional style, extended style and help id, each reachable only through the one before it.
    auto tail = [&](uint32_t defaultStyle) {
        item.style = defaultStyle;
        if (Accept(",")) {
            // Starting from the defaults lets NOT remove one of them, for example the tab stop of
            // a push button; with no style given they stand unchanged.
            item.style = StyleList(defaultStyle);
            if (Accept(",")) {
                item.exStyle = StyleList(0);
                if (Accept(","))
                    item.helpId = Dword("help id");
            }
        }
    };

    if (generic) {
        item.title = controlText(false);
        Expect(",");
        item.id = Dword("control id");
        Expect(",");
        Token windowClass = Next();
        // A known class is stored as its ordinal whether quoted or not. Any other class must be in
        // quotes, so that a misspelled bare name is an error and not a new class.
        if (windowClass.kind == Token::Kind::String ||
            windowClass.kind == Token::Kind::Identifier) {
            bool found = false;
            for (const ClassName& known : kClassNames) {
                if (EqualsNoCase(windowClass.text, known.name)) {
                    item.windowClass = NameOrOrdinal::Ordinal(known.ordinal);
                    found = true;
                }
            }
            if (!found && windowClass.kind == Token::Kind::Identifier)
                Fail(windowClass, "unknown control class " + windowClass.text +
                                      "; write other classes in quotes");
            if (!found)
                item.windowClass = NameOrOrdinal::Text(Utf16(windowClass));
        } else {
            Fail(windowClass, "expected a control class, found " + Describe(windowClass));
        }
        Expect(",");
        // A CONTROL gets only the child and visible bits by default; unlike the short statements
        // it has no class-specific ones.
        item.style = StyleList(kChildVisible);
        Expect(",");
        rectangle(false);
        if (Accept(",")) {
            item.exStyle = StyleList(0);
            if (Accept(","))
                item.helpId = Dword("help id");
        }
        return item;
    }

    // kind is not null from here on: an unknown keyword has thrown and the generic form has
    // returned.
    item.windowClass = NameOrOrdinal::Ordinal(kind->windowClass);
    // Kinds without a text, such as EDITTEXT, start straight with the control id.
    if (kind->text != ControlText::None) {
        item.title = controlText(kind->text == ControlText::Icon);
        Expect(",");
    }
    item.id = Dword("control id");
    Expect(",");
    rectangle(kind->text == ControlText::Icon);
    tail(kChildVisible | kind->defaultStyle);
    return item;
}

// Reads a MENU or MENUEX body through the same item reader and then picks the matching encoder.
void ScriptParser::Menu(const ResourceId& name, bool extended, const Location& where)
{
    SkipMemoryOptions();
    uint16_t language = m_language;
    while (CommonOption(language)) {
    }
    std::vector<MenuItem> items = MenuItems(extended);
    // Each level is closed by a mark on its last item, so a menu without items could not be
    // closed.
    if (items.empty())
        throw Error(where, "empty menu");
    try {
        // EncodeMenu() throws out_of_range for an id above 16 bits, which the handler turns into a
        // script error.
        Add(ResourceId::Number(type::kMenu), name, language,
            extended ? EncodeMenuEx(items) : EncodeMenu(items), where);
    } catch (const std::out_of_range& error) {
        throw Error(where, error.what());
    }
}

// Reads one BEGIN ... END level and calls itself for each popup, so the nesting in the script
// becomes the nesting of children. The extended flag goes down unchanged, as one menu cannot mix
// the two syntaxes.
std::vector<MenuItem> ScriptParser::MenuItems(bool extended)
{
    static const std::pair<const char*, uint32_t> kOptions[] = {
        {"GRAYED", 0x0001},       {"INACTIVE", 0x0002},  {"CHECKED", 0x0008},
        {"MENUBARBREAK", 0x0020}, {"MENUBREAK", 0x0040}, {"HELP", 0x4000},
    };
    // Collects option keywords until something else appears. Commas are skipped wherever they
    // stand, so ", CHECKED, GRAYED" and "CHECKED GRAYED" both add 0x0008 | 0x0001 = 0x0009.
    auto classicOptions = [&](MenuItem& item) {
        while (true) {
            if (Accept(","))
                continue;
            bool found = false;
            for (const auto& [keyword, bit] : kOptions) {
                if (IsKeyword(Peek(), keyword)) {
                    Next();
                    item.flags |= bit;
                    found = true;
                }
            }
            if (!found)
                return;
        }
    };
    // MENUEX fields after the text: each may be left empty between commas.
    auto optionalNumber = [&](uint32_t& field, const char* what) {
        if (!Accept(","))
            return false;
        if (!Peek().IsPunct(",") && StartsExpression(Peek()))
            field = Dword(what);
        return true;
    };

    std::vector<MenuItem> items;
    ExpectBegin();
    while (!IsEnd(Peek())) {
        Token keyword = Next();
        MenuItem item;
        if (IsKeyword(keyword, "MENUITEM")) {
            if (IsKeyword(Peek(), "SEPARATOR")) {
                Next();
                // The same bit value belongs in a different field: type in the extended layout,
                // flags in the classic one.
                if (extended)
                    item.type = kMenuSeparator;
                else
                    item.flags = kMenuSeparator;
                items.push_back(std::move(item));
                continue;
            }
            item.text = Utf16(ExpectString("the item text"));
            if (extended) {
                if (optionalNumber(item.id, "item id") && optionalNumber(item.type, "item type"))
                    optionalNumber(item.state, "item state");
            } else {
                Expect(",");
                // The classic layout has a 16-bit id, so the range is checked here at the number
                // itself; extended items take 32 bits.
                item.id = Word("item id");
                classicOptions(item);
            }
        } else if (IsKeyword(keyword, "POPUP")) {
            item.popup = true;
            item.text = Utf16(ExpectString("the popup text"));
            if (extended) {
                // A popup in MENUEX has an id and a fourth field, the help id; a classic popup has
                // neither.
                if (optionalNumber(item.id, "popup id") &&
                    optionalNumber(item.type, "popup type") &&
                    optionalNumber(item.state, "popup state"))
                    optionalNumber(item.helpId, "help id");
            } else {
                classicOptions(item);
            }
            item.children = MenuItems(extended);
            // An empty popup would leave no item to carry the end mark of its level, and the items
            // after it would be read as its children.
            if (item.children.empty())
                Fail(keyword, "empty popup menu");
        } else {
            Fail(keyword, "expected MENUITEM or POPUP, found " + Describe(keyword));
        }
        items.push_back(std::move(item));
    }
    Next();
    return items;
}

// Reads "key, id, options" lines and writes four words per entry: flags, key, id and a zero for
// padding. What a key means depends on VIRTKEY, which comes last on the line, so the key is worked
// out only after the options are read.
void ScriptParser::Accelerators(const ResourceId& name, const Location& where)
{
    // The flag bits as they are stored. kLast is not an option of the script; it is set on the
    // final entry when the table is written.
    constexpr uint32_t kVirtualKey = 0x01, kNoInvert = 0x02, kShift = 0x04, kControl = 0x08,
                       kAlt = 0x10, kLast = 0x80;
    SkipMemoryOptions();
    uint16_t language = m_language;
    while (CommonOption(language)) {
    }
    struct Entry
    {
        uint32_t flags, key, id;
    };
    std::vector<Entry> entries;
    ExpectBegin();
    while (!IsEnd(Peek())) {
        // A copy, because errors found after the options are still reported at the key.
        Token event = Peek();
        std::u32string characters;
        int64_t number = 0;
        bool isString = event.kind == Token::Kind::String;
        if (isString) {
            Next();
            auto units = Utf8ToUtf16(event.text);
            if (!units)
                Fail(event, "string is not valid UTF-8");
            // Holds UTF-16 units, so a character outside the basic plane counts as two and is
            // refused below; the key field has room for one.
            for (char16_t unit : *units)
                characters.push_back(unit);
        } else {
            number = Number("a key");
        }
        Expect(",");
        uint32_t id = Word("command id");
        uint32_t flags = 0;
        // ASCII sets no bit, since it is the absence of VIRTKEY; it is remembered only to catch
        // the two being given together.
        bool ascii = false;
        while (Accept(",")) {
            Token option = Next();
            if (IsKeyword(option, "VIRTKEY"))
                flags |= kVirtualKey;
            else if (IsKeyword(option, "ASCII"))
                ascii = true;
            else if (IsKeyword(option, "NOINVERT"))
                flags |= kNoInvert;
            else if (IsKeyword(option, "SHIFT"))
                flags |= kShift;
            else if (IsKeyword(option, "CONTROL"))
                flags |= kControl;
            else if (IsKeyword(option, "ALT"))
                flags |= kAlt;
            else
                Fail(option, "unknown accelerator option " + Describe(option));
        }
        bool virtualKey = flags & kVirtualKey;
        if (virtualKey && ascii)
            Fail(event, "an accelerator is VIRTKEY or ASCII, not both");
        // ALT and NOINVERT are accepted without VIRTKEY; only SHIFT and CONTROL are tied to it.
        if (!virtualKey && (flags & (kShift | kControl)))
            Fail(event, "SHIFT and CONTROL need VIRTKEY");
        uint32_t key = 0;
        if (isString) {
            // The form "^x" gives a control character: "^c" is raised to 'C', 0x43, and 0x43 -
            // 0x40 = 3. The range 0x40 to 0x5F yields exactly the codes 0 to 31.
            if (characters.size() == 2 && characters[0] == U'^') {
                if (virtualKey)
                    Fail(event, "a control character \"^x\" cannot be VIRTKEY");
                char32_t c = characters[1];
                if (c >= U'a' && c <= U'z')
                    c = c - U'a' + U'A';
                if (c < 0x40 || c > 0x5F)
                    Fail(event, "no control character for this key");
                key = static_cast<uint32_t>(c - 0x40);
            } else if (characters.size() == 1) {
                key = static_cast<uint32_t>(characters[0]);
                // Virtual keys of letters are their capitals.
                if (virtualKey && key >= 'a' && key <= 'z')
                    key = key - 'a' + 'A';
            } else {
                Fail(event, "an accelerator key is one character or \"^x\"");
            }
        } else {
            if (number < 0 || number > 0xFFFF)
                Fail(event, "key out of range");
            key = static_cast<uint32_t>(number);
        }
        entries.push_back(Entry{flags, key, id});
    }
    Next();
    if (entries.empty())
        throw Error(where, "empty accelerator table");
    ByteWriter out;
    for (size_t i = 0; i < entries.size(); ++i) {
        // No count is stored, so the flag on the last entry is what ends the table.
        out.U16(entries[i].flags | (i + 1 == entries.size() ? kLast : 0));
        out.U16(entries[i].key);
        out.U16(entries[i].id);
        out.U16(0);
    }
    Add(ResourceId::Number(type::kAccelerator), name, language, out.Take(), where);
}

// Turns one icon or cursor file into several resources: a numbered one for each image and a group
// under the script's name that ties them together.
void ScriptParser::Icon(const ResourceId& name, IconKind kind, const Location& where)
{
    SkipMemoryOptions();
    Token file = ExpectString(kind == IconKind::Icon ? "an icon file name" : "a cursor file name");
    // A reference, so that advancing it below moves the script-wide counter on for the next icon
    // or cursor.
    uint16_t& nextId = kind == IconKind::Icon ? m_nextIconId : m_nextCursorId;
    IconResources split;
    try {
        // Gets the next free id before the loop advances it. The images must then be added in the
        // order returned, with consecutive ids, for the group to refer to the right ones.
        split = SplitIconFile(ReadFile(file), kind, nextId);
    } catch (const FormatError& error) {
        Fail(file, file.text + ": " + error.what());
    }
    uint16_t imageType = kind == IconKind::Icon ? type::kIcon : type::kCursor;
    uint16_t groupType = kind == IconKind::Icon ? type::kGroupIcon : type::kGroupCursor;
    for (std::vector<uint8_t>& image : split.images)
        Add(ResourceId::Number(imageType), ResourceId::Number(nextId++), m_language,
            std::move(image), where);
    Add(ResourceId::Number(groupType), name, m_language, std::move(split.group), where);
}

// Reads the fixed numeric statements in any order until BEGIN, then the nested blocks. Statements
// left out keep the defaults of FixedFileInfo, and a repeated one overwrites the earlier value.
void ScriptParser::VersionInfo(const ResourceId& name, const Location& where)
{
    SkipMemoryOptions();
    FixedFileInfo fixed;
    // Packs up to four 16-bit parts into two 32-bit halves, with missing parts as 0: 1,2,3,4 gives
    // 0x00010002 and 0x00030004, and a plain 5 gives 0x00050000 and 0.
    auto fourPart = [&](uint32_t& ms, uint32_t& ls) {
        uint32_t parts[4] = {0, 0, 0, 0};
        parts[0] = Word("version number");
        for (int k = 1; k < 4 && Accept(","); ++k)
            parts[k] = Word("version number");
        ms = (parts[0] << 16) | parts[1];
        ls = (parts[2] << 16) | parts[3];
    };
    while (!IsBegin(Peek())) {
        Token statement = Next();
        if (IsKeyword(statement, "FILEVERSION"))
            fourPart(fixed.fileVersionMS, fixed.fileVersionLS);
        else if (IsKeyword(statement, "PRODUCTVERSION"))
            fourPart(fixed.productVersionMS, fixed.productVersionLS);
        else if (IsKeyword(statement, "FILEFLAGSMASK"))
            fixed.fileFlagsMask = StyleList(0);
        else if (IsKeyword(statement, "FILEFLAGS"))
            fixed.fileFlags = StyleList(0);
        else if (IsKeyword(statement, "FILEOS"))
            fixed.fileOS = Dword("file system");
        else if (IsKeyword(statement, "FILETYPE"))
            fixed.fileType = Dword("file type");
        else if (IsKeyword(statement, "FILESUBTYPE"))
            fixed.fileSubtype = Dword("file subtype");
        else
            Fail(statement, "unknown version statement " + Describe(statement));
    }
    std::vector<VersionNode> nodes = VersionBlock();
    try {
        Add(ResourceId::Number(type::kVersion), name, m_language, EncodeVersionInfo(fixed, nodes),
            where);
    } catch (const std::length_error& error) {
        throw Error(where, error.what());
    }
}

// Reads one level of BLOCK and VALUE entries and calls itself for the body of each BLOCK. The
// order of the entries is kept.
std::vector<VersionNode> ScriptParser::VersionBlock()
{
    std::vector<VersionNode> nodes;
    ExpectBegin();
    while (!IsEnd(Peek())) {
        Token keyword = Next();
        VersionNode node;
        if (IsKeyword(keyword, "BLOCK")) {
            node.kind = VersionNode::Kind::Block;
            node.key = Utf16(ExpectString("the block name"));
            node.children = VersionBlock();
        } else if (IsKeyword(keyword, "VALUE")) {
            node.key = Utf16(ExpectString("the value name"));
            bool text = false;
            bool binary = false;
            ByteWriter numbers;
            while (Accept(",")) {
                if (Peek().kind == Token::Kind::String) {
                    // Several strings in one VALUE are joined without a separator, so "ab", "cd"
                    // is stored as abcd.
                    node.text += Utf16(Next());
                    text = true;
                } else {
                    Location where = Peek().where;
                    Value value = ParseExpression(m_lexer, ExpressionMode::Script);
                    if (value.isLong) {
                        numbers.U32(static_cast<uint32_t>(value.value));
                    } else {
                        // The range covers both signed and unsigned 16-bit writing: -1 is stored
                        // as 0xFFFF, the same as 65535. A value with L takes 32 bits instead.
                        if (value.value < -32768 || value.value > 0xFFFF)
                            throw Error(where, "value does not fit 16 bits; write it with L");
                        numbers.U16(static_cast<uint32_t>(value.value) & 0xFFFF);
                    }
                    binary = true;
                }
            }
            // Decided after the whole list, since a node is either text or binary.
            if (text && binary)
                Fail(keyword, "a VALUE holds text or numbers, not both");
            // A VALUE with a name and nothing after it counts as empty text.
            node.kind = binary ? VersionNode::Kind::Binary : VersionNode::Kind::Text;
            node.binary = numbers.Take();
        } else {
            Fail(keyword, "expected BLOCK or VALUE, found " + Describe(keyword));
        }
        nodes.push_back(std::move(node));
    }
    Next();
    return nodes;
}

void ScriptParser::DialogInit(const ResourceId& name, const Location& where)
{
    // Per entry: control id, message, a 32-bit byte count and the bytes (the text and its
    // terminator); a zero word ends the list.
    SkipMemoryOptions();
    // A local copy, so LANGUAGE inside this statement does not affect the next one.
    uint16_t language = m_language;
    while (CommonOption(language)) {
    }
    ByteWriter out;
    ExpectBegin();
    while (!IsEnd(Peek())) {
        uint16_t control = Word("control id");
        // A zero word in the place of a control id is the end mark, so a real entry with id 0
        // would cut the list short.
        if (control == 0)
            Fail(Peek(), "control id 0 would end the list");
        Expect(",");
        uint16_t message = Word("message");
        Expect(",");
        Token text = ExpectString("the text");
        // The conversion is only a check; the bytes written below are the original UTF-8.
        if (!Utf8ToUtf16(text.text))
            Fail(text, "string is not valid UTF-8");
        out.U16(control);
        out.U16(message);
        // The count includes the terminator written after the text: "abc" is stored with count 4.
        out.U32(static_cast<uint32_t>(text.text.size() + 1));
        out.Bytes(text.text);
        out.U8(0);
        Accept(",");
    }
    Next();
    out.U16(0);
    Add(ResourceId::Number(type::kDlgInit), name, language, out.Take(), where);
}

// Reads the image size, optional statements and the buttons, and writes them all as words. With 16
// by 15 images, BUTTON 5 and SEPARATOR give 1, 16, 15, 2, 5, 0.
void ScriptParser::ToolBar(const ResourceId& name, const Location& where)
{
    // Version 1, the image width and height, the count, then one command per button (0 for
    // a separator), each a 16-bit word; the images are the bitmap of the same name.
    SkipMemoryOptions();
    uint16_t width = Word("image width");
    Expect(",");
    uint16_t height = Word("image height");
    if (width == 0 || height == 0)
        Fail(Peek(), "a toolbar's images need a size");
    uint16_t language = m_language;
    while (CommonOption(language)) {
    }
    std::vector<uint16_t> items;
    ExpectBegin();
    while (!IsEnd(Peek())) {
        Token keyword = Next();
        if (IsKeyword(keyword, "SEPARATOR")) {
            items.push_back(0);
        } else if (IsKeyword(keyword, "BUTTON")) {
            uint16_t id = Word("command id");
            // 0 marks a separator in the stored list, so a button with that id could not be told
            // apart from one.
            if (id == 0)
                Fail(keyword, "command id 0 is a separator's");
            items.push_back(id);
        } else {
            Fail(keyword, "expected BUTTON or SEPARATOR, found " + Describe(keyword));
        }
    }
    Next();
    // The count is stored in one word.
    if (items.size() > 0xFFFF)
        Fail(Peek(), "too many toolbar items");
    ByteWriter out;
    out.U16(1);
    out.U16(width);
    out.U16(height);
    out.U16(static_cast<uint16_t>(items.size()));
    for (uint16_t item : items)
        out.U16(item);
    Add(ResourceId::Number(type::kToolBar), name, language, out.Take(), where);
}

// Handles RCDATA and every custom type, in two forms: a file name, whose bytes are taken
// unchanged, or a BEGIN ... END list of numbers and strings packed in the order written.
void ScriptParser::Data(const ResourceId& type, const ResourceId& name, const Location& where)
{
    SkipMemoryOptions();
    // A string directly after the memory options is a file name; strings that are data appear only
    // after BEGIN. This form ends with the name and uses the script-wide language.
    if (Peek().kind == Token::Kind::String) {
        Token file = Next();
        Add(type, name, m_language, ReadFile(file), where);
        return;
    }
    uint16_t language = m_language;
    while (CommonOption(language)) {
    }
    // Numbers are 16-bit words unless written with L; narrow strings are their bytes and wide
    // strings their UTF-16 units, neither terminated unless the script writes "\0".
    ByteWriter out;
    ExpectBegin();
    while (!IsEnd(Peek())) {
        if (Peek().kind == Token::Kind::String) {
            Token text = Next();
            // Wide strings go through a conversion that refuses invalid UTF-8, while narrow ones
            // are copied byte for byte, so escapes can produce arbitrary bytes.
            if (text.wide)
                out.Utf16(Utf16(text), false);
            else
                out.Bytes(text.text);
        } else {
            // Taken before parsing, so a value that does not fit is reported where it starts.
            Location at = Peek().where;
            if (!StartsExpression(Peek()))
                Fail(Peek(), "expected data, found " + Describe(Peek()));
            Value value = ParseExpression(m_lexer, ExpressionMode::Script);
            // The L suffix, not the size of the value, selects the width: 1 takes two bytes and 1L
            // takes four. Nothing is aligned in between.
            if (value.isLong) {
                out.U32(static_cast<uint32_t>(value.value));
            } else {
                if (value.value < -32768 || value.value > 0xFFFF)
                    throw Error(at, "value does not fit 16 bits; write it with L");
                out.U16(static_cast<uint32_t>(value.value) & 0xFFFF);
            }
        }
        // Commas are optional, and one may follow the last item.
        Accept(",");
    }
    Next();
    Add(type, name, language, out.Take(), where);
}

} // namespace

// The lexer is a local that outlives the parser, which holds only a reference to it; the result
// owns its data and does not depend on either.
CompileResult CompileScript(const fs::path& script, const LexerOptions& options)
{
    Lexer lexer(options);
    lexer.OpenFile(script);
    return ScriptParser(lexer).Run();
}

// The same path for text in memory. The fixed name script.rc stands in for a file name, and
// includes resolve against baseDir.
CompileResult CompileText(const std::string& text, const fs::path& baseDir,
                          const LexerOptions& options)
{
    Lexer lexer(options);
    lexer.OpenText("script.rc", text, baseDir);
    return ScriptParser(lexer).Run();
}

} // namespace rc
