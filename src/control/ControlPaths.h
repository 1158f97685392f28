#pragma once
// Where the control API lives on this machine: the Unix socket in a folder only this user may
// enter, and the bearer token of the loopback port in the user's configuration folder.

#include <string>

namespace orq::control {

// $XDG_RUNTIME_DIR/orvandelquistram when XDG_RUNTIME_DIR is set to an absolute path, else
// /tmp/orvandelquistram-UID (the user's own runtime folder is then unknown).
std::string controlDirectory();
// "<controlDirectory>/control.sock".
std::string controlSocketPath();
// Creates the folder when missing, mode 0700. False (with the reason in `error`) when it is
// no folder, is a symbolic link, or belongs to another user; a folder of ours with looser
// rights is made 0700.
bool prepareControlDirectory(const std::string& dir, std::string& error);

// $XDG_CONFIG_HOME/orvandelquistram/control.token (~/.config when unset).
std::string controlTokenPath();
// The token in the file, made (64 hex digits from the kernel's random source, mode 0600) when
// the file is missing. Empty, with the reason in `error`, when it cannot be read or made.
std::string loadOrCreateToken(const std::string& path, std::string& error);
// Whether two texts are equal, taking the same time whatever they hold (for the token).
bool sameSecret(const std::string& a, const std::string& b);

}  // namespace orq::control
