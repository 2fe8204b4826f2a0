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

struct TapState {
  std::unordered_map<std::string, AppTap> app_taps;
  // The last stream of each app that went while turned down. The server may give the app's next
  // stream the turned-down volume it saw last (it remembers volumes per app, also across its own
  // restarts); that stream then starts from the remembered original, not from our own change, or
  // gets it back when the app has no setting any more.
  std::unordered_map<std::string, TappedStream> faded;
};

struct StreamWriter {
  std::function<bool(std::uint32_t, const ChannelVolumes&)> volume;
  std::function<bool(std::uint32_t, bool)> mute;
};

struct TapSync {
  std::optional<std::string> error;  // a stream that refused its volume
  bool changed = false;              // what is remembered or applied changed (worth saving)
};

// Brings the taps in line with the settings and the server's current streams.
TapSync sync_taps(TapState& taps, const Levels& levels, const std::vector<AudioSource>& sources,
                  const ServerState& server, const StreamWriter& write);

// Puts every stream that still plays back to its own volume and forgets every tap; the streams
// that went are remembered as faded.
void release_taps(TapState& taps, const ServerState& server, const StreamWriter& write);

// Streams that the server lost (it went away) become faded: it may give their apps' next
// streams the volumes we set.
void fade_all_taps(TapState& taps);

// The taps as a record to keep on disk, so a crash does not leave an app turned down: the next
// start takes them up again (same server) and puts the volumes back when no setting wants them.
std::string taps_json(const TapState& taps, std::uint32_t cookie);
// None for text that is not such a record. Taps kept for another start of the server come back
// faded: their streams are gone, but the server may remember their volumes.
std::optional<TapState> parse_taps(std::string_view text, std::uint32_t cookie);

}  // namespace brevolin
