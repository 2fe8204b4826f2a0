// The program on its desktop host, under Xvfb with a bus of its own, where the test plays the
// status-bar host: it is the StatusNotifierWatcher the item registers with, reads the item's
// label, tooltip and icon, clicks it to toggle the popover and quits from its menu. It also plays
// the notification daemon, and reads what the user is told when no status bar is there.
#include <fcntl.h>
#include <gio/gio.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "../unit/support/private_bus.h"
#include "common/child_process.h"
#include "harness/process_tree.h"
#include "harness/x11/window_capture.h"
#include "harness/xvfb.h"
#include "util/unique_fd.h"

// Last: Xlib's names are macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace brevolin {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How long an awaited event may take: a bound that a sanitizer build still meets on a machine
// where other builds and test suites hold every core several times over. Every wait ends as soon
// as its event comes.
constexpr std::chrono::seconds kPatience(240);

const char* WATCHER_XML =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
    "<method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>"
    "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "<property name='ProtocolVersion' type='i' access='read'/>"
    "</interface></node>";

bool command_exists(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

std::string capture(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

std::string read_file(const fs::path& path) {
  std::string out;
  if (FILE* f = std::fopen(path.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

// The watcher: records every item that registers, by bus name.
struct Watcher {
  std::vector<std::string> items;
  static void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                      const gchar* method, GVariant* params, GDBusMethodInvocation* inv,
                      gpointer self) {
    const char* arg = nullptr;
    g_variant_get(params, "(&s)", &arg);
    if (std::string(method) == "RegisterStatusNotifierItem")
      static_cast<Watcher*>(self)->items.push_back(arg[0] == '/' ? sender : arg);
    g_dbus_method_invocation_return_value(inv, nullptr);
  }
  static GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* name, GError**, gpointer self) {
    std::string n = name;
    if (n == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
    if (n == "ProtocolVersion") return g_variant_new_int32(0);
    std::vector<const char*> listed;
    for (const std::string& item : static_cast<Watcher*>(self)->items)
      listed.push_back(item.c_str());
    return g_variant_new_strv(listed.data(), static_cast<gssize>(listed.size()));
  }
};

// A notification daemon: records the title and body of every notification.
const char* NOTIFICATIONS_XML =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/>"
    "<arg type='i' direction='in'/><arg type='u' direction='out'/></method>"
    "</interface></node>";

struct NotificationDaemon {
  std::vector<std::pair<std::string, std::string>> shown;
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                      GVariant* params, GDBusMethodInvocation* inv, gpointer self) {
    const char *title = nullptr, *body = nullptr;
    g_variant_get(params, "(&su&s&s&sasa{sv}i)", nullptr, nullptr, nullptr, &title, &body, nullptr,
                  nullptr, nullptr);
    static_cast<NotificationDaemon*>(self)->shown.emplace_back(title, body);
    g_dbus_method_invocation_return_value(inv, g_variant_new("(u)", 1u));
  }
};

// Counts the calls that ask a running copy to open its window as they cross the bus: a monitor
// sees each whether or not anyone answers it.
class ReopenCalls {
 public:
  explicit ReopenCalls(const std::string& address) {
    conn_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (!conn_) return;
    g_dbus_connection_add_filter(conn_, on_message, this, nullptr);
    const char* rules[] = {"type='method_call',member='Reopen'", nullptr};
    GVariant* r = g_dbus_connection_call_sync(
        conn_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.Monitoring",
        "BecomeMonitor", g_variant_new("(^asu)", rules, 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
        nullptr, nullptr);
    if (r) g_variant_unref(r);
    watching_ = r != nullptr;
  }
  ~ReopenCalls() {
    if (!conn_) return;
    g_dbus_connection_close_sync(conn_, nullptr, nullptr);
    g_object_unref(conn_);
  }
  ReopenCalls(const ReopenCalls&) = delete;
  ReopenCalls& operator=(const ReopenCalls&) = delete;

  bool watching() const { return watching_; }
  // Until `count` calls in all have crossed the bus, or the time is up.
  bool wait_for(int count, std::chrono::seconds limit) const {
    for (auto end = Clock::now() + limit; seen_ < count; g_usleep(5000))
      if (Clock::now() > end) return false;
    return true;
  }

 private:
  // On the connection's own thread. A monitor must send nothing, so no call it sees goes on to
  // be answered as one made to it.
  static GDBusMessage* on_message(GDBusConnection*, GDBusMessage* message, gboolean incoming,
                                  gpointer self) {
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL)
      return message;
    if (g_strcmp0(g_dbus_message_get_member(message), "Reopen") == 0)
      ++static_cast<ReopenCalls*>(self)->seen_;
    g_object_unref(message);
    return nullptr;
  }

  GDBusConnection* conn_ = nullptr;
  bool watching_ = false;
  std::atomic<int> seen_{0};
};

// How the program is started.
struct Launch {
  bool bus = true;     // with the test's session bus, else with none at all
  bool login = false;  // as the autostart entry starts it
};

class DesktopHostTest : public ::testing::Test {
 protected:
  // Whether a status bar is there from the start: the test plays the watcher the items
  // register with.
  virtual bool status_bar_at_start() const { return true; }

  void SetUp() override {
    if (!command_exists("Xvfb") || !command_exists("dbus-daemon") || !command_exists("xwininfo"))
      GTEST_SKIP() << "needs Xvfb, dbus-daemon and xwininfo (scripts/deps.sh --test)";
    // xdotool, when present, moves the focus away from the popover.
    ASSERT_FALSE(bus_.address().empty());
    ASSERT_FALSE(x_.display().empty());
    home_ = fs::temp_directory_path() / ("brevolin-desktop-" + std::to_string(getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_ / "run");
    chmod((home_ / "run").c_str(), 0700);

    conn_ = g_dbus_connection_new_for_address_sync(
        bus_.address().c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    ASSERT_NE(conn_, nullptr);
    if (status_bar_at_start()) serve_status_bar();
  }

  // Serves the first interface of `xml` at `path` under the bus name `name`, calling into `self`.
  void serve(const char* xml, const GDBusInterfaceVTable* vtable, void* self, const char* path,
             const char* name) {
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
    infos_.push_back(info);
    objects_.push_back(g_dbus_connection_register_object(conn_, path, info->interfaces[0], vtable,
                                                         self, nullptr, nullptr));
    GVariant* r = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                       "RequestName", g_variant_new("(su)", name, 4u));
    ASSERT_NE(r, nullptr);
    g_variant_unref(r);
  }
  void serve_status_bar() {
    static const GDBusInterfaceVTable vtable = {Watcher::on_call, Watcher::on_get, nullptr, {}};
    serve(WATCHER_XML, &vtable, &watcher_, "/StatusNotifierWatcher",
          "org.kde.StatusNotifierWatcher");
  }
  void serve_notifications() {
    static const GDBusInterfaceVTable vtable = {NotificationDaemon::on_call, nullptr, nullptr, {}};
    serve(NOTIFICATIONS_XML, &vtable, &daemon_, "/org/freedesktop/Notifications",
          "org.freedesktop.Notifications");
  }

  void TearDown() override {
    // The program and its web processes, which would otherwise go on writing into the home.
    for (pid_t group : launched_) EXPECT_TRUE(testing::end_process_group(group));
    // The program's calls still queued on the main context, which outlives the fixture, must
    // not reach the objects they name: these are unregistered, and the calls run out before
    // the objects go.
    for (unsigned id : objects_) g_dbus_connection_unregister_object(conn_, id);
    if (conn_) g_dbus_connection_close_sync(conn_, nullptr, nullptr);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (conn_) g_object_unref(conn_);
    for (GDBusNodeInfo* info : infos_) g_dbus_node_info_unref(info);
    if (HasFailure()) {
      std::fprintf(stderr, "%s", read_file(home_ / "brevolin.log").c_str());
      if (!x_.reachable()) std::fprintf(stderr, "The test's X server is gone or its socket is.\n");
    }
    if (!home_.empty()) fs::remove_all(home_);
  }

  // The test's folders and display, and its bus unless there is to be none at all.
  std::vector<std::string> environment(bool with_bus = true) const {
    std::vector<std::string> set = {"HOME=" + home_.string(),
                                    "XDG_RUNTIME_DIR=" + (home_ / "run").string(),
                                    "DISPLAY=" + x_.display(), "NO_AT_BRIDGE=1", "GDK_BACKEND=x11",
                                    // Xvfb has no graphics card, whatever the machine has.
                                    "LIBGL_ALWAYS_SOFTWARE=1"};
    std::vector<std::string> unset = {"WAYLAND_DISPLAY", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                      "XDG_CACHE_HOME"};
    if (with_bus)
      set.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_.address());
    else
      unset.push_back("DBUS_SESSION_BUS_ADDRESS");
    return testing::environment_with(set, unset);
  }

  // A second launch while the first runs: it hands over to the first and leaves.
  std::optional<int> launch_again(bool with_bus = true) {
    const pid_t pid = testing::spawn_process(
        {BREVOLIN_BINARY},
        {.env = environment(with_bus), .output = (home_ / "again.log").string()});
    const auto status = testing::wait_bounded(pid, kPatience);
    if (!status) return std::nullopt;
    return WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
  }

  // A second start while what owns the program's name on the bus takes its call and never
  // answers: it gives up within its wait (25 s, and what its own start adds on a busy machine),
  // says so in one sentence and ends with 1. Others started meanwhile end at once on an exit
  // signal that comes while their call waits.
  void expect_a_second_start_to_give_up() {
    // What this process ignores, its children would: a shell starts a background job with
    // SIGINT ignored, and a user's terminal does not.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
    const ReopenCalls calls(bus_.address());
    ASSERT_TRUE(calls.watching());
    const auto started = Clock::now();
    const pid_t timed = testing::spawn_process(
        {BREVOLIN_BINARY}, {.env = environment(), .output = (home_ / "again.log").string()});
    ASSERT_TRUE(calls.wait_for(1, kPatience));
    int reached = 1;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
      SCOPED_TRACE(strsignal(sig));
      const pid_t again = testing::spawn_process(
          {BREVOLIN_BINARY}, {.env = environment(), .output = (home_ / "signalled.log").string()});
      if (!calls.wait_for(++reached, kPatience)) {
        ADD_FAILURE() << "its call never came";
        testing::wait_bounded(again, std::chrono::seconds(0));
        continue;
      }
      const auto signalled = Clock::now();
      kill(again, sig);
      // Gone in milliseconds; a signal held until the wait ends would take most of its 25 s.
      const auto status = testing::wait_bounded(again, std::chrono::seconds(15));
      if (!status) {
        ADD_FAILURE() << "the signal did not end it";
        continue;
      }
      EXPECT_LT(Clock::now() - signalled, std::chrono::seconds(5));
      EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == sig) << *status;
    }
    EXPECT_EQ(read_file(home_ / "signalled.log"), "");
    const auto status = testing::wait_bounded(timed, std::chrono::seconds(60));
    ASSERT_TRUE(status) << "still waiting after 60 s";
    // One wait of 25 s and its own start on a busy machine: far below a wait at each way (the
    // bus's and the reopen socket's, 50 s and its start).
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(45));
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
    EXPECT_EQ(read_file(home_ / "again.log"),
              "Brevolin is already running, but it didn't answer, so its window can't be opened "
              "from here.\n");
  }

  // The program's output goes to brevolin.log, shown when the test fails.
  void start(const std::string& config_json = "", Launch launch = {}) {
    if (!config_json.empty()) {
      fs::path dir = home_ / ".local/share/app.brevolin.desktop";
      fs::create_directories(dir);
      FILE* f = std::fopen((dir / "config.json").c_str(), "w");
      std::fputs(config_json.c_str(), f);
      std::fclose(f);
    }
    std::vector<std::string> argv = {BREVOLIN_BINARY};
    if (launch.login) argv.push_back("--login");
    // In the home, as a launcher or a terminal starts it.
    pid_ = testing::spawn_process(argv, {.env = environment(launch.bus),
                                         .output = (home_ / "brevolin.log").string(),
                                         .cwd = home_.string(),
                                         .own_group = true});
    launched_.push_back(pid_);
  }

  // Runs the test's main context until `done` or the time is up.
  bool spin_until(const std::function<bool()>& done, std::chrono::seconds limit) {
    auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      if (done()) return true;
      g_usleep(50 * 1000);
    }
    return false;
  }

  // A key pressed in the window `id` (X11 id, as xwininfo prints it), with the focus given to it.
  void press_in(const std::string& id, const char* key) {
    std::system(("DISPLAY=" + x_.display() + " xdotool windowfocus --sync " + id +
                 " key --clearmodifiers " + key)
                    .c_str());
  }

  // The program answers on its main thread, which may wait seconds for a sample being taken
  // under a sanitizer on a busy machine.
  GVariant* call(const std::string& dest, const char* path, const char* iface, const char* method,
                 GVariant* args) {
    return g_dbus_connection_call_sync(
        conn_, dest.c_str(), path, iface, method, args, nullptr, G_DBUS_CALL_FLAGS_NONE,
        static_cast<int>(std::chrono::milliseconds(kPatience).count()), nullptr, nullptr);
  }

  GVariant* property(const std::string& item, const char* name) {
    GVariant* r = call(item, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                       g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
    if (!r) return nullptr;
    GVariant* v = nullptr;
    g_variant_get(r, "(v)", &v);
    g_variant_unref(r);
    return v;
  }

  std::string string_property(const std::string& item, const char* name) {
    GVariant* v = property(item, name);
    std::string s = v ? g_variant_get_string(v, nullptr) : "";
    if (v) g_variant_unref(v);
    return s;
  }

  std::string tooltip_title(const std::string& item) {
    GVariant* v = property(item, "ToolTip");
    if (!v) return "";
    const char* title = nullptr;
    g_variant_get_child(v, 2, "&s", &title);
    std::string s = title;
    g_variant_unref(v);
    return s;
  }

  // The X window of a given size among the top-level windows (the popover is 380 × 640, the
  // main window 1240 × 820).
  std::optional<std::string> window_id(const std::string& size) {
    std::string tree = capture("DISPLAY=" + x_.display() + " xwininfo -root -children 2>/dev/null");
    std::size_t at = tree.find(size);
    if (at == std::string::npos) return std::nullopt;
    std::size_t line = tree.rfind('\n', at);
    std::string id = tree.substr(line + 1, at - line - 1);
    id = id.substr(id.find("0x"));
    return id.substr(0, id.find(' '));
  }

  std::optional<bool> mapped(const std::string& size) {
    auto id = window_id(size);
    if (!id) return std::nullopt;
    return capture("DISPLAY=" + x_.display() + " xwininfo -id " + *id).find("IsViewable") !=
           std::string::npos;
  }
  std::optional<bool> popover_mapped() { return mapped("380x640"); }

  // The window that holds the input focus, named as xwininfo names it ("0x…").
  std::string focused_window() {
    const std::string out =
        capture("DISPLAY=" + x_.display() + " xdotool getwindowfocus 2>/dev/null");
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%lx", std::strtoul(out.c_str(), nullptr, 10));
    return hex;
  }

  // The registered items whose owner on the bus is the process `pid`: a launch's own, not those
  // an earlier launch left in the list.
  std::vector<std::string> items_of(pid_t pid) {
    std::vector<std::string> out;
    for (const std::string& item : watcher_.items) {
      GVariant* r = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "GetConnectionUnixProcessID", g_variant_new("(s)", item.c_str()));
      if (!r) continue;
      guint32 owner = 0;
      g_variant_get(r, "(u)", &owner);
      g_variant_unref(r);
      if (static_cast<pid_t>(owner) == pid) out.push_back(item);
    }
    return out;
  }

  bool activate(const std::string& item) {
    GVariant* r = call(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                       g_variant_new("(ii)", 800, 5));
    if (r) g_variant_unref(r);
    return r != nullptr;
  }

  // The dbusmenu id of the item labelled `label`, searched depth first.
  static std::optional<int> menu_id(GVariant* node, const std::string& label) {
    gint32 id = 0;
    GVariant* props = nullptr;
    GVariant* children = nullptr;
    g_variant_get(node, "(i@a{sv}@av)", &id, &props, &children);
    std::optional<int> found;
    const char* l = nullptr;
    if (g_variant_lookup(props, "label", "&s", &l) && label == l) found = id;
    for (gsize i = 0; !found && i < g_variant_n_children(children); ++i) {
      GVariant* boxed = g_variant_get_child_value(children, i);
      GVariant* child = g_variant_get_variant(boxed);
      found = menu_id(child, label);
      g_variant_unref(child);
      g_variant_unref(boxed);
    }
    g_variant_unref(props);
    g_variant_unref(children);
    return found;
  }

  // Chooses the entry labelled `label` in the item's menu, as a host does.
  bool choose_in_menu(const std::string& item, const std::string& label) {
    GVariant* layout = call(item, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                            g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
    if (!layout) return false;
    GVariant* root = g_variant_get_child_value(layout, 1);
    auto id = menu_id(root, label);
    g_variant_unref(root);
    g_variant_unref(layout);
    if (!id) return false;
    GVariant* r = call(item, "/MenuBar", "com.canonical.dbusmenu", "Event",
                       g_variant_new("(isvu)", *id, "clicked", g_variant_new_string(""), 0u));
    if (r) g_variant_unref(r);
    return r != nullptr;
  }

  std::optional<int> wait_exit(std::chrono::seconds limit) {
    auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      g_usleep(50 * 1000);
    }
    return std::nullopt;
  }

  testing::PrivateBus bus_;
  testing::Xvfb x_;
  fs::path home_;
  GDBusConnection* conn_ = nullptr;
  std::vector<GDBusNodeInfo*> infos_;
  std::vector<unsigned> objects_;
  Watcher watcher_;
  NotificationDaemon daemon_;
  pid_t pid_ = -1;
  std::vector<pid_t> launched_;  // each start's process group
};

