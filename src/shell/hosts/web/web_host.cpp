#include "shell/hosts/web/web_host.h"

#include <glib.h>
#include <libsoup/soup.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "context/context.h"
#include "context/csp.h"
#include "shell/hosts/web/bridge_file.h"
#include "shell/hosts/web/browser_launch.h"
#include "shell/hosts/web/page_internals.h"
#include "shell/hosts/web/request_checks.h"
#include "shell/main_loop.h"
#include "shell/notifications.h"
#include "shell/runtime_dir.h"
#include "util/files.h"

namespace brevolin {
namespace {

// Stable across launches, so the page's local storage (bound to the origin) survives.
constexpr int kDefaultPort = 47311;
// A browser that has not connected by then did not open: the window counts as closed again.
constexpr guint kLaunchGraceSeconds = 20;
// What other local users are sent of the page's files, all of them together (see AssetPacer): a
// small share of what the main loop can write, and the whole page still loads at once.
constexpr PaceRate kOthersPace{.bytes_per_second = 8 << 20, .burst = 4 << 20};

std::string surface_of(std::string_view label) {
  return label == kPopoverLabel ? "popover" : label == kWindowLabel ? "window" : "";
}

std::size_t descriptor_limit() {
  rlimit lim{};
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return 4096;
  return static_cast<std::size_t>(lim.rlim_cur);
}

}  // namespace

int web_host_port_from_environment() {
  const char* text = std::getenv("BREVOLIN_PORT");
  if (text && *text) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (*end == '\0' && v > 0 && v < 65536) return static_cast<int>(v);
  }
  return kDefaultPort;
}

WebHost::WebHost(const AppContext& context, WebHostOptions options)
    : context_(context),
      options_(std::move(options)),
      token_(make_token()),
      listener_(connection_caps_for(descriptor_limit()), static_cast<std::int64_t>(getuid())),
      streams_([this](const std::string& surface,
                      std::size_t count) { on_streams_changed(surface, count); },
               [this] { on_events_queued(); }),
      responses_(streams_, listener_),
      pacer_(static_cast<std::int64_t>(getuid()), kOthersPace) {
  csp_ = content_security_policy({script_hash_source(page_internals_script())});
}

WebHost::~WebHost() {
  if (chunk_hook_) g_signal_remove_emission_hook(chunk_signal_, chunk_hook_);
  if (message_class_) g_type_class_unref(message_class_);
  listener_.stop();
  if (paced_timer_) g_source_remove(paced_timer_);
  for (const PacedAnswer& waiting : pacer_.take_all()) g_object_unref(waiting.msg);
  if (server_) g_object_unref(server_);
}

bool WebHost::has_window(std::string_view label) const {
  return label == kPopoverLabel || label == kWindowLabel;
}

