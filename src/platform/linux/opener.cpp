#include "platform/opener.h"

#include <fcntl.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/linux/handover_loop.h"
#include "platform/session_bus.h"
#include "util/files.h"

extern char** environ;

namespace brevolin {
namespace {

constexpr const char* kFileManagerName = "org.freedesktop.FileManager1";
// How long a file manager may take to answer (it may have to start first).
constexpr int kFileManagerWaitMs = 5000;

template <typename T, void (*Free)(T*)>
struct GFree {
  void operator()(T* p) const {
    if (p) Free(p);
  }
};
using ErrorPtr = std::unique_ptr<GError, GFree<GError, g_error_free>>;

struct ObjectUnref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};
using ConnectionPtr = std::unique_ptr<GDBusConnection, ObjectUnref>;

struct VariantUnref {
  void operator()(GVariant* v) const {
    if (v) g_variant_unref(v);
  }
};
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// The folder what we start works in: the user's home, where a launcher or a terminal would have
// started it. Ours is "/" under the desktop host (it keeps its web processes' core files out of
// the home), which is nobody's place to work: a restarted terminal would open there. None when
// the home is not a folder, and the program then starts where we are.
std::optional<std::string> start_folder() {
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return std::nullopt;
  struct stat st {};
  if (::stat(home, &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return std::string(home);
}

// Starts the program in a session of its own with our signal mask and dispositions undone;
// `quiet` gives it /dev/null for its standard input, output and error instead of ours.
std::optional<std::string> spawn_in_own_session(const std::vector<std::string>& argv, bool quiet,
                                                pid_t* pid) {
  if (argv.empty()) return os_error_text(EINVAL);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  // Descriptors of ours (the bridge socket, store files) must not live on in what we start.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  const std::optional<std::string> folder = start_folder();
  if (folder) posix_spawn_file_actions_addchdir_np(&actions, folder->c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults, none;
  sigfillset(&defaults);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);

  const int err = posix_spawnp(pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return os_error_text(err);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> start_detached(const std::vector<std::string>& argv) {
  pid_t pid = 0;
  if (auto failure = spawn_in_own_session(argv, false, &pid)) return failure;
  handover_loop::watch_child(pid, std::nullopt, nullptr);
  return std::nullopt;
}

void run_opener(const std::vector<std::string>& argv, std::chrono::milliseconds wait,
                OpenerDone done) {
  pid_t pid = 0;
  if (auto failure = spawn_in_own_session(argv, true, &pid)) {
    OpenerRun run;
    run.system_text = std::move(*failure);
    done(std::move(run));
    return;
  }
  handover_loop::watch_child(pid, wait, [done = std::move(done)](std::optional<int> status) {
    OpenerRun run;
    // Still at work at the bound (or ended unseen): some openers wait for the app they started.
    const bool ok = !status || (WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    run.result = ok ? OpenerRun::Result::opened : OpenerRun::Result::failed;
    done(std::move(run));
  });
}

std::optional<std::string> find_in_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (!path || name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
  std::string_view rest(path);
  while (true) {
    const std::size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    if (!dir.empty()) {
      std::string candidate = dir + "/" + std::string(name);
      struct stat st {};
      if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

std::string file_uri(std::string_view absolute_path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const char ch : absolute_path) {
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '~' || c == '/' || c == '-';
    if (plain) {
      uri += ch;
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

namespace {

struct ShowCall {
  GDBusConnection* bus;  // ours, closed once the answer is in
  FileManagerDone done;
};

void show_answered(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ShowCall> call(static_cast<ShowCall*>(data));
  GError* raw = nullptr;
  VariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &raw));
  ErrorPtr error(raw);
  // A file manager that cannot start, or that refuses the item, answers with an error; one
  // still starting at the bound is left to it.
  const bool shown = reply || g_error_matches(raw, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
  g_dbus_connection_close(call->bus, nullptr, nullptr, nullptr);
  g_object_unref(call->bus);
  call->done(shown);
}

}  // namespace

void show_item_in_file_manager_at(const std::string& bus_address, const std::string& absolute_path,
                                  FileManagerDone done) {
  GError* raw = nullptr;
  // A connection of our own: the shared session connection would pin one bus for the process.
  ConnectionPtr bus(g_dbus_connection_new_for_address_sync(
      bus_address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &raw));
  ErrorPtr error(raw);
  if (!bus) return done(false);
  g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
  if (!bus_name_available(bus.get(), kFileManagerName)) {
    g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
    return done(false);
  }
  // The bus starts an activatable file manager for this call, which may take a while: the
  // answer is waited for on the hand-over thread.
  auto* call = new ShowCall{bus.release(), std::move(done)};
  handover_loop::run([call, uri = file_uri(absolute_path)] {
    const char* uris[] = {uri.c_str(), nullptr};
    g_dbus_connection_call(call->bus, kFileManagerName, "/org/freedesktop/FileManager1",
                           kFileManagerName, "ShowItems", g_variant_new("(^ass)", uris, ""),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, kFileManagerWaitMs, nullptr,
                           show_answered, call);
  });
}

void show_item_in_file_manager(const std::string& absolute_path, FileManagerDone done) {
  GError* raw = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
  ErrorPtr error(raw);
  if (!address) return done(false);
  std::string copy(address);
  g_free(address);
  show_item_in_file_manager_at(copy, absolute_path, std::move(done));
}

bool launch_desktop_entry(const std::string& path) {
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(path.c_str());
  if (!info) return false;
  // An entry's own Path wins; else the home, as a launcher starts it. The folder is copied
  // before the fork: the child may only make system calls.
  gchar* own_path = g_desktop_app_info_get_string(info, "Path");
  const std::optional<std::string> folder = own_path && own_path[0] ? std::nullopt : start_folder();
  g_free(own_path);
  const GSpawnChildSetupFunc to_folder = [](gpointer dir) {
    if (::chdir(static_cast<const char*>(dir)) != 0) {
      // Stays in ours.
    }
  };
  const bool started = g_desktop_app_info_launch_uris_as_manager(
      info, nullptr, nullptr, G_SPAWN_SEARCH_PATH, folder ? to_folder : nullptr,
      folder ? const_cast<char*>(folder->c_str()) : nullptr, nullptr, nullptr, nullptr);
  g_object_unref(info);
  return started;
}

}  // namespace brevolin
