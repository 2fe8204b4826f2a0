// Disk space and throughput, network throughput.
#include <sys/statvfs.h>

#include "platform/linux/diskstats.h"
#include "platform/linux/net_dev.h"
#include "platform/machine_probes.h"
#include "platform/probe_math.h"
#include "util/saturate.h"

namespace brevolin {

DiskStats read_disk(const Roots& roots, DiskBaseline& baseline, UptimeClock::time_point now) {
  DiskStats d;
  struct statvfs fs {};
  if (::statvfs(roots.volume.c_str(), &fs) == 0) {
    const DiskSpace space = user_disk_space(fs.f_blocks, fs.f_bfree, fs.f_bavail, fs.f_frsize);
    d.total = space.total;
    d.free = space.free;
  }
  auto totals = read_disk_totals(roots, &baseline.counted);
  if (!totals) {
    // Keeping the old baseline: replacing it with zeros would make the next sample report
    // every byte since boot as this interval's throughput.
    return d;
  }
  if (baseline.taken_at) {
    double dt = seconds_since(*baseline.taken_at, now);
    d.readBps = growth_per_second(totals->read_bytes, baseline.read_total, dt);
    d.writeBps = growth_per_second(totals->write_bytes, baseline.write_total, dt);
  }
  baseline.taken_at = now;
  baseline.read_total = totals->read_bytes;
  baseline.write_total = totals->write_bytes;
  d.readTotal = totals->read_bytes;
  d.writeTotal = totals->write_bytes;
  return d;
}

NetworkStats read_network(const Roots& roots, NetBaseline& baseline, UptimeClock::time_point now) {
  NetworkStats n;
  auto listed = read_counted_interfaces(roots, &baseline.kinds);
  if (!listed) return n;  // old baseline kept, as for the disk
  std::uint64_t grew_in = 0, grew_out = 0;
  std::unordered_map<std::string, NetDeviceReading> devices;
  for (auto& [name, reading] : *listed) {
    if (auto then = baseline.devices.find(name); then != baseline.devices.end()) {
      grew_in =
          add_sat(grew_in, interface_growth(reading, then->second, &NetDeviceReading::rx_bytes));
      grew_out =
          add_sat(grew_out, interface_growth(reading, then->second, &NetDeviceReading::tx_bytes));
    }
    n.inTotal = add_sat(n.inTotal, reading.rx_bytes);
    n.outTotal = add_sat(n.outTotal, reading.tx_bytes);
    devices.emplace(std::move(name), reading);
  }
  if (baseline.taken_at) {
    double dt = seconds_since(*baseline.taken_at, now);
    n.inBps = static_cast<double>(grew_in) / dt;
    n.outBps = static_cast<double>(grew_out) / dt;
  }
  baseline.taken_at = now;
  baseline.devices = std::move(devices);
  return n;
}

}  // namespace brevolin
