// The one thread that waits for whatever the program handed over to the desktop: openers it
// started (their exit status, and their end, to reap them) and the file manager's answers. A
// hand-over holds no thread while it waits, however many are under way.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>

namespace brevolin::handover_loop {

// Runs `work` on the hand-over thread (started on first use), whose thread-default main context
// is the loop's own: an asynchronous GLib call made there completes there. Where that thread
// cannot start, `work` runs at once and what it starts completes on the main loop.
void run(std::function<void()> work);

// Reaps `pid` (a child of ours) when it ends. `ended`, when given, is called once on the
// hand-over thread: with the wait status when the child ends within `wait`, with none when
// `wait` passes first (the child is still reaped later) or when its status was taken elsewhere.
void watch_child(pid_t pid, std::optional<std::chrono::milliseconds> wait,
                 std::function<void(std::optional<int> status)> ended);

}  // namespace brevolin::handover_loop
