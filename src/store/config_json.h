// config.json's form of the settings record: the strict reader and the two writers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "store/config_rules.h"
#include "util/json_reader.h"

namespace brevolin {

// Object form (known keys once, unknown skipped, missing → default) or array form (at most 25
// values in field order, missing trailing ones → default). Not normalised. None on any fault.
std::optional<Config> read_config(const json::Value& v, std::string* why = nullptr);
// The file's text: exactly one such value with only JSON white space around it.
std::optional<Config> read_config_text(std::string_view text, std::string* why = nullptr);

// Two-space layout of config.json, no newline after the closing brace.
std::string serialize_config_pretty(const Config& c);
// The command answer: compact, same keys and value forms.
std::string serialize_config(const Config& c);

}  // namespace brevolin
