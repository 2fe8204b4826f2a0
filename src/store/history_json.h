// JSON form of the history records: history.json and the answers of the history commands.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "store/history.h"
#include "util/json_reader.h"
#include "util/json_writer.h"

namespace brevolin {

void serialize_sys_point(json::Writer& w, const SysPoint& p);
void serialize_usage(json::Writer& w, const Usage& u);
// history.json's bytes: compact, no trailing newline.
std::string serialize_persisted(const Persisted& p);

// All or nothing: any fault anywhere gives none. A null in a float field reads as 0, because
// the writer puts null where a value was not finite and one such value must not cost the
// whole history.
std::optional<Persisted> read_persisted_text(std::string_view text, std::string* why = nullptr);
std::optional<SysPoint> read_sys_point(const json::Value& v, std::string* why = nullptr);
std::optional<Usage> read_usage(const json::Value& v, std::string* why = nullptr);

}  // namespace brevolin
