#include <gtest/gtest.h>

#include "platform/platform_facts.h"

namespace brevolin {
namespace {

constexpr std::uint32_t kMe = 1000;

PlatformFacts debian() {
  Roots r;
  r.etc = "/nonexistent";
  return read_platform_facts(r);
}

TEST(OsProcess, ControlGroups) {
  const PlatformFacts facts = debian();
  const std::string user = "/user.slice/user-1000.slice/user@1000.service";
  const std::string other = "/user.slice/user-1002.slice/user@1002.service";
  struct Case {
    std::string cgroup;
    bool os;
  } cases[] = {
      {"/init.scope", true},
      {"/system.slice/cron.service", true},
      {"/system.slice/docker-4f2e.scope", true},
      {user + "/init.scope", true},  // the user's service manager itself
      {user + "/session.slice/pipewire.service", true},
      {user + "/app.slice/xdg-desktop-portal.service", true},
      {user + "/app.slice/dbus.service", true},
      {user + "/app.slice/app-org.gnome.Terminal.slice/vte-spawn-0b1c.scope", false},
      {user + "/app.slice/app-gnome-firefox-4242.scope", false},
      {user + "/app.slice/app-gnome-org.gnome.Nautilus@4c1d.service",
       false},  // an app as a service
      {user + "/app.slice/app-org.gnome.Terminal.slice/app-gnome-org.gnome.Terminal-4242.scope",
       false},
      // Another person's manager runs what they asked of it: their units are theirs, a
      // `systemd-run --user --unit=x.service` job as much as their sound service.
      {other + "/app.slice/x.service", false},
      {other + "/session.slice/pipewire.service", false},
      {other + "/init.scope", true},  // their manager itself is the OS's program
      // A directory service's person's manager runs their units just the same.
      {"/user.slice/user-1868400002.slice/user@1868400002.service/session.slice/pipewire.service",
       false},
      // The system's reserve above UID_MAX: a dynamic user's manager is the OS's.
      {"/user.slice/user-61234.slice/user@61234.service/session.slice/pipewire.service", true},
      // A system account's manager (a display manager's greeter session) is the OS's.
      {"/user.slice/user-120.slice/user@120.service/session.slice/pipewire.service", true},
      {"/user.slice/user-1000.slice/session-2.scope", false},
      {"/user.slice/user-1000.slice/pipewire.service", false},  // not below a user's manager
      {"/user.slice/user-1000.slice/user@.service/x.service", false},
      {"/user.slice/user-1000.slice/user@1x.service/x.service", false},
      {"/", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_system_cgroup(c.cgroup, kMe, facts), c.os) << c.cgroup;
}

// The one rule of whose a process is: its account first (both uids the kernel weighs when the
// user signals it), then the OS's control groups and programs.
TEST(OsProcess, OneOwnerRule) {
  const PlatformFacts facts = debian();  // UID_MIN 1000, UID_MAX 60000, nobody 65534
  const std::string session = "/user.slice/user-1000.slice/session-2.scope";
  const std::string theirs = "/user.slice/user-1002.slice/session-3.scope";
  struct Case {
    const char* name;
    std::uint32_t uid;
    std::optional<std::uint32_t> real_uid;
    std::optional<std::string> cgroup;
    std::optional<std::string> path;
    Owner owner;
  } cases[] = {
      {"root", 0, {}, session, "/home/me/bin/tool", Owner::os},
      {"a system account", 999, {}, session, "/opt/db/postgres", Owner::os},
      {"nobody", 65534, {}, "/", std::nullopt, Owner::os},
      {"a systemd dynamic user above UID_MAX", 61234, {}, "/", std::nullopt, Owner::os},
      {"UID_MAX itself is a person", 60000, {}, theirs, std::nullopt, Owner::person},
      {"the first uid above UID_MAX", 60001, {}, "/", std::nullopt, Owner::os},
      {"the last uid of the system's reserve", 65535, {}, "/", std::nullopt, Owner::os},
      // Past the 16-bit reserve a directory service hands out people's uids.
      {"the first uid past the reserve", 65536, {}, theirs, std::nullopt, Owner::person},
      {"a directory service's person", 1'868'400'002, {}, theirs, std::nullopt, Owner::person},
      {"a directory service's person in a system service",
       1'868'400'002,
       {},
       "/system.slice/sssd.service",
       std::nullopt,
       Owner::os},
      {"another person", 1002, {}, theirs, std::nullopt, Owner::person},
      {"the user's java",
       kMe,
       {},
       session,
       "/usr/lib/jvm/java-17-openjdk-amd64/bin/java",
       Owner::user},
      {"the user's Chromium", kMe, {}, session, "/usr/lib/chromium/chromium", Owner::user},
      {"the user's python3", kMe, {}, session, "/usr/bin/python3", Owner::user},
      {"the loader", kMe, {}, session, "/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2", Owner::user},
      {"/usr/libexec", kMe, {}, session, "/usr/libexec/gnome-terminal-server", Owner::os},
      {"/usr/sbin", kMe, {}, session, "/usr/sbin/sshd", Owner::os},
      {"/sbin", kMe, {}, session, "/sbin/agetty", Owner::os},
      {"/usr/lib/systemd", kMe, {}, session, "/usr/lib/systemd/systemd", Owner::os},
      {"/lib/systemd", kMe, {}, session, "/lib/systemd/systemd-logind", Owner::os},
      {"system.slice", kMe, {}, "/system.slice/agent.service", "/opt/agent/agent", Owner::os},
      {"nothing read", kMe, {}, std::nullopt, std::nullopt, Owner::user},
      // Real and effective uid apart: the user's only when both are the user's.
      {"their real uid, the user's effective one", kMe, 1002, theirs, std::nullopt, Owner::person},
      {"the user's real uid, theirs effective", 1002, kMe, session, std::nullopt, Owner::person},
      {"the user's setuid-root helper", 0, kMe, session, std::nullopt, Owner::os},
      {"root's process acting as the user", kMe, 0, "/", std::nullopt, Owner::os},
      {"both the user's", kMe, kMe, session, "/home/me/bin/tool", Owner::user},
  };
  for (const Case& c : cases) {
    OwnerFacts p;
    p.uid = c.uid;
    p.real_uid = c.real_uid;
    if (c.cgroup) p.cgroup = *c.cgroup;
    if (c.path) p.path = *c.path;
    EXPECT_EQ(process_owner(p, kMe, facts), c.owner) << c.name;
  }
  // A directory service's large uid is the user's own, and another one's is that person's; root
  // is the OS's even for a program run as root.
  EXPECT_EQ(account_owner(1'868'400'001, 1'868'400'001, facts), Owner::user);
  EXPECT_EQ(account_owner(1'868'400'002, 1'868'400'001, facts), Owner::person);
  EXPECT_EQ(account_owner(65535, 1'868'400'001, facts), Owner::os);
  EXPECT_EQ(account_owner(0, 0, facts), Owner::os);
  // With no table, only the account tells the user's from anyone else's.
  EXPECT_EQ(account_owner(0, kMe, no_platform_facts()), Owner::person);
  EXPECT_EQ(account_owner(kMe, kMe, no_platform_facts()), Owner::user);
}

}  // namespace
}  // namespace brevolin
