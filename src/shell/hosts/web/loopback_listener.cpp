#include "shell/hosts/web/loopback_listener.h"

#include <arpa/inet.h>
#include <gio/gio.h>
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
#include <utility>
#include <vector>

#include "platform/peer_uid.h"
#include "shell/callback_guard.h"
#include "shell/hosts/web/request_checks.h"
#include "shell/hosts/web/request_stream.h"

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

// What is read of a connection at once before its request is handed over; the server reads the
// rest as it needs it.
constexpr std::size_t kFirstReadBytes = 64 * 1024;
// What a connection closed for good may still have sent that no one reads: read away, so that the
// close ends it in order and the peer gets what it was answered rather than a reset. The server
// read ahead by as much before it let go of a connection.
constexpr std::size_t kLeftoverBytes = 8 * 1024;

// Appends what the socket holds, up to `most`; how much came.
std::size_t receive(int fd, std::string& into, std::size_t most) {
  char chunk[16 * 1024];
  std::size_t got = 0;
  while (got < most) {
    const std::size_t want = std::min(sizeof chunk, most - got);
    const ssize_t n = recv(fd, chunk, want, MSG_DONTWAIT);
    if (n <= 0) break;
    into.append(chunk, static_cast<std::size_t>(n));
    got += static_cast<std::size_t>(n);
    if (static_cast<std::size_t>(n) < want) break;  // all there was
  }
  return got;
}

}  // namespace

struct LoopbackListener::Connection {
  LoopbackListener* owner = nullptr;
  GSocket* socket = nullptr;  // ours (a reference)
  // The socket's own stream (ours): what each request's stream reads and writes through.
  GSocketConnection* socket_stream = nullptr;
  GSocketAddress* remote = nullptr;  // ours; carries this record for the server's messages
  GSocketAddress* local = nullptr;   // ours
  std::int64_t peer = kUnknownPeer;
  // When its time runs out (0: it has all the time it wants), and the timer that looks: a deadline
  // moves with every step of a request, while the timer is set again only when it finds the time
  // not yet out, or when a deadline comes before it.
  gint64 due = 0;
  guint timer = 0;
  gint64 timer_at = 0;
  bool shut = false;  // its time ran out, or it was cut off
  GSource* peer_watch = nullptr;
  std::function<void()> on_gone;
  std::string body;
  // What the listener itself waits for on the connection while the server holds none of it.
  Waiting wait = Waiting::nothing;
  GSource* watch = nullptr;
  std::size_t seen = 0;  // Waiting::head: how much of it was seen so far
  guint rest = 0;        // looked at again when this ends
  // What was read of the connection and not yet given to the server: the rest of the request it
  // holds, or the next ones.
  ReadAhead ahead;
  unsigned requests = 0;
  // The request the server holds: its stream (the server's), and its message once it began.
  GIOStream* serving = nullptr;
  SoupServerMessage* msg = nullptr;
  // How it went: its body read to its end, whether the connection may carry another request, and
  // whether the listener refused it.
  bool read_whole = false;
  bool keep = false;
  bool refused = false;
  guint served = 0;  // acts on what the server let go of, from the main loop
  std::size_t read_away = 0;
};

