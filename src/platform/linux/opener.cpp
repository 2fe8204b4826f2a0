#include "platform/opener.h"

#include <fcntl.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/session_bus.h"
#include "util/files.h"
#include "util/unique_fd.h"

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

// The child is ours to collect; a thread that waits for exactly that pid keeps the main thread
// free and never takes another child's status.
void reap_later(pid_t pid) {
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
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

// The child's wait status once it ended within `wait`; none while it still runs (it is not
// reaped then). The pid's descriptor wakes us when it ends, with no polling.
std::optional<int> wait_for_exit(pid_t pid, std::chrono::milliseconds wait) {
  UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  const auto deadline = std::chrono::steady_clock::now() + wait;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0 && errno != EINTR) return std::nullopt;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    if (pidfd) {
      pollfd p{pidfd.get(), POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(left.count()));
    } else {
      std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(10)));
    }
  }
}

}  // namespace

std::optional<std::string> start_detached(const std::vector<std::string>& argv) {
  pid_t pid = 0;
  if (auto failure = spawn_in_own_session(argv, false, &pid)) return failure;
  reap_later(pid);
  return std::nullopt;
}

OpenerRun run_opener(const std::vector<std::string>& argv, std::chrono::milliseconds wait) {
  OpenerRun run;
  pid_t pid = 0;
  if (auto failure = spawn_in_own_session(argv, true, &pid)) {
    run.system_text = std::move(*failure);
    return run;
  }
  const std::optional<int> status = wait_for_exit(pid, wait);
  if (!status) {
    reap_later(pid);
    run.result = OpenerRun::Result::opened;
  } else {
    const bool ok = WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    run.result = ok ? OpenerRun::Result::opened : OpenerRun::Result::failed;
  }
  return run;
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

bool show_item_in_file_manager_at(const std::string& bus_address,
                                  const std::string& absolute_path) {
  GError* raw = nullptr;
  // A connection of our own: the shared session connection would pin one bus for the process.
  ConnectionPtr bus(g_dbus_connection_new_for_address_sync(
      bus_address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &raw));
  ErrorPtr error(raw);
  if (!bus) return false;
  g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
  bool shown = bus_name_available(bus.get(), kFileManagerName);
  if (shown) {
    const std::string uri = file_uri(absolute_path);
    const char* uris[] = {uri.c_str(), nullptr};
    // The bus starts an activatable file manager for this call; one that cannot start, or that
    // refuses the item, answers with an error. One still starting at the bound is left to it.
    GError* call_raw = nullptr;
    VariantPtr reply(g_dbus_connection_call_sync(
        bus.get(), kFileManagerName, "/org/freedesktop/FileManager1", kFileManagerName, "ShowItems",
        g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, kFileManagerWaitMs,
        nullptr, &call_raw));
    ErrorPtr call_error(call_raw);
    shown = reply || g_error_matches(call_raw, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
  }
  g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
  return shown;
}

bool show_item_in_file_manager(const std::string& absolute_path) {
  GError* raw = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
  ErrorPtr error(raw);
  if (!address) return false;
  std::string copy(address);
  g_free(address);
  return show_item_in_file_manager_at(copy, absolute_path);
}

bool launch_desktop_entry(const std::string& path) {
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(path.c_str());
  if (!info) return false;
  const bool started = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, nullptr);
  g_object_unref(info);
  return started;
}

}  // namespace brevolin
