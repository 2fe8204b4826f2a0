/*
 * Keeps per-app loudness by rewriting the volume and mute of each playback stream and remembering
 * what it replaced. sync_taps runs each pass. It lets go of taps whose app has no setting or no
 * streams, and adopts new streams. It also takes outside changes as the app's own level, writes
 * the target volumes, and hands faded volumes back. fade_all_taps ends taps when the server goes
 * away, and release_taps ends them when the program ends. taps_json and parse_taps carry the state
 * across runs, matched on the server cookie.
 */
#include "audio/taps.h"

#include <unordered_set>

#include "audio/volume_math.h"
#include "util/json_reader.h"
#include "util/json_writer.h"

namespace brevolin {
namespace {

// A linear search over all streams; only playback streams match, so a recording stream with the
// same index is never returned.
const ServerStream* find_playback(const ServerState& server, std::uint32_t index) {
  for (const ServerStream& s : server.streams)
    if (s.playback && s.index == index) return &s;
  return nullptr;
}

// Puts one stream back unless someone else changed it since.
void restore_stream(std::uint32_t index, const TappedStream& t, const ServerStream& now,
                    const StreamWriter& write) {
  // Each field is compared with what we last applied: a value that differs was changed by someone
  // else and is left alone. One already equal to the original needs no write. The write results
  // are ignored.
  if (now.volume == t.applied && now.volume != t.original) (void)write.volume(index, t.original);
  if (now.muted == t.applied_muted && now.muted != t.original_muted)
    (void)write.mute(index, t.original_muted);
}

// Lets go of one stream: back to its own volume while it plays, else remembered as faded.
void let_go(TapState& taps, const std::string& key, std::uint32_t index, const TappedStream& t,
            const ServerState& server, const StreamWriter& write) {
  // A stream still on the server is restored now; a stream that is gone is recorded under the
  // app's key. Of several gone streams of one app, only the last stays in faded.
  if (const ServerStream* now = find_playback(server, index))
    restore_stream(index, t, *now, write);
  else
    taps.faded[key] = t;
}

// An app whose setting went while it was silent: its new streams that start at the volume the
// server remembered from us get the app's own volume back.
bool give_back_faded(TapState& taps, const Levels& levels, const std::vector<AudioSource>& sources,
                     const ServerState& server, const StreamWriter& write) {
  std::unordered_set<std::string> seen;
  for (const AudioSource& s : sources) {
    auto faded = taps.faded.find(s.key);
    // Skipped: apps with no faded record, apps that have a setting again (sync_taps handles
    // those), and apps with no settable playback stream yet, whose record waits for one.
    if (faded == taps.faded.end() || levels.contains(s.key) || s.playback_streams.empty()) continue;
    seen.insert(s.key);
    for (std::uint32_t index : s.playback_streams)
      if (const ServerStream* now = find_playback(server, index))
        restore_stream(index, faded->second, *now, write);
  }
  // Erased only after the loop, so every source that shares a key still finds the record.
  for (const std::string& key : seen) taps.faded.erase(key);
  return !seen.empty();
}

}  // namespace

TapSync sync_taps(TapState& taps, const Levels& levels, const std::vector<AudioSource>& sources,
                  const ServerState& server, const StreamWriter& write) {
  TapSync out;
  // For each key with a setting, `groups` collects the playback streams of every process that
  // shares the key. A key whose sources have no such streams gets an empty group.
  std::unordered_map<std::string, std::vector<std::uint32_t>> groups;
  for (const AudioSource& s : sources) {
    if (!levels.contains(s.key)) continue;
    auto& g = groups[s.key];
    g.insert(g.end(), s.playback_streams.begin(), s.playback_streams.end());
  }
  // First pass: a tap whose app has lost its setting, its sources or all its playback streams is
  // let go in full and forgotten.
  for (auto it = taps.app_taps.begin(); it != taps.app_taps.end();) {
    auto g = groups.find(it->first);
    if (g != groups.end() && !g->second.empty()) {
      ++it;
      continue;
    }
    for (const auto& [index, t] : it->second.streams)
      let_go(taps, it->first, index, t, server, write);
    it = taps.app_taps.erase(it);
    out.changed = true;
  }
  for (const auto& [key, indices] : groups) {
    if (indices.empty()) continue;
    const Level& level = levels.at(key);
    // Muting goes through the mute flag below, so only the volume feeds the gain.
    const double gain = level_gain(level.volume, false);
    // Creates the tap on first use; it is erased again at the end if no stream could be kept.
    AppTap& tap = taps.app_taps[key];
    const std::unordered_set<std::uint32_t> live(indices.begin(), indices.end());
    // Tapped streams that are no longer listed for the app are let go.
    for (auto it = tap.streams.begin(); it != tap.streams.end();) {
      if (live.contains(it->first)) {
        ++it;
        continue;
      }
      let_go(taps, key, it->first, it->second, server, write);
      it = tap.streams.erase(it);
      out.changed = true;
    }
    for (std::uint32_t index : indices) {
      const ServerStream* now = find_playback(server, index);
      // An index listed for the app but missing from the server state is skipped without an error.
      if (!now) continue;
      auto it = tap.streams.find(index);
      const bool fresh = it == tap.streams.end();
      if (fresh) {
        // A new stream's current volume is taken both as its own volume and as the last one
        // applied.
        TappedStream t{now->volume, now->muted, now->volume, now->muted};
        auto faded = taps.faded.find(key);
        // If the new stream starts at exactly the volume we last applied to a faded stream of this
        // app, the server carried our change over, so the faded original is used instead; the mute
        // flag is matched on its own. Example: faded original [1000] and applied [500], new stream
        // at [500], gives original [1000].
        if (faded != taps.faded.end() && faded->second.applied == now->volume) {
          t.original = faded->second.original;
          if (faded->second.applied_muted == now->muted)
            t.original_muted = faded->second.original_muted;
        }
        it = tap.streams.emplace(index, std::move(t)).first;
        out.changed = true;
      } else {
        // Changed by someone else (the app itself, a mixer window): that is the app's own level
        // now.
        if (now->volume != it->second.applied) {
          it->second.original = now->volume;
          out.changed = true;
        }
        if (now->muted != it->second.applied_muted) {
          it->second.original_muted = now->muted;
          out.changed = true;
        }
      }
      TappedStream& t = it->second;
      // The target is always derived from the remembered original, so repeated passes aim at the
      // same value and do not compound the gain.
      const ChannelVolumes target = scale_by_gain(t.original, gain);
      // A stream muted on its own stays muted even when the app's setting is not muted.
      const bool target_muted = level.muted || t.original_muted;
      bool ok = true;
      // Only a field that differs is written, and a failed volume write skips the mute write.
      if (now->volume != target) ok = write.volume(index, target);
      if (ok && now->muted != target_muted) ok = write.mute(index, target_muted);
      if (!ok) {
        // Most often the stream has just ended; a stream that stays is tried again next pass.
        out.error = "tap failed (" + std::to_string(index) + ")";
        // A fresh stream is forgotten on failure, so the next pass adopts it again from its volume
        // at that time; a stream already known keeps its record.
        if (fresh) tap.streams.erase(it);
        continue;
      }
      // Kept on disk at once: after a crash the next run must tell our change from the user's.
      if (t.applied != target || t.applied_muted != target_muted) out.changed = true;
      t.applied = target;
      t.applied_muted = target_muted;
    }
    // An app left with no tapped stream is dropped. Otherwise its faded record is used up, because
    // live streams now carry the tap.
    if (tap.streams.empty())
      taps.app_taps.erase(key);
    else if (taps.faded.erase(key))
      out.changed = true;
  }
  // Runs after the taps, so apps that still have a setting have already consumed their faded
  // records above.
  if (give_back_faded(taps, levels, sources, server, write)) out.changed = true;
  return out;
}

void fade_all_taps(TapState& taps) {
  // faded holds one record per key, so only the last stream of each app survives, and it
  // overwrites any earlier record for that key.
  for (const auto& [key, tap] : taps.app_taps)
    for (const auto& [index, t] : tap.streams) taps.faded[key] = t;
  taps.app_taps.clear();
}

// let_go restores streams that still play and records gone ones as faded; afterwards no tap
// remains.
void release_taps(TapState& taps, const ServerState& server, const StreamWriter& write) {
  for (const auto& [key, tap] : taps.app_taps)
    for (const auto& [index, t] : tap.streams) let_go(taps, key, index, t, server, write);
  taps.app_taps.clear();
}

namespace {

void write_stream(json::Writer& w, const TappedStream& t) {
  w.field("original", t.original);
  w.field("originalMuted", t.original_muted);
  w.field("applied", t.applied);
  w.field("appliedMuted", t.applied_muted);
}

}  // namespace

// Layout: {"cookie": n, "taps": {key: [{"stream": index, "original", "originalMuted", "applied",
// "appliedMuted"}, ...]}, "faded": {key: {the same four fields}}}.
std::string taps_json(const TapState& taps, std::uint32_t cookie) {
  json::Writer w;
  w.begin_object();
  w.field("cookie", cookie);
  w.key("taps");
  w.begin_object();
  for (const auto& [key, tap] : taps.app_taps) {
    w.key(key);
    w.begin_array();
    for (const auto& [index, t] : tap.streams) {
      w.begin_object();
      w.field("stream", index);
      write_stream(w, t);
      w.end_object();
    }
    w.end_array();
  }
  w.end_object();
  w.key("faded");
  w.begin_object();
  for (const auto& [key, f] : taps.faded) {
    w.key(key);
    w.begin_object();
    write_stream(w, f);
    w.end_object();
  }
  w.end_object();
  w.end_object();
  return w.take();
}

namespace {

bool read_volumes(const json::Value* v, ChannelVolumes& out) {
  // Accepts 1 to 32 channel values, each read as an unsigned 32-bit number; anything else fails.
  if (!v || v->kind != json::Kind::array || v->items.empty() || v->items.size() > 32) return false;
  for (const json::Value& c : v->items) {
    std::uint32_t x = 0;
    if (!json::get_u32(c, x)) return false;
    out.push_back(x);
  }
  return true;
}

bool read_stream(const json::Value& s, TappedStream& t) {
  if (s.kind != json::Kind::object) return false;
  const json::Value* om = s.find("originalMuted");
  const json::Value* am = s.find("appliedMuted");
  // All four fields are required, and extra members are ignored.
  return read_volumes(s.find("original"), t.original) &&
         read_volumes(s.find("applied"), t.applied) && om &&
         json::get_bool(*om, t.original_muted) && am && json::get_bool(*am, t.applied_muted);
}

}  // namespace

std::optional<TapState> parse_taps(std::string_view text, std::uint32_t cookie) {
  const json::ParseResult parsed = json::parse(text);
  if (!parsed || parsed.value->kind != json::Kind::object) return std::nullopt;
  const json::Value& root = *parsed.value;
  std::uint32_t saved = 0;
  const json::Value* c = root.find("cookie");
  const json::Value* list = root.find("taps");
  const json::Value* faded = root.find("faded");  // absent in records of earlier versions
  // A cookie and a "taps" object are required; "faded" may be missing, but if present it must be
  // an object.
  if (!c || !json::get_u32(*c, saved) || !list || list->kind != json::Kind::object ||
      (faded && faded->kind != json::Kind::object))
    return std::nullopt;
  TapState out;
  for (const json::Member& m : list->members) {
    // Any malformed entry rejects the whole record.
    if (m.second.kind != json::Kind::array) return std::nullopt;
    AppTap tap;
    for (const json::Value& s : m.second.items) {
      std::uint32_t index = 0;
      TappedStream t;
      if (!read_stream(s, t) || !s.find("stream") || !json::get_u32(*s.find("stream"), index))
        return std::nullopt;
      // For a repeated stream index, the later entry wins.
      tap.streams[index] = std::move(t);
    }
    // An app whose array is empty is not kept.
    if (!tap.streams.empty()) out.app_taps[m.first] = std::move(tap);
  }
  // A different cookie means the streams belong to an earlier run of the server, so every tap
  // becomes faded before the saved faded records are read.
  if (saved != cookie) fade_all_taps(out);
  if (faded) {
    for (const json::Member& m : faded->members) {
      TappedStream t;
      if (!read_stream(m.second, t)) return std::nullopt;
      // try_emplace: a faded record made from a tap above wins over a saved one for the same key.
      out.faded.try_emplace(m.first, std::move(t));
    }
  }
  return out;
}

}  // namespace brevolin
