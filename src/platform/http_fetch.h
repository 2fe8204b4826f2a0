// Fetching a URL over HTTPS for the updater. Plain http is refused unless the build lets it reach
// 127.0.0.1 (the tests' own server); TLS is always verified, redirects are few, and both the time
// and the number of bytes are limited.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace brevolin {

struct HttpRequest {
  std::string url;
  std::string user_agent;
  bool allow_loopback_http = false;
  std::uint64_t max_bytes = 1 << 20;
  std::chrono::seconds time_limit{30};
  std::chrono::seconds connect_limit{15};  // the connection and its TLS handshake
};

struct HttpFailure {
  enum class Kind {
    refused_url,       // not https (nor loopback http where allowed)
    refused_redirect,  // the server sent us to an address that is not https
    network,           // no connection, TLS, time limit, a cut transfer
    status,            // the server answered with an unsuccessful status
    too_large,         // more than max_bytes
    write,             // the local file could not be written
  };
  Kind kind = Kind::network;
  std::string text;
};

// Whether the URL may be fetched at all under these rules.
bool http_url_allowed(const std::string& url, bool allow_loopback_http);

// The whole body in memory.
std::variant<std::string, HttpFailure> http_get(const HttpRequest& request);
// The body written to a new file at `path` (0600; an existing file is not reused); none on success.
std::optional<HttpFailure> http_download(const HttpRequest& request, const std::string& path);

}  // namespace brevolin
