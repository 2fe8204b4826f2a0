#include "shell/hosts/web/request_stream.h"

#include <gio/gio.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

namespace brevolin {
namespace {

void fail_with(GError** error, GIOErrorEnum code, const char* message) {
  g_set_error_literal(error, G_IO_ERROR, code, message);
}

void fail_closed(GError** error) {
  fail_with(error, G_IO_ERROR_CONNECTION_CLOSED, "The connection was closed");
}

// Where a request head may end. The server ends it at the first empty line ("\n" or "\r\n") that
// follows another line, once enough came before it; each such line closes right after a line
// feed. A read of the head that stops at every empty line after a line feed gives the server
// the head in one go, and never more than it.
struct HeadEnd {
  bool after_lf = false;  // the line being read began right after a line feed
  std::size_t line = 0;   // its bytes so far
  char last = 0;
  std::size_t seen = 0;  // bytes of the head before this line's
  bool passed = false;   // the server's end was reached

  // How many of the `n` bytes at `data` to give before looking again.
  std::size_t scan(const char* data, std::size_t n) {
    for (std::size_t at = 0; at < n;) {
      const void* found = std::memchr(data + at, '\n', n - at);
      if (!found) {
        line += n - at;
        last = data[n - 1];
        return n;
      }
      const auto lf = static_cast<std::size_t>(static_cast<const char*>(found) - data);
      if (lf > at) last = data[lf - 1];
      const std::size_t length = line + (lf - at) + 1;
      const bool empty = length == 1 || (length == 2 && last == '\r');
      const bool stop = empty && after_lf;
      passed = stop && seen >= length + 1;
      seen += length;
      line = 0;
      last = '\n';
      after_lf = true;
      at = lf + 1;
      if (stop) return at;
    }
    return n;
  }
};

// What was read already, then the socket: the head up to where it may end, then a line at most
// at a time (a chunked body's lines; a body of known length is asked for exactly). Used on the
// main thread only.
struct RequestInput {
  GInputStream parent;
  GSocket* socket;
  ReadAhead* ahead;  // none once failed or let go of
  HeadEnd head;
};

struct RequestInputClass {
  GInputStreamClass parent_class;
};

void request_input_pollable_init(GPollableInputStreamInterface* iface);

G_DEFINE_TYPE_WITH_CODE(RequestInput, request_input, G_TYPE_INPUT_STREAM,
                        G_IMPLEMENT_INTERFACE(G_TYPE_POLLABLE_INPUT_STREAM,
                                              request_input_pollable_init))

RequestInput* input_of(gpointer object) { return static_cast<RequestInput*>(object); }

// Of `count` bytes at `data`, those to give in one read.
gsize to_give(RequestInput* in, const char* data, gsize count) {
  if (!in->head.passed) return in->head.scan(data, count);
  const void* end = std::memchr(data, '\n', count);
  return end ? static_cast<gsize>(static_cast<const char*>(end) - data) + 1 : count;
}

gssize read_line_nonblocking(RequestInput* in, void* buffer, gsize count, GError** error) {
  if (!in->ahead) {
    fail_closed(error);
    return -1;
  }
  if (count == 0) return 0;
  ReadAhead& ahead = *in->ahead;
  char* out = static_cast<char*>(buffer);
  if (ahead.unread() > 0) {
    const gsize n = to_give(in, ahead.bytes.data() + ahead.at, std::min(count, ahead.unread()));
    std::memcpy(out, ahead.bytes.data() + ahead.at, n);
    ahead.at += n;
    if (ahead.unread() == 0) {
      ahead.bytes.clear();
      ahead.at = 0;
    }
    return static_cast<gssize>(n);
  }
  const ssize_t got = recv(g_socket_get_fd(in->socket), out, count, MSG_DONTWAIT);
  if (got < 0) {
    const int e = errno;
    if (e == EAGAIN || e == EWOULDBLOCK || e == EINTR)
      fail_with(error, G_IO_ERROR_WOULD_BLOCK, "No more yet");
    else
      fail_with(error, g_io_error_from_errno(e), g_strerror(e));
    return -1;
  }
  const auto n = static_cast<gsize>(got);
  const gsize given = to_give(in, out, n);
  // What came past it waits for the next read.
  if (given < n) ahead.bytes.assign(out + given, n - given);
  return static_cast<gssize>(given);
}

gssize request_input_read(GInputStream* stream, void* buffer, gsize count,
                          GCancellable* cancellable, GError** error) {
  RequestInput* in = input_of(stream);
  for (;;) {
    GError* mine = nullptr;
    const gssize n = read_line_nonblocking(in, buffer, count, &mine);
    if (n >= 0 || !g_error_matches(mine, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) {
      if (mine) g_propagate_error(error, mine);
      return n;
    }
    g_error_free(mine);
    if (!g_socket_condition_wait(in->socket, G_IO_IN, cancellable, error)) return -1;
  }
}

void request_input_finalize(GObject* object) {
  g_object_unref(input_of(object)->socket);
  G_OBJECT_CLASS(request_input_parent_class)->finalize(object);
}

void request_input_class_init(RequestInputClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = request_input_finalize;
  // No close of its own: the socket is the listener's.
  G_INPUT_STREAM_CLASS(klass)->read_fn = request_input_read;
}

void request_input_init(RequestInput* in) { new (&in->head) HeadEnd(); }

gboolean request_input_can_poll(GPollableInputStream*) { return TRUE; }

bool ready_at_once(RequestInput* in) { return !in->ahead || in->ahead->unread() > 0; }

gboolean request_input_is_readable(GPollableInputStream* stream) {
  RequestInput* in = input_of(stream);
  return ready_at_once(in) || g_socket_condition_check(in->socket, G_IO_IN) != 0;
}

GSource* request_input_create_source(GPollableInputStream* stream, GCancellable* cancellable) {
  RequestInput* in = input_of(stream);
  GSource* ready = ready_at_once(in) ? g_timeout_source_new(0)
                                     : g_socket_create_source(in->socket, G_IO_IN, nullptr);
  GSource* source = g_pollable_source_new_full(stream, ready, cancellable);
  g_source_unref(ready);
  return source;
}

gssize request_input_read_nonblocking(GPollableInputStream* stream, void* buffer, gsize count,
                                      GError** error) {
  return read_line_nonblocking(input_of(stream), buffer, count, error);
}

void request_input_pollable_init(GPollableInputStreamInterface* iface) {
  iface->can_poll = request_input_can_poll;
  iface->is_readable = request_input_is_readable;
  iface->create_source = request_input_create_source;
  iface->read_nonblocking = request_input_read_nonblocking;
}

struct RequestStream {
  GIOStream parent;
  RequestInput* input;
  GOutputStream* output;  // the socket's own: a write after the listener shut it fails
  LetGo let_go;
  void* data;
};

struct RequestStreamClass {
  GIOStreamClass parent_class;
};

G_DEFINE_TYPE(RequestStream, request_stream, G_TYPE_IO_STREAM)

RequestStream* request_of(gpointer object) { return static_cast<RequestStream*>(object); }

void stop_io(RequestStream* r) { r->input->ahead = nullptr; }

// Once, when the server closes the stream or lets go of its last reference (a stream's last
// reference closes it).
void tell_let_go(RequestStream* r) {
  stop_io(r);
  if (LetGo let_go = std::exchange(r->let_go, nullptr)) let_go(r->data);
}

GInputStream* request_get_input(GIOStream* stream) {
  return G_INPUT_STREAM(request_of(stream)->input);
}

GOutputStream* request_get_output(GIOStream* stream) { return request_of(stream)->output; }

gboolean request_close(GIOStream* stream, GCancellable*, GError**) {
  tell_let_go(request_of(stream));
  return TRUE;
}

// At once, as the close never waits: the default would close on a thread of its own.
void request_close_async(GIOStream* stream, int, GCancellable* cancellable,
                         GAsyncReadyCallback callback, gpointer data) {
  GTask* task = g_task_new(stream, cancellable, callback, data);
  request_close(stream, cancellable, nullptr);
  g_task_return_boolean(task, TRUE);
  g_object_unref(task);
}

gboolean request_close_finish(GIOStream*, GAsyncResult* result, GError** error) {
  return g_task_propagate_boolean(G_TASK(result), error);
}

void request_stream_finalize(GObject* object) {
  RequestStream* r = request_of(object);
  g_object_unref(r->input);
  g_object_unref(r->output);
  G_OBJECT_CLASS(request_stream_parent_class)->finalize(object);
}

void request_stream_class_init(RequestStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = request_stream_finalize;
  GIOStreamClass* io = G_IO_STREAM_CLASS(klass);
  io->get_input_stream = request_get_input;
  io->get_output_stream = request_get_output;
  io->close_fn = request_close;
  io->close_async = request_close_async;
  io->close_finish = request_close_finish;
}

void request_stream_init(RequestStream*) {}

}  // namespace

GIOStream* request_stream_new(GSocketConnection* connection, ReadAhead* ahead, LetGo let_go,
                              void* data) {
  RequestInput* in = input_of(g_object_new(request_input_get_type(), nullptr));
  in->socket = G_SOCKET(g_object_ref(g_socket_connection_get_socket(connection)));
  in->ahead = ahead;
  RequestStream* r = request_of(g_object_new(request_stream_get_type(), nullptr));
  r->input = in;
  r->output = G_OUTPUT_STREAM(g_object_ref(g_io_stream_get_output_stream(G_IO_STREAM(connection))));
  r->let_go = let_go;
  r->data = data;
  return G_IO_STREAM(r);
}

void request_stream_fail(GIOStream* stream) { stop_io(request_of(stream)); }

void request_stream_detach(GIOStream* stream) {
  RequestStream* r = request_of(stream);
  stop_io(r);
  r->let_go = nullptr;
}

}  // namespace brevolin
