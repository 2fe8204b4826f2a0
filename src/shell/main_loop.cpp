#include "shell/main_loop.h"

#include <glib-unix.h>
#include <glib.h>

#include <csignal>

namespace brevolin {
namespace {

GMainLoop* g_loop = nullptr;  // the one loop; made on first run

gboolean run_posted(gpointer data) {
  auto* work = static_cast<std::function<void()>*>(data);
  (*work)();
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

gboolean on_unix_signal(gpointer data) {
  (*static_cast<const std::function<void()>*>(data))();
  return G_SOURCE_CONTINUE;
}

}  // namespace

void post_to_main_loop(std::function<void()> work) {
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_posted, new std::function<void()>(std::move(work)), free_posted);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

void run_main_loop(const std::function<void()>& on_signal) {
  if (!g_loop) g_loop = g_main_loop_new(g_main_context_default(), FALSE);
  auto* handler = const_cast<std::function<void()>*>(&on_signal);
  guint ids[] = {g_unix_signal_add(SIGTERM, on_unix_signal, handler),
                 g_unix_signal_add(SIGINT, on_unix_signal, handler),
                 g_unix_signal_add(SIGHUP, on_unix_signal, handler)};
  g_main_loop_run(g_loop);
  for (guint id : ids) g_source_remove(id);
}

void quit_main_loop() {
  if (!g_loop) g_loop = g_main_loop_new(g_main_context_default(), FALSE);
  g_main_loop_quit(g_loop);
}

}  // namespace brevolin
