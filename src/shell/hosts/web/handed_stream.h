// A connection's stream as the HTTP server is handed it: the bytes the listener read of it already,
// then whatever more the connection brings; answers go to the connection itself. The server then
// never begins a request with a read of the socket: a peer that resets its connection just after
// its first bytes came would otherwise leave the server with a request it neither starts nor ends,
// holding the connection for good.
#pragma once

#include <string>

typedef struct _GIOStream GIOStream;

namespace brevolin {

// A new stream (the caller's reference) over `connection`, which it holds. Closing it closes the
// connection; letting it go does not, so the connection may be handed on again.
GIOStream* handed_stream_new(GIOStream* connection, const std::string& read_already);

// How many of the bytes read already the server has not read yet.
std::size_t handed_stream_unread(GIOStream* stream);

}  // namespace brevolin
