#pragma once
// The user's home and XDG user folders (documents, pictures …), read from user-dirs.dirs.
// The file dialogs start in them and offer them as places; the shell room's known folders
// answer from them.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kinemo::comdlg {

// $HOME when it is an absolute path, else the password database's home, else "/".
std::string HomeFolder();

// The entries of a user-dirs.dirs text: (key, absolute path) for each line of the form
// XDG_NAME_DIR="$HOME/…" or XDG_NAME_DIR="/…". Lines of another form, longer than 4096
// bytes or with values that leave those forms are skipped; "$HOME" alone is the home folder.
std::vector<std::pair<std::string, std::string>> ParseUserDirs(std::string_view text,
                                                               const std::string& home);

// The folder of a key ("DOCUMENTS", "PICTURES", "VIDEOS", "DESKTOP", "MUSIC", "DOWNLOAD") from
// $XDG_CONFIG_HOME/user-dirs.dirs (else ~/.config/user-dirs.dirs); empty when the file does not
// name it.
std::string UserFolder(std::string_view key);

// The places the folder dialogs offer: root, home, then the user folders that exist.
std::vector<std::string> Places();

} // namespace kinemo::comdlg
