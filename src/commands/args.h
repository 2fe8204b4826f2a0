// Reading a command's arguments: one JSON object with camelCase keys, each read by the kind the
// command table names. The first argument that cannot be read ends the call with the text
// "invalid args `{key}` for command `{command}`: {reason}".
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "util/json_reader.h"

namespace brevolin {

class ArgError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses the argument text of a call. Empty text is the empty object; anything that is not one
// JSON object gives none.
std::optional<json::Value> parse_args_object(std::string_view text);

class ArgReader {
 public:
  ArgReader(std::string_view command, const json::Value& args) : command_(command), args_(args) {}

  std::string text(std::string_view key) const;
  std::optional<std::string> optional_text(std::string_view key) const;
  bool boolean(std::string_view key) const;
  std::optional<bool> optional_boolean(std::string_view key) const;
  std::uint64_t unsigned64(std::string_view key) const;
  std::uint32_t unsigned32(std::string_view key) const;
  float number(std::string_view key) const;
  std::optional<float> optional_number(std::string_view key) const;
  // The value of a key that a body reads with its own reader; fails when absent.
  const json::Value& required(std::string_view key) const;

  // The whole argument object, for bodies that read it themselves.
  const json::Value& object() const { return args_; }
  std::string_view command() const { return command_; }
  [[noreturn]] void fail(std::string_view key, std::string_view reason) const;

 private:
  // Reads a present, non-null value with `get`, or fails with its reason.
  template <typename T, typename Get>
  T read(std::string_view key, const json::Value& v, Get get) const {
    T out{};
    std::string why;
    if (!get(v, out, &why)) fail(key, why);
    return out;
  }
  const json::Value* find(std::string_view key) const;

  std::string_view command_;
  const json::Value& args_;
};

}  // namespace brevolin
