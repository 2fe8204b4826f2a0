// Bridges an already-parsed nlohmann document (a command's arguments) to the strict reader's
// tree, keeping the number kinds nlohmann recorded from the tokens.
#pragma once

#include <optional>

#include <nlohmann/json.hpp>

#include "util/json_reader.h"

namespace brevolin::json {

// None when the document nests deeper than kMaxDepth.
std::optional<Value> from_nlohmann(const nlohmann::json& doc);

}  // namespace brevolin::json
