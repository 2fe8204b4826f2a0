/*
 * Parses one transcript line with simdjson On-Demand into a TranscriptLine: timestamp, whether it
 * is an assistant entry, and the message's model, token usage, tool-use count and ids. Members the
 * reader does not need are walked instead, so a line counts only when its whole text parses with
 * nesting depth at most kMaxDepth. After the members, the document must be exhausted and a
 * separate escape check over the raw bytes must pass. One On-Demand parser is reused across lines,
 * and trim rebuilds it after an unusually large line.
 */
#include "detect/claude_code/transcript_line.h"

#include "detect/claude_code/json_escapes.h"
#include "detect/claude_code/transcript_timestamp.h"

#include <simdjson.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace brevolin {

namespace od = simdjson::ondemand;

// Callers must leave simdjson's padding readable after each line, because iterate is told the
// buffer extends len + SIMDJSON_PADDING bytes.
static_assert(kLinePadding >= simdjson::SIMDJSON_PADDING);

namespace {

// Nesting deeper than this is refused as not JSON rather than risking the stack.
constexpr int kMaxDepth = 256;
// A parser that grew past this for one long line is rebuilt small afterwards.
constexpr std::size_t kKeepCapacity = 4 << 20;

// How deep a value sits in the line.
struct Ctx {
  // Top-level member values sit at depth 1, and each nested container adds one.
  int depth;
  Ctx deeper(int n) const { return {depth + n}; }
};

// On-Demand checks only what it visits, so every value is visited once: a line counts only
// when all of it is JSON.
bool walk(od::value v, Ctx c);

bool walk_object(od::object o, Ctx c) {
  for (auto field : o) {
    // An error on the field or its raw key rejects the line; the key itself is not unescaped.
    if (field.error()) return false;
    if (field.key().error()) return false;
    if (!walk(field.value(), c.deeper(1))) return false;
  }
  return true;
}

bool walk_array(od::array a, Ctx c) {
  for (auto element : a) {
    od::value v;
    if (element.get(v)) return false;
    if (!walk(v, c.deeper(1))) return false;
  }
  return true;
}

bool walk(od::value v, Ctx c) {
  if (c.depth > kMaxDepth) return false;
  od::json_type type;
  if (v.type().get(type)) return false;
  switch (type) {
    case od::json_type::object: {
      od::object o;
      return !v.get_object().get(o) && walk_object(o, c);
    }
    case od::json_type::array: {
      od::array a;
      return !v.get_array().get(a) && walk_array(a, c);
    }
    case od::json_type::string: {
      // Strings are taken raw, without unescaping; valid_json_escapes checks their escapes over
      // the whole line at the end.
      od::raw_json_string s;
      return !v.get_raw_json_string().get(s);
    }
    case od::json_type::number: {
      od::number n;
      return !v.get_number().get(n);
    }
    case od::json_type::boolean: {
      bool b;
      return !v.get_bool().get(b);
    }
    case od::json_type::null: {
      bool is_null = false;
      // A value typed null must also be confirmed by is_null.
      return !v.is_null().get(is_null) && is_null;
    }
  }
  return false;
}

// A token count: a non-negative JSON integer, 0 for any other valid value.
bool read_count(od::value v, std::uint64_t& out, Ctx c) {
  out = 0;
  od::json_type type;
  if (v.type().get(type)) return false;
  if (type != od::json_type::number) return walk(v, c);
  od::number n;
  if (v.get_number().get(n)) return false;
  // Numbers that are negative or fractional give a count of 0 but keep the line valid; for
  // example, -5 and 2.5 both give 0.
  if (n.is_uint64())
    out = n.get_uint64();
  else if (n.is_int64() && n.get_int64() > 0)
    out = static_cast<std::uint64_t>(n.get_int64());
  return true;
}

bool read_usage(od::object usage, TokenCounts& out, Ctx c) {
  out = {};
  for (auto field : usage) {
    std::string_view key;
    // Keys are compared after unescaping, so an escaped spelling of a usage key still matches.
    if (field.unescaped_key().get(key)) return false;
    od::value v = field.value();
    bool ok;
    if (key == "input_tokens")
      ok = read_count(v, out.input, c.deeper(1));
    else if (key == "output_tokens")
      ok = read_count(v, out.output, c.deeper(1));
    else if (key == "cache_read_input_tokens")
      ok = read_count(v, out.cache_read, c.deeper(1));
    else if (key == "cache_creation_input_tokens")
      ok = read_count(v, out.cache_write, c.deeper(1));
    else
      ok = walk(v, c.deeper(1));
    if (!ok) return false;
  }
  return true;
}

bool count_tool_uses(od::array content, std::uint32_t& out, Ctx c) {
  out = 0;
  for (auto element : content) {
    od::value v;
    if (element.get(v)) return false;
    od::json_type type;
    if (v.type().get(type)) return false;
    if (type != od::json_type::object) {
      if (!walk(v, c.deeper(1))) return false;
      continue;
    }
    od::object block;
    if (v.get_object().get(block)) return false;
    // A block counts as a tool call when its last type member is the string "tool_use"; a later
    // type member with any other value clears it.
    bool tool_use = false;
    for (auto field : block) {
      std::string_view key;
      if (field.unescaped_key().get(key)) return false;
      od::value fv = field.value();
      if (key == "type") {
        od::json_type ft;
        if (fv.type().get(ft)) return false;
        if (ft == od::json_type::string) {
          std::string_view s;
          if (fv.get_string().get(s)) return false;
          tool_use = s == "tool_use";
          continue;
        }
        tool_use = false;
      }
      // Other members, and type values that are not strings, are still walked, two levels below
      // the content array.
      if (!walk(fv, c.deeper(2))) return false;
    }
    if (tool_use && out < UINT32_MAX) ++out;
  }
  return true;
}

// A string member as a view into the parser's buffer (valid until the next line); other types
// are valid JSON but count as absent.
bool read_view(od::value v, std::optional<std::string_view>& out, Ctx c) {
  out.reset();
  od::json_type type;
  if (v.type().get(type)) return false;
  if (type != od::json_type::string) return walk(v, c);
  std::string_view s;
  if (v.get_string().get(s)) return false;
  out = s;
  return true;
}

bool read_string(od::value v, std::optional<std::string>& out, Ctx c) {
  std::optional<std::string_view> view;
  if (!read_view(v, view, c)) return false;
  if (view)
    out.emplace(*view);
  else
    out.reset();
  return true;
}

bool read_message(od::value v, TranscriptLine& line, Ctx c) {
  // Earlier message members' fields are cleared first, so with duplicate message members the last
  // one's values stand.
  line.model.clear();
  line.usage.reset();
  line.tool_calls = 0;
  line.message_id.reset();
  od::json_type type;
  if (v.type().get(type)) return false;
  if (type != od::json_type::object) return walk(v, c);
  od::object message;
  if (v.get_object().get(message)) return false;
  for (auto field : message) {
    std::string_view key;
    if (field.unescaped_key().get(key)) return false;
    od::value fv = field.value();
    od::json_type ft;
    if (fv.type().get(ft)) return false;
    bool ok;
    if (key == "model") {
      std::optional<std::string_view> model;
      ok = read_view(fv, model, c.deeper(1));
      line.model.assign(model.value_or(std::string_view()));
    } else if (key == "usage" && ft == od::json_type::object) {
      od::object usage;
      TokenCounts counts;
      ok = !fv.get_object().get(usage) && read_usage(usage, counts, c.deeper(1));
      line.usage = counts;
    } else if (key == "content" && ft == od::json_type::array) {
      od::array content;
      ok = !fv.get_array().get(content) && count_tool_uses(content, line.tool_calls, c.deeper(1));
    } else if (key == "id") {
      ok = read_string(fv, line.message_id, c.deeper(1));
    } else {
      // A later duplicate key with the wrong type undoes an earlier one; for example, usage "x"
      // after a usage object leaves no usage.
      if (key == "usage") line.usage.reset();
      if (key == "content") line.tool_calls = 0;
      ok = walk(fv, c.deeper(1));
    }
    if (!ok) return false;
  }
  return true;
}

// On-Demand accepts "{} {}" as one object; the document's own iterator tells whether anything
// follows it. The member pointer reaches the protected iterator without touching layout.
struct DocumentEnd : od::document {
  static bool at_end(od::document& doc) { return (doc.*(&DocumentEnd::iter)).at_end(); }
};

}  // namespace

