#include "context/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>

namespace brevolin {
namespace {

const Asset* find_exact(std::span<const Asset> table, std::string_view path) {
  auto it = std::lower_bound(table.begin(), table.end(), path,
                             [](const Asset& a, std::string_view p) { return a.path < p; });
  return it != table.end() && it->path == path ? &*it : nullptr;
}

}  // namespace

const Asset* resolve_asset(std::span<const Asset> table, std::string_view path) {
  std::string p(path);
  if (const Asset* a = find_exact(table, p)) return a;
  if (const Asset* a = find_exact(table, p + ".html")) return a;
  std::string dir = p;
  if (!dir.empty() && dir.back() == '/') dir.pop_back();
  if (const Asset* a = find_exact(table, dir + "/index.html")) return a;
  return find_exact(table, "/index.html");
}

std::optional<std::string> decompress_asset(const Asset& asset) {
  std::string out(asset.raw_size, '\0');
  std::size_t produced = asset.raw_size;
  auto result = BrotliDecoderDecompress(asset.brotli.size(), asset.brotli.data(), &produced,
                                        reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || produced != asset.raw_size) return std::nullopt;
  return out;
}

}  // namespace brevolin
