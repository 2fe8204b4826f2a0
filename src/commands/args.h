// Reading a command's arguments: one JSON object with camelCase keys, each read by the kind the
// command table names. The first argument that cannot be read ends the call with the text
// "invalid args `{key}` for command `{command}`: {reason}".
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace brevolin {

class ArgError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses the argument text of a call. Empty text is the empty object; anything that is not a
// JSON object, or nests deeper than the page ever sends, gives none.
std::optional<nlohmann::json> parse_args_object(std::string_view text);

class ArgReader {
 public:
  ArgReader(std::string_view command, const nlohmann::json& args) : command_(command), args_(args) {}

  std::string text(std::string_view key) const;
  std::optional<std::string> optional_text(std::string_view key) const;
  bool boolean(std::string_view key) const;
  std::optional<bool> optional_boolean(std::string_view key) const;
  std::uint64_t unsigned64(std::string_view key) const;
  std::uint32_t unsigned32(std::string_view key) const;
  float number(std::string_view key) const;
  std::optional<float> optional_number(std::string_view key) const;
  // The value of a key for kinds read by their own reader (the whole Config); fails when absent.
  const nlohmann::json& required(std::string_view key) const;

  std::string_view command() const { return command_; }
  [[noreturn]] void fail(std::string_view key, std::string_view reason) const;

 private:
  const nlohmann::json* find(std::string_view key) const;

  std::string_view command_;
  const nlohmann::json& args_;
};

}  // namespace brevolin
