// The web host: the program's interface served over loopback HTTP, the user's browser as the web
// view. Windows are the pages' event streams: a surface is shown while its stream is open.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "program/shell.h"
#include "shell/hosts/web/event_streams.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace brevolin {

struct AppContext;

struct WebHostOptions {
  std::string runtime_dir;  // prepared by prepare_runtime_dir
  int preferred_port = 0;   // tried first; an ephemeral port when it is taken
};

// BREVOLIN_PORT when it holds a port number, else our fixed default.
int web_host_port_from_environment();

class WebHost final : public Shell {
 public:
  WebHost(const AppContext& context, WebHostOptions options);
  ~WebHost() override;

  bool has_window(std::string_view label) const override;
  void show_window(std::string_view label) override;
  void hide_window(std::string_view) override {}
  void unminimize_window(std::string_view) override {}
  void focus_window(std::string_view) override {}
  void minimize_window(std::string_view) override {}
  void toggle_maximize_window(std::string_view) override {}
  void set_window_theme(std::string_view, bool) override {}
  void set_regular_activation(bool) override {}
  void emit_to(std::string_view label, std::string_view event, std::string_view payload) override;
  void emit_all(std::string_view event, std::string_view payload) override;
  void notify(std::string_view title, std::string_view body) override;
  void post_to_main(std::function<void()> work) override;
  int run(ShellHandlers handlers) override;
  void request_exit(int code) override;

 private:
  bool bind();
  void install_routes();
  void on_streams_changed(const std::string& surface, std::size_t count);
  bool guard(const httplib::Request& req, httplib::Response& res);
  void serve_asset(const httplib::Request& req, httplib::Response& res);
  void serve_invoke(const httplib::Request& req, std::string body, httplib::Response& res);
  void serve_events(const httplib::Request& req, httplib::Response& res);
  void serve_reopen(const httplib::Request& req, httplib::Response& res);
  std::string page_url() const;

  const AppContext& context_;
  WebHostOptions options_;
  std::string token_;
  int port_ = 0;
  std::string csp_;  // with the internals script's hash
  std::unique_ptr<httplib::Server> server_;
  std::thread server_thread_;
  EventStreams streams_;
  ShellHandlers handlers_;
  std::atomic<bool> stopping_{false};
  bool exiting_ = false;  // main thread only
  int exit_code_ = 0;     // main thread only
  std::mutex launch_mutex_;
  std::chrono::steady_clock::time_point last_launch_{};
};

}  // namespace brevolin
