// Which app a process with sound open belongs to: its desktop entry through the app scope it
// runs in (the same lookup the grouping uses), else what the stream says about itself, else the
// process alone.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/desktop_apps.h"
#include "platform/roots.h"

namespace brevolin {

struct AudioIdentity {
  std::string key;
  std::string name;
  std::optional<std::string> path;
  std::uint32_t pid = 0;
  bool is_app = false;
};

// What is known of one process: its control group and executable, and what its stream says.
struct IdentityFacts {
  std::int32_t pid = 0;
  std::optional<std::string> cgroup;
  std::optional<std::string> exe;
  std::string app_id;    // application.id of the stream
  std::string app_name;  // application.name of the stream
  std::string binary;    // application.process.binary of the stream
};

AudioIdentity make_audio_identity(const IdentityFacts& facts, const DesktopApps& apps);

// Identities by the process's own id. Emptied whole when an insert finds more than 512 entries.
struct AudioIdentityCache {
  std::mutex mutex;
  std::unordered_map<std::int32_t, AudioIdentity> by_pid;
  DesktopAppsCache apps;
};
void remember_identity(std::unordered_map<std::int32_t, AudioIdentity>& map, std::int32_t pid,
                       AudioIdentity id);

// The cached identity, or one found now from the machine under `roots`.
AudioIdentity audio_identity(AudioIdentityCache& cache, const Roots& roots, std::int32_t pid,
                             const std::string& app_id, const std::string& app_name,
                             const std::string& binary);

// The program's one cache.
AudioIdentityCache& audio_identity_cache();

}  // namespace brevolin
