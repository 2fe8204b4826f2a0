#include "audio/mixer.h"

#include <unistd.h>

#include <algorithm>

#include "audio/audio_report.h"
#include "audio/audio_sources.h"
#include "util/files.h"

namespace brevolin {
namespace {

const StreamWriter& server_writer() {
  static const StreamWriter w{set_stream_volume, set_stream_mute};
  return w;
}

std::string status_text(ServerReach reach) {
  switch (reach) {
    case ServerReach::Ready: return "ready";
    case ServerReach::Denied: return "denied";
    case ServerReach::Unreachable: break;
  }
  return "unsupported";
}

std::string journal_path(const MixerState& s) { return s.support_dir + "/app-loudness-taps.json"; }

void save_journal(MixerState& s, std::uint32_t cookie) {
  if (s.taps.app_taps.empty() && s.taps.faded.empty()) {
    ::unlink(journal_path(s).c_str());
    return;
  }
  if (make_dirs(s.support_dir)) return;
  (void)write_file_atomic(journal_path(s), taps_json(s.taps, cookie));
}

// The first time the server is reached: taps a crashed run left behind are taken up again, so
// this pass either keeps them or puts their streams back.
void take_up_journal(MixerState& s, const ServerState& server) {
  if (s.journal_checked) return;
  s.journal_checked = true;
  const auto text = read_file(journal_path(s), 1u << 20);
  if (!text) return;
  if (auto taps = parse_taps(*text, server.cookie)) {
    for (auto& [key, tap] : taps->app_taps) s.taps.app_taps.try_emplace(key, std::move(tap));
    for (auto& [key, faded] : taps->faded) s.taps.faded.try_emplace(key, std::move(faded));
  }
}

std::vector<AudioSource> sources_of(const ServerState& server) {
  return list_audio_sources(server, static_cast<std::int32_t>(::getpid()), identify_on_machine);
}

// Under MIXER. The server's streams died with it, but it may give their apps' next streams the
// volumes we set: those are put right when they show.
void sync_with(MixerState& s, const ServerRead& read, const std::vector<AudioSource>& sources) {
  if (s.closing) return;
  if (read.reach != ServerReach::Ready) {
    fade_all_taps(s.taps);
    return;
  }
  take_up_journal(s, read.state);
  const TapSync sync = sync_taps(s.taps, s.levels, sources, read.state, server_writer());
  if (sync.error) s.last_error = sync.error;
  if (sync.changed) save_journal(s, read.state.cookie);
}

}  // namespace

Mixer& mixer() {
  static Mixer* m = [] {
    auto* made = new Mixer();
    made->state.support_dir = support_dir();
    made->state.levels = load_levels(made->state.support_dir);
    made->state.journal_checked = ::access(journal_path(made->state).c_str(), F_OK) != 0;
    return made;
  }();
  return *m;
}

bool mixer_pass() {
  Mixer& m = mixer();
  std::lock_guard lock(m.mutex);
  MixerState& s = m.state;
  if (s.levels.empty() && s.taps.app_taps.empty() && s.taps.faded.empty() && s.journal_checked)
    return false;
  const ServerRead read = read_audio_server();
  sync_with(s, read,
            read.reach == ServerReach::Ready ? sources_of(read.state) : std::vector<AudioSource>{});
  return true;
}

AudioReport audio_snapshot() {
  Mixer& m = mixer();
  std::lock_guard lock(m.mutex);
  MixerState& s = m.state;
  // Read under the lock: a read taken before a change made meanwhile would show our own old
  // volume, and the sync would take it for someone else's and build on it.
  const ServerRead read = read_audio_server();
  const std::vector<AudioSource> sources = sources_of(read.state);
  sync_with(s, read, sources);
  AudioReport r;
  r.outputs = list_audio_devices(read.state, true);
  r.inputs = list_audio_devices(read.state, false);
  r.apps = build_audio_apps(sources, s.levels, s.taps);
  r.mixer = status_text(read.reach);
  return r;
}

LoudnessAnswer set_app_loudness(const std::string& key, float volume, bool muted) {
  volume = std::clamp(volume, 0.0f, 1.0f);
  Mixer& m = mixer();
  std::lock_guard lock(m.mutex);
  MixerState& s = m.state;
  set_level(s.levels, key, volume, muted);
  save_levels(s.support_dir, s.levels);
  raise_signal(m.levels_changed);
  const ServerRead read = read_audio_server();
  const std::string status = status_text(read.reach);
  if (read.reach == ServerReach::Denied) return {true, status};
  sync_with(s, read, sources_of(read.state));
  std::optional<std::string> error = std::move(s.last_error);
  s.last_error.reset();
  if (error && s.levels.contains(key) && !s.taps.app_taps.contains(key)) return {false, *error};
  return {true, status};
}

std::optional<std::string> set_audio_device(const DeviceChange& change) {
  const bool asked = change.make_default.value_or(false) || change.volume || change.muted;
  if (!asked) return std::nullopt;
  const ServerRead read = read_audio_server();
  static const DeviceWriter writer{set_default_device, set_device_volume, set_device_mute};
  return apply_device_setting(read.state, change, writer);
}

void release_all_taps() {
  Mixer& m = mixer();
  std::lock_guard lock(m.mutex);
  MixerState& s = m.state;
  s.closing = true;
  if (s.taps.app_taps.empty()) return;
  const ServerRead read = read_audio_server();
  if (read.reach != ServerReach::Ready) return;  // the journal puts them back next time
  release_taps(s.taps, read.state, server_writer());
  save_journal(s, read.state.cookie);
}

}  // namespace brevolin
