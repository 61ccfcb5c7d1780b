#pragma once
// Splitting a command line into arguments by the platform's rules, as its C run-time does:
// - arguments are separated by spaces or tabs outside double quotes;
// - the first argument (the program) ends at the first space or tab outside quotes, and its
//   quotes are removed without any backslash rule;
// - elsewhere 2n backslashes before a quote give n backslashes and the quote opens or closes
//   quoting, 2n+1 backslashes before a quote give n backslashes and a literal quote, and
//   backslashes before anything else are kept as they are;
// - inside quotes, two quotes in a row give one literal quote.

#include <string>
#include <string_view>
#include <vector>

namespace kinemo::kernel {

std::vector<std::string> split_command_line(std::string_view line);

} // namespace kinemo::kernel
