#include "commands/dispatcher.h"

#include <atomic>
#include <cstdio>
#include <exception>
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

// A body that fails in a way it did not foresee (memory running out, a fault in its own code)
// still answers: a call left unanswered hangs the page's wait and holds its connection.
Answer unforeseen_failure(const std::string& command) {
  std::string why = "unknown failure";
  try {
    throw;
  } catch (const std::exception& e) {
    why = e.what();
  } catch (...) {
  }
  std::fprintf(stderr, "Brevolin: command %s failed: %s\n", command.c_str(), why.c_str());
  return Answer::error("command " + command + " failed: " + why);
}

Answer run_body(App& app, const CommandEntry& entry, const std::string& args_text,
                const std::string& label) {
  try {
    const json::Value object = args_object(args_text);
    CommandContext context{app, label};
    return entry.body(context, ArgReader(entry.name, object));
  } catch (const ArgError& e) {
    return Answer::error(e.what());
  } catch (...) {
    return unforeseen_failure(entry.name);
  }
}

// The body answers through `done` once; an argument it cannot read answers before it starts,
// and so does a body that fails before it answered.
void start_deferred(App& app, const CommandEntry& entry, const std::shared_ptr<CommandCall>& call) {
  auto answered = std::make_shared<std::atomic<bool>>(false);
  AnswerDone done = [call, answered](Answer a) {
    if (!answered->exchange(true)) call->reply(a.ok, std::move(a.body));
  };
  try {
    const json::Value object = args_object(call->args);
    CommandContext context{app, call->window_label};
    entry.deferred(context, ArgReader(entry.name, object), done);
  } catch (const ArgError& e) {
    done(Answer::error(e.what()));
  } catch (...) {
    done(unforeseen_failure(entry.name));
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
