// /proc/cpuinfo: the processor's marketing name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brevolin {

// The value of the first "model name" line, trimmed (possibly empty); none without such a line.
std::optional<std::string> parse_cpuinfo_model_name(std::string_view text);

}  // namespace brevolin
