#include "commands/task_pool.h"

#include <chrono>
#include <condition_variable>
#include <deque>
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
    work();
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
