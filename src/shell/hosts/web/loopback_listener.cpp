#include "shell/hosts/web/loopback_listener.h"

#include <arpa/inet.h>
#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <glib-unix.h>
#include <libsoup/soup.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <malloc.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <optional>

#include "platform/peer_uid.h"
#include "shell/callback_guard.h"
#include "shell/hosts/web/request_checks.h"

namespace brevolin {
namespace {

// What a connection gets to send its request head in, from the moment it is taken: a browser
// sends it at once, so only an idle or trickling peer ever meets this.
constexpr unsigned kHeadSeconds = 10;
// How long one wake-up may take connections: the queue is emptied, but a flood of them still
// lets the rest of the loop run between slices.
constexpr gint64 kAcceptSliceUs = 5000;
// New connections, and heads being looked at, wait while the connections already taken have
// something to do: a flood of new ones then only slows the next ones, not the user's calls on
// the connections the page keeps.
constexpr int kTakePriority = G_PRIORITY_DEFAULT + 10;
// The own user's unread bytes are read away before the close (up to this much), so that the
// answer it is sent is not lost to a reset. Another user's are not: a body sent again and again
// only to be refused would keep the main loop reading it.
constexpr std::size_t kDrainBytes = 64 * 1024;
// What another user's request head may hold, checked in the socket's buffer before the server
// reads any of it: the server would keep up to 64 KB of it, parsed line by line, for as long as
// the request lives. Browsers send a page request in well under this.
constexpr std::size_t kOthersHeadBytes = 8 * 1024;
constexpr std::size_t kOthersHeadLines = 100;
// Connections come and go in floods, leaving the heap with free pages the allocator keeps: once
// this many have closed, it is asked to hand them back, at most once a second.
constexpr unsigned kTrimAfterClosed = 256;

// Today's name where the server library still has the old one.
const char* reason_phrase(unsigned status) {
  if (status == 431) return "Request Header Fields Too Large";
  return status == 413 ? "Payload Too Large" : soup_status_get_phrase(status);
}

// The longest accept queue the system allows, so that a burst of connections finds room in it
// instead of having its SYNs dropped (the peer then waits a second or more to try again).
int listen_backlog() {
  int most = SOMAXCONN;
  if (std::FILE* f = std::fopen("/proc/sys/net/core/somaxconn", "re")) {
    int n = 0;
    if (std::fscanf(f, "%d", &n) == 1 && n > most) most = n;
    std::fclose(f);
  }
  return most;
}

// Refused at once with a reset: nothing is owed to the peer, and no closing state is left behind
// for connections that come again and again.
void reset_at_close(int fd) {
  linger now{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
}

// Whether the peer has ended its side: its head will not grow any more.
bool peer_finished(int fd) {
  tcp_info info{};
  socklen_t len = sizeof info;
  return getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) != 0 ||
         info.tcpi_state != TCP_ESTABLISHED;
}

// An answer on a connection the server no longer holds: `status` with `text` (none to a HEAD
// request) and the extra header lines, each ending in CRLF.
std::string plain_answer(unsigned status, std::string_view text, std::string_view extra_headers,
                         bool head) {
  std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + reason_phrase(status) +
                       "\r\nContent-Type: text/plain; charset=utf-8\r\nCache-Control: no-store\r\n"
                       "Connection: close\r\nContent-Length: " +
                       std::to_string(text.size()) + "\r\n" + std::string(extra_headers) + "\r\n";
  if (!head) answer += text;
  return answer;
}

// Sends `answer` when it fits the send buffer (else the peer is not reading and gets nothing),
// ends our side, and reads up to `drain` bytes the peer still sends, so that a reset at the close
// does not lose the answer.
void send_last(int fd, const std::string& answer, std::size_t drain) {
  send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  shutdown(fd, SHUT_WR);
  char buf[16 * 1024];
  for (std::size_t drained = 0; drained < drain;) {
    ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n <= 0) break;
    drained += static_cast<std::size_t>(n);
  }
}

// What lies in the socket's buffer of another user's request head: Partial also when nothing has
// come yet, none when the peer is gone. While it is partial, the socket wakes its reader only
// once more has come.
std::optional<HeadScan> peek_head(int fd, bool& head_method) {
  static char peeked[kOthersHeadBytes];
  ssize_t n = recv(fd, peeked, sizeof peeked, MSG_PEEK | MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
    return HeadScan::Partial;
  if (n <= 0) return std::nullopt;
  const std::string_view received(peeked, static_cast<std::size_t>(n));
  head_method = received.starts_with("HEAD ");
  HeadScan scan = scan_request_head(received, kOthersHeadBytes, kOthersHeadLines);
  if (scan == HeadScan::Partial && peer_finished(fd)) return std::nullopt;
  int wake_at = scan == HeadScan::Partial ? static_cast<int>(n) + 1 : 1;
  setsockopt(fd, SOL_SOCKET, SO_RCVLOWAT, &wake_at, sizeof wake_at);
  return scan;
}

std::string too_large_answer(bool head_method) {
  return plain_answer(431, "Request Header Fields Too Large\n", {}, head_method);
}

GQuark connection_quark() {
  static const GQuark q = g_quark_from_static_string("brevolin-connection");
  return q;
}

}  // namespace

struct LoopbackListener::Connection {
  LoopbackListener* owner = nullptr;
  GSocket* socket = nullptr;         // ours (a reference)
  GSocketAddress* remote = nullptr;  // ours; carries this record for the server's messages
  std::int64_t peer = kUnknownPeer;
  guint deadline = 0;
  bool shut = false;  // its time ran out, or it was cut off
  GSource* peer_watch = nullptr;
  std::function<void()> on_gone;
  std::string body;
  // Until its head is seen whole and within limits: what the server is then handed.
  GSource* head_watch = nullptr;
  GIOStream* stream = nullptr;
  GSocketAddress* local = nullptr;
  unsigned requests = 0;
};

namespace {

LoopbackListener::Connection* connection_of(SoupServerMessage* msg) {
  GSocketAddress* remote = soup_server_message_get_remote_address(msg);
  if (!remote) return nullptr;
  return static_cast<LoopbackListener::Connection*>(
      g_object_get_qdata(G_OBJECT(remote), connection_quark()));
}

gboolean on_deadline(gpointer data) {
  auto* c = static_cast<LoopbackListener::Connection*>(data);
  c->deadline = 0;
  c->shut = true;
  // Both directions: the server's pending read or write ends at once and it drops the connection.
  g_socket_shutdown(c->socket, TRUE, TRUE, nullptr);
  return G_SOURCE_REMOVE;
}

void stop_watching(LoopbackListener::Connection* c) {
  if (!c->peer_watch) return;
  g_source_destroy(c->peer_watch);
  g_source_unref(c->peer_watch);
  c->peer_watch = nullptr;
  c->on_gone = nullptr;
}

gboolean on_peer_activity(GSocket*, GIOCondition, gpointer data) {
  auto* c = static_cast<LoopbackListener::Connection*>(data);
  auto gone = std::move(c->on_gone);
  stop_watching(c);
  if (gone) guarded("a closed stream", gone);
  return G_SOURCE_REMOVE;
}

void stop_screening(LoopbackListener::Connection* c) {
  if (!c->head_watch) return;
  g_source_destroy(c->head_watch);
  g_source_unref(c->head_watch);
  c->head_watch = nullptr;
}

void on_connection_finalized(gpointer data, GObject*) {
  auto* c = static_cast<LoopbackListener::Connection*>(data);
  c->owner->forget_connection(c);
}

}  // namespace

GSocket* unreachable_listening_socket(const std::string& dir) {
  GSocket* socket =
      g_socket_new(G_SOCKET_FAMILY_UNIX, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, nullptr);
  if (!socket) return nullptr;
  const std::string path = dir + "/unreachable-" + std::to_string(getpid()) + ".sock";
  unlink(path.c_str());
  GSocketAddress* address = g_unix_socket_address_new(path.c_str());
  const bool listening = g_socket_bind(socket, address, FALSE, nullptr) &&
                         (g_socket_set_listen_backlog(socket, 1), g_socket_listen(socket, nullptr));
  unlink(path.c_str());
  g_object_unref(address);
  if (!listening) g_clear_object(&socket);
  return socket;
}

LoopbackListener::~LoopbackListener() { stop(); }

bool LoopbackListener::bind(int preferred) {
  UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) return false;
  // A restart may bind while the last run's connections wait out their close.
  int yes = 1;
  setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port =
      htons(static_cast<std::uint16_t>(preferred > 0 && preferred < 65536 ? preferred : 0));
  bool bound = ::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  if (!bound && addr.sin_port != 0) {
    addr.sin_port = 0;
    bound = ::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  socklen_t len = sizeof addr;
  if (!bound || listen(fd.get(), listen_backlog()) != 0 ||
      getsockname(fd.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    return false;
  port_ = ntohs(addr.sin_port);
  listen_fd_ = std::move(fd);
  return true;
}

void LoopbackListener::start(SoupServer* server) {
  server_ = server;
  if (listen_fd_ && watch_ == 0)
    watch_ = g_unix_fd_add_full(kTakePriority, listen_fd_.get(), G_IO_IN,
                                &LoopbackListener::on_readable, this, nullptr);
}

void LoopbackListener::stop() {
  if (watch_) g_source_remove(watch_);
  if (resume_) g_source_remove(resume_);
  if (trim_) g_source_remove(trim_);
  watch_ = resume_ = trim_ = 0;
}

gboolean LoopbackListener::on_readable(gint, GIOCondition, gpointer self) {
  // A connection that could not be taken is closed as its descriptor goes out of scope.
  guarded("a new connection", [self] { static_cast<LoopbackListener*>(self)->accept_pending(); });
  return G_SOURCE_CONTINUE;
}

gboolean LoopbackListener::on_resume(gpointer self) {
  auto* l = static_cast<LoopbackListener*>(self);
  l->resume_ = 0;
  l->start(l->server_);
  return G_SOURCE_REMOVE;
}

void LoopbackListener::accept_pending() {
  const gint64 until = g_get_monotonic_time() + kAcceptSliceUs;
  while (g_get_monotonic_time() < until) {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    UniqueFd fd(accept4(listen_fd_.get(), reinterpret_cast<sockaddr*>(&peer), &len,
                        SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (fd) {
      take(std::move(fd), peer);
      continue;
    }
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
      // Out of descriptors: the pending connection would wake us again at once, so listening
      // rests for a second instead of spinning.
      if (watch_) g_source_remove(watch_);
      watch_ = 0;
      if (!resume_) resume_ = g_timeout_add_seconds(1, &LoopbackListener::on_resume, this);
    }
    return;
  }
}

void LoopbackListener::take(UniqueFd fd, const sockaddr_in& peer) {
  if (peer.sin_family != AF_INET) return;
  if (!peer_uids_) peer_uids_ = open_peer_uid_socket();
  auto uid = loopback_peer_uid(peer_uids_.get(), ntohl(peer.sin_addr.s_addr), ntohs(peer.sin_port),
                               static_cast<std::uint16_t>(port_));
  std::int64_t who = uid ? static_cast<std::int64_t>(*uid) : kUnknownPeer;
  if (!counts_.admit(who)) {
    reset_at_close(fd.get());
    return;
  }
  // Another user's head is looked at where it lies, in the socket's buffer, before the server
  // reads any of it; most often it is there at once, and a head too large costs nothing more.
  std::optional<HeadScan> head;
  bool head_method = false;
  if (who != own_) {
    head = peek_head(fd.get(), head_method);
    if (head != HeadScan::Whole && head != HeadScan::Partial) {
      if (head) send_last(fd.get(), too_large_answer(head_method), 0);
      reset_at_close(fd.get());
      counts_.release(who);
      return;
    }
  }
  // Answers and events go out in small writes that should not wait for the peer's ack.
  int yes = 1;
  setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  GSocket* socket = g_socket_new_from_fd(fd.get(), nullptr);
  if (!socket) {
    counts_.release(who);
    return;
  }
  fd.release();  // the GSocket closes it from here
  GSocketAddress* local = g_socket_get_local_address(socket, nullptr);
  GSocketAddress* remote = g_socket_get_remote_address(socket, nullptr);
  auto* c = local && remote ? new (std::nothrow) Connection : nullptr;
  if (!c) {
    if (local) g_object_unref(local);
    if (remote) g_object_unref(remote);
    g_socket_close(socket, nullptr);
    g_object_unref(socket);
    counts_.release(who);
    return;
  }
  c->owner = this;
  c->socket = socket;
  c->remote = remote;
  c->peer = who;
  g_object_set_qdata(G_OBJECT(remote), connection_quark(), c);
  GSocketConnection* stream = g_socket_connection_factory_create_connection(socket);
  g_object_weak_ref(G_OBJECT(stream), on_connection_finalized, c);
  c->deadline = g_timeout_add_seconds(kHeadSeconds, on_deadline, c);
  c->stream = G_IO_STREAM(stream);
  c->local = local;
  if (!head || head == HeadScan::Whole) {
    hand_over(c);
    return;
  }
  c->head_watch = g_socket_create_source(
      socket, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), nullptr);
  g_source_set_callback(c->head_watch, G_SOURCE_FUNC(&LoopbackListener::on_head_bytes), c, nullptr);
  g_source_set_priority(c->head_watch, kTakePriority);
  g_source_attach(c->head_watch, nullptr);
}

void LoopbackListener::hand_over(Connection* c) {
  GIOStream* stream = std::exchange(c->stream, nullptr);
  GSocketAddress* local = std::exchange(c->local, nullptr);
  // The server may answer and drop the connection before this returns: `c` is not used after.
  soup_server_accept_iostream(server_, stream, local, c->remote, nullptr);
  g_object_unref(stream);
  g_object_unref(local);
}

gboolean LoopbackListener::on_head_bytes(GSocket*, GIOCondition, gpointer data) {
  auto* c = static_cast<Connection*>(data);
  if (!guarded("a request head", [c] { c->owner->screen_head(c); })) c->owner->drop_unseen(c);
  return G_SOURCE_CONTINUE;  // the source goes with stop_screening
}

void LoopbackListener::screen_head(Connection* c) {
  bool head_method = false;
  std::optional<HeadScan> head = peek_head(g_socket_get_fd(c->socket), head_method);
  if (head == HeadScan::Partial) return;
  if (head == HeadScan::Whole) {
    stop_screening(c);
    hand_over(c);
    return;
  }
  if (head) send_last(g_socket_get_fd(c->socket), too_large_answer(head_method), 0);
  drop_unseen(c);
}

void LoopbackListener::drop_unseen(Connection* c) {
  stop_screening(c);
  if (!g_socket_is_closed(c->socket)) reset_at_close(g_socket_get_fd(c->socket));
  // The last hold on the stream: the connection is forgotten with it.
  g_object_unref(std::exchange(c->local, nullptr));
  g_object_unref(std::exchange(c->stream, nullptr));
}

void LoopbackListener::forget_connection(Connection* c) {
  if (c->deadline) g_source_remove(c->deadline);
  stop_watching(c);
  stop_screening(c);
  if (++closed_since_trim_ >= kTrimAfterClosed && !trim_)
    trim_ =
        g_timeout_add_seconds_full(G_PRIORITY_LOW, 1, &LoopbackListener::on_trim, this, nullptr);
  g_object_set_qdata(G_OBJECT(c->remote), connection_quark(), nullptr);
  g_object_unref(c->remote);
  if (!g_socket_is_closed(c->socket)) g_socket_close(c->socket, nullptr);
  g_object_unref(c->socket);
  counts_.release(c->peer);
  delete c;
}

void LoopbackListener::set_deadline(SoupServerMessage* msg, unsigned seconds) {
  Connection* c = connection_of(msg);
  if (!c) return;
  if (c->deadline) g_source_remove(c->deadline);
  c->deadline = g_timeout_add_seconds(seconds, on_deadline, c);
}

void LoopbackListener::clear_deadline(SoupServerMessage* msg) {
  Connection* c = connection_of(msg);
  if (!c || !c->deadline) return;
  g_source_remove(c->deadline);
  c->deadline = 0;
}

void LoopbackListener::refuse(SoupServerMessage* msg, unsigned status, std::string_view text,
                              std::string_view extra_headers) {
  Connection* c = connection_of(msg);
  if (!c) return;
  GSocket* socket = G_SOCKET(g_object_ref(c->socket));
  const std::size_t drain = c->peer == own_ ? kDrainBytes : 0;
  std::string answer = plain_answer(
      status, text, extra_headers, std::string_view(soup_server_message_get_method(msg)) == "HEAD");
  // From here on the connection is ours alone, and `c` may go with the server's hold on it.
  GIOStream* stolen = soup_server_message_steal_connection(msg);
  send_last(g_socket_get_fd(socket), answer, drain);
  g_socket_close(socket, nullptr);
  if (stolen) g_object_unref(stolen);
  g_object_unref(socket);
}

void LoopbackListener::watch_peer(SoupServerMessage* msg, std::function<void()> on_gone) {
  Connection* c = connection_of(msg);
  if (!c || c->peer_watch) return;
  c->on_gone = std::move(on_gone);
  c->peer_watch = g_socket_create_source(
      c->socket, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), nullptr);
  g_source_set_callback(c->peer_watch, G_SOURCE_FUNC(on_peer_activity), c, nullptr);
  g_source_attach(c->peer_watch, nullptr);
}

void LoopbackListener::unwatch_peer(SoupServerMessage* msg) {
  if (Connection* c = connection_of(msg)) stop_watching(c);
}

void LoopbackListener::cut(SoupServerMessage* msg) {
  if (Connection* c = connection_of(msg)) {
    c->shut = true;
    g_socket_shutdown(c->socket, TRUE, TRUE, nullptr);
  }
}

bool LoopbackListener::still_open(SoupServerMessage* msg) {
  Connection* c = connection_of(msg);
  return c && !c->shut;
}

gboolean LoopbackListener::on_trim(gpointer self) {
  auto* l = static_cast<LoopbackListener*>(self);
  l->trim_ = 0;
  l->closed_since_trim_ = 0;
  malloc_trim(0);
  return G_SOURCE_REMOVE;
}

std::string* LoopbackListener::body(SoupServerMessage* msg) {
  Connection* c = connection_of(msg);
  return c ? &c->body : nullptr;
}

void LoopbackListener::request_started(SoupServerMessage* msg) {
  Connection* c = connection_of(msg);
  if (c && c->requests++ > 0) set_deadline(msg, kHeadSeconds);
}

std::int64_t LoopbackListener::peer(SoupServerMessage* msg) {
  Connection* c = connection_of(msg);
  return c ? c->peer : kUnknownPeer;
}

}  // namespace brevolin