void WebHost::show_window(std::string_view label) {
  if (label != kWindowLabel || streams_.count("window") > 0) return;
  {
    std::lock_guard lock(launch_mutex_);
    auto now = std::chrono::steady_clock::now();
    // Several requests in a row (start-up, a reopen) open one tab, not several.
    if (last_launch_ != std::chrono::steady_clock::time_point{} &&
        now - last_launch_ < std::chrono::seconds(5))
      return;
    last_launch_ = now;
  }
  bool started = open_browser_via_launch_file(options_.runtime_dir, page_url());
  no_browser_ = !started || !display_reachable();
  if (no_browser_) {
    std::printf("No browser could be opened from here.\n%s",
                launch_guidance(options_.runtime_dir).c_str());
    std::fflush(stdout);
  }
  g_timeout_add_seconds_full(
      G_PRIORITY_DEFAULT, kLaunchGraceSeconds,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<WebHost*>(data);
        if (self->streams_.count("window") == 0 && self->handlers_.on_window_event)
          self->handlers_.on_window_event(kWindowLabel, {WindowEventKind::CloseRequested});
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

bool WebHost::window_reachable(std::string_view label) const {
  if (label != kWindowLabel) return has_window(label);
  return streams_.count("window") > 0 || !no_browser_;
}

void WebHost::emit_to(std::string_view label, std::string_view event, std::string_view payload) {
  std::string surface = surface_of(label);
  if (!surface.empty()) streams_.send(surface, event, payload);
}

void WebHost::emit_all(std::string_view event, std::string_view payload) {
  streams_.send("", event, payload);
}

void WebHost::notify(std::string_view title, std::string_view body) {
  send_desktop_notification(title, body);
}

void WebHost::post_to_main(std::function<void()> work) { post_to_main_loop(std::move(work)); }

std::string WebHost::page_url() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/index.html?surface=window#token=" + token_;
}

void WebHost::on_events_queued() {
  // One pass of the main loop sends whatever was queued until then, however many events came.
  if (flush_posted_.exchange(true)) return;
  post_to_main([this] {
    flush_posted_ = false;
    responses_.flush();
  });
}

void WebHost::on_streams_changed(const std::string& surface, std::size_t count) {
  if (count > 1) return;
  bool opened = count == 1;
  post_to_main([this, surface, opened] {
    if (!handlers_.on_window_event) return;
    // A stream can open and close again before this runs; act on the state as it is now.
    bool shown = streams_.count(surface) > 0;
    if (shown != opened) return;
    std::string_view label = surface == "popover" ? kPopoverLabel : kWindowLabel;
    if (opened) {
      handlers_.on_window_event(label, {WindowEventKind::Shown});
      // The browser shows the page the stream belongs to: it counts as focused too.
      if (label == kWindowLabel) handlers_.on_window_event(label, {WindowEventKind::Focused, true});
    } else if (label == kWindowLabel) {
      handlers_.on_window_event(label, {WindowEventKind::CloseRequested});
    } else {
      handlers_.on_window_event(label, {WindowEventKind::Focused, false});
    }
  });
}

int WebHost::run(ShellHandlers handlers) {
  handlers_ = std::move(handlers);
  install_routes();
  if (!listener_.bind(options_.preferred_port)) {
    std::fprintf(stderr, "error while building Brevolin: no port to listen on at 127.0.0.1\n");
    return 1;
  }
  port_ = listener_.port();
  std::string bridge = bridge_path(options_.runtime_dir);
  if (write_file_atomic(bridge, bridge_json({port_, token_, static_cast<int>(getpid())}))) {
    std::fprintf(stderr, "error while building Brevolin: cannot write %s\n", bridge.c_str());
    return 1;
  }
  listener_.start(server_);
  std::printf("Brevolin is listening on 127.0.0.1 port %d.\n", port_);
  std::fflush(stdout);

  if (handlers_.on_setup) handlers_.on_setup();
  say_where_the_window_is();
  run_main_loop([this] { request_exit(0); });

  // Answers already given (the quit command's own) are still written out, for a moment at most.
  listener_.stop();
  bool late = false;
  guint limit = g_timeout_add_seconds(
      2, [](gpointer flag) { return *static_cast<bool*>(flag) = true, G_SOURCE_REMOVE; }, &late);
  while (!answering_.empty() && !late) g_main_context_iteration(nullptr, TRUE);
  if (!late) g_source_remove(limit);

  responses_.close_all();
  streams_.close_all();
  unlink(bridge.c_str());
  unlink(launch_file_path(options_.runtime_dir).c_str());
  return exit_code_;
}

void WebHost::say_where_the_window_is() {
  bool asked = false;
  {
    std::lock_guard lock(launch_mutex_);
    asked = last_launch_ != std::chrono::steady_clock::time_point{};
  }
  if (!asked) {
    // A login launch, or a caller that wanted no window: the page is still one step away.
    std::printf("It runs without a window; starting Brevolin again opens one.\n");
    if (write_launch_file(options_.runtime_dir, page_url()))
      std::printf("%s", launch_guidance(options_.runtime_dir).c_str());
  } else if (!no_browser_) {
    std::printf("Its window opens in your browser.\n");
  }
  std::fflush(stdout);
}

void WebHost::request_exit(int code) {
  post_to_main([this, code] { run_exit_sequence(handlers_, exiting_, exit_code_, code); });
}

}  // namespace brevolin
