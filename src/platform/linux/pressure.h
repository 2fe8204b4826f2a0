// /proc/pressure/memory: the kernel's pressure-stall figures for memory.
#pragma once

#include <optional>
#include <string_view>

#include "platform/roots.h"

namespace brevolin {

struct MemoryPsi {
  std::optional<double> some_avg10;  // percent of the last 10 s some task stalled on memory
  std::optional<double> full_avg10;  // percent of the last 10 s every task stalled
};

MemoryPsi parse_memory_psi(std::string_view text);
// None when the kernel has no PSI (CONFIG_PSI off, or psi=0 on the command line).
std::optional<MemoryPsi> read_memory_psi(const Roots& roots);

}  // namespace brevolin
