// The table of the page's commands. Each command family lives in a file of its own that fills
// the table through BREVOLIN_COMMANDS; the build collects every such file, so adding a command
// is a change to one file:
//
//   BREVOLIN_COMMANDS(window) {
//     table.main("theme", [](CommandContext& c, const ArgReader& args) { ... });
//   }
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/args.h"
#include "model/answer.h"

namespace brevolin {

struct App;

struct CommandContext {
  App& app;
  std::string_view window_label;  // the surface that called
};

using CommandBody = std::function<Answer(CommandContext&, const ArgReader&)>;
// A body that answers later, through `done` (called once, from any thread).
using AnswerDone = std::function<void(Answer)>;
using DeferredBody = std::function<void(CommandContext&, const ArgReader&, AnswerDone done)>;

// Main: answered on the main thread, one call at a time in arrival order. Task: run on the task
// pool and answered when done (arguments are read there too). Blocking: the same, for bodies
// that wait on the system. Deferred: started on the task pool, answered by the body when what
// it waits for (an opener, say) is done, without holding a pool thread meanwhile.
enum class Runs { Main, Task, Blocking, Deferred };

struct CommandEntry {
  std::string name;
  Runs runs;
  CommandBody body;
  DeferredBody deferred;  // Deferred only
};

class CommandTable {
 public:
  void main(std::string_view name, CommandBody body) { add(name, Runs::Main, std::move(body)); }
  void task(std::string_view name, CommandBody body) { add(name, Runs::Task, std::move(body)); }
  void blocking(std::string_view name, CommandBody body) {
    add(name, Runs::Blocking, std::move(body));
  }
  void deferred(std::string_view name, DeferredBody body);

  // Byte-exact, case-sensitive match; none for a name outside the table.
  const CommandEntry* find(std::string_view name) const;
  const std::vector<CommandEntry>& entries() const { return entries_; }

 private:
  void add(std::string_view name, Runs runs, CommandBody body, DeferredBody deferred = {});
  std::vector<CommandEntry> entries_;
};

// The table of every registered family, built on first use.
const CommandTable& command_table();

// Defined by the generated registry: calls every family's registration.
void register_all_commands(CommandTable& table);

}  // namespace brevolin

#define BREVOLIN_COMMANDS(family) \
  void brevolin_register_commands_##family(::brevolin::CommandTable& table)
