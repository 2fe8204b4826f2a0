/*
 * Checks the Bluetooth helpers that turn a device's class, name, battery text and vendor id into
 * the app's fields, sort devices and write them as JSON, then reads a whole device tree from a
 * fake daemon on a private bus. FakeBluez runs its own GLib main loop on a thread, takes the
 * daemon's bus name and answers GetManagedObjects with a fixed tree; its constructor returns only
 * once that loop is about to run, and its destructor stops the loop and joins the thread.
 */
#include "platform/bluetooth_devices.h"

#include <gio/gio.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "support/private_bus.h"
#include "util/json_writer.h"

namespace brevolin {
namespace {

// A given minor class wins, so a keyboard named like a trackpad stays a keyboard; with the class
// empty the name decides, and a class with no matching kind gives "other".
TEST(Bluetooth, KindTable) {
  struct Case {
    const char* minor;
    const char* name;
    const char* kind;
  };
  for (auto [minor, name, kind] :
       std::initializer_list<Case>{{"Mouse", "MX", "mouse"},
                                   {"Headset", "Thing", "headphones"},
                                   {"", "Jo's AirPods Pro", "headphones"},
                                   {"", "Galaxy Buds", "headphones"},
                                   {"Keyboard", "Magic Trackpad", "keyboard"},
                                   {"", "Magic Trackpad", "trackpad"},
                                   {"", "Anna's iPad", "tablet"},
                                   {"", "Apple Watch", "watch"},
                                   {"speakerphone", "Conf", "speaker"},
                                   {"phone", "Pixel", "phone"},
                                   {"", "iPhone", "phone"},
                                   {"input-gaming", "Pad", "other"}}) {
    EXPECT_EQ(bluetooth_device_kind(minor, name), kind) << minor << " / " << name;
  }
}

TEST(Bluetooth, Percentages) {
  struct Case {
    const char* text;
    std::optional<std::uint8_t> want;
  };
  // A plus sign, spaces around the number and trailing percent signs are allowed; 120 passes but
  // anything above 255 fails, as do a sign of minus and a space between digits.
  for (auto [text, want] : std::initializer_list<Case>{{"85%", 85},
                                                       {"85 %", 85},
                                                       {"85%%", 85},
                                                       {"+7%", 7},
                                                       {" 0 ", 0},
                                                       {"255", 255},
                                                       {"120%", 120},
                                                       {"300", std::nullopt},
                                                       {"-5%", std::nullopt},
                                                       {"abc", std::nullopt},
                                                       {"", std::nullopt},
                                                       {"%", std::nullopt},
                                                       {"4 0", std::nullopt}}) {
    EXPECT_EQ(parse_battery_percent(text), want) << "'" << text << "'";
  }
}

TEST(Bluetooth, VendorsAndOrder) {
  // The id must be four upper-case hex digits after 0x.
  EXPECT_EQ(bluetooth_vendor("0x004C"), "Apple");
  EXPECT_EQ(bluetooth_vendor("0x046D"), "Logitech");
  EXPECT_FALSE(bluetooth_vendor("0x004c")) << "lower-case hex matches nothing";
  EXPECT_FALSE(bluetooth_vendor("0x04C"));

  // Fields run name, kind, connected, battery, left, right, case, vendor, as in the JSON test
  // below; the one disconnected device sorts last despite its 50% battery.
  std::vector<BluetoothDevice> list = {
      {"a", "other", false, 50},
      {"right-only", "headphones", true, std::nullopt, std::nullopt, 40},
      {"b", "other", true},
      {"Zed", "mouse", true, 10},
      {"ab", "other", true, std::nullopt, 30},
  };
  sort_bluetooth_devices(list);
  std::vector<std::string> names;
  for (auto& d : list) names.push_back(d.name);
  EXPECT_EQ(names, (std::vector<std::string>{"ab", "Zed", "b", "right-only", "a"}));
}

TEST(Bluetooth, DeviceJsonKeys) {
  json::Writer w;
  // An empty battery is written as null, and the keys follow the field order.
  BluetoothDevice d{"Buds", "headphones", true, std::nullopt, 80, 75, 20, "Sony"};
  write_bluetooth_device(w, d);
  EXPECT_EQ(
      w.str(),
      R"({"name":"Buds","kind":"headphones","connected":true,"battery":null,"left":80,"right":75,"case":20,"vendor":"Sony"})");
}

// A stand-in for the Bluetooth daemon that answers GetManagedObjects with a fixed tree.
class FakeBluez {
 public:
  // Waiting for ready_ means a read made right after construction finds the name taken; run sets
  // ready_ even when the connection failed, so this wait cannot hang on a bad address.
  FakeBluez(const std::string& address, const char* tree) : tree_(tree) {
    thread_ = std::thread([this, address] { run(address); });
    std::unique_lock lock(mutex_);
    ready_cv_.wait(lock, [this] { return ready_; });
  }
  // loop_ is set before ready_ under the mutex, so once the constructor has returned it is not
  // null here; quitting lets run release its objects before the join.
  ~FakeBluez() {
    if (loop_) g_main_loop_quit(loop_);
    thread_.join();
  }

