/*
 * Looks up a PCI device's name in pci.ids text. read_pci_device_name loads the first readable of
 * two candidate files under the share root and hands the text to parse_pci_device_name. That
 * parser walks the text line by line: a matching vendor line turns matching on, the one-tab lines
 * under it are compared by their four hex digits, and the first match yields its name.
 */
#include "platform/linux/pci_ids.h"

#include <charconv>

#include "platform/linux/sysfs_file.h"
#include "util/text.h"

namespace brevolin {
namespace {

// At most 16 MiB (16 << 20 = 16,777,216 bytes) of the list is read.
constexpr std::size_t kIdsCap = 16u << 20;

// Parses exactly the first four characters as hex and ignores the rest, so "10de  Name" gives
// 0x10de, while "C 03" or a line shorter than four characters gives none.
std::optional<std::uint16_t> hex4(std::string_view s) {
  if (s.size() < 4) return std::nullopt;
  std::uint16_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + 4, v, 16);
  if (ec != std::errc{} || end != s.data() + 4) return std::nullopt;
  return v;
}

// The name after "<id>  " on a line, or none.
std::optional<std::string> name_after_id(std::string_view line) {
  // Needs the id, two spaces at positions 4 and 5, and at least one character after them.
  if (line.size() <= 6 || line.substr(4, 2) != "  ") return std::nullopt;
  std::string_view name = line.substr(6);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\r')) name.remove_suffix(1);
  if (name.empty()) return std::nullopt;
  return to_valid_utf8(name);
}

}  // namespace

std::optional<std::string> parse_pci_device_name(std::string_view ids, std::uint16_t vendor,
                                                 std::uint16_t device) {
  bool in_vendor = false;
  while (!ids.empty()) {
    const std::size_t nl = ids.find('\n');
    const std::string_view line = ids.substr(0, nl);
    // A last line with no newline consumes the rest of the text, which ends the loop.
    ids.remove_prefix(nl == std::string_view::npos ? ids.size() : nl + 1);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] != '\t') {
      if (in_vendor) return std::nullopt;  // its devices have all gone by
      // The class list at the end ("C 03  Display controller") never matches four hex digits.
      in_vendor = hex4(line) == vendor && line.size() > 4 && line[4] == ' ';
      continue;
    }
    // Two-tab lines are subsystems and are skipped.
    if (!in_vendor || line.size() < 2 || line[1] == '\t') continue;
    if (hex4(line.substr(1)) == device) return name_after_id(line.substr(1));
  }
  return std::nullopt;
}

std::optional<std::string> read_pci_device_name(const Roots& roots, std::uint16_t vendor,
                                                std::uint16_t device) {
  // A file that reads but lacks the device still ends the search; the second path is tried only
  // when the first cannot be read.
  for (const char* rel : {"/misc/pci.ids", "/hwdata/pci.ids"}) {
    if (auto text = read_small_file(roots.share + rel, kIdsCap))
      return parse_pci_device_name(*text, vendor, device);
  }
  return std::nullopt;
}

}  // namespace brevolin
