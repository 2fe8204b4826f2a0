// The test's own release server on 127.0.0.1: paths answered from a table that a test changes
// between requests. Update checks in tests never reach any other host.
#pragma once

#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace brevolin::testing {

class ReleaseServer {
 public:
  ReleaseServer() {
    server_.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      user_agent_ = req.get_header_value("User-Agent");
      if (auto moved = redirects_.find(req.path); moved != redirects_.end()) {
        res.set_redirect(moved->second);
        return;
      }
      if (auto huge = announced_.find(req.path); huge != announced_.end()) {
        // The length alone is sent; the client should stop reading at it.
        res.set_content_provider(
            huge->second, "application/octet-stream",
            [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
        return;
      }
      auto it = files_.find(req.path);
      if (it == files_.end()) {
        res.status = 404;
        return;
      }
      res.status = 200;
      res.set_content(it->second, "application/octet-stream");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~ReleaseServer() {
    server_.stop();
    thread_.join();
  }
  ReleaseServer(const ReleaseServer&) = delete;
  ReleaseServer& operator=(const ReleaseServer&) = delete;

  void put(const std::string& path, std::string body) {
    std::lock_guard lock(mutex_);
    files_[path] = std::move(body);
  }
  void remove(const std::string& path) {
    std::lock_guard lock(mutex_);
    files_.erase(path);
    redirects_.erase(path);
    announced_.erase(path);
  }
  // Answers `path` with a redirect to `location`.
  void redirect(const std::string& path, const std::string& location) {
    std::lock_guard lock(mutex_);
    redirects_[path] = location;
  }
  // Answers `path` with a Content-Length of `bytes` and no body.
  void announce(const std::string& path, std::size_t bytes) {
    std::lock_guard lock(mutex_);
    announced_[path] = bytes;
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::string user_agent() {
    std::lock_guard lock(mutex_);
    return user_agent_;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  std::mutex mutex_;
  std::map<std::string, std::string> files_;
  std::map<std::string, std::string> redirects_;
  std::map<std::string, std::size_t> announced_;
  std::string user_agent_;
  int port_ = 0;
};

}  // namespace brevolin::testing
