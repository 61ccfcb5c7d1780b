#pragma once
// Folders of the layer's own that the rest of the project finds through it.

#include <string>

// The configuration folder: $KINEMO_HOME when set, else $XDG_CONFIG_HOME/kinemo, else
// ~/.config/kinemo. Created on demand (mode 0700). No trailing separator; empty when it cannot be
// determined or created.
std::string KinemoConfigFolder();

// A new folder only this user may enter (mode 0700) under $TMPDIR (else /tmp), named by the
// prefix and six random characters; empty when it cannot be made or the prefix holds a '/'.
std::string CreatePrivateFolder(const char* prefix);
// Removes the entries of the folder (links as links, never their targets) and the folder itself;
// false when something stayed.
bool RemovePrivateFolder(const std::string& folder);
