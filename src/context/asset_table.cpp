/*
 * Finds the built page's files by path in a table sorted by path, falling back step by step to
 * "/index.html", and decompresses their Brotli data. resolve_asset chooses the asset, and
 * asset_bytes returns its text from a process-wide cache guarded by one mutex, decompressing an
 * asset through decompress_asset only the first time it is asked for.
 */
#include "context/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <tuple>

namespace brevolin {
namespace {

// lower_bound finds the first entry whose path is not less than `path`, so it needs the table
// sorted by path. Only an equal path counts as a hit.
const Asset* find_exact(std::span<const Asset> table, std::string_view path) {
  auto it = std::lower_bound(table.begin(), table.end(), path,
                             [](const Asset& a, std::string_view p) { return a.path < p; });
  return it != table.end() && it->path == path ? &*it : nullptr;
}

}  // namespace

// For "/docs/" the lookups are "/docs/", "/docs/.html", "/docs/index.html" (the trailing slash is
// dropped), then "/index.html". The result is null only when "/index.html" is missing as well.
const Asset* resolve_asset(std::span<const Asset> table, std::string_view path) {
  std::string p(path);
  if (const Asset* a = find_exact(table, p)) return a;
  if (const Asset* a = find_exact(table, p + ".html")) return a;
  std::string dir = p;
  if (!dir.empty() && dir.back() == '/') dir.pop_back();
  if (const Asset* a = find_exact(table, dir + "/index.html")) return a;
  return find_exact(table, "/index.html");
}

// The buffer is sized to raw_size and `produced` passes that capacity in. Any size other than
// exactly raw_size coming back counts as damage.
std::optional<std::string> decompress_asset(const Asset& asset) {
  std::string out(asset.raw_size, '\0');
  std::size_t produced = asset.raw_size;
  auto result = BrotliDecoderDecompress(asset.brotli.size(), asset.brotli.data(), &produced,
                                        reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || produced != asset.raw_size) return std::nullopt;
  return out;
}

const std::string* asset_bytes(const Asset& asset) {
  // Kept until the end of the process: answers still being written at exit point into them.
  using Key = std::tuple<const std::uint8_t*, std::size_t, std::size_t>;
  static auto* kept = new std::map<Key, std::optional<std::string>>();
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  // The key is where the compressed data lives and its sizes, not the path. A failed decompression
  // is stored as none, so a damaged asset is not decompressed again.
  auto [it, fresh] =
      kept->try_emplace(Key{asset.brotli.data(), asset.brotli.size(), asset.raw_size});
  if (fresh) it->second = decompress_asset(asset);
  return it->second ? &*it->second : nullptr;
}

}  // namespace brevolin
