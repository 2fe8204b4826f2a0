/*
 * Turns the per-process sound sources into the Audio screen's app list, and writes the whole
 * report as JSON. build_audio_apps merges the sources that share a key and attaches each app's
 * stored level and tap state. It then drops apps with nothing to show and sorts the rest.
 * audio_report_json writes devices, apps and the mixer status in a fixed field order.
 */
#include "audio/audio_report.h"

#include <algorithm>
#include <unordered_map>

#include "util/json_writer.h"
#include "util/text.h"

namespace brevolin {

std::vector<AudioApp> build_audio_apps(const std::vector<AudioSource>& sources,
                                       const Levels& levels, const TapState& taps) {
  std::vector<AudioApp> apps;
  std::vector<bool> is_app;
  std::unordered_map<std::string, std::size_t> at;
  for (const AudioSource& s : sources) {
    // `at` maps a key to its slot in `apps`. The first source with a key creates the entry and
    // supplies its name, pid and icon; later sources with that key only add their flags.
    auto [it, fresh] = at.try_emplace(s.key, apps.size());
    if (fresh) {
      AudioApp& a = apps.emplace_back(
          AudioApp{.key = s.key, .name = s.name, .pid = s.pid, .icon_path = s.path});
      // With no stored level, the entry keeps the volume and mute that AudioApp starts with.
      if (auto l = levels.find(s.key); l != levels.end()) {
        a.volume = l->second.volume;
        a.muted = l->second.muted;
      }
      a.controlled = taps.app_taps.contains(s.key);
      is_app.push_back(false);
    }
    AudioApp& a = apps[it->second];
    a.playing = a.playing || s.playing;
    a.listening = a.listening || s.listening;
    // This is overwritten rather than combined, so the last source with this key decides whether
    // the entry counts as a desktop app.
    is_app[it->second] = s.is_app;
  }
  std::vector<AudioApp> kept;
  std::vector<std::string> lowered;
  for (std::size_t i = 0; i < apps.size(); ++i) {
    const AudioApp& a = apps[i];
    // A volume below 0.999 counts as turned down, the same threshold set_level uses to drop a
    // setting.
    if (a.playing || a.listening || a.controlled || a.muted || a.volume < 0.999f || is_app[i]) {
      // `lowered` is filled in step with `kept`, so index i names the same app in both.
      lowered.push_back(to_lower(a.name));
      kept.push_back(a);
    }
  }
  std::vector<std::size_t> order(kept.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Players come first, then listeners, then the rest by lowercased name; stable_sort keeps the
  // merge order for equal names. Example: a silent "alpha" and a playing "Zed" sort as Zed, alpha.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    if (kept[x].playing != kept[y].playing) return kept[x].playing;
    if (kept[x].listening != kept[y].listening) return kept[x].listening;
    return lowered[x] < lowered[y];
  });
  std::vector<AudioApp> out;
  for (std::size_t i : order) out.push_back(std::move(kept[i]));
  return out;
}

namespace {

void write_device(json::Writer& w, const AudioDevice& d) {
  w.begin_object();
  w.field("id", d.id);
  w.field("name", d.name);
  w.field("transport", d.transport);
  w.field("isDefault", d.is_default);
  w.field("volume", d.volume);
  w.field("muted", d.muted);
  w.field("canSetVolume", d.can_set_volume);
  w.field("canMute", d.can_mute);
  w.field("sampleRate", d.sample_rate);
  w.field("inUse", d.in_use);
  w.end_object();
}

}  // namespace

std::string audio_report_json(const AudioReport& r) {
  json::Writer w;
  w.begin_object();
  w.key("outputs");
  w.begin_array();
  for (const AudioDevice& d : r.outputs) write_device(w, d);
  w.end_array();
  w.key("inputs");
  w.begin_array();
  for (const AudioDevice& d : r.inputs) write_device(w, d);
  w.end_array();
  w.key("apps");
  w.begin_array();
  for (const AudioApp& a : r.apps) {
    w.begin_object();
    w.field("key", a.key);
    w.field("name", a.name);
    w.field("pid", a.pid);
    w.field("iconPath", a.icon_path);
    w.field("playing", a.playing);
    w.field("listening", a.listening);
    w.field("volume", a.volume);
    w.field("muted", a.muted);
    w.field("controlled", a.controlled);
    w.end_object();
  }
  w.end_array();
  w.field("mixer", r.mixer);
  w.end_object();
  return w.take();
}

}  // namespace brevolin
