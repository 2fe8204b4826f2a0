#include <gtest/gtest.h>

#include "platform/platform_facts.h"

namespace brevolin {
namespace {

TEST(OsProcess, ControlGroups) {
  Roots r;
  r.etc = "/nonexistent";
  const PlatformFacts facts = read_platform_facts(r);
  const std::string user = "/user.slice/user-1000.slice/user@1000.service";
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
      {"/user.slice/user-1000.slice/session-2.scope", false},
      {"/user.slice/user-1000.slice/pipewire.service", false},  // not below a user's manager
      {"/user.slice/user-1000.slice/user@.service/x.service", false},
      {"/", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_system_cgroup(c.cgroup, facts), c.os) << c.cgroup;
}

TEST(OsProcess, UsersGroupsAndFolders) {
  Roots r;
  r.etc = "/nonexistent";
  const PlatformFacts facts = read_platform_facts(r);
  const std::optional<std::string> session = "/user.slice/user-1000.slice/session-2.scope";
  struct Case {
    std::uint32_t uid;
    std::optional<std::string> cgroup;
    std::optional<std::string> path;
    bool os;
  } cases[] = {
      {0, session, "/home/me/bin/tool", true},   // root
      {999, session, "/opt/db/postgres", true},  // a system user
      {1000, session, "/usr/lib/jvm/java-17-openjdk-amd64/bin/java", false},
      {1000, session, "/usr/lib/chromium/chromium", false},
      {1000, session, "/usr/bin/python3", false},
      {1000, session, "/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2", false},
      {1000, session, "/usr/libexec/gnome-terminal-server", true},
      {1000, session, "/usr/sbin/sshd", true},
      {1000, session, "/sbin/agetty", true},
      {1000, session, "/usr/lib/systemd/systemd", true},
      {1000, session, "/lib/systemd/systemd-logind", true},
      {1000, "/system.slice/agent.service", "/opt/agent/agent", true},
      {1000, std::nullopt, std::nullopt, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_os_process(c.uid, c.cgroup, c.path, facts), c.os)
        << c.uid << " " << c.path.value_or("-");
  EXPECT_FALSE(is_os_process(0, std::nullopt, std::nullopt, no_platform_facts()));
}

}  // namespace
}  // namespace brevolin