TEST_F(DesktopHostTest, StatusItemTogglesThePopoverAndQuitsFromItsMenu) {
  start();
  ASSERT_TRUE(spin_until([&] { return !watcher_.items.empty(); }, kPatience))
      << "the status-bar item never registered";
  const std::string item = watcher_.items.front();

  // The first tick fills in the readouts of the default settings and the verdict's tooltip.
  ASSERT_TRUE(spin_until(
      [&] { return string_property(item, "XAyatanaLabel").rfind("CPU ", 0) == 0; }, kPatience));
  EXPECT_NE(string_property(item, "XAyatanaLabel").find("%  RAM "), std::string::npos);
  EXPECT_EQ(tooltip_title(item).rfind("Brevolin \u2014 ", 0), 0u) << tooltip_title(item);

  GVariant* pixmaps = property(item, "IconPixmap");
  ASSERT_NE(pixmaps, nullptr);
  ASSERT_EQ(g_variant_n_children(pixmaps), 1u);
  gint32 w = 0, h = 0;
  GVariant* bytes = nullptr;
  g_variant_get_child(pixmaps, 0, "(ii@ay)", &w, &h, &bytes);
  gsize n = 0;
  auto* argb = static_cast<const guint8*>(g_variant_get_fixed_array(bytes, &n, 1));
  EXPECT_EQ(w, 44);
  EXPECT_EQ(h, 44);
  ASSERT_EQ(n, 44u * 44u * 4u);
  EXPECT_EQ(argb[(8 * 44 + 8) * 4], 255);  // a dot, alpha first
  EXPECT_EQ(argb[(14 * 44 + 14) * 4], 0);  // between the dots
  g_variant_unref(bytes);
  g_variant_unref(pixmaps);

  // A left click shows the popover under the pointer; it hides when it loses the focus.
  ASSERT_TRUE(activate(item));
  EXPECT_TRUE(spin_until([&] { return popover_mapped() == true; }, kPatience));
  if (command_exists("xdotool")) {
    auto main_window = window_id("1240x820");  // shown at start with the welcome page
    ASSERT_TRUE(main_window);
    // The popover takes the focus after it is mapped: moved away before that, the focus would
    // come back to it.
    ASSERT_TRUE(spin_until([&] { return focused_window() == window_id("380x640"); }, kPatience))
        << focused_window();
    std::system(("DISPLAY=" + x_.display() + " xdotool windowfocus " + *main_window).c_str());
    EXPECT_TRUE(spin_until([&] { return popover_mapped() == false; }, kPatience));
    g_usleep(500 * 1000);  // past the moment in which a click only confirms the close
    ASSERT_TRUE(activate(item));
    EXPECT_TRUE(spin_until([&] { return popover_mapped() == true; }, kPatience));
  }
  // A second click hides it.
  ASSERT_TRUE(activate(item));
  EXPECT_TRUE(spin_until([&] { return popover_mapped() == false; }, kPatience));

  EXPECT_EQ(launch_again(), 0);

  GVariant* layout = call(item, "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                          g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  ASSERT_NE(layout, nullptr);
  GVariant* root = g_variant_get_child_value(layout, 1);
  auto quit = menu_id(root, "Quit Brevolin");
  g_variant_unref(root);
  g_variant_unref(layout);
  ASSERT_TRUE(quit);
  GVariant* r = call(item, "/MenuBar", "com.canonical.dbusmenu", "Event",
                     g_variant_new("(isvu)", *quit, "clicked", g_variant_new_string(""), 0u));
  if (r) g_variant_unref(r);
  EXPECT_EQ(wait_exit(kPatience), 0);
  EXPECT_TRUE(fs::exists(home_ / ".local/share/app.brevolin.desktop/history.json"));
}

}  // namespace
}  // namespace brevolin

