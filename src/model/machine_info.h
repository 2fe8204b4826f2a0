// Facts about the machine gathered once at start-up and read without a lock afterwards.
#pragma once

#include <cstdint>
#include <string>

namespace brevolin {

namespace json {
class Writer;
}

struct MachineInfo {
  std::string name;
  std::string model;
  std::string chip;
  std::uint64_t cores = 1;
  std::uint64_t performanceCores = 1;
  std::uint64_t efficiencyCores = 0;
  std::uint64_t memory = 0;  // bytes
  std::string os;
  bool hasBattery = false;
  // Where the user's files and ours live, so the page can show paths as the user knows them
  // ("~/…"); set at start-up beside the facts above.
  std::string home;
  std::string supportDir;
  // Whether the OS counts energy per process, so the page can tell a measured 0 W from a figure
  // nobody measured.
  bool energyPerProcess = false;

  bool operator==(const MachineInfo&) const = default;
};

void write_machine_info(json::Writer& w, const MachineInfo& v);

}  // namespace brevolin
