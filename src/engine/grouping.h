// Attributes every process of a full sample to exactly one group (an agent session, a dev
// server, a process left behind, an app, a command-line program or the OS) and sums the
// group's figures.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/frame.h"
#include "model/net_rates.h"
#include "model/raw_process.h"
#include "platform/platform_facts.h"
#include "util/words.h"

namespace brevolin {

// The application a process belongs to: an ".app" bundle on macOS, a ".desktop" entry on Linux.
struct AppBundle {
  std::string path;  // the group's id and icon
  std::string name;  // the group's display name
};

// What the OS says about ownership, beyond what the process row holds.
struct GroupingFacts {
  // Whose a process is: the one owner rule's table (the OS's accounts, paths and control groups).
  PlatformFacts owners = no_platform_facts();
  // The app of a process, from the candidate path P and the rows; none outside any app.
  std::function<std::optional<AppBundle>(const RawProcess& process, std::string_view candidate)>
      bundle_of;
  // A program of an installed app: what the program opens for the user (a browser started by
  // the opener) is that app's, not one of the program's helpers. None: no such test.
  std::function<bool(const RawProcess& process)> is_app_program;
  // The login name of another account; none when the account database does not know the uid.
  std::function<std::optional<std::string>(std::uint32_t uid)> account_name;
  // The OS's group: its name and the icon of its own processes (none: no icon).
  std::string system_name{words::os_fallback};
  std::optional<std::string> system_icon;
};

// The macOS table: the enclosing ".app" bundle, the OS's paths, people from uid 500.
GroupingFacts mac_grouping_facts();

// The ".app" rule on a candidate path, then on the process's own path.
std::optional<AppBundle> app_bundle_of(const RawProcess& process, std::string_view candidate);

struct GroupingInputs {
  const std::vector<RawProcess>& processes;  // table order
  const std::vector<Session>& sessions;      // joined and sorted
  const std::vector<ProcessInfo>& orphans;
  const NetRates& rates;
  std::uint32_t own_uid = 0;
  std::int32_t own_pid = 0;
  std::uint64_t now_s = 0;  // the sample's time in whole seconds since the epoch
  const GroupingFacts& facts;
  std::string_view home;  // the user's home folder: a process working there is in no project
  // The listening ports of a process of the user's; none: only sessions and leftovers carry ports.
  std::function<std::vector<PortUse>(const RawProcess& process)> ports_of;
};

struct Grouping {
  std::vector<Group> groups;  // largest memory first
  std::unordered_map<std::int32_t, std::string> pid_groups;
  std::optional<std::string> own_group_id;
};

// The grouping step of a full sample (not the command that lists one group's processes).
Grouping build_groups(const GroupingInputs& in);

// Exposed for tests: a draft under construction and the two steps on it.
struct GroupDraft {
  Group group;  // id unset until finished; ageSecs unset
  std::uint64_t earliest_start = UINT64_MAX;
};

void add_process_to_group(GroupDraft& draft, const RawProcess& process, const NetRates& rates,
                          std::uint32_t own_uid);

Group finish_group(std::string id, GroupDraft draft,
                   const std::unordered_map<std::int32_t, std::string>& pid_groups,
                   std::int32_t own_pid, std::uint64_t now_s);

}  // namespace brevolin
