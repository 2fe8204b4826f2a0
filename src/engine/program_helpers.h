// Which program each helper process goes with. A multi-process program (a browser, an Electron
// app) starts its renderers, GPU process and utility services with `--type=`; some of them
// through a zygote, itself such a helper. Each goes with the program that started it, found by
// ancestry: two copies of one browser keep their own helpers, and a helper never joins another
// program because it shares its name.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>

#include "model/raw_process.h"

namespace brevolin {

// Helper pid → its program's pid: the nearest ancestor that is no helper, reached through helpers
// only, of the helper's own account. A helper whose line of helpers leaves the table, another
// account or reaches the process that adopts orphans (its program ended) has none.
std::unordered_map<std::int32_t, std::int32_t> helper_programs(std::span<const RawProcess> rows);

}  // namespace brevolin
