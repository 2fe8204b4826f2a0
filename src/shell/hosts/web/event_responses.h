// The event streams' HTTP side, on the main loop: each open stream is a chunked answer written
// one batch at a time, so a peer that reads slowly holds one batch in flight and the newest frame
// in its queue, and a stream costs nothing while no event comes.
#pragma once

#include <glib.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/hosts/web/event_streams.h"

typedef struct _SoupServerMessage SoupServerMessage;

namespace brevolin {

class LoopbackListener;

class EventResponses {
 public:
  EventResponses(EventStreams& streams, LoopbackListener& listener);
  ~EventResponses();
  EventResponses(const EventResponses&) = delete;
  EventResponses& operator=(const EventResponses&) = delete;

  // Answers `msg` with a stream for the surface and registers it.
  void open(SoupServerMessage* msg, const std::string& surface);
  // Sends what the streams have queued; main thread.
  void flush();
  // Ends every stream (the program is quitting).
  void close_all();

  struct Open;

 private:
  static void on_wrote_chunk(SoupServerMessage* msg, gpointer data);
  static void on_finished(SoupServerMessage* msg, gpointer data);
  static gboolean on_keepalive(gpointer self);
  void send(Open& o, const std::string& text);
  void flush(Open& o);
  void end(Open& o);
  void drop(Open* o);

  EventStreams& streams_;
  LoopbackListener& listener_;
  std::vector<std::unique_ptr<Open>> open_;
  guint keepalive_ = 0;
};

}  // namespace brevolin
