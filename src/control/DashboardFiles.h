#pragma once
// The dashboard: the pages, scripts and styles shipped with the program that the loopback TCP
// port serves to a browser (the pages are clients of the control API like any other). Only
// files of the shipped folder with plain names are served, with headers that keep a page from
// running script of anyone else's and from being framed.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orq::control {

// ../share/orvandelquistram/dashboard beside the program once installed, else the source
// tree's resources/dashboard.
std::string shippedDashboardDir();

struct DashboardFile {
    std::string body;
    std::string contentType;
};

// The file a request path names ("/" is index.html): a plain name of the folder ending in
// .html, .js, .css or .svg. Anything else, a missing file included, is nullopt.
std::optional<DashboardFile> dashboardFile(const std::string& dir, std::string_view path);

// The headers every answer of the TCP port carries: a Content-Security-Policy that allows
// the shipped files alone (no inline script or style, no other site), no framing, no
// guessing of types, no referrer, nothing cached.
const std::vector<std::pair<std::string, std::string>>& dashboardHeaders();

}  // namespace orq::control
