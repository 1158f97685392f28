#pragma once
// The fresh random token every check request carries, which the checker script, the checker
// server and the judges echo. A page that lacks it was not made for this request: a proxy
// that answers for any target with a page of its own, or a cache that keeps an old page
// (which then carries an older token). Scripts and judges that do not echo it are found out
// when they are first asked directly, and are then checked as before, without the token.

#include <string>
#include <string_view>

namespace orq::checking {

// The request header that carries the token, and the server variable that echoes it.
inline constexpr std::string_view kCheckTokenHeader = "X-Check-Token";
inline constexpr std::string_view kCheckTokenVariable = "HTTP_X_CHECK_TOKEN";
// 128 random bits as 32 lower-case hex digits.
inline constexpr size_t kCheckTokenLength = 32;

// A new token from the system's random source.
std::string newCheckToken();
// True for text that has the form of a token (what the script echoes is checked so).
bool looksLikeCheckToken(std::string_view text);

}  // namespace orq::checking
