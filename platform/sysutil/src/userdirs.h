// Folders of the current user, shared by the store, the log and the OS layer.
#pragma once

#include <string>

namespace sysutil {

// $XDG_CONFIG_HOME (else $HOME/.config) + "/Quorvel/", without creating it.
std::string userConfigDir();
// Creates every missing folder of a path (mode 0777 before umask); true when it exists.
bool makeDirs(const std::string& dir);

}  // namespace sysutil
