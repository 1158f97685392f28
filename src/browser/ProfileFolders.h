#pragma once
// Finding the Opera and Firefox preference files below the user's home folder.

#include <string>
#include <string_view>
#include <vector>

namespace orq::browser {

// Every folder below folder, at any depth, in name order (depth first); symbolic links are not
// followed, so a link loop cannot trap the walk.
std::vector<std::string> subfoldersDeep(const std::string& folder);

// The profile folders a Firefox profiles.ini text names (Path= entries; relative ones are taken
// from base).
std::vector<std::string> firefoxProfileFolders(std::string_view profilesIni,
                                               const std::string& base);

// opera6.ini files, then operaprefs.ini files, in ~/.opera and every folder below it.
std::vector<std::string> findOperaFiles(const std::string& home);

// prefs.js files in every folder below the Firefox folders of the home folder and in the
// profile folders their profiles.ini names (and below them); each file once.
std::vector<std::string> findFirefoxFiles(const std::string& home);

}  // namespace orq::browser
