#include "store/history_file.h"

#include <sys/stat.h>
#include <cstdio>

#include "store/history_json.h"
#include "util/files.h"

namespace brevolin {

void save_history(HistoryStore& store, const std::string& dir) {
  store.dirty.reset();
  Persisted p;
  p.minutes = store.minutes;
  p.hours = store.hours;
  p.usage_hours = store.usage_hours;
  p.usage_days = store.usage_days;
  p.disk_written_day = store.disk_written_day;
  make_dirs(dir);
  const std::string path = dir + "/history.json";
  if (store.keep_unreadable_file) {
    // Once: the unreadable file moves aside rather than being replaced; an older copy there
    // is kept as it is.
    const std::string bad = path + ".bad";
    struct stat st {};
    if (::lstat(bad.c_str(), &st) != 0) std::rename(path.c_str(), bad.c_str());
    store.keep_unreadable_file = false;
  }
  write_file_atomic(path, serialize_persisted(p));
}

void save_history(HistoryStore& store) { save_history(store, support_dir()); }

HistoryStore load_history(const std::string& dir) {
  HistoryStore store;
  const std::string path = dir + "/history.json";
  auto text = read_file(path, 256u << 20);
  if (!text) {
    struct stat st {};
    store.keep_unreadable_file = ::stat(path.c_str(), &st) == 0;
    return store;
  }
  auto p = read_persisted_text(*text);
  if (!p) {
    store.keep_unreadable_file = true;
    return store;
  }
  store.minutes = std::move(p->minutes);
  store.hours = std::move(p->hours);
  store.usage_hours = std::move(p->usage_hours);
  store.usage_days = std::move(p->usage_days);
  store.disk_written_day = p->disk_written_day;
  return store;
}

HistoryStore load_history() { return load_history(support_dir()); }

}  // namespace brevolin
