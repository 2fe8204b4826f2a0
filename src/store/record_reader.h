// Reads a record from its JSON object or array form through a table of fields, with the rules
// every store shares: known keys exactly once, unknown keys skipped whatever their value, the
// array form in field order with at most one element per field.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/json_reader.h"

namespace brevolin {

template <typename R>
struct Field {
  std::string_view name;
  bool required;  // in the object form
  bool (*read)(R& out, const json::Value& v, std::string* why);
};

// `array_min`: how many leading elements the array form must have. Fields not given keep the
// value `out` already holds.
template <typename R>
bool read_record(const json::Value& v, std::span<const Field<R>> fields, std::size_t array_min,
                 R& out, std::string* why) {
  auto fail = [why](std::string message) {
    if (why) *why = std::move(message);
    return false;
  };
  if (v.kind == json::Kind::array) {
    if (v.items.size() < array_min)
      return fail("invalid length " + std::to_string(v.items.size()) + ", expected at least " +
                  std::to_string(array_min) + " elements");
    if (v.items.size() > fields.size())
      return fail("invalid length " + std::to_string(v.items.size()) + ", expected at most " +
                  std::to_string(fields.size()) + " elements");
    for (std::size_t k = 0; k < v.items.size(); ++k)
      if (!fields[k].read(out, v.items[k], why)) return false;
    return true;
  }
  if (v.kind != json::Kind::object) return fail(json::invalid_type(v, "a map or a sequence"));
  std::vector<bool> seen(fields.size(), false);
  for (const auto& member : v.members) {
    std::size_t k = 0;
    while (k < fields.size() && fields[k].name != member.first) ++k;
    if (k == fields.size()) continue;
    if (seen[k]) return fail("duplicate field `" + member.first + "`");
    seen[k] = true;
    if (!fields[k].read(out, member.second, why)) return false;
  }
  for (std::size_t k = 0; k < fields.size(); ++k)
    if (fields[k].required && !seen[k])
      return fail("missing field `" + std::string(fields[k].name) + "`");
  return true;
}

}  // namespace brevolin
