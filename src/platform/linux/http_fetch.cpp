/*
 * Fetches one web address with libcurl into either a string or a newly created file. http_get and
 * http_download each fill a Sink and hand it to perform. perform checks the address with
 * http_url_allowed, configures curl, and lets on_data count the bytes against the limit while it
 * stores them. perform then turns curl's result, the sink's flags and the HTTP status into at most
 * one HttpFailure. These are checked in a fixed order, so a size overrun or a write error is
 * reported ahead of the transfer error that curl derives from it.
 */
#include "platform/http_fetch.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "util/unique_fd.h"

namespace brevolin {
namespace {

// Where on_data puts the body: into memory when it is set, else into fd. written counts the bytes
// accepted so far, and too_large and write_errno record why on_data stopped curl.
struct Sink {
  std::string* memory = nullptr;
  int fd = -1;
  std::uint64_t max_bytes = 0;
  std::uint64_t written = 0;
  bool too_large = false;
  int write_errno = 0;
};

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
  auto& sink = *static_cast<Sink*>(user);
  std::size_t n = size * count;
  // The chunk is compared against the space left rather than against written + n, so the sum
  // cannot overflow: with max_bytes 1000 and 900 written, a 200-byte chunk is refused.
  if (n > sink.max_bytes - sink.written) {
    sink.too_large = true;
    return 0;  // curl ends the transfer with a write error
  }
  if (sink.memory) {
    sink.memory->append(data, n);
  } else {
    for (std::size_t done = 0; done < n;) {
      ssize_t w = write(sink.fd, data + done, n - done);
      // An interrupted write is retried, and a short write continues from where it stopped; a zero
      // return sets no errno, so it is recorded as EIO.
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        sink.write_errno = w < 0 ? errno : EIO;
        return 0;
      }
      done += static_cast<std::size_t>(w);
    }
  }
  sink.written += n;
  return n;
}

bool starts_with(const std::string& s, std::string_view p) {
  return s.compare(0, p.size(), p) == 0;
}

std::optional<HttpFailure> perform(const HttpRequest& request, Sink& sink) {
  if (!http_url_allowed(request.url, request.allow_loopback_http))
    return HttpFailure{HttpFailure::Kind::refused_url,
                       "Only https addresses are fetched: " + request.url};
  static std::once_flag once;
  // curl_global_init must not run concurrently with other curl calls, so call_once runs it a
  // single time for every thread.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return HttpFailure{HttpFailure::Kind::network, "The web request could not be set up."};
  CURL* h = curl.get();
  // curl writes its message here on failure; the buffer starts zeroed, so an empty one falls back
  // to curl_easy_strerror.
  char error[CURL_ERROR_SIZE] = {};
  sink.max_bytes = request.max_bytes;
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
  // Keeps curl from using signals for its timeouts, which other threads of the process would also
  // see.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // Redirects only to https, whatever the first address was.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, request.allow_loopback_http ? "http,https" : "https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // The limits' counts are passed straight to options that take whole seconds.
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(request.connect_limit.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(request.time_limit.count()));
  // curl also checks the size the server declares, so an oversized answer can be refused before
  // its body arrives; either way the result is too_large.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_bytes));
  curl_easy_setopt(h, CURLOPT_USERAGENT, request.user_agent.c_str());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  CURLcode rc = curl_easy_perform(h);
  // Checked first because on_data returning 0 also makes curl report a write error.
  if (sink.too_large || rc == CURLE_FILESIZE_EXCEEDED)
    return HttpFailure{
        HttpFailure::Kind::too_large,
        "The answer is larger than " + std::to_string(request.max_bytes) + " bytes."};
  if (sink.write_errno)
    return HttpFailure{HttpFailure::Kind::write, std::strerror(sink.write_errno)};
  // The first address passed the rules above, so a protocol refused now is a redirect's.
  if (rc == CURLE_UNSUPPORTED_PROTOCOL)
    return HttpFailure{HttpFailure::Kind::refused_redirect,
                       *error ? std::string(error) : curl_easy_strerror(rc)};
  if (rc != CURLE_OK)
    return HttpFailure{HttpFailure::Kind::network,
                       *error ? std::string(error) : curl_easy_strerror(rc)};
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  // Redirects have already been followed, so this is the final answer's status; anything outside
  // 2xx fails after the body has gone into the sink.
  if (status < 200 || status > 299)
    return HttpFailure{HttpFailure::Kind::status,
                       "Download request failed with status: " + std::to_string(status)};
  return std::nullopt;
}

}  // namespace

bool http_url_allowed(const std::string& url, bool allow_loopback_http) {
  // Any https address with something after the scheme passes; plain http passes only with
  // allow_loopback_http, and only to 127.0.0.1.
  if (starts_with(url, "https://")) return url.size() > 8;
  if (!allow_loopback_http || !starts_with(url, "http://")) return false;
  // Read as curl reads it: "http://127.0.0.1:1@example.com/" names the host example.com.
  std::unique_ptr<CURLU, void (*)(CURLU*)> parsed(curl_url(), curl_url_cleanup);
  // An address that curl cannot parse is refused.
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
    return false;
  auto part = [&](CURLUPart which) -> std::optional<std::string> {
    char* value = nullptr;
    // A part the address lacks makes curl_url_get fail, which gives none.
    if (curl_url_get(parsed.get(), which, &value, 0) != CURLUE_OK || !value) return std::nullopt;
    std::string out(value);
    curl_free(value);
    return out;
  };
  // Exactly the IPv4 loopback address: no name that could resolve elsewhere, no user part.
  return part(CURLUPART_HOST) == "127.0.0.1" && !part(CURLUPART_USER) && !part(CURLUPART_PASSWORD);
}

std::variant<std::string, HttpFailure> http_get(const HttpRequest& request) {
  std::string body;
  Sink sink;
  sink.memory = &body;
  if (auto failure = perform(request, sink)) return *failure;
  return body;
}

std::optional<HttpFailure> http_download(const HttpRequest& request, const std::string& path) {
  // With O_EXCL and O_NOFOLLOW the open fails when anything, a symlink included, already exists at
  // path; the new file is readable and writable by its owner only.
  UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd)
    return HttpFailure{HttpFailure::Kind::write,
                       "Couldn't store the download: " + std::string(std::strerror(errno))};
  Sink sink;
  sink.fd = fd.get();
  // perform's failure is returned as it is; the file is not removed here once it has been created.
  return perform(request, sink);
}

}  // namespace brevolin
