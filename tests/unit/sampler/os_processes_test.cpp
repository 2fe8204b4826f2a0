// Whose each process is, read from a process table with control groups and both uids: the
// grouping, the background-service test, what is the user's to stop and the servers left behind
// all follow the one owner rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "engine/classify.h"
#include "engine/orphan.h"
#include "platform/platform_facts.h"
#include "sampler/grouping_facts.h"
#include "sampler/process_table.h"

namespace brevolin {
namespace {

constexpr std::uint32_t kMe = 1000;

TEST(OsProcesses, FromAControlGroupTree) {
  ProcessSamplerState state;
  state.roots.proc = BREVOLIN_FIXTURES "/os_processes/proc";
  state.roots.etc = BREVOLIN_FIXTURES "/os_processes/etc";
  const PlatformFacts facts = read_platform_facts(state.roots);
  const std::vector<RawProcess> rows = read_processes(state);
  ASSERT_EQ(rows.size(), 21u);

  const DesktopApps no_apps;
  AccountNameCache names;
  GroupingFacts g = linux_grouping_facts(facts, no_apps, state, names);
  g.account_name = [](std::uint32_t) { return std::optional<std::string>("alice"); };
  const Grouping grouping = build_groups({rows, {}, {}, NetRates{}, kMe, 999, 1'800'000'000, g});
  const OrphanParents parents = find_orphan_parents(rows);

  struct Want {
    bool os;
    std::string group;
  };
  const std::map<std::int32_t, Want> want{
      {1, {true, "system"}},                                               // root, init.scope
      {200, {true, "system"}},                                             // the user's manager
      {201, {false, "exec:/usr/lib/jvm/java-17-openjdk-amd64/bin/java"}},  // a user's java
      {202, {false, "exec:/usr/lib/chromium/chromium"}},                   // headless Chromium
      {203, {true, "system"}},                                             // pipewire.service
      {204, {true, "system"}},                  // a portal in /usr/libexec
      {205, {true, "system"}},                  // cron, system.slice
      {206, {true, "system"}},                  // messagebus (uid 101)
      {207, {false, "exec:/usr/bin/python3"}},  // in an app-…@….service
      {208, {true, "system"}},                  // a plain user service
      {209, {true, "system"}},                  // a container's scope
      {210, {true, "system"}},                  // /usr/libexec, no app entry
      {211, {true, "system"}},                  // uid 999
      // Another account's, whose program paths cannot be read: named by their command lines,
      // in groups of that account's own.
      {212, {false, "user:1002:exec:python3"}},                   // a CPU job in a login session
      {213, {false, "user:1002:exec:/usr/bin/pipewire"}},         // a unit of their own manager
      {214, {false, "user:1002:exec:/opt/gcc/libexec/cc1plus"}},  // started by its full path
      {217, {false, "user:1002:exec:sleep"}},  // their systemd-run --user --unit=x.service job
      // Their real uid, the user's effective one: a stop of the user's would be refused.
      {218, {false, "user:1002:exec:job"}},
      {215, {true, "system"}},  // nobody
      {216, {true, "system"}},  // a service account above UID_MAX
      {219, {true, "system"}},  // the user's setuid-root helper: root's privileges, the OS's
  };
  for (const RawProcess& row : rows) {
    SCOPED_TRACE(row.pid);
    const Want& w = want.at(row.pid);
    EXPECT_EQ(process_owner(row, kMe, facts) == Owner::os, w.os);
    EXPECT_EQ(grouping.pid_groups.at(row.pid), w.group);
    const ProcessInfo info =
        make_process_info(row, ProcessInfoContext{nullptr, &parents, kMe, &facts});
    EXPECT_EQ(info.ours, w.group.starts_with("exec:"));
    // Only the name markers make a user's process a background service.
    EXPECT_EQ(is_background_service(row, facts, kMe), w.os || row.name == "postgres");
  }
  for (const Group& group : grouping.groups) {
    if (group.id == "system") {
      EXPECT_EQ(group.subtitle, "13 system processes");
    } else {
      // Another account's work is not the user's to stop.
      EXPECT_EQ(group.canQuit, !group.id.starts_with("user:1002:")) << group.id;
    }
  }
  const auto job = std::find_if(grouping.groups.begin(), grouping.groups.end(),
                                [](const Group& g) { return g.id == "user:1002:exec:python3"; });
  ASSERT_NE(job, grouping.groups.end());
  EXPECT_EQ(job->name, "python3 (alice)");
  EXPECT_EQ(job->kind, GroupKind::cli);
  EXPECT_EQ(job->iconPath, std::nullopt);

  // Headless Chromium and the http.server left behind are servers left behind now.
  ServerProcessScan scan{rows, {}, &parents, &facts, 1'800'000'000, kMe};
  std::vector<std::int32_t> servers;
  while (auto row = next_server_process(scan)) servers.push_back(row->pid);
  std::sort(servers.begin(), servers.end());
  EXPECT_EQ(servers, (std::vector<std::int32_t>{202, 207}));
}

}  // namespace
}  // namespace brevolin
