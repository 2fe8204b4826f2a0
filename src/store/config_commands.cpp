#include "store/config_commands.h"

#include <algorithm>

#include "store/config_file.h"
#include "store/config_json.h"
#include "util/local_time.h"

namespace brevolin {

ConfigPlace config_place(std::string dir, LoginItem login, std::mutex& inner, Config& stored,
                         UnreadableStores* unreadable) {
  ConfigPlace place;
  place.dir = std::move(dir);
  place.unreadable = unreadable;
  place.login = std::move(login);
  place.stored_snoozes = [&inner, &stored] {
    std::lock_guard lock(inner);
    return stored.snoozed;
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

  // The page sends its whole copy of the record, which may predate a snooze made since (the
  // "hide for a day" button does not refresh it). Keep every snooze the stored copy knows,
  // the later end winning, so a settings change never brings a hidden insight back.
  for (const auto& [id, until] : place.stored_snoozes()) {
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
  return Answer::value(std::move(answer));
}

Answer snooze_insight(const ConfigPlace& place, std::string_view id, std::uint64_t hours) {
  Config c = load_config(place.dir);
  const std::uint64_t length = hours == 0 ? 1 : std::min<std::uint64_t>(hours, 720);
  c.snoozed[std::string(id)] = wall_clock_ms() + length * 3'600'000u;
  if (auto failure = save_config(place.dir, c, place.unreadable)) return Answer::error(*failure);
  place.replace_stored(std::move(c));
  return Answer::value("null");
}

}  // namespace brevolin
