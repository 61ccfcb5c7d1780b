// kinemo_rc: compiles a resource script into a C++ source that links the resources into its
// module, or into a resource-only container file.
#include "container.h"
#include "script.h"

#include <cstdio>
#include <fstream>
#include <iostream>

namespace fs = std::filesystem;

namespace {

// Shared by each command-line error path; the callers then end the process with exit code 2, while
// failures during compiling or writing give 1.
void Usage()
{
    std::cerr << "usage: kinemo_rc [-I folder]... [-D name[=value]]... (--cpp out.cpp | "
                 "--container out.kres) [--depfile out.d] script.rc\n";
}

// Written beside the target and renamed over it, so that a failed run leaves no half file.
bool WriteFile(const fs::path& path, const std::string& bytes)
{
    fs::path temporary = path;
    // Appending keeps the folder and the full name, so out.cpp becomes out.cpp.tmp and the rename
    // stays within one folder.
    temporary += ".tmp";
    {
        // The inner scope closes the stream, which flushes it, before the rename below; some
        // platforms refuse to rename a file that is still open.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            return false;
    }
    std::error_code error;
    fs::rename(temporary, path, error);
    return !error;
}

std::string DepfilePath(const fs::path& path)
{
    std::string out;
    for (char c : path.string()) {
        if (c == ' ' || c == '#')
            out.push_back('\\');
        if (c == '$')
            out.push_back('$');
        out.push_back(c);
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    rc::LexerOptions options;
    fs::path cppOut, containerOut, depfile, script;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        // Takes the next argument as the value of the current option and advances i, so the loop
        // does not read it again as an option or the script name.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                Usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (argument == "-I") {
            options.includeDirs.emplace_back(value());
        } else if (argument.rfind("-I", 0) == 0) {
            options.includeDirs.emplace_back(argument.substr(2));
        } else if (argument == "-D" || argument.rfind("-D", 0) == 0) {
            // Both "-D X=2" and "-DX=2" arrive here. A name without '=' gets the body "1", while
            // "X=" gives an empty body.
            std::string definition = argument == "-D" ? value() : argument.substr(2);
            size_t equals = definition.find('=');
            if (equals == std::string::npos)
                options.defines.emplace_back(definition, "1");
            else
                options.defines.emplace_back(definition.substr(0, equals),
                                             definition.substr(equals + 1));
        } else if (argument == "--cpp") {
            cppOut = value();
        } else if (argument == "--container") {
            containerOut = value();
        } else if (argument == "--depfile") {
            depfile = value();
        } else if (!argument.empty() && argument[0] == '-') {
            Usage();
            return 2;
        } else if (script.empty()) {
            script = argument;
        } else {
            Usage();
            return 2;
        }
    }
    // The two empty() results are equal when neither output or both were given, so this demands
    // exactly one of them.
    if (script.empty() || cppOut.empty() == containerOut.empty()) {
        Usage();
        return 2;
    }

    try {
        rc::CompileResult result = rc::CompileScript(script, options);
        // Only the resources are moved out of the result; its dependencies are still needed for
        // the depfile below.
        std::vector<uint8_t> container = rc::BuildContainer(std::move(result.resources));
        fs::path output = cppOut.empty() ? containerOut : cppOut;
        std::string bytes = cppOut.empty()
                                ? std::string(container.begin(), container.end())
                                : rc::BuildCppSource(container, script.filename().string());
        if (!WriteFile(output, bytes)) {
            std::cerr << "kinemo_rc: cannot write " << output.string() << "\n";
            return 1;
        }
        // The depfile comes after the output, so a run that could not write its output does not
        // record dependencies for it.
        if (!depfile.empty()) {
            std::string text = DepfilePath(fs::absolute(output)) + ":";
            for (const fs::path& dependency : result.dependencies)
                text += " \\\n  " + DepfilePath(fs::absolute(dependency));
            text += "\n";
            if (!WriteFile(depfile, text)) {
                std::cerr << "kinemo_rc: cannot write " << depfile.string() << "\n";
                return 1;
            }
        }
    } catch (const rc::Error& error) {
        std::cerr << error.what() << "\n";
        return 1;
    } catch (const std::exception& error) {
        std::cerr << "kinemo_rc: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
