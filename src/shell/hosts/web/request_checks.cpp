/*
 * Checks for loopback requests: Host and Origin must name a loopback address at the listener's
 * port, tokens are compared in constant time, Accept-Encoding weights decide whether a coding is
 * taken, and a request head is scanned against byte and line limits. The random hex token that
 * requests present is also made here. No state is shared between the functions.
 */
#include "shell/hosts/web/request_checks.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "util/text.h"

namespace brevolin {
namespace {

std::string port_suffix(int port) {
  std::string p = ":";
  p += std::to_string(port);
  return p;
}

}  // namespace

bool host_allowed(std::string_view host, int port) {
  std::string h = ascii_lower(host);
  std::string p = port_suffix(port);
  // Compared whole and lowered, port included: for port 8080, 'LOCALHOST:8080' passes, while
  // 'localhost' and 'localhost:80' do not.
  return h == "127.0.0.1" + p || h == "localhost" + p || h == "[::1]" + p;
}

bool origin_allowed(std::optional<std::string_view> origin, int port) {
  // A request without an Origin passes; one with it must be an http loopback origin at this port.
  if (!origin) return true;
  std::string o = ascii_lower(*origin);
  std::string p = port_suffix(port);
  return o == "http://127.0.0.1" + p || o == "http://localhost" + p || o == "http://[::1]" + p;
}

bool token_matches(std::string_view presented, std::string_view expected) {
  // An empty expected token matches nothing, and unequal lengths fail before the timed comparison.
  if (expected.empty() || presented.size() != expected.size()) return false;
  return sodium_memcmp(presented.data(), expected.data(), expected.size()) == 0;
}

std::string bare_media_type(std::string_view content_type) {
  std::string_view t = content_type.substr(0, content_type.find(';'));
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  return ascii_lower(t);
}

namespace {

// The weight of one element of an Accept-Encoding list ("br;q=0.5"): 1 when none is given.
double weight_of(std::string_view params) {
  while (!params.empty()) {
    std::size_t end = params.find(';');
    std::string_view p = trim_ascii_space(params.substr(0, end));
    params = end == std::string_view::npos ? std::string_view() : params.substr(end + 1);
    if (p.size() >= 2 && (p[0] == 'q' || p[0] == 'Q') && p[1] == '=') {
      std::string value(trim_ascii_space(p.substr(2)));
      char* stop = nullptr;
      double q = std::strtod(value.c_str(), &stop);
      // A weight that does not parse whole counts as 0: 'q=0.5' gives 0.5, while 'q=abc' and 'q='
      // give 0.
      return stop && *stop == '\0' && !value.empty() ? q : 0;
    }
  }
  return 1;
}

}  // namespace

bool accepts_encoding(std::string_view accept_encoding, std::string_view coding) {
  std::optional<double> named, any;
  while (!accept_encoding.empty()) {
    std::size_t end = accept_encoding.find(',');
    std::string_view element = accept_encoding.substr(0, end);
    accept_encoding =
        end == std::string_view::npos ? std::string_view() : accept_encoding.substr(end + 1);
    std::size_t semi = element.find(';');
    std::string name = ascii_lower(trim_ascii_space(element.substr(0, semi)));
    double q = semi == std::string_view::npos ? 1 : weight_of(element.substr(semi + 1));
    if (name == coding) named = q;
    if (name == "*") any = q;
  }
  // A named entry rules over '*': 'br;q=0, *' refuses br. Names are lowered, so `coding` must be
  // lower case to match.
  return named ? *named > 0 : any && *any > 0;
}

HeadScan scan_request_head(std::string_view received, std::size_t max_bytes,
                           std::size_t max_lines) {
  std::size_t lines = 0;
  // For 'GET / HTTP/1.1\r\n\r\n', the line '\r' starts at 16 and ends at 17, so the result is
  // Whole when max_bytes exceeds 17.
  for (std::size_t start = 0; start < received.size() && start < max_bytes;) {
    std::size_t end = received.find('\n', start);
    if (end == std::string_view::npos) break;
    std::string_view line = received.substr(start, end - start);
    // A blank line ends the head where the server's reader ends it (which also takes a bare line
    // feed for a line's end): not at the very start, where blank lines are skipped before the
    // request line.
    if ((line.empty() && start >= 2) || (line == "\r" && start >= 3))
      return end < max_bytes ? HeadScan::Whole : HeadScan::TooLarge;
    if (++lines > max_lines) return HeadScan::TooLarge;
    start = end + 1;
  }
  // With no end found, the head is TooLarge once max_bytes have come, and Partial otherwise.
  return received.size() >= max_bytes ? HeadScan::TooLarge : HeadScan::Partial;
}

std::string make_token() {
  // A failed sodium_init aborts the process rather than make a token without a random source.
  if (sodium_init() < 0) std::abort();
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

}  // namespace brevolin
