/*
 * Builds a small fake process table with cgroup paths and checks how the Linux grouping facts
 * place each process. A process lands in a desktop app's group, in the shared "system" group, or
 * in an "exec:" group keyed by its path. The test also checks how the app and system groups are
 * named. Machine keeps the process rows and the identity cache in step, so every added process
 * carries its cgroup through the cache. The test then sets up one row that is absent from the
 * cache.
 */
#include "sampler/grouping_facts.h"

#include <gtest/gtest.h>

#include <map>

namespace brevolin {
namespace {

// The viewing user's uid, used both for the rows and as the current user passed to build_groups.
constexpr std::uint32_t kMe = 1000;
const std::string kApps = std::string(BREVOLIN_FIXTURES) + "/desktop_apps/usr/applications";
// The terminal's app slice; scopes beneath it, including the shell's vte-spawn scope, belong to
// the Terminal app.
const std::string kTerminal =
    "/user.slice/user-1000.slice/user@1000.service/app.slice/app-org.gnome.Terminal.slice";

struct Machine {
  ProcessSamplerState state;
  std::vector<RawProcess> rows;

  // start_time is 1000 + pid, so every identity key is distinct. name is the text after the last
  // slash of path.
  void add(std::int32_t pid, std::string path, std::uint32_t uid, std::string cgroup) {
    RawProcess p;
    p.pid = p.responsible_pid = pid;
    p.uid = uid;
    p.start_time = 1000 + static_cast<std::uint64_t>(pid);
    p.path = path;
    p.name = path.substr(path.rfind('/') + 1);
    p.memory_bytes = 1;
    p.cgroup = cgroup;
    rows.push_back(p);
    ProcessIdentity id;
    id.pid = pid;
    id.start_time = p.start_time;
    id.cgroup = std::move(cgroup);
    // The key uses the row's default start_ticks, so it matches what the grouping looks up for
    // these rows.
    state.identities.emplace(ProcessKey{pid, p.start_time, p.start_ticks}, id);
  }
};

TEST(LinuxGrouping, DesktopAppsUsersAndSystemUnits) {
  Machine m;
  m.add(10, "/usr/libexec/gnome-terminal-server", kMe, kTerminal + "/app-gnome-x-1.scope");
  m.add(11, "/usr/bin/bash", kMe, kTerminal + "/vte-spawn-0b1c.scope");
  m.add(12, "/usr/sbin/cron", 0, "/system.slice/cron.service");
  m.add(13, "/usr/bin/python3", kMe, "/user.slice/user-1000.slice/session-2.scope");
  m.add(14, "/usr/lib/systemd/systemd", kMe,
        "/user.slice/user-1000.slice/user@1000.service/init.scope");
  m.add(15, "/usr/bin/dbus-daemon", 101, "/system.slice/dbus.service");
  m.add(16, "/opt/agent/agent", kMe, "/system.slice/agent.service");
  // Not in the identity cache (a row from the ps fallback): decided by path alone.
  RawProcess loose;
  loose.pid = loose.responsible_pid = 17;
  loose.uid = kMe;
  loose.path = "/home/me/bin/tool";
  loose.name = "tool";
  m.rows.push_back(loose);

  PlatformFacts facts;
  facts.system_prefixes = {"/usr/sbin/", "/sbin/", "/usr/libexec/", "/usr/lib/", "/lib/"};
  facts.system_cgroups = {"system.slice", "init.scope"};
  facts.first_human_uid = 1000;
  facts.os_name = "Fedora Linux";
  facts.os_icon = "/usr/share/icons/hicolor/scalable/apps/fedora-logo-icon.svg";
  const DesktopApps apps = read_desktop_apps({kApps});
  AccountNameCache names;
  const GroupingFacts g = linux_grouping_facts(facts, apps, m.state, names);
  const Grouping got = build_groups({m.rows, {}, {}, NetRates{}, kMe, 999, 2000, g});

  // cron, dbus and agent run in system.slice, and agent counts as system even though it runs as
  // kMe and from /opt. The user's systemd is in init.scope. python3 sits in a session scope under
  // /usr/bin, which is not a system prefix, so it gets its own exec group. 17 has no cgroup and is
  // decided by its path.
  std::map<std::int32_t, std::string> want{{10, kApps + "/org.gnome.Terminal.desktop"},
                                           {11, kApps + "/org.gnome.Terminal.desktop"},
                                           {12, "system"},
                                           {13, "exec:/usr/bin/python3"},
                                           {14, "system"},
                                           {15, "system"},
                                           {16, "system"},
                                           {17, "exec:/home/me/bin/tool"}};
  for (const auto& [pid, id] : want) EXPECT_EQ(got.pid_groups.at(pid), id) << pid;
  for (const Group& group : got.groups) {
    if (group.id == kApps + "/org.gnome.Terminal.desktop") {
      EXPECT_EQ(group.kind, GroupKind::app);
      EXPECT_EQ(group.name, "Terminal");
      // The desktop file's path doubles as the group id and the icon path.
      EXPECT_EQ(group.iconPath, group.id);
      EXPECT_TRUE(group.canQuit);
    }
    if (group.id == "system") {
      // The four system processes are 12, 14, 15 and 16; the group takes the OS name and icon from
      // the platform facts.
      EXPECT_EQ(group.subtitle, "4 system processes");
      EXPECT_EQ(group.name, "Fedora Linux");
      EXPECT_EQ(group.iconPath, facts.os_icon);
    }
  }
}

}  // namespace
}  // namespace brevolin
