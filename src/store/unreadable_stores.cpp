#include "store/unreadable_stores.h"

#include <sys/stat.h>

#include <cstdio>

#include "store/action_log.h"
#include "store/config_json.h"
#include "util/files.h"

namespace brevolin {
namespace {

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

std::string unreadable_store_sentence(std::string_view name) {
  std::string n(name);
  return "Brevolin could not read " + n + " and started without it; the damaged file is kept as " +
         n + ".bad.";
}

std::vector<std::string> set_aside_unreadable_stores(const std::string& dir) {
  struct Store {
    const char* name;
    bool (*readable)(const std::string& text);
  };
  static constexpr Store kStores[] = {
      {"config.json", [](const std::string& t) { return read_config_text(t).has_value(); }},
      {"actions.json", [](const std::string& t) { return read_action_log_text(t).has_value(); }},
  };
  std::vector<std::string> out;
  for (const Store& store : kStores) {
    std::string path = dir + "/" + store.name;
    if (!exists(path)) continue;
    auto text = read_file(path);
    if (text && store.readable(*text)) continue;
    std::string bad = path + ".bad";
    if (!exists(bad)) std::rename(path.c_str(), bad.c_str());
    out.push_back(unreadable_store_sentence(store.name));
  }
  return out;
}

}  // namespace brevolin
