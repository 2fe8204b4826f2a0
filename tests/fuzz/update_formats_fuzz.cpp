// Release manifests, minisign files, versions and tar headers arrive from the network: their
// readers must not read out of bounds, and a path they accept must stay inside the tree.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "update/update_manifest.h"
#include "util/minisign.h"
#include "util/semver.h"
#include "util/tar_header.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace brevolin;
  const std::string_view in(reinterpret_cast<const char*>(data), size);

  (void)parse_release_manifest(in, "linux-x86_64");
  (void)parse_minisign_public_key(in);
  (void)parse_minisign_signature(in);
  (void)trusted_comment_version(in);
  if (auto v = parse_semver(in)) check(compare_semver(*v, *v) == 0);
  (void)parse_pax_records(in);
  if (size >= kTarBlock) (void)parse_tar_header(in.substr(0, kTarBlock));

  const std::size_t cut = in.find('\n');
  const std::string_view name = in.substr(0, cut);
  if (auto parts = tree_path(name)) {
    for (const auto& p : *parts)
      check(!p.empty() && p != "." && p != ".." && p.find('/') == std::string::npos);
    if (cut != std::string_view::npos) (void)link_stays_inside(*parts, in.substr(cut + 1));
  }
  return 0;
}