namespace brevolin {
namespace {

TEST_F(DesktopHostTest, SeparateReadoutsGetItemsOfTheirOwnThatAlsoOpenThePopover) {
  start(
      R"({"onboarded": true, "menuBarSeparate": true, "menuBar": ["cpu", "memory"], "menuBarStyle": "both"})");
  // The main item, then the readouts last first, each remembered by its place from the right.
  ASSERT_TRUE(spin_until([&] { return watcher_.items.size() >= 3; }, kPatience));
  std::string cpu;
  for (const auto& item : watcher_.items)
    if (string_property(item, "Id") == "brevolin-readout-2") cpu = item;
  ASSERT_FALSE(cpu.empty());
  // The test is a host Brevolin does not know, so it gets the readings drawn into pictures:
  // squares of the sizes panels use, and the reading in the tooltip and the name.
  ASSERT_TRUE(spin_until([&] { return tooltip_title(cpu).rfind("CPU ", 0) == 0; }, kPatience));
  EXPECT_EQ(string_property(cpu, "Title").rfind("CPU ", 0), 0u);
  EXPECT_EQ(string_property(cpu, "XAyatanaLabel"), "");
  ASSERT_TRUE(spin_until(
      [&] {
        GVariant* pixmaps = property(cpu, "IconPixmap");
        bool squares = pixmaps && g_variant_n_children(pixmaps) >= 2;
        for (gsize i = 0; squares && i < g_variant_n_children(pixmaps); ++i) {
          gint32 w = 0, h = 0;
          g_variant_get_child(pixmaps, i, "(ii@ay)", &w, &h, nullptr);
          squares = w == h && w >= 16;
        }
        if (pixmaps) g_variant_unref(pixmaps);
        return squares;
      },
      kPatience));
  ASSERT_TRUE(activate(cpu));
  EXPECT_TRUE(spin_until([&] { return popover_mapped() == true; }, kPatience));
}

TEST_F(DesktopHostTest, ThePopoversQuitButtonQuits) {
  if (!command_exists("xdotool")) GTEST_SKIP() << "needs xdotool";
  start(R"({"onboarded": true})");
  ASSERT_TRUE(spin_until([&] { return !watcher_.items.empty(); }, kPatience));
  ASSERT_TRUE(activate(watcher_.items.front()));
  ASSERT_TRUE(spin_until([&] { return popover_mapped() == true; }, kPatience));
  const std::string id = *window_id("380x640");
  // The power button at the right end of the footer (14 px in, 30 px square, 10 px above the
  // bottom). Until the first frame the popover shows only a line of text, where a click does
  // nothing, so it is clicked until the program ends.
  std::optional<int> code;
  for (int attempt = 0; attempt < 45 && !code; ++attempt) {
    std::system(
        ("DISPLAY=" + x_.display() + " xdotool mousemove --window " + id + " 351 615 click 1")
            .c_str());
    code = wait_exit(std::chrono::seconds(2));
  }
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(fs::exists(home_ / ".local/share/app.brevolin.desktop/history.json"));
}

TEST_F(DesktopHostTest, ControlQInTheMainWindowQuits) {
  if (!command_exists("xdotool")) GTEST_SKIP() << "needs xdotool";
  start();
  ASSERT_TRUE(
      spin_until([&] { return !watcher_.items.empty() && window_id("1240x820"); }, kPatience));
  std::string id = *window_id("1240x820");
  // Ctrl stands for Command: the app menu's "Quit Brevolin" shortcut.
  press_in(id, "ctrl+q");
  EXPECT_EQ(wait_exit(kPatience), 0);
  EXPECT_TRUE(fs::exists(home_ / ".local/share/app.brevolin.desktop/history.json"));
}

// Started in the home, the program does not leave its web processes working there, where a
// crash of one would leave a core file of gigabytes; and a quit closes the pages first, so the
// processes end by themselves instead of being cut off in the middle of a frame.
TEST_F(DesktopHostTest, AQuitLetsTheWebProcessesEndOnTheirOwnAwayFromTheHome) {
  // Those that outlive the program come to this process, which then sees how they ended.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  start(R"({"onboarded": true})");
  std::vector<pid_t> web;
  ASSERT_TRUE(spin_until(
      [&] {
        return !watcher_.items.empty() && window_id("1240x820") &&
               !(web = testing::descendants(pid_, "WebKitWebProces")).empty();
      },
      kPatience));
  for (pid_t pid : web) {
    std::error_code ec;
    const fs::path cwd = fs::read_symlink("/proc/" + std::to_string(pid) + "/cwd", ec);
    EXPECT_EQ(cwd, fs::path("/")) << "web process " << pid << " works in " << cwd;
  }
  ASSERT_TRUE(choose_in_menu(watcher_.items.front(), "Quit Brevolin"));
  EXPECT_EQ(wait_exit(kPatience), 0);
  for (pid_t pid : web) {
    // Gone already (the program saw it end) or ended here, by itself.
    const std::optional<int> status = testing::reap(pid, std::chrono::seconds(20));
    if (status)
      EXPECT_TRUE(WIFEXITED(*status))
          << "web process " << pid << " ended by signal " << WTERMSIG(*status);
    else
      EXPECT_NE(kill(pid, 0), 0) << "web process " << pid << " still runs";
  }
  for (const auto& e : fs::directory_iterator(home_))
    EXPECT_FALSE(e.path().filename().string().starts_with("core")) << e.path();
}

// With GL in software, WebKit's compositor would redraw the whole window in Mesa's rasteriser for
// every figure that changes; the pages paint without it, so that rasteriser never starts.
TEST_F(DesktopHostTest, UnderSoftwareGlThePagesPaintWithoutTheCompositor) {
  start(R"({"onboarded": true})");
  ASSERT_TRUE(spin_until(
      [&] {
        return window_id("1240x820") && !testing::descendants(pid_, "WebKitWebProces").empty();
      },
      kPatience));
  const auto rasterisers = [&] {
    for (pid_t pid : testing::descendants(pid_, "WebKitWebProces")) {
      std::error_code ec;
      for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec))
        if (read_file(task.path() / "comm").starts_with("llvmpipe")) return true;
    }
    return false;
  };
  // Long enough for the page to load and draw a few frames.
  EXPECT_FALSE(spin_until(rasterisers, std::chrono::seconds(10)))
      << "a web process runs Mesa's rasteriser threads";
}

