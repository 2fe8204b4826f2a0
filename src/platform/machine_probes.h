// The machine probes of one sample: processor, memory, disk, network, graphics, battery and
// thermal state. None reports an error: what cannot be read is 0, empty or absent.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/frame.h"
#include "platform/roots.h"

namespace brevolin {

using UptimeClock = std::chrono::steady_clock;

// One processor's counters as the previous sample saw them, keyed by its number so that a
// processor going offline does not shift the others.
struct CoreTicks {
  std::uint32_t cpu = 0;
  std::uint64_t user = 0, system = 0, idle = 0, nice = 0;

  bool operator==(const CoreTicks&) const = default;
};

// Whether each device name counts towards the totals (a disk with a device behind it, an
// interface that is not loopback): a name keeps its kind, so it is looked up once.
using CountedDevices = std::unordered_map<std::string, bool>;

// One counted disk as the previous sample read it. The disk sequence number (0 where the kernel
// has none) tells a disk that came back under the same name from the one that was read.
struct DiskDeviceReading {
  std::uint64_t diskseq = 0;
  std::uint64_t sectors_read = 0, sectors_written = 0;
  // Its counters have stood at 2^32 or above since it was first read: they are 64-bit, so a step
  // back is a reset, never a wrap.
  bool wide = false;

  bool operator==(const DiskDeviceReading&) const = default;
};

struct DiskBaseline {
  std::optional<UptimeClock::time_point> taken_at;
  std::unordered_map<std::string, DiskDeviceReading> disks;
  CountedDevices counted;
};

// How a network interface takes part in what crosses the machine's links, by name: a name keeps
// its kind while it stays listed.
enum class LinkKind : std::uint8_t {
  loopback,
  physical,   // has a device behind it
  mirror,     // ifb: a copy of another interface's traffic
  aggregate,  // a bridge or bond: its ports carry the same bytes
  virtual_link,
};
using LinkKinds = std::unordered_map<std::string, LinkKind>;

// One counted interface as the previous sample read it. The interface index tells a device
// that came back under the same name from the one that was read.
struct NetDeviceReading {
  std::uint64_t ifindex = 0;
  std::uint64_t rx_bytes = 0, tx_bytes = 0;
  bool wide = false;  // as for a disk

  bool operator==(const NetDeviceReading&) const = default;
};

struct NetBaseline {
  std::optional<UptimeClock::time_point> taken_at;
  std::unordered_map<std::string, NetDeviceReading> devices;
  LinkKinds kinds;
};

// Rates since the previous call; `cpu_ticks` is replaced by this call's counters.
void read_cpu(const Roots& roots, CpuStats& out, std::vector<CoreTicks>& cpu_ticks);
// Keeps no state: callable from any thread.
MemoryStats read_memory(const Roots& roots);
// Space of the file system at roots.volume as a user can have it; throughput of the physical
// disks since the previous call as the sum of each disk's own growth, counted as for the network
// below. Totals: the counters of those disks.
// `now`: the time the rates run to (a sample passes its own, so rate × its duration is the
// counters' growth).
DiskStats read_disk(const Roots& roots, DiskBaseline& baseline,
                    UptimeClock::time_point now = UptimeClock::now());
// Throughput since the previous call as the sum of each interface's own growth: an interface
// counts from its second reading, one that left takes nothing away, and a counter that went
// back (reset) counts nothing for that sample. Only what crosses the machine's links counts:
// the physical interfaces when there are any, else the virtual ones that are not mirrors or
// bridges (a container). Totals: the counters of those interfaces.
NetworkStats read_network(const Roots& roots, NetBaseline& baseline,
                          UptimeClock::time_point now = UptimeClock::now());
// Names of PCI devices found in pci.ids, by vendor and device id, so the 1.3 MB list is searched
// once per card and not on every sample.
struct PciNames {
  std::map<std::pair<std::uint16_t, std::uint16_t>, std::optional<std::string>> by_id;
};

// The busiest graphics processor that reports its load; none when no card does.
std::optional<GpuStats> read_gpu(const Roots& roots, PciNames* names = nullptr);
// The internal battery; none without one.
std::optional<PowerStats> read_battery(const Roots& roots);
ThermalState read_thermal_state(const Roots& roots);
// Seconds since boot, read afresh each time; none when unreadable.
std::optional<std::uint64_t> read_uptime_secs(const Roots& roots);

}  // namespace brevolin
