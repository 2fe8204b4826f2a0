// Facts about the machine gathered once at start-up and read without a lock afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/roots.h"
#include "util/json_writer.h"

namespace brevolin {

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

  bool operator==(const MachineInfo&) const = default;
};

// Never fails: every fact has its fallback.
MachineInfo gather_machine_info(const Roots& roots);

// A Mac model identifier ("MacBookPro18,3") as its family ("MacBook Pro"); "Mac" for anything
// it does not know.
std::string model_family(std::string_view hw_model);

void write_machine_info(json::Writer& w, const MachineInfo& v);

}  // namespace brevolin
