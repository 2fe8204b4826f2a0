// The page's action commands: preview a plan, perform it, read the log.
#include <unistd.h>

#include "commands/actions/perform.h"
#include "commands/actions/planner.h"
#include "commands/command_table.h"
#include "commands/sample_copy.h"
#include "engine/orphan.h"
#include "engine/ports.h"
#include "platform/tcp_sockets.h"
#include "program/app.h"
#include "program/app_state.h"
#include "sampler/process_table.h"
#include "store/action_log.h"
#include "util/files.h"

namespace brevolin {
using namespace actions;
namespace {

// Plans against copies of the last frame and of the last full sample, taken one lock at a time;
// the live reads (sockets, descriptors, account names) follow with no lock held.
PlanResult plan_now(App& app, const std::string& kind, const std::string& target) {
  std::optional<Frame> frame;
  {
    std::lock_guard lock(app.state.last_frame.mutex);
    frame = app.state.last_frame.value;
  }
  const SampleCopy s = copy_sample(app);
  TcpSnapshot sockets = make_tcp_snapshot(s.roots);
  OrphanParents parents = find_orphan_parents(s.raw_processes);
  ProcessInfoContext ctx{&sockets, &parents, static_cast<std::uint32_t>(::getuid()),
                         &s.platform_facts};

  PlannerInputs in;
  in.frame = frame ? &*frame : nullptr;
  in.raw_processes = &s.raw_processes;
  in.process_groups = &s.process_groups;
  in.make_row = [&](const RawProcess& r) { return make_process_info(r, ctx); };
  in.listening_ports = [&](std::int32_t pid) { return process_tcp_ports(sockets, pid); };
  in.listeners = [&s] { return tcp_listeners(s.roots); };
  in.held_where_readable = [&s](const TcpListener& l) {
    return held_where_readable(s.roots, l.sockets);
  };
  in.account_names = [names = s.account_names](std::uint32_t uid) { return names->name(uid); };
  in.connected = [&sockets](std::int32_t pid) { return holds_tcp_connection(sockets, pid); };
  in.facts = &s.platform_facts;
  in.own_pid = static_cast<std::uint32_t>(::getpid());
  in.own_uid = static_cast<std::uint32_t>(::getuid());
  return plan_action(in, kind, target);
}

}  // namespace
}  // namespace brevolin

BREVOLIN_COMMANDS(actions) {
  using namespace brevolin;
  using namespace brevolin::actions;
  // A task: planning reads the socket tables and may look up account names.
  table.task("preview", [](CommandContext& c, const ArgReader& args) {
    std::string kind = args.text("kind");
    std::string target = args.text("target");
    PlanResult r = plan_now(c.app, kind, target);
    if (auto* refusal = std::get_if<std::string>(&r)) return Answer::error(*refusal);
    return Answer::value(action_preview_json(std::get<ActionPlan>(r)));
  });
  // Waits for seconds (quit, grace, settle): a task, so the main thread never blocks on it.
  table.task("perform", [](CommandContext& c, const ArgReader& args) {
    std::string kind = args.text("kind");
    std::string target = args.text("target");
    App& app = c.app;
    PerformDeps deps = machine_perform_deps(Roots::system());
    {
      std::lock_guard lock(app.state.inner.mutex);
      deps.os_name = app.state.inner.value.platform_facts.os_name;
    }
    deps.plan = [&] { return plan_now(app, kind, target); };
    deps.record = [&](ActionRecord rec) {
      append_action(app.state.actions, std::move(rec), support_dir(),
                    app.state.inner.value.unreadable_stores.get());
    };
    auto r = perform_action(deps, kind, target);
    if (auto* refusal = std::get_if<std::string>(&r)) return Answer::error(*refusal);
    return Answer::value(action_outcome_json(std::get<ActionOutcome>(r)));
  });
  table.main("action_log", [](CommandContext& c, const ArgReader&) {
    return Answer::value(action_log(c.app.state.actions));
  });
}
