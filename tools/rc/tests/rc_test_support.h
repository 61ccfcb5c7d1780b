#pragma once
// Shared helpers of the compiler's tests: compile script text, find a resource, read fields.

#include "byte_writer.h"
#include "script.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace rc::testing {

inline CompileResult Compile(const std::string& text,
                             const std::filesystem::path& base = std::filesystem::current_path())
{
    return CompileText(text, base, LexerOptions{});
}

// The message of the error the script fails with, or "" when it compiles.
inline std::string CompileError(const std::string& text)
{
    try {
        Compile(text);
    } catch (const Error& error) {
        return error.what();
    }
    return "";
}

inline const Resource* Find(const CompileResult& result, ResourceId type, ResourceId name)
{
    for (const Resource& resource : result.resources) {
        if (resource.type == type && resource.name == name)
            return &resource;
    }
    return nullptr;
}

inline const Resource& Get(const CompileResult& result, uint16_t type, uint16_t name)
{
    const Resource* found = Find(result, ResourceId::Number(type), ResourceId::Number(name));
    if (found == nullptr)
        throw std::runtime_error("resource missing");
    return *found;
}

// Reads UTF-16 units up to the terminator and advances past it.
inline std::u16string ReadUtf16z(const std::vector<uint8_t>& bytes, size_t& offset)
{
    std::u16string text;
    while (true) {
        char16_t unit = static_cast<char16_t>(ReadU16(bytes, offset));
        offset += 2;
        if (unit == 0)
            return text;
        text.push_back(unit);
    }
}

} // namespace rc::testing
