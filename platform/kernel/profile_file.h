#pragma once
// An INI file in memory. Lines are kept as they were read, so that a rewrite changes only the
// lines it has to and keeps comments, blank lines and the order of everything else.

#include <string>
#include <string_view>
#include <vector>

namespace kinemo::kernel {

class IniDocument
{
  public:
    static IniDocument parse(std::string_view text);
    std::string serialize() const;

    // Names are matched without regard to ASCII case and without surrounding blanks.
    const std::string* find(std::string_view section, std::string_view key) const;
    std::vector<std::string> section_names() const;
    std::vector<std::string> key_names(std::string_view section) const;

    void set(std::string_view section, std::string_view key, std::string_view value);
    bool delete_key(std::string_view section, std::string_view key);
    bool delete_section(std::string_view section);

    // Whether a name or value can be written so that it reads back unchanged (no line breaks).
    static bool is_writable(std::string_view text);

    // The line text for an entry: '=', '\' and a leading '[' or ';' of the key are escaped, and a
    // value that blanks or quotes would alter is put in double quotes.
    static std::string entry_line(std::string_view key, std::string_view value);

  private:
    struct Line
    {
        std::string text; // as in the file, without the line break
        bool isEntry = false;
        std::string key;
        std::string value;
    };
    struct Section
    {
        bool hasHeader = false; // the lines before the first header have none
        std::string name;
        std::vector<Line> lines;
    };

    Section* find_section(std::string_view name);
    const Section* find_section(std::string_view name) const;

    std::vector<Section> m_sections;
    bool m_byteOrderMark = false; // kept for the rewrite, as an editor may have put it there
};

std::string_view trim_blanks(std::string_view text);
bool equal_ignoring_case(std::string_view left, std::string_view right);

} // namespace kinemo::kernel
