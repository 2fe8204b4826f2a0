// Reading tar headers (ustar, with GNU long names and pax path records) and judging the paths
// in them. Pure: the unpacking that writes files is the platform layer's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevolin {

inline constexpr std::size_t kTarBlock = 512;

struct TarHeader {
  std::string name;
  std::string link;  // the target of a link entry
  char type =
      '0';  // '0' file, '5' directory, '2' symbolic link, '1' hard link, 'L'/'K'/'x'/'g' meta …
  std::uint64_t size = 0;
  std::uint32_t mode = 0;
};

bool is_zero_block(std::string_view block);

// One 512-byte header block; none when the checksum or a number field is wrong.
std::optional<TarHeader> parse_tar_header(std::string_view block);

// The "path" and "linkpath" values of a pax extended header's records ("<len> key=value\n").
struct PaxPaths {
  std::optional<std::string> path, link;
};
std::optional<PaxPaths> parse_pax_records(std::string_view data);

// The components of an entry name that stays inside the tree: relative, no "..", no NUL, "." and
// empty components dropped. None for anything else, and for a name that comes to nothing.
std::optional<std::vector<std::string>> tree_path(std::string_view name);

// Whether a symbolic link at `components` with this target resolves inside the tree even when
// other links of the tree are followed: the target is relative, its ".." parts all lead and do
// not climb above the tree, and no ".." follows a name.
bool link_stays_inside(const std::vector<std::string>& components, std::string_view target);

}  // namespace brevolin
