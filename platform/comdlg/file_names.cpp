// Names in the file dialogs: everything here treats names and paths as data.
#include "comdlg/file_names.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace kinemo::comdlg {
namespace {

// Bounds the scan in ParseFilters, whose input arrives as a bare pointer with no length.
constexpr size_t kFilterLimit = 64 * 1024;

char Lower(char c)
{
    // The cast matters: std::tolower is undefined for negative values other than EOF, and a plain
    // char may be negative for bytes from 0x80 up.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool LessWithoutCase(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return Lower(x) < Lower(y); });
}

std::string_view Trim(std::string_view text)
{
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return {};
    size_t end = text.find_last_not_of(" \t");
    return text.substr(start, end - start + 1);
}

} // namespace

std::vector<std::string> SplitPatterns(std::string_view patterns)
{
    std::vector<std::string> list;
    while (true) {
        size_t semicolon = patterns.find(';');
        // Without a semicolon the count is npos, so substr takes the whole rest and the last
        // pattern needs no separate handling. Empty pieces are dropped: "*.a;;*.b" gives two
        // patterns.
        std::string_view one = Trim(patterns.substr(0, semicolon));
        if (!one.empty())
            list.emplace_back(one);
        if (semicolon == std::string_view::npos)
            break;
        patterns = patterns.substr(semicolon + 1);
    }
    return list;
}

// Walks the list with one offset, used, that steps over each string and its NUL. For
// "Text\0*.txt\0\0" it goes 0, 5, 11, and the empty label at 11 ends the loop. A null list gives
// no filters.
std::vector<Filter> ParseFilters(const char* list)
{
    std::vector<Filter> filters;
    if (!list)
        return filters;
    size_t used = 0;
    while (used < kFilterLimit) {
        size_t labelLength = strnlen(list + used, kFilterLimit - used);
        // A sum equal to the limit means strnlen found no NUL within it, so the cut-off string is
        // discarded. Passing this test also keeps used at or below the limit after the step, so
        // the next subtraction cannot wrap.
        if (labelLength == 0 || used + labelLength >= kFilterLimit)
            break;
        std::string label(list + used, labelLength);
        used += labelLength + 1;
        size_t patternLength = strnlen(list + used, kFilterLimit - used);
        if (patternLength == 0 || used + patternLength >= kFilterLimit)
            break;
        filters.push_back({label, SplitPatterns(std::string_view(list + used, patternLength))});
        used += patternLength + 1;
    }
    return filters;
}

