// Per-app loudness on the sound server: a "tap" is the volume the server already keeps for each
// of an app's playback streams. For an app with a setting, each stream's own volume is
// remembered and replaced by that volume times the app's gain (the mute flag for muting);
// letting go puts the remembered volumes back.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "audio/loudness_store.h"
#include "model/audio.h"
#include "platform/audio_server.h"

namespace brevolin {

struct TappedStream {
  ChannelVolumes original;
  bool original_muted = false;
  ChannelVolumes applied;  // what we set last, to tell our change from someone else's
  bool applied_muted = false;
};

struct AppTap {
  std::map<std::uint32_t, TappedStream> streams;  // by sink input
};

// The last streams of an app that went while turned down. The server may give the app's next
// stream the turned-down volume it saw last (it remembers volumes per app); that stream then
// starts from the remembered original, not from our own change.
struct FadedTap {
  ChannelVolumes applied;
  ChannelVolumes original;
};

struct TapState {
  std::unordered_map<std::string, AppTap> app_taps;
  std::unordered_map<std::string, FadedTap> faded;
};

struct StreamWriter {
  std::function<bool(std::uint32_t, const ChannelVolumes&)> volume;
  std::function<bool(std::uint32_t, bool)> mute;
};

struct TapSync {
  std::optional<std::string> error;  // a stream that refused its volume
  bool changed = false;              // the remembered volumes changed (worth saving)
};

// Brings the taps in line with the settings and the server's current streams.
TapSync sync_taps(TapState& taps, const Levels& levels, const std::vector<AudioSource>& sources,
                  const ServerState& server, const StreamWriter& write);

// Puts every stream that still plays back to its own volume and forgets every tap.
void release_taps(TapState& taps, const ServerState& server, const StreamWriter& write);

// The taps as a record to keep on disk, so a crash does not leave an app turned down: the next
// start takes them up again (same server) and puts the volumes back when no setting wants them.
std::string taps_json(const TapState& taps, std::uint32_t cookie);
// None for text that is not such a record or belongs to another start of the server.
std::optional<TapState> parse_taps(std::string_view text, std::uint32_t cookie);

}  // namespace brevolin
