#include "commands/task_pool.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "util/threads.h"

namespace brevolin {
namespace {

constexpr int kMaxThreads = 16;
constexpr auto kIdleExit = std::chrono::seconds(30);

struct Pool {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> queue;
  int threads = 0;
  int idle = 0;
};

Pool& pool() {
  static Pool* p = new Pool;  // never destroyed: workers may outlive static destruction
  return *p;
}

// The last net: a task's own failure must not end the program (the dispatcher answers the
// call before it gets here).
void run_guarded(const std::function<void()>& work) noexcept {
  try {
    work();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Brevolin: a task failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "Brevolin: a task failed\n");
  }
}

void worker() {
  Pool& p = pool();
  std::unique_lock lock(p.mutex);
  for (;;) {
    ++p.idle;
    bool woke = p.wake.wait_for(lock, kIdleExit, [&] { return !p.queue.empty(); });
    --p.idle;
    if (!woke) {
      --p.threads;
      return;
    }
    auto work = std::move(p.queue.front());
    p.queue.pop_front();
    lock.unlock();
    run_guarded(work);
    lock.lock();
  }
}

}  // namespace

void run_task(std::function<void()> work) {
  Pool& p = pool();
  std::lock_guard lock(p.mutex);
  p.queue.push_back(std::move(work));
  if (static_cast<int>(p.queue.size()) <= p.idle || p.threads >= kMaxThreads) {
    p.wake.notify_one();
    return;
  }
  if (spawn_named_thread("brevolin-task", worker) == 0) ++p.threads;
}

}  // namespace brevolin
