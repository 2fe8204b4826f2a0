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
#include <unordered_map>

#include "model/raw_process.h"

namespace brevolin {

// Helper pid → its program's pid: the nearest ancestor that is no helper, reached through helpers
// only, each running the same program as the helper and of the helper's own account. A helper
// whose line of helpers leaves the table, that program or that account, or reaches the process
// that adopts orphans (its program ended) has none.
//
// A browser's crash handler detaches itself from the browser (init adopts it) and runs a program
// of its own beside the browser's: it goes with the browser of its account whose executable lies
// in the same folder and that started last before it, while that browser runs.
std::unordered_map<std::int32_t, std::int32_t> helper_programs(std::span<const RawProcess> rows);

}  // namespace brevolin