// A window manager that keeps focus from being stolen, and what the user last did in our main
// window before going to another program's.
struct FocusCase {
  const char* name;
  std::vector<std::string> wm;
  const char* before;    // xdotool's arguments, %w standing for our window; empty: nothing
  bool popover = false;  // a click on the icon instead, which brings up the popover
};

void PrintTo(const FocusCase& c, std::ostream* out) { *out << c.name; }

class DesktopHostFocusTest : public DesktopHostTest,
                             public ::testing::WithParamInterface<FocusCase> {};

// The focus goes to the main window brought up from the status bar's menu, or to the popover
// its icon brings up, while another program's window has it. Metacity weighs an activation by its
// time against the user's last input, which a GTK program reports: the time of our own last input,
// older than what the user did in the other program since, must not be what the request carries.
TEST_P(DesktopHostFocusTest, TheStatusBarBringsOurWindowToTheFront) {
  const FocusCase& c = GetParam();
  for (const char* tool : {c.wm[0].c_str(), "xdotool", "zenity", "xprop"})
    if (!command_exists(tool)) GTEST_SKIP() << "needs " << tool << " (scripts/deps.sh --test)";
  std::vector<std::string> env = environment();
  env.push_back("GSETTINGS_BACKEND=memory");
  const pid_t wm =
      testing::spawn_process(c.wm, {.env = env, .output = (home_ / "wm.log").string()});
  start(R"({"onboarded": true})");
  const auto shown_main = [&] {
    return capture("DISPLAY=" + x_.display() +
                   " sh -c 'for w in $(xdotool search --onlyvisible --name \"^Brevolin$\" "
                   "2>/dev/null); do xprop -id $w WM_WINDOW_ROLE | grep -q main-window && "
                   "printf %d $w; done'");
  };
  const auto focused = [&] {
    return std::to_string(std::strtoul(
        capture("DISPLAY=" + x_.display() + " xdotool getwindowfocus 2>/dev/null").c_str(), nullptr,
        10));
  };
  const auto xdotool = [&](const std::string& args) {
    std::system(("DISPLAY=" + x_.display() + " xdotool " + args).c_str());
  };
  std::string main_window;
  ASSERT_TRUE(spin_until(
      [&] { return !watcher_.items.empty() && !(main_window = shown_main()).empty(); }, kPatience));
  ASSERT_TRUE(spin_until([&] { return focused() == main_window; }, kPatience));
  if (std::string before = c.before; !before.empty()) {
    if (const auto at = before.find("%w"); at != std::string::npos)
      before.replace(at, 2, main_window);
    xdotool(before);
  }
  const pid_t other =
      testing::spawn_process({"zenity", "--info", "--text", "Another program"},
                             {.env = env, .output = (home_ / "other.log").string()});
  ASSERT_TRUE(spin_until([&] { return focused() != main_window && focused() != "0"; }, kPatience));
  const std::string other_window = focused();
  // Some activity of the user's in the other program: the window manager now dates its focus.
  xdotool("mousemove --window " + other_window + " 5 5 click 1");
  g_usleep(300 * 1000);
  std::string want = main_window;
  if (c.popover) {
    ASSERT_TRUE(activate(watcher_.items.front()));
    ASSERT_TRUE(spin_until([&] { return popover_mapped() == true; }, kPatience));
    want = std::to_string(std::stoul(*window_id("380x640"), nullptr, 16));
  } else {
    ASSERT_TRUE(choose_in_menu(watcher_.items.front(), "Preferences\u2026"));
  }
  EXPECT_TRUE(spin_until([&] { return focused() == want; }, kPatience))
      << "the focus stays on " << focused();
  testing::stop_process(other, SIGTERM, std::chrono::seconds(3));
  testing::stop_process(wm, SIGTERM, std::chrono::seconds(3));
}

