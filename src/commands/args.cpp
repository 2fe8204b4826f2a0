/*
 * Backs ArgReader. Each typed reader finds a key and hands the value to a json getter that reports
 * a reason on failure; any failure becomes an ArgError thrown through fail. Required readers fail
 * on a missing key, while optional ones give none for a missing or null key but still fail on a
 * present value of the wrong kind.
 */
#include "commands/args.h"

namespace brevolin {
namespace {

bool is_null(const json::Value* v) { return !v || v->kind == json::Kind::null; }

}  // namespace

std::optional<json::Value> parse_args_object(std::string_view text) {
  // Empty or whitespace-only text counts as the empty object, so a command without arguments may
  // be sent nothing.
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    json::Value empty;
    empty.kind = json::Kind::object;
    return empty;
  }
  auto parsed = json::parse(text);
  // Valid JSON that is not an object, such as [1] or 3, gives none just like unparsable text.
  if (!parsed || parsed.value->kind != json::Kind::object) return std::nullopt;
  return std::move(parsed.value);
}

void ArgReader::fail(std::string_view key, std::string_view reason) const {
  throw ArgError(json::invalid_args(key, command_, reason));
}

const json::Value* ArgReader::find(std::string_view key) const { return args_.find(key); }

const json::Value& ArgReader::required(std::string_view key) const {
  const json::Value* v = find(key);
  // fail never returns, so the dereference below runs only for a key that was found.
  if (!v) fail(key, json::missing_key_reason(command_, key));
  return *v;
}

std::string ArgReader::text(std::string_view key) const {
  return read<std::string>(key, required(key),
                           [](auto& v, auto& o, auto* w) { return json::get_string(v, o, w); });
}

std::optional<std::string> ArgReader::optional_text(std::string_view key) const {
  const json::Value* v = find(key);
  // {"muted":null} reads as none, while {"muted":"no"} fails with the getter's reason.
  if (is_null(v)) return std::nullopt;
  return read<std::string>(key, *v,
                           [](auto& v, auto& o, auto* w) { return json::get_string(v, o, w); });
}

bool ArgReader::boolean(std::string_view key) const {
  return read<bool>(key, required(key),
                    [](auto& v, auto& o, auto* w) { return json::get_bool(v, o, w); });
}

std::optional<bool> ArgReader::optional_boolean(std::string_view key) const {
  const json::Value* v = find(key);
  if (is_null(v)) return std::nullopt;
  return read<bool>(key, *v, [](auto& v, auto& o, auto* w) { return json::get_bool(v, o, w); });
}

std::uint64_t ArgReader::unsigned64(std::string_view key) const {
  return read<std::uint64_t>(key, required(key),
                             [](auto& v, auto& o, auto* w) { return json::get_u64(v, o, w); });
}

std::uint32_t ArgReader::unsigned32(std::string_view key) const {
  return read<std::uint32_t>(key, required(key),
                             [](auto& v, auto& o, auto* w) { return json::get_u32(v, o, w); });
}

float ArgReader::number(std::string_view key) const {
  return read<float>(key, required(key),
                     [](auto& v, auto& o, auto* w) { return json::get_f32(v, o, w); });
}

std::optional<float> ArgReader::optional_number(std::string_view key) const {
  const json::Value* v = find(key);
  if (is_null(v)) return std::nullopt;
  return read<float>(key, *v, [](auto& v, auto& o, auto* w) { return json::get_f32(v, o, w); });
}

}  // namespace brevolin
