// The two windows' web views: the page from our URI scheme under its security policy, the
// internals placed before the page's scripts, and the page's command calls.
#include <libsoup/soup.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "context/context.h"
#include "context/csp.h"
#include "context/permissions.h"
#include "shell/hosts/desktop/desktop_host.h"
#include "shell/main_loop.h"
#include "shell/webkit_page_script.h"
#include "util/files.h"

namespace brevolin {
namespace {

bool is_own_uri(const char* uri) {
  if (!uri) return false;
  std::string_view u(uri);
  return u.substr(0, kPageOrigin.size() + 1) == std::string(kPageOrigin) + "/";
}

// `body` stays for the whole run (a kept asset or a literal): the stream reads it in place.
void finish_with(WebKitURISchemeRequest* request, guint status, const char* mime,
                 std::string_view body, const std::string& csp) {
  gsize size = body.size();
  GInputStream* stream =
      g_memory_input_stream_new_from_data(body.data(), static_cast<gssize>(size), nullptr);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, mime);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The page only sees headers given here, not the content type above.
  soup_message_headers_append(headers, "Content-Type", mime);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  if (!csp.empty()) soup_message_headers_append(headers, "Content-Security-Policy", csp.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void serve_page_file(WebKitURISchemeRequest* request, gpointer data) {
  const AppContext& context = *static_cast<const AppContext*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const Asset* asset = resolve_asset(context.assets, path ? path : "/");
  const std::string* bytes = asset ? asset_bytes(*asset) : nullptr;
  if (!bytes) {
    finish_with(request, 500, "text/plain; charset=utf-8", "The page could not be read.\n", "");
    return;
  }
  std::string mime(asset->mime);
  bool html = mime.rfind("text/html", 0) == 0;
  // Our internals are a user script, which the policy does not govern: no hash is needed.
  finish_with(request, 200, mime.c_str(), *bytes, html ? context.csp : "");
}

gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                       WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // Links leave through the opener command, never as a window of ours.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* req = webkit_navigation_action_get_request(action);
    // Every frame's navigation comes here: nothing but our own pages loads, so no other
    // document ever reaches the command handler.
    if (!is_own_uri(webkit_uri_request_get_uri(req))) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply*,
                           gpointer data) {
  auto* s = static_cast<DesktopHost::Surface*>(data);
  // The message's value is read here, while WebKit's script context for it is the current one.
  // Its reply is left alone: WebKit settles the post once this returns, and the answer reaches
  // the page later as a script. A value made elsewhere for a reply (in a context of our own, or
  // in the message's context after WebKit replaced it) corrupts the script engine's heap.
  std::string text;
  if (jsc_value_is_string(value)) {
    char* raw = jsc_value_to_string(value);
    text = raw ? raw : "";
    g_free(raw);
  }
  s->host->on_page_message(*s, text);
  return TRUE;
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  auto* s = static_cast<DesktopHost::Surface*>(data);
  s->host->on_window_focus(*s, true);
  return FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  auto* s = static_cast<DesktopHost::Surface*>(data);
  s->host->on_window_focus(*s, false);
  return FALSE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* s = static_cast<DesktopHost::Surface*>(data);
  s->host->on_window_delete(*s);
  return TRUE;
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult* hit,
                         gpointer) {
  // Text fields and selections keep their copy and paste menu; elsewhere a browser's menu
  // (back, reload) has nothing to offer in an app window.
  return webkit_hit_test_result_context_is_editable(hit) ||
                 webkit_hit_test_result_context_is_selection(hit)
             ? FALSE
             : TRUE;
}

void on_web_process_gone(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                         gpointer data) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  // A page whose process died would stay blank; load it again, but never in a tight loop.
  auto* s = static_cast<DesktopHost::Surface*>(data);
  gint64 now = g_get_monotonic_time();
  if (s->last_reload != 0 && now - s->last_reload < 10 * G_USEC_PER_SEC) return;
  s->last_reload = now;
  webkit_web_view_reload(view);
}

// The page lets the window's own background show through, but a view painting without the
// compositor never clears what it drew before behind a transparent page: the view takes the
// window's colour, opaque, and follows the theme as it changes.
void paint_window_colour_behind_page(GtkWidget* window, gpointer data) {
  auto* s = static_cast<DesktopHost::Surface*>(data);
  GtkStyleContext* style = gtk_widget_get_style_context(window);
  GdkRGBA* theme = nullptr;
  gtk_style_context_get(style, gtk_style_context_get_state(style), "background-color", &theme,
                        nullptr);
  GdkRGBA colour = {1, 1, 1, 1};
  if (theme) {
    // A see-through theme colour, as it shows over white.
    colour.red = theme->red * theme->alpha + (1 - theme->alpha);
    colour.green = theme->green * theme->alpha + (1 - theme->alpha);
    colour.blue = theme->blue * theme->alpha + (1 - theme->alpha);
    gdk_rgba_free(theme);
  }
  webkit_web_view_set_background_color(s->view, &colour);
}

void on_scale_changed(GObject*, GParamSpec*, gpointer data) {
  auto* s = static_cast<DesktopHost::Surface*>(data);
  s->host->emit_to(s->label, "scale-changed", "null");
}

}  // namespace

