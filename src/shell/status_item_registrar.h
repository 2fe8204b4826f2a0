// Announces status-bar items to the panel's watcher one after another, in the order they were
// added, each once the one before it was answered: panels place items as they register them,
// and items on separate connections would otherwise arrive in whatever order the bus delivers
// them. A watcher that appears (a panel started or restarted) hears them all again in that
// order. Lives on the thread whose main context was the thread default when it was made.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <vector>

#include "shell/status_notifier.h"

namespace brevolin {

class StatusItemRegistrar {
 public:
  explicit StatusItemRegistrar(GDBusConnection* bus);
  ~StatusItemRegistrar();
  StatusItemRegistrar(const StatusItemRegistrar&) = delete;
  StatusItemRegistrar& operator=(const StatusItemRegistrar&) = delete;

  void add(StatusNotifierItem* item);     // announced after every item added before it
  void remove(StatusNotifierItem* item);  // before the item goes

 private:
  struct Entry {
    StatusNotifierItem* item;
    bool announced;  // to the watcher there is now (answered or failed)
  };
  void on_watcher(bool present);
  void next();
  void answered(std::uint64_t round, StatusNotifierItem* item, bool ok);

  GDBusConnection* bus_;
  std::vector<Entry> entries_;
  bool watcher_ = false;
  bool waiting_ = false;                   // an announcement is out
  StatusNotifierItem* pending_ = nullptr;  // the item it is for, while it still exists
  std::uint64_t round_ = 0;  // counts watcher (re)appearances; late answers of old ones are
                             // only a signal to go on
  GCancellable* cancel_ = g_cancellable_new();
  unsigned watch_id_ = 0;
};

}  // namespace brevolin
