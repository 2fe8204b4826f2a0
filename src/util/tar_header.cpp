/*
 * Decodes tar header blocks and judges entry paths. parse_tar_header checks the block's checksum
 * before it reads size, mode, type, link and name, and it joins a ustar prefix to the name.
 * parse_pax_records takes path and linkpath from the data of a pax header. tree_path and
 * link_stays_inside then decide whether a name, or the target of a symbolic link, stays within the
 * extracted tree.
 */
#include "util/tar_header.h"

#include <charconv>

#include "util/text.h"

namespace brevolin {
namespace {

std::string_view field(std::string_view block, std::size_t at, std::size_t len) {
  std::string_view f = block.substr(at, len);
  // A field filled to its full width has no terminating NUL and is used whole.
  std::size_t nul = f.find('\0');
  return nul == std::string_view::npos ? f : f.substr(0, nul);
}

// Octal with optional spaces or NULs around it, or GNU base-256 (high bit of the first byte).
std::optional<std::uint64_t> number(std::string_view raw) {
  if (!raw.empty() && (static_cast<unsigned char>(raw[0]) & 0x80)) {
    // Only the marker byte 0x80 is accepted, and the v >> 56 check stops any byte that would push
    // bits past 64.
    if (static_cast<unsigned char>(raw[0]) != 0x80) return std::nullopt;  // negative or too wide
    std::uint64_t v = 0;
    for (std::size_t i = 1; i < raw.size(); ++i) {
      if (v >> 56) return std::nullopt;
      v = (v << 8) | static_cast<unsigned char>(raw[i]);
    }
    return v;
  }
  std::size_t a = 0, b = raw.size();
  while (a < b && (raw[a] == ' ' || raw[a] == '\0')) ++a;
  while (b > a && (raw[b - 1] == ' ' || raw[b - 1] == '\0')) --b;
  if (a == b) return 0;
  std::uint64_t v = 0;
  // The trimmed text is read as octal digits, so "0000644 \0" reads as 420.
  auto [end, ec] = std::from_chars(raw.data() + a, raw.data() + b, v, 8);
  if (ec != std::errc() || end != raw.data() + b) return std::nullopt;
  return v;
}

}  // namespace

bool is_zero_block(std::string_view block) {
  for (char c : block)
    if (c != '\0') return false;
  return true;
}

std::optional<TarHeader> parse_tar_header(std::string_view block) {
  if (block.size() != kTarBlock) return std::nullopt;
  auto checksum = number(block.substr(148, 8));
  if (!checksum) return std::nullopt;
  std::uint64_t sum = 0;
  // The checksum counts its own eight bytes as spaces, which adds 256 to the sum.
  for (std::size_t i = 0; i < kTarBlock; ++i)
    sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(block[i]);
  if (sum != *checksum) return std::nullopt;
  auto size = number(block.substr(124, 12));
  auto mode = number(block.substr(100, 8));
  if (!size || !mode) return std::nullopt;
  TarHeader h;
  h.size = *size;
  // Only the permission, set-id and sticky bits are kept.
  h.mode = static_cast<std::uint32_t>(*mode & 07777);
  h.type = block[156];
  h.link = std::string(field(block, 157, 100));
  h.name = std::string(field(block, 0, 100));
  // Comparing five bytes matches both the POSIX "ustar\0" magic and the GNU "ustar " magic.
  if (block.substr(257, 5) == "ustar") {
    std::string_view prefix = field(block, 345, 155);
    if (!prefix.empty()) h.name = std::string(prefix) + "/" + h.name;
  }
  return h;
}

std::optional<PaxPaths> parse_pax_records(std::string_view data) {
  PaxPaths out;
  while (!data.empty()) {
    std::size_t space = data.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    std::size_t len = 0;
    auto [end, ec] = std::from_chars(data.data(), data.data() + space, len);
    // The length counts the whole record, its digits and newline included: "12 path=abc\n" is 12
    // bytes and yields "path=abc". A repeated key keeps its last value, and other keys are
    // skipped.
    if (ec != std::errc() || end != data.data() + space || len <= space + 1 || len > data.size() ||
        data[len - 1] != '\n')
      return std::nullopt;
    std::string_view record = data.substr(space + 1, len - space - 2);
    std::size_t eq = record.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view key = record.substr(0, eq), value = record.substr(eq + 1);
    if (key == "path") out.path = std::string(value);
    if (key == "linkpath") out.link = std::string(value);
    data.remove_prefix(len);
  }
  return out;
}

std::optional<std::vector<std::string>> tree_path(std::string_view name) {
  if (name.empty() || name[0] == '/' || name.find('\0') != std::string_view::npos)
    return std::nullopt;
  std::vector<std::string> out;
  for (auto part : split(name, '/')) {
    // "./a//b/" gives [a, b], while "a/../b" and "./" give none.
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::nullopt;
    out.emplace_back(part);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

bool link_stays_inside(const std::vector<std::string>& components, std::string_view target) {
  if (target.empty() || target[0] == '/' || target.find('\0') != std::string_view::npos)
    return false;
  // A link at a/b/l sits under two folders, so "../../x" passes and "../../../x" does not.
  // "x/../y" fails because x itself could be a link.
  std::size_t depth = components.empty() ? 0 : components.size() - 1;  // folders above the link
  std::size_t ups = 0;
  bool seen_name = false;
  for (auto part : split(target, '/')) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (seen_name) return false;
      if (++ups > depth) return false;
    } else {
      seen_name = true;
    }
  }
  return true;
}

}  // namespace brevolin
