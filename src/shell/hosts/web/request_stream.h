// The stream the HTTP server is handed for one request of a connection the listener keeps. It reads
// what the listener read of the connection already, then the socket, never past a line's end in
// one read: the server reads a head and a chunked body a line at a time and a body of known length
// to its end, so it never holds a byte past where it stopped, and whatever follows its request
// stays with the listener. Answers go to the socket as they are. The server lets go of the stream
// once it is done with the request (it keeps no connection for a next one); closing the stream, or
// its last reference going, tells the listener so, once. The socket stays the listener's
// throughout.
#pragma once

#include <cstddef>
#include <string>

typedef struct _GIOStream GIOStream;
typedef struct _GSocketConnection GSocketConnection;

namespace brevolin {

// What was read of a connection and not yet given to the server.
struct ReadAhead {
  std::string bytes;
  std::size_t at = 0;
  std::size_t unread() const { return bytes.size() - at; }
};

using LetGo = void (*)(void* data);

// A new stream (the caller's reference) over `connection`, reading `ahead` first. `ahead` and
// `data` are used until `let_go(data)` has been called, and never after.
GIOStream* request_stream_new(GSocketConnection* connection, ReadAhead* ahead, LetGo let_go,
                              void* data);

// From now on the stream's reads fail at once, as on a connection the peer reset: the server ends
// the request through its own paths for that and lets go of the stream. (Its writes fail once the
// listener shuts the socket for writing.)
void request_stream_fail(GIOStream* stream);

// Lets go of the listener's side without telling it: the stream reads nothing more.
void request_stream_detach(GIOStream* stream);

}  // namespace brevolin
