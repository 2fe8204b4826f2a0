/*
 * Wraps a connection in a GIOStream whose input first yields bytes already read and then the
 * connection's own input, while output goes straight to the connection. PrefixedInput serves
 * blocking reads, non-blocking reads and poll sources from a GBytes prefix until its offset
 * reaches the end, and only then from the base stream. HandedStream pairs it with the connection's
 * output stream. Closing a HandedStream closes the connection, but the close GIOStream makes while
 * disposing is skipped, so dropping the last reference leaves the connection open for the next
 * stream made over it. Each object holds references to what it wraps and releases them in
 * finalize.
 */
#include "shell/hosts/web/handed_stream.h"

#include <gio/gio.h>

#include <algorithm>
#include <cstring>

namespace brevolin {
namespace {

// The bytes read already, then the connection's own input.
struct PrefixedInput {
  // The parent instance comes first, so GObject casts between the two pointer types hold.
  GInputStream parent;
  GBytes* prefix;
  // How far reads have reached into `prefix`; read_prefix never moves it past the end.
  gsize offset;
  GInputStream* base;
};

struct PrefixedInputClass {
  GInputStreamClass parent_class;
};

void prefixed_input_pollable_init(GPollableInputStreamInterface* iface);

G_DEFINE_TYPE_WITH_CODE(PrefixedInput, prefixed_input, G_TYPE_INPUT_STREAM,
                        G_IMPLEMENT_INTERFACE(G_TYPE_POLLABLE_INPUT_STREAM,
                                              prefixed_input_pollable_init))

PrefixedInput* prefixed(gpointer object) { return static_cast<PrefixedInput*>(object); }

// Example: a 10-byte prefix with offset 4 leaves 6.
gsize unread(const PrefixedInput* in) { return g_bytes_get_size(in->prefix) - in->offset; }

// Copies min(count, unread): with 6 left, a read of 4 takes 4 and leaves 2. A read never mixes
// prefix and connection bytes, so one that empties the prefix may come back short.
gssize read_prefix(PrefixedInput* in, void* buffer, gsize count) {
  const auto* data = static_cast<const char*>(g_bytes_get_data(in->prefix, nullptr));
  const gsize n = std::min(count, unread(in));
  std::memcpy(buffer, data + in->offset, n);
  in->offset += n;
  return static_cast<gssize>(n);
}

gssize prefixed_read(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable,
                     GError** error) {
  PrefixedInput* in = prefixed(stream);
  // The base is read only once the prefix is used up, which keeps the bytes in their order.
  if (unread(in) > 0) return read_prefix(in, buffer, count);
  return g_input_stream_read(in->base, buffer, count, cancellable, error);
}

void prefixed_input_finalize(GObject* object) {
  PrefixedInput* in = prefixed(object);
  g_bytes_unref(in->prefix);
  g_object_unref(in->base);
  G_OBJECT_CLASS(prefixed_input_parent_class)->finalize(object);
}

void prefixed_input_class_init(PrefixedInputClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = prefixed_input_finalize;
  // No close of its own: the connection's input stays open for the stream handed on next.
  G_INPUT_STREAM_CLASS(klass)->read_fn = prefixed_read;
}

void prefixed_input_init(PrefixedInput*) {}

// The base is cast to the pollable interface; can_poll asks it whether it really can be polled.
GPollableInputStream* pollable_base(GPollableInputStream* stream) {
  return G_POLLABLE_INPUT_STREAM(prefixed(stream)->base);
}

gboolean prefixed_can_poll(GPollableInputStream* stream) {
  return g_pollable_input_stream_can_poll(pollable_base(stream));
}

gboolean prefixed_is_readable(GPollableInputStream* stream) {
  // Readable while prefix bytes remain, even when the socket has nothing.
  return unread(prefixed(stream)) > 0 || g_pollable_input_stream_is_readable(pollable_base(stream));
}

GSource* prefixed_create_source(GPollableInputStream* stream, GCancellable* cancellable) {
  // Ready at once while bytes read already wait, else when the connection has more.
  GSource* ready = unread(prefixed(stream)) > 0
                       ? g_timeout_source_new(0)
                       : g_pollable_input_stream_create_source(pollable_base(stream), nullptr);
  // The pollable source dispatches when its child `ready` does.
  GSource* source = g_pollable_source_new_full(stream, ready, cancellable);
  // The child source is held by the new source, so this function's own reference is released.
  g_source_unref(ready);
  return source;
}

gssize prefixed_read_nonblocking(GPollableInputStream* stream, void* buffer, gsize count,
                                 GError** error) {
  PrefixedInput* in = prefixed(stream);
  if (unread(in) > 0) return read_prefix(in, buffer, count);
  return g_pollable_input_stream_read_nonblocking(pollable_base(stream), buffer, count, nullptr,
                                                  error);
}

void prefixed_input_pollable_init(GPollableInputStreamInterface* iface) {
  iface->can_poll = prefixed_can_poll;
  iface->is_readable = prefixed_is_readable;
  iface->create_source = prefixed_create_source;
  iface->read_nonblocking = prefixed_read_nonblocking;
}

// The prefixed input and the connection's own output.
struct HandedStream {
  GIOStream parent;
  // A reference of its own, released in finalize along with `input`.
  GIOStream* connection;
  GInputStream* input;
  // Set in dispose, before the parent's dispose runs.
  gboolean disposing;
};

struct HandedStreamClass {
  GIOStreamClass parent_class;
};

G_DEFINE_TYPE(HandedStream, handed_stream, G_TYPE_IO_STREAM)

HandedStream* handed(gpointer object) { return static_cast<HandedStream*>(object); }

GInputStream* handed_get_input(GIOStream* stream) { return handed(stream)->input; }

GOutputStream* handed_get_output(GIOStream* stream) {
  // The connection's output stream itself, unwrapped: answers are written straight to it.
  return g_io_stream_get_output_stream(handed(stream)->connection);
}

// Also reached from GIOStream's dispose, which closes a stream not yet closed; the `disposing`
// flag makes that call return TRUE without touching the connection.
gboolean handed_close(GIOStream* stream, GCancellable* cancellable, GError** error) {
  HandedStream* h = handed(stream);
  // Let go of, it leaves the connection to the stream handed on next.
  if (h->disposing) return TRUE;
  return g_io_stream_close(h->connection, cancellable, error);
}

// At once, as the close itself never waits: the default would close on a thread of its own.
void handed_close_async(GIOStream* stream, int, GCancellable* cancellable,
                        GAsyncReadyCallback callback, gpointer data) {
  // The result is set before this returns, so no worker thread is involved.
  GTask* task = g_task_new(stream, cancellable, callback, data);
  GError* error = nullptr;
  if (handed_close(stream, cancellable, &error))
    g_task_return_boolean(task, TRUE);
  else
    g_task_return_error(task, error);
  g_object_unref(task);
}

gboolean handed_close_finish(GIOStream*, GAsyncResult* result, GError** error) {
  return g_task_propagate_boolean(G_TASK(result), error);
}

void handed_stream_dispose(GObject* object) {
  // Must come before chaining up, for the parent's dispose is what calls close.
  handed(object)->disposing = TRUE;
  G_OBJECT_CLASS(handed_stream_parent_class)->dispose(object);
}

void handed_stream_finalize(GObject* object) {
  HandedStream* h = handed(object);
  // The PrefixedInput's own finalize then releases its prefix and its reference to the
  // connection's input.
  g_object_unref(h->input);
  g_object_unref(h->connection);
  G_OBJECT_CLASS(handed_stream_parent_class)->finalize(object);
}

void handed_stream_class_init(HandedStreamClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = handed_stream_dispose;
  G_OBJECT_CLASS(klass)->finalize = handed_stream_finalize;
  GIOStreamClass* io = G_IO_STREAM_CLASS(klass);
  io->get_input_stream = handed_get_input;
  io->get_output_stream = handed_get_output;
  io->close_fn = handed_close;
  io->close_async = handed_close_async;
  io->close_finish = handed_close_finish;
}

void handed_stream_init(HandedStream*) {}

}  // namespace

GIOStream* handed_stream_new(GIOStream* connection, const std::string& read_already) {
  PrefixedInput* in = prefixed(g_object_new(prefixed_input_get_type(), nullptr));
  // g_bytes_new copies, so `read_already` need not outlive the call.
  in->prefix = g_bytes_new(read_already.data(), read_already.size());
  // Referenced so the input outlives a connection released elsewhere.
  in->base = G_INPUT_STREAM(g_object_ref(g_io_stream_get_input_stream(connection)));
  HandedStream* h = handed(g_object_new(handed_stream_get_type(), nullptr));
  h->connection = G_IO_STREAM(g_object_ref(connection));
  // The HandedStream takes the only reference to the PrefixedInput.
  h->input = G_INPUT_STREAM(in);
  return G_IO_STREAM(h);
}

// Only for streams made by handed_stream_new: with 10 bytes read already and 3 taken by the
// server, 7.
std::size_t handed_stream_unread(GIOStream* stream) {
  return unread(prefixed(handed(stream)->input));
}

}  // namespace brevolin
