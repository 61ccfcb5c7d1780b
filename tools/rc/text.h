#pragma once
// UTF-8 script text to the UTF-16 code units that the binary resource layouts hold.

#include <optional>
#include <string>
#include <string_view>

namespace rc {

// Empty when text is not well-formed UTF-8 (overlong forms, surrogates, values past U+10FFFF).
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);

// Appends code point as UTF-8.
void AppendUtf8(std::string& out, char32_t codePoint);

std::string ToUpperAscii(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);

} // namespace rc
