// The web host: the program's interface served over loopback HTTP, the user's browser as the web
// view. Windows are the pages' event streams: a surface is shown while its stream is open.
#pragma once

#include <glib-object.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>

#include "program/shell.h"
#include "shell/hosts/web/asset_pacer.h"
#include "shell/hosts/web/call_queue.h"
#include "shell/hosts/web/event_responses.h"
#include "shell/hosts/web/event_streams.h"
#include "shell/hosts/web/loopback_listener.h"

typedef struct _SoupServer SoupServer;
typedef struct _SoupServerMessage SoupServerMessage;

namespace brevolin {

struct AppContext;
struct Asset;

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
  bool window_reachable(std::string_view label) const override;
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
  struct Refusal {
    unsigned status;
    std::string text;
    std::string extra_headers;
  };
  // A page file for another user, waiting for its turn with its message paused (a reference).
  // Its request's head is let go of meanwhile: all the answer needs of it is kept here.
  struct PacedAnswer {
    SoupServerMessage* msg;
    const Asset* asset;
    bool brotli;
    double cost;
    std::string origin;
  };

  void install_routes();
  void on_streams_changed(const std::string& surface, std::size_t count);
  void on_events_queued();
  std::optional<Refusal> check(SoupServerMessage* msg) const;
  static void on_request_started(SoupServer*, SoupServerMessage* msg, gpointer self);
  static void on_got_headers(SoupServerMessage* msg, gpointer self);
  void take_head(SoupServerMessage* msg);
  static gboolean on_got_chunk(GSignalInvocationHint*, guint, const GValue* params, gpointer self);
  void take_chunk(SoupServerMessage* msg, GBytes* chunk);
  static void on_request_read(SoupServer*, SoupServerMessage* msg, gpointer self);
  static void on_request_finished(SoupServer*, SoupServerMessage* msg, gpointer self);
  static void on_request_aborted(SoupServer*, SoupServerMessage* msg, gpointer self);
  static void on_request(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable* query,
                         gpointer self);
  void route(SoupServerMessage* msg, const char* path, GHashTable* query);
  void serve_asset(SoupServerMessage* msg, const char* path);
  void write_asset(SoupServerMessage* msg, const Asset& asset, bool brotli,
                   const std::string& origin);
  void schedule_paced();
  static gboolean on_paced_turn(gpointer self);
  void serve_invoke(SoupServerMessage* msg, const char* path, GHashTable* query);
  void run_call(CommandCall& call);
  void serve_events(SoupServerMessage* msg, GHashTable* query);
  void serve_reopen(SoupServerMessage* msg);
  std::string page_url() const;
  // Once set up: whether the window opened, and how to open it when it did not.
  void say_where_the_window_is();

  const AppContext& context_;
  WebHostOptions options_;
  std::string token_;
  int port_ = 0;
  std::string csp_;  // with the internals script's hash
  SoupServer* server_ = nullptr;
  LoopbackListener listener_;
  EventStreams streams_;
  EventResponses responses_;
  AssetPacer<PacedAnswer> pacer_;
  CallQueue calls_{[this](CommandCall& call) { run_call(call); }};
  guint paced_timer_ = 0;
  gpointer message_class_ = nullptr;
  guint head_signal_ = 0;
  guint chunk_signal_ = 0;
  gulong chunk_hook_ = 0;
  std::atomic<bool> flush_posted_{false};
  // Answers given to the server and not yet written (main thread only).
  std::unordered_set<SoupServerMessage*> answering_;
  ShellHandlers handlers_;
  bool exiting_ = false;  // main thread only
  int exit_code_ = 0;     // main thread only
  std::mutex launch_mutex_;
  std::chrono::steady_clock::time_point last_launch_{};
  bool no_browser_ = false;  // the last launch could open no browser (main thread)
};

}  // namespace brevolin
