// Claude Code's own record of its running sessions: one small JSON file per session in
// ~/.claude/sessions. Read, never written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevolin {

struct SessionFile {
  std::uint32_t pid = 0;
  std::string sessionId;
  std::optional<std::string> cwd;
  std::optional<std::uint64_t> startedAt;  // ms since the epoch
  std::optional<std::string> name;
  std::optional<std::string> entrypoint;
};

enum class SessionFileParse {
  ok,
  not_json,     // warned about: the registry format may have changed
  wrong_shape,  // skipped silently
};

SessionFileParse parse_session_file(std::string_view text, SessionFile& out);

struct SessionRegistry {
  std::vector<SessionFile> files;  // in listing order
  std::vector<std::string> warnings;
};

// A registry file larger than this is reported as unreadable rather than read.
inline constexpr std::size_t kRegistryFileCap = 1 << 20;

SessionRegistry read_session_registry(const std::string& home);

}  // namespace brevolin
