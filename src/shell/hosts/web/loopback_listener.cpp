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

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <optional>

#include "platform/peer_uid.h"
#include "shell/callback_guard.h"
#include "shell/hosts/web/handed_stream.h"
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
// A connection kept for the next request waits this long for it to begin; a browser opens
// another when it finds its kept one gone.
constexpr unsigned kKeptSeconds = 10;
// What the own user still sends of a refused request is read away before the close (up to this
// much, for this long), so that the answer it was sent is not lost to a reset: more than the
// largest body a command takes. Another user's is not: a body sent again and again only to be
// refused would keep the main loop reading it.
constexpr std::size_t kReadAwayBytes = 64u << 20;
constexpr unsigned kReadAwaySeconds = 10;
// What one wake reads away, so that the rest of the loop runs between.
constexpr std::size_t kReadAwaySlice = 256 * 1024;
// What another user's request head may hold, checked in the socket's buffer before the server
// reads any of it: the server would keep up to 64 KB of it, parsed line by line, for as long as
// the request lives. Browsers send a page request in well under this.
constexpr std::size_t kOthersHeadBytes = 8 * 1024;
constexpr std::size_t kOthersHeadLines = 100;
// A head that grows a little at a time (a byte a segment, say) is looked at again only after a
// rest that grows with what was seen of it: each look costs about what lies in the buffer, so the
// looks at a head cost in proportion to its bytes, not to their square, and a trickle wakes the
// main loop a few times a second rather than at every byte. A head that stops growing is waited
// for at the socket again, where an idle peer costs nothing.
constexpr unsigned kLeastRestMs = 50;
constexpr unsigned kMostRestMs = 400;
constexpr unsigned kRestPerByteUs = 50;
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

// Sends `answer` when it fits the send buffer (else the peer is not reading and gets nothing) and
// ends our side.
void send_last(int fd, const std::string& answer) {
  send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  shutdown(fd, SHUT_WR);
}

bool would_block() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }

// A look into the buffer walks its segments from the first for each one it copies: a head sent a
// byte a segment would cost the square of its length at every look. A small buffer has the
// system pack its segments together as they come, so a look costs about what lies in it. Room
// for the largest head screened, and more; it also holds what another user can make us keep.
constexpr int kOthersReceiveBuffer = 4 * kOthersHeadBytes;

