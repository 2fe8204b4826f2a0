// The sound server over libpulse (PipeWire's pulse server speaks the same protocol). One context
// on a threaded main loop of its own; callers wait for answers on a condition variable with a
// deadline rather than on the loop, so a server that stops answering costs them a bounded wait.
#include <pulse/pulseaudio.h>

#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <type_traits>

#include "platform/audio_server.h"

namespace brevolin {
namespace {

using Clock = std::chrono::steady_clock;
// A single deadline covers both connecting and waiting for the answers of one read or change.
constexpr auto kCallWait = std::chrono::milliseconds(1500);
// At most one new connection attempt per interval. Calls in between answer from last_reach_.
constexpr auto kRetryEvery = std::chrono::seconds(1);

// A null list or an absent key gives an empty string.
std::string prop(const pa_proplist* p, const char* key) {
  const char* v = p ? pa_proplist_gets(p, key) : nullptr;
  return v ? v : "";
}

// A missing value, or one that is not wholly digits or overflows 32 bits, gives 0. For example,
// "123x" gives 0.
std::int32_t prop_pid(const pa_proplist* p) {
  const std::string text = prop(p, PA_PROP_APPLICATION_PROCESS_ID);
  std::int32_t pid = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
  if (ec != std::errc() || end != text.data() + text.size()) return 0;
  return pid;
}

ChannelVolumes volumes_of(const pa_cvolume& v) {
  // Copies only the first channels values of the fixed array.
  return ChannelVolumes(v.values, v.values + v.channels);
}

bool to_cvolume(const ChannelVolumes& in, pa_cvolume& out) {
  // Rejects no channels or more than PA_CHANNELS_MAX. Each value is clamped to PA_VOLUME_MAX, and
  // libpulse's own validity check decides the result.
  if (in.empty() || in.size() > PA_CHANNELS_MAX) return false;
  pa_cvolume_init(&out);
  out.channels = static_cast<std::uint8_t>(in.size());
  for (std::size_t c = 0; c < in.size(); ++c)
    out.values[c] = std::min<std::uint32_t>(in[c], PA_VOLUME_MAX);
  return pa_cvolume_valid(&out) != 0;
}

class Connection {
 public:
  // The loop runs on a thread of its own. If it cannot be made or started, loop_ stays null and
  // every call answers Unreachable.
  Connection() {
    loop_ = pa_threaded_mainloop_new();
    if (loop_) {
      pa_threaded_mainloop_set_name(loop_, "brevolin-pulse");
      if (pa_threaded_mainloop_start(loop_) < 0) {
        pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
      }
    }
  }
  // Lives as long as the program: the process ends without running static destructors.
  Connection(const Connection&) = delete;

  ServerRead read();
  bool change(
      const std::function<pa_operation*(pa_context*, pa_context_success_cb_t, void*)>& start);

 private:
  struct Snapshot {
    ServerState state;
    bool info = false;
  };

  // Callbacks run on the loop's thread with the loop locked; they wake the callers.
  void bump() {
    {
      std::lock_guard g(wake_mutex_);
      // The counter changes under wake_mutex_, so a waiter that has recorded the old value cannot
      // miss this wake-up.
      ++progress_;
    }
    wake_.notify_all();
  }
  // Waits until `done` holds (checked with the loop locked) or the deadline passes.
  template <typename Done>
  bool wait_for(Clock::time_point deadline, Done done) {
    for (;;) {
      std::uint64_t seen;
      {
        std::lock_guard g(wake_mutex_);
        // progress_ is recorded before done() is checked. A callback that runs between the check
        // and the wait then changes it, and the wait returns at once.
        seen = progress_;
      }
      pa_threaded_mainloop_lock(loop_);
      const bool ok = done();
      pa_threaded_mainloop_unlock(loop_);
      if (ok) return true;
      std::unique_lock g(wake_mutex_);
      // Returns false once the deadline passes with no new progress. The predicate filters
      // spurious wake-ups.
      if (!wake_.wait_until(g, deadline, [&] { return progress_ != seen; })) return false;
    }
  }
  bool wait_ops(std::vector<pa_operation*>& ops, Clock::time_point deadline);
  ServerReach ensure_connected(Clock::time_point deadline);
  void drop_context();  // loop locked

  // Only wakes the waiters; the context state is read afterwards with the loop locked.
  static void on_state(pa_context*, void* self) { static_cast<Connection*>(self)->bump(); }

