// The web host's listening socket and the connections it takes, all on the GLib main loop: no
// connection holds a thread, whatever it sends or does not send. Each connection is counted
// against the caps for its peer (the local user that opened it) and in total, from the moment it
// is taken until its descriptor is closed, and may carry a deadline; when one passes, or the
// connection is refused, it is closed at once. The listener owns each connection for its whole
// life and hands the HTTP server one request of it at a time, on a stream of its own (see
// request_stream.h): the server keeps no connection for a next request, so it only ever begins a
// request on a connection it was just given and lets go of it once done; the listener is never
// left to take a connection back from it. Another user's request is handed over once its head
// lies whole in the socket's buffer within limits of bytes and lines (else it is refused there,
// before the server reads any of it), the user's own once its first bytes come. Between two
// requests of a connection the user keeps, the listener alone watches it. The accept queue is
// drained on every wake, so connections that are refused and opened again in a loop never fill it
// and crowd out the user's own.
#pragma once

#include <glib.h>
#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "shell/hosts/web/connection_caps.h"
#include "util/unique_fd.h"

typedef struct _GIOStream GIOStream;
typedef struct _GSocket GSocket;
typedef struct _SoupServer SoupServer;
typedef struct _SoupServerMessage SoupServerMessage;

namespace brevolin {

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
  // Starts taking connections and handing their requests to `server`, which must have no listener
  // of its own (with one, it would keep a connection for a next request itself).
  void start(SoupServer* server);
  void stop();

  // The connection of a message has until `seconds` from now for what it has to do next.
  void set_deadline(SoupServerMessage* msg, unsigned seconds);
  void clear_deadline(SoupServerMessage* msg);
  // Sends `status` with `text` (and the extra header lines, each ending in CRLF) on the message's
  // connection when it has room to, and ends the request there: the server finds the connection
  // gone. The connection is then closed: the own user's once what it still sends of its request
  // is read away (within bounds), so that the answer is not lost to a reset. Only while the
  // server handles the message (from its head to its answer).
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
  // The server begins the request it was handed.
  void request_started(SoupServerMessage* msg);
  // The server read the message's request to its end: the connection waits on nothing from the
  // peer now.
  void request_read(SoupServerMessage* msg);
  // The server is done with the message's request, `answered` whole or given up on: whether the
  // user's connection is kept for the next one follows from how it went.
  void request_done(SoupServerMessage* msg, bool answered);

  std::size_t open_connections() const { return counts_.total(); }

  struct Connection;
  enum class Waiting { nothing, head, first_bytes, next_request, rest_of_request };

 private:
  static gboolean on_readable(gint fd, GIOCondition condition, gpointer self);
  static gboolean on_resume(gpointer self);
  static gboolean on_watched(gint fd, GIOCondition condition, gpointer connection);
  static gboolean on_deadline(gpointer connection);
  void set_deadline_of(Connection* c, unsigned seconds);
  static gboolean on_trim(gpointer self);
  static gboolean on_rested(gpointer connection);
  static void on_let_go(void* connection);
  static gboolean on_served(gpointer connection);
  void accept_pending();
  void take(UniqueFd fd, const sockaddr_in& peer);
  void wait_on(Connection* c, Waiting what, int priority);
  // Another user's connection: its head is checked before the server reads it, when the socket
  // has more of it or, once it grew, after a rest.
  void screen_head(Connection* c, bool rested);
  // Hands the server the connection's next request, with what came of it read already; closes
  // the connection when nothing came.
  void hand_over(Connection* c);
  // The server let go of the connection's request: the next one is waited for, or it is closed.
  void served(Connection* c);
  // Kept: the peer has a while to begin its next request.
  void wait_for_next(Connection* c);
  // After a refusal: what the own user still sends is read away until it ends.
  void read_away(Connection* c);
  // How a connection the server no longer holds is closed: after what the peer sent that no one
  // will read is read away (within bounds), as it is, or with a reset (one never handed over).
  enum class Ending { drained, as_is, reset };
  void close_connection(Connection* c, Ending ending = Ending::drained);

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
  std::unordered_set<Connection*> connections_;
};

}  // namespace brevolin
