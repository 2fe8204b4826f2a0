/*
 * Keeps the registered commands in a vector that is searched by exact name. The program-wide table
 * is built once, on the first call to command_table, by running register_all_commands into a fresh
 * table.
 */
#include "commands/command_table.h"

#include <cstdio>
#include <cstdlib>

namespace brevolin {

void CommandTable::deferred(std::string_view name, DeferredBody body) {
  add(name, Runs::Deferred, {}, std::move(body));
}

void CommandTable::add(std::string_view name, Runs runs, CommandBody body, DeferredBody deferred) {
  if (find(name)) {
    // Two families claiming one name is a build mistake; refuse to run with an ambiguous table.
    std::fprintf(stderr, "command %.*s registered twice\n", static_cast<int>(name.size()),
                 name.data());
    // A repeated name stops the program, so find can only ever match one entry per name.
    std::abort();
  }
  entries_.push_back({std::string(name), runs, std::move(body), std::move(deferred)});
}

const CommandEntry* CommandTable::find(std::string_view name) const {
  for (const auto& e : entries_)
    if (e.name == name) return &e;
  return nullptr;
}

const CommandTable& command_table() {
  // This is a function-local static, so concurrent first callers wait while the table is built
  // once.
  static const CommandTable table = [] {
    CommandTable t;
    register_all_commands(t);
    return t;
  }();
  return table;
}

}  // namespace brevolin
