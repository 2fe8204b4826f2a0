#include "shell/hosts/web/instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <httplib.h>

#include "shell/hosts/web/bridge_file.h"

namespace brevolin {

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) close(fd_);
}

std::optional<InstanceLock> acquire_instance_lock(const std::string& runtime_dir) {
  std::string path = runtime_dir + "/instance.lock";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::nullopt;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return std::nullopt;
  }
  return InstanceLock(fd);
}

bool ask_running_instance_to_reopen(const std::string& runtime_dir) {
  // The first instance may hold the lock before its bridge is up.
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (auto bridge = read_bridge_file(runtime_dir)) {
      httplib::Client client("127.0.0.1", bridge->port);
      client.set_connection_timeout(2);
      client.set_read_timeout(5);
      httplib::Headers headers{{"X-Brevolin-Token", bridge->token}};
      auto res = client.Post("/api/reopen", headers, "{}", "application/json");
      if (res && res->status == 200) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

}  // namespace brevolin