// On the menu bar right of its menus a click does nothing; a lone Shift likewise.
constexpr const char* kClickInOurWindow = "mousemove --window %w 1200 8 click 1";
constexpr const char* kKeyInOurWindow = "key shift";
const std::vector<std::string> kOpenbox = {"openbox", "--sm-disable"};
const std::vector<std::string> kMetacity = {"metacity", "--replace", "--no-composite"};

INSTANTIATE_TEST_SUITE_P(
    , DesktopHostFocusTest,
    ::testing::Values(FocusCase{"OpenboxNoInputInOurWindow", kOpenbox, ""},
                      FocusCase{"OpenboxAClickInOurWindow", kOpenbox, kClickInOurWindow},
                      FocusCase{"MetacityNoInputInOurWindow", kMetacity, ""},
                      FocusCase{"MetacityAClickInOurWindow", kMetacity, kClickInOurWindow},
                      FocusCase{"MetacityAKeyInOurWindow", kMetacity, kKeyInOurWindow},
                      FocusCase{"MetacityPopoverAfterAClickInOurWindow", kMetacity,
                                kClickInOurWindow, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A running copy held up for a while (a loaded machine) still gets a second start's request.
TEST_F(DesktopHostTest, ASecondStartWaitsForABusyFirstToOpenItsWindow) {
  if (!command_exists("xdotool")) GTEST_SKIP() << "needs xdotool";
  start(R"({"onboarded": true})");
  ASSERT_TRUE(spin_until([&] { return mapped("1240x820") == true; }, kPatience));
  const std::string id = *window_id("1240x820");
  press_in(id, "ctrl+w");
  ASSERT_TRUE(spin_until([&] { return mapped("1240x820") == false; }, kPatience));
  kill(pid_, SIGSTOP);
  const pid_t again = testing::spawn_process({BREVOLIN_BINARY}, {.env = environment()});
  g_usleep(8 * G_USEC_PER_SEC);
  kill(pid_, SIGCONT);
  const auto status = testing::wait_bounded(again, kPatience);
  ASSERT_TRUE(status && WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_TRUE(spin_until([&] { return mapped("1240x820") == true; }, kPatience));
}

// A running copy stopped from its terminal (Ctrl+Z) takes a second start's call and never
// answers.
TEST_F(DesktopHostTest, ASecondStartBesideAStoppedCopyGivesUp) {
  start(R"({"onboarded": true})");
  ASSERT_TRUE(spin_until([&] { return !watcher_.items.empty(); }, kPatience))
      << "the status-bar item never registered";
  kill(pid_, SIGSTOP);
  expect_a_second_start_to_give_up();
}

// So does a stand-in that holds the instance lock and the program's name on the bus: its call
// waits on this test's main context, which nothing runs meanwhile.
TEST_F(DesktopHostTest, ASecondStartBesideAStandInThatNeverAnswersGivesUp) {
  const fs::path runtime = home_ / "run/app.brevolin.desktop";
  fs::create_directories(runtime);
  chmod(runtime.c_str(), 0700);
  const UniqueFd lock(
      open((runtime / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_EQ(flock(lock.get(), LOCK_EX | LOCK_NB), 0);
  static const GDBusInterfaceVTable vtable = {
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
         GDBusMethodInvocation* call, gpointer) {
        g_dbus_method_invocation_return_dbus_error(call, "app.brevolin.Test.Late", "too late");
      },
      nullptr,
      nullptr,
      {}};
  serve(
      "<node><interface name='app.brevolin.desktop.Instance'><method name='Reopen'/>"
      "</interface></node>",
      &vtable, nullptr, "/app/brevolin/desktop", "app.brevolin.desktop");
  expect_a_second_start_to_give_up();
}

}  // namespace
}  // namespace brevolin

namespace brevolin {
namespace {

// The stored text size, or "" while the file has none.
std::string stored_text_size(const fs::path& config) {
  const std::string text = read_file(config);
  const std::string key = "\"textSize\": \"";
  const auto at = text.find(key);
  if (at == std::string::npos) return "";
  const auto end = text.find('"', at + key.size());
  return end == std::string::npos ? "" : text.substr(at + key.size(), end - at - key.size());
}

TEST_F(DesktopHostTest, AShortcutTheMenuTakesActsOnce) {
  if (!command_exists("xdotool")) GTEST_SKIP() << "needs xdotool";
  start(R"({"onboarded": true, "textSize": "100"})");
  ASSERT_TRUE(
      spin_until([&] { return !watcher_.items.empty() && window_id("1240x820"); }, kPatience));
  const fs::path config = home_ / ".local/share/app.brevolin.desktop/config.json";
  const std::string id = *window_id("1240x820");
  // A key pressed before the page has its settings and listens to the menu does nothing.
  // "Automatic Text Size" tells when it does: it is the one shortcut that changes nothing when it
  // arrives twice, so it alone may be pressed again until it takes effect. A size shortcut
  // pressed again after a slow save would step twice.
  bool listening = false;
  for (int attempt = 0; attempt < 60 && !listening; ++attempt) {
    press_in(id, "ctrl+0");
    listening =
        spin_until([&] { return stored_text_size(config) == "auto"; }, std::chrono::seconds(2));
  }
  ASSERT_TRUE(listening) << read_file(config);
  // Each size key goes from the menu to the page, which saves the next step (automatic is 130
  // here); the page's own handler of the key must not step it a second time.
  struct Step {
    const char* key;
    const char* size;
  };
  for (const Step step : {Step{"ctrl+minus", "115"}, Step{"ctrl+equal", "130"}}) {
    const std::string before = stored_text_size(config);
    press_in(id, step.key);
    ASSERT_TRUE(spin_until([&] { return stored_text_size(config) != before; }, kPatience))
        << step.key;
    EXPECT_EQ(stored_text_size(config), step.size) << step.key;
  }
}

}  // namespace
}  // namespace brevolin

namespace brevolin {
namespace {

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// WebKit writes its files world-readable into folders it makes open to everyone; the page's
// storage, in the support folder, and WebKit's cache get folders of their own made private
// first, and an earlier launch's open folders are closed. The page's storage is kept for the
// next launch.
TEST_F(DesktopHostTest, KeepsTheSupportAndWebKitFoldersPrivate) {
  const mode_t before = umask(022);
  const fs::path support = home_ / ".local/share/app.brevolin.desktop";
  const fs::path cache = home_ / ".cache/app.brevolin.desktop";
  const std::vector<fs::path> folders = {support, support / "webkit", cache, cache / "webkit"};
  // The page stores its text size as it loads.
  const fs::path storage = support / "webkit/localstorage/brevolin_app_0.localstorage";
  for (int launch = 1; launch <= 2; ++launch) {
    SCOPED_TRACE(launch);
    start();
    // The first launch's item and storage are still there for the second: only this launch's
    // item (registered once its folders are made private and it watches exit signals) and web
    // processes say that it is up.
    ASSERT_TRUE(spin_until(
        [&] {
          return !items_of(pid_).empty() &&
                 !testing::descendants(pid_, "WebKitWebProces").empty() && fs::exists(storage);
        },
        kPatience));
    for (const fs::path& folder : folders) EXPECT_EQ(mode_of(folder), 0700u) << folder;
    kill(pid_, SIGTERM);
    ASSERT_EQ(wait_exit(kPatience), 0);
    for (const fs::path& folder : folders) chmod(folder.c_str(), 0755);
  }
  umask(before);
}

constexpr const char* kTitle = "Brevolin is running without its icon";
constexpr const char* kReopen =
    "No status bar is running to show it. Start Brevolin again to open its window.";

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// No status bar at the start: the test offers none until it says so.
class DesktopHostWithoutStatusBarTest : public DesktopHostTest {
 protected:
  bool status_bar_at_start() const override { return false; }

  std::string log(const char* name = "brevolin.log") { return read_file(home_ / name); }

  // Whether the main window shows a line above its page: under the menu bar, a band a line or
  // two high in one colour across the whole window, with text on it.
  bool notice_shown() {
    const auto id = window_id("1240x820");
    if (!id) return false;
    const int width = 1240, height = 200;
    // Read again at the next try when the window is hidden or replaced meanwhile.
    const auto image = testing::capture_window(x_.display(), std::strtoul(id->c_str(), nullptr, 16),
                                               width, height);
    bool shown = false;
    if (image) {
      const auto at = [&](int x, int y) { return image->at(x, y); };
      // Runs of one colour down the right edge: the menu bar, a border, the band.
      const auto edge = [&](int y) { return at(width - 1, y); };
      int y = 0;
      while (y + 3 < height && edge(y) == edge(0)) ++y;
      while (y + 3 < height && !(edge(y) == edge(y + 1) && edge(y) == edge(y + 2))) ++y;
      const unsigned long band = edge(y);
      int end = y;
      while (end < height && edge(end) == band) ++end;
      int plain = 0, ink = 0;
      for (int x = 0; x < width; ++x) plain += at(x, y + 1) == band;
      for (int row = y; row < end; ++row)
        for (int x = 0; x < width / 2; ++x) ink += at(x, row) != band;
      shown = end - y >= 24 && end - y <= 120 && plain >= width * 99 / 100 && ink >= 100;
    }
    return shown;
  }

  std::size_t told() {
    std::size_t n = 0;
    for (const auto& [title, body] : daemon_.shown) n += title == kTitle;
    return n;
  }
};

// The user hears once where Brevolin went and how its window comes back; closing the window
// says nothing more, and a second start opens it again.
TEST_F(DesktopHostWithoutStatusBarTest, SaysOnceInANotificationWhereItWent) {
  if (!command_exists("xdotool")) GTEST_SKIP() << "needs xdotool";
  serve_notifications();
  start(R"({"onboarded": true})");
  ASSERT_TRUE(spin_until([&] { return told() > 0; }, kPatience)) << log();
  for (const auto& [title, body] : daemon_.shown)
    EXPECT_TRUE(title != kTitle || body == kReopen) << body;
  EXPECT_EQ(count(log(), std::string(kTitle) + ". " + kReopen), 1u) << log();
  ASSERT_EQ(mapped("1240x820"), true);
  const std::string id = *window_id("1240x820");
  press_in(id, "ctrl+w");
  ASSERT_TRUE(spin_until([&] { return mapped("1240x820") == false; }, kPatience));
  EXPECT_EQ(launch_again(), 0);
  EXPECT_TRUE(spin_until([&] { return mapped("1240x820") == true; }, kPatience));
  // A panel that comes later gets the icon; nothing more is said.
  serve_status_bar();
  ASSERT_TRUE(spin_until([&] { return !watcher_.items.empty(); }, kPatience));
  EXPECT_EQ(told(), 1u);
  EXPECT_EQ(count(log(), kTitle), 1u) << log();
}

// A panel that starts a little after Brevolin, as at login, is no cause to say anything.
TEST_F(DesktopHostWithoutStatusBarTest, APanelThatComesSoonAfterIsNoCauseToSpeak) {
  serve_notifications();
  start(R"({"onboarded": true})");
  ASSERT_TRUE(spin_until([&] { return mapped("1240x820") == true; }, kPatience));
  serve_status_bar();
  ASSERT_TRUE(spin_until([&] { return !watcher_.items.empty(); }, kPatience));
  // Past the time the program gives a panel to come: nothing.
  spin_until([] { return false; }, std::chrono::seconds(25));
  EXPECT_EQ(told(), 0u);
  EXPECT_EQ(count(log(), kTitle), 0u) << log();
}

// With notifications off, the main window says it: a login start, which opens no window, opens
// it for that.
TEST_F(DesktopHostWithoutStatusBarTest, WithNotificationsOffTheMainWindowSaysIt) {
  serve_notifications();
  start(R"({"onboarded": true, "notifications": false})", {.login = true});
  ASSERT_TRUE(spin_until([&] { return count(log(), kTitle) > 0; }, kPatience)) << log();
  EXPECT_TRUE(spin_until([&] { return mapped("1240x820") == true; }, kPatience));
  EXPECT_TRUE(spin_until([&] { return notice_shown(); }, kPatience));
  EXPECT_EQ(told(), 0u);
}

// Without a session bus no status bar can show Brevolin, but a second start still reaches it:
// the first says so in its window; closed, that window comes back when Brevolin is started
// again, which leaves at once.
TEST_F(DesktopHostWithoutStatusBarTest, WithoutABusASecondStartStillOpensItsWindow) {
  if (!command_exists("xdotool")) GTEST_SKIP() << "needs xdotool";
  start(R"({"onboarded": true})", {.bus = false});
  ASSERT_TRUE(spin_until([&] { return count(log(), kTitle) > 0; }, kPatience)) << log();
  EXPECT_NE(log().find("There is no session bus, so no status bar can show it. Start Brevolin "
                       "again to open its window."),
            std::string::npos)
      << log();
  EXPECT_TRUE(spin_until([&] { return notice_shown(); }, kPatience));
  for (int round = 0; round < 2; ++round) {
    const std::string id = *window_id("1240x820");
    press_in(id, "ctrl+w");
    ASSERT_TRUE(spin_until([&] { return mapped("1240x820") == false; }, kPatience));
    EXPECT_EQ(launch_again(false), 0) << log("again.log");
    EXPECT_EQ(log("again.log"), "");
    EXPECT_TRUE(spin_until([&] { return mapped("1240x820") == true; }, kPatience));
  }
  EXPECT_EQ(wait_exit(std::chrono::seconds(0)), std::nullopt) << "still running";
}

// Where not even the runtime directory can carry a second start's request (here its socket's
// name is taken by a folder), closing the window quits, as the window said it would: nothing is
// left running out of sight and out of reach.
TEST_F(DesktopHostWithoutStatusBarTest, OutOfReachClosingTheWindowQuits) {
  if (!command_exists("xdotool")) GTEST_SKIP() << "needs xdotool";
  const fs::path runtime = home_ / "run/app.brevolin.desktop";
  fs::create_directories(runtime / "reopen.socket");
  chmod(runtime.c_str(), 0700);
  start(R"({"onboarded": true})", {.bus = false});
  ASSERT_TRUE(spin_until([&] { return count(log(), kTitle) > 0; }, kPatience)) << log();
  EXPECT_NE(log().find("starting Brevolin again can't open its window. Closing its window quits "
                       "Brevolin."),
            std::string::npos)
      << log();
  ASSERT_TRUE(spin_until([&] { return mapped("1240x820") == true; }, kPatience));
  press_in(*window_id("1240x820"), "ctrl+w");
  EXPECT_EQ(wait_exit(std::chrono::seconds(kPatience)), 0);
}

// Not a test of its own: LeftRunning (left_running_test.cpp) starts it and ends it midway, by a
// signal, or by exit() as Xlib's own error handler does when BREVOLIN_END_BY_EXIT is set.
TEST_F(DesktopHostTest, DISABLED_RunsUntilEnded) {
  start(R"({"onboarded": true})");
  ASSERT_TRUE(spin_until(
      [&] {
        return !watcher_.items.empty() && !testing::descendants(pid_, "WebKitWebProces").empty();
      },
      kPatience));
  std::string running = "running: " + std::to_string(bus_.pid());
  for (pid_t pid : testing::descendants(getpid(), "")) running += " " + std::to_string(pid);
  std::printf("%s\n", running.c_str());
  std::fflush(stdout);
  if (std::getenv("BREVOLIN_END_BY_EXIT")) std::exit(1);
  spin_until([] { return false; }, kPatience);
}

// Reading a window that is not shown gives an X error, which Xlib's own handler answers by
// ending the process: the capture says it could not read the window, and reads it once it is
// shown. Any other X error fails the test.
TEST(WindowCaptureTest, AWindowNotShownIsReadOnceShown) {
  if (!command_exists("Xvfb")) GTEST_SKIP() << "needs Xvfb (scripts/deps.sh --test)";
  testing::report_x_errors_as_failures();
  testing::Xvfb x;
  ASSERT_FALSE(x.display().empty());
  Display* display = XOpenDisplay(x.display().c_str());
  ASSERT_NE(display, nullptr);
  const int screen = DefaultScreen(display);
  const Window window =
      XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 64, 32, 0,
                          BlackPixel(display, screen), WhitePixel(display, screen));
  XSelectInput(display, window, StructureNotifyMask);
  XSync(display, False);
  const auto read = [&](std::string& error) {
    return testing::capture_window(x.display(), window, 64, 32, &error);
  };
  std::string error;
  EXPECT_FALSE(read(error).has_value()) << "a window never mapped";
  EXPECT_NE(error.find("BadMatch"), std::string::npos) << error;

  XMapWindow(display, window);
  for (XEvent e{}; e.type != MapNotify;) XWindowEvent(display, window, StructureNotifyMask, &e);
  const auto shown = read(error);
  ASSERT_TRUE(shown.has_value()) << error;
  EXPECT_EQ(shown->at(0, 0), WhitePixel(display, screen));
  EXPECT_EQ(shown->at(63, 31), WhitePixel(display, screen));

  XUnmapWindow(display, window);
  XSync(display, False);
  EXPECT_FALSE(read(error).has_value()) << "an unmapped window";
  XDestroyWindow(display, window);
  XSync(display, False);
  EXPECT_FALSE(read(error).has_value()) << "a window gone";
  EXPECT_FALSE(error.empty());

  // Outside a capture, an error is a failure of the test, and the process goes on.
  EXPECT_NONFATAL_FAILURE(
      {
        XMapWindow(display, window);
        XSync(display, False);
      },
      "BadWindow");
  XCloseDisplay(display);
}

}  // namespace
}  // namespace brevolin
