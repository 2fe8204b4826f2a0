#include "commands/args.h"

#include <cmath>

namespace brevolin {
namespace {

// Deeper nesting than this is no argument the page sends; refusing it keeps the parser's and the
// destructor's recursion far from the stack's end.
constexpr int kMaxDepth = 64;

bool nesting_within_limit(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

// How the reader names a JSON value it did not expect.
std::string describe(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return v.get<bool>() ? "boolean `true`" : "boolean `false`";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
    case nlohmann::json::value_t::number_float: return "floating point `" + v.dump() + "`";
    case nlohmann::json::value_t::string: return "string " + v.dump();
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    default: return "value";
  }
}

std::string type_reason(const nlohmann::json& v, std::string_view expected) {
  return "invalid type: " + describe(v) + ", expected " + std::string(expected);
}

std::string value_reason(const nlohmann::json& v, std::string_view expected) {
  return "invalid value: " + describe(v) + ", expected " + std::string(expected);
}

}  // namespace

std::optional<nlohmann::json> parse_args_object(std::string_view text) {
  bool blank = text.find_first_not_of(" \t\r\n") == std::string_view::npos;
  if (blank) return nlohmann::json::object();
  if (!nesting_within_limit(text)) return std::nullopt;
  auto parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object()) return std::nullopt;
  return parsed;
}

void ArgReader::fail(std::string_view key, std::string_view reason) const {
  throw ArgError("invalid args `" + std::string(key) + "` for command `" + std::string(command_) +
                 "`: " + std::string(reason));
}

const nlohmann::json* ArgReader::find(std::string_view key) const {
  auto it = args_.find(key);
  return it == args_.end() ? nullptr : &*it;
}

const nlohmann::json& ArgReader::required(std::string_view key) const {
  const nlohmann::json* v = find(key);
  if (!v) fail(key, "command " + std::string(command_) + " missing required key " + std::string(key));
  return *v;
}

std::string ArgReader::text(std::string_view key) const {
  const nlohmann::json& v = required(key);
  if (!v.is_string()) fail(key, type_reason(v, "a string"));
  return v.get<std::string>();
}

std::optional<std::string> ArgReader::optional_text(std::string_view key) const {
  const nlohmann::json* v = find(key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string()) fail(key, type_reason(*v, "a string"));
  return v->get<std::string>();
}

bool ArgReader::boolean(std::string_view key) const {
  const nlohmann::json& v = required(key);
  if (!v.is_boolean()) fail(key, type_reason(v, "a boolean"));
  return v.get<bool>();
}

std::optional<bool> ArgReader::optional_boolean(std::string_view key) const {
  const nlohmann::json* v = find(key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_boolean()) fail(key, type_reason(*v, "a boolean"));
  return v->get<bool>();
}

std::uint64_t ArgReader::unsigned64(std::string_view key) const {
  const nlohmann::json& v = required(key);
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  // The parser keeps non-negative integers unsigned, so a signed one is negative.
  if (v.is_number_integer()) fail(key, value_reason(v, "u64"));
  fail(key, type_reason(v, "u64"));
}

std::uint32_t ArgReader::unsigned32(std::string_view key) const {
  const nlohmann::json& v = required(key);
  if (v.is_number_unsigned()) {
    std::uint64_t n = v.get<std::uint64_t>();
    if (n > 0xFFFFFFFFull) fail(key, value_reason(v, "u32"));
    return static_cast<std::uint32_t>(n);
  }
  if (v.is_number_integer()) fail(key, value_reason(v, "u32"));
  fail(key, type_reason(v, "u32"));
}

float ArgReader::number(std::string_view key) const {
  const nlohmann::json& v = required(key);
  if (!v.is_number()) fail(key, type_reason(v, "f32"));
  return static_cast<float>(v.get<double>());
}

std::optional<float> ArgReader::optional_number(std::string_view key) const {
  const nlohmann::json* v = find(key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_number()) fail(key, type_reason(*v, "f32"));
  return static_cast<float>(v->get<double>());
}

}  // namespace brevolin
