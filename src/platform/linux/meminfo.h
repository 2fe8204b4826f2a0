// /proc/meminfo, plus the compressed-memory sources beside it (zram mm_stat).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/roots.h"

namespace brevolin {

// Values in bytes (the kernel prints kB); a line the kernel does not print stays none.
struct MemInfo {
  std::optional<std::uint64_t> mem_total, mem_free, mem_available, buffers, cached, swap_total,
      swap_free, anon_pages, shmem, s_reclaimable, s_unreclaim, kernel_stack, page_tables, zswap;
};

MemInfo parse_meminfo(std::string_view text);
std::optional<MemInfo> read_meminfo(const Roots& roots);

// Third field of a zram device's mm_stat: the memory the compressed pages take up.
std::optional<std::uint64_t> parse_zram_mm_stat(std::string_view text);
// Sum over every /sys/block/zram*; 0 without zram.
std::uint64_t read_zram_used(const Roots& roots);

}  // namespace brevolin
