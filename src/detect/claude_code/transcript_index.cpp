/*
 * Lists each project folder under the projects directory, skipping entries it cannot list, and
 * indexes every .jsonl file by its stem.
 */
#include "detect/claude_code/transcript_index.h"

#include <simdjson.h>

#include "platform/dir_listing.h"

namespace brevolin {

std::unordered_map<std::string, std::string> build_transcript_index(const std::string& home) {
  std::unordered_map<std::string, std::string> index;
  const std::string projects = join_path(home, ".claude/projects");
  auto folders = list_dir(projects);
  if (!folders) return index;
  for (const DirEntry& folder : *folders) {
    if (!folder.is_dir) continue;
    const std::string dir = join_path(projects, folder.name);
    auto files = list_dir(dir);
    if (!files) continue;
    for (const DirEntry& file : *files) {
      if (file.is_dir || file_extension(file.name) != "jsonl") continue;
      const std::string_view stem = file_stem(file.name);
      // Stems that are not valid UTF-8 are left out of the index.
      if (!simdjson::validate_utf8(stem.data(), stem.size())) continue;
      index[std::string(stem)] = join_path(dir, file.name);
    }
  }
  return index;
}

}  // namespace brevolin
