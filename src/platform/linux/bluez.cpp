// Bluetooth from the BlueZ daemon over the system D-Bus.
#include <gio/gio.h>

#include <cctype>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "platform/bluetooth_devices.h"

namespace brevolin {
namespace {

// Owns one GLib pointer and frees it with Free on destruction, unless it is null. Copies are
// deleted so the pointer is freed only once.
template <typename T, void (*Free)(T*)>
struct GPtr {
  T* p = nullptr;
  GPtr() = default;
  explicit GPtr(T* v) : p(v) {}
  ~GPtr() {
    if (p) Free(p);
  }
  GPtr(const GPtr&) = delete;
  GPtr& operator=(const GPtr&) = delete;
};
// g_object_unref takes a gpointer, so this wrapper gives it the exact signature the Free template
// parameter needs.
void unref_object(GDBusConnection* c) { g_object_unref(c); }
using Connection = GPtr<GDBusConnection, unref_object>;
using Variant = GPtr<GVariant, g_variant_unref>;
using Error = GPtr<GError, g_error_free>;

// The key is looked up with the string type only, so a missing key or a value of another type
// gives none. The looked-up value is a new reference that Variant releases after the text is
// copied.
std::optional<std::string> string_prop(GVariant* props, const char* key) {
  Variant v(g_variant_lookup_value(props, key, G_VARIANT_TYPE_STRING));
  if (!v.p) return std::nullopt;
  return std::string(g_variant_get_string(v.p, nullptr));
}

// Like string_prop, but for boolean values: a missing key or another type gives none.
std::optional<bool> bool_prop(GVariant* props, const char* key) {
  Variant v(g_variant_lookup_value(props, key, G_VARIANT_TYPE_BOOLEAN));
  if (!v.p) return std::nullopt;
  return g_variant_get_boolean(v.p) != 0;
}

// BlueZ's Icon names follow the freedesktop icon naming ("input-mouse", "audio-headset"); a
// generic audio card is what BlueZ calls a speaker.
std::string minor_type_from_icon(const std::string& icon) {
  if (icon == "audio-card") return "speaker";
  return icon;
}

// "bluetooth:v004Cp0320d0100" → "0x004C"; sources other than Bluetooth SIG ids still give the
// four digits, which simply match no known maker.
std::optional<std::string> vendor_from_modalias(const std::string& modalias) {
  // The four digits sit at colon+2 through colon+5, so colon + 5 must be a valid index. A
  // lower-case "v004c" becomes "0x004C" through toupper, the form bluetooth_vendor compares
  // against.
  auto colon = modalias.find(':');
  if (colon == std::string::npos || colon + 5 >= modalias.size() || modalias[colon + 1] != 'v')
    return std::nullopt;
  std::string id = "0x";
  for (std::size_t i = colon + 2; i < colon + 6; ++i) {
    char c = modalias[i];
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    id.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  return id;
}

// Fetches every BlueZ object in one ObjectManager call, with a 3000 ms timeout and without
// starting the service. Any failure leaves an empty snapshot with no devices and powered unset.
BluetoothSnapshot query(GDBusConnection* conn) {
  BluetoothSnapshot snap;
  GError* raw_err = nullptr;
  Variant reply(g_dbus_connection_call_sync(
      conn, "org.bluez", "/", "org.freedesktop.DBus.ObjectManager", "GetManagedObjects", nullptr,
      G_VARIANT_TYPE("(a{oa{sa{sv}}})"), G_DBUS_CALL_FLAGS_NO_AUTO_START, 3000, nullptr, &raw_err));
  // err only frees the GError on return; its message is not used.
  Error err(raw_err);
  if (!reply.p) return snap;

  // Object paths sorted so the adapter chosen and the reading order are stable between runs.
  std::map<std::string, GVariant*> objects;
  Variant dict(g_variant_get_child_value(reply.p, 0));
  GVariantIter it;
  g_variant_iter_init(&it, dict.p);
  const char* path = nullptr;
  GVariant* ifaces = nullptr;
  while (g_variant_iter_next(&it, "{&o@a{sa{sv}}}", &path, &ifaces)) objects.emplace(path, ifaces);

  std::vector<BluetoothDevice> connected, paired;
  for (auto& [obj_path, ifs] : objects) {
    Variant adapter(g_variant_lookup_value(ifs, "org.bluez.Adapter1", G_VARIANT_TYPE_VARDICT));
    // The first adapter in path order whose Powered property is present decides snap.powered.
    // Later adapters no longer change it.
    if (adapter.p && !snap.powered) snap.powered = bool_prop(adapter.p, "Powered");
    Variant device(g_variant_lookup_value(ifs, "org.bluez.Device1", G_VARIANT_TYPE_VARDICT));
    if (device.p) {
      bool is_connected = bool_prop(device.p, "Connected").value_or(false);
      bool is_paired = bool_prop(device.p, "Paired").value_or(false);
      // Devices that are only known, neither connected nor paired, are left out.
      if (is_connected || is_paired) {
        BluetoothDevice d;
        // Alias is preferred, then Name, then empty text. The Name lookup runs even when Alias
        // exists, since value_or takes an evaluated argument.
        std::string raw_name =
            string_prop(device.p, "Alias").value_or(string_prop(device.p, "Name").value_or(""));
        std::string_view trimmed = raw_name;
        while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.front())))
          trimmed.remove_prefix(1);
        while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back())))
          trimmed.remove_suffix(1);
        d.name = std::string(trimmed);
        // The kind is derived from the untrimmed name; trimming only affects the shown name.
        d.kind = bluetooth_device_kind(
            minor_type_from_icon(string_prop(device.p, "Icon").value_or("")), raw_name);
        d.connected = is_connected;
        if (auto m = string_prop(device.p, "Modalias"))
          if (auto id = vendor_from_modalias(*m)) d.vendor = bluetooth_vendor(*id);
        // Battery1 lives on the same object path as Device1, so it is found in the same interface
        // dictionary.
        Variant battery(g_variant_lookup_value(ifs, "org.bluez.Battery1", G_VARIANT_TYPE_VARDICT));
        if (battery.p) {
          Variant pct(g_variant_lookup_value(battery.p, "Percentage", G_VARIANT_TYPE_BYTE));
          if (pct.p) d.battery = g_variant_get_byte(pct.p);
        }
        (is_connected ? connected : paired).push_back(std::move(d));
      }
    }
    // Releases the reference taken by g_variant_iter_next. The map's pointers are not used after
    // the loop.
    g_variant_unref(ifs);
  }
  // Connected devices come before paired ones. sort_bluetooth_devices then orders by connection,
  // battery and name, and stable_sort keeps path order among exact ties.
  snap.devices = std::move(connected);
  snap.devices.insert(snap.devices.end(), paired.begin(), paired.end());
  sort_bluetooth_devices(snap.devices);
  return snap;
}

}  // namespace

// Uses the shared system bus connection from g_bus_get_sync. An unreachable bus gives an empty
// snapshot.
BluetoothSnapshot read_bluetooth_devices() {
  GError* raw_err = nullptr;
  Connection conn(g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &raw_err));
  Error err(raw_err);
  if (!conn.p) return {};
  return query(conn.p);
}

// Opens a private connection to the given address, authenticating as a client and registering on
// it as a message bus connection. It then runs the same query, and Connection drops the connection
// on return.
BluetoothSnapshot read_bluetooth_devices_at(const std::string& bus_address) {
  GError* raw_err = nullptr;
  Connection conn(g_dbus_connection_new_for_address_sync(
      bus_address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &raw_err));
  Error err(raw_err);
  if (!conn.p) return {};
  return query(conn.p);
}

}  // namespace brevolin
