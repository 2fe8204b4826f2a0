/*
 * Keeps one queue per open event stream, shared between any thread that sends events and the host
 * that takes them. send pushes, under the registry lock, into every matching stream, whose own
 * mutex guards its queue; on_queued is then called outside the lock. open and close change the
 * registry under its lock and report the surface's new count through on_change only after
 * releasing it, so that callback may call count. A closed stream ignores pushes but stays in the
 * registry until close removes it.
 */
#include "shell/hosts/web/event_streams.h"

#include <algorithm>

namespace brevolin {
namespace {

// A client that stops reading is cut off by the host's deadline; until then its queue of
// non-frame events stays bounded.
constexpr std::size_t kMaxQueued = 256;

}  // namespace

void EventStream::push(std::string_view name, std::string_view data) {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  // A frame overwrites the frame already waiting and keeps its place: [frame f1, click] plus frame
  // f2 gives [frame f2, click].
  if (name == "frame") {
    for (auto& e : queue_) {
      if (e.name == "frame") {
        e.data.assign(data);
        return;
      }
    }
  }
  // With 256 queued the oldest goes: after 257 pushes the queue holds the 2nd through the 257th.
  if (queue_.size() >= kMaxQueued) queue_.pop_front();
  queue_.push_back({std::string(name), std::string(data)});
}

std::vector<StreamEvent> EventStream::take() {
  std::lock_guard lock(mutex_);
  // Moving out and clearing under one lock puts a concurrent push either in this batch or in the
  // next.
  std::vector<StreamEvent> out(std::make_move_iterator(queue_.begin()),
                               std::make_move_iterator(queue_.end()));
  queue_.clear();
  return out;
}

void EventStream::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
}

bool EventStream::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

std::shared_ptr<EventStream> EventStreams::open(const std::string& surface) {
  auto stream = std::make_shared<EventStream>(surface);
  std::size_t n;
  {
    std::lock_guard lock(mutex_);
    streams_.push_back(stream);
    n = static_cast<std::size_t>(std::count_if(
        streams_.begin(), streams_.end(), [&](const auto& s) { return s->surface() == surface; }));
  }
  on_change_(surface, n);
  return stream;
}

void EventStreams::close(const std::shared_ptr<EventStream>& stream) {
  // Marked closed first, so pushes from now on are dropped even before the registry lets go of it.
  stream->close();
  std::size_t n;
  {
    std::lock_guard lock(mutex_);
    auto it = std::find(streams_.begin(), streams_.end(), stream);
    // A second close of the same stream returns here and reports no count.
    if (it == streams_.end()) return;
    streams_.erase(it);
    n = static_cast<std::size_t>(
        std::count_if(streams_.begin(), streams_.end(),
                      [&](const auto& s) { return s->surface() == stream->surface(); }));
  }
  on_change_(stream->surface(), n);
}

// Every stream is marked closed, but none is removed and on_change is not called; the copy lets
// the locks be taken one at a time.
void EventStreams::close_all() {
  std::vector<std::shared_ptr<EventStream>> all;
  {
    std::lock_guard lock(mutex_);
    all = streams_;
  }
  for (auto& s : all) s->close();
}

void EventStreams::send(std::string_view surface, std::string_view name, std::string_view data) {
  bool queued = false;
  {
    std::lock_guard lock(mutex_);
    for (auto& s : streams_) {
      if (surface.empty() || s->surface() == surface) {
        s->push(name, data);
        queued = true;
      }
    }
  }
  // Fires when some stream matched, even one already closed that dropped the event.
  if (queued && on_queued_) on_queued_();
}

std::size_t EventStreams::count(std::string_view surface) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::count_if(
      streams_.begin(), streams_.end(), [&](const auto& s) { return s->surface() == surface; }));
}

std::string format_sse(const StreamEvent& event) {
  return "event: " + event.name + "\ndata: " + event.data + "\n\n";
}

}  // namespace brevolin
