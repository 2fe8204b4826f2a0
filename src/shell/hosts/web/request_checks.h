// The web host's checks on every request, apart from the server so that they can be tested
// as plain functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brevolin {

// Host must name the loopback address we listen on, with our port: a page of another site that
// resolves its own name to 127.0.0.1 (DNS rebinding) sends its own name and is refused.
bool host_allowed(std::string_view host, int port);

// An Origin header, when sent, must be one of our own origins.
bool origin_allowed(std::optional<std::string_view> origin, int port);

// Constant-time comparison of the presented token with ours.
bool token_matches(std::string_view presented, std::string_view expected);

// The media type without parameters, lower-cased: "application/json; charset=utf-8" →
// "application/json".
std::string bare_media_type(std::string_view content_type);

// Whether an Accept-Encoding header admits `coding` (lower case): named, or covered by "*", with
// a weight above zero.
bool accepts_encoding(std::string_view accept_encoding, std::string_view coding);

// What the first bytes of a connection hold of a request head, within limits on its bytes and
// lines (every line, blank lines before the request line too, counted to the blank line that
// ends the head).
enum class HeadScan { Whole, Partial, TooLarge };
HeadScan scan_request_head(std::string_view received, std::size_t max_bytes, std::size_t max_lines);

// A fresh per-launch token: 256 random bits as 64 hex digits.
std::string make_token();

}  // namespace brevolin
