/*
 * Reads and writes the per-app loudness map as JSON in the support folder. Parsing is
 * all-or-nothing. Writing skips "pid:" keys. set_level keeps full, unmuted loudness out of the
 * map, so only changed apps are stored.
 */
#include "audio/loudness_store.h"

#include "util/files.h"
#include "util/json_reader.h"
#include "util/json_writer.h"

namespace brevolin {
namespace {

bool read_level(const json::Value& v, Level& out) {
  // Two forms are accepted: a pair [volume, muted], or an object with exactly one "volume" and one
  // "muted". Any other members of the object are ignored.
  if (v.kind == json::Kind::array) {
    return v.items.size() == 2 && v.items[0].is_number() && json::get_f32(v.items[0], out.volume) &&
           json::get_bool(v.items[1], out.muted);
  }
  if (v.kind != json::Kind::object) return false;
  bool has_volume = false, has_muted = false;
  for (const json::Member& m : v.members) {
    if (m.first == "volume") {
      // A repeated "volume", or one that is not a number, rejects the entry.
      if (has_volume || !m.second.is_number() || !json::get_f32(m.second, out.volume)) return false;
      has_volume = true;
    } else if (m.first == "muted") {
      if (has_muted || !json::get_bool(m.second, out.muted)) return false;
      has_muted = true;
    }
  }
  return has_volume && has_muted;
}

}  // namespace

Levels parse_levels(std::string_view text) {
  const json::ParseResult parsed = json::parse(text);
  // Bad JSON or a root that is not an object gives an empty map.
  if (!parsed || parsed.value->kind != json::Kind::object) return {};
  Levels levels;
  for (const json::Member& m : parsed.value->members) {
    Level level;
    // A single bad entry discards every entry, not just itself.
    if (!read_level(m.second, level)) return {};
    levels[m.first] = level;  // a repeated key: the later value wins
  }
  return levels;
}

std::string levels_json(const Levels& levels) {
  json::Writer w(true);
  w.begin_object();
  for (const auto& [key, level] : levels) {
    if (key.starts_with("pid:")) continue;
    w.key(key);
    w.begin_object();
    w.field("volume", level.volume);
    w.field("muted", level.muted);
    w.end_object();
  }
  w.end_object();
  return w.take();
}

std::string loudness_path(const std::string& support_dir) {
  return support_dir + "/app-loudness.json";
}

Levels load_levels(const std::string& support_dir) {
  // When read_file gives no text, the result is no settings.
  const auto text = read_file(loudness_path(support_dir), 1u << 20);
  return text ? parse_levels(*text) : Levels{};
}

void save_levels(const std::string& support_dir, const Levels& levels) {
  // A true result from make_dirs stops the save, and nothing is written.
  if (make_dirs(support_dir)) return;
  (void)write_file_atomic(loudness_path(support_dir), levels_json(levels));
}

void set_level(Levels& levels, const std::string& key, float volume, bool muted) {
  // Example: volume 1.0, not muted, erases the key; 0.5, not muted, stores {0.5, false}; 1.0,
  // muted, is stored as well.
  if (volume >= 0.999f && !muted)
    levels.erase(key);
  else
    levels[key] = Level{volume, muted};
}

}  // namespace brevolin
