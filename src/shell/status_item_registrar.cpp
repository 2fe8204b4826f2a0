#include "shell/status_item_registrar.h"

#include <algorithm>

namespace brevolin {
namespace {

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";

struct Call {
  StatusItemRegistrar* registrar;
  std::uint64_t round;
  StatusNotifierItem* item;
};

}  // namespace

StatusItemRegistrar::StatusItemRegistrar(GDBusConnection* bus)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))) {
  watch_id_ = g_bus_watch_name_on_connection(
      bus_, kWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, gpointer self) {
        static_cast<StatusItemRegistrar*>(self)->on_watcher(true);
      },
      [](GDBusConnection*, const gchar*, gpointer self) {
        static_cast<StatusItemRegistrar*>(self)->on_watcher(false);
      },
      this, nullptr);
}

StatusItemRegistrar::~StatusItemRegistrar() {
  // An answer still on its way finds the call cancelled and touches nothing.
  g_cancellable_cancel(cancel_);
  g_object_unref(cancel_);
  if (watch_id_) g_bus_unwatch_name(watch_id_);
  g_object_unref(bus_);
}

void StatusItemRegistrar::add(StatusNotifierItem* item) {
  entries_.push_back({item, false});
  next();
}

void StatusItemRegistrar::remove(StatusNotifierItem* item) {
  std::erase_if(entries_, [item](const Entry& e) { return e.item == item; });
  if (pending_ == item) pending_ = nullptr;
}

void StatusItemRegistrar::on_watcher(bool present) {
  watcher_ = present;
  ++round_;
  for (Entry& e : entries_) {
    e.announced = false;
    e.item->set_registered(false);
  }
  next();
}

void StatusItemRegistrar::next() {
  if (waiting_ || !watcher_) return;
  auto it =
      std::find_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.announced; });
  if (it == entries_.end()) return;
  waiting_ = true;
  pending_ = it->item;
  // From the item's own connection: the watcher follows the item by its sender, and the
  // connection asked for the item's name before this, so the name is there when it looks.
  g_dbus_connection_call(
      it->item->connection(), kWatcher, "/StatusNotifierWatcher", kWatcher,
      "RegisterStatusNotifierItem", g_variant_new("(s)", it->item->bus_name().c_str()), nullptr,
      G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, cancel_,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* call = static_cast<Call*>(data);
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        if (reply) g_variant_unref(reply);
        if (error) g_error_free(error);
        if (!cancelled) call->registrar->answered(call->round, call->item, reply != nullptr);
        delete call;
      },
      new Call{this, round_, it->item});
}

void StatusItemRegistrar::answered(std::uint64_t round, StatusNotifierItem* item, bool ok) {
  waiting_ = false;
  const bool present = item == pending_;
  pending_ = nullptr;
  if (present && round == round_) {
    for (Entry& e : entries_)
      if (e.item == item) e.announced = true;
    item->set_registered(ok);
  }
  next();
}

}  // namespace brevolin
