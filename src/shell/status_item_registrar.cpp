#include "shell/status_item_registrar.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

namespace brevolin {
namespace {

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
// A watcher that answered may list the item a moment later; after this many looks 100 ms apart
// it is taken as there (some watchers never list what they hold).
constexpr int kListWaits = 10;
// A refused announcement is asked again, ever more slowly: a watcher may answer before it
// serves its object (a tray restarting), or refuse while it is busy. An item it drops comes
// again on the same steps: a watcher that drops each item right after listing it would
// otherwise see it again at the bus's speed, for ever.
constexpr unsigned kFirstRetryMs = 100;
constexpr unsigned kLongestRetryMs = 10000;
// A tray that starts while we run brings its watcher up first, then follows its announcements,
// reads its list and registers as its host, and then builds its bar from what its host holds,
// following the host's news; an item announced in any of these gaps it may take twice
// (gtk-sni-tray then shows that reading twice, and keeps the copy after we quit). So a new watcher
// hears our items a while after it says a host is there (the bar's building says nothing on the
// bus); one whose host never says so (a panel that is its own watcher and host) hears them after
// the longer wait.
constexpr unsigned kHostSettleMs = 2000;
constexpr unsigned kHostWaitMs = 10000;
// A host that takes its items in concurrently gets the next item once it has placed the one
// before, or after this long when it never reads that one's menu.
constexpr gint64 kPlacementWaitMs = 5000;

using PropertyRead = std::function<void(GVariant* value)>;

struct AnnounceCall {
  StatusItemRegistrar* registrar;
  std::uint64_t round;
  StatusNotifierItem* item;
};

bool cancelled(GError* error) { return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED); }

// Reads one of the watcher's properties; `done` gets its value (null when the watcher gave none),
// unless the call was cancelled.
void read_watcher_property(GDBusConnection* bus, const char* property, GCancellable* cancel,
                           PropertyRead done) {
  g_dbus_connection_call(
      bus, kWatcher, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kWatcher, property), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, cancel,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<PropertyRead> done(static_cast<PropertyRead*>(data));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        GVariant* value = nullptr;
        if (reply) g_variant_get(reply, "(v)", &value);
        if (!cancelled(error)) (*done)(value);
        if (value) g_variant_unref(value);
        if (reply) g_variant_unref(reply);
        if (error) g_error_free(error);
      },
      new PropertyRead(std::move(done)));
}

}  // namespace

bool listed_as(const std::vector<std::string>& listed, const std::string& bus_name,
               const std::string& unique_name) {
  const auto names = [](const std::string& entry, const std::string& name) {
    return !name.empty() && entry.starts_with(name) &&
           (entry.size() == name.size() || entry[name.size()] == '/');
  };
  return std::any_of(listed.begin(), listed.end(), [&](const std::string& entry) {
    return names(entry, bus_name) || names(entry, unique_name);
  });
}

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
  // An item the watcher lets go while its name still stands (a host that lost track of it) is
  // announced again; for an item of ours that went this is one more look at a full list.
  dropped_signal_ = g_dbus_connection_signal_subscribe(
      bus_, kWatcher, kWatcher, "StatusNotifierItemUnregistered", kWatcherPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
         gpointer self) { static_cast<StatusItemRegistrar*>(self)->sync(); },
      this, nullptr);
  host_signal_ = g_dbus_connection_signal_subscribe(
      bus_, kWatcher, kWatcher, "StatusNotifierHostRegistered", kWatcherPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
         gpointer self) {
        auto* registrar = static_cast<StatusItemRegistrar*>(self);
        registrar->on_host(registrar->round_);
      },
      this, nullptr);
}

StatusItemRegistrar::~StatusItemRegistrar() {
  // An answer still on its way finds the call cancelled and touches nothing.
  g_cancellable_cancel(cancel_);
  g_object_unref(cancel_);
  stop_timer();
  if (dropped_signal_) g_dbus_connection_signal_unsubscribe(bus_, dropped_signal_);
  if (host_signal_) g_dbus_connection_signal_unsubscribe(bus_, host_signal_);
  if (watch_id_) g_bus_unwatch_name(watch_id_);
  g_object_unref(bus_);
}

void StatusItemRegistrar::add(StatusNotifierItem* item) {
  entries_.push_back({item});
  // Items may outlive the registrar.
  item->set_on_showable([this, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.lock()) sync();
  });
  item->set_on_menu_read([this, item, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.lock()) on_menu_read(item);
  });
  sync();
}

void StatusItemRegistrar::remove(StatusNotifierItem* item) {
  item->set_on_showable(nullptr);
  item->set_on_menu_read(nullptr);
  std::erase_if(entries_, [item](const Entry& e) { return e.item == item; });
  if (pending_ == item) pending_ = nullptr;
  // The items after it need not wait for a place it will never take.
  if (placing_ == item) on_menu_read(item);
}

void StatusItemRegistrar::on_menu_read(StatusNotifierItem* item) {
  if (placing_ != item) return;
  stop_timer();
  sync();
}

void StatusItemRegistrar::on_watcher(bool present) {
  // The first word on the watcher tells whether one was there when we came.
  const bool came_meanwhile = heard_;
  heard_ = true;
  watcher_ = present;
  ++round_;
  for (Entry& e : entries_) {
    e = Entry{e.item};
    e.item->set_registered(false);
  }
  stop_timer();
  awaiting_host_ = present && came_meanwhile;
  if (!awaiting_host_) {
    sync();
    return;
  }
  later(kHostWaitMs);
  // Its host may have registered before we heard of the watcher.
  read_watcher_property(bus_, "IsStatusNotifierHostRegistered", cancel_,
                        [this, round = round_](GVariant* value) {
                          if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) &&
                              g_variant_get_boolean(value))
                            on_host(round);
                        });
}

