// How the kernel's memory figures map onto the memory record.
#pragma once

#include <cstdint>
#include <optional>

#include "model/frame.h"
#include "platform/linux/meminfo.h"
#include "platform/linux/pressure.h"

namespace brevolin {

// `zram_used`: memory taken by zram's compressed pages; `psi`: none when the kernel has no PSI.
MemoryStats memory_stats_from(const MemInfo& m, std::uint64_t zram_used,
                              const std::optional<MemoryPsi>& psi);

}  // namespace brevolin
