/*
 * Starts threads with a chosen stack: detached named ones, and one the caller joins.
 * spawn_named_thread hands a heap Start holding the name and body to thread_main. The new thread
 * sets its name, moves the body out and releases the semaphore, and only then does the spawner
 * delete Start. run_on_thread_and_wait blocks on join until body returns.
 */
#include "util/threads.h"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <semaphore>
#include <string>

namespace brevolin {
namespace {

// Owned by the spawning thread. The new thread must not touch it after release(), since the
// spawner frees it right after acquire().
struct Start {
  std::string name;
  std::function<void()> body;
  std::binary_semaphore named{0};
};

void* thread_main(void* arg) {
  Start* start = static_cast<Start*>(arg);
  pthread_setname_np(pthread_self(), start->name.c_str());
  // The body is moved out before release because Start is deleted once the spawner wakes.
  auto body = std::move(start->body);
  start->named.release();
  body();
  return nullptr;
}

}  // namespace

int spawn_named_thread(std::string_view name, std::function<void()> body, std::size_t stack_bytes) {
  auto* start = new Start{std::string(name.substr(0, 15)), std::move(body)};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  int err = pthread_create(&thread, &attr, thread_main, start);
  pthread_attr_destroy(&attr);
  // The thread carries its name before the caller goes on, so whoever looks sees it named.
  if (err == 0) start->named.acquire();
  // When pthread_create fails, thread_main never runs and this delete is the only free.
  delete start;
  return err;
}

bool spawn_or_report(std::string_view name, std::string_view message, std::function<void()> body) {
  int err = spawn_named_thread(name, std::move(body));
  if (err == 0) return true;
  std::fprintf(stderr, "%.*s: %s (os error %d)\n", static_cast<int>(message.size()), message.data(),
               std::strerror(err), err);
  return false;
}

}  // namespace brevolin

namespace brevolin {

bool run_on_thread_and_wait(std::size_t stack_bytes, const std::function<void()>& body,
                            int* error) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  // The const_cast only passes the pointer through void*. The join below keeps body alive for the
  // whole run.
  auto* fn = const_cast<std::function<void()>*>(&body);
  int err = pthread_create(
      &thread, &attr,
      [](void* arg) -> void* {
        (*static_cast<std::function<void()>*>(arg))();
        return nullptr;
      },
      fn);
  pthread_attr_destroy(&attr);
  if (err != 0) {
    if (error) *error = err;
    return false;
  }
  pthread_join(thread, nullptr);
  return true;
}

}  // namespace brevolin
