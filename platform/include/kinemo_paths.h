#pragma once
// Folders of the layer's own that the rest of the project finds through it.

#include <string>

// The configuration folder: $KINEMO_HOME when set, else $XDG_CONFIG_HOME/kinemo, else
// ~/.config/kinemo. Created on demand (mode 0700). No trailing separator; empty when it cannot be
// determined or created.
std::string KinemoConfigFolder();
