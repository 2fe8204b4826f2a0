#include "store/unreadable_stores.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "store/action_log.h"
#include "store/config_json.h"
#include "util/files.h"

namespace brevolin {
namespace {

constexpr unsigned kMaxCopies = 1000;

std::string file_name(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

struct Kept {
  std::optional<std::string> name;   // where the file is kept
  std::optional<std::string> error;  // why it could not be; both none when it is gone
};

// Keeps the file under the first of <path>.bad, <path>.bad.2, … that is free: as a second name of
// the same file where the file system allows one (its own bytes, at once), else as a copy.
Kept keep_copy(const std::string& path) {
  for (unsigned n = 1; n <= kMaxCopies; ++n) {
    // Appended piece by piece: GCC 12 misreads `"." + std::to_string(n)` as an overlapping copy.
    std::string name = path + ".bad";
    if (n > 1) {
      name += '.';
      name += std::to_string(n);
    }
    if (::link(path.c_str(), name.c_str()) == 0) return {std::move(name), std::nullopt};
    const int err = errno;
    if (err == ENOENT) return {};
    struct stat st {};
    if (err == EEXIST || ::lstat(name.c_str(), &st) == 0) continue;
    if (auto failed = copy_file_synced(path, name)) return {std::nullopt, std::move(failed)};
    return {std::move(name), std::nullopt};
  }
  return {std::nullopt, os_error_text(EEXIST)};
}

std::string sentence(const UnreadableStore& file) {
  const std::string name = file_name(file.path);
  std::string s = "Brevolin could not read " + name + " and started without it; ";
  if (file.kept_as) return s + "the damaged file is kept as " + *file.kept_as + ".";
  return s + "it is left as it is, and Brevolin keeps a copy before saving over it.";
}

}  // namespace

void find_unreadable_stores(UnreadableStores& stores, const std::string& dir) {
  struct Store {
    const char* name;
    bool (*readable)(const std::string& text);
  };
  static constexpr Store kStores[] = {
      {"config.json", [](const std::string& t) { return read_config_text(t).has_value(); }},
      {"actions.json", [](const std::string& t) { return read_action_log_text(t).has_value(); }},
  };
  for (const Store& store : kStores) {
    std::string path = dir + "/" + store.name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) continue;
    auto text = read_file(path);
    if (text && store.readable(*text)) continue;
    note_unreadable_store(stores, std::move(path));
  }
}

void note_unreadable_store(UnreadableStores& stores, std::string path) {
  std::lock_guard lock(stores.mutex);
  stores.files.push_back({std::move(path), std::nullopt});
}

std::optional<std::string> keep_before_replacing(UnreadableStores* stores,
                                                 const std::string& path) {
  if (!stores) return std::nullopt;
  std::lock_guard lock(stores->mutex);
  auto it = std::find_if(stores->files.begin(), stores->files.end(),
                         [&](const UnreadableStore& f) { return f.path == path && !f.kept_as; });
  if (it == stores->files.end()) return std::nullopt;
  Kept kept = keep_copy(path);
  if (kept.error) return kept.error;
  if (kept.name)
    it->kept_as = file_name(*kept.name);
  else
    stores->files.erase(it);  // gone meanwhile: nothing left to keep or to speak of
  return std::nullopt;
}

std::vector<std::string> unreadable_store_sentences(UnreadableStores& stores) {
  std::lock_guard lock(stores.mutex);
  std::vector<std::string> out;
  for (const UnreadableStore& file : stores.files) out.push_back(sentence(file));
  return out;
}

}  // namespace brevolin
