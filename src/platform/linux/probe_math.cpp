#include "platform/probe_math.h"

#include <algorithm>

#include "util/saturate.h"

namespace brevolin {

namespace {

std::uint64_t delta(std::uint64_t now, std::uint64_t then) { return now > then ? now - then : 0; }

}  // namespace

void cpu_load_between(const std::vector<CoreTicks>& previous, const std::vector<CoreTicks>& current,
                      CpuStats& out) {
  out.perCore.assign(current.size(), 0.0f);
  double u = 0, s = 0, t = 0;
  for (std::size_t i = 0; i < current.size(); ++i) {
    const CoreTicks& now = current[i];
    // Both lists are in processor order, so the match is usually at the same position.
    const CoreTicks* then = nullptr;
    if (i < previous.size() && previous[i].cpu == now.cpu) {
      then = &previous[i];
    } else {
      auto it = std::find_if(previous.begin(), previous.end(),
                             [&](const CoreTicks& p) { return p.cpu == now.cpu; });
      if (it != previous.end()) then = &*it;
    }
    if (!then) continue;
    double du = static_cast<double>(delta(now.user, then->user));
    double ds = static_cast<double>(delta(now.system, then->system));
    double di = static_cast<double>(delta(now.idle, then->idle));
    double dn = static_cast<double>(delta(now.nice, then->nice));
    double busy = du + ds + dn;
    double all = busy + di;
    out.perCore[i] = all > 0 ? static_cast<float>(busy / all * 100.0) : 0.0f;
    u += du + dn;
    s += ds;
    t += all;
  }
  out.user = t > 0 ? static_cast<float>(u / t * 100.0) : 0.0f;
  out.system = t > 0 ? static_cast<float>(s / t * 100.0) : 0.0f;
  out.total = t > 0 ? static_cast<float>((u + s) / t * 100.0) : 0.0f;
}

double seconds_since(UptimeClock::time_point then, UptimeClock::time_point now) {
  double dt = std::chrono::duration<double>(now - then).count();
  return dt < 0.001 ? 0.001 : dt;
}

std::uint64_t counter_growth(std::uint64_t a, std::uint64_t b, bool wide) {
  if (a >= b) return a - b;
  constexpr std::uint64_t kWrap = kCounter32Range;
  // A reset restarts from anywhere, so only a step from near the top to near the bottom is
  // taken for a wrap: a reset read as one would count what never moved, up to the step.
  if (wide || b >= kWrap) return 0;
  const std::uint64_t across = kWrap - b + a;
  return across <= kWrap / 16 ? across : 0;
}

DiskSpace user_disk_space(std::uint64_t blocks, std::uint64_t blocks_free,
                          std::uint64_t blocks_available, std::uint64_t fragment) {
  auto bytes = [fragment](std::uint64_t n) {
    return fragment != 0 && n > UINT64_MAX / fragment ? UINT64_MAX : n * fragment;
  };
  const std::uint64_t used = delta(blocks, blocks_free);
  return {bytes(add_sat(used, blocks_available)), bytes(blocks_available)};
}

}  // namespace brevolin
