// The XDG user folders: a user-dirs.dirs file is outside input, read bounded and line by line.
#include "comdlg/user_folders.h"

#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kinemo::comdlg {
namespace {

// Finds the home folder, reads user-dirs.dirs from the configuration folder and turns its lines
// into absolute paths. Places asks UserFolder for one key at a time, and each request opens and
// parses the file again, so an edit is seen at the next call. Lines that don't fit are skipped one
// by one without spoiling the rest. A missing file or key gives an empty path, which IsFolder
// turns down.
constexpr size_t kLineLimit = 4096;
constexpr size_t kFileLimit = 64 * 1024;

// stat follows symbolic links, so a link to a folder counts as a folder.
bool IsFolder(const std::string& path)
{
    struct stat s;
    return !path.empty() && stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

// The value between quotes with the shell-style escapes \" \\ \$ \` undone; false when it is
// not quoted or goes on after the closing quote.
bool UnquoteValue(std::string_view raw, std::string* value)
{
    if (raw.size() < 2 || raw.front() != '"')
        return false;
    value->clear();
    for (size_t i = 1; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '\\') {
            if (++i >= raw.size())
                return false;
            value->push_back(raw[i]);
        } else if (c == '"') {
            // Blanks and a CR may follow the closing quote, so files with CR LF line ends parse as
            // well.
            return raw.substr(i + 1).find_first_not_of(" \t\r") == std::string_view::npos;
        } else {
            value->push_back(c);
        }
    }
    return false;
}

} // namespace

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/')
        return entry->pw_dir;
    return "/";
}

std::vector<std::pair<std::string, std::string>> ParseUserDirs(std::string_view text,
                                                               const std::string& home)
{
    std::vector<std::pair<std::string, std::string>> entries;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack a newline; npos + 1 would wrap to 0 and the loop would read the
        // same text for ever.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.size() > kLineLimit)
            continue;
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string_view::npos || line[start] == '#')
            continue;
        line = line.substr(start);
        size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        std::string_view key = line.substr(0, equals);
        // Nine characters is "XDG_" and "_DIR" with one between them, so the name cut out below
        // can't be empty.
        if (key.size() < 9 || key.substr(0, 4) != "XDG_" || key.substr(key.size() - 4) != "_DIR")
            continue;
        std::string value;
        if (!UnquoteValue(line.substr(equals + 1), &value))
            continue;
        std::string path;
        // The slash stays with the rest: with home /home/a, "$HOME/Music" becomes /home/a/Music.
        // "$HOMEX" fits no branch and is skipped.
        if (value == "$HOME")
            path = home;
        else if (value.rfind("$HOME/", 0) == 0)
            path = home + value.substr(5);
        else if (!value.empty() && value[0] == '/')
            path = value;
        else
            continue;
        // A NUL would cut the path short in C calls, and a '$' left over is a variable that isn't
        // expanded here.
        if (path.find('\0') != std::string::npos || path.find('$') != std::string::npos)
            continue;
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        // Drops four characters at either end: XDG_MUSIC_DIR has 13, so the 5 from position 4 give
        // MUSIC.
        entries.emplace_back(std::string(key.substr(4, key.size() - 8)), path);
    }
    return entries;
}

std::string UserFolder(std::string_view key)
{
    std::string home = HomeFolder();
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string file =
        (config && config[0] == '/' ? std::string(config) : home + "/.config") + "/user-dirs.dirs";
    FILE* in = std::fopen(file.c_str(), "rb");
    if (!in)
        return {};
    std::string text(kFileLimit, '\0');
    // Cuts the buffer to the bytes read; a failed read leaves an empty text and so no entries.
    text.resize(std::fread(text.data(), 1, text.size(), in));
    std::fclose(in);
    std::string found;
    for (auto& [name, path] : ParseUserDirs(text, home))
        if (name == key)
            found = path; // the last line of a key wins, as the shell reading it would
    return found;
}

std::vector<std::string> Places()
{
    std::vector<std::string> places{"/"};
    std::string home = HomeFolder();
    if (home != "/")
        places.push_back(home);
    for (const char* key : {"DESKTOP", "DOCUMENTS", "PICTURES", "VIDEOS", "MUSIC", "DOWNLOAD"}) {
        std::string folder = UserFolder(key);
        // An entry may point at the home folder itself, which is already in the list.
        if (folder != home && IsFolder(folder))
            places.push_back(folder);
    }
    return places;
}

} // namespace kinemo::comdlg
