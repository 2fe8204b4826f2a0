#include "detect/claude_code/transcript_line.h"

#include "detect/claude_code/transcript_timestamp.h"

#include <simdjson.h>

#include <string_view>

namespace brevolin {

namespace od = simdjson::ondemand;

static_assert(kLinePadding >= simdjson::SIMDJSON_PADDING);

namespace {

// Nesting deeper than this is refused as not JSON rather than risking the stack.
constexpr int kMaxDepth = 256;
// A parser that grew past this for one long line is rebuilt small afterwards.
constexpr std::size_t kKeepCapacity = 1 << 20;

// On-Demand checks only what it visits, so every value is visited once: a line counts only
// when all of it is JSON.
bool walk(od::value v, int depth);

bool walk_object(od::object o, int depth) {
  for (auto field : o) {
    if (field.error()) return false;
    if (field.key().error()) return false;
    if (!walk(field.value(), depth + 1)) return false;
  }
  return true;
}

bool walk_array(od::array a, int depth) {
  for (auto element : a) {
    od::value v;
    if (element.get(v)) return false;
    if (!walk(v, depth + 1)) return false;
  }
  return true;
}

bool walk(od::value v, int depth) {
  if (depth > kMaxDepth) return false;
  od::json_type type;
  if (v.type().get(type)) return false;
  switch (type) {
    case od::json_type::object: {
      od::object o;
      return !v.get_object().get(o) && walk_object(o, depth);
    }
    case od::json_type::array: {
      od::array a;
      return !v.get_array().get(a) && walk_array(a, depth);
    }
    case od::json_type::string: {
      std::string_view s;
      return !v.get_string().get(s);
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
      return !v.is_null().get(is_null) && is_null;
    }
  }
  return false;
}

// A token count: a non-negative JSON integer, 0 for any other valid value.
bool read_count(od::value v, std::uint64_t& out, int depth) {
  out = 0;
  od::json_type type;
  if (v.type().get(type)) return false;
  if (type != od::json_type::number) return walk(v, depth);
  od::number n;
  if (v.get_number().get(n)) return false;
  if (n.is_uint64()) out = n.get_uint64();
  else if (n.is_int64() && n.get_int64() > 0) out = static_cast<std::uint64_t>(n.get_int64());
  return true;
}

bool read_usage(od::object usage, TokenCounts& out, int depth) {
  out = {};
  for (auto field : usage) {
    std::string_view key;
    if (field.unescaped_key().get(key)) return false;
    od::value v = field.value();
    bool ok;
    if (key == "input_tokens") ok = read_count(v, out.input, depth + 1);
    else if (key == "output_tokens") ok = read_count(v, out.output, depth + 1);
    else if (key == "cache_read_input_tokens") ok = read_count(v, out.cache_read, depth + 1);
    else if (key == "cache_creation_input_tokens") ok = read_count(v, out.cache_write, depth + 1);
    else ok = walk(v, depth + 1);
    if (!ok) return false;
  }
  return true;
}

bool count_tool_uses(od::array content, std::uint32_t& out, int depth) {
  out = 0;
  for (auto element : content) {
    od::value v;
    if (element.get(v)) return false;
    od::json_type type;
    if (v.type().get(type)) return false;
    if (type != od::json_type::object) {
      if (!walk(v, depth + 1)) return false;
      continue;
    }
    od::object block;
    if (v.get_object().get(block)) return false;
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
      if (!walk(fv, depth + 2)) return false;
    }
    if (tool_use && out < UINT32_MAX) ++out;
  }
  return true;
}

// A string member as a view into the parser's buffer (valid until the next line); other types
// are valid JSON but count as absent.
bool read_view(od::value v, std::optional<std::string_view>& out, int depth) {
  out.reset();
  od::json_type type;
  if (v.type().get(type)) return false;
  if (type != od::json_type::string) return walk(v, depth);
  std::string_view s;
  if (v.get_string().get(s)) return false;
  out = s;
  return true;
}

bool read_string(od::value v, std::optional<std::string>& out, int depth) {
  out.reset();
  od::json_type type;
  if (v.type().get(type)) return false;
  if (type != od::json_type::string) return walk(v, depth);
  std::string_view s;
  if (v.get_string().get(s)) return false;
  out.emplace(s);
  return true;
}

bool read_message(od::value v, TranscriptLine& line, int depth) {
  line.model.clear();
  line.usage.reset();
  line.tool_calls = 0;
  line.message_id.reset();
  od::json_type type;
  if (v.type().get(type)) return false;
  if (type != od::json_type::object) return walk(v, depth);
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
      ok = read_view(fv, model, depth + 1);
      line.model.assign(model.value_or(std::string_view()));
    } else if (key == "usage" && ft == od::json_type::object) {
      od::object usage;
      TokenCounts counts;
      ok = !fv.get_object().get(usage) && read_usage(usage, counts, depth + 1);
      line.usage = counts;
    } else if (key == "content" && ft == od::json_type::array) {
      od::array content;
      ok = !fv.get_array().get(content) && count_tool_uses(content, line.tool_calls, depth + 1);
    } else if (key == "id") {
      ok = read_string(fv, line.message_id, depth + 1);
    } else {
      if (key == "usage") line.usage.reset();
      if (key == "content") line.tool_calls = 0;
      ok = walk(fv, depth + 1);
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
  if (impl_->parser.capacity() > kKeepCapacity) impl_ = std::make_unique<Impl>();
}

LineParse TranscriptLineParser::parse(const char* data, std::size_t len, TranscriptLine& out) {
  out = TranscriptLine{};
  auto bad = [&] {
    out = TranscriptLine{};
    return simdjson::validate_utf8(data, len) ? LineParse::not_object : LineParse::bad_utf8;
  };
  od::document doc;
  if (impl_->parser.iterate(data, len, len + simdjson::SIMDJSON_PADDING).get(doc)) return bad();
  od::object top;
  if (doc.get_object().get(top)) return bad();
  for (auto field : top) {
    std::string_view key;
    if (field.unescaped_key().get(key)) return bad();
    od::value v = field.value();
    bool ok;
    if (key == "timestamp") {
      std::optional<std::string_view> text;
      ok = read_view(v, text, 1);
      out.time = text ? parse_transcript_timestamp(*text) : std::nullopt;
    } else if (key == "type") {
      std::optional<std::string_view> text;
      ok = read_view(v, text, 1);
      out.assistant = text && *text == "assistant";
    } else if (key == "message") {
      out.has_message = true;
      ok = read_message(v, out, 1);
    } else if (key == "requestId") {
      ok = read_string(v, out.request_id, 1);
    } else {
      ok = walk(v, 1);
    }
    if (!ok) return bad();
  }
  if (!DocumentEnd::at_end(doc)) return bad();
  return LineParse::object;
}

}  // namespace brevolin
