/*
 * Keeps one running copy per runtime directory through an exclusive non-blocking flock on
 * instance.lock, and lets a later launch reach the running copy. ask_running_instance_to_reopen
 * tries the desktop socket, then the web bridge's /api/reopen endpoint, and repeats every 100 ms
 * until the deadline. An answer from either ends the loop; a request that something took but never
 * answered with OK is remembered across rounds, so the result tells a silent holder apart from
 * none at all.
 */
#include "shell/hosts/web/instance.h"

#include <fcntl.h>
#include <libsoup/soup.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "shell/hosts/web/bridge_file.h"
#include "shell/instance_socket.h"

namespace brevolin {

std::optional<InstanceLock> acquire_instance_lock(const std::string& runtime_dir,
                                                  std::string* error) {
  if (error) error->clear();
  std::string path = runtime_dir + "/instance.lock";
  // O_NOFOLLOW refuses a symlink at the path; mode 0600 applies only when the file is created.
  UniqueFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) {
    if (error) *error = "cannot open " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  // Fails at once rather than waiting. EWOULDBLOCK means another copy holds it and leaves `error`
  // empty, as cleared above; the lock lasts as long as the descriptor.
  if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && error) *error = "cannot lock " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  return InstanceLock{std::move(fd)};
}

namespace {

ReopenAnswer post_reopen(const BridgeInfo& bridge, ReopenDeadline deadline) {
  // Straight to loopback, whatever proxy the environment names. A stopped copy's port takes
  // the connection and the request, and answers nothing.
  SoupSession* session = soup_session_new_with_options("timeout", seconds_until(deadline),
                                                       "proxy-resolver", nullptr, nullptr);
  std::string url = "http://127.0.0.1:" + std::to_string(bridge.port) + "/api/reopen";
  SoupMessage* msg = soup_message_new("POST", url.c_str());
  // A URL that cannot be built counts as nobody listening.
  if (!msg) {
    g_object_unref(session);
    return ReopenAnswer::absent;
  }
  soup_message_headers_replace(soup_message_get_request_headers(msg), "X-Brevolin-Token",
                               bridge.token.c_str());
  static constexpr char kBody[] = "{}";
  // Static bytes, not copied: 2 is the length of "{}" without its terminator.
  GBytes* body = g_bytes_new_static(kBody, 2);
  soup_message_set_request_body_from_bytes(msg, "application/json", body);
  g_bytes_unref(body);
  GError* error = nullptr;
  GBytes* answer = soup_session_send_and_read(session, msg, nullptr, &error);
  // The default: a connection taken but answered with no 200, such as a 403 or a timeout, is
  // unanswered.
  ReopenAnswer result = ReopenAnswer::unanswered;
  if (answer) {
    if (soup_message_get_status(msg) == SOUP_STATUS_OK) result = ReopenAnswer::answered;
    g_bytes_unref(answer);
  } else {
    // Only a refused connection means no one listens on the port.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED))
      result = ReopenAnswer::absent;
    g_error_free(error);
  }
  g_object_unref(msg);
  g_object_unref(session);
  return result;
}

}  // namespace

ReopenReached ask_running_instance_to_reopen(const std::string& runtime_dir,
                                             ReopenDeadline deadline) {
  bool taken = false;
  // The first instance may hold the lock before its socket or bridge is up.
  while (std::chrono::steady_clock::now() < deadline) {
    const ReopenAnswer desktop = ask_reopen_over_socket(runtime_dir, deadline);
    // The web bridge is asked only when the desktop socket gave no answer.
    if (desktop == ReopenAnswer::answered) return ReopenReached::desktop;
    ReopenAnswer web = ReopenAnswer::absent;
    // With no bridge file the web side counts as absent.
    if (auto bridge = read_bridge_file(runtime_dir)) web = post_reopen(*bridge, deadline);
    if (web == ReopenAnswer::answered) return ReopenReached::web;
    // Stays true once any round met an unanswered request.
    taken = taken || desktop == ReopenAnswer::unanswered || web == ReopenAnswer::unanswered;
    // Waits 100 ms, or up to the deadline if that comes sooner.
    std::this_thread::sleep_until(
        std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(100)));
  }
  // Example: every round absent on both sides gives none; one silent round anywhere gives
  // unanswered.
  return taken ? ReopenReached::unanswered : ReopenReached::none;
}

}  // namespace brevolin
