/*
 * Loads and saves config.json under a directory: loading always yields a normalised Config,
 * falling back to defaults, and saving returns the first failing step's error text.
 */
#include "store/config_file.h"

#include "store/config_json.h"
#include "store/unreadable_stores.h"
#include "util/files.h"

namespace brevolin {

Config load_config(const std::string& dir) {
  auto text = read_file(dir + "/config.json");
  std::optional<Config> read;
  if (text) read = read_config_text(*text);
  return normalize_config(read ? std::move(*read) : default_config());
}

Config load_config() { return load_config(support_dir()); }

std::optional<std::string> save_config(const std::string& dir, const Config& config,
                                       UnreadableStores* unreadable) {
  if (auto err = make_dirs(dir)) return err;
  const std::string path = dir + "/config.json";
  // An error from keeping the unreadable file aborts the save before the write.
  if (auto err = keep_before_replacing(unreadable, path)) return err;
  return write_file_atomic(path, serialize_config_pretty(config));
}

}  // namespace brevolin
