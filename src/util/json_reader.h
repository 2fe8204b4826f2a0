// Strict JSON reading for the stores and for command arguments. Text is parsed into a small
// tree that keeps what a lenient parser would hide: the exact kind of every number (an integer
// token without sign, a negative integer, or anything with a fraction or exponent), every
// object member in order including repeated keys, and a depth limit. Typed getters then take
// values out of the tree with messages usable as the reason of an argument error.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brevolin::json {

enum class Kind {
  null,
  boolean,
  unsigned_integer,
  signed_integer,
  floating,
  string,
  array,
  object
};

struct Member;

struct Value {
  Kind kind = Kind::null;
  bool boolean = false;
  std::uint64_t u = 0;  // unsigned_integer: a token of digits only
  std::int64_t i = 0;   // signed_integer: a token with a minus sign ("-0" included)
  double f = 0.0;    // floating: a token with a fraction or an exponent, or an integer past 64 bits
  std::string text;  // string, and the token as written for numbers
  std::vector<Value> items;
  std::vector<Member> members;  // in document order, repeats kept

  bool is_number() const {
    return kind == Kind::unsigned_integer || kind == Kind::signed_integer || kind == Kind::floating;
  }
  // The last member with this name, or null when there is none.
  const Value* find(std::string_view key) const;
};

struct Member {
  std::string first;  // the key
  Value second;
};

// Nesting deeper than this is refused: the stores never nest past a handful of levels, and
// a tree this deep is still cheap to build and to free.
inline constexpr std::size_t kMaxDepth = 512;

struct ParseResult {
  std::optional<Value> value;
  std::string error;  // set when value is empty
  explicit operator bool() const { return value.has_value(); }
};

// One JSON value with only space, tab, LF and CR around it. A byte-order mark, invalid UTF-8,
// trailing text, numbers out of range of a double, and nesting past kMaxDepth are errors.
// Never throws.
ParseResult parse(std::string_view text);

// "null", "boolean `true`", "integer `-1`", "floating point `1.5`", "string \"x\"",
// "sequence", "map": the value as an error message names it.
std::string describe(const Value& v);
std::string invalid_type(const Value& v, std::string_view expected);
std::string invalid_value(const Value& v, std::string_view expected);

// Typed getters. Each returns false and, when `why` is given, sets the reason on a mismatch.
// Integers take only integer tokens: 5 is an unsigned integer, 5.0 and 5e0 are not.
bool get_bool(const Value& v, bool& out, std::string* why = nullptr);
bool get_u64(const Value& v, std::uint64_t& out, std::string* why = nullptr);
bool get_u32(const Value& v, std::uint32_t& out, std::string* why = nullptr);
bool get_i64(const Value& v, std::int64_t& out, std::string* why = nullptr);
bool get_f64(const Value& v, double& out, std::string* why = nullptr);  // any number
bool get_f32(const Value& v, float& out, std::string* why = nullptr);   // any number, narrowed
bool get_string(const Value& v, std::string& out, std::string* why = nullptr);
bool get_string_list(const Value& v, std::vector<std::string>& out, std::string* why = nullptr);

// Texts of the command-argument errors the page shows.
std::string missing_key_reason(std::string_view command, std::string_view key);
std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason);

}  // namespace brevolin::json
