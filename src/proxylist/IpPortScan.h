#pragma once
// The IP:PORT scan: reads "%u.%u.%u.%u:%u" at every position of a text, as the scanf family
// would (white space before each number skipped, an optional sign, a negative number wrapping
// to a large unsigned value), without reading outside the text and in linear time.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace orq {

struct IpPortMatch {
    uint32_t numbers[5] = {};  // four address numbers and the port, as read
    std::string host;          // "%u.%u.%u.%u" of the four numbers
    size_t start = 0;          // where the first number begins in the text
};

// What reading at one position gave.
struct IpPortRead {
    int count = 0;       // numbers read, 0..5
    bool atEnd = false;  // only white space (or nothing) was left: the scan ends
    size_t resume = 0;   // where a failed read lets the next useful read start
    size_t start = 0;    // where the first number begins (after white space)
};

// Reads at `pos`. A number of more than 20 digits, or above 4294967295, is not read (a later
// start inside its digits may read a shorter one).
IpPortRead readIpPortAt(std::string_view text, size_t pos, uint32_t numbers[5]);

// Where the scan goes on after a match: past the host text, counted from where the address
// begins and at least past its first number. (Counting from the read position, as scanf's
// offset would, matches the same address again after white space or leading zeros.)
size_t nextAfterMatch(const IpPortRead& read, const std::string& host);

// Runs the scan from offset 0. For every five-number read, `onMatch` is called; it returns
// false to end the scan. After a match the scan goes on at nextAfterMatch; after a failed
// read, at the next position that can read differently.
void scanIpPort(std::string_view text, const std::function<bool(const IpPortMatch&)>& onMatch);

// "%u.%u.%u.%u" at the start of a text (text after the fourth number ignored).
bool readDottedQuad(std::string_view text, uint32_t numbers[4]);
// The leading "%u" of a text.
bool readUnsigned(std::string_view text, uint32_t& value);

std::string dottedHost(const uint32_t numbers[4]);

}  // namespace orq
