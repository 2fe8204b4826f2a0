// The program in real status bars: Xfce's panel with its tray plugin and LXQt's panel, each on a
// display and a session bus of the test's own, read back from the screen on light and dark
// panels; and a notification as dunst receives it.
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "../unit/support/private_bus.h"
#include "common/child_process.h"
#include "harness/process_tree.h"
#include "harness/xvfb.h"
#include "menubar/tray_icon_image.h"
#include "platform/session_bus.h"
#include "shell/notifications.h"
#include "shell/status_item_registrar.h"
#include "shell/status_notifier.h"

// Last, and without the macros that clash with the test framework's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef None
#undef Bool
#undef Status
#undef Success

namespace brevolin {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How long an awaited event may take: a bound that a sanitizer build still meets on a machine
// where other builds and test suites hold every core several times over. Every wait ends as soon
// as its event comes.
constexpr std::chrono::seconds kPatience(240);
// Xfce's panel as the tests start it: a tray, and nothing else.
const char* XFCE_PANEL = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="dark-mode" type="bool" value="false"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray">
      <property name="icon-size" type="int" value="22"/>
    </property>
  </property>
</channel>
)";
// Xfce's settings daemon, started by the bus when a program asks for it.
constexpr const char* kXfconf = "org.xfce.Xfconf";
// Where its tray keeps the names of the items it has seen.
constexpr const char* kXfceKnownItems = "/plugins/plugin-1/known-items";

bool command_exists(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Waits for `done` while the test's own main context turns.
bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (done()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return done();
}

// A child process in the test's environment, output to a log file; stopped with the object,
// together with what it started.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const fs::path& log,
        std::optional<std::string> cwd = std::nullopt) {
    fs::remove(log);
    pid_ = group_ = testing::spawn_process(
        argv, {.output = log.string(), .cwd = std::move(cwd), .own_group = true});
  }
  ~Child() { stop(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  void stop() {
    testing::stop_process(pid_, SIGTERM, 3s);
    testing::end_process_group(group_);
    pid_ = group_ = -1;
  }
  pid_t pid() const { return pid_; }

  // The exit status once it ends within `limit`.
  std::optional<int> wait_exit(std::chrono::milliseconds limit) {
    std::optional<int> code;
    wait_for(
        [&] {
          int status = 0;
          if (pid_ <= 0 || waitpid(pid_, &status, WNOHANG) != pid_) return false;
          pid_ = -1;
          code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
          return true;
        },
        limit);
    return code;
  }

 private:
  pid_t pid_ = -1;
  pid_t group_ = -1;
};

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
  int luma() const { return (r * 299 + g * 587 + b * 114) / 1000; }
};

struct Shot {
  int x = 0, y = 0, width = 0, height = 0;
  std::vector<Rgb> px;
  const Rgb& at(int cx, int cy) const { return px[static_cast<std::size_t>(cy * width + cx)]; }
};

// One stretch of the panel where something other than its background is drawn.
struct Segment {
  int x0 = 0, x1 = 0;        // columns, end excluded
  int contrast = 0;          // the largest difference in lightness from what is behind
  int ink0 = -1, ink1 = -1;  // the columns of clear marks on what is behind, end excluded
  int behind = 0;            // the lightness of what is behind
  int centre() const { return (x0 + x1) / 2; }
};

// The screen as the X server has it.
class Screen {
 public:
  explicit Screen(const std::string& display) : dpy_(XOpenDisplay(display.c_str())) {}
  ~Screen() {
    if (dpy_) XCloseDisplay(dpy_);
  }
  bool ok() const { return dpy_ != nullptr; }

  Shot grab(int x, int y, int width, int height) {
    Shot shot{x, y, width, height, {}};
    XImage* image = XGetImage(dpy_, DefaultRootWindow(dpy_), x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) return shot;
    shot.px.reserve(static_cast<std::size_t>(width * height));
    for (int cy = 0; cy < height; ++cy)
      for (int cx = 0; cx < width; ++cx) {
        unsigned long p = XGetPixel(image, cx, cy);
        shot.px.push_back({static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff),
                           static_cast<int>(p & 0xff)});
      }
    XDestroyImage(image);
    return shot;
  }

  // How wide the widest window named `name` inside another window is (a panel applet's plug, sized
  // to what the applet lays out); 0 when there is none.
  int embedded_width(const char* name) {
    // A window may go while it is looked at: that one is passed over.
    XErrorHandler before = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    int widest = 0;
    std::function<void(Window, int)> walk = [&](Window window, int depth) {
      Window root = 0, parent = 0, *children = nullptr;
      unsigned n = 0;
      if (!XQueryTree(dpy_, window, &root, &parent, &children, &n)) return;
      for (unsigned i = 0; i < n; ++i) {
        char* title = nullptr;
        XWindowAttributes attributes;
        if (depth >= 2 && XFetchName(dpy_, children[i], &title) && title &&
            std::string_view(title) == name && XGetWindowAttributes(dpy_, children[i], &attributes))
          widest = std::max(widest, attributes.width);
        if (title) XFree(title);
        if (depth < 4) walk(children[i], depth + 1);
      }
      if (children) XFree(children);
    };
    walk(DefaultRootWindow(dpy_), 1);
    XSync(dpy_, False);
    XSetErrorHandler(before);
    return widest;
  }

  // Starts listening for top-level windows of that size being mapped.
  void watch_for_map(int width, int height) {
    want_ = {width, height};
    XSelectInput(dpy_, DefaultRootWindow(dpy_), SubstructureNotifyMask);
    XSync(dpy_, False);
  }

  // Whether one was mapped since, however briefly (without a window manager the popover may
  // lose the focus to the panel at once, and hides then).
  bool saw_map() {
    bool mapped = false;
    while (XPending(dpy_)) {
      XEvent e;
      XNextEvent(dpy_, &e);
      XWindowAttributes a;
      if (e.type == MapNotify && XGetWindowAttributes(dpy_, e.xmap.window, &a) &&
          a.width == want_.first && a.height == want_.second) {
        mapped = true;
        Window child = 0;
        int x = 0, y = 0;
        if (XTranslateCoordinates(dpy_, e.xmap.window, DefaultRootWindow(dpy_), 0, 0, &x, &y,
                                  &child))
          mapped_at_ = {x, y};
      }
    }
    return mapped;
  }
  // Where on the screen the window saw_map() saw last stood.
  std::optional<std::pair<int, int>> mapped_at() const { return mapped_at_; }

  // The mapped override-redirect windows taller than a tooltip (open menus), as x, y, width,
  // height.
  std::vector<std::array<int, 4>> popups() {
    std::vector<std::array<int, 4>> out;
    Window root_return = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy_, DefaultRootWindow(dpy_), &root_return, &parent, &children, &count))
      return out;
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(dpy_, children[i], &a) && a.map_state == IsViewable &&
          a.override_redirect && a.width > 40 && a.height >= 60)
        out.push_back({a.x, a.y, a.width, a.height});
    }
    if (children) XFree(children);
    return out;
  }

 private:
  Display* dpy_ = nullptr;
  std::pair<int, int> want_;
  std::optional<std::pair<int, int>> mapped_at_;
};

// Saved for a person to look at when BREVOLIN_SHOTS names a folder.
void keep_shot(const Shot& shot, const std::string& name) {
  const char* dir = std::getenv("BREVOLIN_SHOTS");
  if (!dir || shot.px.empty()) return;
  std::vector<guchar> rgb;
  for (const Rgb& p : shot.px)
    rgb.insert(rgb.end(),
               {static_cast<guchar>(p.r), static_cast<guchar>(p.g), static_cast<guchar>(p.b)});
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(rgb.data(), GDK_COLORSPACE_RGB, FALSE, 8, shot.width,
                                               shot.height, shot.width * 3, nullptr, nullptr);
  gdk_pixbuf_save(pixbuf, (fs::path(dir) / (name + ".png")).c_str(), "png", nullptr, nullptr);
  g_object_unref(pixbuf);
}

Rgb background(const Shot& shot, int x0, int x1) {
  std::map<std::tuple<int, int, int>, int> counts;
  for (int y = 0; y < shot.height; ++y)
    for (int x = x0; x < x1; ++x) {
      const Rgb& p = shot.at(x, y);
      ++counts[{p.r, p.g, p.b}];
    }
  auto best = std::max_element(counts.begin(), counts.end(),
                               [](auto& a, auto& b) { return a.second < b.second; });
  return {std::get<0>(best->first), std::get<1>(best->first), std::get<2>(best->first)};
}

Rgb background(const Shot& shot) { return background(shot, 0, shot.width); }

bool differs(const Rgb& a, const Rgb& b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 24;
}

// Columns that differ from the background, joined across gaps of up to 3 columns. Each stretch's
// contrast is that of its marks against what lies right behind them: a panel may draw its
// buttons in a colour of their own.
std::vector<Segment> segments(const Shot& shot) {
  const Rgb bg = background(shot);
  std::vector<Segment> out;
  for (int x = 0; x < shot.width; ++x) {
    bool marked = false;
    for (int y = 0; y < shot.height && !marked; ++y) marked = differs(shot.at(x, y), bg);
    if (!marked) continue;
    if (!out.empty() && x - out.back().x1 <= 3)
      out.back().x1 = x + 1;
    else
      out.push_back({x, x + 1, 0});
  }
  for (Segment& s : out) {
    const Rgb behind = background(shot, s.x0, s.x1);
    s.behind = behind.luma();
    for (int y = 0; y < shot.height; ++y)
      for (int x = s.x0; x < s.x1; ++x)
        if (differs(shot.at(x, y), behind)) {
          const int contrast = std::abs(shot.at(x, y).luma() - behind.luma());
          s.contrast = std::max(s.contrast, contrast);
          if (contrast >= 60) {
            s.ink0 = s.ink0 < 0 ? x : std::min(s.ink0, x);
            s.ink1 = std::max(s.ink1, x + 1);
          }
        }
  }
  return out;
}

// Where an absent reading's "—" (a run of at least 10 columns whose clear ink below the caption
// is at most 4 rows high) stands among the items: "first", "middle" or "last"; empty when there
// is none.
std::string dash_place(const Shot& shot) {
  std::vector<int> rows(static_cast<std::size_t>(shot.width), 0);
  for (const Segment& s : segments(shot)) {
    const Rgb behind = background(shot, s.x0, s.x1);
    for (int x = s.x0; x < s.x1; ++x)
      for (int y = shot.height * 2 / 5; y < shot.height; ++y)
        if (std::abs(shot.at(x, y).luma() - behind.luma()) >= 60)
          ++rows[static_cast<std::size_t>(x)];
  }
  int first = -1, last = -1, run = 0, best = 0, best_end = 0;
  for (int x = 0; x < shot.width; ++x) {
    const int r = rows[static_cast<std::size_t>(x)];
    if (r > 0) {
      if (first < 0) first = x;
      last = x;
    }
    run = r > 0 && r <= 4 ? run + 1 : 0;
    if (run > best) best = run, best_end = x + 1;
  }
  if (best < 10) return "";
  if (best_end - best - first <= 4) return "first";
  if (last + 1 - best_end <= 4) return "last";
  return "middle";
}

// Whether this machine has a battery: then the battery reading is not absent.
bool has_battery() {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/sys/class/power_supply", ec))
    if (read_file(e.path() / "type").starts_with("Battery")) return true;
  return false;
}

