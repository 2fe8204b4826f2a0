#include "store/config_file.h"

#include "store/config_json.h"
#include "util/files.h"

namespace brevolin {

Config load_config(const std::string& dir) {
  auto text = read_file(dir + "/config.json");
  std::optional<Config> read;
  if (text) read = read_config_text(*text);
  return normalize_config(read ? std::move(*read) : default_config());
}

Config load_config() { return load_config(support_dir()); }

std::optional<std::string> save_config(const std::string& dir, const Config& config) {
  if (auto err = make_dirs(dir)) return err;
  return write_file_atomic(dir + "/config.json", serialize_config_pretty(config));
}

}  // namespace brevolin