  // read and change both take this mutex, so connecting and the use of ctx_ never interleave
  // between callers.
  std::mutex call_mutex_;  // one caller at a time
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* ctx_ = nullptr;
  // Empty until the first attempt, so the first call always tries to connect.
  std::optional<Clock::time_point> last_attempt_;
  ServerReach last_reach_ = ServerReach::Unreachable;

  std::mutex wake_mutex_;
  std::condition_variable wake_;
  std::uint64_t progress_ = 0;

  // Lets the static callbacks call the private bump.
  friend struct Callbacks;
};

// Each callback receives a Read or Change that lives on the caller's stack. wait_ops finishes or
// cancels every operation before the caller returns, so the pointer stays usable in each callback.
struct Callbacks {
  struct Read {
    Connection* self;
    ServerState* state;
  };
  static void server(pa_context*, const pa_server_info* i, void* u) {
    auto* r = static_cast<Read*>(u);
    // A null info still wakes the waiter, and the state fields stay empty.
    if (i) {
      r->state->cookie = i->cookie;
      r->state->default_sink = i->default_sink_name ? i->default_sink_name : "";
      r->state->default_source = i->default_source_name ? i->default_source_name : "";
    }
    r->self->bump();
  }
  // Sinks and sources, sink inputs and source outputs: the same fields under other names.
  template <typename Info>
  static void device(pa_context*, const Info* i, int eol, void* u) {
    auto* r = static_cast<Read*>(u);
    // libpulse calls once per entry with eol 0, then once more with eol nonzero. Every call bumps,
    // so the waiter re-checks the operation states.
    if (eol == 0 && i) {
      // One template serves sinks and sources, with the differing fields chosen at compile time.
      constexpr bool sink = std::is_same_v<Info, pa_sink_info>;
      ServerDevice d;
      d.index = i->index;
      d.output = sink;
      d.name = i->name ? i->name : "";
      d.description = i->description ? i->description : "";
      if constexpr (sink)
        d.running = i->state == PA_SINK_RUNNING;
      else {
        // A source with a sink index is that sink's monitor.
        d.monitor = i->monitor_of_sink != PA_INVALID_INDEX;
        d.running = i->state == PA_SOURCE_RUNNING;
      }
      d.volume = volumes_of(i->volume);
      d.muted = i->mute != 0;
      d.sample_rate = i->sample_spec.rate;
      d.driver = i->driver ? i->driver : "";
      d.bus = prop(i->proplist, PA_PROP_DEVICE_BUS);
      d.form_factor = prop(i->proplist, PA_PROP_DEVICE_FORM_FACTOR);
      d.device_class = prop(i->proplist, PA_PROP_DEVICE_CLASS);
      d.api = prop(i->proplist, PA_PROP_DEVICE_API);
      r->state->devices.push_back(std::move(d));
    }
    r->self->bump();
  }
  template <typename Info>
  static void stream(pa_context*, const Info* i, int eol, void* u) {
    auto* r = static_cast<Read*>(u);
    if (eol == 0 && i) {
      constexpr bool playback = std::is_same_v<Info, pa_sink_input_info>;
      ServerStream s;
      s.index = i->index;
      s.playback = playback;
      if constexpr (playback)
        s.device = i->sink;
      else
        s.device = i->source;
      s.corked = i->corked != 0;
      s.has_volume = i->has_volume != 0;
      s.volume = volumes_of(i->volume);
      s.muted = i->mute != 0;
      // Streams without a readable process id carry pid 0.
      s.pid = prop_pid(i->proplist);
      s.app_id = prop(i->proplist, PA_PROP_APPLICATION_ID);
      s.app_name = prop(i->proplist, PA_PROP_APPLICATION_NAME);
      s.binary = prop(i->proplist, PA_PROP_APPLICATION_PROCESS_BINARY);
      r->state->streams.push_back(std::move(s));
    }
    r->self->bump();
  }
  struct Change {
    Connection* self;
    bool success = false;
  };
  static void success(pa_context*, int ok, void* u) {
    auto* c = static_cast<Change*>(u);
    // Records the server's answer; change reports it only if the operation also completed.
    c->success = ok != 0;
    c->self->bump();
  }
};

void Connection::drop_context() {
  if (!ctx_) return;
  // Clearing the state callback first keeps the dropped context from waking waiters later. This
  // runs with the loop already locked.
  pa_context_set_state_callback(ctx_, nullptr, nullptr);
  pa_context_disconnect(ctx_);
  pa_context_unref(ctx_);
  ctx_ = nullptr;
}

ServerReach Connection::ensure_connected(Clock::time_point deadline) {
  // Without a loop thread nothing can connect.
  if (!loop_) return ServerReach::Unreachable;
  pa_threaded_mainloop_lock(loop_);
  if (ctx_) {
    const pa_context_state_t s = pa_context_get_state(ctx_);
    // An already-ready context answers without any wait.
    if (s == PA_CONTEXT_READY) {
      pa_threaded_mainloop_unlock(loop_);
      return ServerReach::Ready;
    }
    if (!PA_CONTEXT_IS_GOOD(s)) drop_context();  // the server went away: start over
  }
  const auto now = Clock::now();
  if (!ctx_) {
    // Inside the retry interval no new context is made.
    if (last_attempt_ && now - *last_attempt_ < kRetryEvery) {
      pa_threaded_mainloop_unlock(loop_);
      // No context: whatever was true before, nothing is connected now.
      return last_reach_ = last_reach_ == ServerReach::Denied ? ServerReach::Denied
                                                              : ServerReach::Unreachable;
    }
    // Set before creating the context, so a failed attempt also spaces out the next one.
    last_attempt_ = now;
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Brevolin");
    pa_proplist_sets(props, PA_PROP_APPLICATION_ID, "app.brevolin.desktop");
    ctx_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "Brevolin", props);
    pa_proplist_free(props);
    if (!ctx_) {
      pa_threaded_mainloop_unlock(loop_);
      return last_reach_ = ServerReach::Unreachable;
    }
    pa_context_set_state_callback(ctx_, &Connection::on_state, this);
    // NOAUTOSPAWN: never starts a server of its own. A connect that fails at once reports Denied
    // only for an access error.
    if (pa_context_connect(ctx_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
      const bool denied = pa_context_errno(ctx_) == PA_ERR_ACCESS;
      drop_context();
      pa_threaded_mainloop_unlock(loop_);
      return last_reach_ = denied ? ServerReach::Denied : ServerReach::Unreachable;
    }
  }
  pa_threaded_mainloop_unlock(loop_);

  pa_context_state_t state = PA_CONTEXT_UNCONNECTED;
  // The wait's result is not used: the last state seen decides the answer.
  wait_for(deadline, [&] {
    state = ctx_ ? pa_context_get_state(ctx_) : PA_CONTEXT_FAILED;
    return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
  });
  if (state == PA_CONTEXT_READY) return last_reach_ = ServerReach::Ready;
  pa_threaded_mainloop_lock(loop_);
  // Read before drop_context, because the error lives in the context.
  const bool denied = ctx_ && pa_context_errno(ctx_) == PA_ERR_ACCESS;
  // Still connecting after the wait: keep trying in the background, but answer now.
  if (!PA_CONTEXT_IS_GOOD(state)) drop_context();
  pa_threaded_mainloop_unlock(loop_);
  return last_reach_ = denied ? ServerReach::Denied : ServerReach::Unreachable;
}

bool Connection::wait_ops(std::vector<pa_operation*>& ops, Clock::time_point deadline) {
  // all is false when the deadline passed with an operation still running.
  const bool all = wait_for(deadline, [&] {
    for (pa_operation* op : ops)
      if (op && pa_operation_get_state(op) == PA_OPERATION_RUNNING) return false;
    return true;
  });
  bool ok = all;
  pa_threaded_mainloop_lock(loop_);
  for (pa_operation*& op : ops) {
    // A null entry is an operation libpulse never started; it counts as failure.
    if (!op) {
      ok = false;
      continue;
    }
    // After a cancel the callback never runs again, so its data may go.
    if (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
      pa_operation_cancel(op);
    else if (pa_operation_get_state(op) == PA_OPERATION_CANCELLED)
      ok = false;
    // Every operation is unreffed and nulled whatever its state, so ops holds no references
    // afterwards.
    pa_operation_unref(op);
    op = nullptr;
  }
  pa_threaded_mainloop_unlock(loop_);
  return ok;
}

ServerRead Connection::read() {
  std::lock_guard call(call_mutex_);
  // If connecting takes 1.2 s of the 1.5 s, the answers get the remaining 0.3 s.
  const auto deadline = Clock::now() + kCallWait;
  ServerRead out;
  out.reach = ensure_connected(deadline);
  if (out.reach != ServerReach::Ready) return out;
  // All five requests share r and append into out.state; r must outlive them, which wait_ops
  // ensures.
  Callbacks::Read r{this, &out.state};
  std::vector<pa_operation*> ops;
  pa_threaded_mainloop_lock(loop_);
  // All requests are sent under one lock and answered together, not one after another.
  ops.push_back(pa_context_get_server_info(ctx_, &Callbacks::server, &r));
  ops.push_back(pa_context_get_sink_info_list(ctx_, &Callbacks::device<pa_sink_info>, &r));
  ops.push_back(pa_context_get_source_info_list(ctx_, &Callbacks::device<pa_source_info>, &r));
  ops.push_back(
      pa_context_get_sink_input_info_list(ctx_, &Callbacks::stream<pa_sink_input_info>, &r));
  ops.push_back(
      pa_context_get_source_output_info_list(ctx_, &Callbacks::stream<pa_source_output_info>, &r));
  pa_threaded_mainloop_unlock(loop_);
  if (!wait_ops(ops, deadline)) {
    // A half-read server is no server this time; the next call tries again.
    out.state = ServerState{};
    out.reach = ServerReach::Unreachable;
  }
  return out;
}

bool Connection::change(
    const std::function<pa_operation*(pa_context*, pa_context_success_cb_t, void*)>& start) {
  std::lock_guard call(call_mutex_);
  const auto deadline = Clock::now() + kCallWait;
  if (ensure_connected(deadline) != ServerReach::Ready) return false;
  // Stays on the stack until wait_ops has finished or cancelled the operation.
  Callbacks::Change c{this};
  std::vector<pa_operation*> ops;
  pa_threaded_mainloop_lock(loop_);
  // The caller's function starts the operation with this file's success callback and c as its
  // data.
  ops.push_back(start(ctx_, &Callbacks::success, &c));
  pa_threaded_mainloop_unlock(loop_);
  const bool done = wait_ops(ops, deadline);
  // True only when the operation completed within the deadline and the server reported success.
  return done && c.success;
}

Connection& connection() {
  // Function-local static initialisation is thread-safe in C++, so only the first call creates the
  // loop thread.
  static Connection* c = new Connection();
  return *c;
}

}  // namespace

ServerRead read_audio_server() { return connection().read(); }

bool set_stream_volume(std::uint32_t sink_input, const ChannelVolumes& volume) {
  pa_cvolume cv;
  // An invalid volume is rejected before any connection is tried.
  if (!to_cvolume(volume, cv)) return false;
  // The lambda captures cv and sink_input by reference, which holds because change has already
  // called it before returning.
  return connection().change([&](pa_context* c, pa_context_success_cb_t cb, void* u) {
    return pa_context_set_sink_input_volume(c, sink_input, &cv, cb, u);
  });
}

bool set_stream_mute(std::uint32_t sink_input, bool muted) {
  return connection().change([&](pa_context* c, pa_context_success_cb_t cb, void* u) {
    return pa_context_set_sink_input_mute(c, sink_input, muted ? 1 : 0, cb, u);
  });
}

bool set_default_device(bool output, const std::string& name) {
  // name.c_str() is handed to libpulse while change runs, inside the caller's lifetime of name.
  return connection().change([&](pa_context* c, pa_context_success_cb_t cb, void* u) {
    return output ? pa_context_set_default_sink(c, name.c_str(), cb, u)
                  : pa_context_set_default_source(c, name.c_str(), cb, u);
  });
}

bool set_device_volume(bool output, std::uint32_t index, const ChannelVolumes& volume) {
  pa_cvolume cv;
  if (!to_cvolume(volume, cv)) return false;
  return connection().change([&](pa_context* c, pa_context_success_cb_t cb, void* u) {
    return output ? pa_context_set_sink_volume_by_index(c, index, &cv, cb, u)
                  : pa_context_set_source_volume_by_index(c, index, &cv, cb, u);
  });
}

bool set_device_mute(bool output, std::uint32_t index, bool muted) {
  return connection().change([&](pa_context* c, pa_context_success_cb_t cb, void* u) {
    return output ? pa_context_set_sink_mute_by_index(c, index, muted ? 1 : 0, cb, u)
                  : pa_context_set_source_mute_by_index(c, index, muted ? 1 : 0, cb, u);
  });
}

}  // namespace brevolin
