/*
 * Parses JSON text into the Value tree by feeding nlohmann's SAX parser into Builder, after
 * rejecting a byte-order mark and NUL bytes. It also offers typed getters that turn a mismatch
 * into texts such as "invalid type: …, expected …". Builder keeps a stack of open containers: each
 * scalar or closed container goes into the top one, or becomes the root when none is open. Only
 * the first error is kept, and a callback that returns false ends the parse.
 */
#include "util/json_reader.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "util/json_writer.h"

namespace brevolin::json {
namespace {

// Builds the tree from nlohmann's SAX events. nlohmann's own parser keeps its state on a heap
// stack, so depth costs no native stack; the builder does the same with `open_`.
class Builder : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool null() override { return put(Value{}); }
  bool boolean(bool b) override {
    Value v;
    v.kind = Kind::boolean;
    v.boolean = b;
    return put(std::move(v));
  }
  bool number_integer(number_integer_t n) override {
    Value v;
    v.kind = Kind::signed_integer;
    v.i = n;
    return put(std::move(v));
  }
  bool number_unsigned(number_unsigned_t n) override {
    Value v;
    v.kind = Kind::unsigned_integer;
    v.u = n;
    return put(std::move(v));
  }
  // The token text is kept so that describe shows the number as it was written.
  bool number_float(number_float_t f, const string_t& token) override {
    Value v;
    v.kind = Kind::floating;
    v.f = f;
    v.text = token;
    return put(std::move(v));
  }
  bool string(string_t& s) override {
    Value v;
    v.kind = Kind::string;
    v.text = std::move(s);
    return put(std::move(v));
  }
  bool binary(binary_t&) override { return fail("binary values are not JSON"); }
  bool start_object(std::size_t) override { return open(Kind::object); }
  // The key waits on the open object until its value arrives in put.
  bool key(string_t& k) override {
    open_.back().key = std::move(k);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Kind::array); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& ex) override {
    // Only the first message is kept; returning false stops the parse.
    if (error_.empty()) error_ = strip_prefix(ex.what());
    return false;
  }

  std::optional<Value> root;
  std::string error_;

 private:
  struct Open {
    Value value;
    std::string key;
  };

  static std::string strip_prefix(std::string_view what) {
    // "[json.exception.parse_error.101] parse error at line 1, column 2: ..." → from "parse error".
    if (!what.empty() && what.front() == '[') {
      auto end = what.find("] ");
      if (end != std::string_view::npos) what.remove_prefix(end + 2);
    }
    return std::string(what);
  }

  bool fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
    return false;
  }

  bool open(Kind kind) {
    // Refuses the container that would make kMaxDepth open at once, so at most kMaxDepth
    // containers nest.
    if (open_.size() >= kMaxDepth) return fail("recursion limit exceeded");
    open_.emplace_back();
    open_.back().value.kind = kind;
    return true;
  }

  bool close() {
    // The finished container goes into its parent, or becomes the root when it was the outermost.
    Value done = std::move(open_.back().value);
    open_.pop_back();
    return put(std::move(done));
  }

  bool put(Value v) {
    if (open_.empty()) {
      root = std::move(v);
      return true;
    }
    Open& top = open_.back();
    if (top.value.kind == Kind::array)
      top.value.items.push_back(std::move(v));
    else
      top.value.members.push_back(Member{std::move(top.key), std::move(v)});
    return true;
  }

  std::vector<Open> open_;
};

const char* integer_text(const Value& v, std::string& buf) {
  // Both integer kinds are written into buf, whose storage must outlive the returned pointer.
  buf = v.kind == Kind::unsigned_integer ? std::to_string(v.u) : std::to_string(v.i);
  return buf.c_str();
}

}  // namespace

const Value* Value::find(std::string_view key) const {
  // Searches from the back, so with duplicate keys the last one wins: {"a":1,"a":2} gives 2.
  for (auto it = members.rbegin(); it != members.rend(); ++it)
    if (it->first == key) return &it->second;
  return nullptr;
}

ParseResult parse(std::string_view text) {
  ParseResult result;
  // nlohmann skips a byte-order mark on its own; our files never carry one, so it is an error.
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") {
    result.error = "invalid byte-order mark at the start of the text";
    return result;
  }
  // nlohmann's lexer reads a NUL byte as the end of the input, which would let "{}\0junk" pass.
  if (auto nul = text.find('\0'); nul != std::string_view::npos) {
    result.error = "invalid NUL byte at offset " + std::to_string(nul);
    return result;
  }
  Builder builder;
  bool ok = false;
  try {
    ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder,
                                   nlohmann::json::input_format_t::json,
                                   /*strict=*/true, /*ignore_comments=*/false);
  } catch (const std::exception& ex) {
    // Allocation failure aside, nothing is expected to throw here; treat it as a parse error.
    if (builder.error_.empty()) builder.error_ = ex.what();
    ok = false;
  }
  // The value is taken only when the parse succeeded and produced a root; otherwise the first
  // recorded message, or "invalid JSON", is returned.
  if (ok && builder.root) {
    result.value = std::move(builder.root);
  } else {
    result.error = builder.error_.empty() ? "invalid JSON" : std::move(builder.error_);
  }
  return result;
}