std::string describe(const std::vector<Segment>& segs) {
  std::string s;
  for (const Segment& g : segs)
    s += "[" + std::to_string(g.x0) + "," + std::to_string(g.x1) + ") contrast " +
         std::to_string(g.contrast) + "; ";
  return s;
}

// The entries of an open menu, top to bottom, each as the stretches of columns its text stands
// in (stretches more than 8 blank columns apart, so a shortcut is one of its own); separators
// and the menu's frame are left out.
std::vector<std::vector<std::pair<int, int>>> menu_entries(const Shot& menu) {
  std::vector<std::vector<std::pair<int, int>>> out;
  if (menu.px.empty()) return out;
  const Rgb bg = background(menu);
  const int x0 = 4, x1 = menu.width - 4;
  const auto inked = [&](int x, int y) { return differs(menu.at(x, y), bg); };
  int top = -1;
  for (int y = 0; y <= menu.height; ++y) {
    bool row = false;
    for (int x = x0; x < x1 && y < menu.height && !row; ++x) row = inked(x, y);
    if (row && top < 0) top = y;
    if (row || top < 0) continue;
    if (y - top > 3) {
      std::vector<std::pair<int, int>> runs;
      for (int x = x0; x < x1; ++x) {
        bool col = false;
        for (int yy = top; yy < y && !col; ++yy) col = inked(x, yy);
        if (!col) continue;
        if (!runs.empty() && x - runs.back().second <= 8)
          runs.back().second = x + 1;
        else
          runs.push_back({x, x + 1});
      }
      out.push_back(runs);
    }
    top = -1;
  }
  return out;
}

// The status bar's menu shows the shortcuts the window's menus show: "Preferences…" and
// "Quit Brevolin" each with one, "Open Brevolin" with none.
void expect_menu_shortcuts(const Shot& menu, const std::string& name) {
  const auto entries = menu_entries(menu);
  ASSERT_EQ(entries.size(), 3u) << name << ": the menu's entries";
  EXPECT_EQ(entries[0].size(), 1u) << name << ": \"Open Brevolin\" has no shortcut";
  EXPECT_GE(entries[1].size(), 2u) << name << ": \"Preferences\u2026\" shows no shortcut";
  EXPECT_GE(entries[2].size(), 2u) << name << ": \"Quit Brevolin\" shows no shortcut";
}

// Holds six percent of the machine's memory while it lives, so the memory reading climbs
// whatever else the machine is doing.
class MemoryHog {
 public:
  MemoryHog() {
    long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    size_ = static_cast<std::size_t>(pages) * static_cast<std::size_t>(page) / 100 * 6;
    block_ = static_cast<char*>(std::malloc(size_));
    // Touched through a volatile pointer, so the pages are really taken.
    volatile char* touch = block_;
    if (touch)
      for (std::size_t i = 0; i < size_; i += static_cast<std::size_t>(page)) touch[i] = 1;
  }
  ~MemoryHog() { std::free(block_); }
  MemoryHog(const MemoryHog&) = delete;
  MemoryHog& operator=(const MemoryHog&) = delete;

 private:
  std::size_t size_ = 0;
  char* block_ = nullptr;
};

class RealPanelsTest : public ::testing::Test {
 protected:
  static constexpr int kPanelHeight = 32;

  void SetUp() override {
    if (!command_exists("Xvfb") || !command_exists("dbus-daemon") || !command_exists("xdotool"))
      GTEST_SKIP() << "needs Xvfb, dbus-daemon and xdotool (scripts/deps.sh --test)";
    ASSERT_FALSE(x_.display().empty());
    ASSERT_FALSE(bus_.address().empty());
    home_ = fs::temp_directory_path() / ("brevolin-panels-" + std::to_string(getpid()));
    fs::remove_all(home_);
    fs::create_directories(home_ / "run");
    chmod((home_ / "run").c_str(), 0700);
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home_ / ".config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home_ / "run").c_str(), 1);
    setenv("DISPLAY", x_.display().c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().c_str(), 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GDK_BACKEND", "x11", 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("GTK_THEME");
    unsetenv("XDG_CONFIG_DIRS");
    unsetenv("XDG_DATA_DIRS");
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CACHE_HOME");
    unsetenv("SESSION_MANAGER");
    conn_ = connect_to_bus();
    ASSERT_NE(conn_, nullptr);
    // Services the bus starts (Xfce's settings) see the test's home and display.
    GVariantBuilder env;
    g_variant_builder_init(&env, G_VARIANT_TYPE("a{ss}"));
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "DISPLAY"})
      g_variant_builder_add(&env, "{ss}", name, std::getenv(name));
    GVariant* r = bus_call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "UpdateActivationEnvironment",
                           g_variant_new("(@a{ss})", g_variant_builder_end(&env)));
    ASSERT_NE(r, nullptr);
    g_variant_unref(r);
    screen_ = std::make_unique<Screen>(x_.display());
    ASSERT_TRUE(screen_->ok());
  }

  void TearDown() override {
    program_.reset();
    panel_.reset();
    unsetenv("GTK_THEME");
    unsetenv("XDG_CONFIG_DIRS");
    screen_.reset();
    if (conn_) g_object_unref(conn_);
    end_bus_services();
    if (!home_.empty() && !::testing::Test::HasFailure()) fs::remove_all(home_);
  }

  // The services the test's bus started (Xfce's settings store, the accessibility bus) write into
  // the home until they end, and they end with the bus: it goes before the home does.
  void end_bus_services() {
    if (bus_.pid() <= 0) return;
    const std::vector<pid_t> services = testing::descendants(bus_.pid(), "");
    kill(bus_.pid(), SIGTERM);
    const auto running = [](pid_t pid) {
      const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
      const auto end = stat.rfind(')');
      return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z';
    };
    wait_for([&] { return std::none_of(services.begin(), services.end(), running); }, 10s);
  }

  GVariant* bus_call(const char* dest, const char* path, const char* iface, const char* method,
                     GVariant* args) {
    return g_dbus_connection_call_sync(conn_, dest, path, iface, method, args, nullptr,
                                       G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  }

  // A connection of its own to the test's bus, as a program has (the caller's to unref).
  GDBusConnection* connect_to_bus() {
    return g_dbus_connection_new_for_address_sync(
        bus_.address().c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
  }

  // Gives the services the bus starts (the panel's applets) one more variable of the test's.
  void pass_to_services(const char* name) {
    GVariantBuilder env;
    g_variant_builder_init(&env, G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(&env, "{ss}", name, std::getenv(name) ? std::getenv(name) : "");
    GVariant* r = bus_call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "UpdateActivationEnvironment",
                           g_variant_new("(@a{ss})", g_variant_builder_end(&env)));
    ASSERT_NE(r, nullptr);
    g_variant_unref(r);
  }

  bool name_owned(const char* name) {
    GVariant* r = bus_call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "NameHasOwner", g_variant_new("(s)", name));
    gboolean owned = FALSE;
    if (r) {
      g_variant_get(r, "(b)", &owned);
      g_variant_unref(r);
    }
    return owned;
  }

  // What the watcher holds now; none when it cannot be asked.
  std::optional<std::vector<std::string>> registered_items() {
    GVariant* r = bus_call(
        "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
        "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems"));
    if (!r) return std::nullopt;
    GVariant* v = nullptr;
    g_variant_get(r, "(v)", &v);
    std::vector<std::string> out;
    gsize n = 0;
    const gchar** names = g_variant_get_strv(v, &n);
    for (gsize i = 0; i < n; ++i) out.emplace_back(names[i]);
    g_free(names);
    g_variant_unref(v);
    g_variant_unref(r);
    return out;
  }

  void start_panel(std::vector<std::string> argv) {
    panel_ = std::make_unique<Child>(std::move(argv), home_ / "panel.log");
    bool ended = false;
    ASSERT_TRUE(wait_for(
                    [&] {
                      return name_owned("org.kde.StatusNotifierWatcher") ||
                             (ended = panel_->wait_exit(0ms).has_value());
                    },
                    kPatience) &&
                !ended)
        << "the panel never offered its tray: " << read_file(home_ / "panel.log");
  }

  // One of the watcher's properties; nullptr when it cannot be asked.
  GVariant* watcher_property(const char* name) {
    GVariant* r = bus_call("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                           "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.kde.StatusNotifierWatcher", name));
    if (!r) return nullptr;
    GVariant* v = nullptr;
    g_variant_get(r, "(v)", &v);
    g_variant_unref(r);
    return v;
  }

  // Whether the watcher answers that a host registered with it; false when it cannot be asked.
  bool host_registered() {
    GVariant* v = watcher_property("IsStatusNotifierHostRegistered");
    if (!v) return false;
    const bool registered =
        g_variant_is_of_type(v, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(v);
    g_variant_unref(v);
    return registered;
  }

  // gtk-sni-tray's own host may call its watcher before that serves its object, and then the
  // whole tray ends at once ("UnknownObject"), its watcher's name taken or not yet: started again
  // until it stays. It has stayed once its watcher answers that the host registered: that call
  // is the one that could fail.
  void start_sni_tray(const std::vector<std::string>& argv) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      panel_ = std::make_unique<Child>(argv, home_ / "panel.log");
      bool up = false;
      wait_for([&] { return panel_->wait_exit(0ms).has_value() || (up = host_registered()); },
               kPatience);
      if (up) return;
    }
    FAIL() << "the tray never stayed up: " << read_file(home_ / "panel.log");
  }

  // The readings (the memory reading by default), once a second, and no window at the start.
  void start_program(const std::string& menu_bar = R"(["memory"])") {
    write_file(
        home_ / ".local/share/app.brevolin.desktop/config.json",
        R"({"onboarded": true, "menuBar": )" + menu_bar + R"(, "fastSecs": 1, "idleSecs": 1})");
    setenv("BREVOLIN_WINDOW", "0", 1);
    program_ =
        std::make_unique<Child>(std::vector<std::string>{BREVOLIN_BINARY}, home_ / "brevolin.log");
  }

  // How many items the watcher lists; 0 when it cannot be asked.
  std::size_t listed_items() {
    GVariant* v = watcher_property("RegisteredStatusNotifierItems");
    if (!v) return 0;
    const std::size_t n =
        g_variant_is_of_type(v, G_VARIANT_TYPE_STRING_ARRAY) ? g_variant_n_children(v) : 0;
    g_variant_unref(v);
    return n;
  }

  // Xfce's panel with its tray, and the program showing `menu_bar` in `items` items, as
  // a first session has them. The tray lays its items out by the names of those it has seen, which
  // it keeps through its settings daemon; when several come while the panel is slow it can lose a
  // name there, and that item is never drawn (Xfce 4.18: the item is registered and read all the
  // same). Started again, from a tray that has seen nothing, until the tray lays out every item
  // (each at least 20 px of its plug's width).
  // `panel`: the panel's settings.
  void start_xfce(const std::string& menu_bar, std::size_t items,
                  const std::string& panel = XFCE_PANEL) {
    write_file(home_ / ".config/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml", panel);
    for (int attempt = 0; attempt < 3; ++attempt) {
      // Without a window manager the panel would wait ten seconds for one.
      start_panel({"xfce4-panel", "--disable-wm-check"});
      if (HasFatalFailure()) return;
      start_program(menu_bar);
      if (!wait_for([&] { return listed_items() >= items; }, kPatience)) return;
      const int wide = static_cast<int>(items) * 20;
      if (wait_for([&] { return screen_->embedded_width("wrapper-2.0") >= wide; }, 30s)) return;
      program_.reset();
      panel_.reset();
      GVariant* r =
          bus_call("org.xfce.Xfconf", "/org/xfce/Xfconf", "org.xfce.Xfconf", "ResetProperty",
                   g_variant_new("(ssb)", "xfce4-panel", kXfceKnownItems, FALSE));
      if (r) g_variant_unref(r);  // none when it had seen no name yet
    }
    FAIL() << "Xfce's tray left out one of " << items << " items in every attempt";
  }

  Shot panel_shot() { return screen_->grab(0, 0, 1600, shot_rows_); }

  // Ends Xfce's settings daemon, as it ends by itself when idle, and waits until its name is gone.
  void stop_xfce_settings_daemon() {
    GVariant* r = bus_call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetConnectionUnixProcessID", g_variant_new("(s)", kXfconf));
    ASSERT_NE(r, nullptr) << "Xfce's settings daemon is not running";
    guint32 pid = 0;
    g_variant_get(r, "(u)", &pid);
    g_variant_unref(r);
    ASSERT_GT(pid, 0u);
    kill(static_cast<pid_t>(pid), SIGTERM);
    ASSERT_TRUE(wait_for([&] { return !name_owned(kXfconf); }, kPatience))
        << "Xfce's settings daemon did not end";
  }

  // Waits until the panel shows the main icon and the reading, each standing out from the panel;
  // answers where they are drawn.
  // `own_buttons`: the panel paints its buttons in a colour of their own, so what lies behind
  // the marks may differ from the panel's colour. `items`: how many stretches at least (items
  // that stand apart).
  std::vector<Segment> wait_for_items(const std::string& name, int want_luma_below,
                                      int want_luma_above, bool own_buttons = false,
                                      std::size_t items = 0) {
    std::vector<Segment> segs;
    Shot shot;
    bool ok = wait_for(
        [&] {
          shot = panel_shot();
          Rgb bg = background(shot);
          if (bg.luma() > want_luma_below || bg.luma() < want_luma_above) return false;
          segs = segments(shot);
          // The icon and the reading side by side: marks over two items' width, every one
          // standing out from what is right behind it.
          int ink0 = -1, ink1 = -1;
          for (const Segment& s : segs)
            if (s.ink0 >= 0) {
              if (ink0 < 0) ink0 = s.ink0;
              ink1 = s.ink1;
            }
          return ink0 >= 0 && ink1 - ink0 >= 2 * 18 && segs.size() >= items &&
                 std::all_of(segs.begin(), segs.end(), [&](const Segment& s) {
                   return s.contrast >= 110 && (own_buttons || (s.behind <= want_luma_below &&
                                                                s.behind >= want_luma_above));
                 });
        },
        kPatience);
    keep_shot(shot, name);
    EXPECT_TRUE(ok) << name << ": background luma " << background(shot).luma() << ", "
                    << describe(segs) << "\n"
                    << read_file(home_ / "brevolin.log");
    if (!ok || segs.empty()) return {};
    return {{segs.front().x0, segs.back().x1, 0}};
  }

  // The reading's pixels change when the memory in use does: the index of the segment that did.
  std::optional<std::size_t> wait_for_reading_change(const std::vector<Segment>& segs) {
    Shot before = panel_shot();
    auto pixels = [](const Shot& shot, const Segment& s) {
      std::vector<Rgb> out;
      for (int y = 0; y < shot.height; ++y)
        for (int x = s.x0; x < s.x1; ++x) out.push_back(shot.at(x, y));
      return out;
    };
    std::optional<std::size_t> changed;
    MemoryHog hog;
    Shot after;
    wait_for(
        [&] {
          after = panel_shot();
          for (std::size_t i = 0; i < segs.size(); ++i)
            if (pixels(after, segs[i]) != pixels(before, segs[i])) changed = i;
          return changed.has_value();
        },
        kPatience);
    keep_shot(after, "reading-changed");
    return changed;
  }

  // Waits until the absent battery reading ("—") stands `want` ("first", "middle", "last")
  // among the items.
  bool wait_for_dash(const std::string& want, const std::string& name) {
    std::string place;
    Shot shot;
    bool ok = wait_for(
        [&] {
          shot = panel_shot();
          place = dash_place(shot);
          return place == want;
        },
        kPatience);
    keep_shot(shot, name);
    EXPECT_TRUE(ok) << name << ": the dash stands " << (place.empty() ? "nowhere" : place)
                    << ", not " << want << "; " << describe(segments(shot));
    return ok;
  }

  // Waits until two readings stand on their tiles, the absent battery's dash `want` ("middle",
  // "last") among the items.
  void wait_for_readings(const std::string& want, const std::string& name);

  void click(int x, int y, int button) {
    std::string cmd = "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
                      " click " + std::to_string(button);
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }

  // Clicks the item (right by default), waits for its menu to be drawn and picks "Quit Brevolin",
  // the last entry. The click goes near the panel's top edge: without a window manager's work area
  // the popover opens at the point clicked before, over the panel's lower half, and may still be
  // up. `button`: the one that opens the item's menu on this bar.
  Shot quit_from_menu(int x, int button = 3) {
    click(x, 3, button);
    Shot menu;
    // A menu is mapped before its entries are painted (on a busy machine, long before): it is
    // read once its entries show and it looks the same twice running.
    std::vector<Rgb> before;
    EXPECT_TRUE(wait_for(
        [&] {
          auto menus = screen_->popups();
          if (menus.empty()) return false;
          menu = screen_->grab(menus[0][0], menus[0][1], menus[0][2], menus[0][3]);
          const bool same = menu.px == before;
          before = menu.px;
          return same && !menu_entries(menu).empty();
        },
        kPatience))
        << "no menu opened";
    keep_shot(menu, "menu");
    // Up from no selection lands on the last entry.
    EXPECT_EQ(std::system("xdotool key Up Return"), 0);
    return menu;
  }

  int shot_rows_ = kPanelHeight;  // the rows of the panel read back
  testing::Xvfb x_;
  testing::PrivateBus bus_;
  fs::path home_;
  GDBusConnection* conn_ = nullptr;
  std::unique_ptr<Screen> screen_;
  std::unique_ptr<Child> panel_;
  std::unique_ptr<Child> program_;
};

