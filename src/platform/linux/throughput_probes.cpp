// Disk space and throughput, network throughput.
#include <sys/statvfs.h>

#include "platform/linux/diskstats.h"
#include "platform/linux/net_dev.h"
#include "platform/machine_probes.h"
#include "platform/probe_math.h"

namespace brevolin {

DiskStats read_disk(const Roots& roots, DiskBaseline& baseline) {
  DiskStats d;
  struct statvfs fs {};
  if (::statvfs(roots.volume.c_str(), &fs) == 0) {
    const DiskSpace space = user_disk_space(fs.f_blocks, fs.f_bfree, fs.f_bavail, fs.f_frsize);
    d.total = space.total;
    d.free = space.free;
  }
  auto now = UptimeClock::now();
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

NetworkStats read_network(const Roots& roots, NetBaseline& baseline) {
  NetworkStats n;
  auto now = UptimeClock::now();
  auto totals = read_net_totals(roots, &baseline.counted);
  if (!totals) return n;  // old baseline kept, as for the disk
  if (baseline.taken_at) {
    double dt = seconds_since(*baseline.taken_at, now);
    n.inBps = growth_per_second(totals->in_bytes, baseline.in_total, dt);
    n.outBps = growth_per_second(totals->out_bytes, baseline.out_total, dt);
  }
  baseline.taken_at = now;
  baseline.in_total = totals->in_bytes;
  baseline.out_total = totals->out_bytes;
  n.inTotal = totals->in_bytes;
  n.outTotal = totals->out_bytes;
  return n;
}

}  // namespace brevolin