void DesktopHost::make_web_context() {
  // The page's local storage must survive launches: it lives in the support folder, beside the
  // stores. WebKit's cache is disposable and goes to the user's cache folder. WebKit makes the
  // folders it misses open to everyone and its files 0644, so ours are made private first.
  const std::string support = support_dir();
  const std::string data_dir = support + "/webkit";
  const std::string cache_base =
      std::string(g_get_user_cache_dir()) + "/" + std::string(context_.identifier);
  const std::string cache_dir = cache_base + "/webkit";
  for (const std::string& dir : {support, data_dir, cache_base, cache_dir})
    (void)make_private_dir(dir);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_register_uri_scheme(web_context_, kPageScheme, serve_page_file,
                                         const_cast<AppContext*>(&context_), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  // Never "local": that would make the page's own requests cross-origin.
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
}

void DesktopHost::make_surface(const WindowSpec& spec) {
  Surface& s = surfaces_[std::string(spec.label)];
  s.host = this;
  s.label = std::string(spec.label);
  s.spec = &spec;

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  std::string internals = webkit_internals_script(spec.label);
  WebKitUserScript* script =
      webkit_user_script_new(internals.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  std::string handler(kPageMessageHandler);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(),
                                                                         nullptr);
  g_signal_connect(content, ("script-message-with-reply-received::" + handler).c_str(),
                   G_CALLBACK(on_script_message), &s);

  s.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_,
                                        "user-content-manager", content, nullptr));
  g_object_unref(content);
  if (software_gl_) {
    // The compositor in software GL redraws the whole window for every change, most of a core
    // for figures that change once a second; painting without it costs what changed.
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(s.view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  g_signal_connect(s.view, "decide-policy", G_CALLBACK(decide_policy), nullptr);
  g_signal_connect(s.view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  g_signal_connect(s.view, "web-process-terminated", G_CALLBACK(on_web_process_gone), &s);

  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  s.window = GTK_WIDGET(window);
  gtk_window_set_title(window, std::string(spec.title).c_str());
  gtk_window_set_default_size(window, spec.width, spec.height);
  gtk_window_set_resizable(window, spec.resizable ? TRUE : FALSE);
  gtk_window_set_decorated(window, spec.decorations ? TRUE : FALSE);
  gtk_window_set_role(window, s.label == kPopoverLabel ? "popover" : "main-window");
  if (spec.always_on_top) gtk_window_set_keep_above(window, TRUE);
  if (spec.skip_taskbar) {
    gtk_window_set_skip_taskbar_hint(window, TRUE);
    gtk_window_set_skip_pager_hint(window, TRUE);
  }
  if (spec.min_width > 0 || spec.min_height > 0) {
    GdkGeometry geometry{};
    geometry.min_width = spec.min_width;
    geometry.min_height = spec.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  if (!spec.resizable) gtk_widget_set_size_request(s.window, spec.width, spec.height);
  s.box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_end(GTK_BOX(s.box), GTK_WIDGET(s.view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), s.box);
  gtk_widget_show_all(s.box);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus_in), &s);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus_out), &s);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), &s);
  g_signal_connect(window, "notify::scale-factor", G_CALLBACK(on_scale_changed), &s);
  g_signal_connect(window, "style-updated", G_CALLBACK(paint_window_colour_behind_page), &s);
  paint_window_colour_behind_page(s.window, &s);

  std::string uri = std::string(kPageOrigin) + "/" + std::string(spec.page);
  webkit_web_view_load_uri(s.view, uri.c_str());
}