TEST_F(RealPanelsTest, XfcePanelLightAndDark) {
  if (!command_exists("xfce4-panel")) GTEST_SKIP() << "needs xfce4-panel (scripts/deps.sh --test)";
  start_xfce(R"(["memory"])", 2);

  auto segs = wait_for_items("xfce-light", 255, 150);
  ASSERT_FALSE(segs.empty());
  EXPECT_TRUE(wait_for_reading_change(segs)) << "the reading never changed on screen";

  // The panel's own dark mode, switched while both run: the items follow it.
  GVariant* r = bus_call(
      "org.xfce.Xfconf", "/org/xfce/Xfconf", "org.xfce.Xfconf", "SetProperty",
      g_variant_new("(ssv)", "xfce4-panel", "/panels/dark-mode", g_variant_new_boolean(TRUE)));
  ASSERT_NE(r, nullptr);
  g_variant_unref(r);
  segs = wait_for_items("xfce-dark", 100, 0);
  ASSERT_FALSE(segs.empty());

  // Inside the first item, whichever it is: each opens the popover and offers the same menu.
  const int first = segs[0].x0 + 8;
  screen_->watch_for_map(380, 640);
  click(first, kPanelHeight / 2, 1);
  EXPECT_TRUE(wait_for([&] { return screen_->saw_map(); }, kPatience))
      << "the popover never showed";

  expect_menu_shortcuts(quit_from_menu(first), "xfce");
  EXPECT_EQ(program_->wait_exit(kPatience), 0);
  EXPECT_TRUE(fs::exists(home_ / ".local/share/app.brevolin.desktop/history.json"));
}

// Holds the name of Xfce's settings daemon and answers nothing, as the daemon does while it
// starts on a busy machine.
class SilentSettingsDaemon {
 public:
  explicit SilentSettingsDaemon(const std::string& address) {
    static const char* kXml =
        "<node><interface name='org.xfce.Xfconf'><method name='GetProperty'>"
        "<arg type='s' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='v' direction='out'/></method></interface></node>";
    // Calls are handed to a context of its own that never runs, so none is answered.
    g_main_context_push_thread_default(context_);
    conn_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
    static const GDBusInterfaceVTable kNoAnswer = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
           GDBusMethodInvocation* invocation, gpointer) { g_object_unref(invocation); },
        nullptr,
        nullptr,
        {}};
    if (conn_ && info)
      g_dbus_connection_register_object(conn_, "/org/xfce/Xfconf", info->interfaces[0], &kNoAnswer,
                                        nullptr, nullptr, nullptr);
    if (info) g_dbus_node_info_unref(info);
    g_main_context_pop_thread_default(context_);
    if (!conn_) return;
    GVariant* r = g_dbus_connection_call_sync(
        conn_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", kXfconf, 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    guint32 answer = 0;
    if (r) {
      g_variant_get(r, "(u)", &answer);
      g_variant_unref(r);
    }
    owner_ = answer == 1;
  }
  ~SilentSettingsDaemon() {
    if (conn_) {
      g_dbus_connection_close_sync(conn_, nullptr, nullptr);
      g_object_unref(conn_);
    }
    g_main_context_unref(context_);
  }
  SilentSettingsDaemon(const SilentSettingsDaemon&) = delete;
  SilentSettingsDaemon& operator=(const SilentSettingsDaemon&) = delete;
  bool owner() const { return owner_; }

 private:
  GMainContext* context_ = g_main_context_new();
  GDBusConnection* conn_ = nullptr;
  bool owner_ = false;
};

// Xfce 4.18's default panel is dark: its own dark mode is on. Xfce's settings daemon, which keeps
// that, ends by itself when idle and the bus starts it again when a program asks for it. The
// readings are inked light when it runs as the program starts, when it does not (a later start:
// the tray knows the items' names by then and asks it nothing), and when it is slow to answer
// and comes only later.
TEST_F(RealPanelsTest, XfcesDefaultDarkPanelWithItsSettingsDaemonGoneAtStart) {
  if (!command_exists("xfce4-panel")) GTEST_SKIP() << "needs xfce4-panel (scripts/deps.sh --test)";
  std::string panel = XFCE_PANEL;
  const std::string light_mode = R"("dark-mode" type="bool" value="false")";
  panel.replace(panel.find(light_mode), light_mode.size(),
                R"("dark-mode" type="bool" value="true")");
  start_xfce(R"(["memory"])", 2, panel);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_FALSE(wait_for_items("xfce-default", 100, 0).empty());

  program_.reset();
  stop_xfce_settings_daemon();
  ASSERT_FALSE(HasFatalFailure());
  start_program();
  ASSERT_FALSE(wait_for_items("xfce-default-daemon-gone", 100, 0).empty());

  program_.reset();
  stop_xfce_settings_daemon();
  ASSERT_FALSE(HasFatalFailure());
  {
    SilentSettingsDaemon slow(bus_.address());
    ASSERT_TRUE(slow.owner());
    start_program();
    // Its items are made once it has asked the panel's colour.
    ASSERT_TRUE(wait_for([&] { return listed_items() >= 2; }, kPatience))
        << read_file(home_ / "brevolin.log");
  }
  // The daemon comes, as any of Xfce's programs would have it come.
  GVariant* r = bus_call(kXfconf, "/org/xfce/Xfconf", kXfconf, "GetProperty",
                         g_variant_new("(ss)", "xfce4-panel", "/panels/dark-mode"));
  ASSERT_NE(r, nullptr);
  g_variant_unref(r);
  ASSERT_FALSE(wait_for_items("xfce-default-daemon-late", 100, 0).empty());
}

