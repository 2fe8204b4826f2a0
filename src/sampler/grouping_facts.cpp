/*
 * Builds the GroupingFacts for one sample from platform facts, desktop apps, process identities
 * and cached account names.
 */
#include "sampler/grouping_facts.h"

namespace brevolin {
namespace {

const std::string* cgroup_of(const ProcessSamplerState& processes, const RawProcess& p) {
  // A process matches only when pid, start time and start ticks all agree, so a reused pid never
  // picks up the cgroup of an earlier process.
  auto it = processes.identities.find(ProcessKey{p.pid, p.start_time, p.start_ticks});
  if (it == processes.identities.end() || !it->second.cgroup) return nullptr;
  return &*it->second.cgroup;
}

}  // namespace

GroupingFacts linux_grouping_facts(const PlatformFacts& facts, const DesktopApps& apps,
                                   const ProcessSamplerState& processes, AccountNameCache& names) {
  GroupingFacts g;
  g.owners = facts;
  g.bundle_of = [&apps, &processes](const RawProcess& p,
                                    std::string_view candidate) -> std::optional<AppBundle> {
    // A desktop app found through the cgroup wins; otherwise app_bundle_of decides from the
    // candidate.
    if (const std::string* cgroup = cgroup_of(processes, p)) {
      if (const DesktopApp* app = desktop_app_of(apps, *cgroup)) {
        return AppBundle{app->path, app->name};
      }
    }
    return app_bundle_of(p, candidate);
  };
  g.is_app_program = [&apps](const RawProcess& p) {
    // A program needs a path, and its name must be one of the desktop apps' programs.
    return p.path && apps.programs.contains(p.name);
  };
  g.account_name = [&names](std::uint32_t uid) { return names.kept(uid); };
  g.system_name = facts.os_name;
  g.system_icon = facts.os_icon;
  return g;
}

}  // namespace brevolin
