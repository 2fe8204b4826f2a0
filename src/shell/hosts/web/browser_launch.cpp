/*
 * Leads a browser to the page through a file: write_launch_file puts the URL into a refresh page
 * in the runtime directory, open_browser_via_launch_file hands that file's address to xdg-open,
 * and launch_guidance prints the same address for the user.
 */
#include "shell/hosts/web/browser_launch.h"

#include <glib.h>

#include <cstdlib>

#include "shell/runtime_dir.h"
#include "util/files.h"

namespace brevolin {
namespace {

// Escapes the characters that could end the double-quoted content attribute or start markup, so
// the URL stays one attribute value.
std::string html_attribute(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string launch_guidance(const std::string& runtime_dir) {
  gchar* uri = g_filename_to_uri(launch_file_path(runtime_dir).c_str(), nullptr, nullptr);
  std::string text = "To see Brevolin's window, open this page in a browser on this computer:\n  ";
  // g_filename_to_uri gives null when the path cannot be made an address; the text then carries
  // none.
  text += uri ? uri : "";
  text += "\nThe page is readable only by you; it leads your browser to Brevolin.\n";
  g_free(uri);
  return text;
}

bool display_reachable() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // Either variable set and non-empty is enough; no socket is checked.
  return (x11 && *x11) || (wayland && *wayland);
}

std::string launch_file_path(const std::string& runtime_dir) {
  return runtime_dir + "/launch.html";
}

bool write_launch_file(const std::string& runtime_dir, const std::string& url) {
  std::string html =
      "<!doctype html><meta charset=\"utf-8\"><title>Brevolin</title>"
      "<meta http-equiv=\"refresh\" content=\"0;url=" +
      html_attribute(url) + "\">";
  // write_file_atomic's result is negated, so its zero or empty result counts as written.
  return !write_file_atomic(launch_file_path(runtime_dir), html);
}

bool open_browser_via_launch_file(const std::string& runtime_dir, const std::string& url) {
  std::string path = launch_file_path(runtime_dir);
  if (!write_launch_file(runtime_dir, url)) return false;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (!uri) return false;
  gchar* argv[] = {const_cast<gchar*>("xdg-open"), uri, nullptr};
  // The opener stays our child, so it and the tools it runs are counted as ours rather than as
  // programs of their own; a child watch collects it. It gets none of our descriptors.
  GPid pid = 0;
  gboolean ok = g_spawn_async(
      nullptr, argv, nullptr,
      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                               G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
      nullptr, nullptr, &pid, nullptr);
  g_free(uri);
  // G_SPAWN_DO_NOT_REAP_CHILD leaves reaping to us; the watch, on the default context, closes the
  // pid once the opener exits.
  if (ok)
    g_child_watch_add(
        pid, [](GPid child, gint, gpointer) { g_spawn_close_pid(child); }, nullptr);
  return ok;
}

}  // namespace brevolin
