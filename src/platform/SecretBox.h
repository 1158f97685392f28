#pragma once
// Passwords at rest: sealed with a random per-user key (libsodium secretbox) that lives outside
// the data directory, so a copied or shared data file does not give the passwords away.
//
// The sealed form is printable ASCII: a marker and base64(nonce || ciphertext). Text without
// the marker is taken as a password stored in the clear (older files, hand-edited files).

#include <string>
#include <string_view>

namespace orq::platform {

// Seals a password. Empty stays empty. Returns an empty text when no key can be had (the
// password is then not stored at all rather than stored in the clear).
std::string protectSecret(std::string_view plain);

// Opens a stored password. Text without the marker is returned as it is (true). A marked text
// that cannot be opened (damaged, or sealed with another key) gives false.
bool unprotectSecret(std::string_view stored, std::string& plain);

// True when the text carries the sealed-form marker.
bool isProtectedSecret(std::string_view stored);

// The key file: configHome() + "/orvandelquistram/secret.key" unless overridden.
std::string secretKeyPath();
// Points the key at another file (tests); an empty path restores the default.
void setSecretKeyPath(const std::string& path);

}  // namespace orq::platform
