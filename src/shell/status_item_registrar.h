// Announces status-bar items to the panel's watcher one after another, in the order they were
// added, each once it has anything to show (a picture, or a label it offers) and the one before it
// is listed (or at least taken) and, with a host that takes items in concurrently, placed: panels
// place items as they register them, and items on separate connections would otherwise arrive in
// whatever order the bus delivers them. A watcher that appears (a panel started or restarted)
// hears them all again in that order, once it has a host; what it refuses is asked again, and what
// it later drops is announced anew, both ever more slowly. Lives on the thread whose main context
// was the thread default when it was made.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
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
  // Whether the host takes items in concurrently, so that one announced while it still takes in
  // the one before may be placed first: the next is then announced only once the host has read
  // the item's menu, as it does once it has placed the item.
  void set_awaits_placement(bool awaits) { awaits_placement_ = awaits; }

  // Internal: the watcher's answers.
  void on_list(std::uint64_t round, std::optional<std::vector<std::string>> listed);
  void on_answer(std::uint64_t round, StatusNotifierItem* item, bool ok);
  void on_host(std::uint64_t round);  // the watcher of that round has a host
  void on_menu_read(StatusNotifierItem* item);
  void sync();

 private:
  struct Entry {
    StatusNotifierItem* item;
    bool accepted = false;         // the watcher there now answered its registration
    bool confirmed = false;        // and listed it since
    int waits = 0;                 // looks at the list since it was accepted and not yet listed
    int retries = 0;               // refusals and drops by the watcher there now
    std::uint64_t menu_reads = 0;  // the item's menu reads when it was last announced
    gint64 announced_at = 0;       // monotonic µs
  };
  // Waits before the entry is announced again, ever longer with each retry.
  void back_off(Entry& entry);
  // Whether the host has yet to place the entry's item; then waits for it, up to a bound.
  bool awaiting_placement(const Entry& entry);
  void on_watcher(bool present);
  void announce(Entry& entry);
  void later(unsigned ms);
  void stop_timer();

  GDBusConnection* bus_;
  std::vector<Entry> entries_;
  bool watcher_ = false;
  bool heard_ = false;                     // whether the bus said yet if a watcher is there
  bool busy_ = false;                      // a look at the list or an announcement is out
  bool awaiting_host_ = false;             // a new watcher's host has not registered yet
  GSource* timer_ = nullptr;               // the next look, when one waits
  StatusNotifierItem* pending_ = nullptr;  // the item announced, while it still exists
  bool awaits_placement_ = false;
  StatusNotifierItem* placing_ = nullptr;  // the item whose placement the timer waits for
  std::uint64_t round_ = 0;  // counts watcher (re)appearances; late answers of old ones are
                             // only a signal to go on
  GCancellable* cancel_ = g_cancellable_new();
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  unsigned watch_id_ = 0, dropped_signal_ = 0, host_signal_ = 0;
};

// Whether the watcher's list (RegisteredStatusNotifierItems) holds the item: watchers write
// either the name it was announced by or its sender's, some with the object path after it.
bool listed_as(const std::vector<std::string>& listed, const std::string& bus_name,
               const std::string& unique_name);

}  // namespace brevolin
