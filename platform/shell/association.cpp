// The program's file association on the desktop: a .desktop entry in the user's applications
// folder and the user's MIME defaults through xdg-mime. The MIME database and mimeapps.list are
// outside input, read bounded.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "kinemo_desktop.h"
#include "shell/shell_private.h"

namespace kinemo::shell {
namespace {

// Ties file extensions and MIME types of the program's own to one desktop entry, and undoes those
// ties. Associating looks extensions up in the globs2 files of the MIME folders, installs own
// types which that lookup did not yield, writes the entry, and last asks xdg-mime to make it the
// default. Removing runs no tool: it filters the text of mimeapps.list, and for chosen types the
// desktop entry as well, through one shared line filter. A file is written back only when its text
// changed. Nothing is kept in memory between calls, so the files on disk are the whole state.
constexpr size_t kDatabaseLimit = 8 * 1024 * 1024;
constexpr size_t kMimeAppsLimit = 1024 * 1024;
// One minute for each xdg-mime run, in milliseconds.
constexpr DWORD kToolTimeoutMs = 60000;

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes above 0x7F become where char is signed.
std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Wants text on both sides of the first slash: for "text/" the slash is at 4 and 4 + 1 >= 5
// refuses it. The character set leaves out ';', which separates types in the MimeType list, and
// ':', which separates fields in globs2.
bool IsMimeType(std::string_view type)
{
    size_t slash = type.find('/');
    if (slash == 0 || slash == std::string_view::npos || slash + 1 >= type.size() ||
        type.size() > 255)
        return false;
    return std::all_of(type.begin(), type.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("/+-._", c);
    });
}

// Refuses empty text and control characters, above all the newline, which would begin a new key
// line in the desktop entry. Bytes from 0x80 up pass thanks to the unsigned cast, so UTF-8 names
// are accepted.
bool IsPlainText(std::string_view text)
{
    return !text.empty() && std::none_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
}

// The folders of the shared MIME database, the user's first.
std::vector<std::string> MimeFolders()
{
    std::vector<std::string> folders{DataHome() + "/mime"};
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    // An unset and an empty variable both mean the two standard folders.
    std::string_view list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    while (!list.empty()) {
        size_t colon = list.find(':');
        std::string_view entry = list.substr(0, colon);
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
        // Empty and relative entries are skipped: "/a::b:/c" adds /a/mime and /c/mime.
        if (!entry.empty() && entry[0] == '/')
            folders.push_back(std::string(entry) + "/mime");
    }
    return folders;
}

// The string value of a Desktop Entry key: backslashes, newlines and tabs escaped.
std::string EscapeValue(std::string_view value)
{
    std::string escaped;
    // One pass over the input, so a backslash added here is not itself escaped again: a\b becomes
    // a\\b.
    for (char c : value) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '\n')
            escaped += "\\n";
        else if (c == '\t')
            escaped += "\\t";
        else if (c == '\r')
            escaped += "\\r";
        else
            escaped.push_back(c);
    }
    return escaped;
}

// The suffix takes 8 characters, so 9 is the shortest id with a name before it, such as
// "a.desktop". The set has no slash, which keeps the id a plain file name when it is appended to
// the applications folder.
bool IsDesktopId(std::string_view id)
{
    if (id.size() < 9 || id.size() > 200 || id.substr(id.size() - 8) != ".desktop")
        return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("-._", c);
    });
}