// With its own dark mode off, the panel wears the GTK theme: a dark theme makes a dark panel.
TEST_F(RealPanelsTest, XfcePanelFollowsADarkGtkTheme) {
  if (!command_exists("xfce4-panel")) GTEST_SKIP() << "needs xfce4-panel (scripts/deps.sh --test)";
  setenv("GTK_THEME", "Adwaita:dark", 1);
  start_xfce(R"(["memory"])", 2);
  EXPECT_FALSE(wait_for_items("xfce-dark-gtk-theme", 100, 0).empty());
}

// Xfce's tray keeps an item where it first saw it, by the item's name: the readings still stand
// in the order chosen, and in the new order once it changes.
TEST_F(RealPanelsTest, XfceTrayShowsTheReadingsInTheChosenOrder) {
  if (!command_exists("xfce4-panel")) GTEST_SKIP() << "needs xfce4-panel (scripts/deps.sh --test)";
  if (has_battery()) GTEST_SKIP() << "the order is read from the absent battery reading";
  start_xfce(R"(["battery", "memory"])", 3);
  wait_for_dash("first", "xfce-order");
  program_.reset();
  start_program(R"(["memory", "battery"])");
  wait_for_dash("middle", "xfce-reordered");
}

// LXQt's panel draws pixmaps as they come: their ink follows the colour of its panel, which
// its theme gives unless panel.conf sets one of its own.
const char* LXQT_PANEL = R"(panels=panel1

[panel1]
plugins=statusnotifier
position=Top
desktop=0
panelSize=32
iconSize=22
lineCount=1
alignment=-1
width=100
width-percent=true
%BACKGROUND%

[statusnotifier]
alignment=Left
type=statusnotifier
)";

struct LxqtLook {
  const char* name;
  const char* theme;       // lxqt.conf's theme; empty: the system's (Clearlooks on Debian)
  const char* background;  // panel.conf's own colour lines
  bool dark;
  bool own_buttons = false;  // the theme paints the buttons, not in the panel's colour
};

void PrintTo(const LxqtLook& look, std::ostream* out) { *out << look.name; }

class LxqtPanelTest : public RealPanelsTest, public ::testing::WithParamInterface<LxqtLook> {};

TEST_P(LxqtPanelTest, ItemsShowAndQuit) {
  if (!command_exists("lxqt-panel")) GTEST_SKIP() << "needs lxqt-panel (scripts/deps.sh --test)";
  const LxqtLook& look = GetParam();
  // As an LXQt session has it, so LXQt's own defaults in /usr/share/lxqt count.
  setenv("XDG_CONFIG_DIRS", "/etc/xdg:/usr/share", 1);
  std::string conf = LXQT_PANEL;
  conf.replace(conf.find("%BACKGROUND%"), 12, look.background);
  write_file(home_ / ".config/lxqt/panel.conf", conf);
  if (*look.theme)
    write_file(home_ / ".config/lxqt/lxqt.conf",
               std::string("[General]\ntheme=") + look.theme + "\n");
  start_panel({"lxqt-panel"});
  start_program();
  const std::string shot = std::string("lxqt-") + look.name;
  auto segs = look.dark ? wait_for_items(shot, 100, 0, look.own_buttons)
                        : wait_for_items(shot, 255, 150, look.own_buttons);
  ASSERT_FALSE(segs.empty());
  const int first = segs[0].x0 + 8;
  if (!look.dark) {
    EXPECT_TRUE(wait_for_reading_change(segs)) << "the reading never changed on screen";
    screen_->watch_for_map(380, 640);
    click(first, kPanelHeight / 2, 1);
    EXPECT_TRUE(wait_for([&] { return screen_->saw_map(); }, kPatience))
        << "the popover never showed";
  }
  expect_menu_shortcuts(quit_from_menu(first), shot);
  EXPECT_EQ(program_->wait_exit(kPatience), 0);
  EXPECT_TRUE(fs::exists(home_ / ".local/share/app.brevolin.desktop/history.json"));
}

// LXQt's panel shows items in the order they register, the icon first: again so when the panel
// starts anew.
TEST_F(RealPanelsTest, LxqtPanelKeepsTheOrderAcrossARestart) {
  if (!command_exists("lxqt-panel")) GTEST_SKIP() << "needs lxqt-panel (scripts/deps.sh --test)";
  if (has_battery()) GTEST_SKIP() << "the order is read from the absent battery reading";
  setenv("XDG_CONFIG_DIRS", "/etc/xdg:/usr/share", 1);
  std::string conf = LXQT_PANEL;
  conf.replace(conf.find("%BACKGROUND%"), 12, "");
  write_file(home_ / ".config/lxqt/panel.conf", conf);
  start_panel({"lxqt-panel"});
  start_program(R"(["battery", "memory"])");
  wait_for_dash("middle", "lxqt-order");
  panel_.reset();
  start_panel({"lxqt-panel"});
  wait_for_dash("middle", "lxqt-order-after-restart");
}

// gtk-sni-tray's standalone bar, with the watcher of its own, on a light background: it appends
// each item when the thread that took it in is done (on a busy machine, one registered right after
// another may come first), shrinks the next larger picture to its icon size and packs its items
// tight.
const std::vector<std::string> kSniTray = {
    "gtk-sni-tray-standalone", "--watcher", "--top", "--size", "32", "--color", "#f2f2f2"};

// The tray takes the watcher's name before it serves it, so the first item announced after a
// restart is refused: it is announced again, the order holds, no item shows twice, and none
// stays once the program quits.
TEST_F(RealPanelsTest, SniTrayKeepsTheIconAndTheOrderAcrossRestarts) {
  if (!command_exists("gtk-sni-tray-standalone"))
    GTEST_SKIP() << "needs gtk-sni-tray-standalone (scripts/deps.sh --test)";
  if (has_battery()) GTEST_SKIP() << "the order is read from the absent battery reading";
  start_sni_tray(kSniTray);
  start_program(R"(["battery", "memory"])");
  wait_for_dash("middle", "sni-order");
  for (int restart = 1; restart <= 2; ++restart) {
    panel_.reset();
    start_sni_tray(kSniTray);
    wait_for_dash("middle", "sni-order-after-restart-" + std::to_string(restart));
    std::optional<std::vector<std::string>> items;
    EXPECT_TRUE(
        wait_for([&] { return (items = registered_items()) && items->size() == 3; }, kPatience))
        << "the watcher holds " << (items ? items->size() : 0) << " items";
  }
  const std::vector<Segment> segs = segments(panel_shot());
  ASSERT_FALSE(segs.empty());
  // Its menus show no shortcuts at all (it gives them no accelerator group).
  quit_from_menu(segs[0].centre());
  EXPECT_EQ(program_->wait_exit(kPatience), 0);
  std::optional<std::vector<std::string>> items;
  EXPECT_TRUE(wait_for([&] { return (items = registered_items()) && items->empty(); }, kPatience));
  Shot shot;
  EXPECT_TRUE(wait_for([&] { return segments(shot = panel_shot()).empty(); }, kPatience))
      << "left on the bar: " << describe(segments(shot));
  keep_shot(shot, "sni-after-quit");
}

// MATE's panel with the Indicator Applet Complete, whose items come from the Ayatana indicator
// service (the watcher): the applet draws an item's icon only by name and its label beside it,
// and keeps the left click for the menu.
const char* MATE_PANEL_SETTINGS = R"([org/mate/panel/general]
toplevel-id-list=['top']
object-id-list=['indicators']

[org/mate/panel/toplevels/top]
orientation='top'
size=32
expand=true

[org/mate/panel/objects/indicators]
object-type='applet'
applet-iid='IndicatorAppletCompleteFactory::IndicatorAppletComplete'
toplevel-id='top'
position=0
locked=true
)";

constexpr const char* kAyatanaService =
    "/usr/libexec/ayatana-indicator-application/ayatana-indicator-application-service";

// An item as the indicator service holds it, in its order.
struct IndicatorItem {
  std::string icon;
  int position = 0;
  std::string label, guide, id, title;
};

class MateIndicatorTest : public RealPanelsTest {
 protected:
  void SetUp() override {
    RealPanelsTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!command_exists("mate-panel") || !fs::exists(kAyatanaService) ||
        !fs::exists("/usr/lib/mate-indicator-applet/mate-indicator-applet-complete"))
      GTEST_SKIP() << "needs mate-panel, mate-indicator-applet and "
                      "ayatana-indicator-application (scripts/deps.sh --test)";
  }
  void TearDown() override {
    program_.reset();
    panel_.reset();
    service_.reset();
    RealPanelsTest::TearDown();
  }

  // MATE's panel as `layout` (its settings in the key file's form) lays it out, with its own
  // Notification Area as the watcher.
  void start_notification_area(const char* layout);

  // The service first (it is the watcher), then the panel, whose settings come from a key file
  // in the test's home.
  // `settings`: more of the panel's settings, in the key file's form.
  void start_mate(const std::string& settings = "") {
    // MATE's panel draws a line along its bottom edge under its applets.
    shot_rows_ = kPanelHeight - 2;
    write_file(home_ / ".config/glib-2.0/settings/keyfile",
               std::string(MATE_PANEL_SETTINGS) + settings);
    service_ =
        std::make_unique<Child>(std::vector<std::string>{kAyatanaService}, home_ / "service.log");
    ASSERT_TRUE(wait_for([&] { return name_owned("org.kde.StatusNotifierWatcher"); }, kPatience))
        << read_file(home_ / "service.log");
    setenv("GSETTINGS_BACKEND", "keyfile", 1);
    panel_ = std::make_unique<Child>(std::vector<std::string>{"mate-panel"}, home_ / "panel.log");
    setenv("GSETTINGS_BACKEND", "memory", 1);
    ASSERT_TRUE(
        wait_for([&] { return name_owned("org.mate.panel.applet.IndicatorAppletCompleteFactory"); },
                 kPatience))
        << "the indicator applet never came: " << read_file(home_ / "panel.log");
  }

  std::vector<IndicatorItem> indicator_items() {
    std::vector<IndicatorItem> out;
    GVariant* r =
        bus_call("org.ayatana.indicator.application", "/org/ayatana/indicator/application/service",
                 "org.ayatana.indicator.application.service", "GetApplications", nullptr);
    if (!r) return out;
    GVariantIter* it = nullptr;
    g_variant_get(r, "(a(sisossssss))", &it);
    const char *icon, *address, *object, *path, *label, *guide, *desc, *id, *title;
    gint32 position = 0;
    while (g_variant_iter_next(it, "(&si&s&o&s&s&s&s&s&s)", &icon, &position, &address, &object,
                               &path, &label, &guide, &desc, &id, &title))
      out.push_back({icon, position, label, guide, id, title});
    g_variant_iter_free(it);
    g_variant_unref(r);
    std::sort(out.begin(), out.end(),
              [](const auto& a, const auto& b) { return a.position < b.position; });
    return out;
  }

  std::unique_ptr<Child> service_;
};

