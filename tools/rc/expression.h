#pragma once
// Integer expressions of scripts and of #if lines, with C precedence and 32-bit arithmetic.

#include "lexer.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace rc {

struct Value
{
    int64_t value = 0; // wrapped to 32 bits, sign-extended
    bool isLong = false;
};

enum class ExpressionMode
{
    Script,    // names must be known constants; no comparison or logical operators
    Condition, // #if: names are already replaced by numbers
};

Value ParseExpression(TokenSource& tokens, ExpressionMode mode);
// One operand of '|' (a style list is operands joined by '|', each maybe preceded by NOT).
Value ParseBitOperand(TokenSource& tokens, ExpressionMode mode);
bool StartsExpression(const Token& token);

// The platform's documented constants that scripts use without including a header: window,
// dialog and control styles, virtual keys, menu and version flags, languages, standard ids.
std::optional<int64_t> BuiltinConstant(std::string_view name);

int64_t Wrap32(uint64_t value);

} // namespace rc
