#pragma once
// What the shell room's files share: command lines that the kernel room splits back into
// exactly the arguments given, and the user's XDG data and configuration folders.

#include <string>
#include <string_view>
#include <vector>

#include "windows.h"

namespace kinemo::shell {

// One argument quoted so that the kernel room's command-line rules give it back unchanged.
std::string QuoteArgument(std::string_view argument);
// A command line for the arguments; argument 0 (the program) is quoted without backslash rules.
std::string CommandLineOf(const std::vector<std::string>& arguments);

// Starts a program by path with a command line; false (last error set) when it cannot start.
bool StartProgram(const std::string& program, const std::string& commandLine, const char* directory,
                  PROCESS_INFORMATION* process);

// $XDG_DATA_HOME and $XDG_CONFIG_HOME when absolute, else ~/.local/share and ~/.config.
std::string DataHome();
std::string ConfigHome();

// Makes a folder and its missing parents; false when that fails.
bool MakeFolders(const std::string& path);

// Reads a whole file up to limit bytes; false when it cannot be opened or is larger.
bool ReadFileText(const std::string& path, size_t limit, std::string* text);
// Writes a file beside its target and renames it into place, so a failure leaves the old one.
bool ReplaceFileText(const std::string& path, const std::string& text);

} // namespace kinemo::shell
