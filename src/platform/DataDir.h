#pragma once
// The data directory (the program's "installation directory"): $ORVANDELQUISTRAM_HOME, else
// $XDG_DATA_HOME/orvandelquistram, else ~/.local/share/orvandelquistram.

#include <string>

namespace orq::platform {

std::string dataDirectory();
// $XDG_CONFIG_HOME, else ~/.config.
std::string configHome();
// Creates the directory (and its parents) when missing and checks it is writable.
bool ensureWritableDirectory(const std::string& path);

}  // namespace orq::platform
