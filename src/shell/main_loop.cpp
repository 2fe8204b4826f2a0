/*
 * Treats the default GLib main context as the program's main thread. Work is queued as idle
 * sources, exit signals become loop callbacks, and run_exit_sequence sends every exit through one
 * path that ends the loop. A signal that arrives before run_main_loop has set a handler is
 * remembered in g_signal_pending and replayed as posted work once the handler is set.
 */
#include "shell/main_loop.h"

#include <glib-unix.h>
#include <glib.h>

#include <csignal>

#include "shell/callback_guard.h"

namespace brevolin {
namespace {

GMainLoop* g_loop = nullptr;        // the one loop; made on first run
std::function<void()> g_on_signal;  // set when the loop runs; main thread only
bool g_signal_pending = false;
bool g_signals_watched = false;

gboolean run_posted(gpointer data) {
  auto* work = static_cast<std::function<void()>*>(data);
  guarded("work on the main loop", *work);
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) { delete static_cast<std::function<void()>*>(data); }

gboolean on_unix_signal(gpointer) {
  if (g_on_signal)
    g_on_signal();
  else
    g_signal_pending = true;
  return G_SOURCE_CONTINUE;
}

}  // namespace

void post_to_main_loop(std::function<void()> work) {
  GSource* source = g_idle_source_new();
  // An idle source starts at G_PRIORITY_DEFAULT_IDLE. Raising it lets posted work keep pace with
  // other events instead of waiting for the loop to go idle.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_posted, new std::function<void()>(std::move(work)),
                        free_posted);
  g_source_attach(source, g_main_context_default());
  // The context keeps its own reference after attach, so dropping ours leaves the source alive
  // until it runs and free_posted deletes the work.
  g_source_unref(source);
}

void watch_exit_signals() {
  if (g_signals_watched) return;
  g_signals_watched = true;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) g_unix_signal_add(sig, on_unix_signal, nullptr);
}

void run_main_loop(std::function<void()> on_signal) {
  if (!g_loop) g_loop = g_main_loop_new(g_main_context_default(), FALSE);
  watch_exit_signals();
  g_on_signal = std::move(on_signal);
  if (g_signal_pending) post_to_main_loop([] { g_on_signal(); });
  g_main_loop_run(g_loop);
}

void quit_main_loop() {
  if (!g_loop) g_loop = g_main_loop_new(g_main_context_default(), FALSE);
  g_main_loop_quit(g_loop);
}

void run_exit_sequence(const ShellHandlers& handlers, bool& exiting, int& exit_code, int code) {
  // `exiting` is the caller's flag. A second request, even with another code, is dropped, so the
  // first code stands.
  if (exiting) return;
  exiting = true;
  exit_code = code;
  if (handlers.on_run_event) {
    handlers.on_run_event(RunEvent::ExitRequested);
    handlers.on_run_event(RunEvent::Exit);
  }
  quit_main_loop();
}

}  // namespace brevolin
