/*
 * Runs queued command calls from the main loop through a GSource of its own: prepare and check
 * report it ready whenever calls wait, with no timeout, and dispatch hands the waiting ones to
 * run_.
 */
#include "shell/hosts/web/call_queue.h"

#include <glib.h>

#include "shell/callback_guard.h"

namespace brevolin {

// GSource must come first, as g_source_new allocates sizeof(Source) and the callbacks cast a
// GSource* back to it.
struct CallQueue::Source {
  GSource source;
  CallQueue* queue;
};

namespace {

CallQueue* queue_of(GSource* source) { return reinterpret_cast<CallQueue::Source*>(source)->queue; }

gboolean calls_prepare(GSource* source, gint* timeout) {
  *timeout = -1;
  return !queue_of(source)->empty();
}

gboolean calls_check(GSource* source) { return !queue_of(source)->empty(); }

gboolean calls_dispatch(GSource* source, GSourceFunc, gpointer) {
  queue_of(source)->run_waiting();
  // CONTINUE keeps the source attached for later calls; only the destructor removes it.
  return G_SOURCE_CONTINUE;
}

GSourceFuncs calls_funcs = {calls_prepare, calls_check, calls_dispatch, nullptr, nullptr, nullptr};

}  // namespace

CallQueue::CallQueue(std::function<void(CommandCall&)> run) : run_(std::move(run)) {
  source_ = g_source_new(&calls_funcs, sizeof(Source));
  reinterpret_cast<Source*>(source_)->queue = this;
  g_source_set_priority(source_, G_PRIORITY_DEFAULT);
  g_source_attach(source_, nullptr);
}

CallQueue::~CallQueue() {
  g_source_destroy(source_);
  g_source_unref(source_);
}

void CallQueue::push(std::shared_ptr<CommandCall> call) { waiting_.push_back(std::move(call)); }

void CallQueue::run_waiting() {
  // Calls made while these run wait for the next pass, as a call of their own would.
  for (std::size_t n = waiting_.size(); n > 0 && !waiting_.empty(); --n) {
    // Moved out of the queue first, the call stays alive while it runs even as the queue changes.
    std::shared_ptr<CommandCall> call = std::move(waiting_.front());
    waiting_.pop_front();
    guarded("a command call", [&] { run_(*call); });
  }
}

}  // namespace brevolin
