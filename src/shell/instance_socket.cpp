#include "shell/instance_socket.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "util/unique_fd.h"

namespace brevolin {
namespace {

constexpr const char* kSocketName = "reopen.socket";
constexpr char kAnswer[] = "ok\n";

// Runs `use` with a name for the socket that fits a socket address: its full path, or for a
// long one (a runtime directory deep in a long home) the same path through a descriptor of the
// directory.
template <class F>
auto with_socket_path(const std::string& runtime_dir, F&& use) {
  std::string path = runtime_dir + "/" + kSocketName;
  UniqueFd dir;
  if (path.size() >= sizeof(sockaddr_un::sun_path)) {
    dir.reset(::open(runtime_dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    path = "/proc/self/fd/" + std::to_string(dir.get()) + "/" + kSocketName;
  }
  return use(path);
}

struct Listener {
  std::function<void()> on_reopen;
};

gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
  GSocket* socket = g_socket_connection_get_socket(connection);
  // The directory admits only us; the peer's own word is checked all the same.
  GCredentials* peer = g_socket_get_credentials(socket, nullptr);
  const bool ours = peer && g_credentials_get_unix_user(peer, nullptr) == ::getuid();
  if (peer) g_object_unref(peer);
  if (!ours) return TRUE;
  g_socket_set_blocking(socket, FALSE);
  g_socket_send(socket, kAnswer, sizeof kAnswer - 1, nullptr, nullptr);
  static_cast<Listener*>(data)->on_reopen();
  return TRUE;
}

}  // namespace

bool listen_for_reopen(const std::string& runtime_dir, std::function<void()> on_reopen) {
  return with_socket_path(runtime_dir, [&](const std::string& path) {
    // The instance lock is ours: a socket left there is a copy's that ended.
    ::unlink(path.c_str());
    GSocketService* service = g_socket_service_new();
    GSocketAddress* address = g_unix_socket_address_new(path.c_str());
    const bool bound =
        g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                      G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, nullptr);
    g_object_unref(address);
    if (!bound) {
      g_object_unref(service);
      return false;
    }
    ::chmod(path.c_str(), 0600);
    g_signal_connect_data(
        service, "incoming", G_CALLBACK(on_incoming), new Listener{std::move(on_reopen)},
        [](gpointer data, GClosure*) { delete static_cast<Listener*>(data); }, GConnectFlags{});
    g_socket_service_start(service);
    return true;  // the service lives as long as the process
  });
}

void stop_listening_for_reopen(const std::string& runtime_dir) {
  with_socket_path(runtime_dir, [](const std::string& path) { ::unlink(path.c_str()); });
}

ReopenAnswer ask_reopen_over_socket(const std::string& runtime_dir, ReopenDeadline deadline) {
  return with_socket_path(runtime_dir, [&](const std::string& path) {
    GSocketClient* client = g_socket_client_new();
    g_socket_client_set_timeout(client, seconds_until(deadline));
    GSocketAddress* address = g_unix_socket_address_new(path.c_str());
    GError* error = nullptr;
    GSocketConnection* connection =
        g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, &error);
    g_object_unref(address);
    g_object_unref(client);
    if (!connection) {
      // A stopped copy's socket takes connections until its queue is full, and then none.
      const bool full = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
                        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
      g_error_free(error);
      return full ? ReopenAnswer::unanswered : ReopenAnswer::absent;
    }
    char answer[sizeof kAnswer] = {};
    gsize got = 0;
    g_input_stream_read_all(g_io_stream_get_input_stream(G_IO_STREAM(connection)), answer,
                            sizeof kAnswer - 1, &got, nullptr, nullptr);
    g_object_unref(connection);
    return got == sizeof kAnswer - 1 && std::memcmp(answer, kAnswer, got) == 0
               ? ReopenAnswer::answered
               : ReopenAnswer::unanswered;
  });
}

}  // namespace brevolin
