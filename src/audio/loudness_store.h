// app-loudness.json: the per-app loudness settings, read once when the mixer starts and written
// after every change. Settings of apps known only by process id ("pid:" keys) stay in memory.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "model/audio.h"

namespace brevolin {

using Levels = std::unordered_map<std::string, Level>;

// Any fault in the text gives no settings at all.
Levels parse_levels(std::string_view text);
std::string levels_json(const Levels& levels);

std::string loudness_path(const std::string& support_dir);
Levels load_levels(const std::string& support_dir);
// Written whole and atomically; a failure leaves the old file and is not reported.
void save_levels(const std::string& support_dir, const Levels& levels);

// The set rule: full loudness, not muted, is no setting at all.
void set_level(Levels& levels, const std::string& key, float volume, bool muted);

}  // namespace brevolin
