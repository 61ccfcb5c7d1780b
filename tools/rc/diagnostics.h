/*
 * Pairs a script position with an exception whose full message is put together on construction, so
 * what() is ready to print.
 */
#pragma once
// Where a compiler error points, and the error itself.

#include <stdexcept>
#include <string>

namespace rc {

struct Location
{
    std::string file;
    int line = 0;
};

class Error : public std::runtime_error
{
  public:
    Error(const Location& where, const std::string& message)
        : std::runtime_error(Describe(where, message))
    {
    }

  private:
    static std::string Describe(const Location& where, const std::string& message)
    {
        if (where.file.empty())
            return "error: " + message;
        return where.file + ":" + std::to_string(where.line) + ": error: " + message;
    }
};

} // namespace rc
