// The web interface carried inside the program: each file of the built page, compressed with
// Brotli at build time, looked up by path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace brevolin {

struct Asset {
  std::string_view path;  // begins with "/"
  std::string_view mime;
  std::size_t raw_size;
  std::span<const std::uint8_t> brotli;
};

// The table the build generated, sorted by path.
std::span<const Asset> embedded_assets();

// The first of: the path, the path + ".html", the path + "/index.html", "/index.html" in `table`.
const Asset* resolve_asset(std::span<const Asset> table, std::string_view path);

// The asset's bytes, or none when the stored data does not decompress to its recorded size.
std::optional<std::string> decompress_asset(const Asset& asset);

// The same, decompressed on the first request only and kept for the rest of the run: a page
// asked for again and again costs no decompression and no copy. Null when the stored data is
// damaged. For assets of a table that lasts as long as the program (the embedded one); safe
// from any thread.
const std::string* asset_bytes(const Asset& asset);

}  // namespace brevolin