bool InstallOwnType(const std::string& tool, const OwnMimeType& own)
{
    // A mime-info package in a private temporary file, handed to xdg-mime install.
    std::string folder = DataHome() + "/kinemo";
    // mkstemps creates the file but not the folder around it, so the folder has to be there first.
    if (!MakeFolders(folder))
        return false;
    std::string file = folder + "/kinemo-mime-XXXXXX.xml";
    // mkstemps writes the chosen name into its argument, hence a writable copy with its own
    // terminator; the same buffer later names the file for the tool and for unlink.
    std::vector<char> name(file.begin(), file.end());
    name.push_back('\0');
    // The 4 is the length of ".xml", the suffix that stays in place behind the six X characters
    // being replaced.
    int descriptor = mkstemps(name.data(), 4);
    if (descriptor < 0)
        return false;
    // The quote is escaped too because two of the three values land inside double-quoted
    // attributes.
    auto xml = [](std::string_view text) {
        std::string out;
        for (char c : text) {
            if (c == '<')
                out += "&lt;";
            else if (c == '>')
                out += "&gt;";
            else if (c == '&')
                out += "&amp;";
            else if (c == '"')
                out += "&quot;";
            else
                out.push_back(c);
        }
        return out;
    };
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"" +
        xml(own.type) + "\">\n    <comment>" + xml(own.comment) +
        "</comment>\n    <glob pattern=\"" + xml(own.pattern) +
        "\"/>\n  </mime-type>\n</mime-info>\n";
    // A short write counts as a failure, so the tool does not run on half a package.
    bool written = write(descriptor, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(descriptor);
    // The option --novendor turns off the tool's demand for a vendor prefix in the file name. Exit
    // code 0 alone counts as installed.
    bool installed =
        written && RunProgram({tool, "install", "--novendor", name.data()}, kToolTimeoutMs) == 0;
    // Removed whether or not the install worked. This has to follow the run, since the tool reads
    // the file by name; it keeps its own copy of the package.
    unlink(name.data());
    return installed;
}

} // namespace

std::string ApplicationsFolder()
{
    return DataHome() + "/applications";
}

// Extensions come without their dot: "PNG" becomes "*.png" and is compared with lowercased
// patterns, so case plays no part. The result follows the order of folders and lines, not that of
// the extensions, and holds each type once. Weights are not looked at.
std::vector<std::string> MimeTypesOfExtensions(const std::vector<std::string>& extensions)
{
    std::vector<std::string> wanted;
    for (const std::string& extension : extensions)
        wanted.push_back("*." + Lower(extension));
    std::vector<std::string> types;
    for (const std::string& folder : MimeFolders()) {
        std::string text;
        // A folder whose globs2 cannot be read is passed over, and the remaining folders still
        // count.
        if (!ReadFileText(folder + "/globs2", kDatabaseLimit, &text))
            continue;
        // weight:type:pattern[:flags]
        std::string_view rest = text;
        while (!rest.empty()) {
            size_t end = rest.find('\n');
            std::string_view line = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            if (line.empty() || line[0] == '#')
                continue;
            size_t first = line.find(':');
            // Passing npos through lets the one check below catch a line with no colon as well as
            // one with a single colon. In "50:image/png:*.png" the colons are at 2 and 12, so the
            // type is the 9 characters from 3 on.
            size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
            if (second == std::string_view::npos)
                continue;
            std::string_view type = line.substr(first + 1, second - first - 1);
            std::string_view pattern = line.substr(second + 1);
            // Cuts off the optional flags; without a further colon, find gives npos and the whole
            // pattern stays.
            pattern = pattern.substr(0, pattern.find(':'));
            if (!IsMimeType(type) ||
                std::find(wanted.begin(), wanted.end(), Lower(pattern)) == wanted.end())
                continue;
            if (std::find(types.begin(), types.end(), type) == types.end())
                types.emplace_back(type);
        }
    }
    return types;
}

// Two layers of escaping in a fixed order. The argument /opt/a$b% first becomes "/opt/a\$b%%" with
// its quotes, then EscapeValue doubles the backslash to give "/opt/a\\$b%%". A reader undoes them
// in reverse, string value first and quoting second.
std::string QuoteDesktopExecArgument(std::string_view argument)
{
    // Inside the quotes '"', '`', '$' and '\' take a backslash; '%' is doubled as a field code
    // would otherwise begin. The value is then escaped once more as a string value.
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted.push_back('\\');
        if (c == '%')
            quoted.push_back('%');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return EscapeValue(quoted);
}

