/*
 * Reads small kernel attribute files and folders: values with trailing white space trimmed, 64-bit
 * integers parsed strictly, and folder names sorted so that names sharing a prefix order by their
 * trailing number.
 */
#include "platform/linux/sysfs_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "util/unique_fd.h"

namespace brevolin::linux_fs {
namespace {

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

// Counts the decimal digits that end `s`: 3 for "hwmon123", and 0 for "hwmon" or an empty text.
std::size_t digits_at_end(std::string_view s) {
  std::size_t n = 0;
  while (n < s.size() && s[s.size() - 1 - n] >= '0' && s[s.size() - 1 - n] <= '9') ++n;
  return n;
}

}  // namespace

std::optional<std::string> read_value(const std::string& path) {
  auto text = read_small_file(path, 64 * 1024);
  if (!text) return std::nullopt;
  while (!text->empty() && is_space(text->back())) text->pop_back();
  return text;
}

std::optional<std::int64_t> parse_i64(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_space(text[i])) ++i;
  // from_chars takes a leading '-' but not '+', so a single plus is skipped here.
  if (i < text.size() && text[i] == '+') ++i;
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), v);
  if (ec != std::errc{} || end == text.data() + i) return std::nullopt;
  for (const char* p = end; p != text.data() + text.size(); ++p) {
    if (!is_space(*p)) return std::nullopt;
  }
  return v;
}

std::optional<std::int64_t> read_i64(const std::string& path) {
  auto text = read_small_file(path, 4096);
  if (!text) return std::nullopt;
  return parse_i64(*text);
}

std::vector<std::string> list_dir(const std::string& path) {
  std::vector<std::string> names;
  DIR* d = ::opendir(path.c_str());
  if (!d) return names;
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    names.emplace_back(n);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end(), natural_less);
  return names;
}

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

bool natural_less(std::string_view a, std::string_view b) {
  std::size_t da = digits_at_end(a), db = digits_at_end(b);
  std::string_view pa = a.substr(0, a.size() - da), pb = b.substr(0, b.size() - db);
  // Different prefixes, or a name without a trailing number, fall back to plain byte order.
  if (pa != pb || da == 0 || db == 0) return a < b;
  std::string_view na = a.substr(pa.size()), nb = b.substr(pb.size());
  while (na.size() > 1 && na.front() == '0') na.remove_prefix(1);
  while (nb.size() > 1 && nb.front() == '0') nb.remove_prefix(1);
  if (na.size() != nb.size()) return na.size() < nb.size();
  // Equal numbers with different zero padding, as in "a01" and "a1", are ordered by their full
  // text, which keeps the order strict.
  return na != nb ? na < nb : a < b;
}

}  // namespace brevolin::linux_fs