struct TranscriptLineParser::Impl {
  od::parser parser;
};

TranscriptLineParser::TranscriptLineParser() : impl_(std::make_unique<Impl>()) {}
TranscriptLineParser::~TranscriptLineParser() = default;

void TranscriptLineParser::trim() {
  // Replacing Impl drops the grown buffers, and the next parse allocates again for its own line's
  // size.
  if (impl_->parser.capacity() > kKeepCapacity) impl_ = std::make_unique<Impl>();
}

LineParse TranscriptLineParser::parse(const char* data, std::size_t len, TranscriptLine& out) {
  // out is cleared here and again by bad(), so a rejected line never leaves partial fields.
  out = TranscriptLine{};
  auto bad = [&] {
    out = TranscriptLine{};
    // bad_utf8 is reported only when the bytes are not UTF-8; any other failure, including valid
    // JSON that is not an object, gives not_object.
    return simdjson::validate_utf8(data, len) ? LineParse::not_object : LineParse::bad_utf8;
  };
  od::document doc;
  // The capacity passed is len plus the padding, relying on the caller's padded buffer instead of
  // copying the line.
  if (impl_->parser.iterate(data, len, len + simdjson::SIMDJSON_PADDING).get(doc)) return bad();
  const Ctx top{1};
  od::object object;
  if (doc.get_object().get(object)) return bad();
  for (auto field : object) {
    std::string_view key;
    if (field.unescaped_key().get(key)) return bad();
    od::value v = field.value();
    bool ok;
    if (key == "timestamp") {
      std::optional<std::string_view> text;
      ok = read_view(v, text, top);
      // A timestamp that does not parse leaves time empty without rejecting the line.
      out.time = text ? parse_transcript_timestamp(*text) : std::nullopt;
    } else if (key == "type") {
      std::optional<std::string_view> text;
      ok = read_view(v, text, top);
      out.assistant = text && *text == "assistant";
    } else if (key == "message") {
      // has_message is set for any message member, even one that is not an object.
      out.has_message = true;
      ok = read_message(v, out, top);
    } else if (key == "requestId") {
      ok = read_string(v, out.request_id, top);
    } else {
      ok = walk(v, top);
    }
    if (!ok) return bad();
  }
  // Both checks run after every member has been visited: at_end rejects trailing values, and the
  // escape check covers the strings that were taken raw.
  if (!DocumentEnd::at_end(doc) || !valid_json_escapes(data, data + len)) return bad();
  return LineParse::object;
}

}  // namespace brevolin
