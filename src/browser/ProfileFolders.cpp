#include "browser/ProfileFolders.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "core/DataFile.h"

namespace orq::browser {

namespace {

constexpr int kMaxDepth = 32;

void walk(const std::string& folder, int depth, std::vector<std::string>& out) {
    if (depth > kMaxDepth) return;
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            std::string_view name = e->d_name;
            if (name == "." || name == "..") continue;
            std::string path = folder + "/" + std::string(name);
            struct stat st {};
            if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) names.emplace_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::string path = folder + "/" + name;
        out.push_back(path);
        walk(path, depth + 1, out);
    }
}

bool isFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void appendExisting(const std::vector<std::string>& folders, std::string_view fileName,
                    std::vector<std::string>& out) {
    for (const std::string& folder : folders) {
        std::string path = folder + "/" + std::string(fileName);
        if (isFile(path) && std::find(out.begin(), out.end(), path) == out.end())
            out.push_back(path);
    }
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

}  // namespace

std::vector<std::string> subfoldersDeep(const std::string& folder) {
    std::vector<std::string> out;
    walk(folder, 0, out);
    return out;
}

std::vector<std::string> firefoxProfileFolders(std::string_view profilesIni,
                                               const std::string& base) {
    std::vector<std::string> folders;
    // One section at a time: its Path= and IsRelative= entries, in either order.
    std::string path;
    int isRelative = -1;
    auto flush = [&]() {
        if (!path.empty()) {
            bool relative = isRelative == 1 || (isRelative == -1 && path.front() != '/');
            std::string folder = relative ? base + "/" + path : path;
            while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
            if (std::find(folders.begin(), folders.end(), folder) == folders.end())
                folders.push_back(folder);
        }
        path.clear();
        isRelative = -1;
    };
    size_t pos = 0;
    while (pos <= profilesIni.size()) {
        size_t nl = profilesIni.find('\n', pos);
        if (nl == std::string_view::npos) nl = profilesIni.size();
        std::string_view line = trim(profilesIni.substr(pos, nl - pos));
        pos = nl + 1;
        if (line.starts_with("[")) {
            flush();
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = trim(line.substr(0, eq));
        std::string_view value = trim(line.substr(eq + 1));
        if (key == "Path")
            path = std::string(value);
        else if (key == "IsRelative")
            isRelative = value == "1" ? 1 : 0;
    }
    flush();
    return folders;
}

std::vector<std::string> findOperaFiles(const std::string& home) {
    const std::string base = home + "/.opera";
    // Opera on Linux keeps its files in the base folder itself, so it is a candidate too.
    std::vector<std::string> folders{base};
    std::vector<std::string> below = subfoldersDeep(base);
    folders.insert(folders.end(), below.begin(), below.end());
    std::vector<std::string> files;
    appendExisting(folders, "opera6.ini", files);
    appendExisting(folders, "operaprefs.ini", files);
    return files;
}

std::vector<std::string> findFirefoxFiles(const std::string& home) {
    // The usual folder, then those of the snap and flatpak packages.
    const std::string bases[] = {home + "/.mozilla/firefox",
                                 home + "/snap/firefox/common/.mozilla/firefox",
                                 home + "/.var/app/org.mozilla.firefox/.mozilla/firefox"};
    std::vector<std::string> files;
    for (const std::string& base : bases) {
        if (!isFolder(base)) continue;
        std::vector<std::string> folders = subfoldersDeep(base);
        std::string ini;
        int error = 0;
        if (readWholeFile(base + "/profiles.ini", ini, error) == ReadResult::Ok) {
            for (const std::string& profile : firefoxProfileFolders(ini, base)) {
                folders.push_back(profile);
                std::vector<std::string> below = subfoldersDeep(profile);
                folders.insert(folders.end(), below.begin(), below.end());
            }
        }
        appendExisting(folders, "prefs.js", files);
    }
    return files;
}

}  // namespace orq::browser
