/*
 * Resolves a process that plays audio to a key, a display name and an app path, cached by pid.
 * audio_identity checks the cache under its mutex and gathers the process's cgroup and path.
 * make_audio_identity then picks each field by priority, and remember_identity stores the result.
 */
#include "audio/audio_identity.h"

#include "platform/processes.h"

namespace brevolin {

AudioIdentity make_audio_identity(const IdentityFacts& f, const DesktopApps& apps) {
  AudioIdentity id;
  id.pid = static_cast<std::uint32_t>(f.pid);
  std::optional<std::string> desktop_id;
  // A desktop id found through the cgroup takes priority and supplies the app used for the name,
  // path and is_app.
  if (f.cgroup) desktop_id = desktop_app_id_of(apps, *f.cgroup);
  const DesktopApp* app = desktop_id ? &apps.by_id.at(*desktop_id) : nullptr;
  if (desktop_id)
    id.key = *desktop_id;
  else if (!f.app_id.empty())
    id.key = f.app_id;
  // A new process makes a new pid: a stream that names its program is remembered by that name
  // (the one shown), so a level set for it comes back the next time it plays.
  else if (!f.app_name.empty())
    id.key = "name:" + f.app_name;
  else if (!f.binary.empty())
    id.key = "name:" + f.binary;
  else
    id.key = "pid:" + std::to_string(f.pid);
  if (app && !app->name.empty())
    id.name = app->name;
  else if (!f.app_name.empty())
    id.name = f.app_name;
  else if (f.exe && !f.exe->empty())
    id.name = f.exe->substr(f.exe->rfind('/') + 1);
  else
    id.name = "Process " + std::to_string(f.pid);
  if (app) id.path = app->path;
  id.is_app = app && !app->no_display;
  return id;
}

void remember_identity(std::unordered_map<std::int32_t, AudioIdentity>& map, std::int32_t pid,
                       AudioIdentity id) {
  // Past 512 entries, the whole map is emptied before the new pid is inserted.
  if (map.size() > 512) map.clear();
  map[pid] = std::move(id);
}

AudioIdentity audio_identity(AudioIdentityCache& cache, const Roots& roots, std::int32_t pid,
                             const std::string& app_id, const std::string& app_name,
                             const std::string& binary) {
  // The lock is held for the whole lookup, so two callers for one new pid never both build and
  // store it.
  std::lock_guard lock(cache.mutex);
  if (auto it = cache.by_pid.find(pid); it != cache.by_pid.end()) return it->second;
  IdentityFacts f{pid,   process_cgroup(roots, pid), process_path(roots, pid), app_id, app_name,
                  binary};
  const DesktopApps& apps =
      current_desktop_apps(cache.apps, roots, std::chrono::steady_clock::now());
  AudioIdentity id = make_audio_identity(f, apps);
  remember_identity(cache.by_pid, pid, id);
  return id;
}

AudioIdentityCache& audio_identity_cache() {
  // Allocated and never deleted, so the cache is never destroyed during static destruction.
  static AudioIdentityCache* cache = new AudioIdentityCache();
  return *cache;
}

}  // namespace brevolin
