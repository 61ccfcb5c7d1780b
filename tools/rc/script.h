#pragma once
// Compiles a resource script into its resources.

#include "lexer.h"
#include "resource.h"

#include <filesystem>
#include <vector>

namespace rc {

struct CompileResult
{
    std::vector<Resource> resources;
    // The script, every header it included and every file it named, for the build's depfile.
    std::vector<std::filesystem::path> dependencies;
};

// Throws Error at the first fault.
CompileResult CompileScript(const std::filesystem::path& script, const LexerOptions& options);
// The same for script text held in memory; files it names resolve against baseDir.
CompileResult CompileText(const std::string& text, const std::filesystem::path& baseDir,
                          const LexerOptions& options);

} // namespace rc
