#pragma once
// The desktop's helpers on Linux: the program's file association (a .desktop entry and the
// user's MIME defaults), mail with an attachment, and watching a file that another program
// edits. Outside tools are found in PATH and started with an argument vector, never a shell;
// everything is written under the user's XDG data and configuration folders only.

#include <string>
#include <string_view>
#include <vector>

#include "windef.h"

namespace kinemo::shell {

// ---- Association ---------------------------------------------------------------------------

// A MIME type of the program's own that the shared database may lack (installed with
// xdg-mime install when it does).
struct OwnMimeType
{
    std::string type;    // "application/x-kinemo-cursor"
    std::string comment; // "Animated cursor"
    std::string pattern; // "*.ani"
};

struct Association
{
    std::string desktopId;               // "kinemo.desktop": the entry's file name
    std::string name;                    // the entry's Name
    std::string program;                 // absolute path of the program
    std::vector<std::string> extensions; // "gif", "avi" … (without the dot)
    std::vector<OwnMimeType> ownTypes;
};

enum class DesktopResult
{
    Done,
    ToolMissing, // xdg-mime (or xdg-email) is not in PATH
    ToolFailed,  // it ran and answered an error
    WriteFailed, // the entry or the defaults list could not be written
    BadArgument, // a name, path or type that cannot stand in an entry
};

// The MIME types the shared database gives these extensions (globs2 of $XDG_DATA_HOME and
// $XDG_DATA_DIRS), each once, in the order found; matched without regard to case.
std::vector<std::string> MimeTypesOfExtensions(const std::vector<std::string>& extensions);

// Writes the .desktop entry (Exec is the program's path and %F) into the user's applications
// folder, installs the own types the database lacks, and makes the entry the default of the
// extensions' types (xdg-mime default).
DesktopResult Associate(const Association& association);
// Takes back only the program's own defaults from the user's mimeapps.list; other programs'
// defaults stay as they are.
DesktopResult RemoveAssociation(const std::string& desktopId);

// Takes the types of the association's extensions and own types out of the program's entry,
// which is rewritten without them (nothing is written when there is no entry), and takes back
// the program's defaults of those types only; other programs' defaults stay as they are.
DesktopResult RemoveAssociatedTypes(const Association& association);

// A mimeapps.list text without desktopId among its defaults ([Default Applications]); every
// other line is kept as it was. With types, only the defaults of those types lose it. Outside
// input: any bytes, bounded by its length.
std::string RemoveDefaultsFromMimeApps(std::string_view text, std::string_view desktopId,
                                       const std::vector<std::string>& types = {});

// A .desktop entry's text with the types taken out of its MimeType key; every other line is
// kept as it was. Outside input: any bytes, bounded by its length.
std::string RemoveTypesFromDesktopEntry(std::string_view text,
                                        const std::vector<std::string>& types);

// The Exec value of a .desktop entry for one argument, quoted by the Desktop Entry rules.
std::string QuoteDesktopExecArgument(std::string_view argument);

// The user's applications folder ($XDG_DATA_HOME/applications, else ~/.local/share/…).
std::string ApplicationsFolder();

// A program from PATH: empty and relative entries are skipped; empty when none is executable.
std::string FindProgramInPath(std::string_view name);

// Runs a program with exactly these arguments (argument 0 is the program's absolute path),
// waiting for it at most timeoutMs (a program still running then is stopped); its standard
// output goes to outputFile when one is named. Answers its exit code, or -1 when it could not
// be started or did not end in time.
int RunProgram(const std::vector<std::string>& arguments, DWORD timeoutMs,
               const std::string& outputFile = std::string());

// ---- Mail ------------------------------------------------------------------------------------

// Opens the user's mail program with a new message carrying the file (xdg-email --attach).
DesktopResult SendMailWithAttachment(const std::string& file);

// ---- File watch
// ----------------------------------------------------------------------------------

// Posts message (wParam the watch's id, lParam 0) to window each time the file is written and
// closed, or another file is renamed onto its name. Answers the id, 0 when the folder cannot be
// watched.
UINT_PTR WatchFile(HWND window, UINT message, const std::string& path);
// Ends a watch; it posts no new message afterwards.
void StopWatchingFile(UINT_PTR id);

} // namespace kinemo::shell
