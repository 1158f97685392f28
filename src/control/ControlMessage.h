#pragma once
// One request to the control API and its answer, without the HTTP library: what the server
// hands the dispatcher, what the fuzz target and the tests build directly.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace orq::control {

struct ControlRequest {
    std::string method;  // "GET", "POST", "PUT", "PATCH", "DELETE"
    std::string path;    // "/v1/proxies/3", without the query
    std::map<std::string, std::string> query;
    std::string body;
};

struct ControlResponse {
    int status = 200;
    std::string body;  // JSON
    // A follow stream instead of a body: called on the server's thread (never the main one)
    // until it returns false; each call appends what is new to `chunk` (nothing: a moment
    // later it is asked again).
    std::function<bool(std::string& chunk)> stream;
};

// The largest request body the API reads (a proxy list to import fits many times over).
inline constexpr size_t kMaxBodyBytes = 16 * 1024 * 1024;

}  // namespace orq::control