 private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                      const gchar* method, GVariant*, GDBusMethodInvocation* inv, gpointer self) {
    auto* me = static_cast<FakeBluez*>(self);
    if (std::string(method) == "GetManagedObjects")
      g_dbus_method_invocation_return_value(inv, g_variant_new_parsed(me->tree_));
    else
      g_dbus_method_invocation_return_dbus_error(inv, "org.freedesktop.DBus.Error.UnknownMethod",
                                                 "no");
  }

  void run(const std::string& address) {
    // Pushing a private context as this thread's default makes the connection dispatch its calls
    // on the loop below.
    GMainContext* ctx = g_main_context_new();
    g_main_context_push_thread_default(ctx);
    // As a message-bus connection it registers with the bus before returning, so it can ask for a
    // well-known name next.
    GDBusConnection* conn = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.freedesktop.DBus.ObjectManager'>"
        "<method name='GetManagedObjects'><arg type='a{oa{sa{sv}}}' direction='out'/></method>"
        "</interface></node>",
        nullptr);
    static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
    if (conn) {
      g_dbus_connection_register_object(conn, "/", info->interfaces[0], &vtable, this, nullptr,
                                        nullptr);
      // Claims the daemon's name with no flags, waiting up to 2000 ms; the reply is dropped and an
      // error is not checked.
      GVariant* r = g_dbus_connection_call_sync(
          conn, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", "org.bluez", 0u), nullptr, G_DBUS_CALL_FLAGS_NONE,
          2000, nullptr, nullptr);
      if (r) g_variant_unref(r);
    }
    loop_ = g_main_loop_new(ctx, FALSE);
    {
      std::lock_guard lock(mutex_);
      ready_ = true;
    }
    ready_cv_.notify_all();
    g_main_loop_run(loop_);
    g_main_loop_unref(loop_);
    g_dbus_node_info_unref(info);
    if (conn) g_object_unref(conn);
    g_main_context_pop_thread_default(ctx);
    g_main_context_unref(ctx);
  }

  // Borrowed, not copied: the tree text must outlive the object, as the test's string literal
  // does.
  const char* tree_;
  std::thread thread_;
  GMainLoop* loop_ = nullptr;
  std::mutex mutex_;
  std::condition_variable ready_cv_;
  bool ready_ = false;
};

TEST(Bluetooth, ReadsTheDaemonOverAPrivateBus) {
  testing::PrivateBus bus;
  ASSERT_FALSE(bus.address().empty());

  // Nobody owns the daemon's name yet: unknown power, no devices.
  BluetoothSnapshot none = read_bluetooth_devices_at(bus.address());
  EXPECT_FALSE(none.powered);
  EXPECT_TRUE(none.devices.empty());

  // Device 1 is connected and paired with a 046D modalias and battery 64; device 2 is paired only,
  // with 004C; device 3 is neither, so it is dropped; device 4 is connected, with a Name and no
  // Alias or Paired entry.
  FakeBluez bluez(
      bus.address(),
      "({objectpath '/org/bluez/hci0': {'org.bluez.Adapter1': {'Powered': <true>}},"
      "  '/org/bluez/hci0/dev_1': {'org.bluez.Device1': {'Alias': <' MX Master 3 '>, 'Connected': "
      "<true>,"
      "       'Paired': <true>, 'Icon': <'input-mouse'>, 'Modalias': <'usb:v046DpB023d0009'>},"
      "     'org.bluez.Battery1': {'Percentage': <byte 64>}},"
      "  '/org/bluez/hci0/dev_2': {'org.bluez.Device1': {'Alias': <'Anna AirPods'>, 'Connected': "
      "<false>,"
      "       'Paired': <true>, 'Icon': <'audio-headset'>, 'Modalias': "
      "<'bluetooth:v004Cp2014d0100'>}},"
      "  '/org/bluez/hci0/dev_3': {'org.bluez.Device1': {'Alias': <'Stranger'>, 'Connected': "
      "<false>,"
      "       'Paired': <false>}},"
      "  '/org/bluez/hci0/dev_4': {'org.bluez.Device1': {'Name': <'Boom'>, 'Connected': <true>,"
      "       'Icon': <'audio-card'>}}},)");
  BluetoothSnapshot snap = read_bluetooth_devices_at(bus.address());
  ASSERT_TRUE(snap.powered);
  EXPECT_TRUE(*snap.powered);
  ASSERT_EQ(snap.devices.size(), 3u) << "unpaired, unconnected devices nearby are not ours";
  // Connected devices come first and the alias loses its surrounding spaces; both the usb and
  // bluetooth modalias forms yield a vendor.
  EXPECT_EQ(snap.devices[0].name, "MX Master 3");
  EXPECT_EQ(snap.devices[0].kind, "mouse");
  EXPECT_EQ(snap.devices[0].battery, 64);
  EXPECT_EQ(snap.devices[0].vendor, "Logitech");
  // With no Alias the Name is used, and the audio-card icon counts as a speaker.
  EXPECT_EQ(snap.devices[1].name, "Boom");
  EXPECT_EQ(snap.devices[1].kind, "speaker");
  EXPECT_EQ(snap.devices[2].name, "Anna AirPods");
  EXPECT_EQ(snap.devices[2].kind, "headphones");
  EXPECT_FALSE(snap.devices[2].connected);
  EXPECT_EQ(snap.devices[2].vendor, "Apple");
}

}  // namespace
}  // namespace brevolin
