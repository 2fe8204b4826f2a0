#include "platform/linux/handover_loop.h"

#include <glib-unix.h>
#include <glib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>

#include "util/threads.h"
#include "util/unique_fd.h"

namespace brevolin::handover_loop {
namespace {

// Where the pid's descriptor cannot be had (an old kernel), the child is looked at this often.
constexpr guint kPollMs = 50;

// The loop's context; null when its thread could not start (then the main loop's is used).
GMainContext* loop_context() {
  static GMainContext* const context = [] {
    GMainContext* c = g_main_context_new();
    const int err = spawn_named_thread("brevolin-handover", [c] {
      g_main_context_push_thread_default(c);
      GMainLoop* loop = g_main_loop_new(c, FALSE);
      g_main_loop_run(loop);
    });
    if (err == 0) return c;
    g_main_context_unref(c);
    return static_cast<GMainContext*>(nullptr);
  }();
  return context;
}

struct Child {
  pid_t pid = 0;
  UniqueFd pidfd;
  std::function<void(std::optional<int>)> ended;
  GSource* deadline = nullptr;  // our reference, while a wait is set

  void tell(std::optional<int> status) {
    if (!ended) return;
    auto once = std::move(ended);
    ended = nullptr;
    once(status);
  }
  ~Child() {
    if (!deadline) return;
    g_source_destroy(deadline);
    g_source_unref(deadline);
  }
};

// Whether the child is gone (reaped here, or by someone else).
gboolean check_child(Child* child) {
  int status = 0;
  const pid_t done = ::waitpid(child->pid, &status, WNOHANG);
  if (done == 0 || (done < 0 && errno == EINTR)) return G_SOURCE_CONTINUE;
  child->tell(done == child->pid ? std::optional<int>(status) : std::nullopt);
  return G_SOURCE_REMOVE;
}

gboolean on_pidfd(gint, GIOCondition, gpointer data) {
  return check_child(static_cast<Child*>(data));
}

void attach(GSource* source) {
  g_source_attach(source, loop_context());
  g_source_unref(source);
}

// On the loop's thread: the child's watch, and its deadline.
void start_watch(std::unique_ptr<Child> child, std::optional<std::chrono::milliseconds> wait) {
  Child* c = child.get();
  c->pidfd = UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, c->pid, 0)));
  GSource* watch = nullptr;
  if (c->pidfd) {
    watch = g_unix_fd_source_new(c->pidfd.get(), G_IO_IN);
    g_source_set_callback(watch, G_SOURCE_FUNC(on_pidfd), child.release(),
                          [](gpointer data) { delete static_cast<Child*>(data); });
  } else {
    watch = g_timeout_source_new(kPollMs);
    g_source_set_callback(
        watch, [](gpointer data) -> gboolean { return check_child(static_cast<Child*>(data)); },
        child.release(), [](gpointer data) { delete static_cast<Child*>(data); });
  }
  if (wait && c->ended) {
    c->deadline =
        g_timeout_source_new(static_cast<guint>(std::max<std::int64_t>(0, wait->count())));
    g_source_set_callback(
        c->deadline,
        [](gpointer data) -> gboolean {
          static_cast<Child*>(data)->tell(std::nullopt);
          return G_SOURCE_REMOVE;
        },
        c, nullptr);
    g_source_attach(c->deadline, loop_context());
  }
  attach(watch);
}

}  // namespace

void run(std::function<void()> work) {
  GMainContext* context = loop_context();
  if (!context) {
    work();
    return;
  }
  // A source of its own rather than g_main_context_invoke, which would run the work on the
  // caller's thread whenever the loop's thread does not hold the context at that moment.
  GSource* idle = g_idle_source_new();
  g_source_set_callback(
      idle,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  attach(idle);
}

void watch_child(pid_t pid, std::optional<std::chrono::milliseconds> wait,
                 std::function<void(std::optional<int> status)> ended) {
  auto child = std::make_shared<std::unique_ptr<Child>>(std::make_unique<Child>());
  (*child)->pid = pid;
  (*child)->ended = std::move(ended);
  run([child, wait] { start_watch(std::move(*child), wait); });
}

}  // namespace brevolin::handover_loop
