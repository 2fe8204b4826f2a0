// config.json in the support directory.
#pragma once

#include <optional>
#include <string>

#include "store/config_rules.h"

namespace brevolin {

struct UnreadableStores;

// The normalised settings from `dir`/config.json; the defaults (normalised) when the file is
// missing or faulty in any way. Writes nothing, reports nothing.
Config load_config(const std::string& dir);
Config load_config();

// Writes the record in its two-space layout, replacing the file atomically; the directory is
// created first, and an unreadable file noted in `unreadable` is kept first. Gives the error text
// on failure ("Not a directory (os error 20)").
std::optional<std::string> save_config(const std::string& dir, const Config& config,
                                       UnreadableStores* unreadable = nullptr);

}  // namespace brevolin
