// The content security policy of every HTML page the program serves.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brevolin {

// The loopback origin of the command bridge named in connect-src.
inline constexpr std::string_view kBridgeOrigin = "http://bridge.localhost";

// The six directives, with `script_hashes` ("'sha256-…'" sources of the scripts the host places
// in the page) added to script-src. Never a nonce or hash in style-src: that would switch off
// 'unsafe-inline', which the page's inline style attributes need.
std::string content_security_policy(const std::vector<std::string>& script_hashes = {});

// The CSP hash source of an inline script's exact text: "'sha256-<Base64 of its SHA-256>'".
std::string script_hash_source(std::string_view script_text);

}  // namespace brevolin