namespace {

// The record of the request the message belongs to, while the server holds it.
LoopbackListener::Connection* record_of(SoupServerMessage* msg) {
  GSocketAddress* remote = soup_server_message_get_remote_address(msg);
  if (!remote) return nullptr;
  return static_cast<LoopbackListener::Connection*>(
      g_object_get_qdata(G_OBJECT(remote), connection_quark()));
}

// The message asked about last, and its record: a request is asked about many times over.
thread_local SoupServerMessage* last_asked = nullptr;
thread_local LoopbackListener::Connection* last_record = nullptr;

LoopbackListener::Connection* connection_of(SoupServerMessage* msg) {
  if (msg == last_asked && last_record && last_record->msg == msg) return last_record;
  LoopbackListener::Connection* c = record_of(msg);
  if (!c || c->msg != msg) return nullptr;
  last_asked = msg;
  last_record = c;
  return c;
}

void forget_asked(LoopbackListener::Connection* c) {
  if (last_record == c) last_asked = nullptr, last_record = nullptr;
}

void stop_watching(LoopbackListener::Connection* c) {
  if (!c->peer_watch) return;
  g_source_destroy(c->peer_watch);
  g_source_unref(c->peer_watch);
  c->peer_watch = nullptr;
  c->on_gone = nullptr;
}

void peer_gone(LoopbackListener::Connection* c) {
  auto gone = std::move(c->on_gone);
  stop_watching(c);
  if (gone) guarded("a closed stream", gone);
}

gboolean on_peer_activity(GSocket*, GIOCondition, gpointer data) {
  peer_gone(static_cast<LoopbackListener::Connection*>(data));
  return G_SOURCE_REMOVE;
}

gboolean on_peer_sent_already(gpointer data) {
  peer_gone(static_cast<LoopbackListener::Connection*>(data));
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

void clear_deadline_of(LoopbackListener::Connection* c) { c->due = 0; }

void stop_timer(LoopbackListener::Connection* c) {
  if (c->timer) g_source_remove(c->timer);
  c->timer = 0;
}

// Whether the answer leaves the connection open for another request, by the rules the server
// itself keeps one by: HTTP/1.1, neither side asking for a close, and an answer not ended by the
// close.
bool asks_to_close(SoupMessageHeaders* headers) {
  return soup_message_headers_get_one(headers, "Connection") &&
         soup_message_headers_header_contains(headers, "Connection", "close");
}

bool keeps_connection(SoupServerMessage* msg) {
  SoupMessageHeaders* answered = soup_server_message_get_response_headers(msg);
  return soup_server_message_get_http_version(msg) == SOUP_HTTP_1_1 &&
         soup_message_headers_get_encoding(answered) != SOUP_ENCODING_EOF &&
         !asks_to_close(soup_server_message_get_request_headers(msg)) && !asks_to_close(answered);
}

// Reads and writes on the connection fail from now on, and anything the server waits for on it
// comes at once: it ends the request it holds.
void shut_down(LoopbackListener::Connection* c) {
  c->shut = true;
  if (c->serving) request_stream_fail(c->serving);
  g_socket_shutdown(c->socket, TRUE, TRUE, nullptr);
}

}  // namespace

LoopbackListener::~LoopbackListener() {
  stop();
  for (Connection* c : std::vector<Connection*>(connections_.begin(), connections_.end())) {
    if (c->serving) request_stream_detach(std::exchange(c->serving, nullptr));
    close_connection(c);
  }
}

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
  c->socket_stream = g_socket_connection_factory_create_connection(socket);
  c->remote = remote;
  c->local = local;
  c->peer = who;
  g_object_set_qdata(G_OBJECT(remote), connection_quark(), c);
  connections_.insert(c);
  set_deadline_of(c, kHeadSeconds);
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
  c->watch = g_unix_fd_source_new(g_socket_get_fd(c->socket),
                                  static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR));
  g_source_set_callback(c->watch, G_SOURCE_FUNC(&LoopbackListener::on_watched), c, nullptr);
  g_source_set_priority(c->watch, priority);
  g_source_attach(c->watch, nullptr);
}

void LoopbackListener::hand_over(Connection* c) {
  stop_waiting(c);
  if (c->ahead.unread() == 0) receive(g_socket_get_fd(c->socket), c->ahead.bytes, kFirstReadBytes);
  if (c->ahead.unread() == 0) {
    // Ended, or reset, before it sent anything (or woken with nothing to read, as by an urgent
    // byte alone).
    close_connection(c, c->requests == 0 ? Ending::reset : Ending::drained);
    return;
  }
  // The first request's time runs from the connection's start; a later one's from now.
  if (c->requests++ > 0) set_deadline_of(c, kHeadSeconds);
  c->read_whole = c->keep = false;
  GIOStream* stream =
      request_stream_new(c->socket_stream, &c->ahead, &LoopbackListener::on_let_go, c);
  c->serving = stream;
  // The server may be done with the request before this returns; `c` stays until the main loop
  // acts on it.
  soup_server_accept_iostream(server_, stream, c->local, c->remote, nullptr);
  g_object_unref(stream);
}

