#include "app/run.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/command_line.h"
#include "app/gather_machine_info.h"
#include "app/setup.h"
#include "app/startup_migration.h"
#include "audio/mixer.h"
#include "commands/dispatcher.h"
#include "context/context.h"
#include "menubar/app_menu_events.h"
#include "menubar/no_status_bar.h"
#include "menubar/tray.h"
#include "platform/autostart_entry.h"
#include "platform/relaunch.h"
#include "platform/session_bus.h"
#include "program/app.h"
#include "program/app_state.h"
#include "program/windows.h"
#include "sampler/take_sample.h"
#include "shell/hosts/desktop_module.h"
#include "shell/hosts/web/browser_launch.h"
#include "shell/hosts/web/instance.h"
#include "shell/hosts/web/web_host.h"
#include "shell/instance_bus.h"
#include "shell/instance_socket.h"
#include "shell/main_loop.h"
#include "shell/runtime_dir.h"
#include "store/action_log.h"
#include "store/config_file.h"
#include "store/history_file.h"
#include "store/unreadable_stores.h"
#include "util/build_settings.h"
#include "util/files.h"
#include "util/threads.h"

namespace brevolin {
namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;
// How long a second start waits in all for the running copy to answer: its main loop may be
// held up for seconds on a loaded machine, and a copy that is stopped never answers.
constexpr std::chrono::seconds kSecondStartPatience{25};

[[noreturn]] void end_process(int code) {
  std::fflush(nullptr);
  // Worker threads never stop; leaving without running destructors keeps them from seeing
  // their state torn down under them.
  _exit(code);
}

AppContext build_context_on_own_thread() {
  AppContext context;
  int err = 0;
  if (!run_on_thread_and_wait(
          kContextStack, [&] { context = build_context(); }, &err)) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s (os error %d)\n",
                 std::strerror(err), err);
    end_process(1);
  }
  return context;
}

// Start-up steps before the shell: nothing here writes a file or reports a failure.
void prepare_state(AppState& state, bool& onboarded) {
  std::string base = home_base();
  std::string dir = support_dir();
  migrate_support_dir(base, dir);
  replace_launch_agents(base, [] { (void)set_launch_at_login(true); });
  SamplerState& s = state.inner.value;
  prime_sampler(s);  // first, so the first sample's CPU figures span the whole start-up
  // Files that cannot be read stay as they are; each is kept before the first write over it.
  find_unreadable_stores(*s.unreadable_stores, dir);
  s.config = load_config(dir);
  onboarded = s.config.onboarded;
  s.history_store = load_history(dir, s.unreadable_stores.get());
  s.sensor_handles = open_sensors(s.roots);
  s.platform_facts = read_platform_facts(s.roots);
  state.actions.records = load_actions(dir);
  state.machine_info = gather_machine_info(s.roots);
  const char* home = std::getenv("HOME");
  state.machine_info.home = home ? home : "";
  state.machine_info.supportDir = dir;
}

// The desktop host when its module is installed, `--web` is not given and a display is
// reachable; else the web host.
std::unique_ptr<Shell> make_shell(const AppContext& context, const std::string& runtime_dir,
                                  bool& desktop_host) {
  desktop_host = false;
  if (!has_argument(command_line_arguments(), "--web")) {
    if (auto desktop = load_desktop_host(context)) {
      desktop_host = true;
      return desktop;
    }
  }
  return std::make_unique<WebHost>(context,
                                   WebHostOptions{runtime_dir, web_host_port_from_environment()});
}

