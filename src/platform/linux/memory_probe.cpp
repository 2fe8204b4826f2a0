#include "platform/linux/memory_probe.h"

#include <algorithm>
#include <limits>

#include "platform/machine_probes.h"

namespace brevolin {

namespace {

std::uint64_t sub0(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

}  // namespace

MemoryStats memory_stats_from(const MemInfo& m, std::uint64_t zram_used,
                              const std::optional<MemoryPsi>& psi) {
  MemoryStats s;
  auto v = [](const std::optional<std::uint64_t>& x) { return x.value_or(0); };
  s.total = v(m.mem_total);
  // Anonymous and shared memory is what programs hold themselves; the kernel's own unreclaimable
  // allocations are the wired part; page cache and reclaimable slab can be given back at once.
  s.app = v(m.anon_pages) + v(m.shmem);
  s.wired = v(m.s_unreclaim) + v(m.kernel_stack) + v(m.page_tables);
  s.compressed = v(m.zswap) + zram_used;
  s.cached = v(m.buffers) + sub0(v(m.cached), v(m.shmem)) + v(m.s_reclaimable);
  s.used = s.wired + s.compressed + s.app;
  s.free = sub0(s.total, s.used + s.cached);
  s.swapTotal = v(m.swap_total);
  s.swapUsed = sub0(v(m.swap_total), v(m.swap_free));

  std::optional<double> avail_pct;
  if (m.mem_available && s.total > 0) {
    avail_pct = std::min(
        100.0, static_cast<double>(*m.mem_available) * 100.0 / static_cast<double>(s.total));
    s.pressurePct = static_cast<float>(std::clamp(100.0 - *avail_pct, 0.0, 100.0));
  }
  // Unknown figures are NaN, which no comparison passes: GCC's optimiser takes reads of an
  // optional that a has_value() check guards for unset ones, under ThreadSanitizer.
  constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();
  const auto at_least = [](double x, double limit) { return x >= limit; };
  const auto below = [](double x, double limit) { return x < limit; };
  const double avail = avail_pct.value_or(kUnknown);
  const double some = psi && psi->some_avg10 ? *psi->some_avg10 : kUnknown;
  const double full = psi && psi->full_avg10 ? *psi->full_avg10 : kUnknown;
  if (at_least(full, 10) || below(avail, 5)) {
    s.pressure = MemoryPressure::critical;
  } else if (at_least(some, 20) || below(avail, 10)) {
    s.pressure = MemoryPressure::warning;
  }
  return s;
}

MemoryStats read_memory(const Roots& roots) {
  auto m = read_meminfo(roots);
  if (!m) return {};
  return memory_stats_from(*m, read_zram_used(roots), read_memory_psi(roots));
}

}  // namespace brevolin
