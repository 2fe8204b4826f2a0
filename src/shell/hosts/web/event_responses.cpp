/*
 * Serves each event-stream request as a chunked text/event-stream answer that stays open, writing
 * at most one batch at a time. open registers an Open record, flush drains a stream's queue into
 * one batch only while nothing is in flight, and the server's wrote-chunk signal clears that mark
 * and flushes again. Every send sets a write deadline on the listener and every written chunk
 * clears it, so a peer that stops reading is cut off. end stops a stream and completes its body,
 * but only the server's finished signal, or destruction, drops the record and its message
 * reference.
 */
#include "shell/hosts/web/event_responses.h"

#include <libsoup/soup.h>

#include <algorithm>

#include "shell/callback_guard.h"
#include "shell/hosts/web/loopback_listener.h"

namespace brevolin {
namespace {

// A comment line now and then keeps proxies and the browser from taking a quiet stream for a
// dead one.
constexpr guint kKeepAliveSeconds = 15;
// A peer that has not taken a batch by then has stopped reading: its stream is cut off.
constexpr unsigned kWriteSeconds = 30;

}  // namespace

// One open stream; the static signal callbacks receive only this record, so `owner` is how they
// reach the instance.
struct EventResponses::Open {
  EventResponses* owner = nullptr;
  SoupServerMessage* msg = nullptr;  // a reference
  std::shared_ptr<EventStream> stream;
  // in_flight: a chunk was appended and its wrote-chunk has not come yet. ended: the body was
  // completed and nothing more is appended.
  bool in_flight = false;
  bool ended = false;
  // Handler ids, disconnected in drop before the message reference is released.
  gulong wrote = 0;
  gulong finished = 0;
};

EventResponses::EventResponses(EventStreams& streams, LoopbackListener& listener)
    : streams_(streams), listener_(listener) {}

EventResponses::~EventResponses() {
  // Each drop erases the element it is given, so taking the back each time empties the vector.
  if (keepalive_) g_source_remove(keepalive_);
  while (!open_.empty()) drop(open_.back().get());
}

void EventResponses::open(SoupServerMessage* msg, const std::string& surface) {
  soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
  soup_message_headers_replace(headers, "Content-Type", "text/event-stream");
  soup_message_headers_replace(headers, "Cache-Control", "no-store");
  soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
  // Written batches are let go of at once.
  soup_message_body_set_accumulate(soup_server_message_get_response_body(msg), FALSE);

  // The vector holds unique_ptrs, so `o` stays valid as the vector grows; the callbacks below keep
  // it.
  auto owned = std::make_unique<Open>();
  Open* o = owned.get();
  o->owner = this;
  o->msg = SOUP_SERVER_MESSAGE(g_object_ref(msg));
  o->wrote = g_signal_connect(msg, "wrote-chunk", G_CALLBACK(on_wrote_chunk), o);
  o->finished = g_signal_connect(msg, "finished", G_CALLBACK(on_finished), o);
  open_.push_back(std::move(owned));
  // Anything the peer sends or a hang-up ends the stream through end.
  listener_.watch_peer(msg, [o] { o->owner->end(*o); });
  // This sets in_flight, so events the stream queues as it opens wait for this chunk's wrote-chunk
  // before they go out.
  send(*o, ": connected\n\n");
  o->stream = streams_.open(surface);
  // One timer serves every stream; drop removes it with the last record.
  if (!keepalive_) keepalive_ = g_timeout_add_seconds(kKeepAliveSeconds, on_keepalive, this);
}

void EventResponses::send(Open& o, const std::string& text) {
  // SOUP_MEMORY_COPY lets `text` be a temporary.
  soup_message_body_append(soup_server_message_get_response_body(o.msg), SOUP_MEMORY_COPY,
                           text.data(), text.size());
  o.in_flight = true;
  listener_.set_deadline(o.msg, kWriteSeconds);
  soup_server_message_unpause(o.msg);
}

void EventResponses::flush(Open& o) {
  // Example: two queued events make one chunk, "event: a\ndata: …\n\nevent: b\ndata: …\n\n", sent
  // with a single deadline.
  if (o.in_flight || o.ended || !o.stream) return;
  std::string batch;
  for (const auto& e : o.stream->take()) batch += format_sse(e);
  if (!batch.empty()) send(o, batch);
}

void EventResponses::flush() {
  // A flush that throws ends only its own stream.
  for (auto& o : open_)
    if (!guarded("an event stream", [&] { flush(*o); })) end(*o);
}

void EventResponses::end(Open& o) {
  // Repeated calls do nothing, so the peer watch, a throwing flush and close_all may all reach
  // here.
  if (o.ended) return;
  o.ended = true;
  if (o.stream) streams_.close(o.stream);
  listener_.unwatch_peer(o.msg);
  // The peer is gone or we are: the connection is cut, and the server finishes the answer.
  listener_.cut(o.msg);
  // Completing the body lets the server finish the message; its finished signal then calls drop.
  soup_message_body_complete(soup_server_message_get_response_body(o.msg));
  soup_server_message_unpause(o.msg);
}

void EventResponses::close_all() {
  for (auto& o : open_) end(*o);
}

void EventResponses::on_wrote_chunk(SoupServerMessage*, gpointer data) {
  auto* o = static_cast<Open*>(data);
  o->in_flight = false;
  o->owner->listener_.clear_deadline(o->msg);
  if (!guarded("an event stream", [o] { o->owner->flush(*o); })) o->owner->end(*o);
}

void EventResponses::on_finished(SoupServerMessage*, gpointer data) {
  auto* o = static_cast<Open*>(data);
  o->owner->drop(o);
}

void EventResponses::drop(Open* o) {
  // end has already closed the stream when `ended` is set, so it is closed only once.
  if (o->stream && !o->ended) streams_.close(o->stream);
  listener_.unwatch_peer(o->msg);
  listener_.clear_deadline(o->msg);
  g_signal_handler_disconnect(o->msg, o->wrote);
  g_signal_handler_disconnect(o->msg, o->finished);
  g_object_unref(o->msg);
  auto it = std::find_if(open_.begin(), open_.end(), [o](const auto& p) { return p.get() == o; });
  // This destroys the record: `o` must not be used past here.
  if (it != open_.end()) open_.erase(it);
  if (open_.empty() && keepalive_) {
    g_source_remove(keepalive_);
    keepalive_ = 0;
  }
}

gboolean EventResponses::on_keepalive(gpointer self) {
  auto* r = static_cast<EventResponses*>(self);
  for (auto& o : r->open_)
    if (!o->in_flight && !o->ended &&
        !guarded("an event stream", [&] { r->send(*o, ": keep-alive\n\n"); }))
      r->end(*o);
  return G_SOURCE_CONTINUE;
}

}  // namespace brevolin