std::string describe(const std::vector<IndicatorItem>& items) {
  std::string s;
  for (const IndicatorItem& i : items)
    s += "[" + std::to_string(i.position) + " " + i.id + " icon '" + i.icon + "' label '" +
         i.label + "' guide '" + i.guide + "'] ";
  return s;
}

// The single item: the icon, the readings in one line in the chosen order with a guide as wide
// as their widest figures, so an item standing to its right stays put while the figures change
// (for a minute with BREVOLIN_LONG=1); the middle click, which the applet passes on, opens the
// popover.
TEST_F(MateIndicatorTest, SingleItemHoldsItsWidthAndOpensThePopoverByTheMiddleClick) {
  start_mate();
  start_program(R"(["cpu", "memory", "pressure"])");
  std::vector<IndicatorItem> items;
  ASSERT_TRUE(wait_for(
      [&] {
        items = indicator_items();
        return items.size() == 1 && items[0].label.find("PRESSURE") != std::string::npos;
      },
      kPatience))
      << describe(items) << read_file(home_ / "brevolin.log");
  EXPECT_EQ(items[0].icon, "app.brevolin.desktop-symbolic");
  const std::string& label = items[0].label;
  EXPECT_TRUE(label.starts_with("CPU ") && label.find("  RAM ") < label.find("  PRESSURE "))
      << label;
  EXPECT_EQ(items[0].guide, "CPU 888%  RAM 888%  PRESSURE 888%");
  auto segs = wait_for_items("mate-single", 255, 150);
  ASSERT_FALSE(segs.empty());

  // Another program's item after ours: where it stands shows our item's width.
  GDBusConnection* other = connect_to_bus();
  ASSERT_NE(other, nullptr);
  {
    StatusNotifierItem neighbour(other, "neighbour", {}, {});
    neighbour.set_icon_name("app.brevolin.desktop-symbolic", BREVOLIN_SOURCE_DIR "/assets/icons");
    StatusItemRegistrar registrar(other);
    registrar.add(&neighbour);
    Shot shot;
    std::vector<Segment> now;
    ASSERT_TRUE(wait_for(
        [&] {
          now = segments(shot = panel_shot());
          return now.size() >= 3 && now.back().x0 > segs[0].x1;
        },
        kPatience))
        << describe(now);
    keep_shot(shot, "mate-neighbour");
    const char* long_run = std::getenv("BREVOLIN_LONG");
    const auto span = long_run && std::string(long_run) == "1" ? 60s : 12s;
    // The figures change meanwhile: a busy processor for a while, then memory taken.
    std::set<std::string> labels;
    std::set<int> places;
    const auto start = Clock::now();
    std::optional<Child> busy;
    std::optional<MemoryHog> hog;
    while (Clock::now() - start < span) {
      const auto into = Clock::now() - start;
      if (!busy && into < span / 3)
        busy.emplace(std::vector<std::string>{"sh", "-c", "while :; do :; done"},
                     home_ / "busy.log");
      if (busy && into >= span / 3) busy.reset();
      if (!hog && into >= span * 2 / 3) hog.emplace();
      wait_for([] { return false; }, 250ms);
      now = segments(shot = panel_shot());
      if (!now.empty()) places.insert(now.back().x0);
      for (const IndicatorItem& i : indicator_items()) labels.insert(i.label);
    }
    keep_shot(shot, "mate-neighbour-after");
    std::string seen;
    for (const std::string& l : labels) seen += "'" + l + "' ";
    EXPECT_EQ(places.size(), 1u) << "the item beside ours moved while the figures changed: "
                                 << seen;
    RecordProperty("labels_seen", seen);
  }
  g_object_unref(other);

  screen_->watch_for_map(380, 640);
  click(segs[0].x0 + 8, kPanelHeight / 2, 2);
  EXPECT_TRUE(wait_for([&] { return screen_->saw_map(); }, kPatience))
      << "the middle click opened no popover";
}

// Separate items: each reading beside a picture of its own (its bar graph, as a file the applet
// loads by name), the readings in the chosen order after the icon, each with its guide.
TEST_F(MateIndicatorTest, SeparateItemsEachWithAnIconInTheChosenOrder) {
  start_mate();
  write_file(home_ / ".local/share/app.brevolin.desktop/config.json",
             R"({"onboarded": true, "menuBar": ["cpu", "memory", "pressure"],
                 "menuBarSeparate": true, "menuBarStyle": "both", "fastSecs": 1,
                 "idleSecs": 1})");
  setenv("BREVOLIN_WINDOW", "0", 1);
  program_ =
      std::make_unique<Child>(std::vector<std::string>{BREVOLIN_BINARY}, home_ / "brevolin.log");
  std::vector<IndicatorItem> items;
  // Each reading's icon names a picture the applet can load.
  const auto loads = [](const std::string& path) {
    GdkPixbuf* picture = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
    if (picture) g_object_unref(picture);
    return picture != nullptr;
  };
  const auto filled = [&] {
    items = indicator_items();
    return items.size() == 4 && std::all_of(items.begin() + 1, items.end(), [&](const auto& i) {
             return !i.label.empty() && loads(i.icon);
           });
  };
  EXPECT_TRUE(wait_for(filled, kPatience)) << describe(items) << read_file(home_ / "brevolin.log");
  ASSERT_EQ(items.size(), 4u) << describe(items);
  EXPECT_EQ(items[0].icon, "app.brevolin.desktop-symbolic");
  const char* want[] = {"CPU ", "RAM ", "PRESSURE "};
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_TRUE(items[i].label.starts_with(want[i - 1]))
        << "place " << i << ": " << describe(items);
    EXPECT_EQ(items[i].guide, std::string(want[i - 1]) + "888%") << items[i].label;
  }
  // On the panel: the icon and the three readings with their pictures, well over 250 px.
  Shot shot;
  std::vector<Segment> segs;
  EXPECT_TRUE(wait_for(
      [&] {
        segs = segments(shot = panel_shot());
        return !segs.empty() && segs.back().x1 - segs.front().x0 > 250;
      },
      kPatience))
      << describe(segs);
  keep_shot(shot, "mate-separate");
  ASSERT_FALSE(segs.empty());
  // The left click opens the item's menu here (the right click is the applet's own).
  quit_from_menu(segs[0].centre(), 1);
  EXPECT_EQ(program_->wait_exit(kPatience), 0);
}

// A reading with nothing to show (no battery here) has no picture, nor has any reading in the
// "value" style: each still comes, its dash or its figure as its label, and the readings after
// it come too, in the chosen order, at the first start and after the service restarts.
TEST_F(MateIndicatorTest, ReadingsWithoutAPictureHoldNoneBackAcrossARestart) {
  if (has_battery()) GTEST_SKIP() << "the absent reading is the battery's";
  start_mate();
  for (const char* style : {"both", "value"}) {
    start_program(std::string(R"(["memory", "battery", "cpu"], "menuBarSeparate": true,
                                 "menuBarStyle": ")") +
                  style + "\"");
    std::vector<IndicatorItem> items;
    const auto in_order = [&] {
      items = indicator_items();
      return items.size() == 4 && items[1].label.starts_with("RAM ") &&
             items[2].label == "\u2014" && items[3].label.starts_with("CPU ");
    };
    EXPECT_TRUE(wait_for(in_order, kPatience))
        << style << ": " << describe(items) << read_file(home_ / "brevolin.log");
    keep_shot(panel_shot(), std::string("mate-absent-") + style);
    service_.reset();
    service_ =
        std::make_unique<Child>(std::vector<std::string>{kAyatanaService}, home_ / "service.log");
    ASSERT_TRUE(wait_for([&] { return name_owned("org.kde.StatusNotifierWatcher"); }, kPatience))
        << read_file(home_ / "service.log");
    EXPECT_TRUE(wait_for(in_order, kPatience))
        << style << " after the service restarted: " << describe(items)
        << read_file(home_ / "brevolin.log");
    keep_shot(panel_shot(), std::string("mate-absent-restarted-") + style);
    program_.reset();
  }
}

// A dark panel, however it comes dark: the readings' graphs (pictures the applet loads by name)
// and the icon are inked light, so they stand out from it. GTK_THEME's dark variant; a dark theme
// of MATE's own whose name does not say so, set as the user's theme; a light theme on a panel set
// to a dark colour of its own in MATE's panel settings.
struct DarkMate {
  const char* name;
  const char* gtk_theme;  // GTK_THEME for the panel and the program
  const char* settings;   // the user's GTK theme in settings.ini
  const char* panel;      // more of the panel's settings
};

void PrintTo(const DarkMate& look, std::ostream* out) { *out << look.name; }

class MateIndicatorDarkTest : public MateIndicatorTest,
                              public ::testing::WithParamInterface<DarkMate> {};

TEST_P(MateIndicatorDarkTest, GraphsAndIconAreInkedLight) {
  const DarkMate& look = GetParam();
  if (*look.settings &&
      !fs::exists(fs::path("/usr/share/themes") / look.settings / "gtk-3.0/gtk.css"))
    GTEST_SKIP() << "needs mate-themes (scripts/deps.sh --test)";
  if (*look.gtk_theme) {
    setenv("GTK_THEME", look.gtk_theme, 1);
    pass_to_services("GTK_THEME");
  }
  if (*look.settings)
    write_file(home_ / ".config/gtk-3.0/settings.ini",
               std::string("[Settings]\ngtk-theme-name=") + look.settings + "\n");
  start_mate(look.panel);
  // Read from where the panel keeps its settings.
  setenv("GSETTINGS_BACKEND", "keyfile", 1);
  start_program(R"(["cpu", "memory", "pressure"], "menuBarSeparate": true,
                   "menuBarStyle": "graph")");
  setenv("GSETTINGS_BACKEND", "memory", 1);
  const std::vector<Segment> segs =
      wait_for_items(std::string("mate-dark-") + look.name, 100, 0, false, 4);
  ASSERT_FALSE(segs.empty());
}

// The lightness (0 to 255) of the ink of a picture the indicator service loads from a file: the
// mean of its opaque pixels; none when the file cannot be read or shows nothing.
std::optional<int> picture_ink(const std::string& path) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
  if (!pixbuf) return std::nullopt;
  const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf), channels = gdk_pixbuf_get_n_channels(pixbuf);
  const guchar* px = gdk_pixbuf_read_pixels(pixbuf);
  long sum = 0, count = 0;
  for (int y = 0; y < height && channels == 4; ++y)
    for (int x = 0; x < width; ++x) {
      const guchar* p = px + y * stride + x * 4;
      if (p[3] < 128) continue;
      sum += Rgb{p[0], p[1], p[2]}.luma();
      ++count;
    }
  g_object_unref(pixbuf);
  if (count == 0) return std::nullopt;
  return static_cast<int>(sum / count);
}

