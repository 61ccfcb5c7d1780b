#pragma once
// Small helpers shared by Nuvel's tests.

#include <cstring>
#include <string>
#include <vector>

#include "nuvel.h"

namespace nuvel_test {

enum class Variant
{
    Release,
    Debug
};

// The text an export writes for the code into a buffer of `size` characters.
inline std::string ReturnedText(VeloqErrorCode code, short size = 512,
                                Variant variant = Variant::Release)
{
    std::vector<char> buffer(static_cast<size_t>(size > 0 ? size : 1) + 1, '#');
    if (variant == Variant::Debug)
        VeloqLibErrorMessageReturnedDebug(code, buffer.data(), size);
    else
        VeloqLibErrorMessageReturned(code, buffer.data(), size);
    return std::string(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

inline std::string ReturnedText(int code, short size = 512, Variant variant = Variant::Release)
{
    return ReturnedText(static_cast<VeloqErrorCode>(code), size, variant);
}

// The first language's undefined-error text for a code.
inline std::string UndefinedText(unsigned code)
{
    return "An undefined error has occurred - " + std::to_string(code);
}

} // namespace nuvel_test
