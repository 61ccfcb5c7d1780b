#pragma once
// Tokens of a resource script, after the preprocessor: #include, #define (object-like names),
// #undef, #if/#ifdef/#ifndef/#elif/#else/#endif and #pragma once. Included .h and .c files
// contribute their directives only, so a script can share the ids of a C++ header.

#include "diagnostics.h"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace rc {

struct Token
{
    enum class Kind
    {
        End,
        Identifier,
        Number,
        String,
        Punct
    };
    Kind kind = Kind::End;
    std::string text;    // identifier, string bytes (UTF-8, escapes resolved) or punctuation
    int64_t value = 0;   // numbers, wrapped to 32 bits and sign-extended
    bool isLong = false; // a number written with an L suffix
    bool wide = false;   // an L"..." string
    Location where;
    // Macro names this token came from, so that a macro never expands inside itself.
    std::shared_ptr<const std::vector<std::string>> expandedFrom;

    bool IsPunct(std::string_view p) const { return kind == Kind::Punct && text == p; }
};

class TokenSource
{
  public:
    virtual ~TokenSource() = default;
    virtual const Token& Peek() = 0;
    virtual Token Next() = 0;
};

struct LexerOptions
{
    std::vector<std::filesystem::path> includeDirs;
    std::vector<std::pair<std::string, std::string>> defines; // name, body
};

class Lexer : public TokenSource
{
  public:
    explicit Lexer(LexerOptions options);
    ~Lexer() override;

    // Starts reading a script file; throws Error when it cannot be read.
    void OpenFile(const std::filesystem::path& script);
    // Starts reading script text held in memory (tests); includes resolve against baseDir.
    void OpenText(const std::string& name, std::string text, const std::filesystem::path& baseDir);

    const Token& Peek() override;
    Token Next() override;

    // Every file read so far: the script, the headers it included.
    const std::vector<std::filesystem::path>& Dependencies() const { return m_dependencies; }
    // Folder of the file the last token came from, for resource files named in it.
    std::filesystem::path CurrentFolder() const { return m_lastFolder; }
    const std::vector<std::filesystem::path>& IncludeDirs() const { return m_options.includeDirs; }

  private:
    struct Macro
    {
        std::string body;
        bool functionLike = false;
        Location where;
    };
    struct Frame;
    struct Condition
    {
        bool parentActive = true;
        bool active = true;
        bool taken = false;
        bool seenElse = false;
        Location where;
    };

    void PushFrame(const std::filesystem::path& path, std::string text, bool directivesOnly);
    bool ScanFromFrames(Token& out);
    void HandleDirective(Frame& frame, const std::string& line, const Location& where);
    void Include(const std::string& argument, const Location& where);
    int64_t EvaluateCondition(const std::string& expression, const Location& where);
    void ExpandInto(std::vector<Token>& tokens, bool conditionContext);
    bool Active() const;
    void Fill();

    LexerOptions m_options;
    std::vector<std::unique_ptr<Frame>> m_frames;
    std::vector<Condition> m_conditions;
    std::map<std::string, Macro> m_macros;
    std::set<std::filesystem::path> m_onceFiles;
    std::deque<Token> m_queue;
    std::vector<std::filesystem::path> m_dependencies;
    std::filesystem::path m_lastFolder;
};

// Tokenizes a piece of text on its own (a macro body, a condition); throws on a malformed token.
std::vector<Token> Tokenize(const std::string& text, const Location& where);

// A token source over a list, for expressions in directives.
class TokenList : public TokenSource
{
  public:
    explicit TokenList(std::vector<Token> tokens, Location end);
    const Token& Peek() override;
    Token Next() override;

  private:
    std::vector<Token> m_tokens;
    size_t m_next = 0;
    Token m_end;
};

} // namespace rc
