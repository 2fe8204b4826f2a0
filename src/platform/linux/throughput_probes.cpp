// Disk space and throughput, network throughput.
#include <sys/statvfs.h>

#include "platform/linux/device_growth.h"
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
  auto listed = read_counted_disks(roots, &baseline.counted);
  if (!listed) {
    // Keeping the old baseline: replacing it with nothing would make the next sample count
    // from its own reading and lose what the disks did meanwhile.
    return d;
  }
  // In sectors of 512 bytes, the unit the kernel's counters (and their wrap) are in.
  const DeviceSums sectors =
      sum_device_growth(*listed, baseline.disks, &DiskDeviceReading::diskseq,
                        {&DiskDeviceReading::sectors_read, &DiskDeviceReading::sectors_written});
  if (baseline.taken_at) {
    double dt = seconds_since(*baseline.taken_at, now);
    d.readBps = static_cast<double>(sectors.grew[0]) * 512 / dt;
    d.writeBps = static_cast<double>(sectors.grew[1]) * 512 / dt;
  }
  baseline.taken_at = now;
  d.readTotal = mul_sat(sectors.total[0], 512);
  d.writeTotal = mul_sat(sectors.total[1], 512);
  return d;
}

NetworkStats read_network(const Roots& roots, NetBaseline& baseline, UptimeClock::time_point now) {
  NetworkStats n;
  auto listed = read_counted_interfaces(roots, &baseline.kinds);
  if (!listed) return n;  // old baseline kept, as for the disk
  const DeviceSums bytes =
      sum_device_growth(*listed, baseline.devices, &NetDeviceReading::ifindex,
                        {&NetDeviceReading::rx_bytes, &NetDeviceReading::tx_bytes});
  if (baseline.taken_at) {
    double dt = seconds_since(*baseline.taken_at, now);
    n.inBps = static_cast<double>(bytes.grew[0]) / dt;
    n.outBps = static_cast<double>(bytes.grew[1]) / dt;
  }
  baseline.taken_at = now;
  n.inTotal = bytes.total[0];
  n.outTotal = bytes.total[1];
  return n;
}

}  // namespace brevolin
