// Bodies of the page's three settings commands. The dispatcher decodes nothing for get_config
// and set_config (they read their own argument object) and hands snooze_insight its typed
// arguments.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "model/answer.h"
#include "store/config_rules.h"
#include "store/login_item.h"
#include "store/unreadable_stores.h"
#include "util/json_reader.h"

namespace brevolin {

// Where the settings commands find the file, the stored copy and the login item. The two
// functions over the stored copy each take `inner` for just their own step, alone.
struct ConfigPlace {
  std::string dir;
  LoginItem login;
  std::function<Config()> stored;
  std::function<void(Config)> replace_stored;
  UnreadableStores* unreadable = nullptr;  // config.json kept before it is replaced, when noted
  // Tells every window the settings now stored (their command-answer JSON), after a change.
  std::function<void(const std::string&)> announce;
};

// The usual wiring: `stored` is the sampler state's Config, guarded by `inner`.
ConfigPlace config_place(std::string dir, LoginItem login, std::mutex& inner, Config& stored,
                         UnreadableStores* unreadable = nullptr);

Answer get_config(const ConfigPlace& place);
// `args` is the whole argument object of the call; the record is its member `config`. With the
// optional member `keys` (names of record keys), only those keys are taken from the record and
// laid over the stored settings, so a window's older copy of the other keys changes nothing.
Answer set_config(const ConfigPlace& place, const json::Value& args);
Answer snooze_insight(const ConfigPlace& place, std::string_view id, std::uint64_t hours);

}  // namespace brevolin