// The Ayatana indicator service without MATE's panel (as under Xfce's indicator plugin): nothing
// tells the panel's colour there, and GTK_THEME's dark variant inks the graphs light.
TEST_F(MateIndicatorTest, WithoutMatesPanelGtkThemesDarkVariantInksTheGraphsLight) {
  setenv("GTK_THEME", "Adwaita:dark", 1);
  service_ =
      std::make_unique<Child>(std::vector<std::string>{kAyatanaService}, home_ / "service.log");
  ASSERT_TRUE(wait_for([&] { return name_owned("org.kde.StatusNotifierWatcher"); }, kPatience))
      << read_file(home_ / "service.log");
  start_program(R"(["cpu", "memory"], "menuBarSeparate": true, "menuBarStyle": "graph")");
  std::vector<IndicatorItem> items;
  std::map<std::string, std::optional<int>> inks;
  const bool drawn = wait_for(
      [&] {
        items = indicator_items();
        inks.clear();
        for (const IndicatorItem& item : items)
          if (item.icon.starts_with("/")) inks[item.id] = picture_ink(item.icon);
        return inks.size() == 2 && std::all_of(inks.begin(), inks.end(), [](const auto& ink) {
                 return ink.second.has_value();
               });
      },
      kPatience);
  ASSERT_TRUE(drawn) << describe(items) << read_file(home_ / "brevolin.log");
  for (const auto& [id, ink] : inks) EXPECT_GE(*ink, 200) << id << ": the graph is inked dark";
}

INSTANTIATE_TEST_SUITE_P(
    Looks, MateIndicatorDarkTest,
    ::testing::Values(DarkMate{"gtkthemedark", "Adwaita:dark", "", ""},
                      DarkMate{"blackmate", "", "BlackMATE", ""},
                      DarkMate{"owncolour", "", "",
                               "\n[org/mate/panel/toplevels/top/background]\ntype='color'\n"
                               "color='#1e1e22'\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Stretches of columns, 10 and wider, where at least half the panel's rows differ from it: the
// readings' tiles (an icon of dots, or a bare figure, leaves most rows clear).
std::vector<std::pair<int, int>> tile_runs(const Shot& shot) {
  const Rgb bg = background(shot);
  std::vector<std::pair<int, int>> out;
  for (int x = 0; x <= shot.width; ++x) {
    int marked = 0;
    for (int y = 0; y < shot.height && x < shot.width; ++y)
      marked += differs(shot.at(x, y), bg) ? 1 : 0;
    if (marked * 2 >= shot.height && x < shot.width) {
      if (!out.empty() && out.back().second == x)
        out.back().second = x + 1;
      else
        out.push_back({x, x + 1});
    } else if (!out.empty() && out.back().second == x &&
               out.back().second - out.back().first < 10) {
      out.pop_back();
    }
  }
  return out;
}

// MATE's own panel as a fresh session has it: its Notification Area hosts the items (it is the
// watcher), at MATE's 24 px. It shows an item's label in place of its picture whenever the item
// offers one, so ours offer none: the icon is drawn whole, exactly as a control item of the
// test's own with the same picture, and every reading stands in its picture, large enough to
// read, in the chosen order (the area sorts its items by their Id).
const char* MATE_NOTIFICATION_AREA = R"([org/mate/panel/general]
toplevel-id-list=['top']
object-id-list=['notification-area']

[org/mate/panel/toplevels/top]
orientation='top'
size=24
expand=true

[org/mate/panel/objects/notification-area]
object-type='applet'
applet-iid='NotificationAreaAppletFactory::NotificationArea'
toplevel-id='top'
position=0
locked=true
)";

// Where `block` (columns [x0, x1) of the shot) is drawn again, pixel for pixel, left of it; -1
// when nowhere.
int same_pixels_left_of(const Shot& shot, int x0, int x1) {
  for (int x = 0; x + (x1 - x0) <= x0; ++x) {
    bool same = true;
    for (int dx = 0; dx < x1 - x0 && same; ++dx)
      for (int y = 0; y < shot.height && same; ++y)
        same = shot.at(x + dx, y) == shot.at(x0 + dx, y);
    if (same) return x;
  }
  return -1;
}

// The rows of clear ink (against the panel) in columns [x0, x1), the tallest stretch.
int ink_height(const Shot& shot, int x0, int x1) {
  const Rgb bg = background(shot);
  int top = shot.height, bottom = -1;
  for (int x = x0; x < x1; ++x) {
    const Rgb behind = background(shot, std::max(0, x - 6), std::min(shot.width, x + 7));
    for (int y = 0; y < shot.height; ++y)
      if (std::abs(shot.at(x, y).luma() - behind.luma()) >= 60 &&
          std::abs(shot.at(x, y).luma() - bg.luma()) >= 60) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  }
  return bottom - top + 1;
}

void RealPanelsTest::wait_for_readings(const std::string& want, const std::string& name) {
  Shot shot;
  std::size_t tiles = 0;
  std::string place;
  const bool ok = wait_for(
      [&] {
        shot = panel_shot();
        tiles = tile_runs(shot).size();
        place = dash_place(shot);
        return tiles == 2 && place == want;
      },
      kPatience);
  keep_shot(shot, name);
  EXPECT_TRUE(ok) << name << ": " << tiles << " readings drawn, the dash "
                  << (place.empty() ? "nowhere" : place) << ", not " << want << "; "
                  << describe(segments(shot)) << read_file(home_ / "brevolin.log");
}

void MateIndicatorTest::start_notification_area(const char* layout) {
  shot_rows_ = 22;
  write_file(home_ / ".config/glib-2.0/settings/keyfile", layout);
  setenv("GSETTINGS_BACKEND", "keyfile", 1);
  panel_ = std::make_unique<Child>(std::vector<std::string>{"mate-panel"}, home_ / "panel.log");
  setenv("GSETTINGS_BACKEND", "memory", 1);
  ASSERT_TRUE(wait_for([&] { return name_owned("org.kde.StatusNotifierWatcher"); }, kPatience))
      << "the notification area never came: " << read_file(home_ / "panel.log");
}

TEST_F(MateIndicatorTest, MatesNotificationAreaShowsTheIconWholeAndEveryReading) {
  if (has_battery()) GTEST_SKIP() << "the order is read from the absent battery reading";
  start_notification_area(MATE_NOTIFICATION_AREA);
  ASSERT_FALSE(HasFatalFailure());
  start_program(R"(["battery", "memory"])");
  // The icon, the absent battery's dash and the memory's figure, in that order, each reading in
  // its picture.
  wait_for_readings("middle", "mate-area-order");
  const std::vector<Segment> before = segments(panel_shot());
  ASSERT_FALSE(before.empty());

  // The control: the icon's picture, painted as ours is on a light panel, and no label.
  GDBusConnection* other = connect_to_bus();
  ASSERT_NE(other, nullptr);
  {
    StatusNotifierItem control(other, "zz-control", {}, {});
    control.set_label_offered(false);
    control.set_tint(32, 32, 36);
    control.set_image(main_tray_icon_image(), TRAY_ICON_SIZE, TRAY_ICON_SIZE, true);
    StatusItemRegistrar registrar(other);
    registrar.add(&control);
    Shot shot;
    int ours = -1, x0 = 0, x1 = 0;
    // The control sorts last ("brevolin-zz-control"), in the last of the area's buttons, each as
    // wide as the panel is high: our icon is drawn the same further left.
    const bool same = wait_for(
        [&] {
          const std::vector<Segment> segs = segments(shot = panel_shot());
          // One button more than before.
          if (segs.empty() || segs.back().x1 < before.back().x1 + 16) return false;
          const Rgb bg = background(shot);
          x0 = segs.back().x1, x1 = -1;
          for (int x = std::max(0, segs.back().x1 - 24); x < segs.back().x1; ++x)
            for (int y = 0; y < shot.height; ++y)
              if (std::abs(shot.at(x, y).luma() - bg.luma()) >= 60)
                x0 = std::min(x0, x), x1 = std::max(x1, x + 1);
          return x1 - x0 >= 16 && x0 >= before.back().x1 &&
                 (ours = same_pixels_left_of(shot, x0, x1)) >= 0;
        },
        kPatience);
    keep_shot(shot, "mate-area-control");
    ASSERT_TRUE(same) << "our icon is not drawn as the control is: [" << x0 << "," << x1 << ") at "
                      << ours << ", " << describe(segments(shot))
                      << read_file(home_ / "brevolin.log");
    // The readings after it: the memory's figure reads.
    EXPECT_GE(ink_height(shot, ours + (x1 - x0), x0 - 4), 7) << describe(segments(shot));
  }
  g_object_unref(other);

  program_.reset();
  start_program(R"(["memory", "battery"])");
  wait_for_readings("last", "mate-area-reordered");
  // Its menu by the right click; quit.
  const std::vector<Segment> segs = segments(panel_shot());
  ASSERT_FALSE(segs.empty());
  quit_from_menu(segs.back().x1 - 8);
  EXPECT_EQ(program_->wait_exit(kPatience), 0);
}

// MATE's default top panel: its Notification Area stands at the right end, left of the clock. It
// tells an item it was clicked with where the item stands inside the area, not on the screen; the
// popover still opens below the icon clicked, centred under it as far as the screen allows.
const char* MATE_DEFAULT_TOP_PANEL = R"([org/mate/panel/general]
toplevel-id-list=['top']
object-id-list=['notification-area', 'clock']

[org/mate/panel/toplevels/top]
orientation='top'
size=24
expand=true

[org/mate/panel/objects/notification-area]
object-type='applet'
applet-iid='NotificationAreaAppletFactory::NotificationArea'
toplevel-id='top'
position=10
relative-to-edge='end'
locked=true

[org/mate/panel/objects/clock]
object-type='applet'
applet-iid='ClockAppletFactory::ClockApplet'
toplevel-id='top'
position=0
relative-to-edge='end'
locked=true
)";

TEST_F(MateIndicatorTest, MatesNotificationAreaOpensThePopoverUnderTheIcon) {
  start_notification_area(MATE_DEFAULT_TOP_PANEL);
  ASSERT_FALSE(HasFatalFailure());
  start_program();
  // The icon and the reading, drawn at the panel's right end: the icon is the first of them.
  std::vector<Segment> segs;
  Shot shot;
  const bool drawn = wait_for(
      [&] {
        segs = segments(shot = panel_shot());
        return listed_items() >= 2 && tile_runs(shot).size() >= 1 && !segs.empty() &&
               segs.front().x0 > 800 && segs.front().ink0 >= 0;
      },
      kPatience);
  keep_shot(shot, "mate-default-panel");
  ASSERT_TRUE(drawn) << describe(segs) << read_file(home_ / "brevolin.log");
  const int icon0 = segs.front().ink0, icon1 = std::min(segs.front().x1, icon0 + 24);
  const int at = (icon0 + icon1) / 2;
  screen_->watch_for_map(380, 640);
  click(at, 12, 1);
  ASSERT_TRUE(wait_for([&] { return screen_->saw_map(); }, kPatience))
      << "the popover never showed: " << read_file(home_ / "brevolin.log");
  const auto place = screen_->mapped_at();
  ASSERT_TRUE(place.has_value());
  RecordProperty("popover", std::to_string(place->first) + "," + std::to_string(place->second));
  // Centred on the icon unless that would take it past the screen's right edge (1600 wide), and
  // no lower than the panel: an icon's width of leeway for where on the icon the click fell.
  const int want = std::clamp(at - 380 / 2, 0, 1600 - 380);
  EXPECT_NEAR(place->first, want, 24) << "the popover opened at +" << place->first << "+"
                                      << place->second << ", the icon at " << icon0 << "-" << icon1;
  EXPECT_LE(place->first, icon0);
  EXPECT_GE(place->first + 380, icon1);
  EXPECT_LE(place->second, 24 + 2);
}

// Bars that pack their items tight (Xfce's tray, gtk-sni-tray): two readings side by side never
// read as one number. Each reading's figure stands on a tile of its own that fills most of its
// square, and between two tiles the panel shows through.
struct TightBar {
  const char* name;
  bool xfce;
};

void PrintTo(const TightBar& bar, std::ostream* out) { *out << bar.name; }

class TightBarTest : public RealPanelsTest, public ::testing::WithParamInterface<TightBar> {};

TEST_P(TightBarTest, ReadingsNeverRunTogether) {
  const TightBar& bar = GetParam();
  const char* readings = R"(["cpu", "memory", "pressure"])";
  if (bar.xfce) {
    if (!command_exists("xfce4-panel"))
      GTEST_SKIP() << "needs xfce4-panel (scripts/deps.sh --test)";
    start_xfce(readings, 4);
  } else {
    if (!command_exists("gtk-sni-tray-standalone"))
      GTEST_SKIP() << "needs gtk-sni-tray-standalone (scripts/deps.sh --test)";
    start_sni_tray(kSniTray);
    start_program(readings);
  }
  Shot shot;
  std::vector<std::pair<int, int>> tiles;
  const bool apart = wait_for(
      [&] {
        tiles = tile_runs(shot = panel_shot());
        return tiles.size() == 3;
      },
      kPatience);
  keep_shot(shot, std::string("tight-") + bar.name);
  std::string seen;
  for (const auto& [x0, x1] : tiles)
    seen += "[" + std::to_string(x0) + "," + std::to_string(x1) + ") ";
  ASSERT_TRUE(apart) << "three readings, each on a tile of its own: " << seen
                     << describe(segments(shot)) << read_file(home_ / "brevolin.log");
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    EXPECT_GE(tiles[i].second - tiles[i].first, 14) << "tile " << i << ": " << seen;
    if (i > 0) {
      EXPECT_GE(tiles[i].first - tiles[i - 1].second, 2) << "tiles run together: " << seen;
    }
    // Its figure's ink on it.
    const Rgb tile = background(shot, tiles[i].first, tiles[i].second);
    int ink = 0;
    for (int x = tiles[i].first; x < tiles[i].second; ++x)
      for (int y = 0; y < shot.height; ++y)
        ink += std::abs(shot.at(x, y).luma() - tile.luma()) >= 60 ? 1 : 0;
    EXPECT_GE(ink, 12) << "tile " << i << " shows no figure: " << seen;
  }
}

