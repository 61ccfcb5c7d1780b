/*
 * Turns one command line string into an argument vector with a single index that only moves
 * forward. The program name is taken first with its simpler quote handling, then each pass of the
 * outer loop skips blanks and builds one argument.
 */
#include "kernel/command_line.h"

namespace kinemo::kernel {
namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

std::vector<std::string> split_command_line(std::string_view line)
{
    std::vector<std::string> arguments;
    size_t i = 0;
    const size_t end = line.size();

    // The program name.
    std::string program;
    bool quoted = false;
    for (; i < end; ++i) {
        char c = line[i];
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && is_blank(c))
            break;
        program += c;
    }
    // An empty line gives no arguments, but a line that starts with a blank gives an empty program
    // name first.
    if (end == 0)
        return arguments;
    arguments.push_back(program);

    for (;;) {
        while (i < end && is_blank(line[i]))
            ++i;
        if (i >= end)
            break;
        std::string argument;
        quoted = false;
        while (i < end) {
            size_t backslashes = 0;
            while (i < end && line[i] == '\\') {
                ++backslashes;
                ++i;
            }
            if (i < end && line[i] == '"') {
                // Three backslashes and a quote add one backslash and a literal quote; two add one
                // backslash and toggle quoting.
                argument.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    argument += '"';
                    ++i;
                } else if (quoted && i + 1 < end && line[i + 1] == '"') {
                    argument += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
                continue;
            }
            argument.append(backslashes, '\\');
            if (i >= end || (!quoted && is_blank(line[i])))
                break;
            argument += line[i++];
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

} // namespace kinemo::kernel