void StatusItemRegistrar::on_host(std::uint64_t round) {
  if (!awaiting_host_ || round != round_) return;
  awaiting_host_ = false;
  stop_timer();
  later(kHostSettleMs);
}

void StatusItemRegistrar::later(unsigned ms) {
  if (timer_) return;
  // On this thread's own main context, as the bus calls are.
  timer_ = g_timeout_source_new(ms);
  g_source_set_callback(
      timer_,
      [](gpointer self) {
        auto* registrar = static_cast<StatusItemRegistrar*>(self);
        g_source_unref(registrar->timer_);
        registrar->timer_ = nullptr;
        registrar->placing_ = nullptr;
        registrar->awaiting_host_ = false;
        registrar->sync();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  g_source_attach(timer_, g_main_context_get_thread_default());
}

void StatusItemRegistrar::stop_timer() {
  placing_ = nullptr;
  if (!timer_) return;
  g_source_destroy(timer_);
  g_source_unref(timer_);
  timer_ = nullptr;
}

// Looks at the watcher's list first: only what is missing is announced, so a host never gets an
// item twice.
void StatusItemRegistrar::sync() {
  if (busy_ || timer_ || !watcher_) return;
  busy_ = true;
  read_watcher_property(bus_, "RegisteredStatusNotifierItems", cancel_,
                        [this, round = round_](GVariant* value) {
                          std::optional<std::vector<std::string>> listed;
                          if (value && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING_ARRAY)) {
                            listed.emplace();
                            gsize n = 0;
                            const gchar** names = g_variant_get_strv(value, &n);
                            for (gsize i = 0; i < n; ++i) listed->emplace_back(names[i]);
                            g_free(names);
                          }
                          on_list(round, std::move(listed));
                        });
}

void StatusItemRegistrar::on_list(std::uint64_t round,
                                  std::optional<std::vector<std::string>> listed) {
  busy_ = false;
  if (round != round_) {
    sync();
    return;
  }
  for (Entry& e : entries_) {
    const char* unique = g_dbus_connection_get_unique_name(e.item->connection());
    if (listed && listed_as(*listed, e.item->bus_name(), unique ? unique : "")) {
      e.confirmed = true;
      e.item->set_registered(true);
      if (awaiting_placement(e)) return;
      continue;
    }
    // A watcher without a list: what it took is taken as there.
    if (!listed && e.accepted) {
      if (awaiting_placement(e)) return;
      continue;
    }
    if (e.confirmed) {  // listed before, dropped since
      e = Entry{e.item, false, false, 0, e.retries};
      back_off(e);
      return;
    }
    if (e.accepted) {
      if (e.waits++ < kListWaits) {
        later(100);
        return;
      }
      if (awaiting_placement(e)) return;
      continue;
    }
    // Not before it has anything to show, and none after it before it: the host reads an item
    // as it is announced, and places items in the order they came.
    if (e.item->showable()) announce(e);
    return;
  }
}

bool StatusItemRegistrar::awaiting_placement(const Entry& entry) {
  if (!awaits_placement_ || !entry.accepted || entry.item->menu_reads() != entry.menu_reads)
    return false;
  const gint64 waited_ms = (g_get_monotonic_time() - entry.announced_at) / 1000;
  if (waited_ms >= kPlacementWaitMs) return false;
  later(static_cast<unsigned>(kPlacementWaitMs - waited_ms));
  placing_ = entry.item;
  return true;
}

void StatusItemRegistrar::announce(Entry& entry) {
  busy_ = true;
  pending_ = entry.item;
  entry.menu_reads = entry.item->menu_reads();
  entry.announced_at = g_get_monotonic_time();
  // From the item's own connection: the watcher follows the item by its sender, and the
  // connection asked for the item's name before this, so the name is there when it looks.
  g_dbus_connection_call(
      entry.item->connection(), kWatcher, kWatcherPath, kWatcher, "RegisterStatusNotifierItem",
      g_variant_new("(s)", entry.item->bus_name().c_str()), nullptr,
      G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, cancel_,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* call = static_cast<AnnounceCall*>(data);
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        const bool gone = cancelled(error);
        if (reply) g_variant_unref(reply);
        if (error) g_error_free(error);
        if (!gone) call->registrar->on_answer(call->round, call->item, reply != nullptr);
        delete call;
      },
      new AnnounceCall{this, round_, entry.item});
}

void StatusItemRegistrar::back_off(Entry& entry) {
  const int shift = std::min(entry.retries++, 7);
  later(std::min(kFirstRetryMs << shift, kLongestRetryMs));
}

void StatusItemRegistrar::on_answer(std::uint64_t round, StatusNotifierItem* item, bool ok) {
  busy_ = false;
  const bool present = item == pending_;
  pending_ = nullptr;
  if (present && round == round_) {
    for (Entry& e : entries_) {
      if (e.item != item) continue;
      if (ok) {
        e.accepted = true;
        e.waits = 0;
        item->set_registered(true);
      } else {
        back_off(e);
        return;
      }
    }
  }
  sync();
}

}  // namespace brevolin