gboolean LoopbackListener::on_watched(gint, GIOCondition, gpointer data) {
  auto* c = static_cast<Connection*>(data);
  LoopbackListener* l = c->owner;
  switch (c->wait) {
    case Waiting::head:
      if (!guarded("a request head", [l, c] { l->screen_head(c, false); }))
        l->close_connection(c, Ending::reset);
      break;
    case Waiting::first_bytes: l->hand_over(c); break;
    case Waiting::next_request: l->hand_over(c); break;
    case Waiting::rest_of_request: l->read_away(c); break;
    case Waiting::nothing: break;
  }
  return G_SOURCE_CONTINUE;  // the source goes with stop_waiting
}

void LoopbackListener::set_deadline_of(Connection* c, unsigned seconds) {
  c->due = g_get_monotonic_time() + seconds * G_USEC_PER_SEC;
  if (c->timer && c->timer_at <= c->due) return;
  stop_timer(c);
  c->timer = g_timeout_add_seconds(seconds, &LoopbackListener::on_deadline, c);
  c->timer_at = c->due;
}

gboolean LoopbackListener::on_deadline(gpointer data) {
  auto* c = static_cast<Connection*>(data);
  c->timer = 0;
  if (c->due == 0) return G_SOURCE_REMOVE;
  if (const gint64 now = g_get_monotonic_time(); now < c->due) {
    c->timer = g_timeout_add(static_cast<guint>((c->due - now) / 1000) + 1,
                             &LoopbackListener::on_deadline, c);
    c->timer_at = c->due;
    return G_SOURCE_REMOVE;
  }
  c->due = 0;
  if (c->serving) {
    // The server's pending read or write ends at once, and it lets go.
    shut_down(c);
  } else if (c->served) {
    c->shut = true;  // closed as the server's letting go is acted on
  } else {
    c->owner->close_connection(c, c->requests == 0 ? Ending::reset
                                  : c->refused     ? Ending::as_is
                                                   : Ending::drained);
  }
  return G_SOURCE_REMOVE;
}

gboolean LoopbackListener::on_rested(gpointer data) {
  auto* c = static_cast<Connection*>(data);
  c->rest = 0;
  LoopbackListener* l = c->owner;
  if (!guarded("a request head", [l, c] { l->screen_head(c, true); }))
    l->close_connection(c, Ending::reset);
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
    hand_over(c);
    return;
  }
  if (head.scan) send_last(g_socket_get_fd(c->socket), too_large_answer(head.head_method));
  close_connection(c, Ending::reset);
}

void LoopbackListener::on_let_go(void* data) {
  auto* c = static_cast<Connection*>(data);
  c->serving = nullptr;
  c->msg = nullptr;
  stop_watching(c);
  if (c->keep && !c->shut && c->ahead.unread() == 0) {
    c->owner->wait_for_next(c);
    return;
  }
  // Not from within the server, which is still letting go; before new connections are taken.
  c->served = g_idle_add_full(G_PRIORITY_DEFAULT, &LoopbackListener::on_served, c, nullptr);
}

gboolean LoopbackListener::on_served(gpointer data) {
  auto* c = static_cast<Connection*>(data);
  c->served = 0;
  c->owner->served(c);
  return G_SOURCE_REMOVE;
}

void LoopbackListener::served(Connection* c) {
  if (c->refused) {
    if (c->peer != own_ || c->shut) {
      close_connection(c, Ending::as_is);
      return;
    }
    c->read_away = 0;
    set_deadline_of(c, kReadAwaySeconds);
    wait_on(c, Waiting::rest_of_request, G_PRIORITY_DEFAULT);
    return;
  }
  if (!c->keep || c->shut) {
    close_connection(c);
    return;
  }
  // Requests the peer sent together with that one are answered in turn.
  if (c->ahead.unread() > 0) {
    hand_over(c);
    return;
  }
  wait_for_next(c);
}

void LoopbackListener::wait_for_next(Connection* c) {
  set_deadline_of(c, kKeptSeconds);
  wait_on(c, Waiting::next_request, G_PRIORITY_DEFAULT);
}