bool MatchPattern(std::string_view pattern, std::string_view name)
{
    // The general loop would demand a real dot for "*.*", so a name such as "README" has to be
    // accepted here.
    if (pattern == "*.*" || pattern == "*")
        return true;
    // Iterative match with one remembered star: linear in practice, never exponential.
    size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || Lower(pattern[p]) == Lower(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (star != std::string_view::npos) {
            // On a mismatch the last star swallows one more character and matching restarts just
            // behind it. With "*.txt" and "a.b.txt", the dot at 1 matches but 'b' is not 't', so
            // resume moves on until the dot at 3 fits the rest.
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    // The name is used up, and leftover stars can match nothing: "a*" accepts "a".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool MatchesAny(const std::vector<std::string>& patterns, std::string_view name)
{
    if (patterns.empty())
        return true;
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::string& p) { return MatchPattern(p, name); });
}

bool HasWildcards(std::string_view name)
{
    return name.find_first_of("*?") != std::string_view::npos;
}

std::vector<FolderEntry> ListFolder(const std::string& folder,
                                    const std::vector<std::string>& patterns, bool foldersOnly)
{
    std::vector<FolderEntry> folders, files;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return {};
    // The descriptor belongs to dir: closedir releases it, so it must not be closed separately or
    // used afterwards.
    int descriptor = dirfd(dir);
    while (dirent* entry = readdir(dir)) {
        // Also drops "." and "..", which readdir may report.
        if (entry->d_name[0] == '.')
            continue;
        FolderEntry item;
        item.name = entry->d_name;
        struct stat s;
        // Flag 0 follows symbolic links, so a link to a folder is listed as a folder. The lookup
        // is relative to the open directory, so no full path has to be built.
        if (fstatat(descriptor, entry->d_name, &s, 0) != 0)
            continue; // a dangling link or a name that vanished
        item.folder = S_ISDIR(s.st_mode);
        // Folders skip the pattern test, so they stay listed under any filter; their size and
        // modified keep the default 0.
        if (item.folder) {
            folders.push_back(std::move(item));
            continue;
        }
        if (foldersOnly || !MatchesAny(patterns, item.name))
            continue;
        item.size = static_cast<uint64_t>(s.st_size);
        item.modified = s.st_mtime;
        files.push_back(std::move(item));
    }
    closedir(dir);
    auto byName = [](const FolderEntry& a, const FolderEntry& b) {
        return LessWithoutCase(a.name, b.name);
    };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    folders.insert(folders.end(), std::make_move_iterator(files.begin()),
                   std::make_move_iterator(files.end()));
    return folders;
}

std::vector<std::string> SplitTypedNames(std::string_view text, bool multiple)
{
    std::vector<std::string> names;
    std::string_view trimmed = Trim(text);
    if (trimmed.empty())
        return names;
    // Several names are recognised only when the text starts with a quote; otherwise the whole
    // text, spaces included, is one name.
    if (!multiple || trimmed.front() != '"') {
        std::string one(trimmed);
        // The length test keeps a lone quote from counting as both the opening and the closing
        // one.
        if (one.size() >= 2 && one.front() == '"' && one.back() == '"')
            one = one.substr(1, one.size() - 2);
        names.push_back(one);
        return names;
    }
    size_t i = 0;
    while (i < trimmed.size()) {
        // Whatever stands between a closing quote and the next opening one is ignored. For "a.txt"
        // "b.txt" the quotes are found at 0 and 6, then the search resumes at 7 and finds 8.
        size_t open = trimmed.find('"', i);
        if (open == std::string_view::npos)
            break;
        size_t close = trimmed.find('"', open + 1);
        if (close == std::string_view::npos) {
            names.emplace_back(trimmed.substr(open + 1));
            break;
        }
        if (close > open + 1)
            names.emplace_back(trimmed.substr(open + 1, close - open - 1));
        i = close + 1;
    }
    return names;
}

// Works on the text alone, without asking the file system, so ".." removes the preceding part even
// if that is a symbolic link. With folder "/home/a", "..\b//./c.txt" becomes "/home/b/c.txt".
std::string ResolveTypedName(const std::string& folder, std::string_view typed,
                             const std::string& home)
{
    std::string name(typed);
    // Has to precede the tests below, so that "~\x" is recognised as a home path and "..\" is
    // split into parts.
    std::replace(name.begin(), name.end(), '\\', '/');
    if (name.empty())
        return {};
    std::string path;
    // Only a bare "~" or "~/" means home; "~bob/x" is taken as a relative name. substr(1) keeps
    // the slash that joins the two.
    if (name == "~" || name.rfind("~/", 0) == 0)
        path = home + name.substr(1);
    else if (name[0] == '/')
        path = name;
    else
        path = folder + "/" + name;
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= path.size()) {
        size_t slash = path.find('/', i);
        if (slash == std::string::npos)
            slash = path.size();
        std::string part = path.substr(i, slash - i);
        if (part == "..") {
            // At the root there is nothing to remove, so surplus ".." parts are ignored and
            // "/../a" gives "/a".
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = slash + 1;
    }
    std::string result;
    for (const std::string& part : parts)
        result += "/" + part;
    return result.empty() ? "/" : result;
}

bool HasControlCharacters(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, bytes of non-ASCII UTF-8 text would be negative and pass as below
        // 0x20 without this cast.
        auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

std::string FolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

size_t ExtensionOffset(std::string_view name)
{
    size_t dot = name.rfind('.');
    // A leading dot alone starts no extension, so ".profile" has none. For "a." the result is 2,
    // the length of the name.
    if (dot == std::string_view::npos || dot == 0)
        return std::string_view::npos;
    return dot + 1;
}

FileResult MakeResult(const std::string& folder, const std::vector<std::string>& names)
{
    FileResult result;
    if (names.size() == 1) {
        // The root already ends in a slash; joining it the usual way would give "//name".
        std::string path = folder == "/" ? "/" + names[0] : folder + "/" + names[0];
        result.block = path;
        result.bytes = path.size() + 1;
        size_t name = path.rfind('/') + 1;
        // The field has 16 bits: larger offsets stick at 0xFFFF instead of wrapping to a small,
        // plausible value.
        result.fileOffset = static_cast<uint16_t>(std::min<size_t>(name, 0xFFFF));
        size_t extension = ExtensionOffset(names[0]);
        // Without an extension the offset points at the terminating NUL. For "/home/a" and
        // "b.txt", the name starts at 8, the extension at 8 + 2 = 10, and bytes is 14.
        size_t offset = extension == std::string::npos ? path.size() : name + extension;
        result.extensionOffset = static_cast<uint16_t>(std::min<size_t>(offset, 0xFFFF));
        return result;
    }
    result.block = folder;
    result.fileOffset = static_cast<uint16_t>(std::min<size_t>(folder.size() + 1, 0xFFFF));
    for (const std::string& name : names) {
        // The NULs are part of the block, so its length must come from size(), not from a C string
        // function.
        result.block.push_back('\0');
        result.block += name;
    }
    // Adds the NUL of the last string and the one ending the list. Folder "/d" with "a" and "bc"
    // makes a block of 7, so 9 bytes, with fileOffset 3.
    result.bytes = result.block.size() + 2;
    result.extensionOffset = 0;
    return result;
}

} // namespace kinemo::comdlg
