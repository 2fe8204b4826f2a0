#include "shell/hosts/web/instance.h"

#include <fcntl.h>
#include <libsoup/soup.h>
#include <sys/file.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>

#include "shell/hosts/web/bridge_file.h"
#include "shell/instance_socket.h"

namespace brevolin {

std::optional<InstanceLock> acquire_instance_lock(const std::string& runtime_dir) {
  std::string path = runtime_dir + "/instance.lock";
  UniqueFd fd(open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd || flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return std::nullopt;
  return InstanceLock{std::move(fd)};
}

namespace {

bool post_reopen(SoupSession* session, const BridgeInfo& bridge) {
  std::string url = "http://127.0.0.1:" + std::to_string(bridge.port) + "/api/reopen";
  SoupMessage* msg = soup_message_new("POST", url.c_str());
  if (!msg) return false;
  soup_message_headers_replace(soup_message_get_request_headers(msg), "X-Brevolin-Token",
                               bridge.token.c_str());
  static constexpr char kBody[] = "{}";
  GBytes* body = g_bytes_new_static(kBody, 2);
  soup_message_set_request_body_from_bytes(msg, "application/json", body);
  g_bytes_unref(body);
  GBytes* answer = soup_session_send_and_read(session, msg, nullptr, nullptr);
  bool ok = answer && soup_message_get_status(msg) == SOUP_STATUS_OK;
  if (answer) g_bytes_unref(answer);
  g_object_unref(msg);
  return ok;
}

}  // namespace

ReopenReached ask_running_instance_to_reopen(const std::string& runtime_dir) {
  // Straight to loopback, whatever proxy the environment names.
  SoupSession* session =
      soup_session_new_with_options("timeout", 5u, "proxy-resolver", nullptr, nullptr);
  ReopenReached reached = ReopenReached::none;
  // The first instance may hold the lock before its socket or bridge is up.
  for (int attempt = 0; attempt < 50 && reached == ReopenReached::none; ++attempt) {
    if (ask_reopen_over_socket(runtime_dir)) {
      reached = ReopenReached::desktop;
    } else if (auto bridge = read_bridge_file(runtime_dir);
               bridge && post_reopen(session, *bridge)) {
      reached = ReopenReached::web;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  g_object_unref(session);
  return reached;
}

}  // namespace brevolin