// Another Brevolin of this user runs: it opens its window instead. A desktop host answers on
// the session bus; without a bus, or when the running copy has none, the runtime directory
// reaches it (a desktop host's socket, a web host's bridge). Every way shares one wait, so a
// copy that is stopped or stuck costs the user that wait once.
[[noreturn]] void hand_over_to_running_copy(const std::string& runtime_dir) {
  const ReopenDeadline deadline = std::chrono::steady_clock::now() + kSecondStartPatience;
  const ReopenAnswer bus = ask_desktop_instance_to_reopen(deadline);
  if (bus == ReopenAnswer::answered) end_process(0);
  const ReopenReached reached = ask_running_instance_to_reopen(runtime_dir, deadline);
  if (reached == ReopenReached::desktop) end_process(0);
  if (reached == ReopenReached::web) {
    std::printf(
        "Brevolin is already running; it was asked to open its window. If no browser opens:\n%s",
        launch_guidance(runtime_dir).c_str());
    end_process(0);
  }
  const bool reachable =
      session_bus() || bus == ReopenAnswer::unanswered || reached == ReopenReached::unanswered;
  std::fputs(reachable ? "Brevolin is already running, but it didn't answer, so its window "
                         "can't be opened from here.\n"
                       : "Brevolin is already running, but without a session bus this start "
                         "can't reach it to open its window.\n",
             stderr);
  end_process(1);
}

}  // namespace

void run() {
  (void)keep_to_the_desktop_session_bus();  // before any thread: it may set the environment
  std::string error;
  auto runtime_dir = prepare_runtime_dir(&error);
  if (!runtime_dir) {
    std::fprintf(stderr, "Brevolin cannot start: %s\n", error.c_str());
    end_process(1);
  }
  auto lock = acquire_instance_lock(*runtime_dir, &error);
  if (!lock && !error.empty()) {
    std::fprintf(stderr, "Brevolin cannot start: %s\n", error.c_str());
    end_process(1);
  }
  // A second start keeps the exit signals' default and ends at once on them: it has nothing
  // to put away, and no main loop would ever run their handlers.
  if (!lock) hand_over_to_running_copy(*runtime_dir);
  watch_exit_signals();

  static AppState state;
  bool onboarded = false;
  prepare_state(state, onboarded);
  static const AppContext context = build_context_on_own_thread();

  bool desktop_host = false;
  static std::unique_ptr<Shell> host = make_shell(context, *runtime_dir, desktop_host);
  static App app{*host, state};
  // A second start reaches the desktop copy through the runtime directory too, so a desktop
  // without a session bus never leaves it out of reach. The web host has its bridge file.
  static bool reachable_without_bus = false;
  if (desktop_host)
    reachable_without_bus =
        listen_for_reopen(*runtime_dir, [] { on_run_event(app, RunEvent::Reopen); });

  ShellHandlers handlers;
  handlers.on_setup = [onboarded] { setup_app(app, onboarded); };
  handlers.on_command = [](CommandCall& call) { return dispatch_command(app, call); };
  handlers.on_window_event = [](std::string_view label, const WindowEvent& e) {
    on_window_event(app, label, e);
  };
  handlers.on_run_event = [](RunEvent e) {
    on_run_event(app, e);
    // Turned-down apps get their own volume back however the program ends.
    if (e == RunEvent::ExitRequested || e == RunEvent::Exit) release_all_taps();
  };
  handlers.on_menu_event = [](std::string_view id) { on_menu_event(app, id); };
  handlers.on_tray_icon_event = [](const TrayIconEvent& e) { on_tray_icon_event(app, e); };
  handlers.on_tray_menu_event = [](std::string_view id) { on_tray_menu_event(app, id); };
  handlers.on_no_status_bar = [](bool bus) {
    tell_no_status_bar(app, bus, bus || reachable_without_bus);
  };
  int code = host->run(std::move(handlers));
  // Gone with the run, which holds the instance lock until the process ends.
  if (reachable_without_bus) stop_listening_for_reopen(*runtime_dir);
  if (host->restart_requested()) {
    // The installed program by its path: /proc/self/exe names the file the update replaced.
    std::vector<std::string> arguments = command_line_arguments();
    std::string program = std::string(build_settings().install_prefix) + "/bin/brevolin";
    if (!arguments.empty()) arguments[0] = program;
    std::fflush(nullptr);
    exec_program(program, arguments);
    std::fprintf(stderr, "Brevolin could not start its new version: %s\n", std::strerror(errno));
  }
  end_process(code);
}

}  // namespace brevolin