void LoopbackListener::close_connection(Connection* c, Ending ending) {
  stop_waiting(c);
  stop_timer(c);
  stop_watching(c);
  if (c->served) g_source_remove(c->served);
  c->served = 0;
  if (!g_socket_is_closed(c->socket)) {
    const int fd = g_socket_get_fd(c->socket);
    if (ending == Ending::reset) {
      reset_at_close(fd);
    } else if (ending == Ending::drained) {
      std::string leftover;
      receive(fd, leftover, kLeftoverBytes);
    }
    g_socket_close(c->socket, nullptr);
  }
  if (++closed_since_trim_ >= kTrimAfterClosed && !trim_)
    trim_ =
        g_timeout_add_seconds_full(G_PRIORITY_LOW, 1, &LoopbackListener::on_trim, this, nullptr);
  forget_asked(c);
  g_object_set_qdata(G_OBJECT(c->remote), connection_quark(), nullptr);
  g_object_unref(c->remote);
  g_object_unref(c->local);
  g_object_unref(c->socket_stream);
  g_object_unref(c->socket);
  counts_.release(c->peer);
  connections_.erase(c);
  delete c;
}

void LoopbackListener::set_deadline(SoupServerMessage* msg, unsigned seconds) {
  Connection* c = connection_of(msg);
  // A refused request's connection keeps the time it has to end.
  if (c && !c->refused) set_deadline_of(c, seconds);
}

void LoopbackListener::clear_deadline(SoupServerMessage* msg) {
  if (Connection* c = connection_of(msg); c && !c->refused) clear_deadline_of(c);
}

void LoopbackListener::refuse(SoupServerMessage* msg, unsigned status, std::string_view text,
                              std::string_view extra_headers) {
  Connection* c = connection_of(msg);
  if (!c || !c->serving || c->refused) return;
  const std::string answer = plain_answer(
      status, text, extra_headers, std::string_view(soup_server_message_get_method(msg)) == "HEAD");
  // The request's handler is not called, and the server's own answer goes nowhere: its stream
  // fails from now on, as when a peer resets, and the server ends the request and lets go.
  soup_server_message_set_status(msg, status, nullptr);
  request_stream_fail(c->serving);
  c->refused = true;
  stop_watching(c);
  send_last(g_socket_get_fd(c->socket), answer);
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
  close_connection(c, Ending::as_is);
}

void LoopbackListener::watch_peer(SoupServerMessage* msg, std::function<void()> on_gone) {
  Connection* c = connection_of(msg);
  if (!c || c->peer_watch) return;
  c->on_gone = std::move(on_gone);
  if (c->ahead.unread() > 0) {
    // It sent more with the request already.
    c->peer_watch = g_idle_source_new();
    g_source_set_callback(c->peer_watch, on_peer_sent_already, c, nullptr);
  } else {
    c->peer_watch = g_socket_create_source(
        c->socket, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), nullptr);
    g_source_set_callback(c->peer_watch, G_SOURCE_FUNC(on_peer_activity), c, nullptr);
  }
  g_source_attach(c->peer_watch, nullptr);
}

void LoopbackListener::unwatch_peer(SoupServerMessage* msg) {
  if (Connection* c = connection_of(msg)) stop_watching(c);
}

void LoopbackListener::cut(SoupServerMessage* msg) {
  if (Connection* c = connection_of(msg)) shut_down(c);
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
  Connection* c = record_of(msg);
  if (c && c->serving && !c->msg) c->msg = msg;
  connection_of(msg);  // what is asked of the request next
}

void LoopbackListener::request_read(SoupServerMessage* msg) {
  Connection* c = connection_of(msg);
  if (!c) return;
  c->read_whole = true;
  if (!c->refused) clear_deadline_of(c);
}

void LoopbackListener::request_done(SoupServerMessage* msg, bool answered) {
  Connection* c = connection_of(msg);
  if (!c) return;
  // Kept only where the server would have kept it, and only what was read to its end and answered
  // whole: the next request then begins where this one ended.
  c->keep = c->peer == own_ && !c->refused && !c->shut && answered && c->read_whole &&
            keeps_connection(msg);
}

std::int64_t LoopbackListener::peer(SoupServerMessage* msg) {
  Connection* c = connection_of(msg);
  return c ? c->peer : kUnknownPeer;
}

}  // namespace brevolin
