#include "platform/command_line_options.h"

#include <glib.h>

#include <memory>

namespace brevolin {
namespace {

struct Flags {
  gboolean help = FALSE, version = FALSE, web = FALSE, login = FALSE;
};

constexpr const char* kSummary =
    "An activity monitor in the status bar: what on this computer matters, and how to fix it.";
constexpr const char* kEnvironment =
    "Environment:\n"
    "  BREVOLIN_PORT       the web host's port on 127.0.0.1 (a free one when it is taken)\n"
    "  BREVOLIN_PROFILE    print how long each step of a full sample took, on standard error\n"
    "  BREVOLIN_WINDOW     when set, whatever its value (\"0\" and the empty text too), keep\n"
    "                      the main window closed at start (once set up)\n"
    "  BREVOLIN_SHOW       the same as BREVOLIN_WINDOW\n"
    "  WAYLAND_DISPLAY     with DISPLAY: the desktop to open the windows on; with neither\n"
    "                      reachable, the window opens in the browser\n"
    "  LIBGL_ALWAYS_SOFTWARE\n"
    "                      any value but \"0\" or \"false\": the windows are drawn without the\n"
    "                      graphics card's compositing, as when none can be opened\n"
    "  XDG_DATA_HOME       where the settings and history folder lives (~/.local/share)\n"
    "  XDG_CONFIG_HOME     where the download folder's name and the login entry are (~/.config)\n"
    "  XDG_RUNTIME_DIR     where a running Brevolin can be found by the next one\n"
    "  XDG_CACHE_HOME      in its place when it is unset (~/.cache)\n"
    "  GTK_THEME           decides whether the status-bar readings are drawn light or dark";

struct ContextDeleter {
  void operator()(GOptionContext* c) const { g_option_context_free(c); }
};

std::unique_ptr<GOptionContext, ContextDeleter> make_context(Flags& f) {
  // GLib keeps pointers to the entries only while parsing; they point into `f`.
  const GOptionEntry entries[] = {
      {"web", 0, 0, G_OPTION_ARG_NONE, &f.web,
       "Show Brevolin in the web browser instead of its own windows", nullptr},
      {"login", 0, 0, G_OPTION_ARG_NONE, &f.login,
       "Start as at login: no window opens once Brevolin is set up", nullptr},
      {"version", 0, 0, G_OPTION_ARG_NONE, &f.version, "Print the version and exit", nullptr},
      {"help", 'h', 0, G_OPTION_ARG_NONE, &f.help, "Print this help and exit", nullptr},
      {},
  };
  std::unique_ptr<GOptionContext, ContextDeleter> ctx(g_option_context_new(nullptr));
  // Our own --help: GLib's would exit from inside the parser and add options we do not have.
  g_option_context_set_help_enabled(ctx.get(), FALSE);
  g_option_context_set_summary(ctx.get(), kSummary);
  g_option_context_set_description(ctx.get(), kEnvironment);
  g_option_context_add_main_entries(ctx.get(), entries, nullptr);
  return ctx;
}

}  // namespace

CommandLineOptions parse_command_line(int argc, char** argv) {
  CommandLineOptions out;
  Flags f;
  auto ctx = make_context(f);
  // The parser rearranges its own copy, so the caller's argv stays as the kernel gave it.
  std::unique_ptr<char*[]> args(new char*[static_cast<std::size_t>(argc) + 1]);
  for (int i = 0; i < argc; ++i) args[static_cast<std::size_t>(i)] = argv[i];
  args[static_cast<std::size_t>(argc)] = nullptr;
  int count = argc;
  char** view = args.get();
  GError* error = nullptr;
  if (!g_option_context_parse(ctx.get(), &count, &view, &error)) {
    out.error =
        std::string(error ? error->message : "Cannot read the command line") + " (see --help)";
    if (error) g_error_free(error);
    return out;
  }
  // Every option of ours is a switch: GLib lets "--login=1" through, which would then be no
  // login launch at all.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") break;
    if (arg.starts_with("--") && arg.find('=') != std::string::npos) {
      out.error = "Unknown option " + arg + " (see --help)";
      return out;
    }
  }
  // Whatever GLib did not take is not an option of ours; "--" only ends the options.
  for (int i = 1; i < count; ++i) {
    const std::string arg = view[i];
    if (arg == "--") continue;
    out.error = "Unexpected argument " + arg + " (see --help)";
    return out;
  }
  out.help = f.help;
  out.version = f.version;
  out.web = f.web;
  out.login = f.login;
  return out;
}

std::string command_line_usage() {
  Flags f;
  auto ctx = make_context(f);
  gchar* text = g_option_context_get_help(ctx.get(), TRUE, nullptr);
  std::string usage = text ? text : "";
  g_free(text);
  return usage;
}

}  // namespace brevolin
