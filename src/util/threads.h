// Detached worker threads with a chosen stack size and an OS-visible name.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace brevolin {

inline constexpr std::size_t kWorkerStack = 2 * 1024 * 1024;

// The name is cut to Linux's 15 bytes ("brevolin-sampler" shows as "brevolin-sample"); a name
// that cannot be set is not a failure. Answers 0, or the errno of a thread that did not start.
int spawn_named_thread(std::string_view name, std::function<void()> body,
                       std::size_t stack_bytes = kWorkerStack);

// Starts a thread as above; when it cannot, says "{message}: {system error}" on stderr and
// answers false, so the caller can end the program in order.
bool spawn_or_report(std::string_view name, std::string_view message, std::function<void()> body);

}  // namespace brevolin

namespace brevolin {

// Runs `body` on a new thread with the given stack and waits for it. False when the thread
// could not be started (errno in `error`).
bool run_on_thread_and_wait(std::size_t stack_bytes, const std::function<void()>& body, int* error);

}  // namespace brevolin
