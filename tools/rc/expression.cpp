/*
 * Evaluates integer constant expressions straight from a token stream: each parsing step consumes
 * its tokens and returns a finished value, with no tree in between. The two entry points differ
 * only in the loosest operator they accept; both go through ParseLevel, which descends the
 * precedence levels to unary operators and primaries and starts again from the top inside
 * parentheses. Parsing ends at the first token that cannot continue the expression, and that token
 * stays in the stream for the caller. Names are looked up in one table of platform constants,
 * built on first use.
 */
#include "expression.h"

#include <unordered_map>

namespace rc {

// Keeps the low 32 bits and reads them as a signed number, which is then widened again. 0x80000000
// becomes -2147483648 and 0x100000005 becomes 5. Operators compute in unsigned 64-bit arithmetic
// and pass the result through here, so overflow wraps instead of being undefined.
int64_t Wrap32(uint64_t value)
{
    return static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(value)));
}

namespace {

// Binary operators by precedence, loosest first.
enum Level
{
    // The numeric order is the precedence itself: ParseLevel adds 1 to reach the next tighter
    // level. A new level has to be inserted at its proper place, with no gaps in the numbering.
    kLogicalOr,
    kLogicalAnd,
    kBitOr,
    kBitXor,
    kBitAnd,
    // As in C, comparisons bind tighter than the bit operators, so in a condition 6 & 2 == 2 means
    // 6 & (2 == 2), which is 6 & 1 = 0.
    kEquality,
    kRelational,
    kShift,
    kAdditive,
    kMultiplicative,
    // Not a binary level; it ends the descent and hands over to ParseUnary.
    kUnary
};

// Tells whether token is a binary operator of exactly this level. Logical operators and
// comparisons count only in Condition mode; in other modes they match no level, so the expression
// simply ends before them and the caller sees them as the next token.
bool OperatorAt(const Token& token, Level level, ExpressionMode mode)
{
    // The kind is checked before the text, so a token of another kind whose text happens to be "+"
    // or "|" is not taken for an operator.
    if (token.kind != Token::Kind::Punct)
        return false;
    const std::string& op = token.text;
    bool condition = mode == ExpressionMode::Condition;
    switch (level) {
    case kLogicalOr:
        return condition && op == "||";
    case kLogicalAnd:
        return condition && op == "&&";
    case kBitOr:
        return op == "|";
    case kBitXor:
        return op == "^";
    case kBitAnd:
        return op == "&";
    case kEquality:
        return condition && (op == "==" || op == "!=");
    case kRelational:
        return condition && (op == "<" || op == ">" || op == "<=" || op == ">=");
    case kShift:
        return op == "<<" || op == ">>";
    case kAdditive:
        return op == "+" || op == "-";
    case kMultiplicative:
        return op == "*" || op == "/" || op == "%";
    default:
        return false;
    }
}

// Computes one binary operation on operands that are already evaluated. The operator text must be
// one that OperatorAt accepts; where names the operator's position and is used for the errors on
// bad shift counts and zero divisors.
Value Apply(const std::string& op, Value a, Value b, const Location& where)
{
    // Unsigned copies for the operators that may overflow or work on bits; comparisons and
    // division below use the signed values.
    uint64_t x = static_cast<uint64_t>(a.value);
    uint64_t y = static_cast<uint64_t>(b.value);
    Value result;
    // One long operand makes the result long, and this holds for comparisons and logical operators
    // too.
    result.isLong = a.isLong || b.isLong;
    int64_t r = 0;
    // There is no short-circuiting: the right side was evaluated before this call, so 0 && 1 / 0
    // still fails with a division by zero.
    if (op == "||")
        r = (a.value != 0 || b.value != 0);
    else if (op == "&&")
        r = (a.value != 0 && b.value != 0);
    else if (op == "|")
        r = Wrap32(x | y);
    else if (op == "^")
        r = Wrap32(x ^ y);
    else if (op == "&")
        r = Wrap32(x & y);
    else if (op == "==")
        r = a.value == b.value;
    else if (op == "!=")
        r = a.value != b.value;
    else if (op == "<")
        r = a.value < b.value;
    else if (op == ">")
        r = a.value > b.value;
    else if (op == "<=")
        r = a.value <= b.value;
    else if (op == ">=")
        r = a.value >= b.value;
    else if (op == "<<" || op == ">>") {
        // The operands count as 32 bits wide, so 31 is the largest useful shift; a negative count
        // is refused as well.
        if (b.value < 0 || b.value > 31)
            throw Error(where, "shift count out of range");
        // A left shift is done in 64 bits and then cut back, so 1 << 31 gives -2147483648. A right
        // shift works on the signed 32-bit value and copies the sign bit: -16 >> 2 gives -4.
        uint32_t bits = static_cast<uint32_t>(x);
        r = Wrap32(op == "<<" ? static_cast<uint64_t>(bits) << b.value
                              : static_cast<uint64_t>(static_cast<int32_t>(bits) >> b.value));
    } else if (op == "+")
        r = Wrap32(x + y);
    else if (op == "-")
        r = Wrap32(x - y);
    else if (op == "*")
        r = Wrap32(x * y);
    else if (op == "/" || op == "%") {
        // Covers the remainder as well as the quotient, since both are undefined for a zero
        // divisor.
        if (b.value == 0)
            throw Error(where, "division by zero");
        // The true quotient 2147483648 does not fit in 32 signed bits, so it wraps back to
        // INT32_MIN. Other quotients of 32-bit operands fit without wrapping; they are rounded
        // towards zero, so -7 / 2 is -3 and -7 % 2 is -1.
        if (a.value == INT32_MIN && b.value == -1)
            r = op == "/" ? INT32_MIN : 0;
        else
            r = op == "/" ? a.value / b.value : a.value % b.value;
    }
    result.value = r;
    return result;
}

// Declared ahead because the recursion is circular: ParsePrimary calls back into ParseLevel for a
// parenthesis.
Value ParseLevel(TokenSource& tokens, ExpressionMode mode, Level level);

// Reads a number, a parenthesised expression or a named constant. The token is consumed before it
// is examined, so on an error the stream already stands behind the offending token.
Value ParsePrimary(TokenSource& tokens, ExpressionMode mode)
{
    Token token = tokens.Next();
    if (token.kind == Token::Kind::Number)
        return Value{token.value, token.isLong};
    if (token.IsPunct("(")) {
        // Parentheses restart at the loosest level but keep the mode. This also lets a "|" appear
        // inside them when the caller entered through ParseBitOperand.
        Value inner = ParseLevel(tokens, mode, kLogicalOr);
        Token close = tokens.Next();
        // The error points at the token found in place of the parenthesis, not at the opening one.
        if (!close.IsPunct(")"))
            throw Error(close.where, "expected ')'");
        return inner;
    }
    if (token.kind == Token::Kind::Identifier) {
        // Constants from the table are never long; a name missing from it is an error here, not
        // zero.
        if (auto value = BuiltinConstant(token.text))
            return Value{*value, false};
        throw Error(token.where, "undefined name " + token.text);
    }
    if (token.kind == Token::Kind::End)
        throw Error(token.where, "expression ends too early");
    throw Error(token.where, "expected a number, found '" + token.text + "'");
}

// Applies prefix operators from the inside out by calling itself for the operand: -~5 first gives
// ~5 = -6 and then 6. The operand keeps its long mark. Outside Condition mode "!" is not a prefix
// operator and ends in ParsePrimary's error.
Value ParseUnary(TokenSource& tokens, ExpressionMode mode)
{
    const Token& token = tokens.Peek();
    if (token.IsPunct("-") || token.IsPunct("~") || token.IsPunct("+") ||
        (mode == ExpressionMode::Condition && token.IsPunct("!"))) {
        // The operator is copied out before the recursion moves the stream on; the peeked
        // reference is not used after this point.
        std::string op = tokens.Next().text;
        Value operand = ParseUnary(tokens, mode);
        uint64_t x = static_cast<uint64_t>(operand.value);
        // Subtracting from zero in unsigned arithmetic is defined for every value; negating
        // INT32_MIN gives INT32_MIN again. A unary plus matches no branch and leaves the operand
        // as it is.
        if (op == "-")
            operand.value = Wrap32(0 - x);
        else if (op == "~")
            operand.value = Wrap32(~x);
        else if (op == "!")
            operand.value = operand.value == 0;
        return operand;
    }
    return ParsePrimary(tokens, mode);
}

// Parses one precedence level: an operand of the next tighter level, then any number of operators
// of this level, each with another such operand. For 2 + 3 * 4 the additive level reads 2, sees
// "+", and gets its right side from the multiplicative level as 12, giving 14.
Value ParseLevel(TokenSource& tokens, ExpressionMode mode, Level level)
{
    if (level == kUnary)
        return ParseUnary(tokens, mode);
    Level tighter = static_cast<Level>(level + 1);
    Value left = ParseLevel(tokens, mode, tighter);
    // Folding into left on each round makes the operators left-associative: 10 - 4 - 3 is (10 - 4)
    // - 3 = 3. Recursing at the same level for the right side would give 9.
    while (OperatorAt(tokens.Peek(), level, mode)) {
        Token op = tokens.Next();
        Value right = ParseLevel(tokens, mode, tighter);
        left = Apply(op.text, left, right, op.where);
    }
    return left;
}

} // namespace

