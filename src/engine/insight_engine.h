// Turns one full sample into its findings: runs every insight rule in a fixed order, drops
// snoozed findings and sorts the rest by urgency and by the memory their actions free.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/in_use.h"
#include "model/bluetooth.h"
#include "model/frame.h"
#include "model/raw_process.h"
#include "store/config_rules.h"
#include "store/history.h"
#include "util/words.h"

namespace brevolin {

struct InsightInputs {
  const SystemStats& system;
  const std::vector<Group>& groups;  // in their final order
  const std::vector<Session>& sessions;
  const std::vector<ProcessInfo>& orphans;
  const std::vector<RawProcess>& processes;
  const std::unordered_map<std::int32_t, std::string>& pid_groups;
  const HistoryStore& history;
  const Config& config;
  const BluetoothSnapshot& bluetooth;
  std::uint64_t now;  // the sample's time, ms since the epoch
  const std::optional<std::string>& own_group_id;
  std::string_view os_name = words::os_fallback;  // the OS's own name, as its group is called
  // A dev server in use is never idle; asked only about the servers that look idle.
  const InUseProbe* in_use = nullptr;
};

std::vector<Insight> derive_insights(const InsightInputs& in);

// Gives each insight the time its id was first seen without a break (now for a new id), and
// forgets the ids this sample did not produce.
void apply_first_seen(std::vector<Insight>& insights,
                      std::unordered_map<std::string, std::uint64_t>& first_seen,
                      std::uint64_t now);

}  // namespace brevolin