void keep_buffer_small(int fd) {
  int bytes = kOthersReceiveBuffer;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

// What lies in the socket's buffer of another user's request head.
struct PeekedHead {
  std::optional<HeadScan>
      scan;               // Partial also when nothing has come yet; none when the peer is gone
  std::size_t bytes = 0;  // what the peek saw
  bool head_method = false;
};

// While the head is partial, the socket wakes its reader only once more has come.
PeekedHead peek_head(int fd) {
  static char peeked[kOthersHeadBytes];
  PeekedHead head;
  ssize_t n = recv(fd, peeked, sizeof peeked, MSG_PEEK | MSG_DONTWAIT);
  if (n < 0 && would_block()) {
    head.scan = HeadScan::Partial;
    return head;
  }
  if (n <= 0) return head;
  head.bytes = static_cast<std::size_t>(n);
  const std::string_view received(peeked, head.bytes);
  head.head_method = received.starts_with("HEAD ");
  head.scan = scan_request_head(received, kOthersHeadBytes, kOthersHeadLines);
  if (head.scan == HeadScan::Partial && peer_finished(fd)) {
    head.scan = std::nullopt;
    return head;
  }
  int wake_at = head.scan == HeadScan::Partial ? static_cast<int>(n) + 1 : 1;
  setsockopt(fd, SOL_SOCKET, SO_RCVLOWAT, &wake_at, sizeof wake_at);
  return head;
}

std::string too_large_answer(bool head_method) {
  return plain_answer(431, "Request Header Fields Too Large\n", {}, head_method);
}

GQuark connection_quark() {
  static const GQuark q = g_quark_from_static_string("brevolin-connection");
  return q;
}

// What the peer sent that the server has not read: what it read ahead of the request it answered
// last (requests sent together with that one; its reader reads ahead by a block at most), and what
// lies in the socket, up to this much.
constexpr std::size_t kReadAheadBytes = 64 * 1024;

std::string read_ahead(GIOStream* stream) {
  GInputStream* input = g_io_stream_get_input_stream(stream);
  std::string rest;
  if (!G_IS_POLLABLE_INPUT_STREAM(input)) return rest;
  char chunk[8192];
  while (rest.size() < kReadAheadBytes) {
    const gssize n = g_pollable_input_stream_read_nonblocking(G_POLLABLE_INPUT_STREAM(input), chunk,
                                                              sizeof chunk, nullptr, nullptr);
    if (n <= 0) break;
    rest.append(chunk, static_cast<std::size_t>(n));
  }
  return rest;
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
  // What the listener itself waits for on the connection, apart from the server.
  Waiting wait = Waiting::nothing;
  GSource* watch = nullptr;
  // Waiting::head or first_bytes, until the head is seen whole and within limits, or the own user's
  // first bytes come: what the server is then handed, and how much of the head was seen so far.
  GIOStream* stream = nullptr;
  GSocketAddress* local = nullptr;
  // The socket's own stream (not a reference: this record goes with it), and the stream the server
  // was handed over it last, which may go while this record stays.
  GIOStream* socket_stream = nullptr;
  GWeakRef handed{};
  std::size_t seen = 0;
  guint rest = 0;  // looked at again when this ends
  // Between two requests: the last one (a reference), through which the server is made to let go
  // of the connection when it ends before the next one begins; and whether the server let go of
  // it already. It must not be made to again: it would count the connection gone twice and free
  // it while the request still holds it. (A socket's own stream is closed with its socket; a stream
  // the requests read ahead were handed back on is not.)
  SoupServerMessage* last = nullptr;
  gulong last_gone = 0;
  bool server_let_go = false;
  guint settle = 0;
  // Waiting::rest_of_request: the connection taken from the server, and what was read away of it.
  GIOStream* taken = nullptr;
  std::size_t read_away = 0;
  unsigned requests = 0;
};

namespace {

LoopbackListener::Connection* connection_of(SoupServerMessage* msg) {
  GSocketAddress* remote = soup_server_message_get_remote_address(msg);
  if (!remote) return nullptr;
  return static_cast<LoopbackListener::Connection*>(
      g_object_get_qdata(G_OBJECT(remote), connection_quark()));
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

void stop_watching_socket(LoopbackListener::Connection* c) {
  if (!c->watch) return;
  g_source_destroy(c->watch);
  g_source_unref(c->watch);
  c->watch = nullptr;
}

void stop_waiting(LoopbackListener::Connection* c) {
  c->wait = LoopbackListener::Waiting::nothing;
  stop_watching_socket(c);
  if (c->rest) g_source_remove(c->rest);
  c->rest = 0;
}

void clear_deadline_of(LoopbackListener::Connection* c) {
  if (c->deadline) g_source_remove(c->deadline);
  c->deadline = 0;
}

void on_server_let_go(SoupServerMessage*, gpointer data) {
  static_cast<LoopbackListener::Connection*>(data)->server_let_go = true;
}

void hold_last(LoopbackListener::Connection* c, SoupServerMessage* msg) {
  c->last = SOUP_SERVER_MESSAGE(g_object_ref(msg));
  c->server_let_go = false;
  c->last_gone = g_signal_connect(msg, "disconnected", G_CALLBACK(on_server_let_go), c);
}

// The last request, the caller's to let go of; none when none is held.
SoupServerMessage* take_last(LoopbackListener::Connection* c) {
  if (c->last) g_signal_handler_disconnect(c->last, std::exchange(c->last_gone, 0));
  return std::exchange(c->last, nullptr);
}

// The connection is no longer between two requests: nothing waits for the next one.
void forget_last(LoopbackListener::Connection* c) {
  stop_waiting(c);
  if (c->settle) g_source_remove(c->settle);
  c->settle = 0;
  if (SoupServerMessage* last = take_last(c)) g_object_unref(last);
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
  std::optional<PeekedHead> head;
  if (who != own_) {
    keep_buffer_small(fd.get());
    head = peek_head(fd.get());
    if (head->scan != HeadScan::Whole && head->scan != HeadScan::Partial) {
      if (head->scan) send_last(fd.get(), too_large_answer(head->head_method));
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
  c->deadline = g_timeout_add_seconds(kHeadSeconds, &LoopbackListener::on_deadline, c);
  c->stream = c->socket_stream = G_IO_STREAM(stream);
  c->local = local;
  if (!head) {
    wait_on(c, Waiting::first_bytes, G_PRIORITY_DEFAULT);
    return;
  }
  if (head->scan == HeadScan::Whole) {
    hand_over(c);
    return;
  }
  c->seen = head->bytes;
  wait_on(c, Waiting::head, kTakePriority);
}

void LoopbackListener::wait_on(Connection* c, Waiting what, int priority) {
  c->wait = what;
  c->watch = g_socket_create_source(
      c->socket, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), nullptr);
  g_source_set_callback(c->watch, G_SOURCE_FUNC(&LoopbackListener::on_watched), c, nullptr);
  g_source_set_priority(c->watch, priority);
  g_source_attach(c->watch, nullptr);
}

void LoopbackListener::hand_over(Connection* c) {
  // The server is handed what came so far, read already, with the connection.
  const std::string first = read_ahead(c->stream);
  if (first.empty()) {
    // Ended, or reset, before it sent anything.
    drop_unseen(c);
    return;
  }
  GIOStream* stream = std::exchange(c->stream, nullptr);
  GSocketAddress* local = std::exchange(c->local, nullptr);
  GIOStream* handed = handed_stream_new(stream, first);
  g_weak_ref_set(&c->handed, handed);
  g_object_unref(stream);  // held by the handed stream
  // The server may answer and drop the connection before this returns: `c` is not used after.
  soup_server_accept_iostream(server_, handed, local, c->remote, nullptr);
  g_object_unref(handed);
  g_object_unref(local);
}

gboolean LoopbackListener::on_watched(GSocket*, GIOCondition, gpointer data) {
  auto* c = static_cast<Connection*>(data);
  LoopbackListener* l = c->owner;
  switch (c->wait) {
    case Waiting::head:
      if (!guarded("a request head", [l, c] { l->screen_head(c, false); })) l->drop_unseen(c);
      break;
    case Waiting::first_bytes:
      stop_waiting(c);
      l->hand_over(c);
      break;
    case Waiting::next_request: l->await_request(c); break;
    case Waiting::rest_of_request: l->read_away(c); break;
    case Waiting::nothing: break;
  }
  return G_SOURCE_CONTINUE;  // the source goes with stop_waiting
}

gboolean LoopbackListener::on_deadline(gpointer data) {
  auto* c = static_cast<Connection*>(data);
  c->deadline = 0;
  c->shut = true;
  if (c->last) {
    c->owner->close_between(c);
  } else if (c->wait == Waiting::rest_of_request) {
    c->owner->close_refused(c);
  } else {
    // Both directions: the server's pending read or write ends at once and it drops the
    // connection; a head still waited for is found ended.
    g_socket_shutdown(c->socket, TRUE, TRUE, nullptr);
  }
  return G_SOURCE_REMOVE;
}

gboolean LoopbackListener::on_rested(gpointer data) {
  auto* c = static_cast<Connection*>(data);
  c->rest = 0;
  LoopbackListener* l = c->owner;
  if (!guarded("a request head", [l, c] { l->screen_head(c, true); })) l->drop_unseen(c);
  return G_SOURCE_REMOVE;
}

void LoopbackListener::screen_head(Connection* c, bool rested) {
  PeekedHead head = peek_head(g_socket_get_fd(c->socket));
  if (head.scan == HeadScan::Partial) {
    if (head.bytes > c->seen) {
      c->seen = head.bytes;
      stop_watching_socket(c);
      const auto rest_ms = static_cast<unsigned>(
          std::clamp<std::size_t>(c->seen * kRestPerByteUs / 1000, kLeastRestMs, kMostRestMs));
      c->rest =
          g_timeout_add_full(kTakePriority, rest_ms, &LoopbackListener::on_rested, c, nullptr);
      return;
    }
    if (rested) {
      // Nothing more came while it rested: the socket wakes us once more does.
      wait_on(c, Waiting::head, kTakePriority);
      return;
    }
    // Woken without a byte more to see: the peek stops short of what is buffered (at an urgent
    // byte), or the system wakes us for the buffer's sake while the peer's tiny segments fill it.
    // Waking again at once would spin; the head cannot be read further, so it is refused.
    head.scan = std::nullopt;
  }
  if (head.scan == HeadScan::Whole) {
    stop_waiting(c);
    hand_over(c);
    return;
  }
  if (head.scan) send_last(g_socket_get_fd(c->socket), too_large_answer(head.head_method));
  drop_unseen(c);
}

void LoopbackListener::drop_unseen(Connection* c) {
  stop_waiting(c);
  if (!g_socket_is_closed(c->socket)) reset_at_close(g_socket_get_fd(c->socket));
  // The last hold on the stream: the connection is forgotten with it.
  g_object_unref(std::exchange(c->local, nullptr));
  g_object_unref(std::exchange(c->stream, nullptr));
}

void LoopbackListener::request_done(SoupServerMessage* msg) {
  Connection* c = connection_of(msg);
  // A refused request's connection is the listener's already.
  if (!c || c->last || c->taken) return;
  // The server decides whether to keep the connection once this returns; the listener looks at
  // it before the server's reader runs again.
  hold_last(c, msg);
  c->settle = g_idle_add_full(G_PRIORITY_HIGH, &LoopbackListener::on_settle, c, nullptr);
}

gboolean LoopbackListener::on_settle(gpointer data) {
  auto* c = static_cast<Connection*>(data);
  c->settle = 0;
  c->owner->settle(c);
  return G_SOURCE_REMOVE;
}

void LoopbackListener::settle(Connection* c) {
  if (c->shut || g_socket_is_closed(c->socket)) {
    close_between(c);
    return;
  }
  // Kept for the next request. The answer already went out; nothing of it is kept meanwhile.
  soup_message_body_truncate(soup_server_message_get_response_body(c->last));
  // Above the server's own reader: the listener sees the connection end before the server does.
  wait_on(c, Waiting::next_request, G_PRIORITY_HIGH);
  clear_deadline_of(c);
  c->deadline = g_timeout_add_seconds(kKeptSeconds, &LoopbackListener::on_deadline, c);
}

void LoopbackListener::await_request(Connection* c) {
  // The server begins the next request on bytes read already while any are left: `last` goes once
  // it has started.
  if (GIOStream* handed = static_cast<GIOStream*>(g_weak_ref_get(&c->handed))) {
    const std::size_t unread = handed_stream_unread(handed);
    g_object_unref(handed);
    if (unread > 0) {
      stop_waiting(c);
      return;
    }
  }
  // Else its reader would read the socket, and a request whose first read finds the connection
  // ended or reset it neither starts nor ends: it keeps the connection for good. So the listener
  // reads what came and hands it back with the connection; once the peer ended, what it sent
  // before is still answered. Woken with nothing to read (as by an urgent byte alone), it closes.
  char first = 0;
  const ssize_t n = recv(g_socket_get_fd(c->socket), &first, 1, MSG_PEEK | MSG_DONTWAIT);
  close_between(c, n >= 0);
}

void LoopbackListener::close_between(Connection* c, bool hand_on) {
  stop_waiting(c);
  if (c->settle) g_source_remove(c->settle);
  c->settle = 0;
  const bool let_go = c->server_let_go;
  SoupServerMessage* last = take_last(c);
  if (let_go || g_socket_is_closed(c->socket)) {
    // The server let go of it already (it was not to be kept, or it was cut off): the connection
    // goes with the last hold on its request, and with its socket.
    if (!g_socket_is_closed(c->socket)) g_socket_close(c->socket, nullptr);
    g_object_unref(last);
    return;
  }
  GSocket* socket = G_SOCKET(g_object_ref(c->socket));
  // Taken from the server while it waits for the next request: it lets go of the connection, and
  // `c` may go with the stream.
  GIOStream* taken = soup_server_message_steal_connection(last);
  g_object_unref(last);
  std::string rest = taken && hand_on ? read_ahead(taken) : std::string();
  if (!rest.empty()) {
    hand_back(c, taken, rest);
  } else {
    g_socket_close(socket, nullptr);
    if (taken) g_object_unref(taken);
  }
  g_object_unref(socket);
}

void LoopbackListener::hand_back(Connection* c, GIOStream* taken, const std::string& rest) {
  // The socket's own stream, and with it this record, lasts as long as the server holds this one.
  GIOStream* again = handed_stream_new(c->socket_stream, rest);
  g_weak_ref_set(&c->handed, again);
  g_object_unref(taken);
  GSocketAddress* local = g_socket_get_local_address(c->socket, nullptr);
  if (!local) {
    g_socket_close(c->socket, nullptr);
    g_object_unref(again);  // `c` goes with it
    return;
  }
  // As in hand_over, `c` is not used after.
  soup_server_accept_iostream(server_, again, local, c->remote, nullptr);
  g_object_unref(again);
  g_object_unref(local);
}

void LoopbackListener::forget_connection(Connection* c) {
  clear_deadline_of(c);
  stop_watching(c);
  forget_last(c);
  if (++closed_since_trim_ >= kTrimAfterClosed && !trim_)
    trim_ =
        g_timeout_add_seconds_full(G_PRIORITY_LOW, 1, &LoopbackListener::on_trim, this, nullptr);
  g_object_set_qdata(G_OBJECT(c->remote), connection_quark(), nullptr);
  g_object_unref(c->remote);
  if (!g_socket_is_closed(c->socket)) g_socket_close(c->socket, nullptr);
  g_object_unref(c->socket);
  counts_.release(c->peer);
  g_weak_ref_clear(&c->handed);
  delete c;
}

void LoopbackListener::set_deadline(SoupServerMessage* msg, unsigned seconds) {
  Connection* c = connection_of(msg);
  if (!c) return;
  clear_deadline_of(c);
  c->deadline = g_timeout_add_seconds(seconds, &LoopbackListener::on_deadline, c);
}

void LoopbackListener::clear_deadline(SoupServerMessage* msg) {
  if (Connection* c = connection_of(msg)) clear_deadline_of(c);
}

void LoopbackListener::refuse(SoupServerMessage* msg, unsigned status, std::string_view text,
                              std::string_view extra_headers) {
  Connection* c = connection_of(msg);
  if (!c) return;
  GSocket* socket = G_SOCKET(g_object_ref(c->socket));
  std::string answer = plain_answer(
      status, text, extra_headers, std::string_view(soup_server_message_get_method(msg)) == "HEAD");
  // From here on the connection is ours alone, held by what the server hands back.
  GIOStream* taken = soup_server_message_steal_connection(msg);
  // The server may count the request done as it lets go: no next one is waited for.
  forget_last(c);
  send_last(g_socket_get_fd(socket), answer);
  if (taken && c->peer == own_) {
    stop_watching(c);
    c->taken = taken;
    c->read_away = 0;
    clear_deadline_of(c);
    c->deadline = g_timeout_add_seconds(kReadAwaySeconds, &LoopbackListener::on_deadline, c);
    wait_on(c, Waiting::rest_of_request, G_PRIORITY_DEFAULT);
  } else {
    g_socket_close(socket, nullptr);
    if (taken) g_object_unref(taken);
  }
  g_object_unref(socket);
}

void LoopbackListener::read_away(Connection* c) {
  static char scratch[64 * 1024];
  const int fd = g_socket_get_fd(c->socket);
  for (std::size_t slice = 0;;) {
    ssize_t n = recv(fd, scratch, sizeof scratch, MSG_DONTWAIT);
    if (n > 0) {
      slice += static_cast<std::size_t>(n);
      c->read_away += static_cast<std::size_t>(n);
      if (c->read_away >= kReadAwayBytes) break;
      if (slice >= kReadAwaySlice) return;  // the rest at the next wake
      continue;
    }
    if (n < 0 && would_block() && slice > 0) return;  // more may come
    // Ended, failed, or woken with nothing to read (which would wake it again at once).
    break;
  }
  close_refused(c);
}

void LoopbackListener::close_refused(Connection* c) {
  stop_waiting(c);
  clear_deadline_of(c);
  GIOStream* taken = std::exchange(c->taken, nullptr);
  g_socket_close(c->socket, nullptr);
  g_object_unref(taken);  // `c` goes with it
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
  if (!c) return;
  // The server holds the connection through the new request now.
  if (c->last && c->last != msg) forget_last(c);
  if (c->requests++ > 0) set_deadline(msg, kHeadSeconds);
}

std::int64_t LoopbackListener::peer(SoupServerMessage* msg) {
  Connection* c = connection_of(msg);
  return c ? c->peer : kUnknownPeer;
}

}  // namespace brevolin