// Parses the longest expression the mode allows and does not check what follows it; callers that
// expect the end of a line or a comma have to test for that themselves.
Value ParseExpression(TokenSource& tokens, ExpressionMode mode)
{
    return ParseLevel(tokens, mode, kLogicalOr);
}

// Starts one level tighter than "|", so a "|" outside parentheses ends the operand and is left for
// the caller to handle. From 1 ^ 3 | 4 it returns 2 and leaves "| 4" unread.
Value ParseBitOperand(TokenSource& tokens, ExpressionMode mode)
{
    return ParseLevel(tokens, mode, kBitXor);
}

// Decides from a single token, without consuming it, whether an expression can begin here. An
// identifier counts only if it is a known constant, which leaves other words to be read as
// something else.
bool StartsExpression(const Token& token)
{
    return token.kind == Token::Kind::Number || token.IsPunct("(") || token.IsPunct("-") ||
           token.IsPunct("~") || token.IsPunct("+") ||
           (token.kind == Token::Kind::Identifier && BuiltinConstant(token.text).has_value());
}

// Looks up an exact, case-sensitive name. An empty result means the name is unknown, which has to
// stay distinct from 0, since several constants such as WS_OVERLAPPED have that value.
std::optional<int64_t> BuiltinConstant(std::string_view name)
{
    // Filled once, on the first call, and constant afterwards. The keys are views of string
    // literals, which live as long as the program; a key made from a temporary string would
    // dangle.
    static const std::unordered_map<std::string_view, int64_t> kConstants = [] {
        // Values are kept in the signed 32-bit form that the operators produce, so constants with
        // the top bit set go through Wrap32. Stored as a positive 0x80000000, WS_POPUP would not
        // compare equal to a computed value with the same bits.
        std::unordered_map<std::string_view, int64_t> table = {
            // Window styles.
            {"WS_OVERLAPPED", 0x00000000},
            {"WS_POPUP", Wrap32(0x80000000u)},
            {"WS_CHILD", 0x40000000},
            {"WS_MINIMIZE", 0x20000000},
            {"WS_VISIBLE", 0x10000000},
            {"WS_DISABLED", 0x08000000},
            {"WS_CLIPSIBLINGS", 0x04000000},
            {"WS_CLIPCHILDREN", 0x02000000},
            {"WS_MAXIMIZE", 0x01000000},
            {"WS_CAPTION", 0x00C00000},
            {"WS_BORDER", 0x00800000},
            {"WS_DLGFRAME", 0x00400000},
            {"WS_VSCROLL", 0x00200000},
            {"WS_HSCROLL", 0x00100000},
            {"WS_SYSMENU", 0x00080000},
            {"WS_THICKFRAME", 0x00040000},
            {"WS_SIZEBOX", 0x00040000},
            {"WS_GROUP", 0x00020000},
            {"WS_TABSTOP", 0x00010000},
            {"WS_MINIMIZEBOX", 0x00020000},
            {"WS_MAXIMIZEBOX", 0x00010000},
            {"WS_OVERLAPPEDWINDOW", 0x00CF0000},
            {"WS_POPUPWINDOW", Wrap32(0x80880000u)},
            {"WS_CHILDWINDOW", 0x40000000},
            // Extended window styles.
            {"WS_EX_DLGMODALFRAME", 0x00000001},
            {"WS_EX_NOPARENTNOTIFY", 0x00000004},
            {"WS_EX_TOPMOST", 0x00000008},
            {"WS_EX_ACCEPTFILES", 0x00000010},
            {"WS_EX_TRANSPARENT", 0x00000020},
            {"WS_EX_TOOLWINDOW", 0x00000080},
            {"WS_EX_WINDOWEDGE", 0x00000100},
            {"WS_EX_CLIENTEDGE", 0x00000200},
            {"WS_EX_CONTEXTHELP", 0x00000400},
            {"WS_EX_RIGHT", 0x00001000},
            {"WS_EX_LEFT", 0x00000000},
            {"WS_EX_CONTROLPARENT", 0x00010000},
            {"WS_EX_STATICEDGE", 0x00020000},
            {"WS_EX_APPWINDOW", 0x00040000},
            // Dialog styles.
            {"DS_ABSALIGN", 0x0001},
            {"DS_SYSMODAL", 0x0002},
            {"DS_3DLOOK", 0x0004},
            {"DS_FIXEDSYS", 0x0008},
            {"DS_NOFAILCREATE", 0x0010},
            {"DS_LOCALEDIT", 0x0020},
            {"DS_SETFONT", 0x0040},
            {"DS_MODALFRAME", 0x0080},
            {"DS_NOIDLEMSG", 0x0100},
            {"DS_SETFOREGROUND", 0x0200},
            {"DS_CONTROL", 0x0400},
            {"DS_CENTER", 0x0800},
            {"DS_CENTERMOUSE", 0x1000},
            {"DS_CONTEXTHELP", 0x2000},
            {"DS_SHELLFONT", 0x0048},
            // Buttons.
            {"BS_PUSHBUTTON", 0x0000},
            {"BS_DEFPUSHBUTTON", 0x0001},
            {"BS_CHECKBOX", 0x0002},
            {"BS_AUTOCHECKBOX", 0x0003},
            {"BS_RADIOBUTTON", 0x0004},
            {"BS_3STATE", 0x0005},
            {"BS_AUTO3STATE", 0x0006},
            {"BS_GROUPBOX", 0x0007},
            {"BS_USERBUTTON", 0x0008},
            {"BS_AUTORADIOBUTTON", 0x0009},
            {"BS_PUSHBOX", 0x000A},
            {"BS_OWNERDRAW", 0x000B},
            {"BS_TYPEMASK", 0x000F},
            {"BS_LEFTTEXT", 0x0020},
            {"BS_RIGHTBUTTON", 0x0020},
            {"BS_TEXT", 0x0000},
            {"BS_ICON", 0x0040},
            {"BS_BITMAP", 0x0080},
            {"BS_LEFT", 0x0100},
            {"BS_RIGHT", 0x0200},
            {"BS_CENTER", 0x0300},
            {"BS_TOP", 0x0400},
            {"BS_BOTTOM", 0x0800},
            {"BS_VCENTER", 0x0C00},
            {"BS_PUSHLIKE", 0x1000},
            {"BS_MULTILINE", 0x2000},
            {"BS_NOTIFY", 0x4000},
            {"BS_FLAT", 0x8000},
            // Edit controls.
            {"ES_LEFT", 0x0000},
            {"ES_CENTER", 0x0001},
            {"ES_RIGHT", 0x0002},
            {"ES_MULTILINE", 0x0004},
            {"ES_UPPERCASE", 0x0008},
            {"ES_LOWERCASE", 0x0010},
            {"ES_PASSWORD", 0x0020},
            {"ES_AUTOVSCROLL", 0x0040},
            {"ES_AUTOHSCROLL", 0x0080},
            {"ES_NOHIDESEL", 0x0100},
            {"ES_OEMCONVERT", 0x0400},
            {"ES_READONLY", 0x0800},
            {"ES_WANTRETURN", 0x1000},
            {"ES_NUMBER", 0x2000},
            // Static controls.
            {"SS_LEFT", 0x0000},
            {"SS_CENTER", 0x0001},
            {"SS_RIGHT", 0x0002},
            {"SS_ICON", 0x0003},
            {"SS_BLACKRECT", 0x0004},
            {"SS_GRAYRECT", 0x0005},
            {"SS_WHITERECT", 0x0006},
            {"SS_BLACKFRAME", 0x0007},
            {"SS_GRAYFRAME", 0x0008},
            {"SS_WHITEFRAME", 0x0009},
            {"SS_USERITEM", 0x000A},
            {"SS_SIMPLE", 0x000B},
            {"SS_LEFTNOWORDWRAP", 0x000C},
            {"SS_OWNERDRAW", 0x000D},
            {"SS_BITMAP", 0x000E},
            {"SS_ENHMETAFILE", 0x000F},
            {"SS_ETCHEDHORZ", 0x0010},
            {"SS_ETCHEDVERT", 0x0011},
            {"SS_ETCHEDFRAME", 0x0012},
            {"SS_TYPEMASK", 0x001F},
            {"SS_NOPREFIX", 0x0080},
            {"SS_NOTIFY", 0x0100},
            {"SS_CENTERIMAGE", 0x0200},
            {"SS_RIGHTJUST", 0x0400},
            {"SS_REALSIZEIMAGE", 0x0800},
            {"SS_SUNKEN", 0x1000},
            {"SS_ENDELLIPSIS", 0x4000},
            {"SS_PATHELLIPSIS", 0x8000},
            {"SS_WORDELLIPSIS", 0xC000},
            // List boxes.
            {"LBS_NOTIFY", 0x0001},
            {"LBS_SORT", 0x0002},
            {"LBS_NOREDRAW", 0x0004},
            {"LBS_MULTIPLESEL", 0x0008},
            {"LBS_OWNERDRAWFIXED", 0x0010},
            {"LBS_OWNERDRAWVARIABLE", 0x0020},
            {"LBS_HASSTRINGS", 0x0040},
            {"LBS_USETABSTOPS", 0x0080},
            {"LBS_NOINTEGRALHEIGHT", 0x0100},
            {"LBS_MULTICOLUMN", 0x0200},
            {"LBS_WANTKEYBOARDINPUT", 0x0400},
            {"LBS_EXTENDEDSEL", 0x0800},
            {"LBS_DISABLENOSCROLL", 0x1000},
            {"LBS_NODATA", 0x2000},
            {"LBS_NOSEL", 0x4000},
            {"LBS_STANDARD", 0x00A00003},
            // Combo boxes.
            {"CBS_SIMPLE", 0x0001},
            {"CBS_DROPDOWN", 0x0002},
            {"CBS_DROPDOWNLIST", 0x0003},
            {"CBS_OWNERDRAWFIXED", 0x0010},
            {"CBS_OWNERDRAWVARIABLE", 0x0020},
            {"CBS_AUTOHSCROLL", 0x0040},
            {"CBS_OEMCONVERT", 0x0080},
            {"CBS_SORT", 0x0100},
            {"CBS_HASSTRINGS", 0x0200},
            {"CBS_NOINTEGRALHEIGHT", 0x0400},
            {"CBS_DISABLENOSCROLL", 0x0800},
            {"CBS_UPPERCASE", 0x2000},
            {"CBS_LOWERCASE", 0x4000},
            // Scroll bars.
            {"SBS_HORZ", 0x0000},
            {"SBS_VERT", 0x0001},
            {"SBS_TOPALIGN", 0x0002},
            {"SBS_LEFTALIGN", 0x0002},
            {"SBS_BOTTOMALIGN", 0x0004},
            {"SBS_RIGHTALIGN", 0x0004},
            {"SBS_SIZEBOX", 0x0008},
            {"SBS_SIZEGRIP", 0x0010},
            // Messages that initial dialog data sends.
            {"LB_ADDSTRING", 0x0180},
            {"CB_ADDSTRING", 0x0143},
            // Standard dialog ids.
            {"IDOK", 1},
            {"IDCANCEL", 2},
            {"IDABORT", 3},
            {"IDRETRY", 4},
            {"IDIGNORE", 5},
            {"IDYES", 6},
            {"IDNO", 7},
            {"IDCLOSE", 8},
            {"IDHELP", 9},
            {"IDC_STATIC", -1},
            // Menu item types and states.
            {"MFT_STRING", 0x0000},
            {"MFT_BITMAP", 0x0004},
            {"MFT_MENUBARBREAK", 0x0020},
            {"MFT_MENUBREAK", 0x0040},
            {"MFT_OWNERDRAW", 0x0100},
            {"MFT_RADIOCHECK", 0x0200},
            {"MFT_SEPARATOR", 0x0800},
            {"MFT_RIGHTORDER", 0x2000},
            {"MFT_RIGHTJUSTIFY", 0x4000},
            {"MFS_GRAYED", 0x0003},
            {"MFS_DISABLED", 0x0003},
            {"MFS_CHECKED", 0x0008},
            {"MFS_HILITE", 0x0080},
            {"MFS_ENABLED", 0x0000},
            {"MFS_UNCHECKED", 0x0000},
            {"MFS_UNHILITE", 0x0000},
            {"MFS_DEFAULT", 0x1000},
            // Version information.
            {"VS_VERSION_INFO", 1},
            {"VS_FFI_FILEFLAGSMASK", 0x3F},
            {"VS_FF_DEBUG", 0x01},
            {"VS_FF_PRERELEASE", 0x02},
            {"VS_FF_PATCHED", 0x04},
            {"VS_FF_PRIVATEBUILD", 0x08},
            {"VS_FF_INFOINFERRED", 0x10},
            {"VS_FF_SPECIALBUILD", 0x20},
            {"VOS_UNKNOWN", 0},
            {"VOS__WINDOWS32", 0x4},
            {"VOS_NT", 0x40000},
            {"VOS_NT_WINDOWS32", 0x40004},
            {"VFT_UNKNOWN", 0},
            {"VFT_APP", 1},
            {"VFT_DLL", 2},
            {"VFT_DRV", 3},
            {"VFT_FONT", 4},
            {"VFT_VXD", 5},
            {"VFT_STATIC_LIB", 7},
            {"VFT2_UNKNOWN", 0},
            // Languages and sub-languages.
            {"LANG_NEUTRAL", 0x00},
            {"LANG_CHINESE", 0x04},
            {"LANG_GERMAN", 0x07},
            {"LANG_ENGLISH", 0x09},
            {"LANG_SPANISH", 0x0A},
            {"LANG_FRENCH", 0x0C},
            {"LANG_ITALIAN", 0x10},
            {"LANG_JAPANESE", 0x11},
            {"LANG_KOREAN", 0x12},
            {"LANG_DUTCH", 0x13},
            {"LANG_PORTUGUESE", 0x16},
            {"LANG_SWEDISH", 0x1D},
            {"SUBLANG_NEUTRAL", 0x00},
            {"SUBLANG_DEFAULT", 0x01},
            {"SUBLANG_SYS_DEFAULT", 0x02},
            {"SUBLANG_ENGLISH_US", 0x01},
            {"SUBLANG_ENGLISH_UK", 0x02},
            {"SUBLANG_GERMAN", 0x01},
            {"SUBLANG_GERMAN_AUSTRIAN", 0x03},
            {"SUBLANG_FRENCH", 0x01},
            {"SUBLANG_FRENCH_CANADIAN", 0x03},
            {"SUBLANG_ITALIAN", 0x01},
            {"SUBLANG_DUTCH", 0x01},
            {"SUBLANG_KOREAN", 0x01},
            {"SUBLANG_CHINESE_TRADITIONAL", 0x01},
            {"SUBLANG_CHINESE_SIMPLIFIED", 0x02},
            {"SUBLANG_JAPANESE_JAPAN", 0x01},
            {"SUBLANG_PORTUGUESE_BRAZILIAN", 0x01},
            {"SUBLANG_PORTUGUESE", 0x02},
            {"SUBLANG_SPANISH", 0x01},
            {"SUBLANG_SPANISH_MEXICAN", 0x02},
            {"SUBLANG_SPANISH_MODERN", 0x03},
            {"SUBLANG_SWEDISH", 0x01},
            // Virtual keys.
            {"VK_BACK", 0x08},
            {"VK_TAB", 0x09},
            {"VK_CLEAR", 0x0C},
            {"VK_RETURN", 0x0D},
            {"VK_SHIFT", 0x10},
            {"VK_CONTROL", 0x11},
            {"VK_MENU", 0x12},
            {"VK_PAUSE", 0x13},
            {"VK_CAPITAL", 0x14},
            {"VK_ESCAPE", 0x1B},
            {"VK_SPACE", 0x20},
            {"VK_PRIOR", 0x21},
            {"VK_NEXT", 0x22},
            {"VK_END", 0x23},
            {"VK_HOME", 0x24},
            {"VK_LEFT", 0x25},
            {"VK_UP", 0x26},
            {"VK_RIGHT", 0x27},
            {"VK_DOWN", 0x28},
            {"VK_SELECT", 0x29},
            {"VK_PRINT", 0x2A},
            {"VK_SNAPSHOT", 0x2C},
            {"VK_INSERT", 0x2D},
            {"VK_DELETE", 0x2E},
            {"VK_HELP", 0x2F},
            {"VK_MULTIPLY", 0x6A},
            {"VK_ADD", 0x6B},
            {"VK_SEPARATOR", 0x6C},
            {"VK_SUBTRACT", 0x6D},
            {"VK_DECIMAL", 0x6E},
            {"VK_DIVIDE", 0x6F},
            {"VK_NUMLOCK", 0x90},
            {"VK_SCROLL", 0x91},
            {"VK_OEM_PLUS", 0xBB},
            {"VK_OEM_COMMA", 0xBC},
            {"VK_OEM_MINUS", 0xBD},
            {"VK_OEM_PERIOD", 0xBE},
        };
        // A name's position determines its value, so the order matters and the loop bound must
        // match the number of entries.
        static const char* const kFunctionKeys[] = {
            "VK_F1",  "VK_F2",  "VK_F3",  "VK_F4",  "VK_F5",  "VK_F6",  "VK_F7",  "VK_F8",
            "VK_F9",  "VK_F10", "VK_F11", "VK_F12", "VK_F13", "VK_F14", "VK_F15", "VK_F16",
            "VK_F17", "VK_F18", "VK_F19", "VK_F20", "VK_F21", "VK_F22", "VK_F23", "VK_F24"};
        // The codes are consecutive: VK_F1 is 0x70 and VK_F24 is 0x70 + 23 = 0x87.
        for (int k = 0; k < 24; ++k)
            table[kFunctionKeys[k]] = 0x70 + k;
        static const char* const kNumpad[] = {
            "VK_NUMPAD0", "VK_NUMPAD1", "VK_NUMPAD2", "VK_NUMPAD3", "VK_NUMPAD4",
            "VK_NUMPAD5", "VK_NUMPAD6", "VK_NUMPAD7", "VK_NUMPAD8", "VK_NUMPAD9"};
        // Gives 0x60 to 0x69, ending just below VK_MULTIPLY at 0x6A.
        for (int k = 0; k < 10; ++k)
            table[kNumpad[k]] = 0x60 + k;
        return table;
    }();
    auto found = kConstants.find(name);
    if (found == kConstants.end())
        return std::nullopt;
    return found->second;
}

} // namespace rc
