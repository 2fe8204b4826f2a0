// Small helpers for walking whitespace-separated kernel text without allocating.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace brevolin::linux_fs {

// Splits off the next line (without its '\n'); false at the end of the text.
inline bool next_line(std::string_view& text, std::string_view& line) {
  if (text.empty()) return false;
  std::size_t nl = text.find('\n');
  line = text.substr(0, nl);
  text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
  return true;
}

// Splits off the next field separated by blanks or tabs; false when none is left.
inline bool next_field(std::string_view& text, std::string_view& field) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i == text.size()) {
    text = {};
    return false;
  }
  std::size_t j = i;
  while (j < text.size() && text[j] != ' ' && text[j] != '\t') ++j;
  field = text.substr(i, j - i);
  text.remove_prefix(j);
  return true;
}

// The whole field as an unsigned decimal number, or none.
inline std::optional<std::uint64_t> to_u64(std::string_view field) {
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
  if (ec != std::errc{} || end != field.data() + field.size() || field.empty()) return std::nullopt;
  return v;
}

// A decimal number such as "12.50" (PSI averages), or none.
inline std::optional<double> to_double(std::string_view field) {
  double v = 0;
  auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
  if (ec != std::errc{} || end != field.data() + field.size() || field.empty()) return std::nullopt;
  return v;
}

}  // namespace brevolin::linux_fs
