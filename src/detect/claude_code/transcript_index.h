// Where each Claude Code session's transcript lies: ~/.claude/projects/<folder>/<sessionId>.jsonl.
#pragma once

#include <string>
#include <unordered_map>

namespace brevolin {

// Session id → transcript path. When one id appears in several project folders, the folder
// listed last (in name order) wins. A missing folder gives an empty index.
std::unordered_map<std::string, std::string> build_transcript_index(const std::string& home);

}  // namespace brevolin