std::string describe(const Value& v) {
  std::string buf;
  switch (v.kind) {
    case Kind::null: return "null";
    case Kind::boolean: return v.boolean ? "boolean `true`" : "boolean `false`";
    case Kind::unsigned_integer:
    case Kind::signed_integer: return std::string("integer `") + integer_text(v, buf) + "`";
    case Kind::floating:
      // Floats without token text, such as those from from_nlohmann, are formatted with
      // format_f64.
      return "floating point `" + (v.text.empty() ? format_f64(v.f) : v.text) + "`";
    case Kind::string: return "string " + quote(v.text);
    case Kind::array: return "sequence";
    case Kind::object: return "map";
  }
  return "value";
}

std::string invalid_type(const Value& v, std::string_view expected) {
  return "invalid type: " + describe(v) + ", expected " + std::string(expected);
}

std::string invalid_value(const Value& v, std::string_view expected) {
  return "invalid value: " + describe(v) + ", expected " + std::string(expected);
}

namespace {
bool mismatch(std::string* why, std::string message) {
  // why may be null when the caller needs only the yes or no.
  if (why) *why = std::move(message);
  return false;
}
}  // namespace

bool get_bool(const Value& v, bool& out, std::string* why) {
  if (v.kind != Kind::boolean) return mismatch(why, invalid_type(v, "a boolean"));
  out = v.boolean;
  return true;
}

bool get_u64(const Value& v, std::uint64_t& out, std::string* why) {
  // A signed integer counts as the wrong value, not the wrong type: -1 gives "invalid value:
  // integer `-1`, expected u64".
  if (v.kind == Kind::signed_integer) return mismatch(why, invalid_value(v, "u64"));
  if (v.kind != Kind::unsigned_integer) return mismatch(why, invalid_type(v, "u64"));
  out = v.u;
  return true;
}

bool get_u32(const Value& v, std::uint32_t& out, std::string* why) {
  if (v.kind == Kind::signed_integer) return mismatch(why, invalid_value(v, "u32"));
  if (v.kind != Kind::unsigned_integer) return mismatch(why, invalid_type(v, "u32"));
  // 4294967296 is an integer but above the u32 range, so it is an invalid value.
  if (v.u > std::numeric_limits<std::uint32_t>::max())
    return mismatch(why, invalid_value(v, "u32"));
  out = static_cast<std::uint32_t>(v.u);
  return true;
}

bool get_i64(const Value& v, std::int64_t& out, std::string* why) {
  if (v.kind == Kind::signed_integer) {
    out = v.i;
    return true;
  }
  if (v.kind != Kind::unsigned_integer) return mismatch(why, invalid_type(v, "i64"));
  // nlohmann reports every non-negative integer token as unsigned, up to 2^64 - 1.
  if (v.u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return mismatch(why, invalid_value(v, "i64"));
  out = static_cast<std::int64_t>(v.u);
  return true;
}

bool get_f64(const Value& v, double& out, std::string* why) {
  switch (v.kind) {
    // Integers are accepted and round to the nearest double above 2^53, so 2^53 + 1 reads as 2^53.
    case Kind::unsigned_integer: out = static_cast<double>(v.u); return true;
    case Kind::signed_integer: out = static_cast<double>(v.i); return true;
    case Kind::floating: out = v.f; return true;
    default: return mismatch(why, invalid_type(v, "f64"));
  }
}

bool get_f32(const Value& v, float& out, std::string* why) {
  double d = 0;
  // The f64 message is dropped so that the text names f32.
  if (!get_f64(v, d, nullptr)) return mismatch(why, invalid_type(v, "f32"));
  out = static_cast<float>(d);
  return true;
}

bool get_string(const Value& v, std::string& out, std::string* why) {
  if (v.kind != Kind::string) return mismatch(why, invalid_type(v, "a string"));
  out = v.text;
  return true;
}

bool get_string_list(const Value& v, std::vector<std::string>& out, std::string* why) {
  if (v.kind != Kind::array) return mismatch(why, invalid_type(v, "a sequence"));
  // Built in a local list, so `out` keeps its old content when any item is not a string.
  std::vector<std::string> list;
  list.reserve(v.items.size());
  for (const auto& item : v.items) {
    if (item.kind != Kind::string) return mismatch(why, invalid_type(item, "a string"));
    list.push_back(item.text);
  }
  out = std::move(list);
  return true;
}

std::string missing_key_reason(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

}  // namespace brevolin::json
