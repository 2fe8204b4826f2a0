#include "store/config_commands.h"

#include <algorithm>

#include "store/config_file.h"
#include "store/config_json.h"
#include "util/local_time.h"

namespace brevolin {
namespace {

// `base` with the named keys taken from `edit`; names that are no key of the record are
// skipped, and so are names the page's record did not carry (`sent`): reading it filled those
// with defaults, which nobody asked for. Both go through their JSON form, which names every key
// once.
Config overlay_config(const Config& base, const Config& edit, const json::Value& sent,
                      const std::vector<std::string>& names) {
  json::Value merged = *json::parse(serialize_config(base)).value;
  const json::Value from = *json::parse(serialize_config(edit)).value;
  for (std::size_t at = 0; at < merged.members.size(); ++at) {
    auto& [key, value] = merged.members[at];
    // The array form gives the keys in this order; a short one lacks the last.
    const bool carried =
        sent.kind == json::Kind::object ? sent.find(key) != nullptr : at < sent.items.size();
    if (carried && std::find(names.begin(), names.end(), key) != names.end())
      value = *from.find(key);
  }
  return *read_config(merged);
}

}  // namespace

ConfigPlace config_place(std::string dir, LoginItem login, std::mutex& inner, Config& stored,
                         UnreadableStores* unreadable) {
  ConfigPlace place;
  place.dir = std::move(dir);
  place.unreadable = unreadable;
  place.login = std::move(login);
  place.stored = [&inner, &stored] {
    std::lock_guard lock(inner);
    return stored;
  };
  place.replace_stored = [&inner, &stored](Config c) {
    std::lock_guard lock(inner);
    stored = std::move(c);
  };
  return place;
}

Answer get_config(const ConfigPlace& place) {
  Config c = load_config(place.dir);
  c.launchAtLogin = place.login.read_status();
  return Answer::value(serialize_config(c));
}

Answer set_config(const ConfigPlace& place, const json::Value& args) {
  static constexpr std::string_view kCommand = "set_config";
  const json::Value* arg = args.kind == json::Kind::object ? args.find("config") : nullptr;
  if (!arg)
    return Answer::error(
        json::invalid_args("config", kCommand, json::missing_key_reason(kCommand, "config")));
  std::string why;
  auto read = read_config(*arg, &why);
  if (!read) return Answer::error(json::invalid_args("config", kCommand, why));
  const json::Value* keys = args.find("keys");
  if (keys && keys->kind != json::Kind::null) {
    std::vector<std::string> names;
    if (!json::get_string_list(*keys, names, &why))
      return Answer::error(json::invalid_args("keys", kCommand, why));
    // The base is what get_config answers: the login item as the system has it, so a window
    // that changes another key never switches it.
    Config base = place.stored();
    base.launchAtLogin = place.login.read_status();
    read = overlay_config(base, *read, *arg, names);
  }

  // The page sends its whole copy of the record, which may predate a snooze made since (the
  // "hide for a day" button does not refresh it). Keep every snooze the stored copy knows,
  // the later end winning, so a settings change never brings a hidden insight back.
  for (const auto& [id, until] : place.stored().snoozed) {
    auto [it, inserted] = read->snoozed.emplace(id, until);
    if (!inserted) it->second = std::max(it->second, until);
  }
  Config c = normalize_config(std::move(*read));

  if (c.launchAtLogin != place.login.read_status()) {
    if (auto failure = place.login.set_launch_at_login(c.launchAtLogin))
      return Answer::error(*failure);
  }
  if (auto failure = save_config(place.dir, c, place.unreadable)) return Answer::error(*failure);
  std::string answer = serialize_config(c);
  place.replace_stored(std::move(c));
  if (place.announce) place.announce(answer);
  return Answer::value(std::move(answer));
}

Answer snooze_insight(const ConfigPlace& place, std::string_view id, std::uint64_t hours) {
  Config c = load_config(place.dir);
  const std::uint64_t length = hours == 0 ? 1 : std::min<std::uint64_t>(hours, 720);
  c.snoozed[std::string(id)] = wall_clock_ms() + length * 3'600'000u;
  if (auto failure = save_config(place.dir, c, place.unreadable)) return Answer::error(*failure);
  Config shown = c;
  shown.launchAtLogin = place.login.read_status();
  place.replace_stored(std::move(c));
  if (place.announce) place.announce(serialize_config(shown));
  return Answer::value("null");
}

}  // namespace brevolin
