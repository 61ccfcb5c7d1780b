#pragma once
// The file dialogs' handling of names, apart from any window: filters, patterns, folder
// listings, typed names and the result written into the caller's buffer.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kinemo::comdlg {

struct Filter
{
    std::string label;
    std::vector<std::string> patterns; // "*.txt" …, from "*.txt;*.log"
};

// The label and pattern pairs of a NUL-separated filter list, ended by an empty string. At most
// 64 KiB are read; a label without its pattern is dropped.
std::vector<Filter> ParseFilters(const char* list);
// Splits "*.a; *.b" at semicolons, trimming spaces.
std::vector<std::string> SplitPatterns(std::string_view patterns);

// Wildcard match without regard to ASCII case: '*' any run, '?' one character; "*.*" matches
// every name, with or without a dot.
bool MatchPattern(std::string_view pattern, std::string_view name);
bool MatchesAny(const std::vector<std::string>& patterns, std::string_view name);
bool HasWildcards(std::string_view name);

struct FolderEntry
{
    std::string name;
    bool folder = false;
    uint64_t size = 0;
    int64_t modified = 0; // seconds since the epoch
};

// The entries of a folder for the list: folders first, then the files matching the patterns
// (all files when there are none), each group sorted without regard to case; names starting
// with a dot are hidden. Empty when the folder cannot be read.
std::vector<FolderEntry> ListFolder(const std::string& folder,
                                    const std::vector<std::string>& patterns, bool foldersOnly);

// The names in the file-name edit: one name, or with multiple selection several names each in
// double quotes ("a.txt" "b.txt").
std::vector<std::string> SplitTypedNames(std::string_view text, bool multiple);

// A typed name as an absolute path: '\' read as '/', "~/" the home folder, a relative name
// taken from folder; "." and ".." resolved. Empty for an empty name.
std::string ResolveTypedName(const std::string& folder, std::string_view name,
                             const std::string& home);

// Any character below 0x20 or 0x7F.
bool HasControlCharacters(std::string_view text);

// The folder part of an absolute path ("/" for a name in the root) and the name part.
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);
// The offset of the extension (after the dot) in a name, or npos when it has none.
size_t ExtensionOffset(std::string_view name);

// The result block of the dialog: the full path, or with several names the folder and each
// name NUL-terminated with a final NUL. Offsets as the record reports them.
struct FileResult
{
    std::string block; // without the final terminator(s)
    size_t bytes = 0;  // bytes the caller's buffer needs, terminators included
    uint16_t fileOffset = 0;
    uint16_t extensionOffset = 0;
};
FileResult MakeResult(const std::string& folder, const std::vector<std::string>& names);

} // namespace kinemo::comdlg
