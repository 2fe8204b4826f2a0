// The open event streams of the web host, by surface. Each stream has its own queue: events in
// order, except that a frame waiting to be sent is replaced by a newer one, so a slow client only
// ever receives the newest frame. Events may come from any thread; the host sends them out on its
// own.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace brevolin {

struct StreamEvent {
  std::string name;
  std::string data;
};

class EventStream {
 public:
  explicit EventStream(std::string surface) : surface_(std::move(surface)) {}

  const std::string& surface() const { return surface_; }
  void push(std::string_view name, std::string_view data);
  // Takes all that are queued (possibly none).
  std::vector<StreamEvent> take();
  void close();
  bool closed() const;

 private:
  std::string surface_;
  mutable std::mutex mutex_;
  std::deque<StreamEvent> queue_;
  bool closed_ = false;
};

// The registry of open streams. `on_change` is called (on the caller's thread) with a surface and
// its new stream count whenever a stream opens or closes; `on_queued`, when given, after events
// were queued.
class EventStreams {
 public:
  explicit EventStreams(
      std::function<void(const std::string& surface, std::size_t count)> on_change,
      std::function<void()> on_queued = {})
      : on_change_(std::move(on_change)), on_queued_(std::move(on_queued)) {}

  std::shared_ptr<EventStream> open(const std::string& surface);
  void close(const std::shared_ptr<EventStream>& stream);
  void close_all();

  // surface empty: every stream.
  void send(std::string_view surface, std::string_view name, std::string_view data);
  std::size_t count(std::string_view surface) const;

 private:
  std::function<void(const std::string&, std::size_t)> on_change_;
  std::function<void()> on_queued_;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<EventStream>> streams_;
};

// One event in the text form of the stream: "event: {name}\ndata: {data}\n\n". The data is
// compact JSON, so it never holds a line break.
std::string format_sse(const StreamEvent& event);

}  // namespace brevolin
