#include "commands/dispatcher.h"

#include <memory>

#include "commands/command_table.h"
#include "commands/task_pool.h"

namespace brevolin {
namespace {

json::Value args_object(const std::string& args_text) {
  auto args = parse_args_object(args_text);
  // The hosts refuse non-object bodies before they get here; an unreadable one counts as empty.
  json::Value object;
  object.kind = json::Kind::object;
  if (args) object = std::move(*args);
  return object;
}

Answer run_body(App& app, const CommandEntry& entry, const std::string& args_text,
                const std::string& label) {
  const json::Value object = args_object(args_text);
  CommandContext context{app, label};
  try {
    return entry.body(context, ArgReader(entry.name, object));
  } catch (const ArgError& e) {
    return Answer::error(e.what());
  }
}

// The body answers through `done` once; an argument it cannot read answers before it starts.
void start_deferred(App& app, const CommandEntry& entry, const std::shared_ptr<CommandCall>& call) {
  const json::Value object = args_object(call->args);
  CommandContext context{app, call->window_label};
  AnswerDone done = [call](Answer a) { call->reply(a.ok, std::move(a.body)); };
  try {
    entry.deferred(context, ArgReader(entry.name, object), done);
  } catch (const ArgError& e) {
    done(Answer::error(e.what()));
  }
}

}  // namespace

bool dispatch_command(App& app, CommandCall& call) {
  return dispatch_command(app, command_table(), call);
}

bool dispatch_command(App& app, const CommandTable& table, CommandCall& call) {
  const CommandEntry* entry = table.find(call.name);
  if (!entry) return false;
  if (entry->runs == Runs::Main) {
    Answer a = run_body(app, *entry, call.args, call.window_label);
    call.reply(a.ok, std::move(a.body));
    return true;
  }
  // The task owns everything it needs: the call may be gone from the host's view meanwhile.
  auto moved = std::make_shared<CommandCall>(std::move(call));
  if (entry->runs == Runs::Deferred) {
    run_task([&app, entry, moved] { start_deferred(app, *entry, moved); });
    return true;
  }
  run_task([&app, entry, moved] {
    Answer a = run_body(app, *entry, moved->args, moved->window_label);
    moved->reply(a.ok, std::move(a.body));
  });
  return true;
}

}  // namespace brevolin