namespace {

// The text with the ';' lists of some keys of one group filtered: in each line of the group
// whose key wanted() accepts, the entries dropped() names are left out. Only a list that lost
// an entry is written again, and one left empty loses its line when dropEmpty is set; every
// other line stays as it was.
template <class Wanted, class Dropped>
std::string FilterKeyLists(std::string_view text, std::string_view group, Wanted wanted,
                           Dropped dropped, bool dropEmpty)
{
    std::string out;
    bool inGroup = false;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        bool newline = end != std::string_view::npos;
        text = newline ? text.substr(end + 1) : std::string_view();
        // Matching uses the trimmed view while unchanged lines are copied from the untrimmed one,
        // so CRLF endings survive there. A rewritten line ends in a plain newline.
        std::string_view trimmed = line;
        while (!trimmed.empty() && (trimmed.back() == '\r' || trimmed.back() == ' '))
            trimmed.remove_suffix(1);
        size_t equals = trimmed.find('=');
        // Each header line switches the group on or off, then falls through to be copied like
        // other lines.
        if (!trimmed.empty() && trimmed.front() == '[') {
            inGroup = trimmed == group;
        } else if (inGroup && equals != std::string_view::npos && trimmed.front() != '#' &&
                   wanted(trimmed.substr(0, equals))) {
            std::string_view value = trimmed.substr(equals + 1);
            std::string kept;
            bool removed = false;
            while (!value.empty()) {
                size_t semicolon = value.find(';');
                std::string_view entry = value.substr(0, semicolon);
                value = semicolon == std::string_view::npos ? std::string_view()
                                                            : value.substr(semicolon + 1);
                // Empty entries do not count as removed, so "a;;b;" stays as it is unless a named
                // entry goes; then the list is rebuilt without the gaps.
                if (!entry.empty() && dropped(entry))
                    removed = true;
                else if (!entry.empty())
                    kept += std::string(entry) + ";";
            }
            // Dropping a.desktop from "text/plain=a.desktop;b.desktop;" writes
            // "text/plain=b.desktop;". If a.desktop was the sole entry, dropEmpty decides between
            // no line and a bare "text/plain=".
            if (removed) {
                if (!kept.empty() || !dropEmpty)
                    out +=
                        std::string(trimmed.substr(0, equals + 1)) + kept + (newline ? "\n" : "");
                // Skips the copy below, which would bring the old line back.
                continue;
            }
        }
        out.append(line);
        if (newline)
            out.push_back('\n');
    }
    return out;
}