void DesktopHost::on_page_message(Surface& s, const std::string& text) {
  auto message = parse_page_message(text);
  if (!message) return;  // no call to answer
  // Answers may come from any thread and later; the page gets exactly the first one.
  auto answer = [this, label = s.label, id = message->call_id,
                 answered = std::make_shared<std::atomic<bool>>(false)](bool ok, std::string body) {
    if (answered->exchange(true)) return;
    post_to_main_loop([this, label, script = webkit_answer_script(id, webkit_envelope(ok, body))] {
      if (Surface* target = surface(label)) run_script(*target, script);
    });
  };
  if (message->command.empty()) {
    answer(false, "Brevolin didn't understand the request.");
    return;
  }
  // Only our own page may call in; decide-policy keeps anything else from loading.
  if (!is_own_uri(webkit_web_view_get_uri(s.view))) {
    answer(false, "Command " + message->command + " not allowed");
    return;
  }
  if (message->command.rfind("plugin:", 0) == 0) {
    std::string body;
    bool ok = true;
    if (!builtin_command_allowed(message->command, s.label, true)) {
      answer(false, "Command " + message->command + " not allowed");
    } else {
      builtin_command(s, message->command, message->args, body, ok);
      answer(ok, body);
    }
    return;
  }
  CommandCall call{message->command, message->args, s.label, answer};
  if (!handlers_.on_command || !handlers_.on_command(call))
    answer(false, "Command " + message->command + " not found");
}

bool DesktopHost::builtin_command(Surface& s, const std::string& name, const std::string& args,
                                  std::string& answer, bool& ok) {
  ok = true;
  answer = "null";
  if (name == "plugin:window|start_dragging") {
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(s.window));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    int x = 0, y = 0;
    if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(GTK_WINDOW(s.window), 1, x, y, GDK_CURRENT_TIME);
  } else if (name == "plugin:window|scale_factor") {
    answer = std::to_string(gtk_widget_get_scale_factor(s.window)) + ".0";
  } else if (name == "plugin:webview|set_webview_zoom") {
    auto parsed = nlohmann::json::parse(args, nullptr, false);
    if (parsed.is_object() && parsed.contains("value") && parsed["value"].is_number()) {
      double v = parsed["value"].get<double>();
      if (std::isfinite(v) && v > 0)
        webkit_web_view_set_zoom_level(s.view, std::clamp(v, 0.25, 5.0));
    } else {
      ok = false;
      answer = "invalid args `value` for command `set_webview_zoom`";
    }
  }
  // The other granted built-ins have no use on this host: they answer nothing.
  return true;
}

}  // namespace brevolin

namespace brevolin {
namespace {

// WebKit's processes of ours now (its web and network processes), as /proc tells.
std::vector<pid_t> webkit_children() {
  std::vector<pid_t> out;
  const pid_t self = getpid();
  GDir* dir = g_dir_open("/proc", 0, nullptr);
  if (!dir) return out;
  while (const char* name = g_dir_read_name(dir)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(name));
    if (pid <= 0) continue;
    const std::optional<std::string> read = read_file("/proc/" + std::string(name) + "/stat", 4096);
    if (!read) continue;
    const std::string& stat = *read;
    // "pid (comm) state ppid …": the command may hold spaces and parentheses.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 4 >= stat.size()) continue;
    const char state = stat[close + 2];
    const std::size_t open = stat.find('(');
    if (state != 'Z' && std::atoi(stat.c_str() + close + 4) == self &&
        stat.compare(open + 1, 6, "WebKit") == 0)
      out.push_back(pid);
  }
  g_dir_close(dir);
  return out;
}

}  // namespace

void DesktopHost::close_pages() {
  // Leaving with the pages open cuts the web processes off in the middle of drawing: each then
  // ends from its connection's thread while its compositor still holds the GL context, and
  // the GL dispatch library's teardown may abort. Closed pages stop their drawing first; the
  // processes are given a moment to end before this one goes.
  const std::vector<pid_t> children = webkit_children();
  for (auto& [label, s] : surfaces_) {
    g_signal_handlers_disconnect_by_data(s.window, &s);
    if (s.view) {
      g_signal_handlers_disconnect_by_data(s.view, &s);
      g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(s.view), &s);
    }
    gtk_widget_destroy(s.window);
    s.window = nullptr;
    s.view = nullptr;
  }
  surfaces_.clear();
  if (web_context_) g_object_unref(web_context_);
  web_context_ = nullptr;
  const gint64 end = g_get_monotonic_time() + 3 * G_USEC_PER_SEC;
  while (g_get_monotonic_time() < end) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    const std::vector<pid_t> live = webkit_children();
    if (std::none_of(children.begin(), children.end(), [&](pid_t pid) {
          return std::find(live.begin(), live.end(), pid) != live.end();
        }))
      break;
    g_usleep(20 * 1000);
  }
}

}  // namespace brevolin
