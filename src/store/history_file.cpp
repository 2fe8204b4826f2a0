#include "store/history_file.h"

#include <sys/stat.h>

#include "store/history_json.h"
#include "store/history_recording.h"
#include "store/unreadable_stores.h"
#include "util/files.h"

namespace brevolin {

void save_history(HistoryStore& store, const std::string& dir, UnreadableStores* unreadable) {
  store.dirty.reset();
  Persisted p;
  p.minutes = store.minutes;
  p.hours = store.hours;
  // The minute and the hour so far, as points like any other, with the seconds they were sampled
  // for: a restart finds them as far as they were recorded, and counts only its own seconds on.
  if (auto open = open_minute_point(store)) p.minutes.push_back(std::move(*open));
  if (auto open = open_hour_point(store)) p.hours.push_back(std::move(*open));
  // The file keeps the newest 1440 minutes and 720 hours, the open ones among them.
  while (p.minutes.size() > kMinutesCap) p.minutes.pop_front();
  while (p.hours.size() > kHoursCap) p.hours.pop_front();
  p.usage_hours = store.usage_hours;
  p.usage_days = store.usage_days;
  p.disk_written_day = store.disk_written_day;
  make_dirs(dir);
  const std::string path = dir + "/history.json";
  if (keep_before_replacing(unreadable, path)) return;
  write_file_atomic(path, serialize_persisted(p));
}

void save_history(HistoryStore& store, UnreadableStores* unreadable) {
  save_history(store, support_dir(), unreadable);
}

void note_unsaved(HistoryStore& store, std::chrono::steady_clock::time_point at) {
  if (!store.dirty) store.dirty = at;
}

bool history_save_due(const HistoryStore& store, std::chrono::steady_clock::time_point now) {
  constexpr auto kSaveAfter = std::chrono::milliseconds(300'000);
  return store.dirty && now - *store.dirty > kSaveAfter;
}

HistoryStore load_history(const std::string& dir, UnreadableStores* unreadable) {
  HistoryStore store;
  const std::string path = dir + "/history.json";
  auto text = read_file(path, 256u << 20);
  std::optional<Persisted> p;
  if (text) p = read_persisted_text(*text);
  if (!p) {
    struct stat st {};
    if (unreadable && ::lstat(path.c_str(), &st) == 0) note_unreadable_store(*unreadable, path);
    return store;
  }
  store.minutes = std::move(p->minutes);
  store.earlier_minutes = store.minutes.size();
  store.hours = std::move(p->hours);
  store.usage_hours = std::move(p->usage_hours);
  store.usage_days = std::move(p->usage_days);
  store.disk_written_day = p->disk_written_day;
  return store;
}

}  // namespace brevolin