bool Names(const std::vector<std::string>& names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

// An empty type list means every type, so a caller with nothing to remove must not call this.
// Other groups of the file are left alone, and a type whose last default goes loses its line.
std::string RemoveDefaultsFromMimeApps(std::string_view text, std::string_view desktopId,
                                       const std::vector<std::string>& types)
{
    return FilterKeyLists(
        text, "[Default Applications]",
        [&](std::string_view type) { return types.empty() || Names(types, type); },
        [&](std::string_view id) { return id == desktopId; }, true);
}

// The MimeType key stays even when its list becomes empty.
std::string RemoveTypesFromDesktopEntry(std::string_view text,
                                        const std::vector<std::string>& types)
{
    return FilterKeyLists(
        text, "[Desktop Entry]", [](std::string_view key) { return key == "MimeType"; },
        [&](std::string_view type) { return Names(types, type); }, false);
}

// The steps are not rolled back: a failure leaves own types already installed, and a failing last
// step leaves the new entry, in place. Calling again repeats the lookup and replaces the entry.
DesktopResult Associate(const Association& association)
{
    if (!IsDesktopId(association.desktopId) || !IsPlainText(association.name) ||
        association.program.empty() || association.program[0] != '/' ||
        !IsPlainText(association.program))
        return DesktopResult::BadArgument;
    std::string tool = FindProgramInPath("xdg-mime");
    if (tool.empty())
        return DesktopResult::ToolMissing;
    std::vector<std::string> extensions;
    for (const std::string& extension : association.extensions) {
        // Letters and digits only, since the extension becomes part of a "*." pattern.
        if (extension.empty() || extension.size() > 32 ||
            !std::all_of(extension.begin(), extension.end(),
                         [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
            return DesktopResult::BadArgument;
        extensions.push_back(extension);
    }
    std::vector<std::string> types = MimeTypesOfExtensions(extensions);
    for (const OwnMimeType& own : association.ownTypes) {
        if (!IsMimeType(own.type) || !IsPlainText(own.pattern) || own.pattern.size() > 64 ||
            own.comment.size() > 200)
            return DesktopResult::BadArgument;
        // An own type that the lookup already found by extension needs no install. Either way it
        // ends up once in the list used for the entry and the defaults.
        if (std::find(types.begin(), types.end(), own.type) == types.end()) {
            if (!InstallOwnType(tool, own))
                return DesktopResult::ToolFailed;
            types.push_back(own.type);
        }
    }
    std::string folder = ApplicationsFolder();
    if (!MakeFolders(folder))
        return DesktopResult::WriteFailed;
    std::string mimeList;
    for (const std::string& type : types)
        mimeList += type + ";";
    // The %F stands outside the quoted program, so it remains a field code for the opened files,
    // while a percent sign in the program path has been doubled.
    std::string entry = "[Desktop Entry]\nType=Application\nName=" + EscapeValue(association.name) +
                        "\nExec=" + QuoteDesktopExecArgument(association.program) +
                        " %F\nTerminal=false\nMimeType=" + mimeList + "\n";
    if (!ReplaceFileText(folder + "/" + association.desktopId, entry))
        return DesktopResult::WriteFailed;
    // With no types there is nothing to be the default for, and the entry alone is the result.
    if (types.empty())
        return DesktopResult::Done;
    std::vector<std::string> arguments{tool, "default", association.desktopId};
    // One run of the tool sets the default for all types.
    arguments.insert(arguments.end(), types.begin(), types.end());
    if (RunProgram(arguments, kToolTimeoutMs) != 0)
        return DesktopResult::ToolFailed;
    return DesktopResult::Done;
}

// Takes the id out of the defaults of every type. The desktop entry file itself is not touched.
DesktopResult RemoveAssociation(const std::string& desktopId)
{
    if (!IsDesktopId(desktopId))
        return DesktopResult::BadArgument;
    std::string path = ConfigHome() + "/mimeapps.list";
    std::string text;
    if (!ReadFileText(path, kMimeAppsLimit, &text))
        return DesktopResult::Done; // nothing of ours can be there
    std::string kept = RemoveDefaultsFromMimeApps(text, desktopId);
    if (kept != text && !ReplaceFileText(path, kept))
        return DesktopResult::WriteFailed;
    return DesktopResult::Done;
}

DesktopResult RemoveAssociatedTypes(const Association& association)
{
    if (!IsDesktopId(association.desktopId))
        return DesktopResult::BadArgument;
    std::vector<std::string> types = MimeTypesOfExtensions(association.extensions);
    for (const OwnMimeType& own : association.ownTypes) {
        if (!IsMimeType(own.type))
            return DesktopResult::BadArgument;
        if (std::find(types.begin(), types.end(), own.type) == types.end())
            types.push_back(own.type);
    }
    // This return must come before the filter calls: RemoveDefaultsFromMimeApps reads an empty
    // list as every type and would drop all defaults of this id.
    if (types.empty())
        return DesktopResult::Done;
    std::string entryPath = ApplicationsFolder() + "/" + association.desktopId;
    std::string entry;
    // An unreadable entry is no error; the defaults are still handled below.
    if (ReadFileText(entryPath, kMimeAppsLimit, &entry)) {
        std::string kept = RemoveTypesFromDesktopEntry(entry, types);
        if (kept != entry && !ReplaceFileText(entryPath, kept))
            return DesktopResult::WriteFailed;
    }
    std::string listPath = ConfigHome() + "/mimeapps.list";
    std::string list;
    if (!ReadFileText(listPath, kMimeAppsLimit, &list))
        return DesktopResult::Done;
    std::string kept = RemoveDefaultsFromMimeApps(list, association.desktopId, types);
    if (kept != list && !ReplaceFileText(listPath, kept))
        return DesktopResult::WriteFailed;
    return DesktopResult::Done;
}

} // namespace kinemo::shell
