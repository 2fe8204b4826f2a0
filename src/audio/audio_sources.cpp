/*
 * Groups the sound server's streams by process into one AudioSource per pid, identifying each
 * process through the callback it is given. identify_on_machine is the callback that goes through
 * the program's identity cache.
 */
#include "audio/audio_sources.h"

#include <unordered_map>
#include <unordered_set>

namespace brevolin {

std::vector<AudioSource> list_audio_sources(const ServerState& server, std::int32_t own_pid,
                                            const IdentifyStream& identify) {
  std::unordered_set<std::uint32_t> monitors;
  // Monitor inputs record what an output plays, so a stream recording from one is not counted as
  // listening.
  for (const ServerDevice& d : server.devices)
    if (!d.output && d.monitor) monitors.insert(d.index);
  std::vector<AudioSource> out;
  std::unordered_map<std::int32_t, std::size_t> at;  // pid → place in out
  for (const ServerStream& s : server.streams) {
    if (s.pid <= 0 || s.pid == own_pid) continue;
    auto [it, fresh] = at.try_emplace(s.pid, out.size());
    if (fresh) {
      // Called once per pid, on that process's first stream.
      AudioIdentity id = identify(s);
      AudioSource src;
      src.key = std::move(id.key);
      src.name = std::move(id.name);
      src.path = std::move(id.path);
      src.pid = id.pid;
      src.is_app = id.is_app;
      out.push_back(std::move(src));
    }
    AudioSource& src = out[it->second];
    if (s.playback) {
      src.playing = src.playing || !s.corked;
      // Only streams with a settable volume are listed for the taps to adjust.
      if (s.has_volume) src.playback_streams.push_back(s.index);
    } else if (!monitors.contains(s.device)) {
      // Recording what another app plays (a level meter, a screen recorder) is no microphone.
      src.listening = src.listening || !s.corked;
    }
  }
  return out;
}

AudioIdentity identify_on_machine(const ServerStream& stream) {
  // Built once, on the first call, and shared by every later one.
  static const Roots roots = Roots::system();
  return audio_identity(audio_identity_cache(), roots, stream.pid, stream.app_id, stream.app_name,
                        stream.binary);
}

}  // namespace brevolin