INSTANTIATE_TEST_SUITE_P(Bars, TightBarTest,
                         ::testing::Values(TightBar{"xfce", true}, TightBar{"snitray", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Nothing of a run is left once it ends, however it is asked to end: the pictures it handed the
// indicator service as files and its socket go with it. What runs that ended before left there
// is cleared at the start; the folder of a copy still running, and anything not ours, stay.
enum class Quit { menu, term, interrupt, hangup };

void PrintTo(Quit way, std::ostream* out) {
  *out << (way == Quit::menu        ? "menu"
           : way == Quit::term      ? "term"
           : way == Quit::interrupt ? "interrupt"
                                    : "hangup");
}

class RuntimeFolderTest : public MateIndicatorTest, public ::testing::WithParamInterface<Quit> {};

std::set<std::string> folder_names(const fs::path& folder) {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) out.insert(e.path().filename());
  return out;
}

TEST_P(RuntimeFolderTest, NothingOfARunIsLeftInTheRuntimeFolder) {
  if (!fs::exists(kAyatanaService))
    GTEST_SKIP() << "needs ayatana-indicator-application (scripts/deps.sh --test)";
  const fs::path runtime = home_ / "run/app.brevolin.desktop";
  const fs::path pictures = runtime / "status-pictures";
  // An earlier run that ended, an earlier build's pictures of a process that ended, and a copy
  // still running, whose lock this test holds.
  fs::create_directories(pictures / "run-ended");
  fs::create_directories(pictures / "run-running");
  for (const char* file : {"run-ended/.lock", "run-ended/org.kde.StatusNotifierItem-9-2-0.png",
                           "run-running/org.kde.StatusNotifierItem-8-2-0.png",
                           "org.kde.StatusNotifierItem-2147483-3-1.png", "notes.txt"})
    write_file(pictures / file, "x");
  for (const fs::path& folder : {runtime, pictures}) chmod(folder.c_str(), 0700);
  const int held =
      open((pictures / "run-running/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

  service_ =
      std::make_unique<Child>(std::vector<std::string>{kAyatanaService}, home_ / "service.log");
  ASSERT_TRUE(wait_for([&] { return name_owned("org.kde.StatusNotifierWatcher"); }, kPatience))
      << read_file(home_ / "service.log");
  start_program(R"(["cpu", "memory"], "menuBarSeparate": true, "menuBarStyle": "graph")");
  // The run's own folder, with a picture for each reading.
  fs::path own;
  ASSERT_TRUE(wait_for(
      [&] {
        for (const std::string& name : folder_names(pictures))
          if (name.starts_with("run-") && name != "run-running") {
            own = pictures / name;
            int pngs = 0;
            for (const std::string& file : folder_names(own)) pngs += file.ends_with(".png");
            return pngs >= 2;
          }
        return false;
      },
      kPatience))
      << "no pictures: " << folder_names(pictures).size() << read_file(home_ / "brevolin.log");
  EXPECT_EQ(folder_names(pictures),
            (std::set<std::string>{own.filename(), "run-running", "notes.txt"}))
      << "the ended run's folder and pictures are cleared, the rest stays";
  EXPECT_TRUE(fs::exists(runtime / "reopen.socket"));

  switch (GetParam()) {
    case Quit::menu: {
      // The icon's menu over the bus, as a host sends it: "Quit Brevolin", its last entry.
      const std::string item =
          "org.kde.StatusNotifierItem-" + std::to_string(program_->pid()) + "-1";
      GVariant* layout = bus_call(item.c_str(), "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                                  g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
      ASSERT_NE(layout, nullptr);
      GVariant* root = g_variant_get_child_value(layout, 1);
      GVariant* children = g_variant_get_child_value(root, 2);
      GVariant* boxed = g_variant_get_child_value(children, g_variant_n_children(children) - 1);
      GVariant* quit = g_variant_get_variant(boxed);
      gint32 id = 0;
      g_variant_get_child(quit, 0, "i", &id);
      for (GVariant* v : {quit, boxed, children, root, layout}) g_variant_unref(v);
      GVariant* r = bus_call(item.c_str(), "/MenuBar", "com.canonical.dbusmenu", "Event",
                             g_variant_new("(isvu)", id, "clicked", g_variant_new_string(""), 0u));
      if (r) g_variant_unref(r);
      break;
    }
    case Quit::term: kill(program_->pid(), SIGTERM); break;
    case Quit::interrupt: kill(program_->pid(), SIGINT); break;
    case Quit::hangup: kill(program_->pid(), SIGHUP); break;
  }
  EXPECT_EQ(program_->wait_exit(kPatience), 0) << read_file(home_ / "brevolin.log");
  EXPECT_EQ(folder_names(runtime), (std::set<std::string>{"instance.lock", "status-pictures"}));
  EXPECT_EQ(folder_names(pictures), (std::set<std::string>{"run-running", "notes.txt"}));
  close(held);
}

INSTANTIATE_TEST_SUITE_P(Ways, RuntimeFolderTest,
                         ::testing::Values(Quit::menu, Quit::term, Quit::interrupt, Quit::hangup),
                         [](const auto& info) {
                           std::ostringstream name;
                           PrintTo(info.param, &name);
                           return name.str();
                         });

// Rows of ink in each stretch, as runs from the top: a captioned reading has two.
std::vector<std::vector<int>> ink_runs(const Shot& shot, const std::vector<Segment>& segs) {
  std::vector<std::vector<int>> out;
  for (const Segment& s : segs) {
    const Rgb behind = background(shot, s.x0, s.x1);
    std::vector<int> runs;
    int run = 0;
    for (int y = 0; y <= shot.height; ++y) {
      bool ink = false;
      for (int x = s.x0; x < s.x1 && y < shot.height && !ink; ++x)
        ink = std::abs(shot.at(x, y).luma() - behind.luma()) >= 60;
      if (ink) {
        ++run;
      } else if (run > 0) {
        runs.push_back(run);
        run = 0;
      }
    }
    out.push_back(runs);
  }
  return out;
}

// On a bar that packs its items tight the readings still stand apart, each drawn as the others
// are: all with a caption of at least 7 rows, or all without.
TEST_F(RealPanelsTest, SniTrayReadingsStandApartAndAreCaptionedAlike) {
  if (!command_exists("gtk-sni-tray-standalone"))
    GTEST_SKIP() << "needs gtk-sni-tray-standalone (scripts/deps.sh --test)";
  start_sni_tray(kSniTray);
  start_program(R"(["cpu", "memory", "pressure"])");
  Shot shot;
  std::vector<Segment> segs;
  const bool apart = wait_for(
      [&] {
        segs = segments(shot = panel_shot());
        return segs.size() == 4;
      },
      kPatience);
  keep_shot(shot, "sni-readings");
  ASSERT_TRUE(apart) << "the icon and three readings, apart: " << describe(segs);
  const auto runs = ink_runs(shot, segs);
  for (std::size_t i = 1; i < runs.size(); ++i) {
    EXPECT_EQ(runs[i].size(), runs[1].size()) << "reading " << i << " is drawn otherwise";
    if (runs[i].size() > 1) {
      EXPECT_GE(runs[i][0], 7) << "reading " << i << "'s caption";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Looks, LxqtPanelTest,
                         ::testing::Values(LxqtLook{"default", "", "", false},
                                           LxqtLook{"dark-theme", "dark", "", true},
                                           LxqtLook{"own-colour", "",
                                                    "background-color=#1e1e22\nfont-color=#f0f0f0",
                                                    true, true}),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           std::erase(name, '-');
                           return name;
                         });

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

TEST_F(RealPanelsTest, DunstReceivesOurNotificationWithItsIcon) {
  if (!command_exists("dunst")) GTEST_SKIP() << "needs dunst (scripts/deps.sh --test)";
  panel_ = std::make_unique<Child>(std::vector<std::string>{"dunst"}, home_ / "dunst.log");
  ASSERT_TRUE(wait_for([&] { return name_owned("org.freedesktop.Notifications"); }, kPatience))
      << read_file(home_ / "dunst.log");
  // The program's bus connection ends the process when its bus goes; here that bus is this
  // test's and goes with it, while the tests after it run on.
  ASSERT_NE(session_bus(), nullptr);
  g_dbus_connection_set_exit_on_close(session_bus(), FALSE);
  send_desktop_notification("Memory is nearly full", "Chromium holds 6.1 GB");
  ASSERT_TRUE(
      wait_for([&] { return capture("dunstctl count displayed").rfind("1", 0) == 0; }, kPatience));
  // Shown notifications reach the history once closed.
  ASSERT_EQ(std::system("dunstctl close-all"), 0);
  std::string history;
  ASSERT_TRUE(wait_for(
      [&] {
        return (history = capture("dunstctl history")).find("Memory is nearly full") !=
               std::string::npos;
      },
      kPatience));
  EXPECT_NE(history.find("Chromium holds 6.1 GB"), std::string::npos);
  EXPECT_NE(history.find("\"Brevolin\""), std::string::npos) << history;
  EXPECT_NE(history.find("app.brevolin.desktop.png"), std::string::npos)
      << "the icon travels along: " << history;
}

// The first shown window of ours with that role ("main-window", "popover"); "" when none is.
std::string shown_window(const std::string& role) {
  std::string id =
      capture("for w in $(xdotool search --onlyvisible --name '^Brevolin$' " +
              std::string("2>/dev/null); do xprop -id $w WM_WINDOW_ROLE 2>/dev/null ") +
              "| grep -q '\"" + role + "\"' && echo $w; done");
  return id.substr(0, id.find('\n'));
}

// A session as a user may have it: no status bar at first, so the main window opens; a window
// manager; LXQt's panel coming up later; other programs keeping the processor busy and
// starting processes all the time. Meanwhile the pages ask for their data as fast as a user can
// switch them, the popover comes and goes and the main window is closed and opened again. The
// program comes through, and its pages still answer: the popover's power button quits it.
// BREVOLIN_LONG=1 keeps it up ten times as long.
TEST_F(RealPanelsTest, ComesThroughBusyPagesAndWindowsWhileThePanelComesLate) {
  for (const char* tool : {"lxqt-panel", "openbox", "xprop"})
    if (!command_exists(tool)) GTEST_SKIP() << "needs " << tool << " (scripts/deps.sh --test)";
  const char* long_run = std::getenv("BREVOLIN_LONG");
  const int rounds = long_run && std::string(long_run) == "1" ? 600 : 60;
  Child wm({"openbox", "--sm-disable"}, home_ / "openbox.log");
  Child busy({"sh", "-c", "while :; do :; done"}, home_ / "busy.log");
  Child churn({"sh", "-c", "while :; do /bin/true; done"}, home_ / "churn.log");
  std::string conf = LXQT_PANEL;
  conf.replace(conf.find("%BACKGROUND%"), 12, "");
  write_file(home_ / ".config/lxqt/panel.conf", conf);
  write_file(home_ / ".local/share/app.brevolin.desktop/config.json",
             R"({"onboarded": true, "seenVersion": ")" BREVOLIN_VERSION R"("})");
  unsetenv("BREVOLIN_WINDOW");
  program_ =
      std::make_unique<Child>(std::vector<std::string>{BREVOLIN_BINARY}, home_ / "brevolin.log");
  std::string window;
  ASSERT_TRUE(wait_for([&] { return !(window = shown_window("main-window")).empty(); }, kPatience))
      << read_file(home_ / "brevolin.log");
  // The main item is the first the program's process puts on the bus.
  std::string item;
  GVariant* names = bus_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus", "ListNames", nullptr);
  ASSERT_NE(names, nullptr);
  GVariantIter* it = nullptr;
  const char* name = nullptr;
  g_variant_get(names, "(as)", &it);
  while (g_variant_iter_next(it, "&s", &name)) {
    const std::string n = name;
    if (n.rfind("org.kde.StatusNotifierItem-", 0) == 0 && n.size() > 2 &&
        n.compare(n.size() - 2, 2, "-1") == 0)
      item = n;
  }
  g_variant_iter_free(it);
  g_variant_unref(names);
  ASSERT_FALSE(item.empty());
  const auto click_item = [&] {
    GVariant* r = bus_call(item.c_str(), "/StatusNotifierItem", "org.kde.StatusNotifierItem",
                           "Activate", g_variant_new("(ii)", 700, 5));
    if (r) g_variant_unref(r);
  };

  for (int round = 1; round <= rounds; ++round) {
    ASSERT_FALSE(program_->wait_exit(0ms)) << "ended in round " << round << "\n"
                                           << read_file(home_ / "brevolin.log");
    if (round == rounds / 4) start_panel({"lxqt-panel"});
    // Go › Pulse … Audio: each page asks for its own data.
    std::system(("xdotool windowfocus " + window + " key --clearmodifiers ctrl+" +
                 std::to_string(round % 9 + 1) + " 2>/dev/null")
                    .c_str());
    if (round % 3 == 0) click_item();
    if (round % 20 == 0) {
      std::system(("xdotool windowfocus " + window + " key --clearmodifiers ctrl+w").c_str());
      // A second start opens the window again.
      Child again({BREVOLIN_BINARY}, home_ / "again.log");
      EXPECT_EQ(again.wait_exit(kPatience), 0) << read_file(home_ / "again.log");
    }
    // Bursts and lulls, as a user's: in a lull the page's calls grow rare and WebKit lets its
    // script context go, and the next burst brings a new one.
    std::this_thread::sleep_for(round % 10 == 0 ? 12s : 100ms);
  }
  ASSERT_FALSE(program_->wait_exit(0ms)) << read_file(home_ / "brevolin.log");

  // The popover's power button (14 px in from its right edge, 10 px above its bottom, 30 px
  // square) asks the program to quit through the page's command bridge.
  // Tried again until the program ends, as long as any awaited event: on a loaded machine the
  // popover's page may not have answered the first clicks yet.
  std::optional<int> code;
  const auto give_up = std::chrono::steady_clock::now() + kPatience;
  while (!code && std::chrono::steady_clock::now() < give_up) {
    const std::string popover = shown_window("popover");
    if (popover.empty()) {
      click_item();
      wait_for([&] { return !shown_window("popover").empty(); }, 5s);
      continue;
    }
    std::system(("xdotool mousemove --window " + popover + " 351 615 click 1").c_str());
    code = program_->wait_exit(2s);
  }
  EXPECT_EQ(code, 0) << read_file(home_ / "brevolin.log");
  EXPECT_TRUE(fs::exists(home_ / ".local/share/app.brevolin.desktop/history.json"));
}

// The quit that once left a web process aborting in the GL dispatch library's teardown, and its
// core file in the home, run again and again: a window manager and no panel at first, LXQt's
// panel some seconds later, the processor kept busy and processes started all the time, pages
// switched quickly, the popover opened and closed, and a quit from the panel's menu. Counts
// every end of the program or its web processes by a signal and every core file left. A long
// run, so only when BREVOLIN_CRASH_RECIPE gives the number of runs (BREVOLIN_CRASH_PANEL_DELAY
// the panel's delay in seconds, 30 by default).
TEST_F(RealPanelsTest, CrashRecipe) {
  const char* runs_text = std::getenv("BREVOLIN_CRASH_RECIPE");
  if (!runs_text) GTEST_SKIP() << "BREVOLIN_CRASH_RECIPE=<runs> runs it";
  for (const char* tool : {"lxqt-panel", "openbox", "xdotool", "xprop"})
    if (!command_exists(tool)) GTEST_SKIP() << "needs " << tool << " (scripts/deps.sh --test)";
  const int runs = std::max(1, std::atoi(runs_text));
  const char* delay_text = std::getenv("BREVOLIN_CRASH_PANEL_DELAY");
  const auto panel_delay = std::chrono::seconds(delay_text ? std::atoi(delay_text) : 30);
  // The web processes outlive the program when it leaves first: they come to this process.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  Child wm({"openbox", "--sm-disable"}, home_ / "openbox.log");
  Child busy({"sh", "-c", "while :; do :; done"}, home_ / "busy.log");
  // A compile's pattern: short processes one after another, each reading and writing a little.
  Child build(
      {"sh", "-c", "while :; do head -c 200000 /dev/urandom | gzip -c | gzip -dc >/dev/null; done"},
      home_ / "build.log");
  std::string conf = LXQT_PANEL;
  conf.replace(conf.find("%BACKGROUND%"), 12, "");
  write_file(home_ / ".config/lxqt/panel.conf", conf);
  setenv("XDG_CONFIG_DIRS", "/etc/xdg:/usr/share", 1);
  unsetenv("BREVOLIN_WINDOW");
  int program_signals = 0, program_failures = 0, web_signals = 0, cores = 0;
  std::string report;
  for (int run = 1; run <= runs; ++run) {
    write_file(home_ / ".local/share/app.brevolin.desktop/config.json",
               R"({"onboarded": true, "seenVersion": ")" BREVOLIN_VERSION R"("})");
    panel_.reset();
    program_ = std::make_unique<Child>(std::vector<std::string>{BREVOLIN_BINARY},
                                       home_ / "brevolin.log", home_.string());
    std::string window;
    ASSERT_TRUE(
        wait_for([&] { return !(window = shown_window("main-window")).empty(); }, kPatience))
        << read_file(home_ / "brevolin.log");
    const auto started = Clock::now();
    bool panel = false;
    for (int round = 0; !panel || Clock::now() - started < panel_delay + 5s; ++round) {
      if (!panel && Clock::now() - started >= panel_delay) {
        start_panel({"lxqt-panel"});
        panel = true;
      }
      std::system(("xdotool windowfocus " + window + " key --clearmodifiers ctrl+" +
                   std::to_string(round % 9 + 1) + " 2>/dev/null")
                      .c_str());
      std::this_thread::sleep_for(150ms);
    }
    // The window closed (it may stand over a panel that came after it), the popover opened
    // from the panel and closed again, then the quit from its menu.
    std::system(
        ("xdotool windowfocus " + window + " key --clearmodifiers ctrl+w 2>/dev/null").c_str());
    wait_for([&] { return shown_window("main-window").empty(); }, 10s);
    std::vector<Segment> segs;
    ASSERT_TRUE(wait_for([&] { return !(segs = segments(panel_shot())).empty(); }, kPatience));
    for (int i = 0; i < 2; ++i) {
      click(segs[0].centre(), kPanelHeight / 2, 1);
      std::this_thread::sleep_for(700ms);
    }
    const std::vector<pid_t> web = testing::descendants(program_->pid(), "WebKit");
    std::optional<int> code;
    for (int attempt = 0; attempt < 5 && !code; ++attempt) {
      std::system("xdotool key Escape");
      quit_from_menu(segs[0].centre());
      code = program_->wait_exit(20s);
    }
    ASSERT_TRUE(code) << "run " << run << ": no quit from the menu";
    if (*code >= 128)
      ++program_signals;
    else if (*code != 0)
      ++program_failures;
    // How the web processes ended, those that outlived the program; the others the program saw
    // end.
    for (pid_t pid : web) {
      const std::optional<int> status = testing::reap(pid, kPatience);
      if (status && WIFSIGNALED(*status)) {
        ++web_signals;
        report += "run " + std::to_string(run) + ": process " + std::to_string(pid) +
                  " ended by signal " + std::to_string(WTERMSIG(*status)) + "\n";
      }
    }
    // An abort before the program left shows only as its message, on the shared output.
    const std::string log = read_file(home_ / "brevolin.log");
    if (log.find("Assertion") != std::string::npos || log.find("Aborted") != std::string::npos) {
      ++web_signals;
      report += "run " + std::to_string(run) + ": an abort in the output\n";
      write_file(home_ / ("brevolin-run-" + std::to_string(run) + ".log"), log);
    }
    for (const fs::path& folder : {home_, fs::current_path()})
      for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().starts_with("core")) {
          ++cores;
          report += "run " + std::to_string(run) + ": " + e.path().string() + "\n";
          fs::remove(e.path());
        }
    std::printf("crash recipe run %d: exit %d\n", run, *code);
    std::fflush(stdout);
  }
  std::printf(
      "crash recipe: %d runs, %d ended by a signal, %d failed, %d web processes ended by a "
      "signal, %d core files\n%s",
      runs, program_signals, program_failures, web_signals, cores, report.c_str());
  EXPECT_EQ(program_signals + program_failures + web_signals + cores, 0) << report;
}

}  // namespace
}  // namespace brevolin
