#include "menubar/status_host.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/session_bus.h"

namespace brevolin {
namespace {

TEST(StatusHost, TraitsFromTheWatchersCommandLine) {
  constexpr StatusHostTraits kIndicator = {.draws_labels = true,
                                           .recolours_symbolic = true,
                                           .appends_items = true,
                                           .icons_by_name_only = true,
                                           .middle_click_activates = true,
                                           .places_items_concurrently = true};
  struct Case {
    const char* command;
    StatusHostTraits want;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"/usr/lib/x86_64-linux-gnu/xfce4/panel/wrapper-2.0 "
            "/usr/lib/x86_64-linux-gnu/xfce4/panel/plugins/"
            "libsystray.so 1 2097159 systray Status Tray Plugin",
            {false, false, true, false, false, true}},
           {"xfce4-panel", {false, false, true, false, false, true}},
           {"lxqt-panel", {false, false, false, true, true, false, false, true}},
           {"/usr/bin/plasmashell --no-respawn",
            {false, true, false, false, false, false, false, true}},
           // Plasma's watcher is a module of its daemon.
           {"kded5", {false, true, false, false, false, false, false, true}},
           {"/usr/bin/kded6", {false, true, false, false, false, false, false, true}},
           // gtk-sni-tray places each item when the thread that took it in is done.
           {"gtk-sni-tray-standalone --watcher",
            {.draws_labels = false,
            .appends_items = true,
            .shrinks_next_larger_picture = true,
            .places_items_concurrently = true}},
           {"/usr/bin/gnome-shell", {true, true, false}},
           // The indicator services append in the order they have read the items, load icons
           // only by name and pass the middle click.
           {"/usr/libexec/ayatana-indicator-application/ayatana-indicator-application-service",
            kIndicator},
           {"/usr/lib/x86_64-linux-gnu/indicator-application/indicator-application-service",
            kIndicator},
           // MATE's notification area shows a label in place of the picture, sorts by Id and
           // tells a click's place inside itself.
           {"/usr/lib/mate-panel/notification-area-applet",
            {.draws_labels = false,
            .label_hides_picture = true,
            .sorts_by_id = true,
            .mate = true,
            .activates_inside_applet = true}},
           {"some-other-bar --flag", {false, false, false}},
           {"", {false, false, false}},
       }) {
    EXPECT_EQ(status_host_traits(c.command), c.want) << c.command;
  }
}

TEST(StatusHost, PanelColourFollowsThePanelThenTheDesktop) {
  EXPECT_TRUE(panel_is_dark(true, std::nullopt, "Adwaita"));
  EXPECT_FALSE(panel_is_dark(false, true, "Adwaita-dark")) << "the panel's own setting wins";
  EXPECT_TRUE(panel_is_dark(std::nullopt, true, "Adwaita"));
  EXPECT_TRUE(panel_is_dark(std::nullopt, std::nullopt, "Greybird-Dark"));
  EXPECT_FALSE(panel_is_dark(std::nullopt, std::nullopt, "Adwaita"));
  EXPECT_FALSE(panel_is_dark(std::nullopt, false, ""));
}

// GTK_THEME outweighs the configured theme, its variant included, where the panel's own colour
// cannot be read.
TEST(StatusHost, GtkThemeOutweighsTheConfiguredTheme) {
  struct Case {
    const char* forced;
    const char* configured;
    const char* in_use;
    bool dark;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"Adwaita:dark", "Adwaita", "Adwaita:dark", true},
           {"Adwaita-dark", nullptr, "Adwaita-dark", true},
           {"Adwaita", "Adwaita-dark", "Adwaita", false},
           {"", "Greybird-dark", "Greybird-dark", true},
           {nullptr, "Adwaita", "Adwaita", false},
           {nullptr, nullptr, "", false},
       }) {
    const std::string in_use = gtk_theme_in_use(c.forced, c.configured);
    EXPECT_EQ(in_use, c.in_use) << (c.forced ? c.forced : "(unset)");
    EXPECT_EQ(panel_is_dark(std::nullopt, std::nullopt, in_use), c.dark) << in_use;
  }
  EXPECT_FALSE(panel_is_dark(false, std::nullopt, gtk_theme_in_use("Adwaita:dark", "Adwaita")))
      << "the panel's own colour still wins";
}

// Without an address or a user bus, GLib would start a bus of its own on the display.
TEST(StatusHost, NoSessionBusIsNeverStartedForUs) {
  auto keep = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  auto put_back = [](const char* name, const std::optional<std::string>& v) {
    if (v)
      setenv(name, v->c_str(), 1);
    else
      unsetenv(name);
  };
  auto address = keep("DBUS_SESSION_BUS_ADDRESS"), runtime = keep("XDG_RUNTIME_DIR");
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("brevolin-bus-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);

  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/tmp/x", 1);
  EXPECT_TRUE(keep_to_the_desktop_session_bus());
  EXPECT_EQ(keep("DBUS_SESSION_BUS_ADDRESS"), "unix:path=/tmp/x");

  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  EXPECT_FALSE(keep_to_the_desktop_session_bus());
  EXPECT_EQ(keep("DBUS_SESSION_BUS_ADDRESS"), "disabled:");
  EXPECT_FALSE(keep_to_the_desktop_session_bus()) << "and stays so";

  // The per-user bus of systemd is a socket named "bus" in the runtime folder.
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string path = (dir / "bus").string();
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  EXPECT_TRUE(keep_to_the_desktop_session_bus());
  EXPECT_EQ(keep("DBUS_SESSION_BUS_ADDRESS"), std::nullopt) << "GLib finds that bus itself";
  close(fd);

  put_back("DBUS_SESSION_BUS_ADDRESS", address);
  put_back("XDG_RUNTIME_DIR", runtime);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace brevolin
