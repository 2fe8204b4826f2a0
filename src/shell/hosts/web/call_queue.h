// Command calls the page made, run on a later pass of the main loop in the order they came, so
// that the handler taking a call returns to the HTTP server first. One source of the queue's own,
// ready while a call waits, serves them all: a call costs the loop no source of its own.
#pragma once

#include <deque>
#include <functional>
#include <memory>

#include "program/shell.h"

typedef struct _GSource GSource;

namespace brevolin {

class CallQueue {
 public:
  // `run` is given each call in turn on the main loop, from the default context's next pass on.
  explicit CallQueue(std::function<void(CommandCall&)> run);
  ~CallQueue();
  CallQueue(const CallQueue&) = delete;
  CallQueue& operator=(const CallQueue&) = delete;

  void push(std::shared_ptr<CommandCall> call);
  bool empty() const { return waiting_.empty(); }
  // Runs the calls that wait now (those made meanwhile wait for the next pass).
  void run_waiting();

  struct Source;

 private:
  std::function<void(CommandCall&)> run_;
  std::deque<std::shared_ptr<CommandCall>> waiting_;
  GSource* source_ = nullptr;
};

}  // namespace brevolin
