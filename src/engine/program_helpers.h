// Which program each helper process goes with. A multi-process program (a browser, an Electron
// app) starts its renderers, GPU process and utility services from its own executable with a
// `--type=` argument; some of them through a zygote, itself such a helper. Each goes with the
// program that started it, found by ancestry: two copies of one browser keep their own helpers,
// and a helper never joins another program because it shares its name. A command the user types
// with a `--type=` option of its own (`rg --type=rust`) runs another program than its shell, and
// is no helper of it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>

#include "model/raw_process.h"

namespace brevolin {

struct ProgramHelpers {
  // Helper pid → its program's pid: the nearest ancestor that is no helper, reached through
  // helpers only, each running the same program as the helper and of the helper's own account. A
  // helper whose line of helpers leaves the table, that program or that account, or reaches the
  // process that adopts orphans (its program ended) has none.
  //
  // A browser's crash handler detaches itself from the browser (init adopts it) and runs a program
  // of its own beside the browser's: it goes with the browser of its account whose executable lies
  // in the same folder and that started last before it, while that browser runs, when the handler
  // started in the browser's first moments or is the one its first handler started.
  std::unordered_map<std::int32_t, std::int32_t> program;
  // Program pid → the executable its helpers run, for a program whose own executable could not be
  // read (another account's): what it was started as may be a launcher's path or `./chromium`.
  std::unordered_map<std::int32_t, std::string> executable;
};

// Where a process's executable cannot be read, whether it runs the same program as another is
// told by the kernel's name for it (its executable's file name, at most 15 bytes, whatever
// `exec -a` made its first word) and by the full path a helper's first word gives.
ProgramHelpers helper_programs(std::span<const RawProcess> rows);

}  // namespace brevolin
