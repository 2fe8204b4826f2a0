/*
 * Finds one key's value in KEY=VALUE text by scanning its lines in order, so the first matching
 * assignment wins; unquote then strips one pair of matching outer quotes.
 */
#include "platform/linux/env_file.h"

#include "platform/linux/text_scan.h"
#include "util/text.h"

namespace brevolin {

using namespace linux_fs;

namespace {

// Single-quoted values are taken literally. In double quotes, each backslash is dropped and the
// next character is kept, so "a\"b" gives a"b; a lone trailing backslash is kept. Unquoted values
// are returned trimmed.
std::string unquote(std::string_view v) {
  v = trim_ascii_space(v);
  if (v.size() >= 2 && v.front() == '\'' && v.back() == '\'') {
    return std::string(v.substr(1, v.size() - 2));
  }
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
    v = v.substr(1, v.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (v[i] == '\\' && i + 1 < v.size()) ++i;
      out += v[i];
    }
    return out;
  }
  return std::string(v);
}

}  // namespace

std::optional<std::string> env_file_value(std::string_view text, std::string_view key) {
  std::string_view line;
  while (next_line(text, line)) {
    line = trim_ascii_space(line);
    if (line.empty() || line.front() == '#') continue;
    std::size_t eq = line.find('=');
    // Blanks around the key are ignored, so "NAME = x" matches NAME; the value is everything after
    // the first '='.
    if (eq == std::string_view::npos || trim_ascii_space(line.substr(0, eq)) != key) continue;
    return unquote(line.substr(eq + 1));
  }
  return std::nullopt;
}

}  // namespace brevolin
