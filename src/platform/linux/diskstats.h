// /proc/diskstats: bytes read and written by the machine's disks since boot.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/machine_probes.h"
#include "platform/roots.h"

namespace brevolin {

struct DiskCounters {
  std::string name;
  std::uint64_t sectors_read = 0;  // always 512-byte units, whatever the disk's block size
  std::uint64_t sectors_written = 0;
};

std::vector<DiskCounters> parse_diskstats(std::string_view text);

// One disk that counts towards the machine's throughput, as listed now.
struct CountedDisk {
  std::string name;
  DiskDeviceReading reading;
};

// The whole physical disks only: a device counts when /sys/block/<name>/device exists, which
// leaves out partitions (their I/O is already in the disk's), loop, ram, zram, dm and md devices
// (their I/O reaches a real disk too, or is memory). None when the file is unreadable.
// `counted` (when given) remembers each name's answer while the name stays listed.
std::optional<std::vector<CountedDisk>> read_counted_disks(const Roots& roots,
                                                           CountedDevices* counted = nullptr);

}  // namespace brevolin
