// The web host's listening socket and the connections it takes, all on the GLib main loop: no
// connection holds a thread, whatever it sends or does not send. Each connection is counted
// against the caps for its peer (the local user that opened it) and in total, from the moment it
// is taken until its descriptor is closed, and may carry a deadline; when one passes, or the
// connection is refused, it is closed at once. Admitted connections are handed to the HTTP
// server: another user's once its request head lies whole in the socket's buffer within limits
// of bytes and lines (else it is refused there, before the server reads any of it), the user's
// own once its first bytes come. Between two requests on a connection kept open, the listener
// watches it, not the server. The server never begins a request with a read of the socket: it is
// handed what came, read already, with the connection, for it would never let go of one that
// ends or resets before its next request begins. The accept queue is drained on every wake, so
// connections that are refused and opened again in a loop never fill it and crowd out the
// user's own.
#pragma once

#include <glib.h>
#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "shell/hosts/web/connection_caps.h"
#include "util/unique_fd.h"

typedef struct _GIOStream GIOStream;
typedef struct _GSocket GSocket;
typedef struct _SoupServer SoupServer;
typedef struct _SoupServerMessage SoupServerMessage;

namespace brevolin {

// A listening socket no one can connect to: its name in `dir` is gone once it listens. None when
// it cannot be made.
GSocket* unreachable_listening_socket(const std::string& dir);

class LoopbackListener {
 public:
  // `own` is the program's own user (see ConnectionCounts).
  LoopbackListener(ConnectionCaps caps, std::int64_t own) : counts_(caps, own), own_(own) {}
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  // Binds 127.0.0.1 at `preferred` (when > 0 and free), else at a port the system picks. No
  // SO_REUSEPORT: another instance must find our port taken, not share it.
  bool bind(int preferred);
  int port() const { return port_; }
  // Starts taking connections and handing them to `server`.
  void start(SoupServer* server);
  void stop();

  // The connection of a message has until `seconds` from now for what it has to do next.
  void set_deadline(SoupServerMessage* msg, unsigned seconds);
  void clear_deadline(SoupServerMessage* msg);
  // Takes the connection from the server, sends `status` with `text` (and the extra header
  // lines, each ending in CRLF) when it has room to, and closes it: the own user's once what it
  // still sends of its request is read away (within bounds), so that the answer is not lost to a
  // reset.
  void refuse(SoupServerMessage* msg, unsigned status, std::string_view text,
              std::string_view extra_headers = {});
  // Calls `on_gone` once when the peer of a message that only receives from now on closes its
  // side or sends anything more.
  void watch_peer(SoupServerMessage* msg, std::function<void()> on_gone);
  void unwatch_peer(SoupServerMessage* msg);
  // Cuts the message's connection off: the server sees it end.
  void cut(SoupServerMessage* msg);
  // Whether the message's connection is neither cut off nor past its deadline.
  bool still_open(SoupServerMessage* msg);
  // The request body read so far for the message's connection (one request at a time).
  std::string* body(SoupServerMessage* msg);
  // The peer's uid, or kUnknownPeer.
  std::int64_t peer(SoupServerMessage* msg);
  bool from_own_user(SoupServerMessage* msg) { return peer(msg) == own_; }
  // A request begins on the message's connection: one after the first (the connection kept
  // open for it) has the time a head has, from now.
  void request_started(SoupServerMessage* msg);
  // The server is done with the message's request (answered, or given up on); the listener
  // watches the connection until the next one begins, when the server keeps it.
  void request_done(SoupServerMessage* msg);

  std::size_t open_connections() const { return counts_.total(); }

  struct Connection;
  enum class Waiting { nothing, head, first_bytes, next_request, rest_of_request };
  // When the server lets go of a connection.
  void forget_connection(Connection* c);

 private:
  static gboolean on_readable(gint fd, GIOCondition condition, gpointer self);
  static gboolean on_resume(gpointer self);
  static gboolean on_watched(GSocket*, GIOCondition, gpointer connection);
  static gboolean on_deadline(gpointer connection);
  static gboolean on_settle(gpointer connection);
  static gboolean on_trim(gpointer self);
  static gboolean on_rested(gpointer connection);
  void accept_pending();
  void take(UniqueFd fd, const sockaddr_in& peer);
  void wait_on(Connection* c, Waiting what, int priority);
  // Another user's connection: its head is checked before the server reads it, when the socket
  // has more of it or, once it grew, after a rest.
  void screen_head(Connection* c, bool rested);
  void hand_over(Connection* c);
  // Closes a connection the server was never handed.
  void drop_unseen(Connection* c);
  // Between two requests: what the peer sends next, and the connection closed when it ends.
  void settle(Connection* c);
  void await_request(Connection* c);
  // Takes the connection from the server and closes it; or, with `hand_on`, hands what came that
  // the server has not begun on back to it with the connection, read already (requests the peer
  // sent before it ended its side are answered before the close).
  void close_between(Connection* c, bool hand_on = false);
  void hand_back(Connection* c, GIOStream* taken, const std::string& rest);
  // After a refusal: what the own user still sends is read away until it ends.
  void read_away(Connection* c);
  void close_refused(Connection* c);

  ConnectionCounts counts_;
  std::int64_t own_;
  UniqueFd listen_fd_;
  UniqueFd peer_uids_;  // asked who each connection's peer is
  int port_ = 0;
  guint watch_ = 0;
  guint resume_ = 0;
  guint trim_ = 0;
  unsigned closed_since_trim_ = 0;
  SoupServer* server_ = nullptr;
};

}  // namespace brevolin
